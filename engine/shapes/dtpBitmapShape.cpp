// The image shapes: the picture stretched over the box, sizing on load, the placeholder
// children, picture replacement as one undo step, and the XML.
#include "engine/shapes/dtpBitmapShape.h"

#include "XmlDocument.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/render/dtpGraphics.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/dtpCodec.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextShape.h"

#include <cmath>

namespace plakora {

DTP_IMPLEMENT_SHAPE_CLASS(TdtpBitmapShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpSnapBitmap)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpPlaceHolder)

namespace {

// Not a property of its own but the name under which RecordPictureNote files a picture;
// PerformCommand recognises the note by it, so both must use the same text.
constexpr const char* kImageDataProp = "ImageData";
const QString kPlaceholderText = QStringLiteral("Place image here");
constexpr TShapeAnchors kPlaceholderAnchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock};

// The white background of the placeholder. Both constructors add it before the text, because
// Frame() looks for it at index 0.
std::unique_ptr<TdtpRectangleShape> MakeFrame(float W, float H)
{
    auto frame = std::make_unique<TdtpRectangleShape>();
    frame->SetDocSize(W, H);
    frame->SetOutlineColor(0xFFFFFF);
    frame->SetOutlineWidth(0);
    frame->SetFillColor(0xFFFFFF);
    frame->SetAnchors(kPlaceholderAnchors);
    frame->SetAutoCreated(true);
    return frame;
}

// The placeholder's text. Its overflow widens the image's curbs; they are kept to a tenth of a
// micrometre, so that the image read back from its XML (where the children's sizes are
// written to six digits) has the very curbs it had.
class TPlaceholderMemo : public TdtpPolygonMemo
{
public:
    void ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                           float& ACurbBottom) const override
    {
        TdtpPolygonMemo::ValidateCurbSizes(ACurbLeft, ACurbTop, ACurbRight, ACurbBottom);
        // For example, 1.23456789 becomes 12345.6789 after scaling, is rounded to 12346 and ends
        // as 1.2346.
        for (float* c : {&ACurbLeft, &ACurbTop, &ACurbRight, &ACurbBottom})
            *c = float(std::round(double(*c) * 1e4) / 1e4);
    }
};

void SetupText(TdtpTextBaseShape& text, float W, float H)
{
    text.SetFontHeightPts(12);
    text.SetAlignment(taCenter);
    text.SetAutoSize(false);
    text.SetVertAlign(alMiddle);
    text.SetAllowEdit(false);
    text.SetAnchors(kPlaceholderAnchors);
    // Inset by 2 on each side: a frame of 120 by 80 gets a text box of 116 by 76.
    text.SetDocBounds(2, 2, W - 4, H - 4);
    text.SetAutoCreated(true);
}

} // namespace

// --- TdtpBitmapShape -----------------------------------------------------------------------

TdtpBitmapShape::TdtpBitmapShape()
{
    FImage = std::make_unique<TdtpBitmapResource>();
    // Both events capture this shape's address, so the resource must not outlive it.
    FImage->OnAfterLoadFromFile = [this](TdtpResource*) { ImageLoaded(); };
    FImage->OnObjectChanged = [this](TdtpResource*) { ImageChanged(); };
    SetInsertCursor(-38); // "CRDTPCROSSIMAGE"
}

TdtpBitmapShape::~TdtpBitmapShape()
{
    // The resource goes first: its events point at this shape.
    FImage.reset();
}

// The result points to the resource's own decoded object, which a trim may drop, so it is not for
// keeping. No picture, an empty one and a damaged one all give null.
TBitmap32* TdtpBitmapShape::AccessBitmap() const
{
    try {
        TBitmap32* b = FImage->Bitmap();
        return b && !b->Empty() ? b : nullptr;
    } catch (const std::exception&) {
        return nullptr; // damaged bytes show no picture
    }
}

bool TdtpBitmapShape::PictureSize(int32_t& W, int32_t& H) const
{
    return FImage->PictureSize(W, H);
}

// An empty string means that there is nothing to report, which includes an image without any
// bytes. CheckPicture throws when the bytes cannot be read, and the exception becomes the text;
// bytes that pass the check but yield no size get the message about missing pixels.
QString TdtpBitmapShape::PictureProblem(bool* TooLarge) const
{
    // Cleared first, so the caller's flag is defined on every way out; only a caught picture limit
    // sets it.
    if (TooLarge) *TooLarge = false;
    if (FImage->IsEmpty()) return QString();
    TResourceAccess access(*FImage);
    try {
        FImage->CheckPicture();
        int32_t w = 0, h = 0;
        if (FImage->PictureSize(w, h)) return QString();
    } catch (const std::exception& e) {
        if (TooLarge) *TooLarge = IsPictureLimit(e);
        return ReadFailureText(e);
    }
    return NamedText(QStringLiteral("strPictureEmpty"), QStringLiteral("The picture has no pixels"),
                     {});
}

// Gives the shape the picture's natural size: with NaturalDpm at 4, a picture of 400 by 200 pixels
// makes the box 100 by 50. Without a readable size the box stays as it is.
void TdtpBitmapShape::ImageLoaded()
{
    int32_t w = 0, h = 0;
    if (!PictureSize(w, h)) return;
    SetDocWidth(float(w) / NaturalDpm);
    SetDocHeight(float(h) / NaturalDpm);
    FixAspectRatio();
    Regenerate();
}

void TdtpBitmapShape::ImageChanged()
{
    Refresh();
}

void TdtpBitmapShape::AddArchiveResourceNames(QStringList& Names) const
{
    TdtpEffectShape::AddArchiveResourceNames(Names);
    FImage->AddArchiveResourceNames(Names);
}

void TdtpBitmapShape::PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    if (Bitmap.Empty()) return;
    // Held until the end of the paint, so the background trim cannot drop the picture while its
    // pixels are being drawn.
    TResourceAccess access(*FImage);
    int32_t pw = 0, ph = 0;
    if (!FImage->PictureSize(pw, ph)) return;
    SetBitmapStretchFilter(Bitmap, Ctx.Quality);
    const TRect dst{CanvasLeft(), CanvasTop(), CanvasRight(), CanvasBottom()};
    if (dst.Right <= dst.Left || dst.Bottom <= dst.Top) return;
    // The decode is kept: a print paints the shape again for each of its bands, and the
    // screen for each of its paints.
    TdtpBitmapResource::TPicturePart part;
    try {
        // The two factors are canvas pixels per picture pixel: a picture 4000 pixels wide on a box
        // of 1000 canvas pixels asks for 0.25. They are worked out separately, because the box may
        // stretch the picture unevenly.
        part = FImage->PicturePart(TRect{0, 0, pw, ph}, double(dst.Width()) / pw,
                                   double(dst.Height()) / ph, true);
    } catch (const std::exception&) {
        return; // damaged bytes show no picture
    }
    if (!part.Bitmap || part.Bitmap->Empty()) return;
    if (part.Whole) {
        StretchTransferBitmap(Bitmap, dst, Bitmap.ClipRect(), *part.Bitmap,
                              part.Bitmap->BoundsRect(), dmBlend);
        return;
    }
    // The returned bitmap is not the whole picture here, so its own bounds would be the wrong
    // source; PartSource works out the rectangle that matches the full picture.
    StretchTransfer(Bitmap, dst, Bitmap.ClipRect(), *part.Bitmap,
                    PartSource(part, TRect{0, 0, pw, ph}), Bitmap.Resampler(), dmBlend);
}

void TdtpBitmapShape::SetDocument(TdtpDocument* Value)
{
    TdtpEffectShape::SetDocument(Value);
    // The resource keeps its own link to the document, so it has to follow every change of the
    // shape's.
    FImage->SetDocument(Value);
}

TdtpResourceStorage TdtpBitmapShape::GetStorage() const
{
    return FImage->Storage();
}

void TdtpBitmapShape::SetStorage(TdtpResourceStorage Value)
{
    FImage->SetStorage(Value);
}

void TdtpBitmapShape::SaveToXml(TXmlNode* Node) const
{
    TdtpEffectShape::SaveToXml(Node);
    if (!Node) return;
    FImage->SaveToXml(Node->NodeNew("Image"));
}

void TdtpBitmapShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpEffectShape::LoadFromXml(Node);
    if (!Node) return;
    // Without an Image node the present picture is left alone, not cleared.
    if (const TXmlNode* image = Node->NodeByName("Image")) FImage->LoadFromXML(image);
}

namespace {

// The undo note's value: the extension and the decoding sizes.
QString PictureNoteValue(const TdtpBitmapResource& R)
{
    // PerformCommand reads these fields by position, so their order must match there. Sizes of
    // 210, 297 and 300 give the extension followed by ;210;297;300, and each number keeps at most
    // six significant digits.
    return QStringLiteral("%1;%2;%3;%4")
        .arg(R.Extension())
        .arg(double(R.DocumentWidth()))
        .arg(double(R.DocumentHeight()))
        .arg(double(R.DocumentDpi()));
}

} // namespace

// The one path for new bytes, used for a replacement from a file as well as for undo and redo. The
// group joins the recorded box, the picture note and whatever the load changes into one step.
void TdtpBitmapShape::ReplaceImageBytes(const QByteArray& Bytes, const QString& Extension,
                                        float ADocumentWidth, float ADocumentHeight,
                                        float ADocumentDpi)
{
    TdtpUndoGroup group(Document());
    // Undo replays in reverse: the picture comes back first, then what its load changed.
    RecordPictureState();
    // Must come after the box and before the load. Recorded ahead of the box, it would be undone
    // last, and loading the old picture would resize the box that had just been restored; recorded
    // after the load, it would hold the new picture.
    RecordPictureNote();
    // Geometry and crop changes that the load makes belong to the same step.
    FImage->LoadFromBytes(Bytes, Extension, ADocumentWidth, ADocumentHeight, ADocumentDpi);
    Changed();
}

// Stores the picture the shape has now, so call it before changing FImage. Without a document, or
// while the document is not recording, it does nothing.
void TdtpBitmapShape::RecordPictureNote()
{
    TdtpDocument* doc = Document();
    if (!doc || !doc->RecordsCommands()) return;
    // The picture goes beside the note, held to the undo list's bound for pictures.
    auto cmd = std::make_unique<TdtpCommand>(
        cmdSetProp, SessionRef(), QString::fromLatin1(kImageDataProp), PictureNoteValue(*FImage));
    cmd->SetPictures({FImage->Bytes()});
    doc->RecordCommand(std::move(cmd));
}

// The position is recorded as well as the size, because the load step of TdtpSnapBitmap moves the
// box to keep its centre.
void TdtpBitmapShape::RecordPictureState()
{
    AddUndoFloat(cmdSetProp, QStringLiteral("DocLeft"), DocLeft());
    AddUndoFloat(cmdSetProp, QStringLiteral("DocTop"), DocTop());
    AddUndoFloat(cmdSetProp, QStringLiteral("DocWidth"), DocWidth());
    AddUndoFloat(cmdSetProp, QStringLiteral("DocHeight"), DocHeight());
}

bool TdtpBitmapShape::ReplaceImageFromFile(const QString& AFileName, float ADocumentWidth,
                                           float ADocumentHeight, float ADocumentDpi)
{
    // The file is read into a separate resource first: if it fails to load or has no picture,
    // neither the shape nor the undo list has been touched.
    TdtpBitmapResource probe;
    probe.LoadFromFile(AFileName, ADocumentWidth, ADocumentHeight, ADocumentDpi);
    QByteArray bytes;
    QString ext;
    {
        // Size, bytes and extension are taken under one access, so a trim cannot come in between;
        // the bytes are copied out for use after it ends.
        TResourceAccess access(probe);
        int32_t w = 0, h = 0;
        if (!probe.PictureSize(w, h)) return false;
        bytes = probe.Bytes();
        ext = probe.Extension();
    }
    if (bytes.isEmpty()) return false;
    // The decoding sizes come from the probe, not from the arguments, so the shape gets the values
    // the probe holds after its load.
    ReplaceImageBytes(bytes, ext, probe.DocumentWidth(), probe.DocumentHeight(),
                      probe.DocumentDpi());
    return true;
}

// Takes pixels instead of encoded bytes but records in the same order as ReplaceImageBytes, so
// that undo restores the picture before the box. An empty bitmap is refused before a step is
// opened.
bool TdtpBitmapShape::ReplaceImageBitmap(const TBitmap32& Bitmap)
{
    if (Bitmap.Empty()) return false;
    TdtpUndoGroup group(Document());
    RecordPictureState();
    RecordPictureNote();
    FImage->SetBitmap(&Bitmap);
    Changed();
    return true;
}

// Handles only this shape's own picture notes; the recorded box values and all other commands go
// to the base class.
bool TdtpBitmapShape::PerformCommand(const TdtpCommand& ACommand)
{
    if (ACommand.Ref() == SessionRef() && ACommand.Command() == cmdSetProp &&
        ACommand.Prop() == QLatin1String(kImageDataProp)) {
        // The reverse step records the picture shown now, so redo brings it back.
        const QStringList v = ACommand.Value().split(QLatin1Char(';'));
        // A field that is absent or not a number counts as 0, so a note with only two sizes still
        // loads, with 0 as its third.
        auto num = [&](int i) { return i < v.size() ? v[i].toFloat() : 0.0f; };
        // The picture normally travels in the picture list; a command without one is read from its
        // stream instead.
        const QByteArray& bytes =
            ACommand.Pictures().empty() ? ACommand.Stream() : ACommand.Pictures().front();
        ReplaceImageBytes(bytes, v.value(0), num(1), num(2), num(3));
        return true;
    }
    return TdtpEffectShape::PerformCommand(ACommand);
}

// --- TdtpSnapBitmap ------------------------------------------------------------------------

TdtpSnapBitmap::TdtpSnapBitmap()
{
    // The order of the children is fixed: Frame() expects the rectangle at index 0 and Memo() the
    // text at index 1. FitToChildren comes last, when both are there to be measured.
    ShapeAdd(MakeFrame(120, 80));
    auto memo = std::make_unique<TPlaceholderMemo>();
    memo->SetText(kPlaceholderText);
    SetupText(*memo, 120, 80);
    ShapeAdd(std::move(memo));
    FitToChildren();
}

TdtpRectangleShape* TdtpSnapBitmap::Frame() const
{
    // Gives null when the first child is of another type, so callers test the result before using
    // it.
    return dynamic_cast<TdtpRectangleShape*>(GetShape(0));
}

TdtpPolygonMemo* TdtpSnapBitmap::Memo() const
{
    return dynamic_cast<TdtpPolygonMemo*>(GetShape(1));
}

// Judged by the frame alone; SetPlaceholderVisible switches the frame and the text together.
bool TdtpSnapBitmap::PlaceholderVisible() const
{
    const TdtpRectangleShape* f = Frame();
    return f && f->Visible();
}

void TdtpSnapBitmap::SetPlaceholderVisible(bool Value)
{
    if (TdtpRectangleShape* f = Frame()) f->SetVisible(Value);
    if (TdtpPolygonMemo* m = Memo()) m->SetVisible(Value);
}

THitTestInfo TdtpSnapBitmap::GetHitTestInfoDblClickAt(const TPoint& Pos, TdtpShape*& AShape)
{
    const THitTestInfo h = TdtpBitmapShape::GetHitTestInfoDblClickAt(Pos, AShape);
    // A double click on the frame or the text counts as one on the image itself; a miss stays
    // null.
    if (AShape) AShape = this;
    return h;
}

// Gives the box the picture's proportions while keeping its area and centre. A 120 by 80 box and a
// 400 by 600 picture give c = sqrt(240000 / 9600) = 5, so the box becomes 80 by 120, its left edge
// moves by 20 and its top by -20. If either area is zero, nothing changes.
void TdtpSnapBitmap::AdaptToPictureAspect(int32_t W, int32_t H)
{
    const double a = double(W) * double(H);
    const double area = double(DocWidth()) * double(DocHeight());
    if (a <= 0 || area <= 0) return;
    const double c = std::sqrt(a / area);
    const float w2 = float(W / c), h2 = float(H / c);
    SetDocBounds(DocLeft() + (DocWidth() - w2) / 2, DocTop() + (DocHeight() - h2) / 2, w2, h2);
}

// Unlike the plain image, this one fits the picture to the space already laid out instead of
// taking its natural size.
void TdtpSnapBitmap::ImageLoaded()
{
    int32_t w = 0, h = 0;
    const bool has = PictureSize(w, h);
    // Done before the early return, so the placeholder comes back when a load leaves no picture.
    SetPlaceholderVisible(!has);
    if (!has) return;
    const double a = double(w) * double(h);
    if (a == 0 || double(DocWidth()) * double(DocHeight()) == 0) return;
    AdaptToPictureAspect(w, h);
    FixAspectRatio();
    Regenerate();
}

// --- TdtpPlaceHolder -----------------------------------------------------------------------

TdtpPlaceHolder::TdtpPlaceHolder()
{
    // Built like the placeholder of TdtpSnapBitmap, but smaller and with a plain memo: the frame
    // is 40 by 30 and the text box 36 by 26.
    ShapeAdd(MakeFrame(40, 30));
    auto memo = std::make_unique<TdtpMemoShape>();
    memo->Lines().SetText(kPlaceholderText);
    SetupText(*memo, 40, 30);
    ShapeAdd(std::move(memo));
    FitToChildren();
}

// The two image classes are registered by class, while TdtpPlaceHolder is supplied as a factory
// that builds a new one, owned by the caller, at each call.
void RegisterBitmapShapeClasses()
{
    RegisterShapeClass(TdtpBitmapShape::StaticClass());
    RegisterShapeClass(TdtpSnapBitmap::StaticClass());
    SetPlaceholderFactory(
        []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TdtpPlaceHolder>(); });
}

} // namespace plakora
