/*
 * Shows the work image and turns mouse input into bitmap coordinates. FOrigin and FZoom alone
 * define the mapping between widget and image, so code that changes either one calls KeepOrigin
 * before repainting and then reports through OnViewMoved. Brush input goes straight to the
 * callbacks, while lasso, rectangle and circle collect points in FGesture and report on release.
 * The selection is turned into a tinted picture once, in SetSelection, and painting only draws
 * that picture. The navigator reads the view's mapping to frame the visible part and moves it
 * through CenterOn.
 */
#include "RetouchView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace plakora {

void PaintChessboard(QPainter& Painter, const QRectF& Area)
{
    constexpr int32_t cell = 8;
    const QRect a = Area.toAlignedRect();
    Painter.save();
    Painter.setClipRect(Area);
    Painter.fillRect(a, QColor(255, 255, 255));
    // Cells start at multiples of 8 in widget coordinates, so the pattern stands still while the
    // image pans. With top 13 the first row starts at y = 8, is row 1 and so begins one cell to
    // the right; the clip trims what sticks out.
    for (int32_t y = a.top() - a.top() % cell; y < a.bottom() + 1; y += cell)
        for (int32_t x = a.left() - a.left() % cell + ((y / cell) % 2) * cell; x < a.right() + 1;
             x += 2 * cell)
            Painter.fillRect(QRect(x, y, cell, cell), QColor(204, 204, 204));
    Painter.restore();
}

// --- TRetouchView ---------------------------------------------------------------------------

TRetouchView::TRetouchView(QWidget* Parent) : QWidget(Parent)
{
    // Without tracking, moves arrive only while a button is down and the brush circle would not
    // follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // Promises Qt that paintEvent covers the whole widget, which its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRetouchView::SetImage(TBitmap32* Image)
{
    FImage = Image;
    // A preview belongs to the former image and would otherwise hide the new one.
    FPreview = QImage();
    Fit();
}

void TRetouchView::ImageChanged()
{
    update();
}

void TRetouchView::SetPreview(const QImage& Preview)
{
    FPreview = Preview;
    update();
}

void TRetouchView::SetSelection(const TByteMap* Mask)
{
    FMask = Mask;
    // The mask is read only here, not while painting, so a changed mask shows only after
    // SetSelection is called again.
    RebuildOverlay();
    update();
}

void TRetouchView::RebuildOverlay()
{
    FOverlay = QImage();
    if (!FMask || FMask->Empty()) return;
    // Only the part holding the selection, so a small selection on a big photo stays cheap.
    int32_t l = FMask->Width(), t = FMask->Height(), r = -1, b = -1;
    for (int32_t y = 0; y < FMask->Height(); ++y) {
        const uint8_t* m = FMask->ScanLine(y);
        for (int32_t x = 0; x < FMask->Width(); ++x)
            if (m[x]) {
                l = std::min(l, x), r = std::max(r, x);
                t = std::min(t, y), b = y;
            }
    }
    // r is still -1 when no pixel is selected; the overlay then stays null and painting skips it.
    if (r < 0) return;
    FOverlayRect = QRect(l, t, r - l + 1, b - t + 1);
    // A big selection is tinted at a reduced resolution: the overlay stays a few megabytes.
    const int32_t step =
        std::max(1, (std::max(FOverlayRect.width(), FOverlayRect.height()) + 2047) / 2048);
    // Up to 2048 pixels on the longer side step is 1. A side of 5000 gives (5000 + 2047) / 2048 =
    // 3 and an overlay side of 1667, which paintEvent stretches back over FOverlayRect.
    FOverlay = QImage((FOverlayRect.width() + step - 1) / step,
                      (FOverlayRect.height() + step - 1) / step, QImage::Format_ARGB32);
    // A blue tint by the selection's strength, and its edge (where it crosses half strength)
    // drawn as black and white dashes.
    const int32_t ow = FOverlay.width(), oh = FOverlay.height();
    auto at = [&](int32_t x, int32_t y) -> int32_t {
        // Outside the overlay counts as unselected, so a selection reaching the border of its
        // rectangle still gets an edge there.
        if (x < 0 || y < 0 || x >= ow || y >= oh) return 0;
        return FMask->Value(l + x * step, t + y * step);
    };
    for (int32_t y = 0; y < oh; ++y) {
        auto* o = reinterpret_cast<uint32_t*>(FOverlay.scanLine(y));
        for (int32_t x = 0; x < ow; ++x) {
            const int32_t m = at(x, y);
            // Values of 127 and less are tinted but never form an edge. The tint's alpha goes up
            // to 110 for a mask value of 255, so the photo stays visible beneath.
            const bool inside = m > 127;
            const bool edge = inside && (at(x - 1, y) <= 127 || at(x + 1, y) <= 127 ||
                                         at(x, y - 1) <= 127 || at(x, y + 1) <= 127);
            if (edge)
                o[x] = ((x + y) / 4) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
            else
                o[x] = (uint32_t(m * 110 / 255) << 24) | 0x002060FFu;
        }
    }
}

void TRetouchView::SetZoom(double Percent)
{
    const double z = std::clamp(Percent, MinZoom, MaxZoom);
    // Taken before FZoom changes, as ViewToBitmap uses it. In a view 800 wide with origin 0 at 100
    // percent the centre is 400; at 200 percent the new origin is 400 - 400 / 2 = 200.
    const QPointF centre = ViewToBitmap(QPointF(width() / 2.0, height() / 2.0));
    FZoom = z;
    FOrigin = centre - QPointF(width() / 2.0, height() / 2.0) / (FZoom / 100);
    KeepOrigin();
    update();
    if (OnZoomChanged) OnZoomChanged(FZoom);
    if (OnViewMoved) OnViewMoved();
}

void TRetouchView::Fit()
{
    // Without an image or a size there is no ratio to compute; zoom and origin stay and no
    // callback is made.
    if (!FImage || FImage->Empty() || width() <= 0 || height() <= 0) {
        update();
        return;
    }
    // The tighter axis decides. A 4000 x 3000 image in an 800 x 600 view gives 20 percent, which
    // the clamp raises to 25; the view then shows the middle 3200 x 2400 pixels.
    const double z =
        100.0 * std::min(double(width()) / FImage->Width(), double(height()) / FImage->Height());
    FZoom = std::clamp(z, MinZoom, MaxZoom);
    FOrigin = QPointF(FImage->Width() / 2.0, FImage->Height() / 2.0) -
              QPointF(width() / 2.0, height() / 2.0) / (FZoom / 100);
    KeepOrigin();
    update();
    if (OnZoomChanged) OnZoomChanged(FZoom);
    if (OnViewMoved) OnViewMoved();
}

void TRetouchView::CenterOn(QPointF BitmapPoint)
{
    FOrigin = BitmapPoint - QPointF(width() / 2.0, height() / 2.0) / (FZoom / 100);
    KeepOrigin();
    update();
    if (OnViewMoved) OnViewMoved();
}

void TRetouchView::KeepOrigin()
{
    if (!FImage) return;
    // Along each axis: centred when the image is smaller than the view, else inside it.
    const double s = FZoom / 100;
    auto keep = [&](double o, double imageLen, double viewLen) {
        const double shown = viewLen / s;
        // The result is negative here: an image 100 wide in a view showing 300 gets origin -100,
        // which leaves 100 free on each side. Testing this case first also keeps the clamp's upper
        // bound from falling below 0.
        if (imageLen <= shown) return (imageLen - shown) / 2;
        return std::clamp(o, 0.0, imageLen - shown);
    };
    FOrigin = QPointF(keep(FOrigin.x(), FImage->Width(), width()),
                      keep(FOrigin.y(), FImage->Height(), height()));
}

QPointF TRetouchView::ViewToBitmap(QPointF P) const
{
    return FOrigin + P / (FZoom / 100);
}

QPointF TRetouchView::BitmapToView(QPointF P) const
{
    return (P - FOrigin) * (FZoom / 100);
}

void TRetouchView::SetToolKind(TToolKind Kind)
{
    FKind = Kind;
    // A half-drawn gesture is discarded, or its points would be finished as the new tool's shape.
    FGesture.clear();
    setCursor(Kind == tkBrush  ? Qt::CrossCursor
              : Kind == tkNone ? Qt::ArrowCursor
                               : Qt::CrossCursor);
    update();
}

void TRetouchView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (!FImage || FImage->Empty()) return;
    const QRectF imageRect(BitmapToView(QPointF(0, 0)),
                           BitmapToView(QPointF(FImage->Width(), FImage->Height())));
    const QRectF shown = imageRect.intersected(QRectF(rect()));
    PaintChessboard(p, shown);
    // Smooth only when shrinking; from 100 percent up the single pixels stay sharp for exact work.
    p.setRenderHint(QPainter::SmoothPixmapTransform, FZoom < 100);
    if (!FPreview.isNull()) {
        // Drawn over the full image rectangle, so a reduced preview lines up with the image
        // whatever its own size.
        p.drawImage(imageRect, FPreview);
    } else {
        // Only the visible part of the image is drawn.
        const QRectF src(ViewToBitmap(shown.topLeft()), ViewToBitmap(shown.bottomRight()));
        const QImage view = FImage->ImageView();
        p.drawImage(shown, view, src);
    }
    if (!FOverlay.isNull()) {
        const QRectF o(BitmapToView(FOverlayRect.topLeft()),
                       BitmapToView(FOverlayRect.topLeft() +
                                    QPointF(FOverlayRect.width(), FOverlayRect.height())));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(o, FOverlay);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(255, 255, 255), 1, Qt::DashLine);
    // A solid black line with white dashes on top stays visible over light and dark pixels alike.
    auto outline = [&](auto draw) {
        p.setPen(QPen(QColor(0, 0, 0), 1));
        draw();
        p.setPen(pen);
        draw();
    };
    // A press without a move has one point and draws nothing.
    if (FGesture.size() >= 2) {
        const QPointF a = BitmapToView(FGesture.front()), b = BitmapToView(FGesture.back());
        if (FKind == tkLasso) {
            QPolygonF poly;
            for (const QPointF& g : FGesture)
                poly << BitmapToView(g);
            outline([&] { p.drawPolyline(poly); });
        } else if (FKind == tkRectangle) {
            outline([&] { p.drawRect(QRectF(a, b).normalized()); });
        } else if (FKind == tkCircle) {
            outline([&] { p.drawEllipse(QRectF(a, b).normalized()); });
        }
    }
    if (FKind == tkBrush && FMouse.x() >= 0) {
        // The radius is in image pixels: 20 at 200 percent draws a circle with a radius of 40 on
        // screen.
        const double r = FBrushRadius * FZoom / 100;
        outline([&] { p.drawEllipse(FMouse, r, r); });
    }
}

void TRetouchView::mousePressEvent(QMouseEvent* E)
{
    const QPointF pos = E->position();
    const QPointF bp = ViewToBitmap(pos);
    // Checked before the tools, so the middle button pans whichever tool is chosen.
    if (E->button() == Qt::MiddleButton || (E->button() == Qt::LeftButton && FKind == tkNone)) {
        FPanning = true;
        FPanStart = pos;
        FPanOrigin = FOrigin;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (FKind == tkBrush) {
        // Other buttons are reported as presses too, but only the left one lets mouseMoveEvent
        // send moves.
        if (E->button() == Qt::LeftButton) FBrushDown = true;
        if (OnMouseDown) OnMouseDown(E->button(), E->modifiers(), bp);
        return;
    }
    if (E->button() != Qt::LeftButton) return;
    // The wand is complete at the press; it leaves FGesture empty, so the release reports nothing
    // more.
    if (FKind == tkMagicWand) {
        if (OnSelection) OnSelection(tkMagicWand, {bp});
        return;
    }
    FGesture = {bp};
}

void TRetouchView::mouseMoveEvent(QMouseEvent* E)
{
    const QPointF pos = E->position();
    FMouse = pos;
    if (FPanning) {
        // Worked out from the values at the press, not from the last move, so rounding and
        // KeepOrigin's limits do not add up. At 200 percent, dragging 100 pixels to the right
        // moves the origin 50 image pixels to the left.
        FOrigin = FPanOrigin - (pos - FPanStart) / (FZoom / 100);
        KeepOrigin();
        update();
        if (OnViewMoved) OnViewMoved();
        return;
    }
    const QPointF bp = ViewToBitmap(pos);
    if (FKind == tkBrush) {
        if (FBrushDown && OnMouseMove) OnMouseMove(bp);
        // Repaints even with no button down, as the brush circle follows the mouse.
        update();
        return;
    }
    if (!FGesture.empty() && (E->buttons() & Qt::LeftButton)) {
        if (FKind == tkLasso)
            FGesture.push_back(bp);
        else
            FGesture.resize(1), FGesture.push_back(bp);
        update();
    }
}

void TRetouchView::mouseReleaseEvent(QMouseEvent* E)
{
    if (FPanning && (E->button() == Qt::MiddleButton || E->button() == Qt::LeftButton)) {
        FPanning = false;
        setCursor(FKind == tkNone ? Qt::ArrowCursor : Qt::CrossCursor);
        return;
    }
    if (FKind == tkBrush) {
        if (E->button() == Qt::LeftButton) FBrushDown = false;
        if (OnMouseUp) OnMouseUp(E->button());
        return;
    }
    if (E->button() != Qt::LeftButton || FGesture.empty()) return;
    std::vector<QPointF> g;
    // Emptied before the callback runs, so a repaint or tool change from there finds no old
    // gesture.
    g.swap(FGesture);
    update();
    // A plain click has a single point and makes no selection.
    if (g.size() >= 2 && OnSelection) OnSelection(FKind, g);
}

void TRetouchView::wheelEvent(QWheelEvent* E)
{
    const int32_t d = E->angleDelta().y();
    // A purely horizontal scroll does not zoom.
    if (d == 0) return;
    // Zooms about the point under the mouse.
    const QPointF pos = E->position();
    const QPointF bp = ViewToBitmap(pos);
    // 1.25 and 0.8 are reciprocal, so one notch in and one out give the same zoom again unless a
    // limit was hit.
    FZoom = std::clamp(FZoom * (d > 0 ? 1.25 : 0.8), MinZoom, MaxZoom);
    // Solves ViewToBitmap for the origin that puts bp back under pos; KeepOrigin may still shift
    // it near the image's edges.
    FOrigin = bp - pos / (FZoom / 100);
    KeepOrigin();
    update();
    if (OnZoomChanged) OnZoomChanged(FZoom);
    if (OnViewMoved) OnViewMoved();
}

void TRetouchView::resizeEvent(QResizeEvent*)
{
    // The zoom stays, but a larger view may now reach past the image or need it centred.
    KeepOrigin();
    if (OnViewMoved) OnViewMoved();
}

void TRetouchView::leaveEvent(QEvent*)
{
    // A negative x tells paintEvent to draw no brush circle.
    FMouse = QPointF(-1, -1);
    update();
}

// --- TRetouchNavigator ----------------------------------------------------------------------

TRetouchNavigator::TRetouchNavigator(QWidget* Parent) : QWidget(Parent)
{
    setFixedHeight(150);
}

void TRetouchNavigator::SetView(TRetouchView* View)
{
    FView = View;
    Refresh();
}

void TRetouchNavigator::Refresh()
{
    FThumb = QImage();
    TBitmap32* img = FView ? FView->Image() : nullptr;
    // The thumbnail is a copy scaled down once, so it stays as it is until Refresh is called again
    // after the image changes.
    if (img && !img->Empty())
        FThumb = img->ImageView().scaled(240, 150, Qt::KeepAspectRatio, Qt::FastTransformation);
    update();
}

QRectF TRetouchNavigator::PictureRect() const
{
    if (FThumb.isNull()) return QRectF();
    // Fitted to the widget's present size, so the thumbnail need not be rebuilt when the width
    // changes.
    QSizeF s = QSizeF(FThumb.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void TRetouchNavigator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRectF pr = PictureRect();
    if (pr.isEmpty() || !FView || !FView->Image()) return;
    PaintChessboard(p, pr);
    p.drawImage(pr, FThumb);
    // The part the view shows.
    const TBitmap32* img = FView->Image();
    // Widget pixels per image pixel: a picture 200 wide of an image 4000 wide gives 0.05, so a
    // view origin at x = 1000 is framed 50 from the picture's left.
    const double s = pr.width() / img->Width();
    const QPointF a = FView->ViewToBitmap(QPointF(0, 0));
    const QPointF b = FView->ViewToBitmap(QPointF(FView->width(), FView->height()));
    // The view can show more than the image when zoomed out; the intersection keeps the frame on
    // the picture.
    const QRectF vis = QRectF(pr.topLeft() + a * s, pr.topLeft() + b * s).intersected(pr);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawRect(vis);
}

void TRetouchNavigator::mousePressEvent(QMouseEvent* E)
{
    // The pressed button is already in buttons(), so a click centres the view just as a drag does.
    mouseMoveEvent(E);
}

void TRetouchNavigator::mouseMoveEvent(QMouseEvent* E)
{
    const QRectF pr = PictureRect();
    if (!(E->buttons() & Qt::LeftButton) || pr.isEmpty() || !FView || !FView->Image()) return;
    // The inverse of the scale in paintEvent: with 4000 over 200 it is 20, and a click 50 into the
    // picture centres the view on x = 1000. Points outside the picture are limited by KeepOrigin
    // within CenterOn.
    const double s = FView->Image()->Width() / pr.width();
    FView->CenterOn((E->position() - pr.topLeft()) * s);
    update();
}

} // namespace plakora
