// The polygon, star, rounded-rectangle and line frames on real shapes: the remembered fill
// and outline that new polygons receive, the ranges the edits hold, one undo step for an edit
// of several shapes, the title, stars keeping their aspect, and the lines' blanked values and
// their own undo steps.
#include "FrameTestFixture.h"

#include "panels/colour/ColorPanel.h"
#include "panels/colour/ColorSelect.h"
#include "panels/frames/frLineShape.h"
#include "panels/frames/frRoundRectShape.h"
#include "panels/frames/frStarShape.h"

#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

using PolygonFrames = FrameTest;

// Edits real shapes through the polygon, star, rounded-rectangle and line frames and reads the
// outcome from the shapes and the undo list. TPolygonLook gathers the fill and outline values of
// one shape, so that a single condition can be put both to the edited shape and to a new one given
// the defaults. Those defaults live outside the frames and the document, and an edit in a frame
// changes them. A test selects its shapes before it builds or reloads a frame, because that is
// when the frame takes them up.
struct TPolygonLook
{
    uint32_t FillAlpha;
    bool UseFill, UseOutline;
    TColor FillColor, OutlineColor;
    float OutlineWidth;
};

TPolygonLook LookOf(const TdtpPolygonShape& s)
{
    // The values are matched to the fields by position, so this order must follow the struct's.
    // UseFill and UseOutline are both bool, and swapping them would still compile.
    return {s.FillAlpha(), s.UseFill(),      s.UseOutline(),
            s.FillColor(), s.OutlineColor(), s.OutlineWidth()};
}

// A new polygon as the insert actions make it.
TPolygonLook NewPolygonLook()
{
    // The edits are made on a rectangle and checked on an ellipse, which shows that the remembered
    // look is shared between kinds of polygon.
    TdtpEllipseShape s;
    ApplyPolygonDefaults(&s);
    return LookOf(s);
}

} // namespace

TEST_F(PolygonFrames, NewPolygonsTakeWhatWasChosenLast)
{
    // Read before the first edit, so these are the values a program starts with.
    const TPolygonLook start = NewPolygonLook();
    EXPECT_EQ(start.FillAlpha, 255u);
    EXPECT_TRUE(start.UseFill);
    EXPECT_TRUE(start.UseOutline);
    EXPECT_EQ(start.FillColor, 0xFF0000); // blue
    EXPECT_EQ(start.OutlineColor, 0);
    EXPECT_FLOAT_EQ(start.OutlineWidth, 0.5f);
    ApplyPolygonDefaults(nullptr); // nothing to do, no crash

    auto* rect = Add<TdtpRectangleShape>();
    Select({rect}, rect);
    auto f = Frame<TfrPolygonShape>();
    struct Case
    {
        const char* Name;
        std::function<void()> Edit;
        std::function<bool(const TPolygonLook&)> Holds;
    } cases[] = {
        {"fill colour",
         [&] {
             // The colour has to be set before the click, since the button takes it as the user's
             // choice.
             ChosenColor = 0x0000FF;
             f->sColorPanel2->sColorSelect()->click();
         },
         [](const TPolygonLook& l) { return l.FillColor == 0x0000FF; }},
        {"outline colour",
         [&] {
             ChosenColor = 0x00FF00;
             f->sColorPanel1->sColorSelect()->click();
         },
         [](const TPolygonLook& l) { return l.OutlineColor == 0x00FF00; }},
        {"no fill", [&] { f->chbUseFill->click(); },
         [](const TPolygonLook& l) { return !l.UseFill; }},
        {"no outline", [&] { f->chbUseOutline->click(); },
         [](const TPolygonLook& l) { return !l.UseOutline; }},
        {"fill alpha", [&] { f->trbFillAlpha->setValue(100); },
         [](const TPolygonLook& l) { return l.FillAlpha == 100; }},
        {"outline width", [&] { TypeAndPress(f->edOutlineWidth, "2.5"); },
         [](const TPolygonLook& l) { return l.OutlineWidth == 2.5f; }},
    };
    // The edits pile up on the same rectangle, and a condition looks only at its own value. The
    // alpha can therefore be set after the fill was switched off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Edit();
        EXPECT_TRUE(c.Holds(LookOf(*rect))) << "the selected shape";
        EXPECT_TRUE(c.Holds(NewPolygonLook())) << "the next new polygon";
    }
}

TEST_F(PolygonFrames, AnEditOfSeveralPolygonsIsOneUndoStepAndTheTitleNamesTheFirst)
{
    auto* rect = Add<TdtpRectangleShape>();
    auto* ellipse = Add<TdtpEllipseShape>();
    auto* line = Add<TdtpLineShape>();
    Select({rect, ellipse}, rect);
    host.RectangleCaption = QStringLiteral("Rechteck");
    auto f = Frame<TfrPolygonShape>();
    EXPECT_EQ(f->TitleLabel()->text(), "Rechteck (2)");
    ChosenColor = 0x00FFFF;
    f->sColorPanel2->sColorSelect()->click();
    EXPECT_EQ(rect->FillColor(), 0x00FFFF);
    EXPECT_EQ(ellipse->FillColor(), 0x00FFFF);
    // The list holds one entry for each of the two shapes, yet the single Undo below takes both
    // back.
    EXPECT_EQ(doc.UndoCount(), 2);
    doc.Undo();
    EXPECT_EQ(rect->FillColor(), 0xFF0000);
    EXPECT_EQ(ellipse->FillColor(), 0xFF0000);
    // One shape: the caption alone; a class without an add action: a blank.
    Select({ellipse}, ellipse);
    f->SetDocument(&doc);
    EXPECT_EQ(f->TitleLabel()->text(), "Add Ellipse");
    Select({line}, line);
    f->SetDocument(&doc);
    EXPECT_EQ(f->TitleLabel()->text(), "Add Line Shape");
    auto* free = Add<TdtpPolygonShape>();
    Select({free}, free);
    f->SetDocument(&doc);
    EXPECT_EQ(f->TitleLabel()->text(), " ");
    // Loading writes nothing back.
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(PolygonFrames, EditsHoldTheirRanges)
{
    auto* star = Add<TdtpStarShape>(5, 5, 20, 20);
    auto* round = Add<TdtpRoundRectShape>();
    // A known height, so that the refused -3 can be seen to leave it at 2.
    round->SetCornerHeight(2);
    auto* rect = Add<TdtpRectangleShape>();
    Select({star}, star);
    // A frame keeps the shape that was selected when it was built. The three frames can therefore
    // be edited side by side below, although only the rectangle is still selected.
    auto stars = Frame<TfrStarShape>();
    Select({round}, round);
    auto rounds = Frame<TfrRoundRectShape>();
    Select({rect}, rect);
    auto polygons = Frame<TfrPolygonShape>();
    // Values out of range are met in two ways. The star's edits go to the nearest end: 25 arms
    // become 20, 2 become 4, and an indent of 150 becomes 99. The other edits do not: a corner of
    // -3 changes nothing, and an outline of 12 ends as 1 and not as 10.
    struct Case
    {
        const char* Name;
        QAbstractSpinBox* Edit;
        const char* Typed;
        std::function<float()> Value;
        float Expected;
    } cases[] = {
        {"25 arms", stars->spwidth, "25", [&] { return star->StarRamiona(); }, 20},
        {"2 arms", stars->spwidth, "2", [&] { return star->StarRamiona(); }, 4},
        {"7 arms", stars->spwidth, "7", [&] { return star->StarRamiona(); }, 7},
        {"indent 0", stars->spheight, "0", [&] { return star->StarInner(); }, 1},
        {"indent 150", stars->spheight, "150", [&] { return star->StarInner(); }, 99},
        {"indent 40", stars->spheight, "40", [&] { return star->StarInner(); }, 40},
        {"corner 4", rounds->spwidth, "4", [&] { return round->CornerWidth(); }, 4},
        {"corner -3 is refused", rounds->spheight, "-3", [&] { return round->CornerHeight(); }, 2},
        {"outline past 10", polygons->edOutlineWidth, "12", [&] { return rect->OutlineWidth(); },
         1},
        {"outline 9.5", polygons->edOutlineWidth, "9.5", [&] { return rect->OutlineWidth(); },
         9.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TypeAndPress(c.Edit, QString::fromLatin1(c.Typed));
        EXPECT_FLOAT_EQ(c.Value(), c.Expected);
    }
    // The star's edits show the corrected value.
    EXPECT_DOUBLE_EQ(stars->spheight->value(), 40);
    // A value set by the program is held to the same range as a typed one.
    stars->spwidth->setValue(30);
    EXPECT_DOUBLE_EQ(stars->spwidth->value(), 20);
    // No corner below 0 reaches the shape.
    rounds->spwidth->setValue(-3);
    // The width was 4 after the cases above, so 0 is the corrected value and not one left over.
    EXPECT_FLOAT_EQ(round->CornerWidth(), 0);
}

TEST_F(PolygonFrames, StarsKeepTheirAspectAndHideTheAspectBox)
{
    auto* star = Add<TdtpStarShape>(5, 5, 20, 10);
    ASSERT_FALSE(star->PreserveAspect());
    Select({star}, star);
    auto f = Frame<TfrStarShape>();
    // Building the frame is enough to change the star. The ratio comes from its size, 20 / 10 = 2.
    EXPECT_TRUE(star->PreserveAspect());
    EXPECT_FLOAT_EQ(star->AspectRatio(), 2);
    EXPECT_FALSE(f->chbPreserveAspect->isVisible());
    auto* round = Add<TdtpRoundRectShape>();
    Select({round}, round);
    auto r = Frame<TfrRoundRectShape>();
    // The same check comes out true here, so the star's box was hidden by its own frame and not
    // merely by a window that was never shown.
    EXPECT_TRUE(r->chbPreserveAspect->isVisible());
    r->chbPreserveAspect->click();
    EXPECT_TRUE(round->PreserveAspect());
}

TEST_F(PolygonFrames, LinesBlankWhatTheyDoNotShareAndUndoTheirOwnEdits)
{
    auto* a = Add<TdtpLineShape>();
    auto* b = Add<TdtpLineShape>(5, 20);
    // GetArrow counts from 0 and the frame's controls from 1, so this arrow is the one in
    // cbbArrow2Style.
    a->GetArrow(1)->SetStyle(asArrow);
    b->GetArrow(1)->SetStyle(asOvalArrow);
    a->SetLineWidth(1.04f); // shown alike at one decimal
    Select({a, b}, a);
    auto f = Frame<TfrLineShape>();
    EXPECT_EQ(f->cbbArrow1Style->currentIndex(), asNoArrow);
    EXPECT_EQ(f->cbbArrow2Style->currentIndex(), -1);
    // The lines are 1.04 and 1 wide, which both read 1.0, so the edit shows a value although they
    // differ.
    EXPECT_FALSE(f->edLineWidth->cleanText().isEmpty());
    EXPECT_FALSE(f->chbPreserveAspect->isVisible());
    EXPECT_EQ(doc.UndoCount(), 0);

    // A width and a head, each one step that undo takes back on both lines.
    f->edLineWidth->setValue(3);
    EXPECT_FLOAT_EQ(a->LineWidth(), 3);
    EXPECT_FLOAT_EQ(b->LineWidth(), 3);
    f->cbbArrow1Style->setCurrentIndex(asDiamondArrow);
    EXPECT_EQ(b->GetArrow(0)->Style(), asDiamondArrow);
    f->edArrow2Length->setValue(4);
    EXPECT_FLOAT_EQ(a->GetArrow(1)->Length(), 4);
    // Three edits of two lines make six entries, and the three calls of Undo below empty the list.
    EXPECT_EQ(doc.UndoCount(), 6);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->GetArrow(1)->Length(), 7);
    EXPECT_FLOAT_EQ(b->GetArrow(1)->Length(), 7);
    doc.Undo();
    EXPECT_EQ(a->GetArrow(0)->Style(), asNoArrow);
    EXPECT_EQ(b->GetArrow(0)->Style(), asNoArrow);
    doc.Undo();
    // Each line gets back its own width and not the common value that the edit had shown.
    EXPECT_FLOAT_EQ(a->LineWidth(), 1.04f);
    EXPECT_FLOAT_EQ(b->LineWidth(), 1);
    EXPECT_EQ(doc.UndoCount(), 0);
    // Redo starts with the oldest step that was taken back, which is the width.
    doc.Redo();
    EXPECT_FLOAT_EQ(b->LineWidth(), 3);
    // A list without a selection applies nothing; choosing the same value records nothing.
    f->SetDocument(&doc);
    const int32_t undos = doc.UndoCount();
    f->cbbArrow2Style->setCurrentIndex(-1);
    EXPECT_EQ(b->GetArrow(1)->Style(), asOvalArrow);
    f->edArrow1Width->setValue(double(a->GetArrow(0)->Width()));
    EXPECT_EQ(doc.UndoCount(), undos);
}
