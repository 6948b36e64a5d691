// The text shape drawn with device text into its cache, and the memo, its multi-line form
// with a list of lines kept in step with the text. Layout is device independent: every span
// is measured once at 300 dpi, and painting at any resolution fits the font, pixel by pixel,
// to fill that span's box.
#pragma once

#include "engine/text/dtpTextBaseShape.h"
#include "platform/fonts/DeviceFont.h"

#include <QStringList>

namespace plakora {

// The font every bitmap text measures with; each measuring pass sets it anew, so nothing
// carries over from one shape to the next.
TDeviceFont& TextMeasureFont();

class TdtpTextShape : public TdtpTextBaseShape
{
    DTP_SHAPE_CLASS(TdtpTextShape)

public:
    // Pixels per millimetre the layout measures at (300 dpi).
    static constexpr double MeasureDpm = 300.0 / 25.4;

    TdtpTextShape();

    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void PrepareMeasure() override;
    void MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height) override;
    void PrepareCaretFont(float Scale) override;
    void MeasureSpanCarets(TdtpTextSpan* Span, float Scale) override;
    bool MeasurePrefixWidths(int32_t CharPos, int32_t CharCount,
                             std::vector<double>& Widths) override;

    // Fits Font's height to a span's box at Scale pixels per millimetre, in 1-pixel steps
    // from the font's present height: the largest character height at which the run fits
    // when it is too big, or grows while it stays below the box on both sides. Offset (mm)
    // places the fitted text in the box by the alignment. Answers the steps taken.
    int32_t FitSpanFont(TDeviceFont& Font, const TTextRun& Run, double& Offset, float Scale,
                        const TdtpTextSpan& Span) const;
    // The ink of the span's letters as they are fitted at the measuring resolution, with two
    // of its pixels more for where other resolutions place them.
    void SpanInkOverhang(const TdtpTextSpan& Span, float& Left, float& Top, float& Right,
                         float& Bottom) const override;

private:
    // The measuring font with this shape's face, style and Height.
    TDeviceFont& MeasureFontAt(int32_t Height) const;
    QStringView Part(int32_t CharPos, int32_t CharCount) const;
};

// The memo's lines: a list of strings with a change notification.
class TdtpTextLines
{
public:
    int32_t Count() const { return int32_t(FLines.size()); }
    const QString& Strings(int32_t Index) const { return FLines.at(Index); }
    void SetStrings(int32_t Index, const QString& Value);
    void Add(const QString& Value);
    void Insert(int32_t Index, const QString& Value);
    void Delete(int32_t Index);
    void Clear();
    // The lines joined by CR LF, with no line break after the last.
    QString Text() const { return FLines.join(QStringLiteral("\r\n")); }
    // Split at CR LF, CR or LF; an empty text has no lines.
    void SetText(const QString& Value);
    const QStringList& List() const { return FLines; }

    TEvent<TdtpTextLines*> OnChange;

private:
    void Changed() { Fire(OnChange, this); }
    QStringList FLines;
};

class TdtpMemoShape : public TdtpTextShape
{
    DTP_SHAPE_CLASS(TdtpMemoShape)

public:
    TdtpMemoShape();

    void KeyDown(uint16_t& Key, uint32_t Shift) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SetText(const QString& Value) override;

    TdtpTextLines& Lines() { return FLines; }
    const TdtpTextLines& Lines() const { return FLines; }

private:
    void LinesChanged();
    // Sets the lines without hearing back from them.
    void StoreLines(const QString& Value);

    TdtpTextLines FLines;
};

} // namespace plakora
