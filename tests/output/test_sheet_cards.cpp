// The cards of a printed sheet: every card has the very pixels of a card printed by itself,
// wherever the sheet places it within a pixel; the sheet renders its card once however many
// copies it holds, and the copies keep their card when one slot takes another document; a
// card of many shapes painted in tiles is the card painted whole; a slot turned, mirrored or
// flipped changes its own pixels alone.
// Printed through the engine's page printing onto a printer of images, with the bands a PDF
// job has, and exported as an image.
#include "PreviewFixture.h"

#include "Bitmap32.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpError.h"
#include "engine/render/dtpDeviceContext.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/text/dtpTextShape.h"
#include "output/SheetPrint.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// A printer whose sheets are images of the paper at Dpi, with the bands of a PDF job.
class TImagePrinter : public TdtpPrinter
{
public:
    TImagePrinter(double WidthMm, double HeightMm, int Dpi)
        : FW(int(std::lround(WidthMm / 25.4 * Dpi))), FH(int(std::lround(HeightMm / 25.4 * Dpi))),
          FDpi(Dpi)
    {
        SetTechnology(QStringLiteral("PDF"));
    }
    void BeginDoc() override { NewSheet(); }
    void NewPage() override
    {
        FPainter->end();
        NewSheet();
    }
    void EndDoc() override { FPainter->end(); }
    int32_t PhysicalWidth() const override { return FW; }
    int32_t PhysicalHeight() const override { return FH; }
    int32_t PhysicalOffsetX() const override { return 0; }
    int32_t PhysicalOffsetY() const override { return 0; }
    double DotsPerMm() const override { return FDpi / 25.4; }
    std::vector<QImage> Sheets;

private:
    void NewSheet()
    {
        Sheets.emplace_back(FW, FH, QImage::Format_RGB32);
        Sheets.back().fill(Qt::white);
        FPainterOwned = std::make_unique<QPainter>(&Sheets.back());
        FPainter = FPainterOwned.get();
    }
    int FW, FH, FDpi;
    std::unique_ptr<QPainter> FPainterOwned;
};

// A card of 85 x 55 mm with 2 mm of bleed: a background over the page, a plain fill on the
// card's edge, a shape with a shadow, a translucent one, a turned star, a thin frame and a text.
std::unique_ptr<TdtpDocument> CraftedCard()
{
    RegisterCardClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(89);
    d->SetDefaultPageHeight(59);
    d->SetPageCount(1);
    TdtpPage* page = d->Pages(0);
    AddRect(*page, 0, 0, 89, 59, 0x30A0E0);
    page->GetShape(0)->SetName(PreviewNames::Background);
    AddRect(*page, 0, 40, 89, 19, 0x204060);
    auto shadowed = std::make_unique<TdtpEllipseShape>();
    shadowed->SetDocBounds(8.3f, 6.7f, 21.1f, 13.9f);
    shadowed->SetFillColor(TColor(0x2020C0));
    shadowed->EffectAdd(std::make_unique<TdtpShadowEffect>());
    page->ShapeAdd(std::move(shadowed));
    AddRect(*page, 40.37f, 9.11f, 17.3f, 23.7f, 0x00C000, true);
    auto star = std::make_unique<TdtpStarShape>();
    star->SetDocBounds(60.2f, 12.9f, 18.4f, 18.4f);
    star->SetDocAngle(17);
    star->SetFillColor(TColor(0x00FFFF));
    page->ShapeAdd(std::move(star));
    auto frame = std::make_unique<TdtpRectangleShape>();
    frame->SetDocBounds(3.1f, 3.1f, 82.8f, 52.8f);
    frame->SetUseFill(false);
    frame->SetOutlineWidth(0.15f);
    page->ShapeAdd(std::move(frame));
    auto text = std::make_unique<TdtpTextShape>();
    text->SetFontName(QStringLiteral("DejaVu Sans"));
    text->SetFontHeightPts(11);
    text->SetText(QStringLiteral("Anna Nowak"));
    text->SetDocPosition(9.4f, 27.3f);
    page->ShapeAdd(std::move(text));
    return d;
}

// A sheet of the crafted card: ten cards on A4 with gaps, at places that fall inside pixels.
struct TSheetOfCards
{
    std::unique_ptr<TdtpDocument> card;
    std::unique_ptr<TdtpDocument> copy;
    TdtpDocument preview;
    TSheetLayout layout;
    explicit TSheetOfCards(const TCsvSheet& Sheet = Zweckform32010,
                           std::unique_ptr<TdtpDocument> Card = CraftedCard())
        : card(std::move(Card)), copy(CreatePrintCopy(*card))
    {
        SetUpPreviewDocument(preview);
        preview.SetPageCount(1);
        TPreviewLayoutRecord record = RecordOf(Sheet);
        layout = ComputeSheetLayout(LayoutInputOf(record, *copy, 2, false));
        SizeSheets(preview, layout);
        FillSheetCards(preview, *copy, 0, layout);
        DrawCutMarks(preview, layout, 1, 0, SlotStates(*preview.Pages(0), layout.SlotCount()));
    }
    TdtpPage& Sheet() { return *preview.Pages(0); }
    TdtpPage& Slot(int32_t K) { return *SlotShape(Sheet(), K); }
    QImage Print(int Dpi)
    {
        TImagePrinter printer(layout.sheetWidthMm, layout.sheetHeightMm, Dpi);
        preview.SetPrinter(&printer);
        preview.Print(0, 1);
        preview.SetPrinter(nullptr);
        return printer.Sheets.empty() ? QImage() : printer.Sheets.front();
    }
    // The pixels of the card of slot K on a sheet image at Dpi inside its bleed and as far
    // again (where cards touch, a neighbour's bleed covers that much of the card), its corner moved by Dx, Dy pixels from the pixel
    // where the sheet places the card.
    QImage CardOf(const QImage& Image, int32_t K, int Dpi, int Dx = 0, int Dy = 0)
    {
        const TdtpPage& s = Slot(K);
        const double d = Dpi / 25.4;
        const int m = int(std::ceil(4 * d)) + 2;
        const int x = int(std::lround(s.DocLeft() * d)) + m + Dx;
        const int y = int(std::lround(s.DocTop() * d)) + m + Dy;
        return Image.copy(x, y, int(std::floor(s.DocWidth() * d)) - 2 * m,
                          int(std::floor(s.DocHeight() * d)) - 2 * m);
    }
    // The fewest pixels in which the card of slot K differs from Card, where the sheet places
    // it give or take a pixel (the rounding of its box).
    int ChangedFrom(const QImage& Image, int32_t K, int Dpi, const QImage& Card);
};

int ChangedPixels(const QImage& A, const QImage& B)
{
    if (A.size() != B.size()) return -1;
    int n = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y)) ++n;
    return n;
}

int TSheetOfCards::ChangedFrom(const QImage& Image, int32_t K, int Dpi, const QImage& Card)
{
    int least = -1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int n = ChangedPixels(CardOf(Image, K, Dpi, dx, dy), Card);
            if (n >= 0 && (least < 0 || n < least)) least = n;
        }
    return least;
}

// The crafted card with Count more small shapes over the whole of it, translucent ones among
// them, so that shapes stand across every row and column of the picture, and two that reach
// past its edges.
std::unique_ptr<TdtpDocument> CrowdedCard(int Count)
{
    auto d = CraftedCard();
    TdtpPage* page = d->Pages(0);
    for (int i = 0; i < Count; ++i) {
        const float x = 1.3f + float(i % 40) * 2.13f, y = 1.7f + float(i / 40 % 27) * 2.07f;
        if (i % 2 == 0) {
            auto e = std::make_unique<TdtpEllipseShape>();
            e->SetDocBounds(x, y, 1.9f, 1.6f);
            e->SetFillColor(TColor(0x1040F0 + 0x0A0305 * (i % 11)));
            page->ShapeAdd(std::move(e));
        } else {
            AddRect(*page, x + 0.4f, y - 0.3f, 1.1f, 2.3f, 0x30C060 + 0x050A03 * (i % 7), i % 3 == 0);
        }
    }
    // Shapes that reach past the card's edges, which the card's box cuts.
    AddRect(*page, 80.3f, -3.1f, 14.2f, 9.7f, 0xF0F0F0);
    AddRect(*page, -4.2f, 51.6f, 30.1f, 11.3f, 0x202020, true);
    return d;
}

} // namespace

TEST(SheetCards, EveryPrintedCardHasThePixelsOfACardRenderedByItself)
{
    TSheetOfCards s;
    ASSERT_TRUE(s.layout.ok);
    ASSERT_EQ(s.layout.SlotCount(), 10);
    // The cards stand at places that fall inside pixels, each at another part of one.
    constexpr int dpi = 300;
    const double d = dpi / 25.4;
    double least = 1, most = 0;
    for (const TSheetSlot& slot : s.layout.sheetSlots) {
        const double part = slot.xMm * d - std::floor(slot.xMm * d);
        least = std::min(least, part);
        most = std::max(most, part);
    }
    ASSERT_GT(most - least, 0.25);

    const QImage sheet = s.Print(dpi);
    ASSERT_FALSE(sheet.isNull());
    const QImage first = s.CardOf(sheet, 1, dpi);
    // Not a blank: the card's background and its shapes are there.
    EXPECT_NE(first.pixel(first.width() / 2, first.height() / 4), qRgb(255, 255, 255));
    for (const TSheetSlot& slot : s.layout.sheetSlots)
        EXPECT_EQ(s.ChangedFrom(sheet, slot.k, dpi, first), 0) << "slot " << slot.k;

    // Every card printed by itself (no card shares another's rendering): the same sheet.
    for (const TSheetSlot& slot : s.layout.sheetSlots)
        s.Slot(slot.k).SetCardKey(0);
    const QImage alone = s.Print(dpi);
    EXPECT_EQ(s.Sheet().LastPrintStatistics().CardPictures, 10);
    EXPECT_EQ(ChangedPixels(alone, sheet), 0);

    // Filled anew and exported as an image: every card the same too.
    FillSheetCards(s.preview, *s.copy, 0, s.layout);
    DrawCutMarks(s.preview, s.layout, 1, 0,
                 SlotStates(*s.preview.Pages(0), s.layout.SlotCount()));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("sheet.png"));
    ExportSheet(s.Sheet(), png, dpi);
    const QImage exported = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(exported.size(), sheet.size());
    for (const TSheetSlot& slot : s.layout.sheetSlots)
        EXPECT_EQ(s.ChangedFrom(exported, slot.k, dpi, s.CardOf(exported, 1, dpi)), 0)
            << "exported slot " << slot.k;
    // Slot 4 takes a copy of the card page of its own: its pixels are those of every other
    // card.
    PutDocumentIntoSlots(s.preview, *s.copy, SlotName(4));
    ASSERT_GT(s.Slot(4).GetShapeCount(), 0);
    ASSERT_NE(s.Slot(4).CardKey(), s.Slot(1).CardKey());
    const QImage again = s.Print(dpi);
    EXPECT_EQ(s.ChangedFrom(again, 4, dpi, first), 0);
    EXPECT_EQ(ChangedPixels(again, sheet), 0);
    // The cut marks are on the sheet, outside the cards.
    const TCutMarks marks = ComputeCutMarks(s.layout, 1);
    ASSERT_FALSE(marks.lines.empty());
    const TCutLine& mark = marks.lines.front();
    EXPECT_LT(qGray(sheet.pixel(int((mark.x1 + mark.x2) / 2 * d), int((mark.y1 + mark.y2) / 2 * d))),
              100);
}

TEST(SheetCards, ACardOfManyShapesPrintsAsAnyCardAndTheSameInEverySlot)
{
    // Enough shapes for the card's picture to be drawn through the large queue.
    TSheetOfCards s(Zweckform32010, CrowdedCard(1080));
    ASSERT_TRUE(s.layout.ok);
    ASSERT_GE(s.copy->Pages(0)->GetShapeCount(), int32_t(TdtpPage::ManyCardShapes));
    struct TRestore
    {
        size_t Was = TdtpPage::ManyCardShapes;
        ~TRestore() { TdtpPage::ManyCardShapes = Was; }
    } restore;
    for (const int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        TdtpPage::ManyCardShapes = restore.Was;
        const QImage sheet = s.Print(dpi);
        ASSERT_FALSE(sheet.isNull());
        EXPECT_EQ(s.Sheet().LastPrintStatistics().CardPictures, 1);
        const QImage first = s.CardOf(sheet, 1, dpi);
        for (const TSheetSlot& slot : s.layout.sheetSlots)
            EXPECT_EQ(s.ChangedFrom(sheet, slot.k, dpi, first), 0) << "slot " << slot.k;
        // The card painted as a card of few shapes is: the same sheet, to the bit.
        TdtpPage::ManyCardShapes = SIZE_MAX;
        const QImage few = s.Print(dpi);
        EXPECT_EQ(ChangedPixels(few, sheet), 0);
        int inked = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                inked += first.pixel(x, y) != first.pixel(0, 0);
        EXPECT_GT(inked, first.width() * first.height() / 4) << "the shapes are drawn";
    }
}

TEST(SheetCards, TheSheetRendersItsCardOnce)
{
    TSheetOfCards s;
    // One rendering of the card for the ten copies of a print, and one for the next print.
    (void)s.Print(150);
    EXPECT_EQ(s.Sheet().LastPrintStatistics().CardPictures, 1);
    (void)s.Print(150);
    EXPECT_EQ(s.Sheet().LastPrintStatistics().CardPictures, 1);
    // A slot that takes a document of its own renders its card besides.
    PutDocumentIntoSlots(s.preview, *s.copy, SlotName(3));
    (void)s.Print(150);
    EXPECT_EQ(s.Sheet().LastPrintStatistics().CardPictures, 2);
    // A change inside one card makes it a card of its own.
    TdtpPage& fifth = s.Slot(5);
    ASSERT_GT(fifth.GetShapeCount(), 1);
    fifth.GetShape(1)->SetVisible(false);
    EXPECT_EQ(fifth.CardKey(), 0);
    (void)s.Print(150);
    EXPECT_EQ(s.Sheet().LastPrintStatistics().CardPictures, 3);
}

TEST(SheetCards, CopiesKeepTheCardWhenOneSlotTakesAnotherDocument)
{
    TSheetOfCards s;
    constexpr int dpi = 150;
    const QImage sheet = s.Print(dpi);
    const QImage card = s.CardOf(sheet, 2, dpi);
    auto other = std::make_unique<TdtpDocument>();
    other->SetDefaultPageWidth(89);
    other->SetDefaultPageHeight(59);
    AddRect(*other->Pages(0), 0, 0, 89, 59, TopRightColor);
    PutDocumentIntoSlots(s.preview, *other, SlotName(1));
    EXPECT_EQ(s.Slot(1).GetShapeCount(), 1);
    const QImage again = s.Print(dpi);
    EXPECT_TRUE(Near(s.CardOf(again, 1, dpi).pixel(10, 10), TopRightColor));
    for (const TSheetSlot& slot : s.layout.sheetSlots)
        if (slot.k > 1) EXPECT_EQ(s.ChangedFrom(again, slot.k, dpi, card), 0) << slot.k;
}


namespace {

// The sheet as the preview shows it on the screen at Dpi, its board grey.
QImage ScreenImage(TdtpDocument& Preview, TdtpPage& Sheet, float Dpi)
{
    const float d = Dpi / 25.4f;
    const int w = int(std::lround(Sheet.DocWidth() * d));
    const int h = int(std::lround(Sheet.DocHeight() * d));
    TBitmap32 b(w, h);
    b.Clear(0xFF606060);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = d;
    ctx.CacheDpm = Preview.RenderDpm();
    ctx.Quality = TdtpStretchFilter(Preview.Quality());
    ctx.Background = 0xFFFFFFFF;
    Sheet.PaintShapeTo(b, {0, 0, w / d, h / d}, ctx, true);
    return b.ImageView().convertToFormat(QImage::Format_RGB32);
}

int ChannelDistance(QRgb A, QRgb B)
{
    return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)),
                     std::abs(qBlue(A) - qBlue(B))});
}

} // namespace

TEST(SheetCards, ATurnedMirroredOrFlippedSlotChangesThatSlotAlone)
{
    // Cards that touch (no gaps) at places inside pixels: a card drawn through a cache of its
    // own is resampled there, and its edges would reach into its neighbours' pixels.
    struct Change
    {
        const char* name;
        std::function<void(TdtpPage&, bool)> apply; // the change, or (false) its undoing
        bool mirror, flip;                               // what it does to the card's pixels
    };
    const Change changes[] = {
        {"mirrored", [](TdtpPage& P, bool On) { P.SetMirrored(On); }, true, false},
        {"flipped", [](TdtpPage& P, bool On) { P.SetFlipped(On); }, false, true},
        {"turned", [](TdtpPage& P, bool On) { P.DocRotate(On ? 180 : 0); }, true, true},
    };
    enum TPath { Image, Printer, Screen };
    struct Render
    {
        const char* name;
        TPath path;
        float dpi;
    };
    const Render renders[] = {{"image", Image, 50.8f},     {"image", Image, 300},
                              {"printer", Printer, 50.8f}, {"printer", Printer, 300},
                              {"screen", Screen, 50.8f},   {"screen", Screen, 300}};
    const auto card = CraftedCard();
    const auto copy = CreatePrintCopy(*card);
    TPreviewLayoutRecord record;
    record.Paper = QStringLiteral("A4");
    record.MLeft = Units(15.3);
    record.MTop = Units(20.7);
    const TSheetLayout layout = ComputeSheetLayout(LayoutInputOf(record, *copy, 0, false));
    ASSERT_TRUE(layout.ok);
    ASSERT_GE(layout.nx, 2);
    ASSERT_GE(layout.ny, 3);
    for (const Change& c : changes)
        for (const Render& r : renders) {
            SCOPED_TRACE(testing::Message() << c.name << " " << r.name << " " << r.dpi);
            TdtpDocument preview;
            SetUpPreviewDocument(preview);
            preview.SetPageCount(1);
            SizeSheets(preview, layout);
            FillSheetCards(preview, *copy, 0, layout);
            TdtpPage& sheet = *preview.Pages(0);
            const int printDpi = int(r.dpi);
            auto render = [&] {
                if (r.path == Image) return sheet.RenderToImage(r.dpi);
                if (r.path == Screen) return ScreenImage(preview, sheet, r.dpi);
                TImagePrinter printer(layout.sheetWidthMm, layout.sheetHeightMm, printDpi);
                preview.SetPrinter(&printer);
                preview.Print(0, 1);
                preview.SetPrinter(nullptr);
                return printer.Sheets.empty() ? QImage() : printer.Sheets.front();
            };
            const QImage before = render();
            ASSERT_FALSE(before.isNull());
            // A slot with neighbours above, below and beside it.
            const int32_t k = layout.nx + 1 + 1;
            TdtpPage& slot = *SlotShape(sheet, k);
            const double d = (r.path == Printer ? printDpi : r.dpi) / 25.4;
            const int l = int(std::lround(slot.DocLeft() * d));
            const int t = int(std::lround(slot.DocTop() * d));
            const QRect box(l, t, int(std::lround((slot.DocLeft() + slot.DocWidth()) * d)) - l,
                            int(std::lround((slot.DocTop() + slot.DocHeight()) * d)) - t);
            c.apply(slot, true);
            const QImage after = render();
            ASSERT_EQ(after.size(), before.size());
            // Not a pixel outside the slot's box changes.
            int outside = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    outside += !box.contains(x, y) && after.pixel(x, y) != before.pixel(x, y);
            EXPECT_EQ(outside, 0);
            // The slot shows its card mirrored, flipped or turned: resampled where it stands
            // inside pixels, so only the ink's edges may differ from the pixels it showed.
            const QImage want = before.copy(box).mirrored(c.mirror, c.flip);
            const QImage got = after.copy(box);
            int far = 0, inner = 0;
            for (int y = 2; y < box.height() - 2; ++y)
                for (int x = 2; x < box.width() - 2; ++x, ++inner)
                    far += ChannelDistance(got.pixel(x, y), want.pixel(x, y)) > 64;
            EXPECT_LT(far, inner / 10) << "of " << inner;
            // Undone, the sheet is as it was.
            c.apply(slot, false);
            EXPECT_EQ(render(), before);
        }
}
