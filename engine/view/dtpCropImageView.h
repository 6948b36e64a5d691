// The crop dialog's image view: the whole picture scaled to fit (70 % of the view in its
// tighter direction) with an interactive band over it in picture pixels: eight handles resize
// it, dragging inside moves it, every step goes through the band rule, and everything outside
// the band is faded. A hook may paint over the band's inside (the mask preview).
#pragma once

#include "GfxTypes.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace plakora {

class TBitmap32;

class TdtpCropImageView : public QWidget
{
public:
    // What a press grabbed: nothing, the inside (move) or one of the eight handles.
    enum TBandGrip : uint8_t
    {
        bgNone,
        bgMove,
        bgLeft,
        bgTop,
        bgRight,
        bgBottom,
        bgLeftTop,
        bgRightTop,
        bgLeftBottom,
        bgRightBottom
    };
    static constexpr int HandleSize = 8;

    explicit TdtpCropImageView(QWidget* Parent = nullptr);

    // The largest copy of the picture the view keeps, per side: it only shows the picture at
    // a fraction of the screen, so a photo of many megapixels is held reduced.
    static constexpr int32_t MaxShownSide = 2048;

    // Shows a copy of the picture (reduced to MaxShownSide) and puts the band at CropRect;
    // the scale fits the view. Band, scale and sizes stay in the full picture's pixels.
    void SetPicture(const TBitmap32& Picture, const TRect& CropRect);
    int32_t PictureWidth() const { return FPictureSize.width(); }
    int32_t PictureHeight() const { return FPictureSize.height(); }
    // The copy the view draws from.
    const QImage& ShownPicture() const { return FPicture; }
    // The margin past the picture the band may reach, in picture pixels.
    void SetMargin(int32_t Margin) { FMargin = Margin; }
    int32_t Margin() const { return FMargin; }

    const TFloatRect& Band() const { return FBand; }
    void SetBand(const TFloatRect& R);
    // Scale (view pixels per picture pixel) and the picture's top-left in the view.
    double Scale() const { return FScale; }
    QPointF PictureOrigin() const;
    QPointF PictureToView(float X, float Y) const;
    QRectF BandInView() const;
    TBandGrip GripAt(const QPointF& P) const;
    // The view as painted last (the picture, the faded outside, the preview).
    const QImage& Buffer() const { return FBuffer; }
    // Renders Buffer as a paint does.
    void RenderBuffer();

    // Paints over the band's inside, given in buffer pixels (clipped to the buffer).
    std::function<void(QImage& Buffer, const QRect& Band)> OnPaintBand;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void UpdateScale();

    QImage FPicture;
    QSize FPictureSize;
    QImage FBase; // the background and the scaled picture, without the band
    QImage FBuffer;
    TFloatRect FBand;
    double FScale = 1;
    int32_t FMargin = 0;
    TBandGrip FGrip = bgNone;
    QPointF FPressPos;
    TFloatRect FPressBand;
};

// Fades the pixels of Buffer outside Band: alpha 128 where it was at least 128, else 0, then
// blended over opaque white.
void FadeOutsideBand(QImage& Buffer, const QRect& Band);

} // namespace plakora
