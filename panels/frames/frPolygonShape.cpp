/*
 * Edits outline and fill of the selected polygon shapes: on or off, colour, outline width and fill
 * opacity. UpdateControls loads the first shape, and the handlers send a change to the polygon
 * shapes through ChangeShapes. The fill and outline handlers also store the user's choice in the
 * shared PolygonDefaults, which ApplyPolygonDefaults copies onto a shape. Loading the controls
 * sets off some of the same handlers, so FIsUpdating must be tested before a default or a shape is
 * written. DontChange separately guards the outline width against its own change signals and
 * against a reload during the edit.
 */
#include "frPolygonShape.h"

#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/PaletteFile.h"

#include "engine/model/dtpShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "platform/core/FlagScope.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// The limit is used for the edit's range and again in both width handlers, so they agree on it.
constexpr double kMaxOutlineWidth = 10; // mm

// Links a shape class to the action whose caption names it, with Caption as the fallback. Class is
// a function and not a value, so a shape class is asked for when UpdateTitle compares it and not
// while the table is being initialised.
struct TTitleRow
{
    TdtpShapeClass (*Class)();
    const char* Action;
    const char* Caption;
};

// The add action of each polygon class; the frame's title is its caption.
const TTitleRow kTitles[] = {
    {&TdtpEllipseShape::StaticClass, "acShapeAddEllipse", "Add Ellipse"},
    {&TdtpRectangleShape::StaticClass, "acShapeAddRectangle", "Add Rectangle"},
    {&TdtpRoundRectShape::StaticClass, "acShapeAddRoundRect", "Add Rounded Rectangle"},
    {&TdtpTriangleShape::StaticClass, "acShapeAddTriangle", "Add Triangle"},
    {&TdtpStarShape::StaticClass, "acShapeAddStar", "Add Star"},
    {&TdtpLineShape::StaticClass, "acShapeAddLine", "Add Line Shape"},
};

QLabel* NewLabel(const char* Name, const char* Caption, QWidget* Parent)
{
    auto* l = new QLabel(QString::fromLatin1(Caption), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}

} // namespace

// Holds the one set of defaults, created on the first call and kept until the program ends.
// Callers get a reference, so a write by one frame is seen by the others and by
// ApplyPolygonDefaults.
TPolygonDefaults& PolygonDefaults()
{
    static TPolygonDefaults defaults;
    return defaults;
}

// Gives a shape the fill and outline settings last chosen in a polygon frame; a null shape is
// ignored. The aspect-ratio setting is not among the defaults and stays as the shape has it.
void ApplyPolygonDefaults(TdtpPolygonShape* Shape)
{
    if (!Shape) return;
    const TPolygonDefaults& d = PolygonDefaults();
    Shape->SetFillAlpha(d.DefFillAlpha);
    Shape->SetUseFill(d.DefUseFill);
    Shape->SetUseOutline(d.DefUseOutline);
    Shape->SetFillColor(d.DefFillColor);
    Shape->SetOutlineColor(d.DefOutlineColor);
    Shape->SetOutlineWidth(d.DefOutlineWidth);
}

namespace {

TsColorPanel* NewColorPanel(QWidget* Parent, const char* Name)
{
    auto* panel = new TsColorPanel(Parent);
    panel->setObjectName(QLatin1String(Name));
    // Fixes the panel at the size it has after construction, so the grid layout cannot stretch or
    // squeeze it.
    panel->setFixedSize(panel->size());
    panel->MainPal()->SetStrings(PaletteWords(PanelPalette()));
    return panel;
}

} // namespace

TfrPolygonShape::TfrPolygonShape(QWidget* Parent) : TfrShape(Parent)
{
    setObjectName(QStringLiteral("frPolygonShape"));
    QWidget* c = Content();

    sGroupBox5 = new QGroupBox(c);
    sGroupBox5->setObjectName(QStringLiteral("sGroupBox5"));
    auto* outline = new QGridLayout(sGroupBox5);
    chbUseOutline = new QCheckBox(QStringLiteral("Polygon Outline"), sGroupBox5);
    chbUseOutline->setObjectName(QStringLiteral("chbUseOutline"));
    Label7 = NewLabel("Label7", "Width:", sGroupBox5);
    edOutlineWidth = new QDoubleSpinBox(sGroupBox5);
    edOutlineWidth->setObjectName(QStringLiteral("edOutlineWidth"));
    edOutlineWidth->setRange(0, kMaxOutlineWidth);
    edOutlineWidth->setSingleStep(0.1);
    edOutlineWidth->setDecimals(2);
    // A typed width applies when confirmed (Enter, leaving the edit, the arrows): one step.
    edOutlineWidth->setKeyboardTracking(false);
    sColorPanel1 = NewColorPanel(sGroupBox5, "sColorPanel1");
    outline->addWidget(chbUseOutline, 0, 0, 1, 3);
    outline->addWidget(Label7, 1, 0);
    outline->addWidget(edOutlineWidth, 1, 1);
    outline->addWidget(sColorPanel1, 2, 0, 1, 3);
    AddFrameWidget(sGroupBox5, 13);

    sGroupBox2 = new QGroupBox(c);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    auto* fill = new QGridLayout(sGroupBox2);
    chbUseFill = new QCheckBox(QStringLiteral("Polygon Fill"), sGroupBox2);
    chbUseFill->setObjectName(QStringLiteral("chbUseFill"));
    sColorPanel2 = NewColorPanel(sGroupBox2, "sColorPanel2");
    Label10 = NewLabel("Label10", "Fill Alpha", sGroupBox2);
    // The "100" is a placeholder until UpdateControls writes the alpha of the first shape, on the
    // scale of 0 to 255.
    lbFillAlpha = NewLabel("lbFillAlpha", "100", sGroupBox2);
    trbFillAlpha = new QSlider(Qt::Horizontal, sGroupBox2);
    trbFillAlpha->setObjectName(QStringLiteral("trbFillAlpha"));
    trbFillAlpha->setRange(0, 255);
    chbPreserveAspect = new QCheckBox(QStringLiteral("Preserve aspect ratio"), sGroupBox2);
    chbPreserveAspect->setObjectName(QStringLiteral("chbPreserveAspect"));
    fill->addWidget(chbUseFill, 0, 0, 1, 3);
    fill->addWidget(sColorPanel2, 1, 0, 1, 3);
    fill->addWidget(Label10, 2, 0);
    fill->addWidget(trbFillAlpha, 2, 1);
    fill->addWidget(lbFillAlpha, 2, 2);
    fill->addWidget(chbPreserveAspect, 3, 0, 1, 3);
    AddFrameWidget(sGroupBox2, 154);

    connect(chbUseOutline, &QCheckBox::clicked, this, [this] { chbUseOutlineClick(); });
    connect(chbUseFill, &QCheckBox::clicked, this, [this] { chbUseFillClick(); });
    connect(chbPreserveAspect, &QCheckBox::clicked, this, [this] { chbPreserveAspectClick(); });
    // The colour panels report through a callback member, so these are assignments and not Qt
    // connections.
    sColorPanel1->OnChange = [this](TsColorPanel*) { sColorPanel1Change(); };
    sColorPanel2->OnChange = [this](TsColorPanel*) { sColorPanel2Change(); };
    connect(trbFillAlpha, &QSlider::valueChanged, this, [this] { trbFillAlphaChange(); });
    connect(edOutlineWidth, &QDoubleSpinBox::valueChanged, this,
            [this] { edOutlineWidthChange(); });
}

// Names the frame after the class of the first shape; further shapes add only their count, as in
// "Add Star (3)". The first shape is used without a null test, so the selection must not be empty,
// which UpdateControls checks before the call.
void TfrPolygonShape::UpdateTitle()
{
    const TdtpShape* first = GetShape(0);
    // Stays a blank when the class is not in the table.
    QString caption = QStringLiteral(" ");
    for (const TTitleRow& row : kTitles) {
        if (first->ClassType() != row.Class()) continue;
        caption = Host() ? Host()->FrameActionCaption(QString::fromLatin1(row.Action)) : QString();
        // Reached with an empty caption both when there is no host and when the host has no text
        // for the action.
        if (caption.isEmpty()) caption = QString::fromLatin1(row.Caption);
        break;
    }
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));
}

void TfrPolygonShape::UpdateControls()
{
    TfrShape::UpdateControls();
    if (ShapeCount() == 0) return;
    UpdateTitle();
    const auto* p = dynamic_cast<const TdtpPolygonShape*>(GetShape(0));
    if (!p) return;
    chbUseOutline->setChecked(p->UseOutline());
    // While the user's width is being applied the edit is left alone, so a reload does not rewrite
    // the value under the cursor.
    if (!DontChange) edOutlineWidth->setValue(double(p->OutlineWidth()));
    chbUseFill->setChecked(p->UseFill());
    // The panels raise their change event here too; the updating guard keeps it from the
    // shapes.
    sColorPanel1->SetCurrentColor(p->OutlineColor());
    sColorPanel2->SetCurrentColor(p->FillColor());
    // The minimum is taken while the alpha is still unsigned, so a large value cannot turn
    // negative in the conversion to int. An alpha of 300 puts the track bar at 255, while the
    // label shows 300.
    trbFillAlpha->setValue(int(std::min<uint32_t>(p->FillAlpha(), 255)));
    lbFillAlpha->setText(QString::number(p->FillAlpha()));
    chbPreserveAspect->setChecked(p->PreserveAspect());
}

void TfrPolygonShape::chbUseFillClick()
{
    if (FIsUpdating) return;
    const bool v = chbUseFill->isChecked();
    // Stored apart from the shapes, so the choice is remembered whatever the selection holds.
    PolygonDefaults().DefUseFill = v;
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) { s.SetUseFill(v); });
}

void TfrPolygonShape::chbUseOutlineClick()
{
    if (FIsUpdating) return;
    const bool v = chbUseOutline->isChecked();
    PolygonDefaults().DefUseOutline = v;
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) { s.SetUseOutline(v); });
}

void TfrPolygonShape::sColorPanel1Change()
{
    // Without this test, loading a selection would make the first shape's outline colour the
    // default and send it on to the other shapes.
    if (FIsUpdating) return;
    const TColor v = sColorPanel1->Color();
    PolygonDefaults().DefOutlineColor = v;
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) { s.SetOutlineColor(v); });
}

void TfrPolygonShape::sColorPanel2Change()
{
    if (FIsUpdating) return;
    const TColor v = sColorPanel2->Color();
    PolygonDefaults().DefFillColor = v;
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) { s.SetFillColor(v); });
}

void TfrPolygonShape::trbFillAlphaChange()
{
    if (FIsUpdating) return;
    // Limited before the conversion: as an unsigned number, -1 would become 4294967295.
    const auto v = uint32_t(std::clamp(trbFillAlpha->value(), 0, 255));
    PolygonDefaults().DefFillAlpha = v;
    // A drag of the track bar is one undo step.
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) {
        s.NextUndoNoRepeatedPropertyChange();
        s.SetFillAlpha(v);
    });
}

// Changes the selected shapes only; unlike the fill and outline handlers it stores no default.
void TfrPolygonShape::chbPreserveAspectClick()
{
    const bool v = chbPreserveAspect->isChecked();
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) { s.SetPreserveAspect(v); });
}

// Runs for a width set by the user and for one set by UpdateControls. In the second case
// edOutlineWidthExit stops at FIsUpdating, so neither the default nor a shape changes.
void TfrPolygonShape::edOutlineWidthChange()
{
    if (DontChange) return;
    // Correcting the value below raises the change signal again; the flag makes that inner call
    // return at once, so the width is applied a single time.
    const TFlagScope guard(DontChange);
    const double v = edOutlineWidth->value();
    if (v < 0 || v > kMaxOutlineWidth)
        edOutlineWidth->setValue(std::clamp(v, 0.0, kMaxOutlineWidth));
    edOutlineWidthExit();
}

void TfrPolygonShape::edOutlineWidthExit()
{
    if (FIsUpdating) return;
    // Limits the value again, so the method also holds when called on its own: 10.4 becomes 10.
    const auto v = float(std::clamp(edOutlineWidth->value(), 0.0, kMaxOutlineWidth));
    // Infinite values are already cut to the range by the clamp, but a NaN compares false with
    // both limits and passes through it; this test keeps it out of the defaults and the shapes.
    if (!std::isfinite(v)) return;
    PolygonDefaults().DefOutlineWidth = v;
    ChangeShapes<TdtpPolygonShape>([v](TdtpPolygonShape& s) { s.SetOutlineWidth(v); });
}

} // namespace plakora
