/*
 * Converts a single colour between RGB and CMYK in either direction. Both public functions pack
 * their channels into a small array and pass it to ConvertOne with the profiles and pixel formats
 * in the matching order; it opens the profiles, builds the transform and converts one pixel.
 * Failures come back as a plain false without a reason.
 */
#include "RgbCmyk.h"

#include "IccProfiles.h"

#include <lcms2.h>

#include <optional>

namespace plakora {

static_assert(TYPE_RGB_8 == 0x40019 && TYPE_CMYK_8 == 0x60021);
// ProfileTransformFlags writes these values as numbers; this stops the build if the library's
// differ.
static_assert(cmsFLAGS_BLACKPOINTCOMPENSATION == 0x2000 && cmsFLAGS_NOOPTIMIZE == 0x0100);

namespace {

// The handles of one conversion, released in reverse order on every way out. The context is
// the call's own, so that nothing the library reports reaches another user of it.
struct TOnePixel
{
    cmsContext Ctx = nullptr;
    cmsHPROFILE In = nullptr, Out = nullptr;
    cmsHTRANSFORM Transform = nullptr;
    ~TOnePixel()
    {
        // The context goes last, as the transform and the profiles were made in it.
        if (Transform) cmsDeleteTransform(Transform);
        if (In) cmsCloseProfile(In);
        if (Out) cmsCloseProfile(Out);
        if (Ctx) cmsDeleteContext(Ctx);
    }
};

cmsHPROFILE Open(cmsContext Ctx, const QString& Path)
{
    const std::optional<QByteArray> bytes = ReadIccProfileFile(Path);
    if (!bytes) return nullptr;
    // Little CMS copies the block when it opens a profile for reading, so the handle stays valid
    // after bytes is gone.
    return cmsOpenProfileFromMemTHR(Ctx, bytes->constData(), cmsUInt32Number(bytes->size()));
}

// Converts one pixel from In (of InFormat) to Out (of OutFormat); false when anything fails.
bool ConvertOne(const QString& InProfile, uint32_t InFormat, const QString& OutProfile,
                uint32_t OutFormat, int32_t Intent, bool Bpc, const uint8_t* In, uint8_t* Out)
{
    // A negative intent is refused before the cast below makes it a large unsigned number.
    if (InProfile.isEmpty() || OutProfile.isEmpty() || Intent < 0) return false;
    TOnePixel p;
    p.Ctx = cmsCreateContext(nullptr, nullptr);
    if (!p.Ctx) return false;
    p.In = Open(p.Ctx, InProfile);
    if (!p.In) return false;
    p.Out = Open(p.Ctx, OutProfile);
    if (!p.Out) return false;
    // The colour spaces are not compared here: the library refuses a profile that does not match
    // its pixel format, so swapped profiles end in false.
    p.Transform = cmsCreateTransformTHR(p.Ctx, p.In, InFormat, p.Out, OutFormat,
                                        cmsUInt32Number(Intent), ProfileTransformFlags(Bpc));
    if (!p.Transform) return false;
    cmsDoTransform(p.Transform, In, Out, 1);
    return true;
}

} // namespace

uint32_t ProfileTransformFlags(bool BlackPointCompensation)
{
    // 0x2100 is 0x2000 and 0x0100 together.
    return BlackPointCompensation ? 0x2100u : 0x0100u;
}

bool RgbToCmykByProfiles(const QString& RgbProfile, const QString& CmykProfile, int32_t Intent,
                         bool BlackPointCompensation, uint8_t R, uint8_t G, uint8_t B, uint8_t& C,
                         uint8_t& M, uint8_t& Y, uint8_t& K)
{
    const uint8_t in[3] = {R, G, B};
    // The result lands in a local array first, so the caller's variables stay untouched on
    // failure.
    uint8_t out[4] = {};
    if (!ConvertOne(RgbProfile, TYPE_RGB_8, CmykProfile, TYPE_CMYK_8, Intent,
                    BlackPointCompensation, in, out))
        return false;
    C = out[0];
    M = out[1];
    Y = out[2];
    K = out[3];
    return true;
}

bool CmykToRgbByProfiles(const QString& CmykProfile, const QString& RgbProfile, int32_t Intent,
                         bool BlackPointCompensation, uint8_t C, uint8_t M, uint8_t Y, uint8_t K,
                         uint8_t& R, uint8_t& G, uint8_t& B)
{
    // The order C, M, Y, K is that of TYPE_CMYK_8, one byte for each ink.
    const uint8_t in[4] = {C, M, Y, K};
    uint8_t out[3] = {};
    if (!ConvertOne(CmykProfile, TYPE_CMYK_8, RgbProfile, TYPE_RGB_8, Intent,
                    BlackPointCompensation, in, out))
        return false;
    R = out[0];
    G = out[1];
    B = out[2];
    return true;
}

} // namespace plakora
