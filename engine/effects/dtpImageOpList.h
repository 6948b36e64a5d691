// The image operation list: a text log of image operations, one per line, fields separated by
// ";", that the image panel's adjustment dialogs write and the ImageEn effect replays. This unit
// parses the lines and calls an operation sink; it does no pixel work itself. The bitmap sink
// runs each call through platform/imageops.
//
// Field kinds, all read without the user's locale: integer (decimal or "$" and hexadecimal
// digits), decimal ("." or "," as separator), Boolean ("true"/"false" in any letter case, or a
// number, 0 meaning false), colour (red, green and blue as integers separated by ",", blanks
// around each ignored, a part that is not a number read as 0, each part 0..255).
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/imageops/ImageOps.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace plakora {

using imageops::TRGB;

// The operations a line can call. Each returns false when it refuses its parameters; the line
// then ends at that step.
class TImageOpSink
{
public:
    virtual ~TImageOpSink() = default;
    // Width of the rendering in pixels: positional fields are scaled by it.
    virtual int32_t Width() const = 0;
    virtual bool Contrast(double Amount) = 0;
    virtual bool IntensityRGBall(int32_t R, int32_t G, int32_t B) = 0;
    virtual bool HSVvar(int32_t Hue, int32_t Sat, int32_t Val) = 0;
    virtual bool HSLvar(int32_t Hue, int32_t Sat, int32_t Lum) = 0;
    virtual bool ApplyFilter(const std::array<int32_t, 9>& Kernel, int32_t Divisor) = 0;
    virtual bool Threshold(TRGB Lower, TRGB Upper, TRGB Below, TRGB Above) = 0;
    virtual bool HistEqualize(TRGB Low, TRGB High) = 0;
    virtual bool HistAutoEqualize() = 0;
    virtual bool BumpMapping(int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY,
                             int32_t Percent, TRGB Color) = 0;
    virtual bool Lens(int32_t X, int32_t Y, int32_t Width, int32_t Height, double Refraction) = 0;
    virtual bool Wave(int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective) = 0;
    virtual bool GammaCorrect(double Gamma, uint8_t Channels) = 0;
    virtual bool Sharpen(int32_t Intensity, int32_t Neighbourhood) = 0;
};

// Runs every call on a bitmap through platform/imageops (alpha is kept by every operation).
class TImageOpBitmapSink final : public TImageOpSink
{
public:
    explicit TImageOpBitmapSink(TBitmap32& Bitmap) : FBitmap(Bitmap) {}
    int32_t Width() const override { return FBitmap.Width(); }
    bool Contrast(double Amount) override;
    bool IntensityRGBall(int32_t R, int32_t G, int32_t B) override;
    bool HSVvar(int32_t Hue, int32_t Sat, int32_t Val) override;
    bool HSLvar(int32_t Hue, int32_t Sat, int32_t Lum) override;
    bool ApplyFilter(const std::array<int32_t, 9>& Kernel, int32_t Divisor) override;
    bool Threshold(TRGB Lower, TRGB Upper, TRGB Below, TRGB Above) override;
    bool HistEqualize(TRGB Low, TRGB High) override;
    bool HistAutoEqualize() override;
    bool BumpMapping(int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY, int32_t Percent,
                     TRGB Color) override;
    bool Lens(int32_t X, int32_t Y, int32_t Width, int32_t Height, double Refraction) override;
    bool Wave(int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective) override;
    bool GammaCorrect(double Gamma, uint8_t Channels) override;
    bool Sharpen(int32_t Intensity, int32_t Neighbourhood) override;

private:
    TBitmap32& FBitmap;
};

// At most this many lines of one list run; a longer list stops there.
inline constexpr int32_t MaxImageOpLines = 256;

// The lines of a list: a line ends at CR, LF or CR LF; a break at the very end starts no
// further line, so "a\n" is one line and "" none.
QStringList ImageOpListLines(const QString& List);

// Field N (1-based) of a line: the text between the (N - 1)-th and the N-th ";"; empty past
// the end.
QString ImageOpField(const QString& Line, int32_t N);

// Runs one line on Sink. Field 1 names the operation (compared exactly); an unknown name does
// nothing. A field that does not convert, or a call the sink refuses, ends the line at that
// step; steps already done stay done. Returns the number of calls the sink accepted.
int32_t RunImageOpLine(const QString& Line, TImageOpSink& Sink);

// Runs lines 1 .. n - 1 of the list's n lines in order: the last line never runs, so a list
// of one line runs nothing. Nothing escapes: an error ends only its own line.
void RunImageOpList(const QString& List, TImageOpSink& Sink);

} // namespace plakora
