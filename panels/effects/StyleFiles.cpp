/*
 * Saves a shape's effect stack as compressed XML with a small preview picture, and puts such a
 * file's effects onto another shape. Saving works on a copy in a document of its own:
 * BuildStyleImage strips and writes the copy, then turns it into a sample and draws it, and
 * SaveStyleFile puts both results on disk. Loading runs from ReadStyleFile through
 * ReadStyleDocument, which brings the accepted forms to one root name, to ApplyStyleEffects, which
 * reads the root's children. A load parses the whole file before it touches the shape, and a save
 * encodes everything before it writes.
 */
#include "StyleFiles.h"

#include "frEffect.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/NamedText.h"

#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/storage/ZlibStream.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/text/dtpPolygonText.h"
#include "platform/gfx/Blend.h"
#include "platform/imageio/ImageIO.h"
#include "platform/xml/XmlDocument.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <new>

namespace plakora {

namespace {

constexpr char kStylikRoot[] = "Stylik";
// In millimetres: the 100 mm shape with 15 mm free on each side.
constexpr float kPageMm = 130;

const QString& StyleExtension()
{
    static const QString s = QStringLiteral(".pks");
    return s;
}

// The root children a Text FX file keeps besides the effects.
constexpr std::array<const char*, 6> kTextFxKept = {
    "Effect", "ClassName", "FontOutlineWidth", "FontOutlineColor", "FontUseOutline", "Font"};

bool KeptChild(std::string_view Name, TStyleFileKind Kind)
{
    if (Kind == sfStyle) return Name == "Effect";
    return std::any_of(kTextFxKept.begin(), kTextFxKept.end(),
                       [&](const char* k) { return Name == k; });
}

// The three effects a saved stack leaves out: each class's last one, removed from the
// highest index down so that the others keep their places.
void RemoveUnsavedEffects(TdtpEffectShape& Shape)
{
    // Here -1 means none found. A later match overwrites an earlier one, so of two CMYK effects
    // only the second is removed and the first is saved.
    int32_t lastCmyk = -1, lastTransparent = -1, lastImageEn = -1;
    for (int32_t i = 0; i < Shape.EffectCount(); ++i) {
        const TdtpEffect* e = Shape.Effects(i);
        if (dynamic_cast<const TdtpCMYKEffect*>(e)) lastCmyk = i;
        if (dynamic_cast<const TdtpTransparentEffect*>(e)) lastTransparent = i;
        if (dynamic_cast<const TdtpImageEnEffect*>(e)) lastImageEn = i;
    }
    std::array<int32_t, 3> found = {lastCmyk, lastTransparent, lastImageEn};
    // With CMYK at 1, transparency at 4 and an image operation at 2, the order becomes 4, 2, 1,
    // and no deletion shifts an index still waiting. Entries of -1 sort last and are passed over.
    std::sort(found.begin(), found.end(), std::greater<>());
    for (int32_t i : found)
        if (i >= 0) Shape.EffectDelete(i);
}

void Report(const TStyleSaveOptions& Options, int32_t Step)
{
    if (Options.Progress) Options.Progress(Step);
}

// Writes Bytes to Path through a temporary file beside it.
void WriteWhole(const QString& Path, const QByteArray& Bytes)
{
    TAtomicFile file(Path);
    // The file's failure text names the file and says why, in the user's words.
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.Commit())
        throw EDtpError(file.errorString());
}

bool IsPreviewFile(const QString& Path, TStyleFileKind Kind)
{
    const QFileInfo info(Path);
    // A preview is a few kilobytes; anything large is someone's picture.
    constexpr qint64 kMaxPreviewFile = 256 * 1024;
    // A link is refused whatever it leads to, and the size is checked before the file is read into
    // memory.
    if (info.isSymLink() || !info.isFile() || info.size() <= 0 || info.size() > kMaxPreviewFile)
        return false;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    try {
        const TImageInfo image = ReadImageInfo(file.readAll(), false);
        const TImageFileType want = Kind == sfStyle ? TImageFileType::Jpeg : TImageFileType::Png;
        // The type comes from the content, not the extension: a 100 x 100 PNG named ".jpg" is no
        // style preview.
        return image.Type == want && image.Width == StylePreviewSize &&
               image.Height == StylePreviewSize;
    } catch (const EImageIOError&) {
        return false;
    }
}

// Why the style's XML cannot be read, in the words of the program's other stored data.
QString StyleXmlUnreadable(const std::exception& E)
{
    return NamedText(QStringLiteral("strStyleXmlUnreadable"),
                     QStringLiteral("The style file's XML cannot be read: %s"),
                     {ReadFailureText(E)});
}

} // namespace

// ---- file names ------------------------------------------------------------------------------

QString StyleSideFileName(const QString& FileName, const QString& Extension)
{
    const qsizetype slash = FileName.lastIndexOf(u'/');
    // A dot counts only after the last slash: in "/a.b/c" the slash is at 4 and the dot at 2, so
    // the extension is appended, giving "/a.b/c.jpg".
    const qsizetype dot = FileName.lastIndexOf(u'.');
    // A dot that opens the name ("/x/.pks") is part of the name, not an extension.
    if (dot > slash + 1) return FileName.left(dot) + Extension;
    return FileName + Extension;
}

QString StyleFileOf(const QString& FileName)
{
    // Case is ignored so that "A.PKS" is kept; "A.pks" would be another file where names are
    // case-sensitive.
    if (FileName.endsWith(StyleExtension(), Qt::CaseInsensitive)) return FileName;
    return StyleSideFileName(FileName, StyleExtension());
}

QString StylePreviewExtension(TStyleFileKind Kind)
{
    return Kind == sfStyle ? QStringLiteral(".jpg") : QStringLiteral(".png");
}

// ---- reading ---------------------------------------------------------------------------------

std::unique_ptr<TXmlDocument> ReadStyleDocument(const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        throw EDtpError(NamedText(QStringLiteral("strStyleEmpty"),
                                  QStringLiteral("The style file is empty."), {}));
    // On bytes too short for the probe, mid answers what there is, the comparison fails and
    // InflateZlib gets to judge them.
    const QByteArray probe = Bytes.mid(3, 6);
    QByteArray xml;
    if (probe == "<Effec" || probe == "<Class") {
        xml = Bytes;
    } else {
        try {
            xml = InflateZlib(Bytes, MaxStyleXmlSize);
        } catch (const EDtpError& e) {
            throw EDtpError(NamedText(QStringLiteral("strStyleNotCompressed"),
                                      QStringLiteral("The style file is no compressed style (%s)."),
                                      {e.Message()}));
        }
    }
    auto doc = std::make_unique<TXmlDocument>();
    try {
        doc->LoadFromBytes(std::string_view(xml.constData(), size_t(xml.size())));
    } catch (const EXmlError& e) {
        throw EDtpError(StyleXmlUnreadable(e));
    } catch (const std::bad_alloc& e) {
        throw EDtpError(StyleXmlUnreadable(e));
    }
    TXmlNode* root = doc->Root();
    // BuildStyleImage writes the root with an empty name; naming it here lets its files pass the
    // next test without being wrapped.
    if (root && root->NameUtf8().empty()) root->SetName(kStylikRoot);
    if (root && root->NameUtf8() == kStylikRoot) return doc;
    // Several top-level elements, or a root of another name, become one root's children.
    auto wrapped = CreateXmlDocument(kStylikRoot);
    // Two bare "Effect" elements at the top level end up as two children of the new root, where
    // ApplyStyleEffects looks for them. They are copied because doc and its nodes end with this
    // function.
    TXmlNode* stylik = wrapped->Root();
    try {
        for (TXmlNode* n = doc->DocumentNode()->FirstChild(); n; n = n->NextSibling())
            if (n->IsElement()) stylik->NodeNewCopy(*n);
    } catch (const EXmlError& e) {
        // The reader takes some names that cannot be written again (an attribute "?a").
        throw EDtpError(StyleXmlUnreadable(e));
    }
    return wrapped;
}

std::unique_ptr<TXmlDocument> ReadStyleFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDtpError(FileCannotOpenText(FileName, file.errorString()));
    const auto tooLarge = [&] {
        return EDtpError(NamedText(QStringLiteral("strStyleTooLarge"),
                                   QStringLiteral("\"%s\" is too large for a style file."),
                                   {FileName}));
    };
    if (file.size() > MaxStyleFileSize) throw tooLarge();
    // Asking for one byte over the limit also catches a file that grew after the size check,
    // without reading all of it.
    const QByteArray bytes = file.read(MaxStyleFileSize + 1);
    if (bytes.size() > MaxStyleFileSize) throw tooLarge();
    return ReadStyleDocument(bytes);
}

int32_t ApplyStyleEffects(const TXmlNode& Root, TdtpEffectShape& Shape)
{
    TdtpDocument* doc = Shape.Document();
    int32_t added = 0;
    for (const TXmlNode* el : Root.Elements()) {
        if (el->NameUtf8() != "Effect") continue;
        if (Shape.EffectCount() >= TdtpEffectShape::MaxEffects) break;
        const int32_t n = Shape.EffectCount();
        // Worked out afresh for each element, because every insertion moves the CMYK effect: from
        // [A, CMYK] the first new effect goes in at 1 and the second at 2, giving [A, X, Y, CMYK].
        const bool beforeCmyk = n > 0 && dynamic_cast<const TdtpCMYKEffect*>(Shape.Effects(n - 1));
        std::unique_ptr<TdtpEffect> e = FindEffectClass(el->ReadString("ClassName"))->Create();
        // The insertion gives the ownership away, so this pointer is kept to find and fill the
        // effect. It must not be used once EffectIndexOf does not find it in the stack.
        TdtpEffect* raw = e.get();
        Shape.EffectInsert(beforeCmyk ? n - 1 : n, std::move(e));
        if (Shape.EffectIndexOf(raw) < 0) break;
        // The values are read, not set: what is recorded is the insertion.
        if (doc) doc->BeginLoading();
        try {
            raw->LoadFromXml(el);
        } catch (...) {
            // BeginLoading and EndLoading have to pair up on the failing path too.
            if (doc) doc->EndLoading();
            throw;
        }
        if (doc) doc->EndLoading();
        raw->Changed();
        ++added;
    }
    Shape.UpdateCurbs();
    return added;
}

bool LoadStyleFile(TdtpEffectShape& Shape, const QString& FileName)
{
    const QString file = StyleFileOf(FileName);
    // The test is made on the ".pks" name, so a preview whose style is gone answers false and
    // raises nothing.
    if (!QFileInfo(file).isFile()) return false;
    // The file is read whole before the stack changes, so a file that does not read leaves it.
    const std::unique_ptr<TXmlDocument> style = ReadStyleFile(file);
    {
        const TdtpUndoGroup step(Shape.Document());
        // The indices are collected first and deleted from the back, because a deletion moves the
        // effects behind it down.
        const std::vector<int32_t> shown = VisibleEffectIndices(&Shape);
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            Shape.EffectDelete(*it);
        ApplyStyleEffects(*style->Root(), Shape);
    }
    Shape.Regenerate();
    return true;
}

// ---- writing ---------------------------------------------------------------------------------

TStyleImage BuildStyleImage(const TdtpShape& Shape, TStyleFileKind Kind,
                            const TStyleSaveOptions& Options)
{
    auto xml = CreateXmlDocument("");
    Report(Options, 1);
    TdtpDocument doc;
    const TdtpUndoOff undoOff(&doc);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    TdtpPage* page = doc.CurrentPage();
    page->SetPageWidth(kPageMm);
    page->SetPageHeight(kPageMm);
    page->SetPageColor(0xFFFFFF);
    Report(Options, 2);

    std::unique_ptr<TdtpShape> made = CreateShapeByClassName(Shape.ClassName());
    // The binary string read below belongs to Shape's class, so a shape of any other class must
    // not take it.
    if (made->ClassName() != Shape.ClassName())
        throw EDtpError(NamedText(QStringLiteral("strStyleShapeNotCopied"),
                                  QStringLiteral("A shape of the class %s cannot be copied."),
                                  {Shape.ClassName()}));
    made->SetAutoCreated(true);
    TdtpShape* copy = made.get();
    doc.ShapeAdd(std::move(made));
    copy->SetAsBinaryString(Shape.AsBinaryString());
    Report(Options, 3);
    // Has to come before SaveToXml and the export: both use this stack, so the file and the
    // preview lack the same effects.
    if (auto* effects = dynamic_cast<TdtpEffectShape*>(copy)) RemoveUnsavedEffects(*effects);
    copy->SetDocBounds(15, 15, 100, 100);
    Report(Options, 4);

    // The file holds the shape as it is (a Text FX file its own font); only the preview shows
    // the sample below.
    copy->SaveToXml(xml->Root());
    // The neighbour is fetched before NodeDelete, since c cannot be asked for it afterwards. Nodes
    // that are not elements go too.
    for (TXmlNode* c = xml->Root()->LastChild(); c;) {
        TXmlNode* previous = c->PrevSibling();
        if (!c->IsElement() || !KeptChild(c->NameUtf8(), Kind)) xml->Root()->NodeDelete(c);
        c = previous;
    }
    Report(Options, 5);

    if (auto* crop = dynamic_cast<TdtpCropBitmap*>(copy)) {
        if (!QFileInfo(Options.FacePicture).isFile())
            throw EDtpError(NamedText(QStringLiteral("strStyleNoFacePicture"),
                                      QStringLiteral("File does not exist: %s"),
                                      {Options.FacePicture}));
        crop->Image()->LoadFromFile(Options.FacePicture, kPageMm, kPageMm, 150);
    }
    // The sample of a style starts 5 mm from the top, that of a Text FX file 25 mm. The lower edge
    // is the same for both: 5 + 110 and 25 + 90 give 115 for a memo, 5 + 120 and 25 + 100 give 125
    // for the other text.
    const float top = Kind == sfStyle ? 5 : 25;
    if (auto* memo = dynamic_cast<TdtpPolygonMemo*>(copy)) {
        memo->SetAutoSize(false);
        memo->SetText(QStringLiteral("Aa"));
        memo->SetFontName(QStringLiteral("Tahoma"));
        memo->SetFontHeightPts(275);
        memo->SetBold(true);
        memo->SetAutoSize(true);
        memo->SetDocBounds(5, top, 110, 115 - top);
    } else if (auto* text = dynamic_cast<TdtpPolygonText*>(copy)) {
        text->SetAutoSize(true);
        text->SetText(QStringLiteral("Aa"));
        text->SetFontName(QStringLiteral("Tahoma"));
        text->SetFontHeightPts(275);
        text->SetBold(true);
        text->SetAutoSize(true);
        text->SetDocBounds(5, top, 120, 125 - top);
    }
    Report(Options, 6);

    TStyleImage out;
    page->ExportToBitmapDIB(out.Preview, StylePreviewSize, StylePreviewSize, 0,
                            Kind == sfStyle ? dtPrinter : dtTransparent);
    Report(Options, 7);
    if (Kind == sfStyle) {
        // The preview is a JPEG: the picture on white.
        TColor32* p = out.Preview.Bits();
        const int64_t n = int64_t(out.Preview.Width()) * out.Preview.Height();
        for (int64_t i = 0; i < n; ++i)
            p[i] = BlendReg(p[i], 0xFFFFFFFFu) | 0xFF000000u;
    }
    Report(Options, 8);
    out.FileBytes = DeflateZlib(xml->SaveToBytes());
    Report(Options, 9);
    return out;
}

bool MayWriteStylePreview(const QString& StyleFile, TStyleFileKind Kind)
{
    const QString preview = StyleSideFileName(StyleFile, StylePreviewExtension(Kind));
    // QFileInfo::exists follows links and answers false for a broken one. The second test keeps
    // such a link from passing as a free name, and IsPreviewFile then refuses it.
    if (!QFileInfo::exists(preview) && !QFileInfo(preview).isSymLink()) return true;
    return QFileInfo(StyleFile).isFile() && IsPreviewFile(preview, Kind);
}

TStyleSaveResult SaveStyleFile(const TdtpShape& Shape, const QString& FileName, TStyleFileKind Kind,
                               const TStyleSaveOptions& Options)
{
    if (FileName.isEmpty())
        throw EDtpError(NamedText(QStringLiteral("strStyleNoFileName"),
                                  QStringLiteral("No file name was given."), {}));
    TStyleImage image = BuildStyleImage(Shape, Kind, Options);
    TStyleSaveResult result;
    result.PreviewFile = StyleSideFileName(FileName, StylePreviewExtension(Kind));
    // Has to be asked before the style is written: afterwards the style file would exist in every
    // case, and someone's own 100 x 100 picture beside a new style would pass as its preview.
    const bool mayWritePreview = MayWriteStylePreview(FileName, Kind);
    // Encoded before the first write, so a failure here leaves both files as they were.
    const QByteArray preview =
        Kind == sfStyle ? EncodeJpeg(image.Preview) : EncodePng(image.Preview);
    WriteWhole(FileName, image.FileBytes);
    if (mayWritePreview) {
        WriteWhole(result.PreviewFile, preview);
        result.PreviewWritten = true;
    }
    return result;
}

} // namespace plakora
