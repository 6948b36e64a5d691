// The user's own files stay the user's: a first start makes the application-data and data
// folders open to the user alone, the contact and sheet-format databases, the settings and
// the recent files readable by the user alone; a file that was open to others is closed.
#include "MainWindowTestFolders.h"
#include "app/AppFolders.h"
#include "app/DocumentFile.h"
#include "app/LangMessageDlg.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/storage/sdStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace plakora;

namespace {

mode_t Mode(const QString& Path)
{
    struct stat st{};
    EXPECT_EQ(lstat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
    return st.st_mode & 0777;
}

} // namespace

TEST(PrivateFiles, MakePrivateFolderMakesEveryMissingFolderForTheOwnerAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("there"));
    QFile::setPermissions(dir.filePath("there"), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther);
    ASSERT_TRUE(MakePrivateFolder(dir.filePath("there/a/b/c")));
    for (const char* made : {"there/a", "there/a/b", "there/a/b/c"})
        EXPECT_EQ(Mode(dir.filePath(made)), mode_t(0700)) << made;
    // A folder that exists keeps its mode.
    EXPECT_EQ(Mode(dir.filePath("there")), mode_t(0705));
    // A file in the way is no folder.
    QFile f(dir.filePath("file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(MakePrivateFolder(dir.filePath("file/sub")));
}

TEST(PrivateFiles, AFirstStartKeepsSettingsRecentFilesAndContactsToTheUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TAppFolders folders = PrepareMainWindowTest(dir);
    const TMessageDialogHandler old =
        SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    const QString card = dir.filePath("card.pkd");
    const QString next = dir.filePath("next.pkd");
    for (const QString& file : {card, next}) {
        TdtpDocument doc;
        doc.SetPageCount(2);
        TsdStorage storage;
        SaveDocumentFile(doc, storage, file);
    }
    {
        TfrmMain w(folders, {card});
        w.FormCreate();
        w.show();
        w.FadeTimer()->stop();
        w.close();
    }
    SetMessageDialogHandler(old);
    // Every folder the start made, from the first that was missing.
    for (const QString& folder : {dir.filePath("xdg"), dir.filePath("xdg/Quillmar"),
                                  folders.AppDataDir, folders.DataDir})
        EXPECT_EQ(Mode(folder), mode_t(0700)) << folder.toStdString();
    for (const QString& file :
         {folders.DataDir + "/data.EDB", folders.DataDir + "/data2.EDB",
          folders.AppDataDir + "Plakora.ini", folders.AppDataDir + "history.ini"})
        EXPECT_EQ(Mode(file), mode_t(0600)) << file.toStdString();
    // Settings that were open to others are closed at the next write.
    QFile::setPermissions(folders.AppDataDir + "history.ini",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    {
        TfrmMain w(folders, {next});
        w.FormCreate();
        w.show();
        w.FadeTimer()->stop();
        w.close();
    }
    EXPECT_EQ(Mode(folders.AppDataDir + "history.ini"), mode_t(0600));
}
