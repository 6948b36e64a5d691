// Layout of a text shape: lines and word wrap into spans, the text's size, the auto-sized box
// and the spans' places in it.
#include "engine/text/dtpTextBaseShape.h"

#include "engine/model/dtpDocument.h"

#include <algorithm>

namespace plakora {

namespace {

bool IsLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

} // namespace

TdtpTextBaseShape::TAdjustingScope::TAdjustingScope(TdtpTextBaseShape& Shape)
    : FShape(Shape), FDoc(Shape.Document()), FWas(Shape.FIsAdjusting)
{
    FShape.FIsAdjusting = true;
    if (FDoc) FDoc->DisableUndo();
}

TdtpTextBaseShape::TAdjustingScope::~TAdjustingScope()
{
    if (FDoc) FDoc->EnableUndo();
    FShape.FIsAdjusting = FWas;
}

double TdtpTextBaseShape::WrapWidth(const std::vector<double>* Prefix, int32_t Base, int32_t Pos,
                                    int32_t Count)
{
    double w = 0, h = 0;
    if (Prefix) {
        w = (*Prefix)[size_t(Pos - Base + Count)] - (*Prefix)[size_t(Pos - Base)];
        // As MeasureText: a stretch without width measures as one "w".
        if (w <= 0) MeasureText(Pos, 0, w, h);
        return w;
    }
    MeasureText(Pos, Count, w, h);
    return w;
}

void TdtpTextBaseShape::LayoutSpans()
{
    PrepareMeasure();
    FSpans.clear();
    ++FLayoutStamp;
    const QString& t = FText;
    const int32_t len = int32_t(t.size());
    auto addSpan = [&](int32_t pos, int32_t count) {
        TdtpTextSpan* s = AddSpan();
        s->SetCharPos(pos);
        s->SetCharCount(count);
        double w = 0, h = 0;
        MeasureText(pos, count, w, h);
        s->SetSize(float(w), float(h));
    };
    if (!FMultiLine) {
        addSpan(1, len);
        return;
    }
    // The next line from P (1-based): its start and length; 0 none, 1 a line, 2 the empty line
    // after a final line break.
    int32_t p = 1;
    auto nextLine = [&](int32_t& start, int32_t& count) {
        if (p > len) return (len > 0 && IsLineEnd(t.at(p - 2))) ? 2 : 0;
        start = p;
        count = 0;
        while (p + count <= len && !IsLineEnd(t.at(p + count - 1)))
            ++count;
        p += count;
        if (p <= len && t.at(p - 1) == u'\r') ++p;
        if (p <= len && t.at(p - 1) == u'\n') ++p;
        return 1;
    };
    int32_t start = 0, count = 0;
    const double boxWidth = DocWidth();
    std::vector<double> prefix;
    std::vector<int32_t> lastBreak; // per prefix length: the 1-based place of its last break
    double cellHeight = -1;
    for (;;) {
        const int r = nextLine(start, count);
        if (r == 0) break;
        if (r == 2) {
            addSpan(p, 0);
            break;
        }
        if (!FWordWrap) {
            addSpan(start, count);
            continue;
        }
        // The paragraph is Text[start .. start + count - 1]; its remainder starts at pos.
        const std::vector<double>* widths =
            MeasurePrefixWidths(start, count, prefix) && int32_t(prefix.size()) == count + 1
                ? &prefix
                : nullptr;
        lastBreak.assign(size_t(count) + 1, 0);
        for (int32_t k = 1; k <= count; ++k) {
            const QChar c = t.at(start + k - 2);
            lastBreak[size_t(k)] = (c == u' ' || c == u'-') ? start + k - 1 : lastBreak[k - 1];
        }
        int32_t pos = start, rest = count;
        do {
            int32_t line = rest, n = rest;
            while (n > 1) {
                if (WrapWidth(widths, start, pos, line) < boxWidth) break;
                // The characters before the last space or hyphen among the first n; none
                // when there is no such break or it is the first character.
                const int32_t b = lastBreak[size_t(pos - start + n)];
                int32_t d = b > pos ? b - pos : 0;
                if (d == 0) d = n - 1;
                if (d < 1) d = 1;
                line = d;
                while (line > 0 && t.at(pos + line - 2).unicode() <= 32)
                    --line;
                n = line;
            }
            if (widths) {
                // The line's width from the paragraph's widths; its height is the cell's, the
                // same for every line.
                if (cellHeight < 0) {
                    double w = 0;
                    MeasureText(pos, 0, w, cellHeight);
                }
                TdtpTextSpan* s = AddSpan();
                s->SetCharPos(pos);
                s->SetCharCount(line);
                s->SetSize(float(WrapWidth(widths, start, pos, line)), float(cellHeight));
            } else {
                addSpan(pos, line);
            }
            // Past the line, and the spaces and line ends after it, also those at the very end
            // of the paragraph (which would otherwise make a line of their own).
            int32_t i = line + 1;
            while (i <= rest && (t.at(pos + i - 2) == u' ' || IsLineEnd(t.at(pos + i - 2))))
                ++i;
            // A line cut to nothing before a character the skip does not pass still moves on.
            if (i == 1) i = 2;
            pos += i - 1;
            rest -= i - 1;
        } while (rest > 0);
    }
}

void TdtpTextBaseShape::GetTextSize(float& Width, float& Height) const
{
    if (FMultiLine) {
        float w = 0;
        for (const auto& s : FSpans)
            w = std::max(w, s->Width());
        Width = w;
        Height = float(SpanCount()) * GetLineAdvance();
        return;
    }
    if (FSpans.empty()) {
        Width = Height = 0;
        return;
    }
    Width = FSpans.front()->Width();
    Height = FSpans.front()->Height();
}

void TdtpTextBaseShape::AdjustSize()
{
    LayoutSpans();
    if (FAutoSize) {
        TAdjustingScope adjusting(*this);
        float w = 0, h = 0;
        GetTextSize(w, h);
        if (w == 0 && h == 0) {
            double mw = 0, mh = 0;
            MeasureText(0, 0, mw, mh);
            w = float(mw);
            h = float(mh);
        }
        if (FMultiLine && FWordWrap) w = DocWidth();
        float left = DocLeft();
        if (FAlignment == taRightJustify)
            left = DocLeft() + DocWidth() - w;
        else if (FAlignment == taCenter)
            left = DocLeft() + (DocWidth() - w) * 0.5f;
        float top = DocTop();
        if (FVertAlign == alMiddle)
            top = (DocHeight() - h) * 0.5f + DocTop();
        else if (FVertAlign == alBottom)
            top = DocTop() + DocHeight() - h;
        SetDocBounds(left, top, w, h);
    }
    PositionSpans();
}

void TdtpTextBaseShape::PositionSpans()
{
    for (const auto& s : FSpans) {
        float left = 0;
        if (FAlignment == taRightJustify)
            left = DocWidth() - s->Width();
        else if (FAlignment == taCenter)
            left = (DocWidth() - s->Width()) * 0.5f;
        s->SetLeft(left);
    }
    float w = 0, h = 0;
    GetTextSize(w, h);
    float y = 0;
    if (FVertAlign == alMiddle)
        y = (DocHeight() - h) * 0.5f;
    else if (FVertAlign == alBottom)
        y = DocHeight() - h;
    const float advance = GetLineAdvance();
    for (const auto& s : FSpans) {
        s->SetTop(y);
        y += advance;
    }
    ++FLayoutStamp;
    UpdateCurbs();
    if (IsEditing()) BuildCaretPositions();
}

} // namespace plakora
