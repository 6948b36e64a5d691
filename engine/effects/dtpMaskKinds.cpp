/*
 * Fills a byte map with mask coverage for three kinds of mask and loads and saves their settings
 * as XML. Each PaintMask override works out its own coverage, writes it into AMap and then calls
 * TdtpMask::PaintMask as the last step, also when it painted nothing itself. The feather derives
 * its coverage from ASource, while the bitmap and polygon masks only pass ASource on and place
 * their content in AView by the fractions they inherit from TdtpPositionMask. Loading assigns the
 * fields directly, whereas the setters go through a change helper. The polygon's outline is
 * rebuilt lazily, on the first paint after a setting has changed.
 */
#include "engine/effects/dtpMaskKinds.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/model/dtpError.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/storage/dtpCodec.h"
#include "platform/core/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace plakora {

DTP_IMPLEMENT_MASK_CLASS(TdtpFeatherMask, TdtpMask)
DTP_IMPLEMENT_MASK_CLASS(TdtpPositionMask, TdtpMask)
DTP_IMPLEMENT_MASK_CLASS(TdtpBitmapMask, TdtpPositionMask)
DTP_IMPLEMENT_MASK_CLASS(TdtpPolygonMask, TdtpPositionMask)

namespace {

// An enumeration's number from a file, kept to the byte the enumeration holds; numbers outside
// the list stay as read (they paint nothing special) unless they do not fit.
uint8_t ByteEnum(int32_t V)
{
    // Clamping has to come before the cast: a plain cast would wrap 256 to 0, the first
    // enumerator, while here 256 and above become 255 and negative numbers become 0.
    return uint8_t(std::clamp(V, 0, 255));
}

// The shape that owns the mask's effect, nullptr when there is none.
const TdtpEffectShape* OwningShape(const TdtpMask& M)
{
    // The mask's parent is its effect and the effect's parent is the shape; either link may be
    // absent, so callers must test the result.
    return M.Parent() ? M.Parent()->Parent() : nullptr;
}

// Pixel coordinates of placements, kept far inside the integer range.
int32_t PlacePixel(double V)
{
    // Even the difference between two clamped coordinates is at most 200 million, well inside
    // int32_t, so a target's width and height cannot overflow.
    return Round(std::clamp(V, -1.0e8, 1.0e8));
}

} // namespace

// --- feather -------------------------------------------------------------------------------

TdtpFeatherMask::TdtpFeatherMask()
{
    // The feather's result is already the blurred running map, so it starts with the replace
    // operation.
    FOperation = moReplace;
}

// The view's sides are taken as absolute values, so a reversed rectangle gives the same width.
// With a feather of 0.01 and a view of 800 x 600 pixels the blur is 8 pixels wide.
float TdtpFeatherMask::BlurWidth(const TRect& AView) const
{
    const double vw = std::abs(double(AView.Right) - AView.Left);
    const double vh = std::abs(double(AView.Bottom) - AView.Top);
    return float(double(FFeather) * std::max(vw, vh));
}

void TdtpFeatherMask::PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView)
{
    // The loops below index both maps with the same i, so a source of another size is not read and
    // the map goes on to the base class as it came in.
    if (!AMap.Empty() && ASource.Width() == AMap.Width() && ASource.Height() == AMap.Height()) {
        const int32_t w = AMap.Width(), h = AMap.Height();
        const size_t n = size_t(w) * size_t(h);
        // The running map as fixed-point alpha (alpha x 256) in a work buffer, blurred by two
        // box passes of odd width.
        TBitmap32 work(w, h);
        const uint8_t* s = ASource.Bits();
        TColor32* p = work.Bits();
        for (size_t i = 0; i < n; ++i)
            p[i] = TColor32(s[i]) << 8;
        BoxBlurOdd(work, BlurWidth(AView));
        // Back to alpha (values below one step are 0), then the curve v -> max(0, 2v - 255),
        // which pulls the soft edge inside the outline: 127 and less become 0.
        std::array<uint8_t, 256> curve{};
        // The table replaces a floating point calculation per pixel. A blurred alpha of 200
        // becomes 145, 128 becomes 1 and 255 stays 255, so solid areas far from an edge keep full
        // coverage.
        for (int32_t v = 0; v < 256; ++v)
            curve[size_t(v)] = uint8_t(std::clamp(Round((v / 255.0 - 0.5) * 2 * 255), 0, 255));
        uint8_t* d = AMap.Bits();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = p[i];
            d[i] = curve[v >= 256 ? std::min<uint32_t>(v >> 8, 255) : 0];
        }
    }
    TdtpMask::PaintMask(AMap, ASource, AView);
}

// Adds room for the blur on all four sides: the shape's larger side times the feather, with half
// as much again. A 100 x 50 shape with a feather of 0.1 gets 15 units more on each side. A mask
// without a shape leaves the curbs alone.
void TdtpFeatherMask::ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                                        float& CurbBottom) const
{
    const TdtpEffectShape* shape = OwningShape(*this);
    if (!shape) return;
    const float m =
        std::max(std::abs(shape->DocWidth()), std::abs(shape->DocHeight())) * FFeather * 1.5f;
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // margins.
    if (!(m > 0) || !std::isfinite(m)) return;
    CurbLeft += m;
    CurbTop += m;
    CurbRight += m;
    CurbBottom += m;
}

void TdtpFeatherMask::SetFeather(float Value)
{
    ChangeValue(FFeather, BoundedEffectValue(Value, 0.0f, MaxFeather));
}

void TdtpFeatherMask::LoadFromXml(const TXmlNode* ANode)
{
    TdtpMask::LoadFromXml(ANode);
    if (!ANode) return;
    // A missing element reads as 0, which means no blur, and not as the 0.01 of a new mask.
    FFeather = BoundedEffectValue(ANode->ReadSingle("Feather", 0), 0.0f, MaxFeather);
}

void TdtpFeatherMask::SaveToXml(TXmlNode* ANode) const
{
    TdtpMask::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteFloat("Feather", FFeather);
}

// --- position ------------------------------------------------------------------------------

TdtpPositionMask::TdtpPositionMask() = default;

void TdtpPositionMask::SetLeft(float Value)
{
    ChangeValue(FLeft, Value);
}

void TdtpPositionMask::SetTop(float Value)
{
    ChangeValue(FTop, Value);
}

void TdtpPositionMask::SetWidth(float Value)
{
    ChangeValue(FWidth, Value);
}

void TdtpPositionMask::SetHeight(float Value)
{
    ChangeValue(FHeight, Value);
}

void TdtpPositionMask::SetRotation(TdtpRotationType Value)
{
    ChangeValue(FRotation, Value);
}

void TdtpPositionMask::SetBounds(float ALeft, float ATop, float AWidth, float AHeight)
{
    // The four values are stored before the single Changed call, so a listener never sees a
    // half-moved rectangle.
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    Changed();
}

void TdtpPositionMask::LoadFromXml(const TXmlNode* ANode)
{
    TdtpMask::LoadFromXml(ANode);
    if (!ANode) return;
    // Missing elements give the whole box: 0, 0, 1, 1. The limits are symmetric because negative
    // fractions are valid placements.
    FHeight = BoundedEffectValue(ANode->ReadSingle("Height", 1.0f), -MaxFraction, MaxFraction);
    FLeft = BoundedEffectValue(ANode->ReadSingle("Left", 0), -MaxFraction, MaxFraction);
    FTop = BoundedEffectValue(ANode->ReadSingle("Top", 0), -MaxFraction, MaxFraction);
    FWidth = BoundedEffectValue(ANode->ReadSingle("Width", 1.0f), -MaxFraction, MaxFraction);
    FRotation = TdtpRotationType(ByteEnum(ANode->ReadInteger("Rotation", 0)));
}

void TdtpPositionMask::SaveToXml(TXmlNode* ANode) const
{
    TdtpMask::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteFloat("Height", FHeight);
    ANode->WriteFloat("Left", FLeft);
    ANode->WriteFloat("Top", FTop);
    ANode->WriteFloat("Width", FWidth);
    ANode->WriteInteger("Rotation", int32_t(FRotation));
}

// --- bitmap --------------------------------------------------------------------------------

TdtpBitmapMask::TdtpBitmapMask() : FImage(std::make_unique<TdtpBitmapResource>())
{
    // The callback captures this, which holds because the mask owns the resource through FImage.
    FImage->OnObjectChanged = [this](TdtpResource*) { Changed(); };
}

// Defined here because the header only forward-declares TdtpBitmapResource, and unique_ptr needs
// the complete type to delete it.
TdtpBitmapMask::~TdtpBitmapMask() = default;

// Const although it changes the resource: the mask's pointer stays the same, so SaveToXml can call
// it. Storage kinds other than rsArchive are left as they are.
void TdtpBitmapMask::KeepOutOfArchive() const
{
    if (FImage->Storage() == rsArchive) FImage->SetStorage(rsEmbedded);
}

void TdtpBitmapMask::SetOutsideIsTransparent(bool Value)
{
    ChangeValue(FOutsideIsTransparent, Value);
}

void TdtpBitmapMask::PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView)
{
    if (!AMap.Empty()) {
        // The image's edges in the map's pixels: Width and Height place the right and bottom
        // edges. A target given right to left or bottom to top shows the image mirrored.
        const double vw = double(AView.Right) - AView.Left;
        const double vh = double(AView.Bottom) - AView.Top;
        // Width and Height are edge positions here, not sizes. In a view from 0 to 200, Left 0.25
        // and Width 0.75 give a target from 50 to 150. Left 1 and Width 0 give 200 to 0, which is
        // swapped to 0 to 200 and drawn mirrored.
        TRect target{PlacePixel(vw * FLeft + AView.Left), PlacePixel(vh * FTop + AView.Top),
                     PlacePixel(vw * FWidth + AView.Left), PlacePixel(vh * FHeight + AView.Top)};
        const bool mirrorX = target.Right < target.Left, mirrorY = target.Bottom < target.Top;
        if (mirrorX) std::swap(target.Left, target.Right);
        if (mirrorY) std::swap(target.Top, target.Bottom);
        TBitmap32 canvas(AMap.Width(), AMap.Height());
        // The background becomes coverage through the same brightness conversion as the image:
        // opaque white reads as 255, opaque black as 0.
        canvas.Clear(FOutsideIsTransparent ? 0xFFFFFFFFu : 0xFF000000u);
        SetBitmapStretchFilter(canvas, dtpsfLinear);
        // Stays false when there is no usable image; the canvas is then dropped and the map keeps
        // its contents, instead of the background colour hiding or showing the entire shape.
        bool painted = false;
        {
            // The decoded image stays while it is read.
            TResourceAccess access(*FImage);
            const TBitmap32* image = nullptr;
            try {
                image = FImage->Bitmap();
            } catch (const EDtpError&) {
                // Bytes that do not decode are no image.
                image = nullptr;
            }
            if (image && image->Width() > 0 && image->Height() > 0) {
                painted = true;
                // Only the three quarter turns count; frRotateFree and numbers outside the list
                // draw the image unturned.
                const bool turned = FRotation >= frRotate90 && FRotation <= frRotate270;
                if (turned || mirrorX || mirrorY) {
                    // The turns and flips work in place, so they get a copy and the resource's own
                    // bitmap stays unchanged.
                    TBitmap32 img(*image);
                    if (FRotation == frRotate90)
                        Rotate90Left(img);
                    else if (FRotation == frRotate180)
                        Rotate180(img);
                    else if (FRotation == frRotate270)
                        Rotate90Right(img);
                    // Flipping comes after turning because the mirror flags refer to the target's
                    // axes; flipped first, a quarter turn would change a horizontal mirror into a
                    // vertical one.
                    if (mirrorX) FlipHorizontal(img);
                    if (mirrorY) FlipVertical(img);
                    // Bounds come from the turned copy: a 300 x 200 image is 200 x 300 after a
                    // quarter turn. The stretch fills the target without keeping proportions.
                    StretchTransferBitmap(canvas, target, canvas.BoundsRect(), img,
                                          img.BoundsRect(), dmOpaque);
                } else {
                    StretchTransferBitmap(canvas, target, canvas.BoundsRect(), *image,
                                          image->BoundsRect(), dmOpaque);
                }
            }
        }
        // Brightness: (R + G + B) div 3, so black gives 0 and white 255.
        if (painted) ByteMapReadFrom(AMap, canvas, ckUniformRGB);
    }
    TdtpMask::PaintMask(AMap, ASource, AView);
}

void TdtpBitmapMask::AddArchiveResourceNames(QStringList& Names) const
{
    TdtpPositionMask::AddArchiveResourceNames(Names);
    FImage->AddArchiveResourceNames(Names);
}

void TdtpBitmapMask::LoadFromXml(const TXmlNode* ANode)
{
    TdtpPositionMask::LoadFromXml(ANode);
    if (!ANode) return;
    FOutsideIsTransparent = ANode->ReadBool("OutsideIsTransparent", false);
    // Reading the image sends no change notes; an image in the document's archive is read
    // with the owning shape's document, then kept in the mask's XML. A missing or damaged
    // image leaves the mask without one.
    auto notify = std::move(FImage->OnObjectChanged);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly to
    // silence the notes.
    FImage->OnObjectChanged = nullptr;
    const TdtpEffectShape* shape = OwningShape(*this);
    FImage->SetDocument(shape ? shape->Document() : nullptr);
    try {
        if (const TXmlNode* image = ANode->NodeByName("Image"))
            FImage->LoadFromXML(image);
        else
            FImage->Clear();
        // Inside the try block, so an EDtpError raised while changing the storage also ends in an
        // empty, embedded image.
        KeepOutOfArchive();
    } catch (const EDtpError&) {
        FImage->Clear();
        FImage->SetStorage(rsEmbedded);
    }
    // Both the normal path and the EDtpError path arrive here, so the document is detached again
    // and the callback restored in either case.
    FImage->SetDocument(nullptr);
    FImage->OnObjectChanged = std::move(notify);
}

void TdtpBitmapMask::SaveToXml(TXmlNode* ANode) const
{
    TdtpPositionMask::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteBool("OutsideIsTransparent", FOutsideIsTransparent);
    // Image() hands out the resource for changes, so its storage may have become rsArchive since
    // loading; it is corrected again before writing.
    KeepOutOfArchive();
    FImage->SaveToXml(ANode->NodeNew("Image"));
}

// --- polygon -------------------------------------------------------------------------------

TdtpPolygonMask::TdtpPolygonMask() = default;

void TdtpPolygonMask::ClearPolygon()
{
    FPts.clear();
    FPointCount = 0;
}

void TdtpPolygonMask::NewLine()
{
    // At the limit the call is silently ignored, so points added afterwards continue the last
    // outline.
    if (int32_t(FPts.size()) >= PolygonLimits::MaxLines) return;
    FPts.emplace_back();
}

void TdtpPolygonMask::AddPoint(float X, float Y)
{
    // FPointCount is the total over all outlines; points beyond MaxPoints are dropped without an
    // error. Adding points sends no change note.
    if (FPointCount >= MaxPoints) return;
    if (FPts.empty()) NewLine();
    // NewLine may refuse to add an outline, and back() on an empty list would be undefined.
    if (FPts.empty()) return;
    FPts.back().push_back(TFloatPoint{X, Y});
    ++FPointCount;
}

namespace {

// Every point scaled into the unit square over all outlines; an extent of 0 counts as 1.
void NormalizePolygonToUnit(ArrayOfArrayOfFPoint& Pts)
{
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const ArrayOfFPoint& line : Pts)
        for (const TFloatPoint& p : line) {
            // The range starts from the first point and not from 0, otherwise points from 5 to 9
            // would be measured as 0 to 9.
            if (!any) {
                minX = maxX = p.X;
                minY = maxY = p.Y;
                any = true;
            }
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    if (!any) return;
    const float ex = maxX - minX == 0 ? 1.0f : maxX - minX;
    const float ey = maxY - minY == 0 ? 1.0f : maxY - minY;
    for (ArrayOfFPoint& line : Pts)
        for (TFloatPoint& p : line) {
            // With x running from 2 to 6, a point at 3 becomes 0.25. All outlines share one range,
            // so their positions relative to each other survive.
            p.X = (p.X - minX) / ex;
            p.Y = (p.Y - minY) / ey;
        }
}

} // namespace

// Under psUser the points are left untouched, so code that builds its own polygon must set that
// style first; under another style the next rebuild discards them. Glyph styles and unknown shape
// numbers end with an empty polygon.
void TdtpPolygonMask::BuildPolygon()
{
    if (FStyle == psUser) return;
    ClearPolygon();
    if (FStyle != psShape || FShape > msStar) return;
    ArrayOfFPoint q;
    int32_t n = 0;
    QuarterArcPoints(q, n, 100);
    NewLine();
    // The reference stays valid because no further outline is added to FPts below.
    ArrayOfFPoint& line = FPts.back();
    switch (FShape) {
    case msEllipse: {
        // Four quarters of the ellipse inscribed in the unit square, from (1, 0.5) clockwise.
        auto h = [&](int32_t k) { return TFloatPoint{q[size_t(k)].X / 2, q[size_t(k)].Y / 2}; };
        // Neighbouring quarters share an end point, so each loop leaves out one end: the first
        // stops before index n and the second begins there, at (0.5, 1). This gives 4n points
        // without repeats.
        for (int32_t k = 0; k < n; ++k)
            line.push_back({0.5f + h(k).X, 0.5f + h(k).Y});
        for (int32_t k = n; k >= 1; --k)
            line.push_back({0.5f - h(k).X, 0.5f + h(k).Y});
        for (int32_t k = 0; k < n; ++k)
            line.push_back({0.5f - h(k).X, 0.5f - h(k).Y});
        for (int32_t k = n; k >= 1; --k)
            line.push_back({0.5f + h(k).X, 0.5f - h(k).Y});
        break;
    }
    case msRoundRect: {
        // Corner arcs of radius 0.2, from the top left corner clockwise.
        auto c = [&](int32_t k) {
            return TFloatPoint{(1 - q[size_t(k)].X) * 0.2f, (1 - q[size_t(k)].Y) * 0.2f};
        };
        // Here both ends of each arc are kept, since a straight edge joins it to the next one: the
        // first arc runs from (0, 0.2) to (0.2, 0), the second starts at (0.8, 0).
        for (int32_t k = 0; k <= n; ++k)
            line.push_back({c(k).X, c(k).Y});
        for (int32_t k = n; k >= 0; --k)
            line.push_back({1 - c(k).X, c(k).Y});
        for (int32_t k = 0; k <= n; ++k)
            line.push_back({1 - c(k).X, 1 - c(k).Y});
        for (int32_t k = n; k >= 0; --k)
            line.push_back({c(k).X, 1 - c(k).Y});
        break;
    }
    case msStar: {
        // Five outer tips and five inner corners, the first tip at the top.
        const float pi = std::numbers::pi_v<float>;
        // Angles start at -90 degrees, which is up because y grows downwards, and advance by 72
        // degrees; each inner corner lies 36 degrees after its tip at radius 0.39.
        for (int32_t i = 0; i < 5; ++i) {
            const float a = float(i) * 2 * pi / 5 - pi / 2;
            line.push_back({std::cos(a), std::sin(a)});
            const float b = a + pi / 5;
            line.push_back({0.39f * std::cos(b), 0.39f * std::sin(b)});
        }
        // The raw star is about 1.90 wide and 1.81 high around the origin; scaling makes it fill
        // the unit square, with the top tip at (0.5, 0).
        NormalizePolygonToUnit(FPts);
        break;
    }
    }
    // The points were pushed directly and not through AddPoint, so the count is brought into line
    // here.
    FPointCount = int32_t(line.size());
}

void TdtpPolygonMask::PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView)
{
    // Rebuilding must come before the FPts test below, or a new mask would find no outline on its
    // first paint.
    if (FPolygonChanged) {
        BuildPolygon();
        FPolygonChanged = false;
    }
    if (!AMap.Empty() && !FPts.empty()) {
        const double vw = double(AView.Right) - AView.Left;
        const double vh = double(AView.Bottom) - AView.Top;
        // Width and Height are the placed polygon's size.
        const TdtpMatrix m{vw * FWidth,          0, 0, vh * FHeight, AView.Left + vw * FLeft,
                           AView.Top + vh * FTop};
        TPolygon32 polygon;
        std::optional<TPolygon32> outline;
        BuildDrawPolygons(FPts, m, polygon, 0, true, false, outline);
        // The coverage goes straight into the map, row by row.
        const int32_t w = AMap.Width();
        RasterizePolygons(
            polygon.Points(), pfAlternate, true, TRect{0, 0, w, AMap.Height()},
            [&AMap, w](int32_t y, int32_t x, int32_t count, const uint8_t* cov) {
                if (y < 0 || y >= AMap.Height()) return;
                // Clips the run to the row and skips the same number of coverage bytes: a run at x
                // = -3 with 10 pixels copies 7 bytes from cov + 3 to column 0.
                const int32_t x0 = std::max(x, 0), x1 = std::min(x + count, w);
                if (x1 > x0) std::memcpy(AMap.ScanLine(y) + x0, cov + (x0 - x), size_t(x1 - x0));
            },
            true);
    }
    TdtpMask::PaintMask(AMap, ASource, AView);
}

// Like the other polygon setters, marks the outline as outdated before Changed is called, so a
// repaint started by that note already rebuilds it. Setting an equal value does nothing.
void TdtpPolygonMask::SetStyle(TdtpPolygonMaskStyle Value)
{
    ChangePolygonValue(FStyle, Value);
}

void TdtpPolygonMask::SetShape(TdtpPolygonMaskShape Value)
{
    ChangePolygonValue(FShape, Value);
}

void TdtpPolygonMask::SetGlyphText(const QString& Value)
{
    ChangePolygonValue(FGlyphText, Value);
}

void TdtpPolygonMask::SetGlyphFontName(const QString& Value)
{
    ChangePolygonValue(FGlyphFontName, Value);
}

void TdtpPolygonMask::SetGlyphFontStyles(uint8_t Value)
{
    ChangePolygonValue(FGlyphFontStyles, Value);
}

void TdtpPolygonMask::LoadFromXml(const TXmlNode* ANode)
{
    TdtpPositionMask::LoadFromXml(ANode);
    if (!ANode) return;
    FGlyphFontName = ANode->ReadString("GlyphFontName");
    FShape = TdtpPolygonMaskShape(ByteEnum(ANode->ReadInteger("Shape", 0)));
    // A missing Style reads as psUser, unlike the psShape of a new mask.
    FStyle = TdtpPolygonMaskStyle(ByteEnum(ANode->ReadInteger("Style", 0)));
    // Reset first, so a file without the style node gives plain text even if the mask had styles
    // before.
    FGlyphFontStyles = 0;
    if (const TXmlNode* st = ANode->NodeByName("GlyphFontStyle")) {
        if (st->ReadBool("Bold", false)) FGlyphFontStyles |= fsBold;
        if (st->ReadBool("Italic", false)) FGlyphFontStyles |= fsItalic;
        if (st->ReadBool("Underline", false)) FGlyphFontStyles |= fsUnderline;
        if (st->ReadBool("Strikeout", false)) FGlyphFontStyles |= fsStrikeOut;
    }
    FGlyphText = ANode->ReadString("GlyphText");
    // The file holds no outline; the flag makes the next paint rebuild it from Style and Shape.
    FPolygonChanged = true;
}

void TdtpPolygonMask::SaveToXml(TXmlNode* ANode) const
{
    TdtpPositionMask::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteString("GlyphFontName", FGlyphFontName);
    ANode->WriteInteger("Shape", int32_t(FShape));
    ANode->WriteInteger("Style", int32_t(FStyle));
    // Plain text writes no style node, which loading reads back as no styles.
    if (FGlyphFontStyles & (fsBold | fsItalic | fsUnderline | fsStrikeOut)) {
        TXmlNode* st = ANode->NodeNew("GlyphFontStyle");
        st->WriteBool("Bold", FGlyphFontStyles & fsBold);
        st->WriteBool("Italic", FGlyphFontStyles & fsItalic);
        st->WriteBool("Underline", FGlyphFontStyles & fsUnderline);
        st->WriteBool("Strikeout", FGlyphFontStyles & fsStrikeOut);
    }
    ANode->WriteString("GlyphText", FGlyphText);
}

} // namespace plakora
