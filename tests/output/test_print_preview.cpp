// The print preview form, driven offscreen: opening fills both sheets once (no refill loop),
// the main document's undo is off while it is open and back after, margin edits reach the
// stored format only through Post, the slot map toggles slots, printing goes to PDF through the
// form's own print dialog with a page range, and the export writes the sheet.
#include "PreviewFixture.h"

#include "engine/model/dtpError.h"
#include "output/PrintDialogEx.h"
#include "output/PrinterSettings.h"
#include "output/SheetPrint.h"
#include "output/SlotMap.h"
#include "output/frmDemo.h"
#include "panels/dialogs/stats.h"
#include "support/HeapPeak.h"
#include "support/ShapeCrowds.h"

#include <QCheckBox>
#include <QComboBox>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::test;

namespace {

struct Preview : ::testing::Test
{
    void SetUp() override
    {
        card = QuarterCard(90, 50, true);
        TPreviewLayoutRecord a;
        a.Name = QStringLiteral("Ten");
        a.Paper = QStringLiteral("A4");
        a.MLeft = a.BLeft = Units(15);
        a.MTop = a.BTop = Units(20);
        TPreviewLayoutRecord b = RecordOf(Avery5371);
        b.Name = QStringLiteral("Letter ten");
        TPreviewLayoutRecord c = a;
        c.Name = QStringLiteral("One");
        c.NumAcross = c.NumDown = 1;
        source = std::make_unique<TListLayoutSource>(std::vector{a, b, c});
        ctx.MainDocument = card.get();
        ctx.Layouts = source.get();
        ctx.PaperPrint = QStringLiteral("Letter ten");
        ctx.CutType = 2;
        ctx.ReportError = [this](const QString& M) { errors << M; };
        form = std::make_unique<TfrmDemo>(ctx);
    }
    std::unique_ptr<TdtpDocument> card;
    std::unique_ptr<TListLayoutSource> source;
    TPreviewContext ctx;
    std::unique_ptr<TfrmDemo> form;
    QStringList errors;
};

int CutMarkCount(TdtpDocument& D)
{
    int n = 0;
    TdtpPage* p = D.Pages(0);
    for (int i = 0; i < p->GetShapeCount(); ++i)
        n += p->GetShape(i)->Name() == "cutmarks";
    return n;
}

} // namespace

TEST_F(Preview, OpeningFillsBothSheetsOnceAndGivesUndoBack)
{
    ASSERT_TRUE(card->UndoEnabled());
    form->Prepare();
    EXPECT_TRUE(form->IsOpen());
    EXPECT_FALSE(card->UndoEnabled());
    EXPECT_EQ(form->RecordIndex(), 1); // the layout named by PaperPrint
    EXPECT_EQ(form->sclist1->currentIndex(), 1);
    EXPECT_EQ(form->Preview().PageCount(), 2);
    EXPECT_EQ(form->FillCount(), 2);
    EXPECT_EQ(form->FilledSlotCount(), 10);
    EXPECT_NEAR(form->Preview().Pages(0)->PageWidth(), 215.9, 1e-3);
    EXPECT_EQ(form->Preview().Pages(1)->GetShapeCount(), 10);
    EXPECT_EQ(CutMarkCount(form->Preview()), 10); // style 2: one frame per slot
    EXPECT_EQ(form->sLabel4->text(), QStringLiteral("Front ( 1/2 )"));
    // Building the layout again and again never refills.
    for (int i = 0; i < 3; ++i)
        form->BuildSheetLayout();
    EXPECT_EQ(form->FillCount(), 2);
    form->ShowSheet(1);
    EXPECT_EQ(form->sLabel4->text(), QStringLiteral("Back ( 2/2 )"));
    EXPECT_TRUE(form->sBitBtn8->isEnabled());
    EXPECT_FALSE(form->sBitBtn9->isEnabled());
    form->ShowSheet(0);
    EXPECT_EQ(form->FillCount(), 2);
    // Another layout with another count fills again.
    form->sclist1->setCurrentIndex(2);
    EXPECT_EQ(form->FillCount(), 4);
    EXPECT_EQ(form->FilledSlotCount(), 1);
    EXPECT_EQ(form->PaperPrint(), QStringLiteral("One"));
    form->Finish();
    EXPECT_TRUE(card->UndoEnabled());
    EXPECT_EQ(form->WorkingCopy(), nullptr);
    EXPECT_EQ(form->Preview().Pages(0)->GetShapeCount(), 0);
    // A failed opening gives the undo back as well.
    TListLayoutSource none;
    TPreviewContext bad = ctx;
    bad.Layouts = &none;
    TfrmDemo other(bad);
    EXPECT_THROW(other.Prepare(), EDtpError);
    EXPECT_TRUE(card->UndoEnabled());
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(Preview, AOneSidedCardGivesOneSheet)
{
    auto front = QuarterCard(90, 50, false);
    ctx.MainDocument = front.get();
    TfrmDemo one(ctx);
    one.Prepare();
    EXPECT_EQ(one.Preview().PageCount(), 1);
    EXPECT_FALSE(one.sBitBtn8->isEnabled());
    EXPECT_FALSE(one.sBitBtn9->isEnabled());
    EXPECT_FALSE(one.sPageControl1->isTabVisible(1));
    one.Finish();
}

TEST_F(Preview, MarginEditsAreStoredOnlyByPost)
{
    form->Prepare();
    form->sfmargx->setValue(25);
    EXPECT_EQ(form->Record().MLeft, 900000); // 25 mm in database units
    EXPECT_TRUE(form->RecordEdited());
    EXPECT_TRUE(form->btnPost->isEnabled());
    EXPECT_EQ(source->Layouts()[1].MLeft, Units(19.05));
    // The filled slots moved with the margin, without a new fill.
    EXPECT_NEAR(SlotShape(*form->Preview().Pages(0), 1)->DocLeft(), 25, 1e-4);
    EXPECT_EQ(form->FillCount(), 2);
    form->CancelRecord();
    EXPECT_EQ(form->Record().MLeft, Units(19.05));
    EXPECT_NEAR(form->sfmargx->value(), 19.05, 1e-6);
    form->sbetx->setValue(1);
    form->PostRecord();
    EXPECT_EQ(source->Layouts()[1].GX, 36000);
    EXPECT_FALSE(form->RecordEdited());
    // On a layout of as many cards as fit, a gap that leaves one column refills the sheet on
    // show once, and only once.
    form->sclist1->setCurrentIndex(0);
    const int fills = form->FillCount();
    EXPECT_EQ(form->FilledSlotCount(), 10);
    form->sbetx->setValue(30);
    EXPECT_EQ(form->FillCount(), fills + 1);
    EXPECT_EQ(form->FilledSlotCount(), 5);
    EXPECT_EQ(form->Preview().Pages(0)->GetShapeCount(), 5 + 5); // slots and frames
    form->BuildSheetLayout();
    EXPECT_EQ(form->FillCount(), fills + 1);
    form->sbetx->setValue(0);
    EXPECT_EQ(form->FillCount(), fills + 2);
    EXPECT_EQ(form->FilledSlotCount(), 10);
    // Inches: one shown unit is 25.4 mm.
    form->Finish();
    ctx.UnitFactor = 25.4;
    TfrmDemo inch(ctx);
    inch.Prepare();
    inch.sfmargy->setValue(1);
    EXPECT_EQ(inch.Record().MTop, 914400);
    inch.Finish();
}

TEST_F(Preview, UnstoredEditsAreStoredOrDroppedAsTheUserSaysWhenTheLayoutGoes)
{
    QStringList asked;
    TStoreAnswer answer = saDrop;
    ctx.AskStoreEdits = [&](const QString& Q) {
        asked << Q;
        return answer;
    };
    form = std::make_unique<TfrmDemo>(ctx);
    form->Prepare();
    ASSERT_EQ(form->RecordIndex(), 1); // "Letter ten"
    const int32_t stored = source->Layouts()[1].MLeft;

    // Dropped: the next layout shows, and the edited one comes back as it is stored.
    form->sfmargx->setValue(25);
    form->sclist1->setCurrentIndex(0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Letter ten"));
    EXPECT_EQ(form->RecordIndex(), 0);
    EXPECT_FALSE(form->RecordEdited());
    form->sclist1->setCurrentIndex(1);
    EXPECT_EQ(asked.size(), 1); // nothing was edited
    EXPECT_EQ(form->Record().MLeft, stored);
    EXPECT_NEAR(form->sfmargx->value(), 19.05, 1e-6);
    EXPECT_EQ(source->PostCount, 0);

    // Neither: the edited layout stays on show, in the list too, still edited.
    answer = saStay;
    form->sbety->setValue(2);
    form->sclist1->setCurrentIndex(2);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(form->RecordIndex(), 1);
    EXPECT_EQ(form->sclist1->currentIndex(), 1);
    EXPECT_TRUE(form->RecordEdited());

    // Stored: Post runs, then the other layout shows.
    answer = saStore;
    form->sclist1->setCurrentIndex(2);
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(source->PostCount, 1);
    EXPECT_EQ(source->Layouts()[1].GY, Units(2));
    EXPECT_EQ(form->RecordIndex(), 2);

    // "Draw cut-marks" is the layout's own choice: an edit that Post stores.
    ASSERT_TRUE(form->chbDrawCutmarks->isChecked());
    form->chbDrawCutmarks->click();
    EXPECT_TRUE(form->RecordEdited());
    EXPECT_TRUE(form->btnPost->isEnabled());
    EXPECT_EQ(CutMarkCount(form->Preview()), 0);
    EXPECT_TRUE(form->PostRecord());
    EXPECT_FALSE(source->Layouts()[2].Cut);

    // Closing with edits asks as well; "neither" keeps the form open.
    form->sfmargy->setValue(7);
    answer = saStay;
    form->reject();
    EXPECT_EQ(asked.size(), 4);
    EXPECT_TRUE(form->IsOpen());
    answer = saDrop;
    form->reject();
    EXPECT_EQ(asked.size(), 5);
    EXPECT_EQ(source->Layouts()[2].MTop, Units(20));
    EXPECT_TRUE(errors.isEmpty());
}

// A layout source whose Post fails, as a sheet-format table that cannot be written does.
struct TFailingSource : TListLayoutSource
{
    using TListLayoutSource::TListLayoutSource;
    void PostLayout(int32_t, const TPreviewLayoutRecord&) override
    {
        throw std::runtime_error("the disk is full");
    }
};

TEST_F(Preview, APostThatFailsSaysSoAndKeepsTheEdits)
{
    TFailingSource failing(source->Layouts());
    ctx.Layouts = &failing;
    TStoreAnswer answer = saStore;
    ctx.AskStoreEdits = [&](const QString&) { return answer; };
    form = std::make_unique<TfrmDemo>(ctx);
    form->Prepare();
    form->sfmargx->setValue(25);
    EXPECT_FALSE(form->PostRecord());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Letter ten"));
    EXPECT_TRUE(errors[0].contains("the disk is full"));
    EXPECT_TRUE(form->RecordEdited());
    EXPECT_EQ(form->Record().MLeft, Units(25));
    // Stored on the way to another layout: the failure keeps the edited layout on show.
    form->sclist1->setCurrentIndex(0);
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(form->RecordIndex(), 1);
    EXPECT_TRUE(form->RecordEdited());
    answer = saDrop;
    form->sclist1->setCurrentIndex(0);
    EXPECT_EQ(form->RecordIndex(), 0);
}

TEST_F(Preview, TheSlotMapTogglesSlotsAndTheirMarks)
{
    form->Prepare();
    ASSERT_EQ(form->SlotMap->SlotCount(), 10);
    form->SlotMap->SetSlotEnabled(4, false);
    form->SlotToggled(4, false);
    EXPECT_FALSE(SlotShape(*form->Preview().Pages(1), 4)->Visible());
    EXPECT_EQ(CutMarkCount(form->Preview()), 9);
    EXPECT_FALSE(form->SlotMap->SlotEnabled(4));
    form->SlotToggled(4, true);
    EXPECT_EQ(CutMarkCount(form->Preview()), 10);
    form->SetCutStyle(3);
    EXPECT_EQ(CutMarkCount(form->Preview()), 80);
    EXPECT_EQ(form->CutType(), 3);
    form->SetCutColor(0x00FF00);
    EXPECT_EQ(form->ParserColor(), 0x00FF00u);
    // A right click whose choice is cancelled changes nothing.
    form->SlotContextClick(2);
    EXPECT_EQ(SlotShape(*form->Preview().Pages(0), 2)->GetShapeCount(), 4);
}

TEST_F(Preview, PrinterMarginsAreShownOnEverySheetUntilTheFirstUpdate)
{
    // The form's printer with margins of its own.
    form->Printer().setPageSize(QPageSize(QPageSize::Letter));
    ASSERT_TRUE(form->Printer().setPageMargins(QMarginsF(5, 7, 9, 11), QPageLayout::Millimeter));
    const TSheetMargins printer = PrinterMarginsMm(form->Printer());
    ASSERT_NEAR(printer.left, 5, 0.2);
    auto expectPrinterMargins = [&](const TdtpPage& P) {
        EXPECT_NEAR(P.MarginLeft(), printer.left, 1e-4);
        EXPECT_NEAR(P.MarginTop(), printer.top, 1e-4);
        EXPECT_NEAR(P.MarginRight(), printer.right, 1e-4);
        EXPECT_NEAR(P.MarginBottom(), printer.bottom, 1e-4);
    };
    // Created, the sheets show their margins; the record change of the opening puts the
    // printer's on them, and the first update hides them.
    EXPECT_TRUE(form->Preview().ShowMargins());
    form->Prepare();
    EXPECT_FALSE(form->Preview().ShowMargins());
    ASSERT_EQ(form->Preview().PageCount(), 2);
    // The back sheet keeps them; the front took the layout's margins since.
    expectPrinterMargins(*form->Preview().Pages(1));
    const TSheetLayout front =
        ComputeSheetLayout(LayoutInputOf(form->Record(), *card, ctx.BleedMm, false));
    EXPECT_NEAR(form->Preview().Pages(0)->MarginLeft(), front.frontMargins.left, 1e-4);

    // Hidden, the cut-mark controls, a fill and the printer's settings leave the margins.
    form->Printer().setPageMargins(QMarginsF(1, 2, 3, 4), QPageLayout::Millimeter);
    form->SetCutStyle(1);
    form->chbDrawCutmarks->click();
    form->PrinterListChange(0);
    expectPrinterMargins(*form->Preview().Pages(1));
    EXPECT_FALSE(form->Preview().ShowMargins());

    // Shown, each of them puts the printer's margins on every sheet and keeps them shown.
    const TSheetMargins other = PrinterMarginsMm(form->Printer());
    ASSERT_NEAR(other.left, 1, 0.2);
    struct Step
    {
        const char* what;
        std::function<void()> run;
    };
    std::vector<Step> steps = {
        {"cut style", [&] { form->SetCutStyle(3); }},
        {"draw cut-marks", [&] { form->chbDrawCutmarks->click(); }},
    };
    // The printer list and settings act only where a printer is installed.
    if (form->PrinterInstalled())
        steps.push_back({"printer list", [&] { form->PrinterListChange(0); }});
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        form->Preview().SetShowMargins(true);
        for (int i = 0; i < 2; ++i)
            form->Preview().Pages(i)->SetMarginLeft(33);
        st.run();
        EXPECT_TRUE(form->Preview().ShowMargins());
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(form->Preview().Pages(i)->MarginLeft(), other.left, 1e-4) << i;
    }
    // The next update hides them again.
    form->UpdatePreview();
    EXPECT_FALSE(form->Preview().ShowMargins());
}

TEST_F(Preview, AnotherDocumentFileGoesIntoASlotAndABadOneChangesNothing)
{
    QTemporaryDir dir;
    auto other = std::make_unique<TdtpDocument>();
    other->SetDefaultPageWidth(90);
    other->SetDefaultPageHeight(50);
    AddRect(*other->Pages(0), 0, 0, 90, 50, TopRightColor);
    const QString good = dir.filePath(QStringLiteral("other.stor"));
    other->SaveToFile(good);
    const QString bad = dir.filePath(QStringLiteral("bad.pkd"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage that is no document");
    }
    QString chosen;
    ctx.ChooseSlotDocument = [&] { return chosen; };
    form = std::make_unique<TfrmDemo>(ctx);
    form->Prepare();
    chosen = bad;
    form->SlotContextClick(3);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(SlotShape(*form->Preview().Pages(0), 3)->GetShapeCount(), 4);
    chosen = good;
    const float left = SlotShape(*form->Preview().Pages(0), 3)->DocLeft();
    form->SlotContextClick(3);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(SlotShape(*form->Preview().Pages(i), 3)->GetShapeCount(), 1);
    EXPECT_EQ(SlotShape(*form->Preview().Pages(0), 3)->DocLeft(), left);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(Preview, PrintsToPdfThroughItsOwnDialog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    form->Prepare();
    form->Printer().setResolution(72);
    struct Case
    {
        bool all;
        int from, to, pages;
    };
    for (const Case& c : {Case{true, 1, 2, 2}, Case{false, 2, 2, 1}}) {
        const QString pdf = dir.filePath(QStringLiteral("p%1.pdf").arg(c.pages));
        form->SetPdfOutput(pdf);
        int shown = 0;
        form->ExecPrintDialog = [&](TPrintDialogEx& D) {
            ++shown;
            EXPECT_EQ(D.MaxPage(), 2);
            EXPECT_FALSE(form->ImageEnView1->isHidden()); // the picture is frozen meanwhile
            D.SetPrintRange(c.all ? prAllPages : prPageNums);
            D.SetFromPage(c.from);
            D.SetToPage(c.to);
            return true;
        };
        form->PrintClick();
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(form->ImageEnView1->isHidden());
        EXPECT_TRUE(form->isEnabled());
        const QString info = PdfInfo(pdf);
        EXPECT_EQ(PdfPageCount(info), c.pages);
        EXPECT_NEAR(PdfPageSize(info).width(), 612, 1); // US Letter
        EXPECT_NEAR(PdfPageSize(info).height(), 792, 1);
    }
    // A cancelled dialog prints nothing and leaves the form as it was.
    const QString none = dir.filePath(QStringLiteral("none.pdf"));
    form->SetPdfOutput(none);
    form->ExecPrintDialog = [](TPrintDialogEx&) { return false; };
    form->PrintClick();
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_TRUE(form->ImageEnView1->isHidden());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, WithoutAPrinterPrintWritesAPdfFileAndPrinterSettingsSaysWhyNot)
{
    if (!AvailablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ctx.PdfFileName = dir.filePath(QStringLiteral("card.pdf"));
    form = std::make_unique<TfrmDemo>(ctx);
    form->Prepare();
    form->Printer().setResolution(72);
    EXPECT_FALSE(form->PrinterInstalled());
    EXPECT_FALSE(form->sPrinterList1->isEnabled());
    EXPECT_FALSE(form->sBitBtn10->isEnabled());
    EXPECT_TRUE(form->sBitBtn10->toolTip().contains("No printer is installed"));
    // The dialog offers the PDF file, and printing writes it.
    QStringList offered;
    form->ExecPrintDialog = [&](TPrintDialogEx& D) {
        EXPECT_FALSE(D.HasPrinter());
        EXPECT_TRUE(D.PrintToFile());
        offered << D.OutputFileName();
        return true;
    };
    form->PrintClick();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0], ctx.PdfFileName);
    EXPECT_EQ(PdfPageCount(PdfInfo(ctx.PdfFileName)), 2);
    // The next print offers the file printed to last; nothing is left beside it.
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    form->ExecPrintDialog = [&](TPrintDialogEx& D) {
        offered << D.OutputFileName();
        D.SetOutputFileName(other);
        D.SetPrintRange(prPageNums);
        D.SetFromPage(2);
        D.SetToPage(2);
        return true;
    };
    form->PrintClick();
    form->PrintClick();
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[1], ctx.PdfFileName);
    EXPECT_EQ(offered[2], other);
    EXPECT_EQ(PdfPageCount(PdfInfo(other)), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"card.pdf", "other.pdf"}));
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, ThePrintGaugeMovesEvenlyOverTheSheets)
{
    Tstats progress;
    ctx.Progress = &progress;
    form = std::make_unique<TfrmDemo>(ctx);
    QTemporaryDir dir;
    form->Prepare();
    form->Printer().setResolution(72);
    form->SetPdfOutput(dir.filePath(QStringLiteral("gauge.pdf")));
    form->ExecPrintDialog = [](TPrintDialogEx& D) {
        D.SetPrintRange(prAllPages);
        return true;
    };
    std::vector<double> shares;
    QObject::connect(progress.sg12, &QProgressBar::valueChanged,
                     [&](int v) { shares.push_back(double(v) / progress.sg12->maximum()); });
    form->PrintClick();
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(progress.sg12->maximum(), 200); // two sheets
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    for (size_t i = 1; i < shares.size(); ++i)
        EXPECT_GE(shares[i], shares[i - 1]) << i;
    // Half way, between the sheets, the gauge stands at half: it never showed a quarter.
    EXPECT_NE(std::find(shares.begin(), shares.end(), 0.5), shares.end());
    EXPECT_EQ(std::find(shares.begin(), shares.end(), 0.25), shares.end());
}

TEST_F(Preview, ExportsTheSheetOnShow)
{
    QTemporaryDir dir;
    form->Prepare();
    const QString png = dir.filePath(QStringLiteral("sheet.png"));
    int asked = 0;
    form->ChooseExportFile = [&](int32_t Dpi) {
        ++asked;
        EXPECT_EQ(Dpi, 300);
        return png;
    };
    form->ExportClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QImage(png).size(), SheetExportPixels(215.9, 279.4, 300));
    EXPECT_NEAR(form->Preview().RenderDPI(), 300, 0.01);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->sBitBtn5->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Preview, OpeningAndPrintingACrowdedCardHoldItsShapesOncePerSheet)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap measured in this build";
    auto crowded = std::make_unique<TdtpDocument>();
    crowded->SetDefaultPageWidth(85);
    crowded->SetDefaultPageHeight(55);
    crowded->SetPageCount(1);
    testutil::AddSmallShapes(*crowded->Pages(0), 4000, true);
    ctx.MainDocument = crowded.get();
    QTemporaryDir dir;
    struct Run
    {
        int64_t opened = 0; // held once the preview is open
        int64_t peak = 0;   // the most held from opening until the print is done
    };
    // The card on a sheet of one slot and on a sheet of ten, opened and printed to a PDF file.
    const auto run = [&](const QString& Layout) {
        ctx.PaperPrint = Layout;
        form = std::make_unique<TfrmDemo>(ctx);
        form->Printer().setResolution(72);
        const QString pdf = dir.filePath(Layout + QStringLiteral(".pdf"));
        form->SetPdfOutput(pdf);
        form->ExecPrintDialog = [](TPrintDialogEx& D) {
            D.SetPrintRange(prAllPages);
            return true;
        };
        Run r;
        testutil::THeapPeak heap;
        form->Prepare();
        r.opened = heap.HeldBytes();
        form->PrintClick();
        r.peak = heap.PeakBytes();
        EXPECT_TRUE(QFile::exists(pdf)) << Layout.toStdString();
        form->Finish();
        return r;
    };
    const Run one = run(QStringLiteral("One"));
    EXPECT_EQ(form->FilledSlotCount(), 1);
    const Run ten = run(QStringLiteral("Ten"));
    EXPECT_EQ(form->FilledSlotCount(), 10);
    EXPECT_TRUE(errors.isEmpty());
    // Ten slots hold the card's shapes once, as one slot does.
    EXPECT_LT(ten.opened, one.opened * 13 / 10) << "a sheet of one: " << one.opened;
    EXPECT_LT(ten.peak, one.peak * 13 / 10) << "a sheet of one: " << one.peak;
}
