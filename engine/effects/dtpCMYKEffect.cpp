#include "engine/effects/dtpCMYKEffect.h"

#include "IccProfiles.h"
#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/effects/dtpEffectShape.h"

#include <lcms2.h>

#include <optional>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpCmykFunctionEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS(TdtpCMYKEffect, TdtpCmykFunctionEffect)

static_assert(TdtpCMYKEffect::FlagSoftProofing == cmsFLAGS_SOFTPROOFING);
static_assert(TdtpCMYKEffect::FlagBlackPointCompensation == cmsFLAGS_BLACKPOINTCOMPENSATION);
// The transform reads and writes our pixels as they lie in memory: blue, green, red, alpha.
static_assert(TYPE_BGRA_8 == 0x44499);

void TdtpCmykFunctionEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    for (int32_t y = 0; y < Bitmap.Height(); ++y)
        ApplyToScanLine(Bitmap, y);
}

void TdtpCmykFunctionEffect::ApplyToScanLine(TBitmap32&, int32_t) {}

namespace {

// Keeps the first message Little CMS reports in the effect's error text.
void KeepError(cmsContext ContextID, cmsUInt32Number, const char* Text)
{
    auto* error = static_cast<QString*>(cmsGetContextUserData(ContextID));
    if (error && error->isEmpty()) *error = QString::fromUtf8(Text);
}

// A profile opened from the bytes of its file in the effect's context, closed on scope exit.
struct TProfile
{
    cmsHPROFILE Handle = nullptr;
    ~TProfile()
    {
        if (Handle) cmsCloseProfile(Handle);
    }
};

} // namespace

TdtpCMYKEffect::TdtpCMYKEffect()
{
    FContext = cmsCreateContext(nullptr, &FError);
    if (FContext) cmsSetLogErrorHandlerTHR(cmsContext(FContext), KeepError);
}

TdtpCMYKEffect::~TdtpCMYKEffect()
{
    DeleteTransform();
    if (FContext) cmsDeleteContext(cmsContext(FContext));
}

void TdtpCMYKEffect::DeleteTransform()
{
    if (FTransform) cmsDeleteTransform(cmsHTRANSFORM(FTransform));
    FTransform = nullptr;
}

int32_t TdtpCMYKEffect::Intent() const
{
    const std::optional<int64_t> v = TextToInt(Fintentprofile);
    return v && *v >= 0 && *v <= 3 ? int32_t(*v) : 0;
}

void TdtpCMYKEffect::BuildTransform()
{
    FError.clear();
    DeleteTransform();
    if (Fsrcprofile.isEmpty() || Fdestprofile.isEmpty() || Fintentprofile.isEmpty()) return;
    if (!FContext) {
        FError = QStringLiteral("The colour management could not be started");
        return;
    }
    const cmsContext ctx = cmsContext(FContext);
    // Our own message, with what Little CMS said (kept in FError by the handler) after it.
    auto fail = [&](const QString& Message) {
        FError = FError.isEmpty() ? Message : QStringLiteral("%1 (%2)").arg(Message, FError);
    };
    // Opens one profile from its bytes; false with the reason in FError.
    auto open = [&](const QString& Stored, const std::optional<QByteArray>& Bytes, TProfile& Into) {
        if (!Bytes) return false;
        Into.Handle =
            cmsOpenProfileFromMemTHR(ctx, Bytes->constData(), cmsUInt32Number(Bytes->size()));
        if (!Into.Handle) fail(QStringLiteral("\"%1\" is not a colour profile").arg(Stored));
        return Into.Handle != nullptr;
    };
    auto read = [&](const QString& Stored) -> std::optional<QByteArray> {
        const QString path = ResolveIccProfilePath(Stored);
        if (path.isEmpty()) {
            FError = QStringLiteral("The profile \"%1\" was not found").arg(Stored);
            return std::nullopt;
        }
        QString why;
        std::optional<QByteArray> bytes = ReadIccProfileFile(path, &why);
        if (!bytes) FError = why;
        return bytes;
    };
    const std::optional<QByteArray> src = read(Fsrcprofile);
    if (!src) return;
    const std::optional<QByteArray> dest = read(Fdestprofile);
    if (!dest) return;
    // The source is opened twice: once as the input and once as the output of the proof.
    TProfile in, out, proof;
    if (!open(Fsrcprofile, src, in) || !open(Fsrcprofile, src, out) ||
        !open(Fdestprofile, dest, proof))
        return;
    if (cmsGetColorSpace(in.Handle) != cmsSigRgbData) {
        FError = QStringLiteral("\"%1\" is not an RGB profile").arg(Fsrcprofile);
        return;
    }
    const uint32_t flags =
        cmsFLAGS_SOFTPROOFING | (Fblackcomp ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0u);
    cmsHTRANSFORM t = cmsCreateProofingTransformTHR(
        ctx, in.Handle, TYPE_BGRA_8, out.Handle, TYPE_BGRA_8, proof.Handle,
        cmsUInt32Number(Intent()), INTENT_PERCEPTUAL, flags);
    if (!t) {
        fail(QStringLiteral("The profiles \"%1\" and \"%2\" do not fit together")
                 .arg(Fsrcprofile, Fdestprofile));
        return;
    }
    // What Little CMS may have logged on the way to a transform it built is no failure.
    FError.clear();
    FTransform = t;
    FTransformFlags = flags;
    ++FTransformBuilds;
}

void TdtpCMYKEffect::ApplyToScanLine(TBitmap32& Bitmap, int32_t Row)
{
    if (!FError.isEmpty()) return;
    if (!FTransform) BuildTransform();
    if (!FTransform || Fsrcprofile.isEmpty() || Fdestprofile.isEmpty() || Fintentprofile.isEmpty())
        return;
    if (Row < 0 || Row >= Bitmap.Height() || Bitmap.Width() <= 0) return;
    TColor32* p = Bitmap.ScanLine(Row);
    cmsDoTransform(cmsHTRANSFORM(FTransform), p, p, cmsUInt32Number(Bitmap.Width()));
}

void TdtpCMYKEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0 || !FError.isEmpty()) return;
    if (!FTransform) BuildTransform();
    if (!FTransform) return;
    // A transform may serve several threads at once; every pixel is converted on its own, so
    // the result does not depend on how the rows are shared.
    const cmsHTRANSFORM t = cmsHTRANSFORM(FTransform);
    const auto w = cmsUInt32Number(Bitmap.Width());
    RunEffectRows(Bitmap.BoundsRect(), 0, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        cmsDoTransform(t, p, p, w);
    });
}

void TdtpCMYKEffect::Rebuild()
{
    BuildTransform();
    PropertyChanged();
}

void TdtpCMYKEffect::Setsrcprofile(const QString& Value)
{
    if (ChangeProperty(Fsrcprofile, Value, "srcprofile", 0)) Rebuild();
}

void TdtpCMYKEffect::Setdestprofile(const QString& Value)
{
    if (ChangeProperty(Fdestprofile, Value, "destprofile", 0)) Rebuild();
}

void TdtpCMYKEffect::Setintentprofile(const QString& Value)
{
    if (ChangeProperty(Fintentprofile, Value, "intentprofile", 0)) Rebuild();
}

void TdtpCMYKEffect::Setblackcomp(bool Value)
{
    if (ChangeProperty(Fblackcomp, Value, "blackcomp", 0)) Rebuild();
}

void TdtpCMYKEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpCmykFunctionEffect::LoadFromXml(ANode);
    if (!ANode) return;
    Fsrcprofile = ANode->ReadString("srcprofile");
    Fdestprofile = ANode->ReadString("destprofile");
    Fintentprofile = ANode->ReadString("intentprofile");
    Fblackcomp = ANode->ReadBool("blackcomp", false);
    // Built anew from these values on the first row.
    DeleteTransform();
    FError.clear();
}

void TdtpCMYKEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpCmykFunctionEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteString("srcprofile", Fsrcprofile);
    ANode->WriteString("destprofile", Fdestprofile);
    ANode->WriteString("intentprofile", Fintentprofile);
    ANode->WriteBool("blackcomp", Fblackcomp);
}

QString CmykProofFailure(const TdtpShape& Root)
{
    if (const auto* s = dynamic_cast<const TdtpEffectShape*>(&Root))
        for (int32_t i = 0; i < s->EffectCount(); ++i) {
            const auto* e = dynamic_cast<const TdtpCMYKEffect*>(s->Effects(i));
            if (e && e->Enabled() && !e->ProofError().isEmpty())
                return QStringLiteral("CMYK proof failed: %1").arg(e->ProofError());
        }
    for (const auto& child : Root.ShapeList()) {
        const QString failure = CmykProofFailure(*child);
        if (!failure.isEmpty()) return failure;
    }
    return {};
}

} // namespace plakora
