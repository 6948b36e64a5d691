// The contact panel on a fixture of ten contacts (Polish names, an apostrophe, "%" and "_" in
// companies): search and filter, connect and disconnect, filling bound texts and a logo on
// record moves, the navigator's delete question, delete all records with its backup; the
// column mapping, an import that fails on a bad row leaving the table as it was, and CSV, XLSX
// and vCard round trips through the contact table.
#include "app/contacts/ContactBinding.h"
#include "app/contacts/ContactFieldEdit.h"
#include "app/contacts/ContactPanel.h"
#include "app/contacts/ContactTransfer.h"

#include "app/ContactFields.h"
#include "app/LangMessageDlg.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpPolygonText.h"
#include "output/DataSchema.h"
#include "platform/contacts/XlsxFile.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTable.h"
#include "support/ZipBytes.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <zip.h>

using namespace plakora;
using plakora::test::MakeZip;

namespace {

// Tests the contact panel on a database file, without the main window: each fixture test gets its
// own temporary folder, a table of ten records, a two-page document and a host whose answers are
// plain fields. The panel tests move through the table or use the panel's inputs and buttons, then
// read the table, the grid or the shapes bound to fields. The import tests go from a sheet or file
// straight to a database, so a table that is already open is refreshed before their rows are read.
// The mapping tests need no fixture, as they look at header names alone.
struct TContact
{
    const char* Company;
    const char* Name;
};

// The order is part of the tests: SetUp hands out logos by index, and the record moves expect Jan,
// Łucja and Seán in turn. The near pairs expose wildcards: if "%" and "_" kept their SQL meaning,
// "50%" would also list "50 Percent" and "a_b" would also list "axb Studio".
const TContact kContacts[] = {
    {"Acme", "Jan Kowalski"},         {"acorn Sp. z o.o.", "Łucja Wiśniewska"},
    {"O'Brien & Co", "Seán O'Brien"}, {"Łódź Papier", "Zbigniew Żółć"},
    {"łódź druk", "Anna Nowak"},      {"50% Off", "Piotr Wójcik"},
    {"50 Percent", "Ewa Kamińska"},   {"a_b Studio", "Marek Lewandowski"},
    {"axb Studio", "Ola Zielińska"},  {"Zakład Ćma", "Grzegorz Brzęczyszczykiewicz"},
};

// Answers the panel's questions from fields that a test sets. Doc is borrowed from the fixture,
// Logo is the path the logo chooser gives back, and Layers counts the requests to refresh the
// layers.
class THost : public TContactPanelHost
{
public:
    TdtpDocument* Doc = nullptr;
    int Layers = 0;
    QString Logo;
    TdtpDocument* PanelDocument() const override { return Doc; }
    bool PanelMainEnabled() const override { return true; }
    float PanelLogoDpi() const override { return 150; }
    void PanelRefreshLayers() override { ++Layers; }
    QString PanelChooseLogo() override { return Logo; }
};

// Writes a picture of one colour and returns its path; Qt takes the file format from the name's
// suffix. The tests tell pictures apart by their size, so each logo needs its own W and H.
QString Logo(const QTemporaryDir& Dir, const char* Name, int W, int H, QColor C)
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(C);
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    img.save(path);
    return path;
}

struct ContactPanel : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        db.Open(dir.filePath("data.EDB"));
        CreateContactTable(db);
        logoA = Logo(dir, "a.png", 40, 20, Qt::green);
        logoB = Logo(dir, "b.png", 10, 30, Qt::blue);
        int i = 0;
        for (const TContact& c : kContacts) {
            // Record 1 gets the 40 by 20 picture, record 2 the 10 by 30 one, record 3 a path where
            // no file exists, and the other seven an empty path.
            const QString logo = i == 0   ? logoA
                                 : i == 1 ? logoB
                                 : i == 2 ? dir.filePath("none.png")
                                          : QString();
            // The values are bound, not pasted into the statement, so the apostrophe in "O'Brien &
            // Co" cannot end a literal. The table's name has a dot in it and must stay in quotes.
            db.Exec("INSERT INTO \"data.\" (COMPANY, NAME, INFO3) VALUES (?, ?, ?)",
                    {QString::fromUtf8(c.Company), QString::fromUtf8(c.Name), logo});
            ++i;
        }
        // Opened after the rows are in, so the table starts with all ten records.
        table = std::make_unique<TDbTable>(db, "data.");
        table->Open();
        doc.SetDefaultPageWidth(90);
        doc.SetDefaultPageHeight(50);
        doc.SetPageCount(2);
        doc.SetCurrentPageIndex(0);
        host.Doc = &doc;
        panel = std::make_unique<TContactPanel>(host);
        panel->resize(900, panel->height());
        panel->SetTable(table.get());
        // Records each question and replies with the value answer has at that moment, so one test
        // can refuse first and agree later.
        oldHandler = SetMessageDialogHandler([this](const TMessageRequest& r) {
            questions << r.Msg;
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageDialogHandler(oldHandler);
        panel.reset();
    }
    // Adds a text bound the way the panel expects it: the shape's name is that of the data edit
    // and a Tag of 1 marks it as bound, while 0 leaves it alone. The document takes ownership, so
    // the returned pointer is valid as long as the shape stays in doc.
    TdtpPolygonText* AddText(const char* Edit, const char* Text, int Tag = 1)
    {
        auto t = std::make_unique<TdtpPolygonText>();
        t->SetDocBounds(5, 5, 40, 8);
        t->SetText(QString::fromUtf8(Text));
        t->SetName(QString::fromLatin1(Edit));
        t->SetTag(Tag);
        TdtpPolygonText* p = t.get();
        doc.ShapeAdd(std::move(t));
        return p;
    }
    TdtpBitmapShape* AddLogo()
    {
        auto b = std::make_unique<TdtpBitmapShape>();
        // The frame's ratio of 3:2 matches neither logo (2:1 and 1:3), so a frame that adapted
        // itself to a picture would show in the comparison of its bounds.
        b->SetDocBounds(50, 10, 30, 20);
        b->SetName("sDBEdit15");
        b->SetTag(1);
        TdtpBitmapShape* p = b.get();
        doc.ShapeAdd(std::move(b));
        return p;
    }
    QStringList Listed(const char* Field)
    {
        QStringList out;
        // Moves the table's own cursor and leaves it at the end. A test that needs the current
        // record must read it before calling this.
        for (table->First(); !table->Eof(); table->Next())
            out << table->FieldByName(Field).toString();
        return out;
    }

    // The order of these members matters: C++ destroys them in reverse, so the panel goes before
    // the host, document and table it was given, the table before its connection, and the folder
    // with the files last.
    QTemporaryDir dir;
    TDbConnection db;
    std::unique_ptr<TDbTable> table;
    TdtpDocument doc;
    THost host;
    std::unique_ptr<TContactPanel> panel;
    QString logoA, logoB;
    QStringList questions;
    int32_t answer = ModalResults::mrYes;
    TMessageDialogHandler oldHandler;
};

} // namespace

TEST_F(ContactPanel, SearchFiltersAndFilterLocatesWithLiteralWildcardsAndUnicodeCase)
{
    // The grid is titled with the company field's label.
    EXPECT_EQ(panel->Grid()->model()->headerData(0, Qt::Horizontal).toString(), "Company");
    // The search starts as a search (a filter), its first item.
    EXPECT_EQ(panel->SearchMode()->currentIndex(), 0);
    EXPECT_EQ(panel->SearchMode()->currentText(), "Search");
    panel->ssc1Click();
    ASSERT_TRUE(panel->Connected());
    // The companies are expected in the fixture's order. "ŁÓDŹ" and "łódź" must both find "Łódź
    // Papier" and "łódź druk", which takes case folding beyond ASCII. In the jump cases listed
    // stays empty because it is not compared.
    struct Case
    {
        int mode;  // 0 "Search" (a filter), 1 "Filter" (a jump)
        int field; // 0 Company, 1 Name
        const char* text;
        QStringList listed;  // companies listed (Search)
        const char* current; // company of the current record
    } cases[] = {
        {0, 0, "Ac", {"Acme", "acorn Sp. z o.o."}, "Acme"},
        {0, 0, "aC", {"Acme", "acorn Sp. z o.o."}, "Acme"},
        {0, 0, "O'Brien", {"O'Brien & Co"}, "O'Brien & Co"},
        {0, 0, "50%", {"50% Off"}, "50% Off"},
        {0, 0, "a_b", {"a_b Studio"}, "a_b Studio"},
        {0, 0, "ŁÓDŹ", {"Łódź Papier", "łódź druk"}, "Łódź Papier"},
        {0, 0, "łódź", {"Łódź Papier", "łódź druk"}, "Łódź Papier"},
        {0, 1, "seán", {"O'Brien & Co"}, "O'Brien & Co"},
        {0, 0, "zz", {}, ""},
        {1, 0, "ac", {}, "Acme"},
        {1, 0, "axb", {}, "axb Studio"},
        {1, 1, "ŁUCJA", {}, "acorn Sp. z o.o."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        panel->SearchMode()->setCurrentIndex(c.mode);
        panel->SearchField()->setCurrentIndex(c.field);
        // Emptying the box first makes the text set next a change, whatever the case before left
        // there.
        panel->SearchEdit()->setText(QString());
        panel->SearchEdit()->setText(QString::fromUtf8(c.text));
        // Read before Listed moves the cursor. With "zz" the table is empty and has no record to
        // read, so the expected company is the empty string.
        const QString current =
            table->IsEmpty() ? QString() : table->FieldByName("COMPANY").toString();
        EXPECT_EQ(current, QString::fromUtf8(c.current));
        if (c.mode == 0) {
            EXPECT_EQ(Listed("COMPANY"), c.listed);
            EXPECT_EQ(panel->Grid()->model()->rowCount(), c.listed.size());
        } else {
            // A jump moves the current record and hides nothing: "axb" lands on "axb Studio" while
            // the table and the grid keep their ten rows.
            EXPECT_EQ(table->RecordCount(), 10);
            EXPECT_EQ(panel->Grid()->model()->rowCount(), 10);
        }
    }
    panel->SearchMode()->setCurrentIndex(0);
    panel->SearchEdit()->setText("Ac");
    panel->SearchEdit()->setText(QString());
    // Emptying the search takes the filter off altogether; it does not leave a filter that happens
    // to match every row.
    EXPECT_EQ(table->RecordCount(), 10);
    EXPECT_FALSE(table->Filtered());
}

TEST_F(ContactPanel, ConnectAndDisconnectEnableTheInputsAndTheDisconnectButton)
{
    const auto inputs = [&] {
        std::vector<QWidget*> w{panel->SearchEdit(), panel->SearchMode(), panel->SearchField(),
                                panel->LogoButton(), panel->Navigator(),  panel->Grid()};
        // Adds the data edit of every contact field, found by the edit's name, so a field added to
        // the list is covered here as well.
        for (const TContactField& f : ContactFields())
            w.push_back(panel->DataEdit(f.EditName));
        return w;
    };
    EXPECT_FALSE(panel->Connected());
    // The same click connects and disconnects. The second round shows that a disconnected panel
    // can be connected again with the same result.
    for (int round = 0; round < 2; ++round) {
        panel->ssc1Click();
        EXPECT_TRUE(panel->Connected());
        // The button is shown and hidden by its width: 83 while connected, 0 otherwise.
        EXPECT_EQ(panel->DisconnectButton()->width(), 83);
        for (QWidget* w : inputs())
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        panel->ssc1Click();
        EXPECT_FALSE(panel->Connected());
        EXPECT_EQ(panel->DisconnectButton()->width(), 0);
        for (QWidget* w : inputs())
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(panel->ConnectButton()->isEnabled());
    }
    // The default-connect box: checked connects, unchecked disconnects.
    panel->sCheckBox3Click(true);
    EXPECT_TRUE(panel->Connected());
    panel->sCheckBox3Click(false);
    EXPECT_FALSE(panel->Connected());
}

TEST_F(ContactPanel, RecordMovesFillBoundTextsAndTheLogoInItsFrame)
{
    // Two texts are bound to known edits. The third has a known name but Tag 0, the fourth is
    // tagged but names an edit that no field has; both must keep their text.
    TdtpPolygonText* name = AddText("sDBEdit6", "old name");
    TdtpPolygonText* company = AddText("sDBEdit1", "old company");
    TdtpPolygonText* unbound = AddText("sDBEdit6", "stays", 0);
    TdtpPolygonText* unknown = AddText("sDBEdit99", "unknown edit");
    TdtpBitmapShape* logo = AddLogo();
    doc.EnableUndo();
    doc.SetUndoEnabled(true);
    // Undo is switched on before this count is taken, so a fill that recorded a step would make
    // the last check fail.
    const int32_t undos = doc.UndoCount();
    int filled = 0;
    panel->OnFilled = [&](int32_t n) { filled += n; };

    // Disconnected: nothing is filled.
    table->Next();
    // The table now stands on record 2 while the panel is disconnected, so the text is still the
    // old one.
    EXPECT_EQ(name->Text(), "old name");
    panel->ssc1Click();
    // Goes back from record 2 to record 1, which is a real move and therefore fills the shapes.
    table->First();
    EXPECT_EQ(name->Text(), "Jan Kowalski");
    EXPECT_EQ(company->Text(), "Acme");
    EXPECT_EQ(unbound->Text(), "stays");
    EXPECT_EQ(unknown->Text(), "unknown edit");
    int32_t w = 0, h = 0;
    ASSERT_TRUE(logo->PictureSize(w, h));
    EXPECT_EQ(QSize(w, h), QSize(40, 20));
    const auto frame = [&] {
        return std::make_tuple(logo->DocLeft(), logo->DocTop(), logo->DocWidth(),
                               logo->DocHeight());
    };
    // Taken with the first logo already in place, so the later comparison covers the change from a
    // wide picture to a tall one.
    const auto before = frame();
    EXPECT_TRUE(panel->FieldFrame()->isVisible() || !panel->isVisible());

    table->Next();
    EXPECT_EQ(name->Text(), "Łucja Wiśniewska");
    ASSERT_TRUE(logo->PictureSize(w, h));
    EXPECT_EQ(QSize(w, h), QSize(10, 30));
    EXPECT_EQ(frame(), before);
    // A missing logo file keeps the image.
    table->Next();
    // Record 3 names a logo file that does not exist: the name is filled from it, but the picture
    // is still the 10 by 30 one of record 2.
    EXPECT_EQ(name->Text(), "Seán O'Brien");
    ASSERT_TRUE(logo->PictureSize(w, h));
    EXPECT_EQ(QSize(w, h), QSize(10, 30));
    EXPECT_GT(filled, 0);
    EXPECT_GT(host.Layers, 0);
    // Unbinding keeps the last text.
    name->SetTag(0);
    // On record 4 the company follows the move, while the name, whose tag is now 0, keeps the text
    // of record 3.
    table->Next();
    EXPECT_EQ(name->Text(), "Seán O'Brien");
    EXPECT_EQ(company->Text(), "Łódź Papier");
    // Filling records no undo.
    EXPECT_EQ(doc.UndoCount(), undos);
}

namespace {

// The rows of a picture that hold ink (pixels far from the background at its left edge),
// grouped into bands of consecutive rows: one band per line of text.
int InkBands(const QImage& Image)
{
    const QImage img = Image.convertToFormat(QImage::Format_RGB32);
    // The background is sampled near the left edge at half height, so no ink may lie at that
    // point.
    const QRgb back = img.pixel(3, img.height() / 2);
    int bands = 0;
    bool inBand = false;
    // Leaves out two rows at the top and bottom and, below, four columns at each side, so that the
    // edit's border does not count as ink.
    for (int y = 2; y < img.height() - 2; ++y) {
        bool ink = false;
        for (int x = 4; x < img.width() - 4 && !ink; ++x) {
            const QRgb c = img.pixel(x, y);
            // Compares brightness on a scale of 0 to 255. A difference of 80 or less, as in the
            // faint edge of a smoothed letter, is not ink.
            ink = std::abs(qGray(c) - qGray(back)) > 80;
        }
        // Counts the step from a blank row to an inked one: ink in rows 5 to 14 and 20 to 29 gives
        // 2. One blank row is enough to end a band, so the parts of a line must overlap in height
        // to count as one.
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

} // namespace

// A value with a line break keeps it and shows it: at rest in its row with the break marked,
// opened into lines while the user is in the field; Shift+Return types one.
TEST_F(ContactPanel, ALineBreakInAFieldShowsAndCanBeTyped)
{
    const QString street = QString::fromUtf8("ul. Długa 5\nII piętro");
    // Written past the open table, which shows the new value after Refresh.
    db.Exec("UPDATE \"data.\" SET STREET = ? WHERE rowid = 1", {street});
    table->Refresh();
    panel->resize(900, panel->height());
    panel->show();
    panel->ssc1Click();
    table->First();
    QWidget* edit = panel->DataEdit("sDBEdit3");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(panel->DataEdit("sDBEdit3")->text(), street);
    const int rowHeight = edit->height();

    // At rest: one row, both lines in it, not joined by a blank as if there were no break.
    const QImage rest = edit->grab().toImage();
    EXPECT_EQ(InkBands(rest), 1);
    // The same words with a blank where the break was. If the field drew the break as a blank, the
    // two pictures would be equal and the check below would fail.
    db.Exec("UPDATE \"data.\" SET STREET = ? WHERE rowid = 1",
            {QString::fromUtf8("ul. Długa 5 II piętro")});
    table->Refresh();
    table->First();
    const QImage blank = edit->grab().toImage();
    EXPECT_NE(rest, blank);
    db.Exec("UPDATE \"data.\" SET STREET = ? WHERE rowid = 1", {street});
    table->Refresh();
    table->First();
    ASSERT_EQ(panel->DataEdit("sDBEdit3")->text(), street);

    // In the field: the lines one under the other, over the rows below.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // The event is sent straight to the edit, so the test does not depend on the window system
    // giving it the focus. sendEvent leaves the event with the caller, and the same one is used
    // again for the other field.
    QApplication::sendEvent(edit, &in);
    EXPECT_GE(edit->height(), 2 * edit->fontMetrics().lineSpacing());
    EXPECT_GT(edit->height(), rowHeight);
    EXPECT_EQ(InkBands(edit->grab().toImage()), 2);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    // Leaving the field folds it back to the height measured at rest, so it no longer covers the
    // rows below.
    EXPECT_EQ(edit->height(), rowHeight);

    // Typing a break into another field and ending the edit writes it to the record.
    QWidget* info = panel->DataEdit("sDBEdit12");
    QApplication::sendEvent(info, &in);
    QTest::keyClicks(info, "first");
    // With Shift, Return puts a break into the text. The plain Return further down ends the edit
    // and writes "first\nsecond" to the record.
    QTest::keyClick(info, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(info, "second");
    QTest::keyClick(info, Qt::Key_Return);
    EXPECT_EQ(table->FieldByName("INFO").toString(), "first\nsecond");
    EXPECT_EQ(table->FieldByName("STREET").toString(), street);
}

TEST_F(ContactPanel, LogoPathsOpenOnlyBoundedRegularFiles)
{
    EXPECT_TRUE(LogoFileUsable(logoA));
    EXPECT_FALSE(LogoFileUsable(dir.path()));
    EXPECT_FALSE(LogoFileUsable(dir.filePath("missing.png")));
    EXPECT_FALSE(LogoFileUsable(""));
    // A device that can be read without end but reports a size of 0, so a size limit alone would
    // let it through.
    EXPECT_FALSE(LogoFileUsable("/dev/zero"));
    QFile big(dir.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused. resize sets the length
    // without writing the content.
    ASSERT_TRUE(big.resize(MaxLogoFileBytes + 1));
    big.close();
    EXPECT_FALSE(LogoFileUsable(big.fileName()));

    // The logo button writes the path into INFO3 and fills the logo at once.
    TdtpBitmapShape* logo = AddLogo();
    panel->ssc1Click();
    // Record numbers start at 1, so this is "Łódź Papier", which has no logo; the picture found
    // below must come from the button.
    table->SetRecNo(4);
    host.Logo = logoB;
    panel->sBitBtn3Click();
    EXPECT_EQ(table->FieldByName("INFO3").toString(), logoB);
    EXPECT_EQ(panel->DataEdit("sDBEdit15")->text(), logoB);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(logo->PictureSize(w, h));
    EXPECT_EQ(QSize(w, h), QSize(10, 30));
}

TEST_F(ContactPanel, TheNavigatorsDeleteAsksAndDeleteAllKeepsABackup)
{
    panel->ssc1Click();
    // Record 3 is "O'Brien & Co", the company that must be gone after the confirmed delete.
    table->SetRecNo(3);
    answer = ModalResults::mrNo;
    panel->NavigatorButton(nbDelete)->click();
    // The refused delete asked exactly once and removed nothing.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(table->RecordCount(), 10);
    answer = ModalResults::mrYes;
    panel->NavigatorButton(nbDelete)->click();
    EXPECT_EQ(table->RecordCount(), 9);
    EXPECT_FALSE(Listed("COMPANY").contains("O'Brien & Co"));

    answer = ModalResults::mrNo;
    panel->Deleteallrecords1Click();
    EXPECT_EQ(table->RecordCount(), 9);
    answer = ModalResults::mrYes;
    panel->Deleteallrecords1Click();
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_EQ(panel->Grid()->model()->rowCount(), 0);
    // The backup holds the records as they were; the table takes new ones at once.
    TDbConnection backup;
    backup.Open(db.FileName() + ".bak");
    // Nine, not ten: the backup was made when the records were cleared, after the single delete
    // above.
    EXPECT_EQ(backup.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 9);
    panel->NavigatorButton(nbInsert)->click();
    EXPECT_EQ(table->RecordCount(), 1);
}

TEST(ContactMapping, ColumnsMapByLabelsFieldNamesAndCommonNames)
{
    // Turns a mapped index into its field's name. A negative index means that the column has no
    // field, written as an empty string in the expected lists.
    const auto field = [](int32_t i) {
        return i < 0 ? QString() : ContactFields()[size_t(i)].Field;
    };
    // The labels of the German panel, in the fields' order.
    const QStringList german = {"Firma",         "Ort",    "Straße", "Telefon/Fax", "www",
                                "Firmen-E-Mail", "Info",   "Name",   "Position",    "Telefon 1",
                                "Telefon 2",     "E-Mail", "Info 1", "Info 2",      "Logo"};
    // fields holds one entry per column of header; labels are the panel's own in the order of the
    // fields, or empty. A field is given out once: of "NAME" and "name" the second gets nothing,
    // and after "Work Email" has taken EMAILO, "E-mail" is left without a field.
    struct Case
    {
        QStringList header;
        QStringList labels;
        QStringList fields;
    } cases[] = {
        // The two e-mail labels differ: each names its own field.
        {{"Company", "Name", "company email", "email", "logo"},
         {},
         {"COMPANY", "NAME", "EMAILC", "EMAILO", "INFO3"}},
        {{"email", "company email"}, {}, {"EMAILO", "EMAILC"}},
        // A person's numbers and e-mail are theirs, at work too; a fax is the company's.
        {{" organization ", "Full Name", "E-mail Address", "Mobile Phone", "Business Phone",
          "Web Page", "Business Fax"},
         {},
         {"COMPANY", "NAME", "EMAILO", "TELEM", "TELEO", "WWW", "TELEC"}},
        {{"NAME", "name", "Notes", "Job Title", "unknown"}, {}, {"NAME", "", "INFO", "POSI", ""}},
        {{"Work Email", "E-mail", "Street", "City", "Phone", "Company Phone"},
         {},
         {"EMAILO", "", "STREET", "CITY", "TELEO", "TELEC"}},
        // The labels in use name the fields first; the built-in ones still do.
        {{"Ort", "Firmen-E-Mail", "Straße", "Telefon 2", "phone1"},
         german,
         {"CITY", "EMAILC", "STREET", "TELEM", "TELEO"}},
        {{"Ort", "Firmen-E-Mail", "Straße"}, {}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        const QList<int32_t> map = MapContactColumns(c.header, c.labels);
        QStringList got;
        for (int32_t i : map)
            got << field(i);
        EXPECT_EQ(got, c.fields) << c.header.join('|').toStdString();
    }
}

// The same kind of value lands in the same field whatever the file it comes in.
TEST_F(ContactPanel, EveryKindOfFileFillsTheSameFields)
{
    const QString email = "ewa@example.org", phone = "22 111 22 33", mobile = "600 100 200",
                  fax = "22 999 00 00";
    // Header and values as address books and spreadsheets write them.
    TContactSheet sheet;
    // The four files carry the same contact under different headings, for example "Business
    // Phone", "Phone" and "Work Phone" for the number that belongs in TELEO.
    sheet.Header = {"Full Name", "E-mail Address", "Business Phone", "Mobile Phone",
                    "Fax",       "Notes"};
    sheet.Rows = {{"Ewa Nowak", email, phone, mobile, fax, "line one\nline two"}};
    const QByteArray xlsx = WriteXlsx(sheet);
    const QByteArray csv = "Name,Email,Phone,Mobile,Business Fax,Notes\r\n"
                           "Ewa Nowak,ewa@example.org,22 111 22 33,600 100 200,22 999 00 00,"
                           "\"line one\nline two\"\r\n";
    // In the note, the doubled backslash puts the two characters \n into the file, which is how a
    // vCard writes a line break. The CSV above has a real break inside quotes.
    const QByteArray vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ewa Nowak\r\n"
                             "EMAIL;TYPE=INTERNET,WORK:ewa@example.org\r\n"
                             "TEL;TYPE=WORK,VOICE:22 111 22 33\r\nTEL;TYPE=CELL:600 100 200\r\n"
                             "TEL;TYPE=WORK,FAX:22 999 00 00\r\nNOTE:line one\\nline two\r\n"
                             "END:VCARD\r\n";
    // Wraps a text in a string cell without escaping it, so the text must not contain markup
    // characters.
    const auto cell = [](const char* Text) {
        return QByteArray("<table:table-cell office:value-type=\"string\"><text:p>") + Text +
               "</text:p></table:table-cell>";
    };
    // A small OpenDocument sheet: the type entry and one table with a heading row and a data row.
    // The note's line break is written as two paragraphs in one cell, which the import has to join
    // with a newline.
    const QByteArray ods =
        MakeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                 {"content.xml",
                  "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
                  "<office:body><office:spreadsheet><table:table><table:table-row>" +
                      cell("Display Name") + cell("E-mail") + cell("Work Phone") + cell("Cell") +
                      cell("Fax") + cell("Note") + "</table:table-row><table:table-row>" +
                      cell("Ewa Nowak") + cell("ewa@example.org") + cell("22 111 22 33") +
                      cell("600 100 200") + cell("22 999 00 00") +
                      "<table:table-cell office:value-type=\"string\"><text:p>line one</text:p>"
                      "<text:p>line two</text:p></table:table-cell>"
                      "</table:table-row></table:table></office:spreadsheet></office:body>"
                      "</office:document-content>"}});
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } files[] = {
        {"cards.csv", csv}, {"cards.xlsx", xlsx}, {"cards.ods", ods}, {"cards.vcf", vcard}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        const QString path = dir.filePath(f.Name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.Bytes);
        // Closed before the import opens the path, so that buffered bytes are in the file.
        out.close();
        TDbConnection other;
        // Each file gets a database of its own, so the single row read back cannot come from the
        // file before.
        other.Open(dir.filePath(QStringLiteral("%1.EDB").arg(f.Name)));
        CreateContactTable(other);
        ASSERT_EQ(ImportContactSheet(other, ReadContactFile(path)), 1);
        QSqlQuery q =
            other.Exec("SELECT NAME, EMAILO, EMAILC, TELEO, TELEM, TELEC, INFO FROM \"data.\"");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "Ewa Nowak");
        EXPECT_EQ(q.value(1).toString(), email);
        // The one e-mail address goes to the person's field and must not also appear in the
        // company's.
        EXPECT_EQ(q.value(2).toString(), "");
        EXPECT_EQ(q.value(3).toString(), phone);
        EXPECT_EQ(q.value(4).toString(), mobile);
        EXPECT_EQ(q.value(5).toString(), fax);
        EXPECT_EQ(q.value(6).toString(), "line one\nline two");
    }
}

TEST(ContactMapping, NamePartsJoinOnlyWhenNoColumnIsTheName)
{
    // parts lists the column numbers in the order first, middle, last name, wherever they stand:
    // "Last Name", "E-mail", "First Name", "Middle Name" gives 2, 3, 0. A single part is enough,
    // but a column mapped to the name itself makes the list empty.
    struct Case
    {
        QStringList header;
        QList<qsizetype> parts;
    } cases[] = {
        {{"Last Name", "E-mail", "First Name", "Middle Name"}, {2, 3, 0}},
        {{"Given Name", "Family Name"}, {0, 1}},
        {{"Imię", "Nazwisko", "Firma"}, {0, 1}},
        {{"Nazwisko"}, {0}},
        {{"First Name", "Name", "Last Name"}, {}},
        {{"Company", "email"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactNameParts(c.header, MapContactColumns(c.header)), c.parts)
            << c.header.join('|').toStdString();
}

TEST_F(ContactPanel, AnImportJoinsTheNamePartsOfAnAddressBook)
{
    TContactSheet sheet;
    sheet.Header = {"First Name", "Middle Name", "Last Name", "Organization"};
    // An empty middle name must not leave a double blank, " Łucja " loses its outer blanks, and a
    // surname alone becomes the whole name.
    sheet.Rows = {{"Jan", "", "Kowalski", "Acme"}, {" Łucja ", "Maria", "Wiśniewska", ""},
                  {"", "", "O'Brien", "Pub"}};
    EXPECT_EQ(ImportContactSheet(db, sheet), 3);
    QStringList got;
    // The ten contacts of the fixture come first in the table, so the newest three are picked in
    // descending order; prepending them restores the order of the sheet.
    QSqlQuery q = db.Exec("SELECT NAME FROM \"data.\" ORDER BY rowid DESC LIMIT 3");
    while (q.next())
        got.prepend(q.value(0).toString());
    EXPECT_EQ(got, (QStringList{"Jan Kowalski", "Łucja Maria Wiśniewska", "O'Brien"}));
}

TEST_F(ContactPanel, AnImportIsOneStepAndABadRowLeavesTheTableAsItWas)
{
    TContactSheet good;
    good.Header = {"Name", "Company", "Ignored"};
    // The blanks around "Ala" are dropped, and the row of empty cells is skipped, which is why
    // three rows count as two records. The comma, the quotes and the line break must arrive
    // unchanged.
    good.Rows = {{"  Ala  ", "Kot, \"Inc\"", "x"}, {"", "", ""}, {"Ola", "Pies\nS.A.", ""}};
    EXPECT_EQ(ImportContactSheet(db, good), 2);
    table->Refresh();
    EXPECT_EQ(table->RecordCount(), 12);
    table->Last();
    EXPECT_EQ(table->FieldByName("COMPANY").toString(), "Pies\nS.A.");
    table->Prior();
    EXPECT_EQ(table->FieldByName("NAME").toString(), "Ala");

    TContactSheet bad = good;
    // One character above the limit of 200. The heading is row 1 and the skipped empty row still
    // counts, so this fourth data row is reported as row 5.
    bad.Rows.push_back({"Ela", QString(201, 'x'), ""});
    bad.Rows.push_back({"never", "", ""});
    try {
        ImportContactSheet(db, bad);
        ADD_FAILURE() << "no error";
    } catch (const EContactFile& e) {
        EXPECT_EQ(e.Message(), "Row 5: the value of \"Company\" is longer than 200 characters.");
    }
    // The two good rows ahead of the bad one would make this 14 if they were not rolled back.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 12);
    TContactSheet none;
    none.Header = {"x", "y"};
    none.Rows = {{"1", "2"}};
    // No heading of this sheet matches a field, which is an error and not an import of zero
    // records.
    EXPECT_THROW(ImportContactSheet(db, none), EContactFile);
    // A cancel rolls back too.
    int calls = 0;
    // The callback returns false to cancel. On its first call calls becomes 1 and 1 > 1 is false,
    // so the import stops at its first report.
    EXPECT_THROW(ImportContactSheet(db, good, [&](int64_t, int64_t) { return ++calls > 1; }),
                 EContactFile);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 12);
}

TEST_F(ContactPanel, CsvXlsxAndVCardRoundTripsThroughTheTable)
{
    // Puts a comma, double quotes and a line break into the first record, characters that the text
    // formats have to quote or escape to give them back.
    db.Exec("UPDATE \"data.\" SET EMAILC = ?, TELEM = ?, STREET = ? WHERE rowid = 1",
            {QString("a@b.pl, c@d.pl"), QString("600 \"700\""), QString("ul. Długa 5\nII piętro")});
    const TContactSheet exported = ContactExportSheet(db);
    ASSERT_EQ(exported.Rows.size(), 10u);
    for (const char* ext : {"csv", "xlsx", "vcf"}) {
        SCOPED_TRACE(ext);
        const QString file = dir.filePath(QStringLiteral("out.") + ext);
        WriteContactFile(file, exported);
        TDbConnection other;
        other.Open(dir.filePath(QStringLiteral("other-%1.EDB").arg(ext)));
        CreateContactTable(other);
        EXPECT_EQ(ImportContactSheet(other, ReadContactFile(file)), 10);
        const TContactSheet back = ContactExportSheet(other);
        // Must hold before the loop, which uses the same row index in both sheets.
        ASSERT_EQ(back.Rows.size(), exported.Rows.size());
        for (size_t r = 0; r < back.Rows.size(); ++r)
            for (const char* f : {"Company", "Name", "phone2", "Street"}) {
                // Both sheets come from ContactExportSheet, so a column number found in one header
                // fits the other.
                const qsizetype c = exported.Header.indexOf(f);
                EXPECT_EQ(back.Rows[r][c], exported.Rows[r][c]) << f;
            }
        // vCard has no logo; the others keep every field.
        if (QLatin1String(ext) != QLatin1String("vcf")) {
            // Compares whole rows, and so includes the logo paths of the first three records.
            EXPECT_EQ(back.Rows, exported.Rows);
        }
    }
    // A failed write leaves the old file.
    const QString file = dir.filePath("out.csv");
    const QByteArray old = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_THROW(WriteContactFile(dir.filePath("no/such/folder/x.csv"), exported), EContactFile);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}
