// The image export: the border with its cut lines (sizes, the lines' places in real pixels,
// on/off/on moving the shapes once), the dialog's copy of the card, its page switching and its
// save, and the files in every type with the resolution they record.
#include "PreviewFixture.h"

#include "engine/model/dtpError.h"
#include "engine/shapes/dtpLineShape.h"
#include "output/ExportImage.h"
#include "output/SheetPrint.h"
#include "platform/imageio/ImageIO.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// A card of 90 x 50 mm with 3 mm bleed: its page is 96 x 56, a pale background over the whole
// page and a blue box on it.
std::unique_ptr<TdtpDocument> BleedCard(bool Back = false)
{
    RegisterCardClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(96);
    d->SetDefaultPageHeight(56);
    d->SetPageCount(2);
    for (int i = 0; i < 2; ++i) {
        d->Pages(i)->SetPageWidth(96);
        d->Pages(i)->SetPageHeight(56);
    }
    AddRect(*d->Pages(0), 0, 0, 96, 56, 0xC0E0FF);
    d->Pages(0)->GetShape(0)->SetName("tlo");
    AddRect(*d->Pages(0), 30, 20, 20, 10, 0xFF0000);
    if (Back) AddRect(*d->Pages(1), 10, 10, 20, 20, 0x00FF00);
    d->SetModified(false);
    return d;
}

// Where the page's shapes are, in z-order.
std::vector<std::pair<float, float>> Places(const TdtpPage& P)
{
    std::vector<std::pair<float, float>> v;
    for (int i = 0; i < P.GetShapeCount(); ++i)
        v.emplace_back(P.GetShape(i)->DocLeft(), P.GetShape(i)->DocTop());
    return v;
}

// The same, moved by D millimetres.
std::vector<std::pair<float, float>> Moved(std::vector<std::pair<float, float>> V, float D)
{
    for (auto& [l, t] : V) {
        l += D;
        t += D;
    }
    return V;
}

int CountNamed(const TdtpPage& P, const QString& Name)
{
    int n = 0;
    for (int i = 0; i < P.GetShapeCount(); ++i)
        n += P.GetShape(i)->Name() == Name;
    return n;
}

bool Dark(TColor32 C)
{
    return RedComponent(C) < 100 && GreenComponent(C) < 100 && BlueComponent(C) < 100;
}

bool White(TColor32 C)
{
    return RedComponent(C) > 245 && GreenComponent(C) > 245 && BlueComponent(C) > 245;
}

} // namespace

TEST(ExportBorder, CutLinesLieOnTheTrimLinesOutsideTheCard)
{
    const auto lines = ExportCutLines(96, 56, 3);
    // Vertical marks at x = 13 and 103, above (2 .. 9) and below (74 .. 67) the card.
    EXPECT_FLOAT_EQ(lines[0].x1, 13);
    EXPECT_FLOAT_EQ(lines[1].x1, 103);
    EXPECT_FLOAT_EQ(lines[0].y1, 2);
    EXPECT_FLOAT_EQ(lines[0].y2, 9);
    EXPECT_FLOAT_EQ(lines[2].y1, 74);
    EXPECT_FLOAT_EQ(lines[2].y2, 67);
    // Horizontal marks at y = 13 and 63, left (2 .. 9) and right (114 .. 107) of it.
    EXPECT_FLOAT_EQ(lines[4].y1, 13);
    EXPECT_FLOAT_EQ(lines[5].y1, 63);
    EXPECT_FLOAT_EQ(lines[6].x1, 114);
    EXPECT_FLOAT_EQ(lines[6].x2, 107);
    for (const TExportCutLine& l : lines)
        EXPECT_TRUE(l.x1 == l.x2 || l.y1 == l.y2) << "straight";
}

TEST(ExportBorder, OnOffOnMovesEveryShapeOnceAndKeepsNoStaleMarks)
{
    auto d = BleedCard();
    TdtpPage& page = *d->Pages(0);
    const auto start = Places(page);
    BuildExportBorder(page, true, 96, 56, 3);
    EXPECT_FLOAT_EQ(page.PageWidth(), 116);
    EXPECT_FLOAT_EQ(page.PageHeight(), 76);
    EXPECT_FLOAT_EQ(page.MarginLeft(), 10);
    EXPECT_FLOAT_EQ(page.MarginBottom(), 10);
    EXPECT_EQ(CountNamed(page, ExportNames::CutMarks), 9) << "the band and eight lines";
    EXPECT_EQ(CountNamed(page, ExportNames::Moved), 2);
    // A second build with the marks on moves nothing again and does not double the marks.
    BuildExportBorder(page, true, 96, 56, 3);
    EXPECT_EQ(CountNamed(page, ExportNames::CutMarks), 9);
    auto card = Places(page);
    card.resize(start.size());
    EXPECT_EQ(card, Moved(start, 10));

    BuildExportBorder(page, false, 96, 56, 3);
    EXPECT_FLOAT_EQ(page.PageWidth(), 96);
    EXPECT_EQ(CountNamed(page, ExportNames::CutMarks), 0);
    EXPECT_EQ(CountNamed(page, ExportNames::NotMoved), 2);
    EXPECT_EQ(Places(page), start);

    BuildExportBorder(page, true, 96, 56, 3);
    card = Places(page);
    card.resize(start.size());
    EXPECT_EQ(card, Moved(start, 10)) << "10 mm, never 20";
}

TEST(ExportBorder, TheExportedPixelsShowTheBandAndTheCutLines)
{
    auto d = BleedCard();
    TdtpPage& page = *d->Pages(0);
    BuildExportBorder(page, true, 96, 56, 3);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("card.png");
    ExportSheet(page, file, 300);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TBitmap32 b;
    DecodeImage(f.readAll(), b);
    ASSERT_EQ(b.Width(), 1370);
    ASSERT_EQ(b.Height(), 898);
    const auto px = [](double Mm) { return int(std::floor(Mm / 25.4 * 300)); };
    // A dark pixel on each cut line within a pixel of its place, in the middle of the mark.
    const auto darkNear = [&](int X, int Y, bool Vertical) {
        for (int d = -1; d <= 1; ++d)
            if (Dark(b.Pixel(Vertical ? X + d : X, Vertical ? Y : Y + d))) return true;
        return false;
    };
    for (double x : {13.0, 103.0}) {
        EXPECT_TRUE(darkNear(px(x), px(5.5), true)) << "top mark at " << x;
        EXPECT_TRUE(darkNear(px(x), px(70.5), true)) << "bottom mark at " << x;
    }
    for (double y : {13.0, 63.0}) {
        EXPECT_TRUE(darkNear(px(5.5), px(y), false)) << "left mark at " << y;
        EXPECT_TRUE(darkNear(px(110.5), px(y), false)) << "right mark at " << y;
    }
    // The band is white away from the marks; the card keeps its colours inside the border.
    EXPECT_TRUE(White(b.Pixel(px(5), px(40))));
    EXPECT_TRUE(White(b.Pixel(px(60), px(4))));
    EXPECT_TRUE(White(b.Pixel(px(8), px(8)))) << "no mark in the corners";
    EXPECT_FALSE(White(b.Pixel(px(12), px(40)))) << "the bleed is the card's";
    const TColor32 box = b.Pixel(px(50), px(35));
    EXPECT_TRUE(BlueComponent(box) > 200 && RedComponent(box) < 60) << std::hex << box;
}

TEST(ExportFiles, EveryTypeKeepsTheSizeAndTheResolution)
{
    auto d = BleedCard();
    TdtpPage& page = *d->Pages(0);
    page.SetPageWidth(20);
    page.SetPageHeight(10);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QSize px = SheetExportPixels(20, 10, 300);
    EXPECT_EQ(px, QSize(236, 118));
    for (const char* name : {"a.jpg", "a.jpeg", "a.png", "a.tif", "a.tiff", "a.bmp"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(name);
        ExportSheet(page, file, 300, 100);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const TImageInfo info = ReadImageInfo(f.readAll());
        EXPECT_EQ(QSize(info.Width, info.Height), px);
        EXPECT_NEAR(info.DpiX, 300, 0.02);
        EXPECT_NEAR(info.DpiY, 300, 0.02);
    }
    if (PopplerThere()) {
        const QString pdf = dir.filePath("a.pdf");
        ExportSheet(page, pdf, 600);
        const QString info = PdfInfo(pdf);
        EXPECT_EQ(PdfPageCount(info), 1);
        EXPECT_EQ(PdfPageSize(info), QSizeF(SheetExportPoints(20, 10))) << info.toStdString();
        EXPECT_EQ(SheetExportPoints(20, 10), QSize(57, 28));
        EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Plakora"))) << info.toStdString();
    }
    // 1200 dpi on the 96 x 56 page of a card with bleed.
    EXPECT_EQ(SheetExportPixels(96, 56, 1200), QSize(4535, 2646));
    EXPECT_EQ(SheetExportPixels(116, 76, 300), QSize(1370, 898));

    // A type without a writer, a folder that does not exist, a page too large: refused, with
    // nothing left under the name.
    EXPECT_THROW(ExportSheet(page, dir.filePath("a.gif"), 300), EDtpError);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.gif")));
    EXPECT_THROW(ExportSheet(page, dir.filePath("none/a.png"), 300), EDtpError);
    page.SetPageWidth(2000);
    page.SetPageHeight(2000);
    EXPECT_FALSE(CheckSheetExport(2000, 2000, 1200).isEmpty());
    EXPECT_THROW(ExportSheet(page, dir.filePath("huge.png"), 1200), EDtpError);
    EXPECT_FALSE(QFile::exists(dir.filePath("huge.png")));
}

TEST(ExportImageDialog, ShowsACopyOfTheCardAndSwitchesPages)
{
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "with a back" : "front only");
        auto d = BleedCard(back);
        const auto before = Places(*d->Pages(0));
        TExportImage form;
        form.MainDocument = d.get();
        form.BleedMm = [] { return 3.0f; };
        std::vector<int32_t> saved;
        form.OnSave = [&](int32_t Dpi) {
            EXPECT_FALSE(form.isEnabled()) << "disabled while saving";
            saved.push_back(Dpi);
        };
        form.show();
        ASSERT_TRUE(form.IsOpen());
        TdtpDocument& copy = form.Copy();
        EXPECT_EQ(copy.CurrentPageIndex(), 0);
        EXPECT_EQ(copy.Pages(0)->GetShapeCount(), 2);
        EXPECT_FALSE(form.sBitBtn8->isEnabled());
        EXPECT_EQ(form.sBitBtn9->isEnabled(), back);

        form.cutmarks->click();
        EXPECT_FLOAT_EQ(copy.CurrentPage()->PageWidth(), 116);
        EXPECT_EQ(CountNamed(*copy.CurrentPage(), ExportNames::CutMarks), 9);
        if (back) {
            form.sBitBtn9->click();
            EXPECT_EQ(copy.CurrentPageIndex(), 1);
            EXPECT_TRUE(form.sBitBtn8->isEnabled());
            EXPECT_FALSE(form.sBitBtn9->isEnabled());
            EXPECT_EQ(CountNamed(*copy.CurrentPage(), ExportNames::CutMarks), 9)
                << "the border is built for the page on show";
            form.sBitBtn8->click();
            EXPECT_EQ(copy.CurrentPageIndex(), 0);
        }
        for (int i = 0; i < 3; ++i) {
            form.SelectDpiIndex(i);
            form.saveimage1->click();
        }
        EXPECT_EQ(saved, std::vector<int32_t>({300, 600, 1200}));
        EXPECT_TRUE(form.isEnabled());
        // The main document saw nothing of it.
        EXPECT_EQ(Places(*d->Pages(0)), before);
        EXPECT_FLOAT_EQ(d->Pages(0)->PageWidth(), 96);
        EXPECT_FALSE(d->Modified());
        form.sBitBtn1->click();
        EXPECT_FALSE(form.IsOpen());
        EXPECT_EQ(copy.Pages(0)->GetShapeCount(), 0) << "the copy is dropped on closing";
    }
}
