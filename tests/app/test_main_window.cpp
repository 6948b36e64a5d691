// The main window's life on the offscreen platform: what creation sets up, creation failing
// at a step (no settings written afterwards), the fade-in by manual ticks ending in the
// start dialog, the print buttons at the width threshold, the close query with scripted
// answers, the background's copy and paste keys, and command-line paths that are no file.
#include "MainWindowTestFolders.h"
#include "app/DragCursors.h"
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/OptionsManager.h"
#include "app/PlaceholderForm.h"
#include "app/ProgramEntry.h"
#include "app/forms/Welcome.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/dtpRuler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <stdexcept>

using namespace plakora;

namespace {

// Drives a TfrmMain through creation, first show, fade-in, resizing, key presses and closing, and
// judges it by its document, its widgets and the files it leaves behind. The fixture replaces the
// message boxes and file dialogs with handlers, so a test scripts the user by filling answers and
// then reads what was asked from messages. Windows come from Create or CreateShown, from
// CreateProgramForms where the other forms matter, or from a plain TfrmMain where the test must
// step in between the constructor and FormCreate. Tests clear the document's modified flag before
// a final close so that the close query stays silent.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no window is built on a
        // folder that does not exist.
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        // Each request is recorded before it is answered, so messages counts every box shown.
        // Answers are used up from the front and an empty queue gives mrOk: with {mrNo} queued,
        // the first box gets mrNo and a second one mrOk.
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r);
            if (answers.empty()) return ModalResults::mrOk;
            const int32_t a = answers.front();
            answers.pop_front();
            return a;
        });
        // File dialogs answer fileAnswer (empty: cancelled).
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& r) {
            fileRequests.push_back(r);
            // Unlike answers, this value is not used up: each file dialog gets the same reply
            // until the test changes it.
            return fileAnswer;
        });
    }
    void TearDown() override
    {
        // The installed lambdas hold this and write into the fixture's fields. The earlier
        // handlers must be back before the fixture is destroyed, or the next box would write into
        // dead memory.
        SetMessageDialogHandler(old);
        SetFileDialogHandler(oldFiles);
    }

    // Runs the constructor and FormCreate together and leaves the window hidden. If FormCreate
    // throws, the unique_ptr destroys the half-built window and the exception reaches the test.
    std::unique_ptr<TfrmMain> Create(const QStringList& Arguments = {})
    {
        auto w = std::make_unique<TfrmMain>(folders, Arguments);
        w->FormCreate();
        return w;
    }

    // Created and shown, with the fade-in's timer stopped (the test gives ticks if it wants).
    std::unique_ptr<TfrmMain> CreateShown(const QStringList& Arguments = {})
    {
        auto w = Create(Arguments);
        // The first show does real work: a path given in Arguments is looked for here, so its
        // error message is already in messages when this helper returns.
        w->show();
        w->FadeTimer()->stop();
        return w;
    }
    // Two rectangles on the current page, added without undo.
    static void AddTwoRectangles(TdtpDocument& Doc)
    {
        // The guard needs a name: it works until the end of the function and so covers both
        // additions, while an unnamed temporary would be gone after this statement.
        const TdtpUndoOff off(&Doc);
        for (float left : {6.0f, 40.0f}) {
            auto r = std::make_unique<TdtpRectangleShape>();
            r->SetDocBounds(left, 6, 22, 18);
            // Ownership goes to the document and r is empty afterwards, so later code reaches the
            // rectangles through Doc.Shapes.
            Doc.ShapeAdd(std::move(r));
        }
    }

    // Deletes the folder with its content when the fixture is destroyed, which is after the
    // windows local to a test body are gone.
    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    std::deque<int32_t> answers;
    TMessageDialogHandler old;
    TFileDialogHandler oldFiles;
    std::vector<TFileDialogRequest> fileRequests;
    QString fileAnswer;
};

} // namespace

TEST_F(MainWindow, CreationSetsUpTheCardAndTheWindow)
{
    auto w = Create();
    ASSERT_TRUE(w->Created());
    TdtpDocument* doc = w->Document();
    ASSERT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->Pages(0)->Name(), "Front");
    EXPECT_EQ(doc->Pages(1)->Name(), "Back");
    EXPECT_FLOAT_EQ(doc->Pages(0)->PageWidth(), 90);
    EXPECT_FLOAT_EQ(doc->Pages(0)->PageHeight(), 50.8f);
    EXPECT_FALSE(doc->ShowMargins());
    EXPECT_FALSE(doc->StoreThumbnails());
    EXPECT_TRUE(doc->OptimizedPrinting());
    EXPECT_FALSE(doc->FontEmbedding());
    EXPECT_NEAR(doc->RenderDPI(), 300, 1e-3);
    EXPECT_FALSE(doc->Modified());
    EXPECT_FALSE(doc->UndoEnabled()); // until the first show
    EXPECT_NE(w->GlobalStorage(), nullptr);
    // The document knows its rulers through the TdtpRulerLink base. The cast turns the window's
    // ruler pointer into that base, so both sides of the comparison have the same type.
    EXPECT_EQ(doc->RulerTop(), static_cast<TdtpRulerLink*>(w->RulerTop()));
    EXPECT_EQ(doc->RulerLeft(), static_cast<TdtpRulerLink*>(w->RulerLeft()));
    EXPECT_TRUE(QFileInfo(folders.AppDataDir).isDir());
    EXPECT_TRUE(QFileInfo(folders.DataDir).isDir());
    EXPECT_EQ(w->Globals().UnitScale, 36000);
    EXPECT_EQ(w->Globals().Vendor, "Standard");
    EXPECT_EQ(w->Globals().PaperModel, "Standard 90x50");
    EXPECT_EQ(w->Globals().SampleText, "Text tekst Testo");

    ASSERT_EQ(w->PageTabs()->count(), 2);
    EXPECT_EQ(w->PageTabs()->tabText(0), "Front");
    EXPECT_EQ(w->PageTabs()->tabText(1), "Back");
    const int widths[3] = {150, 150, 50};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(w->StatusPanel(i), nullptr);
        EXPECT_EQ(w->StatusPanel(i)->width(), widths[i]);
    }
    // The valid indexes are 0 to 2; the first one past them gives null.
    EXPECT_EQ(w->StatusPanel(3), nullptr);
    for (const char* checked : {"acStyleLayout", "acRulers", "acHandlesW2K3", "acHelpersNone",
                                "acViewThumbs", "acViewToolbar", "acViewEditpane"})
        EXPECT_TRUE(w->Action(checked)->isChecked()) << checked;
    for (const char* unchecked : {"acHelpersGrid", "acSnapToGrid", "acMargin", "acStyleNormal"})
        EXPECT_FALSE(w->Action(unchecked)->isChecked()) << unchecked;
    EXPECT_EQ(w->Action("acHelpContents")->text(), "Help (english)");
    EXPECT_EQ(w->PrintPreviewButton()->text(), w->Action("acprintpreview1")->text());
    // The drag cursors of the program's own cursor table, each drawn differently.
    LoadDragCursors();
    QList<QImage> cursors;
    for (int32_t id = DragCursors::crDtCopy; id <= DragCursors::crDtLinkSc; ++id) {
        ASSERT_TRUE(HasScreenCursor(id)) << id;
        const QImage image = ScreenCursor(id).pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(32, 32));
        // QImage compares by content, so each picture is checked against all those collected
        // before it, and two ids sharing one drawing would fail here.
        EXPECT_FALSE(cursors.contains(image)) << id;
        cursors << image;
    }
    EXPECT_FALSE(HasScreenCursor(107));
    // What is not built yet does not pretend to work.
    EXPECT_FALSE(w->Action("acGroup")->isEnabled());
    EXPECT_FALSE(w->Action("acHelpContents")->isEnabled());
}

TEST_F(MainWindow, FailedCreationStopsAndWritesNoSettings)
{
    for (int32_t failAt : {3, 4, 12, 13, 14, 18, 21, 24, 25, 27}) {
        SCOPED_TRACE(failAt);
        // Removed before each round, so a file found at the end can only have been written by this
        // round's window.
        QFile::remove(folders.AppDataDir + "Plakora.ini");
        // Built directly and not with Create, because the probe has to be set after the
        // constructor and before FormCreate.
        TfrmMain w(folders, {});
        // FormCreate calls the probe with the number of a step. Throwing at the chosen number
        // imitates a failure there, and the exception must come out of FormCreate unchanged in
        // type.
        w.CreateStepProbe = [failAt](int32_t step) {
            if (step == failAt) throw std::runtime_error("database cannot be opened");
        };
        EXPECT_THROW(w.FormCreate(), std::runtime_error);
        EXPECT_FALSE(w.Created());
        bool closed = false;
        w.OnClosed = [&] { closed = true; };
        messages.clear();
        // A window that was never fully created must still accept the close and report it through
        // OnClosed, but without the close query and without saving options.
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(closed);
        EXPECT_TRUE(messages.empty()); // nothing asked
        EXPECT_FALSE(QFile::exists(folders.AppDataDir + "Plakora.ini"));
    }
    // The same window created whole writes its settings when it closes.
    int32_t setting = 4711;
    auto w = Create();
    // The manager keeps the address of setting, which is declared before w so that it outlives the
    // window and its manager.
    w->Options()->Add(&setting, "View", "Probe");
    EXPECT_TRUE(w->close());
    QFile ini(folders.AppDataDir + "Plakora.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The settings table in its order, then what else was registered.
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.startsWith("[Render]\nPrintQuality=2\nRenderDPI=300\n")) << text.constData();
    EXPECT_TRUE(text.contains("[View]\nHotzoneScrolling=0\n")) << text.constData();
    EXPECT_TRUE(text.contains("CutType=1\n")) << text.constData();
    // Probe was registered after the program's own settings, so in [View] it follows ParserColor
    // directly.
    EXPECT_TRUE(text.contains("ParserColor=0\nProbe=4711\n")) << text.constData();
}

TEST_F(MainWindow, CreationRefusesToWriteIntoNoFolder)
{
    // Both folders are empty strings here; creation must throw instead of falling back to some
    // other place.
    folders.AppDataDir.clear();
    folders.DataDir.clear();
    TfrmMain w(folders, {});
    EXPECT_THROW(w.FormCreate(), std::runtime_error);
    EXPECT_FALSE(w.Created());
    // The second root is a relative path, which would depend on the current directory, so creation
    // has to refuse it just like an empty one.
    folders = TAppFolders::FromRoots(dir.filePath("content"), "relative/data", dir.path());
    TfrmMain w2(folders, {});
    EXPECT_THROW(w2.FormCreate(), std::runtime_error);
    // Looked up from the working directory, where a relative data folder would have appeared if
    // creation had made it before refusing.
    EXPECT_FALSE(QDir("relative").exists());

    // The program's start stops there too, and no form is left over.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    EXPECT_THROW(CreateProgramForms(folders, {}), std::runtime_error);
    // w and w2 are still alive and are part of both counts, so equal numbers mean that the
    // top-level forms built before the exception were destroyed again.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(MainWindow, NoStandInsForThePrintPreviewAndTheDataModule)
{
    auto forms = CreateProgramForms(folders, {});
    // A borrowed pointer: forms owns the window and has to stay alive as long as w is used.
    TfrmMain* w = forms->frmMain.get();
    // The preview is made when it opens and the databases are the main window's own.
    EXPECT_EQ(w->Form("frmDemo"), nullptr);
    EXPECT_NE(w->DataModule(), nullptr);
    for (const auto& f : forms->Forms) {
        EXPECT_NE(f->objectName(), "frmDemo");
        EXPECT_NE(f->objectName(), "datamod");
    }
    // Searches the application object's children at every depth, which would also find a data
    // module that hangs on the application and not in the list of forms.
    EXPECT_EQ(qApp->findChild<QObject*>("datamod"), nullptr);
}

TEST_F(MainWindow, FadeInByTicksEndsInTheStartDialog)
{
    // Without an argument the fade ends in the start dialog. With one, even for a file that is
    // missing, the dialog must stay away and the main window stay usable.
    for (bool withArgument : {false, true}) {
        SCOPED_TRACE(withArgument);
        auto forms = CreateProgramForms(
            folders, withArgument ? QStringList{dir.filePath("missing.pkd")} : QStringList{});
        TfrmMain* w = forms->frmMain.get();
        auto* welcome = dynamic_cast<Twelcome*>(w->Form("welcome"));
        ASSERT_NE(welcome, nullptr);
        messages.clear();
        w->show();
        w->FadeTimer()->stop(); // the test gives the ticks
        EXPECT_EQ(w->Alpha(), 0);
        EXPECT_EQ(w->FadeType(), ftIn);
        EXPECT_TRUE(w->Document()->UndoEnabled());
        // Each tick adds 20, so the twelfth leaves 240, the last multiple of 20 that fits below
        // 255.
        for (int tick = 1; tick <= 12; ++tick) {
            w->fadetimerTimer();
            EXPECT_EQ(w->Alpha(), 20 * tick);
        }
        // Restarted so that isActive tells something: the timer has to survive tick 13 and be
        // stopped by tick 14.
        w->FadeTimer()->start();
        // Tick 13 would give 240 + 20 = 260 and is held at 255. Full opacity alone does not end
        // the fade; the stop and the dialog come one tick later.
        w->fadetimerTimer();
        EXPECT_EQ(w->Alpha(), 255);
        EXPECT_TRUE(w->FadeTimer()->isActive());
        EXPECT_FALSE(welcome->isVisible());
        w->fadetimerTimer(); // tick 14
        EXPECT_FALSE(w->FadeTimer()->isActive());
        EXPECT_EQ(welcome->isVisible(), !withArgument);
        // While the start dialog is open the main window is disabled, and closing the dialog
        // enables it again.
        EXPECT_EQ(w->isEnabled(), withArgument);
        if (withArgument) {
            // The named file was looked for at the first show.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].Msg.contains("Cannot find file"));
            EXPECT_EQ(messages[0].DlgType, mtError);
        } else {
            EXPECT_EQ(w->Document()->ShapeCount(), 0); // an empty card, no sample
            EXPECT_FALSE(w->Document()->Modified());
            welcome->close();
            EXPECT_TRUE(w->isEnabled());
        }
        w->Document()->SetModified(false);
        w->close();
    }
}

TEST_F(MainWindow, PrintButtonsSwapAtTheWidthThreshold)
{
    auto w = CreateShown();
    // 815 and 816 pin the exact edge. The order makes each resize after the first cross it, so the
    // swap is tested in both directions.
    for (const auto& [width, small] : {std::pair{815, true}, std::pair{816, false},
                                       std::pair{700, true}, std::pair{1200, false}}) {
        w->resize(width, 600);
        // Delivers the pending resize and layout events before the buttons are looked at.
        QCoreApplication::processEvents();
        ASSERT_EQ(w->width(), width);
        // isVisibleTo asks only about the chain from the button up to the window, so the result
        // does not depend on what lies above the window.
        EXPECT_EQ(w->SmallPrintButton()->isVisibleTo(w.get()), small) << width;
        EXPECT_EQ(w->PrintPreviewButton()->isVisibleTo(w.get()), !small) << width;
    }
    w->Document()->SetModified(false);
}

TEST_F(MainWindow, CloseQueryFollowsTheAnswer)
{
    const QString bat = folders.AppDataDir + "tocmyk.bat";
    struct Case
    {
        bool Modified;
        std::vector<int32_t> Answers;
        bool Closes;
        size_t Messages; // boxes shown
    };
    const Case cases[] = {
        {false, {}, true, 0},
        {true, {ModalResults::mrCancel}, false, 1},
        {true, {ModalResults::mrNo}, true, 1},
        // Yes without a file name asks for one; cancelling that keeps the window open.
        {true, {ModalResults::mrYes}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Modified << " " << c.Answers.size());
        auto w = CreateShown();
        AddTwoRectangles(*w->Document());
        {
            // The inner block closes the file before the window is asked to delete it.
            QFile f(bat);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TdtpShape* s = w->Document()->Shapes(0);
        ASSERT_NE(s, nullptr);
        s->SetSelected(true);
        // Set after the shapes are added and selected, so that the case alone decides whether the
        // query appears.
        w->Document()->SetModified(c.Modified);
        bool closed = false;
        w->OnClosed = [&] { closed = true; };
        messages.clear();
        answers.assign(c.Answers.begin(), c.Answers.end());
        EXPECT_EQ(w->close(), c.Closes);
        EXPECT_EQ(closed, c.Closes);
        EXPECT_EQ(w->isVisible(), !c.Closes);
        EXPECT_FALSE(QFile::exists(bat)); // gone even when the window stays
        // The selection made above is dropped before the answer counts, so it is gone even in the
        // cases where the window stays open.
        EXPECT_EQ(w->Document()->SelectionCount(), 0);
        ASSERT_EQ(messages.size(), c.Messages);
        if (c.Messages > 0) {
            EXPECT_EQ(messages[0].DlgType, mtWarning);
            EXPECT_EQ(messages[0].Buttons.Bits(), 11);
            EXPECT_FALSE(messages[0].Msg.isEmpty());
        }
        // Two of the cases leave the window open. With the flag cleared this second close asks
        // nothing.
        w->Document()->SetModified(false);
        w->close();
    }
}

TEST_F(MainWindow, CopyAndPasteNeverActOnTheBackground)
{
    auto w = CreateShown();
    TdtpDocument* doc = w->Document();
    AddTwoRectangles(*doc);
    // Keeps copy and paste within the document, so the test neither depends on the system
    // clipboard nor changes it.
    doc->SetUseClipboard(false);
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        TdtpShape* s = doc->Shapes(0);
        ASSERT_NE(s, nullptr);
        // The name alone makes a shape the background: the same shape is protected as "tlo" and
        // pasted over normally as "shape".
        s->SetName(background ? "tlo" : "shape");
        doc->ClearSelection();
        s->SetSelected(true);
        doc->SetFocusedShape(s);
        // Something to paste: a copy of another shape.
        doc->SetInternalClipboard(QString());
        doc->ClearSelection();
        doc->Shapes(1)->SetSelected(true);
        doc->Copy();
        // With an empty clipboard the background round would pass for the wrong reason, since
        // nothing could be pasted anyway.
        ASSERT_FALSE(doc->InternalClipboard().isEmpty());
        doc->ClearSelection();
        s->SetSelected(true);
        doc->SetFocusedShape(s);
        const int32_t before = doc->ShapeCount();
        // 22 is the control character that Ctrl+V produces, V being the 22nd letter. A result of
        // true means the key was swallowed, which must happen only for the background; a plain v
        // passes in both rounds.
        EXPECT_EQ(w->FormKeyPress(QChar(22)), background);
        EXPECT_FALSE(w->FormKeyPress(QChar('v')));
        // The same key sent as a real event to the document control, which checks that the
        // swallowing also works along the widget's own key path.
        QTest::keyClick(w->DocumentControl(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(doc->ShapeCount(), background ? before : before + 1);
    }
    doc->SetModified(false);
}

TEST_F(MainWindow, CommandLinePathsThatAreNoFileAreRefused)
{
    const QString fifo = dir.filePath("pipe.pkd");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The folder carries the document ending, so a check of the file name alone would let it
    // through.
    QDir().mkpath(dir.filePath("folder.pkd"));
    struct Case
    {
        QString Path;
        const char* Says;
    };
    // Each path needs its own wording. /dev/null and the pipe do exist, so testing for existence
    // is not enough; the kind of file has to be checked before opening.
    const Case cases[] = {
        {dir.filePath("folder.pkd"), "is a folder"},
        {fifo, "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.filePath("nothing.pkd"), "Cannot find file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        messages.clear();
        auto w = CreateShown({c.Path}); // a FIFO would block here if it were opened
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].Msg.contains(c.Says)) << messages[0].Msg.toStdString();
        // The refused path leaves the new two-page card in place, and the file name stays empty so
        // that a later save cannot aim at that path.
        EXPECT_EQ(w->Document()->PageCount(), 2);
        EXPECT_TRUE(w->FileName().isEmpty());
        w->Document()->SetModified(false);
        w->close();
    }
}
