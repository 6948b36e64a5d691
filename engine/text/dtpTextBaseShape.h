// The common base of every text shape: the text (UTF-16, lines separated by CR LF), the font
// and outline settings, the layout of the text into lines (spans) with word wrap, how the
// shape's box follows the text (auto size), the undo notes of the settings and the text XML.
// In-place editing (caret, selection, keys, mouse, edit frame) works on the fields declared
// here and lives in dtpTextEditing.cpp. How a span is measured and drawn is the subclasses'.
// The base is abstract and never registered.
#pragma once

#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace plakora {

class TdtpTextBaseShape;
class TdtpLineEdit;
class TdtpBorderPainter;

enum TAlignment : uint8_t
{
    taLeftJustify = 0,
    taRightJustify = 1,
    taCenter = 2
};

enum TVerticalAlignment : uint8_t
{
    alTop = 0,
    alMiddle = 1,
    alBottom = 2
};

// Bits of TFontStyleBit (fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8).
using TFontStyles = uint8_t;

// Bounds that keep values from files and panels from driving huge layouts or fonts.
namespace TextLimits {
inline constexpr int32_t MaxTextLength = 1 << 20;  // UTF-16 code units of a text
inline constexpr float MaxFontHeight = 2000.0f;    // mm
inline constexpr float MinScaledFontHeight = 0.1f; // mm: the least a resize scales a font to
inline constexpr float MaxLineHeight = 100.0f;     // factor
inline constexpr float MaxSpacing = 100.0f;        // character and word spacing, either sign
inline constexpr float MaxOutlineWidth = 1000.0f;  // mm
inline constexpr float MaxSpanSize = 1.0e6f;       // mm
} // namespace TextLimits

// One laid-out line of a text shape, in the shape's millimetres.
class TdtpTextSpan
{
public:
    explicit TdtpTextSpan(TdtpTextBaseShape* AParent) : FParent(AParent) {}
    virtual ~TdtpTextSpan() = default;
    TdtpTextSpan(const TdtpTextSpan&) = delete;
    TdtpTextSpan& operator=(const TdtpTextSpan&) = delete;

    // The span's characters of the parent's text; empty without a parent or beyond the text.
    QString GetText() const;
    void SetSize(float AWidth, float AHeight);
    virtual void SaveToXml(TXmlNode* ANode) const;
    virtual void LoadFromXml(const TXmlNode* ANode);

    int32_t CharCount() const { return FCharCount; }
    void SetCharCount(int32_t v) { FCharCount = v; }
    // 1-based index of the first character in the parent's text.
    int32_t CharPos() const { return FCharPos; }
    void SetCharPos(int32_t v) { FCharPos = v; }
    float Top() const { return FTop; }
    void SetTop(float v) { FTop = v; }
    float Left() const { return FLeft; }
    void SetLeft(float v) { FLeft = v; }
    float Height() const { return FHeight; }
    float Width() const { return FWidth; }
    TdtpTextBaseShape* Parent() const { return FParent; }

private:
    int32_t FCharCount = 0;
    int32_t FCharPos = 0;
    float FTop = 0;
    float FLeft = 0;
    float FHeight = 0;
    float FWidth = 0;
    TdtpTextBaseShape* FParent;
};

class TdtpTextBaseShape : public TdtpEffectShape
{
public:
    TdtpTextBaseShape();
    ~TdtpTextBaseShape() override;

    // --- new virtual operations, in slot order ---------------------------------------------
    virtual TdtpTextSpan* AddSpan();
    virtual void PrepareMeasure() {}
    // From one line's top to the next.
    virtual float GetLineAdvance() const;
    // Size in mm of CharCount characters of Text from CharPos (1-based).
    virtual void MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height) = 0;
    virtual void TextChanged();
    virtual QString GetFontName() const { return FFontName; }
    virtual void SetFontName(const QString& Value);
    virtual float GetFontHeight() const { return FFontHeight; }
    virtual void SetFontHeight(float Value);
    virtual TFontStyles GetFontStyle() const { return FFontStyle; }
    virtual void SetFontStyle(TFontStyles Value);
    virtual TColor GetFontColor() const { return FFontColor; }
    virtual void SetFontColor(TColor Value);
    virtual void SetText(const QString& Value);
    virtual void BuildCaretPositions();
    virtual void PrepareCaretFont(float /*Scale*/) {}
    virtual void MeasureSpanCarets(TdtpTextSpan* /*Span*/, float /*Scale*/) {}
    virtual void SetLineHeight(float Value);
    // The widths in mm of the first k of CharCount characters from CharPos, k = 0 .. CharCount,
    // from one measurement of the whole stretch; false when the class measures only whole
    // stretches (word wrap then measures each candidate line with MeasureText).
    virtual bool MeasurePrefixWidths(int32_t /*CharPos*/, int32_t /*CharCount*/,
                                     std::vector<double>& /*Widths*/)
    {
        return false;
    }
    // How far (mm, each 0 or more) the ink of a line's letters reaches out of its span's
    // box on each side: letters slanted, emboldened or overhanging past their advances.
    virtual void SpanInkOverhang(const TdtpTextSpan& /*Span*/, float& Left, float& Top,
                                 float& Right, float& Bottom) const
    {
        Left = Top = Right = Bottom = 0;
    }

    // --- overridden shape operations -------------------------------------------------------
    void EditClose(bool Accept) override;
    bool IsTextShape() const override { return true; }
    TFloatPoint GetPasteOffset() const override;
    void PaintSelectionBorder(QPainter& Canvas) override;
    void SetDocSize(float AWidth, float AHeight) override;
    // A resize keeps the corner or side opposite the dragged handle where it was, also when
    // the text's own size rules (the font following the height, the auto size) give it
    // another size than the drag.
    void AcceptDragBorder() override;
    void SetDocument(TdtpDocument* Value) override;
    void SetPreserveAspect(bool Value) override;
    void SetSelected(bool Value) override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void Edit() override;
    void KeyDown(uint16_t& Key, uint32_t Shift) override;
    void KeyPress(QChar& Key) override;
    void KeyUp(uint16_t& Key, uint32_t Shift) override;
    void MouseDblClick(bool Left, bool Right, bool Shift, bool Ctrl, int32_t X, int32_t Y) override;
    void MouseDown(bool Left, bool Right, bool Shift, bool Ctrl, int32_t X, int32_t Y) override;
    void MouseMove(bool Left, bool Right, bool Shift, bool Ctrl, int32_t X, int32_t Y) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    // Small text is cached at a higher resolution than large text; while being edited, at the
    // context's cache resolution.
    float CacheOversampling() const override;
    // The curbs take in the lines' cells where they reach out of the box (descenders of the
    // last line when the line advance is less than the cell height), and their letters' ink
    // where it reaches out of the cells.
    void ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                           float& ACurbBottom) const override;
    // While editing, the whole box takes the mouse, so that a click between letters or below
    // the last line stays in the edit.
    THitTestInfo GetHitTestInfoAt(const TPoint& Pos) const override;

    // --- layout ----------------------------------------------------------------------------
    int32_t SpanCount() const { return int32_t(FSpans.size()); }
    TdtpTextSpan* Spans(int32_t Index) const;
    void AdjustSize();
    void PositionSpans();
    void LayoutSpans();
    void GetTextSize(float& Width, float& Height) const;

    // --- properties ------------------------------------------------------------------------
    bool AllowFontSizing() const { return FAllowFontSizing; }
    void SetAllowFontSizing(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    const QString& Text() const { return FText; }
    TColor FontColor() const { return GetFontColor(); }
    QString FontName() const { return GetFontName(); }
    float FontHeight() const { return GetFontHeight(); }
    float FontHeightPts() const { return GetFontHeight() * 72.0f / 25.4f; }
    void SetFontHeightPts(float Value) { SetFontHeight(Value * 25.4f / 72.0f); }
    TFontStyles FontStyle() const { return GetFontStyle(); }
    bool Bold() const { return GetFontStyle() & fsBold; }
    void SetBold(bool Value);
    bool Italic() const { return GetFontStyle() & fsItalic; }
    void SetItalic(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TVerticalAlignment VertAlign() const { return FVertAlign; }
    void SetVertAlign(TVerticalAlignment Value);
    int32_t SelStart() const { return FSelStart; }
    void SetSelStart(int32_t Value);
    int32_t SelLength() const { return FSelLength; }
    void SetSelLength(int32_t Value);
    float CharacterSpacing() const { return FCharacterSpacing; }
    void SetCharacterSpacing(float Value);
    float WordSpacing() const { return FWordSpacing; }
    void SetWordSpacing(float Value);
    bool UseKerning() const { return FUseKerning; }
    void SetUseKerning(bool Value);
    bool PaintEditBorder() const { return FPaintEditBorder; }
    void SetPaintEditBorder(bool Value) override;
    float FontOutlineWidth() const { return FFontOutlineWidth; }
    void SetFontOutlineWidth(float Value);
    TColor FontOutlineColor() const { return FFontOutlineColor; }
    void SetFontOutlineColor(TColor Value);
    bool FontUseOutline() const { return FFontUseOutline; }
    void SetFontUseOutline(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    float LineHeight() const { return FLineHeight; }
    // SetLineHeight as an edit the user can undo: the old factor is recorded as "LineHeight"
    // (SetLineHeight itself records nothing).
    void ChangeLineHeight(float Value);
    bool MultiLine() const { return FMultiLine; }

    // --- editing state ---------------------------------------------------------------------
    int32_t CaretIndex() const { return FCaretIndex; }
    bool CaretBlinkState() const { return FCaretBlinkState; }
    const TdtpLineEdit* LineEdit() const { return FLineEdit.get(); }
    const std::vector<TFloatPoint>& CaretPositions() const { return FCaretPositions; }
    const std::vector<int32_t>& CaretSpans() const { return FCaretSpans; }
    const TdtpBorderPainter* EditBorder() const { return FEditBorder.get(); }
    bool HasCaretTimer() const { return FCaretTimer != nullptr; }
    bool AllSelected() const { return FAllSelected; }
    // The caret index of the character under a screen point while editing; -1 otherwise.
    int32_t CharIndexAt(int32_t X, int32_t Y) const;
    // The caret index a movement key gives in a multi-line text.
    int32_t CaretPositionFor(int32_t Index, uint16_t Key) const;
    int32_t NearestCaretInSpan(int32_t SpanIndex, int32_t Index) const;
    // One blink of the caret (the caret timer's tick).
    void CaretTimerTick();
    // The caret's screen line, rounded; false when the caret index lies outside the text.
    bool CaretScreenLine(TPoint& From, TPoint& To) const;

protected:
    // Undo off and the adjusting flag set for the life of the object (the box and font follow
    // the text without steps of their own).
    class TAdjustingScope
    {
    public:
        explicit TAdjustingScope(TdtpTextBaseShape& Shape);
        ~TAdjustingScope();
        TAdjustingScope(const TAdjustingScope&) = delete;
        TAdjustingScope& operator=(const TAdjustingScope&) = delete;

    private:
        TdtpTextBaseShape& FShape;
        TdtpDocument* FDoc;
        bool FWas; // scopes nest
    };
    bool IsAdjusting() const { return FIsAdjusting; }

    // Fields the subclasses set in their constructors.
    void StoreMultiLine(bool v) { FMultiLine = v; }
    void StoreWordWrap(bool v) { FWordWrap = v; }
    void StoreAllowFontSizing(bool v) { FAllowFontSizing = v; }
    std::vector<TFloatPoint>& MutableCaretPositions() { return FCaretPositions; }
    // A key for the line editor (the memo hands it Enter).
    void EditorKeyDown(uint16_t& Key, uint32_t Shift);

private:
    class TLineEditCall;
    void LineEditChanged();
    void UpdateCaretIndex(int32_t Value);
    void EnsureEditBorder();
    void PaintSelectionRuns(QPainter& Canvas, int32_t From, int32_t To) const;
    void PaintSelectionBand(QPainter& Canvas, int32_t A, int32_t B) const;
    // The caret X of an index as it is drawn (mirrored shapes draw from the right).
    float DrawnCaretX(int32_t Index) const;
    // The width in mm of Count characters from Pos, as word wrap compares it with the box.
    double WrapWidth(const std::vector<double>* Prefix, int32_t Base, int32_t Pos, int32_t Count);

    std::vector<std::unique_ptr<TdtpTextSpan>> FSpans;
    bool FAutoSize = true;
    bool FIsAdjusting = false;
    QString FFontName;
    float FFontHeight = 12;
    TFontStyles FFontStyle = 0;
    TColor FFontColor = 0;
    TColor FFontOutlineColor = 255;
    float FFontOutlineWidth = 0;
    QString FText;
    TAlignment FAlignment = taLeftJustify;
    TVerticalAlignment FVertAlign = alTop;
    bool FCaretBlinkState = false;
    int32_t FCaretIndex = 0;
    std::unique_ptr<QTimer> FCaretTimer;
    std::unique_ptr<TdtpLineEdit> FLineEdit;
    // An editor whose edit ended while it was reporting a change, kept until it returns.
    std::unique_ptr<TdtpLineEdit> FRetiredLineEdit;
    int32_t FLineEditCalls = 0;
    QString FBackupText;
    int32_t FSelStart = 0;
    int32_t FSelLength = 0;
    bool FUseKerning = false;
    float FWordSpacing = 0;
    float FCharacterSpacing = 0;
    bool FFontUseOutline = false;
    bool FAllowFontSizing = true;
    std::vector<TFloatPoint> FCaretPositions;
    std::vector<int32_t> FCaretSpans;
    bool FMultiLine = false;
    bool FWordWrap = false;
    float FLineHeight = 1;
    bool FPaintEditBorder = false;
    std::unique_ptr<TdtpBorderPainter> FEditBorder;
    bool FAllSelected = false;
    // The layout the caret positions were built for (a new layout or place makes them stale).
    uint64_t FLayoutStamp = 0;
    uint64_t FCaretStamp = ~uint64_t(0);
    float FCaretScale = 0;
};

} // namespace plakora
