// The stop markers of one strip of the gradient builder (colours or opacities) and the
// segment lists they make, as a plain model without widgets: the builder's dialog draws it
// and forwards the mouse and the keys to it. Also the rules that turn a gradient's stop
// lists into markers and segments into stop lists again.
//
// A marker at strip position x (0 .. 397) has Left = x + 3. Every strip starts with two fixed
// markers, "FirstPoint" at 0 and "LastPoint" at 397. Markers never leave the strip: every
// position given is clamped to it, so the segments never run backwards.
#pragma once

#include "GradientPaint.h"

#include "engine/effects/dtpColorStops.h"
#include "platform/gfx/Color32.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

class TdtpColorStopList;

class TGradPoint
{
public:
    // Its index in its strip's list when it was made.
    int32_t Number = 0;
    int32_t Left = 3;
    TColor Color = clBlack;
    QString Name;

    int32_t X() const { return Left - 3; }
    // The location the stop controls show, 0 .. 100.
    int32_t Location() const { return Left / 4; }
};

class TGradStrip
{
public:
    static constexpr int32_t MarkerOffset = 3; // Left - x
    static constexpr int32_t MaxX = 397;       // the last marker's x
    static constexpr int32_t MinLeft = MarkerOffset;
    static constexpr int32_t MaxLeft = MaxX + MarkerOffset;
    static constexpr int32_t MarkerWidth = 8;

    // An opacity strip's fixed markers are both black (opaque); a colour strip's are white
    // and black. The strip starts with its two fixed markers.
    explicit TGradStrip(bool Opacity);
    bool IsOpacity() const { return FOpacity; }

    int32_t Count() const { return int32_t(FPoints.size()); }
    // The marker at Index of the list, nullptr out of range. 0 is "FirstPoint", 1 "LastPoint".
    TGradPoint* Point(int32_t Index) const;
    int32_t IndexOf(const TGradPoint* P) const;
    bool Holds(const TGradPoint* P) const { return IndexOf(P) >= 0; }
    static bool IsFixed(const TGradPoint* P);

    // Empties the strip and places the two fixed markers, coloured First and Last.
    void Reset(TColor First, TColor Last);
    void Reset();
    // Appends a marker at strip position X (clamped to 0 .. 397) with Color resolved to RGB.
    TGradPoint* NewPoint(int32_t X, TColor Color, const QString& Name = QStringLiteral(" "));
    // Removes an inner marker; false (nothing removed) for a fixed one or one of another strip.
    bool Delete(TGradPoint* P);
    // Moves an inner marker to Left, clamped to the strip; fixed markers stay.
    void MoveTo(TGradPoint* P, int32_t Left);
    void SetLocation(TGradPoint* P, int32_t Location) { MoveTo(P, Location * 4 + MarkerOffset); }
    // The marker drawn on top at strip coordinate StripX (the last made of those under it),
    // nullptr when none.
    TGradPoint* At(int32_t StripX) const;
    // The markers by position, left to right (ties in list order).
    std::vector<TGradPoint*> ByPosition() const;

    // The segments the markers make, one per marker: from the first marker on, each runs to
    // the nearest marker to the right (of several at one place the last made); once none lies
    // to the right the rest run from the last marker to itself with width 0. Mode1 is 1 for a
    // colour strip, 2 for an opacity strip.
    TsGradArray Segments() const;
    // Makes the markers anew from segments: the fixed ones in the first segment's Color1 and
    // the last one's Color2, an inner marker at the end of every segment but the last two.
    void Rebuild(const TsGradArray& Segments);
    // Puts a stop list on the strip (the fixed markers get the first and last stop's colours,
    // the inner stops become markers); Rebuild(Segments()) afterwards tidies the markers.
    void PutStops(const TdtpColorStopList& Stops);

private:
    bool FOpacity;
    std::vector<std::unique_ptr<TGradPoint>> FPoints;
};

// The stop list of segments: a stop at the start of every segment, at positions that add up
// the widths in 1/400 (so the end of a full strip lands at 397 / 400 = 0.9925).
void SegmentsToStops(const TsGradArray& Segments, TdtpColorStopList& Stops);

// The stops that draw a gradient palette along a whole strip: stops at strip positions 0 ..
// 397 (stop positions x / 400, as the markers stand), placed wherever the palette bends so
// that the straight run between two stops stays within Tolerance levels of the palette.
// The colour stops are opaque; the opacity stops hold the palette's alpha as the opacity
// markers' greys do.
void PaletteToStops(const TdtpGradientPalette& Palette, TdtpColorStopList& Colors,
                    TdtpColorStopList& Opacities, int32_t Tolerance = 2);

// Opacity v percent as the grey of an opacity marker: 255 - round(v x 2.55) in R, G and B;
// and the opacity a marker's colour shows, 100 - round(low byte / 2.55).
TColor OpacityGrey(int32_t Opacity);
int32_t OpacityOfGrey(TColor Grey);

// The segments as text: Color1;Color2;Percent;Mode1;Mode2 of each, colours as decimal RGB
// values, all joined by ";".
QString GradArrayText(const TsGradArray& Segments);

} // namespace plakora
