// The font faces behind device text: fontconfig finds a face file by family name and style,
// FreeType opens it and rasterises glyphs, HarfBuzz shapes text into glyphs. The Windows
// families documents name are mapped to metric-compatible faces ("Arial", "Times New Roman",
// "Courier New" to Liberation; "Tahoma" comes from the wine font folder, which is added to our
// own fontconfig configuration), and DejaVu Sans stands in when nothing matches.
//
// A face works in its own design units and knows nothing of pixel heights; TDeviceFont
// (DeviceFont.h) puts a face at a size. No window system is needed for any of it.
// Thread-safe: every call takes one lock of the whole font layer.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

// Style bits, numbered as the document's font styles.
enum TFontStyleBits : uint8_t
{
    fsbBold = 1,
    fsbItalic = 2,
    fsbUnderline = 4,
    fsbStrikeOut = 8
};

// Vertical design metrics of a face, in font units; all are positive distances.
struct TFaceMetrics
{
    int32_t UnitsPerEm = 2048;
    int32_t Ascent = 0;            // top of the cell above the baseline (the Windows ascent)
    int32_t Descent = 0;           // bottom of the cell below the baseline
    int32_t UnderlinePosition = 0; // centre of the underline below the baseline
    int32_t UnderlineThickness = 0;
    int32_t StrikeoutPosition = 0; // bottom of the strike-out line above the baseline
    int32_t StrikeoutThickness = 0;
};

// One glyph of a shaped text, in font units. Cluster is the index (UTF-16 code unit) in the
// shaped text of the first character the glyph belongs to.
struct TShapedGlyph
{
    uint32_t Glyph = 0;
    int32_t Cluster = 0;
    int32_t Advance = 0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0; // upwards
};

// A glyph's grey coverage at one size: Width x Height bytes, row by row from the top; Left is
// the first column right of the pen, Top the first row above the baseline.
struct TGlyphImage
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Coverage;
};

class TFontFace
{
public:
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

    // The family the face file names itself, and the file.
    const QString& Family() const { return FFamily; }
    const QString& FileName() const { return FFileName; }
    int32_t FaceIndex() const { return FIndex; }
    // The face is drawn thicker or slanted because the family has no such face of its own
    // (or its bold face is drawn with the regular outlines).
    bool SyntheticBold() const { return FSyntheticBold; }
    bool SyntheticItalic() const { return FSyntheticItalic; }
    // Synthetic bold also makes every character one 24th of an em wider; not for a bold face
    // whose advances are bold already and only its outlines are drawn thicker.
    bool SyntheticBoldAdvance() const { return FSyntheticBold && FBoldAdvance; }
    const TFaceMetrics& Metrics() const { return FMetrics; }

    // Shapes a text in logical order into glyphs in visual order: no kerning and no standard
    // ligatures, so the width of a text is the sum of its characters' advances.
    void Shape(QStringView Text, std::vector<TShapedGlyph>& Out) const;

    // Largest em in pixels that glyph images are kept for; bigger glyphs are rendered
    // straight into their target.
    static constexpr int32_t MaxCachedEmPixels = 512;
    // Largest em in pixels a glyph is rendered at.
    static constexpr int32_t MaxEmPixels = 16384;

    // The coverage of a glyph with an em of Ppem64 / 64 pixels (kept in a bounded cache);
    // null for an em above MaxCachedEmPixels or a glyph that cannot be loaded.
    std::shared_ptr<const TGlyphImage> GlyphImage(uint32_t Glyph, int32_t Ppem64) const;

    // Receives runs of coverage of one row: Count pixels from X on row Y (rows downwards).
    using TSpanSink = void (*)(void* Context, int32_t X, int32_t Y, int32_t Count,
                               uint8_t Coverage);
    // Renders a glyph of any size with its pen at PenX (pixels) on the baseline row Baseline,
    // clipped to the pixel box [ClipLeft, ClipRight) x [ClipTop, ClipBottom).
    void RenderGlyph(uint32_t Glyph, int32_t Ppem64, double PenX, int32_t Baseline,
                     int32_t ClipLeft, int32_t ClipTop, int32_t ClipRight, int32_t ClipBottom,
                     TSpanSink Sink, void* Context) const;

    // Bytes of glyph images kept by all faces together at most.
    static constexpr size_t GlyphCacheBudget = size_t(48) << 20;

private:
    friend struct TFontFaceOpener;
    TFontFace() = default;
    bool SelectSize(int32_t Ppem64) const;
    bool LoadOutline(uint32_t Glyph, int32_t Ppem64) const;

    struct TImpl;
    friend TImpl& FaceImpl(const TFontFace& Face);
    std::unique_ptr<TImpl> FImpl;
    QString FFamily;
    QString FFileName;
    int32_t FIndex = 0;
    bool FSyntheticBold = false;
    bool FBoldAdvance = true;
    bool FSyntheticItalic = false;
    TFaceMetrics FMetrics;
};

// Sets up FreeType and our fontconfig configuration (with the wine font folder). Done on first
// use anyway; the program calls it at start so that the first text does not wait for it.
void InitializeFonts();

// The family a document's family name is drawn with ("Arial" -> "Liberation Sans"); the name
// itself when it needs no mapping.
QString SubstituteFontFamily(const QString& Family);

// The face for a family and the bold and italic bits of Style (the other bits are ignored).
// A missing family falls back to fontconfig's nearest match and then to DejaVu Sans; null only
// when no face at all can be opened.
std::shared_ptr<const TFontFace> FindFontFace(const QString& Family, uint8_t Style);

// A face of the style's bold and italic bits that has a glyph for Char (a Unicode code point),
// for characters the face a text asks for lacks; null when no installed face has one.
std::shared_ptr<const TFontFace> FindFontFaceForChar(char32_t Char, uint8_t Style);

// Whether a face is the family a document names (after the mapping of the Windows families)
// rather than a face standing in for one that is not installed.
bool FaceIsFamily(const TFontFace& Face, const QString& Family);

// The families a text can be set in: every scalable family fontconfig offers (with the wine
// folder), and the Windows names documents use whose stand-ins are installed ("Arial" when
// Liberation Sans is there); sorted without regard to letter case, each once. Read once per
// run.
const QStringList& InstalledFontFamilies();

// A face from a font file (tests, embedded fonts); null when FreeType cannot open it.
std::shared_ptr<const TFontFace> OpenFontFile(const QString& FileName, int32_t Index = 0,
                                              bool SyntheticBold = false,
                                              bool SyntheticItalic = false);

// The folder of the Windows core fonts that wine ships ("Tahoma").
QString WineFontFolder();

} // namespace plakora
