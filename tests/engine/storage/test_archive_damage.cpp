// Damaged documents: a failed open leaves the open document as it was, what reads well of a
// damaged archive is kept, failed pages are shown as such, refuse changes and keep their stored
// bytes, and whatever the program saves it loads back.
#include "ArchiveTestUtil.h"
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace plakora;

// A shape that names an archive entry of its own, as image shapes do.
class TEntryShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TEntryShape)
public:
    void AddArchiveResourceNames(QStringList& Names) const override { Names << "TMP0000042.png"; }
};
DTP_IMPLEMENT_SHAPE_CLASS(TEntryShape)

namespace {

using testutil::Named;
using testutil::Save;

// The error of loading Bytes into D, empty when it loaded.
QString Load(TdtpDocument& d, const QByteArray& bytes)
{
    try {
        testutil::Load(d, bytes);
    } catch (const EDtpError& e) {
        return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
    }
    return {};
}

// The page's own XML, as a save writes it.
QByteArray PageXml(TdtpPage* page)
{
    page->LoadPageAsNeeded();
    auto xml = CreateXmlDocument("Page");
    page->SaveToXml(xml->Root());
    return xml->SaveToBytes();
}

// A card of three pages at 85 x 55 mm with a shape on each; Notes has its own margins.
QByteArray SourceDocument()
{
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(3);
    const char* names[] = {"Front", "Back", "Notes"};
    for (int i = 0; i < 3; ++i) {
        d.SetCurrentPageIndex(i);
        d.CurrentPage()->SetName(names[i]);
        d.ShapeAdd(Named(QStringLiteral("shape %1").arg(i + 1), float(3 + i)));
    }
    d.Pages(2)->SetMarginLeft(2);
    d.SetGuideColor(0x00FF00);
    d.SetCurrentPageIndex(0);
    return Save(d);
}

// The source with its entries changed by Edit.
QByteArray Edited(const QByteArray& source, const std::function<void(TsdStorage&)>& edit)
{
    TsdStorage s;
    QByteArray in = source;
    QBuffer ib(&in);
    ib.open(QIODevice::ReadOnly);
    s.LoadCopyFromStream(ib);
    edit(s);
    QByteArray out;
    QBuffer ob(&out);
    ob.open(QIODevice::WriteOnly);
    s.SaveToStream(ob);
    return out;
}

QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    if (at >= 0 && at < bytes.size()) bytes[at] = char(bytes[at] ^ 0x20);
    return bytes;
}

// The readable entries of a container, when it opens.
std::optional<std::map<QString, QByteArray>> Entries(const QByteArray& bytes)
{
    TsdStorage s;
    QByteArray in = bytes;
    QBuffer ib(&in);
    ib.open(QIODevice::ReadOnly);
    try {
        s.LoadCopyFromStream(ib);
    } catch (const EDtpError&) {
        return std::nullopt;
    }
    std::map<QString, QByteArray> out;
    for (int32_t i = 0; i < s.StreamCount(); ++i) {
        try {
            out[s.StreamNames(i)] = s.StreamRead(s.StreamNames(i));
        } catch (const EDtpError&) {
            // cut short by the end of the file: not readable, so not listed
        }
    }
    return out;
}

// The document that is open before each damaged file is tried.
struct TPrevious
{
    TdtpDocument Doc;
    QByteArray Saved;
    TPrevious()
    {
        Doc.ShapeAdd(Named("keep me", 7));
        Doc.CurrentPage()->SetName("Previous");
        Load(Doc, Save(Doc)); // now read from its own archive, as an opened file is
        Saved = Save(Doc);
    }
};

struct ArchiveDamage : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeClass(TEntryShape::StaticClass());
        SetShowMessageHandler([this](const QString& m) { messages << m; });
        source = SourceDocument();
        TdtpDocument d;
        ASSERT_TRUE(Load(d, source).isEmpty());
        for (int i = 0; i < d.PageCount(); ++i)
            sourcePages.push_back(PageXml(d.Pages(i)));
        sourceEntries = *Entries(source);
    }
    void TearDown() override { SetShowMessageHandler(nullptr); }

    // What every damaged file must give: a clear error with the previous document untouched,
    // or a document whose pages either match the source (where their entry is intact) or are
    // failed pages, and which saves and loads back with nothing lost. WantError set: the load
    // must fail with it; WantPages 0 or more: the load must succeed with that many pages and
    // exactly the failed pages WantFailed; otherwise either outcome holds.
    void Check(const QByteArray& damaged, const QString& wantError, int wantPages,
               const std::vector<int>& wantFailed)
    {
        messages.clear();
        TPrevious previous;
        const QString error = Load(previous.Doc, damaged);
        if (!wantError.isEmpty()) {
            EXPECT_TRUE(error.contains(wantError)) << "error: " << error.toStdString();
        } else if (wantPages >= 0) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        if (!error.isEmpty()) {
            // The document that was open is as it was, entries and all.
            ASSERT_EQ(previous.Doc.PageCount(), 1);
            EXPECT_EQ(previous.Doc.Pages(0)->Name(), "Previous");
            ASSERT_EQ(previous.Doc.ShapeCount(), 1);
            EXPECT_EQ(previous.Doc.Shapes(0)->Name(), "keep me");
            EXPECT_EQ(Save(previous.Doc), previous.Saved);
            return;
        }
        TdtpDocument& d = previous.Doc;
        if (wantPages >= 0) {
            EXPECT_EQ(d.PageCount(), wantPages);
        }
        const auto entries = Entries(damaged);
        ASSERT_TRUE(entries.has_value());
        std::vector<int> failed;
        for (int i = 0; i < d.PageCount(); ++i) {
            // Every page can be made current: a missing or damaged entry never escapes.
            EXPECT_NO_THROW(d.SetCurrentPageIndex(i));
            TdtpPage* page = d.Pages(i);
            const QString entry = TdtpDocument::PageEntryName(i + 1);
            const bool intact = entries->count(entry) && i < int(sourcePages.size()) &&
                                entries->at(entry) == sourceEntries.at(entry);
            if (page->LoadFailed()) {
                failed.push_back(i + 1);
                EXPECT_FALSE(intact) << "an intact page failed: " << i + 1;
                EXPECT_TRUE(messages.join("\n").contains(QStringLiteral("Page %1").arg(i + 1)))
                    << "the failure is reported";
            } else if (intact) {
                EXPECT_EQ(PageXml(page), sourcePages[size_t(i)]) << "page " << i + 1;
            }
            EXPECT_TRUE(IsUsablePageSize(page->PageWidth()) && IsUsablePageSize(page->PageHeight()))
                << "page " << i + 1 << " is " << page->PageWidth() << " x " << page->PageHeight();
        }
        if (wantPages >= 0) {
            EXPECT_EQ(failed, wantFailed);
        }

        // Saving loses nothing: every page comes back as it was, failed pages with the bytes
        // they were read from.
        const QByteArray again = Save(d);
        TdtpDocument e;
        ASSERT_TRUE(Load(e, again).isEmpty()) << "our own file must open";
        ASSERT_EQ(e.PageCount(), d.PageCount());
        for (int i = 0; i < d.PageCount(); ++i) {
            e.Pages(i)->LoadPageAsNeeded();
            // A page whose entry the file's end cut away had no bytes to keep; the entry keeps
            // what was there, so it may come back failed or, when nothing was, empty.
            if (d.Pages(i)->LoadFailed() && d.Pages(i)->StoredXml().isEmpty()) continue;
            EXPECT_EQ(e.Pages(i)->LoadFailed(), d.Pages(i)->LoadFailed()) << "page " << i + 1;
            if (d.Pages(i)->LoadFailed()) {
                const QString entry = TdtpDocument::PageEntryName(i + 1);
                const QByteArray stored = e.Archive()->StreamExists(entry)
                                              ? e.Archive()->StreamRead(entry)
                                              : QByteArray();
                EXPECT_EQ(stored, d.Pages(i)->StoredXml()) << "page " << i + 1;
            } else {
                EXPECT_EQ(PageXml(e.Pages(i)), PageXml(d.Pages(i))) << "page " << i + 1;
            }
        }
    }

    QByteArray source;
    std::vector<QByteArray> sourcePages;
    std::map<QString, QByteArray> sourceEntries;
    QStringList messages;
};

} // namespace

TEST_F(ArchiveDamage, EveryDamagedFileGivesAnErrorOrAFailedPageAndLosesNothing)
{
    const QString page2 = TdtpDocument::PageEntryName(2);
    auto setEntry = [](const QString& name, const QByteArray& bytes) {
        return [=](TsdStorage& s) { s.StreamWrite(name, bytes); };
    };
    const QByteArray page2Xml = sourceEntries.at(page2);
    QByteArray nanWidth = page2Xml;
    nanWidth.replace("<DocWidth>85</DocWidth>", "<DocWidth>nan</DocWidth>");
    QByteArray hugeHeight = page2Xml;
    hugeHeight.replace("<DocHeight>55</DocHeight>", "<DocHeight>1e30</DocHeight>");
    ASSERT_NE(nanWidth, page2Xml);
    ASSERT_NE(hugeHeight, page2Xml);
    const qsizetype shapeOfPage2 = source.indexOf("shape 2");
    // Where the last page's XML lies in the file: a cut there keeps the first two pages.
    const QByteArray page3Xml = sourceEntries.at(TdtpDocument::PageEntryName(3));
    const qsizetype lastPageAt = source.indexOf(page3Xml);
    ASSERT_GT(lastPageAt, 0);
    ASSERT_GT(lastPageAt, source.indexOf(sourceEntries.at("Index.xml")));
    ASSERT_GT(lastPageAt, source.indexOf(page2Xml));
    const qsizetype lastPageCut = lastPageAt + page3Xml.size() / 2;

    const struct
    {
        const char* name;
        QByteArray file;
        const char* error; // a load that must fail, with this in its message
        int pages;         // pages of a load that must succeed (-1: either outcome)
        std::vector<int> failed;
    } cases[] = {
        {"cut in half", source.left(source.size() / 2), nullptr, -1, {}},
        {"cut by one byte", source.left(source.size() - 1), nullptr, -1, {}},
        {"cut through the last page", source.left(lastPageCut), nullptr, 3, {3}},
        {"cut before the last page", source.left(lastPageAt), nullptr, 3, {3}},
        {"cut inside the index", source.left(20), "damaged", -1, {}},
        {"empty file", QByteArray(), "storage", -1, {}},
        {"not a container", QByteArray("garbage that is no document"), "storage", -1, {}},
        {"no Index.xml",
         Edited(source, [](TsdStorage& s) { s.StreamDelete("Index.xml"); }),
         "not found",
         -1,
         {}},
        {"empty Index.xml",
         Edited(source, setEntry("Index.xml", {})),
         "No index found in archive",
         -1,
         {}},
        {"page entry 9999",
         Edited(source, setEntry("Page9999.xml", "<Page/>")),
         "Invalid page count",
         -1,
         {}},
        {"gap in the page entries",
         Edited(source, [&](TsdStorage& s) { s.StreamDelete(page2); }),
         nullptr,
         3,
         {2}},
        {"stray old page entry",
         Edited(source, setEntry("Page0004-old.xml", page2Xml)),
         nullptr,
         4,
         {4}},
        {"damaged page XML",
         Edited(source, setEntry(page2, page2Xml.left(page2Xml.size() / 2))),
         nullptr,
         3,
         {2}},
        {"page XML flipped", Flipped(source, shapeOfPage2 - 30), nullptr, -1, {}},
        {"NaN page width", Edited(source, setEntry(page2, nanWidth)), nullptr, 3, {}},
        {"huge page height", Edited(source, setEntry(page2, hugeHeight)), nullptr, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c.file, c.error ? QString::fromLatin1(c.error) : QString(), c.pages, c.failed);
    }
    // A sweep of single flipped bytes over the whole file, as a hostile user would try.
    for (qsizetype at = 3; at < source.size(); at += source.size() / 61) {
        SCOPED_TRACE("byte " + std::to_string(at) + " flipped");
        Check(Flipped(source, at), {}, -1, {});
    }
}

TEST_F(ArchiveDamage, UnusablePageSizesFallBackToTheDefaultAndAreReported)
{
    const QString page2 = TdtpDocument::PageEntryName(2);
    const QString page3 = TdtpDocument::PageEntryName(3);
    const QByteArray notes = sourceEntries.at(page3); // an own page: PageWidth, PageHeight
    const struct
    {
        const char* name;
        QString entry;
        QByteArray from, to;
        float width, height; // what the page must read
    } cases[] = {
        {"NaN", page2, "<DocWidth>85</DocWidth>", "<DocWidth>nan</DocWidth>", 85, 55},
        {"infinite", page2, "<DocHeight>55</DocHeight>", "<DocHeight>inf</DocHeight>", 85, 55},
        {"negative", page3, "<PageWidth>85</PageWidth>", "<PageWidth>-85</PageWidth>", 85, 55},
        {"tiny", page3, "<PageHeight>55</PageHeight>", "<PageHeight>0.0001</PageHeight>", 85, 55},
        {"huge", page3, "<PageWidth>85</PageWidth>", "<PageWidth>1e30</PageWidth>", 85, 55},
        {"missing", page2, "<DocWidth>85</DocWidth>", "", 85, 55},
        {"usable", page3, "<PageWidth>85</PageWidth>", "<PageWidth>90</PageWidth>", 90, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray xml = sourceEntries.at(c.entry);
        ASSERT_TRUE(xml.contains(c.from));
        xml.replace(c.from, c.to);
        TdtpDocument d;
        messages.clear();
        ASSERT_TRUE(
            Load(d, Edited(source, [&](TsdStorage& s) { s.StreamWrite(c.entry, xml); })).isEmpty());
        TdtpPage* page = d.Pages(c.entry == page2 ? 1 : 2);
        page->LoadPageAsNeeded();
        EXPECT_FALSE(page->LoadFailed());
        EXPECT_EQ(page->PageWidth(), c.width);
        EXPECT_EQ(page->PageHeight(), c.height);
        const bool repaired = c.width != 90;
        EXPECT_EQ(messages.join("\n").contains("unusable size"), repaired)
            << messages.join("\n").toStdString();
        // The page stays printable.
        const QImage image = page->RenderToImage(50);
        EXPECT_EQ(image.width(), int(std::lround(c.width / 25.4 * 50)));
    }
}

TEST_F(ArchiveDamage, ADamagedIndexKeepsWhatCanBeReadAndTheCardSize)
{
    const QByteArray index = sourceEntries.at("Index.xml");
    ASSERT_TRUE(index.contains("<DefaultPageWidth>85</DefaultPageWidth>"));
    QByteArray flippedTag = index;
    flippedTag.replace("</DefaultPageWidth>", "</DefaultPageWidtH>");
    QByteArray flippedSize = index;
    flippedSize.replace("<DefaultPageHeight>55</", "<DefaultPageHeight>nan</");
    const struct
    {
        const char* name;
        QByteArray index;
        bool reported;
        bool guideColourKept; // GuideColor lies after the damage
    } cases[] = {
        {"cut after the page size", index.left(index.indexOf("<DefaultMarginLeft>")), true, false},
        {"cut in the page size", index.left(index.indexOf("<DefaultPageWidth>") + 20), true, false},
        {"end tag flipped", flippedTag, true, true},
        {"no XML at all", QByteArray("\x01\x02 not xml at all"), true, false},
        {"page size not a number", flippedSize, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpDocument d;
        messages.clear();
        ASSERT_TRUE(
            Load(d, Edited(source, [&](TsdStorage& s) { s.StreamWrite("Index.xml", c.index); }))
                .isEmpty());
        EXPECT_EQ(d.PageCount(), 3);
        EXPECT_EQ(messages.isEmpty(), !c.reported) << messages.join("\n").toStdString();
        // The card's size survives: from the settings that were read, or else from its first
        // page; never the built-in A4.
        EXPECT_EQ(d.DefaultPageWidth(), 85.0f);
        EXPECT_EQ(d.DefaultPageHeight(), 55.0f);
        EXPECT_EQ(d.GuideColor() == 0x00FF00u, c.guideColourKept);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(PageXml(d.Pages(i)), sourcePages[size_t(i)]);
        // A new page has the card's size too.
        d.PageAdd(nullptr);
        EXPECT_EQ(d.Pages(3)->PageWidth(), 85.0f);
    }
}

TEST_F(ArchiveDamage, AFailedPageIsShownAsSuchAndRefusesChanges)
{
    const QString page2 = TdtpDocument::PageEntryName(2);
    const QByteArray broken = sourceEntries.at(page2).left(200);
    TdtpDocument d;
    ASSERT_TRUE(
        Load(d, Edited(source, [&](TsdStorage& s) { s.StreamWrite(page2, broken); })).isEmpty());
    d.AddToSelection(d.Shapes(0));
    const QString clip = d.SelectionToXml();
    d.ClearSelection();
    ASSERT_FALSE(clip.isEmpty());
    d.SetCurrentPageIndex(1);
    TdtpPage* page = d.CurrentPage();
    ASSERT_TRUE(page->LoadFailed());
    EXPECT_EQ(page->StoredXml(), broken);

    // Painted unlike an empty page of the same size.
    TdtpDocument empty;
    empty.SetDefaultPageWidth(85);
    empty.SetDefaultPageHeight(55);
    empty.CurrentPage()->SetPageWidth(85);
    empty.CurrentPage()->SetPageHeight(55);
    const QImage shown = page->RenderToImage(100), blank = empty.CurrentPage()->RenderToImage(100);
    ASSERT_EQ(shown.size(), blank.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != blank.pixel(x, y);
    EXPECT_GT(differing, shown.width() * shown.height() / 20) << "a failed page looks empty";

    // Every change is refused, so that nothing is made that a save would not keep.
    const std::function<void()> edits[] = {
        [&] { d.ShapeAdd(Named("new", 1)); },
        [&] { d.ShapeInsert(0, Named("new", 1)); },
        [&] { d.PasteFromXml(clip); },
        [&] { page->SetMarginLeft(3); },
        [&] { page->SetPageColor(0x123456); },
        [&] { page->SetIsDefaultPage(false); },
        [&] { d.PageCopy(1, 2); },
    };
    int refused = 0;
    for (const auto& edit : edits) {
        try {
            edit();
        } catch (const EDtpError& e) {
            refused += e.Message() == "Page 2 could not be read and cannot be changed";
        }
    }
    EXPECT_EQ(refused, int(std::size(edits)));
    EXPECT_EQ(page->GetShapeCount(), 0);
    EXPECT_EQ(d.PageCount(), 3);

    // Moved to the front, it still saves its stored bytes, now as the first page.
    d.PageMove(1, 0);
    TdtpDocument e;
    ASSERT_TRUE(Load(e, Save(d)).isEmpty());
    EXPECT_EQ(e.Archive()->StreamRead(TdtpDocument::PageEntryName(1)), broken);
    EXPECT_TRUE(e.Pages(0)->LoadFailed());
    EXPECT_EQ(PageXml(e.Pages(1)), sourcePages[0]);
    EXPECT_EQ(PageXml(e.Pages(2)), sourcePages[2]);
}

TEST_F(ArchiveDamage, AFailedPageKeepsTheEntriesItsShapesName)
{
    // The page's shape names an entry and reads well; the page fails after it (here its host
    // refuses the page's own additions).
    TdtpDocument d;
    d.ShapeAdd(std::make_unique<TEntryShape>());
    d.Archive()->StreamWrite("TMP0000042.png", "picture bytes");
    const QByteArray bytes = Save(d);
    TdtpDocument e;
    int shapesRead = 0;
    e.OnShapeLoadAdditionalInfo = [&](TdtpDocument*, TdtpShape* shape, TXmlNode*) {
        if (!dynamic_cast<TdtpPage*>(shape)) {
            ++shapesRead;
            return;
        }
        throw EDtpError("the host cannot read its part of the page");
    };
    ASSERT_TRUE(Load(e, bytes).isEmpty());
    EXPECT_EQ(shapesRead, 1);
    ASSERT_TRUE(e.CurrentPage()->LoadFailed());
    EXPECT_EQ(e.ShapeCount(), 0);
    EXPECT_EQ(e.Archive()->StreamRead("TMP0000042.png"), "picture bytes");
    TdtpDocument f;
    ASSERT_TRUE(Load(f, Save(e)).isEmpty());
    EXPECT_EQ(f.Archive()->StreamRead("TMP0000042.png"), "picture bytes");
}

TEST_F(ArchiveDamage, AFailedOpenOfAFileKeepsTheOpenDocumentAndItsFile)
{
    // On files too, and with the archive worked on directly: the file that was open stays
    // bound to the document and untouched.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString open = dir.filePath("open.pkd"), bad = dir.filePath("bad.pkd");
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "working on the file" : "reading the file");
        {
            QFile f(open);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(source);
            QFile g(bad);
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write(source.left(20)); // cut inside the index
        }
        TdtpDocument d;
        d.SetArchiveDirect(direct);
        d.LoadFromFile(open);
        d.SetCurrentPageIndex(1);
        EXPECT_THROW(d.LoadFromFile(bad), EDtpError);
        EXPECT_EQ(d.PageCount(), 3);
        EXPECT_EQ(d.CurrentPageIndex(), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(PageXml(d.Pages(i)), sourcePages[size_t(i)]);
        // Saving over the file that was open keeps every page.
        d.SaveToFile(open);
        TdtpDocument e;
        e.LoadFromFile(open);
        ASSERT_EQ(e.PageCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(PageXml(e.Pages(i)), sourcePages[size_t(i)]);
    }
}

TEST_F(ArchiveDamage, APageOfAHundredThousandShapesRoundTrips)
{
    // Whatever the program saves it loads back: the page's XML (130 MB, 11 million nodes) is
    // far beyond a fixed node cap; the reader's cap grows with the input.
    constexpr int N = 100000;
    TdtpDocument d;
    d.DisableUndo();
    for (int i = 0; i < N; ++i)
        d.ShapeAdd(Named(QStringLiteral("s%1").arg(i), float(i % 80)));
    d.EnableUndo();
    TdtpDocument e;
    ASSERT_TRUE(Load(e, Save(d)).isEmpty());
    EXPECT_FALSE(e.CurrentPage()->LoadFailed()) << messages.join("\n").toStdString();
    ASSERT_EQ(e.ShapeCount(), N);
    for (const int i : {0, 1, N / 2, N - 1}) {
        EXPECT_EQ(e.Shapes(i)->Name(), QStringLiteral("s%1").arg(i));
        EXPECT_EQ(e.Shapes(i)->DocLeft(), float(i % 80));
    }
}

// A page of more shapes than a page may hold is refused by their count before one is built:
// it fails with a message naming the limit, holds no shape, and a save keeps its stored bytes.
// A page of a few shapes of the same kind loads.
TEST_F(ArchiveDamage, APageOfMoreShapesThanTheCapIsRefusedByTheirCount)
{
    const QString page2 = TdtpDocument::PageEntryName(2);
    const QByteArray xml = sourceEntries.at(page2);
    const qsizetype end = xml.lastIndexOf("</");
    ASSERT_GT(end, 0);
    const QByteArray shape = "<Shape><ClassName>TdtpShape</ClassName></Shape>";
    for (const int32_t count : {MaxPageShapes + 1, 3}) {
        SCOPED_TRACE(count);
        QByteArray crowded = xml;
        crowded.insert(end, shape.repeated(count));
        TdtpDocument d;
        messages.clear();
        ASSERT_TRUE(Load(d, Edited(source, [&](TsdStorage& s) { s.StreamWrite(page2, crowded); }))
                        .isEmpty());
        TdtpPage* page = d.Pages(1);
        const int32_t before = page->ShapeCount();
        page->LoadPageAsNeeded();
        if (count > MaxPageShapes) {
            EXPECT_TRUE(page->LoadFailed());
            EXPECT_EQ(page->ShapeCount(), before);
            EXPECT_TRUE(messages.join("\n").contains(QString::number(MaxPageShapes)))
                << messages.join("\n").toStdString();
            EXPECT_EQ(page->StoredXml(), crowded);
        } else {
            EXPECT_FALSE(page->LoadFailed());
            EXPECT_EQ(page->ShapeCount(), 1 + count);
        }
    }
}
