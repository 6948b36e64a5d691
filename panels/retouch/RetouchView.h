// The retouch dialog's work view and its navigator. The view shows the work image over a
// chessboard at a zoom of 25..1000 percent, pans by dragging (middle button always, left button
// when no tool takes the mouse), draws the selection as a tinted overlay and the brush as a
// circle, and turns mouse input into bitmap coordinates for the dialog: brush presses and moves,
// and finished lasso, rectangle, circle and magic-wand selections.
#pragma once

#include "RetouchRules.h"

#include "platform/gfx/Bitmap32.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

namespace plakora {

class TRetouchView : public QWidget
{
public:
    static constexpr double MinZoom = 25;
    static constexpr double MaxZoom = 1000;

    explicit TRetouchView(QWidget* Parent = nullptr);

    // The image shown (not owned); call ImageChanged after its pixels change.
    void SetImage(TBitmap32* Image);
    TBitmap32* Image() const { return FImage; }
    void ImageChanged();
    // A picture shown instead of the image, stretched over it (an adjustment's reduced
    // preview); a null image shows the image again.
    void SetPreview(const QImage& Preview);
    // The selection drawn as an overlay (not owned; null for none); call after it changes.
    void SetSelection(const TByteMap* Mask);

    double Zoom() const { return FZoom; }
    // Percent, kept to MinZoom..MaxZoom; the view's centre stays where it is.
    void SetZoom(double Percent);
    // The zoom at which the whole image fits, image centred.
    void Fit();
    // The view's top-left corner in bitmap coordinates; kept so that the image stays in view.
    QPointF Origin() const { return FOrigin; }
    void CenterOn(QPointF BitmapPoint);
    QPointF ViewToBitmap(QPointF P) const;
    QPointF BitmapToView(QPointF P) const;

    TToolKind ToolKind() const { return FKind; }
    void SetToolKind(TToolKind Kind);
    void SetBrushRadius(int32_t Radius)
    {
        FBrushRadius = Radius;
        update();
    }

    // Left or right press (with the keyboard modifiers), left-button moves and the release, in
    // bitmap coordinates, while the tool kind is the brush.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPointF)> OnMouseDown;
    std::function<void(QPointF)> OnMouseMove;
    std::function<void(Qt::MouseButton)> OnMouseUp;
    // A finished selection gesture: the lasso's points, or the rectangle's or circle's two
    // corners, or the wand's one point (bitmap coordinates).
    std::function<void(TToolKind, const std::vector<QPointF>&)> OnSelection;
    std::function<void(double)> OnZoomChanged;
    // The visible part changed (pan or zoom).
    std::function<void()> OnViewMoved;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void KeepOrigin();
    void RebuildOverlay();

    TBitmap32* FImage = nullptr;
    QImage FPreview;
    const TByteMap* FMask = nullptr;
    QImage FOverlay; // the selection tint over FOverlayRect
    QRect FOverlayRect;
    double FZoom = 100;
    QPointF FOrigin;
    TToolKind FKind = tkNone;
    int32_t FBrushRadius = 20;
    bool FPanning = false;
    QPointF FPanStart;
    QPointF FPanOrigin;
    bool FBrushDown = false;
    std::vector<QPointF> FGesture; // the selection being drawn
    QPointF FMouse{-1, -1};
};

// A small picture of the whole image with the part the view shows framed; clicking or dragging
// centres the view there.
class TRetouchNavigator : public QWidget
{
public:
    explicit TRetouchNavigator(QWidget* Parent = nullptr);
    void SetView(TRetouchView* View);
    // Rebuilds the small picture from the image.
    void Refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    QRectF PictureRect() const;
    TRetouchView* FView = nullptr;
    QImage FThumb;
};

// The chessboard that transparent parts show.
void PaintChessboard(QPainter& Painter, const QRectF& Area);

} // namespace plakora
