// The card's size and the sheet format on an offscreen main window with the shipped formats: a
// layout of another card size chosen in the sheet-format editor resizes the card as one undo
// step and says so in the status line, the naming dialog proposes a format name with the new
// size, and a saved card opens at the size it was saved with (also after a restart), taking
// its format's layout of that size or, when the format has none, keeping its size and saying so.
#include "MainWindowTestFolders.h"
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "output/AddFormat1.h"
#include "output/DataModule.h"
#include "output/NewFormat1.h"
#include "platform/db/DbFilter.h"
#include "platform/db/DbTable.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

const QString SeedFile = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/data/card-sheets.csv");

class MainCardSize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        QDir().mkpath(dir.filePath("content/data"));
        ASSERT_TRUE(QFile::copy(SeedFile, dir.filePath("content/data/card-sheets.csv")));
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r.Msg);
            return ModalResults::mrOk;
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest&) { return fileAnswer; });
        Start();
    }
    void TearDown() override
    {
        Stop();
        SetFileDialogHandler(oldFiles);
        SetMessageDialogHandler(oldMessages);
    }
    // The window as the program starts it, with the card of Arguments.
    void Start(const QStringList& Arguments = {})
    {
        w = std::make_unique<TfrmMain>(folders, Arguments);
        w->FormCreate();
        w->show();
        w->FadeTimer()->stop();
        w->SetForm("AddFormat1", &editor);
        doc = w->Document();
    }
    void Stop()
    {
        if (!w) return;
        doc->SetModified(false);
        w->close();
        w.reset();
    }
    void Run(const char* Name)
    {
        QAction* a = w->Action(QString::fromLatin1(Name));
        ASSERT_NE(a, nullptr) << Name;
        w->UpdateActions();
        ASSERT_TRUE(a->isEnabled()) << Name;
        a->trigger();
    }
    // Presses "Change Layout" and runs Steps inside the shown editor.
    void InEditor(const std::function<void(TAddFormat1&)>& Steps)
    {
        bool ran = false;
        QTimer::singleShot(0, &editor, [&] {
            ran = true;
            Steps(editor);
            if (editor.isVisible()) editor.reject();
        });
        w->findChild<QPushButton*>("sBitBtn4")->click();
        EXPECT_TRUE(ran);
    }
    // In the editor: Modify, the card's height typed, "Save as new" under the names the naming
    // dialog proposes with Format typed over the format name (when given); then the new
    // layout, which the editor shows, applied with Ok. Answers the format name proposed.
    QString SaveTallerCopyAndChooseIt(const QString& Format = QString())
    {
        QString proposed;
        InEditor([&](TAddFormat1& E) {
            E.sBitBtn4->click(); // Modify
            E.Height1->setFocus();
            E.Height1->selectAll();
            QTest::keyClicks(E.Height1, "55");
            QTest::keyClick(E.Height1, Qt::Key_Return);
            E.ExecNewFormat = [&](TNewFormat1& D) {
                proposed = D.sNameLoc1->text();
                if (!Format.isEmpty()) D.sNameLoc1->setText(Format);
                return true;
            };
            E.sBitBtn2->click(); // Save as new
            EXPECT_DOUBLE_EQ(E.LoadedRow().DOCH, 55);
            E.sBitBtn1->click(); // Ok
        });
        return proposed;
    }
    // A background filling the card, and a box on it.
    void FillCard()
    {
        auto tlo = std::make_unique<TdtpRectangleShape>();
        tlo->SetName("tlo");
        tlo->SetAllowMove(false);
        tlo->SetDocBounds(0, 0, 90, 50);
        background = tlo.get();
        doc->Pages(0)->ShapeAdd(std::move(tlo));
        auto box = std::make_unique<TdtpRectangleShape>();
        box->SetDocBounds(10, 10, 20, 10);
        doc->Pages(0)->ShapeAdd(std::move(box));
        doc->UndoClear();
    }
    QString Status() const { return w->StatusPanel(1)->text(); }
    QString Label(const char* Name) const { return w->findChild<QLabel*>(Name)->text(); }
    void ExpectCard(float W, float H)
    {
        for (int p = 0; p < 2; ++p) {
            EXPECT_FLOAT_EQ(doc->Pages(p)->PageWidth(), W) << p;
            EXPECT_FLOAT_EQ(doc->Pages(p)->PageHeight(), H) << p;
        }
        EXPECT_EQ(Label("sbuswidth1"), QString::number(W) + " mm");
        EXPECT_EQ(Label("sbusheight1"), QString::number(H) + " mm");
    }

    QTemporaryDir dir;
    TAppFolders folders;
    QStringList messages;
    QString fileAnswer;
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
    TAddFormat1 editor;
    std::unique_ptr<TfrmMain> w;
    TdtpDocument* doc = nullptr;
    TdtpShape* background = nullptr;
};

} // namespace

TEST_F(MainCardSize, ALayoutOfAnotherCardSizeResizesTheCardAsOneUndoStepAndSaysSo)
{
    ASSERT_EQ(w->Globals().PaperModel, "Standard 90x50");
    FillCard();
    ExpectCard(90, 50);
    w->UpdateActions();
    EXPECT_FALSE(w->Action("acUndo")->isEnabled());

    // The copy's format name says its card.
    EXPECT_EQ(SaveTallerCopyAndChooseIt(), "Standard 90x55");
    EXPECT_EQ(w->Globals().PaperModel, "Standard 90x55");
    EXPECT_EQ(w->Globals().PaperPrint, "A4 2x5 - copy");
    ExpectCard(90, 55);
    EXPECT_FLOAT_EQ(background->DocHeight(), 55);
    EXPECT_TRUE(Status().contains("90 x 55 mm")) << Status().toStdString();
    EXPECT_TRUE(Status().contains("90 x 50 mm")) << Status().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    // One step gives the card its size back, background and all; redo resizes it again.
    Run("acUndo");
    ExpectCard(90, 50);
    EXPECT_FLOAT_EQ(background->DocHeight(), 50);
    EXPECT_FLOAT_EQ(doc->DefaultPageHeight(), 50);
    // The layout chosen stays, and the status line says that it is made for 90 x 55 cards.
    EXPECT_EQ(w->Globals().PaperPrint, "A4 2x5 - copy");
    EXPECT_TRUE(Status().contains("90 x 50 mm")) << Status().toStdString();
    EXPECT_TRUE(Status().contains("90 x 55 mm")) << Status().toStdString();
    EXPECT_TRUE(Status().contains("A4 2x5 - copy")) << Status().toStdString();
    // The card keeps that size on its other page too.
    w->SwitchToPage(1, false);
    w->SwitchToPage(0, false);
    ExpectCard(90, 50);
    Run("acRedo");
    ExpectCard(90, 55);
    EXPECT_FLOAT_EQ(background->DocHeight(), 55);
    EXPECT_EQ(doc->ShapeCount(), 2);
}

TEST_F(MainCardSize, ASavedCardOpensAtTheSizeItWasSavedWith)
{
    FillCard();
    const QString card = dir.filePath("card.pkd");
    fileAnswer = card;
    Run("acFileSaveAs");
    ASSERT_TRUE(QFile::exists(card));

    // A 90 x 55 layout kept under the name of the 90 x 50 format, and chosen: the card becomes
    // 90 x 55, and the window keeps that layout for the next start.
    SaveTallerCopyAndChooseIt("Standard 90x50");
    ASSERT_EQ(w->Globals().PaperModel, "Standard 90x50");
    ASSERT_EQ(w->Globals().PaperPrint, "A4 2x5 - copy");
    ExpectCard(90, 55);
    doc->SetModified(false);

    // Opened again, the card is as it was saved: of its format, the layout of its size.
    messages.clear();
    w->HistoryFilesClickHistoryItem(card);
    ExpectCard(90, 50);
    EXPECT_EQ(w->Globals().PaperPrint, "A4 2x5");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    // After a restart too, with the 90 x 55 layout as the last one chosen.
    w->Globals().PaperPrint = "A4 2x5 - copy";
    w->SaveOptions();
    Stop();
    Start({card});
    ExpectCard(90, 50);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();

    // A format that now holds only cards of another size: the card keeps its size on the
    // format's layout, and the status line says so.
    w->DataModule()->dbase1.Exec(
        "UPDATE data2 SET DOCH = 55 WHERE VENDOR = 'Standard' AND LOCNAME = 'Standard 90x50'");
    w->DataModule()->dbf12->Refresh();
    Stop();
    Start({card});
    ExpectCard(90, 50);
    EXPECT_TRUE(Status().contains("90 x 50 mm")) << Status().toStdString();
    EXPECT_TRUE(Status().contains("90 x 55 mm")) << Status().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    // The miniature lays out the card as it is.
    EXPECT_EQ(w->Globals().CardHeight, 50);
}
