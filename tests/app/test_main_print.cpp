// The main window's printing on the offscreen platform: the print preview opened by its
// action shows the card on the sheet, takes the chosen layout and prints both sheets through
// its print dialog to PDF (checked with poppler); "Print current page" prints the card page.
#include "app/DocumentFile.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"
#include "output/DataModule.h"
#include "platform/db/DbFilter.h"
#include "platform/db/DbTable.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/ZlibStream.h"
#include "engine/storage/sdStorage.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/PrintDialogEx.h"
#include "output/PrinterSettings.h"
#include "output/SlotMap.h"
#include "output/frmDemo.h"
#include "panels/dialogs/stats.h"
#include "support/PdfCheck.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

int PdfPages(const QString& File)
{
    return test::PdfPageCount(test::PdfInfo(File));
}

struct MainPrint : ::testing::Test
{
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            GTEST_SKIP() << "poppler-utils not installed";
        InitializeEngine();
        RegisterShapeKindClasses();
        QDir().mkpath(dir.filePath("content"));
        folders = TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                         dir.filePath("Documents"));
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r);
            return ModalResults::mrOk;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
    }
    void TearDown() override
    {
        w.reset();
        SetMessageDialogHandler(old);
    }
    QTemporaryDir dir;
    TAppFolders folders;
    std::vector<TMessageRequest> messages;
    TMessageDialogHandler old;
    std::unique_ptr<TfrmMain> w;
};

} // namespace

TEST_F(MainPrint, ThePreviewActionShowsTheSheetAndPrintsItToPdf)
{
    const QString pdf = dir.filePath("sheet.pdf");
    // As the first show of the window leaves it.
    w->Document()->EnableUndo();
    w->Document()->SetUndoEnabled(true);
    ASSERT_TRUE(w->Document()->UndoEnabled());
    int opened = 0;
    w->PreviewOpened = [&](TfrmDemo& F) {
        ++opened;
        EXPECT_GT(F.FilledSlotCount(), 0);
        EXPECT_FALSE(w->Document()->UndoEnabled());
        F.SetPdfOutput(pdf);
        F.Printer().setResolution(72);
        F.ExecPrintDialog = [](TPrintDialogEx&) { return true; };
        F.PrintClick();
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(w->Document()->UndoEnabled());
    EXPECT_GE(PdfPages(pdf), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainPrint, ThePreviewTakesTheFormatsLayoutsAndPostStoresTheirMargins)
{
    // One card across, two down: the plain A4 list would give ten.
    w->DataModule()->dbase1.Exec(
        "UPDATE data2 SET NUMACROSS = 1, NUMDOWN = 2 WHERE VENDOR = 'Standard'");
    int32_t filled = 0;
    bool cut = true;
    w->PreviewOpened = [&](TfrmDemo& F) {
        filled = F.FilledSlotCount();
        F.sfmargx->setValue(20);
        cut = F.chbDrawCutmarks->isChecked();
        F.chbDrawCutmarks->click();
        EXPECT_TRUE(F.PostRecord());
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    EXPECT_EQ(filled, 2);
    TDbTable& t = *w->DataModule()->dbf12;
    const auto standard = [&t] {
        t.SetFiltered(false);
        t.SetFilter(TDbFilter().Equals("VENDOR", "Standard"));
        t.SetFiltered(true);
        t.First();
    };
    standard();
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("MLEFT").toLongLong(), 20 * 36000);
    EXPECT_EQ(t.FieldByName("CUT").toInt(), cut ? 0 : 1);
    EXPECT_TRUE(messages.empty());

    // A layout whose row went meanwhile cannot be stored, and the user is told; closing with
    // the edits asks whether to store them (the test's answer, OK, drops them).
    w->PreviewOpened = [&](TfrmDemo& F) {
        w->DataModule()->dbase1.Exec("DELETE FROM data2 WHERE VENDOR = 'Standard'");
        F.sfmargx->setValue(30);
        EXPECT_FALSE(F.PostRecord());
        EXPECT_TRUE(F.RecordEdited());
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].Msg.contains("could not be stored")) << messages[0].Msg.toStdString();
    EXPECT_TRUE(messages[1].Msg.contains("Store the changes")) << messages[1].Msg.toStdString();
}

TEST_F(MainPrint, NoValueTypedInThePreviewMakesALayoutDisappear)
{
    TDbTable& t = *w->DataModule()->dbf12;
    const auto standard = [&t] {
        t.SetFiltered(false);
        t.SetFilter(TDbFilter().Equals("VENDOR", "Standard"));
        t.SetFiltered(true);
        t.First();
        return t.FieldByName("MLEFT").toLongLong() * 1000 + t.FieldByName("MTOP").toLongLong() +
               t.FieldByName("GX").toLongLong() * 7 + t.FieldByName("GY").toLongLong() * 11;
    };
    const qlonglong stored = standard();
    struct Case
    {
        const char* spin;
        const char* typed;
        const char* reason; // the row check's
    };
    // A margin before -20 mm or beyond the sheet, a gap that puts the cards over each other.
    const Case cases[] = {{"sfmargx", "-25", "a margin lies outside the sheet"},
                          {"sfmargy", "300", "a margin lies outside the sheet"},
                          {"sbetx", "-95", "the distance from card to card is not above 0"},
                          {"sbety", "-60", "the distance from card to card is not above 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spin);
        messages.clear();
        bool posted = true, edited = false;
        w->PreviewOpened = [&](TfrmDemo& F) {
            auto* spin = F.findChild<QDoubleSpinBox*>(QLatin1String(c.spin));
            ASSERT_NE(spin, nullptr);
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, QLatin1String(c.typed));
            QTest::keyClick(spin, Qt::Key_Return);
            posted = F.PostRecord();
            edited = F.RecordEdited();
            // Closing asks whether to store the edits; the answer (OK) drops them.
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        w->acprintpreviewExecute();
        EXPECT_FALSE(posted);
        EXPECT_TRUE(edited);
        ASSERT_FALSE(messages.empty());
        EXPECT_TRUE(messages[0].Msg.contains(QLatin1String(c.reason)))
            << messages[0].Msg.toStdString();
        EXPECT_EQ(standard(), stored);

        // The layout is still there for the next preview and for the next apply.
        QString listed;
        w->PreviewOpened = [&](TfrmDemo& F) {
            listed = F.sclist1->itemText(0);
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        messages.clear();
        w->acprintpreviewExecute();
        EXPECT_EQ(listed, "A4 2x5");
        w->sdblselectClick();
        EXPECT_TRUE(messages.empty()) << messages.front().Msg.toStdString();
        EXPECT_EQ(w->Globals().PaperModel, "Standard 90x50");
        EXPECT_FLOAT_EQ(w->Document()->Pages(0)->PageHeight(), 50);
    }
}

TEST_F(MainPrint, ThePrintDialogsOfferTheLastPdfFilePrintedTo)
{
    // The print dialog of the preview: printed to a file of the user's choice, closed, opened
    // again.
    const QString sheets = dir.filePath("my sheets.pdf");
    std::vector<QString> offered;
    w->PreviewOpened = [&](TfrmDemo& F) {
        F.Printer().setResolution(72);
        F.ExecPrintDialog = [&](TPrintDialogEx& D) {
            offered.push_back(D.OutputFileName());
            D.SetPrintToFile(true);
            D.SetOutputFileName(sheets);
            return true;
        };
        F.PrintClick();
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    w->acprintpreviewExecute();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], w->DefaultPdfFileName());
    EXPECT_EQ(offered[1], sheets);
    EXPECT_GE(PdfPages(sheets), 1);
    EXPECT_TRUE(messages.empty());

    // "Print current page" without a printer offers it too, and then its own choice.
    if (!AvailablePrinterNames().isEmpty()) return;
    const QString page = dir.filePath("my page.pdf");
    offered.clear();
    w->ExecPrintDialog = [&](TPrintDialogEx& D) {
        offered.push_back(D.OutputFileName());
        D.SetOutputFileName(page);
        return true;
    };
    w->Action(QStringLiteral("acPrintPage"))->trigger();
    w->Action(QStringLiteral("acPrintPage"))->trigger();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], sheets);
    EXPECT_EQ(offered[1], page);
    EXPECT_EQ(PdfPages(page), 1);
}

TEST_F(MainPrint, ThePreviewsExportsAndCloseStayInReachOnASmallScreen)
{
    // The preview's window on a 1280 x 720 screen (less the title bar) and a smaller one.
    for (const QSize size : {QSize(1280, 690), QSize(1024, 540)}) {
        SCOPED_TRACE(size.height());
        int opened = 0;
        w->PreviewOpened = [&](TfrmDemo& F) {
            ++opened;
            F.showNormal();
            F.resize(size);
            QApplication::processEvents();
            ASSERT_EQ(F.height(), size.height());
            // The exports and Close are whole on the window, without scrolling.
            for (QWidget* b :
                 std::initializer_list<QWidget*>{F.sBitBtn5, F.scombdpi, F.sBitBtn7, F.sclose1}) {
                EXPECT_EQ(b->visibleRegion(), QRegion(b->rect())) << b->objectName().toStdString();
            }
            // The rest of the column scrolls, with a scroll bar that shows, to its last control.
            auto* side = F.findChild<QScrollArea*>(QStringLiteral("sideScroll"));
            ASSERT_NE(side, nullptr);
            if (side->widget()->height() > side->viewport()->height())
                EXPECT_TRUE(side->verticalScrollBar()->isVisible());
            else
                EXPECT_EQ(size.height(), 690) << "the column fits the small window";
            side->ensureWidgetVisible(F.SlotMap, 0, 0);
            EXPECT_EQ(F.SlotMap->visibleRegion(), QRegion(F.SlotMap->rect()));
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        w->acprintpreviewExecute();
        EXPECT_EQ(opened, 1);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainPrint, PrintCurrentPagePrintsTheCardPage)
{
    w->PrintPageOutput = dir.filePath("page.pdf");
    QAction* a = w->Action(QStringLiteral("acPrintPage"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    EXPECT_EQ(PdfPages(w->PrintPageOutput), 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainPrint, PrintCurrentPageWithoutAPrinterWritesAPdfFile)
{
    if (!AvailablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    QAction* a = w->Action(QStringLiteral("acPrintPage"));
    ASSERT_NE(a, nullptr);
    const QString pdf = dir.filePath("page.pdf");
    int shown = 0;
    w->ExecPrintDialog = [&](TPrintDialogEx& D) {
        ++shown;
        EXPECT_FALSE(D.HasPrinter());
        EXPECT_TRUE(D.PrintToFile());
        EXPECT_EQ(D.OutputFileName(), w->DefaultPdfFileName());
        D.SetOutputFileName(pdf);
        return false; // cancelled first
    };
    a->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
    w->ExecPrintDialog = [&](TPrintDialogEx& D) {
        ++shown;
        D.SetOutputFileName(pdf);
        return true;
    };
    a->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_TRUE(messages.empty());
    // The card's name in the Documents folder, or in the home folder while there is none.
    EXPECT_EQ(QFileInfo(w->DefaultPdfFileName()).fileName(), "Plakora.pdf");
    EXPECT_TRUE(QFileInfo(QFileInfo(w->DefaultPdfFileName()).path()).isDir());
    QDir().mkpath(folders.DocumentsDir);
    EXPECT_EQ(w->DefaultPdfFileName(), QDir(folders.DocumentsDir).filePath("Plakora.pdf"));
}

TEST_F(MainPrint, ASlotTakesEveryFileFormOfACardDocument)
{
    // The document for the slot: one page with two shapes.
    TdtpDocument other;
    other.SetDefaultPageWidth(90);
    other.SetDefaultPageHeight(50);
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(10.0f * i, 0, 10, 10);
        other.Pages(0)->ShapeAdd(std::move(r));
    }
    const QString pkd = dir.filePath("card.pkd");
    TsdStorage scratch;
    SaveDocumentFile(other, scratch, pkd);
    const QString stor = dir.filePath("card.stor");
    other.SaveToFile(stor);
    QFile in(stor);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray archive = in.readAll();
    auto write = [&](const char* Name, const QByteArray& Bytes) {
        const QString f = dir.filePath(QString::fromLatin1(Name));
        QFile out(f);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Bytes);
        return f;
    };
    const QString zlib = write("card.zlib", DeflateZlib(archive));
    const QString garbage = write("garbage.pkd", QByteArray("STOR but nothing else"));
    const QString truncated = write("short.pkd", DeflateZlib(archive).left(40));
    struct Case
    {
        QString file;
        bool reads;
    };
    for (const Case& c : {Case{pkd, true}, Case{stor, true}, Case{zlib, true}, Case{garbage, false},
                          Case{truncated, false}}) {
        SCOPED_TRACE(c.file.toStdString());
        int checked = 0;
        w->PreviewOpened = [&](TfrmDemo& F) {
            ++checked;
            TdtpPage* slot = SlotShape(*F.Preview().Pages(0), 1);
            ASSERT_NE(slot, nullptr);
            const int before = slot->GetShapeCount();
            const float left = slot->DocLeft();
            if (c.reads) {
                EXPECT_NO_THROW(F.LoadDocument(c.file, SlotName(1)));
                EXPECT_EQ(slot->GetShapeCount(), 2);
            } else {
                EXPECT_ANY_THROW(F.LoadDocument(c.file, SlotName(1)));
                EXPECT_EQ(slot->GetShapeCount(), before);
            }
            EXPECT_EQ(slot->DocLeft(), left);
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        w->acprintpreviewExecute();
        EXPECT_EQ(checked, 1);
    }
}

namespace {

void AddFilledRect(TdtpPage& Page, float L, float T, float W, float H, uint32_t Color)
{
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(L, T, W, H);
    r->SetFillColor(TColor(Color));
    r->SetUseOutline(false);
    Page.ShapeAdd(std::move(r));
}

// Presses OK on the print dialog once it shows (it runs its own modal loop).
void AcceptPrintDialogWhenShown(QObject* Context, int& Shown)
{
    auto* poll = new QTimer(Context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &Shown] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* dialog = dynamic_cast<TPrintDialogEx*>(d);
        if (!dialog || !dialog->isVisible()) return;
        ++Shown;
        poll->stop();
        poll->deleteLater();
        EXPECT_EQ(dialog->MaxPage(), 2);
        dialog->rbAll->setChecked(true);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    poll->start(5);
}

} // namespace

// The shown main window with a two-sided card (a red front of two shapes, a blue back) edited
// with undo on, the print progress form, and two layouts: "A4 full" and the user's pick, an A5
// sheet with wide margins and gaps.
struct MainPrintShown : MainPrint
{
    void SetUp() override
    {
        MainPrint::SetUp();
        if (IsSkipped()) return;
        if (!test::PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
        w->SetForm(QStringLiteral("stats"), &progress);
        a4.Name = QStringLiteral("A4 full");
        a4.Paper = QStringLiteral("A4");
        a4.MLeft = a4.BLeft = a4.MTop = a4.BTop = 15 * 36000;
        a5.Name = QStringLiteral("A5 spaced");
        a5.Paper = QStringLiteral("A5");
        a5.MLeft = a5.BLeft = 12 * 36000;
        a5.MTop = a5.BTop = 18 * 36000;
        a5.GX = a5.GY = 14 * 36000;
        a5.Cut = false;
        w->PreviewLayoutsProvider = [this] { return std::vector<TPreviewLayoutRecord>{a4, a5}; };
        w->resize(1000, 700);
        w->show();
        w->FadeTimer()->stop();
        doc = w->Document();
        for (int32_t p = 0; p < doc->PageCount(); ++p)
            doc->Pages(p)->ShapeClear();
        const float cw = doc->Pages(0)->PageWidth(), ch = doc->Pages(0)->PageHeight();
        AddFilledRect(*doc->Pages(0), 0, 0, cw, ch, 0x0000FF);
        AddFilledRect(*doc->Pages(0), cw / 2, ch / 2, cw / 4, ch / 4, 0x0000FF);
        AddFilledRect(*doc->Pages(1), 0, 0, cw, ch, 0xFF0000);
        doc->SetCurrentPageIndex(0);
        doc->UndoClear();
        doc->SetModified(false);
    }
    void TearDown() override
    {
        if (doc) doc->SetModified(false);
        if (w) w->SetForm(QStringLiteral("stats"), nullptr);
        MainPrint::TearDown();
    }
    QByteArray Saved() const
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        doc->SaveToStream(b);
        return b.data();
    }
    Tstats progress;
    TPreviewLayoutRecord a4, a5;
    TdtpDocument* doc = nullptr;
};

TEST_F(MainPrintShown, AUserOpensThePreviewChoosesALayoutAndPrintsBothSheetsToPdf)
{
    ASSERT_TRUE(doc->UndoEnabled());
    const QByteArray before = Saved();

    const QString pdf = dir.filePath("sheets.pdf");
    int opened = 0, dialogs = 0, progressMax = 0;
    bool progressShown = false;
    QObject::connect(progress.sg12, &QProgressBar::valueChanged, &progress, [&](int v) {
        progressMax = std::max(progressMax, v);
        progressShown = progressShown || progress.isVisible();
    });
    TSheetLayout front, back;
    w->PreviewOpened = [&](TfrmDemo& F) {
        ++opened;
        F.SetPdfOutput(pdf);
        F.Printer().setResolution(72);
        // Inside the modal form: pick the layout, press Print, confirm, close.
        QTimer::singleShot(0, &F, [&] {
            EXPECT_TRUE(F.isVisible());
            EXPECT_FALSE(doc->UndoEnabled());
            F.sclist1->setCurrentIndex(1);
            EXPECT_EQ(F.Record().Name, a5.Name);
            front =
                ComputeSheetLayout(LayoutInputOf(F.Record(), *doc, w->Globals().BleedSize, false));
            back =
                ComputeSheetLayout(LayoutInputOf(F.Record(), *doc, w->Globals().BleedSize, true));
            EXPECT_EQ(F.FilledSlotCount(), front.SlotCount());
            AcceptPrintDialogWhenShown(&F, dialogs);
            F.sBitBtn6->click();
            EXPECT_TRUE(F.isEnabled());
            EXPECT_FALSE(progress.isVisible());
            F.sclose1->click();
        });
    };
    QAction* preview = w->Action(QStringLiteral("acprintpreview1"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isEnabled());
    preview->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(progressShown);
    EXPECT_GT(progressMax, 0);
    EXPECT_TRUE(messages.empty());

    // The PDF: both sheets, each of the A5 sheet's size, a card in the first and the last slot
    // and white paper outside the slots.
    ASSERT_TRUE(front.ok);
    ASSERT_GE(front.SlotCount(), 2);
    ASSERT_GT(front.gapXMm, 2);
    ASSERT_GT(front.gapYMm, 2);
    const QString info = test::PdfInfo(pdf);
    EXPECT_EQ(test::PdfPageCount(info), 2);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const TSheetLayout& l = page == 1 ? front : back;
        const QRectF box = test::PdfMediaBox(pdf, page);
        EXPECT_NEAR(box.width(), l.sheetWidthMm / 25.4 * 72, 0.5);
        EXPECT_NEAR(box.height(), l.sheetHeightMm / 25.4 * 72, 0.5);
        const int dpi = 72;
        const QImage img = test::PdfPageImage(pdf, page, dpi, dir);
        ASSERT_FALSE(img.isNull());
        auto at = [&](double X, double Y) {
            return img.pixel(int(X / 25.4 * dpi), int(Y / 25.4 * dpi));
        };
        const uint32_t color = page == 1 ? 0x0000FF : 0xFF0000;
        for (const TSheetSlot* s : {&l.sheetSlots.front(), &l.sheetSlots.back()}) {
            SCOPED_TRACE(s->k);
            const TSheetRectMm& t = s->trimMm;
            EXPECT_TRUE(test::Near(at(t.left + t.width / 2, t.top + t.height / 2), color));
            EXPECT_TRUE(test::Near(at(t.left + 2, t.top + 2), color));
            EXPECT_TRUE(test::Near(at(t.left + t.width - 2, t.top + t.height - 2), color));
        }
        // Points of paper: the left and top margins, the gaps after the first slot, and the
        // corner beyond the last slot; none of them lies on a slot page.
        const TSheetSlot& first = l.sheetSlots.front();
        const TSheetSlot& last = l.sheetSlots.back();
        const double pw = l.pageWidthMm, ph = l.pageHeightMm;
        const QPointF paper[] = {
            {first.xMm / 2, first.yMm + ph / 2},
            {first.xMm + pw / 2, first.yMm / 2},
            {first.xMm + pw + l.gapXMm / 2, first.yMm + ph / 2},
            {first.xMm + pw / 2, first.yMm + ph + l.gapYMm / 2},
            {(last.xMm + pw + l.sheetWidthMm) / 2, (last.yMm + ph + l.sheetHeightMm) / 2},
        };
        for (const QPointF& p : paper) {
            SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
            for (const TSheetSlot& s : l.sheetSlots)
                ASSERT_FALSE(QRectF(s.xMm - 1, s.yMm - 1, pw + 2, ph + 2).contains(p));
            EXPECT_EQ(at(p.x(), p.y()), qRgb(255, 255, 255));
        }
    }

    // The main document is as it was, and its undo works again.
    EXPECT_TRUE(doc->UndoEnabled());
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(Saved(), before);
    TdtpShape* small = doc->Pages(0)->GetShape(1);
    ASSERT_NE(small, nullptr);
    doc->ClearSelection();
    small->SetSelected(true);
    doc->SetFocusedShape(small);
    const float left = small->DocLeft();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w->DocumentControl(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w->DocumentControl(), &release);
    EXPECT_GT(small->DocLeft(), left);
    EXPECT_EQ(doc->UndoCount(), 1);
    doc->Undo();
    EXPECT_FLOAT_EQ(small->DocLeft(), left);
}

TEST_F(MainPrintShown, AbortOnTheProgressFormStopsTheJobAndGivesThePreviewBack)
{
    const QByteArray before = Saved();
    const QString pdf = dir.filePath("aborted.pdf");
    int dialogs = 0, aborts = 0;
    // "Abort" as soon as the gauge first moves: during the first sheet of two.
    QObject::connect(progress.sg12, &QProgressBar::valueChanged, &progress, [&](int v) {
        if (v <= 0 || aborts > 0 || !progress.PrintJob()) return;
        ++aborts;
        progress.sBitBtn1->click();
    });
    bool enabledAfter = false, pictureAfter = true, progressAfter = true;
    w->PreviewOpened = [&](TfrmDemo& F) {
        F.SetPdfOutput(pdf);
        F.Printer().setResolution(72);
        QTimer::singleShot(0, &F, [&] {
            AcceptPrintDialogWhenShown(&F, dialogs);
            F.sBitBtn6->click();
            enabledAfter = F.isEnabled();
            pictureAfter = F.ImageEnView1->isVisible();
            progressAfter = progress.isVisible();
            F.sclose1->click();
        });
    };
    w->Action(QStringLiteral("acprintpreview1"))->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(progress.PrintJob(), nullptr);
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(pictureAfter);
    EXPECT_FALSE(progressAfter);
    // The back sheet was never printed.
    EXPECT_LT(test::PdfPageCount(test::PdfInfo(pdf)), 2);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front().Msg.toStdString());
    EXPECT_TRUE(doc->UndoEnabled());
    EXPECT_EQ(Saved(), before);
}

namespace {

// The preview's view as the user sees it: its viewport painted now.
QImage ViewShot(TdtpDocumentControl& View)
{
    return View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A slot of the shown sheet painted by itself at the view's zoom and place, on a white image
// of the viewport's size.
QImage SlotOnItsOwn(TdtpDocumentControl& View, TdtpPage& Sheet, TdtpPage& Slot)
{
    TdtpDocument& d = *View.Document();
    const QSize size = View.viewport()->size();
    TBitmap32 b(size.width(), size.height());
    b.Clear(0xFFFFFFFFu);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = d.ScreenDpm();
    ctx.CacheDpm = d.RenderDpm();
    ctx.Quality = TdtpStretchFilter(d.Quality());
    ctx.Background = Color32(TColor(Sheet.PageColor()), 255);
    const TFloatPoint a = Sheet.ParentToShape(d.ScreenToDoc({0, 0}));
    const TFloatPoint c = Sheet.ParentToShape(d.ScreenToDoc({size.width(), size.height()}));
    Slot.PaintShapeTo(b, {a.X, a.Y, c.X, c.Y}, ctx, false);
    return b.ToPremultipliedImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels of Box where Shot differs from Own by more than a placement up to a pixel away
// explains: a channel of Shot outside the range Own has in the 3 x 3 pixels around (widened
// by 8 levels).
int MisplacedPixels(const QImage& Shot, const QImage& Own, const QRect& Box)
{
    int bad = 0;
    const QRect inside = Box.intersected(Shot.rect()).intersected(Own.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!Own.rect().contains(x + dx, y + dy)) continue;
                    const QRgb o = Own.pixel(x + dx, y + dy);
                    const int v[3] = {qRed(o), qGreen(o), qBlue(o)};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], v[k]);
                        hi[k] = std::max(hi[k], v[k]);
                    }
                }
            const QRgb s = Shot.pixel(x, y);
            const int v[3] = {qRed(s), qGreen(s), qBlue(s)};
            for (int k = 0; k < 3; ++k)
                if (v[k] < lo[k] - 8 || v[k] > hi[k] + 8) {
                    ++bad;
                    break;
                }
        }
    return bad;
}

// What MisplacedPixels may find in a slot's box of Box: a shape's edge pixel blended a part
// of a pixel elsewhere may take another share of its neighbours (a pixel in a thousand); a
// slot showing another card, or another state of it, differs in whole shapes.
int FewPixels(const QRect& Box)
{
    return Box.width() * Box.height() / 1000;
}

QRect BoxOf(const TdtpPage& Slot)
{
    const TRect r = Slot.ParentCanvasRect();
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
}

} // namespace

TEST_F(MainPrintShown, ThePreviewsScreenDrawsItsSlotsFromOneCardAndFollowsEveryChange)
{
    // A white card with a red box, a green disc and a blue bar, so that a slot showing another
    // state of the card, or none, differs inside shapes and paper alike.
    TdtpPage& card = *doc->Pages(0);
    card.ShapeClear();
    const float cw = card.PageWidth(), ch = card.PageHeight();
    AddFilledRect(card, 4, 4, cw / 3, ch / 3, 0xFF0000);
    auto disc = std::make_unique<TdtpEllipseShape>();
    disc->SetDocBounds(cw / 2, ch / 4, ch / 2, ch / 2);
    disc->SetFillColor(TColor(0x00C000));
    disc->SetUseOutline(false);
    card.ShapeAdd(std::move(disc));
    AddFilledRect(card, 6, ch * 0.7f, cw * 0.8f, ch / 8, 0x0000FF);
    doc->SetModified(false);

    struct Step
    {
        const char* what;
        std::function<void(TfrmDemo&, TdtpPage& Sheet)> change;
        int disabled;   // the slot that shows paper, 0 for none
        int paintsDone; // the card's paintings in a paint of the view (the sheet's paper besides)
        bool whole = true; // every slot lies inside the view
        int pictures = 1;  // the card pictures the paint makes
    };
    const Step steps[] = {
        {"opened", [](TfrmDemo&, TdtpPage&) {}, 0, 1},
        // The shapes every slot draws change: no slot may show the card as it was.
        {"the shared card's box turns yellow",
         [](TfrmDemo&, TdtpPage& Sheet) {
             auto* box =
                 dynamic_cast<TdtpPolygonShape*>(SlotShape(Sheet, 1)->SharedCard()->GetShape(0));
             ASSERT_NE(box, nullptr);
             box->SetFillColor(TColor(0x00FFFF));
         },
         0, 1},
        {"zoomed out", [](TfrmDemo& F, TdtpPage&) { F.dtpPrintPreview->ZoomBy(0.8f); }, 0, 1},
        // Zoomed in and scrolled: the view's edges cut through slots, which show their parts.
        {"zoomed in and scrolled",
         [](TfrmDemo& F, TdtpPage& Sheet) {
             TdtpDocumentControl& v = *F.dtpPrintPreview;
             v.ZoomBy(3.0f);
             const QRect first = BoxOf(*SlotShape(Sheet, 1));
             v.ScrollBy(first.left() + first.width() / 3, first.top() + first.height() / 2);
         },
         0, 1, false},
        {"zoomed back", [](TfrmDemo& F, TdtpPage&) { F.dtpPrintPreview->ZoomPage(); }, 0, 1},
        // Slot 3 switched off on the slot map, as the user clicks it.
        {"slot 3 off",
         [](TfrmDemo& F, TdtpPage&) {
             QTest::mouseClick(F.SlotMap, Qt::LeftButton, {}, F.SlotMap->SlotRect(3).center());
         },
         3, 1},
        // Slot 5 takes shapes of its own and its disc goes: it shows another card, from a
        // picture of its own.
        {"slot 5 changed alone",
         [](TfrmDemo&, TdtpPage& Sheet) { SlotShape(Sheet, 5)->GetShape(1)->SetVisible(false); }, 3,
         2, true, 2},
    };
    int painted = 0, checkedSteps = 0;
    w->PreviewOpened = [&](TfrmDemo& F) {
        F.Preview().OnPaintBackground = [&](TdtpDocument*, TBitmap32&, const TDeviceContext&,
                                            const TRect&) { ++painted; };
        QTimer::singleShot(0, &F, [&] {
            TdtpDocumentControl& view = *F.dtpPrintPreview;
            TdtpPage& sheet = *F.Preview().CurrentPage();
            ASSERT_EQ(F.FilledSlotCount(), 10);
            view.ZoomPage();
            QImage before;
            for (const Step& s : steps) {
                SCOPED_TRACE(s.what);
                s.change(F, sheet);
                painted = 0;
                const QImage shot = ViewShot(view);
                // The sheet's paper once, and the card once for all the slots showing it.
                EXPECT_EQ(painted, 1 + s.paintsDone);
                EXPECT_EQ(sheet.ScreenCardPictures(), s.pictures);
                int cut = 0;
                for (int k = 1; k <= 10; ++k) {
                    SCOPED_TRACE(k);
                    TdtpPage* slot = SlotShape(sheet, k);
                    ASSERT_NE(slot, nullptr);
                    const QRect box = BoxOf(*slot);
                    if (!s.whole) {
                        // The slots the view's edges cut, each in its part on the view.
                        if (!shot.rect().intersects(box) || shot.rect().contains(box)) continue;
                        ++cut;
                        const QImage own = SlotOnItsOwn(view, sheet, *slot);
                        EXPECT_LE(MisplacedPixels(shot, own, box), FewPixels(box));
                        continue;
                    }
                    ASSERT_TRUE(shot.rect().contains(box));
                    if (k == s.disabled) {
                        EXPECT_FALSE(slot->Visible());
                        const QRect paper = box.adjusted(2, 2, -2, -2);
                        int inked = 0;
                        for (int y = paper.top(); y <= paper.bottom(); ++y)
                            for (int x = paper.left(); x <= paper.right(); ++x)
                                inked += shot.pixel(x, y) != qRgb(255, 255, 255);
                        EXPECT_EQ(inked, 0);
                        continue;
                    }
                    const QImage own = SlotOnItsOwn(view, sheet, *slot);
                    // The card is there: its first box's colour inside it.
                    const QPoint red =
                        box.topLeft() + QPoint(int(8 * view.Document()->ScreenDpm()),
                                               int(8 * view.Document()->ScreenDpm()));
                    EXPECT_NE(own.pixel(red), qRgb(255, 255, 255));
                    EXPECT_LE(MisplacedPixels(shot, own, box), FewPixels(box));
                }
                if (!s.whole) EXPECT_GE(cut, 2);
                if (!before.isNull()) EXPECT_NE(shot, before);
                before = shot;
                ++checkedSteps;
            }
            F.sclose1->click();
        });
    };
    w->Action(QStringLiteral("acprintpreview1"))->trigger();
    EXPECT_EQ(checkedSteps, int(std::size(steps)));
    EXPECT_TRUE(messages.empty());
}

// A card of many shapes (small ellipses and translucent rectangles over the whole front, across
// every row and column of the card's picture) printed from the preview to PDF: the sheet is the
// same, to the bit, as the same card printed as a card of few shapes is.
TEST_F(MainPrintShown, ACardOfManyShapesPrintsFromThePreviewAsACardOfFewDoes)
{
    TdtpPage& front = *doc->Pages(0);
    const float cw = front.PageWidth(), ch = front.PageHeight();
    for (int i = 0; i < 700; ++i) {
        const float x = cw * float(i % 35) / 35.0f - 0.6f, y = ch * float(i / 35) / 20.0f - 0.4f;
        if (i % 2 == 0) {
            auto e = std::make_unique<TdtpEllipseShape>();
            e->SetDocBounds(x, y, 2.3f, 1.9f);
            e->SetFillColor(TColor(0x1040F0 + 0x0A0305 * uint32_t(i % 11)));
            e->SetUseOutline(i % 3 == 0);
            front.ShapeAdd(std::move(e));
        } else {
            auto r = std::make_unique<TdtpRectangleShape>();
            r->SetDocBounds(x + 0.5f, y - 0.3f, 1.4f, 2.6f);
            r->SetFillColor(TColor(0x30C060 + 0x050A03 * uint32_t(i % 7)));
            r->SetFillAlpha(i % 3 == 0 ? 140 : 255);
            r->SetUseOutline(false);
            front.ShapeAdd(std::move(r));
        }
    }
    ASSERT_GE(size_t(front.GetShapeCount()), TdtpPage::ManyCardShapes);
    doc->SetModified(false);
    auto print = [&](const QString& pdf) {
        int opened = 0;
        w->PreviewOpened = [&](TfrmDemo& F) {
            ++opened;
            F.SetPdfOutput(pdf);
            F.Printer().setResolution(300);
            F.ExecPrintDialog = [](TPrintDialogEx&) { return true; };
            F.PrintClick();
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        w->acprintpreviewExecute();
        EXPECT_EQ(opened, 1);
        return test::PdfPageImage(pdf, 1, 300, dir);
    };
    const QImage many = print(dir.filePath("many.pdf"));
    struct TRestore
    {
        size_t Was = TdtpPage::ManyCardShapes;
        ~TRestore() { TdtpPage::ManyCardShapes = Was; }
    } restore;
    TdtpPage::ManyCardShapes = SIZE_MAX;
    const QImage few = print(dir.filePath("few.pdf"));
    ASSERT_FALSE(many.isNull());
    ASSERT_EQ(many.size(), few.size());
    const QImage a = many.convertToFormat(QImage::Format_RGB32);
    const QImage b = few.convertToFormat(QImage::Format_RGB32);
    int differ = 0, inked = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            differ += a.pixel(x, y) != b.pixel(x, y);
            inked += qGreen(a.pixel(x, y)) > 150 && qBlue(a.pixel(x, y)) < 150;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inked, 10000) << "the green rectangles were printed";
    EXPECT_TRUE(messages.empty());
}
