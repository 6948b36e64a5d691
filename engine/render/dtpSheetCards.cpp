// Cards on a sheet printed through a picture of the card (see dtpPage.h): the card is painted
// once at the job's resolution into a picture whose first pixel is its top left corner, and
// the picture is copied into the box of every card of the sheet that shows the same card. It
// is not the shape cache: the picture is never resampled, only copied, so a copy has the very
// pixels of the card printed by itself.
#include "engine/model/dtpPage.h"

#include "Bitmap32.h"
#include "engine/model/dtpDocument.h"
#include "platform/gfx/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

namespace plakora {

namespace {

// A card picture larger than this is not made: the card is painted straight into the band.
constexpr double kMaxCardPicturePixels = double(int64_t(64) << 20);

// The pixels of a picture of Card at Dpm, its first pixel the card's top left corner, with
// room for the rounding of its box; none for a picture that would be empty or too large.
std::optional<std::pair<int32_t, int32_t>> PictureSize(const TdtpPage& Card, float Dpm)
{
    const double w = std::ceil(double(Card.DocWidth()) * Dpm) + 2;
    const double h = std::ceil(double(Card.DocHeight()) * Dpm) + 2;
    if (!(w * h <= kMaxCardPicturePixels) || !(w >= 1) || !(h >= 1)) return std::nullopt;
    return std::pair{int32_t(w), int32_t(h)};
}

// Fills in what a picture of Card for Ctx at Dpm is made for.
template <class TPicture>
void DescribePicture(TPicture& Want, const TdtpPage& Card, const TDeviceContext& Ctx, float Dpm)
{
    Want.Device = Ctx.DeviceType;
    Want.Dpm = Dpm;
    Want.CacheDpm = Ctx.CacheDpm;
    Want.Quality = Ctx.Quality;
    Want.Background = Ctx.Background;
    Want.Width = Card.DocWidth();
    Want.Height = Card.DocHeight();
    Want.PageColor = Card.PageColor();
}

// What the queue of a card of many shapes may hold before it runs: each run sweeps the whole
// picture, so a card of many shapes is painted in a few runs rather than in one every couple of
// megabytes of edges.
constexpr size_t kManyShapesQueueBytes = size_t(32) << 20;

} // namespace

// What a card's picture was made for, and the picture.
struct TdtpPage::TCardPicture
{
    TDeviceType Device = dtScreen;
    float Dpm = 0, CacheDpm = 0;
    TdtpStretchFilter Quality = dtpsfLinear;
    TColor32 Background = 0;
    float Width = 0, Height = 0;
    uint32_t PageColor = 0;
    // On the screen: the part of the card the picture holds, in pixels from the card's top
    // left corner (a printer's picture holds the whole card from its corner).
    TRect Area;
    std::shared_ptr<TBitmap32> Bitmap;

    bool SameAs(const TCardPicture& Other) const
    {
        return Device == Other.Device && Dpm == Other.Dpm && CacheDpm == Other.CacheDpm &&
               Quality == Other.Quality && Background == Other.Background && Width == Other.Width &&
               Height == Other.Height && PageColor == Other.PageColor;
    }
};

size_t TdtpPage::ManyCardShapes = 512;

int64_t TdtpPage::NewCardKey()
{
    static std::atomic<int64_t> last{0};
    return ++last;
}

TRect TdtpPage::SheetBox() const
{
    if (FCardBox) return *FCardBox;
    return Parent() ? ParentCanvasRect() : CanvasRect();
}

void TdtpPage::DropCardPictures()
{
    FCardPictures.clear();
    for (const auto& s : ShapeList())
        if (auto* p = dynamic_cast<TdtpPage*>(s.get())) p->FOwnCardPicture.reset();
}

std::shared_ptr<const TBitmap32> TdtpPage::CardPicture(TdtpPage& Sheet, const TDeviceContext& Ctx,
                                                       float Dpm)
{
    const std::optional<std::pair<int32_t, int32_t>> size = PictureSize(*this, Dpm);
    if (!size) return nullptr;
    TCardPicture want;
    DescribePicture(want, *this, Ctx, Dpm);
    std::shared_ptr<TCardPicture>& held =
        FCardKey != 0 ? Sheet.FCardPictures[FCardKey] : FOwnCardPicture;
    if (held && held->SameAs(want)) return held->Bitmap;
    held.reset();

    auto picture = std::make_shared<TBitmap32>();
    const int32_t pw = size->first, ph = size->second;
    // The card's paper and the drawing of its shapes take the whole picture; each copy takes
    // the part its box on the sheet covers.
    struct TBoxScope
    {
        std::optional<TRect>& Box;
        ~TBoxScope() { Box.reset(); }
    } scope{FCardBox};
    TDeviceContext ctx = Ctx;
    ctx.ActualDpm = Dpm;
    const double d = Dpm;
    const size_t shapes = FSharedCard ? FSharedCard->FShapes.size() : FShapes.size();
    picture->SetSize(pw, ph, Ctx.Background);
    FCardBox = TRect{0, 0, pw, ph};
    {
        // The pixels are those of any queue: it runs its steps in their order.
        TDeferredDrawing queued(*picture,
                                shapes >= ManyCardShapes && TWorkerPool::Global().WorkerCount() > 1,
                                kManyShapesQueueBytes);
        PaintPage(*picture, {0, 0, float(pw / d), float(ph / d)}, ctx);
        queued.Run();
    }
    ++Sheet.FPrintStatistics.CardPictures;
    want.Bitmap = std::move(picture);
    // The card's own painting may have changed its key (a shape made anew at the print's
    // resolution): the picture is then the card's own.
    std::shared_ptr<TCardPicture>& slot =
        FCardKey != 0 ? Sheet.FCardPictures[FCardKey] : FOwnCardPicture;
    slot = std::make_shared<TCardPicture>(std::move(want));
    return slot->Bitmap;
}

// ---- cards sharing their shapes ----------------------------------------------------------------

namespace {

// Gives every shape of Target's tree that matches Source's (same class, same child count)
// Source's cache.
void ShareCacheTree(const TdtpShape& Source, TdtpShape& Target)
{
    if (Source.ClassType() != Target.ClassType()) return;
    if (Source.HasValidCache()) Target.ShareCacheFrom(Source);
    const auto& from = Source.ShapeList();
    const auto& to = Target.ShapeList();
    if (from.size() != to.size()) return;
    for (size_t j = 0; j < from.size(); ++j)
        ShareCacheTree(*from[j], *to[j]);
}

} // namespace

void TdtpPage::ShareShapesOf(std::shared_ptr<TdtpPage> Card)
{
    if (Card.get() == this || FLendingShapes) return;
    ShapeClear();
    FSharedCard = std::move(Card);
    Invalidate();
}

std::shared_ptr<TdtpPage> TdtpPage::CopyShapesToCard(TdtpDocument* Doc) const
{
    auto card = std::make_shared<TdtpPage>();
    card->SetDocument(Doc);
    card->SetDocWidth(DocWidth());
    card->SetDocHeight(DocHeight());
    TdtpUndoOff undo(Doc);
    // One shape at a time: no image of the whole page is ever held.
    for (const auto& c : FShapes)
        card->TdtpShape::ShapeAdd(c->CreateCopy());
    return card;
}

QByteArray TdtpPage::AsBinaryStringWithoutShapes()
{
    TdtpPage none;
    SwapChildren(none);
    struct TBack
    {
        TdtpPage& Page;
        TdtpPage& None;
        ~TBack() { Page.SwapChildren(None); }
    } back{*this, none};
    return AsBinaryString();
}

void TdtpPage::TakeOwnShapes()
{
    if (!FSharedCard || FLendingShapes) return;
    const std::shared_ptr<TdtpPage> card = std::move(FSharedCard);
    FSharedCard.reset();
    // The copies show the card the key names: the key stays.
    const int64_t key = FCardKey;
    TdtpUndoOff undo(Document());
    for (const auto& c : card->FShapes) {
        std::unique_ptr<TdtpShape> copy = c->CreateCopy();
        TdtpShape* made = copy.get();
        TdtpShape::ShapeAdd(std::move(copy));
        ShareCacheTree(*c, *made);
    }
    FCardKey = key;
}

int32_t TdtpPage::GetShapeCount() const
{
    // Asked from outside for its shapes, a sharing card takes its own (see ShareShapesOf).
    if (FSharedCard && !FLendingShapes) const_cast<TdtpPage*>(this)->TakeOwnShapes();
    return TdtpShape::GetShapeCount();
}

TdtpShape* TdtpPage::GetShape(int32_t Index) const
{
    if (FSharedCard && !FLendingShapes) const_cast<TdtpPage*>(this)->TakeOwnShapes();
    return TdtpShape::GetShape(Index);
}

void TdtpPage::ShapeClear()
{
    if (!FLendingShapes) FSharedCard.reset();
    TdtpShape::ShapeClear();
}

TdtpShape* TdtpPage::ChildrenHolder() const
{
    return FLendingShapes ? nullptr : FSharedCard.get();
}

bool TdtpPage::BorrowSharedShapes()
{
    // A card lent out already (one of its sharers is being painted) is not lent twice.
    if (!FSharedCard || FLendingShapes || !FShapes.empty() || FSharedCard->FLendingShapes)
        return false;
    FLendingShapes = true;
    FSharedCard->FLendingShapes = true;
    SwapChildren(*FSharedCard);
    return true;
}

void TdtpPage::ReturnSharedShapes()
{
    if (!FLendingShapes || !FSharedCard) return;
    SwapChildren(*FSharedCard);
    FSharedCard->FLendingShapes = false;
    FLendingShapes = false;
}

void TdtpPage::PaintToBitmap(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx)
{
    auto* sheet = dynamic_cast<TdtpPage*>(Parent());
    if (!sheet && Ctx.DeviceType == dtScreen && !FScreenPaint) {
        // A page on the screen: its cards' pictures serve this paint alone.
        struct TPaintScope
        {
            TdtpPage& Page;
            ~TPaintScope()
            {
                Page.FScreenCardPictures.clear();
                Page.FScreenPaint = false;
            }
        } scope{*this};
        FScreenPaint = true;
        FScreenCardPictureCount = 0;
        PaintPage(Bitmap, R, Ctx);
        return;
    }
    // A page on no sheet, a card being painted into its picture, a turned, mirrored or
    // flipped card and one painted through a cache of its own paint as pages do; on the
    // screen, a card outside a paint of its sheet too.
    const bool screen = Ctx.DeviceType == dtScreen && sheet && sheet->FScreenPaint;
    if (!sheet || FCardBox || (Ctx.DeviceType != dtPrinter && !screen) || GetMustCache() ||
        DocAngle() != 0 || Mirrored() || Flipped()) {
        PaintPage(Bitmap, R, Ctx);
        return;
    }
    // The picture serves the target only at the resolution the context gives it.
    const double scale = Bitmap.Width() / (double(R.Right) - R.Left);
    const float dpm = Ctx.ActualDpm;
    if (screen) {
        if (!std::isfinite(scale) || !(dpm > 0) || std::fabs(scale / dpm - 1) >= 1e-4 ||
            !PaintFromScreenPicture(*sheet, Bitmap, Ctx, dpm))
            PaintPage(Bitmap, R, Ctx);
        return;
    }
    const TRect box = ParentCanvasRect();
    std::shared_ptr<const TBitmap32> picture;
    if (std::isfinite(scale) && dpm > 0 && std::fabs(scale / dpm - 1) < 1e-4)
        picture = CardPicture(*sheet, Ctx, dpm);
    if (!picture || box.Width() > picture->Width() || box.Height() > picture->Height()) {
        PaintPage(Bitmap, R, Ctx);
        return;
    }
    const TRect area = IntersectRects(box, Bitmap.ClipRect());
    if (area.IsEmpty()) return;
    auto copy = [picture, box, area](TBitmap32& Target, int32_t Top, int32_t Bottom) {
        for (int32_t y = std::max(Top, area.Top); y < std::min(Bottom, area.Bottom); ++y) {
            const TColor32* from = picture->PixelPtr(area.Left - box.Left, y - box.Top);
            std::copy(from, from + area.Width(), Target.PixelPtr(area.Left, y));
        }
    };
    if (Bitmap.Deferring())
        Bitmap.Defer(std::move(copy));
    else
        copy(Bitmap, area.Top, area.Bottom);
}

// ---- cards on the screen ----------------------------------------------------------------------

namespace {

// Whether a card of a sheet can be drawn from a picture of its card: one that shows the card
// as it is, unturned, unmirrored and unflipped, and not through a cache of its own.
bool ShowsCardAsItIs(const TdtpPage& Card)
{
    return !Card.GetMustCache() && Card.DocAngle() == 0 && !Card.Mirrored() && !Card.Flipped();
}

TRect Moved(const TRect& R, int32_t Dx, int32_t Dy)
{
    return {R.Left + Dx, R.Top + Dy, R.Right + Dx, R.Bottom + Dy};
}

TRect Union(const TRect& A, const TRect& B)
{
    if (A.IsEmpty()) return B;
    if (B.IsEmpty()) return A;
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

bool Inside(const TRect& Inner, const TRect& Outer)
{
    return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
           Inner.Bottom <= Outer.Bottom;
}

} // namespace

std::shared_ptr<const TdtpPage::TCardPicture> TdtpPage::ScreenCardPicture(TdtpPage& Sheet,
                                                                          const TBitmap32& Bitmap,
                                                                          const TDeviceContext& Ctx,
                                                                          float Dpm)
{
    const std::optional<std::pair<int32_t, int32_t>> size = PictureSize(*this, Dpm);
    if (!size) return nullptr;
    TCardPicture want;
    DescribePicture(want, *this, Ctx, Dpm);
    // A card of no key (one changed on its own) takes a picture of its own for this paint: a
    // card lands on the same pixels whether or not other cards show it too.
    const int64_t key = FCardKey;
    std::shared_ptr<TCardPicture> own;
    std::shared_ptr<TCardPicture>& held = key != 0 ? Sheet.FScreenCardPictures[key] : own;
    if (held) return held->SameAs(want) && held->Bitmap ? held : nullptr;
    // The first card of its key in this paint: the entry stands for the paint (without a
    // picture, every card of the key paints itself), and the picture holds the part of the
    // card the paint shows of any of them.
    held = std::make_shared<TCardPicture>(want);
    const int32_t pw = size->first, ph = size->second;
    const TRect clip = Bitmap.ClipRect();
    TRect area;
    int32_t shown = 0;
    for (const auto& s : Sheet.ShapeList()) {
        const auto* card = dynamic_cast<const TdtpPage*>(s.get());
        if (!card || card->FCardKey != key || (key == 0 && card != this) || !card->Visible() ||
            !ShowsCardAsItIs(*card) || card->DocWidth() != want.Width ||
            card->DocHeight() != want.Height || card->PageColor() != want.PageColor)
            continue;
        const TRect box = card->ParentCanvasRect();
        const TRect seen = IntersectRects(box, clip);
        if (seen.IsEmpty()) continue;
        area = Union(area, Moved(seen, -box.Left, -box.Top));
        ++shown;
    }
    area = IntersectRects(area, {0, 0, pw, ph});
    if (shown < 1 || area.IsEmpty()) return nullptr;

    auto picture = std::make_shared<TBitmap32>();
    picture->SetSize(area.Width(), area.Height(), Ctx.Background);
    // The card's paper takes its whole box from the card's corner, as on the printer; the
    // picture is the part of it in the area.
    struct TBoxScope
    {
        std::optional<TRect>& Box;
        ~TBoxScope() { Box.reset(); }
    } scope{FCardBox};
    FCardBox = Moved(TRect{0, 0, pw, ph}, -area.Left, -area.Top);
    TDeviceContext ctx = Ctx;
    ctx.ActualDpm = Dpm;
    const double d = Dpm;
    {
        // The picture stands for every card of its key, however small it is: its shapes are
        // drawn over the workers as they would be on the whole screen.
        TDeferredDrawing queued(*picture, TWorkerPool::Global().WorkerCount() > 1);
        PaintPage(*picture,
                  {float(area.Left / d), float(area.Top / d), float(area.Right / d),
                   float(area.Bottom / d)},
                  ctx);
        queued.Run();
    }
    ++Sheet.FScreenCardPictureCount;
    held->Area = area;
    held->Bitmap = std::move(picture);
    // The card's own painting may have changed its key (a shape made anew): the picture then
    // shows this card alone, and the others of the old key paint themselves.
    if (key != 0 && FCardKey != key) {
        std::shared_ptr<TCardPicture> mine = std::move(held);
        held = std::make_shared<TCardPicture>();
        return mine;
    }
    return held;
}

bool TdtpPage::PaintFromScreenPicture(TdtpPage& Sheet, TBitmap32& Bitmap, const TDeviceContext& Ctx,
                                      float Dpm)
{
    const std::shared_ptr<const TCardPicture> picture = ScreenCardPicture(Sheet, Bitmap, Ctx, Dpm);
    if (!picture || !picture->Bitmap) return false;
    const TRect box = ParentCanvasRect();
    const TRect area = IntersectRects(box, Bitmap.ClipRect());
    if (area.IsEmpty()) return true;
    // The part of the picture this card shows, from the picture's first pixel.
    const TRect from = Moved(area, -box.Left - picture->Area.Left, -box.Top - picture->Area.Top);
    if (!Inside(from, {0, 0, picture->Area.Width(), picture->Area.Height()})) return false;
    auto copy = [bitmap = picture->Bitmap, area, from](TBitmap32& Target, int32_t Top,
                                                       int32_t Bottom) {
        for (int32_t y = std::max(Top, area.Top); y < std::min(Bottom, area.Bottom); ++y) {
            const TColor32* p = bitmap->PixelPtr(from.Left, y - area.Top + from.Top);
            std::copy(p, p + area.Width(), Target.PixelPtr(area.Left, y));
        }
    };
    if (Bitmap.Deferring())
        Bitmap.Defer(std::move(copy));
    else
        copy(Bitmap, area.Top, area.Bottom);
    return true;
}

} // namespace plakora
