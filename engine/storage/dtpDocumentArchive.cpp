// The document archive: "Index.xml" with the settings, one XML entry and one thumbnail per
// page, pages created unloaded and read on first use, page entries renumbered when pages are
// inserted and removed. A load replaces the document only when it succeeds; what can be read
// of a damaged archive is kept (settings element by element, pages that read well).
#include "engine/model/dtpDocument.h"

#include "Color32.h"
#include "XmlDocument.h"
#include "XmlExtent.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocumentFonts.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/storage/dtpDocumentLimits.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/storage/dtpXmlBitmap.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <string_view>
#include <tuple>

namespace plakora {

namespace {

const QString kIndexEntry = QStringLiteral("Index.xml");
const QString kFontsEntry = QStringLiteral("Fonts.dat");

// A file names at most this many pages; more means a damaged or hostile archive.
constexpr int32_t kMaxArchivePages = 1000;

// The shape elements of a page's XML, counted in its bytes before it is parsed (an element
// name cannot hide in text, where "<" is written as an entity). Stops counting past Limit.
int64_t CountShapeElements(QByteArrayView Xml, int64_t Limit)
{
    // A plain search of the bytes: a page of hundreds of megabytes is counted at memory speed.
    static constexpr std::string_view tag("<Shape");
    const std::string_view xml(Xml.data(), size_t(Xml.size()));
    int64_t n = 0;
    for (size_t at = xml.find(tag); at != std::string_view::npos && n <= Limit;
         at = xml.find(tag, at + tag.size())) {
        const size_t next = at + tag.size();
        if (next >= xml.size()) break;
        const char c = xml[next];
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') ++n;
    }
    return n;
}

class TWorkingScope
{
public:
    explicit TWorkingScope(TdtpDocument* doc) : FDoc(doc)
    {
        FDoc->BeginWorking(EngineCursors::crHourGlass);
    }
    ~TWorkingScope() { FDoc->EndWorking(); }
    TWorkingScope(const TWorkingScope&) = delete;
    TWorkingScope& operator=(const TWorkingScope&) = delete;

private:
    TdtpDocument* FDoc;
};

QImage ThumbnailFromBytes(const QByteArray& bytes)
{
    QImage img;
    // Thumbnails are small; anything claiming more is not a thumbnail.
    if (bytes.size() > 16 * 1024 * 1024 || !img.loadFromData(bytes, "BMP")) return QImage();
    if (img.width() > 4096 || img.height() > 4096) return QImage();
    return img.convertToFormat(QImage::Format_RGB888);
}

QByteArray ThumbnailToBytes(const QImage& img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_RGB888).save(&buf, "BMP");
    return out;
}

uint32_t ResolvedColor(uint32_t c)
{
    return uint32_t(ColorToRGB(TColor(c)));
}

// The application-start cursor while a page is read; afterwards the cursor the document
// shows otherwise.
class TPageLoadCursor
{
public:
    explicit TPageLoadCursor(TdtpDocument* doc) : FDoc(doc)
    {
        FDoc->SetWindowsCursor(EngineCursors::crAppStart);
    }
    ~TPageLoadCursor()
    {
        FDoc->SetWindowsCursor(FDoc->IsWorking() ? EngineCursors::crHourGlass : FDoc->Cursor());
    }
    TPageLoadCursor(const TPageLoadCursor&) = delete;
    TPageLoadCursor& operator=(const TPageLoadCursor&) = delete;

private:
    TdtpDocument* FDoc;
};

// The document's default background from "DefaultBgrImage": the older bitmap form (with a
// "SourceSize") or resource XML. A picture that cannot be read is reported and left out; the
// document still opens.
void ReadDefaultBackground(const TXmlNode* node, TdtpBitmapResource& image)
{
    const TXmlNode* e = node->NodeByNameNoCase("DefaultBgrImage");
    if (!e) return;
    try {
        if (e->NodeByNameNoCase("SourceSize")) {
            TBitmap32 bmp;
            QString error;
            if (ReadXmlBitmap32(node, "DefaultBgrImage", bmp, &error) == xbDamaged)
                throw EDtpError(error);
            if (!bmp.Empty()) image.SetBitmap(&bmp);
        } else {
            image.LoadFromXML(e);
        }
    } catch (const std::exception& ex) {
        image.Clear();
        ShowEngineMessage(NamedText(QStringLiteral("strDefaultBackgroundUnreadable"),
                                    QStringLiteral("The default background image could not be "
                                                   "read: %s"),
                                    {ReadFailureText(ex)}));
    }
}

// The settings of a damaged "Index.xml", element by element: every child of the root that reads
// on its own is kept. Kept counts them. Only small indexes are mended; a large one is no index.
std::unique_ptr<TXmlDocument> SalvageIndex(const QByteArray& bytes, int32_t& kept)
{
    kept = 0;
    auto xml = CreateXmlDocument("Document");
    if (bytes.size() > 4 * 1024 * 1024) return xml;
    const QByteArray rootOpen = "<Document";
    qsizetype p = bytes.indexOf(rootOpen);
    p = p < 0 ? 0 : bytes.indexOf('>', p) + 1;
    if (p <= 0) return xml;
    QByteArray good = "<Document>";
    while (p < bytes.size()) {
        const qsizetype lt = bytes.indexOf('<', p);
        if (lt < 0 || lt + 1 >= bytes.size()) break;
        const char next = bytes[lt + 1];
        // End tags without their element, comments and instructions are passed over.
        if (next == '/' || next == '!' || next == '?') {
            p = lt + 1;
            continue;
        }
        qsizetype q = lt + 1;
        while (q < bytes.size() && !QChar::isSpace(uchar(bytes[q])) && bytes[q] != '>' &&
               bytes[q] != '/' && bytes[q] != '<')
            ++q;
        const QByteArray name = bytes.mid(lt + 1, q - lt - 1);
        const qsizetype gt = bytes.indexOf('>', q);
        if (name.isEmpty() || gt < 0) {
            p = lt + 1;
            continue;
        }
        qsizetype end = gt + 1;
        if (bytes[gt - 1] != '/') {
            const qsizetype close = bytes.indexOf("</" + name + ">", gt);
            if (close < 0) {
                p = lt + 1;
                continue;
            }
            end = close + name.size() + 3;
        }
        const QByteArray element = bytes.mid(lt, end - lt);
        TXmlDocument probe;
        if (probe.TryLoadFromBytes(std::string_view(element.constData(), size_t(element.size())))) {
            good += element;
            ++kept;
            p = end;
        } else {
            p = lt + 1;
        }
    }
    good += "</Document>";
    if (!xml->TryLoadFromBytes(std::string_view(good.constData(), size_t(good.size())))) kept = 0;
    return xml;
}

// The limits the page and index XML are read with; a save checks what it writes against them.
TXmlLimits ArchiveXmlLimits()
{
    TXmlLimits limits;
    limits.MaxInputBytes = size_t(std::max<int64_t>(0, DocumentLimits().PageXmlBytes));
    limits.MaxDepth = DocumentLimits().PageXmlDepth;
    return limits;
}

std::unique_ptr<TXmlDocument> NewArchiveXml(std::string_view Root)
{
    auto xml = CreateXmlDocument(Root);
    xml->SetLimits(ArchiveXmlLimits());
    return xml;
}

// Raises EDocumentLimit when Bytes, written from Xml, would not read back (Page 0: the index).
void CheckReadsBack(const TXmlDocument& Xml, const QByteArray& Bytes, int32_t Page)
{
    const TXmlLimits limits = ArchiveXmlLimits();
    const auto size = size_t(Bytes.size());
    if (size > limits.MaxInputBytes)
        throw EDocumentLimit(dlPageBytes, Page, int64_t(size), int64_t(limits.MaxInputBytes));
    const TXmlExtent extent = XmlExtent(Xml);
    if (extent.Depth > limits.MaxDepth)
        throw EDocumentLimit(dlPageDepth, Page, extent.Depth, limits.MaxDepth);
    const size_t cap = XmlNodeCap(size, limits);
    if (extent.Nodes > cap)
        throw EDocumentLimit(dlPageNodes, Page, int64_t(extent.Nodes), int64_t(cap));
    // The reader refuses a page of more shapes than a page may hold.
    if (Page > 0) {
        const int64_t shapes = CountShapeElements(Bytes, MaxPageShapes);
        if (shapes > MaxPageShapes) throw EDocumentLimit(dlPageNodes, Page, shapes, MaxPageShapes);
    }
}

// What LoadFromArchive takes from the archive before the document changes.
struct TArchiveContents
{
    std::unique_ptr<TXmlDocument> Index;
    QString IndexDamage; // the reader's message when "Index.xml" had to be mended
    int32_t Kept = 0;    // settings kept from a mended index
    int32_t PageCount = 0;
    std::vector<QImage> Thumbnails; // one per page, null where there is none
};

TArchiveContents ReadArchiveContents(TsdStorage& archive)
{
    TArchiveContents c;
    const QByteArray index = archive.StreamRead(kIndexEntry);
    if (index.isEmpty())
        throw EDtpError(NamedText(QStringLiteral("strArchiveNoIndex"),
                                  QStringLiteral("No index found in archive"), {}));
    c.Index = NewArchiveXml("Document");
    try {
        c.Index->LoadFromBytes(index);
    } catch (const EXmlError& e) {
        c.IndexDamage = ReadFailureText(e);
        c.Index = SalvageIndex(index, c.Kept);
    }

    for (int32_t i = 0; i < archive.StreamCount(); ++i) {
        const QString name = archive.StreamNames(i);
        if (!name.startsWith(QLatin1String("Page"))) continue;
        bool ok = false;
        const int32_t n = name.mid(4, 4).toInt(&ok);
        if (ok && n > c.PageCount) c.PageCount = n;
    }
    if (c.PageCount > kMaxArchivePages)
        throw EDtpError(NamedText(QStringLiteral("strArchivePageCount"),
                                  QStringLiteral("Invalid page count in archive (%s)"),
                                  {QString::number(c.PageCount)}));

    c.Thumbnails.resize(size_t(c.PageCount));
    if (c.Index->Root()->ReadBool("StoreThumbnails", true)) {
        for (int32_t k = 1; k <= c.PageCount; ++k) {
            try {
                const QString thumb = TdtpDocument::ThumbEntryName(k);
                if (archive.StreamExists(thumb))
                    c.Thumbnails[size_t(k - 1)] = ThumbnailFromBytes(archive.StreamRead(thumb));
            } catch (const EDtpError&) {
                // A damaged thumbnail only costs the picture; the page is still there.
            }
        }
    }
    return c;
}

// A page whose stored XML could not be read keeps its bytes: they stay in their entry, or go
// back into it when the page has moved.
void KeepFailedPage(TsdStorage& archive, const TdtpPage& page, const QString& entry)
{
    if (!page.StoredXml().isEmpty() && !archive.StreamExists(entry))
        archive.StreamWrite(entry, page.StoredXml());
}

template <class... T> std::tuple<T...> ValuesOf(const std::tuple<T&...>& refs)
{
    return refs;
}

} // namespace

// --- replacing the document ------------------------------------------------------------------

auto TdtpDocument::ArchivedSettings()
{
    return std::tie(FHandleColor, FHandleEdgeColor, FHotzoneScrolling, FQuality, FReadOnly,
                    FRenderDpm, FScreenDpm, FStoreThumbnails, FStoreCache, FShowMargins,
                    FSnapToGrid, FStepAngle, FViewStyle, FDefaultPageWidth, FDefaultPageHeight,
                    FDefaultMarginLeft, FDefaultMarginTop, FDefaultMarginRight,
                    FDefaultMarginBottom, FDefaultGridSize, FDefaultGridColor, FDefaultPageColor,
                    FFontEmbedding, FDefaultBackgroundTiled, FThumbnailWidth, FThumbnailHeight,
                    FDocumentCreatedWithVersion, FDocumentModifiedWithVersion, FGuideColor,
                    FGuidesToFront, FGuidesVisible, FSnapToGuides, FShowPageShadow,
                    FPageShadowColor, FUseDocumentBoard);
}

struct TdtpDocument::TLoadBackup
{
    std::vector<std::unique_ptr<TdtpPage>> Pages;
    std::unique_ptr<TsdStorage> Archive;
    std::unique_ptr<TdtpBitmapResource> DefaultBackground;
    // The fonts go with the pages whose texts hold them.
    std::unique_ptr<TdtpDocumentFonts> Fonts;
    std::vector<std::unique_ptr<TdtpCommand>> Undos, Redos;
    int64_t UndoSize = 0;
    int64_t UndoPictureSize = 0;
    int32_t CurrentPageIndex = -1;
    TdtpPage* ClipboardPage = nullptr;
    TdtpShape *FocusedShape = nullptr, *EditedShape = nullptr, *DraggedShape = nullptr,
              *HintShape = nullptr;
    bool Modified = false;
    decltype(ValuesOf(std::declval<TdtpDocument&>().ArchivedSettings())) Settings;
};

void TdtpDocument::SwapContent(TLoadBackup& Other)
{
    std::swap(FPages, Other.Pages);
    std::swap(FArchive, Other.Archive);
    std::swap(FDefaultBackgroundImage, Other.DefaultBackground);
    std::swap(FFontManager, Other.Fonts);
    std::swap(FUndos, Other.Undos);
    std::swap(FRedos, Other.Redos);
    std::swap(FUndoSize, Other.UndoSize);
    std::swap(FUndoPictureSize, Other.UndoPictureSize);
    std::swap(FCurrentPageIndex, Other.CurrentPageIndex);
    std::swap(FClipboardPage, Other.ClipboardPage);
    std::swap(FFocusedShape, Other.FocusedShape);
    std::swap(FEditedShape, Other.EditedShape);
    std::swap(FDraggedShape, Other.DraggedShape);
    std::swap(FHintShape, Other.HintShape);
    std::swap(FModified, Other.Modified);
    auto live = ArchivedSettings();
    auto values = ValuesOf(live);
    live = Other.Settings;
    Other.Settings = values;
}

void TdtpDocument::LoadReplacing(std::unique_ptr<TsdStorage> AArchive)
{
    // The current page lets go of the view while it is aside; the one that is current
    // afterwards takes it.
    auto release = [this] {
        if (TdtpPage* page = CurrentPage()) {
            page->OnResize = nullptr;
            page->ConnectPageToRulers(false);
        }
    };
    auto attach = [this] {
        if (TdtpPage* page = CurrentPage()) {
            page->OnResize = [this](TdtpShape*) { UpdateScrollBounds(); };
            page->ConnectPageToRulers(true);
        }
        UpdateScrollBounds();
        Invalidate();
        DoPageChanged(CurrentPage());
    };
    // The pages of one content are removed with that content in place, never with the
    // other's archive, so that no entry of the other is touched.
    auto discard = [this] {
        TdtpLoadingScope loading(this);
        ClearDoc();
    };
    release();
    TLoadBackup kept;
    kept.Settings = ValuesOf(ArchivedSettings());
    kept.Archive = std::move(AArchive);
    kept.DefaultBackground = NewDefaultBackground();
    if (FFontManager) kept.Fonts = FFontManager->CreateEmpty();
    SwapContent(kept);
    try {
        LoadFromArchive();
    } catch (...) {
        discard();
        SwapContent(kept);
        attach();
        throw;
    }
    SwapContent(kept);
    discard();
    SwapContent(kept);
}

QString TdtpDocument::PageEntryName(int32_t Number)
{
    return QStringLiteral("Page%1.xml").arg(Number, 4, 10, QLatin1Char('0'));
}

QString TdtpDocument::ThumbEntryName(int32_t Number)
{
    return QStringLiteral("Thumb%1.bmp").arg(Number, 4, 10, QLatin1Char('0'));
}

// --- files and streams ---------------------------------------------------------------------

void TdtpDocument::LoadFromFile(const QString& AFileName)
{
    CheckNotWorking();
    TWorkingScope working(this);
    TResourceLock lock;
    if (!QFileInfo(AFileName).isFile())
        throw EDtpError(NamedText(QStringLiteral("strFileNotFound"),
                                  QStringLiteral("Cannot find file \"%s\""), {AFileName}));
    auto archive = std::make_unique<TsdStorage>();
    if (FArchiveDirect)
        archive->WorkOnFile(AFileName);
    else
        archive->LoadFromFile(AFileName);
    LoadReplacing(std::move(archive));
}

void TdtpDocument::LoadFromStream(QIODevice& S)
{
    CheckNotWorking();
    TWorkingScope working(this);
    TResourceLock lock;
    auto archive = std::make_unique<TsdStorage>();
    archive->LoadCopyFromStream(S);
    LoadReplacing(std::move(archive));
}

void TdtpDocument::SaveToFile(const QString& AFileName)
{
    CheckNotWorking();
    TWorkingScope working(this);
    TResourceLock lock;
    SaveToArchive();
    FArchive->SaveToFile(AFileName);
}

void TdtpDocument::SaveToStream(QIODevice& S)
{
    CheckNotWorking();
    TWorkingScope working(this);
    TResourceLock lock;
    SaveToArchive();
    FArchive->SaveToStream(S);
}

// --- reading -------------------------------------------------------------------------------

void TdtpDocument::LoadFromArchive()
{
    {
        TResourceLock lock;
        TdtpLoadingScope loading(this);
        const TArchiveContents contents = ReadArchiveContents(*FArchive);
        const TXmlNode* root = contents.Index->Root();
        ReadDocumentSettings(root);
        // The default page size is lost when the damage took it or its value is no size.
        auto lost = [&](const char* name) {
            if (!root->NodeByName(name)) return !contents.IndexDamage.isEmpty();
            return !IsUsablePageSize(root->ReadSingle(name, 0));
        };
        const bool sizeLost = lost("DefaultPageWidth") || lost("DefaultPageHeight");
        if (!contents.IndexDamage.isEmpty())
            DoLoadError(nullptr, NamedText(QStringLiteral("strSettingsDamaged"),
                                           QStringLiteral("The document settings are damaged; %s "
                                                          "of them could be read (%s)"),
                                           {QString::number(contents.Kept), contents.IndexDamage}));
        if (FFontEmbedding && FontManager() && FArchive->StreamExists(kFontsEntry)) {
            // Without the embedded outlines the texts still show, with the installed faces.
            try {
                QByteArray fonts = FArchive->StreamRead(kFontsEntry);
                QBuffer in(&fonts);
                in.open(QIODevice::ReadOnly);
                FontManager()->LoadFromStream(in);
            } catch (const std::exception&) {
            }
        }

        const int32_t count = contents.PageCount;
        for (int32_t k = 1; k <= count; ++k) {
            DoProgress(ptLoad, k, count, float(k - 1) / float(count));
            auto page = std::make_unique<TdtpPage>();
            // The size until the page is read, and for good when it cannot be.
            page->SetPageWidth(FDefaultPageWidth);
            page->SetPageHeight(FDefaultPageHeight);
            page->SetIsLoaded(false);
            if (FStoreThumbnails && !contents.Thumbnails[size_t(k - 1)].isNull())
                page->SetThumbnail(contents.Thumbnails[size_t(k - 1)]);
            PageAdd(std::move(page));
        }
        SetCurrentPageIndex(0);
        // The default page size that was lost: a default page that was read has it.
        if (sizeLost) {
            QString text = NamedText(QStringLiteral("strDefaultSizeUsed"),
                                     QStringLiteral("The default page size could not be read; "
                                                    "%s x %s mm is used"),
                                     {QString::number(double(FDefaultPageWidth)),
                                      QString::number(double(FDefaultPageHeight))});
            for (const auto& page : FPages) {
                if (!page->IsLoaded() || page->LoadFailed() || !page->IsDefaultPage()) continue;
                FDefaultPageWidth = page->PageWidth();
                FDefaultPageHeight = page->PageHeight();
                text = NamedText(QStringLiteral("strDefaultSizeFromPage"),
                                 QStringLiteral("The default page size could not be read; it is "
                                                "taken from page %s"),
                                 {QString::number(page->PageIndex() + 1)});
                break;
            }
            DoLoadError(nullptr, text);
        }
        SetModified(false);
        UndoClear();
        DoProgress(ptLoad, count, count, 1);
    }
    Invalidate();
}

void TdtpDocument::LoadPage(int32_t Index)
{
    TResourceLock lock;
    TdtpPage* page = Pages(Index);
    if (!page) return;
    // Marked first, so that a page whose read fails is not tried again, and reading the
    // page's properties during the load does not start it once more.
    page->SetIsLoaded(true);
    TPageLoadCursor cursor(this);
    TdtpLoadingScope loading(this);
    TdtpFontPageLoad fonts(FontManager());
    QByteArray data;
    try {
        const QString entry = PageEntryName(Index + 1);
        const int64_t size = FArchive->StreamExists(entry) ? FArchive->StreamSize(entry) : 0;
        if (size <= 0) {
            // A missing or cut entry fails as a read of it does; an empty one is an empty page.
            (void)FArchive->StreamRead(entry);
            return;
        }
        // The page's bytes are read once, into the parse's own block, and its shapes are
        // built one by one as the parse reads them: neither a copy of the page nor all of its
        // elements are held at once, and the input of each shape goes once it is built.
        auto xml = NewArchiveXml("Page");
        struct TStreamed
        {
            TdtpPage& P;
            ~TStreamed() { P.EndStreamedLoad(); }
        } streamed{*page};
        page->BeginStreamedLoad();
        const TXmlChildStream shapes{"Shape",
                                     [page](const TXmlNode& e) { page->LoadStreamedShape(e); }};
        xml->LoadInPlace(
            size_t(size),
            [&](char* bytes) {
                FArchive->StreamRead(entry, bytes, size);
                // A page of more shapes than a page may hold is refused by their count,
                // before its XML is parsed and its shapes are built.
                if (CountShapeElements(QByteArrayView(bytes, size), MaxPageShapes) >
                    MaxPageShapes)
                    throw EDtpError(NamedText(QStringLiteral("strLimitPageShapes"),
                                              QStringLiteral("The page holds more than %s "
                                                             "shapes, the most a page may hold."),
                                              {QString::number(MaxPageShapes)}));
            },
            &shapes);
        page->LoadFromXml(xml->Root());
        page->Regenerate();
    } catch (const std::exception& e) {
        // The stored page stays as it is: the page is marked failed and shown as such, and a
        // save keeps its stored bytes instead of the empty page.
        if (data.isEmpty()) {
            try {
                data = FArchive->StreamRead(PageEntryName(Index + 1));
            } catch (const std::exception&) {
            }
        }
        page->MarkLoadFailed(data);
        DoPageLoadError(page, Index + 1, ReadFailureText(e));
    }
}

void TdtpDocument::ReadDocumentSettings(const TXmlNode* Node)
{
    if (!Node) return;
    FHandleColor = uint32_t(Node->ReadInt64("HandleColor", 0));
    FHandleEdgeColor = uint32_t(Node->ReadInt64("HandleEdgeColor", 0));
    FHotzoneScrolling =
        TdtpHZScrollingType(std::clamp<int32_t>(Node->ReadInteger("HotzoneScrolling", 0), 0, 2));
    if (FView) FView->HotzoneScrollingChanged();
    FQuality = uint8_t(std::clamp<int32_t>(Node->ReadInteger("StretchFilter", 0), 0, 6));
    FReadOnly = Node->ReadBool("ReadOnly", false);
    auto dpm = [&](const char* name) {
        const float v = Node->ReadSingle(name, 11.811023622047244f);
        return (v > 0.01f && v < 1000.0f) ? v : 11.811023622047244f;
    };
    FRenderDpm = dpm("RenderDpm");
    FScreenDpm = dpm("ScreenDpm");
    FStoreThumbnails = Node->ReadBool("StoreThumbnails", true);
    FStoreCache = Node->ReadBool("StoreCache", true);
    FShowMargins = Node->ReadBool("ShowMargins", false);
    FSnapToGrid = Node->ReadBool("SnapToGrid", false);
    FStepAngle = Node->ReadSingle("StepAngle", 0);
    FViewStyle = TdtpViewStyleType(std::clamp<int32_t>(Node->ReadInteger("ViewStyle", 0), 0, 1));
    auto size = [&](const char* name, float def) {
        const float v = Node->ReadSingle(name, def);
        return IsUsablePageSize(v) ? v : def;
    };
    auto margin = [&](const char* name) {
        return std::clamp(Node->ReadSingle(name, 10), -100000.0f, 100000.0f);
    };
    FDefaultPageWidth = size("DefaultPageWidth", 210);
    FDefaultPageHeight = size("DefaultPageHeight", 297);
    FDefaultMarginLeft = margin("DefaultMarginLeft");
    FDefaultMarginTop = margin("DefaultMarginTop");
    FDefaultMarginRight = margin("DefaultMarginRight");
    FDefaultMarginBottom = margin("DefaultMarginBottom");
    const float grid = Node->ReadSingle("DefaultGridSize", 5);
    FDefaultGridSize = (grid >= 0.1f && grid <= 100000.0f) ? grid : 0;
    FDefaultGridColor = Node->ReadColor("DefaultGridColor", 0xFFFFC0);
    FDefaultPageColor = Node->ReadColor("DefaultPageColor", 0xFFFFFF);
    FFontEmbedding = Node->ReadBool("FontEmbedding", false);
    ReadDefaultBackground(Node, *FDefaultBackgroundImage);
    FDefaultBackgroundTiled = Node->ReadBool("DefaultBgrTiled", false);
    FThumbnailWidth = std::clamp<int32_t>(Node->ReadInteger("ThumbnailWidth", 80), 1, 4096);
    FThumbnailHeight = std::clamp<int32_t>(Node->ReadInteger("ThumbnailHeight", 60), 1, 4096);
    FDocumentCreatedWithVersion = Node->ReadString("CreatedWithVersion", Version());
    FDocumentModifiedWithVersion = Node->ReadString("ModifiedWithVersion", Version());
    FGuideColor = Node->ReadColor("GuideColor", 255);
    FGuidesToFront = Node->ReadBool("GuidesToFront", false);
    FGuidesVisible = Node->ReadBool("GuidesVisible", true);
    FSnapToGuides = Node->ReadBool("SnapToGuides", false);
    FShowPageShadow = Node->ReadBool("ShowPageShadow", true);
    FPageShadowColor = uint32_t(Node->ReadInt64("PageShadowColor", 0xFF000000));
    FUseDocumentBoard = Node->ReadBool("UseDocumentBoard", false);
    Fire(OnLoadAdditionalInfo, this, const_cast<TXmlNode*>(Node));
    Invalidate();
}

// --- writing -------------------------------------------------------------------------------

void TdtpDocument::WriteDocumentSettings(TXmlNode* Node) const
{
    if (!Node) return;
    Node->WriteHex("HandleColor", FHandleColor, 8);
    Node->WriteHex("HandleEdgeColor", FHandleEdgeColor, 8);
    Node->WriteInteger("HotzoneScrolling", FHotzoneScrolling);
    Node->WriteInteger("StretchFilter", FQuality);
    Node->WriteBool("ReadOnly", FReadOnly);
    Node->WriteFloat("RenderDpm", FRenderDpm);
    Node->WriteFloat("ScreenDpm", FScreenDpm);
    Node->WriteBool("StoreThumbnails", FStoreThumbnails);
    Node->WriteBool("StoreCache", FStoreCache);
    Node->WriteBool("ShowMargins", FShowMargins);
    Node->WriteBool("SnapToGrid", FSnapToGrid);
    Node->WriteFloat("StepAngle", FStepAngle);
    Node->WriteInteger("ViewStyle", FViewStyle);
    Node->WriteFloat("DefaultPageWidth", FDefaultPageWidth);
    Node->WriteFloat("DefaultPageHeight", FDefaultPageHeight);
    Node->WriteFloat("DefaultMarginLeft", FDefaultMarginLeft);
    Node->WriteFloat("DefaultMarginTop", FDefaultMarginTop);
    Node->WriteFloat("DefaultMarginRight", FDefaultMarginRight);
    Node->WriteFloat("DefaultMarginBottom", FDefaultMarginBottom);
    Node->WriteFloat("DefaultGridSize", FDefaultGridSize);
    Node->WriteColor("DefaultGridColor", ResolvedColor(FDefaultGridColor));
    Node->WriteColor("DefaultPageColor", ResolvedColor(FDefaultPageColor));
    if (!FDefaultBackgroundImage->IsEmpty())
        FDefaultBackgroundImage->SaveToXml(Node->NodeFindOrCreate("DefaultBgrImage"));
    Node->WriteBool("DefaultBgrTiled", FDefaultBackgroundTiled);
    Node->WriteInteger("ThumbnailWidth", FThumbnailWidth);
    Node->WriteInteger("ThumbnailHeight", FThumbnailHeight);
    Node->WriteBool("FontEmbedding", FFontEmbedding);
    Node->WriteString("CreatedWithVersion", FDocumentCreatedWithVersion);
    Node->WriteString("ModifiedWithVersion", FDocumentModifiedWithVersion);
    Node->WriteColor("GuideColor", ResolvedColor(FGuideColor));
    Node->WriteBool("GuidesToFront", FGuidesToFront);
    Node->WriteBool("GuidesVisible", FGuidesVisible);
    Node->WriteBool("SnapToGuides", FSnapToGuides);
    Node->WriteBool("ShowPageShadow", FShowPageShadow);
    Node->WriteHex("PageShadowColor", FPageShadowColor, 8);
    Node->WriteBool("UseDocumentBoard", FUseDocumentBoard);
    Fire(OnSaveAdditionalInfo, const_cast<TdtpDocument*>(this), Node);
}

void TdtpDocument::WriteIndex()
{
    auto xml = CreateXmlDocument("Document");
    WriteDocumentSettings(xml->Root());
    const QByteArray bytes = xml->SaveToBytes();
    CheckReadsBack(*xml, bytes, 0);
    FArchive->StreamWrite(kIndexEntry, bytes);
    // Without embedding an existing "Fonts.dat" is kept as it is.
    if (FFontEmbedding && FontManager()) {
        QByteArray fonts;
        QBuffer out(&fonts);
        out.open(QIODevice::WriteOnly);
        FontManager()->SaveToStream(out);
        out.close();
        FArchive->StreamWrite(kFontsEntry, fonts);
    }
}

void TdtpDocument::SaveToArchive()
{
    TResourceLock lock;
    if (!FArchive) throw EDtpError("Archive does not exist");
    WriteIndex();
    const int32_t count = PageCount();
    for (int32_t i = 0; i < count; ++i) {
        const TdtpPage* page = Pages(i);
        const QString entry = PageEntryName(i + 1);
        if (page->LoadFailed()) {
            KeepFailedPage(*FArchive, *page, entry);
        } else if (page->Modified() || !FArchive->StreamExists(entry) ||
                   FUpgradeFromPreviousVersion) {
            SavePageToArchive(i);
        }
        // The memory bound of the resources holds while a large document is written.
        TrimResources();
    }
    DoProgress(ptSave, count, count, 1);
}

void TdtpDocument::SavePageToArchive(int32_t i)
{
    TdtpPage* page = Pages(i);
    const int32_t count = PageCount();
    const int32_t k = i + 1;
    page->LoadPageAsNeeded();
    if (page->LoadFailed()) {
        KeepFailedPage(*FArchive, *page, PageEntryName(k));
        return;
    }
    auto xml = CreateXmlDocument("Page");
    xml->Root()->SetAttributeInteger("Index", k);
    page->SaveToXml(xml->Root());
    DoProgress(ptSave, k, count, (float(i) + 0.2f) / float(count));
    const QByteArray bytes = xml->SaveToBytes();
    // What the page's reader would refuse is not written: the save fails, the file stays.
    CheckReadsBack(*xml, bytes, k);
    DoProgress(ptSave, k, count, (float(i) + 0.6f) / float(count));
    FArchive->StreamWrite(PageEntryName(k), bytes);
    DoProgress(ptSave, k, count, (float(i) + 0.7f) / float(count));
    if (FStoreThumbnails) {
        // Brought up to date when the page changed since its picture was made.
        const QImage& thumb = page->Thumbnail();
        if (!thumb.isNull())
            FArchive->StreamWrite(ThumbEntryName(k), ThumbnailToBytes(thumb));
        else if (FArchive->StreamExists(ThumbEntryName(k)))
            FArchive->StreamDelete(ThumbEntryName(k));
    }
}

// --- renumbering ---------------------------------------------------------------------------

void TdtpDocument::RenumberEntriesForInsert(int32_t Index)
{
    TResourceLock lock;
    for (int32_t p = PageCount() - 1; p >= Index; --p) {
        FArchive->StreamRename(PageEntryName(p + 1), PageEntryName(p + 2));
        FArchive->StreamRename(ThumbEntryName(p + 1), ThumbEntryName(p + 2));
    }
}

void TdtpDocument::RenumberEntriesForRemoval(int32_t Index)
{
    TResourceLock lock;
    if (FArchive->StreamExists(PageEntryName(Index + 1)))
        FArchive->StreamDelete(PageEntryName(Index + 1));
    if (FArchive->StreamExists(ThumbEntryName(Index + 1)))
        FArchive->StreamDelete(ThumbEntryName(Index + 1));
    for (int32_t p = Index + 1; p < PageCount(); ++p) {
        FArchive->StreamRename(PageEntryName(p + 1), PageEntryName(p));
        FArchive->StreamRename(ThumbEntryName(p + 1), ThumbEntryName(p));
    }
}

} // namespace plakora
