// The main window's refresh: the action-state truth table over pages with and without a
// background and every kind of selection, the status texts of progress events, the frame
// class of every shape class, the frame host keeping a frame for shapes of one kind, and the
// window's caption, Save and paste states.
#include "app/FrameClasses.h"
#include "app/LangMessageDlg.h"
#include "app/MainRefresh.h"
#include "app/frmMain.h"

#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpProjectiveText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace plakora;

namespace {

// Flattens the rows into a map so that a test can look up one action by name. If two rows carried
// the same action, the later one would win. The tests read it with at(), which throws for an
// action the refresh did not report, so a missing row fails the test instead of reading as false.
std::map<std::string, bool> States(const TdtpDocument& Doc, const TActionStateContext& C = {})
{
    std::vector<TActionStateRow> rows;
    ComputeActionStates(Doc, C, rows);
    std::map<std::string, bool> m;
    for (const auto& r : rows)
        m[r.Action] = r.Value;
    return m;
}

// A card whose front holds Count rectangles, the first named "tlo" when Background is set.
std::unique_ptr<TdtpDocument> Card(int Count, bool Background)
{
    auto doc = std::make_unique<TdtpDocument>();
    // The second page matters to acPageNext: with page 0 current out of two, there is a next page
    // and no previous one.
    doc->SetPageCount(2);
    doc->SetCurrentPageIndex(0);
    for (int i = 0; i < Count; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(float(i), 1, 5, 5);
        if (i == 0 && Background) r->SetName("tlo");
        doc->ShapeAdd(std::move(r));
    }
    // Cleared last, after the adds, so that each test starts from an unmodified card.
    // ActionStatesFollowTheDocument expects acFileSave to be off on it.
    doc->SetModified(false);
    return doc;
}

// SetUp runs before each test, so within one process both calls are repeated and have to tolerate
// that.
class MainRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
    }
};

} // namespace

TEST_F(MainRefresh, ActionStatesFollowTheSelectionAndThePage)
{
    // Each column stands for every action that must share its state: Back also covers acMoveToBg,
    // Fwd covers acMoveToFg, and Cut covers six actions. A new action that follows one of these
    // rules belongs in the loops below rather than in a new column.
    struct Case
    {
        const char* Name;
        int Count;
        bool Background;
        std::vector<int> Selected;
        bool Group, Back, Fwd, AlignLft, AlignCtr, Cut;
    };
    // Moving needs a selection, at least one unselected shape, and a top selected shape that is
    // not the background. It can go back while its index is above the lowest free place, which is
    // 1 with a background and 0 without, and forward while its index is below Count - 1. For
    // "above the background, on top", the index is 1 and Count is 2: 1 > 1 and 1 < 1 both fail, so
    // neither move is offered. "All of them" fails because nothing is left to move past.
    const Case cases[] = {
        {"nothing selected", 3, false, {}, false, false, false, false, false, false},
        {"one in the middle", 3, false, {1}, false, true, true, false, true, true},
        {"one at the bottom", 3, false, {0}, false, false, true, false, true, true},
        {"one at the top", 3, false, {2}, false, true, false, false, true, true},
        {"above the background, on top", 2, true, {1}, false, false, false, false, true, true},
        {"above the background, below one", 3, true, {1}, false, false, true, false, true, true},
        // The top selected shape counts: index 1 can go back.
        {"two of three", 3, false, {0, 1}, true, true, true, true, true, true},
        {"the top two of three", 3, false, {1, 2}, true, true, false, true, true, true},
        {"all of them", 3, false, {0, 1, 2}, true, false, false, true, true, true},
        {"the background alone", 3, true, {0}, false, false, false, false, true, true},
        {"an empty page", 0, false, {}, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh card for each case keeps one case's selection from leaking into the next.
        auto doc = Card(c.Count, c.Background);
        for (int i : c.Selected)
            doc->Shapes(i)->SetSelected(true);
        const auto s = States(*doc);
        EXPECT_EQ(s.at("acGroup"), c.Group);
        EXPECT_EQ(s.at("acMoveBack"), c.Back);
        EXPECT_EQ(s.at("acMoveToBg"), c.Back);
        EXPECT_EQ(s.at("acMoveFwd"), c.Fwd);
        EXPECT_EQ(s.at("acMoveToFg"), c.Fwd);
        for (const char* a : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm"})
            EXPECT_EQ(s.at(a), c.AlignLft) << a;
        for (const char* a : {"acAlignCtr", "acAlignMid", "acAlign"})
            EXPECT_EQ(s.at(a), c.AlignCtr) << a;
        for (const char* a : {"acCut", "acCopy", "acShapeDelete", "acDelete", "acToolHistogram",
                              "acToolAutoLevels"})
            EXPECT_EQ(s.at(a), c.Cut) << a;
        // No case puts a group on the page, so this holds for the whole table;
        // ActionStatesFollowTheDocument covers the positive case.
        EXPECT_FALSE(s.at("acUngroup"));
    }
}

namespace {

// A running total over all counting rectangles. Only the difference after a reset means anything,
// because the random edits raise it too.
int64_t gNamesAsked = 0;

// A rectangle that counts how often it is asked for its name.
class TCountingRectangle : public TdtpRectangleShape
{
    DTP_SHAPE_CLASS(TCountingRectangle)
public:
    QString GetName() const override
    {
        ++gNamesAsked;
        return TdtpRectangleShape::GetName();
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TCountingRectangle)

// The selection rows as one walk over the page finds them.
std::map<std::string, bool> WalkedSelectionStates(const TdtpDocument& Doc)
{
    // This is the plain reference the refresh is compared with, so it should stay a simple loop
    // with no shared shortcuts. As the loop runs upwards, top and topShape end at the highest
    // selected shape; with nothing selected they stay -1 and null.
    int32_t selected = 0, top = -1;
    bool background = false;
    const TdtpShape* topShape = nullptr;
    const auto& shapes = Doc.CurrentPage()->ShapeList();
    const int32_t count = int32_t(shapes.size());
    for (int32_t i = 0; i < count; ++i) {
        if (shapes[size_t(i)]->Selected()) {
            ++selected;
            top = i;
            topShape = shapes[size_t(i)].get();
        }
        // A "tlo" at any index counts as a background here, not just one at the bottom, since the
        // random steps rename and reorder freely.
        if (shapes[size_t(i)]->OwnName() == QLatin1String("tlo")) background = true;
    }
    // The test for selected > 0 must come first: it keeps topShape from being read while it is
    // null.
    const bool movable = selected > 0 && count > selected && topShape->OwnName() != "tlo";
    const int32_t lowest = background ? 1 : 0;
    // Only the rows that depend on the selection are returned, one for each group of actions that
    // share a state. The caller compares just these, so the remaining rows are left to the other
    // tests.
    return {{"acGroup", selected > 1},
            {"acUngroup", selected == 1 && dynamic_cast<const TdtpGroupShape*>(topShape)},
            {"acMoveBack", movable && top > lowest},
            {"acMoveFwd", movable && top < count - 1},
            {"acAlignLft", selected > 1},
            {"acAlignCtr", selected >= 1},
            {"acCut", selected > 0}};
}

} // namespace

// After every step of a random series of adds, inserts, removals, reorders, renames,
// selections and groupings, the action states equal what a walk over the page finds; and the
// refresh asks at most one shape (the top selected one) for its name, however many there are.
TEST_F(MainRefresh, ActionStatesAfterRandomEditsEqualAFullWalk)
{
    RegisterShapeClass(TCountingRectangle::StaticClass());
    auto doc = Card(0, false);
    // The seed is fixed, so a failure comes back at the same step on the next run.
    std::mt19937 rnd(1216);
    // Gives an index from 0 to n - 1. The max avoids a division by zero when n is 0, but the
    // result is then 0, which is no valid index on an empty page; hence the checks of n in the
    // cases below.
    auto pick = [&](int32_t n) { return int32_t(rnd() % uint32_t(std::max(n, 1))); };
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        const int32_t n = doc->ShapeCount();
        // Cases 0 to 2 put shapes in and only case 3 removes one, so the page tends to grow while
        // still passing through small and empty states early on.
        switch (pick(10)) {
        case 9:
            if (pick(2))
                doc->MoveBack();
            else
                doc->MoveFront();
            break;
        case 0:
        case 1: {
            auto r = std::make_unique<TCountingRectangle>();
            // About one shape in eight is named as a background, so several can exist at once and
            // at any height.
            if (pick(8) == 0) r->SetName(QStringLiteral("tlo"));
            doc->ShapeAdd(std::move(r));
            break;
        }
        case 2:
            // pick(n + 1) can return n itself, which inserts behind the last shape.
            doc->ShapeInsert(pick(n + 1), std::make_unique<TCountingRectangle>());
            break;
        case 3:
            if (n) doc->ShapeRemove(doc->Shapes(pick(n)));
            break;
        case 4:
            if (n > 1) doc->CurrentPage()->ShapeExchange(pick(n), pick(n));
            break;
        case 5:
        case 6:
            if (n) doc->Shapes(pick(n))->SetSelected(!doc->Shapes(pick(n))->Selected());
            break;
        case 7:
            if (n) doc->Shapes(pick(n))->SetName(pick(2) ? QStringLiteral("tlo") : QString());
            break;
        case 8:
            // With a single selected shape Ungroup is called whether or not that shape is a group,
            // so the states are also checked after a call that has nothing to take apart.
            if (doc->SelectionCount() > 1)
                doc->Group();
            else if (doc->SelectionCount() == 1)
                doc->Ungroup();
            break;
        }
        // The comparison stops the test at the first mismatch, and the traces name the step and
        // the action. Going on would only repeat the same error from a state already known to
        // differ.
        const auto s = States(*doc);
        for (const auto& [action, value] : WalkedSelectionStates(*doc))
            ASSERT_EQ(s.at(action), value) << action;
    }
    // With this many shapes, a refresh that asked each one for its name would count in the
    // thousands and could not slip under the limit of one.
    for (int i = 0; i < 3000; ++i)
        doc->ShapeAdd(std::make_unique<TCountingRectangle>());
    doc->Shapes(1234)->SetSelected(true);
    // Reset directly before the measured refresh, so that neither the edits nor the selection
    // above are counted.
    gNamesAsked = 0;
    const auto s = States(*doc);
    // Shows that the refresh did notice the selection; without it, a refresh that did nothing
    // would pass the name limit.
    EXPECT_TRUE(s.at("acCut"));
    EXPECT_LE(gNamesAsked, 1);
}

// Checks the states of an untouched card first, then changes the settings and expects the states
// to turn over with them.
TEST_F(MainRefresh, ActionStatesFollowTheDocument)
{
    auto doc = Card(2, false);
    auto s = States(*doc);
    EXPECT_FALSE(s.at("acPagePrev"));
    EXPECT_TRUE(s.at("acPageNext"));
    EXPECT_FALSE(s.at("acFileSave"));
    EXPECT_FALSE(s.at("acPaste"));
    EXPECT_TRUE(s.at("acStyleLayout"));
    EXPECT_FALSE(s.at("acStyleNormal"));
    EXPECT_TRUE(s.at("acHelpersNone"));
    EXPECT_TRUE(s.at("acHotzoneNever"));
    EXPECT_FALSE(s.at("acStepRotation"));
    // Read this as an implication: acMargin may be on only if the page shows its margins. When the
    // action is off, the check passes either way.
    EXPECT_FALSE(s.at("acMargin") && !doc->CurrentPage()->ShowMargins());

    doc->SetCurrentPageIndex(1);
    doc->SetModified(true);
    doc->SetViewStyle(vsNormal);
    doc->SetHelperMethod(hmPattern);
    doc->SetHotzoneScrolling(hzsWhenMouseDown);
    doc->SetStepAngle(15);
    doc->SetAutoPageUpdate(true);
    // The context carries what the document cannot tell: the clipboard, the edit pane and the snap
    // setting.
    TActionStateContext c;
    c.ClipboardHasData = true;
    c.EditPaneVisible = false;
    c.SnapGrid = true;
    s = States(*doc, c);
    EXPECT_TRUE(s.at("acPagePrev"));
    EXPECT_FALSE(s.at("acPageNext"));
    EXPECT_TRUE(s.at("acFileSave"));
    EXPECT_TRUE(s.at("acPaste"));
    EXPECT_FALSE(s.at("acStyleLayout"));
    EXPECT_TRUE(s.at("acStyleNormal"));
    EXPECT_FALSE(s.at("acHelpersNone"));
    EXPECT_TRUE(s.at("acHelpersPattern"));
    EXPECT_TRUE(s.at("acHotzoneMouseDown"));
    EXPECT_FALSE(s.at("acHotzoneNever"));
    EXPECT_TRUE(s.at("acStepRotation"));
    EXPECT_TRUE(s.at("acAutoThumbUpdate"));
    EXPECT_TRUE(s.at("acSnapToGrid"));
    EXPECT_FALSE(s.at("acViewEditpane"));

    // A group alone can be ungrouped.
    auto grouped = Card(1, false);
    auto group = std::make_unique<TdtpGroupShape>();
    group->SetDocBounds(10, 10, 5, 5);
    // ShapeAdd takes over the ownership, so the plain pointer has to be fetched before the move.
    TdtpShape* g = group.get();
    grouped->ShapeAdd(std::move(group));
    g->SetSelected(true);
    EXPECT_TRUE(States(*grouped).at("acUngroup"));
    // The group stays selected and is still the top one, but a second selected shape is enough to
    // turn acUngroup off.
    grouped->Shapes(0)->SetSelected(true);
    EXPECT_FALSE(States(*grouped).at("acUngroup"));
}

TEST_F(MainRefresh, ProgressTexts)
{
    struct Case
    {
        TdtpProgressType Type;
        int32_t Count, Total;
        float Percent;
        const char* Text;
    };
    // The fraction alone decides on "complete", not the page count: page 1 of 1 at 0.995 is still
    // being created, although 99.5 rounds up to 100%. A value above 1, such as 1.5, counts as
    // complete, and a NaN reads as 0%. Printing uses the wording of saving. The last five types
    // have no text, even at 1.0.
    const Case cases[] = {
        {ptLoad, 1, 2, 0.5f, "Loading page 1 of 2 (50%)..."},
        {ptLoad, 2, 2, 1.0f, "Loading complete"},
        {ptSave, 0, 3, 0.0f, "Saving page 0 of 3 (0%)..."},
        {ptPrint, 1, 3, 0.334f, "Saving page 1 of 3 (33%)..."},
        {ptPrint, 3, 3, 1.5f, "Saving complete"},
        {ptWizard, 1, 1, 0.995f, "Creating page 1 of 1 (100%)..."},
        {ptSave, 1, 2, std::numeric_limits<float>::quiet_NaN(), "Saving page 1 of 2 (0%)..."},
        {ptPrintFile, 1, 2, 0.5f, ""},
        {ptCreate, 1, 2, 0.5f, ""},
        {ptCreate2, 1, 2, 0.5f, ""},
        {ptLoadFile, 1, 2, 0.5f, ""},
        {ptSaveFile, 1, 2, 1.0f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressStatusText(c.Type, c.Count, c.Total, c.Percent), QString(c.Text));
}

TEST_F(MainRefresh, FrameClassOfEveryShapeClass)
{
    struct Case
    {
        std::unique_ptr<TdtpShape> Shape;
        const char* Frame;
        const char* Effects;
    };
    // Filled by push_back because each case owns its shape through a unique_ptr, and a vector's
    // initializer list would have to copy its elements.
    std::vector<Case> cases;
    // The bare base class is the one case here that gets the base effect frame; every other shape
    // in the list gets TfrEffect.
    cases.push_back({std::make_unique<TdtpShape>(), "TfrShape", "TfrEffectBase"});
    cases.push_back({std::make_unique<TdtpGroupShape>(), "TfrShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpRectangleShape>(), "TfrPolygonShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpEllipseShape>(), "TfrPolygonShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpTriangleShape>(), "TfrPolygonShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpFreehandShape>(), "TfrPolygonShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpRoundRectShape>(), "TfrRoundRectShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpStarShape>(), "TfrStarShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpLineShape>(), "TfrLineShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpExposedMetafile>(), "TfrExposedMetafile", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpTextShape>(), "TfrTextShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpMemoShape>(), "TfrMemoShape", "TfrEffect"});
    // Images of every kind, a snap image too, get the image frame.
    cases.push_back({std::make_unique<TdtpBitmapShape>(), "TfrBitmapShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpSnapBitmap>(), "TfrBitmapShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpCropBitmap>(), "TfrBitmapShape", "TfrEffect"});
    // The outline texts: the memo is a memo, the bent ones have their own frames, the
    // projective text edits as an outline text.
    cases.push_back({std::make_unique<TdtpPolygonText>(), "TfrPolygonText", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpPolygonMemo>(), "TfrMemoShape", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpCurvedText>(), "TfrCurvedText", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpWavyText>(), "TfrWavyText", "TfrEffect"});
    cases.push_back({std::make_unique<TdtpProjectiveText>(), "TfrPolygonText", "TfrEffect"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shape->ClassName().toStdString());
        EXPECT_EQ(GetFrameClassForShape(c.Shape.get()), QString(c.Frame));
        EXPECT_EQ(GetFrameClassForEffects(c.Shape.get()), QString(c.Effects));
    }
    // No shape gives an empty class name rather than a fallback frame.
    EXPECT_TRUE(GetFrameClassForShape(nullptr).isEmpty());
    EXPECT_TRUE(GetFrameClassForEffects(nullptr).isEmpty());
}

TEST_F(MainRefresh, TheWindowKeepsOneFrameForShapesOfOneKind)
{
    // Declared outside the inner block so that the folders outlive the window that uses them.
    QTemporaryDir dir;
    const TAppFolders folders =
        TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"), dir.path());
    // Answers every message with OK, so that no dialog can hold up the run waiting for a click.
    // The former handler is put back at the end.
    auto old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    int created = 0;
    int handed = 0;
    {
        TfrmMain w(folders, {});
        // Must run before the test registers its own frame, since it is here that the window's
        // registration is made which the test replaces.
        w.FormCreate();
        // The test's own frame stands in for the image frame the window registered: it counts
        // how often it is made and handed the document.
        RegisterFrameClass("TfrBitmapShape", {[&](QWidget* p) {
                                                  ++created;
                                                  return new QWidget(p);
                                              },
                                              [&](QWidget*, TdtpDocument*) { ++handed; }});
        TdtpDocument* doc = w.Document();
        auto add = [&](std::unique_ptr<TdtpShape> s) {
            TdtpShape* p = s.get();
            doc->ShapeAdd(std::move(s));
            return p;
        };
        TdtpShape* const a = add(std::make_unique<TdtpBitmapShape>());
        TdtpShape* b = add(std::make_unique<TdtpCropBitmap>());
        TdtpShape* star = add(std::make_unique<TdtpExposedMetafile>());
        // The focus moves the way a click moves it: the new shape is selected and focused
        // before the others are let go.
        auto focus = [&](TdtpShape* s) {
            // With a null shape nothing is focused explicitly; dropping all selections is what
            // must leave the window without a current shape. UpdateEditFrame is called directly,
            // so the checks need not wait for the event loop.
            if (s) {
                s->SetSelected(true);
                doc->SetFocusedShape(s);
            }
            for (TdtpShape* o : {a, b, star})
                if (o != s) o->SetSelected(false);
            w.UpdateEditFrame();
        };
        focus(a);
        QWidget* first = w.ShapeFrameHost()->Frame();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(w.ShapeFrameHost()->FrameClass(), "TfrBitmapShape");
        EXPECT_EQ(w.EffectFrameHost()->FrameClass(), "TfrEffect");
        // b is of another class than a, but both map to TfrBitmapShape. The host compares by frame
        // class, so the same widget must stay and the factory must not run again.
        focus(b);
        EXPECT_EQ(w.ShapeFrameHost()->Frame(), first);
        EXPECT_EQ(created, 1);
        EXPECT_GE(handed, 2); // every refresh hands the document again
        // Another kind replaces it with its own frame.
        focus(star);
        EXPECT_EQ(w.ShapeFrameHost()->FrameClass(), "TfrExposedMetafile");
        EXPECT_NE(w.ShapeFrameHost()->Frame(), first);
        // The metafile's frame comes from another factory, so the test's own counter does not
        // move.
        EXPECT_EQ(created, 1);
        // Nothing focused frees both.
        focus(nullptr);
        EXPECT_EQ(w.ShapeFrameHost()->Frame(), nullptr);
        EXPECT_EQ(w.EffectFrameHost()->Frame(), nullptr);
        EXPECT_EQ(w.CurrentShape(), nullptr);
        // The adds have changed the document; clearing the flag lets the window close with nothing
        // left to save.
        doc->SetModified(false);
        w.close();
    }
    // The registered functions hold references to created and handed, which end with this test, so
    // they must leave the registry first. The window is already gone by then, because the inner
    // block has closed.
    UnregisterFrameClass("TfrBitmapShape");
    SetMessageDialogHandler(old);
}

TEST_F(MainRefresh, CaptionSaveAndPasteOfTheWindow)
{
    QTemporaryDir dir;
    const TAppFolders folders =
        TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"), dir.path());
    auto old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    // The clipboard outlives a single test. It is emptied before the window is made so that
    // ClipboardHasData starts out false.
    QGuiApplication::clipboard()->clear();
    {
        TfrmMain w(folders, {});
        w.FormCreate();
        // A new card has a caption that reads as one, with the program's name once.
        EXPECT_EQ(w.windowTitle(), QString::fromUtf16(u"New card \u2014 Plakora"));
        // On some platforms Qt appends the display name to a title that does not already end with
        // it, so this ending keeps the name from showing twice.
        EXPECT_TRUE(w.windowTitle().endsWith(QGuiApplication::applicationDisplayName()));
        EXPECT_EQ(MainCaption(QStringLiteral("card.pkd")), QStringLiteral("Plakora [ card.pkd ]"));
        EXPECT_EQ(w.StatusPanel(2)->text(), "");
        EXPECT_FALSE(w.Action("acFileSave")->isEnabled());
        w.Document()->SetModified(true);
        w.UpdateActions();
        EXPECT_TRUE(w.Action("acFileSave")->isEnabled());
        // The clipboard is read when it changes.
        EXPECT_FALSE(w.ClipboardHasData());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(image);
        // The notice of the change may arrive through the event loop, so pending events are run
        // before the flag is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.ClipboardHasData());
        // Progress shows in panel 1.
        w.DocumentProgress(ptLoad, 1, 2, 0.5f);
        EXPECT_EQ(w.StatusPanel(1)->text(), "Loading page 1 of 2 (50%)...");
        w.Document()->SetModified(false);
        w.close();
    }
    // Keeps the red image from reaching whatever uses the clipboard next.
    QGuiApplication::clipboard()->clear();
    SetMessageDialogHandler(old);
}
