// The contact panel in the real main window: a CSV imported through "Import", a text bound to
// NAME and a logo to INFO3, a move to the third contact, and the sheet printed through the
// print preview with that contact's name and logo on every card; the default-connect box.
#include "app/contacts/ContactFieldEdit.h"
#include "app/contacts/ContactPanel.h"
#include "app/frmMain.h"

#include "app/FileDialogs.h"
#include "app/FrameClasses.h"
#include "app/LangMessageDlg.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "output/DataModule.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/frames/frTextBaseShape.h"
#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"
#include "platform/db/DbTable.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Gives each test its own temporary folder tree and a freshly created main window. Message boxes
// are caught in a list instead of being shown, so a test can check their text and none of them
// waits for a user.
struct MainContacts : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        QDir().mkpath(dir.filePath("content"));
        folders = TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                         dir.filePath("Documents"));
        // The handler captures this fixture, so it must not outlive it: the previous handler is
        // kept in old and put back in TearDown.
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages << r.Msg;
            return ModalResults::mrOk;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
    }
    void TearDown() override
    {
        // The file dialog handlers set in a test capture that test's locals by reference, and
        // those are gone by now. The message handler stays until the window is destroyed, so a
        // message raised during destruction still lands in the list.
        SetFileDialogHandler({});
        w.reset();
        SetMessageDialogHandler(old);
    }
    QTemporaryDir dir;
    TAppFolders folders;
    QStringList messages;
    TMessageDialogHandler old;
    std::unique_ptr<TfrmMain> w;
};

} // namespace

TEST_F(MainContacts, ImportBindMoveAndPrintTheThirdContactOnEveryCard)
{
    // The 24 by 12 size is the mark by which the preview check below recognises this picture.
    QImage logo(24, 12, QImage::Format_RGB32);
    logo.fill(Qt::green);
    const QString logoFile = dir.filePath("logo3.png");
    ASSERT_TRUE(logo.save(logoFile));
    const QString csv = dir.filePath("contacts.csv");
    {
        // The inner block destroys the QFile, which flushes and closes it before the import reads
        // the path.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The rows exercise quoting: a comma inside quotes, and doubled quotes, where "O'Brien ""&
        // Co""" must be read as O'Brien "& Co". Only the third contact has a logo path, so a
        // picture on a card can come only from that record.
        f.write(("Name;Company;logo\r\nJan Kowalski;Acme;\r\n\"Łucja, Wiśniewska\";Firma;\r\n"
                 "Seán O'Brien;\"O'Brien \"\"& Co\"\"\";" +
                 logoFile.toUtf8() + "\r\nAnna Nowak;Druk;\r\n")
                    .constData());
    }
    SetFileDialogHandler([&](const TFileDialogRequest& r) {
        EXPECT_FALSE(r.Save);
        return csv;
    });
    w->Action("Import1")->trigger();
    // Five lines give four records, because the header is not counted.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.back(), "4 records imported.");
    TDbTable& t = *w->DataModule()->dbf1;
    EXPECT_EQ(t.RecordCount(), 4);

    if (!w->ContactPanel()->Connected()) w->ssc1Click();
    ASSERT_TRUE(w->ContactPanel()->Connected());
    TdtpDocument& doc = *w->Document();
    auto text = std::make_unique<TdtpPolygonText>();
    text->SetDocBounds(5, 5, 60, 10);
    text->SetText("placeholder");
    // The raw pointer is taken before the move, since the document owns the shape afterwards.
    TdtpPolygonText* name = text.get();
    doc.ShapeAdd(std::move(text));
    auto image = std::make_unique<TdtpBitmapShape>();
    image->SetDocBounds(60, 25, 20, 10);
    TdtpBitmapShape* logoShape = image.get();
    doc.ShapeAdd(std::move(image));
    // Makes one shape the sole selection and the focused one, then updates the edit frame. Frame()
    // has to be read after this call, as the frame depends on the shape.
    const auto focus = [&](TdtpShape* s) {
        doc.ClearSelection();
        s->SetSelected(true);
        doc.SetFocusedShape(s);
        w->UpdateEditFrame();
    };
    // The text binds to NAME in the text frame's field list, the image to the logo by the
    // image frame's "Data from table".
    focus(name);
    auto* textFrame = dynamic_cast<TfrTextBaseShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(textFrame, nullptr);
    ASSERT_TRUE(textFrame->datatable->isEnabled());
    textFrame->datatable->click();
    textFrame->combpola->setCurrentIndex(7);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand.
    emit textFrame->combpola->activated(7);
    // The binding is visible in the shape itself: list index 7 gives the name sDBEdit6 and tag 1.
    EXPECT_EQ(name->Name(), "sDBEdit6");
    EXPECT_EQ(name->Tag(), 1);
    focus(logoShape);
    auto* imageFrame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(imageFrame, nullptr);
    ASSERT_TRUE(imageFrame->datatable->isEnabled());
    imageFrame->datatable->click();
    EXPECT_EQ(logoShape->Name(), "sDBEdit15");
    EXPECT_EQ(logoShape->Tag(), 1);
    // isVisibleTo disregards whether the window is on screen.
    EXPECT_TRUE(w->ContactPanel()->FieldFrame()->isVisibleTo(w->ContactPanel()));

    // First and two Next calls go from record 1 to 3. Nothing refreshes the shapes explicitly, so
    // the checks below also prove that they follow the table's current record.
    t.First();
    t.Next();
    t.Next();
    EXPECT_EQ(name->Text(), "Seán O'Brien");
    EXPECT_EQ(w->ContactPanel()->DataEdit("sDBEdit1")->text(), "O'Brien \"& Co\"");

    const QString pdf = dir.filePath("sheet.pdf");
    int cards = 0, slotCount = 0;
    // Runs while acprintpreviewExecute is working and stores its counts in the locals above, which
    // are checked once that call returns.
    w->PreviewOpened = [&](TfrmDemo& F) {
        slotCount = F.FilledSlotCount();
        // Every card of the sheet holds the third contact's name and logo.
        for (const auto& s : F.Preview().Pages(0)->ShapeList()) {
            const auto* card = dynamic_cast<const TdtpPage*>(s.get());
            if (!card) continue;
            // A slot that shows the card as it is draws the shapes it shares with the others.
            const auto& shown = card->SharesShapes() ? card->SharedCard()->ShapeList()
                                                     : card->ShapeList();
            bool hasName = false, hasLogo = false;
            for (const auto& c : shown) {
                if (const auto* t = dynamic_cast<const TdtpPolygonText*>(c.get()))
                    hasName = hasName || t->Text() == "Seán O'Brien";
                int32_t pw = 0, ph = 0;
                if (const auto* b = dynamic_cast<const TdtpBitmapShape*>(c.get()))
                    hasLogo = hasLogo || (b->PictureSize(pw, ph) && pw == 24 && ph == 12);
            }
            if (hasName && hasLogo) ++cards;
        }
        F.SetPdfOutput(pdf);
        F.Printer().setResolution(72);
        // Stands in for a print dialog the user accepts, so PrintClick goes on without waiting.
        F.ExecPrintDialog = [](TPrintDialogEx&) { return true; };
        F.PrintClick();
        // The zero timer puts the reject off until the event loop runs, after this callback has
        // returned. With F as its context it is dropped if the form is destroyed first.
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    // Without this check, a sheet with no filled slots would pass the next comparison as 0 equal
    // to 0.
    EXPECT_GT(slotCount, 1);
    EXPECT_EQ(cards, slotCount);
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // Export writes what was imported.
    const QString out = dir.filePath("out.xlsx");
    SetFileDialogHandler([&](const TFileDialogRequest& r) {
        EXPECT_TRUE(r.Save);
        return out;
    });
    w->Action("Export1")->trigger();
    EXPECT_TRUE(QFileInfo(out).size() > 0);
    doc.SetModified(false);
}

TEST_F(MainContacts, TheDefaultConnectBoxAndTheFramesSeeOfThePanel)
{
    QCheckBox* box = w->DefaultConnectBox();
    box->setChecked(true);
    // setChecked does not emit clicked, so the click handler is called directly, here and after
    // unchecking.
    w->sCheckBox3Click();
    EXPECT_TRUE(w->ContactPanel()->Connected());
    EXPECT_TRUE(w->Globals().ConnectDB);
    EXPECT_TRUE(w->FrameContactFields()->ContactsConnected());
    EXPECT_EQ(w->FrameContactFields()->FieldCaption(7), "Name");
    box->setChecked(false);
    w->sCheckBox3Click();
    EXPECT_FALSE(w->ContactPanel()->Connected());
    EXPECT_FALSE(w->FrameContactFields()->ContactsConnected());
    // A failed import says why and adds nothing.
    const QString bad = dir.filePath("bad.csv");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The quote before open is never closed. The error names row 2 because the header counts as
    // row 1.
    f.write("Name,Company\nA,\"open\n");
    f.close();
    QString message;
    EXPECT_FALSE(w->ImportContactFile(bad, message));
    EXPECT_EQ(message, "Row 2: a quoted value is not closed.");
    // The table of a new window starts empty, so 0 shows that no part of the bad file was kept.
    EXPECT_EQ(w->DataModule()->dbf1->RecordCount(), 0);
}
