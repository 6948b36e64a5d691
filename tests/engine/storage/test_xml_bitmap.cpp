/*
 * Checks that pictures and byte blocks survive storage as XML elements holding two sizes and
 * packed Base64 text. The tests write an element under a root node, in some cases alter its sizes
 * or buffer, and read it back either directly or after a pass through the XML text. Reading has
 * three outcomes that must stay apart: loaded, nothing there, and damaged. The last test checks no
 * reader; it produces seed files for fuzzing on request.
 */
#include "engine/storage/dtpCodec.h"
#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpXmlBitmap.h"

#include "platform/imageio/ImageIO.h"
#include "platform/xml/XmlDocument.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plakora;

namespace {

// The ARGB32 picture changes in every pixel and its alpha runs from 0 at the top left to 240 at
// the bottom right. The other one consists of flat 4 by 4 blocks, so pixel (5, 5) is 60, 60, 30.
QImage Pattern16(QImage::Format f)
{
    QImage img(16, 16, f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, f == QImage::Format_ARGB32 ? qRgba(x * 16, y * 16, 99, (x + y) * 8)
                                                          : qRgb((x / 4) * 60, (y / 4) * 60, 30));
    return img;
}

// Serialise and parse again, so that the test covers the XML text.
std::unique_ptr<TXmlDocument> Reparse(TXmlDocument& doc)
{
    const QString text = doc.WriteToString();
    auto back = std::make_unique<TXmlDocument>();
    back->ReadFromString(text);
    return back;
}

} // namespace

TEST(XmlBitmap, BrushBitmapRoundTrip)
{
    for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        TXmlDocument doc;
        TXmlNode* root = doc.Reset("Shape");
        const QImage img = Pattern16(f);
        WriteXmlBitmap(root, "BrushBitmap", img);
        TXmlNode* e = root->NodeByName("BrushBitmap");
        ASSERT_TRUE(e);
        // Children in order; SourceSize is the BMP file size.
        ASSERT_TRUE(e->FirstElement());
        EXPECT_EQ(e->FirstElement()->NameUtf8(), "SourceSize");
        EXPECT_EQ(e->FirstElement()->NextElement()->NameUtf8(), "CompressedSize");
        EXPECT_EQ(e->FirstElement()->NextElement()->NextElement()->NameUtf8(), "Buffer");
        const int bits = f == QImage::Format_ARGB32 ? 32 : 24;
        // The headers take 54 bytes. That gives 54 + 768 = 822 for 24 bits and 54 + 1024 = 1078
        // for 32 bits; a row of 48 or 64 bytes is a multiple of four and needs no padding.
        EXPECT_EQ(e->ReadInteger("SourceSize", 0), 54 + 16 * 16 * bits / 8);
        // Base64 lines of 76 characters.
        const std::string b64 = e->NodeByName("Buffer")->ValueUtf8();
        std::vector<std::string> lines;
        size_t at = 0;
        // Splits at line feeds, drops a carriage return before one and skips empty lines. After
        // the last line, at is one past the size, which ends the loop.
        while (at <= b64.size()) {
            size_t nl = b64.find('\n', at);
            if (nl == std::string::npos) nl = b64.size();
            std::string line = b64.substr(at, nl - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            at = nl + 1;
        }
        ASSERT_GT(lines.size(), 1u);
        // The last line may be shorter, so it is left out.
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u);

        auto back = Reparse(doc);
        QImage out;
        EXPECT_EQ(ReadXmlBitmap(back->Root(), "brushbitmap", out), xbLoaded); // any case
        ASSERT_EQ(out.size(), img.size());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(out.pixel(x, y), img.pixel(x, y)) << x << "," << y;
    }
}

TEST(XmlBitmap, StreamRoundTripAndLayout)
{
    TXmlDocument doc;
    TXmlNode* root = doc.Reset("R");
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) bytes.append(char(i % 7));
    const QByteArray copy = bytes;
    WriteXmlStream(root, "Data", bytes);
    EXPECT_EQ(bytes, copy); // the caller's bytes are not packed in place
    const TXmlNode* e = root->NodeByName("Data");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ReadInteger("SourceSize", 0), 1000);
    const QByteArray packed = PackBytes(bytes);
    EXPECT_EQ(e->ReadInteger("CompressedSize", 0), packed.size());
    // ValueAsBinary undoes the Base64, so this compares the stored bytes with the plain output of
    // PackBytes.
    EXPECT_EQ(*e->NodeByName("Buffer")->ValueAsBinary(), packed);
    QByteArray out;
    // The reparsed document is a temporary that lives until the end of this statement, long enough
    // for the node passed to the reader.
    EXPECT_EQ(ReadXmlStream(Reparse(doc)->Root(), "DATA", out), xbLoaded);
    EXPECT_EQ(out, bytes);
}

TEST(XmlBitmap, NothingThere)
{
    TXmlDocument doc;
    TXmlNode* root = doc.Reset("R");
    // Each of these four calls lacks something: a picture, bytes, a parent node or a name. None of
    // them may add an element.
    WriteXmlBitmap(root, "Empty", QImage());
    WriteXmlStream(root, "Empty", QByteArray());
    WriteXmlStream(nullptr, "X", QByteArray("abc"));
    WriteXmlStream(root, "", QByteArray("abc"));
    EXPECT_EQ(root->ElementCount(), 0);
    QImage img = Pattern16(QImage::Format_RGB32);
    EXPECT_EQ(ReadXmlBitmap(root, "Empty", img), xbNone);
    EXPECT_EQ(img.width(), 16); // left as it was
    QImage none;
    EXPECT_EQ(ReadXmlBitmap(root, "Empty", none), xbNone);
    EXPECT_TRUE(none.isNull()); // none created
    // Zero sizes or a missing Buffer count as no bitmap.
    WriteXmlStream(root, "Z", QByteArray("abcdef"));
    TXmlNode* z = root->NodeByName("Z");
    z->WriteInteger("SourceSize", 0);
    QByteArray out("keep");
    // Unlike the bitmap reader, which leaves its target as it was, the stream reader empties the
    // target when it finds nothing.
    EXPECT_EQ(ReadXmlStream(root, "Z", out), xbNone);
    EXPECT_TRUE(out.isEmpty());
    // Puts the true length back, so that the zero CompressedSize is the only reason for the next
    // result.
    z->WriteInteger("SourceSize", 6);
    z->WriteInteger("CompressedSize", 0);
    EXPECT_EQ(ReadXmlStream(root, "Z", out), xbNone);
    WriteXmlStream(root, "NoBuf", QByteArray("abcdef"));
    TXmlNode* nb = root->NodeByName("NoBuf");
    nb->NodeDelete(nb->NodeByName("Buffer"));
    EXPECT_EQ(ReadXmlStream(root, "NoBuf", out), xbNone);
    EXPECT_EQ(ReadXmlStream(nullptr, "NoBuf", out), xbNone);
}

TEST(XmlBitmap, DamagedElementsAreReportedAndTheRestLoads)
{
    TXmlDocument doc;
    TXmlNode* root = doc.Reset("R");
    const QImage img = Pattern16(QImage::Format_RGB32);
    WriteXmlBitmap(root, "A", img);
    WriteXmlBitmap(root, "B", img);
    WriteXmlBitmap(root, "C", img);
    WriteXmlBitmap(root, "D", img);
    WriteXmlBitmap(root, "E", img);
    WriteXmlBitmap(root, "Good", img);
    root->NodeByName("A")->WriteInteger("CompressedSize", 5);           // length differs
    // The picture really unpacks to 822 bytes.
    root->NodeByName("B")->WriteInteger("SourceSize", 100);             // unpacks to another size
    // The cast comes before the shift because a 32-bit int cannot be shifted by 40.
    root->NodeByName("C")->WriteInteger("SourceSize", int64_t(1) << 40); // absurd
    root->NodeByName("D")->NodeByName("Buffer")->SetValueUtf8("***not base64***");
    // E: valid packing of bytes that are no BMP file.
    root->NodeDelete(root->NodeByName("E"));
    // Both sizes are right and the bytes unpack, so the fault can show only when they are decoded
    // as a picture.
    WriteXmlStream(root, "E", QByteArray(300, 'q'));
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        // The target starts as ARGB32 while the pictures written above are RGB32, so the format
        // check below can tell whether a failed read touched it.
        QImage out = Pattern16(QImage::Format_ARGB32);
        QString why;
        EXPECT_EQ(ReadXmlBitmap(root, name, out, &why), xbDamaged) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
        EXPECT_EQ(out.format(), QImage::Format_ARGB32) << name; // unchanged
    }
    QImage good;
    EXPECT_EQ(ReadXmlBitmap(root, "Good", good), xbLoaded);
    EXPECT_EQ(good.pixel(5, 5), img.pixel(5, 5));
    // Packed bytes flipped at random: damaged or loaded, never a crash.
    const QByteArray packed = *root->NodeByName("Good")->NodeByName("Buffer")->ValueAsBinary();
    // Every round starts from the intact bytes and changes one. The XOR value runs from 1 to 200
    // and is never 0, so the byte really differs, while the length still matches CompressedSize. A
    // flip that merely alters a colour may load, hence two accepted results.
    for (int k = 0; k < 200; ++k) {
        QByteArray bad = packed;
        bad[(k * 7919) % bad.size()] ^= char(1 + k % 255);
        root->NodeByName("Good")->NodeByName("Buffer")->SetValueAsBinary(bad);
        QImage o;
        const TXmlBitmapStatus st = ReadXmlBitmap(root, "Good", o);
        EXPECT_TRUE(st == xbDamaged || st == xbLoaded);
    }
}

TEST(XmlBitmap, LegacyElementSize4Bitmap32)
{
    // The old "DefaultBgrImage": a 32-bit BMP split with element size 4.
    TBitmap32 b(7, 5);
    // The factor i stays below 35, so the channels reach at most 102, 170 and 238 and never carry
    // into each other or into the alpha of 0x80.
    for (int i = 0; i < 35; ++i) b.Bits()[i] = 0x80000000u | TColor32(i * 0x030507);
    QByteArray bmp = EncodeBmp(b, 32);
    // Source and target are the same buffer, so the split happens in place. WriteXmlStream then
    // packs the split bytes as they are, and the reader has to undo the split.
    SplitPlanes(reinterpret_cast<const uint8_t*>(bmp.constData()),
                reinterpret_cast<uint8_t*>(bmp.data()), bmp.size(), 4);
    TXmlDocument doc;
    TXmlNode* root = doc.Reset("Index");
    WriteXmlStream(root, "DefaultBgrImage", bmp);
    TBitmap32 out;
    EXPECT_EQ(ReadXmlBitmap32(Reparse(doc)->Root(), "defaultbgrimage", out), xbLoaded);
    ASSERT_EQ(out.Width(), 7);
    // Compares whole 32-bit pixels, alpha included.
    EXPECT_EQ(std::memcmp(out.Bits(), b.Bits(), 35 * 4), 0);
    TBitmap32 untouched(2, 2);
    EXPECT_EQ(ReadXmlBitmap32(root, "Missing", untouched), xbNone);
    EXPECT_EQ(untouched.Width(), 2);
}

// Writes the seed corpora of fuzz_hck, fuzz_codec and fuzz_xml_bitmap when
// PLAKORA_WRITE_ENGINE_CORPUS names the fuzz/corpus folder (run by hand; skipped otherwise).
TEST(XmlBitmap, WriteFuzzCorpus)
{
    const char* dir = std::getenv("PLAKORA_WRITE_ENGINE_CORPUS");
    if (!dir) GTEST_SKIP() << "PLAKORA_WRITE_ENGINE_CORPUS not set";
    const QString root = QString::fromLocal8Bit(dir);
    // A failed ASSERT leaves only this lambda, so the remaining files are still attempted.
    auto put = [&](const QString& target, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(root + "/" + target);
        QFile f(root + "/" + target + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    TBitmap32 b(9, 7);
    // i / 9 is the row, giving seven grey bands from black to 0xC0C0C0.
    for (int i = 0; i < 63; ++i) b.Bits()[i] = 0xFF000000u | TColor32(i / 9 * 0x202020);
    TBitmap32 alpha = b;
    // One partly transparent pixel makes this picture differ from the opaque one.
    alpha.SetPixel(2, 2, 0x40FF0000u);
    // fuzz_hck: two prefix bytes (max size / 64, page), then the file.
    put("fuzz_hck", "flat.hck", QByteArray("\0\0", 2) + SaveHckToBytes(b));
    // The explicit length of 2 is needed because a prefix contains a zero byte, at which a plain C
    // string would end.
    put("fuzz_hck", "alpha_reduced.hck", QByteArray("\x01\0", 2) + SaveHckToBytes(alpha));
    put("fuzz_hck", "empty.hck", QByteArray("\0\0", 2) + SaveHckToBytes(TBitmap32()));
    // fuzz_codec: two bytes of expected length / 4, then a codec stream.
    QByteArray planes(252, '\0');
    for (int i = 0; i < planes.size(); ++i) planes[i] = char((i / 10) * 3);
    // The prefix has its high byte first: 0x3f is 63, and 63 * 4 = 252, the length of planes. In
    // the next file 0x10 stands for 16 * 4 = 64.
    put("fuzz_codec", "planes.bin", QByteArray("\0\x3f", 2) + PackBytes(planes));
    put("fuzz_codec", "flat.bin", QByteArray("\0\x10", 2) + PackBytes(QByteArray(64, 'a')));
    // fuzz_xml_bitmap: XML with bitmap elements.
    TXmlDocument doc;
    TXmlNode* r = doc.Reset("Shape");
    WriteXmlBitmap(r, "BrushBitmap", Pattern16(QImage::Format_RGB32));
    // Adds the legacy form, split with element size 4, so that the seed document holds both kinds
    // of bitmap element.
    QByteArray bmp = EncodeBmp(alpha, 32);
    SplitPlanes(reinterpret_cast<const uint8_t*>(bmp.constData()),
                reinterpret_cast<uint8_t*>(bmp.data()), bmp.size(), 4);
    WriteXmlStream(r, "DefaultBgrImage", bmp);
    put("fuzz_xml_bitmap", "bitmaps.xml", doc.SaveToBytes());
}
