/*
 * Replays a text log of image operations on a sink. RunImageOpList splits the text with
 * ImageOpListLines and gives the lines it runs to RunImageOpLine, which wraps each in a new
 * TFieldReader and lets RunFields pick the operation by field 1. The reader converts fields on
 * demand, so a bad field shows up as a missing value and stops the line before the call that needs
 * it. Positional operations must set the reader's scale before they read a scaled field. The
 * bitmap sink forwards the calls to imageops, whose answers decide whether a line goes on.
 */
#include "engine/effects/dtpImageOpList.h"

#include "XmlValueText.h"

#include <cmath>
#include <exception>
#include <optional>

namespace plakora {

// --- the bitmap sink -----------------------------------------------------------------------

bool TImageOpBitmapSink::Contrast(double Amount)
{
    return imageops::Contrast(FBitmap, Amount);
}
bool TImageOpBitmapSink::IntensityRGBall(int32_t R, int32_t G, int32_t B)
{
    return imageops::IntensityRGBall(FBitmap, R, G, B);
}
bool TImageOpBitmapSink::HSVvar(int32_t Hue, int32_t Sat, int32_t Val)
{
    return imageops::HSVvar(FBitmap, Hue, Sat, Val);
}
bool TImageOpBitmapSink::HSLvar(int32_t Hue, int32_t Sat, int32_t Lum)
{
    return imageops::HSLvar(FBitmap, Hue, Sat, Lum);
}
bool TImageOpBitmapSink::ApplyFilter(const std::array<int32_t, 9>& Kernel, int32_t Divisor)
{
    return imageops::ApplyFilter(FBitmap, Kernel, Divisor);
}
bool TImageOpBitmapSink::Threshold(TRGB Lower, TRGB Upper, TRGB Below, TRGB Above)
{
    return imageops::Threshold(FBitmap, Lower, Upper, Below, Above);
}
bool TImageOpBitmapSink::HistEqualize(TRGB Low, TRGB High)
{
    return imageops::HistEqualize(FBitmap, Low, High);
}
bool TImageOpBitmapSink::HistAutoEqualize()
{
    return imageops::HistAutoEqualize(FBitmap);
}
bool TImageOpBitmapSink::BumpMapping(int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY,
                                     int32_t Percent, TRGB Color)
{
    return imageops::BumpMapping(FBitmap, LightX, LightY, LampX, LampY, Percent, Color);
}
bool TImageOpBitmapSink::Lens(int32_t X, int32_t Y, int32_t Width, int32_t Height,
                              double Refraction)
{
    return imageops::Lens(FBitmap, X, Y, Width, Height, Refraction);
}
bool TImageOpBitmapSink::Wave(int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective)
{
    return imageops::Wave(FBitmap, Amplitude, WaveLength, Phase, Reflective);
}
bool TImageOpBitmapSink::GammaCorrect(double Gamma, uint8_t Channels)
{
    return imageops::GammaCorrect(FBitmap, Gamma, Channels);
}
bool TImageOpBitmapSink::Sharpen(int32_t Intensity, int32_t Neighbourhood)
{
    return imageops::Sharpen(FBitmap, Intensity, Neighbourhood);
}

// --- lines and fields ----------------------------------------------------------------------

QStringList ImageOpListLines(const QString& List)
{
    // Blank lines are kept and count like others: "a\n\nb" gives "a", "" and "b".
    QStringList lines;
    const qsizetype n = List.size();
    qsizetype start = 0, i = 0;
    while (i < n) {
        const QChar c = List.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            ++i;
            continue;
        }
        lines.push_back(List.mid(start, i - start));
        // CR LF is one break, so its LF is stepped over here; otherwise "a\r\nb" would give an
        // extra empty line. The bound check covers a CR that is the last character.
        if (c == QLatin1Char('\r') && i + 1 < n && List.at(i + 1) == QLatin1Char('\n')) ++i;
        start = ++i;
    }
    if (start < n) lines.push_back(List.mid(start));
    return lines;
}

QString ImageOpField(const QString& Line, int32_t N)
{
    if (N < 1) return QString();
    // Each round moves from past one more semicolon. For N = 3 in "Lens;10;20" it goes 0, 5, 8; no
    // semicolon follows, so the field is the rest, "20".
    qsizetype from = 0;
    for (int32_t k = 1; k < N; ++k) {
        const qsizetype semi = Line.indexOf(QLatin1Char(';'), from);
        if (semi < 0) return QString();
        from = semi + 1;
    }
    const qsizetype end = Line.indexOf(QLatin1Char(';'), from);
    return end < 0 ? Line.mid(from) : Line.mid(from, end - from);
}

namespace {

// The fields of one line, read by kind; every reader gives nullopt when its field does not
// convert.
class TFieldReader
{
public:
    // Keeps a reference to the line, not a copy, so the line must outlive the reader.
    TFieldReader(const QString& line, int32_t width) : FLine(line), FWidth(width) {}

    QString Text(int32_t n) const { return ImageOpField(FLine, n); }
    std::optional<int32_t> Int(int32_t n) const { return XmlTextToInt32(Text(n).toStdString()); }
    std::optional<double> Decimal(int32_t n) const { return XmlTextToFloat(Text(n).toStdString()); }
    std::optional<bool> Bool(int32_t n) const { return XmlTextToBool(Text(n).toStdString()); }
    std::optional<TRGB> Color(int32_t n) const
    {
        // Parts that are absent stay 0 and parts after the third are ignored: "10, 20" gives (10,
        // 20, 0).
        const QStringList parts = Text(n).split(QLatin1Char(','));
        int32_t v[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            v[i] = XmlTextToInt32(parts[i].trimmed().toStdString()).value_or(0);
        // Out-of-range parts reject the whole colour instead of being clamped, so "300,0,0" does
        // not convert. The casts to uint8_t below rely on this check.
        for (int32_t c : v)
            if (c < 0 || c > 255) return std::nullopt;
        return TRGB{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])};
    }
    // The factor r = W / (119 / f) of the scale field n; it must be positive.
    bool SetScale(int32_t n)
    {
        const std::optional<double> f = Decimal(n);
        // Written as !(f > 0) so that a NaN is refused too.
        if (!f || !(*f > 0)) return false;
        // With a width of 238 and a field of 1 the factor is 238 / 119 = 2; with a field of 0.5 it
        // is 238 / 238 = 1.
        FScale = double(FWidth) / (119.0 / *f);
        return std::isfinite(FScale);
    }
    // A positional field v scaled to the rendering: trunc(v / 2 * r).
    std::optional<int32_t> Scaled(int32_t n) const
    {
        // SetScale must have succeeded first: FScale starts at 0, which would turn every position
        // into 0.
        const std::optional<int32_t> v = Int(n);
        if (!v) return std::nullopt;
        // Dividing by 2.0 keeps the half until after scaling, and trunc cuts towards zero: -5 at
        // factor 1 gives -2.5 and then -2.
        const double s = std::trunc(*v / 2.0 * FScale);
        // Converting a double outside the int32_t range is undefined, so such values are refused
        // before the cast.
        if (!std::isfinite(s) || s < -2147483648.0 || s > 2147483647.0) return std::nullopt;
        return int32_t(s);
    }

private:
    const QString& FLine;
    int32_t FWidth;
    double FScale = 0;
};

// Calls of one line; each step returns false to end the line.
int32_t RunFields(TFieldReader& f, TImageOpSink& sink)
{
    int32_t done = 0;
    const QString name = f.Text(1);
    // Counts a call only when the sink accepted it and passes the answer on, so a caller can end
    // the line on a refusal.
    auto step = [&](bool accepted) {
        if (accepted) ++done;
        return accepted;
    };
    if (name == QLatin1String("Contrast")) {
        const auto amount = f.Int(2);
        if (!amount || !step(sink.Contrast(double(*amount)))) return done;
        // Field 3 is not read.
        const auto d = f.Int(4);
        // One value goes to all three channels, an even shift. "Contrast;10;0;5" calls
        // Contrast(10.0), then IntensityRGBall(5, 5, 5), and returns 2 if both are accepted.
        if (d) step(sink.IntensityRGBall(*d, *d, *d));
    } else if (name == QLatin1String("HSV") || name == QLatin1String("HSL") ||
               name == QLatin1String("RGB")) {
        // These three operations share one layout, fields 2 to 4, and all three numbers must
        // convert before anything is called.
        const auto a = f.Int(2), b = f.Int(3), c = f.Int(4);
        if (!a || !b || !c) return done;
        if (name == QLatin1String("HSV"))
            step(sink.HSVvar(*a, *b, *c));
        else if (name == QLatin1String("HSL"))
            step(sink.HSLvar(*a, *b, *c));
        else
            step(sink.IntensityRGBall(*a, *b, *c));
    } else if (name == QLatin1String("Filter")) {
        // Fields 2 to 10 fill the kernel in order and field 11 is the divisor; one bad number
        // means no call at all.
        std::array<int32_t, 9> kernel{};
        for (int32_t i = 0; i < 9; ++i) {
            const auto k = f.Int(2 + i);
            if (!k) return done;
            kernel[size_t(i)] = *k;
        }
        const auto divisor = f.Int(11);
        if (divisor) step(sink.ApplyFilter(kernel, *divisor));
    } else if (name == QLatin1String("Threshold")) {
        const auto lower = f.Color(2), upper = f.Color(3);
        if (!lower || !upper) return done;
        if (!step(sink.Threshold(*lower, *upper, TRGB{0, 0, 0}, TRGB{255, 255, 255}))) return done;
        // Read only after the threshold has been applied, so a bad colour here leaves that step in
        // place and the line returns 1.
        const auto low = f.Color(4), high = f.Color(5);
        if (!low || !high || !step(sink.HistEqualize(*low, *high))) return done;
        if (f.Text(6) == QLatin1String("(Equalize)")) step(sink.HistAutoEqualize());
    } else if (name == QLatin1String("Bumpmap")) {
        // The scale is the last field but has to be read first, because fields 2 to 5 are
        // converted with it.
        if (!f.SetScale(8)) return done;
        const auto lx = f.Scaled(2), ly = f.Scaled(3), px = f.Scaled(4), py = f.Scaled(5);
        const auto pcf = f.Int(6);
        const auto color = f.Color(7);
        if (lx && ly && px && py && pcf && color)
            step(sink.BumpMapping(*lx, *ly, *px, *py, *pcf, *color));
    } else if (name == QLatin1String("Lens")) {
        // At a width of 119, "Lens;40;60;100;80;1.5;1" has factor 1, which halves the positions:
        // Lens(20, 30, 50, 40, 1.5).
        if (!f.SetScale(7)) return done;
        const auto x = f.Scaled(2), y = f.Scaled(3), w = f.Scaled(4), h = f.Scaled(5);
        const auto refraction = f.Decimal(6);
        if (x && y && w && h && refraction) step(sink.Lens(*x, *y, *w, *h, *refraction));
    } else if (name == QLatin1String("Wave")) {
        if (!f.SetScale(6)) return done;
        const auto amplitude = f.Scaled(2), length = f.Scaled(3);
        // The phase is read as a plain integer; unlike amplitude and length it does not follow the
        // width of the rendering.
        const auto phase = f.Int(4);
        const auto reflective = f.Bool(5);
        if (amplitude && length && phase && reflective)
            step(sink.Wave(*amplitude, *length, *phase, *reflective));
    } else if (name == QLatin1String("GammaCorrection")) {
        const auto r = f.Bool(3), g = f.Bool(4), b = f.Bool(5);
        if (!r || !g || !b) return done;
        const auto gamma = f.Decimal(2);
        // The flags are joined into one bit set: "GammaCorrection;2.2;1;0;1" passes chRed |
        // chBlue.
        const uint8_t channels = uint8_t((*r ? imageops::chRed : 0) | (*g ? imageops::chGreen : 0) |
                                         (*b ? imageops::chBlue : 0));
        if (gamma) step(sink.GammaCorrect(*gamma, channels));
    } else if (name == QLatin1String("Sharpen")) {
        const auto intensity = f.Int(2), neighbourhood = f.Int(3);
        if (intensity && neighbourhood) step(sink.Sharpen(*intensity, *neighbourhood));
    }
    return done;
}

} // namespace

int32_t RunImageOpLine(const QString& Line, TImageOpSink& Sink)
{
    // A new reader for each line keeps the scale of one line from reaching the next.
    TFieldReader fields(Line, Sink.Width());
    return RunFields(fields, Sink);
}

void RunImageOpList(const QString& List, TImageOpSink& Sink)
{
    const QStringList lines = ImageOpListLines(List);
    // 3 lines run 2, and 300 lines run min(299, 256) = 256. An empty list gives -1, which is why
    // the signed type matters: the loop is then skipped.
    const qsizetype run = std::min<qsizetype>(lines.size() - 1, MaxImageOpLines);
    for (qsizetype i = 0; i < run; ++i) {
        // An operation that cannot get its working memory ends its line, not the rendering.
        try {
            RunImageOpLine(lines[i], Sink);
        } catch (const std::exception&) {
        }
    }
}

} // namespace plakora
