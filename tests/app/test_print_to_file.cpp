// Printing and exporting into a file the user names, as every save writes: "Print current
// page" without a printer ("Print to File (PDF)"), the print preview's Print to a PDF file and
// its exports as PDF and as a picture. Onto a disk that fills up at any point of the new file
// the old file stays as it was and the user is told why, in the system's words; a chain of
// links another user planted in a shared folder is not written through; with room the new
// file is whole.
#include "MainWindowTestFolders.h"

#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "output/PrintDialogEx.h"
#include "output/PrinterSettings.h"
#include "output/frmDemo.h"
#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"
#include "support/PdfCheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace plakora;

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

struct PrintToFile : ::testing::Test
{
    void SetUp() override
    {
        if (!test::PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages << r.Msg;
            return int32_t(ModalResults::mrOk);
        });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        w.reset();
        SetMessageDialogHandler(old);
    }

    // Runs Action inside the print preview, opened by the window's action and closed after.
    void InPreview(const std::function<void(TfrmDemo&)>& Action)
    {
        int opened = 0;
        w->PreviewOpened = [&](TfrmDemo& F) {
            ++opened;
            F.Printer().setResolution(72);
            F.ExecPrintDialog = [](TPrintDialogEx& D) {
                EXPECT_TRUE(D.PrintToFile());
                return true;
            };
            Action(F);
            QTimer::singleShot(0, &F, [&F] { F.reject(); });
        };
        w->acprintpreviewExecute();
        w->PreviewOpened = nullptr;
        EXPECT_EQ(opened, 1);
    }

    // One way of writing a file the user names: it writes File.
    struct TWriter
    {
        const char* What;
        QString Extension;
        std::function<void(const QString& File)> Write;
    };
    std::vector<TWriter> Writers()
    {
        return {
            {"Print current page to a PDF file", "pdf",
             [this](const QString& File) {
                 w->ExecPrintDialog = [File](TPrintDialogEx& D) {
                     EXPECT_FALSE(D.HasPrinter());
                     EXPECT_TRUE(D.PrintToFile());
                     D.SetOutputFileName(File);
                     return true;
                 };
                 w->Action(QStringLiteral("acPrintPage"))->trigger();
                 w->ExecPrintDialog = nullptr;
             }},
            {"the preview's Print to a PDF file", "pdf",
             [this](const QString& File) {
                 InPreview([&](TfrmDemo& F) {
                     F.SetPdfOutput(File);
                     F.PrintClick();
                 });
             }},
            {"the preview's export as PDF", "pdf",
             [this](const QString& File) {
                 InPreview([&](TfrmDemo& F) {
                     F.ChooseExportFile = [File](int32_t) { return File; };
                     F.ExportClick();
                 });
             }},
            {"the preview's export as PNG", "png",
             [this](const QString& File) {
                 InPreview([&](TfrmDemo& F) {
                     F.ChooseExportFile = [File](int32_t) { return File; };
                     F.ExportClick();
                 });
             }},
        };
    }

    // Whether File holds a whole new file of its kind.
    static bool Whole(const QString& File)
    {
        if (File.endsWith(QLatin1String(".pdf")))
            return test::PdfPageCount(test::PdfInfo(File)) >= 1;
        return !QImage(File).isNull();
    }

    QTemporaryDir dir;
    TAppFolders folders;
    QStringList messages;
    TMessageDialogHandler old;
    std::unique_ptr<TfrmMain> w;
};

} // namespace

// The disk fills up after none, an eighth, ..., seven eighths of the new file, or one byte
// before its end: each time the old file stays, nothing is left beside it, and the user is told
// why. With room, the new file replaces the old one whole.
TEST_F(PrintToFile, AFileThatDoesNotFitKeepsTheOldOneAndSaysWhy)
{
    if (!AvailablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const TWriter& writer : Writers()) {
        SCOPED_TRACE(writer.What);
        // How large the new file is.
        const QString measure = dir.filePath("measure." + writer.Extension);
        writer.Write(measure);
        ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        ASSERT_TRUE(Whole(measure));
        const qint64 size = QFileInfo(measure).size();
        ASSERT_GT(size, 200);
        ASSERT_TRUE(QFile::remove(measure));

        const QString file = dir.filePath("card." + writer.Extension);
        const QByteArray old = "the file that was there before";
        WriteAll(file, old);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (int eighths = 0; eighths <= 8; ++eighths) {
            const qint64 room = eighths < 8 ? size * eighths / 8 : size - 1;
            SCOPED_TRACE(testing::Message() << "room for " << room << " of " << size << " bytes");
            messages.clear();
            {
                testutil::TFileSizeLimit limit{rlim_t(room)};
                ASSERT_TRUE(limit.Set());
                writer.Write(file);
            }
            EXPECT_EQ(ReadAll(file), old);
            EXPECT_EQ(messages.size(), 1);
            const QString told = messages.join(u'\n');
            EXPECT_TRUE(told.contains(tooLarge)) << told.toStdString();
            EXPECT_TRUE(told.contains(file)) << told.toStdString();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        }
        messages.clear();
        writer.Write(file);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(Whole(file));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

// In a shared sticky folder another user made the name the user prints to a link, through a
// second link of theirs, to a file of the user's: nothing is written through it, and the user is
// told why.
TEST_F(PrintToFile, AChainOfLinksAnotherUserPlantedIsNotWrittenThrough)
{
    if (!AvailablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
    const QString shared = dir.filePath("tmp"), home = dir.filePath("home");
    ASSERT_TRUE(QDir(dir.path()).mkdir("tmp"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("home"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString mine = home + "/thesis.pdf";
    for (const TWriter& writer : Writers()) {
        SCOPED_TRACE(writer.What);
        WriteAll(mine, "my thesis");
        const QString name = shared + "/card." + writer.Extension;
        const QString chain = shared + "/chain." + writer.Extension;
        ASSERT_TRUE(QFile::link(mine, chain));
        ASSERT_TRUE(QFile::link(chain, name));
        for (const QString& link : {name, chain})
            ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), testutil::kOtherUid,
                               testutil::kOtherUid),
                      0);
        messages.clear();
        writer.Write(name);
        EXPECT_EQ(messages, QStringList{FormatLangText(LangConst("strWriteUnsafeLink"), {name})});
        EXPECT_EQ(ReadAll(mine), "my thesis");
        EXPECT_TRUE(QFileInfo(name).isSymLink());
        EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({"card." + writer.Extension, "chain." + writer.Extension}))
            << "nothing is left beside them";
        QFile::remove(name);
        QFile::remove(chain);
    }
}
