// A small rotary control that sets a direction by dragging about a circular face: the face is
// a picture of our own (84 x 83), and a mark for the position is painted onto a copy of it when
// UpdatePositionAngle runs, so that setting Position alone does not move the mark. The range
// sweeps 7 radians centred on the top; the mouse reaches the part within pi of the top.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace plakora {

enum TMarkStyle : uint8_t
{
    msLine = 0,
    msCircle = 1
};

// The knob face: 84 x 83 pixels with alpha, drawn once.
const QImage& KnobFace();

class TmKnob : public QWidget
{
public:
    explicit TmKnob(QWidget* Parent = nullptr);

    int32_t Max() const { return fMaxValue; }
    void SetMax(int32_t Value);
    // Written straight in: the position is not clamped again.
    int32_t Min() const { return fMinValue; }
    void SetMin(int32_t Value) { fMinValue = Value; }
    int32_t Position() const { return fCurValue; }
    // Nothing for the stored value; else clamped to Min..Max, repainted and told to OnChange
    // (also when the clamp gives the value already stored).
    void SetPosition(int32_t Value);
    QColor FaceColor() const { return fColor; }
    void SetFaceColor(const QColor& Value);
    QColor TickColor() const { return fTickColor; }
    void SetTickColor(const QColor& Value);
    bool AllowUserDrag() const { return fDrag; }
    void SetAllowUserDrag(bool Value);
    TMarkStyle MarkStyle() const { return fMarkStyle; }
    void SetMarkStyle(TMarkStyle Value);
    bool RotationEffect() const { return fRotationEffect; }
    void SetRotationEffect(bool Value) { fRotationEffect = Value; }
    bool FollowMouse() const { return FFollowMouse; }

    // Paints the face with the mark of the current position.
    void UpdatePositionAngle();
    // The face with its mark as last painted.
    const QImage& Picture() const { return FPicture; }

    std::function<void(TmKnob* Sender, int32_t Value)> OnChange;
    // The control's own mouse events, told before the knob acts on them.
    std::function<void(TmKnob* Sender, Qt::MouseButtons Buttons, QPoint Point)> OnMouseDown;
    std::function<void(TmKnob* Sender, Qt::MouseButtons Buttons, QPoint Point)> OnMouseMove;
    std::function<void(TmKnob* Sender, Qt::MouseButtons Buttons, QPoint Point)> OnMouseUp;

    // The position a mouse point asks for on a knob of this size and range (not clamped).
    static int32_t PositionFromMouse(int32_t Width, int32_t Height, int32_t Min, int32_t Max,
                                     int32_t X, int32_t Y);
    // Where the line mark of a position ends; the line starts at the drawing centre.
    static QPoint MarkCentre(int32_t Width, int32_t Height);
    static QPoint MarkEnd(int32_t Width, int32_t Height, int32_t Min, int32_t Max,
                          int32_t Position);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PositionFromMouse(QPoint P);

    int32_t fMaxValue = 100;
    int32_t fMinValue = 0;
    int32_t fCurValue = 0;
    QColor fColor = QColor(0xBD, 0xCC, 0xB5); // 11914429
    QColor fTickColor = Qt::black;
    bool fDrag = true;
    bool FFollowMouse = false;
    TMarkStyle fMarkStyle = msLine;
    bool fRotationEffect = false;
    QImage FPicture;
};

} // namespace plakora
