// The gradient builder as the user works it, offscreen: a new builder's strips, preview and
// controls; markers added, dragged (never out of the strip) and edited by mouse and by keys;
// opacities; colours through the colour service; and gradient files taken over from the
// thumbnails, a file that does not read changing nothing.
#include "panels/gradients/GradBuilder.h"

#include "engine/effects/dtpColorStops.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/model/dtpEngine.h"
#include "panels/effects/EffectServices.h"
#include "panels/gradients/GradientFile.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace plakora;

namespace {

// A TColor has red in its lowest byte and blue in its third, the reverse of the QRgb values read
// from the preview: 0x0000FF here is 0xFFFF0000 there. White and black are the same in both.
constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;

// The widget coordinate of a strip above strip position X.
QPoint Above(int32_t X)
{
    // A click here puts a marker at strip position X. The marker's Left is X + 3, so Above(197)
    // gives a Left of 200. The height of 13 lies in the row where markers are added and grabbed.
    return {X + TGradStripView::PreviewOffset - 1, 13};
}

// Replaces the colour question for as long as the object lives, so no dialog opens and the answer
// is always C, accepted. The destructor puts the former chooser back; the object therefore needs a
// name and a scope that covers the action it serves.
struct TChooseColor
{
    explicit TChooseColor(TColor C)
        : old(SetEffectColorChooser([C](TColor& c) {
              c = C;
              return true;
          }))
    {
    }
    ~TChooseColor() { SetEffectColorChooser(std::move(old)); }
    TEffectColorChooser old;
};

class GradBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine has to be ready before the builder is made. The builder is shown because the
        // tests check visibility and send it mouse and key events.
        InitializeEngine();
        b = std::make_unique<TGradBuilder>();
        b->show();
    }
    void TearDown() override { b.reset(); }
    // Reads a pixel with its alpha, by default from the middle row of the preview, which is 50
    // pixels high. X is the strip position.
    QRgb Preview(int X, int Y = 25) const { return b->ImageEnView1->Image().pixel(X, Y); }

    std::unique_ptr<TGradBuilder> b;
};

} // namespace

TEST_F(GradBuilder, ANewBuilderShowsWhiteToBlackFullyOpaque)
{
    EXPECT_EQ(b->g, (TsGradArray{{White, Black, 397, 1, 0}, {Black, Black, 0, 1, 0}}));
    EXPECT_EQ(b->ga, (TsGradArray{{Black, Black, 397, 2, 0}, {Black, Black, 0, 2, 0}}));
    // The string lists the five values of each entry of g in turn, White being 16777215. The
    // opacity strip does not appear in it.
    EXPECT_EQ(b->AsString(), "16777215;0;397;1;0;0;0;0;1;0");
    EXPECT_EQ(b->Direction(), 1);
    // The preview is 400 pixels wide but the strip ends at 397, so the columns after that repeat
    // the end colour.
    ASSERT_EQ(b->ImageEnView1->Image().size(), QSize(400, 50));
    EXPECT_EQ(Preview(0), 0xFFFFFFFFu);
    EXPECT_EQ(Preview(397), 0xFF000000u);
    EXPECT_EQ(Preview(399, 49), 0xFF000000u);
    // The first colour marker is current: its colour shows, it cannot move or go.
    EXPECT_EQ(b->LastPoint, b->a.Point(0));
    EXPECT_EQ(b->scolorsel1->Color(), White);
    EXPECT_FALSE(b->slcolor1->isEnabled());
    EXPECT_FALSE(b->sBitBtn1->isEnabled());
    EXPECT_FALSE(b->sopacity1->isEnabled());
    EXPECT_FALSE(b->sButton2->isVisible());
    EXPECT_LE(b->width(), 1280);
    EXPECT_LE(b->height(), 720);
}

TEST_F(GradBuilder, AMarkerAddedByMouseIsDraggedButNeverOutOfTheStrip)
{
    QTest::mouseClick(b->Panel2, Qt::LeftButton, {}, Above(197));
    ASSERT_EQ(b->a.Count(), 3);
    // Points 0 and 1 are the fixed ends, and a new marker is appended as point 2 although it lies
    // between them. g, on the other hand, runs in order of position.
    TGradPoint* p = b->a.Point(2);
    EXPECT_EQ(p->Left, 200);
    // The marker starts in plain white, not in the grey that the gradient has at this place.
    EXPECT_EQ(p->Color, White);
    EXPECT_EQ(b->LastPoint, p);
    EXPECT_EQ(b->slcolor1->value(), 50);
    EXPECT_TRUE(b->sBitBtn1->isEnabled());
    EXPECT_EQ(b->g.size(), 3u);
    // Despite its name, Percent is the length of a section in strip positions. The marker at 197
    // splits the strip into 197 and 200, which add up to 397.
    EXPECT_EQ(b->g[0].Percent, 197);
    EXPECT_EQ(b->g[1].Percent, 200);

    // Far out to the right, and back: the marker stops at the end and follows again.
    const QPoint at(p->Left + 3, 13);
    // The marker is grabbed 3 pixels inside its left edge. That distance has to be kept during the
    // drag, or the marker would jump at the first move.
    QTest::mousePress(b->Panel2, Qt::LeftButton, {}, at);
    QTest::mouseMove(b->Panel2, at + QPoint(900, 0));
    EXPECT_EQ(p->Left, TGradStrip::MaxLeft);
    // A marker beyond the end would make the section after it negative in length.
    for (const TsGradPie& s : b->g)
        EXPECT_GE(s.Percent, 0);
    // The position follows from where the drag began, not from the clamped place: 200 + (200 -
    // 300) = 100. Adding up moves from the stop at the end would give another result.
    QTest::mouseMove(b->Panel2, at + QPoint(200 - 300, 0));
    EXPECT_EQ(p->Left, 100);
    QTest::mouseMove(b->Panel2, at + QPoint(-2000, 0));
    EXPECT_EQ(p->Left, TGradStrip::MinLeft);
    QTest::mouseRelease(b->Panel2, Qt::LeftButton, {}, at + QPoint(-2000, 0));
    EXPECT_FALSE(b->inReposition);
    TdtpColorStopList colours, opacities;
    b->ReadStops(colours, opacities);
    // After the hardest pull to the left, the stops handed out must still lie within 0 to 1.
    for (int32_t i = 0; i < colours.Count(); ++i) {
        EXPECT_GE(colours.GetStop(i)->Position(), 0.0);
        EXPECT_LE(colours.GetStop(i)->Position(), 1.0);
    }
    // The fixed markers do not move.
    QTest::mousePress(b->Panel2, Qt::LeftButton, {}, QPoint(5, 13));
    QTest::mouseMove(b->Panel2, QPoint(150, 13));
    QTest::mouseRelease(b->Panel2, Qt::LeftButton, {}, QPoint(150, 13));
    // A Left of 3 is strip position 0, so the first marker still covers the start of the gradient.
    EXPECT_EQ(b->a.Point(0)->Left, 3);
}

TEST_F(GradBuilder, KeysMoveChooseAddAndDeleteMarkers)
{
    // The strip handles the keys itself, so it needs the focus.
    b->Panel2->setFocus();
    QTest::mouseClick(b->Panel2, Qt::LeftButton, {}, Above(100));
    TGradPoint* p = b->LastPoint;
    ASSERT_EQ(p->Left, 103);
    QTest::keyClick(b->Panel2, Qt::Key_Right);
    EXPECT_EQ(p->Left, 104);
    QTest::keyClick(b->Panel2, Qt::Key_Left, Qt::ShiftModifier);
    // An arrow key alone moves by 1 and with Shift by 10: 103, then 104, then 94. In strip
    // positions 94 is 91, the length of the first section.
    EXPECT_EQ(p->Left, 94);
    EXPECT_EQ(b->g[0].Percent, 91);
    // Insert adds one half way to the next marker, in the current one's colour.
    QTest::keyClick(b->Panel2, Qt::Key_Insert);
    ASSERT_EQ(b->a.Count(), 4);
    // The next marker to the right is the fixed end at 397, so the new one lands at (91 + 397) / 2
    // = 244 and becomes the current one.
    EXPECT_EQ(b->LastPoint->X(), (91 + 397) / 2);
    // Page Up goes to the neighbour on the left, which is the marker the new one was made from.
    QTest::keyClick(b->Panel2, Qt::Key_PageUp);
    EXPECT_EQ(b->LastPoint, p);
    QTest::keyClick(b->Panel2, Qt::Key_Delete);
    // p is deleted by now and must not be used again. The two ends and the marker at 244 are left.
    EXPECT_EQ(b->a.Count(), 3);
    // Home chooses the fixed first marker, which neither moves nor goes.
    QTest::keyClick(b->Panel2, Qt::Key_Home);
    EXPECT_EQ(b->LastPoint, b->a.Point(0));
    QTest::keyClick(b->Panel2, Qt::Key_Right);
    QTest::keyClick(b->Panel2, Qt::Key_Delete);
    EXPECT_EQ(b->a.Count(), 3);
    EXPECT_EQ(b->a.Point(0)->Left, 3);
    // Enter changes the current colour marker's colour.
    const TChooseColor red(0x0000FF);
    QTest::keyClick(b->Panel2, Qt::Key_Return);
    // A fixed marker refuses to move or go, but its colour can be changed.
    EXPECT_EQ(b->a.Point(0)->Color, 0x0000FF);
    EXPECT_EQ(Preview(0), 0xFFFF0000u);
}

TEST_F(GradBuilder, OpacityMarkersAndColoursThroughTheControls)
{
    QTest::mouseClick(b->sPanel2, Qt::LeftButton, {}, Above(200));
    ASSERT_EQ(b->ba.Count(), 3);
    TGradPoint* o = b->LastPoint;
    // Opacity is stored as an inverted grey: black is fully opaque and white fully transparent. A
    // new marker is black and so shows 100.
    EXPECT_EQ(o->Color, Black);
    EXPECT_TRUE(b->sopacity1->isEnabled());
    EXPECT_TRUE(b->slopacity1->isEnabled());
    EXPECT_FALSE(b->scolorsel1->isEnabled());
    EXPECT_EQ(b->sopacity1->value(), 100);
    b->sopacity1->setValue(50);
    // Half opacity is grey 127, or 0x7F in each channel, and the alpha is 255 - 127 = 128.
    EXPECT_EQ(o->Color, 0x7F7F7F);
    EXPECT_EQ(qAlpha(Preview(200)), 128);
    EXPECT_EQ(qAlpha(Preview(0)), 255);
    b->slopacity1->setValue(25);
    // 25 percent of the 400 positions is 100, and the marker's Left is 3 more.
    EXPECT_EQ(o->Left, 103);
    b->sBitBtn2->click();
    EXPECT_EQ(b->ba.Count(), 2);
    // Without the marker the strip runs from opaque to opaque again, so the preview has full alpha
    // at 200.
    EXPECT_EQ(qAlpha(Preview(200)), 255);

    // A double click on a colour marker and the menu's "Change color" ask for a colour; the
    // menu offers no "Delete" for a fixed marker.
    QTest::mouseClick(b->Panel2, Qt::LeftButton, {}, Above(300));
    TGradPoint* c = b->LastPoint;
    {
        // The inner scope limits the replaced chooser to this one double click.
        const TChooseColor green(0x00FF00);
        QTest::mouseDClick(b->Panel2, Qt::LeftButton, {}, QPoint(c->Left + 3, 13));
    }
    EXPECT_EQ(c->Color, 0x00FF00);
    EXPECT_EQ(b->scolorsel1->Color(), 0x00FF00);
    EXPECT_EQ(c->Left, 303) << "the double click moved nothing";
    EXPECT_EQ(Preview(300), 0xFF00FF00u);
    // The handler is told which marker the menu is for, and the menu's actions then work on that
    // marker. The first menu is hidden before the next one is opened.
    b->PopupMenu1Popup(b->a.Point(1), b->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(b->Delete1->isEnabled());
    b->PopupMenu1->hide();
    b->PopupMenu1Popup(c, b->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(b->Delete1->isEnabled());
    {
        const TChooseColor blue(0xFF0000);
        // Works on c, the marker the menu was last opened for.
        b->Changecolor1->trigger();
    }
    EXPECT_EQ(c->Color, 0xFF0000);
    b->Delete1->trigger();
    b->PopupMenu1->hide();
    EXPECT_EQ(b->a.Count(), 2);
}

TEST_F(GradBuilder, StopsInAndOutAndGradientFilesFromTheThumbnails)
{
    // What the gradient inlay hands over and takes back.
    TdtpColorStopList colours, opacities;
    colours.AddStop(0xFFFFFFFFu, 0);
    colours.AddStop(0xFF000000u, 1);
    // The opacity list is left empty, which stands for fully opaque rather than for an error.
    b->PutStops(colours, opacities);
    TdtpColorStopList c2, o2;
    b->ReadStops(c2, o2);
    ASSERT_EQ(c2.Count(), 2);
    EXPECT_EQ(c2.GetStop(0)->Color(), 0xFFFFFFFFu);
    // Positions are read out as strip position / 400, so the strip's end at 397 gives 0.9925. A
    // stop put in at 1 therefore comes back as 0.9925.
    EXPECT_DOUBLE_EQ(c2.GetStop(1)->Position(), 0.9925);
    EXPECT_EQ(o2.Count(), 2) << "the opaque opacity strip";

    QTemporaryDir dir;
    TdtpGradientEffect three;
    three.SetPaletteMethod(pmColorStops);
    // Stops take alpha, red, green and blue from the high byte down, unlike the markers' TColor
    // values.
    three.Stops().AddStop(0xFFFF0000u, 0);
    three.Stops().AddStop(0xFF00FF00u, 0.5);
    three.Stops().AddStop(0xFF0000FFu, 0.9925);
    three.StopsAlpha().AddStop(0xFF000000u, 0);
    // White in the opacity stops is transparent, so this gradient fades out towards its end.
    three.StopsAlpha().AddStop(0xFFFFFFFFu, 0.9925);
    // The leading letters fix the order of the thumbnails, since the items are picked by index
    // below.
    SaveGradientFile(three, dir.filePath(QStringLiteral("a three")));
    TdtpGradientEffect two;
    two.SetColor1(0xFF123456u);
    SaveGradientFile(two, dir.filePath(QStringLiteral("b two")));
    TdtpGradientEffect gone;
    SaveGradientFile(gone, dir.filePath(QStringLiteral("c gone")));
    // Only the gradient data is removed. The picture stays, so the list still shows three
    // thumbnails and the third one cannot be loaded.
    QFile::remove(dir.filePath(QStringLiteral("c gone.pkv")));

    TGradBuilder builder;
    QStringList errors;
    builder.OnError = [&](const QString& m) { errors << m; };
    builder.SetGradientDirs({dir.path()});
    builder.show();
    ASSERT_EQ(builder.ImageEnMGrad2->count(), 3);
    builder.ImageEnMGrad2ImageSelect(builder.ImageEnMGrad2->item(0));
    EXPECT_EQ(builder.a.Count(), 3);
    // Loading replaces the markers, so the current one has to be set anew and must not point to a
    // deleted marker.
    EXPECT_EQ(builder.LastPoint, builder.a.Point(0));
    TdtpColorStopList c3, o3;
    builder.ReadStops(c3, o3);
    ASSERT_EQ(c3.Count(), 3);
    EXPECT_EQ(c3.GetStop(1)->Color(), 0xFF00FF00u);
    // Half of the 400 positions is 200, a whole position, so 0.5 comes back without rounding. The
    // end at 0.9925 is strip position 397 and fits as well.
    EXPECT_DOUBLE_EQ(c3.GetStop(1)->Position(), 0.5);
    EXPECT_EQ(c3.GetStop(2)->Color(), 0xFF0000FFu);
    EXPECT_EQ(o3.GetStop(1)->Color(), 0xFFFFFFFFu);
    // The last columns lie past the strip's end and take its final opacity, which is none.
    EXPECT_EQ(qAlpha(builder.ImageEnView1->Image().pixel(399, 0)), 0);
    // A two-colour file shows its two colours: the inner markers go, the ends take them.
    builder.ImageEnMGrad2ImageSelect(builder.ImageEnMGrad2->item(1));
    EXPECT_EQ(builder.a.Count(), 2);
    // The effect's colours have red and blue the other way round, so they are converted before the
    // comparison.
    EXPECT_EQ(builder.a.Point(0)->Color, WinColor(0xFF123456u));
    EXPECT_EQ(builder.a.Point(1)->Color, WinColor(two.Color2()));
    EXPECT_EQ(builder.ba.Count(), 2);
    // The transparent end of the gradient loaded before must not linger: a file of two opaque
    // colours also resets the opacity strip.
    EXPECT_EQ(OpacityOfGrey(builder.ba.Point(0)->Color), 100);
    // A picture without its gradient file is reported and changes nothing.
    const QString before = builder.AsString();
    builder.ImageEnMGrad2ImageSelect(builder.ImageEnMGrad2->item(2));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("c gone.pkv")));
    // The file has to be read completely before a marker is touched, or a failed load would leave
    // a half-changed gradient.
    EXPECT_EQ(builder.AsString(), before);
    EXPECT_TRUE(builder.ControlsActive());
}

namespace {

// The palette a gradient effect makes of stops that the builder's strip holds: the strip's
// 0 .. 397 stretched back over the whole palette.
TdtpGradientPalette PaletteOfStripStops(const TdtpColorStopList& Colors,
                                        const TdtpColorStopList& Opacities)
{
    // The strip's last stop is at 0.9925, and 0.9925 * 400 / 397 = 1, so the stretched stops reach
    // the end of the palette. Without this the last entries would not match those of the effect.
    TdtpColorStopList c, o;
    for (int32_t i = 0; i < Colors.Count(); ++i)
        c.AddStop(Colors.GetStop(i)->Color(), Colors.GetStop(i)->Position() * 400 / 397);
    for (int32_t i = 0; i < Opacities.Count(); ++i)
        o.AddStop(Opacities.GetStop(i)->Color(), Opacities.GetStop(i)->Position() * 400 / 397);
    TdtpGradientPalette p{};
    // Colour and opacity are filled in separately, each from its own list, into one palette that
    // starts as zeros.
    c.FillPalette(p);
    o.FillPaletteAlpha(p);
    return p;
}

// Compares two palettes entry by entry and returns the largest difference found in a single
// channel, alpha included. The bytes are widened to signed numbers first, because an unsigned
// difference below zero would wrap round to a huge value.
int32_t LargestDifference(const TdtpGradientPalette& A, const TdtpGradientPalette& B)
{
    int32_t d = 0;
    for (size_t i = 0; i < A.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            d = std::max(
                d, std::abs(int32_t((A[i] >> shift) & 0xFF) - int32_t((B[i] >> shift) & 0xFF)));
    return d;
}

} // namespace

TEST(GradientFileStops, EveryKindOfGradientFileGivesStopsThatDrawItsPalette)
{
    struct Case
    {
        const char* Name;
        // Changes a fresh effect with default settings. An empty function therefore tests the
        // defaults, two colours running one way.
        std::function<void(TdtpGradientEffect&)> Make;
        int32_t ColourStops; // -1: not checked
        int32_t OpacityStops;
    };
    const Case cases[] = {
        {"two colours", [](TdtpGradientEffect&) {}, 2, 2},
        {"two colours there and back",
         [](TdtpGradientEffect& e) {
             // The gradient runs to the second colour and back, so a middle stop is needed: three
             // stops from two colours.
             e.SetFillMethod(2);
             e.SetColor1(0xFF2080C0u);
         },
         3, 2},
        {"two colours, the first half transparent",
         [](TdtpGradientEffect& e) { e.SetColor1(0x80FF0000u); }, 2, 2},
        {"a preset of five stops",
         [](TdtpGradientEffect& e) {
             e.SetPaletteMethod(pmPreset);
             e.SetPreset(0);
         },
         5, 2},
        {"the rainbow",
         [](TdtpGradientEffect& e) {
             e.SetPaletteMethod(pmPreset);
             e.SetPreset(GradientPresetRainbow);
         },
         -1, 2},
        {"stops run backwards",
         [](TdtpGradientEffect& e) {
             e.SetPaletteMethod(pmColorStops);
             // The same stops are read from the other end, so the one at 0.25 belongs at 0.75. The
             // list has to be turned round as well, to begin at position 0 again.
             e.SetFillMethod(1);
             e.Stops().AddStop(0xFFFF0000u, 0);
             e.Stops().AddStop(0xFF00FF00u, 0.25);
             e.Stops().AddStop(0xFF0000FFu, 1);
         },
         3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpGradientEffect e;
        c.Make(e);
        // Built here because the effect's own palette is the standard for the comparison below.
        e.BuildPalette();
        // The effect goes through the file format in memory, so whatever the bytes do not carry
        // would show up as a difference in the palette.
        const TGradientFileValues values = ReadGradientBytes(GradientFileBytes(e));
        TdtpColorStopList colours, opacities;
        GradientFileStops(values, colours, opacities);
        if (c.ColourStops >= 0) {
            EXPECT_EQ(colours.Count(), c.ColourStops);
        }
        EXPECT_EQ(opacities.Count(), c.OpacityStops);
        // Stops the case here if there are fewer than two stops, since the first and the last are
        // read next.
        ASSERT_GE(colours.Count(), 2);
        EXPECT_EQ(colours.GetStop(0)->Position(), 0);
        EXPECT_DOUBLE_EQ(colours.GetStop(colours.Count() - 1)->Position(), 0.9925);
        // The stops draw the file's palette within what the strip's 398 positions can hold of
        // its 1024 entries.
        EXPECT_LE(LargestDifference(PaletteOfStripStops(colours, opacities), e.Palette()), 8);
    }
    // A file of stops that runs forwards gives its stops as they are.
    TdtpGradientEffect stops;
    stops.SetPaletteMethod(pmColorStops);
    stops.Stops().AddStop(0xFFFF0000u, 0);
    stops.Stops().AddStop(0xFF00FF00u, 0.3);
    stops.Stops().AddStop(0xFF0000FFu, 1);
    TdtpColorStopList colours, opacities;
    GradientFileStops(ReadGradientBytes(GradientFileBytes(stops)), colours, opacities);
    ASSERT_EQ(colours.Count(), 3);
    // 0.3 comes back unchanged, not scaled to the strip's 0.9925 as in the cases above.
    EXPECT_DOUBLE_EQ(colours.GetStop(1)->Position(), 0.3);
    EXPECT_EQ(colours.GetStop(1)->Color(), 0xFF00FF00u);
    // No opacity stops were set and none are made up. The backwards gradient above had none
    // either, but got two from the conversion.
    EXPECT_EQ(opacities.Count(), 0);
}
