// Small cards that ask for huge work open and print at 300 dpi within a bounded heap: shipped
// cards with every shape's size a million times its own, and a card with a clipart whose
// dashed circle is millions of pixels round. The time each takes is reported beside the heap.
#include "app/DocumentFile.h"

#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/metafile/MetafileTestUtil.h"
#include "support/DeflateBytes.h"
#include "support/HeapPeak.h"
#include "support/ShapeCrowds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <zlib.h>

using namespace plakora;
using plakora::test::Deflate;

namespace {

QByteArray Archive(TdtpDocument& Doc)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Doc.SaveToStream(out);
    return out.data();
}

// A card file around a document archive, as the program writes one (without a thumbnail).
QByteArray CardFile(const QByteArray& Archive)
{
    TsdStorage container;
    container.StreamWrite(QStringLiteral("page"), Deflate(Archive, Z_BEST_COMPRESSION));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    container.SaveToStream(out);
    return out.data();
}

// The archive with every "DocWidth" and "DocHeight" of its pages times Factor.
QByteArray Magnified(const QByteArray& Archive, double Factor)
{
    TsdStorage a;
    QBuffer in;
    in.setData(Archive);
    in.open(QIODevice::ReadOnly);
    a.LoadCopyFromStream(in);
    static const QRegularExpression size(QStringLiteral("<(DocWidth|DocHeight)>([^<]*)</\\1>"));
    for (int32_t i = 0; i < a.StreamCount(); ++i) {
        const QString name = a.StreamNames(i);
        if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) continue;
        QString xml = QString::fromUtf8(a.StreamRead(name));
        QString out;
        qsizetype at = 0;
        for (auto it = size.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += xml.mid(at, m.capturedStart() - at);
            out += QStringLiteral("<%1>%2</%1>")
                       .arg(m.captured(1), QString::number(m.captured(2).toDouble() * Factor, 'g', 9));
            at = m.capturedEnd();
        }
        out += xml.mid(at);
        a.StreamWrite(name, out.toUtf8());
    }
    QBuffer result;
    result.open(QIODevice::ReadWrite);
    a.SaveToStream(result);
    return result.data();
}

// A card with the crafted dashed clipart over its face.
QByteArray DashedClipartArchive()
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    auto m = std::make_unique<TdtpExposedMetafile>();
    m->SetDocBounds(0, 0, 85, 55);
    m->Image()->LoadFromBytes(test::CraftedDashedEllipse(), QStringLiteral(".emf"));
    doc.ShapeAdd(std::move(m));
    return Archive(doc);
}

// The shipped card at Path with a shadowed clipart added (a shape printed through its cache),
// every size then a million times larger.
QByteArray HugeShapesArchive(const QString& Path)
{
    TdtpDocument doc;
    TsdStorage scratch;
    ReadDocumentFile(doc, scratch, Path);
    for (int32_t i = 0; i < doc.PageCount(); ++i)
        doc.Pages(i)->LoadPageAsNeeded();
    // A clipart with a shadow: a shape printed through its cache.
    doc.SetCurrentPageIndex(0);
    auto m = std::make_unique<TdtpExposedMetafile>();
    m->SetDocBounds(5, 5, 20, 20);
    test::TEmfWriter w(100, 100);
    w.CreateBrush(1, 0, test::kGreenRef).Select(1).Ellipse(10, 10, 90, 90);
    m->Image()->LoadFromBytes(w.Bytes(), QStringLiteral(".emf"));
    m->EffectAdd(std::make_unique<TdtpShadowEffect>());
    doc.ShapeAdd(std::move(m));
    return Magnified(Archive(doc), 1.0e6);
}

struct TCrafted
{
    QString Name;
    QByteArray Card; // the card file
};

std::vector<TCrafted> CraftedCards()
{
    std::vector<TCrafted> cards;
    const QString content = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
    for (const char* shipped : {"newblank/Blank/Frame.pkd", "new/Business/Classic.pkd",
                                "new/Pictures/Sunrise.pkd"}) {
        cards.push_back({QStringLiteral("%1 with every size a million times").arg(shipped),
                         CardFile(HugeShapesArchive(content + u'/' + QLatin1String(shipped)))});
    }
    cards.push_back({QStringLiteral("a clipart's huge dashed circle"),
                     CardFile(DashedClipartArchive())});
    return cards;
}

} // namespace

TEST(CraftedCards, OpenAndPrintAt300DpiInABoundedHeap)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    for (const TCrafted& c : CraftedCards()) {
        SCOPED_TRACE(c.Name.toStdString());
        testutil::THeapPeak heap;
        const auto t0 = std::chrono::steady_clock::now();
        TdtpDocument doc;
        TsdStorage scratch;
        ReadDocumentBytes(doc, scratch, c.Card);
        ASSERT_GT(doc.PageCount(), 0);
        int64_t inked = 0;
        for (int32_t i = 0; i < doc.PageCount(); ++i) {
            TdtpPage* page = doc.Pages(i);
            page->LoadPageAsNeeded();
            EXPECT_LE(page->PageWidth(), MaxPageSizeMm);
            const QImage img = page->RenderToImage(300);
            ASSERT_FALSE(img.isNull());
            for (int y = 0; y < img.height(); y += 7)
                for (int x = 0; x < img.width(); x += 7)
                    inked += img.pixel(x, y) != 0xFFFFFFFFu;
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s (%lld bytes): %.2f s, heap peak %.0f MB\n", qPrintable(c.Name),
                    static_cast<long long>(c.Card.size()), s, double(heap.PeakBytes()) / 1048576.0);
        if (testutil::THeapPeak::Available()) {
            EXPECT_LT(heap.PeakBytes(), int64_t(512) << 20);
        }
        EXPECT_GT(inked, 0) << "the card still prints something";
    }
}

namespace {

// A card of Count shapes as the program saves them (rectangles, ellipses and stars with their
// fill colours, every property written).
QByteArray CrowdedArchive(int Count)
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    testutil::AddSmallShapes(doc, Count, true);
    return Archive(doc);
}

// A card whose photo embeds a picture of Bytes bytes: a small PNG followed by random bytes,
// which no compression shrinks.
QByteArray LargePictureArchive(int Bytes)
{
    QImage png(64, 64, QImage::Format_RGB32);
    png.fill(Qt::darkCyan);
    QByteArray picture;
    {
        QBuffer b(&picture);
        b.open(QIODevice::WriteOnly);
        png.save(&b, "PNG");
    }
    const qsizetype head = picture.size();
    picture.resize(Bytes);
    QRandomGenerator random(66);
    for (qsizetype i = head; i < picture.size(); ++i)
        picture[i] = char(random.generate());
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    auto photo = std::make_unique<TdtpCropBitmap>();
    photo->Image()->LoadFromBytes(picture, QStringLiteral(".png"));
    photo->SetDocRect({0, 0, 85, 55});
    photo->SetCropRect(photo->GetDefaultCropRect());
    doc.ShapeAdd(std::move(photo));
    return Archive(doc);
}

// The size of the front page's XML in a document archive.
int64_t FrontPageBytes(const QByteArray& Archive)
{
    TsdStorage a;
    QBuffer in;
    in.setData(Archive);
    in.open(QIODevice::ReadOnly);
    a.LoadCopyFromStream(in);
    return a.StreamSize(TdtpDocument::PageEntryName(1));
}

// An ellipse that counts the outlines it builds.
class TCountingEllipse : public TdtpEllipseShape
{
    DTP_SHAPE_CLASS(TCountingEllipse)

public:
    static inline int64_t Builds = 0;
    void BuildPolygon() override
    {
        ++Builds;
        TdtpEllipseShape::BuildPolygon();
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TCountingEllipse)

} // namespace

// A large front page opens holding its XML once: the page's bytes are parsed where they are
// read, a large embedded picture is decoded from the parse straight into its stream, and the
// shapes are built as the parse reads them. What the open takes above what the card holds
// once it is open stays below a share of the page's XML: an eighth for a page of many shapes
// (the parse of every shape at once takes more), and one and a half for a page that is one
// picture (the picture's bytes are copied once as it is read; copies of the page, of the
// picture's text and of its decoded bytes took three times the page), and the archive's memory
// cache beside them.
TEST(CraftedCards, ALargePageOpensHoldingItsXmlOnce)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap measured in this build";
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    const struct
    {
        const char* Name;
        QByteArray Archive;
        int32_t Shapes;
        double Share; // of the page's XML that the open may take above what it then holds
    } cases[] = {{"20,000 shapes as saved", CrowdedArchive(20000), 20000, 0.125},
                 {"a photo embedding 6 MB", LargePictureArchive(6 << 20), 1, 1.5}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int64_t pageBytes = FrontPageBytes(c.Archive);
        ASSERT_GT(pageBytes, int64_t(4) << 20);
        const QString path = dir.filePath(QStringLiteral("large.pkd"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(CardFile(c.Archive));
        }
        testutil::THeapPeak heap;
        TdtpDocument doc;
        QString error;
        doc.OnLoadError = [&error](TdtpDocument*, TdtpShape*, const QString& Message) {
            error = Message;
        };
        TsdStorage container;
        ReadDocumentFile(doc, container, path);
        TdtpPage* page = doc.Pages(0);
        ASSERT_NE(page, nullptr);
        page->LoadPageAsNeeded();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(page->ShapeCount(), c.Shapes);
        const int64_t over = heap.PeakBytes() - heap.HeldBytes();
        std::printf("%s: page %.1f MB, held %.1f MB, peak above that %.1f MB\n", c.Name,
                    double(pageBytes) / 1048576.0, double(heap.HeldBytes()) / 1048576.0,
                    double(over) / 1048576.0);
        // Besides, every open of a large card holds up to the archive's memory cache for a
        // moment (then the inflated archive goes to a spill file), whatever the card holds.
        EXPECT_LT(double(over),
                  double(pageBytes) * c.Share + double(TsdStorage::cDefaultMemoryCache));
        // A small shape read from a file holds no more than one made in the program: its
        // outline is built once at its size (building it at the size a new shape starts with
        // first kept that outline's room, a third more per shape).
        if (c.Shapes > 1) EXPECT_LT(double(heap.HeldBytes()) / c.Shapes, 1000.0);
    }
}

// Writes the crafted cards as seeds of the card and document fuzz targets.
TEST(CraftedCards, WriteFuzzSeedsWhenAsked)
{
    const QByteArray dir = qgetenv("PLAKORA_WRITE_FUZZ_SEEDS");
    if (dir.isEmpty()) GTEST_SKIP() << "no seed folder asked for";
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    const QString root = QString::fromLocal8Bit(dir);
    QDir().mkpath(root + QStringLiteral("/fuzz_pkd"));
    QDir().mkpath(root + QStringLiteral("/fuzz_document"));
    const QByteArray huge = HugeShapesArchive(
                         QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/newblank/Blank/Frame.pkd")),
                     dashed = DashedClipartArchive();
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("fuzz_pkd/crafted_huge_shapes.pkd"), CardFile(huge)},
        {QStringLiteral("fuzz_pkd/crafted_dashed_clipart.pkd"), CardFile(dashed)},
        {QStringLiteral("fuzz_document/crafted_huge_shapes.stor"), huge},
        {QStringLiteral("fuzz_document/crafted_dashed_clipart.stor"), dashed}};
    for (const auto& [name, bytes] : files) {
        QFile f(root + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
}

// Opening a card builds each shape's outline a few times whatever the number of properties the
// shape reads (each of them rebuilt it, and its curbs, as it was read), and the curbs the shapes
// have once open are those they had when saved: loose ones and ones in a group.
TEST(CraftedCards, AnOpenBuildsEachOutlineAFewTimes)
{
    InitializeEngine();
    RegisterShapeClass(TCountingEllipse::StaticClass());
    constexpr int kLoose = 60, kGrouped = 6;
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(1);
    doc.SetCurrentPageIndex(0);
    const auto ellipse = [](int i) {
        auto e = std::make_unique<TCountingEllipse>();
        e->SetDocBounds(float(i % 40), float(i / 40 * 10), 6, 4);
        e->SetOutlineWidth(float(1 + i % 3));
        e->SetFillColor(TColor(0x203040 * (i % 5)));
        if (i % 4 == 1) e->SetDocAngle(30);
        return e;
    };
    for (int i = 0; i < kLoose; ++i)
        doc.ShapeAdd(ellipse(i));
    auto group = std::make_unique<TdtpShape>();
    group->SetDocBounds(10, 10, 40, 30);
    for (int i = 0; i < kGrouped; ++i)
        group->ShapeAdd(ellipse(i));
    group->SetGrouped(true);
    doc.ShapeAdd(std::move(group));
    struct TCurbs
    {
        float L, T, R, B;
        bool operator==(const TCurbs&) const = default;
    };
    const auto curbsOf = [](const TdtpShape& s) {
        return TCurbs{s.EffectiveCurbLeft(), s.EffectiveCurbTop(), s.EffectiveCurbRight(),
                      s.EffectiveCurbBottom()};
    };
    std::vector<TCurbs> saved;
    const auto collect = [&](const TdtpShape& Parent, std::vector<TCurbs>& Into, auto& Self) -> void {
        for (const auto& c : Parent.ShapeList()) {
            Into.push_back(curbsOf(*c));
            Self(*c, Into, Self);
        }
    };
    collect(*doc.Pages(0), saved, collect);
    ASSERT_EQ(saved.size(), size_t(kLoose + 1 + kGrouped));
    ASSERT_GT(saved.front().L, 0.4f); // the outline reaches over the shape's edge

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ellipses.pkd"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CardFile(Archive(doc)));
    }
    TCountingEllipse::Builds = 0;
    TdtpDocument opened;
    TsdStorage container;
    ReadDocumentFile(opened, container, path);
    TdtpPage* page = opened.Pages(0);
    ASSERT_NE(page, nullptr);
    page->LoadPageAsNeeded();
    ASSERT_EQ(page->ShapeCount(), kLoose + 1);
    const double perShape = double(TCountingEllipse::Builds) / double(kLoose + kGrouped);
    std::printf("outlines built per ellipse at the open: %.1f\n", perShape);
    EXPECT_LE(perShape, 6.0);
    std::vector<TCurbs> read;
    collect(*page, read, collect);
    ASSERT_EQ(read.size(), saved.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(read[i].L, saved[i].L, 1e-4f);
        EXPECT_NEAR(read[i].T, saved[i].T, 1e-4f);
        EXPECT_NEAR(read[i].R, saved[i].R, 1e-4f);
        EXPECT_NEAR(read[i].B, saved[i].B, 1e-4f);
    }
}
