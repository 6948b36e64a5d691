// Reads arbitrary bytes as an ICC profile file: the profile list of a folder holding it, the
// CMYK proof with it as the source profile and as the destination profile beside this system's
// own profiles, the single-colour conversions and the export's bulk converter with it as either
// profile. A proof that fails must say why and leave the pixels alone; alpha never changes; a
// conversion that fails writes nothing.
#include "CmykConverter.h"
#include "IccProfiles.h"
#include "RgbCmyk.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using namespace plakora;

namespace {

QTemporaryDir* gDir = nullptr;
QString gRgb, gCmyk; // profiles of this system, empty when not installed

QString SystemProfile(uint32_t Space, const char* Name)
{
    QString any;
    for (const TIccProfileInfo& i : ListIccProfiles(Space)) {
        if (i.Path.endsWith(QLatin1String(Name))) return i.Path;
        if (any.isEmpty()) any = i.Path;
    }
    return any;
}

TBitmap32 Pixels()
{
    TBitmap32 b(16, 6);
    for (int32_t i = 0; i < 16 * 6; ++i)
        b.Bits()[i] = uint32_t(i * 2654435761u) | (i % 5 == 0 ? 0u : 0x80000000u);
    return b;
}

void Proof(const QString& Source, const QString& Destination, const QString& Intent)
{
    TdtpEffectShape shape;
    shape.SetDocBounds(0, 0, 8, 3);
    auto owned = std::make_unique<TdtpCMYKEffect>();
    TdtpCMYKEffect* e = owned.get();
    shape.EffectAdd(std::move(owned));
    e->Setsrcprofile(Source);
    e->Setdestprofile(Destination);
    e->Setintentprofile(Intent);
    const TBitmap32 before = Pixels();
    TBitmap32 bitmap = Pixels();
    TDeviceContext ctx;
    e->Apply(bitmap, ctx);
    const bool failed = !e->ProofError().isEmpty();
    if (failed == e->HasTransform()) std::abort();
    for (int32_t i = 0; i < bitmap.Width() * bitmap.Height(); ++i) {
        if ((bitmap.Bits()[i] >> 24) != (before.Bits()[i] >> 24)) std::abort();
        if (failed && bitmap.Bits()[i] != before.Bits()[i]) std::abort();
    }
    if (failed && CmykProofFailure(shape).isEmpty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    gRgb = SystemProfile(IccSpaceRgb, "/sRGB.icc");
    gCmyk = SystemProfile(IccSpaceCmyk, "/default_cmyk.icc");
    gDir = new QTemporaryDir;
    SetIccProfileFolders({gDir->path()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString path = gDir->filePath(QStringLiteral("fuzz.icc"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    for (const TIccProfileInfo& i : ListIccProfiles())
        if (i.Path != path) std::abort();

    // The intent comes from the first byte, so every intent meets every profile.
    const QString intent = QString::number(Size ? Data[0] % 5 : 0);
    Proof(path, gCmyk.isEmpty() ? path : gCmyk, intent);
    if (!gRgb.isEmpty()) Proof(gRgb, path, intent);

    const int32_t n = Size ? Data[0] % 5 : 0;
    const QString rgb = gRgb.isEmpty() ? path : gRgb, cmyk = gCmyk.isEmpty() ? path : gCmyk;
    uint8_t c = 7, m = 7, y = 7, k = 7;
    if (!RgbToCmykByProfiles(path, cmyk, n, n & 1, 10, 200, 90, c, m, y, k) &&
        (c != 7 || m != 7 || y != 7 || k != 7))
        std::abort();
    uint8_t r = 7, g = 7, b = 7;
    if (!CmykToRgbByProfiles(path, rgb, n, n & 1, 10, 20, 30, 40, r, g, b) &&
        (r != 7 || g != 7 || b != 7))
        std::abort();
    for (const auto& [in, out] : {std::pair(path, cmyk), std::pair(rgb, path)}) {
        try {
            TCmykConverter converter(in, out, n % 4, n & 1);
            const TBitmap32 pixels = Pixels();
            std::vector<uint8_t> inks(size_t(pixels.Width()) * pixels.Height() * 4);
            converter.ConvertRows(pixels.Bits(), size_t(pixels.Width()), inks.data(),
                                  size_t(pixels.Width()) * 4, pixels.Width(), pixels.Height());
        } catch (const ECmykError&) {
        }
    }
    return 0;
}
