// The text base shape: defaults, the setters with their undo notes and interlocks, undo
// replay, and how resizing scales the font.
#include "engine/text/dtpTextBaseShape.h"

#include "engine/model/dtpDocument.h"
#include "engine/text/dtpBorderPainter.h"
#include "engine/text/dtpLineEdit.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// A finite value inside [lo, hi]; NaN gives Def.
float Bounded(float v, float lo, float hi, float Def)
{
    // NaN is caught first because every comparison with it is false, so std::clamp would hand it
    // through unchanged. Infinities need no test, as the clamp turns them into lo or hi.
    if (std::isnan(v)) return Def;
    return std::clamp(v, lo, hi);
}

} // namespace

// --- spans ---------------------------------------------------------------------------------

QString TdtpTextSpan::GetText() const
{
    // The position is 1-based while mid counts from 0, hence the - 1. A stretch that runs past the
    // end is cut there: position 3 with count 5 in "abcd" gives "cd".
    if (!FParent) return {};
    const QString& t = FParent->Text();
    if (FCharPos < 1 || FCharPos > t.size() || FCharCount <= 0) return {};
    return t.mid(FCharPos - 1, FCharCount);
}

void TdtpTextSpan::SetSize(float AWidth, float AHeight)
{
    FWidth = AWidth;
    FHeight = AHeight;
}

// --- construction --------------------------------------------------------------------------

TdtpTextBaseShape::TdtpTextBaseShape()
{
    FAutoSize = true;
    FAllowFontSizing = true;
    FFontHeight = 12;
    SetInsertCursor(int16_t(EngineCursors::crDtpCrossText));
    FFontName = QStringLiteral("Arial");
    FFontColor = 0;
    FLineHeight = 1;
    FFontOutlineColor = 255;
    // This goes through the setter because the curb has to follow the width: half of 0.15 is
    // 0.075, which the setter raises to its least curb of 0.1.
    SetFontOutlineWidth(0.15f);
    FFontUseOutline = false;
    SetBHandleEdgeColor(uint32_t(FFontColor));
}

// Defined here and not in the header, where the timer, line editor and border painter are only
// forward declared: the unique_ptr members need the complete types to delete them.
TdtpTextBaseShape::~TdtpTextBaseShape()
{
    FEditBorder.reset();
    FSpans.clear();
    FCaretTimer.reset();
    FLineEdit.reset();
    FRetiredLineEdit.reset();
}

// The shape keeps ownership and the caller gets a plain pointer. That pointer survives later
// additions, since a growing vector moves the unique_ptrs and not the spans, but it dies with the
// span list.
TdtpTextSpan* TdtpTextBaseShape::AddSpan()
{
    FSpans.push_back(std::make_unique<TdtpTextSpan>(this));
    return FSpans.back().get();
}

TdtpTextSpan* TdtpTextBaseShape::Spans(int32_t Index) const
{
    if (Index < 0 || Index >= SpanCount()) return nullptr;
    return FSpans[size_t(Index)].get();
}

// The height is read through the virtual getter, so a subclass that derives its font height from
// its geometry gets a matching advance. A 12 mm font with a factor of 1.5 advances 18 mm.
float TdtpTextBaseShape::GetLineAdvance() const
{
    return GetFontHeight() * FLineHeight;
}

// The common path of settings that change how the text is measured. Invalidate runs first, while
// the box still has its old size; AdjustSize then fits the box, and only after that is the image
// regenerated for the new size.
void TdtpTextBaseShape::TextChanged()
{
    Invalidate();
    AdjustSize();
    Regenerate();
    Changed();
}

// One line down, so a pasted copy does not lie exactly over its source.
TFloatPoint TdtpTextBaseShape::GetPasteOffset() const
{
    return {0, GetLineAdvance()};
}

float TdtpTextBaseShape::CacheOversampling() const
{
    // While the text is typed into, every key renders the cache again: it is then rendered at
    // the cache resolution itself, which is still finer than the screen; the finer cache
    // comes back when the edit ends.
    if (IsEditing()) return 1;
    // The steps compare points, not millimetres: a 3 mm font is about 8.5 pt and gets 6, a 12 mm
    // font is about 34 pt and gets 2.
    const float pts = FontHeightPts();
    if (pts <= 9) return 6;
    if (pts <= 20) return 4;
    if (pts <= 100) return 2;
    return 1;
}

void TdtpTextBaseShape::ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                                          float& ACurbBottom) const
{
    // Curbs are only ever raised here, so the largest reach of the lines wins and the caller's
    // values are the minimum. An overhang counts only as far as it leaves the box: ink reaching 3
    // mm left of a span that starts at 2 mm needs a left curb of 1 mm. The base class comes last
    // and sees the widened values.
    for (const auto& s : FSpans) {
        if (s->CharCount() <= 0) continue;
        float l = 0, t = 0, r = 0, b = 0;
        SpanInkOverhang(*s, l, t, r, b);
        ACurbLeft = std::max(ACurbLeft, l - s->Left());
        ACurbTop = std::max(ACurbTop, t - s->Top());
        ACurbRight = std::max(ACurbRight, s->Left() + s->Width() + r - DocWidth());
        ACurbBottom = std::max(ACurbBottom, s->Top() + s->Height() + b - DocHeight());
    }
    TdtpEffectShape::ValidateCurbSizes(ACurbLeft, ACurbTop, ACurbRight, ACurbBottom);
}

THitTestInfo TdtpTextBaseShape::GetHitTestInfoAt(const TPoint& Pos) const
{
    if (IsEditing() && ShapeRegion().Contains(float(Pos.X), float(Pos.Y))) return htShape;
    return TdtpEffectShape::GetHitTestInfoAt(Pos);
}

// --- the font, the text and the settings ---------------------------------------------------

void TdtpTextBaseShape::SetFontName(const QString& Value)
{
    if (Value == FFontName) return;
    // The note holds the old value, so it must be recorded before the field is overwritten. The
    // equality test above keeps a repeated value from leaving an empty undo step; the other
    // setters follow the same pattern.
    AddUndoCommand(cmdSetProp, QStringLiteral("FontName"), FFontName);
    FFontName = Value;
    TextChanged();
}

void TdtpTextBaseShape::SetFontHeight(float Value)
{
    if (!std::isfinite(Value)) return;
    // Clamping comes before the comparison, so asking for 3000 twice sets 2000 once and the second
    // call does nothing. Non-finite values are refused earlier, as NaN would pass the clamp and
    // never compare equal.
    Value = std::clamp(Value, 0.0f, TextLimits::MaxFontHeight);
    if (Value == FFontHeight) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("FontHeight"), double(FFontHeight));
    FFontHeight = Value;
    TextChanged();
}

void TdtpTextBaseShape::SetFontStyle(TFontStyles Value)
{
    // Unknown bits are dropped before the comparison; otherwise a value differing only in those
    // would count as a change.
    Value &= fsBold | fsItalic | fsUnderline | fsStrikeOut;
    if (Value == FFontStyle) return;
    AddUndoFontStyle(cmdSetProp, QStringLiteral("FontStyle"), FFontStyle);
    FFontStyle = Value;
    TextChanged();
}

void TdtpTextBaseShape::SetFontColor(TColor Value)
{
    if (Value == FFontColor) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("FontColor"), FFontColor);
    FFontColor = Value;
    // Colour does not alter any measurement, so the shape is refreshed without the new layout that
    // TextChanged would bring.
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetBold(bool Value)
{
    // Only the one bit changes and the rest of the style is kept. The undo note is the one
    // SetFontStyle records for the whole style.
    SetFontStyle(Value ? GetFontStyle() | fsBold : GetFontStyle() & ~fsBold);
}

void TdtpTextBaseShape::SetItalic(bool Value)
{
    SetFontStyle(Value ? GetFontStyle() | fsItalic : GetFontStyle() & ~fsItalic);
}

void TdtpTextBaseShape::SetText(const QString& Value)
{
    if (Value == FText) return;
    AddUndoCommand(cmdSetProp, QStringLiteral("Text"), FText);
    FText = Value;
    if (FLineEdit) {
        // The editor takes the text and keeps its caret, without telling us back.
        TdtpLineEditEvent notify = std::move(FLineEdit->OnChanged);
        // A moved-from callback need not be empty, so it is cleared explicitly. Without this,
        // SetText on the editor could report back into this shape in the middle of the change.
        FLineEdit->OnChanged = nullptr;
        // Read before the editor's text is replaced, because that may move the caret.
        const int32_t caret = FLineEdit->CaretIndex();
        FLineEdit->SetText(FText);
        FLineEdit->SetCaretIndex(caret);
        FLineEdit->Validate();
        FLineEdit->OnChanged = std::move(notify);
    }
    SetPlaceholderVisible(FText.isEmpty());
    TextChanged();
}

// There is no equality test, so the same factor still lays the text out again. The lower bound of
// 0.01 keeps the factor positive, so lines do not collapse onto one another or run upwards.
void TdtpTextBaseShape::SetLineHeight(float Value)
{
    if (!std::isfinite(Value)) return;
    FLineHeight = std::clamp(Value, 0.01f, TextLimits::MaxLineHeight);
    TextChanged();
}

void TdtpTextBaseShape::ChangeLineHeight(float Value)
{
    const float old = FLineHeight;
    SetLineHeight(Value);
    // Compared after the setter has clamped: with the factor at 100, asking for 150 leaves 100 and
    // records nothing.
    if (FLineHeight != old) AddUndoFloat(cmdSetProp, QStringLiteral("LineHeight"), double(old));
}

void TdtpTextBaseShape::SetAllowFontSizing(bool Value)
{
    // Word wrap and font sizing exclude each other, so switching sizing on is ignored while wrap
    // is on.
    if (Value == FAllowFontSizing || (Value && FWordWrap)) return;
    FAllowFontSizing = Value;
}

void TdtpTextBaseShape::SetAutoSize(bool Value)
{
    // Wrapped text depends on auto size, so it cannot be switched off until wrap is.
    if (Value == FAutoSize || (!Value && FWordWrap)) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("AutoSize"), FAutoSize);
    Invalidate();
    FAutoSize = Value;
    // Only switching on needs a new layout, to fit the box to the text; switching off leaves the
    // box at its present size.
    if (Value) TextChanged();
}

void TdtpTextBaseShape::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("Alignment"), FAlignment);
    FAlignment = Value;
    // Alignment moves the lines inside the box without changing their breaks or widths, so placing
    // them again is enough and the box is not fitted anew.
    PositionSpans();
    Regenerate();
    // The page and the document become modified, so the change is saved.
    Changed();
}

void TdtpTextBaseShape::SetVertAlign(TVerticalAlignment Value)
{
    if (Value == FVertAlign) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("VertAlign"), FVertAlign);
    FVertAlign = Value;
    PositionSpans();
    Regenerate();
    Changed();
}

// The selection is view state: it repaints the shape but records no undo and does not mark the
// document as changed.
void TdtpTextBaseShape::SetSelStart(int32_t Value)
{
    if (Value == FSelStart) return;
    FSelStart = Value;
    Invalidate();
}

void TdtpTextBaseShape::SetSelLength(int32_t Value)
{
    if (Value == FSelLength) return;
    FSelLength = Value;
    Invalidate();
}

void TdtpTextBaseShape::SetCharacterSpacing(float Value)
{
    if (!std::isfinite(Value) || Value == FCharacterSpacing) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("CharacterSpacing"), double(FCharacterSpacing));
    FCharacterSpacing = Value;
    // Spacing alters the widths of lines and possibly their breaks, so the whole layout is redone.
    TextChanged();
}

void TdtpTextBaseShape::SetWordSpacing(float Value)
{
    if (!std::isfinite(Value) || Value == FWordSpacing) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("WordSpacing"), double(FWordSpacing));
    FWordSpacing = Value;
    TextChanged();
}

void TdtpTextBaseShape::SetUseKerning(bool Value)
{
    if (Value == FUseKerning) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("UseKerning"), FUseKerning);
    FUseKerning = Value;
    TextChanged();
}

void TdtpTextBaseShape::SetFontOutlineWidth(float Value)
{
    if (!std::isfinite(Value)) return;
    // Set before the equality test, so the curb is restored even when the width stays the same. It
    // is half the width but at least 0.1: a width of 1 gives 0.5.
    SetCurbSize(std::max(0.1f, Value / 2));
    if (Value == FFontOutlineWidth) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("FontOutlineWidth"), double(FFontOutlineWidth));
    FFontOutlineWidth = Value;
    SetCurbSize(std::max(0.1f, FFontOutlineWidth / 2));
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetFontOutlineColor(TColor Value)
{
    if (Value == FFontOutlineColor) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("FontOutlineColor"), FFontOutlineColor);
    FFontOutlineColor = Value;
    // The edge colour follows the outline only while the outline is drawn; otherwise it stays the
    // font colour. SetFontUseOutline applies the same choice when the outline is switched.
    SetBHandleEdgeColor(uint32_t(FFontUseOutline ? FFontOutlineColor : FFontColor));
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetFontUseOutline(bool Value)
{
    if (Value == FFontUseOutline) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("FontUseOutline"), FFontUseOutline);
    FFontUseOutline = Value;
    SetBHandleEdgeColor(uint32_t(Value ? FFontOutlineColor : FFontColor));
    Refresh();
    Changed();
}

void TdtpTextBaseShape::SetWordWrap(bool Value)
{
    if (Value == FWordWrap) return;
    // One undo step. Turning wrap on forces auto size; the auto-size note is recorded before
    // the wrap note so that undo switches wrap off first and auto size can then follow.
    TdtpUndoGroup group(Document());
    if (Value) {
        if (!FAutoSize) {
            AddUndoBoolean(cmdSetProp, QStringLiteral("AutoSize"), false);
            // The field is written directly because SetAutoSize would lay the text out at once;
            // the single TextChanged below covers both changes.
            FAutoSize = true;
        }
        AddUndoBoolean(cmdSetProp, QStringLiteral("WordWrap"), FWordWrap);
        FWordWrap = true;
        // While wrap is on, the setters for aspect and font sizing refuse true, so both must be
        // off from the start. Switching wrap off does not turn them on again.
        TdtpEffectShape::SetPreserveAspect(false);
        FAllowFontSizing = false;
    } else {
        AddUndoBoolean(cmdSetProp, QStringLiteral("WordWrap"), FWordWrap);
        FWordWrap = false;
    }
    TextChanged();
    Changed();
}

void TdtpTextBaseShape::SetPreserveAspect(bool Value)
{
    if (Value == PreserveAspect() || (Value && FWordWrap)) return;
    TdtpEffectShape::SetPreserveAspect(Value);
}

void TdtpTextBaseShape::SetDocument(TdtpDocument* Value)
{
    TdtpEffectShape::SetDocument(Value);
    // A null document, as on removal, leaves the flag at its last value.
    if (Value) FPaintEditBorder = Value->PaintEditBorder();
}

namespace {

// Where a resize by the handle Code holds the text, as fractions of its box: the opposite
// corner, or for a side handle the opposite side, along which the text keeps its alignment
// (or its middle, when it keeps its proportions, as the drag grows it evenly then). False for
// codes that do not resize.
bool ResizeAnchor(THitTestInfo Code, TAlignment Align, TVerticalAlignment VertAlign, bool Aspect,
                  float& AX, float& AY)
{
    // Used by the top and bottom handles for X, and the left and right handles for Y. For example,
    // right-justified text dragged by its bottom handle without kept proportions is held at (1,
    // 0), its top right corner.
    const float alongX = Aspect ? 0.5f : Align == taRightJustify ? 1 : Align == taCenter ? 0.5f : 0;
    const float alongY = Aspect                  ? 0.5f
                         : VertAlign == alBottom ? 1
                         : VertAlign == alMiddle ? 0.5f
                                                 : 0;
    switch (Code) {
    case htLT:
        AX = 1, AY = 1;
        return true;
    case htLeft:
        AX = 1, AY = alongY;
        return true;
    case htLB:
        AX = 1, AY = 0;
        return true;
    case htBottom:
        AX = alongX, AY = 0;
        return true;
    case htRB:
        AX = 0, AY = 0;
        return true;
    case htRight:
        AX = 0, AY = alongY;
        return true;
    case htRT:
        AX = 0, AY = 1;
        return true;
    case htTop:
        AX = alongX, AY = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

void TdtpTextBaseShape::AcceptDragBorder()
{
    float ax = 0, ay = 0;
    if (!ResizeAnchor(DragHitInfo(), FAlignment, FVertAlign, PreserveAspect(), ax, ay)) {
        TdtpEffectShape::AcceptDragBorder();
        return;
    }
    // The anchor is taken in the parent's coordinates before and after the resize, so the shape's
    // own placement is accounted for. For an unrotated box from 0 to 100 whose left handle is
    // dragged to 40, the text may need a width of 70 and end at 110; the difference of -10 moves
    // the box to 30..100, and the right edge stays put.
    const TFloatPoint before = ShapeToParent({ax * DocWidth(), ay * DocHeight()});
    TdtpEffectShape::AcceptDragBorder();
    const TFloatPoint after = ShapeToParent({ax * DocWidth(), ay * DocHeight()});
    const float dx = before.X - after.X, dy = before.Y - after.Y;
    // Differences under 0.0001 mm are rounding noise and not worth a second change of the bounds.
    if (!std::isfinite(dx) || !std::isfinite(dy) ||
        (std::fabs(dx) < 1e-4f && std::fabs(dy) < 1e-4f))
        return;
    AcceptDocBounds(DocLeft() + dx, DocTop() + dy, DocWidth(), DocHeight());
}

void TdtpTextBaseShape::SetDocSize(float AWidth, float AHeight)
{
    // While the box is following the text, the size is taken as it is; scaling the font here would
    // change the text again and start another round. A height of 0 is sent the same way because it
    // cannot serve as the divisor below.
    if (FIsAdjusting || DocHeight() == 0) {
        TdtpEffectShape::SetDocSize(AWidth, AHeight);
        return;
    }
    if (FAllowFontSizing && FAutoSize) {
        // The font follows the height; it never shrinks to nothing or turns negative.
        const double h = double(GetFontHeight()) * AHeight / DocHeight();
        // A 12 mm font in a box going from 20 to 30 mm high becomes 18 mm. A zero, negative or
        // non-finite result becomes the 0.1 mm minimum.
        SetFontHeight(float(std::isfinite(h) ? std::max(h, double(TextLimits::MinScaledFontHeight))
                                             : double(TextLimits::MinScaledFontHeight)));
        // For a single line the font change has already refitted the box through TextChanged, so
        // the requested width is not applied. Multi-line text goes on, since its width is the
        // user's to set.
        if (!FMultiLine) return;
    }
    TdtpEffectShape::SetDocSize(AWidth, AHeight);
    if (FMultiLine)
        AdjustSize();
    else
        PositionSpans();
}

// --- undo replay ---------------------------------------------------------------------------

void TdtpTextBaseShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    // The base class sees every name first, and the names below are then handled in addition.
    // Values go through the public setters, so a replay meets the same limits and interlocks as an
    // edit; LineHeight uses ChangeLineHeight because SetLineHeight records no note.
    TdtpEffectShape::SetPropertyByName(AName, AValue);
    auto is = [&](const char* n) {
        return AName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    // Keeps a stored number inside the enumeration before the cast: for Alignment, 7 becomes 2 and
    // -1 becomes 0.
    auto enumValue = [&](int32_t hi) { return std::clamp(TextToIntStrict(AValue), 0, hi); };
    if (is("FontOutlineWidth"))
        SetFontOutlineWidth(
            Bounded(float(TextToFloatStrict(AValue)), 0, TextLimits::MaxOutlineWidth, 0));
    else if (is("FontOutlineColor"))
        SetFontOutlineColor(TextToIntStrict(AValue));
    else if (is("FontUseOutline"))
        SetFontUseOutline(TextToBool(AValue));
    else if (is("AutoSize"))
        SetAutoSize(TextToBool(AValue));
    else if (is("Text"))
        SetText(AValue);
    else if (is("FontName"))
        SetFontName(AValue);
    else if (is("FontStyle"))
        SetFontStyle(TextToFontStyles(AValue));
    else if (is("FontHeight"))
        SetFontHeight(float(TextToFloatStrict(AValue)));
    else if (is("FontColor"))
        SetFontColor(TextToIntStrict(AValue));
    else if (is("Alignment"))
        SetAlignment(TAlignment(enumValue(taCenter)));
    else if (is("VertAlign"))
        SetVertAlign(TVerticalAlignment(enumValue(alBottom)));
    else if (is("WordWrap"))
        SetWordWrap(TextToBool(AValue));
    else if (is("WordSpacing"))
        SetWordSpacing(float(TextToFloatStrict(AValue)));
    else if (is("UseKerning"))
        SetUseKerning(TextToBool(AValue));
    else if (is("CharacterSpacing"))
        SetCharacterSpacing(float(TextToFloatStrict(AValue)));
    else if (is("LineHeight"))
        ChangeLineHeight(float(TextToFloatStrict(AValue)));
}

} // namespace plakora
