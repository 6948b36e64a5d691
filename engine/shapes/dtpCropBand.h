// The crop dialog's rules without its widgets: the margin by which the crop box may reach past
// the picture, how a moved or resized band is kept to its aspect ratio and to the picture plus
// that margin, and the crop box the band stands for. All in picture pixels.
#pragma once

#include "GfxTypes.h"

#include <cstdint>

namespace plakora {

// Twenty millimetres of the shape in picture pixels: 20 x min(w / DocWidth, h / DocHeight,
// 300 dpi), rounded; a side of 0 counts at 300 dpi.
int32_t CropDialogScale(int32_t PicW, int32_t PicH, float DocWidth, float DocHeight);

// The band's resize and move rule: the new size keeps the old aspect ratio and never exceeds
// the picture plus Scale on each side, and the band stays inside that area. A band of no size
// takes the new size as it is (still kept to the area).
void ConstrainCropBand(const TFloatRect& OldLocation, TFloatRect& NewLocation, int32_t PicW,
                       int32_t PicH, int32_t Scale);

// The band rounded to integers and kept to the picture plus Scale.
TRect CropBoxFromBand(const TFloatRect& Band, int32_t PicW, int32_t PicH, int32_t Scale);

// The largest centred rectangle of a w x h picture with the aspect of DocWidth x DocHeight
// (for a shape of no size, a rectangle of no size at the centre).
TRect DefaultCropRectFor(int32_t PicW, int32_t PicH, float DocWidth, float DocHeight);

} // namespace plakora
