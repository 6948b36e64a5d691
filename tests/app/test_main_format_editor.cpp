// The sheet-format editor opened by "Change Layout" on an offscreen main window with the
// shipped formats: Cancel after a unit change keeps the window's unit values and its applied
// layout; three shipped formats of different makers picked in the editor give the card size
// and the print preview's slots of each; a "Single" layout made in the editor, turned or not,
// prints a page of the orientation the editor showed.
#include "MainWindowTestFolders.h"
#include "app/BleedSpinEdit.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "output/AddFormat1.h"
#include "output/DataModule.h"
#include "output/NewFormat1.h"
#include "output/PrintDialogEx.h"
#include "output/SheetMiniature.h"
#include "output/frmDemo.h"
#include "platform/core/Rounding.h"
#include "platform/db/DbTable.h"
#include "support/PdfCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>

using namespace plakora;

namespace {

// The path is put together at compile time from a macro, so the tests read the shipped sheet
// formats out of the source tree and not a copy made for them.
const QString SeedFile = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/data/card-sheets.csv");

// Gives each test a shown main window, whose "Change Layout" opens the fixture's own editor
// object, and a temporary folder with the shipped formats. InEditor and Preview both drive modal
// windows: they queue or hook their work first, then start the window and come back when it has
// closed.
class MainFormatEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        QDir().mkpath(dir.filePath("content/data"));
        // The formats have to be in place before the window is created below, because the tests
        // pick makers and products of this file by name.
        ASSERT_TRUE(QFile::copy(SeedFile, dir.filePath("content/data/card-sheets.csv")));
        // Every message is recorded and answered with OK, so no message box can stop the run. The
        // tests then check that the list stayed empty.
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r);
            return ModalResults::mrOk;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->show();
        w->FadeTimer()->stop();
        // Registers the fixture's editor under the form name, so the window shows this very object
        // and InEditor can reach its controls.
        w->SetForm("AddFormat1", &editor);
        // Without a bleed a page is exactly as large as its card, which lets the tests compare
        // page widths directly with card widths such as 90 mm.
        w->BleedSpinEdit()->SetValue(0);
        w->PrintPageOutput.clear();
    }
    void TearDown() override
    {
        // The window goes while the recording handler is still set, so a message raised during its
        // destruction does not open a real box.
        w.reset();
        SetMessageDialogHandler(old);
    }
    // Presses "Change Layout" and runs Steps inside the shown editor.
    void InEditor(const std::function<void(TAddFormat1&)>& Steps)
    {
        bool ran = false;
        // The click below returns only after the modal editor has closed, so the steps are queued
        // beforehand and run from the editor's own event loop. Capturing locals by reference
        // relies on that: they live until the click returns.
        QTimer::singleShot(0, &editor, [&] {
            ran = true;
            EXPECT_TRUE(editor.isVisible());
            Steps(editor);
            // Steps may leave the editor open, for instance when an ASSERT inside them returns
            // early. Rejecting it here lets the click return instead of waiting for ever.
            if (editor.isVisible()) editor.reject();
        });
        QPushButton* change = w->findChild<QPushButton*>("sBitBtn4");
        ASSERT_NE(change, nullptr);
        EXPECT_TRUE(change->isEnabled());
        change->click();
        // Fails when the button returned without an event loop having run, which would mean that
        // none of the checks in Steps took place.
        EXPECT_TRUE(ran);
    }
    static void Pick(QListWidget* List, const QString& Text)
    {
        // Only the whole text counts as a match. A failed ASSERT leaves this helper alone, not the
        // test that called it, so the caller goes on with the old selection.
        const QList<QListWidgetItem*> found = List->findItems(Text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << Text.toStdString();
        List->setCurrentItem(found.first());
    }
    // The print preview's front layout, and optionally its print into a PDF file.
    TSheetLayout Preview(const QString& Pdf = QString())
    {
        // Filled by the hook while the preview is open. Callers check its ok before they read
        // sizes or slots.
        TSheetLayout out;
        w->PreviewOpened = [&](TfrmDemo& F) {
            out = F.Layout();
            if (!Pdf.isEmpty()) {
                F.SetPdfOutput(Pdf);
                // At 72 dots per inch one device unit is one PDF point, the unit in which the page
                // box is checked later.
                F.Printer().setResolution(72);
                // Stands in for the print dialog and accepts at once, since a modal dialog would
                // wait for a user.
                F.ExecPrintDialog = [](TPrintDialogEx&) { return true; };
                F.PrintClick();
            }
            // The close is queued, so it happens in the preview's event loop after the hook has
            // returned, and not in the middle of opening.
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        w->acprintpreviewExecute();
        // The hook refers to locals of this call, so it must not stay set after the call ends.
        w->PreviewOpened = nullptr;
        return out;
    }

    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    TMessageDialogHandler old;
    // Declared before the window and therefore destroyed after it: the window knows this form by
    // pointer. The temporary folder, declared first, outlasts both.
    TAddFormat1 editor;
    std::unique_ptr<TfrmMain> w;
};

TEST_F(MainFormatEditor, CancelAfterAUnitChangeKeepsTheWindowsUnitsAndLayout)
{
    TMainGlobals& g = w->Globals();
    ASSERT_EQ(g.Vendor, "Standard");
    // g refers to the live values of the window, so a copy is needed to compare against after
    // Cancel.
    const TMainGlobals before = g;
    // The editor browses other layouts below. The row id shows whether that moved the window's own
    // current record.
    const int64_t applied = w->DataModule()->dbf12->RowId();
    InEditor([&](TAddFormat1& E) {
        EXPECT_EQ(E.LoadedRow().LOCNAME, g.PaperModel);
        E.sBitBtn4->click(); // Modify
        // The unit is switched twice and left off index 0, which is mm. If the editor wrote its
        // unit into the window's globals, the comparisons after Cancel would show it.
        E.Units1->setCurrentIndex(2);
        EXPECT_EQ(E.LMargin1->decimals(), 3);
        E.Units1->setCurrentIndex(1);
        // Browse another maker's layout, then close and cancel.
        E.sBitBtn6->click();
        E.svendor1->setCurrentIndex(E.svendor1->findText("Hama"));
        Pick(E.sLocname1, "50402");
        EXPECT_EQ(E.LoadedRow().VENDOR, "Hama");
        E.sBitBtn5->click();
    });
    EXPECT_EQ(g.UnitFactor, before.UnitFactor);
    EXPECT_EQ(g.UnitDecimals, before.UnitDecimals);
    EXPECT_EQ(g.UnitIncrement, before.UnitIncrement);
    EXPECT_EQ(g.UnitScale, before.UnitScale);
    EXPECT_EQ(g.UnitName, before.UnitName);
    EXPECT_EQ(g.SheetWidth, before.SheetWidth);
    EXPECT_EQ(g.SheetHeight, before.SheetHeight);
    EXPECT_EQ(g.Vendor, before.Vendor);
    EXPECT_EQ(g.PaperPrint, before.PaperPrint);
    // The window's current layout is still the applied one.
    EXPECT_EQ(w->DataModule()->dbf12->RowId(), applied);
    EXPECT_FLOAT_EQ(w->Document()->Pages(0)->PageWidth(), 90);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainFormatEditor, ThreeShippedFormatsOfThreeMakersGiveTheirCardsAndSlots)
{
    // All lengths are in millimetres, also for the inch format. The pitch runs from one card's
    // edge to the same edge of the next, so it is card plus gap: Avery has 88.9 + 12.7 = 101.6
    // across.
    struct Case
    {
        const char* maker;
        const char* product;
        double cardW, cardH, left, top, pitchX, pitchY;
        int across, down;
        double sheetW, sheetH;
        const char* unit;
    };
    const Case cases[] = {
        {"APLI", "02793", 90, 50.8, 15, 22, 90, 50.8, 2, 5, 210, 297, "mm"},
        {"Avery", "28373", 88.9, 50.8, 12.7, 19.05, 101.6, 63.5, 2, 4, 215.9, 279.4, "in"},
        {"Hama", "50402", 81, 50.8, 16, 14.5, 97, 54.8, 2, 5, 210, 297, "mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        // Pixel rectangles of the editor's miniature, taken before Ok closes it and compared with
        // the preview's slots afterwards.
        std::vector<QRect> shown;
        double scale = 0;
        InEditor([&](TAddFormat1& E) {
            E.svendor1->setCurrentIndex(E.svendor1->findText(c.maker));
            // Searching for the first three characters, "027" for 02793, must leave the product in
            // the list, from which it is then picked by its full name.
            E.ssearch1->setText(QString::fromLatin1(c.product).left(3));
            Pick(E.sLocname1, c.product);
            ASSERT_TRUE(E.LayoutLoaded());
            EXPECT_EQ(E.spapernam1->count(), 1);
            const TSheetMiniature* m = E.Preview();
            ASSERT_NE(m, nullptr);
            // The miniature names its cards from pkn1 on, so shown[0] is pkn1. The comparison
            // below needs this order to be that of the sheet slots.
            for (int k = 1; k <= m->Count(TSheetMiniature::mkCard); ++k)
                shown.push_back(m->Item(QStringLiteral("pkn%1").arg(k))->Rect);
            scale = EditorPreviewScale(E.Values().Paper, E.SheetWidth(), E.SheetHeight());
            E.sBitBtn1->click(); // Ok
        });
        TMainGlobals& g = w->Globals();
        EXPECT_EQ(g.Vendor, c.maker);
        EXPECT_EQ(g.PaperModel, c.product);
        EXPECT_DOUBLE_EQ(g.CardWidth, c.cardW);
        EXPECT_DOUBLE_EQ(g.CardHeight, c.cardH);
        // Width is checked on one page and height on the other, so a card size applied to only one
        // side is noticed.
        EXPECT_FLOAT_EQ(w->Document()->Pages(0)->PageWidth(), float(c.cardW));
        EXPECT_FLOAT_EQ(w->Document()->Pages(1)->PageHeight(), float(c.cardH));
        EXPECT_EQ(g.UnitName, c.unit);
        EXPECT_DOUBLE_EQ(g.SheetWidth, c.sheetW);

        const TSheetLayout L = Preview();
        ASSERT_TRUE(L.ok) << L.error;
        EXPECT_EQ(L.nx, c.across);
        EXPECT_EQ(L.ny, c.down);
        EXPECT_DOUBLE_EQ(L.sheetWidthMm, c.sheetW);
        ASSERT_EQ(L.sheetSlots.size(), shown.size());
        for (size_t i = 0; i < L.sheetSlots.size(); ++i) {
            // Columns and rows count from 0. For Avery the slot in column 1, row 3 has its left
            // edge at 12.7 + 101.6 = 114.3 mm and its top at 19.05 + 3 x 63.5 = 209.55 mm.
            const TSheetSlot& s = L.sheetSlots[i];
            // (The card page is a single float.)
            EXPECT_NEAR(s.frontTrimMm.left, c.left + s.column * c.pitchX, 1e-4);
            EXPECT_NEAR(s.frontTrimMm.top, c.top + s.row * c.pitchY, 1e-4);
            EXPECT_NEAR(s.frontTrimMm.width, c.cardW, 1e-4);
            // What the editor showed is where the print puts the card.
            EXPECT_EQ(shown[i],
                      QRect(Round(s.frontTrimMm.left / scale), Round(s.frontTrimMm.top / scale),
                            Round(s.frontTrimMm.width / scale),
                            Round(s.frontTrimMm.height / scale)));
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainFormatEditor, ASingleLayoutPrintsInTheOrientationTheEditorShowed)
{
    if (!test::PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        // Each round stores its layout under a name of its own, because both rounds run on the
        // same window and the same database.
        const QString name = turned ? QStringLiteral("single turned") : QStringLiteral("single");
        double shownW = 0, shownH = 0;
        InEditor([&](TAddFormat1& E) {
            E.sBitBtn4->click(); // Modify
            E.Papertype1->setCurrentIndex(E.Papertype1->findText("Single"));
            E.Width1->setValue(90);
            E.Height1->setValue(50);
            // Turned only after the size is entered, so the editor has to swap 90 x 50 into a
            // shown sheet 50 wide and 90 high.
            if (turned) E.Landscape1->click();
            shownW = E.SheetWidth();
            shownH = E.SheetHeight();
            // Takes the place of the name dialog: it fills in the name and reports the dialog as
            // accepted.
            E.ExecNewFormat = [&](TNewFormat1& D) {
                D.sName1->setText(name);
                return true;
            };
            E.sBitBtn2->click(); // Save as new
            EXPECT_EQ(E.LoadedRow().NAME, name);
            EXPECT_EQ(E.LoadedRow().LANDSCAPE, turned);
            // Stored as the sheet before the turn.
            EXPECT_DOUBLE_EQ(E.LoadedRow().WIDTH4, 90);
            EXPECT_DOUBLE_EQ(E.LoadedRow().HEIGHT3, 50);
            // The stored row holds 90 x 50 plus the turn. The sheet shown after saving must still
            // be the turned one, so the swap may be neither lost nor done twice.
            EXPECT_DOUBLE_EQ(E.SheetWidth(), shownW);
            E.sBitBtn1->click(); // Ok
        });
        EXPECT_DOUBLE_EQ(shownW, turned ? 50 : 90);
        EXPECT_DOUBLE_EQ(shownH, turned ? 90 : 50);
        EXPECT_EQ(w->Globals().PaperPrint, name);
        EXPECT_DOUBLE_EQ(w->Globals().SheetWidth, shownW);

        const QString pdf = dir.filePath(name + ".pdf");
        const TSheetLayout L = Preview(pdf);
        ASSERT_TRUE(L.ok) << L.error;
        EXPECT_DOUBLE_EQ(L.sheetWidthMm, shownW);
        EXPECT_DOUBLE_EQ(L.sheetHeightMm, shownH);
        const QRectF box = test::PdfMediaBox(pdf, 1);
        ASSERT_FALSE(box.isNull());
        // The box is in points: 90 mm is about 255 and 50 mm about 142. A tolerance of 1.5 absorbs
        // rounding to whole points but is far too small to let the wrong orientation pass.
        EXPECT_NEAR(box.width(), shownW / 25.4 * 72, 1.5);
        EXPECT_NEAR(box.height(), shownH / 25.4 * 72, 1.5);
    }
    EXPECT_TRUE(messages.empty());
}

} // namespace

namespace {

// Converts millimetres to the database's whole units, 36000 to a millimetre: 60 mm gives 2160000
// and 76.2 mm gives 2743200. It rounds, because a product just below the whole number would
// otherwise lose one unit.
int64_t Db(double Mm)
{
    return std::llround(Mm * 36000);
}

} // namespace

// A shipped layout, and one the print preview stored, have a margin beyond the edit's 50 mm:
// the edit cannot show it, so it keeps the stored value through arrows, keys and steps, and
// says so beside it, until the user types another value.
TEST_F(MainFormatEditor, AStoredMarginBeyondTheEditsRangeIsKeptUntilAValueIsTyped)
{
    struct Case
    {
        const char* maker;
        const char* product;
        const char* spin;
        const char* note;
        // Pointers to members let one loop check the top margin for one case and the left margin
        // for the other, in the editor's working values and in the stored row.
        int64_t TEditorLayout::*tag;
        int64_t TSheetFormatRow::*field;
        double mm;
        const char* stored; // how the layout came to have it, when not shipped so
    };
    const Case cases[] = {
        {"Avery", "5305", "TMargin1", "lbTMargin1Kept", &TEditorLayout::MarginTopTag,
         &TSheetFormatRow::MTOP, 76.2, nullptr},
        {"Standard", "Standard 90x50", "LMargin1", "lbLMargin1Kept", &TEditorLayout::MarginLeftTag,
         &TSheetFormatRow::MLEFT, 60,
         "UPDATE data2 SET MLEFT = 2160000, NUMACROSS = 1 WHERE LOCNAME = 'Standard 90x50'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        if (c.stored) {
            w->DataModule()->dbase1.Exec(QLatin1String(c.stored));
            // The UPDATE goes past the open dataset, which has to be read again before the editor
            // can see the new margin.
            w->DataModule()->dbf12->Refresh();
        }
        InEditor([&](TAddFormat1& E) {
            E.svendor1->setCurrentIndex(E.svendor1->findText(c.maker));
            Pick(E.sLocname1, c.product);
            // The layout with that margin.
            for (int i = 0; i < E.spapernam1->count() && E.LoadedRow().*c.field != Db(c.mm); ++i)
                E.spapernam1->setCurrentRow(i);
            // The loop above also ends when no layout of the product has the margin, so the test
            // stops here instead of checking another layout.
            ASSERT_EQ(E.LoadedRow().*c.field, Db(c.mm));
            E.sBitBtn4->click();          // Modify
            E.Units1->setCurrentIndex(0); // mm
            auto* spin = E.findChild<QDoubleSpinBox*>(QLatin1String(c.spin));
            auto* note = E.findChild<QLabel*>(QLatin1String(c.note));
            ASSERT_NE(spin, nullptr);
            ASSERT_NE(note, nullptr);
            // The edit can show no more than its maximum, although 76.2 or 60 mm is stored. The
            // label beside it carries the real value with two decimals, as "76.20" or "60.00".
            EXPECT_DOUBLE_EQ(spin->value(), spin->maximum());
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().contains(QString::number(c.mm, 'f', 2)))
                << note->text().toStdString();
            // Arrows, keys and steps leave the stored margin as it is.
            spin->setFocus();
            QTest::keyClick(spin, Qt::Key_Down);
            QTest::keyClick(spin, Qt::Key_Up);
            QTest::keyClick(spin, Qt::Key_PageDown);
            spin->stepBy(-1);
            EXPECT_EQ(E.Values().*c.tag, Db(c.mm));
            // Saving has to take the kept margin and not the number in the edit, otherwise opening
            // and saving a layout would already change it.
            E.sBitBtn3->click(); // Save and Modify
            EXPECT_EQ(E.LoadedRow().*c.field, Db(c.mm));
            // A typed value replaces it, also the one the edit showed.
            E.sBitBtn4->click();
            spin = E.findChild<QDoubleSpinBox*>(QLatin1String(c.spin));
            spin->setFocus();
            spin->selectAll();
            // 50 is what the edit shows already, so its value does not change. The editor has to
            // react to the typing itself to replace the kept margin, here with 1800000 units.
            QTest::keyClicks(spin, "50");
            QTest::keyClick(spin, Qt::Key_Return);
            EXPECT_EQ(E.Values().*c.tag, Db(50));
            EXPECT_FALSE(E.findChild<QLabel*>(QLatin1String(c.note))->isVisible());
            E.sBitBtn6->click(); // Close: nothing stored
            E.sBitBtn5->click();
        });
    }
    EXPECT_TRUE(messages.empty());
}
