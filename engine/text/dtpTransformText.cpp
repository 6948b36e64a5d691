// The transform texts: the fixed-point transform, the outline built and sized once per
// layout and painted through the paint matrix, the arc of the curved text (rigid glyphs or
// bent points, either direction), and the two waves of the wavy text, with their XML.
#include "engine/text/dtpTransformText.h"

#include "XmlDocument.h"
#include "platform/core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plakora {

// Builds a text outline in 16.16 millimetres, bends it along an arc or by sine waves, and paints
// the result. BuildOutline does the costly work: the renderer fills FPoly and FGlyphs, the virtual
// TransformPolygon moves the points, and the size is kept in FPolyWidth and FPolyHeight.
// MeasureText and PaintShape then use those stored results, so an outline must have been built
// before either is called. Property setters drop non-finite input, clamp the rest and call
// TextChanged only when a value really changes.
DTP_IMPLEMENT_SHAPE_CLASS(TdtpCurvedText)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpWavyText)

namespace {

constexpr double kPi = 3.14159265358979323846;

// The product is formed in 64 bits, where two 32-bit factors fit, and the shift brings it back to
// 16 fraction bits: 1.5 x 2 is 98304 x 131072 >> 16 = 196608, which is 3.0. The result stays wide
// so that callers can add several terms and saturate once.
int64_t Mul(TFixed A, TFixed B)
{
    return (int64_t(A) * B) >> 16;
}

// A finite value within [-Limit, Limit]; NaN and infinity keep Current.
float Checked(float Value, float Limit, float Current)
{
    return std::isfinite(Value) ? std::clamp(Value, -Limit, Limit) : Current;
}

} // namespace

TFixed SaturateFixed(int64_t V)
{
    // For example 40000.0 would be 2621440000 in 16.16, above the 32-bit maximum of 2147483647,
    // and becomes that maximum instead of wrapping to a negative value.
    return TFixed(std::clamp<int64_t>(V, std::numeric_limits<TFixed>::min(),
                                      std::numeric_limits<TFixed>::max()));
}

// --- fixed transform -----------------------------------------------------------------------

void TFixedTransform::Clear()
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            FMatrix[size_t(i)][size_t(j)] = i == j ? FixedOne : 0;
}

TFixedPoint TFixedTransform::TransformPoint(const TFixedPoint& P) const
{
    const TFixedMatrix& m = FMatrix;
    // The translation terms are already 16.16 and are added without Mul. The third row is not
    // used, so only affine matrices give correct points.
    return {SaturateFixed(Mul(m[0][0], P.X) + Mul(m[0][1], P.Y) + m[0][2]),
            SaturateFixed(Mul(m[1][0], P.X) + Mul(m[1][1], P.Y) + m[1][2])};
}

void TFixedTransform::Premultiply(const TFixedMatrix& A)
{
    // The product needs a separate matrix, because each new row reads all three old rows.
    // Multiplying from the left makes the new step act after those already in FMatrix.
    TFixedMatrix r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            r[i][j] = SaturateFixed(Mul(A[i][0], FMatrix[0][j]) + Mul(A[i][1], FMatrix[1][j]) +
                                    Mul(A[i][2], FMatrix[2][j]));
    FMatrix = r;
}

void TFixedTransform::Translate(TFixed Dx, TFixed Dy)
{
    TFixedMatrix t{{{FixedOne, 0, Dx}, {0, FixedOne, Dy}, {0, 0, FixedOne}}};
    Premultiply(t);
}

void TFixedTransform::Rotate(TFixed Cx, TFixed Cy, double Angle)
{
    const bool centred = Cx != 0 || Cy != 0;
    // Negating in 64 bits matters for the smallest TFixed, whose opposite does not fit 32 bits.
    if (centred) Translate(SaturateFixed(-int64_t(Cx)), SaturateFixed(-int64_t(Cy)));
    const TFixed c = Round(std::cos(Angle) * 65536.0), s = Round(std::sin(Angle) * 65536.0);
    // With Y growing downwards a positive angle turns counterclockwise on the page: a quarter turn
    // takes (1, 0) to (0, -1).
    TFixedMatrix r{{{c, s, 0}, {SaturateFixed(-int64_t(s)), c, 0}, {0, 0, FixedOne}}};
    Premultiply(r);
    if (centred) Translate(Cx, Cy);
}

// --- transform text ------------------------------------------------------------------------

TdtpTransFormText::TdtpTransFormText() = default;

void TdtpTransFormText::SetTransformMethod(TTransformMethod Value)
{
    if (Value != tmPoints && Value != tmGlyphs) return;
    if (Value == FTransformMethod) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("TransformMethod"), FTransformMethod);
    FTransformMethod = Value;
    // Moving only the ends of a long straight edge would leave it straight, so bending by points
    // needs the outline broken into short pieces; rigid glyphs do not.
    FBreakupPolygon = Value == tmPoints;
    TextChanged();
}

void TdtpTransFormText::SetupRenderer(TdtpFontRenderer& Renderer)
{
    TdtpPolygonText::SetupRenderer(Renderer);
    // The renderer is given the address of FGlyphs, the list that the glyph-wise arc and the
    // carets read later.
    Renderer.SetGlyphPlacement(&FGlyphs);
    if (FBreakupPolygon) Renderer.SetBreakupLength(1.0);
}

void TdtpTransFormText::BuildOutline()
{
    FPoly.clear();
    FGlyphs.clear();
    double ww = 0, wh = 0;
    const bool built = WithRenderer([&](TdtpFontRenderer& r) {
        // Setting the baseline at the ascent puts the top of the line at Y = 0, which the
        // transforms count on.
        r.TextToPolygon(0, r.Ascent(), 1, Text(), FPoly);
        r.TextExtent(u"W", ww, wh);
        r.TextExtent(Text(), FPolyWidth, FPolyHeight);
    });
    if (!built) {
        FPoly.clear();
        FGlyphs.clear();
        return;
    }
    TFixed w = Round(FPolyWidth * 65536.0);
    // An empty text has no width, so the width of a "W" stands in, both for the transform and as
    // the shape's measured width.
    if (w <= 0) {
        w = Round(ww * 65536.0);
        FPolyWidth = ww;
    }
    TFixed h = Round(FPolyHeight * 65536.0);
    TransformPolygon(w, h);
    if (!FScaleToTransform) return;
    const std::optional<TFixedBounds> bounds = FixedPolygonBounds(FPoly);
    if (!bounds) return;
    const int64_t left = bounds->Left, top = bounds->Top;
    const int64_t bw = int64_t(bounds->Right) - left, bh = int64_t(bounds->Bottom) - top;
    // The bent outline may lie anywhere, even at negative coordinates, so it is moved to start at
    // (0, 0). FGlyphs is left alone and keeps the places of the straight line.
    if (left != 0 || top != 0)
        ForEachPoint([&](const TFixedPoint& p) {
            return TFixedPoint{SaturateFixed(p.X - left), SaturateFixed(p.Y - top)};
        });
    // The bent size counts only where it exceeds that of a "W". With a "W" 5 mm wide, a bent
    // outline of 42 mm sets the width to 42, while one of 3 mm leaves the measured width of the
    // straight text.
    if (int64_t(Round(ww * 65536.0)) < bw) FPolyWidth = double(bw) / 65536.0;
    if (int64_t(Round(wh * 65536.0)) < bh) FPolyHeight = double(bh) / 65536.0;
}

void TdtpTransFormText::AfterLoad()
{
    TdtpPolygonText::AfterLoad();
    // The XML holds settings but no outline, so it is built here once loading is complete.
    BuildOutline();
}

float TdtpTransFormText::GetLineAdvance() const
{
    return SpanCount() > 0 ? Spans(0)->Height() : 0.0f;
}

// The range is ignored: the answer is the size of the whole line from the last BuildOutline, which
// PrepareMeasure runs.
void TdtpTransFormText::MeasureText(int32_t, int32_t, double& Width, double& Height)
{
    Width = FPolyWidth;
    Height = FPolyHeight;
}

bool TdtpTransFormText::PlacementsMatchCharacters() const
{
    const QString& text = Text();
    // The text size counts UTF-16 units, so a character stored as a surrogate pair but drawn as
    // one glyph also fails this test.
    if (text.isEmpty() || FGlyphs.size() != size_t(text.size())) return false;
    // A ligature, a joined Arabic form or a right-to-left run breaks the one-to-one order.
    TdtpShapedText run;
    TdtpFontRenderer::ShapeText(text, run);
    if (run.First.size() != FGlyphs.size()) return false;
    for (size_t i = 0; i < run.First.size(); ++i)
        if (run.First[i] != int32_t(i) || run.Count[i] != 1 || run.RightToLeft[i] != 0)
            return false;
    return true;
}

void TdtpTransFormText::MeasureSpanCarets(TdtpTextSpan* Span, float Scale)
{
    if (!Span || Span->CharCount() <= 0) return;
    std::vector<TFloatPoint>& carets = MutableCaretPositions();
    const int64_t first = int64_t(Span->CharPos()) - 1;
    const int64_t count = Span->CharCount();
    // A span of n characters needs n + 1 carets but only n placements. The cheap range checks
    // stand first, so the text is shaped only when they pass.
    if (first < 0 || first + count + 1 > int64_t(carets.size()) ||
        first + count > int64_t(FGlyphs.size()) || !PlacementsMatchCharacters()) {
        // Placements that do not stand one to one for the characters: the shaped positions.
        TdtpPolygonText::MeasureSpanCarets(Span, Scale);
        return;
    }
    // The carets of the unbent line, where the outline placed each glyph.
    for (int64_t i = 0; i < count; ++i)
        carets[size_t(first + i)].X = float(FGlyphs[size_t(first + i)].Left / 65536.0);
    // The caret after the last character has no glyph of its own and takes the right edge of the
    // one before.
    carets[size_t(first + count)].X = float(FGlyphs[size_t(first + count - 1)].Right / 65536.0);
}

void TdtpTransFormText::PaintShape(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (FPoly.empty()) return;
    const TdtpMatrix& m = Transform().Matrix();
    TFixedTransform t;
    TFixedMatrix& x = t.Matrix();
    // The paint matrix is stored by columns (A, B), (C, D), (E, F), hence A, C, E in the first
    // row. It takes 16.16 millimetres to 16.16 pixels.
    x[0][0] = Round(m.A * 65536.0);
    x[0][1] = Round(m.C * 65536.0);
    x[0][2] = Round(m.E * 65536.0);
    x[1][0] = Round(m.B * 65536.0);
    x[1][1] = Round(m.D * 65536.0);
    x[1][2] = Round(m.F * 65536.0);
    // The mapped points go into a copy, so FPoly stays in millimetres and can be painted again
    // through another matrix.
    TFixedPolygon device(FPoly.size());
    for (size_t c = 0; c < FPoly.size(); ++c) {
        device[c].reserve(FPoly[c].size());
        for (const TFixedPoint& p : FPoly[c])
            device[c].push_back(t.TransformPoint(p));
    }
    FillOutline(Bitmap, device, m.A * FontOutlineWidth());
}

void TdtpTransFormText::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpPolygonText::SetPropertyByName(AName, AValue);
    if (AName.compare(QLatin1String("TransformMethod"), Qt::CaseInsensitive) == 0)
        SetTransformMethod(TTransformMethod(std::clamp(TextToIntStrict(AValue), 0, 1)));
}

void TdtpTransFormText::SaveToXml(TXmlNode* Node) const
{
    TdtpPolygonText::SaveToXml(Node);
    if (!Node) return;
    Node->WriteInteger("TransformMethod", FTransformMethod);
}

void TdtpTransFormText::LoadFromXml(const TXmlNode* Node)
{
    TdtpPolygonText::LoadFromXml(Node);
    if (!Node) return;
    const int32_t method = Node->ReadInteger("TransformMethod", 0);
    // A missing element reads as 0 and so selects tmPoints, even in a curved text, whose
    // constructor starts with tmGlyphs.
    SetTransformMethod(method == tmGlyphs ? tmGlyphs : tmPoints);
}

// --- curved text ---------------------------------------------------------------------------

TdtpCurvedText::TdtpCurvedText()
{
    FTransformMethod = tmGlyphs;
    FScaleToTransform = true;
    FBreakupPolygon = true;
}

void TdtpCurvedText::SetCurveAngle(float Value)
{
    // An angle of 500 becomes 360, while NaN becomes the present angle and leaves by the next
    // test, with no undo entry.
    Value = Checked(Value, MaxCurveAngle, FCurveAngle);
    if (Value == FCurveAngle) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("CurveAngle"), double(FCurveAngle));
    FCurveAngle = Value;
    TextChanged();
}

void TdtpCurvedText::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpTransFormText::SetPropertyByName(AName, AValue);
    if (AName.compare(QLatin1String("CurveAngle"), Qt::CaseInsensitive) == 0)
        SetCurveAngle(float(TextToFloatStrict(AValue)));
}

void TdtpCurvedText::SaveToXml(TXmlNode* Node) const
{
    TdtpTransFormText::SaveToXml(Node);
    if (!Node) return;
    Node->WriteFloat("CurveAngle", FCurveAngle);
}

void TdtpCurvedText::LoadFromXml(const TXmlNode* Node)
{
    TdtpTransFormText::LoadFromXml(Node);
    if (!Node) return;
    // Without the element the present angle stays.
    SetCurveAngle(Node->ReadSingle("CurveAngle", FCurveAngle));
}

// Wraps the straight line round a circle centred on the origin, its middle at the top for a
// positive angle and at the bottom for a negative one. The coordinates are therefore partly
// negative until BuildOutline shifts them, which it does only with FScaleToTransform.
void TdtpCurvedText::TransformPolygon(TFixed W, TFixed H)
{
    if (FCurveAngle == 0 || W == 0 || H == 0) return;
    const double wmm = W / 65536.0;
    // The line's width becomes the arc length, and the arc spans twice the angle. 100 mm at 90
    // degrees gives 100 x 180 / (90 x 2 x pi) = 31.83 mm, a half circle. A negative angle gives a
    // negative radius, which lets the glyph branch serve both directions with one formula.
    const float radius = float(wmm * 180.0 / (double(FCurveAngle) * 2.0 * kPi));
    // An arc this flat is a straight line at 16.16 precision (its radius in fixed point
    // would not fit 32 bits).
    if (!std::isfinite(radius) || std::fabs(double(radius)) * 65536.0 >= double(1 << 30)) return;
    const float inv = 1.0f / radius;
    const int64_t halfW = W / 2;
    if (FTransformMethod == tmGlyphs) {
        const TFixed cy = Round(H * (FCurveAngle > 0 ? 0.7 : 0.3));
        for (const TdtpGlyphPlacement& g : FGlyphs) {
            const int64_t cx = (int64_t(g.Left) + g.Right) / 2;
            // With that 31.83 mm radius, a glyph centred on the right end lies 50 mm from the
            // middle: phi is -pi/2 and the target (31.83, 0). A glyph in the middle has phi 0 and
            // goes to (0, -31.83), the top of the circle.
            const float phi = float(-double(inv) * double(cx - halfW) / 65536.0);
            const TFixed tx = SaturateFixed(-int64_t(Round(std::sin(phi) * radius * 65536.0)));
            const TFixed ty = SaturateFixed(-int64_t(Round(std::cos(phi) * radius * 65536.0)));
            TFixedTransform t;
            // Turning about the glyph's own centre leaves that point in place, so the translation
            // that follows is simply the target minus the centre.
            t.Rotate(SaturateFixed(cx), cy, phi);
            t.Translate(SaturateFixed(int64_t(tx) - cx), SaturateFixed(int64_t(ty) - cy));
            // Only this glyph's contours move. A count of 0, as for a glyph without ink, moves
            // nothing, since ForEachPoint takes only a negative count as the whole outline.
            ForEachPoint([&](const TFixedPoint& p) { return t.TransformPoint(p); }, g.PolygonIndex,
                         g.PolygonCount);
        }
        return;
    }
    if (FCurveAngle > 0) {
        // The bottom of the line lies on the circle; the text stands outside it.
        ForEachPoint([&](const TFixedPoint& p) {
            const double x = double(int64_t(p.X) - halfW), y = double(int64_t(p.Y) - H);
            // Here y is 0 at the bottom of the line and negative above it, so higher points get a
            // larger radius: with radius 31.83 and a 10 mm line, the top edge lies at 41.83.
            const float r = float(double(radius) - y / 65536.0);
            const float phi = float(-double(inv) * x / 65536.0);
            return TFixedPoint{SaturateFixed(-int64_t(Round(std::sin(phi) * r * 65536.0))),
                               SaturateFixed(-int64_t(Round(std::cos(phi) * r * 65536.0)))};
        });
        return;
    }
    // The top of the line lies on the circle; the text hangs below it.
    const float outer = float(-(wmm * 180.0) / (double(FCurveAngle) * 2.0 * kPi));
    const float invOuter = 1.0f / outer;
    ForEachPoint([&](const TFixedPoint& p) {
        const double x = double(int64_t(p.X) - halfW), y = double(p.Y);
        // Y is measured from the top here, so lower points lie further out, and the positive
        // cosine below puts the middle of the line at the bottom of the circle.
        const float r = float(y / 65536.0 + double(outer));
        const float phi = float(-double(invOuter) * x / 65536.0);
        return TFixedPoint{SaturateFixed(-int64_t(Round(std::sin(phi) * r * 65536.0))),
                           Round(std::cos(phi) * r * 65536.0)};
    });
}

// --- waves ---------------------------------------------------------------------------------

void TWaveTransform::Assign(float& Field, float Value)
{
    Value = Checked(Value, MaxWaveSize, Field);
    if (Value == Field) return;
    Field = Value;
    if (FParent) FParent->TextChanged();
}

void TWaveTransform::SetWaveLength(float Value)
{
    // A negative length becomes 0, which switches the wave off. Non-finite values pass unchanged
    // so that Assign can reject them; otherwise minus infinity would turn into 0 and overwrite the
    // old length.
    Assign(FWaveLength, std::isfinite(Value) ? std::max(Value, 0.0f) : Value);
}

void TWaveTransform::SetWaveShift(float Value)
{
    Assign(FWaveShift, Value);
}

void TWaveTransform::SetAmplitude(float Value)
{
    Assign(FAmplitude, Value);
}

void TWaveTransform::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    ANode->WriteFloat("WaveLength", FWaveLength);
    ANode->WriteFloat("WaveShift", FWaveShift);
    ANode->WriteFloat("Amplitude", FAmplitude);
}

void TWaveTransform::LoadFromXml(const TXmlNode* ANode)
{
    if (!ANode) return;
    auto read = [&](const char* name) {
        const float v = ANode->ReadSingle(name, 0);
        return std::isfinite(v) ? std::clamp(v, -MaxWaveSize, MaxWaveSize) : 0.0f;
    };
    // The fields are set directly, so the parent hears of one change instead of up to three. A
    // missing value reads as 0, and without a length or an amplitude the wave is inactive.
    FWaveLength = std::max(0.0f, read("WaveLength"));
    FWaveShift = read("WaveShift");
    FAmplitude = read("Amplitude");
    if (FParent) FParent->TextChanged();
}

TdtpWavyText::TdtpWavyText()
    : FWaveY(std::make_unique<TWaveTransform>(this)), FWaveX(std::make_unique<TWaveTransform>(this))
{
    FBreakupPolygon = true;
    FScaleToTransform = true;
}

TdtpWavyText::~TdtpWavyText() = default;

namespace {

// Rows are X then Y, and columns follow the order of TWaveValue, so a change to that enum must be
// made here too. The same names serve the undo records and SetPropertyByName.
const char* const kWaveNames[2][3] = {{"WaveX.WaveLength", "WaveX.Amplitude", "WaveX.WaveShift"},
                                      {"WaveY.WaveLength", "WaveY.Amplitude", "WaveY.WaveShift"}};

} // namespace

float TdtpWavyText::WaveValue(bool Y, TWaveValue Which) const
{
    const TWaveTransform* w = Y ? FWaveY.get() : FWaveX.get();
    return Which == wvWaveLength  ? w->WaveLength()
           : Which == wvAmplitude ? w->Amplitude()
                                  : w->WaveShift();
}

void TdtpWavyText::ChangeWave(bool Y, TWaveValue Which, float Value)
{
    // The check also keeps Which inside the columns of kWaveNames.
    if (Which > wvWaveShift) return;
    TWaveTransform* w = Y ? FWaveY.get() : FWaveX.get();
    const float old = WaveValue(Y, Which);
    if (Which == wvWaveLength)
        w->SetWaveLength(Value);
    else if (Which == wvAmplitude)
        w->SetAmplitude(Value);
    else
        w->SetWaveShift(Value);
    // Comparing after the setter has clamped keeps empty edits out of the undo list: asking for
    // 20000 when the value is already 10000 records nothing.
    if (WaveValue(Y, Which) != old)
        AddUndoFloat(cmdSetProp, QString::fromLatin1(kWaveNames[Y ? 1 : 0][Which]), double(old));
}

void TdtpWavyText::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpTransFormText::SetPropertyByName(AName, AValue);
    for (int y = 0; y < 2; ++y)
        for (int v = 0; v < 3; ++v)
            if (AName.compare(QLatin1String(kWaveNames[y][v]), Qt::CaseInsensitive) == 0)
                ChangeWave(y == 1, TWaveValue(v), float(TextToFloatStrict(AValue)));
}

void TdtpWavyText::SaveToXml(TXmlNode* Node) const
{
    TdtpTransFormText::SaveToXml(Node);
    if (!Node) return;
    FWaveX->SaveToXml(Node->NodeNew("WaveX"));
    FWaveY->SaveToXml(Node->NodeNew("WaveY"));
}

void TdtpWavyText::LoadFromXml(const TXmlNode* Node)
{
    TdtpTransFormText::LoadFromXml(Node);
    if (!Node) return;
    // A missing child leaves that wave as it was.
    if (const TXmlNode* x = Node->NodeByName("WaveX")) FWaveX->LoadFromXml(x);
    if (const TXmlNode* y = Node->NodeByName("WaveY")) FWaveY->LoadFromXml(y);
}

void TdtpWavyText::TransformPolygon(TFixed, TFixed)
{
    const bool wx = FWaveX && FWaveX->Active(), wy = FWaveY && FWaveY->Active();
    if (!wx && !wy) return;
    // An active wave has a length above 0, so this never divides by zero.
    const double kx = wx ? 2.0 * kPi / FWaveX->WaveLength() : 0;
    const double ky = wy ? 2.0 * kPi / FWaveY->WaveLength() : 0;
    ForEachPoint([&](const TFixedPoint& p) {
        TFixedPoint q = p;
        if (wx) {
            // With length 20, amplitude 3 and no shift, a point at X = 5 mm gets sin(pi/2) = 1 and
            // moves up by 3 mm; a shift of 5 would put that crest at X = 0.
            const double d = std::sin(kx * (p.X / 65536.0 + FWaveX->WaveShift())) *
                             FWaveX->Amplitude() * 65536.0;
            q.Y = SaturateFixed(int64_t(p.Y) - Round(d));
        }
        if (wy) {
            // This reads p, not the q already moved by the other wave, so the two displacements
            // are independent and their order does not matter.
            const double d = std::sin(ky * (p.Y / 65536.0 + FWaveY->WaveShift())) *
                             FWaveY->Amplitude() * 65536.0;
            q.X = SaturateFixed(int64_t(p.X) - Round(d));
        }
        return q;
    });
}

} // namespace plakora
