// The main window's printing on the offscreen platform: the print preview opened by its
// action shows the card on the sheet and prints it to PDF; "Print current page" prints the
// card page.
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "output/PrintDialogEx.h"
#include "output/frmDemo.h"

#include <QAction>
#include <QDir>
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
    w->Action(QStringLiteral("acprintpreview1"))->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(w->Document()->UndoEnabled());
    EXPECT_GE(PdfPages(pdf), 1);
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
