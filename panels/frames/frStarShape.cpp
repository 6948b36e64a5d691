/*
 * Moves the arm count and the indentation between two edits and the selected stars. UpdateControls
 * loads them from the first star; a confirmed edit runs its Change handler, which holds DontChange
 * while the Exit handler corrects the value and writes it to every selected star. The guard keeps
 * a reload during that time from touching the edits.
 */
#include "frStarShape.h"

#include "engine/shapes/dtpPolygonShape.h"
#include "platform/core/FlagScope.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// These limits are applied by Corrected when a value is written to the stars, and the two minimums
// also serve as the edits' first values.
constexpr double kMinArms = 4, kMaxArms = 20;
constexpr double kMinIndent = 1, kMaxIndent = 99;

// A whole-number edit that applies when the user confirms (Enter, leaving it, the arrows),
// so that a value typed out of range is corrected once, not digit by digit.
TFrameSpinEdit* NewCountEdit(const char* Name, double Initial, QWidget* Parent)
{
    auto* e = new TFrameSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setDecimals(0);
    e->setSingleStep(1);
    e->setKeyboardTracking(false);
    e->setMaximumWidth(80);
    e->setValue(Initial);
    return e;
}

// V corrected into Lo .. Hi, written back into the edit when it was outside.
double Corrected(TFrameSpinEdit* Edit, double Lo, double Hi)
{
    const double v = Edit->value();
    // With 4 to 20 arms, a typed 25 becomes 20 and a 2 becomes 4. A NaN would pass through
    // std::clamp unchanged, because its comparisons are all false, so a value that is not finite
    // takes the lower limit.
    const double c = std::isfinite(v) ? std::clamp(v, Lo, Hi) : Lo;
    if (c != v) {
        // The corrected value must not raise valueChanged again, since the caller is about to
        // apply it itself.
        const QSignalBlocker block(Edit);
        Edit->setValue(c);
    }
    return c;
}

} // namespace

TfrStarShape::TfrStarShape(QWidget* Parent) : TfrPolygonShape(Parent)
{
    setObjectName(QStringLiteral("frStarShape"));
    // The choice has no use here, because UpdateControls turns the aspect on for the star it
    // loads.
    chbPreserveAspect->hide();
    sGroupBox3 = new QGroupBox(Content());
    sGroupBox3->setObjectName(QStringLiteral("sGroupBox3"));
    auto* grid = new QGridLayout(sGroupBox3);
    Label11 = new QLabel(QStringLiteral("Sides"), sGroupBox3);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label12 = new QLabel(QStringLiteral("Indent Sides By (%)"), sGroupBox3);
    Label12->setObjectName(QStringLiteral("Label12"));
    // The first values are set before the signals are connected below, so building the frame runs
    // no handler.
    spwidth = NewCountEdit("spwidth", kMinArms, sGroupBox3);
    spheight = NewCountEdit("spheight", kMinIndent, sGroupBox3);
    grid->addWidget(Label11, 0, 0);
    grid->addWidget(spwidth, 0, 1);
    grid->addWidget(Label12, 1, 0);
    grid->addWidget(spheight, 1, 1);
    AddFrameWidget(sGroupBox3, 327);
    connect(spwidth, &QDoubleSpinBox::valueChanged, this, [this] { spwidthChange(); });
    connect(spheight, &QDoubleSpinBox::valueChanged, this, [this] { spheightChange(); });
}

void TfrStarShape::UpdateControls()
{
    TfrPolygonShape::UpdateControls();
    auto* star = dynamic_cast<TdtpStarShape*>(GetShape(0));
    if (!star) return;
    // DontChange protects the two edits only; the aspect is set below in either case.
    if (!DontChange) {
        spwidth->setValue(double(star->StarRamiona()));
        spheight->setValue(double(star->StarInner()));
    }
    // A star keeps its aspect when it is resized.
    star->SetPreserveAspect(true);
}

void TfrStarShape::spwidthChange()
{
    if (DontChange) return;
    const TFlagScope guard(DontChange);
    edCornerWidthExit();
}

void TfrStarShape::spheightChange()
{
    if (DontChange) return;
    const TFlagScope guard(DontChange);
    edCornerHeightExit();
}

void TfrStarShape::edCornerWidthExit()
{
    // This test comes before the correction, so loading a star whose arm count is outside the
    // limits changes neither the edit nor the star.
    if (FIsUpdating) return;
    const auto v = float(Corrected(spwidth, kMinArms, kMaxArms));
    ChangeShapes<TdtpStarShape>([v](TdtpStarShape& s) { s.SetStarRamiona(v); });
}

void TfrStarShape::edCornerHeightExit()
{
    if (FIsUpdating) return;
    const auto v = float(Corrected(spheight, kMinIndent, kMaxIndent));
    ChangeShapes<TdtpStarShape>([v](TdtpStarShape& s) { s.SetStarInner(v); });
}

} // namespace plakora
