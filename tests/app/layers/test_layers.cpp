// The layers list: the eliding rule, the rows of a page (captions by class, the background,
// texts, a zero-size shape that is not a line made 1 x 1 mm and hidden), the list's selection
// (Shift, ranges, deleting a selected row, outline colours), and the Layers page of the main window
// applying visibility, lock and move-lock, selecting shapes (never locked ones) and rebuilding
// after an undo.
#include "app/frmMain.h"
#include "app/layers/LayerRules.h"
#include "app/layers/Layers.h"

#include "app/LangMessageDlg.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// The lookup handed to LayerRows in place of the program's action texts. A name it does not know
// comes back with "?" in front, so an unmapped key shows up in the row's caption, as in
// "?acShapeAddEllipse 6".
QString Caption(const QString& Name)
{
    if (Name == "acShapeAddRectangle") return "Add Rectangle";
    if (Name == "acshapeaddbackground") return "Back ground";
    if (Name == "acShapeAddLine") return "Add Line";
    return "?" + Name;
}

// Takes the raw pointer before the unique_ptr is moved into the document, so a test can go on
// changing and checking the shape. The pointer holds only while the document keeps the shape.
template <class T> T* Add(TdtpDocument& Doc, float W, float H, const QString& Name = {})
{
    auto s = std::make_unique<T>();
    s->SetDocBounds(5, 5, W, H);
    s->SetName(Name);
    T* p = s.get();
    Doc.ShapeAdd(std::move(s));
    return p;
}

} // namespace

TEST(LayerRules, Eliding)
{
    // Ten units a character keeps the sums easy: "abcdef" is 60 wide and the three dots are 30.
    const auto width = [](const QString& s) { return int(s.size()) * 10; };
    struct Case
    {
        // A whole caption may fill the width exactly (60 in 60), but a cut one must stay below it.
        // In 59, "abc..." (60) is too wide, so "ab..." (50) is shown; in 50, "ab..." no longer
        // counts as fitting and "a..." is left. One letter and the dots are the least shown, even
        // in a width of 0.
        const char* caption;
        int width;
        const char* shown;
    } cases[] = {
        {"abcdef", 100, "abcdef"}, {"abcdef", 60, "abcdef"},   {"abcdef", 59, "ab..."},
        {"abcdef", 61, "abcdef"},  {"abcdefgh", 61, "abc..."}, {"abcdef", 50, "a..."},
        {"abcdef", 20, "a..."},    {"abcdef", 0, "a..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElideLayerCaption(c.caption, c.width, width), c.shown)
            << c.caption << " " << c.width;
}

TEST(LayerRules, RowsOfAPageHideShapesOfNoSize)
{
    InitializeEngine();
    TdtpDocument doc;
    doc.SetDefaultPageWidth(90);
    doc.SetDefaultPageHeight(50);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    auto* bg = Add<TdtpRectangleShape>(doc, 90, 50, "tlo");
    // Being unselectable is what the row reports as Locked.
    bg->SetAllowSelect(false);
    auto* t1 = Add<TdtpPolygonText>(doc, 30, 8);
    t1->SetText("Jan Kowalski");
    Add<TdtpPolygonText>(doc, 30, 8)->SetText("Łódź");
    auto* rect = Add<TdtpRectangleShape>(doc, 10, 10);
    // Being unmovable is what the row reports as Outlined, apart from Locked.
    rect->SetAllowMove(false);
    rect->SetSelected(true);
    // Only the height is zero, yet both sides are expected to become 1, so the width of 10 is
    // given up too.
    auto* flat = Add<TdtpRectangleShape>(doc, 10, 0);
    auto* line = Add<TdtpLineShape>(doc, 10, 0);
    line->SetFillColor(0x00FF00);
    Add<TdtpEllipseShape>(doc, 10, 10)->SetVisible(false);

    // This call also changes the page: it resizes and hides the flat shape, which is why the
    // shapes are checked again after the rows.
    const std::vector<TLayerRow> rows = LayerRows(*doc.CurrentPage(), Caption);
    ASSERT_EQ(rows.size(), 7u);
    // The number after a caption is the shape's index on the page, counting from 0 and including
    // the shapes whose own captions have no number. The first plain rectangle is therefore 3,
    // after the background and two texts.
    const char* captions[] = {"Back ground",         "Jan Kowalski",    "Łódź",
                              "Add Rectangle 3",     "Add Rectangle 4", "Add Line 5",
                              "?acShapeAddEllipse 6"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Caption, QString::fromUtf8(captions[i])) << i;
    EXPECT_TRUE(rows[0].Locked);
    EXPECT_EQ(rows[1].Icon, liText);
    EXPECT_TRUE(rows[3].Outlined);
    EXPECT_TRUE(rows[3].Selected);
    EXPECT_EQ(rows[3].Icon, liRender);
    // The flat rectangle gets the placeholder icon, where the rectangle with a size gets a
    // rendered one.
    EXPECT_EQ(rows[4].Icon, liPlaceholder);
    EXPECT_EQ(rows[5].Icon, liLineColour);
    EXPECT_EQ(rows[5].LineColour, 0x00FF00u);
    EXPECT_FALSE(rows[6].Visibility);
    // The shape of no height (not a line) becomes 1 x 1 mm and hidden, and its row shows it
    // hidden; the line of no height stays as it is.
    EXPECT_FLOAT_EQ(flat->DocWidth(), 1);
    EXPECT_FLOAT_EQ(flat->DocHeight(), 1);
    EXPECT_FALSE(flat->Visible());
    EXPECT_FALSE(rows[4].Visibility);
    EXPECT_FLOAT_EQ(line->DocWidth(), 10);
    EXPECT_EQ(line->DocHeight(), 0);
    EXPECT_TRUE(line->Visible());
    EXPECT_TRUE(rows[5].Visibility);
}

TEST(LayersList, SelectionShiftRangesAndOutlineColours)
{
    TLayers list;
    int fired = 0;
    list.OnSelectionChanged = [&] { ++fired; };
    for (int i = 0; i < 10; ++i) {
        auto* r = new TLayerNode();
        r->SetCaption(QString::number(i));
        list.Add(r);
    }
    EXPECT_EQ(list.Items(0)->OutlineColor(), 0x00FF00u);
    EXPECT_EQ(list.Items(1)->OutlineColor(), 0xCC3399u);
    EXPECT_EQ(list.Items(7)->OutlineColor(), 0x0000FFu);
    EXPECT_EQ(list.ItemIndex(), -1);
    // One digit for each row, row 0 leftmost, so a whole selection is compared at once.
    const auto selected = [&] {
        QString s;
        for (int i = 0; i < list.Count(); ++i)
            s += list.Items(i)->Selected() ? '1' : '0';
        return s;
    };
    list.Items(2)->RowMouseDown(false);
    EXPECT_EQ(selected(), "0010000000");
    // True stands for Shift held: the row is added to the selection, where a plain click replaces
    // it.
    list.Items(5)->RowMouseDown(true);
    EXPECT_EQ(selected(), "0010010000");
    list.Items(2)->RowMouseDown(true);
    EXPECT_EQ(selected(), "0000010000");
    // The item index follows the row last clicked, even when that click took the row out of the
    // selection.
    EXPECT_EQ(list.ItemIndex(), 2);
    list.Items(7)->RowMouseDown(false);
    EXPECT_EQ(selected(), "0000000100");
    // The range runs from the last selected row, 7, back to 4 with both ends included.
    // LastSelected stays at 7, so the next range starts from there again.
    list.MultiSelect(4);
    EXPECT_EQ(selected(), "0000111100");
    EXPECT_EQ(list.LastSelected, 7);
    // A range ending on the row it starts from clears the selection, that row included.
    list.MultiSelect(7);
    EXPECT_EQ(selected(), "0000000000");
    list.Select(3, false);
    // Counted after Select, so that only the event fired by Delete is measured.
    const int before = fired;
    list.Delete(3);
    EXPECT_EQ(fired, before + 1);
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.SelectionCount(), 0);
    // Toggles flip their state and fire their own event.
    int vis = 0, lock = 0, outline = 0;
    TLayerComponent* r = list.Items(0);
    r->OnVisibilityChanged = [&](TLayerComponent*) { ++vis; };
    r->OnLockedChanged = [&](TLayerComponent*) { ++lock; };
    r->OnOutlinedChanged = [&](TLayerComponent*) { ++outline; };
    r->VisibleDotClick();
    r->LockDotClick();
    r->OutlineRectClick();
    // One each shows that no click fired another toggle's event.
    EXPECT_EQ(std::tie(vis, lock, outline), std::make_tuple(1, 1, 1));
    EXPECT_FALSE(r->Visibility());
    EXPECT_TRUE(r->Locked());
    EXPECT_TRUE(r->Outlined());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// A real main window whose folders lie inside a temporary directory, so a run does not touch the
// user's own files.
struct MainLayers : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        QDir().mkpath(dir.filePath("content"));
        folders = TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                         dir.filePath("Documents"));
        // Messages are answered with OK at once, as a modal dialog would stop the test. The former
        // handler is kept for TearDown.
        old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
    }
    void TearDown() override
    {
        // The order matters: the document is reached through the window, so it is marked
        // unmodified first, and the handler is put back last so that a message raised while the
        // window goes is still answered.
        w->Document()->SetModified(false);
        w.reset();
        SetMessageDialogHandler(old);
    }
    QTemporaryDir dir;
    TAppFolders folders;
    TMessageDialogHandler old;
    std::unique_ptr<TfrmMain> w;
};

TEST_F(MainLayers, TogglesSelectionAndRebuildsFollowTheShapes)
{
    TdtpDocument& doc = *w->Document();
    doc.ClearSelection();
    // Index 0 is deleted each time because the remaining shapes move down.
    while (doc.ShapeCount() > 0)
        doc.ShapeDelete(0);
    auto* bg = Add<TdtpRectangleShape>(doc, 90, 50, "tlo");
    bg->SetAllowEdit(false);
    auto* text = Add<TdtpPolygonText>(doc, 30, 8);
    text->SetText("Ala");
    auto* rect = Add<TdtpRectangleShape>(doc, 10, 10);
    // The page is opened only after the shapes are added, and the list is expected to hold them
    // from then on.
    w->EditTabs()->setCurrentWidget(w->LayersPage());
    TLayers& list = *w->LayersList();
    ASSERT_EQ(list.Count(), 3);
    // The action's text carries a mnemonic mark, which the row's caption leaves out.
    EXPECT_EQ(list.Items(0)->Caption(), w->Action("acshapeaddbackground")->text().remove('&'));
    EXPECT_EQ(list.Items(1)->Caption(), "Ala");
    EXPECT_EQ(list.Items(2)->Caption(), "Add Rectangle 2");
    EXPECT_FALSE(list.Items(2)->Icon().isNull());

    list.Items(2)->LockDotClick();
    EXPECT_FALSE(rect->AllowSelect());
    EXPECT_FALSE(rect->AllowEdit());
    EXPECT_FALSE(rect->AllowDelete());
    // A locked shape's row does not select it.
    list.Items(2)->RowMouseDown(false);
    EXPECT_FALSE(rect->Selected());
    list.Items(2)->LockDotClick();
    EXPECT_TRUE(rect->AllowSelect() && rect->AllowEdit() && rect->AllowDelete());
    // The background unlocked: selectable and deletable, not editable in place.
    list.Items(0)->LockDotClick();
    // The first click locked the background and this one unlocks it. Unlike the rectangle above,
    // it does not get AllowEdit back.
    list.Items(0)->LockDotClick();
    EXPECT_TRUE(bg->AllowSelect());
    EXPECT_TRUE(bg->AllowDelete());
    EXPECT_FALSE(bg->AllowEdit());

    // The move-lock takes away moving, resizing and turning together.
    list.Items(1)->OutlineRectClick();
    EXPECT_FALSE(text->AllowMove());
    EXPECT_FALSE(text->AllowResize());
    EXPECT_FALSE(text->AllowRotate());
    list.Items(1)->OutlineRectClick();
    EXPECT_TRUE(text->AllowMove());
    list.Items(2)->VisibleDotClick();
    EXPECT_FALSE(rect->Visible());
    list.Items(2)->VisibleDotClick();
    EXPECT_TRUE(rect->Visible());

    list.Items(2)->RowMouseDown(false);
    EXPECT_TRUE(rect->Selected());
    list.Items(1)->RowMouseDown(true);
    EXPECT_TRUE(text->Selected() && rect->Selected());
    // Shift on a selected row takes out that shape alone; the text stays selected.
    list.Items(2)->RowMouseDown(true);
    EXPECT_FALSE(rect->Selected());
    EXPECT_TRUE(text->Selected());

    // A shape removed behind the list's back: a toggle rebuilds instead of acting on another.
    doc.SetFocusedShape(text);
    // Index 2 is the rectangle, so rect dangles from here on and must not be used.
    doc.ShapeDelete(2);
    ASSERT_EQ(w->EditTabs()->currentWidget(), w->LayersPage());
    // Pending events run first, so that a rebuild queued by the deletion is done before the list
    // is read. Rows are fetched anew afterwards, not kept across it.
    QApplication::processEvents();
    EXPECT_EQ(list.Count(), 2);
    list.Items(1)->VisibleDotClick();
    EXPECT_FALSE(text->Visible());
}

// Opening the Layers page hides a shape of no size (not a line) as 1 x 1 mm; the row shows it
// hidden, a click on its eye shows it again, and none of it is an undo step.
TEST_F(MainLayers, OpeningThePageHidesAShapeOfNoSize)
{
    TdtpDocument& doc = *w->Document();
    doc.ClearSelection();
    while (doc.ShapeCount() > 0)
        doc.ShapeDelete(0);
    auto* flat = Add<TdtpEllipseShape>(doc, 0, 12);
    auto* line = Add<TdtpLineShape>(doc, 20, 0);
    // Undo is on before the steps are counted; otherwise an unchanged count would prove nothing
    // about opening the page.
    doc.EnableUndo();
    const int32_t undos = doc.UndoCount();
    w->EditTabs()->setCurrentWidget(w->LayersPage());
    TLayers& list = *w->LayersList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FLOAT_EQ(flat->DocWidth(), 1);
    EXPECT_FLOAT_EQ(flat->DocHeight(), 1);
    EXPECT_FALSE(flat->Visible());
    EXPECT_FALSE(list.Items(0)->Visibility());
    EXPECT_TRUE(line->Visible());
    EXPECT_EQ(line->DocHeight(), 0);
    EXPECT_TRUE(list.Items(1)->Visibility());
    EXPECT_EQ(doc.UndoCount(), undos);
    // The click reaches the shape itself, not just the row's state.
    list.Items(0)->VisibleDotClick();
    EXPECT_TRUE(flat->Visible());
}
