// The crop image: crop rectangle and its undo, the default crop, painting through a bitmap at
// the device resolution, the turn of external pictures, the dialog round and the XML.
#include "engine/shapes/dtpCropBitmap.h"

#include "Rounding.h"
#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShellServices.h"
#include "engine/model/dtpUiServices.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"
#include "engine/shapes/dtpCropBand.h"
#include "engine/storage/dtpCodec.h"
#include "platform/core/FlagScope.h"
#include "platform/core/NamedText.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpCropBitmap)

namespace {

// One runner serves every crop image. As a function static it is built at first use, so
// SetCropDialogRunner may be called during static initialisation too.
TCropDialogRunner& Runner()
{
    static TCropDialogRunner runner;
    return runner;
}

// The largest temporary bitmap a crop is scaled into.
constexpr int64_t kMaxCropPixels = int64_t(1) << 26;

// Qt stacks override cursors, so each one set must be restored once. The destructor does this on
// early returns and exceptions as well. Without a GUI application both halves do nothing.
class TWaitCursor
{
public:
    TWaitCursor()
    {
        if (qGuiApp) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TWaitCursor()
    {
        if (qGuiApp) QGuiApplication::restoreOverrideCursor();
    }
};

// Converting a double outside the int32_t range is undefined in C++, and a tiny crop scaled to a
// large target can reach such values. The bounds of 1e9 fit the type.
int32_t ClampToInt(double v)
{
    return int32_t(std::clamp(v, -1e9, 1e9));
}

} // namespace

// The former runner is handed back so a caller can put it in again later. With an empty runner
// ShowCropDialog still lets the user pick a first picture, but opens no crop dialog.
TCropDialogRunner SetCropDialogRunner(TCropDialogRunner R)
{
    TCropDialogRunner old = std::move(Runner());
    Runner() = std::move(R);
    return old;
}

// Scales the crop to Width x Height. Where the crop reaches past the picture, the target is inset
// by the same share and nothing is drawn there. A 100 pixel wide picture cropped from -50 to 150
// into 400 pixels has k = 2, so its pixels fill columns 100 to 300.
void CropToBitmap(const TBitmap32& Src, TBitmap32& Dst, const TRect& Crop, int32_t Width,
                  int32_t Height)
{
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    Dst.SetSize(Width, Height);
    if (Width == 0 || Height == 0) return;
    TRect S;
    if (!IntersectIntRect(S, Crop, Src.BoundsRect())) return;
    // The sides are widened to double before subtracting, as the difference of two far apart
    // int32_t values could overflow.
    const double cw = double(Crop.Right) - Crop.Left;
    const double ch = double(Crop.Bottom) - Crop.Top;
    if (cw <= 0 || ch <= 0) return;
    const double k = Width / cw;
    const double kv = Height / ch;
    TRect D = Dst.BoundsRect();
    if (Crop.Left < 0) D.Left = ClampToInt(std::nearbyint(-double(Crop.Left) * k));
    if (Crop.Right > Src.Width())
        D.Right -= ClampToInt(std::nearbyint(k * (double(Crop.Right) - Src.Width())));
    if (Crop.Top < 0) D.Top = ClampToInt(std::nearbyint(-double(Crop.Top) * kv));
    if (Crop.Bottom > Src.Height())
        D.Bottom -= ClampToInt(std::nearbyint(kv * (double(Crop.Bottom) - Src.Height())));
    // Rounding can use up the target when only a sliver of the picture lies inside the crop.
    if (D.IsEmpty()) return;
    StretchTransferBitmap(Dst, D, Dst.BoundsRect(), Src, S, dmOpaque);
}

// The same mapping for a picture of which only a part was decoded. Crop stays in pixels of the
// full picture, so the insets are worked out from PictureWidth and PictureHeight and not from the
// part's bitmap. Without a bitmap Dst still gets the requested size.
void CropToBitmap(const TdtpBitmapResource::TPicturePart& Part, int32_t PictureWidth,
                  int32_t PictureHeight, TBitmap32& Dst, const TRect& Crop, int32_t Width,
                  int32_t Height)
{
    if (!Part.Bitmap) {
        Dst.SetSize(std::max(0, Width), std::max(0, Height));
        return;
    }
    if (Part.Whole) {
        CropToBitmap(*Part.Bitmap, Dst, Crop, Width, Height);
        return;
    }
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    Dst.SetSize(Width, Height);
    if (Width == 0 || Height == 0) return;
    TRect S;
    if (!IntersectIntRect(S, Crop, TRect{0, 0, PictureWidth, PictureHeight})) return;
    const double cw = double(Crop.Right) - Crop.Left;
    const double ch = double(Crop.Bottom) - Crop.Top;
    if (cw <= 0 || ch <= 0) return;
    const double k = Width / cw;
    const double kv = Height / ch;
    TRect D = Dst.BoundsRect();
    if (Crop.Left < 0) D.Left = ClampToInt(std::nearbyint(-double(Crop.Left) * k));
    if (Crop.Right > PictureWidth)
        D.Right -= ClampToInt(std::nearbyint(k * (double(Crop.Right) - PictureWidth)));
    if (Crop.Top < 0) D.Top = ClampToInt(std::nearbyint(-double(Crop.Top) * kv));
    if (Crop.Bottom > PictureHeight)
        D.Bottom -= ClampToInt(std::nearbyint(kv * (double(Crop.Bottom) - PictureHeight)));
    if (D.IsEmpty()) return;
    // S is in full picture pixels and PartSource translates it to the part's bitmap. Dst's own
    // resampler does the scaling, so a caller has to set it before the call.
    StretchTransfer(Dst, D, Dst.BoundsRect(), *Part.Bitmap, PartSource(Part, S), Dst.Resampler(),
                    dmOpaque);
}

// --- the shape -----------------------------------------------------------------------------

TdtpCropBitmap::TdtpCropBitmap()
{
    FImage->Clear();
    FImage->SetStorage(rsEmbedded);
    // Both callbacks answer from DecodeTurns, so the turn announced for a decode and the turn done
    // to its pixels agree.
    FImage->OnBitmapDecoded = [this](TdtpBitmapResource* s, TBitmap32& b) { RotateDecoded(s, b); };
    FImage->OnDecodeTurns = [this](const TdtpBitmapResource& s) { return DecodeTurns(s); };
    SetBHandleEdgeColor(0xFFFFFF);
    SetMustCache(true);
}

// Answers the clockwise quarter turns due at a decode, 0 to 3. An angle other than 90, 180 or 270
// counts as no turn. The file name must match too, so a turn read for one file is not applied to
// another one chosen later.
int32_t TdtpCropBitmap::DecodeTurns(const TdtpBitmapResource& Sender) const
{
    // Only the external file's own pixels are turned: bytes this system wrote are turned
    // already.
    if (FDecodeRotate == 0 || Sender.Storage() != rsExternal || Sender.StreamModified() ||
        Sender.FileName() != FRotateFile)
        return 0;
    switch (FDecodeRotate) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

// Turns the freshly decoded pixels in place. Three quarter turns to the right are done as one to
// the left.
void TdtpCropBitmap::RotateDecoded(TdtpBitmapResource* Sender, TBitmap32& Bitmap) const
{
    switch (DecodeTurns(*Sender)) {
    case 1:
        Rotate90Right(Bitmap);
        break;
    case 2:
        Rotate180(Bitmap);
        break;
    case 3:
        Rotate90Left(Bitmap);
        break;
    default:
        break;
    }
}

// A picture whose size cannot be found out counts as empty too, so damaged bytes bring the
// placeholder back on loading and the file dialog on editing.
bool TdtpCropBitmap::IsEmpty() const
{
    int32_t w = 0, h = 0;
    return !PictureSize(w, h);
}

// Stores the angle with its undo but leaves FDecodeRotate alone, which is what decoding looks at.
// LoadFromXml copies the angle there.
void TdtpCropBitmap::SetImageRotate(int32_t Value)
{
    if (Value == FImageRotate) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("ImageRotate"), FImageRotate);
    FImageRotate = Value;
    Changed();
}

// Common path of both crop setters. An equal rectangle leaves no undo step and causes no redraw.
// Simple selects the RegenerateSimple call. An exception from the redraw ends here, so callers
// can't tell from the call whether the new crop was kept.
void TdtpCropBitmap::StoreCropRect(const TRect& Value, bool Simple)
{
    if (Value == FCropRect) return;
    const TRect old = FCropRect;
    try {
        {
            // The four sides are separate property records. The group makes them one step, so an
            // undo doesn't stop at a rectangle with only some sides restored.
            TdtpUndoGroup nest(Document());
            AddUndoInteger(cmdSetProp, QStringLiteral("CropRectLeft"), old.Left);
            AddUndoInteger(cmdSetProp, QStringLiteral("CropRectTop"), old.Top);
            AddUndoInteger(cmdSetProp, QStringLiteral("CropRectRight"), old.Right);
            AddUndoInteger(cmdSetProp, QStringLiteral("CropRectBottom"), old.Bottom);
        }
        FCropRect = Value;
        if (Simple)
            RegenerateSimple();
        else
            Regenerate();
        Changed();
    } catch (const std::exception& e) {
        // The shape keeps the crop it showed; the failure is not passed on but shown.
        FCropRect = old;
        // Redrawing the old crop can fail for the same reason as the new one. That second failure
        // is swallowed so the message about the first still appears.
        try {
            Regenerate();
        } catch (...) {
        }
        ShowEngineMessage(NamedText(QStringLiteral("strCropCannotChange"),
                                    QStringLiteral("Cannot change the crop area: %s"),
                                    {QString::fromUtf8(e.what())}));
    }
}

void TdtpCropBitmap::SetCropRect(const TRect& Value)
{
    StoreCropRect(Value, false);
}

void TdtpCropBitmap::SetCropRectSimple(const TRect& Value)
{
    StoreCropRect(Value, true);
}

// ImageLoaded sets a new crop with undo switched off, so the crop from before the load has to be
// recorded here to come back with the old picture.
void TdtpCropBitmap::RecordPictureState()
{
    TdtpSnapBitmap::RecordPictureState();
    AddUndoInteger(cmdSetProp, QStringLiteral("CropRectLeft"), FCropRect.Left);
    AddUndoInteger(cmdSetProp, QStringLiteral("CropRectTop"), FCropRect.Top);
    AddUndoInteger(cmdSetProp, QStringLiteral("CropRectRight"), FCropRect.Right);
    AddUndoInteger(cmdSetProp, QStringLiteral("CropRectBottom"), FCropRect.Bottom);
}

TRect TdtpCropBitmap::GetDefaultCropRect() const
{
    int32_t w = 0, h = 0;
    if (!PictureSize(w, h)) return TRect{};
    return DefaultCropRectFor(w, h, DocWidth(), DocHeight());
}

// Fits crop and shape to a new picture. The crop first covers all of it; then either the shape
// takes the picture's aspect, or the crop is cut to the shape's. For 3000 x 2000 pixels in a 100 x
// 100 mm shape, the first gives about 122.5 x 81.6 mm and the second a crop from 500 to 2500
// across the full height. Without a picture the crop stays as it was.
void TdtpCropBitmap::ImageLoaded()
{
    FPrintCrop.reset();
    // The load's caller records the former state, so the changes made here must not add steps of
    // their own.
    TdtpUndoOff suspend(Document());
    int32_t w = 0, h = 0;
    const bool has = PictureSize(w, h);
    SetPlaceholderVisible(!has);
    if (!has) return;
    SetCropRect(TRect{0, 0, w, h});
    if (FAdaptAspectToImage)
        AdaptToPictureAspect(w, h);
    else
        SetCropRect(GetDefaultCropRect());
    if (PreserveAspect()) FixAspectRatio();
}

void TdtpCropBitmap::SetDocSize(float AWidth, float AHeight)
{
    bool recrop = false;
    // A shape with both sides still 0 is getting its first size, which doesn't count as a resize.
    // The decision is taken before the base call, while DocWidth and DocHeight still hold the old
    // size.
    if ((DocWidth() != 0 || DocHeight() != 0) && (AWidth != DocWidth() || AHeight != DocHeight())) {
        if (OwnName() == QLatin1String("BackGr")) SetPreserveAspect(false);
        const int32_t h = DragHandle();
        // A value of DragHandle other than these four counts as no corner, so a "Photo" shape is
        // cropped afresh then, while a corner drag scales the crop it has.
        const bool corner = h == 0 || h == 2 || h == 4 || h == 6;
        recrop = OwnName() == QLatin1String("Photo") && !corner && FCropRect.Right > 0 &&
                 FCropRect.Bottom > 0 && !IsEmpty();
    }
    TdtpSnapBitmap::SetDocSize(AWidth, AHeight);
    // The new crop follows the new size (not the one the shape had).
    if (recrop) SetCropRect(GetDefaultCropRect());
}

// Scales the crop into a temporary bitmap at device resolution, then stretches that onto the
// canvas rectangle. A print first looks for a kept bitmap with an equal key and, if there is one,
// skips decoding and scaling.
void TdtpCropBitmap::PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    if (Bitmap.Empty()) return;
    // Stays open for the whole paint, because the bitmap pointers used below belong to the
    // resource.
    TResourceAccess access(*FImage);
    int32_t pw = 0, ph = 0;
    if (!FImage->PictureSize(pw, ph)) return;
    const bool printing = Document() && Document()->IsPrinting();
    // 0 Lanczos, 1 linear, 2 nearest.
    const uint8_t mode = Preview() ? 2 : (printing ? 0 : 1);
    const TRect dst = CanvasRect();
    if (dst.IsEmpty()) return;
    double w = std::nearbyint(double(DocWidth()) * Ctx.ActualDpm);
    double h = std::nearbyint(double(DocHeight()) * Ctx.ActualDpm);
    // Written as a negation so that a NaN size is turned away as well.
    if (!(w >= 1 && h >= 1)) return;
    // Both sides shrink by the same factor to keep the aspect: 16384 x 8192 is twice the limit, so
    // f is about 0.707 and the bitmap becomes 11585 x 5792. Rounding down keeps the product under
    // the limit, and the floor of 1 serves very thin shapes.
    if (w * h > double(kMaxCropPixels)) {
        const double f = std::sqrt(double(kMaxCropPixels) / (w * h));
        w = std::max(1.0, std::floor(w * f));
        h = std::max(1.0, std::floor(h * f));
    }
    SetBitmapResampler(Bitmap, mode);
    // A print keeps its scaling of the crop: the next print at the same resolution (another
    // copy, the sheet after its preview) only copies it, instead of decoding and scaling the
    // picture again.
    const TBitmap32* decoded = FImage->DecodedBitmap();
    const uint64_t generation = FImage->Stream()->Generation();
    // The key holds all that the scaled crop depends on. The stream's generation stands beside the
    // bitmap's address, since a new bitmap may be allocated at an old address.
    TPrintCropKey key{decoded, generation, pw, ph, FCropRect, int32_t(w), int32_t(h)};
    const bool keep = printing && mode == 0 && w * h <= double(MaxKeptPrintCropPixels);
    if (keep && FPrintCrop && FPrintCropKey == key) {
        StretchTransferBitmap(Bitmap, dst, Bitmap.ClipRect(), *FPrintCrop, FPrintCrop->BoundsRect(),
                              dmOpaque);
        return;
    }
    // Only the part of the picture the crop shows, decoded no finer than it is drawn (a screen
    // keeps it for its next paint; a print's scaling is kept instead).
    const TRect shown = IntersectRects(FCropRect, TRect{0, 0, pw, ph});
    if (shown.IsEmpty()) return;
    TdtpBitmapResource::TPicturePart part;
    try {
        // The factors are output pixels per picture pixel: a crop 3000 wide drawn 600 wide asks
        // for 0.2. The test of shown above also rules out a division by zero, since an empty crop
        // has no overlap.
        part = FImage->PicturePart(shown, w / (double(FCropRect.Right) - FCropRect.Left),
                                   h / (double(FCropRect.Bottom) - FCropRect.Top), !printing);
    } catch (const std::exception&) {
        return; // damaged bytes show no picture
    }
    if (!part.Bitmap) return;
    if (part.Whole) {
        // PicturePart may have decoded the whole picture after the key was made. The key takes the
        // bitmap really used, so that the next print finds the same address.
        key.Picture = part.Bitmap;
        if (TBitmap32* whole = FImage->Bitmap()) SetBitmapResampler(*whole, 2);
    }
    auto t = std::make_unique<TBitmap32>();
    SetBitmapResampler(*t, mode);
    CropToBitmap(part, pw, ph, *t, FCropRect, int32_t(w), int32_t(h));
    // From here on everything is drawn from t, so the decoded part is let go before the final
    // stretch.
    part = {};
    ++FCropRenders;
    StretchTransferBitmap(Bitmap, dst, Bitmap.ClipRect(), *t, t->BoundsRect(), dmOpaque);
    if (keep) {
        FPrintCrop = std::move(t);
        FPrintCropKey = key;
    }
}

bool TdtpCropBitmap::KeepsPrintCache() const
{
    // A picture without effects or shown children (its placeholder is hidden) caches its kept
    // crop on the edge colour and nothing else: that cache, about the crop's size, can take the
    // kept crop's place, so the next print at this resolution only samples it and the picture
    // holds no more than before.
    const TBitmap32* cache = CacheDIB();
    // The cache can stand in for the kept crop only if it was made for print and shows the bare
    // picture. An effect, a preview or a visible child would put something else into it.
    if (!FCacheForPrint || !HasValidCache() || !cache || GetHasEffects() || Preview()) return false;
    for (int32_t i = 0; i < GetShapeCount(); ++i)
        if (GetShape(i)->Visible()) return false;
    if (int64_t(cache->Width()) * cache->Height() > MaxKeptPrintCropPixels) return false;
    // HoldPrintCache drops the kept crop once the cache is held. FCacheHeld keeps the answer true
    // after that, when FPrintCrop is already gone.
    return FPrintCrop != nullptr || FCacheHeld;
}

// The kept crop goes only if the base really held the cache. Otherwise it is still needed for the
// next print.
void TdtpCropBitmap::HoldPrintCache()
{
    TdtpSnapBitmap::HoldPrintCache();
    if (FCacheHeld) FPrintCrop.reset();
}

// The kept crop shows the old pixels, so it is dropped before the base reacts to the change.
void TdtpCropBitmap::ImageChanged()
{
    FPrintCrop.reset();
    TdtpSnapBitmap::ImageChanged();
}

// The names are those of this class's undo records, compared without regard to case. The base sees
// every property first, and text that is no whole number changes nothing here.
void TdtpCropBitmap::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpSnapBitmap::SetPropertyByName(AName, AValue);
    auto is = [&](const char* n) {
        return AName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    bool ok = false;
    const int32_t v = AValue.toInt(&ok);
    if (!ok) return;
    if (is("ImageRotate")) {
        SetImageRotate(v);
        return;
    }
    // One side is changed in a copy and the whole rectangle stored, so each single property gets
    // the undo, redraw and failure handling of SetCropRect.
    TRect r = FCropRect;
    if (is("CropRectLeft"))
        r.Left = v;
    else if (is("CropRectTop"))
        r.Top = v;
    else if (is("CropRectRight"))
        r.Right = v;
    else if (is("CropRectBottom"))
        r.Bottom = v;
    else
        return;
    if (!(r == FCropRect)) SetCropRect(r);
}

// At 300 dpi a divisor of 1 gives 600, 2 gives 300 and 4 gives 150. A shape without a document
// counts as 300 dpi.
float TdtpCropBitmap::DialogLoadDpi() const
{
    const float dpi = Document() ? Document()->RenderDPI() : 300.0f;
    return dpi * 2 / float(ShellImageLoadDivisor());
}

void TdtpCropBitmap::LoadChosenFile(const QString& AFileName)
{
    TWaitCursor wait;
    // With the flag off, ImageLoaded crops the picture to the shape instead of reshaping the
    // shape, so a chosen file keeps the layout.
    TFlagScope noAdapt(FAdaptAspectToImage, false);
    const float pw = Document() ? Document()->PageWidth() : 0;
    const float ph = Document() ? Document()->PageHeight() : 0;
    FImage->LoadFromFile(AFileName, pw, ph, DialogLoadDpi());
}

namespace {

// Null when no dialog can be created, which both callers treat like a cancelled one.
std::unique_ptr<TOpenImageEnDialog> MakeImageDialog()
{
    auto dlg = CreateOpenImageDialog();
    if (!dlg) return nullptr;
    dlg->SetInitialDir(ShellImageDialogDir());
    dlg->AutoSetFilter = true;
    dlg->ShowAVI = false;
    dlg->MsgLanguage =
        ShellLangConstant(QStringLiteral("effectsdialog"), QStringLiteral("0")).toInt();
    return dlg;
}

} // namespace

// Runs while the crop dialog is open and fills only the request. The shape gets the new picture in
// ShowCropDialog after the dialog is accepted. On false the request is untouched, since it is
// first written once the bitmap is known to be good.
bool TdtpCropBitmap::AskReplacement(TCropDialogRequest& Request)
{
    auto dlg = MakeImageDialog();
    if (!dlg || !dlg->Execute()) return false;
    TWaitCursor wait;
    // Decoded into a resource of its own: an unreadable file leaves the shape as it is.
    TdtpBitmapResource probe;
    const float pw = Document() ? Document()->PageWidth() : 0;
    const float ph = Document() ? Document()->PageHeight() : 0;
    probe.LoadFromFile(dlg->FileName(), pw, ph, DialogLoadDpi());
    TResourceAccess access(probe);
    const TBitmap32* b = nullptr;
    try {
        b = probe.Bitmap();
    } catch (const std::exception&) {
        b = nullptr;
    }
    if (!b || b->Empty()) return false;
    Request.Picture.Assign(*b);
    Request.CropRect = DefaultCropRectFor(b->Width(), b->Height(), DocWidth(), DocHeight());
    Request.Scale = CropDialogScale(b->Width(), b->Height(), DocWidth(), DocHeight());
    // The probe ends with this call, so its bytes go along with the extension and sizes that steer
    // their decoding. ReplaceImageBytes can then load the picture as it was loaded here.
    Request.ReplacedBytes = probe.Bytes();
    Request.ReplacedExtension = probe.Extension();
    Request.ReplacedWidth = probe.DocumentWidth();
    Request.ReplacedHeight = probe.DocumentHeight();
    Request.ReplacedDpi = probe.DocumentDpi();
    return true;
}

// An empty shape first asks for a file, and that picture stays even if the crop dialog is
// cancelled afterwards. The dialog works on a request, and its result reaches the shape only after
// the runner answers true.
void TdtpCropBitmap::ShowCropDialog()
{
    if (IsEmpty()) {
        auto dlg = MakeImageDialog();
        if (dlg && dlg->Execute()) LoadChosenFile(dlg->FileName());
    }
    if (IsEmpty()) return;
    // A right side of 0 stands for a crop never set, as when the XML has none.
    if (FCropRect.Right == 0) SetCropRect(GetDefaultCropRect());
    const TCropDialogRunner& run = Runner();
    if (!run) return;

    TCropDialogRequest req;
    {
        // The access ends with this block, so the picture isn't held open while the dialog runs.
        TResourceAccess access(*FImage);
        const TBitmap32* b = AccessBitmap();
        if (!b) return;
        req.Picture.Assign(*b);
    }
    req.CropRect = FCropRect;
    req.Scale = CropDialogScale(req.Picture.Width(), req.Picture.Height(), DocWidth(), DocHeight());
    req.ShapeWidth = DocWidth();
    req.ShapeHeight = DocHeight();
    req.Mask = EffectByClass(TdtpMaskEffect::StaticClass());
    req.Frame = EffectByClass(TdtpFrameEffect::StaticClass());
    req.ReplaceImage = [this](TCropDialogRequest& r) { return AskReplacement(r); };
    if (!run(req)) return;

    // The replaced picture and the crop are one step.
    TdtpUndoGroup group(Document());
    if (!req.ReplacedBytes.isEmpty()) {
        TFlagScope noAdapt(FAdaptAspectToImage, false);
        ReplaceImageBytes(req.ReplacedBytes, req.ReplacedExtension, req.ReplacedWidth,
                          req.ReplacedHeight, req.ReplacedDpi);
    }
    // Must follow the replacement, whose load sets a default crop through ImageLoaded and would
    // overwrite the user's box.
    SetCropRect(req.CropBox);
    SetPreview(false);
    // SetCropRect does nothing for an unchanged crop, so the redraw is asked for here. It comes
    // after the preview is switched off, as that changes the resampling.
    Regenerate();
}

void TdtpCropBitmap::Edit()
{
    // A handler set on the shape takes the place of the crop dialog and of the clean-up after it.
    if (OnDblClick) {
        TdtpSnapBitmap::Edit();
        return;
    }
    ShowCropDialog();
    if (TdtpDocument* doc = Document()) {
        DocumentEditClose(doc, false);
        // What the double click started on the editing surface (a drag) ends here.
        if (doc->View()) doc->View()->ChangeViewState(vsNone);
    }
}

// --- XML -----------------------------------------------------------------------------------

void TdtpCropBitmap::SaveToXml(TXmlNode* Node) const
{
    TdtpSnapBitmap::SaveToXml(Node);
    if (!Node) return;
    Node->WriteInteger("CropRectLeft", FCropRect.Left);
    Node->WriteInteger("CropRectTop", FCropRect.Top);
    Node->WriteInteger("CropRectRight", FCropRect.Right);
    Node->WriteInteger("CropRectBottom", FCropRect.Bottom);
    Node->WriteBool("AdaptAspectToImage", FAdaptAspectToImage);
    Node->WriteInteger("ImageRotate", FImageRotate);
}

void TdtpCropBitmap::LoadFromXml(const TXmlNode* Node)
{
    // The old turn is cleared before the base loads, so a decode during that load can't apply it
    // to the new picture.
    FDecodeRotate = 0;
    FRotateFile.clear();
    TdtpSnapBitmap::LoadFromXml(Node);
    if (!Node) return;
    if (Node->NodeByName("TempImage") && Document()) Document()->MarkUpgradeFromPreviousVersion();
    // Assigned directly, without undo or redraw, and after the base call, so it replaces a crop
    // that ImageLoaded may have set during the load. Missing values become 0, which ShowCropDialog
    // takes as no crop.
    FCropRect =
        TRect{Node->ReadInteger("CropRectLeft", 0), Node->ReadInteger("CropRectTop", 0),
              Node->ReadInteger("CropRectRight", 0), Node->ReadInteger("CropRectBottom", 0)};
    FAdaptAspectToImage = Node->ReadBool("AdaptAspectToImage", false);
    // The angle is read only for an external file and tied to its name, the two things DecodeTurns
    // checks.
    if (FImage->Storage() == rsExternal) {
        SetImageRotate(Node->ReadInteger("ImageRotate", 0));
        // Applied at every decode of the file, so a drop by the resource thread keeps it.
        FDecodeRotate = FImageRotate;
        FRotateFile = FImage->FileName();
    }
    // Comes last because asking for the size may decode the file, and the turn has to be in place
    // by then.
    SetPlaceholderVisible(IsEmpty());
}

void RegisterCropBitmapClass()
{
    RegisterShapeClass(TdtpCropBitmap::StaticClass());
}

} // namespace plakora
