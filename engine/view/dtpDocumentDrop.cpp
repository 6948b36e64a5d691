// Image files dropped on the page: the plain drop (snap images) and the application's drop by
// role (crop images as frame, background, photo or clipart).
#include "engine/view/dtpDocumentControl.h"

#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"

#include <QFileInfo>

#include <algorithm>

namespace plakora {

namespace {

// A locked shape stays selectable, so GetHitTestInfoAt still finds it and a later drop can replace
// its picture. With moving off, it also makes EachSelectedAllowsMoving refuse body drags and arrow
// keys while it is selected.
void Lock(TdtpShape& S)
{
    S.SetAllowSelect(true);
    S.SetAllowResize(false);
    S.SetAllowMove(false);
    S.SetAllowRotate(false);
}

} // namespace

void TdtpDocumentControl::AcceptFileDrop(const QString& AFileName, const QPoint& MousePos)
{
    TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    // The drop comes in screen coordinates, while the hit test and ScreenToShape work in viewport
    // pixels.
    const QPoint p = viewport()->mapFromGlobal(MousePos);
    THitTestInfo hit = htNone;
    TdtpShape* hitShape = nullptr;
    GetHitTestInfoAt(p, hit, hitShape);
    // Only a hit on a shape's body counts as falling on it; a handle of a selected shape leads to
    // a new image just as empty space does.
    if (hit != htShape) {
        const TFloatPoint d = page->ScreenToShape(TPoint{p.x(), p.y()});
        auto s = std::make_unique<TdtpSnapBitmap>();
        s->Image()->LoadFromFile(AFileName); // raises for a missing file
        int32_t w = 0, h = 0;
        // The shape still belongs to s here, so leaving frees it and the page is unchanged.
        if (!s->PictureSize(w, h)) return;
        s->SetDocLeft(d.X);
        s->SetDocTop(d.Y);
        page->ShapeAdd(std::move(s));
        return;
    }
    // A body hit on a shape that is no TdtpBitmapShape ends the drop without any change.
    if (auto* image = dynamic_cast<TdtpBitmapShape*>(hitShape)) {
        // The picture is checked first: an unreadable file leaves the shape as it was.
        if (!QFileInfo::exists(AFileName))
            throw EDtpError(QStringLiteral("File does not exist: %1").arg(AFileName));
        image->ReplaceImageFromFile(AFileName, 0, 0, 0);
    }
}

void TdtpDocumentControl::AcceptFileDropPF(const QString& AFileName, const QPoint& MousePos,
                                           const QString& Names, bool ReplaceImage, float DPIqual)
{
    TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    // The negated test catches NaN as well as zero and negatives, which would spoil the divisions
    // by DPIqual below.
    if (!(DPIqual >= 1)) DPIqual = 1;
    const float W = FDocument->PageWidth(), H = FDocument->PageHeight();
    const float dpi = FDocument->RenderDPI();
    // At a RenderDPI of 300, DPIqual 1 loads at 600 and DPIqual 2 at 300.
    const float loadDpi = dpi * 2 / DPIqual;
    const QString frameName = QStringLiteral("Frame"), backName = QStringLiteral("BackGr");
    const QString photoName = QStringLiteral("Photo"), clipName = QStringLiteral("Clipart");

    // 1. Survey of the page.
    int32_t frameIndex = 0, backIndex = 0, photoCount = 0;
    bool frameExists = false, backExists = false;
    for (int32_t i = 0; i < page->ShapeCount(); ++i) {
        const QString n = page->GetShape(i)->OwnName();
        if (n == frameName) {
            frameIndex = i;
            frameExists = true;
        } else if (n == backName) {
            backIndex = i;
            backExists = true;
        } else if (n == photoName) {
            ++photoCount;
        }
    }

    // 2. What lies under the drop point.
    const QPoint p = viewport()->mapFromGlobal(MousePos);
    THitTestInfo hit = htNone;
    TdtpShape* hitShape = nullptr;
    GetHitTestInfoAt(p, hit, hitShape);

    // 3. Replacement.
    const bool attempted = hit == htShape && ReplaceImage;
    if (attempted) {
        // The rectangle is read before the replacement so it can be put back afterwards. A failed
        // load returns before the rectangle and the crop are touched. Clipart passes false and is
        // not put back into its old rectangle.
        auto replaceKeepingRect = [&](TdtpCropBitmap& S, bool keepRect) {
            TdtpUndoGroup group(FDocument);
            const TFloatRect r = S.DocRect();
            if (!S.ReplaceImageFromFile(AFileName, W, H, loadDpi)) return;
            if (keepRect) S.SetDocRect(r);
            S.SetCropRect(S.GetDefaultCropRect());
            S.RegenerateSimple();
            if (!S.MustCache()) S.SetMustCache(true);
        };
        if (auto* crop = dynamic_cast<TdtpCropBitmap*>(hitShape)) {
            if (crop->OwnName() == Names) {
                replaceKeepingRect(*crop, Names != clipName);
                return;
            }
            if (Names == frameName && frameIndex > 0) {
                if (auto* f = dynamic_cast<TdtpCropBitmap*>(page->GetShape(frameIndex))) {
                    replaceKeepingRect(*f, true);
                    return;
                }
            }
            // The background is inserted at index 0, so backExists and not the index tells whether
            // there is one.
            if (Names == backName && backExists) {
                if (auto* b = dynamic_cast<TdtpCropBitmap*>(page->GetShape(backIndex))) {
                    replaceKeepingRect(*b, true);
                    return;
                }
            }
        }
    }

    // 4. A new shape.
    const TFloatPoint d = page->ScreenToShape(TPoint{p.x(), p.y()});
    auto owned = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap& s = *owned;
    s.SetTag(ShapeTags::DroppedImage);
    const bool frameOrBack = Names == frameName || Names == backName;
    if ((photoCount > 0 && !frameOrBack) || Names == clipName || (backExists && Names == photoName))
        s.SetAdaptAspectToImage(true);
    // A new shape loads straight into its picture with the page's size, keeping the file's
    // bytes and every pixel it has (a replacement above decodes apart, so an unreadable file
    // keeps the old picture). The natural size counts the picture's own pixels.
    s.Image()->LoadFromFile(AFileName, W, H, loadDpi);
    int32_t w = 0, h = 0;
    if (!s.PictureSize(w, h)) return; // missing or unreadable: nothing is left behind
    // Both groups open once the picture is known to be readable, so a failed drop returns without
    // having opened an undo step.
    TdtpUpdateGroup update(*FDocument);
    TdtpUndoGroup group(FDocument);
    s.SetDocLeft(d.X);
    s.SetDocTop(d.Y);
    s.SetName(Names);
    // 3000 pixels at 300 dpi are 10 inches, so 254 mm. A further photo takes a quarter of that,
    // 63.5 mm.
    const float naturalW = float(w) / dpi * 25.4f, naturalH = float(h) / dpi * 25.4f;
    const TFloatRect cover{0, 0, W + 0.1f, H + 0.1f};
    auto atEighth = [&] {
        if (s.DocLeft() < 0) {
            s.SetDocLeft(W / 8);
            s.SetDocTop(H / 8);
        }
    };
    if (Names == frameName) {
        s.SetDocRect(cover);
        Lock(s);
        // The survey's index still holds, because nothing has been added or removed since. The new
        // frame then goes to the end of the list, on top.
        if (frameExists) page->ShapeRemove(page->GetShape(frameIndex));
        page->ShapeAdd(std::move(owned));
    } else if (Names == backName) {
        s.SetDocRect(cover);
        Lock(s);
        page->ShapeInsert(0, std::move(owned));
    } else if (Names == clipName) {
        atEighth();
        s.SetDocWidth(naturalW);
        s.SetDocHeight(naturalH);
        page->ShapeInsert(page->ShapeCount(), std::move(owned));
    } else {
        if (photoCount > 0 || backExists) {
            atEighth();
            s.SetDocWidth(naturalW / 4);
            s.SetDocHeight(naturalH / 4);
        } else {
            // The first photo on a page without background is judged at reduced resolution. With
            // dpi 300 and DPIqual 2, 600 pixels count as 101.6 mm; if both sides stay below the
            // page, the photo gets its natural 50.8 mm, otherwise it covers the page.
            const float atQual = dpi / DPIqual;
            if (W > float(w) / atQual * 25.4f && H > float(h) / atQual * 25.4f)
                s.SetDocRect(TFloatRect{0, 0, naturalW, naturalH});
            else
                s.SetDocRect(cover);
            s.SetCropRect(s.GetDefaultCropRect());
            if (attempted) s.FixAspectRatio();
        }
        // With a frame on the page the photo goes one place below the last shape: among three
        // shapes it gets index 2 and the last one moves to 3.
        page->ShapeInsert(frameExists ? std::max(0, page->ShapeCount() - 1) : page->ShapeCount(),
                          std::move(owned));
    }
}

} // namespace plakora
