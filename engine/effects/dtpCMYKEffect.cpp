#include "engine/effects/dtpCMYKEffect.h"

#include "IccProfiles.h"
#include "NumberText.h"
#include "XmlDocument.h"
#include "engine/effects/dtpEffectShape.h"
#include "platform/color/CmykConverter.h"
#include "platform/core/NamedText.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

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

// A proofing transform with the context it lives in; Message keeps what Little CMS reported
// while it was built.
struct TdtpCMYKEffect::TSharedTransform
{
    QString Message;
    cmsContext Context = nullptr;
    cmsHTRANSFORM Transform = nullptr;
    // What it was built from: the profiles' bytes, the intent and the flags.
    QByteArray Source, Destination;
    int32_t Intent = 0;
    uint32_t Flags = 0;
    ~TSharedTransform()
    {
        if (Transform) cmsDeleteTransform(Transform);
        if (Context) cmsDeleteContext(Context);
    }
};

namespace {

using TShared = TdtpCMYKEffect::TSharedTransform;

// Keeps the first message Little CMS reports in the transform's message.
void KeepError(cmsContext ContextID, cmsUInt32Number, const char* Text)
{
    auto* error = static_cast<QString*>(cmsGetContextUserData(ContextID));
    if (error && error->isEmpty()) *error = QString::fromUtf8(Text);
}

// A profile opened from the bytes of its file, closed on scope exit.
struct TProfile
{
    cmsHPROFILE Handle = nullptr;
    ~TProfile()
    {
        if (Handle) cmsCloseProfile(Handle);
    }
};

// The transforms built last, the newest first. The lock is held while one is built, so that
// effects rendered side by side do not build the same transform twice.
constexpr size_t kCachedTransforms = 8;
std::mutex gCacheLock;
std::vector<std::shared_ptr<const TShared>> gCache;
std::atomic<int64_t> gBuilt{0};

enum class TBuildFailure : uint8_t
{
    None,
    SourceNoProfile,
    DestinationNoProfile,
    SourceNotRgb,
    NoFit,
    NoContext
};

// The cached transform for these profiles, intent and flags, built when there is none. On a
// failure null, with the reason and Little CMS's message.
std::shared_ptr<const TShared> FindOrBuild(const QByteArray& Source, const QByteArray& Destination,
                                           int32_t Intent, uint32_t Flags, TBuildFailure& Failure,
                                           QString& Message)
{
    Failure = TBuildFailure::None;
    std::lock_guard<std::mutex> lock(gCacheLock);
    for (size_t i = 0; i < gCache.size(); ++i) {
        const auto& c = gCache[i];
        if (c->Intent == Intent && c->Flags == Flags && c->Source == Source &&
            c->Destination == Destination) {
            std::shared_ptr<const TShared> found = c;
            std::rotate(gCache.begin(), gCache.begin() + std::ptrdiff_t(i),
                        gCache.begin() + std::ptrdiff_t(i) + 1);
            return found;
        }
    }
    auto t = std::make_shared<TShared>();
    t->Context = cmsCreateContext(nullptr, &t->Message);
    if (!t->Context) {
        Failure = TBuildFailure::NoContext;
        return nullptr;
    }
    cmsSetLogErrorHandlerTHR(t->Context, KeepError);
    {
        // The source is opened twice: once as the input and once as the output of the proof.
        TProfile in, out, proof;
        const auto open = [&](const QByteArray& Bytes, TProfile& Into) {
            Into.Handle = cmsOpenProfileFromMemTHR(t->Context, Bytes.constData(),
                                                   cmsUInt32Number(Bytes.size()));
            return Into.Handle != nullptr;
        };
        if (!open(Source, in) || !open(Source, out))
            Failure = TBuildFailure::SourceNoProfile;
        else if (!open(Destination, proof))
            Failure = TBuildFailure::DestinationNoProfile;
        else if (cmsGetColorSpace(in.Handle) != cmsSigRgbData)
            Failure = TBuildFailure::SourceNotRgb;
        else {
            t->Transform = cmsCreateProofingTransformTHR(
                t->Context, in.Handle, TYPE_BGRA_8, out.Handle, TYPE_BGRA_8, proof.Handle,
                cmsUInt32Number(Intent), INTENT_PERCEPTUAL, Flags);
            if (!t->Transform) Failure = TBuildFailure::NoFit;
        }
    }
    if (Failure != TBuildFailure::None) {
        Message = t->Message;
        return nullptr;
    }
    // What Little CMS may have logged on the way to a transform it built is no failure.
    t->Message.clear();
    t->Source = Source;
    t->Destination = Destination;
    t->Intent = Intent;
    t->Flags = Flags;
    ++gBuilt;
    gCache.insert(gCache.begin(), t);
    if (gCache.size() > kCachedTransforms) gCache.pop_back();
    return t;
}

} // namespace

TdtpCMYKEffect::TdtpCMYKEffect() = default;

TdtpCMYKEffect::~TdtpCMYKEffect() = default;

int64_t TdtpCMYKEffect::TransformsBuiltInAll()
{
    return gBuilt.load();
}

void TdtpCMYKEffect::ClearTransformCache()
{
    std::lock_guard<std::mutex> lock(gCacheLock);
    gCache.clear();
}

void TdtpCMYKEffect::DeleteTransform()
{
    FTransform.reset();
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
    auto read = [&](const QString& Stored) -> std::optional<QByteArray> {
        const QString path = ResolveIccProfilePath(Stored);
        if (path.isEmpty()) {
            FError = NamedText(QStringLiteral("strProfileNotFound"),
                               QStringLiteral("The profile \"%s\" was not found"), {Stored});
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
    const uint32_t flags =
        cmsFLAGS_SOFTPROOFING | (Fblackcomp ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0u);
    TBuildFailure failure = TBuildFailure::None;
    QString message;
    std::shared_ptr<const TShared> t = FindOrBuild(*src, *dest, Intent(), flags, failure, message);
    if (!t) {
        QString text;
        switch (failure) {
        case TBuildFailure::SourceNoProfile:
            text = NotAColourProfileText(Fsrcprofile);
            break;
        case TBuildFailure::DestinationNoProfile:
            text = NotAColourProfileText(Fdestprofile);
            break;
        case TBuildFailure::SourceNotRgb:
            text = NotAnRgbProfileText(Fsrcprofile);
            break;
        case TBuildFailure::NoContext:
            text = ColourManagementFailedText();
            break;
        default:
            text = ProfilesDoNotFitText(Fsrcprofile, Fdestprofile);
            break;
        }
        // Our own message, with what Little CMS said after it.
        FError = message.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, message);
        return;
    }
    FTransform = std::move(t);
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
    cmsDoTransform(FTransform->Transform, p, p, cmsUInt32Number(Bitmap.Width()));
}

void TdtpCMYKEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0 || !FError.isEmpty()) return;
    if (!FTransform) BuildTransform();
    if (!FTransform) return;
    // A transform may serve several threads at once; every pixel is converted on its own, so
    // the result does not depend on how the rows are shared.
    const cmsHTRANSFORM t = FTransform->Transform;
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

void TdtpCMYKEffect::SetProof(const QString& Intent, const QString& Source,
                              const QString& Destination, bool BlackPointCompensation)
{
    // Each assignment as its own setter does it, without the rebuild; then one rebuild.
    bool changed = ChangeProperty(Fintentprofile, Intent, "intentprofile", 0);
    changed = ChangeProperty(Fsrcprofile, Source, "srcprofile", 0) || changed;
    changed = ChangeProperty(Fdestprofile, Destination, "destprofile", 0) || changed;
    changed = ChangeProperty(Fblackcomp, BlackPointCompensation, "blackcomp", 0) || changed;
    if (changed) Rebuild();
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
                return NamedText(QStringLiteral("strCmykProofFailed"),
                                 QStringLiteral("CMYK proof failed: %s"), {e->ProofError()});
        }
    for (const auto& child : Root.ShapeList()) {
        const QString failure = CmykProofFailure(*child);
        if (!failure.isEmpty()) return failure;
    }
    return {};
}

} // namespace plakora
