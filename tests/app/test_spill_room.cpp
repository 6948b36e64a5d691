// A card too large for memory (its data over 10 MB) spills into the temporary folder while it
// is open or saved. With that folder full, the card opens from a folder with room (the spill
// goes beside it); where the card's folder is full too, opening says that the temporary folder
// is full, with its path and the system's reason, and that the card is not damaged; saving
// says the same and keeps the old file. All through the main window's Open and Save As.
#include "MainWindowTestFolders.h"

#include "app/DocumentFile.h"
#include "app/FileDialogs.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/forms/Gallery.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/storage/sdStorage.h"
#include "support/OpenFiles.h"
#include "support/SmallDisk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <unistd.h>

using namespace plakora;

namespace {

// The card's extra entry: bytes that do not compress, so that the card file is as large too.
QByteArray Noise(qsizetype Size)
{
    QByteArray b(Size, Qt::Uninitialized);
    std::mt19937 random(11);
    for (char& c : b)
        c = char(random());
    return b;
}

constexpr qsizetype kLargeEntry = 11 << 20;

// A card whose data is over 10 MB, its first page named Name.
void WriteLargeCard(const QString& Path, const QString& Name)
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(85);
    doc.SetDefaultPageHeight(55);
    doc.SetPageCount(2);
    doc.Pages(0)->SetName(Name);
    doc.SetCurrentPageIndex(0);
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(5, 5, 30, 20);
    doc.ShapeAdd(std::move(r));
    doc.Archive()->StreamWrite(QStringLiteral("Extra.bin"), Noise(kLargeEntry));
    TsdStorage scratch;
    SaveDocumentFile(doc, scratch, Path);
}

QStringList SpillFiles(const QString& Folder)
{
    return QDir(Folder).entryList({QStringLiteral("~TMP*.tmp")}, QDir::Files);
}

// Points the temporary folder somewhere else for the lifetime of the object.
class TTemporaryFolder
{
public:
    explicit TTemporaryFolder(const QString& Folder) : FOld(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(Folder));
    }
    ~TTemporaryFolder()
    {
        if (FOld.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOld);
    }
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

private:
    QByteArray FOld;
};

class SpillRoom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "a full tmpfs can only be mounted by the superuser";
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        for (const char* f : {"tmp", "full", "cards"})
            ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(f)));
        tmp = dir.filePath("tmp");
        full = dir.filePath("full");
        cards = dir.filePath("cards");
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages << r.Msg;
            return int32_t(ModalResults::mrOk);
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest&) { return fileAnswer; });
        oldGallery = SetGalleryHandler([](TForm11& Gallery) { Gallery.lsb1->click(); });
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        SetGalleryHandler(oldGallery);
        SetFileDialogHandler(oldFiles);
        SetMessageDialogHandler(oldMessages);
    }

    QTemporaryDir dir;
    TAppFolders folders;
    QString tmp, full, cards, fileAnswer;
    QStringList messages;
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
    TGalleryHandler oldGallery;
};

} // namespace

TEST_F(SpillRoom, ALargeCardOpensBesideItselfOrSaysTheTemporaryFolderIsFull)
{
    // The temporary folder and a second folder, each a small disk; the cards are written first.
    testutil::TSmallDisk tmpDisk(tmp, 4 << 20), fullDisk(full, 16 << 20);
    if (!tmpDisk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << tmpDisk.Why();
    ASSERT_TRUE(fullDisk.Mounted());
    const QString roomy = cards + "/roomy.pkd", cramped = full + "/cramped.pkd";
    WriteLargeCard(roomy, QStringLiteral("Roomy"));
    WriteLargeCard(cramped, QStringLiteral("Cramped"));
    ASSERT_GT(QFileInfo(roomy).size(), kLargeEntry);
    ASSERT_TRUE(tmpDisk.FillLeaving(0));
    ASSERT_TRUE(fullDisk.FillLeaving(0));
    const TTemporaryFolder temporary(tmp);
    const QString noRoom = QString::fromLocal8Bit(std::strerror(ENOSPC));

    auto w = std::make_unique<TfrmMain>(folders, QStringList());
    w->FormCreate();
    w->show();
    w->FadeTimer()->stop();
    TForm11 gallery(w->Folders(), w->Globals());
    w->SetForm(QStringLiteral("Form11"), &gallery);

    // A card in a folder with room opens; what does not fit in memory is beside it, with no
    // name there that a killed program would leave behind.
    fileAnswer = roomy;
    w->Action(QStringLiteral("acFileOpen"))->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(w->FileName(), roomy);
    ASSERT_GT(w->Document()->PageCount(), 0);
    EXPECT_EQ(w->Document()->Pages(0)->Name(), QStringLiteral("Roomy"));
    EXPECT_EQ(w->Document()->Archive()->StreamSize(QStringLiteral("Extra.bin")), kLargeEntry);
    EXPECT_EQ(testutil::UnnamedOpenFiles(cards).size(), 1);
    EXPECT_EQ(QDir(cards).entryList(QDir::Files | QDir::Hidden), QStringList({"roomy.pkd"}));
    EXPECT_TRUE(SpillFiles(tmp).isEmpty());

    // A card on a full disk, with the temporary folder full: not "damaged", but no room, and
    // where; the open card stays.
    fileAnswer = cramped;
    w->Action(QStringLiteral("acFileOpen"))->trigger();
    ASSERT_EQ(messages.size(), 1);
    const QString opened = messages.takeFirst();
    EXPECT_EQ(opened, FormatLangText(
                          LangConst("strOpenNoSpillRoom"),
                          {"cramped.pkd",
                           FormatLangText(LangConst("strStorageSpillFull"), {tmp, noRoom}) + u' ' +
                               FormatLangText(LangConst("strStorageSpillAlso"), {full, noRoom})}));
    EXPECT_TRUE(opened.contains("is full")) << opened.toStdString();
    EXPECT_FALSE(opened.contains("damaged,")) << opened.toStdString();
    EXPECT_EQ(w->FileName(), roomy);
    ASSERT_GT(w->Document()->PageCount(), 0);
    EXPECT_EQ(w->Document()->Pages(0)->Name(), QStringLiteral("Roomy"));
    EXPECT_EQ(w->Document()->Archive()->StreamSize(QStringLiteral("Extra.bin")), kLargeEntry);

    // Saving the open card onto the full disk, over an older card there: the same reason, and
    // the older card is as it was.
    const QByteArray before = [&] {
        QFile f(cramped);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    fileAnswer = cramped;
    w->Action(QStringLiteral("acFileSaveAs"))->trigger();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    const QString saved = messages.takeFirst();
    EXPECT_TRUE(saved.contains(FormatLangText(LangConst("strStorageSpillFull"), {tmp, noRoom})))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(cramped)) << saved.toStdString();
    QFile f(cramped);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(w->FileName(), roomy);
    EXPECT_EQ(QDir(full).entryList(QDir::Files), QStringList({"cramped.pkd", "filler"}));

    w->SetForm(QStringLiteral("Form11"), nullptr);
    w->Document()->SetModified(false);
    w.reset();
    EXPECT_TRUE(testutil::UnnamedOpenFiles(cards).isEmpty());
}
