// Scroll boxes: a widget that scrolls a virtual area (the "box") of any pixel size without
// child widgets, and its variant with a 32-bit back buffer. The document control derives from
// TsdBufferScrollbox: it sets the box to the page area at the current zoom, follows the scroll
// position through DoUpdateScrollPosition and paints itself from the back buffer.
//
// The client area is the scroll area's viewport; the two scroll bars and the border lie
// outside it, so client coordinates start at the viewport's top-left corner. The scroll bars
// only show the position: every user action on them is turned into one of the scroll codes
// below and handled here, so the pixel position never depends on the bars' integer range.
#pragma once

#include "platform/core/Events.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Color32.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>

class QPainter;
class QScrollBar;

namespace plakora {

// Where a box smaller than the client area sits.
enum TsdBoxPlacement : uint8_t
{
    bpCenter = 0,
    bpLeftTop = 1
};

enum TBorderStyle : uint8_t
{
    bsNone = 0,
    bsSingle = 1
};

// Warning levels of the debug output.
enum TsdWarnStyle : uint8_t
{
    wsInfo = 0,
    wsHint = 1,
    wsWarn = 2,
    wsFail = 3
};

// What a scroll bar asks for; the ordinals are the classic scroll bar codes.
enum TScrollCode : uint8_t
{
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4, // thumb released
    scTrack = 5,    // thumb dragged
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8
};

class TsdVirtualScrollBox : public QAbstractScrollArea
{
public:
    // Boxes up to this size use scroll bar units of one pixel; larger ones are scaled down.
    static constexpr int32_t MaxScrollBarRange = 30000;

    explicit TsdVirtualScrollBox(QWidget* parent = nullptr);
    ~TsdVirtualScrollBox() override;

    bool AutoScroll() const { return FAutoScroll; }
    // On: UpdateScrollBars. Off: both bars cleared and the position set to (0, 0) without
    // notification or repaint.
    void SetAutoScroll(bool v);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    TsdBoxPlacement BoxPlacement() const { return FBoxPlacement; }
    void SetBoxPlacement(TsdBoxPlacement v);
    int32_t Increment() const { return FIncrement; }
    void SetIncrement(int32_t v) { FIncrement = v; }
    bool Tracking() const { return FTracking; }
    void SetTracking(bool v);
    // The colour of the client area outside the box (a Windows colour value).
    TColor Color() const { return FColor; }
    void SetColor(TColor v);

    // The client area's position inside the box (negative while a smaller box is centred)
    // and the box size, in pixels.
    int32_t ScrollLeft() const { return FScrollLeft; }
    int32_t ScrollTop() const { return FScrollTop; }
    int32_t ScrollWidth() const { return FScrollWidth; }
    int32_t ScrollHeight() const { return FScrollHeight; }
    // Scroll bar units per pixel: 1, or MaxScrollBarRange / the larger box side above it.
    float ScrollScale() const { return FScrollScale; }
    // The client area (the viewport): the control without border and visible bars.
    QSize ClientSize() const;
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;

    // Fires OnUpdateScrollPosition; runs whenever the scroll position changes.
    virtual void DoUpdateScrollPosition();
    // Scrolls by a pixel delta, clamped to the box.
    virtual void ScrollBy(int32_t DeltaX, int32_t DeltaY);
    // Sets position and size of the box; nothing when all four are unchanged.
    virtual void SetScrollBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);

    // Client point to box point; false for an empty box or a point outside the box (BoxX and
    // BoxY are still set for a point outside a non-empty box).
    bool ClientToBox(int32_t X, int32_t Y, int32_t& BoxX, int32_t& BoxY) const;
    void DoDebugOut(QObject* Sender, TsdWarnStyle WarnStyle, const QString& AMessage);

    // Empty range on both bars, so they disappear; the position stays.
    void ClearScrollBars();
    // Recomputes the scale, clamps the position and, with AutoScroll on, sets both bars.
    void UpdateScrollBars();

    // The clamped position for this box's placement.
    int32_t ClampScrollPos(int64_t Pos, int64_t BoxSize, int64_t ClientSize) const
    {
        return ClampScrollPos(FBoxPlacement, Pos, BoxSize, ClientSize);
    }
    // Positions run from 0 to BoxSize - ClientSize for a larger box; a smaller box sits at
    // -((ClientSize - BoxSize) div 2) when centred and at 0 otherwise.
    static int32_t ClampScrollPos(TsdBoxPlacement Placement, int64_t Pos, int64_t BoxSize,
                                  int64_t ClientSize);

    TEvent<TsdVirtualScrollBox*> OnUpdateScrollPosition;
    // Called first in every paint with the client canvas (clipped to the area being painted).
    TEvent<TsdVirtualScrollBox*, QPainter&> OnPaint;
    TEvent<QObject*, TsdWarnStyle, const QString&> OnDebugOut;
    // A wheel turn over the control (client area, border or scroll bars): Shift, the wheel
    // delta (positive when turned away from the user) and the mouse position in client
    // coordinates. A handler that sets Handled keeps the wheel from going to the parent.
    TEvent<TsdVirtualScrollBox*, Qt::KeyboardModifiers, int32_t, QPoint, bool&> OnMouseWheel;

protected:
    // Paints the client area: OnPaint, then the bands outside the box in Color. ClipRect is
    // the area being painted (also set as the canvas's clip).
    virtual void Paint(QPainter& Canvas, const QRect& ClipRect);
    // The wheel handling: fires OnMouseWheel and tells whether it was handled. The box does
    // not scroll by itself; the derived control decides what a wheel turn does.
    virtual bool DoMouseWheel(Qt::KeyboardModifiers Shift, int32_t WheelDelta, QPoint MousePos);
    // One scroll code from the bar of the given orientation; Pos is the thumb position in scroll
    // bar units for scPosition and scTrack. Only while AutoScroll is on.
    void HandleScrollMessage(Qt::Orientation Bar, TScrollCode Code, int32_t Pos);

    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ApplyScrollPos(Qt::Orientation Bar, double V);
    void UpdateScrollBarsPass();
    void SetBar(QScrollBar* bar, int32_t range, int32_t page, int32_t pos);
    void SetThumb(QScrollBar* bar, int32_t pos);
    void ScrollContent(int64_t dx, int64_t dy);
    void BarAction(Qt::Orientation orientation, int action);
    void BarReleased(Qt::Orientation orientation);
    void BarValueChanged(Qt::Orientation orientation, int value);
    void HandleWheel(QWheelEvent* e);

    bool FAutoScroll = true;
    TBorderStyle FBorderStyle = bsSingle;
    TsdBoxPlacement FBoxPlacement = bpCenter;
    int32_t FScrollLeft = 0;
    int32_t FScrollTop = 0;
    int32_t FScrollWidth = 0;
    int32_t FScrollHeight = 0;
    float FScrollScale = 1.0f;
    bool FTracking = true;
    int32_t FIncrement = 9;
    TColor FColor = clAppWorkSpace;

    int FSettingBars = 0;      // bar changes made here, not by the user
    bool FInUpdate = false;    // UpdateScrollBars is running
    bool FUpdateAgain = false; // the client size changed while it ran
    bool FClearing = false;    // ClearScrollBars is hiding the bars
};

// The scroll box with a back buffer (combine mode merge, draw mode blend). The derived control
// sizes it, paints into it and copies it onto the canvas.
class TsdBufferScrollbox : public TsdVirtualScrollBox
{
public:
    explicit TsdBufferScrollbox(QWidget* parent = nullptr);
    ~TsdBufferScrollbox() override;

    TBitmap32& Buffer() { return FBuffer; }
    const TBitmap32& Buffer() const { return FBuffer; }

protected:
    // Draws the buffer onto the canvas with its top-left corner at (X, Y), composited by its
    // straight alpha over what the canvas holds; no copy of the pixels is made.
    void CopyBufferTo(QPainter& Canvas, int32_t X, int32_t Y) const;

private:
    TBitmap32 FBuffer;
};

} // namespace plakora
