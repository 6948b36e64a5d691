// A card with a dark background, exported alone as the user exports it (File > Export as Image
// at 300 and 600 dpi, and the CMYK export's TIFF at both), is inked to its last column and row
// as it is inside: the image's pixel size is the card's rounded up or down, and no light line
// may run along the card's right and bottom edges where the card ends inside the last pixel.
#include "MainInsertFixture.h"

#include "app/BleedSpinEdit.h"
#include "app/FrameClasses.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "output/ExportCMYK.h"
#include "output/ExportImage.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/ColorSelect.h"
#include "support/IccTestProfiles.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <tiffio.h>

#include <array>
#include <functional>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// An exported image read back as four channels a pixel: R, G, B and 0 for an RGB file, the inks
// C, M, Y, K for a CMYK TIFF.
struct TExported
{
    int Width = 0, Height = 0;
    std::vector<std::array<int, 4>> Pixels;
    const std::array<int, 4>& At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
};

TExported ReadPng(const QString& File)
{
    TExported e;
    const QImage img = QImage(File).convertToFormat(QImage::Format_RGB32);
    e.Width = img.width();
    e.Height = img.height();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            e.Pixels.push_back({qRed(p), qGreen(p), qBlue(p), 0});
        }
    return e;
}

TExported ReadCmykTiff(const QString& File)
{
    TExported e;
    TIFF* t = TIFFOpen(QFile::encodeName(File).constData(), "r");
    if (!t) return e;
    uint32_t w = 0, h = 0;
    uint16_t samples = 0, photometric = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    if (samples == 4 && photometric == PHOTOMETRIC_SEPARATED) {
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(t, row.data(), y, 0) != 1) break;
            for (uint32_t x = 0; x < w; ++x)
                e.Pixels.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
        }
        if (e.Pixels.size() == size_t(w) * h) {
            e.Width = int(w);
            e.Height = int(h);
        }
    }
    TIFFClose(t);
    if (e.Width == 0) e.Pixels.clear();
    return e;
}

int Difference(const std::array<int, 4>& A, const std::array<int, 4>& B)
{
    int d = 0;
    for (size_t i = 0; i < 4; ++i)
        d = std::max(d, std::abs(A[i] - B[i]));
    return d;
}

class ExportCardEdges : public MainWindowCard
{
protected:
    void SetUp() override
    {
        MainWindowCard::SetUp();
        ASSERT_FALSE(TestRgbProfile().isEmpty());
        ASSERT_FALSE(TestCmykProfile().isEmpty());
        ASSERT_TRUE(TExportCMYK::SelectFile(*w->RgbProfileList(), TestRgbProfile()));
        ASSERT_TRUE(TExportCMYK::SelectFile(*w->CmykProfileList(), TestCmykProfile()));
        w->SetForm(image.objectName(), &image);
        w->SetForm(cmyk.objectName(), &cmyk);
    }
    void TearDown() override
    {
        w->SetForm(image.objectName(), nullptr);
        w->SetForm(cmyk.objectName(), nullptr);
        MainWindowCard::TearDown();
    }

    // File > Export as Image at Dpi, saved as PNG.
    TExported ExportPng(int Dpi)
    {
        FileAnswer = dir.filePath(QStringLiteral("card%1.png").arg(Dpi));
        QFile::remove(FileAnswer);
        QTimer::singleShot(0, &image, [this] {
            image.saveimage1->click();
            image.close();
        });
        Run(Dpi == 300 ? "N300DPI" : "N600DPI");
        return ReadPng(FileAnswer);
    }
    // The CMYK export of the card as TIFF at Dpi.
    TExported ExportCmykTiff(int Dpi)
    {
        FileAnswer = dir.filePath(QStringLiteral("card%1.tif").arg(Dpi));
        QFile::remove(FileAnswer);
        QTimer::singleShot(0, &cmyk, [this, Dpi] {
            cmyk.sRadioGroup1Tiff->click();
            cmyk.sComboBox1->setCurrentIndex(Dpi == 300 ? 0 : 1);
            cmyk.sButton1->click();
            cmyk.close();
        });
        Run("CMYKExport1");
        return ReadCmykTiff(FileAnswer);
    }

    TExportImage image;
    TExportCMYK cmyk;
};

struct TEdgeRoute
{
    const char* Name;
    int Dpi;
    bool Cmyk;
};

const TEdgeRoute kRoutes[] = {
    {"PNG at 300 dpi", 300, false},
    {"PNG at 600 dpi", 600, false},
    {"CMYK TIFF at 300 dpi", 300, true},
    {"CMYK TIFF at 600 dpi", 600, true},
};

// Every pixel of the last column and the last row is what the card has a few pixels inside.
void ExpectInkedToTheEdges(const TExported& E)
{
    ASSERT_GT(E.Width, 8);
    ASSERT_GT(E.Height, 8);
    int worst = 0, wx = -1, wy = -1;
    const auto check = [&](int X, int Y, int InX, int InY) {
        const int d = Difference(E.At(X, Y), E.At(InX, InY));
        if (d > worst) {
            worst = d;
            wx = X;
            wy = Y;
        }
    };
    const int right = E.Width - 1, bottom = E.Height - 1;
    for (int y = 0; y < E.Height; ++y) {
        const int in = std::clamp(y, 4, bottom - 4);
        check(right, y, right - 4, in);
        check(0, y, 4, in);
    }
    for (int x = 0; x < E.Width; ++x) {
        const int in = std::clamp(x, 4, right - 4);
        check(x, bottom, in, bottom - 4);
        check(x, 0, in, 4);
    }
    EXPECT_LE(worst, 2) << "the edge pixel at " << wx << "," << wy << " is not inked as inside";
}

} // namespace

// The background as the user puts it on the card: Insert > Background > Color with a dark fill
// chosen in its frame, or Insert > Background > Image with a dark picture. Each is exported on
// every route, on the new card and on the card grown by two bleeds.
TEST_F(ExportCardEdges, ADarkCardIsInkedToItsLastColumnAndRow)
{
    struct TBackground
    {
        const char* Name;
        std::function<void()> Put;
    };
    const QString picture = Png("dark.png", 540, 300, 0xFF0A0A14u);
    const TBackground backgrounds[] = {
        {"colour",
         [this] {
             Run("addcolorbackground");
             Click(45, 25);
             auto* frame = dynamic_cast<TfrPolygonShape*>(w->ShapeFrameHost()->Frame());
             ASSERT_NE(frame, nullptr);
             ChosenColor = 0x010101;
             frame->sColorPanel2->sColorSelect()->click();
             ASSERT_EQ(dynamic_cast<TdtpRectangleShape*>(doc->Shapes(0))->FillColor(),
                       TColor(0x010101));
         }},
        {"picture",
         [this, picture] {
             FileAnswer = picture;
             Run("acshapeaddbackground");
             ASSERT_NE(dynamic_cast<TdtpCropBitmap*>(doc->Shapes(0)), nullptr);
         }},
    };
    // The bleed the user types beside the card grows the page by twice it: without one the page
    // of the new card, 90 x 50 mm, ends inside the last row at 300 dpi and inside the last
    // column at 600; with 0.2 mm, 90.4 x 50.4 mm, the page fitted to its image ends inside the
    // last column at 300 dpi and the last row at 600, with the picture, sized on the same
    // scale, short of them by more; with 2 mm, 94 x 54 mm, inside the last row at both.
    for (const char* bleed : {"0", "0.2", "2"}) {
        SCOPED_TRACE(testing::Message() << "bleed " << bleed << " mm");
        for (const TBackground& b : backgrounds) {
            SCOPED_TRACE(b.Name);
            doc->SetModified(false);
            Run("acFileNew");
            TBleedSpinEdit* spin = w->BleedSpinEdit();
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, QString::fromLatin1(bleed));
            QTest::keyClick(spin, Qt::Key_Return);
            const double mm = QString::fromLatin1(bleed).toDouble();
            ASSERT_DOUBLE_EQ(w->Globals().BleedSize, mm);
            const float width = doc->CurrentPage()->PageWidth();
            const float height = doc->CurrentPage()->PageHeight();
            ASSERT_FLOAT_EQ(width, float(90 + 2 * mm));
            ASSERT_FLOAT_EQ(height, float(50 + 2 * mm));
            b.Put();
            ASSERT_EQ(doc->ShapeCount(), 1);
            for (const TEdgeRoute& r : kRoutes) {
                SCOPED_TRACE(r.Name);
                const TExported e = r.Cmyk ? ExportCmykTiff(r.Dpi) : ExportPng(r.Dpi);
                ASSERT_TRUE(messages.empty()) << messages.back().toStdString();
                ASSERT_EQ(e.Width, std::lround(width / 25.4 * r.Dpi));
                ASSERT_EQ(e.Height, std::lround(height / 25.4 * r.Dpi));
                ExpectInkedToTheEdges(e);
            }
        }
    }
}
