// The bitmap resource: how bitmaps become bytes and back, that unchanged images keep their
// bytes and changed ones are stored in their own format (without loss where it has none, and as
// PNG when a JPEG gains transparency), and decoded memory under the trim.
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/resources/dtpResourceDecodes.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/resources/dtpResourceThread.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/storage/sdStorage.h"

#include "platform/imageio/ImageIO.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

TBitmap32 Pattern(int w, int h, uint32_t seed, bool alpha = false)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ seed;
            const uint32_t a = alpha ? ((x + y) % 2 ? 0x80u : 0xFFu) : 0xFFu;
            b.ScanLine(y)[x] = (a << 24) | (v & 0xFFFFFF);
        }
    return b;
}

bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * a.Height(), b.Bits());
}

QByteArray Head(TdtpResource& r, int n)
{
    return r.Bytes().left(n);
}

const QByteArray cPngMagic("\x89PNG", 4);
const QByteArray cHckMagic("HCK\0", 4);
const QByteArray cJpegMagic("\xFF\xD8", 2);

struct TRegistered
{
    TRegistered() { RegisterRasterFormats(); }
};

} // namespace

class ResourceBitmap : public ::testing::Test
{
protected:
    void SetUp() override { static TRegistered once; }
};

struct EncodingCase
{
    const char* Extension;
    const char* StoredExtension;
    QByteArray Magic;
};

TEST_F(ResourceBitmap, LoadFromBitmapStoresLosslessly)
{
    const EncodingCase cases[] = {
        {"", ".hck", cHckMagic},
        {".png", ".png", cPngMagic},
        {".zzz", ".hck", cHckMagic},
        {".jpg", ".png", cPngMagic},
    };
    const TBitmap32 src = Pattern(37, 21, 5, true);
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.Extension);
        TdtpBitmapResource r;
        r.LoadFromBitmap(&src, QString::fromLatin1(c.Extension));
        EXPECT_EQ(r.Extension(), QString::fromLatin1(c.StoredExtension));
        EXPECT_EQ(Head(r, 4).left(c.Magic.size()), c.Magic);
        // Read back from the XML, the pixels are exact.
        auto xml = CreateXmlDocument("R");
        r.SaveToXml(xml->Root());
        TdtpBitmapResource back;
        back.LoadFromXML(xml->Root());
        TResourceAccess a(back);
        ASSERT_NE(back.Bitmap(), nullptr);
        EXPECT_TRUE(SamePixels(*back.Bitmap(), src));
        // A change is encoded in the same lossless format again.
        back.Bitmap()->ScanLine(0)[0] = 0xFF123456;
        back.BitmapChanged();
        EXPECT_EQ(back.Extension(), QString::fromLatin1(c.StoredExtension));
        EXPECT_EQ(Head(back, 4).left(c.Magic.size()), c.Magic);
    }
}

TEST_F(ResourceBitmap, UnchangedImageKeepsItsBytes)
{
    const QByteArray jpeg =
        EncodeJpeg(Pattern(64, 48, 9), TJpegWriteOptions{75, false, false, false});
    TdtpDocument doc;
    TdtpBitmapResource r;
    r.SetDocument(&doc);
    r.SetStorage(rsArchive);
    r.LoadFromBytes(jpeg, QStringLiteral(".jpg"));
    {
        TResourceAccess a(r);
        ASSERT_NE(r.Bitmap(), nullptr);
        EXPECT_EQ(r.Bitmap()->Width(), 64);
    }
    // Decoding, dropping, decoding again and saving never re-encode.
    r.Drop();
    {
        TResourceAccess a(r);
        ASSERT_NE(r.Bitmap(), nullptr);
    }
    auto xml = CreateXmlDocument("R");
    r.SaveToXml(xml->Root());
    EXPECT_EQ(doc.Archive()->StreamRead(r.ArchiveName()), jpeg);
    EXPECT_EQ(r.Extension(), QStringLiteral(".jpg"));

    // A change that makes pixels translucent is stored without loss, as PNG, with exactly the
    // changed pixels.
    TBitmap32 changed;
    {
        TResourceAccess a(r);
        r.Bitmap()->ScanLine(3)[4] = 0x80FF0000;
        changed.Assign(*r.Bitmap());
        r.BitmapChanged();
    }
    EXPECT_EQ(r.Extension(), QStringLiteral(".png"));
    const QByteArray stored = doc.Archive()->StreamRead(r.ArchiveName());
    EXPECT_EQ(stored.left(4), cPngMagic);
    r.Drop();
    TResourceAccess a(r);
    ASSERT_NE(r.Bitmap(), nullptr);
    EXPECT_TRUE(SamePixels(*r.Bitmap(), changed));
}

TEST_F(ResourceBitmap, AChangedJpegStaysJpegWhileItIsOpaque)
{
    const TBitmap32 photo = Pattern(64, 48, 9);
    const QByteArray jpeg = EncodeJpeg(photo, TJpegWriteOptions{75, false, false, false});
    TdtpDocument doc;
    TdtpBitmapResource r;
    r.SetDocument(&doc);
    r.SetStorage(rsArchive);
    r.LoadFromBytes(jpeg, QStringLiteral(".jpg"));
    TBitmap32 changed;
    {
        TResourceAccess a(r);
        ASSERT_NE(r.Bitmap(), nullptr);
        r.Bitmap()->ScanLine(3)[4] = 0xFF102030;
        changed.Assign(*r.Bitmap());
        r.BitmapChanged();
    }
    EXPECT_EQ(r.Extension(), QStringLiteral(".jpg"));
    const QByteArray stored = doc.Archive()->StreamRead(r.ArchiveName());
    EXPECT_EQ(stored.left(2), cJpegMagic);
    EXPECT_NE(stored, jpeg);
    // Encoded at the highest quality: the changed picture comes back all but exactly.
    r.Drop();
    {
        TResourceAccess a(r);
        ASSERT_NE(r.Bitmap(), nullptr);
        const TBitmap32& back = *r.Bitmap();
        ASSERT_EQ(back.Width(), changed.Width());
        int worst = 0;
        for (int y = 0; y < back.Height(); ++y)
            for (int x = 0; x < back.Width(); ++x)
                for (int shift : {0, 8, 16}) {
                    const int d = int((back.Pixel(x, y) >> shift) & 0xFF) -
                                  int((changed.Pixel(x, y) >> shift) & 0xFF);
                    worst = std::max(worst, std::abs(d));
                }
        EXPECT_LE(worst, 12);
    }
    // A picture put in as JPEG under any of its names is stored so.
    for (const char* ext : {".jpeg", ".jpe"}) {
        TdtpBitmapResource j;
        j.LoadFromBitmap(&photo, QString::fromLatin1(ext));
        EXPECT_EQ(j.Extension(), QString::fromLatin1(ext));
        EXPECT_EQ(Head(j, 2), cJpegMagic) << ext;
    }
}

// Bytes that do not decode are decoded once: every later access raises the same error without
// decoding them again, until other bytes come in (an embedded and an archive picture).
TEST_F(ResourceBitmap, DamagedBytesAreDecodedOnceUntilOtherBytesComeIn)
{
    const QByteArray damaged("\x89PNG\r\n\x1a\nthis is no png");
    const QByteArray good = EncodePng(Pattern(6, 4, 2));
    const auto error = [](TdtpBitmapResource& R) {
        try {
            R.Bitmap();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    TdtpDocument doc;
    for (const TdtpResourceStorage storage : {rsEmbedded, rsArchive}) {
        SCOPED_TRACE(int(storage));
        TdtpBitmapResource r;
        r.SetDocument(&doc);
        r.LoadFromBytes(damaged, QStringLiteral(".png"));
        r.SetStorage(storage);
        const uint64_t before = ResourceDecodeCount();
        const QString first = error(r);
        ASSERT_FALSE(first.isEmpty());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(error(r), first);
        EXPECT_EQ(ResourceDecodeCount() - before, 1u);
        EXPECT_EQ(r.Level(), 1) << "an error is no decoded object";
        EXPECT_EQ(r.ObjectMemorySize(), 0);
        EXPECT_EQ(r.AccessCount(), 0);
        // Bytes that leave memory take their error along: read again, they are decoded again.
        r.Drop();
        if (storage == rsArchive) {
            EXPECT_EQ(r.Level(), 0);
            EXPECT_EQ(error(r), first);
            EXPECT_EQ(ResourceDecodeCount() - before, 2u);
        }
        // Other bytes decode.
        r.LoadFromBytes(good, QStringLiteral(".png"));
        {
            TResourceAccess a(r);
            ASSERT_NE(r.Bitmap(), nullptr);
            EXPECT_TRUE(SamePixels(*r.Bitmap(), Pattern(6, 4, 2)));
        }
        EXPECT_EQ(r.Level(), 2);
    }
}

TEST_F(ResourceBitmap, MemorySizeNilAndDamagedBytes)
{
    TdtpBitmapResource r;
    const TBitmap32 big(1000, 500);
    r.SetBitmap(&big);
    EXPECT_EQ(r.ObjectMemorySize(), 2000000);
    r.SetBitmap(nullptr);
    EXPECT_EQ(r.ObjectMemorySize(), 0);
    EXPECT_TRUE(r.IsEmpty());

    TdtpBitmapResource damaged;
    damaged.LoadFromBytes(QByteArray("\x89PNG\r\n\x1a\nthis is no png"), QStringLiteral(".png"));
    EXPECT_THROW(damaged.Bitmap(), std::exception);
    EXPECT_EQ(damaged.Level(), 1);
    EXPECT_EQ(damaged.AccessCount(), 0);
    // Damaged bytes do not stand in the way of a new picture.
    const TBitmap32 small = Pattern(3, 2, 1);
    damaged.SetBitmap(&small);
    TResourceAccess a(damaged);
    ASSERT_NE(damaged.Bitmap(), nullptr);
    EXPECT_TRUE(SamePixels(*damaged.Bitmap(), small));
}

TEST_F(ResourceBitmap, ExternalFileKeepsItsFormat)
{
    QTemporaryDir dir;
    const QByteArray png = EncodePng(Pattern(10, 10, 3));
    const QString pngFile = dir.filePath(QStringLiteral("pic.png"));
    const QString oddFile = dir.filePath(QStringLiteral("pic.qqq"));
    for (const QString& f : {pngFile, oddFile}) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png);
    }
    TdtpBitmapResource r;
    r.LoadFromFile(pngFile);
    EXPECT_EQ(r.Bytes(), png);
    // An extension no format claims: decoded by content and kept as HCK.
    TdtpBitmapResource odd;
    odd.LoadFromFile(oddFile);
    EXPECT_EQ(odd.Extension(), QStringLiteral(".hck"));
    EXPECT_EQ(Head(odd, 4), cHckMagic);
    TResourceAccess a(odd);
    ASSERT_NE(odd.Bitmap(), nullptr);
    EXPECT_TRUE(SamePixels(*odd.Bitmap(), Pattern(10, 10, 3)));
}

// A resource with a resolution limit reduces an external image that has more pixels than the
// document size needs at that resolution, in the image's own format; an image that is small
// enough, a resource without a limit and a format we cannot write keep their bytes.
TEST_F(ResourceBitmap, ExternalLoadReducesByTheDocumentResolution)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* file;
        float widthMm, heightMm, dpi;
        bool reduced;
        TImageFileType type;
    };
    const TBitmap32 big = Pattern(400, 200, 9);
    const Case cases[] = {
        {"PNG for 10 x 5 mm at 50.8 dpi", EncodePng(big), "big.png", 10, 5, 50.8f, true,
         TImageFileType::Png},
        {"JPEG stays JPEG", EncodeJpeg(big), "big.jpg", 10, 5, 50.8f, true, TImageFileType::Jpeg},
        {"no limit", EncodePng(big), "nolimit.png", 10, 5, 0, false, TImageFileType::Png},
        {"small enough", EncodePng(big), "small.png", 400, 200, 25.4f, false, TImageFileType::Png},
        // Wider than the page allows in neither direction, taller in one: nothing shrinks, so
        // the bytes stay the file's (no growth, no second JPEG generation).
        {"only the shorter side over", EncodeJpeg(big), "tall.jpg", 500, 150, 25.4f, false,
         TImageFileType::Jpeg},
        {"BMP stays BMP", EncodeImage(big, TImageFileType::Bmp), "big.bmp", 10, 5, 50.8f, true,
         TImageFileType::Bmp},
        {"bytes that are no image are kept", QByteArray(300, 'x'), "junk.png", 10, 5, 50.8f, false,
         TImageFileType::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        TdtpBitmapResource r;
        r.SetFileName(file);
        r.SetDocumentWidth(c.widthMm);
        r.SetDocumentHeight(c.heightMm);
        r.SetDocumentDpi(c.dpi);
        {
            TResourceAccess a(r);
            r.LoadFromExternalFile();
        }
        const QByteArray bytes = r.Bytes();
        EXPECT_EQ(SniffImageType(bytes), c.type);
        if (c.reduced) {
            const TImageInfo info = ReadImageInfo(bytes);
            const TPoint want = ImportTargetSize(400, 200, c.widthMm, c.heightMm, c.dpi);
            ASSERT_LT(want.X, 400);
            EXPECT_EQ(info.Width, want.X);
            EXPECT_EQ(info.Height, want.Y);
        } else {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

// 500 pictures used one after the other: the trim keeps the decoded memory bounded, and every
// picture still decodes correctly when it is used again.
TEST_F(ResourceBitmap, FiveHundredBitmapsStayUnderTheTrimBound)
{
    StopResourceThread();
    StartResourceThread(TResourceThreadTiming{0, -1, 1});
    {
        TdtpDocument doc;
        std::vector<std::unique_ptr<TdtpBitmapResource>> res;
        constexpr int cCount = 500, cTrimEvery = 20;
        constexpr int64_t cEach = 48 * 40 * 4;
        for (int i = 0; i < cCount; ++i) {
            auto r = std::make_unique<TdtpBitmapResource>();
            r->SetDocument(&doc);
            r->SetStorage(i % 2 ? rsArchive : rsEmbedded);
            const TBitmap32 b = Pattern(48, 40, uint32_t(i));
            r->LoadFromBitmap(&b, QStringLiteral(".png"));
            res.push_back(std::move(r));
        }
        auto decoded = [&] {
            TResourceLock lock;
            int64_t sum = 0;
            int n = 0;
            for (auto& r : res) {
                sum += r->ObjectMemorySize();
                n += r->Level() == 2 ? 1 : 0;
            }
            return std::pair<int64_t, int>(sum, n);
        };
        // Loading left every picture decoded; the first trim takes them back to the bound.
        TrimResources();
        ASSERT_LE(decoded().second, TdtpResourceThread::cKeptResources);
        int64_t peak = 0;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < cCount; ++i) {
                {
                    TResourceAccess a(*res[size_t(i)]);
                    TBitmap32* b = res[size_t(i)]->Bitmap();
                    ASSERT_NE(b, nullptr);
                    ASSERT_EQ(b->ScanLine(7)[9], Pattern(48, 40, uint32_t(i)).ScanLine(7)[9]);
                }
                peak = std::max(peak, decoded().first);
                if ((i + 1) % cTrimEvery == 0) {
                    TrimResources();
                    const auto [sum, n] = decoded();
                    ASSERT_LE(n, TdtpResourceThread::cKeptResources);
                    ASSERT_LE(sum, TdtpResourceThread::cKeptResources * cEach);
                }
            }
        // Between two trims at most cTrimEvery more pictures are decoded.
        EXPECT_LE(peak, (TdtpResourceThread::cKeptResources + cTrimEvery) * cEach);
    }
    StopResourceThread();
}
