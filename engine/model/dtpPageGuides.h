// Guides: straight aid lines across a page, pulled out of a ruler and dropped on the page.
// They are stored with the page and drawn with an XOR pen, so drawing one twice at the same
// place erases it.
#pragma once

#include "Color32.h"
#include "GfxTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

class TBitmap32;
class TdtpPage;
class TXmlNode;

// One guide in page millimetres. It is horizontal when both ends have exactly the same Y,
// otherwise vertical. A guide just added and not yet placed ends at -0.001.
struct TdtpGuide
{
    TFloatPoint StartPoint{0, 0};
    TFloatPoint EndPoint{0, 0};

    bool IsHorizontal() const { return StartPoint.Y == EndPoint.Y; }
    // Still at the mark of a new guide.
    bool IsUnplaced() const;
};

// The end mark of a guide that has not been placed yet.
inline constexpr float GuideUnplacedMark = -0.001f;
// How far from a guide (mm) a point still hits it.
inline constexpr float GuideHitTolerance = 0.25f;
// Most guides a page reads from a file.
inline constexpr int32_t MaxGuidesPerPage = 10000;

// The guide list of one page, in insertion order.
class TdtpPageGuides
{
public:
    explicit TdtpPageGuides(TdtpPage* Owner);
    virtual ~TdtpPageGuides();
    TdtpPageGuides(const TdtpPageGuides&) = delete;
    TdtpPageGuides& operator=(const TdtpPageGuides&) = delete;

    int32_t GuideCount() const { return static_cast<int32_t>(FGuides.size()); }
    TdtpPage* OwnerPage() const { return FOwnerPage; }

    // The colour the user sees on white paper (each channel 0 or 255); the pen keeps its
    // contrast colour, which XOR turns into the shown one.
    TColor GuideColor() const { return ContrastColor(FGuideColor); }
    void SetGuideColor(TColor Value);
    // The colour the XOR pen draws with.
    TColor PenColor() const { return FGuideColor; }
    // Each channel of the resolved colour: 255 when at most 128, else 0.
    static TColor ContrastColor(TColor Value);

    // Appends a new, unplaced guide; returns its index.
    int32_t AddGuide(bool HorizontalDirection);
    // Null when Index is out of range.
    TdtpGuide* GuideByIndex(int32_t Index) const;
    // The first guide within the hit tolerance of a page point, with its index; null and -1
    // when none is hit.
    TdtpGuide* GuideByPoint(const TFloatPoint& APoint, int32_t& Index) const;
    int32_t IndexOf(const TdtpGuide* Guide) const;

    void DeleteAllGuides();
    // An index out of range does nothing.
    void DeleteGuideByIndex(int32_t Index);
    // Null does nothing; a guide that is not in the list raises an index error.
    void DeleteGuide(TdtpGuide* Guide);

    // Painting XORs the guide lines into Canvas through the owner page's current paint
    // transform. Without an owner page they raise "Page must be assigned".
    virtual void PaintAllGuides(TBitmap32& Canvas) const;
    void PaintGuideByIndex(TBitmap32& Canvas, int32_t Index) const;
    void PaintGuide(TBitmap32& Canvas, const TdtpGuide* Guide) const;
    // The index must be valid.
    void PaintDraggedGuideByIndex(TBitmap32& Canvas, int32_t Index) const;
    void PaintDraggedGuide(TBitmap32& Canvas, const TdtpGuide* Guide) const;

    // Stretches every guide over the page: vertical ones end at PageHeight, horizontal ones
    // at PageWidth.
    void UpdateAllGuides(float PageWidth, float PageHeight);
    void UpdateGuide(TdtpGuide* Guide, const TFloatPoint& StartPoint, const TFloatPoint& EndPoint);
    void UpdateGuideByIndex(int32_t Index, const TFloatPoint& StartPoint,
                            const TFloatPoint& EndPoint);

    // The "PageGuides" element of the page XML: written only when there are guides; reading
    // appends the guides it holds.
    void SaveToXml(TXmlNode* PageNode) const;
    void LoadFromXml(const TXmlNode* PageNode);

protected:
    // XORs the line of one guide; the end pixel is left out, as a pen line does.
    void DrawGuideLine(TBitmap32& Canvas, const TdtpGuide& Guide) const;

    std::vector<std::unique_ptr<TdtpGuide>> FGuides;
    TdtpPage* FOwnerPage;
    TColor FGuideColor;
};

// XORs the RGB of Color (a TColor) into a 1-pixel line from (X1, Y1) to (X2, Y2), end pixel
// excluded, clipped to the bitmap; alpha is kept.
void XorLine(TBitmap32& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color);

} // namespace plakora
