// The shipped cards on a sheet of ten: the sheet prints the same whether its slots draw one
// shared set of the card's shapes or each holds a copy of its own read from the card page's
// image (pictures, texts and clipart included).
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

#include <cmath>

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
