// The "FNT" font stream ("Fonts.dat"), little-endian: "FNT", version 256, the font count, and
// per font its name, style, metrics, reference count and glyphs with their outlines. The
// reader checks every length and count against the bytes that are there, so a damaged stream
// can neither run past its end nor make it allocate more than it holds.
#include "engine/model/dtpError.h"
#include "engine/text/dtpFontManager.h"

#include <algorithm>
#include <cstring>

namespace plakora {

namespace {

constexpr uint16_t kVersion = 256;
constexpr int64_t kFontRecordMin = 4 + 1 + 4 + 4 + 4 + 4;
constexpr int64_t kGlyphRecordMin = 2 + 6 * 4 + 1;
// Longest face name read, in bytes.
constexpr int32_t kMaxNameBytes = 4096;
// Metrics beyond this many em units are damage.
constexpr int32_t kMaxMetric = 100000;

class TWriter
{
public:
    explicit TWriter(QByteArray& Out) : FOut(Out) {}
    void Bytes(const char* P, int64_t N) { FOut.append(P, qsizetype(N)); }
    void U8(uint8_t v) { FOut.append(char(v)); }
    void U16(uint16_t v)
    {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        Bytes(b, 2);
    }
    void I32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF),
                           char(u >> 24)};
        Bytes(b, 4);
    }

private:
    QByteArray& FOut;
};

EDtpError Corrupt()
{
    return EDtpError(NamedText(QStringLiteral("strFontsDamaged"),
                               QStringLiteral("Font file is corrupt or incorrect"), {}));
}

class TReader
{
public:
    explicit TReader(const QByteArray& Data) : FData(Data) {}
    int64_t Remaining() const { return int64_t(FData.size()) - FPos; }
    void Need(int64_t N) const
    {
        if (N < 0 || N > Remaining()) throw Corrupt();
    }
    uint8_t U8()
    {
        Need(1);
        return uint8_t(FData[qsizetype(FPos++)]);
    }
    uint16_t U16()
    {
        Need(2);
        const auto* p = reinterpret_cast<const uint8_t*>(FData.constData()) + FPos;
        FPos += 2;
        return uint16_t(p[0] | (p[1] << 8));
    }
    int32_t I32()
    {
        Need(4);
        const auto* p = reinterpret_cast<const uint8_t*>(FData.constData()) + FPos;
        FPos += 4;
        return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                       (uint32_t(p[3]) << 24));
    }
    // A count of records of at least MinBytes each that must fit in what is left.
    int32_t Count(int64_t MinBytes)
    {
        const int32_t n = I32();
        if (n < 0 || int64_t(n) * MinBytes > Remaining()) throw Corrupt();
        return n;
    }
    QByteArray Bytes(int32_t N)
    {
        Need(N);
        QByteArray b = FData.mid(qsizetype(FPos), N);
        FPos += N;
        return b;
    }
    int32_t Metric() { return std::clamp(I32(), -kMaxMetric, kMaxMetric); }

private:
    const QByteArray& FData;
    int64_t FPos = 0;
};

void WriteGlyph(TWriter& W, const TdtpGlyph& G)
{
    W.U16(G.Char());
    W.I32(G.IncX());
    W.I32(G.IncY());
    W.I32(G.BlackboxLeft());
    W.I32(G.BlackboxTop());
    W.I32(G.BlackboxWidth());
    W.I32(G.BlackboxHeight());
    const TFixedPolygon* poly = G.Polygon();
    W.U8(poly ? 1 : 0);
    if (!poly) return;
    W.I32(int32_t(poly->size()));
    for (const TFixedContour& c : *poly) {
        W.I32(int32_t(c.size()));
        for (const TFixedPoint& p : c) {
            W.I32(p.X);
            W.I32(p.Y);
        }
    }
}

std::unique_ptr<TdtpGlyph> ReadGlyph(TReader& R, TdtpFont* Parent)
{
    auto g = std::make_unique<TdtpGlyph>(Parent);
    g->SetChar(char16_t(R.U16()));
    g->SetIncX(R.Metric());
    g->SetIncY(R.Metric());
    g->SetBlackboxLeft(R.Metric());
    g->SetBlackboxTop(R.Metric());
    g->SetBlackboxWidth(R.Metric());
    g->SetBlackboxHeight(R.Metric());
    if (R.U8() == 0) return g;
    auto poly = std::make_unique<TFixedPolygon>();
    const int32_t contours = R.Count(4);
    poly->resize(size_t(contours));
    for (TFixedContour& c : *poly) {
        const int32_t n = R.Count(8);
        c.resize(size_t(n));
        for (TFixedPoint& p : c) {
            p.X = R.I32();
            p.Y = R.I32();
        }
    }
    g->SetPolygon(std::move(poly));
    return g;
}

} // namespace

QByteArray TdtpFontManager::SaveToBytes()
{
    PurgeUnreferenced();
    QByteArray out;
    TWriter w(out);
    w.Bytes("FNT", 3);
    w.U16(kVersion);
    int32_t count = 0;
    for (const auto& f : FFonts)
        if (f->FReferenceCount > 0) ++count;
    w.I32(count);
    for (const auto& f : FFonts) {
        // A font no text needs (one a stream brought and nothing took again) is not stored.
        if (f->FReferenceCount <= 0) continue;
        const QByteArray name = f->FName.toUtf8();
        w.I32(int32_t(name.size()));
        w.Bytes(name.constData(), name.size());
        w.U8(f->FStyle & 0x0F);
        w.I32(f->FAscent);
        w.I32(f->FDescent);
        w.I32(f->FReferenceCount);
        w.I32(f->FGlyphs.Count());
        for (int32_t i = 0; i < f->FGlyphs.Count(); ++i)
            WriteGlyph(w, *f->FGlyphs.Items(i));
    }
    return out;
}

void TdtpFontManager::LoadFromBytes(const QByteArray& Data)
{
    if (Data.size() < 3 || std::memcmp(Data.constData(), "FNT", 3) != 0) throw Corrupt();
    TReader r(Data);
    r.Bytes(3);
    if (r.U16() != kVersion)
        throw EDtpError(NamedText(QStringLiteral("strFontsVersion"),
                                  QStringLiteral("Font file has unknown version"), {}));
    const int32_t count = r.Count(kFontRecordMin);
    for (int32_t i = 0; i < count; ++i) {
        // Read whole before it joins the list, so that a damaged record leaves no half font.
        auto f = std::make_unique<TdtpFont>(this);
        const int32_t length = r.I32();
        if (length < 0 || length > kMaxNameBytes) throw Corrupt();
        f->FName = QString::fromUtf8(r.Bytes(length));
        // Bytes that are not UTF-8 read as U+FFFD, three bytes each when written again; a
        // name that would then be too long to read back is damage.
        if (f->FName.toUtf8().size() > kMaxNameBytes) throw Corrupt();
        f->FStyle = r.U8() & 0x0F;
        f->FAscent = r.Metric();
        f->FDescent = r.Metric();
        f->FReferenceCount = std::clamp(r.I32(), 0, MaxStoredReferences);
        const int32_t glyphs = r.Count(kGlyphRecordMin);
        std::vector<std::unique_ptr<TdtpGlyph>> read;
        read.reserve(size_t(glyphs));
        for (int32_t k = 0; k < glyphs; ++k)
            read.push_back(ReadGlyph(r, f.get()));
        f->FGlyphs.InsertMany(std::move(read));
        f->FUnclaimed = f->FReferenceCount;
        f->FFromStream = true;
        if (TdtpFont* present = FindFont(f->FName, f->FStyle)) {
            // The same face twice: the glyphs it lacks and the references join the first.
            std::vector<std::unique_ptr<TdtpGlyph>> lacking;
            for (int32_t k = 0; k < f->FGlyphs.Count(); ++k) {
                const TdtpGlyph* g = f->FGlyphs.Items(k);
                if (present->FGlyphs.GlyphByChar(g->Char())) continue;
                auto copy = std::make_unique<TdtpGlyph>(present);
                copy->SetChar(g->Char());
                copy->SetIncX(g->IncX());
                copy->SetIncY(g->IncY());
                copy->SetBlackboxLeft(g->BlackboxLeft());
                copy->SetBlackboxTop(g->BlackboxTop());
                copy->SetBlackboxWidth(g->BlackboxWidth());
                copy->SetBlackboxHeight(g->BlackboxHeight());
                if (g->Polygon()) copy->SetPolygon(std::make_unique<TFixedPolygon>(*g->Polygon()));
                lacking.push_back(std::move(copy));
            }
            present->FGlyphs.InsertMany(std::move(lacking));
            present->FReferenceCount =
                std::min(present->FReferenceCount + f->FReferenceCount, MaxStoredReferences);
            present->FUnclaimed =
                std::min(present->FUnclaimed + f->FUnclaimed, present->FReferenceCount);
            present->FFromStream = true;
            continue;
        }
        Adopt(std::move(f));
    }
}

} // namespace plakora
