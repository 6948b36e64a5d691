/*
 * Paints a round face with a mark for the current position and turns mouse points into positions.
 * A press or drag takes the angle about the centre, stores the clamped position, tells OnChange
 * and only then paints the mark into FPicture, which paintEvent copies to the screen. MarkEnd and
 * PositionFromMouse scale by the same 7 radians in opposite directions, so they must change
 * together. Code that sets the position, range or mark style itself has to call
 * UpdatePositionAngle before the mark shows it.
 */
#include "mKnob.h"

#include "platform/core/Rounding.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plakora {

const QImage& KnobFace()
{
    // Drawn once and shared: every mark update starts from this picture.
    static const QImage face = [] {
        QImage img(84, 83, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(40.5, 40.5);
        // Rim, dial and the ticks of every eighth of a turn.
        QRadialGradient rim(c, 40, QPointF(28, 24));
        rim.setColorAt(0, QColor(250, 250, 250));
        rim.setColorAt(1, QColor(120, 124, 130));
        p.setPen(QPen(QColor(70, 72, 78), 1.5));
        p.setBrush(rim);
        p.drawEllipse(c, 39, 39);
        QRadialGradient dial(c, 33, QPointF(34, 30));
        dial.setColorAt(0, QColor(236, 238, 242));
        dial.setColorAt(1, QColor(176, 180, 188));
        p.setPen(QPen(QColor(110, 112, 118), 1));
        p.setBrush(dial);
        p.drawEllipse(c, 32, 32);
        p.setPen(QPen(QColor(60, 62, 68), 1.5));
        // Sine for x and minus cosine for y count the angle clockwise from the top: i = 2 gives
        // the tick on the right, from x 74.5 to 78.5.
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            p.drawLine(QPointF(c.x() + 34 * std::sin(a), c.y() - 34 * std::cos(a)),
                       QPointF(c.x() + 38 * std::sin(a), c.y() - 38 * std::cos(a)));
        }
        return img;
    }();
    return face;
}

TmKnob::TmKnob(QWidget* Parent) : QWidget(Parent)
{
    // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // OnMouseMove is told of moves with no button held too; FFollowMouse keeps those from turning
    // the knob.
    setMouseTracking(true);
    resize(60, 60);
    FPicture = KnobFace();
}

void TmKnob::SetMax(int32_t Value)
{
    if (Value == fMaxValue) return;
    fMaxValue = Value;
    update();
}

void TmKnob::SetPosition(int32_t Value)
{
    if (Value == fCurValue) return;
    // Stored before OnChange runs, so a handler that sets the same value again returns at once.
    fCurValue = Value > fMaxValue ? fMaxValue : (Value < fMinValue ? fMinValue : Value);
    update();
    if (OnChange) OnChange(this, fCurValue);
}

void TmKnob::SetFaceColor(const QColor& Value)
{
    fColor = Value;
    update();
}

void TmKnob::SetTickColor(const QColor& Value)
{
    if (Value == fTickColor) return;
    fTickColor = Value;
    update();
}

void TmKnob::SetAllowUserDrag(bool Value)
{
    if (Value == fDrag) return;
    fDrag = Value;
    update();
}

void TmKnob::SetMarkStyle(TMarkStyle Value)
{
    if (Value == fMarkStyle) return;
    fMarkStyle = Value;
    update();
}

QPoint TmKnob::MarkCentre(int32_t Width, int32_t Height)
{
    return {(Width - 4) / 2, (Height - 4) / 2};
}

QPoint TmKnob::MarkEnd(int32_t Width, int32_t Height, int32_t Min, int32_t Max, int32_t Position)
{
    const int32_t w = Width - 4, h = Height - 4;
    const QPoint c = MarkCentre(Width, Height);
    // A range of no width would divide by nothing: the mark then points up.
    const double span = double(Max) - double(Min);
    // For 0..100, position 75 gives 25 / 100 * 7 = 1.75 radians, just past the right; the ends lie
    // at -3.5 and 3.5.
    const double t =
        span != 0 ? (double(Position) - (double(Min) + double(Max)) / 2) / span * 7.0 : 0.0;
    // At 60 x 60 the centre is (28, 28) and the length 28 - 56 / 9 = 22, so position 50 of 0..100
    // ends at (28, 6).
    return {Round(c.x() + (c.x() - w / 9) * std::sin(t)),
            Round(c.y() - (c.y() - h / 9) * std::cos(t))};
}

void TmKnob::UpdatePositionAngle()
{
    // A fresh face drops the old mark; painting detaches the copy, so the shared face stays
    // unmarked.
    FPicture = KnobFace();
    if (fCurValue >= fMinValue) {
        QPainter p(&FPicture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPoint c = MarkCentre(width(), height());
        if (fMarkStyle == msLine) {
            p.drawLine(c, MarkEnd(width(), height(), fMinValue, fMaxValue, fCurValue));
        } else {
            // A dot at the centre, whatever the position.
            p.setBrush(fTickColor);
            p.drawEllipse(QRect(c.x() - 3, c.y() - 3, 6, 6));
        }
    }
    update();
}

int32_t TmKnob::PositionFromMouse(int32_t Width, int32_t Height, int32_t Min, int32_t Max,
                                  int32_t X, int32_t Y)
{
    const double cx = Width / 2, cy = Height / 2;
    double r = std::sqrt((cx - X) * (cx - X) + (cy - Y) * (cy - Y));
    // At the centre itself this avoids 0 / 0.
    if (r == 0) r = 1e-13;
    auto asin = [](double v) { return std::asin(std::clamp(v, -1.0, 1.0)); };
    double a;
    if (Y < cy) {
        a = asin((X - cx) / r);
    } else {
        const double e = asin((cx - X) / r);
        // The arcsine covers only the upper half, so the lower half is mirrored and shifted by pi.
        // For 0..100 a point level on the right gives pi / 2 and position 72, one straight below
        // gives -pi and 5.
        a = X > cx ? e + std::numbers::pi : e - std::numbers::pi;
    }
    return Round((double(Max) - double(Min)) * a / 7 + (double(Max) + double(Min)) / 2);
}

void TmKnob::PositionFromMouse(QPoint P)
{
    SetPosition(PositionFromMouse(width(), height(), fMinValue, fMaxValue, P.x(), P.y()));
    UpdatePositionAngle();
}

void TmKnob::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, FPicture);
}

void TmKnob::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown) OnMouseDown(this, e->buttons(), e->position().toPoint());
    if (!fDrag) return;
    FFollowMouse = true;
    PositionFromMouse(e->position().toPoint());
}

void TmKnob::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove) OnMouseMove(this, e->buttons(), e->position().toPoint());
    if (FFollowMouse) PositionFromMouse(e->position().toPoint());
}

// On a release buttons() no longer holds the button that went up, so it is added back for the
// handler.
void TmKnob::mouseReleaseEvent(QMouseEvent* e)
{
    // The handler sees the final position; the drag ends after it.
    if (OnMouseUp) OnMouseUp(this, e->buttons() | e->button(), e->position().toPoint());
    FFollowMouse = false;
}

} // namespace plakora
