// The shipped cards on a sheet of ten: the sheet prints the same whether its slots draw one
// shared set of the card's shapes or each holds a copy of its own read from the card page's
// image (pictures, texts and clipart included); a slot mirrored or flipped changes its own
// pixels alone.
#include "app/DocumentFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpTextKinds.h"
#include "output/PreviewSheets.h"

#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace plakora;

TEST(ShippedSheets, PrintTheSameWhetherTheSlotsShareTheCardsShapesOrNot)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    // Ten cards on A4, 2 across and 5 down.
    TPreviewLayoutRecord record;
    record.Paper = QStringLiteral("A4");
    record.MLeft = int32_t(std::lround(15 * SheetUnitsPerMm));
    record.MTop = int32_t(std::lround(10 * SheetUnitsPerMm));
    record.NumAcross = 2;
    record.NumDown = 5;
    QDirIterator it(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/new"), {QStringLiteral("*.pkd")},
                    QDir::Files, QDirIterator::Subdirectories);
    int cards = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        SCOPED_TRACE(file.toStdString());
        TdtpDocument main;
        TsdStorage container;
        ReadDocumentFile(main, container, file);
        const auto copy = CreatePrintCopy(main);
        TdtpDocument preview;
        SetUpPreviewDocument(preview);
        preview.SetPageCount(1);
        const TSheetLayout layout = ComputeSheetLayout(LayoutInputOf(record, *copy, 0, false));
        ASSERT_TRUE(layout.ok) << layout.error;
        SizeSheets(preview, layout);
        FillSheetCards(preview, *copy, 0, layout);
        const QImage shared = preview.Pages(0)->RenderToImage(150);
        ASSERT_FALSE(shared.isNull());
        // Every slot with a copy of its own read from the card page's image.
        for (const TSheetSlot& s : layout.sheetSlots)
            PutDocumentIntoSlots(preview, *copy, SlotName(s.k));
        EXPECT_EQ(preview.Pages(0)->RenderToImage(150), shared);
        ++cards;
    }
    EXPECT_GE(cards, 10);
}

TEST(ShippedSheets, AMirroredOrFlippedSlotChangesThatSlotAlone)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
    // Ten touching cards on A4, 2 across and 5 down, at places inside pixels.
    TPreviewLayoutRecord record;
    record.Paper = QStringLiteral("A4");
    record.MLeft = int32_t(std::lround(15.3 * SheetUnitsPerMm));
    record.MTop = int32_t(std::lround(10.7 * SheetUnitsPerMm));
    record.NumAcross = 2;
    record.NumDown = 5;
    constexpr float dpi = 150;
    const double d = dpi / 25.4;
    QDirIterator it(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/new"), {QStringLiteral("*.pkd")},
                    QDir::Files, QDirIterator::Subdirectories);
    int cards = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        TdtpDocument main;
        TsdStorage container;
        ReadDocumentFile(main, container, file);
        const auto copy = CreatePrintCopy(main);
        const TSheetLayout layout = ComputeSheetLayout(LayoutInputOf(record, *copy, 0, false));
        ASSERT_TRUE(layout.ok) << layout.error;
        for (const bool mirror : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << file.toStdString() << (mirror ? " mirrored" : " flipped"));
            TdtpDocument preview;
            SetUpPreviewDocument(preview);
            preview.SetPageCount(1);
            SizeSheets(preview, layout);
            FillSheetCards(preview, *copy, 0, layout);
            TdtpPage& sheet = *preview.Pages(0);
            const QImage before = sheet.RenderToImage(dpi);
            ASSERT_FALSE(before.isNull());
            TdtpPage* slot = SlotShape(sheet, 5); // the left card of the third row
            ASSERT_NE(slot, nullptr);
            const int l = int(std::lround(slot->DocLeft() * d));
            const int t = int(std::lround(slot->DocTop() * d));
            const QRect box(l, t, int(std::lround((slot->DocLeft() + slot->DocWidth()) * d)) - l,
                            int(std::lround((slot->DocTop() + slot->DocHeight()) * d)) - t);
            if (mirror)
                slot->SetMirrored(true);
            else
                slot->SetFlipped(true);
            const QImage after = sheet.RenderToImage(dpi);
            ASSERT_EQ(after.size(), before.size());
            int outside = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    outside += !box.contains(x, y) && after.pixel(x, y) != before.pixel(x, y);
            EXPECT_EQ(outside, 0);
            // The slot shows its card mirrored or flipped, give or take the ink's edges.
            const QImage want = before.copy(box).mirrored(mirror, !mirror);
            const QImage got = after.copy(box);
            int far = 0, inner = 0;
            for (int y = 2; y < box.height() - 2; ++y)
                for (int x = 2; x < box.width() - 2; ++x, ++inner) {
                    const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                    far += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b))}) > 64;
                }
            EXPECT_LT(far, inner / 10) << "of " << inner;
        }
        ++cards;
    }
    EXPECT_GE(cards, 10);
}
