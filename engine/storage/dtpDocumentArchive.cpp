// The document archive: "Index.xml" with the settings, one XML entry and one thumbnail per
// page, pages created unloaded and read on first use, page entries renumbered when pages are
// inserted and removed.
#include "engine/model/dtpDocument.h"

#include "Color32.h"
#include "XmlDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/storage/dtpXmlBitmap.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace plakora {

namespace {

const QString kIndexEntry = QStringLiteral("Index.xml");
const QString kFontsEntry = QStringLiteral("Fonts.dat");

// A file names at most this many pages; more means a damaged or hostile archive.
constexpr int32_t kMaxArchivePages = 1000;

// Undoes the counters a load or save raises, however it ends.
class TLoadingScope
{
public:
    explicit TLoadingScope(TdtpDocument* doc) : FDoc(doc)
    {
        FDoc->BeginLoading();
        FDoc->DisableUndo();
    }
    ~TLoadingScope()
    {
        FDoc->EnableUndo();
        FDoc->EndLoading();
    }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
    TdtpDocument* FDoc;
};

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
        ShowEngineMessage(QStringLiteral("The default background image could not be read: %1")
                              .arg(QString::fromUtf8(ex.what())));
    }
}

} // namespace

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
        throw EDtpError(QStringLiteral("Cannot find file \"%1\"").arg(AFileName));
    Clear();
    if (FArchiveDirect)
        FArchive->WorkOnFile(AFileName);
    else
        FArchive->LoadFromFile(AFileName);
    LoadFromArchive();
}

void TdtpDocument::LoadFromStream(QIODevice& S)
{
    CheckNotWorking();
    TWorkingScope working(this);
    TResourceLock lock;
    Clear();
    FArchive->LoadCopyFromStream(S);
    LoadFromArchive();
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
        TLoadingScope loading(this);
        const QByteArray index = FArchive->StreamRead(kIndexEntry);
        if (index.isEmpty()) throw EDtpError("No index found in archive");
        auto xml = CreateXmlDocument("Document");
        try {
            xml->LoadFromBytes(index);
        } catch (const EXmlError& e) {
            throw EDtpError(
                QStringLiteral("Damaged document settings: %1").arg(QString::fromUtf8(e.what())));
        }
        ReadDocumentSettings(xml->Root());

        int32_t count = 0;
        for (int32_t i = 0; i < FArchive->StreamCount(); ++i) {
            const QString name = FArchive->StreamNames(i);
            if (!name.startsWith(QLatin1String("Page"))) continue;
            bool ok = false;
            const int32_t n = name.mid(4, 4).toInt(&ok);
            if (ok && n > count) count = n;
        }
        if (count > kMaxArchivePages)
            throw EDtpError(QStringLiteral("Invalid page count in archive (%1)").arg(count));

        for (int32_t k = 1; k <= count; ++k) {
            DoProgress(ptLoad, k, count, float(k - 1) / float(count));
            auto page = std::make_unique<TdtpPage>();
            page->SetIsLoaded(false);
            if (FStoreThumbnails) {
                try {
                    const QString thumb = ThumbEntryName(k);
                    if (FArchive->StreamExists(thumb))
                        page->SetThumbnail(ThumbnailFromBytes(FArchive->StreamRead(thumb)));
                } catch (const EDtpError&) {
                    // A damaged thumbnail only costs the picture; the page is still there.
                }
            }
            PageAdd(std::move(page));
        }
        SetCurrentPageIndex(0);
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
    TLoadingScope loading(this);
    const QByteArray data = FArchive->StreamRead(PageEntryName(Index + 1));
    if (data.isEmpty()) return;
    try {
        auto xml = CreateXmlDocument("Page");
        xml->LoadFromBytes(data);
        page->LoadFromXml(xml->Root());
        page->Regenerate();
    } catch (const std::exception& e) {
        // The stored page stays as it is: the page is marked failed, shows nothing, and a
        // save never overwrites its entry with the empty page.
        page->SetLoadFailed(true);
        page->ShapeClear();
        const QString msg = QStringLiteral("Page %1 could not be read: %2")
                                .arg(Index + 1)
                                .arg(QString::fromUtf8(e.what()));
        if (OnLoadError)
            OnLoadError(this, page, msg);
        else
            ShowEngineMessage(msg);
    }
}

void TdtpDocument::ReadDocumentSettings(const TXmlNode* Node)
{
    if (!Node) return;
    FHandleColor = uint32_t(Node->ReadInt64("HandleColor", 0));
    FHandleEdgeColor = uint32_t(Node->ReadInt64("HandleEdgeColor", 0));
    FHotzoneScrolling =
        TdtpHZScrollingType(std::clamp<int32_t>(Node->ReadInteger("HotzoneScrolling", 0), 0, 2));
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
        return (v > 0 && v <= 100000.0f) ? v : def;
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
    FArchive->StreamWrite(kIndexEntry, xml->SaveToBytes());
    // Glyph outlines are written by the font manager; until a document holds any, an
    // existing "Fonts.dat" is kept as it was read.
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
        // A page whose stored XML could not be read keeps its entries untouched.
        const bool write =
            !page->LoadFailed() &&
            (page->Modified() || !FArchive->StreamExists(entry) || FUpgradeFromPreviousVersion);
        if (write) SavePageToArchive(i);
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
    if (page->LoadFailed()) return;
    auto xml = CreateXmlDocument("Page");
    xml->Root()->SetAttributeInteger("Index", k);
    page->SaveToXml(xml->Root());
    DoProgress(ptSave, k, count, (float(i) + 0.2f) / float(count));
    const QByteArray bytes = xml->SaveToBytes();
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
