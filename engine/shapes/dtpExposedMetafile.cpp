// The metafile shape: decoding, playing with the forced pen and brush, sizing and XML.
#include "engine/shapes/dtpExposedMetafile.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/storage/dtpXmlBitmap.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace plakora {

// Keeps a vector drawing as the bytes of a resource and plays it stretched over the shape's box.
// The resource calls MetafileFromStream when it needs the decoded object, and Picture hands that
// object to painting and sizing. A failed decoding sets FUndecodable, which stops Picture from
// trying again until new bytes are loaded or a decoding succeeds. The forced pen and brush are
// turned into drawing objects once per playback and swapped in around each metafile record. Their
// setters note the old values for undo before changing anything, and loading from XML goes through
// the same setters with undo switched off.
DTP_IMPLEMENT_SHAPE_CLASS(TdtpExposedMetafile)

namespace {

// Whether bytes hold an SVG drawing rather than a metafile.
bool LooksLikeSvg(const QByteArray& b)
{
    // Leading white space is tolerated within the first 512 bytes. An XML declaration alone proves
    // nothing, so the "<svg" tag must then follow within the first 4096 bytes, which leaves room
    // for a doctype or comments in between.
    const QByteArray head = b.left(512).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && b.left(4096).contains("<svg"));
}

} // namespace

// The metafile wins when both pointers are set, and 0 comes back when neither is. MetafileLoaded
// takes a size of 0 or less as no usable size.
int32_t TdtpMetafileObject::Width() const
{
    if (Metafile) return Metafile->Width();
    return Svg ? Svg->defaultSize().width() : 0;
}

int32_t TdtpMetafileObject::Height() const
{
    if (Metafile) return Metafile->Height();
    return Svg ? Svg->defaultSize().height() : 0;
}

TdtpExposedMetafile::TdtpExposedMetafile()
{
    // Both events lead to the same handler, so the setters for pen and brush need no regenerating
    // call of their own.
    FPen.OnChange = [this] { PenBrushChanged(); };
    FBrush.OnChange = [this] { PenBrushChanged(); };
    FImage = std::make_unique<TdtpResource>();
    // The decoder reports failure by throwing through the resource. Picture and PictureProblem are
    // the places here that catch it and set FUndecodable.
    FImage->OnObjectFromStream = [this](TdtpResource* s, TdtpObjectRef& r) {
        MetafileFromStream(s, r);
    };
    FImage->OnAfterLoadFromFile = [this](TdtpResource*) { MetafileLoaded(); };
    // A linked file larger than the reader takes is not read for it.
    FImage->SetExternalFileMaxSize(MetafileLimits::MaxBytes);
}

TdtpExposedMetafile::~TdtpExposedMetafile()
{
    // The resource goes first: its events point at this shape.
    FImage.reset();
}

void TdtpExposedMetafile::PenBrushChanged()
{
    Regenerate();
    Changed();
}

// The forced pen and brush are recoloured by the user: every value that changes records its
// old value, so a recolouring is undone like any other edit (the frame groups one change of
// several shapes into one step).
void TdtpExposedMetafile::SetBrush(const TBrush& Value)
{
    // Each property is compared by itself, so changing only the colour leaves one note and
    // assigning an equal brush leaves none.
    if (Value.Color() != FBrush.Color())
        AddUndoInteger(cmdSetProp, QStringLiteral("BrushColor"), int32_t(FBrush.Color()));
    if (Value.Style() != FBrush.Style())
        AddUndoInteger(cmdSetProp, QStringLiteral("BrushStyle"), int32_t(FBrush.Style()));
    FBrush.Assign(Value); // its change event regenerates
}

void TdtpExposedMetafile::SetPen(const TPen& Value)
{
    if (Value.Color() != FPen.Color())
        AddUndoInteger(cmdSetProp, QStringLiteral("PenColor"), int32_t(FPen.Color()));
    if (Value.Width() != FPen.Width())
        AddUndoInteger(cmdSetProp, QStringLiteral("PenWidth"), FPen.Width());
    if (Value.Style() != FPen.Style())
        AddUndoInteger(cmdSetProp, QStringLiteral("PenStyle"), int32_t(FPen.Style()));
    if (Value.Mode() != FPen.Mode())
        AddUndoInteger(cmdSetProp, QStringLiteral("PenMode"), int32_t(FPen.Mode()));
    // Assigning comes last because the notes above read the old values out of FPen.
    FPen.Assign(Value);
}

void TdtpExposedMetafile::SetOverrideBrush(bool Value)
{
    // An unchanged value must stop here, otherwise it would leave an empty undo note and redraw
    // for nothing.
    if (Value == FOverrideBrush) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("OverrideBrush"), FOverrideBrush);
    FOverrideBrush = Value;
    Regenerate();
    Changed();
}

void TdtpExposedMetafile::SetOverridePen(bool Value)
{
    if (Value == FOverridePen) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("OverridePen"), FOverridePen);
    FOverridePen = Value;
    Regenerate();
    Changed();
}

void TdtpExposedMetafile::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpEffectShape::SetPropertyByName(AName, AValue);
    auto is = [&](const char* n) {
        return AName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    if (is("OverridePen")) {
        SetOverridePen(TextToBool(AValue));
    } else if (is("OverrideBrush")) {
        SetOverrideBrush(TextToBool(AValue));
    } else if (is("PenColor") || is("PenWidth") || is("PenStyle") || is("PenMode")) {
        // The new value is put into a copy of the present pen and handed to SetPen as a whole. As
        // the other properties are equal, SetPen notes just the one that changed. Numbers outside
        // the range are brought back into it before the cast to an enum: a PenWidth of 5000
        // becomes 1000, a PenStyle of -1 becomes psSolid.
        const int32_t v = TextToIntStrict(AValue);
        TPen p;
        p.Assign(FPen);
        if (is("PenColor"))
            p.SetColor(TColor(v) & 0xFFFFFF);
        else if (is("PenWidth"))
            p.SetWidth(std::clamp(v, 0, 1000));
        else if (is("PenStyle"))
            p.SetStyle(v >= 0 && v <= psAlternate ? TPenStyle(v) : psSolid);
        else
            p.SetMode(v >= 0 && v <= pmNotXor ? TPenMode(v) : pmCopy);
        SetPen(p);
    } else if (is("BrushColor") || is("BrushStyle")) {
        // Works like the pen branch: a copy with one changed property, so that SetBrush notes that
        // property alone. A style outside the enum falls back to bsSolid.
        const int32_t v = TextToIntStrict(AValue);
        TBrush b;
        b.Assign(FBrush);
        if (is("BrushColor"))
            b.SetColor(TColor(v) & 0xFFFFFF);
        else
            b.SetStyle(v >= 0 && v <= bsDiagCross ? TBrushStyle(v) : bsSolid);
        SetBrush(b);
    }
}

void TdtpExposedMetafile::SetDocument(TdtpDocument* Value)
{
    TdtpEffectShape::SetDocument(Value);
    FImage->SetDocument(Value);
}

void TdtpExposedMetafile::AddArchiveResourceNames(QStringList& Names) const
{
    TdtpEffectShape::AddArchiveResourceNames(Names);
    FImage->AddArchiveResourceNames(Names);
}

// --- the picture ---------------------------------------------------------------------------

void TdtpExposedMetafile::MetafileFromStream(TdtpResource* Sender, TdtpObjectRef& AObjectRef)
{
    const QByteArray bytes = Sender->Stream()->ToByteArray();
    auto holder = std::make_unique<TdtpObjectHolder<TdtpMetafileObject>>();
    // The metafile test runs first, and the text search for SVG is tried only on bytes it rejects.
    if (TMetafile::IsMetafile(bytes)) {
        holder->Object.Metafile = TMetafile::FromBytes(bytes); // raises on damage
    } else if (LooksLikeSvg(bytes)) {
        // QSvgRenderer parses in its constructor and does not throw on bad data, so validity has
        // to be asked for afterwards.
        auto svg = std::make_shared<QSvgRenderer>(bytes);
        if (!svg->isValid())
            throw EMetafileError(NamedText(QStringLiteral("strSvgDamaged"),
                                           QStringLiteral("Damaged SVG drawing"), {})
                                     .toStdString());
        holder->Object.Svg = std::move(svg);
    } else {
        throw EMetafileError(
            NamedText(QStringLiteral("strNotAMetafile"), QStringLiteral("Not a metafile"), {})
                .toStdString());
    }
    // Reached only after a successful decoding; every failure above leaves AObjectRef as the
    // caller passed it.
    AObjectRef = std::move(holder);
    FUndecodable = false;
}

void TdtpExposedMetafile::CheckFileLimits(const QString& Path)
{
    // QFileInfo gives a size of 0 for a file that does not exist, so a missing file passes here
    // and has to be reported by whoever opens it.
    if (QFileInfo(Path).size() <= MetafileLimits::MaxBytes) return;
    // The shift by 20 turns bytes into the megabytes named in the message: 1048576 bytes give 1.
    throw EDtpError(
        NamedText(QStringLiteral("strLimitClipartBytes"),
                  QStringLiteral("The clipart is larger than %s MB, the most the program reads."),
                  {QString::number(MetafileLimits::MaxBytes >> 20)}));
}

const TdtpMetafileObject* TdtpExposedMetafile::Picture()
{
    // The flag is tested before the resource is asked for its object, since asking may start the
    // decoding.
    if (FUndecodable || FImage->IsEmpty()) return nullptr;
    try {
        auto* h = dynamic_cast<TdtpObjectHolder<TdtpMetafileObject>*>(FImage->GetObjectRef());
        // The pointer leads into the object held by the resource, so it must not be kept beyond
        // the caller's TResourceAccess.
        return h ? &h->Object : nullptr;
    } catch (...) {
        // Damaged bytes are not decoded again on every repaint.
        FUndecodable = true;
        return nullptr;
    }
}

namespace {

// The reader's reason for refusing a drawing, in the program's words.
QString MetafileFaultText(const EMetafileError& E)
{
    switch (E.Fault()) {
    case mfTooLarge:
        return NamedText(QStringLiteral("strLimitClipartBytes"),
                         QStringLiteral("The clipart is larger than %s MB, the most the "
                                        "program reads."),
                         {QString::number(MetafileLimits::MaxBytes >> 20)});
    case mfNotAMetafile:
        return NamedText(QStringLiteral("strNotAMetafile"), QStringLiteral("Not a metafile"), {});
    case mfDamagedHeader:
        return NamedText(QStringLiteral("strMetafileHeaderDamaged"),
                         QStringLiteral("The drawing's header is damaged."), {});
    case mfOther:
        break;
    }
    // Faults without a wording of their own show the text the exception carries.
    return QString::fromUtf8(E.what());
}

QString NoPictureText()
{
    return NamedText(QStringLiteral("strDrawingEmpty"), QStringLiteral("The file holds no picture"),
                     {});
}

} // namespace

// Asks the resource directly instead of going through Picture, which swallows the exception whose
// reason is wanted here. It therefore also tries again when FUndecodable is already set, and a
// success clears that flag in MetafileFromStream.
QString TdtpExposedMetafile::PictureProblem(bool* TooLarge)
{
    if (TooLarge) *TooLarge = false;
    if (FImage->IsEmpty()) return NoPictureText();
    TResourceAccess access(*FImage);
    try {
        if (dynamic_cast<TdtpObjectHolder<TdtpMetafileObject>*>(FImage->GetObjectRef()))
            return QString();
    } catch (const EMetafileError& e) {
        // Painting after this call skips the bytes that have just failed.
        FUndecodable = true;
        if (TooLarge) *TooLarge = e.Fault() == mfTooLarge;
        return MetafileFaultText(e);
    } catch (const std::exception& e) {
        FUndecodable = true;
        // A linked file that was not read for its size is told by the reader's limit.
        const QString linked =
            FImage->Storage() == rsExternal ? FImage->FindExternalFile() : QString();
        if (!linked.isEmpty() && QFileInfo(linked).size() > MetafileLimits::MaxBytes) {
            if (TooLarge) *TooLarge = true;
            // The exception is built only to get the same wording as a drawing the reader itself
            // refuses for its size; it is not thrown.
            return MetafileFaultText(EMetafileError(mfTooLarge, "too large"));
        }
        if (TooLarge) *TooLarge = IsPictureLimit(e);
        return ReadFailureText(e);
    }
    // Nothing was thrown, yet the resource gave no object of the expected type.
    return NoPictureText();
}

void TdtpExposedMetafile::MetafileLoaded()
{
    // Newly loaded bytes deserve a fresh attempt, whatever the previous ones did.
    FUndecodable = false;
    // One side different from 0 is enough to keep the present size, so loading another picture
    // into a sized shape does not resize it.
    if (DocWidth() != 0 || DocHeight() != 0) return;
    TResourceAccess access(*FImage);
    const TdtpMetafileObject* p = Picture();
    if (!p || p->Width() <= 0 || p->Height() <= 0) return;
    // LoadDpm is 150 / 25.4, about 5.906 pixels per millimetre, so a picture 600 pixels wide makes
    // a shape 101.6 mm wide.
    SetDocWidth(float(p->Width()) / LoadDpm);
    SetDocHeight(float(p->Height()) / LoadDpm);
    FixAspectRatio();
}

int32_t TdtpExposedMetafile::PlayRecord(TMetafileCanvas& DC, const TMetafileRecord& Record)
{
    // These stay empty unless a swap takes place, so the tests after playing restore only what was
    // really replaced.
    TGdiObjectRef oldPen, oldBrush;
    if (FOverridePen && FPlayPen) oldPen = DC.SelectPen(FPlayPen);
    if (FOverrideBrush && FPlayBrush) oldBrush = DC.SelectBrush(FPlayBrush);
    DC.PlayRecord(Record);
    // Records that select their own pens or brushes have no lasting effect meanwhile.
    if (oldPen) DC.SelectPen(oldPen);
    if (oldBrush) DC.SelectBrush(oldBrush);
    return 1;
}

void TdtpExposedMetafile::PaintShape(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Empty()) return;
    // One access for the whole playback: the resource thread cannot drop the picture while
    // its records are played.
    TResourceAccess access(*FImage);
    const TdtpMetafileObject* p = Picture();
    if (!p) return;
    const TRect r = CanvasRect();
    const TFloatRect dest{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    if (p->Metafile) {
        // Made once here and shared by all records of this playback. A switched-off override
        // leaves null, which PlayRecord takes as a sign to keep the drawing's own object.
        FPlayPen = FOverridePen ? MakePenObject(FPen, FPen.Width()) : nullptr;
        FPlayBrush = FOverrideBrush ? MakeBrushObject(FBrush) : nullptr;
        TMetafileCanvas canvas(*p->Metafile, Bitmap, dest);
        canvas.Play(
            [this](TMetafileCanvas& c, const TMetafileRecord& rec) { return PlayRecord(c, rec); });
        FLastPlay = canvas.Stats();
        // The objects serve this playback only; the next paint makes new ones from the pen and
        // brush as they are then.
        FPlayPen.reset();
        FPlayBrush.reset();
        return;
    }
    if (p->Svg) {
        // An SVG drawing is shown as it is: the forced pen and brush do not apply to it.
        const TRect area = IntersectRects(r, Bitmap.ClipRect());
        if (area.IsEmpty()) return;
        // The layer covers just the part of the box inside the clip rectangle, so a strongly
        // enlarged drawing does not need a layer of its full size.
        QImage layer(area.Width(), area.Height(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            // The painter lives in its own block because it must have finished with the layer
            // before the pixels are taken from it.
            QPainter painter(&layer);
            painter.setRenderHint(QPainter::Antialiasing);
            // The target is the whole box, shifted into the layer's coordinates, so clipping never
            // changes the scale. With a box from -100 to 300 and a clip from 0 to 200, the layer
            // is 200 wide and the drawing is rendered 400 wide starting at -100.
            p->Svg->render(&painter, QRectF(r.Left - area.Left, r.Top - area.Top, r.Right - r.Left,
                                            r.Bottom - r.Top));
        }
        TBitmap32 drawn;
        drawn.AssignFromImage(layer);
        // Blending lets the transparent parts of the layer leave what is already on the bitmap
        // visible.
        drawn.SetDrawMode(dmBlend);
        drawn.SetCombineMode(Bitmap.CombineMode());
        drawn.DrawTo(Bitmap, area.Left, area.Top);
    }
}

// --- XML -----------------------------------------------------------------------------------

void TdtpExposedMetafile::SaveToXml(TXmlNode* Node) const
{
    TdtpEffectShape::SaveToXml(Node);
    if (!Node) return;
    FImage->SaveToXml(Node->NodeNew("Image"));
    Node->WriteBool("OverridePen", FOverridePen);
    // The pen's values are written only while it is forced; LoadFromXml reads them under the same
    // condition.
    if (FOverridePen) {
        TXmlNode* pen = Node->NodeNew("Pen");
        pen->WriteColor("Color", uint32_t(ColorToRGB(FPen.Color())));
        pen->WriteInteger("Mode", FPen.Mode());
        pen->WriteInteger("Style", FPen.Style());
        pen->WriteInteger("Width", FPen.Width());
    }
    Node->WriteBool("OverrideBrush", FOverrideBrush);
    if (FOverrideBrush) {
        TXmlNode* brush = Node->NodeNew("Brush");
        brush->WriteColor("Color", uint32_t(ColorToRGB(FBrush.Color())));
        brush->WriteInteger("Style", FBrush.Style());
        // The pattern is written next to the "Brush" node, not inside it, and LoadFromXml looks
        // for it there.
        if (const TBitmap32* b = FBrush.Bitmap())
            WriteXmlBitmap(Node, "BrushBitmap", b->ImageView().copy());
    }
}

void TdtpExposedMetafile::LoadFromXml(const TXmlNode* Node)
{
    TdtpEffectShape::LoadFromXml(Node);
    if (!Node) return;
    // Reading the shape is no edit: the setters below record nothing.
    const TdtpUndoOff undoOff(Document());
    // Cleared before the resource is loaded, so a failure with the former picture does not block
    // the new one.
    FUndecodable = false;
    if (const TXmlNode* image = Node->NodeByName("Image"))
        FImage->LoadFromXML(image);
    else
        FImage->Clear();
    // The switch is set first, because the values below are read only when it is on.
    SetOverridePen(Node->ReadBool("OverridePen", false));
    if (FOverridePen) {
        // Starts from a fresh pen rather than the present one, so a missing "Pen" node gives the
        // default pen and nothing is left over from before.
        TPen pen;
        if (const TXmlNode* p = Node->NodeByName("Pen")) {
            pen.SetColor(TColor(p->ReadColor("Color", 0) & 0xFFFFFF));
            // Numbers from the file are checked before the cast, with the same limits and
            // fallbacks as in SetPropertyByName.
            const int32_t mode = p->ReadInteger("Mode", pmCopy);
            pen.SetMode(mode >= 0 && mode <= pmNotXor ? TPenMode(mode) : pmCopy);
            const int32_t style = p->ReadInteger("Style", psSolid);
            pen.SetStyle(style >= 0 && style <= psAlternate ? TPenStyle(style) : psSolid);
            pen.SetWidth(std::clamp(p->ReadInteger("Width", 1), 0, 1000));
        }
        SetPen(pen);
    }
    SetOverrideBrush(Node->ReadBool("OverrideBrush", false));
    if (FOverrideBrush) {
        TBrush brush;
        if (const TXmlNode* b = Node->NodeByName("Brush")) {
            brush.SetColor(TColor(b->ReadColor("Color", 0xFFFFFF) & 0xFFFFFF));
            const int32_t style = b->ReadInteger("Style", bsSolid);
            brush.SetStyle(style >= 0 && style <= bsDiagCross ? TBrushStyle(style) : bsSolid);
        }
        QImage image;
        // A missing, unreadable or too large pattern is passed over, and the brush keeps its
        // colour and style. The product is taken in 64 bits so that huge sides cannot overflow:
        // 2048 x 512 is exactly the limit and passes, 2048 x 513 does not.
        if (ReadXmlBitmap(Node, "BrushBitmap", image) == xbLoaded && !image.isNull() &&
            int64_t(image.width()) * image.height() <= MaxBrushBitmapPixels) {
            TBitmap32 bmp;
            bmp.AssignFromImage(image);
            brush.SetBitmap(&bmp);
        }
        SetBrush(brush);
    }
}

} // namespace plakora
