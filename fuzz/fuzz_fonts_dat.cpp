// Reads arbitrary bytes as a "Fonts.dat" font stream. What reads must draw (every stored
// glyph through the renderer, with placements, break-up and bars) and must write a stream
// that reads back and writes the same bytes again. No face is ever made: a glyph the stream
// lacks raises, which is caught.
#include "engine/model/dtpError.h"
#include "engine/text/dtpFontRenderer.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

namespace {

void Draw(TdtpFont* Font)
{
    QString text;
    for (int32_t i = 0; i < Font->Glyphs().Count() && text.size() < 64; ++i)
        text.append(QChar(Font->Glyphs().Items(i)->Char()));
    for (const double breakup : {0.0, 1.0}) {
        TdtpFontRenderer r(Font);
        r.SetFontHeight(5);
        r.SetCorrectBlackBox(true);
        r.SetCharacterSpacing(0.05);
        r.SetBreakupLength(breakup);
        TdtpGlyphPlacementList places;
        r.SetGlyphPlacement(&places);
        TFixedPolygon poly;
        try {
            r.TextToPolygon(1, 4, 3, text, poly);
            double w = 0, h = 0;
            r.TextExtent(text, w, h);
            std::vector<TFloatPoint> carets(size_t(text.size()) + 1);
            r.GetCharacterPositions(text, carets.data());
        } catch (const EDtpError&) {
            // Shaping asked for a form the stream does not hold.
        }
        for (const TdtpGlyphPlacement& p : places)
            if (p.PolygonIndex < 0 || p.PolygonIndex + p.PolygonCount > int32_t(poly.size()))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TdtpFontManager m;
    m.SetFaceResolver(
        [](const QString&, uint8_t) { return std::shared_ptr<const TOutlineFont>(); });
    try {
        m.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    } catch (const EDtpError&) {
        // What read before the damage stays and is used below.
    }
    for (int32_t i = 0; i < m.FontCount(); ++i)
        Draw(m.Fonts(i));
    const QByteArray once = m.SaveToBytes();
    TdtpFontManager again;
    try {
        again.LoadFromBytes(once);
    } catch (const EDtpError&) {
        std::abort(); // our own output must read
    }
    if (again.SaveToBytes() != once) std::abort();
    return 0;
}
