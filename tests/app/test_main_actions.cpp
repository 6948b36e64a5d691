// The main window's actions and its answers to the document's events, driven through the
// real actions and key events on the offscreen platform: alignment, z-order with and without
// the page background, deletion with its question, zoom width, step rotation, the settings
// controls, the context menu on the background, arrow keys and their undo steps, snapping,
// the trim line, dragging shapes to the other side, and a sweep over every action.
#include "app/FileDialogs.h"
#include "app/FrameClasses.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/edit/dtpClipboard.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextBaseShape.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/frmDemo.h"
#include "panels/frShape.h"
#include "platform/core/Rounding.h"
#include "platform/xml/XmlDocument.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using namespace plakora;

namespace {

// A fixture that runs the real main window for one test at a time and checks what its actions and
// key events do to the document. SetUp builds the window on folders below a temporary directory,
// empties the pages and clears the history. Message and file dialogs go to handlers that answer at
// once, so nothing waits for a user. Tests add shapes, select them, trigger an action by name or
// send a key, then read the document back. TearDown destroys the window before it puts the old
// handlers back, because the message handler points into the fixture.
class MainActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        ASSERT_TRUE(dir.isValid());
        const TAppFolders folders = TAppFolders::FromRoots(
            dir.filePath("content"), dir.filePath("xdg"), dir.filePath("Documents"));
        // The handler counts each question and takes its answer from the front of the queue. With
        // the queue empty it answers mrCancel, so a question a test did not foresee is refused and
        // still shows in asked.
        old = SetMessageDialogHandler([this](const TMessageRequest&) {
            ++asked;
            if (answers.empty()) return ModalResults::mrCancel;
            const int32_t a = answers.front();
            answers.pop_front();
            return a;
        });
        // File dialogs are answered with an empty path at once, so no action stops the test in a
        // window that waits for a file name.
        oldFiles = SetFileDialogHandler([](const TFileDialogRequest&) { return QString(); });
        w = std::make_unique<TfrmMain>(folders, QStringList{});
        w->FormCreate();
        w->resize(1000, 700);
        w->show();
        w->FadeTimer()->stop();
        doc = w->Document();
        // The start shows a sample card; each test starts from an empty front.
        for (int32_t p = 0; p < doc->PageCount(); ++p) {
            // ShapeCount and ShapeDelete work on the current page, so each page is made current
            // before its shapes go. Index 0 is deleted until none is left, because the rest move
            // down after each deletion.
            doc->SetCurrentPageIndex(p);
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(0);
        }
        doc->SetCurrentPageIndex(0);
        // The deletions above would otherwise stay in the history, and a test's Undo could bring
        // sample shapes back.
        doc->UndoClear();
        doc->SetModified(false);
    }
    void TearDown() override
    {
        // The modified mark is taken off before close(), so the window does not close with a
        // changed document.
        doc->SetModified(false);
        w->close();
        w.reset();
        SetMessageDialogHandler(old);
        SetFileDialogHandler(oldFiles);
    }
    // Adds a rectangle to the current page and returns a plain pointer to it. The document owns
    // the shape from ShapeAdd on, so the pointer holds only until the shape or its page is
    // deleted. An empty Name leaves the shape's own name alone.
    TdtpShape* Add(float L, float T, float W, float H, const char* Name = "")
    {
        auto s = std::make_unique<TdtpRectangleShape>();
        s->SetDocBounds(L, T, W, H);
        if (*Name) s->SetName(QString::fromLatin1(Name));
        TdtpShape* p = s.get();
        doc->ShapeAdd(std::move(s));
        return p;
    }
    // Replaces the selection; the first shape given also gets the focus. With an empty list the
    // selection is cleared and the focus is not set here. The refresh at the end lets the window's
    // controls follow before an action runs.
    void Select(std::initializer_list<TdtpShape*> Shapes)
    {
        doc->ClearSelection();
        for (TdtpShape* s : Shapes)
            s->SetSelected(true);
        if (Shapes.size() > 0) doc->SetFocusedShape(*Shapes.begin());
        w->RefreshMainUI();
    }
    // UpdateActions comes before the trigger, so the action meets states that fit the document as
    // the test has just left it. An unknown name fails the test, but the ASSERT returns only from
    // this helper and the test body runs on.
    void Run(const char* Name)
    {
        QAction* a = w->Action(QString::fromLatin1(Name));
        ASSERT_NE(a, nullptr) << Name;
        w->UpdateActions();
        a->trigger();
    }
    // The shapes from the bottom of the current page to its top, index 0 being the lowest.
    // Comparing two such lists compares the shapes themselves, not their contents.
    std::vector<TdtpShape*> Order() const
    {
        std::vector<TdtpShape*> o;
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            o.push_back(doc->Shapes(i));
        return o;
    }
    // Sends the key straight to the document control, so it needs no keyboard focus and is handled
    // before the call returns. With Release false the key stays down, which is how a test holds an
    // arrow move open.
    void Key(int QtKey, Qt::KeyboardModifiers M = Qt::NoModifier, bool Release = true)
    {
        QWidget* view = w->DocumentControl();
        QKeyEvent press(QEvent::KeyPress, QtKey, M);
        QApplication::sendEvent(view, &press);
        if (!Release) return;
        QKeyEvent release(QEvent::KeyRelease, QtKey, M);
        QApplication::sendEvent(view, &release);
    }

    // Declared before the window, so it is destroyed after it and the folders outlast their user.
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    // Borrowed from the window; it points nowhere once w is reset.
    TdtpDocument* doc = nullptr;
    int asked = 0;
    std::deque<int32_t> answers;
    TMessageDialogHandler old;
    TFileDialogHandler oldFiles;
};

// Writes the shapes in their stacking order to one string, so that a moved, changed, missing or
// reordered shape makes two strings differ. The sweep over the actions takes it before and after
// and compares the two.
QString PageXml(const TdtpPage* Page)
{
    // The shapes of the page (where the page lies on the board is the view's).
    auto x = CreateXmlDocument("Page");
    for (int32_t i = 0; i < Page->ShapeCount(); ++i)
        Page->GetShape(i)->SaveToXml(x->Root()->NodeNew("Shape"));
    // The resolution of a shape's render cache is no part of the design.
    return x->WriteToString().remove(
        QRegularExpression(QStringLiteral("<CacheDPM>[^<]*</CacheDPM>")));
}

} // namespace

TEST_F(MainActions, AlignmentOfOneShapeAndOfSeveral)
{
    TdtpShape* a = Add(10, 5, 20, 10);
    TdtpShape* b = Add(40, 20, 10, 10);
    Select({a});
    Run("acAlign"); // before any alignment: Align Left (one shape: its own left)
    EXPECT_EQ(w->LastAlignAction(), w->Action("acAlignLft"));
    Run("acAlignCtr");
    EXPECT_FLOAT_EQ(a->DocLeft(), 35); // 90 / 2 - 20 / 2
    Run("acAlignMid");
    EXPECT_FLOAT_EQ(a->DocTop(), doc->CurrentPage()->PageHeight() / 2 - 5); // the format's card
    // Widths 20 and 10 put the centres at left + 10 and left + 5, which is what the next check
    // compares.
    Select({a, b});
    Run("acAlignCtr"); // several: the document's centre alignment
    EXPECT_FLOAT_EQ(a->DocLeft() + 10, b->DocLeft() + 5);
    Run("acAlignTop");
    EXPECT_FLOAT_EQ(a->DocTop(), b->DocTop());
    Run("acAlign"); // repeats the last one used
    EXPECT_EQ(w->LastAlignAction(), w->Action("acAlignTop"));
    // The repeated alignment found the tops already equal. Two undos get behind the first Align
    // Top whether or not that repeat made a step of its own.
    doc->Undo();
    doc->Undo();
    EXPECT_NE(a->DocTop(), b->DocTop());
}

TEST_F(MainActions, ZOrderKeepsTheBackgroundAtTheBottomAndUndoesInOneStep)
{
    // Five shapes, 0 at the bottom. In the first row 2 and 4 go to the back but stop above the
    // background 0, giving 0 2 4 1 3; without a background they go right to the bottom. A selected
    // background stays where it is. In the last row 3 and 4 both step below 2 and keep their own
    // order.
    struct Case
    {
        bool Background;
        bool BackgroundSelected;
        const char* Action;
        std::vector<int> Selected; // indexes
        std::vector<int> Expected; // old indexes in the new order
    } cases[] = {
        {true, false, "acMoveToBg", {2, 4}, {0, 2, 4, 1, 3}},
        {false, false, "acMoveToBg", {2, 4}, {2, 4, 0, 1, 3}},
        {true, true, "acMoveToBg", {3}, {0, 3, 1, 2, 4}},
        {true, false, "acMoveToFg", {1, 3}, {0, 2, 4, 1, 3}},
        {true, true, "acMoveToFg", {1}, {0, 2, 3, 4, 1}},
        {false, false, "acMoveFwd", {0}, {1, 0, 2, 3, 4}},
        {false, false, "acMoveBack", {3, 4}, {0, 1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Action) + (c.Background ? " with background" : ""));
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        std::vector<TdtpShape*> shapes;
        for (int i = 0; i < 5; ++i)
            shapes.push_back(Add(float(i), 1, 5, 5, i == 0 && c.Background ? "tlo" : ""));
        // The background of these cases is the lowest shape, named "tlo" and barred from moving.
        if (c.Background) shapes[0]->SetAllowMove(false);
        // Adding the shapes made history too. Cleared here, the one Undo further down can only
        // take back the action under test, however many shapes it moved.
        doc->UndoClear();
        doc->ClearSelection();
        for (int i : c.Selected)
            shapes[size_t(i)]->SetSelected(true);
        if (c.BackgroundSelected) shapes[0]->SetSelected(true);
        // The focus goes to a shape of the Selected list, even in the rows where the background is
        // selected as well.
        doc->SetFocusedShape(shapes[size_t(c.Selected.front())]);
        Run(c.Action);
        std::vector<TdtpShape*> expected;
        for (int i : c.Expected)
            expected.push_back(shapes[size_t(i)]);
        EXPECT_EQ(Order(), expected);
        doc->Undo();
        EXPECT_EQ(Order(), shapes);
    }
}

TEST_F(MainActions, DeletingSeveralShapesAsksOnce)
{
    TdtpShape* a = Add(1, 1, 5, 5);
    Select({a});
    Run("acShapeDelete");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(doc->ShapeCount(), 0);
    TdtpShape* b = Add(1, 1, 5, 5);
    TdtpShape* c = Add(2, 1, 5, 5);
    TdtpShape* d = Add(3, 1, 5, 5);
    // No and Cancel both have to keep the three shapes. The counter is set back in each round, so
    // exactly one question per deletion is proved, not one per shape.
    for (int32_t answer : {ModalResults::mrNo, ModalResults::mrCancel}) {
        Select({b, c, d});
        answers = {answer};
        asked = 0;
        Run("acDelete");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(doc->ShapeCount(), 3);
    }
    // The refused deletions left the three shapes selected, so no new Select is needed before the
    // Yes.
    answers = {ModalResults::mrYes};
    Run("acShapeDelete");
    EXPECT_EQ(doc->ShapeCount(), 0);
    // One Undo brings back the three shapes, so their deletion was a single step.
    doc->Undo();
    EXPECT_EQ(doc->ShapeCount(), 3);
}

TEST_F(MainActions, ViewSwitchesAndZoomWidth)
{
    // The action is a switch: from 0 it sets 5 degrees, and any other angle, such as 15, goes to 0
    // rather than to 5.
    struct Case
    {
        float Before;
        float After;
    } steps[] = {{0, 5}, {5, 0}, {15, 0}};
    for (const Case& c : steps) {
        doc->SetStepAngle(c.Before);
        Run("acStepRotation");
        EXPECT_FLOAT_EQ(doc->StepAngle(), c.After);
    }
    // Zooming in first takes the view off its zoom, so the 100 percent below has to come from the
    // action.
    doc->ZoomIn();
    Run("acZoomWidth");
    EXPECT_FLOAT_EQ(doc->ZoomPercent(), 100);
    // 300 dots an inch over 25.4 mm an inch is about 11.81 pixels a millimetre.
    EXPECT_NEAR(doc->ScreenDpm(), 300 / 25.4, 0.05);
    // The start value is read, not assumed. The flag lives in the document, the globals, the
    // action and the check box, and the four must agree after the switch.
    const bool snap = doc->SnapToGrid();
    Run("acSnapToGrid");
    EXPECT_NE(doc->SnapToGrid(), snap);
    EXPECT_EQ(w->Globals().SnapGrid, doc->SnapToGrid());
    EXPECT_EQ(w->Action("acSnapToGrid")->isChecked(), doc->SnapToGrid());
    EXPECT_EQ(w->findChild<QCheckBox*>("sCheckBox2")->isChecked(), doc->SnapToGrid());
    Run("acHelpersGrid");
    EXPECT_EQ(doc->HelperMethod(), hmGrid);
    EXPECT_TRUE(w->findChild<QCheckBox*>("sCheckBox1")->isChecked());
    Run("acHelpersDots");
    EXPECT_EQ(doc->HelperMethod(), hmDots);
    EXPECT_FALSE(w->Action("acHelpersGrid")->isChecked());
    Run("acHotzoneAlways");
    EXPECT_EQ(doc->HotzoneScrolling(), hzsAlways);
    Run("acStyleNormal");
    EXPECT_EQ(doc->ViewStyle(), vsNormal);
    EXPECT_TRUE(w->Action("acStyleNormal")->isChecked());
    Run("acHandlesW2K3");
    EXPECT_EQ(doc->HandlePainter(), hpStippleHandle);
}

TEST_F(MainActions, SettingsControls)
{
    auto* resample = w->findChild<QComboBox*>("cbbResampleMethod");
    ASSERT_NE(resample, nullptr);
    resample->setCurrentIndex(2); // "High"
    EXPECT_EQ(w->Globals().ImageLoadDivisor, 2);
    resample->setCurrentIndex(0); // "Fast, low quality"
    EXPECT_EQ(w->Globals().ImageLoadDivisor, 4);
    w->UpdateEditFrame(); // the refresh keeps what was chosen
    EXPECT_EQ(resample->currentIndex(), 0);
    auto* dpi = w->findChild<QLineEdit*>("edRenderDPI");
    // The rows build on each other. "abc" is no number and keeps the 150 of the row before; 1e6 is
    // cut to the upper limit of 300, and 50 and -3 are raised to 70. "nan" must leave 70 as well.
    // The field is then rewritten with the value in force.
    struct Case
    {
        const char* Text;
        float Dpi;
    } cases[] = {{"150", 150}, {"abc", 150}, {"1e6", 300}, {"50", 70}, {"-3", 70}, {"nan", 70}};
    for (const Case& c : cases) {
        dpi->setText(QString::fromLatin1(c.Text));
        w->edRenderDPIExit();
        EXPECT_NEAR(doc->RenderDPI(), c.Dpi, 1e-3) << c.Text;
        EXPECT_EQ(dpi->text(), QString::number(int(c.Dpi)));
    }
    w->cpbDefaultGridColChange(0x0000FF);
    EXPECT_EQ(doc->DefaultGridColor(), 0x0000FFu);
}

TEST_F(MainActions, BackgroundMenuOffersNeitherCutNorCopy)
{
    TdtpShape* bg = Add(0, 0, 90, 50.8f, "tlo");
    Select({bg});
    QMenu* menu = w->EditPopup();
    ASSERT_NE(menu, nullptr);
    // The general update enables Cut for the selected shape; the menu's own handler then takes it
    // away for the background. Called the other way round, the update would enable it again.
    w->UpdateActions();
    EXPECT_TRUE(w->Action("acCut")->isEnabled());
    w->PopupEditChange();
    EXPECT_FALSE(w->Action("acCut")->isEnabled());
    EXPECT_FALSE(w->Action("acCopy")->isEnabled());
}

TEST_F(MainActions, ActionsWithoutTheirCommandShowDisabled)
{
    // There is no help to open yet.
    QAction* help = w->Action("acHelpContents");
    ASSERT_NE(help, nullptr);
    w->RefreshMainUI();
    EXPECT_FALSE(help->isEnabled());
    EXPECT_TRUE(help->isVisible());
    // The About box always, the histogram with a selected shape.
    EXPECT_TRUE(w->Action("acAbout")->isEnabled());
    // Nothing is selected at this point; the same action is checked again after a shape is.
    EXPECT_FALSE(w->Action("acToolHistogram")->isEnabled());
    Select({Add(10, 10, 20, 10, "r")});
    w->RefreshMainUI();
    EXPECT_TRUE(w->Action("acToolHistogram")->isEnabled());
    // Those that have no effect at all are not offered.
    for (const char* name :
         {"acAnchors", "acPrint", "acPageEditName", "acCutMarks", "acimportplkq"})
        EXPECT_FALSE(w->Action(QString::fromLatin1(name))->isVisible()) << name;
    // Only web pages are opened from language texts.
    for (const char* address :
         {"file:///etc/passwd", "/usr/bin/xterm", "javascript:x", "", "ftp://example.org/"})
        EXPECT_FALSE(TfrmMain::OpenWebPage(QString::fromLatin1(address))) << address;
}

// A page inserted before the front can go again without touching the designed sides; deleting
// a page with shapes asks first and is one undo step that brings it back at its place.
TEST_F(MainActions, TheCurrentPageOfMoreThanTwoCanGoAndComesBackByUndo)
{
    // Kept to tell the two designed sides by identity: after the inserted page has gone, the same
    // objects must be at 0 and 1 again.
    TdtpPage* front = doc->Pages(0);
    TdtpPage* back = doc->Pages(1);
    Add(10, 10, 20, 10, "on the front");
    doc->SetCurrentPageIndex(1);
    Add(10, 10, 20, 10, "on the back");
    w->SwitchToPage(0, false);
    EXPECT_FALSE(w->Action("acPageDelete")->isEnabled()) << "two pages are the card";

    // "Insert page here" on the front puts a blank page before it; that page can go at once.
    Run("acPageInsert");
    ASSERT_EQ(doc->PageCount(), 3);
    // The index is still 0, but it now means the blank page; the front has moved to 1.
    ASSERT_EQ(doc->CurrentPageIndex(), 0);
    EXPECT_EQ(w->PageTabs()->count(), 3);
    w->UpdateActions();
    EXPECT_TRUE(w->Action("acPageDelete")->isEnabled());
    Run("acPageDelete");
    EXPECT_EQ(asked, 0) << "a blank page goes without a question";
    ASSERT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->Pages(0), front);
    EXPECT_EQ(doc->Pages(1), back);
    EXPECT_EQ(w->PageTabs()->count(), 2);

    // A page with shapes: No keeps it, Yes deletes it, Undo brings it back with its shapes.
    Run("acPageAdd");
    // Page 1 is the designed back with its shape, and the added page comes after it. Deleting the
    // back therefore leaves two pages, with the index still at 1 on the added one.
    w->SwitchToPage(1, false);
    answers = {ModalResults::mrNo};
    Run("acPageDelete");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(doc->PageCount(), 3);
    answers = {ModalResults::mrYes};
    Run("acPageDelete");
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->Pages(0), front);
    EXPECT_EQ(doc->CurrentPageIndex(), 1);
    w->UpdateActions();
    EXPECT_TRUE(w->Action("acUndo")->isEnabled());
    Run("acUndo");
    ASSERT_EQ(doc->PageCount(), 3);
    EXPECT_EQ(doc->CurrentPageIndex(), 1);
    EXPECT_EQ(w->PageTabs()->count(), 3);
    EXPECT_EQ(w->PageTabs()->currentIndex(), 1);
    // The page is known here by its place and its shape's name. The old pointer to the back is not
    // used after the deletion, since undo need not bring back the same object.
    ASSERT_EQ(doc->Pages(1)->ShapeCount(), 1);
    EXPECT_EQ(doc->Pages(1)->GetShape(0)->Name(), "on the back");
    EXPECT_EQ(doc->Pages(0)->GetShape(0)->Name(), "on the front");
    // Redo deletes the page again without asking: the counter below is still at 2.
    Run("acRedo");
    EXPECT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(w->PageTabs()->count(), 2);
    EXPECT_EQ(asked, 2);
}

TEST_F(MainActions, PasteFollowsTheClipboardWhenTheProgramBecomesActive)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The test calls the handler itself after each change of the clipboard, as no window switch
    // happens here to set it off.
    w->ApplicationActivate();
    EXPECT_FALSE(w->Action("acPaste")->isEnabled());
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    w->ApplicationActivate();
    EXPECT_TRUE(w->Action("acPaste")->isEnabled());
    // The document's own shapes go through the clipboard and back.
    clipboard->clear();
    // The picture was cleared from the clipboard just before, so Paste can only come back through
    // the copied shape.
    TdtpShape* a = Add(10, 10, 5, 5);
    Select({a});
    Run("acCopy");
    w->ApplicationActivate();
    ASSERT_TRUE(w->Action("acPaste")->isEnabled());
    Run("acPaste");
    EXPECT_EQ(doc->ShapeCount(), 2);
    doc->Undo();
    EXPECT_EQ(doc->ShapeCount(), 1);
}

// ---- the document's events ------------------------------------------------------------

TEST_F(MainActions, ArrowKeysMoveTheSelectionOneUndoStepPerPress)
{
    // Dx and Dy are the whole way in millimetres. A held key is one press and five repeats, 6 x
    // 0.1 = 0.6. Shift makes the step 1, and Ctrl with it makes it 0.1 again. With snapping on,
    // the step is the grid size, 10 to 12.5, unless that is 0, where it falls back to 0.1.
    struct Case
    {
        const char* Name;
        bool Snap;
        float Grid;
        Qt::KeyboardModifiers Mods;
        int Key;
        int Repeats;
        float Dx, Dy;
    } cases[] = {
        {"right held", false, 5, Qt::NoModifier, Qt::Key_Right, 5, 0.6f, 0},
        {"shift", false, 5, Qt::ShiftModifier, Qt::Key_Left, 0, -1, 0},
        {"shift with ctrl", false, 5, Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Up, 0, 0,
         -0.1f},
        {"snapping", true, 2.5f, Qt::ShiftModifier, Qt::Key_Down, 0, 0, 2.5f},
        {"grid of 0", true, 0, Qt::NoModifier, Qt::Key_Down, 0, 0, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        TdtpShape* a = Add(10, 10, 5, 5);
        TdtpShape* b = Add(20, 20, 5, 5);
        // The history starts empty, so a count of 0 after a single Undo shows that the press and
        // its repeats made one step.
        doc->UndoClear();
        Select({a, b});
        // The snap flag is set in the document and in the window's globals, so the two cannot
        // disagree while the key is handled.
        doc->SetSnapToGrid(c.Snap);
        w->Globals().SnapGrid = c.Snap;
        doc->SetDefaultGridSize(c.Grid);
        QWidget* view = w->DocumentControl();
        QKeyEvent press(QEvent::KeyPress, c.Key, c.Mods);
        QApplication::sendEvent(view, &press);
        for (int r = 0; r < c.Repeats; ++r) {
            // A held key arrives as pairs of release and press marked as auto-repeat. Such a
            // release must not end the move, or each repeat would become its own undo step.
            QKeyEvent up(QEvent::KeyRelease, c.Key, c.Mods, QString(), true);
            QApplication::sendEvent(view, &up);
            QKeyEvent down(QEvent::KeyPress, c.Key, c.Mods, QString(), true);
            QApplication::sendEvent(view, &down);
        }
        EXPECT_TRUE(w->ArrowMoveOpen());
        QKeyEvent release(QEvent::KeyRelease, c.Key, c.Mods);
        QApplication::sendEvent(view, &release);
        EXPECT_FALSE(w->ArrowMoveOpen());
        EXPECT_TRUE(doc->AllowKeyInput());
        EXPECT_NEAR(a->DocLeft(), 10 + c.Dx, 1e-4);
        EXPECT_NEAR(a->DocTop(), 10 + c.Dy, 1e-4);
        EXPECT_NEAR(b->DocLeft(), 20 + c.Dx, 1e-4);
        // A grid of 0 must not reach a division, which would leave a size that is not finite.
        EXPECT_TRUE(std::isfinite(b->DocWidth()));
        doc->Undo();
        EXPECT_FLOAT_EQ(a->DocLeft(), 10);
        EXPECT_FLOAT_EQ(b->DocTop(), 20);
        EXPECT_EQ(doc->UndoCount(), 0);
    }
}

TEST_F(MainActions, ArrowsLeaveTheBackgroundAndAFocusLossEndsTheMove)
{
    TdtpShape* bg = Add(0, 0, 90, 50.8f, "tlo");
    Select({bg});
    Key(Qt::Key_Right);
    EXPECT_FLOAT_EQ(bg->DocLeft(), 0);
    EXPECT_FALSE(w->ArrowMoveOpen());
    EXPECT_EQ(doc->UndoNestCount(), 0);
    TdtpShape* a = Add(10, 10, 5, 5);
    Select({a});
    // The key goes down and no release follows, as when another window takes the keyboard. The
    // focus loss has to end the move in its place.
    Key(Qt::Key_Right, Qt::NoModifier, false);
    EXPECT_TRUE(w->ArrowMoveOpen());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w->DocumentControl(), &out);
    EXPECT_FALSE(w->ArrowMoveOpen());
    // Both nestings are back at 0, so later edits do not fall into the group of the finished move.
    // What was moved stays moved, at 10.1.
    EXPECT_EQ(doc->UndoNestCount(), 0);
    EXPECT_EQ(doc->UpdateNestCount(), 0);
    EXPECT_NEAR(a->DocLeft(), 10.1, 1e-4);
}

TEST_F(MainActions, SnappingToTheGrid)
{
    doc->SetDefaultGridSize(5);
    doc->SetSnapToGrid(true);
    w->Globals().SnapGrid = true;
    TdtpShape* rect = Add(11, 12, 13, 8);
    Select({rect});
    // The edges snap one by one, not the shape as a whole: left 11.2 goes to 10, top 12 to 10, the
    // right edge near 24 to 25 and the bottom stays at 20. The size so changes from 13 x 8 to 15 x
    // 10.
    rect->SetDocLeft(11.2f); // any change snaps the selection
    EXPECT_FLOAT_EQ(rect->DocLeft(), 10);
    EXPECT_FLOAT_EQ(rect->DocTop(), 10);
    EXPECT_FLOAT_EQ(rect->DocRight(), 25);
    EXPECT_FLOAT_EQ(rect->DocBottom(), 20);
    // Texts snap the edge they are aligned to.
    struct Case
    {
        TAlignment Align;
        bool LeftOnGrid, RightOnGrid;
    } cases[] = {
        {taLeftJustify, true, false}, {taRightJustify, false, true}, {taCenter, false, false}};
    for (const Case& c : cases) {
        auto t = std::make_unique<TdtpTextShape>();
        t->SetAlignment(c.Align);
        t->SetDocBounds(31.3f, 7.7f, 12.2f, 6.1f);
        TdtpShape* text = t.get();
        doc->ShapeAdd(std::move(t));
        Select({text});
        const float left = text->Left(), right = text->Right();
        text->SetDocTop(7.6f);
        // A value is on the grid when its fifth is a whole number within 1e-4: 30 gives 6, while
        // 31.3 gives 6.26 and is off it.
        const auto onGrid = [](float v) { return std::fabs(v / 5 - std::round(v / 5)) < 1e-4; };
        EXPECT_TRUE(onGrid(text->Top()));
        EXPECT_EQ(onGrid(text->Left()), c.LeftOnGrid) << int(c.Align);
        EXPECT_EQ(onGrid(text->Right()), c.RightOnGrid) << int(c.Align);
        if (c.Align == taCenter) {
            EXPECT_FLOAT_EQ(text->Left(), left);
        }
        (void)right;
    }
    // A grid without a size snaps nothing.
    doc->SetDefaultGridSize(0);
    // Snapping is still switched on; only the size is 0. The left edge must stay at 11.2 and the
    // width must stay finite.
    Select({rect});
    rect->SetDocLeft(11.2f);
    EXPECT_FLOAT_EQ(rect->DocLeft(), 11.2f);
    EXPECT_TRUE(std::isfinite(rect->DocWidth()));
}

TEST(TrimLines, PenWidthsCornersAndTheFoldLine)
{
    // A 90 x 50 mm page at Dpm pixels per millimetre, 2 mm bleed.
    const auto paint = [](double Dpm, bool Trim, bool Rounded, bool Fold) {
        // A QRect made of two corner points includes both. At 3.78 pixels a millimetre the page
        // runs from 10 to 350 across and from 10 to 199 down.
        const QRect page(QPoint(10, 10),
                         QPoint(10 + int(std::lround(90 * Dpm)), 10 + int(std::lround(50 * Dpm))));
        QImage img(page.right() + 20, page.bottom() + 20, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TfrmMain::PaintTrimLines(p, page, 90, 2, Trim, Rounded, Fold);
        return img;
    };
    // Wide limits, so pixels that smoothing has blended a little still count as red, while white
    // paper does not.
    const auto isRed = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; };
    const auto redInRow = [&](const QImage& img, int y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += isRed(img.pixel(x, y));
        return n;
    };
    const auto redInColumn = [&](const QImage& img, int x, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += isRed(img.pixel(x, y));
        return n;
    };
    // 3.78 px/mm: the pen rounds to 0, a one-pixel dashed line 2 mm inside.
    QImage img = paint(3.78, true, false, false);
    // 2 mm x 3.78 is 7.56, rounded to 8 pixels, so the line lies at 18. The page starts at 10 both
    // ways, so the same number serves as the column of the left side.
    const int top = 10 + int(std::lround(2 * 3.78));
    EXPECT_GT(redInRow(img, top), 100);
    EXPECT_LT(redInRow(img, top), int(90 * 3.78)); // dashed, not solid
    EXPECT_EQ(redInRow(img, top + 1), 2);          // the two sides only
    EXPECT_EQ(redInRow(img, 10 + int(std::lround(25 * 3.78))), 2);
    // Ten times the scale: a 4 pixel pen.
    img = paint(37.8, true, false, false);
    const int top10 = 10 + int(std::lround(2 * 37.8));
    const int x10 = 10 + int(std::lround(20 * 37.8));
    int thick = 0;
    // The line is dashed and the first column may fall into a gap. The search goes right until a
    // column holds red, and the red pixels found there are the pen's thickness.
    for (int x = x10; x < x10 + 200 && thick == 0; ++x)
        thick = redInColumn(img, x, top10 - 6, top10 + 6);
    EXPECT_EQ(thick, 4);
    // Rounded corners leave the corner point itself empty.
    img = paint(3.78, true, true, false);
    EXPECT_FALSE(isRed(img.pixel(top, top)));
    EXPECT_TRUE(isRed(paint(3.78, true, false, false).pixel(top, top)));
    // No trim line without a bleed to show; the fold line still.
    img = paint(3.78, false, false, true);
    EXPECT_EQ(redInRow(img, top), 0);
    // The page is 189 pixels high, so its middle is 104.5, which rounds to the even 104. Rounding
    // halves up would look one row too low.
    const int mid = Round(10 + std::lround(50 * 3.78) / 2.0); // halves to even
    EXPECT_GT(redInRow(img, mid), 100);
}

TEST_F(MainActions, TheViewShowsTheTrimLineWhenBleedIsShown)
{
    auto* bleed = w->findChild<QCheckBox*>("sCheckBox4");
    ASSERT_NE(bleed, nullptr);
    bleed->setChecked(false);
    w->Globals().BleedSize = 3;
    QWidget* view = w->DocumentControl()->viewport();
    // The page is rendered anew before the grab, so a picture kept from before the switch is not
    // counted.
    const auto reds = [&] {
        doc->CurrentPage()->Regenerate();
        doc->Invalidate();
        const QImage img = view->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                n += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
            }
        return n;
    };
    // With the bleed hidden nothing in the view is red, so the red counted after the switch comes
    // from the trim line.
    EXPECT_EQ(reds(), 0);
    bleed->setChecked(true);
    EXPECT_GT(reds(), 100);
}

TEST_F(MainActions, DraggingToTheOtherSideMovesOrCopiesWithoutTheClipboard)
{
    TdtpShape* a = Add(10, 10, 5, 5);
    // The copy comes first because it leaves the shape on the front for the second round. The back
    // then holds one shape after the copy and two after the move.
    for (bool ctrl : {true, false}) {
        SCOPED_TRACE(ctrl ? "copy" : "move");
        QGuiApplication::clipboard()->setText("kept");
        w->SwitchToPage(0, false);
        Select({a});
        w->DocumentStartDrag();
        w->SwitchToPage(1, false);
        EXPECT_TRUE(w->DocumentDragOver(ctrl));
        w->DocumentDragDrop(ctrl);
        EXPECT_EQ(doc->Pages(0)->ShapeCount(), ctrl ? 1 : 0);
        EXPECT_EQ(doc->Pages(1)->ShapeCount(), ctrl ? 1 : 2);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
        EXPECT_FALSE(w->DocumentDragOver(false)); // the drag is over
    }
}

TEST_F(MainActions, TheFrameFollowsTheFocusAndEditsTheShape)
{
    TdtpShape* a = Add(10, 10, 5, 5);
    Select({a});
    QWidget* frame = w->ShapeFrameHost()->Frame();
    ASSERT_NE(frame, nullptr);
    auto* common = dynamic_cast<TfrShape*>(frame); // the rectangle's frame builds on it
    ASSERT_NE(common, nullptr);
    EXPECT_DOUBLE_EQ(common->edleft->value(), 10);
    // The factor is millimetres per shown unit: 10 mm shows as 1, and 3 typed into the field
    // becomes 30 mm. The arrow's 0.1 mm then shows as 3.01.
    w->Globals().UnitFactor = 10; // centimetres
    w->UpdateEditFrame();
    EXPECT_DOUBLE_EQ(common->edleft->value(), 1);
    common->edleft->setValue(3);
    EXPECT_FLOAT_EQ(a->DocLeft(), 30);
    Key(Qt::Key_Right);
    EXPECT_NEAR(common->edleft->value(), 3.01, 1e-9); // the move reloads the frame
}

TEST_F(MainActions, DeleteKeyPointerPositionTopFocusAndInsertion)
{
    TdtpShape* a = Add(10, 10, 5, 5);
    TdtpShape* b = Add(20, 10, 5, 5);
    Select({a});
    Key(Qt::Key_Delete);
    EXPECT_EQ(doc->ShapeCount(), 1);
    EXPECT_EQ(doc->Shapes(0), b);
    // Selecting the top shape focuses it.
    doc->ClearSelection();
    // The focus is taken away as well, so it can only come back through the selection of the
    // shape.
    doc->SetFocusedShape(nullptr);
    b->SetSelected(true);
    EXPECT_EQ(doc->FocusedShape(), b);
    // The pointer in the shown unit.
    w->DocumentControl()->viewport()->repaint();
    const TdtpPage* page = doc->CurrentPage();
    // The point 30, 20 mm on the page is turned into pixels and handed in as a pointer position.
    // It should read 3.0 and 2.0; the tolerance covers the rounding to whole pixels and to one
    // decimal.
    const TFloatPoint p = page->ShapeToScreen({30, 20});
    w->Globals().UnitFactor = 10;
    w->Globals().UnitDecimals = 1;
    w->DocumentMouseMove(int32_t(std::lround(p.X)), int32_t(std::lround(p.Y)));
    const QStringList parts = w->StatusPanel(0)->text().split(u' ');
    ASSERT_EQ(parts.size(), 4) << w->StatusPanel(0)->text().toStdString();
    EXPECT_EQ(parts[0], "X:");
    EXPECT_EQ(parts[2], "Y:");
    // The number is read with the locale, since the panel may show a decimal comma.
    EXPECT_NEAR(QLocale().toDouble(parts[1]), 3.0, 0.11);
    EXPECT_NEAR(QLocale().toDouble(parts[3]), 2.0, 0.11);
    // An inserted shape is focused, selected and gets its handle edge colour.
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetUseOutline(true);
    r->SetOutlineColor(0x123456);
    TdtpShape* inserted = r.get();
    doc->ShapeAdd(std::move(r));
    doc->ClearSelection();
    // Focus, selection and edge colour are set after the insertion and must add no undo step to
    // it.
    const int32_t undos = doc->UndoCount();
    w->DocumentShapeInsertClosed(inserted);
    EXPECT_EQ(doc->FocusedShape(), inserted);
    EXPECT_TRUE(inserted->Selected());
    EXPECT_EQ(inserted->BHandleEdgeColor(), 0x123456u);
    EXPECT_EQ(doc->UndoCount(), undos);
}

// ---- every action in turn ---------------------------------------------------------------

TEST_F(MainActions, EveryActionRunsOnEveryKindOfSelectionAndUndoRestoresTheCard)
{
    // One shape of each registered kind on the front.
    for (const TShapeClassHolder& h : RegisteredShapeClasses()) {
        // The page is registered among the shape kinds too, but it cannot serve as a shape on the
        // front.
        if (h.FClassName == QLatin1String("TdtpPage")) continue;
        std::unique_ptr<TdtpShape> s = CreateShapeByClassName(h.FClassName);
        s->SetDocBounds(5, 5, 20, 10);
        doc->ShapeAdd(std::move(s));
    }
    ASSERT_GT(doc->ShapeCount(), 10);
    // The print preview is modal: it fills its sheets and is closed as soon as it shows.
    int previews = 0;
    // The reject is queued, so it runs once the preview's own event loop is going. The form is the
    // timer's context, so the call is dropped if the form is gone by then.
    w->PreviewOpened = [&](TfrmDemo& F) {
        ++previews;
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    // "Print current page" prints into a file, never on a printer the machine may have.
    w->PrintPageOutput = dir.filePath("sweep.pdf");
    // Any other dialog an action opens modally (About, the histogram, the picture and colour
    // dialogs) is cancelled as soon as it shows.
    QTimer closer;
    // The timer also fires inside a modal dialog's event loop, so it can end the dialog that holds
    // up trigger(). With no modal window the cast gives null and nothing happens.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    closer.start(20);
    // Actions that leave the document or its history by design are not swept; the contact
    // table's actions change the data, whose change fills the card without undo steps.
    const QSet<QString> skipped = {"acFileNew",         "acFileOpen",   "acExit",
                                   "acfilenew2",        "Checkupdate1", "moretemplates1",
                                   "Deleteallrecords1", "Import1",      "Export1"};
    struct Round
    {
        const char* Name;
        bool SelectAll;
        bool EmptyPage;
    } rounds[] = {{"all selected", true, false},
                  {"nothing selected", false, false},
                  {"empty page", false, true}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.Name);
        w->SwitchToPage(r.EmptyPage ? 1 : 0, false);
        if (r.SelectAll) {
            for (int32_t i = 0; i < doc->ShapeCount(); ++i)
                doc->Shapes(i)->SetSelected(true);
            doc->SetFocusedShape(doc->Shapes(0));
        }
        // Texts that size themselves take their size at the first layout, which is no edit.
        doc->DisableUndo();
        // Switching the automatic size off and on makes these texts take their size now, before
        // the snapshot. Taken later, it would look like a change that undo failed to remove.
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            if (auto* t = dynamic_cast<TdtpTextBaseShape*>(doc->Shapes(i)); t && t->AutoSize()) {
                t->SetAutoSize(false);
                t->SetAutoSize(true);
            }
        doc->EnableUndo();
        w->DocumentControl()->viewport()->repaint();
        QApplication::processEvents();
        // From here the history and the two snapshots describe the same state, so undoing to the
        // start must give these strings again.
        doc->UndoClear();
        const QString front = PageXml(doc->Pages(0));
        const QString back = PageXml(doc->Pages(1));
        int ran = 0;
        for (QAction* a : w->findChildren<QAction*>()) {
            if (a->objectName().isEmpty() || a->menu() || skipped.contains(a->objectName()))
                continue;
            // The action before may have changed the selection, the page or the history, so the
            // states are worked out again for each one.
            w->UpdateActions();
            if (!a->isEnabled()) continue;
            // Assigned, not appended, so an answer left over from the action before is dropped. A
            // second question by the same action gets Cancel.
            answers = {ModalResults::mrYes};
            EXPECT_NO_THROW(a->trigger()) << a->objectName().toStdString();
            // An action that left a nesting open would draw the following ones into its group, so
            // the sweep stops at the one to blame.
            ASSERT_EQ(doc->UndoNestCount(), 0) << a->objectName().toStdString();
            ASSERT_EQ(doc->UpdateNestCount(), 0) << a->objectName().toStdString();
            ++ran;
        }
        EXPECT_GT(ran, 30);
        // The previews are counted over the rounds together, while ran starts at 0 in each.
        EXPECT_GT(previews, 0);
        QApplication::processEvents();
        while (doc->UndoCount() > 0)
            doc->Undo();
        // The sides are found by name: added pages may have moved them.
        const auto side = [&](const char* name) -> TdtpPage* {
            for (int32_t i = 0; i < doc->PageCount(); ++i)
                if (doc->Pages(i)->Name() == QLatin1String(name)) return doc->Pages(i);
            return nullptr;
        };
        ASSERT_NE(side("Front"), nullptr);
        ASSERT_NE(side("Back"), nullptr);
        EXPECT_EQ(PageXml(side("Front")).toStdString(), front.toStdString());
        EXPECT_EQ(PageXml(side("Back")).toStdString(), back.toStdString());
        // Pages still left over from the sweep go, from the last to the first, so a deletion does
        // not shift the indexes still to come. The next round needs the two sides alone.
        for (int32_t i = doc->PageCount() - 1; i >= 0; --i)
            if (doc->Pages(i) != side("Front") && doc->Pages(i) != side("Back")) doc->PageDelete(i);
        ASSERT_EQ(doc->PageCount(), 2);
    }
}
