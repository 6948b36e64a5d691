// The image open dialog's preview (decoded on its worker in the program; timed here on the
// calling thread, from the file to the pixmap the view shows):
//   - a 50-megapixel photo (8660 x 5774 JPEG), beside Qt's QImageReader with a scaled size
//     reading the same file to the same box (goal: at most as slow);
//   - a PNG declaring 20000 x 20000 pixels, refused by its header (goal: under 10 ms), beside
//     QImageReader reading only its size;
//   - the first page of a 500-page TIFF with the pages counted (goal: under 100 ms), beside
//     QImageReader reading the first page scaled.
#include "BenchMain.h"
#include "BenchSupport.h"

#include "app/forms/ImagePreview.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <tiffio.h>

#include <vector>

using namespace plakora;
using namespace plakora::bench;

namespace {

const QSize kBox(217, 220);

const TPhotoFile& Photo()
{
    static TPhotoFile p(8660, 5774, 50);
    return p;
}

uint32_t Crc(const QByteArray& Bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : Bytes) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

struct TFiles
{
    QTemporaryDir dir;
    QString bigPng, tiff;
    TFiles()
    {
        // IHDR of 20000 x 20000 RGB, one empty data chunk, IEND.
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        auto be = [](uint32_t v) {
            QByteArray b(4, 0);
            for (int i = 0; i < 4; ++i)
                b[i] = char((v >> (24 - 8 * i)) & 0xFF);
            return b;
        };
        auto chunk = [&](const char* Type, const QByteArray& Data) {
            const QByteArray body = QByteArray(Type, 4) + Data;
            png += be(uint32_t(Data.size())) + body + be(Crc(body));
        };
        chunk("IHDR", be(20000) + be(20000) + QByteArray("\x08\x02\x00\x00\x00", 5));
        chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
        chunk("IEND", {});
        bigPng = dir.filePath(QStringLiteral("big.png"));
        QFile f(bigPng);
        if (f.open(QIODevice::WriteOnly)) f.write(png);

        tiff = dir.filePath(QStringLiteral("pages.tif"));
        TIFF* t = TIFFOpen(tiff.toLocal8Bit().constData(), "w");
        std::vector<uint8_t> row(640 * 3, 120);
        for (int p = 0; p < 500 && t; ++p) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 640u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 480u);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64u);
            for (uint32_t y = 0; y < 480; ++y)
                TIFFWriteScanline(t, row.data(), y, 0);
            TIFFWriteDirectory(t);
        }
        if (t) TIFFClose(t);
    }
};

const TFiles& Files()
{
    static TFiles f;
    return f;
}

void ShowPreview(benchmark::State& state, const QString& File)
{
    QLabel view;
    int64_t frames = 0;
    // The dialog's worker reads every file into the one buffer it keeps.
    QByteArray buffer;
    for (auto _ : state) {
        const TImagePreview p = LoadImagePreview(File, kBox, false, nullptr, &buffer);
        frames = p.Frames;
        if (!p.Picture.isNull()) view.setPixmap(QPixmap::fromImage(p.Picture));
        benchmark::DoNotOptimize(p.Width);
    }
    state.counters["frames"] = double(frames);
}

void QtScaled(benchmark::State& state, const QString& File)
{
    QLabel view;
    for (auto _ : state) {
        QImageReader reader(File);
        const QSize size = reader.size();
        if (size.isValid()) reader.setScaledSize(size.scaled(kBox, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (!image.isNull()) view.setPixmap(QPixmap::fromImage(image));
        benchmark::DoNotOptimize(image.width());
    }
}

void BM_PlakoraPreviewPhoto50MP(benchmark::State& state)
{
    ShowPreview(state, Photo().file);
}
void BM_QtPeerScaledReadPhoto50MP(benchmark::State& state)
{
    QtScaled(state, Photo().file);
}

void BM_PlakoraRefuseHugePng(benchmark::State& state)
{
    ShowPreview(state, Files().bigPng);
}
void BM_QtPeerHugePngSize(benchmark::State& state)
{
    for (auto _ : state) {
        QImageReader reader(Files().bigPng);
        benchmark::DoNotOptimize(reader.size());
    }
}

void BM_PlakoraTiffFirstPageOf500(benchmark::State& state)
{
    ShowPreview(state, Files().tiff);
}
// The peer: libtiff opens the file and reads its first page whole as RGBA (Qt here has no
// TIFF reader to ask).
void BM_LibtiffPeerFirstPage(benchmark::State& state)
{
    const QByteArray name = Files().tiff.toLocal8Bit();
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        TIFF* t = TIFFOpen(name.constData(), "r");
        if (!t) {
            state.SkipWithError("libtiff cannot open the file");
            break;
        }
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        pixels.resize(size_t(w) * h);
        TIFFReadRGBAImageOriented(t, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0);
        TIFFClose(t);
        benchmark::DoNotOptimize(pixels.data());
    }
}

constexpr auto kMs = benchmark::kMillisecond;
BENCHMARK(BM_PlakoraPreviewPhoto50MP)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtPeerScaledReadPhoto50MP)->Unit(kMs)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlakoraRefuseHugePng)->Unit(kMs)->UseRealTime();
BENCHMARK(BM_QtPeerHugePngSize)->Unit(kMs)->UseRealTime();
BENCHMARK(BM_PlakoraTiffFirstPageOf500)->Unit(kMs)->UseRealTime();
BENCHMARK(BM_LibtiffPeerFirstPage)->Unit(kMs)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui});
}
