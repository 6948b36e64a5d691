/*
 * Shows a picture with a crop band over it and lets the mouse move or resize that band. The band
 * is kept in full picture pixels; one scale and one origin map it to the view, and mouse distances
 * are divided by the same scale on the way back. A render copies a cached base of background and
 * scaled picture, fades the copy outside the band and runs the hook; a paint adds frame and
 * handles on the widget itself. A new picture, size or palette must drop the cached base, while a
 * band change only needs a repaint.
 */
#include "engine/view/dtpCropImageView.h"

#include "engine/shapes/dtpCropBand.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Blend.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

inline uint32_t FadePixel(uint32_t p)
{
    // p is opaque ARGB32 after the view's background; keep the rule for any alpha. The
    // colour goes half way to white, the result is opaque.
    const uint32_t a = (p >> 24) >= 128 ? 128 : 0;
    return CombineReg(p, 0xFFFFFFFFu, a) | 0xFF000000u;
}

// The right and bottom limits are exclusive. A rectangle that is empty or inverted after the
// clamping runs no loop. Pixels are written as 32-bit words, so the image needs a 32-bit format.
void FadeRect(QImage& img, int x1, int y1, int x2, int y2)
{
    x1 = std::max(0, x1);
    y1 = std::max(0, y1);
    x2 = std::min(img.width(), x2);
    y2 = std::min(img.height(), y2);
    for (int y = y1; y < y2; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = x1; x < x2; ++x)
            row[x] = FadePixel(row[x]);
    }
}

} // namespace

void FadeOutsideBand(QImage& Buffer, const QRect& Band)
{
    const int w = Buffer.width(), h = Buffer.height();
    const int top = std::max(0, Band.top());
    // Top plus height is the exclusive end; QRect::bottom() would be one less. In a 100 by 80
    // buffer a band at 20, 10 of size 50 by 30 gives top 10, bottom 40, left 20 and right 70, so
    // the four strips meet without overlapping.
    const int bottom = std::min(h, Band.top() + Band.height());
    const int left = std::max(0, Band.left());
    const int right = std::min(w, Band.left() + Band.width());
    FadeRect(Buffer, 0, 0, w, top);
    FadeRect(Buffer, 0, top, left, bottom);
    FadeRect(Buffer, right, top, w, bottom);
    // With a negative band height, bottom lies above top; starting at the larger one keeps rows of
    // the first strip from fading twice.
    FadeRect(Buffer, 0, std::max(top, bottom), w, h);
}

TdtpCropImageView::TdtpCropImageView(QWidget* Parent) : QWidget(Parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor could not show
    // the grip under the mouse.
    setMouseTracking(true);
    setObjectName(QStringLiteral("ivBitmap"));
}

void TdtpCropImageView::SetPicture(const TBitmap32& Picture, const TRect& CropRect)
{
    // The full size is kept apart from the reduced copy because band and scale are counted in it:
    // a 6000 by 4000 picture is held as 2048 by 1365 but still measures 6000 by 4000 here.
    FPictureSize = QSize(Picture.Width(), Picture.Height());
    if (Picture.Width() > MaxShownSide || Picture.Height() > MaxShownSide) {
        // Scaled from a view of the pixels, never from a full-size copy.
        const QImage view = Picture.ImageView();
        FPicture =
            view.scaled(MaxShownSide, MaxShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        FPicture = Picture.ToPremultipliedImage();
    }
    FBand = TFloatRect{float(CropRect.Left), float(CropRect.Top), float(CropRect.Right),
                       float(CropRect.Bottom)};
    UpdateScale();
    update();
}

void TdtpCropImageView::SetBand(const TFloatRect& R)
{
    FBand = R;
    update();
}

void TdtpCropImageView::UpdateScale()
{
    // Dropped before the early return, so the next RenderBuffer draws the base anew in either
    // case.
    FBase = QImage();
    if (FPicture.isNull() || width() <= 0 || height() <= 0) {
        FScale = 1;
        return;
    }
    // A 4000 by 2000 picture in an 800 by 600 view gives 0.7 * min(0.2, 0.3) = 0.14; PictureOrigin
    // then centres its 560 by 280 pixels at 120, 160.
    FScale = 0.7 * std::min(double(width()) / FPictureSize.width(),
                            double(height()) / FPictureSize.height());
    if (!(FScale > 0)) FScale = 1;
}

QPointF TdtpCropImageView::PictureOrigin() const
{
    return QPointF((width() - FPictureSize.width() * FScale) / 2,
                   (height() - FPictureSize.height() * FScale) / 2);
}

QPointF TdtpCropImageView::PictureToView(float X, float Y) const
{
    const QPointF o = PictureOrigin();
    return QPointF(o.x() + X * FScale, o.y() + Y * FScale);
}

QRectF TdtpCropImageView::BandInView() const
{
    return QRectF(PictureToView(FBand.Left, FBand.Top), PictureToView(FBand.Right, FBand.Bottom));
}

// Corners are tested before edge middles, and the inside last, so on a small band with overlapping
// zones a corner wins. A zone reaches HandleSize to each side of its point, twice as far as the
// square that is drawn.
TdtpCropImageView::TBandGrip TdtpCropImageView::GripAt(const QPointF& P) const
{
    const QRectF b = BandInView();
    const double r = HandleSize;
    auto near = [&](double x, double y) {
        return std::abs(P.x() - x) <= r && std::abs(P.y() - y) <= r;
    };
    const double cx = (b.left() + b.right()) / 2, cy = (b.top() + b.bottom()) / 2;
    if (near(b.left(), b.top())) return bgLeftTop;
    if (near(b.right(), b.top())) return bgRightTop;
    if (near(b.left(), b.bottom())) return bgLeftBottom;
    if (near(b.right(), b.bottom())) return bgRightBottom;
    if (near(cx, b.top())) return bgTop;
    if (near(cx, b.bottom())) return bgBottom;
    if (near(b.left(), cy)) return bgLeft;
    if (near(b.right(), cy)) return bgRight;
    if (b.contains(P)) return bgMove;
    return bgNone;
}

void TdtpCropImageView::RenderBuffer()
{
    // The picture is scaled to the view once per picture, size and palette: a drag of the band
    // only fades and shades a copy of it.
    const QSize area = size().expandedTo(QSize(1, 1));
    // A dropped base has size 0 by 0 and so never equals area, which is at least 1 by 1.
    if (FBase.size() != area) {
        FBase = QImage(area, QImage::Format_ARGB32);
        FBase.fill(palette().color(QPalette::Window).rgb() | 0xFF000000u);
        if (!FPicture.isNull()) {
            QPainter p(&FBase);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QPointF o = PictureOrigin();
            p.drawImage(
                QRectF(o.x(), o.y(), FPictureSize.width() * FScale, FPictureSize.height() * FScale),
                FPicture);
        }
    }
    // The copy shares its pixels with FBase until the first write detaches it, so the base stays
    // unfaded.
    FBuffer = FBase;
    const QRectF b = BandInView();
    // This QRect constructor takes an inclusive lower right corner, hence the minus one: 10.4 to
    // 50.6 becomes columns 10 to 50, a width of 41.
    const QRect band(QPoint(int(std::lround(b.left())), int(std::lround(b.top()))),
                     QPoint(int(std::lround(b.right())) - 1, int(std::lround(b.bottom())) - 1));
    FadeOutsideBand(FBuffer, band);
    if (OnPaintBand) OnPaintBand(FBuffer, band.intersected(FBuffer.rect()));
}

void TdtpCropImageView::paintEvent(QPaintEvent*)
{
    RenderBuffer();
    QPainter p(this);
    p.drawImage(0, 0, FBuffer);
    // The band's frame and its eight handles.
    const QRectF b = BandInView();
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    const double cx = (b.left() + b.right()) / 2, cy = (b.top() + b.bottom()) / 2;
    const double hs = HandleSize / 2.0;
    for (const QPointF& c :
         {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight(), QPointF(cx, b.top()),
          QPointF(cx, b.bottom()), QPointF(b.left(), cy), QPointF(b.right(), cy)})
        p.drawRect(QRectF(c.x() - hs, c.y() - hs, HandleSize, HandleSize));
}

void TdtpCropImageView::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) FBase = QImage();
}

void TdtpCropImageView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    UpdateScale();
}

void TdtpCropImageView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    FGrip = GripAt(e->position());
    FPressPos = e->position();
    FPressBand = FBand;
}

void TdtpCropImageView::mouseMoveEvent(QMouseEvent* e)
{
    // With no drag going on, a move only picks the cursor; during a drag the cursor stays as it
    // was.
    if (FGrip == bgNone || !(e->buttons() & Qt::LeftButton)) {
        switch (GripAt(e->position())) {
        case bgMove:
            setCursor(Qt::SizeAllCursor);
            break;
        case bgLeft:
        case bgRight:
            setCursor(Qt::SizeHorCursor);
            break;
        case bgTop:
        case bgBottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case bgLeftTop:
        case bgRightBottom:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case bgRightTop:
        case bgLeftBottom:
            setCursor(Qt::SizeBDiagCursor);
            break;
        default:
            unsetCursor();
        }
        return;
    }
    // Turns view distance into picture pixels: at scale 0.14 a move of 14 pixels is 100 in the
    // picture.
    const float dx = float((e->position().x() - FPressPos.x()) / FScale);
    const float dy = float((e->position().y() - FPressPos.y()) / FScale);
    TFloatRect r = FPressBand;
    if (FGrip == bgMove) {
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
    } else {
        // Each handle moves its edges; an edge never passes the opposite one.
        const bool left = FGrip == bgLeft || FGrip == bgLeftTop || FGrip == bgLeftBottom;
        const bool right = FGrip == bgRight || FGrip == bgRightTop || FGrip == bgRightBottom;
        const bool top = FGrip == bgTop || FGrip == bgLeftTop || FGrip == bgRightTop;
        const bool bottom = FGrip == bgBottom || FGrip == bgLeftBottom || FGrip == bgRightBottom;
        // With Left 100 and Right 300, a dx of 250 stops Left at 300: the band shrinks to zero
        // width instead of turning over.
        if (left) r.Left = std::min(r.Left + dx, r.Right);
        if (right) r.Right = std::max(r.Right + dx, r.Left);
        if (top) r.Top = std::min(r.Top + dy, r.Bottom);
        if (bottom) r.Bottom = std::max(r.Bottom + dy, r.Top);
    }
    // Measured from the band as it was at the press, so a way back undoes the way out.
    ConstrainCropBand(FPressBand, r, FPictureSize.width(), FPictureSize.height(), FMargin);
    FBand = r;
    update();
}

void TdtpCropImageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) FGrip = bgNone;
}

} // namespace plakora
