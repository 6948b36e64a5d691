// Helpers of the text tests: a text class with a plain measure (2 mm per character, 4 mm
// high, an empty stretch one "w" of 2 mm), span lists, and ink boxes of rendered bitmaps.
#pragma once

#include "engine/text/dtpTextBaseShape.h"
#include "platform/gfx/Bitmap32.h"

#include <utility>
#include <vector>

namespace plakora::texttest {

inline constexpr double kCharWidth = 2.0;
inline constexpr double kLineHeight = 4.0;

class TFixedText : public TdtpTextBaseShape
{
public:
    // Multi-line texts take the memo's switches.
    explicit TFixedText(bool Multi = false, bool UsePrefix = false) : FUsePrefix(UsePrefix)
    {
        if (Multi) {
            StoreMultiLine(true);
            StoreAllowFontSizing(false);
        }
        SetFontHeight(float(kLineHeight));
    }
    void MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height) override
    {
        ++Measures;
        const int32_t len = int32_t(Text().size());
        const int32_t from = std::clamp(CharPos - 1, 0, len);
        const int32_t n = std::clamp(CharCount, 0, len - from);
        Width = n > 0 ? n * kCharWidth : kCharWidth;
        Height = kLineHeight;
    }
    bool MeasurePrefixWidths(int32_t CharPos, int32_t CharCount,
                             std::vector<double>& Widths) override
    {
        if (!FUsePrefix) return false;
        Widths.resize(size_t(CharCount) + 1);
        for (int32_t k = 0; k <= CharCount; ++k)
            Widths[size_t(k)] = k * kCharWidth;
        (void)CharPos;
        return true;
    }
    // Caret X: 2 mm per character from the line's left.
    void MeasureSpanCarets(TdtpTextSpan* Span, float) override
    {
        for (int32_t k = 0; k <= Span->CharCount(); ++k) {
            const int32_t i = Span->CharPos() - 1 + k;
            if (i >= 0 && i < int32_t(MutableCaretPositions().size()))
                MutableCaretPositions()[size_t(i)].X = float(k * kCharWidth);
        }
    }
    int Measures = 0;

private:
    bool FUsePrefix;
};

using TSpanList = std::vector<std::pair<int32_t, int32_t>>;

inline TSpanList SpansOf(const TdtpTextBaseShape& s)
{
    TSpanList out;
    for (int32_t i = 0; i < s.SpanCount(); ++i)
        out.emplace_back(s.Spans(i)->CharPos(), s.Spans(i)->CharCount());
    return out;
}

// The box of the pixels whose alpha is above Threshold (inclusive bounds; empty: Right < Left).
struct TInkBox
{
    int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
    bool Empty() const { return Right < Left; }
};

inline TInkBox InkBox(const TBitmap32& B, uint32_t Threshold = 0)
{
    TInkBox r{B.Width(), B.Height(), -1, -1};
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            if ((B.Pixel(x, y) >> 24) > Threshold) {
                r.Left = std::min(r.Left, x);
                r.Right = std::max(r.Right, x);
                r.Top = std::min(r.Top, y);
                r.Bottom = std::max(r.Bottom, y);
            }
    return r;
}

} // namespace plakora::texttest
