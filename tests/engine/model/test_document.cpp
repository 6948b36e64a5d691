// The document model: defaults, life cycle, deferred notifications, guards and the undo
// recording that the stacks are built on.
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/storage/dtpRasterFormats.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plakora;

namespace {

// The undo tests rely on this rectangle: 10 is the old DocLeft they expect to find recorded. The
// caller owns the shape until it is moved into a document.
std::unique_ptr<TdtpShape> NewShape()
{
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(10, 10, 20, 20);
    return s;
}

// Runs f and returns the text of the EDtpError it throws. The marker for a normal return makes a
// missing exception show up as a plain text mismatch. Exceptions of other types pass through to
// the test framework.
std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDtpError& e) {
        return e.Message().toStdString();
    }
    return "<no exception>";
}

} // namespace

TEST(DocumentDefaults, FreshDocumentTable)
{
    TdtpDocument d;
    EXPECT_EQ(d.PageCount(), 1);
    EXPECT_EQ(d.CurrentPageIndex(), 0);
    ASSERT_NE(d.CurrentPage(), nullptr);
    EXPECT_FALSE(d.Modified());
    EXPECT_FALSE(d.CurrentPage()->Modified());
    // The version is written out, so this table has to change together with it. A fresh document
    // names the same version as its creator and its last modifier.
    EXPECT_EQ(TdtpDocument::Version(), "2.91");
    EXPECT_EQ(d.DocumentCreatedWithVersion(), "2.91");
    EXPECT_EQ(d.DocumentModifiedWithVersion(), "2.91");
    // Resolutions are stored in dots per millimetre: 300 / 25.4 = 11.811024. Converting back to
    // DPI goes through floats, hence the tolerance on RenderDPI below.
    EXPECT_FLOAT_EQ(d.ScreenDpm(), 11.811024f);
    EXPECT_FLOAT_EQ(d.RenderDpm(), 11.811024f);
    EXPECT_NEAR(d.RenderDPI(), 300.0f, 1e-3);
    EXPECT_EQ(d.ZoomPercent(), 100.0f);
    EXPECT_EQ(d.PageWidth(), 210.0f);
    EXPECT_EQ(d.PageHeight(), 297.0f);
    EXPECT_EQ(d.DefaultMarginLeft(), 10.0f);
    EXPECT_EQ(d.DefaultMarginBottom(), 10.0f);
    EXPECT_EQ(d.DefaultGridColor(), 0xFFFFC0u);
    EXPECT_EQ(d.DefaultGridSize(), 5.0f);
    EXPECT_EQ(d.DefaultPageColor(), 0xFFFFFFu);
    EXPECT_EQ(d.GuideColor(), 255u);
    EXPECT_TRUE(d.GuidesVisible());
    EXPECT_FALSE(d.GuidesToFront());
    EXPECT_EQ(d.Mode(), vmEdit);
    EXPECT_EQ(d.State(), vsNone);
    EXPECT_EQ(d.MultiSelectMethod(), msmSimple);
    EXPECT_EQ(d.HandlePainter(), hpW2K3Handle);
    EXPECT_EQ(d.HandleColor(), 0xFFFFFFu);
    EXPECT_EQ(d.HandleEdgeColor(), 0u);
    EXPECT_EQ(d.HintPause(), 500);
    EXPECT_EQ(d.HintShortPause(), 50);
    EXPECT_EQ(d.HintHidePause(), 2500);
    EXPECT_EQ(d.PageUpdateInterval(), 2000);
    EXPECT_EQ(d.ThumbnailWidth(), 80);
    EXPECT_EQ(d.ThumbnailHeight(), 60);
    EXPECT_EQ(d.PrintQuality(), pqLow);
    EXPECT_EQ(d.Quality(), 2);
    EXPECT_EQ(d.ViewStyle(), vsPrintLayout);
    EXPECT_EQ(d.RulerUnits(), ruMilli);
    EXPECT_EQ(d.HotzoneScrolling(), hzsNoScroll);
    EXPECT_EQ(d.PageShadowColor(), 0xFF000000u);
    // The flags are joined into one expression, so a failure reports the group and not the flag
    // that differs.
    EXPECT_TRUE(d.AllowKeyInput() && d.AutoWidth() && d.AutoDeleteShape() && d.PaintEditBorder() &&
                d.ShowMargins() && d.ShowPageShadow() && d.StoreThumbnails() && d.StoreCache() &&
                d.UseClipboard() && d.ScrollWithMouseWheel() && d.UndoEnabled());
    EXPECT_FALSE(d.ArchiveDirect() || d.AutoPageUpdate() || d.RenderAtScreenRes() ||
                 d.UseDocumentBoard() || d.ReadOnly() || d.SnapToGrid() || d.IsLoading() ||
                 d.IsPrinting() || d.IsWorking());
    EXPECT_EQ(d.UndoCount(), 0) << "building a document records nothing";
}

TEST(DocumentLifeCycle, ClearLeavesNoPageAndNewGivesOneUnmodified)
{
    TdtpDocument d;
    // Moves the document away from its defaults in four ways: a shape, a second page, a default
    // width and a resolution. Clear has to take back each of them.
    d.ShapeAdd(NewShape());
    d.PageAdd(nullptr);
    d.SetDefaultPageWidth(100);
    d.SetScreenDpm(5);
    d.Clear();
    EXPECT_EQ(d.PageCount(), 0);
    // Without pages the index is -1 and the current page is nil, so callers must test the page
    // before using it.
    EXPECT_EQ(d.CurrentPageIndex(), -1);
    EXPECT_EQ(d.CurrentPage(), nullptr);
    EXPECT_EQ(d.ShapeCount(), 0);
    // Clear counts as a change and sets the flag, while New below ends unmodified.
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(d.DefaultPageWidth(), 210.0f);
    EXPECT_FLOAT_EQ(d.ScreenDpm(), DefaultDpm);
    EXPECT_EQ(d.UndoCount(), 0);

    std::vector<TdtpPage*> pageEvents;
    // Attached after Clear, so the list holds the events of New alone.
    d.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { pageEvents.push_back(p); };
    d.New();
    EXPECT_EQ(d.PageCount(), 1);
    EXPECT_EQ(d.CurrentPageIndex(), 0);
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(d.UndoCount(), 0);
    // Stops the test here if nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(pageEvents.empty());
    EXPECT_EQ(pageEvents.back(), nullptr) << "New ends with a page change of nil";
}

TEST(DocumentNotifications, UpdateBracketDefersThreeEventsInOrder)
{
    TdtpDocument d;
    d.ShapeAdd(NewShape());
    d.ShapeAdd(NewShape());
    TdtpShape* a = d.Shapes(0);
    TdtpShape* b = d.Shapes(1);
    std::vector<std::string> log;
    // The pointer tells the two kinds of report apart: nil stands for the changes gathered in a
    // bracket, a shape for a single direct change.
    d.OnShapeChanged = [&](TdtpDocument*, TdtpShape* s) {
        log.push_back(s ? "shape" : "shape(nil)");
    };
    d.OnSelectionChanged = [&](TdtpDocument*) { log.push_back("selection"); };
    d.OnFocusShape = [&](TdtpDocument*, TdtpShape* s) {
        log.push_back(s == b ? "focus(b)" : "focus(?)");
    };
    // Ten moves and two selections follow, but EndUpdate sends one event of each kind. The order
    // is fixed: shape, selection, focus. The focus event names b, the shape added last.
    d.BeginUpdate();
    for (int i = 0; i < 10; ++i)
        a->SetDocLeft(float(i + 20));
    d.AddToSelection(a);
    d.AddToSelection(b);
    EXPECT_TRUE(log.empty());
    d.EndUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"shape(nil)", "selection", "focus(b)"}));

    log.clear();
    // The loop left the shape at 29, so this is a real change.
    a->SetDocLeft(1);
    EXPECT_EQ(log, (std::vector<std::string>{"shape"})) << "outside a bracket nothing waits";
    EXPECT_EQ(Message([&] { d.EndUpdate(); }), "EndUpdate called more often than BeginUpdate");
    // The surplus call lowers the counter before it throws, and the counter stays at -1. A caller
    // that catches the error still has an unbalanced document.
    EXPECT_EQ(d.UpdateNestCount(), -1);
}

TEST(DocumentGuards, WorkingRefusesGuardedOperationsPrintingDoesNot)
{
    TdtpDocument d;
    // While work is in progress New throws before it touches anything, so the one page is still
    // there. After EndWorking the same call goes through.
    d.BeginWorking(EngineCursors::crHourGlass);
    EXPECT_TRUE(d.IsWorking());
    EXPECT_EQ(Message([&] { d.New(); }), "Threading error (working already)");
    EXPECT_EQ(d.PageCount(), 1) << "a refused operation changes nothing";
    d.EndWorking();
    EXPECT_FALSE(d.IsWorking());
    EXPECT_NO_THROW(d.New());

    // Printing sets its own flag, which does not stop New. Begin and End must still balance, and a
    // surplus EndPrinting throws.
    d.BeginPrinting();
    EXPECT_TRUE(d.IsPrinting());
    EXPECT_NO_THROW(d.New());
    d.EndPrinting();
    EXPECT_EQ(Message([&] { d.EndPrinting(); }),
              "EndPrinting called more often than BeginPrinting");
}

TEST(DocumentGuards, WorkingCursorIsRestoredThroughTheView)
{
    struct View : TdtpDocumentView
    {
        std::vector<int32_t> cursors;
        void RepaintView() override {}
        void InvalidateShapeArea(TdtpShape*) override {}
        void UpdateScrollBounds() override {}
        void SetViewCursor(int32_t c) override { cursors.push_back(c); }
    } view;
    TdtpDocument d;
    d.SetView(&view);
    // With no work in progress this reaches the document but not the view: the recorded list
    // starts with the hourglass.
    d.SetCursor(EngineCursors::crDtpCross);
    // Work can nest. The four calls give three cursor reports, and the document's own cursor comes
    // back once, as the last of them.
    d.BeginWorking(EngineCursors::crHourGlass);
    d.BeginWorking(EngineCursors::crHourGlass);
    d.EndWorking();
    d.EndWorking();
    EXPECT_EQ(view.cursors,
              (std::vector<int32_t>{EngineCursors::crHourGlass, EngineCursors::crHourGlass,
                                    EngineCursors::crDtpCross}));
    // The document was given a plain pointer to a local object, so it is detached before either
    // goes out of scope.
    d.SetView(nullptr);
}

TEST(DocumentProperties, SetterSideEffects)
{
    TdtpDocument d;
    int changed = 0;
    d.OnDocumentChanged = [&](TdtpDocument*) { ++changed; };
    d.SetModified(false);
    d.SetDefaultGridSize(5); // same value: nothing
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(d.Modified());
    // 5 becomes 7, a real change: one event, and the document is marked modified.
    d.SetDefaultGridSize(7);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(d.Modified());

    // Default page sizes follow into default pages only.
    d.PageAdd(nullptr);
    d.Pages(1)->SetMarginLeft(3); // makes page 1 an own page
    // Page 0 still follows the defaults and becomes 100 wide. Page 1 keeps the 210 it had when its
    // margin was set.
    d.SetDefaultPageWidth(100);
    EXPECT_EQ(d.Pages(0)->PageWidth(), 100.0f);
    EXPECT_EQ(d.Pages(1)->PageWidth(), 210.0f);

    // RenderAtScreenRes copies the screen resolution for either value.
    d.SetScreenDpm(4);
    d.SetRenderAtScreenRes(true);
    EXPECT_EQ(d.RenderDpm(), 4.0f);
    // While the option is on, a new screen resolution is passed on to the render resolution at
    // once.
    d.SetScreenDpm(6);
    EXPECT_EQ(d.RenderDpm(), 6.0f);
    // Turning the option off does not bring back the earlier render resolution. It stays at the
    // screen's 6.
    d.SetRenderAtScreenRes(false);
    EXPECT_EQ(d.RenderDpm(), 6.0f);
    // 254 dots per inch / 25.4 = 10 dots per millimetre.
    d.SetRenderDPI(254);
    EXPECT_FLOAT_EQ(d.RenderDpm(), 10.0f);

    // ReadOnly drops to browsing; vmEdit is refused while read-only but still clears.
    d.ShapeAdd(NewShape());
    d.AddToSelection(d.Shapes(0));
    d.SetReadOnly(true);
    EXPECT_EQ(d.Mode(), vmBrowse);
    EXPECT_EQ(d.SelectionCount(), 0);
    // Selects a shape and sets a drag state again, so that the refused switch to vmEdit has
    // something to clear.
    d.AddToSelection(d.Shapes(0));
    d.SetState(vsDrag);
    d.SetMode(vmEdit);
    EXPECT_EQ(d.Mode(), vmBrowse);
    EXPECT_EQ(d.SelectionCount(), 0);
    EXPECT_EQ(d.State(), vsNone);

    d.SetUseClipboard(false);
    // Text kept internally while the system clipboard is off is dropped as soon as it is turned on
    // again.
    d.SetInternalClipboard("<Selection/>");
    d.SetUseClipboard(true);
    EXPECT_TRUE(d.InternalClipboard().isEmpty());

    d.SetModified(false);
    // The thumbnail size affects the stored picture of each page, so both pages are marked
    // modified, not just the current one.
    d.SetThumbnailWidth(120);
    EXPECT_TRUE(d.Pages(0)->Modified() && d.Pages(1)->Modified());
}

TEST(DocumentProperties, SmartHitPointsTable)
{
    TdtpDocument d;
    // One centre, four directions at each distance from 4 down to 1, and four diagonals: 1 + 16 +
    // 4 = 21. The diagonals lie at round(4 * 0.71) = 3.
    ASSERT_EQ(d.SmartHitPointCount(), 21);
    const std::vector<std::pair<int, int>> expected{
        {0, 0},  {4, 0},  {-4, 0}, {0, 4},  {0, -4}, {3, 0},  {-3, 0},
        {0, 3},  {0, -3}, {2, 0},  {-2, 0}, {0, 2},  {0, -2}, {1, 0},
        {-1, 0}, {0, 1},  {0, -1}, {3, 3},  {-3, 3}, {3, -3}, {-3, -3}};
    // The order is checked as well as the set of points: centre, then the largest distance
    // inwards, then the diagonals.
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(d.SmartHitPoint(i).X, expected[size_t(i)].first) << i;
        EXPECT_EQ(d.SmartHitPoint(i).Y, expected[size_t(i)].second) << i;
    }
    // An index outside the list gives (0, 0), the same as the first point, so the result cannot
    // tell a caller that the index was wrong.
    EXPECT_EQ(d.SmartHitPoint(21), (TPoint{0, 0}));
    EXPECT_EQ(d.SmartHitPoint(-1), (TPoint{0, 0}));

    d.SetHitSensitivity(0.1f); // round(0.4) = 0, at least 2
    // A reach of 2 gives 1 + 4 * 2 + 4 = 13 points, and index 12 is the last diagonal.
    EXPECT_EQ(d.SmartHitPointCount(), 13);
    EXPECT_EQ(d.SmartHitPoint(12), (TPoint{-1, -1})); // round(1.42) = 1
    d.SetHitSensitivity(2);
    // The reach is 4 * 2 = 8, so there are 1 + 32 + 4 = 37 points, with the diagonals starting at
    // index 33.
    EXPECT_EQ(d.SmartHitPointCount(), 37);
    EXPECT_EQ(d.SmartHitPoint(1), (TPoint{8, 0}));
    EXPECT_EQ(d.SmartHitPoint(33), (TPoint{6, 6})); // round(5.68)
    d.SetHitSensitivity(1e30f);                     // a host's absurd value is bounded
    // The count is 4 * reach + 5, so this limit means a reach of at most 64.
    EXPECT_LE(d.SmartHitPointCount(), 4 * 64 + 5);
}

TEST(DocumentUndoRecording, NestsChainMergeAndBound)
{
    TdtpDocument d;
    d.ShapeAdd(NewShape());
    TdtpShape* s = d.Shapes(0);
    // Drops whatever adding the shape recorded, so the counts below start from 0.
    d.UndoClear();

    // One geometry change inside a nest: the first command starts a step, the rest join.
    d.BeginUndo();
    // All four values differ from the shape's 10, 10, 20, 20, so four commands are recorded: left,
    // top, width, height. IncludePrev ties the last three to the first, and one undo takes them
    // back together.
    s->SetDocBounds(1, 2, 30, 40);
    d.EndUndo();
    ASSERT_EQ(d.UndoCount(), 4);
    EXPECT_FALSE(d.UndoItem(0)->IncludePrev());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(d.UndoItem(i)->IncludePrev());
    EXPECT_EQ(d.UndoItem(0)->Prop(), "DocLeft");
    EXPECT_EQ(d.UndoItem(0)->Value(), "10");
    EXPECT_EQ(d.UndoItem(2)->Prop(), "DocWidth");
    // A command names its shape by session reference.
    EXPECT_EQ(d.UndoItem(2)->Ref(), s->SessionRef());

    // The next step starts fresh.
    s->SetMasterAlpha(128);
    ASSERT_EQ(d.UndoCount(), 5);
    EXPECT_FALSE(d.UndoItem(4)->IncludePrev());
    EXPECT_EQ(d.UndoItem(4)->Value(), "255");
    // Same property, same old value: merged away.
    s->SetMasterAlpha(100);
    EXPECT_EQ(d.UndoCount(), 6) << "a different old value is a new command";
    // Called ahead of a further change of the same property, as during a slider drag: going from
    // 100 to 90 adds no command, and the one holding 128 stays the way back.
    d.NextUndoNoRepeatedPropertyChange();
    s->SetMasterAlpha(90);
    EXPECT_EQ(d.UndoCount(), 6) << "a run of changes folds into one step";

    // Floats in the general 15-digit form.
    s->SetDocAngle(0.1f);
    // Records the angle set just before. The float nearest to 0.1 shows its error at 15 digits, so
    // the text is not a plain "0.1".
    s->SetDocAngle(20);
    EXPECT_EQ(d.UndoItem(d.UndoCount() - 1)->Value(), "0.100000001490116");

    // As with EndUpdate, the counter has already dropped to -1 when the error is thrown.
    EXPECT_EQ(Message([&] { d.EndUndo(); }), "EndUndo called more often than BeginUndo");
    EXPECT_EQ(d.UndoNestCount(), -1);
}

TEST(DocumentUndoRecording, SizeBoundDropsTheOldestAndDisabledRecordsNothing)
{
    TdtpDocument d;
    d.ShapeAdd(NewShape());
    TdtpShape* s = d.Shapes(0);
    d.UndoClear();
    // Three such commands, 9 Mi characters, fit within the bound. The fourth makes 12 Mi, so the
    // oldest, P0, goes and P1 becomes item 0.
    QString big(3 * 1024 * 1024, QChar('x')); // 3 Mi characters per command
    for (int i = 0; i < 4; ++i)
        s->AddUndoCommand(cmdSetProp, QStringLiteral("P%1").arg(i), big);
    EXPECT_EQ(d.UndoCount(), 3);
    EXPECT_LE(d.UndoSize(), MaxUndoSize);
    EXPECT_EQ(d.UndoItem(0)->Prop(), "P1");
    // 11 Mi characters exceed the bound on their own. Everything older is dropped, but the newest
    // step is kept so that the last change can still be undone.
    QString huge(11 * 1024 * 1024, QChar('y'));
    s->AddUndoCommand(cmdSetProp, "Huge", huge);
    ASSERT_EQ(d.UndoCount(), 1) << "a command above the bound stays, alone: the newest step";
    EXPECT_EQ(d.UndoItem(0)->Prop(), "Huge");
    // The running total must match what is left, so it has to shrink with each dropped command.
    EXPECT_EQ(d.UndoSize(), d.UndoItem(0)->Size());
    s->AddUndoCommand(cmdSetProp, "Next", QStringLiteral("1"));
    ASSERT_EQ(d.UndoCount(), 1) << "the next step pushes it out";
    EXPECT_EQ(d.UndoItem(0)->Prop(), "Next");
    d.UndoClear();

    // Recording can be stopped in two ways, the DisableUndo and EnableUndo pair and the
    // UndoEnabled property. Each is tried alone, with a new alpha each time so that there is a
    // real change to record.
    d.DisableUndo();
    s->SetMasterAlpha(7);
    EXPECT_EQ(d.UndoCount(), 0);
    d.EnableUndo();
    d.SetUndoEnabled(false);
    s->SetMasterAlpha(8);
    EXPECT_EQ(d.UndoCount(), 0);
    d.SetUndoEnabled(true);
    s->SetMasterAlpha(9);
    EXPECT_EQ(d.UndoCount(), 1);
}

// A file a resource names but that is missing: the host's handler decides, else the user is
// asked (a Yes/No warning naming the file) and may pick a picture with the raster formats'
// filter.
TEST(DocumentServices, LocateFilenameAsksTheHostOrTheUser)
{
    // Needed first: the dialog's filter is built from the registered formats, and the test looks
    // for *.png in it.
    RegisterRasterFormats();
    TdtpDocument d;
    QStringList warnings;
    QString filterSeen, initialSeen;
    bool answer = false;
    QString chosen;
    // Both handlers are set globally and capture locals by reference, so they must be removed
    // before this test returns.
    SetConfirmWarningHandler([&](const QString& m) {
        warnings << m;
        return answer;
    });
    SetOpenPictureHandler([&](const QString& filter, const QString& initial) {
        filterSeen = filter;
        initialSeen = initial;
        return chosen;
    });
    struct Row
    {
        const char* name;
        bool yes;
        const char* picked;
        const char* expected;
        int dialogs;
    };
    const Row rows[] = {
        {"No keeps the name", false, "/pictures/new.png", "C:\\Cards\\logo.png", 0},
        {"Yes and a file", true, "/pictures/new.png", "/pictures/new.png", 1},
        {"Yes and cancel", true, "", "C:\\Cards\\logo.png", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        warnings.clear();
        // Cleared for each row, because an empty string is how the test sees that no dialog was
        // opened.
        initialSeen.clear();
        answer = r.yes;
        chosen = QString::fromLatin1(r.picked);
        // A Windows path on whatever system runs the test: the warning must show just logo.png,
        // the part after the last backslash.
        QString name = QStringLiteral("C:\\Cards\\logo.png");
        // The name is passed by reference and is both input and result. It is replaced when a file
        // was picked, and left as it was after No or Cancel.
        d.LocateFilename(nullptr, name);
        EXPECT_EQ(name, QString::fromLatin1(r.expected));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings[0], QStringLiteral("The original file logo.png could not be located on "
                                              "disk. Do you want to try and find it yourself?"));
        // A dialog that does open must also be given a start name.
        EXPECT_EQ(initialSeen.isEmpty(), r.dialogs == 0);
        if (r.dialogs) {
            EXPECT_TRUE(filterSeen.contains("*.png", Qt::CaseInsensitive));
        }
    }
    // The host's handler goes first; nobody is asked.
    int sender = 0;
    d.OnLocateFilename = [&](void* s, QString& n) {
        EXPECT_EQ(s, &sender);
        n = QStringLiteral("/found/logo.png");
    };
    warnings.clear();
    QString name = QStringLiteral("logo.png");
    d.LocateFilename(&sender, name);
    EXPECT_EQ(name, QStringLiteral("/found/logo.png"));
    EXPECT_TRUE(warnings.isEmpty());
    SetConfirmWarningHandler(nullptr);
    SetOpenPictureHandler(nullptr);
    // Without any handler nothing changes.
    d.OnLocateFilename = nullptr;
    d.LocateFilename(nullptr, name);
    EXPECT_EQ(name, QStringLiteral("/found/logo.png"));
}

TEST(DocumentServices, DrawQualityIndicatorForwardsToTheHost)
{
    TdtpDocument d;
    TRect rect{1, 2, 3, 4};
    bool drawn = false;
    // With no handler attached the flag stays false, so the caller can tell that nothing was
    // drawn.
    d.DrawQualityIndicator(nullptr, nullptr, rect, 2, drawn);
    EXPECT_FALSE(drawn);
    int sender = 0;
    d.OnDrawQualityIndicator = [&](void* s, QPainter* c, TRect& r, int32_t q, bool& done) {
        EXPECT_EQ(s, &sender);
        EXPECT_EQ(c, nullptr);
        // The rectangle and the flag are passed by reference, so the host's changes reach the
        // caller: Right goes from 3 to 3 + 2 = 5.
        r.Right += q;
        done = true;
    };
    d.DrawQualityIndicator(&sender, nullptr, rect, 2, drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(rect.Right, 5);
}
