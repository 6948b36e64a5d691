// Where the program's folders are, and the sub-folder listing of the texture inlay.
#include "app/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

TEST(AppFolders, FoldersBelowTheirRoots)
{
    const TAppFolders f =
        TAppFolders::FromRoots("/opt/share/plakora", "/home/u/.local/share/", "/home/u/Documents");
    EXPECT_EQ(f.ExeDir, "/opt/share/plakora/");
    EXPECT_EQ(f.AppDataDir, "/home/u/.local/share/Quillmar/Plakora/");
    EXPECT_EQ(f.DataDir, "/home/u/.local/share/Quillmar/Plakora/data");
    EXPECT_EQ(f.TemplatesDir, "/home/u/Documents/Plakora templates/");
    EXPECT_EQ(f.DocumentsDir, "/home/u/Documents");
    EXPECT_EQ(f.BackgroundsDir, "/opt/share/plakora/backgrounds");
    EXPECT_EQ(f.ClipartsDir, "/opt/share/plakora/cliparts");

    // No application-data root gives no folder (never a name relative to the start folder).
    const TAppFolders none = TAppFolders::FromRoots("/c", "", "");
    EXPECT_TRUE(none.AppDataDir.isEmpty());
    EXPECT_TRUE(none.DataDir.isEmpty());
    EXPECT_TRUE(none.TemplatesDir.isEmpty());

    // The shell folders the program asks for, and none for the others.
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolders::Personal),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolders::AppData),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    EXPECT_TRUE(GetSpecialFolderPath(12345).isEmpty());

    // The content root can be given; it always ends in a slash.
    qputenv("PLAKORA_CONTENT_DIR", "/somewhere/content");
    EXPECT_EQ(TAppFolders::ContentRoot(), "/somewhere/content/");
    qunsetenv("PLAKORA_CONTENT_DIR");
    EXPECT_TRUE(TAppFolders::ContentRoot().endsWith('/'));
}

TEST(AppFolders, FindAllFilesAppendsMatchingFolders)
{
    QTemporaryDir dir;
    for (const char* sub : {"wood", "Stone", "paper", ".hidden", "wax"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(sub));
    QFile f(dir.filePath("wine.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case
    {
        const char* Pattern;
        int32_t Attr;
        QStringList Expected;
    };
    const Case cases[] = {
        {"*", faDirectory, {"start", "paper", "Stone", "wax", "wood"}},
        {"*.*", faDirectory, {"start"}}, // folder names have no dot
        {"w*", faDirectory, {"start", "wax", "wood"}},
        {"*", 0, {"start"}},             // files only: no folders
        {"zz*", faDirectory, {"start"}}, // nothing matches: the list is as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        QStringList list{"start"};
        FindAllFiles(dir.filePath(c.Pattern), c.Attr, list);
        EXPECT_EQ(list, c.Expected);
    }
    QStringList list;
    FindAllFiles(dir.filePath("missing/*"), faDirectory, list);
    EXPECT_TRUE(list.isEmpty());
}
