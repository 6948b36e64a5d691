// The bitmap text and memo: measuring at 300 dpi, fitting the font to each span's box at the
// painting resolution, the caret positions from the fitted font, and the memo's lines.
#include "engine/text/dtpTextShape.h"

#include "Rounding.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpTextShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpMemoShape)

namespace {

// Steps taken one pixel at a time before fitting bisects the rest of the way; both reach the
// same height, as extents grow with the height.
constexpr int32_t kFitWalk = 64;
// Box sides are millimetres times a resolution in floats: a text that fills a box exactly at
// the measuring resolution must still fit it.
constexpr double kFitTolerance = 1.0e-3;

} // namespace

TDeviceFont& TextMeasureFont()
{
    static TDeviceFont font;
    return font;
}

TdtpTextShape::TdtpTextShape()
{
    SetMustCache(true);
}

TDeviceFont& TdtpTextShape::MeasureFontAt(int32_t Height) const
{
    TDeviceFont& f = TextMeasureFont();
    f.SetName(GetFontName());
    f.SetStyle(GetFontStyle());
    f.SetHeight(Height);
    return f;
}

QStringView TdtpTextShape::Part(int32_t CharPos, int32_t CharCount) const
{
    const qsizetype len = Text().size();
    const qsizetype from = std::clamp<qsizetype>(qsizetype(CharPos) - 1, 0, len);
    const qsizetype count = std::clamp<qsizetype>(CharCount, 0, len - from);
    return QStringView(Text()).mid(from, count);
}

void TdtpTextShape::PrepareMeasure()
{
    MeasureFontAt(-Round(double(GetFontHeight()) * MeasureDpm));
}

void TdtpTextShape::MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height)
{
    const TDeviceFont& f = MeasureFontAt(-Round(double(GetFontHeight()) * MeasureDpm));
    TTextExtent e = f.TextExtent(Part(CharPos, CharCount));
    // An empty stretch (an empty line or text) is one "w" wide.
    if (e.Width <= 0) e = f.TextExtent(u"w");
    Width = e.Width / MeasureDpm;
    Height = e.Height / MeasureDpm;
}

bool TdtpTextShape::MeasurePrefixWidths(int32_t CharPos, int32_t CharCount,
                                        std::vector<double>& Widths)
{
    const QStringView part = Part(CharPos, CharCount);
    if (part.size() != CharCount) return false;
    const TDeviceFont& f = MeasureFontAt(-Round(double(GetFontHeight()) * MeasureDpm));
    f.PrefixWidths(f.Shape(part), part, Widths);
    for (double& w : Widths)
        w /= MeasureDpm;
    return true;
}

void TdtpTextShape::PrepareCaretFont(float Scale)
{
    MeasureFontAt(-Round(double(GetFontHeight()) * Scale));
}

void TdtpTextShape::MeasureSpanCarets(TdtpTextSpan* Span, float Scale)
{
    if (!Span) return;
    const QString text = Span->GetText();
    if (text.isEmpty()) return;
    // The font carries over from span to span, as when painting.
    TDeviceFont& f = TextMeasureFont();
    const TTextRun run = f.Shape(text);
    double offset = 0;
    FitSpanFont(f, run, offset, Scale, *Span);
    std::vector<double> widths;
    f.PrefixWidths(run, text, widths);
    std::vector<TFloatPoint>& carets = MutableCaretPositions();
    for (qsizetype k = 0; k < qsizetype(widths.size()); ++k) {
        const qsizetype i = Span->CharPos() - 1 + k;
        if (i < 0 || i >= qsizetype(carets.size())) continue;
        carets[size_t(i)].X = float(widths[size_t(k)] / Scale + offset);
    }
}

int32_t TdtpTextShape::FitSpanFont(TDeviceFont& Font, const TTextRun& Run, double& Offset,
                                   float Scale, const TdtpTextSpan& Span) const
{
    const double boxW = double(Span.Width()) * Scale, boxH = double(Span.Height()) * Scale;
    const auto fits = [&](const TTextExtent& e) {
        return e.Width <= boxW + kFitTolerance && e.Height <= boxH + kFitTolerance;
    };
    const auto below = [&](const TTextExtent& e) {
        return e.Width < boxW - kFitTolerance && e.Height < boxH - kFitTolerance;
    };
    // The extent at a character height of s pixels.
    const auto em = [&](int32_t s) { return Font.ExtentAtHeight(Run, -s); };
    constexpr int32_t maxEm = TFontFace::MaxEmPixels;
    const int32_t height = Font.Height();
    const int32_t magnitude = height == INT32_MIN ? maxEm : std::min(std::abs(height), maxEm);
    int32_t steps = 0;
    const TTextExtent start = Font.Extent(Run);
    if (!fits(start)) {
        if (magnitude > 0) {
            // Smaller until it fits: the largest s below the present height that fits.
            int32_t s = magnitude - 1;
            ++steps;
            for (int32_t walk = 0; s > 0 && !fits(em(s)) && walk < kFitWalk; ++walk, ++steps)
                --s;
            if (s > 0 && !fits(em(s))) {
                int32_t lo = 0, hi = s; // lo fits (0 always does), hi does not
                while (hi - lo > 1) {
                    const int32_t mid = lo + (hi - lo) / 2;
                    (fits(em(mid)) ? lo : hi) = mid;
                    ++steps;
                }
                s = lo;
            }
            Font.SetHeight(-s);
        }
    } else if (below(start)) {
        // Larger while it stays below the box on both sides, then one step back.
        int32_t s = magnitude + 1;
        ++steps;
        for (int32_t walk = 0; s <= maxEm && below(em(s)) && walk < kFitWalk; ++walk, ++steps)
            ++s;
        if (s <= maxEm && below(em(s))) {
            int32_t lo = s, hi = maxEm + 1; // lo is below the box, hi (past the cap) is not
            while (hi - lo > 1) {
                const int32_t mid = lo + (hi - lo) / 2;
                (below(em(mid)) ? lo : hi) = mid;
                ++steps;
            }
            s = hi;
        }
        s -= 1;
        // A start from a cell height steps back to a character height that was never
        // measured and can be too big for the box: then smaller until it fits.
        while (s > 0 && !fits(em(s))) {
            --s;
            ++steps;
        }
        Font.SetHeight(-s);
    }
    const TTextExtent e = Font.Extent(Run);
    Offset = (boxW - e.Width) / Scale;
    if (Alignment() == taLeftJustify)
        Offset = 0;
    else if (Alignment() == taCenter)
        Offset /= 2;
    return steps;
}

void TdtpTextShape::SpanInkOverhang(const TdtpTextSpan& Span, float& Left, float& Top, float& Right,
                                    float& Bottom) const
{
    Left = Top = Right = Bottom = 0;
    const QString text = Span.GetText();
    if (text.isEmpty()) return;
    TDeviceFont& f = MeasureFontAt(-Round(double(GetFontHeight()) * MeasureDpm));
    const TTextRun run = f.Shape(text);
    double offset = 0;
    FitSpanFont(f, run, offset, float(MeasureDpm), Span);
    const TRect ink = f.InkRect(run, 0, 0);
    if (ink.IsEmpty()) return;
    // The cell as painting places it: from the span's left plus the offset, Width x Height.
    const double x0 = offset * MeasureDpm;
    const double w = double(Span.Width()) * MeasureDpm, h = double(Span.Height()) * MeasureDpm;
    constexpr double kSlack = 2;
    auto mm = [](double px) { return px > 0 ? float((px + kSlack) / MeasureDpm) : 0.0f; };
    Left = mm(-(x0 + ink.Left));
    Top = mm(-double(ink.Top));
    Right = mm(x0 + ink.Right - w);
    Bottom = mm(ink.Bottom - h);
}

void TdtpTextShape::PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    // Every pixel takes the font colour; the text's coverage becomes its alpha.
    Bitmap.Clear(Color32(GetFontColor(), 0));
    const float dpm = Ctx.ActualDpm;
    if (!(dpm > 0) || !std::isfinite(dpm)) return;
    TDeviceFont font(GetFontName(), Round(double(GetFontHeight()) * dpm), GetFontStyle());
    for (int32_t i = 0; i < SpanCount(); ++i) {
        const TdtpTextSpan& span = *Spans(i);
        const QString text = span.GetText();
        if (text.isEmpty()) continue;
        const TTextRun run = font.Shape(text);
        double offset = 0;
        FitSpanFont(font, run, offset, dpm, span);
        const float left = float(span.Left() + offset);
        const TPoint a = ShapeToPoint({left, span.Top()});
        const TPoint b = ShapeToPoint({left + span.Width(), span.Top() + span.Height()});
        const TRect r{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
                      std::max(a.Y, b.Y)};
        // Letters are drawn whole, also where their ink reaches out of the span's box (the
        // curbs hold it).
        TRect clip = r;
        const TRect ink = font.InkRect(run, r.Left, r.Top);
        if (!ink.IsEmpty())
            clip = {std::min(clip.Left, ink.Left), std::min(clip.Top, ink.Top),
                    std::max(clip.Right, ink.Right), std::max(clip.Bottom, ink.Bottom)};
        font.DrawRun(Bitmap, run, r.Left, r.Top, clip, tdCoverageToAlpha, 0);
    }
}

// --- the memo ------------------------------------------------------------------------------

void TdtpTextLines::SetStrings(int32_t Index, const QString& Value)
{
    if (Index < 0 || Index >= Count()) return;
    FLines[Index] = Value;
    Changed();
}

void TdtpTextLines::Add(const QString& Value)
{
    FLines.append(Value);
    Changed();
}

void TdtpTextLines::Insert(int32_t Index, const QString& Value)
{
    FLines.insert(std::clamp(Index, 0, Count()), Value);
    Changed();
}

void TdtpTextLines::Delete(int32_t Index)
{
    if (Index < 0 || Index >= Count()) return;
    FLines.removeAt(Index);
    Changed();
}

void TdtpTextLines::Clear()
{
    FLines.clear();
    Changed();
}

void TdtpTextLines::SetText(const QString& Value)
{
    FLines.clear();
    if (!Value.isEmpty()) {
        qsizetype from = 0;
        const qsizetype n = Value.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = Value.at(i);
            if (c != u'\r' && c != u'\n') continue;
            FLines.append(Value.mid(from, i - from));
            if (c == u'\r' && i + 1 < n && Value.at(i + 1) == u'\n') ++i;
            from = i + 1;
        }
        FLines.append(Value.mid(from));
    }
    Changed();
}

TdtpMemoShape::TdtpMemoShape()
{
    FLines.OnChange = [this](TdtpTextLines*) { LinesChanged(); };
    StoreWordWrap(false);
    StoreMultiLine(true);
    StoreAllowFontSizing(false);
}

void TdtpMemoShape::StoreLines(const QString& Value)
{
    auto notify = std::move(FLines.OnChange);
    FLines.OnChange = nullptr;
    FLines.SetText(Value);
    FLines.OnChange = std::move(notify);
}

void TdtpMemoShape::LinesChanged()
{
    SetText(FLines.Text());
}

void TdtpMemoShape::SetText(const QString& Value)
{
    StoreLines(Value);
    TdtpTextShape::SetText(Value);
}

void TdtpMemoShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpTextShape::LoadFromXml(Node);
    StoreLines(Text());
}

void TdtpMemoShape::KeyDown(uint16_t& Key, uint32_t Shift)
{
    // Enter breaks the line instead of ending the edit.
    if (Key == 13) {
        EditorKeyDown(Key, Shift);
        return;
    }
    TdtpTextShape::KeyDown(Key, Shift);
}

} // namespace plakora
