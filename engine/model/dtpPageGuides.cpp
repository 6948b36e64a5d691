// The guide list of a page and the page's guide operations: dragging guides out of the
// rulers and across the page, dropping them off the page to delete them, and their XML.
#include "engine/model/dtpPageGuides.h"

#include "Bitmap32.h"
#include "LineClip.h"
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace plakora {

bool TdtpGuide::IsUnplaced() const
{
    return StartPoint.X == 0 && StartPoint.Y == 0 &&
           ((EndPoint.X == GuideUnplacedMark && EndPoint.Y == 0) ||
            (EndPoint.X == 0 && EndPoint.Y == GuideUnplacedMark));
}

// --- XOR lines -----------------------------------------------------------------------------

namespace {

inline void XorPixel(TBitmap32& b, int32_t x, int32_t y, TColor32 mask)
{
    if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
    *b.PixelPtr(x, y) ^= mask;
}

} // namespace

void XorLine(TBitmap32& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color)
{
    if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return;
    // The pen's RGB in the bitmap's byte order; alpha stays as it is.
    const TColor32 mask = Color32(Color, 0) & 0x00FFFFFFu;
    if (mask == 0) return;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    if (X1 == X2) {
        if (X1 < 0 || X1 >= W || Y1 == Y2) return;
        // Rows Y1 .. Y2 - 1 going down, or Y1 .. Y2 + 1 going up.
        int64_t from = Y1, to = Y2 > Y1 ? int64_t(Y2) - 1 : int64_t(Y2) + 1;
        if (from > to) std::swap(from, to);
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, H - 1);
        for (int64_t y = from; y <= to; ++y)
            *Bitmap.PixelPtr(X1, int32_t(y)) ^= mask;
        return;
    }
    if (Y1 == Y2) {
        if (Y1 < 0 || Y1 >= H) return;
        int64_t from = X1, to = X2 > X1 ? int64_t(X2) - 1 : int64_t(X2) + 1;
        if (from > to) std::swap(from, to);
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, W - 1);
        TColor32* row = Bitmap.ScanLine(Y1);
        for (int64_t x = from; x <= to; ++x)
            row[x] ^= mask;
        return;
    }
    // A slanted line (a turned page): Bresenham, steps limited to the part that can meet the
    // bitmap so a far-away line costs nothing.
    const int64_t dx = std::llabs(int64_t(X2) - X1), dy = std::llabs(int64_t(Y2) - Y1);
    const int64_t steps = std::max(dx, dy);
    if (steps > int64_t(4) * (int64_t(W) + H) + 8) {
        // Too long to walk: clip by parameter to the bitmap rectangle first.
        const double fx = double(X2) - X1, fy = double(Y2) - Y1;
        double t0 = 0, t1 = 1;
        if (!ClipSegmentToRect(X1, Y1, fx, fy, -1.0, -1.0, W, H, t0, t1)) return;
        const int32_t a = int32_t(std::floor(X1 + t0 * fx)), b = int32_t(std::floor(Y1 + t0 * fy));
        const int32_t c = int32_t(std::floor(X1 + t1 * fx)), d = int32_t(std::floor(Y1 + t1 * fy));
        if (a == c && b == d) return;
        XorLine(Bitmap, a, b, c, d, Color);
        return;
    }
    const int32_t sx = X2 > X1 ? 1 : -1, sy = Y2 > Y1 ? 1 : -1;
    int64_t err = dx - dy;
    int32_t x = X1, y = Y1;
    for (int64_t i = 0; i < steps; ++i) {
        XorPixel(Bitmap, x, y, mask);
        const int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// --- the guide list ------------------------------------------------------------------------

TdtpPageGuides::TdtpPageGuides(TdtpPage* Owner)
    : FOwnerPage(Owner), FGuideColor(ContrastColor(clRed))
{
}

TdtpPageGuides::~TdtpPageGuides() = default;

TColor TdtpPageGuides::ContrastColor(TColor Value)
{
    const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(Value));
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        if (((rgb >> shift) & 0xFFu) <= 128) out |= 0xFFu << shift;
    return static_cast<TColor>(out);
}

// The new pen is compared with the pen, not with the colour set: a colour equal to the
// present pen colour must still change the pen.
void TdtpPageGuides::SetGuideColor(TColor Value)
{
    FGuideColor = ContrastColor(Value);
}

int32_t TdtpPageGuides::AddGuide(bool HorizontalDirection)
{
    auto g = std::make_unique<TdtpGuide>();
    if (HorizontalDirection)
        g->EndPoint = {GuideUnplacedMark, 0};
    else
        g->EndPoint = {0, GuideUnplacedMark};
    FGuides.push_back(std::move(g));
    return GuideCount() - 1;
}

TdtpGuide* TdtpPageGuides::GuideByIndex(int32_t Index) const
{
    if (Index < 0 || Index >= GuideCount()) return nullptr;
    return FGuides[size_t(Index)].get();
}

TdtpGuide* TdtpPageGuides::GuideByPoint(const TFloatPoint& APoint, int32_t& Index) const
{
    const double X = APoint.X, Y = APoint.Y, t = GuideHitTolerance;
    for (size_t i = 0; i < FGuides.size(); ++i) {
        const TdtpGuide& g = *FGuides[i];
        const double sx = g.StartPoint.X, sy = g.StartPoint.Y;
        const double ex = g.EndPoint.X, ey = g.EndPoint.Y;
        bool hit = false;
        if (sx == ex)
            hit = X - t < sx && sx < X + t && sy - t < Y && Y < ey + t;
        else if (sy == ey)
            hit = Y - t < sy && sy < Y + t && sx - t < X && X < ex + t;
        if (hit) {
            Index = int32_t(i);
            return FGuides[i].get();
        }
    }
    Index = -1;
    return nullptr;
}

int32_t TdtpPageGuides::IndexOf(const TdtpGuide* Guide) const
{
    for (size_t i = 0; i < FGuides.size(); ++i)
        if (FGuides[i].get() == Guide) return int32_t(i);
    return -1;
}

void TdtpPageGuides::DeleteAllGuides()
{
    while (!FGuides.empty())
        FGuides.pop_back();
}

void TdtpPageGuides::DeleteGuideByIndex(int32_t Index)
{
    if (Index < 0 || Index >= GuideCount()) return;
    FGuides.erase(FGuides.begin() + Index);
}

void TdtpPageGuides::DeleteGuide(TdtpGuide* Guide)
{
    if (!Guide) return;
    const int32_t i = IndexOf(Guide);
    if (i < 0) throw EDtpError("List index out of bounds (-1)");
    FGuides.erase(FGuides.begin() + i);
}

void TdtpPageGuides::DrawGuideLine(TBitmap32& Canvas, const TdtpGuide& Guide) const
{
    if (!FOwnerPage) throw EDtpError("Page must be assigned");
    const TPoint a = FOwnerPage->ShapeToPoint(Guide.StartPoint);
    const TPoint b = FOwnerPage->ShapeToPoint(Guide.EndPoint);
    XorLine(Canvas, a.X, a.Y, b.X, b.Y, FGuideColor);
}

void TdtpPageGuides::PaintAllGuides(TBitmap32& Canvas) const
{
    if (!FOwnerPage) throw EDtpError("Page must be assigned");
    for (const auto& g : FGuides)
        DrawGuideLine(Canvas, *g);
}

void TdtpPageGuides::PaintGuideByIndex(TBitmap32& Canvas, int32_t Index) const
{
    if (const TdtpGuide* g = GuideByIndex(Index)) DrawGuideLine(Canvas, *g);
}

void TdtpPageGuides::PaintGuide(TBitmap32& Canvas, const TdtpGuide* Guide) const
{
    if (Guide) DrawGuideLine(Canvas, *Guide);
}

void TdtpPageGuides::PaintDraggedGuideByIndex(TBitmap32& Canvas, int32_t Index) const
{
    const TdtpGuide* g = GuideByIndex(Index);
    if (!g) throw EDtpError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    DrawGuideLine(Canvas, *g);
}

void TdtpPageGuides::PaintDraggedGuide(TBitmap32& Canvas, const TdtpGuide* Guide) const
{
    if (Guide) DrawGuideLine(Canvas, *Guide);
}

void TdtpPageGuides::UpdateAllGuides(float PageWidth, float PageHeight)
{
    for (auto& g : FGuides) {
        if (g->IsHorizontal())
            g->EndPoint.X = PageWidth;
        else
            g->EndPoint.Y = PageHeight;
    }
}

void TdtpPageGuides::UpdateGuide(TdtpGuide* Guide, const TFloatPoint& StartPoint,
                                 const TFloatPoint& EndPoint)
{
    if (!Guide) return;
    Guide->StartPoint = StartPoint;
    Guide->EndPoint = EndPoint;
}

void TdtpPageGuides::UpdateGuideByIndex(int32_t Index, const TFloatPoint& StartPoint,
                                        const TFloatPoint& EndPoint)
{
    UpdateGuide(GuideByIndex(Index), StartPoint, EndPoint);
}

// --- XML -----------------------------------------------------------------------------------

namespace {

// A coordinate from a file: finite and within the reach of any page.
float GuideCoordinate(float v)
{
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -100000.0f, 100000.0f);
}

// The index an element name stands for: plain decimal digits only, else -1.
int64_t GuideIndexOfName(std::string_view name)
{
    if (name.empty() || name.size() > 9) return -1;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
    if (ec != std::errc() || end != name.data() + name.size() || name[0] == '-') return -1;
    return v;
}

} // namespace

void TdtpPageGuides::SaveToXml(TXmlNode* PageNode) const
{
    if (!PageNode || FGuides.empty()) return;
    TXmlNode* node = PageNode->NodeNew("PageGuides");
    node->WriteInteger("Cnt", GuideCount());
    for (size_t i = 0; i < FGuides.size(); ++i) {
        const std::string name = std::to_string(i);
        TXmlNode* g = node->NodeNew(name);
        g->WriteFloat("SPX", FGuides[i]->StartPoint.X);
        g->WriteFloat("SPY", FGuides[i]->StartPoint.Y);
        g->WriteFloat("EPX", FGuides[i]->EndPoint.X);
        g->WriteFloat("EPY", FGuides[i]->EndPoint.Y);
    }
}

void TdtpPageGuides::LoadFromXml(const TXmlNode* PageNode)
{
    const TXmlNode* node = PageNode ? PageNode->NodeByName("PageGuides") : nullptr;
    if (!node) return;
    // "Cnt" says how many to read; it never reaches past the children that are there, and
    // a child that is missing is skipped rather than read as a guide at the origin.
    const int64_t declared = node->ReadInt64("Cnt", 0);
    if (declared <= 0) return;
    const int64_t present = node->ElementCount();
    const int64_t count =
        std::min<int64_t>({declared, present, int64_t(MaxGuidesPerPage) - GuideCount()});
    if (count <= 0) return;
    std::vector<const TXmlNode*> byIndex(size_t(count), nullptr);
    for (const TXmlNode* c = node->FirstElement(); c; c = c->NextElement()) {
        const int64_t i = GuideIndexOfName(c->NameUtf8());
        if (i >= 0 && i < count && !byIndex[size_t(i)]) byIndex[size_t(i)] = c;
    }
    for (const TXmlNode* c : byIndex) {
        if (!c) continue;
        TdtpGuide* g = GuideByIndex(AddGuide(false));
        g->StartPoint = {GuideCoordinate(c->ReadSingle("SPX", 0)),
                         GuideCoordinate(c->ReadSingle("SPY", 0))};
        g->EndPoint = {GuideCoordinate(c->ReadSingle("EPX", 0)),
                       GuideCoordinate(c->ReadSingle("EPY", 0))};
    }
}

// --- the page's guide operations -----------------------------------------------------------

void TdtpPage::ConnectPageToRulers(bool Connect)
{
    TdtpDocument* doc = Document();
    if (!doc) return;
    for (TdtpRulerLink* r : {doc->RulerLeft(), doc->RulerTop()}) {
        if (!r) continue;
        if (!Connect) {
            r->OnRulerEvent = nullptr;
            continue;
        }
        std::weak_ptr<TdtpPage*> token = FRulerToken;
        r->OnRulerEvent = [token](TdtpRulerLink* Sender, TRulerMessage& Msg) {
            if (const auto page = token.lock()) (*page)->RulerEvent(Sender, Msg);
        };
    }
}

void TdtpPage::RulerEvent(TdtpRulerLink* Sender, TRulerMessage& AMessage)
{
    // A page that could not be read takes no guides.
    if (!Sender || FLoadFailed) return;
    const bool top = Sender->Direction() == rdTop;
    // Ruler pixels to the view's client pixels: the rulers lie along the view's edges.
    TPoint p{AMessage.X, AMessage.Y};
    if (top)
        p.Y -= Sender->Height();
    else
        p.X -= Sender->Width();
    const TFloatPoint pagePoint = ScreenToShape(p);
    TdtpDocument* doc = Document();
    switch (AMessage.Msg) {
    case RulerMessages::MouseMove:
        MoveSelectedGuide(pagePoint);
        if (doc) {
            if (TdtpRulerLink* r = doc->RulerLeft()) r->SetHairLinePos(p.Y);
            if (TdtpRulerLink* r = doc->RulerTop()) r->SetHairLinePos(p.X);
            Fire(doc->OnRulerMouseMove, Sender, AMessage.Keys, p.X, p.Y);
        }
        break;
    case RulerMessages::LButtonDown: {
        if (doc)
            doc->SetWindowsCursor(top ? EngineCursors::crDtpHorizGuide
                                      : EngineCursors::crDtpVertGuide);
        // A press on an existing guide takes that guide; only a press elsewhere pulls out a
        // new one, so no unused guide is left behind.
        int32_t hit = -1;
        if (FPageGuides->GuideByPoint(pagePoint, hit)) {
            StartGuideMove(pagePoint);
        } else {
            FSelectedGuideIndex = FPageGuides->AddGuide(top);
            FSelectedGuideIsMoving = true;
        }
        break;
    }
    case RulerMessages::LButtonUp:
        FinishGuideMove(pagePoint);
        break;
    default:
        break;
    }
}

bool TdtpPage::StartGuideMove(const TFloatPoint& APoint)
{
    int32_t index = -1;
    if (const TdtpGuide* g = FPageGuides->GuideByPoint(APoint, index)) {
        if (TdtpDocument* doc = Document())
            doc->SetWindowsCursor(g->IsHorizontal() ? EngineCursors::crDtpHorizGuide
                                                    : EngineCursors::crDtpVertGuide);
        FSelectedGuideIndex = index;
        FSelectedGuideIsMoving = true;
    }
    return FSelectedGuideIsMoving;
}

namespace {

// Puts a guide across the whole page through a point.
void PlaceGuide(TdtpGuide& g, const TFloatPoint& APoint, float PageWidth, float PageHeight)
{
    const float x = std::isfinite(APoint.X) ? APoint.X : 0;
    const float y = std::isfinite(APoint.Y) ? APoint.Y : 0;
    if (g.IsHorizontal()) {
        g.StartPoint = {0, y};
        g.EndPoint = {PageWidth, y};
    } else {
        g.StartPoint = {x, 0};
        g.EndPoint = {x, PageHeight};
    }
}

} // namespace

void TdtpPage::MoveSelectedGuide(const TFloatPoint& APoint)
{
    if (FSelectedGuideIndex == -1) return;
    TdtpGuide* g = FPageGuides->GuideByIndex(FSelectedGuideIndex);
    if (!g) {
        FSelectedGuideIndex = -1;
        FSelectedGuideIsMoving = false;
        return;
    }
    PlaceGuide(*g, APoint, PageWidth(), PageHeight());
    // The view shows the guide at its new place with the next paint.
    if (TdtpDocument* doc = Document()) doc->Invalidate();
}

void TdtpPage::FinishGuideMove(const TFloatPoint& APoint)
{
    if (FSelectedGuideIndex != -1) {
        if (TdtpGuide* g = FPageGuides->GuideByIndex(FSelectedGuideIndex)) {
            // A guide released before any move still has its mark: it goes where released.
            if (g->IsUnplaced()) PlaceGuide(*g, APoint, PageWidth(), PageHeight());
            const bool outside = g->IsHorizontal()
                                     ? (g->StartPoint.Y < 0 || g->StartPoint.Y > PageHeight())
                                     : (g->StartPoint.X < 0 || g->StartPoint.X > PageWidth());
            if (outside) FPageGuides->DeleteGuideByIndex(FSelectedGuideIndex);
        }
        SetModified(true);
        if (TdtpDocument* doc = Document()) doc->Invalidate();
        FSelectedGuideIndex = -1;
    }
    FSelectedGuideIsMoving = false;
}

void TdtpPage::DeleteAllGuides()
{
    FPageGuides->DeleteAllGuides();
    FSelectedGuideIndex = -1;
    FSelectedGuideIsMoving = false;
    SetModified(true);
}

void TdtpPage::SetGuideColor(TColor Value)
{
    FPageGuides->SetGuideColor(Value);
}

} // namespace plakora
