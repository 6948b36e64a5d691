// The slot map: sheet and slots drawn where the layout puts them, in the state colours, and
// clicks that toggle a slot or ask for another document.
#include "output/SlotMap.h"

#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// A4 portrait, 90 x 50 cards with 5 mm gaps: 2 x 5 slots with white sheet between them.
TSheetLayout GappedA4()
{
    TSheetLayoutInput in;
    in.paperName = "A4";
    in.mLeft = 10 * 36000;
    in.mTop = 12 * 36000;
    in.gapX = 5 * 36000;
    in.gapY = 5 * 36000;
    in.pageWidthMm = 90;
    in.pageHeightMm = 50;
    return ComputeSheetLayout(in);
}

QColor PixelAt(TSlotMap& m, const QPoint& p)
{
    return m.grab().toImage().pixelColor(p);
}

struct MapFixture : testing::Test
{
    TSlotMap map;
    void SetUp() override
    {
        map.resize(160, 180);
        map.SetSheetLayout(GappedA4());
    }
};

} // namespace

TEST_F(MapFixture, DrawsSheetAndSlotsCentred)
{
    ASSERT_EQ(map.SlotCount(), 10);
    EXPECT_EQ(map.sizeHint(), QSize(99, 140));
    // Centred: (160 - 99) / 2 = 30.5 rounds to 30 (even), (180 - 140) / 2 = 20.
    EXPECT_EQ(map.SheetRect(), QRect(30, 20, 99, 140));
    // Slot 1 at 10 / 2.12 = 4.7 -> 5, 12 / 2.12 = 5.7 -> 6, 90 / 2.12 = 42.5 -> 42 wide.
    EXPECT_EQ(map.SlotRect(1), QRect(35, 26, 42, 24));
    EXPECT_EQ(map.SlotRect(2).left(), 30 + 50); // 105 / 2.12 = 49.53
    const QImage img = map.grab().toImage();
    for (int32_t k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        const QRect r = map.SlotRect(k);
        EXPECT_EQ(img.pixelColor(r.center()), TSlotMap::EnabledColor);
        EXPECT_EQ(img.pixelColor(r.topLeft()), TSlotMap::OutlineColor);
        EXPECT_EQ(img.pixelColor(r.bottomRight()), TSlotMap::OutlineColor);
    }
    // Between slot 1 and slot 3 lies white sheet; the sheet has its own outline.
    const QRect s1 = map.SlotRect(1), s3 = map.SlotRect(3);
    EXPECT_EQ(img.pixelColor(s1.center().x(), (s1.bottom() + s3.top()) / 2 + 1),
              TSlotMap::SheetColor);
    EXPECT_EQ(img.pixelColor(map.SheetRect().topLeft()), TSlotMap::OutlineColor);
    EXPECT_EQ(img.pixelColor(map.SheetRect().right() - 2, map.SheetRect().bottom() - 2),
              TSlotMap::SheetColor);
    EXPECT_EQ(map.toolTip(), "Click to enable or disable printing of individual card");
}

TEST_F(MapFixture, LeftClickTogglesRightClickAsks)
{
    std::vector<std::pair<int32_t, bool>> toggled;
    std::vector<int32_t> asked;
    map.OnSlotToggled = [&](int32_t k, bool on) { toggled.emplace_back(k, on); };
    map.OnSlotContextClick = [&](int32_t k) { asked.push_back(k); };
    const QPoint c3 = map.SlotRect(3).center();

    QTest::mouseClick(&map, Qt::LeftButton, {}, c3);
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0], std::make_pair(3, false));
    EXPECT_FALSE(map.SlotEnabled(3));
    EXPECT_EQ(PixelAt(map, c3), TSlotMap::DisabledColor);
    EXPECT_EQ(PixelAt(map, map.SlotRect(4).center()), TSlotMap::EnabledColor);

    QTest::mouseClick(&map, Qt::MiddleButton, {}, c3); // any button but the right one
    EXPECT_EQ(toggled.back(), std::make_pair(3, true));
    EXPECT_EQ(PixelAt(map, c3), TSlotMap::EnabledColor);

    QTest::mouseClick(&map, Qt::RightButton, {}, map.SlotRect(7).center());
    EXPECT_EQ(asked, std::vector<int32_t>{7});
    EXPECT_TRUE(map.SlotEnabled(7));
    EXPECT_EQ(toggled.size(), 2u);

    // Off the slots (the gap, outside the sheet) nothing happens.
    const QRect s1 = map.SlotRect(1);
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(s1.center().x(), s1.bottom() + 2));
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(toggled.size(), 2u);
    EXPECT_EQ(asked.size(), 1u);
}

TEST(SlotMap, StatesOverlapAndRefusedLayouts)
{
    TSlotMap map;
    map.resize(120, 150);
    std::vector<bool> enabled(10, true);
    enabled[4] = false;
    map.SetSheetLayout(GappedA4(), enabled);
    EXPECT_FALSE(map.SlotEnabled(5));
    EXPECT_EQ(PixelAt(map, map.SlotRect(5).center()), TSlotMap::DisabledColor);
    EXPECT_FALSE(map.SlotEnabled(0));
    EXPECT_FALSE(map.SlotEnabled(11));

    // Three cards asked where two fit: the third overlaps the second and lies on top of it;
    // its part beyond the sheet is neither drawn nor clickable.
    TSheetLayoutInput in;
    in.paperName = "A4";
    in.numAcross = 3;
    in.numDown = 1;
    in.mLeft = 10 * 36000;
    in.gapX = -20 * 36000;
    in.pageWidthMm = 90;
    in.pageHeightMm = 50;
    map.SetSheetLayout(ComputeSheetLayout(in));
    ASSERT_EQ(map.SlotCount(), 3);
    const QRect s2 = map.SlotRect(2), s3 = map.SlotRect(3);
    ASSERT_TRUE(s2.intersects(s3));
    const QPoint both((s3.left() + s2.right()) / 2, s2.center().y());
    EXPECT_EQ(map.SlotAt(both), 3);
    ASSERT_GT(s3.right(), map.SheetRect().right());
    EXPECT_EQ(map.SlotAt(QPoint(map.SheetRect().right() + 1, s3.center().y())), 0);

    // A refused layout shows an empty map.
    in.pageWidthMm = 0;
    map.SetSheetLayout(ComputeSheetLayout(in));
    EXPECT_EQ(map.SlotCount(), 0);
    EXPECT_EQ(map.SlotAt(QPoint(60, 75)), 0);
    EXPECT_TRUE(map.SheetRect().isEmpty());
    map.grab(); // paints nothing, does not crash
}
