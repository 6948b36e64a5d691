// One colour between 8-bit RGB and 8-bit CMYK through two ICC profile files, as the colour
// dialog shows a colour's inks and turns typed inks back into a colour. Nothing is kept
// between calls: each opens both profiles, builds a transform without optimisation, converts
// one pixel and releases everything. Bulk conversion of images is TCmykConverter's.
#pragma once

#include <QString>

#include <cstdint>

namespace plakora {

// Little CMS flags of a single-colour transform: black-point compensation (0x2000) when asked,
// always no optimisation (0x0100), as a one-pixel transform needs no precalculated table.
uint32_t ProfileTransformFlags(bool BlackPointCompensation);

// Converts R, G, B through RgbProfile (the input) and CmykProfile (the output) with the
// rendering intent as it is given (0 perceptual .. 3 absolute colorimetric; the library refuses
// others). True with C, M, Y, K written (0 no ink .. 255 full ink); false, with nothing
// written, when a profile cannot be read or opened or the transform cannot be built.
bool RgbToCmykByProfiles(const QString& RgbProfile, const QString& CmykProfile, int32_t Intent,
                         bool BlackPointCompensation, uint8_t R, uint8_t G, uint8_t B, uint8_t& C,
                         uint8_t& M, uint8_t& Y, uint8_t& K);
// The way back: C, M, Y, K through CmykProfile (the input) and RgbProfile (the output).
bool CmykToRgbByProfiles(const QString& CmykProfile, const QString& RgbProfile, int32_t Intent,
                         bool BlackPointCompensation, uint8_t C, uint8_t M, uint8_t Y, uint8_t K,
                         uint8_t& R, uint8_t& G, uint8_t& B);

} // namespace plakora
