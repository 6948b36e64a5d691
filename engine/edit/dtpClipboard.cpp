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
#include "engine/storage/dtpBinaryImage.h"
#include "engine/storage/dtpReadFailure.h"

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

QString TdtpDocument::SelectionToXml() const
{
    if (SelectionCount() == 0) return {};
    auto xml = CreateXmlDocument("Selection");
    xml->SetXmlFormat(xfReadable);
    TXmlNode* root = xml->Root();
    int32_t written = 0;
    for (int32_t i = 0; i < ShapeCount(); ++i) {
        const TdtpShape* s = Shapes(i);
        if (!s->Selected() || s->Name() == QLatin1String(ReservedNames::Background)) continue;
        TXmlNode* node = root->NodeNew("shape");
        node->SetValueAsBinary(s->AsBinaryString());
        node->WriteString("ClassName", s->ClassName());
        ++written;
    }
    return written > 0 ? xml->WriteToString() : QString();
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

    // Every shape is made and its image checked before the page changes, so damaged text
    // leaves neither half-made shapes nor a changed selection behind.
    struct TIncoming
    {
        std::unique_ptr<TdtpShape> Shape;
        QByteArray Image;
    };
    std::vector<TIncoming> incoming;
    incoming.reserve(elements.size());
    for (const TXmlNode* n : elements) {
        std::optional<QByteArray> image = n->ValueAsBinary();
        if (!image)
            throw EDtpError(
                DamagedDataText("binary", QStringLiteral("the shape image is not base64")));
        if (image->isEmpty())
            throw EDtpError(DamagedDataText("binary", QStringLiteral("the shape image is empty")));
        (void)ReadBinaryImage(*image, "shape");
        const TXmlNode* cls = n->NodeByName("ClassName");
        incoming.push_back(
            {CreatePastedShape(cls ? cls->ValueAsString().trimmed() : QString()), *image});
    }
    xml.reset();

    TdtpUpdateGroup update(*this);
    ClearSelection();
    TdtpShape* first = nullptr;
    int32_t added = 0;
    for (TIncoming& in : incoming) {
        TdtpShape* s = in.Shape.get();
        if (ShapeAdd(std::move(in.Shape)) < 0) continue;
        // Archive entries the image brings get fresh names in this document.
        s->SetAsBinaryString(in.Image);
        in.Image.clear();
        s->AfterPaste();
        s->Regenerate();
        s->SetSelected(true);
        if (!first) first = s;
        ++added;
    }
    if (first) SetFocusedShape(first);
    return added;
}

void TdtpDocument::Copy()
{
    CheckNotWorking();
    if (!HasSelection()) return;
    TdtpUndoGroup group(this);
    const QString xml = SelectionToXml();
    if (xml.isEmpty()) return;
    if (FUseClipboard)
        WriteSystemClipboardXml(xml);
    else
        FInternalClipboard = xml;
    FClipboardPage = CurrentPage();
}

void TdtpDocument::Cut()
{
    CheckNotWorking();
    TdtpUndoGroup group(this);
    Copy();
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
    Copy();
}

bool TdtpDocument::HasClipboardData() const
{
    if (FUseClipboard) return SystemClipboardHasXml();
    return !FInternalClipboard.isEmpty();
}

} // namespace plakora
