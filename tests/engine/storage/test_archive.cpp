// The document archive: settings, lazy pages, page entry numbering, damaged archives.
#include "ArchiveTestUtil.h"
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/dtpCodec.h"
#include "engine/storage/dtpXmlBitmap.h"
#include "engine/storage/sdStorage.h"

#include "platform/imageio/ImageIO.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace plakora;

namespace {

using testutil::Load;
using testutil::Named;
using testutil::Save;

// A two-page document with a shape on each page and some own settings.
void Fill(TdtpDocument& d)
{
    // Page size, guide colour and step angle are set to own values so that the tests can tell a
    // restored setting from one that fell back to its default.
    d.SetDefaultPageWidth(94);
    d.SetDefaultPageHeight(54);
    d.SetPageCount(2);
    d.Pages(0)->SetName("Front");
    d.Pages(1)->SetName("Back");
    // A shape goes to the current page, so the index moves to 1 before "address" is added and back
    // to 0 afterwards. The tests rely on that last step: the saved document opens on "Front" and
    // leaves "Back" unread.
    d.ShapeAdd(Named("logo", 3));
    d.SetCurrentPageIndex(1);
    d.ShapeAdd(Named("address", 7));
    // A margin of its own turns the second page into one that no longer follows the defaults. The
    // round trip checks this through IsDefaultPage, and the value 0 shows that a zero is stored
    // rather than taken as absent.
    d.Pages(1)->SetMarginLeft(0);
    d.SetCurrentPageIndex(0);
    d.SetGuideColor(0x00FF00);
    d.SetStepAngle(15);
}

// Shared set-up of the tests here. Messages of the engine are collected instead of shown, so a
// test can count them and read their text.
struct Archive : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        SetShowMessageHandler([this](const QString& m) { messages << m; });
    }
    // The handler holds a pointer to this fixture, which is destroyed after each test. It has to
    // be removed here, or a later message would write into a dead object.
    void TearDown() override { SetShowMessageHandler(nullptr); }
    QStringList messages;
};

} // namespace

// Compares whole files byte by byte at three stages: fresh, partly loaded and fully loaded. A save
// must therefore write nothing that varies from run to run.
TEST_F(Archive, RoundTripIsByteExactAndPagesLoadLazily)
{
    TdtpDocument d;
    Fill(d);
    const QByteArray first = Save(d);

    TdtpDocument e;
    Load(e, first);
    EXPECT_EQ(e.PageCount(), 2);
    EXPECT_EQ(e.CurrentPageIndex(), 0);
    EXPECT_TRUE(e.Pages(0)->IsLoaded());
    EXPECT_FALSE(e.Pages(1)->IsLoaded()) << "only the current page is read at load";
    EXPECT_FALSE(e.Modified());
    EXPECT_EQ(e.UndoCount(), 0);
    EXPECT_EQ(e.DefaultPageWidth(), 94.0f);
    EXPECT_EQ(e.GuideColor(), 0x00FF00u);
    EXPECT_EQ(e.StepAngle(), 15.0f);
    EXPECT_EQ(e.Pages(0)->Name(), "Front");
    ASSERT_EQ(e.ShapeCount(), 1);
    EXPECT_EQ(e.Shapes(0)->Name(), "logo");

    // Saving an unchanged, partly loaded document gives the same bytes.
    EXPECT_EQ(Save(e), first);

    // Making the second page current is what triggers its read from the archive. Up to here it was
    // known only as an entry.
    e.SetCurrentPageIndex(1);
    EXPECT_EQ(e.Pages(1)->Name(), "Back");
    EXPECT_FALSE(e.Pages(1)->IsDefaultPage());
    EXPECT_EQ(e.Pages(1)->MarginLeft(), 0.0f);
    ASSERT_EQ(e.ShapeCount(), 1);
    EXPECT_EQ(e.Shapes(0)->Name(), "address");
    EXPECT_EQ(e.Shapes(0)->DocLeft(), 7.0f);
    EXPECT_EQ(e.UndoCount(), 0) << "a lazy page load records no undo";
    // Both pages are loaded now, so equal bytes also show that reading a page does not count as
    // changing it.
    EXPECT_EQ(Save(e), first);
}

TEST_F(Archive, ProgressAndOnlyModifiedPagesAreRewritten)
{
    TdtpDocument d;
    Fill(d);
    const QByteArray bytes = Save(d);
    TdtpDocument e;
    std::vector<std::tuple<int, int, int, float>> progress;
    // Set before the load so that the first report is caught too. The enum is stored as an int to
    // fit the tuple that is compared below.
    e.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int c, int n, float p) {
        progress.emplace_back(int(t), c, n, p);
    };
    Load(e, bytes);
    // Each page is reported before its turn with the fraction (page - 1) / count, here 0/2 and
    // 1/2, and a closing call gives 1.0. Page 2 is counted although its content is not read yet.
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, int, float>>{
                            {ptLoad, 1, 2, 0.0f}, {ptLoad, 2, 2, 0.5f}, {ptLoad, 2, 2, 1.0f}}));
    progress.clear();
    Save(e);
    // Only the closing call is left, because a save reports the pages it rewrites and there are
    // none.
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, int, float>>{{ptSave, 2, 2, 1.0f}}))
        << "nothing is rewritten in an unchanged document";

    // Change page 2 only: its entry is rewritten, page 1 keeps its stored bytes.
    const QByteArray page1 = e.Archive()->StreamRead(TdtpDocument::PageEntryName(1));
    // The page must be read before its shape can be renamed; Shapes(0) refers to the current page,
    // so this is "address".
    e.SetCurrentPageIndex(1);
    e.Shapes(0)->SetName("changed");
    progress.clear();
    Save(e);
    // The count shows that work was done, and the first report must already name page 2: the
    // unchanged page 1 is skipped, not rewritten with equal content.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(std::get<1>(progress[0]), 2);
    EXPECT_EQ(e.Archive()->StreamRead(TdtpDocument::PageEntryName(1)), page1);
    EXPECT_TRUE(e.Archive()->StreamRead(TdtpDocument::PageEntryName(2)).contains("changed"));
}

TEST_F(Archive, SettingsDefaultsAtReadDifferFromANewDocument)
{
    TdtpDocument d;
    d.Clear();
    // An index without a single setting makes every value checked below come from the reader's
    // fallback. These are fixed by the format and must not follow the defaults of a new document,
    // or old files would open differently.
    d.Archive()->StreamWrite("Index.xml", "<?xml version=\"1.0\"?><Document></Document>");
    d.Archive()->StreamWrite("Page0001.xml", "<Page Index=\"1\"></Page>");
    d.LoadFromArchive();
    EXPECT_FALSE(d.ShowMargins());
    EXPECT_EQ(d.HandleColor(), 0u);
    EXPECT_EQ(d.Quality(), 0);
    EXPECT_EQ(d.DefaultPageWidth(), 210.0f);
    EXPECT_TRUE(d.StoreThumbnails());
    EXPECT_EQ(d.DocumentCreatedWithVersion(), "2.91");
    // The index names no page count; it follows from the page entries in the archive, here just
    // one.
    EXPECT_EQ(d.PageCount(), 1);
}

// Entry numbers start at 1 and page indexes at 0. From 1 Front, 2 Back, 3 Third, an insert at
// index 0 gives 2 Front, 3 Back, 4 Third with 1 free. Deleting index 2 removes Back and moves
// Third down to entry 3.
TEST_F(Archive, PageEntriesMoveWithInsertAndDelete)
{
    TdtpDocument d;
    Fill(d); // Front, Back
    d.PageAdd(nullptr);
    d.Pages(2)->SetName("Third");
    const QByteArray bytes = Save(d);
    // Reads the name from the stored XML and not through the page object, so the check sees where
    // the entries lie without loading any page.
    auto entryName = [](TdtpDocument& doc, int k) {
        auto xml = CreateXmlDocument("Page");
        xml->LoadFromBytes(doc.Archive()->StreamRead(TdtpDocument::PageEntryName(k)));
        return xml->Root()->ReadString("Name");
    };

    TdtpDocument e;
    Load(e, bytes);
    e.PageInsert(0, nullptr);
    // The inserted page has no stored content yet, so its number must stay free. A leftover entry
    // here would be read as the new page's content.
    EXPECT_FALSE(e.Archive()->StreamExists(TdtpDocument::PageEntryName(1)));
    EXPECT_EQ(entryName(e, 2), "Front");
    EXPECT_EQ(entryName(e, 4), "Third");
    e.PageDelete(2); // Back
    EXPECT_EQ(entryName(e, 2), "Front");
    EXPECT_EQ(entryName(e, 3), "Third");
    // The last number must be freed after the shift, since a stale entry would come back as an
    // extra page at the next load.
    EXPECT_FALSE(e.Archive()->StreamExists(TdtpDocument::PageEntryName(4)));
    // The new page is written at the next save; the others come back from their entries.
    const QByteArray again = Save(e);
    TdtpDocument f;
    Load(f, again);
    ASSERT_EQ(f.PageCount(), 3);
    // The load reads only the current page, so the others are read here before their names are
    // compared.
    for (int i = 0; i < 3; ++i)
        f.Pages(i)->LoadPageAsNeeded();
    EXPECT_EQ(f.Pages(0)->Name(), "Page 1") << "the inserted page had no name";
    EXPECT_EQ(f.Pages(1)->Name(), "Front");
    EXPECT_EQ(f.Pages(2)->Name(), "Third");
}

TEST_F(Archive, DamagedArchives)
{
    struct Case
    {
        // A null pointer means that the entry is absent, an empty string that it exists without
        // content. The two must give different messages.
        const char* index;
        const char* page1;
        const char* error;
    } cases[] = {
        {nullptr, "<Page/>", "not found"},
        {"", "<Page/>", "No index found in archive"},
    };
    for (const auto& c : cases) {
        TdtpDocument d;
        d.Archive()->Clear();
        if (c.index) d.Archive()->StreamWrite("Index.xml", QByteArray(c.index));
        d.Archive()->StreamWrite("Page0001.xml", QByteArray(c.page1));
        // Written out instead of using EXPECT_THROW because the message text is checked too. FAIL
        // covers the case where nothing is raised and ends the test.
        try {
            d.LoadFromArchive();
            FAIL() << "no error for " << (c.index ? c.index : "<missing>");
        } catch (const EDtpError& e) {
            EXPECT_TRUE(e.Message().contains(c.error)) << e.Message().toStdString();
        }
        EXPECT_FALSE(d.IsLoading()) << "the loading state is released after a failure";
    }
    TdtpDocument d;
    d.Archive()->StreamWrite("Index.xml", "<Document/>");
    // The page count is derived from the entry name, so this one tiny entry claims 9999 pages. It
    // must be refused before that many pages are made.
    d.Archive()->StreamWrite("Page9999.xml", "<Page/>");
    EXPECT_THROW(d.LoadFromArchive(), EDtpError) << "an absurd page count is refused";
}

TEST_F(Archive, AnUnreadablePageIsKeptAsStoredAndAThumbnailNeverBlocksLoading)
{
    TdtpDocument d;
    Fill(d);
    // The bytes are not needed here; the save fills the document's own archive, whose entries are
    // then overwritten one by one.
    Save(d);
    // Cut off inside an element, so the XML cannot be parsed to its end.
    const QByteArray badPage = "<Page Index=\"2\"><Shape><Name>broken";
    d.Archive()->StreamWrite(TdtpDocument::PageEntryName(2), badPage);
    d.Archive()->StreamWrite(TdtpDocument::ThumbEntryName(1), QByteArray("BM not a bitmap"));
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // Saves the archive itself and not the document, so the planted entries reach the bytes
        // exactly as written.
        d.Archive()->SaveToStream(buf);
    }
    TdtpDocument e;
    Load(e, bytes);
    EXPECT_EQ(e.PageCount(), 2);
    // A thumbnail that cannot be decoded counts as having none. It raises nothing and does not
    // affect the page it belongs to.
    EXPECT_TRUE(e.Pages(0)->StoredThumbnail().isNull());
    e.SetCurrentPageIndex(1);
    // The failure does not escape from the page change. It is kept as a state of the page and
    // reported once through the message handler, with the page number counted from 1.
    EXPECT_TRUE(e.Pages(1)->LoadFailed());
    EXPECT_EQ(e.ShapeCount(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Page 2")) << messages[0].toStdString();
    // The failed page takes no shapes, and saving never overwrites the stored page.
    EXPECT_THROW(e.ShapeAdd(Named("new", 1)), EDtpError);
    Save(e);
    EXPECT_EQ(e.Archive()->StreamRead(TdtpDocument::PageEntryName(2)), badPage);
}

TEST_F(Archive, ThumbnailsTravelWhenStored)
{
    TdtpDocument d;
    QImage thumb(8, 6, QImage::Format_RGB888);
    thumb.fill(QColor(10, 200, 30));
    // A picture given to the page counts as current until the page changes.
    d.CurrentPage()->SetThumbnail(thumb);
    const QByteArray bytes = Save(d);
    TdtpDocument e;
    Load(e, bytes);
    const QImage& back = e.Pages(0)->StoredThumbnail();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), thumb.size());
    // The exact colour can be compared because the thumbnail is stored without loss.
    EXPECT_EQ(back.pixelColor(3, 3), QColor(10, 200, 30));

    TdtpDocument f;
    // Storing is on by default, as the first half of this test relies on. With it off, even a page
    // that already has a stored picture must not get an entry.
    f.SetStoreThumbnails(false);
    f.CurrentPage()->SetStoredThumbnail(thumb);
    Save(f);
    EXPECT_FALSE(f.Archive()->StreamExists(TdtpDocument::ThumbEntryName(1)));
}

// Every saved page carries a thumbnail that shows the page as it is: new pages get one, and a
// page changed since loading does not keep its old picture.
TEST_F(Archive, SavedThumbnailsShowThePagesAsTheyAre)
{
    // Both helpers convert to the same format, because QImage treats pictures of different formats
    // as unequal even when their colours match.
    auto storedThumb = [](TdtpDocument& d, int32_t k) {
        return QImage::fromData(d.Archive()->StreamRead(TdtpDocument::ThumbEntryName(k)), "BMP")
            .convertToFormat(QImage::Format_RGB888);
    };
    auto freshThumb = [](TdtpPage* p) {
        // Marking the picture as outdated forces a new rendering. Without this the comparison
        // could be between the stored picture and itself.
        p->SetIsThumbnailModified(true);
        return p->Thumbnail().convertToFormat(QImage::Format_RGB888);
    };
    TdtpDocument d;
    Fill(d);
    d.Pages(1)->SetPageColor(0x0000FF);
    const QByteArray bytes = Save(d);
    for (int32_t k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const QImage saved = storedThumb(d, k);
        ASSERT_FALSE(saved.isNull()) << "a new page is saved with its thumbnail";
        EXPECT_EQ(saved.size(), QSize(d.ThumbnailWidth(), d.ThumbnailHeight()));
        // The entry number k counts from 1, the page index from 0.
        EXPECT_EQ(saved, freshThumb(d.Pages(k - 1)));
    }
    EXPECT_NE(storedThumb(d, 1), storedThumb(d, 2)) << "the pages differ in colour";

    TdtpDocument e;
    Load(e, bytes);
    // Taken before the save, which replaces the entry.
    const QImage old = storedThumb(e, 2);
    // The second page has not been made current since the load, so this also covers a change to a
    // page that was not read at opening.
    e.Pages(1)->SetPageColor(0x00FF00);
    Save(e);
    const QImage saved = storedThumb(e, 2);
    EXPECT_NE(saved, old) << "the changed page does not keep its old picture";
    EXPECT_EQ(saved, freshThumb(e.Pages(1)));
    // The unchanged page keeps its stored picture.
    EXPECT_EQ(storedThumb(e, 1), storedThumb(d, 1));
}

// The default background picture of the pages lives in "Index.xml": the older bitmap form and
// the resource form are read, and a save writes it back so that nothing is lost or orphaned.
TEST_F(Archive, DefaultBackgroundImageSurvivesASave)
{
    // 7 x 5 gives the 35 pixels used below. The sides differ so that swapped dimensions would be
    // noticed.
    TBitmap32 picture(7, 5);
    // Gives each pixel its own colour, so a shifted or reordered row shows. The largest value, 34
    // * 0x030507 = 0x66AAEE, carries into no neighbouring byte, and the alpha stays 0xFF.
    for (int i = 0; i < 35; ++i)
        picture.Bits()[i] = 0xFF000000u | TColor32(i * 0x030507);
    // The access object lives until the comparison is done, and the bitmap is used only within
    // that time. The size is tested first, so that std::equal never runs past the end of a smaller
    // bitmap.
    auto samePicture = [&](TdtpDocument& d) {
        TdtpBitmapResource* r = d.DefaultBackgroundImage();
        TResourceAccess a(*r);
        const TBitmap32* b = r->Bitmap();
        return b && b->Width() == 7 && b->Height() == 5 &&
               std::equal(b->Bits(), b->Bits() + 35, picture.Bits());
    };

    // An older document: the bitmap split into planes under "DefaultBgrImage".
    TdtpDocument d;
    // Called for its effect on the archive, which then holds an "Index.xml" that can be extended
    // by hand.
    Save(d);
    auto index = CreateXmlDocument("Document");
    index->LoadFromBytes(d.Archive()->StreamRead("Index.xml"));
    QByteArray bmp = EncodeBmp(picture, 32);
    // Source and target are the same buffer: the planes are split in place.
    SplitPlanes(reinterpret_cast<const uint8_t*>(bmp.constData()),
                reinterpret_cast<uint8_t*>(bmp.data()), bmp.size(), 4);
    WriteXmlStream(index->Root(), "DefaultBgrImage", bmp);
    d.Archive()->StreamWrite("Index.xml", index->SaveToBytes());
    // The archive is saved directly, since the document object itself knows nothing of the picture
    // that was written into its index.
    QByteArray older;
    {
        QBuffer buf(&older);
        buf.open(QIODevice::WriteOnly);
        d.Archive()->SaveToStream(buf);
    }
    TdtpDocument e;
    Load(e, older);
    EXPECT_TRUE(samePicture(e));
    // Reading the older form must not mark the document as changed, although a save may write the
    // picture in another form.
    EXPECT_FALSE(e.Modified());
    TdtpDocument f;
    Load(f, Save(e));
    EXPECT_TRUE(samePicture(f)) << "re-saving keeps the picture";

    // The resource form with the bytes in an archive entry keeps its entry.
    TdtpDocument g;
    // The storage kind is chosen before the picture is given, so that its bytes go to an archive
    // entry.
    g.DefaultBackgroundImage()->SetStorage(rsArchive);
    g.DefaultBackgroundImage()->LoadFromBitmap(&picture, ".png");
    EXPECT_TRUE(g.Modified());
    TdtpDocument h;
    Load(h, Save(g));
    const QString entry = h.DefaultBackgroundImage()->ArchiveName();
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_TRUE(h.Archive()->StreamExists(entry));
    EXPECT_TRUE(samePicture(h));
    // The change makes the index be written again, and the new index must still name the picture's
    // entry.
    h.SetStepAngle(5); // a changed setting, the picture untouched
    TdtpDocument i;
    Load(i, Save(h));
    EXPECT_TRUE(samePicture(i));
    EXPECT_EQ(i.DefaultBackgroundImage()->ArchiveName(), entry);
    EXPECT_TRUE(i.Archive()->StreamExists(entry));

    // No picture: no element.
    TdtpDocument none;
    Save(none);
    EXPECT_FALSE(none.Archive()->StreamRead("Index.xml").contains("DefaultBgrImage"));
}

// Reading a page shows the application-start cursor until the page is read.
TEST_F(Archive, LoadingAPageShowsTheAppStartCursor)
{
    // Records only the cursor changes; the other view calls are accepted and ignored.
    struct TCursorView : TdtpDocumentView
    {
        std::vector<int32_t> Cursors;
        void RepaintView() override {}
        void InvalidateShapeArea(TdtpShape*) override {}
        void UpdateScrollBounds() override {}
        void SetViewCursor(int32_t c) override { Cursors.push_back(c); }
    } view;
    TdtpDocument d;
    Fill(d);
    const QByteArray bytes = Save(d);
    TdtpDocument e;
    Load(e, bytes);
    // Attached after the load, so the cursor changes of reading the first page are not in the
    // list.
    e.SetView(&view);
    e.SetCursor(-2);
    e.SetCurrentPageIndex(1);
    // The list starts with the application-start cursor, so SetCursor(-2) itself reached the view
    // with no call. The -2 that follows is the document's own cursor put back after the read.
    EXPECT_EQ(view.Cursors, (std::vector<int32_t>{EngineCursors::crAppStart, -2}));
    view.Cursors.clear();
    e.SetCurrentPageIndex(0);
    EXPECT_TRUE(view.Cursors.empty()) << "a loaded page is not read again";
    e.SetView(nullptr);
}

TEST_F(Archive, FilesAndGuards)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("card.stor");
    TdtpDocument d;
    Fill(d);
    d.SaveToFile(path);
    TdtpDocument e;
    e.LoadFromFile(path);
    EXPECT_EQ(e.PageCount(), 2);
    EXPECT_EQ(e.Shapes(0)->Name(), "logo");
    try {
        e.LoadFromFile(dir.filePath("missing.stor"));
        FAIL();
    } catch (const EDtpError& err) {
        // The full text is compared, because the user needs the path in it.
        EXPECT_EQ(err.Message(),
                  QString("Cannot find file \"%1\"").arg(dir.filePath("missing.stor")));
    }
    EXPECT_EQ(e.PageCount(), 2) << "a missing file is reported before anything is cleared";

    // A progress handler that tries to start another load or save is refused.
    int refused = 0;
    // The handler runs in the middle of a load. Each report tries all three operations, which
    // would change or replace the document being read.
    e.OnProgress = [&](TdtpDocument* doc, TdtpProgressType, int, int, float) {
        for (auto op : {std::function<void()>([&] { doc->SaveToFile(path); }),
                        std::function<void()>([&] { doc->New(); }),
                        std::function<void()>([&] { doc->Undo(); })}) {
            try {
                op();
            } catch (const EDtpError& err) {
                // Adds 1 only for this exact message, so a refusal for another reason does not
                // count.
                refused += err.Message() == "Threading error (working already)";
            }
        }
    };
    e.LoadFromFile(path);
    EXPECT_GT(refused, 0);
    // Each report should add three refusals. A remainder means that some report let an operation
    // through or met another error.
    EXPECT_EQ(refused % 3, 0);
    EXPECT_FALSE(e.IsWorking());
}

// Writes the seed files of the document and shape-image fuzz targets with our own writers:
// PLAKORA_SEED_DIR=fuzz/corpus test_engine --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteDocumentFuzzSeeds'
TEST_F(Archive, DISABLED_WriteDocumentFuzzSeeds)
{
    // An unset variable gives an empty array, so the test stops before anything is written to a
    // path starting at the root.
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    // A failed assertion inside a lambda leaves only the lambda. The test is marked as failed but
    // goes on with the next seed.
    auto write = [&](const QString& sub, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QString::fromUtf8(dir) + "/" + sub);
        QFile f(QString::fromUtf8(dir) + "/" + sub + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    TdtpDocument one;
    write("fuzz_document", "one_page.stor", Save(one));
    TdtpDocument two;
    Fill(two);
    write("fuzz_document", "two_pages.stor", Save(two));
    // Fill leaves the first page current, so this is the shape "logo".
    write("fuzz_shape_image", "logo.bin", two.Shapes(0)->AsBinaryString());
    // A shape with a child and a rotation gives the fuzzer a nested image to start from, next to
    // the plain one.
    auto group = std::make_unique<TdtpShape>();
    group->ShapeAdd(Named("inner", 1));
    group->SetDocAngle(30);
    write("fuzz_shape_image", "group.bin", group->AsBinaryString());
}
