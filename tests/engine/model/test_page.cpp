// Pages: effective values, the default-page switch, grid snapping and names.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace plakora;

// A page without a document has to answer from its own fields and from fixed fallbacks, with no
// owner to ask.
TEST(Page, ConstructorDefaultsAndLoneBehaviour)
{
    TdtpPage p;
    EXPECT_EQ(p.PageWidth(), 210.0f);
    EXPECT_EQ(p.PageHeight(), 297.0f);
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_TRUE(p.IsDefaultPage());
    EXPECT_EQ(p.MarginLeft(), 10.0f);
    EXPECT_EQ(p.GridSize(), 5.0f);
    EXPECT_EQ(p.GridColor(), 0xFFFFC0u);
    EXPECT_EQ(p.PageColor(), 0xFFFFFFu);
    EXPECT_EQ(p.SelectedGuideIndex(), -1);
    // Without a document.
    EXPECT_EQ(p.PageIndex(), -1);
    // The name is built from PageIndex plus one; the index -1 of a lone page gives 0, and the
    // first page in a document gives 1.
    EXPECT_EQ(p.Name(), "Page 0");
    EXPECT_EQ(p.HelperMethod(), hmNone);
    EXPECT_FALSE(p.ShowMargins());
    EXPECT_EQ(p.ViewStyle(), vsNormal);
    // A lone page keeps IsDefaultPage; its setters store the own fields.
    p.SetMarginTop(4);
    EXPECT_TRUE(p.IsDefaultPage());
    EXPECT_EQ(p.MarginTop(), 4.0f);
}

TEST(Page, DefaultPageFollowsTheDocumentUntilAValueChanges)
{
    TdtpDocument d;
    TdtpPage* p = d.CurrentPage();
    d.SetDefaultMarginLeft(12);
    d.SetDefaultGridColor(0x123456);
    d.SetDefaultPageColor(0xABCDEF);
    EXPECT_EQ(p->MarginLeft(), 12.0f);
    EXPECT_EQ(p->GridColor(), 0x123456u);
    EXPECT_EQ(p->PageColor(), 0xABCDEFu);

    int changes = 0;
    p->OnChange = [&](TdtpShape*) { ++changes; };
    // The setter compares with the effective value, which comes from the document here. Without
    // that check, setting 12 would cut the page off from the defaults for nothing.
    p->SetMarginLeft(12); // the effective value already: nothing
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(p->IsDefaultPage());

    // The first real change makes the page its own: the defaults in force are copied into its
    // fields and the new value is stored, with a single OnChange for the whole switch.
    p->SetMarginTop(3);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(p->IsDefaultPage());
    EXPECT_EQ(p->MarginTop(), 3.0f);
    // The other values were copied from the defaults and stay.
    EXPECT_EQ(p->MarginLeft(), 12.0f);
    EXPECT_EQ(p->GridColor(), 0x123456u);
    d.SetDefaultMarginLeft(20);
    EXPECT_EQ(p->MarginLeft(), 12.0f) << "an own page no longer follows";
    // The rectangle is in page coordinates: the top is the margin itself, the right is the page
    // width less the right margin.
    EXPECT_EQ(p->MarginRect().Top, 3.0f);
    EXPECT_EQ(p->MarginRect().Right, 210.0f - 10.0f);

    // Back to a default page: the size follows the document's defaults.
    p->SetPageWidth(50);
    d.SetDefaultPageWidth(90);
    EXPECT_EQ(p->PageWidth(), 50.0f);
    // Returning to the defaults gives up the page's own values: width 50 gives way to 90 and
    // margin 12 to 20.
    p->SetIsDefaultPage(true);
    EXPECT_EQ(p->PageWidth(), 90.0f);
    EXPECT_EQ(p->MarginLeft(), 20.0f);
}

// The value is divided by the grid, rounded and multiplied back. Ties go to the even multiple:
// 12.5 / 5 = 2.5 gives 2 and so 10, while 17.5 / 5 = 3.5 gives 4 and so 20. A grid of zero or less
// leaves the point alone.
TEST(Page, AdjustToGridRoundsHalvesToEven)
{
    TdtpPage p;
    struct Case
    {
        float grid, x, y, ex, ey;
    } cases[] = {
        {5, 12.5f, 7.4f, 10, 5}, {5, 17.5f, 2.6f, 20, 5},     {5, -12.5f, -2.4f, -10, 0},
        {2, 3.1f, 4.9f, 4, 4},   {0, 3.3f, 4.4f, 3.3f, 4.4f}, {-1, 3.3f, 4.4f, 3.3f, 4.4f},
    };
    for (const auto& c : cases) {
        p.SetGridSize(c.grid);
        TFloatPoint r = p.AdjustToGrid({c.x, c.y});
        EXPECT_FLOAT_EQ(r.X, c.ex) << c.grid << " " << c.x;
        EXPECT_FLOAT_EQ(r.Y, c.ey) << c.grid << " " << c.y;
    }
}

TEST(Page, ChildSnapsThroughItsPageGrid)
{
    TdtpDocument d;
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(10, 10, 20, 20);
    // The raw pointer is taken before the move, which leaves s empty.
    TdtpShape* shape = s.get();
    d.ShapeAdd(std::move(s));
    // (1.4, 2.6) in shape space is (11.4, 12.6) on the page, snapping to (10, 15).
    TFloatPoint r = shape->AdjustToGrid({1.4f, 2.6f});
    // The snapped page point is returned in shape space, so the shape's origin is taken off again:
    // 10 - 10 and 15 - 10.
    EXPECT_FLOAT_EQ(r.X, 0.0f);
    EXPECT_FLOAT_EQ(r.Y, 5.0f);
}

TEST(Page, NamesAndThumbnailFlag)
{
    TdtpDocument d;
    d.PageAdd(nullptr);
    EXPECT_EQ(d.Pages(0)->Name(), "Page 1");
    EXPECT_EQ(d.Pages(1)->Name(), "Page 2");
    d.Pages(1)->SetName("Back");
    EXPECT_EQ(d.Pages(1)->Name(), "Back");
    EXPECT_EQ(d.Pages(1)->PageIndex(), 1);

    TdtpPage* p = d.Pages(0);
    p->SetIsThumbnailModified(false);
    // Both flags are cleared first, so the thumbnail flag can only come from marking the page
    // modified again.
    p->SetModified(false);
    p->SetModified(true);
    EXPECT_TRUE(p->IsThumbnailModified());
}

TEST(Page, PaperSizeTable)
{
    // The entries are read by position, so their order matters. The size is asserted first because
    // the indices below would otherwise run past the end.
    ASSERT_EQ(PaperSizeInfo.size(), 9u);
    EXPECT_STREQ(PaperSizeInfo[1].Name, "A4");
    EXPECT_EQ(PaperSizeInfo[1].Width, 210.0f);
    EXPECT_STREQ(PaperSizeInfo[3].Name, "Letter");
    EXPECT_FLOAT_EQ(PaperSizeInfo[3].Height, 279.4f);
    EXPECT_STREQ(PaperSizeInfo[7].Name, "SinglePK");
    EXPECT_EQ(PaperSizeInfo[7].Width, 91.0f);
    EXPECT_EQ(PaperSizeInfo[7].Height, 55.0f);
    EXPECT_STREQ(PaperSizeInfo[8].Name, "Custom");
}

TEST(Page, AdjustLeftTopMovesSilently)
{
    TdtpDocument d;
    TdtpPage* p = d.CurrentPage();
    d.SetModified(false);
    int changes = 0;
    p->OnChange = [&](TdtpShape*) { ++changes; };
    // Placing the page on the board is layout, not an edit: the position changes, but there is no
    // event, no modified flag and no undo item.
    p->AdjustLeftTop(0.85f, 0.85f);
    EXPECT_EQ(p->DocLeft(), 0.85f);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(d.UndoCount(), 0);
}
