/*
 * Turns rows of 32-bit pixels into CMYK bytes with one Little CMS transform that lives as long as
 * its converter. The constructor checks its arguments, reads both profiles through
 * ReadIccProfileFile, opens them in a context of its own and builds the transform; a step that
 * fails throws ECmykError. ConvertRows shares rows over the worker pool and hands each to Convert,
 * which only reads the transform handle and writes its own part of the output. The context holds
 * the address of FError, where KeepError stores the library's first message, so the object must
 * stay where it was built.
 */
#include "CmykConverter.h"

#include "IccProfiles.h"
#include "platform/core/NamedText.h"
#include "platform/gfx/WorkerPool.h"

#include <lcms2.h>

#include <cstring>
#include <optional>

namespace plakora {

// Our pixels lie in memory as blue, green, red, alpha.
static_assert(TYPE_BGRA_8 == 0x44499);

namespace {

void KeepError(cmsContext ContextID, cmsUInt32Number, const char* Text)
{
    // The user data is the QString given to cmsCreateContext. Only the first message is kept, so
    // later ones that follow from it do not replace it.
    auto* error = static_cast<QString*>(cmsGetContextUserData(ContextID));
    if (error && error->isEmpty()) *error = QString::fromUtf8(Text);
}

// A context that is deleted unless it was kept.
struct TContextHandle
{
    cmsContext C = nullptr;
    ~TContextHandle()
    {
        if (C) cmsDeleteContext(C);
    }
};

struct TProfileHandle
{
    cmsHPROFILE H = nullptr;
    ~TProfileHandle()
    {
        if (H) cmsCloseProfile(H);
    }
};

} // namespace

QString UnknownCmykIntentText(int32_t Intent)
{
    return NamedText(QStringLiteral("strCmykUnknownIntent"),
                     QStringLiteral("Unknown rendering intent %s"), {QString::number(Intent)});
}

QString NotAColourProfileText(const QString& Profile)
{
    return NamedText(QStringLiteral("strNotAColourProfile"),
                     QStringLiteral("\"%s\" is not a colour profile"), {Profile});
}

QString NotAnRgbProfileText(const QString& Profile)
{
    return NamedText(QStringLiteral("strNotAnRgbProfile"),
                     QStringLiteral("\"%s\" is not an RGB profile"), {Profile});
}

QString ColourManagementFailedText()
{
    return NamedText(QStringLiteral("strColourManagementFailed"),
                     QStringLiteral("The colour management could not be started"), {});
}

QString ProfilesDoNotFitText(const QString& RgbProfile, const QString& CmykProfile)
{
    return NamedText(QStringLiteral("strProfilesDoNotFit"),
                     QStringLiteral("The profiles \"%s\" and \"%s\" do not fit together"),
                     {RgbProfile, CmykProfile});
}

TCmykConverter::TCmykConverter(const QString& RgbProfile, const QString& CmykProfile,
                               int32_t Intent, bool BlackPointCompensation)
{
    // Throwing here skips the destructor, as the object is not yet complete; the local handles
    // release what was opened so far. FTransform and FContext are therefore set only after the
    // last check.
    auto fail = [&](const QString& Message) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside a file name is
        // left as it stands.
        const QString text =
            FError.isEmpty() ? Message : QStringLiteral("%1 (%2)").arg(Message, FError);
        throw ECmykError(text.toStdString());
    };
    // The texts the user is given, each named for the program's translations.
    const auto text = [](const char* Name, const char* English, const QStringList& Args) {
        return NamedText(QLatin1String(Name), QLatin1String(English), Args);
    };
    if (RgbProfile.isEmpty()) fail(text("strCmykNoRgbProfile", "No RGB profile is chosen", {}));
    if (CmykProfile.isEmpty()) fail(text("strCmykNoCmykProfile", "No CMYK profile is chosen", {}));
    // Checked before the cast to unsigned below, which would turn -1 into 4294967295.
    if (Intent < 0 || Intent > 3) fail(UnknownCmykIntentText(Intent));
    QString why;
    const std::optional<QByteArray> rgb = ReadIccProfileFile(RgbProfile, &why);
    if (!rgb) fail(why);
    const std::optional<QByteArray> cmyk = ReadIccProfileFile(CmykProfile, &why);
    if (!cmyk) fail(why);
    // The profiles are closed before their context goes (on success the context is kept).
    TContextHandle context{cmsCreateContext(nullptr, &FError)};
    if (!context.C) fail(ColourManagementFailedText());
    const cmsContext ctx = context.C;
    cmsSetLogErrorHandlerTHR(ctx, KeepError);
    TProfileHandle in, out;
    in.H = cmsOpenProfileFromMemTHR(ctx, rgb->constData(), cmsUInt32Number(rgb->size()));
    if (!in.H) fail(NotAColourProfileText(RgbProfile));
    out.H = cmsOpenProfileFromMemTHR(ctx, cmyk->constData(), cmsUInt32Number(cmyk->size()));
    if (!out.H) fail(NotAColourProfileText(CmykProfile));
    // Checked here so that the message names the profile at fault; a failed transform could only
    // blame the pair.
    if (cmsGetColorSpace(in.H) != cmsSigRgbData) fail(NotAnRgbProfileText(RgbProfile));
    if (cmsGetColorSpace(out.H) != cmsSigCmykData)
        fail(text("strNotACmykProfile", "\"%s\" is not a CMYK profile", {CmykProfile}));
    const cmsUInt32Number flags = BlackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    cmsHTRANSFORM t = cmsCreateTransformTHR(ctx, in.H, TYPE_BGRA_8, out.H, TYPE_CMYK_8,
                                            cmsUInt32Number(Intent), flags);
    if (!t) fail(ProfilesDoNotFitText(RgbProfile, CmykProfile));
    // Drops any message the library left on the way to a successful build.
    FError.clear();
    FCmykBytes = *cmyk;
    // The transform belongs to the context, so both pass to the object together; clearing the
    // local handle keeps it from deleting the context on return.
    FTransform = t;
    FContext = context.C;
    context.C = nullptr;
}

TCmykConverter::~TCmykConverter()
{
    // The transform goes first, because its memory belongs to the context.
    if (FTransform) cmsDeleteTransform(cmsHTRANSFORM(FTransform));
    if (FContext) cmsDeleteContext(cmsContext(FContext));
}

void TCmykConverter::Convert(const TColor32* In, uint8_t* Out, int32_t Count) const
{
    // A page is mostly runs of one colour: a run is converted once and its inks repeated; the
    // pixels between runs go to Little CMS together. Each pixel's inks are what converting it
    // alone gives.
    constexpr int32_t kRun = 8;
    const cmsHTRANSFORM t = cmsHTRANSFORM(FTransform);
    const auto convert = [&](int32_t From, int32_t To) {
        if (To > From)
            cmsDoTransform(t, In + From, Out + 4 * size_t(From), cmsUInt32Number(To - From));
    };
    int32_t mixed = 0, i = 0;
    while (i < Count) {
        // The alpha byte is masked off, so 0xFF112233 and 0x00112233 count as the same colour.
        const TColor32 c = In[i] & 0xFFFFFFu;
        int32_t j = i + 1;
        while (j < Count && (In[j] & 0xFFFFFFu) == c)
            ++j;
        // With 3 differing pixels, 10 equal ones and 2 others, the run is found at i = 3, j = 13:
        // pixels 0 to 2 are converted together, pixel 3 alone, its inks are copied to 4 to 12, and
        // the last call takes 13 and 14. A shorter run stays among the mixed pixels.
        if (j - i >= kRun) {
            convert(mixed, i);
            convert(i, i + 1);
            const uint8_t* ink = Out + 4 * size_t(i);
            for (int32_t k = i + 1; k < j; ++k)
                std::memcpy(Out + 4 * size_t(k), ink, 4);
            mixed = j;
        }
        i = j;
    }
    convert(mixed, Count);
}

void TCmykConverter::ConvertRows(const TColor32* In, size_t InStride, uint8_t* Out,
                                 size_t OutStride, int32_t Width, int32_t Rows) const
{
    if (Width <= 0 || Rows <= 0) return;
    // Every pixel is converted on its own, so the result does not depend on the sharing.
    TWorkerPool::Global().ForEachRow(0, Rows, [&](int32_t y, int32_t) {
        // InStride counts pixels but OutStride bytes: rows 100 pixels wide need an OutStride of at
        // least 400, or the threads would write into each other's rows.
        Convert(In + size_t(y) * InStride, Out + size_t(y) * OutStride, Width);
    });
}

} // namespace plakora
