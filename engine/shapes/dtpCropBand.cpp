/*
 * Turns shape sizes and dragged bands into whole-pixel crop boxes by plain arithmetic, with no
 * state kept between calls. CropDialogScale gives the margin that ConstrainCropBand and
 * CropBoxFromBand take as Scale, so a band and its box must use the same value. DefaultCropRectFor
 * needs no margin, as its rectangle is fitted inside the picture.
 */
#include "engine/shapes/dtpCropBand.h"

#include "Rounding.h"

#include <algorithm>
#include <cmath>

namespace plakora {

int32_t CropDialogScale(int32_t PicW, int32_t PicH, float DocWidth, float DocHeight)
{
    // The smallest density wins: a 1000 x 800 picture on a 100 x 100 mm shape gives 8 pixels per
    // mm, so 160.
    double f = 300.0 / 25.4;
    if (DocWidth > 0) f = std::min(f, double(PicW) / DocWidth);
    if (DocHeight > 0) f = std::min(f, double(PicH) / DocHeight);
    return Round(20.0 * std::max(0.0, f));
}

void ConstrainCropBand(const TFloatRect& OldLocation, TFloatRect& NewLocation, int32_t PicW,
                       int32_t PicH, int32_t Scale)
{
    const double ow = OldLocation.Right - OldLocation.Left;
    const double oh = OldLocation.Bottom - OldLocation.Top;
    double nw = NewLocation.Right - NewLocation.Left;
    double nh = NewLocation.Bottom - NewLocation.Top;
    const double maxW = double(PicW) + 2.0 * Scale;
    const double maxH = double(PicH) + 2.0 * Scale;
    if (nw != ow || nh != oh) {
        if (ow > 0 && oh > 0) {
            const double l = nh / oh, m = nw / ow;
            // Shrinking follows the side that shrank more, growing the side that grew more: from
            // 100 x 50, a drag to 80 x 50 gives 80 x 40 and one to 120 x 50 gives 120 x 60.
            double o = (ow >= nw && oh >= nh) ? std::min(l, m) : std::max(l, m);
            const double r = std::max(0.0, std::min({o, maxW / ow, maxH / oh}));
            nw = ow * r;
            nh = oh * r;
        } else {
            nw = std::clamp(nw, 0.0, maxW);
            nh = std::clamp(nh, 0.0, maxH);
        }
    }
    double left = std::max(double(NewLocation.Left), double(-Scale));
    double top = std::max(double(NewLocation.Top), double(-Scale));
    left = std::min(left, maxW - nw - Scale);
    top = std::min(top, maxH - nh - Scale);
    NewLocation.Left = float(left);
    NewLocation.Top = float(top);
    NewLocation.Right = float(left + nw);
    NewLocation.Bottom = float(top + nh);
}

TRect CropBoxFromBand(const TFloatRect& Band, int32_t PicW, int32_t PicH, int32_t Scale)
{
    TRect r{Round(Band.Left), Round(Band.Top), Round(Band.Right), Round(Band.Bottom)};
    r.Left = std::max(r.Left, -Scale);
    r.Top = std::max(r.Top, -Scale);
    r.Right = std::min(r.Right, PicW + Scale);
    r.Bottom = std::min(r.Bottom, PicH + Scale);
    return r;
}

TRect DefaultCropRectFor(int32_t PicW, int32_t PicH, float DocWidth, float DocHeight)
{
    double f = 1;
    if (DocWidth != 0 && DocHeight != 0)
        f = std::min(double(PicW) / DocWidth, double(PicH) / DocHeight);
    const int32_t cw = Round(double(DocWidth) * f);
    const int32_t ch = Round(double(DocHeight) * f);
    TRect r;
    // For 1000 x 800 and a square shape, cw and ch are 800 and Left is 100.
    r.Left = (PicW - cw) / 2;
    r.Top = (PicH - ch) / 2;
    r.Right = r.Left + cw;
    r.Bottom = r.Top + ch;
    return r;
}

} // namespace plakora
