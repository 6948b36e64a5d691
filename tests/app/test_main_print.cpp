// The main window's printing on the offscreen platform: the print preview opened by its
// action shows the card on the sheet and prints it to PDF; "Print current page" prints the
// card page.
#include "app/DocumentFile.h"
#include "app/LangMessageDlg.h"
#include "app/ZlibStream.h"
#include "app/frmMain.h"
#include "output/DataModule.h"
#include "platform/db/DbFilter.h"
#include "platform/db/DbTable.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

int PdfPages(const QString& File)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {File});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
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
    w->PreviewOpened = [&](TfrmDemo& F) {
        filled = F.FilledSlotCount();
        F.sfmargx->setValue(20);
        F.PostRecord();
        QTimer::singleShot(0, &F, [&F] { F.reject(); });
    };
    w->acprintpreviewExecute();
    EXPECT_EQ(filled, 2);
    TDbTable& t = *w->DataModule()->dbf12;
    t.SetFiltered(false);
    t.SetFilter(TDbFilter().Equals("VENDOR", "Standard"));
    t.SetFiltered(true);
    t.First();
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("MLEFT").toLongLong(), 20 * 36000);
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
