/*
 * Moves the corner width and height between two whole-number edits and the selected rounded
 * rectangles. UpdateControls loads the first of them. A changed edit runs its Change handler,
 * which holds DontChange while the Exit handler writes the value to every selected rounded
 * rectangle, so a reload during that time does not overwrite the edits.
 */
#include "frRoundRectShape.h"

#include "engine/shapes/dtpPolygonShape.h"
#include "platform/core/FlagScope.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <cmath>

namespace plakora {

namespace {

// The largest corner the edits take (mm): far beyond any card.
constexpr double kMaxCorner = 10000;

TFrameSpinEdit* NewCornerEdit(const char* Name, QWidget* Parent)
{
    auto* e = new TFrameSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setDecimals(0);
    e->setSingleStep(1);
    // A negative corner would turn the rounding inside out.
    e->setRange(0, kMaxCorner);
    // A typed 12 is reported once, when confirmed, and not as a corner of 1 first.
    e->setKeyboardTracking(false);
    e->setMaximumWidth(80);
    return e;
}

} // namespace

TfrRoundRectShape::TfrRoundRectShape(QWidget* Parent) : TfrPolygonShape(Parent)
{
    setObjectName(QStringLiteral("frRoundRectShape"));
    sGroupBox3 = new QGroupBox(Content());
    sGroupBox3->setObjectName(QStringLiteral("sGroupBox3"));
    auto* grid = new QGridLayout(sGroupBox3);
    Label11 = new QLabel(QStringLiteral("Corner Width"), sGroupBox3);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label12 = new QLabel(QStringLiteral("Corner Height"), sGroupBox3);
    Label12->setObjectName(QStringLiteral("Label12"));
    spwidth = NewCornerEdit("spwidth", sGroupBox3);
    spheight = NewCornerEdit("spheight", sGroupBox3);
    grid->addWidget(Label11, 0, 0);
    grid->addWidget(spwidth, 0, 1);
    grid->addWidget(Label12, 1, 0);
    grid->addWidget(spheight, 1, 1);
    AddFrameWidget(sGroupBox3, 327);
    connect(spwidth, &QDoubleSpinBox::valueChanged, this, [this] { spwidthChange(); });
    connect(spheight, &QDoubleSpinBox::valueChanged, this, [this] { spheightChange(); });
}

void TfrRoundRectShape::UpdateControls()
{
    TfrPolygonShape::UpdateControls();
    const auto* r = dynamic_cast<const TdtpRoundRectShape*>(GetShape(0));
    // The polygon frame's controls are loaded in either case; only the two corner edits are left
    // alone while one of them is being applied.
    if (!r || DontChange) return;
    spwidth->setValue(double(r->CornerWidth()));
    spheight->setValue(double(r->CornerHeight()));
}

void TfrRoundRectShape::spwidthChange()
{
    if (DontChange) return;
    const TFlagScope guard(DontChange);
    edCornerWidthExit();
}

void TfrRoundRectShape::spheightChange()
{
    if (DontChange) return;
    const TFlagScope guard(DontChange);
    edCornerHeightExit();
}

void TfrRoundRectShape::edCornerWidthExit()
{
    // The edits show whole millimetres, so a corner of 2.6 is loaded as 3. This test keeps that
    // rounded value from being written back to the shape just because it was loaded.
    if (FIsUpdating) return;
    // The maximum repeats the lower bound of the edit's range, so a negative corner cannot reach a
    // shape from here.
    const auto v = float(std::max(0.0, spwidth->value()));
    ChangeShapes<TdtpRoundRectShape>([v](TdtpRoundRectShape& s) { s.SetCornerWidth(v); });
}

void TfrRoundRectShape::edCornerHeightExit()
{
    if (FIsUpdating) return;
    const auto v = float(std::max(0.0, spheight->value()));
    ChangeShapes<TdtpRoundRectShape>([v](TdtpRoundRectShape& s) { s.SetCornerHeight(v); });
}

} // namespace plakora
