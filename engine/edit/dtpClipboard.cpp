// Copy, cut and paste of the selection. The selection travels as clipboard XML: a "Selection"
// root with one "shape" element per shape, holding the shape's class name in a "ClassName"
// child and its binary image (XML plus archive entries) as base64 text. Clipboard text comes
// from anywhere, so it is read with tight limits and every shape image is checked before the
// page changes.
#include "engine/edit/dtpClipboard.h"

#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/storage/dtpBinaryImage.h"
#include "engine/storage/dtpReadFailure.h"
#include "platform/core/NamedText.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

namespace plakora {

namespace {

constexpr int64_t kDefaultMaxClipboardBytes = int64_t(128) << 20;
std::atomic<int64_t> gMaxClipboardBytes{kDefaultMaxClipboardBytes};

QClipboard* SystemClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::clipboard();
}

bool IsShapeElement(const TXmlNode* Node)
{
    const std::string_view name = Node->NameUtf8();
    constexpr std::string_view want = "shape";
    if (name.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

// A shape of the named class for pasting: unknown names give the base class, and a page
// never lands inside a page.
std::unique_ptr<TdtpShape> CreatePastedShape(const QString& ClassName)
{
    std::unique_ptr<TdtpShape> s = CreateShapeByClassName(ClassName);
    if (!s || dynamic_cast<TdtpPage*>(s.get())) s = std::make_unique<TdtpShape>();
    return s;
}

} // namespace

// --- limits and the mime form --------------------------------------------------------------

int64_t MaxClipboardBytes()
{
    return gMaxClipboardBytes.load();
}

void SetMaxClipboardBytes(int64_t Value)
{
    gMaxClipboardBytes.store(Value < 1 ? kDefaultMaxClipboardBytes : Value);
}

bool LooksLikeClipboardXml(const QString& Text)
{
    return Text.startsWith(QLatin1String("<?xml"));
}

std::unique_ptr<QMimeData> CreateClipboardMimeData(const QString& Xml)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(ClipboardMimeType), Xml.toUtf8());
    data->setText(Xml);
    return data;
}

QString ClipboardXmlFromMimeData(const QMimeData* Data)
{
    if (!Data) return {};
    const int64_t cap = MaxClipboardBytes();
    const QString own = QString::fromLatin1(ClipboardMimeType);
    if (Data->hasFormat(own)) {
        const QByteArray bytes = Data->data(own);
        if (!bytes.isEmpty()) return bytes.size() > cap ? QString() : QString::fromUtf8(bytes);
    }
    if (!Data->hasText()) return {};
    QString text = Data->text();
    // A character takes at least one byte of UTF-8.
    if (text.size() > cap) return {};
    return text;
}

QString ReadSystemClipboardXml()
{
    QClipboard* cb = SystemClipboard();
    return cb ? ClipboardXmlFromMimeData(cb->mimeData()) : QString();
}

void WriteSystemClipboardXml(const QString& Xml)
{
    if (QClipboard* cb = SystemClipboard()) cb->setMimeData(CreateClipboardMimeData(Xml).release());
}

bool SystemClipboardHasXml()
{
    QClipboard* cb = SystemClipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    if (!data) return false;
    if (data->hasFormat(QString::fromLatin1(ClipboardMimeType))) return true;
    return data->hasText() && LooksLikeClipboardXml(data->text());
}

// --- the document's clipboard commands -----------------------------------------------------

namespace {

QString ImagesToXml(const std::vector<TShapeImage>& Images)
{
    auto xml = CreateXmlDocument("Selection");
    xml->SetXmlFormat(xfReadable);
    TXmlNode* root = xml->Root();
    for (const TShapeImage& i : Images) {
        TXmlNode* node = root->NodeNew("shape");
        node->SetValueAsBinary(i.Image);
        node->WriteString("ClassName", i.ClassName);
    }
    return xml->WriteToString();
}

// The fewest bytes the clipboard XML of the images takes: their base64 text alone.
int64_t LeastXmlBytes(const std::vector<TShapeImage>& Images)
{
    int64_t n = 0;
    for (const TShapeImage& i : Images)
        n += (int64_t(i.Image.size()) + 2) / 3 * 4;
    return n;
}

// The length of Text in UTF-8, without converting it.
int64_t Utf8Length(const QString& Text)
{
    int64_t n = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < Text.size() &&
                 QChar::isLowSurrogate(Text.at(i + 1).unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

QString Megabytes(int64_t Bytes)
{
    return QString::number((Bytes + (int64_t(1) << 20) - 1) >> 20);
}

} // namespace

std::vector<TShapeImage> TdtpDocument::SelectionImages() const
{
    std::vector<TShapeImage> images;
    if (SelectionCount() == 0) return images;
    for (int32_t i = 0; i < ShapeCount(); ++i) {
        const TdtpShape* s = Shapes(i);
        if (!s->Selected() || s->Name() == QLatin1String(ReservedNames::Background)) continue;
        images.push_back({s->ClassName(), s->AsBinaryString()});
    }
    return images;
}

QString TdtpDocument::SelectionToXml() const
{
    const std::vector<TShapeImage> images = SelectionImages();
    return images.empty() ? QString() : ImagesToXml(images);
}

int32_t TdtpDocument::PasteFromXml(const QString& Text)
{
    const int64_t cap = MaxClipboardBytes();
    if (Text.isEmpty() || Text.size() > cap || !CurrentPage()) return 0;
    const QByteArray utf8 = Text.toUtf8();
    if (utf8.size() > cap) return 0;

    auto xml = CreateXmlDocument("");
    TXmlLimits limits;
    limits.MaxInputBytes = size_t(cap);
    limits.MaxDepth = 16;
    limits.MaxNodes = size_t(MaxClipboardShapes) * 16 + 64;
    xml->SetLimits(limits);
    if (!xml->TryLoadFromBytes(std::string_view(utf8.constData(), size_t(utf8.size())))) return 0;
    const TXmlNode* root = xml->Root();
    if (!root || root->NameUtf8() != "Selection" || !root->HasChildNodes()) return 0;

    std::vector<const TXmlNode*> elements;
    for (const TXmlNode* n : root->Elements())
        if (IsShapeElement(n)) elements.push_back(n);
    if (elements.size() > size_t(MaxClipboardShapes)) return 0;

    std::vector<TShapeImage> images;
    images.reserve(elements.size());
    for (const TXmlNode* n : elements) {
        std::optional<QByteArray> image = n->ValueAsBinary();
        if (!image)
            throw EDtpError(
                DamagedDataText("binary", QStringLiteral("the shape image is not base64")));
        const TXmlNode* cls = n->NodeByName("ClassName");
        images.push_back({cls ? cls->ValueAsString().trimmed() : QString(), std::move(*image)});
    }
    xml.reset();
    return PasteImages(std::move(images));
}

int32_t TdtpDocument::PasteImages(std::vector<TShapeImage> Images)
{
    if (!CurrentPage()) return 0;
    // Every shape is made and its image checked before the page changes, so damaged images
    // leave neither half-made shapes nor a changed selection behind.
    // The images are read once: the shapes are loaded from what the check read.
    struct TIncoming
    {
        std::unique_ptr<TdtpShape> Shape;
        TBinaryImage Image;
    };
    std::vector<TIncoming> incoming;
    incoming.reserve(Images.size());
    for (TShapeImage& i : Images) {
        if (i.Image.isEmpty())
            throw EDtpError(DamagedDataText("binary", QStringLiteral("the shape image is empty")));
        TBinaryImage image = ReadBinaryImage(i.Image, "shape");
        i.Image.clear();
        incoming.push_back({CreatePastedShape(i.ClassName), std::move(image)});
    }
    Images.clear();

    TdtpUpdateGroup update(*this);
    ClearSelection();
    TdtpShape* first = nullptr;
    int32_t added = 0;
    for (TIncoming& in : incoming) {
        TdtpShape* s = in.Shape.get();
        if (ShapeAdd(std::move(in.Shape)) < 0) continue;
        // Archive entries the image brings get fresh names in this document.
        s->SetFromBinaryImage(in.Image);
        in.Image = {};
        s->AfterPaste();
        s->Regenerate();
        s->SetSelected(true);
        if (!first) first = s;
        ++added;
    }
    if (first) SetFocusedShape(first);
    return added;
}

bool TdtpDocument::CopySelection(bool TellRefusal)
{
    if (!HasSelection()) return true;
    TdtpUndoGroup group(this);
    std::vector<TShapeImage> images = SelectionImages();
    if (images.empty()) return true;
    // Text that a paste would refuse is not put on the clipboard: the copy is refused with a
    // word, before a cut removes anything. The images' base64 alone tells most of them
    // without writing the text.
    const int64_t cap = MaxClipboardBytes();
    int64_t size = LeastXmlBytes(images);
    QString xml;
    if (size <= cap) {
        xml = ImagesToXml(images);
        size = Utf8Length(xml);
    }
    images.clear();
    if (size > cap) {
        if (TellRefusal)
            ShowEngineMessage(NamedText(
                QStringLiteral("strClipboardTooLarge"),
                QStringLiteral("The selection is too large for the clipboard: it takes %s MB, and "
                               "the clipboard holds at most %s MB. Nothing was copied or cut. To "
                               "copy it on the card, drag it with Ctrl held."),
                {Megabytes(size), Megabytes(cap)}));
        return false;
    }
    if (FUseClipboard)
        WriteSystemClipboardXml(xml);
    else
        FInternalClipboard = xml;
    FClipboardPage = CurrentPage();
    return true;
}

void TdtpDocument::Copy()
{
    CheckNotWorking();
    CopySelection(true);
}

void TdtpDocument::Cut()
{
    CheckNotWorking();
    TdtpUndoGroup group(this);
    // What the clipboard cannot hold is not cut: it could not be pasted back.
    if (!CopySelection(true)) return;
    DeleteSelectedShapes();
    FClipboardPage = nullptr;
}

void TdtpDocument::Paste()
{
    CheckNotWorking();
    TdtpUndoGroup group(this);
    const int32_t n = PasteFromXml(FUseClipboard ? ReadSystemClipboardXml() : FInternalClipboard);
    if (n <= 0) return;
    // On the page of the last copy the pasted shapes step aside, so repeated pastes cascade.
    if (CurrentPage() == FClipboardPage) {
        for (int32_t i = 0; i < ShapeCount(); ++i) {
            TdtpShape* s = Shapes(i);
            if (!s->Selected()) continue;
            const TFloatPoint offset = s->GetPasteOffset();
            s->SetLeft(s->Left() + offset.X);
            s->SetTop(s->Top() + offset.Y);
        }
    }
    FClipboardPage = CurrentPage();
    // The pasted shapes came from the clipboard, so they fit it; should their text grow past
    // the limit, the clipboard keeps what it holds, without a word after a paste that worked.
    CopySelection(false);
}

bool TdtpDocument::HasClipboardData() const
{
    if (FUseClipboard) return SystemClipboardHasXml();
    return !FInternalClipboard.isEmpty();
}

} // namespace plakora
