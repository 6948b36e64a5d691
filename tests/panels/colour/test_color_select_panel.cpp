// The colour-select button and the colour panel: the swatch picture, OnChange after OK only
// (also on the same colour), the panel's change events on every colour set and only a re-raise
// from inside its own event, its hex edit, a replaced hex handler, and the palette the panel's
// dialog starts with.
#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/ColorSelect.h"
#include "panels/colour/HSVBoxEx.h"
#include "panels/colour/PaletteFile.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace plakora;

namespace {

// Answers every colour dialog: OK with Answer, or Cancel when Ok is false.
struct TAnswer
{
    TAnswer()
        : old(SetColorDialogHook([this](QWidget*, TColor Initial, TColor& Chosen) {
              ++runs;
              shown = Initial;
              if (!Ok) return false;
              Chosen = Answer;
              return true;
          }))
    {
    }
    ~TAnswer() { SetColorDialogHook(old); }
    TColorDialogHook old;
    TColor Answer = 0;
    bool Ok = true;
    int runs = 0;
    TColor shown = -1;
};

} // namespace

TEST(ColorSelect, SwatchHasTransparentCornersAndTheColourInside)
{
    TsColorSelect b;
    b.SetImgWidth(20);
    b.SetImgHeight(10);
    b.SetColorValue(0x0080FF); // orange
    const QImage& g = b.Glyph();
    ASSERT_EQ(g.size(), QSize(20, 10));
    for (QPoint p : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 9), QPoint(19, 9)})
        EXPECT_EQ(qAlpha(g.pixel(p)), 0) << p.x() << "," << p.y();
    EXPECT_EQ(g.pixel(10, 5), qRgb(255, 128, 0));
    EXPECT_EQ(g.pixel(1, 0), qRgb(255, 128, 0));
    // The same value again makes no new picture; a width of 0 leaves the picture as it was.
    const qint64 key = g.cacheKey();
    b.SetColorValue(0x0080FF);
    EXPECT_EQ(b.Glyph().cacheKey(), key);
    b.SetImgWidth(0);
    EXPECT_EQ(b.Glyph().cacheKey(), key);
    b.SetImgWidth(20);
    // A system colour is drawn in its present RGB.
    b.SetColorValue(clBtnFace);
    const auto rgb = uint32_t(ColorToRGB(clBtnFace));
    EXPECT_EQ(b.Glyph().pixel(10, 5) & 0xFFFFFF, (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);
}

TEST(ColorSelect, OnChangeFollowsEveryOkAndNoCancel)
{
    TAnswer answer;
    TsColorSelectEx b;
    b.SetColorValue(0x123456);
    std::vector<TColor> changes;
    int clicks = 0;
    b.OnChange = [&](TsColorSelect* s) { changes.push_back(s->ColorValue()); };
    b.OnClick = [&](TsColorSelect*) { ++clicks; };
    answer.Answer = 0x123456; // the same colour
    b.click();
    EXPECT_EQ(answer.shown, 0x123456);
    EXPECT_EQ(changes, std::vector<TColor>{0x123456});
    answer.Answer = 0x00FF00;
    b.click();
    EXPECT_EQ(b.ColorValue(), 0x00FF00);
    EXPECT_EQ(changes.size(), 2u);
    answer.Ok = false;
    b.click();
    EXPECT_EQ(b.ColorValue(), 0x00FF00);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(clicks, 3);
    // Setting the colour from code raises nothing.
    b.SetColorValue(0x111111);
    EXPECT_EQ(changes.size(), 2u);
}

TEST(ColorPanel, SetCurrentColorRaisesEveryTimeAndOnlyReRaisesFromItsOwnEvent)
{
    TsColorPanel p;
    EXPECT_EQ(p.size(), QSize(233, 95));
    std::vector<TColor> seen;
    p.OnChange = [&](TsColorPanel* s) { seen.push_back(s->Color()); };
    p.SetCurrentColor(0x0000FF);
    p.SetCurrentColor(0x0000FF);
    EXPECT_EQ(seen, (std::vector<TColor>{0x0000FF, 0x0000FF}));
    EXPECT_EQ(p.sEditHex()->text(), QStringLiteral("FF0000"));
    EXPECT_EQ(p.sColorSelect()->ColorValue(), 0x0000FF);
    EXPECT_EQ(p.ColorPanel()->Color(), 0x0000FF);
    // From inside OnChange: nothing is written, OnChange is raised again.
    int depth = 0;
    p.OnChange = [&](TsColorPanel* s) {
        seen.push_back(s->Color());
        if (++depth == 1) s->SetCurrentColor(0x00FF00);
    };
    seen.clear();
    p.SetCurrentColor(0xFF0000);
    EXPECT_EQ(seen, (std::vector<TColor>{0xFF0000, 0xFF0000}));
    EXPECT_EQ(p.Color(), 0xFF0000);
    EXPECT_EQ(p.sEditHex()->text(), QStringLiteral("0000FF"));
    EXPECT_EQ(p.SelectedColor(), clWhite);
    p.SetSelectedColor(0x123);
    EXPECT_EQ(p.SelectedColor(), clWhite);
}

TEST(ColorPanel, PartsSetTheColour)
{
    TAnswer answer;
    TsColorPanel p;
    p.show();
    std::vector<TColor> seen;
    p.OnChange = [&](TsColorPanel* s) { seen.push_back(s->Color()); };
    // Hex: six valid digits set the colour; other text changes nothing.
    p.sEditHex()->setText(QStringLiteral("00FF00"));
    EXPECT_EQ(p.Color(), 0x00FF00);
    p.sEditHex()->setText(QStringLiteral("12G456"));
    p.sEditHex()->setText(QStringLiteral("ABC"));
    EXPECT_EQ(p.Color(), 0x00FF00);
    EXPECT_EQ(seen.size(), 1u);
    // A palette cell.
    p.MainPal()->SetStrings(QStringList(40, QStringLiteral("00FFFF")));
    QTest::mouseClick(p.MainPal(), Qt::LeftButton, Qt::NoModifier,
                      p.MainPal()->CellRect(2).center());
    EXPECT_EQ(p.Color(), 0x00FFFF);
    EXPECT_EQ(p.sEditHex()->text(), QStringLiteral("FFFF00"));
    // The swatch button's dialog.
    answer.Answer = 0x808080;
    p.sColorSelect()->click();
    EXPECT_EQ(p.Color(), 0x808080);
    EXPECT_EQ(p.MainPal()->Selected(), -1); // the cell no longer matches
    // The HSV box: the colour follows, the box keeps its own coarse values.
    QTest::mouseClick(p.ColorPanel(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(p.Color(), p.ColorPanel()->Color());
    EXPECT_EQ(seen.size(), 4u);
}

TEST(ColorPanel, AReplacedHexHandlerSeesEveryColourShown)
{
    TsColorPanel p;
    QStringList hex;
    p.OnHexChange = [&](TsColorPanel* s) { hex.append(s->sEditHex()->text()); };
    p.SetCurrentColor(0x0000FF);
    p.SetCurrentColor(0x00FF00);
    EXPECT_EQ(hex, (QStringList{QStringLiteral("FF0000"), QStringLiteral("00FF00")}));
    // Typed text no longer sets the colour by itself.
    p.sEditHex()->setText(QStringLiteral("FFFFFF"));
    EXPECT_EQ(p.Color(), 0x00FF00);
    EXPECT_EQ(hex.size(), 3);
}

TEST(ColorPanel, DialogFromThePanelStartsWithThePanelsPalette)
{
    QTemporaryDir dir;
    std::vector<TColor> cells(kPaletteCells, 0x00AA00);
    ASSERT_TRUE(WritePaletteFile(dir.filePath(QStringLiteral("Mine.pal")), cells));
    const QStringList oldFolders = PaletteFolders();
    SetPaletteFolders({dir.path()});
    PanelPaletteName() = QStringLiteral("Mine");
    QStringList mainColors;
    QString lastName;
    TsColorPanel p;
    p.SetCurrentColor(0x0000FF);
    std::vector<TColor> seen;
    p.OnChange = [&](TsColorPanel* s) { seen.push_back(s->Color()); };
    // The dialog is driven through its component: the hook sees what the panel prepared.
    TsColorDialogEx reuse;
    p.ColorDialog = &reuse;
    const auto old = SetColorDialogHook([&](QWidget*, TColor, TColor& Chosen) {
        mainColors = reuse.MainColors();
        lastName = ColorDialogState().LastPaletteName;
        ColorDialogState().LastPaletteName = QStringLiteral("Other");
        Chosen = 0x00FF00;
        return true;
    });
    QTest::mouseDClick(p.sEditHex(), Qt::LeftButton);
    SetColorDialogHook(old);
    EXPECT_EQ(lastName, QStringLiteral("Mine"));
    ASSERT_EQ(mainColors.size(), kPaletteCells);
    EXPECT_EQ(PaletteWordColor(mainColors.front()), 0x00AA00);
    EXPECT_EQ((reuse.Options & cdFullOpen), 0u);
    EXPECT_EQ(p.Color(), 0x00FF00);
    // OK: the name is kept for the next panel, and OnChange came twice.
    EXPECT_EQ(PanelPaletteName(), QStringLiteral("Other"));
    EXPECT_EQ(seen, (std::vector<TColor>{0x00FF00, 0x00FF00}));
    PanelPaletteName().clear();
    ColorDialogState() = TColorDialogState();
    SetPaletteFolders(oldFolders);
}

TEST(ColorPanel, HexEditHoldsASixDigitColourInAnyFont)
{
    const QFont appFont = QApplication::font();
    for (const int points : {0, 9, 14}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont f = appFont;
            f.setPointSize(points);
            QApplication::setFont(f);
        }
        TsColorPanel p;
        QLineEdit* hex = p.sEditHex();
        // The text area inside the frame and margins is as wide as "#RRGGBB".
        const int need = hex->fontMetrics().horizontalAdvance(QStringLiteral("#RRGGBB"));
        QStyleOptionFrame opt;
        opt.initFrom(hex);
        const QRect inner = hex->style()->subElementRect(QStyle::SE_LineEditContents, &opt, hex);
        EXPECT_GE(inner.width() - 4, need);
        // Label, edit and eyedropper side by side inside the panel, none over another.
        const QRect label = p.HexLabel()->geometry();
        const QRect pick = p.sSpeedButton1()->geometry();
        EXPECT_LT(label.right(), hex->geometry().left());
        EXPECT_LT(hex->geometry().right(), pick.left());
        EXPECT_TRUE(p.rect().contains(pick));
        EXPECT_GE(label.width(), QFontMetrics(p.HexLabel()->font()).horizontalAdvance("Hex"));
        EXPECT_FALSE(p.sSpeedButton1()->icon().isNull());
    }
    QApplication::setFont(appFont);
}
