/*
 * Keeps the markers of one strip and converts between three forms of a gradient: markers, segments
 * and stop lists. Reset makes the two fixed end markers, which hold index 0 and 1 in the list;
 * later markers follow in the order they are made, and ByPosition sorts a copy when places matter.
 * Segments and Rebuild go from markers to segments and back, PutStops and SegmentsToStops connect
 * both to stop lists, and PaletteToStops finds stops in a finished palette. Opacities travel as
 * greys through the same code, black being opaque.
 */
#include "GradStrip.h"

#include "engine/effects/dtpColorStops.h"
#include "platform/core/Rounding.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

constexpr const char* FirstName = "FirstPoint";
constexpr const char* LastName = "LastPoint";

// A stop position inside 0 .. 1; not a number gives 0.
double BoundedPosition(double P)
{
    // Written as a negated test because a comparison with not a number is false, so P < 0 would
    // let it through.
    if (!(P >= 0)) return 0;
    return std::min(P, 1.0);
}

} // namespace

TGradStrip::TGradStrip(bool Opacity) : FOpacity(Opacity)
{
    Reset();
}

TGradPoint* TGradStrip::Point(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FPoints[size_t(Index)].get() : nullptr;
}

int32_t TGradStrip::IndexOf(const TGradPoint* P) const
{
    for (size_t i = 0; i < FPoints.size(); ++i)
        if (FPoints[i].get() == P) return int32_t(i);
    return -1;
}

// The ends are known by name, not by index or place, and null gives false. After PutStops has
// renamed the last marker it no longer counts as fixed until Rebuild makes it anew.
bool TGradStrip::IsFixed(const TGradPoint* P)
{
    return P && (P->Name == QLatin1String(FirstName) || P->Name == QLatin1String(LastName));
}

void TGradStrip::Reset()
{
    Reset(FOpacity ? clBlack : clWhite, clBlack);
}

// Frees the present markers, so pointers to them must not be used afterwards. The first marker has
// to be made before the last, as Segments and PutStops take Point(0) and Point(1) for the ends.
void TGradStrip::Reset(TColor First, TColor Last)
{
    FPoints.clear();
    NewPoint(0, First, QLatin1String(FirstName));
    NewPoint(MaxX, Last, QLatin1String(LastName));
}

// A marker has its own allocation, so a pointer to it stays valid when the list grows or another
// marker is deleted. Number is the count at the time of making and is not changed by later
// deletions.
TGradPoint* TGradStrip::NewPoint(int32_t X, TColor Color, const QString& Name)
{
    auto p = std::make_unique<TGradPoint>();
    p->Number = Count();
    p->Left = std::clamp(X, 0, MaxX) + MarkerOffset;
    p->Color = ColorToRGB(Color);
    p->Name = Name;
    FPoints.push_back(std::move(p));
    return FPoints.back().get();
}

bool TGradStrip::Delete(TGradPoint* P)
{
    const int32_t i = IndexOf(P);
    if (i < 0 || IsFixed(P)) return false;
    FPoints.erase(FPoints.begin() + i);
    return true;
}

void TGradStrip::MoveTo(TGradPoint* P, int32_t Left)
{
    if (!Holds(P) || IsFixed(P)) return;
    P->Left = std::clamp(Left, MinLeft, MaxLeft);
}

// Goes from the newest marker back, so that where markers overlap the one on top is hit.
TGradPoint* TGradStrip::At(int32_t StripX) const
{
    for (size_t i = FPoints.size(); i-- > 0;) {
        const TGradPoint* p = FPoints[i].get();
        if (StripX >= p->Left && StripX < p->Left + MarkerWidth) return FPoints[i].get();
    }
    return nullptr;
}

std::vector<TGradPoint*> TGradStrip::ByPosition() const
{
    std::vector<TGradPoint*> points;
    points.reserve(FPoints.size());
    for (const auto& p : FPoints)
        points.push_back(p.get());
    std::stable_sort(points.begin(), points.end(),
                     [](const TGradPoint* a, const TGradPoint* b) { return a->Left < b->Left; });
    return points;
}

// Walks from the first marker to the next one on the right and gives as many segments as there are
// markers. Markers at 0, 100 and 397 give widths of 100, 297 and 0; the empty one at the end
// carries the last marker's colour. A marker hidden under a later one at its place is passed over,
// and a further empty segment at the end makes up the number.
TsGradArray TGradStrip::Segments() const
{
    TsGradArray g;
    if (Count() < 2) return g;
    const int32_t mode = FOpacity ? gmOpacity : gmHorizontal;
    const std::vector<TGradPoint*> sorted = ByPosition();
    g.reserve(FPoints.size());
    const TGradPoint* p = Point(0);
    for (int32_t k = 0; k < Count(); ++k) {
        // The first marker right of p; of several at one place the one made last, which is
        // the last of its group in the stable order.
        auto it =
            std::upper_bound(sorted.begin(), sorted.end(), p->Left,
                             [](int32_t left, const TGradPoint* m) { return left < m->Left; });
        const TGradPoint* q = Point(1);
        if (it != sorted.end()) {
            auto end = it;
            while (end != sorted.end() && (*end)->Left == (*it)->Left)
                ++end;
            q = *(end - 1);
        }
        g.push_back({p->Color, q->Color, q->Left - p->Left, mode, 0});
        p = q;
    }
    return g;
}

// The reverse of Segments: widths of 100, 297 and 0 give a middle marker at 0 + 100. The last
// segment adds no marker, since Reset has made the end already. A negative width counts as 0, so
// places do not run backwards.
void TGradStrip::Rebuild(const TsGradArray& Segments)
{
    if (Segments.empty()) {
        Reset();
        return;
    }
    Reset(Segments.front().Color1, Segments.back().Color2);
    int32_t sum = 0;
    for (size_t i = 1; i + 1 < Segments.size(); ++i) {
        sum += std::max(Segments[i - 1].Percent, 0);
        NewPoint(sum, Segments[i].Color1);
    }
}

// Expects a strip with just its two end markers, because middle stops are added to what is there.
// The positions of the first and last stop are not read: they go to the ends. A middle stop at
// 0.25 goes to 0.25 x 400 = 100.
void TGradStrip::PutStops(const TdtpColorStopList& Stops)
{
    const int32_t n = Stops.Count();
    if (n < 1 || Count() < 2) return;
    Point(0)->Color = WinColor(Stops.GetStop(0)->Color());
    if (n > 1) {
        Point(1)->Color = WinColor(Stops.GetStop(n - 1)->Color());
        Point(1)->Name = QStringLiteral("centrum1");
    }
    for (int32_t i = 2; i <= n - 1; ++i) {
        const TdtpColorStop* s = Stops.GetStop(i - 1);
        NewPoint(Round(BoundedPosition(s->Position()) * GradExtent), WinColor(s->Color()),
                 QStringLiteral("centrum%1").arg(i));
    }
}

// The start of a segment is a stop, so the empty last segment gives the end stop. Widths of 100,
// 297 and 0 give stops at 0, 0.25 and 0.9925.
void SegmentsToStops(const TsGradArray& Segments, TdtpColorStopList& Stops)
{
    Stops.Clear();
    double pos = 0;
    for (const TsGradPie& s : Segments) {
        Stops.AddStop(Color32(s.Color1), BoundedPosition(pos));
        pos += double(s.Percent) / GradExtent;
    }
}

namespace {

// The end of the longest straight run from First within the Samples, on the channels Value
// reads: every sample between stays within Tolerance of the line between the ends.
template <class F>
size_t StraightRunEnd(const std::vector<TColor32>& Samples, size_t First, int32_t Tolerance,
                      F&& Channels)
{
    // Two neighbours have nothing between them, so the result lies at least one sample further and
    // the callers' loops come to an end.
    size_t best = First + 1;
    for (size_t last = First + 2; last < Samples.size(); ++last) {
        bool straight = true;
        for (size_t x = First + 1; x < last && straight; ++x) {
            const double t = double(x - First) / double(last - First);
            Channels(Samples[First], Samples[last], Samples[x], t, Tolerance, straight);
        }
        // The first end that fails stops the search; a longer run is not tried.
        if (!straight) break;
        best = last;
    }
    return best;
}

bool Near(int32_t A, int32_t B, double T, int32_t C, int32_t Tolerance)
{
    return std::abs(double(A) + (double(B) - double(A)) * T - double(C)) <= double(Tolerance);
}

} // namespace

void PaletteToStops(const TdtpGradientPalette& Palette, TdtpColorStopList& Colors,
                    TdtpColorStopList& Opacities, int32_t Tolerance)
{
    Colors.Clear();
    Opacities.Clear();
    // The palette squeezed onto the strip's positions 0 .. 397.
    constexpr int32_t n = TGradStrip::MaxX + 1;
    std::vector<TColor32> samples(size_t(n), 0);
    // Position 0 reads the first palette entry and 397 the last, so both end colours are met
    // exactly.
    for (int32_t x = 0; x < n; ++x)
        samples[size_t(x)] =
            Palette[size_t(Round(double(x) * (GradientPaletteSize - 1) / (n - 1)))];
    const auto rgb = [](TColor32 A, TColor32 B, TColor32 C, double T, int32_t Tol, bool& Ok) {
        Ok = Near(RedComponent(A), RedComponent(B), T, RedComponent(C), Tol) &&
             Near(GreenComponent(A), GreenComponent(B), T, GreenComponent(C), Tol) &&
             Near(BlueComponent(A), BlueComponent(B), T, BlueComponent(C), Tol);
    };
    const auto alpha = [](TColor32 A, TColor32 B, TColor32 C, double T, int32_t Tol, bool& Ok) {
        Ok = Near(AlphaComponent(A), AlphaComponent(B), T, AlphaComponent(C), Tol);
    };
    const auto position = [](size_t X) { return double(X) / GradExtent; };
    // Colours and opacities are split into runs separately, so a bend in one adds no stop to the
    // other. An even ramp over the whole palette gives two stops.
    for (size_t x = 0;; x = StraightRunEnd(samples, x, Tolerance, rgb)) {
        const TColor32 c = samples[x];
        Colors.AddStop(Color32(RedComponent(c), GreenComponent(c), BlueComponent(c), 255),
                       position(x));
        if (x + 1 >= samples.size()) break;
    }
    for (size_t x = 0;; x = StraightRunEnd(samples, x, Tolerance, alpha)) {
        const auto grey = uint8_t(255 - AlphaComponent(samples[x]));
        Opacities.AddStop(Color32(grey, grey, grey, 255), position(x));
        if (x + 1 >= samples.size()) break;
    }
}

TColor OpacityGrey(int32_t Opacity)
{
    // v x 2.55 as v x 255 / 100, so that halves stay halves (50 gives 127.5, rounded to 128).
    const int32_t g = 255 - Round(double(std::clamp(Opacity, 0, 100)) * 255.0 / 100.0);
    return TColor(uint32_t(g) | (uint32_t(g) << 8) | (uint32_t(g) << 16));
}

// Undoes OpacityGrey for whole values: 50 is stored as 127, which is 49.8 percent grey, rounded to
// 50, and 100 - 50 gives 50 again.
int32_t OpacityOfGrey(TColor Grey)
{
    return 100 - Round(double(uint32_t(Grey) & 0xFFu) * 100.0 / 255.0);
}

// Writes five numbers per segment in one flat list, with the same separator between segments as
// within them.
QString GradArrayText(const TsGradArray& Segments)
{
    QStringList parts;
    for (const TsGradPie& s : Segments)
        parts << QString::number(uint32_t(ColorToRGB(s.Color1)) & 0xFFFFFFu)
              << QString::number(uint32_t(ColorToRGB(s.Color2)) & 0xFFFFFFu)
              << QString::number(s.Percent) << QString::number(s.Mode1) << QString::number(s.Mode2);
    return parts.join(QLatin1Char(';'));
}

} // namespace plakora
