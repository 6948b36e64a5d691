// The text XML: the text and its settings after the effect shape's elements, the "Font" and
// "Span" children, and the defaults of a reader that finds an element missing. Values from a
// file are kept inside bounds so that no file can make a layout or a font explode.
#include "engine/text/dtpTextBaseShape.h"

#include "XmlDocument.h"

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Reads and writes a text shape and its spans as XML, each override letting its base class go
// first. Loading depends on its order: the text is read and shortened before the spans, because a
// span's character range is clamped against it. Floats go through a filter that swaps non-finite
// values for a default and clamps the rest. Spans found in the file keep their stored sizes, a
// shape without them has its size adjusted, and TextChanged closes the load.
float Bounded(float v, float lo, float hi, float Def)
{
    // std::clamp would hand NaN straight back, since its comparisons are false, so it is caught
    // first; infinity also gives Def rather than the nearer limit.
    if (!std::isfinite(v)) return Def;
    return std::clamp(v, lo, hi);
}

} // namespace

void TdtpTextSpan::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    ANode->WriteInteger("CharPos", FCharPos);
    ANode->WriteInteger("CharCount", FCharCount);
    ANode->WriteFloat("Width", FWidth);
    ANode->WriteFloat("Height", FHeight);
}

void TdtpTextSpan::LoadFromXml(const TXmlNode* ANode)
{
    if (!ANode) return;
    const int32_t len = FParent ? int32_t(FParent->Text().size()) : 0;
    FCharPos = std::clamp(ANode->ReadInteger("CharPos", 0), 0, len + 1);
    // Positions count from 1, and a start of 0 is treated as 1 here. In a text of 5 characters,
    // CharPos 4 leaves room for 5 - 4 + 1 = 2, so a stored count of 10 becomes 2; CharPos 6, just
    // past the end, leaves 0. FCharPos must be clamped before this.
    FCharCount = std::clamp(ANode->ReadInteger("CharCount", 0), 0,
                            std::max(0, len - std::max(FCharPos, 1) + 1));
    FWidth = Bounded(ANode->ReadSingle("Width", 0), 0, TextLimits::MaxSpanSize, 0);
    FHeight = Bounded(ANode->ReadSingle("Height", 0), 0, TextLimits::MaxSpanSize, 0);
}

void TdtpTextBaseShape::SaveToXml(TXmlNode* Node) const
{
    TdtpEffectShape::SaveToXml(Node);
    if (!Node) return;
    Node->WriteString("Text", FText);
    Node->WriteFloat("FontHeight", FFontHeight);
    Node->WriteBool("AutoSize", FAutoSize);
    Node->WriteInteger("Alignment", FAlignment);
    Node->WriteBool("WordWrap", FWordWrap);
    Node->WriteInteger("VertAlign", FVertAlign);
    Node->WriteFloat("FontOutlineWidth", FFontOutlineWidth);
    Node->WriteColor("FontOutlineColor", uint32_t(ColorToRGB(FFontOutlineColor)));
    Node->WriteBool("FontUseOutline", FFontUseOutline);
    TXmlNode* font = Node->NodeNew("Font");
    font->WriteString("Name", FFontName);
    font->WriteColor("Color", uint32_t(ColorToRGB(FFontColor)));
    font->WriteBool("Bold", FFontStyle & fsBold);
    font->WriteBool("Italic", FFontStyle & fsItalic);
    font->WriteBool("Underline", FFontStyle & fsUnderline);
    font->WriteBool("Strikeout", FFontStyle & fsStrikeOut);
    Node->WriteFloat("CharacterSpacing", FCharacterSpacing);
    Node->WriteFloat("WordSpacing", FWordSpacing);
    Node->WriteBool("UseKerning", FUseKerning);
    Node->WriteFloat("LineHeight", FLineHeight);
    for (const auto& s : FSpans)
        s->SaveToXml(Node->NodeNew("Span"));
}

void TdtpTextBaseShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpEffectShape::LoadFromXml(Node);
    if (!Node) return;
    FText = Node->ReadString("Text");
    if (FText.size() > TextLimits::MaxTextLength) {
        qsizetype keep = TextLimits::MaxTextLength;
        // Cutting between the halves of a surrogate pair would leave a lone high half at the end,
        // so the cut moves one unit back and drops the pair.
        if (FText.at(keep - 1).isHighSurrogate()) --keep;
        FText.truncate(keep);
    }
    FFontHeight = Bounded(Node->ReadSingle("FontHeight", 0), 0, TextLimits::MaxFontHeight, 0);
    FAutoSize = Node->ReadBool("AutoSize", false);
    const int32_t alignment = Node->ReadInteger("Alignment", 0);
    // A number outside the enum falls back to left alignment; it is not clamped to the nearest
    // value.
    FAlignment =
        alignment >= taLeftJustify && alignment <= taCenter ? TAlignment(alignment) : taLeftJustify;
    FWordWrap = Node->ReadBool("WordWrap", false);
    const int32_t vert = Node->ReadInteger("VertAlign", 0);
    FVertAlign = vert >= alTop && vert <= alBottom ? TVerticalAlignment(vert) : alTop;
    SetFontOutlineWidth(
        Bounded(Node->ReadSingle("FontOutlineWidth", 0), 0, TextLimits::MaxOutlineWidth, 0));
    FFontOutlineColor = TColor(Node->ReadColor("FontOutlineColor", 0));
    FFontUseOutline = Node->ReadBool("FontUseOutline", false);
    const float lineHeight = Node->ReadSingle("LineHeight", 0);
    // A missing, zero, negative or non-finite height means 1.0, while a tiny positive one is only
    // raised: 0.001 becomes 0.01.
    FLineHeight = lineHeight > 0 && std::isfinite(lineHeight)
                      ? std::clamp(lineHeight, 0.01f, TextLimits::MaxLineHeight)
                      : 1.0f;
    if (const TXmlNode* font = Node->NodeByName("Font")) {
        FFontName = font->ReadString("Name");
        FFontColor = TColor(font->ReadColor("Color", 0));
        FFontStyle = (font->ReadBool("Bold", false) ? fsBold : 0) |
                     (font->ReadBool("Italic", false) ? fsItalic : 0) |
                     (font->ReadBool("Underline", false) ? fsUnderline : 0) |
                     (font->ReadBool("Strikeout", false) ? fsStrikeOut : 0);
    } else {
        FFontName = QStringLiteral("Arial");
        FFontColor = 0;
        FFontStyle = 0;
    }
    const float limit = TextLimits::MaxSpacing;
    FCharacterSpacing = Bounded(Node->ReadSingle("CharacterSpacing", 0), -limit, limit, 0);
    FWordSpacing = Bounded(Node->ReadSingle("WordSpacing", 0), -limit, limit, 0);
    FUseKerning = Node->ReadBool("UseKerning", false);
    FSpans.clear();
    // A text of n characters has at most n + 1 lines.
    const size_t maxSpans = size_t(FText.size()) + 1;
    for (const TXmlNode* child : Node->Elements()) {
        if (child->NameUtf8() != "Span") continue;
        if (FSpans.size() >= maxSpans) break;
        // The span clamps its range through its parent's text, so FText has to be final by now.
        AddSpan()->LoadFromXml(child);
    }
    // The file holds each span's size but not its place in the shape, so loaded spans still have
    // to be positioned.
    if (!FSpans.empty())
        PositionSpans();
    else
        AdjustSize();
    TextChanged();
}

} // namespace plakora
