// What a test of the window's texts starts from: the real window with the shipped languages and
// skins, its message boxes and file dialogs answered by the test, each shipped language chosen
// in turn through the settings page.
#pragma once

#include "../MainWindowTestFolders.h"

#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "platform/lang/LangFile.h"

#include <QComboBox>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace plakora {

inline const QString& SourceContentDir()
{
    static const QString dir = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
    return dir;
}

// While it lives, files are opened with another user's rights when the test runs as root (whom
// no file's mode keeps out), so that a file nobody may read is one the program cannot open.
struct TOtherUsersFileRights
{
    bool Root = ::geteuid() == 0;
    TOtherUsersFileRights()
    {
        if (Root) ::setfsuid(65534);
    }
    ~TOtherUsersFileRights()
    {
        if (Root) ::setfsuid(0);
    }
    TOtherUsersFileRights(const TOtherUsersFileRights&) = delete;
    TOtherUsersFileRights& operator=(const TOtherUsersFileRights&) = delete;
};

inline const char* const ShippedLanguageNames[] = {"English", "Polski", "Deutsch"};

class TLanguageWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        CopyFolder(SourceContentDir() + "/lang", folders.ExeDir + "lang");
        CopyFolder(SourceContentDir() + "/skins", folders.ExeDir + "skins");
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages << r.Msg;
            return answer;
        });
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& r) {
            requests.push_back(r);
            return chosenFile;
        });
    }
    void TearDown() override
    {
        if (main) main->Document()->SetModified(false);
        program.reset();
        main = nullptr;
        SetFileDialogHandler(oldFiles);
        SetMessageDialogHandler(oldMessages);
    }

    // The program's forms, the main window among them.
    void Start()
    {
        program = CreateProgramForms(folders, {});
        main = program->frmMain.get();
    }

    void Choose(const char* Language) { ChooseIn(*main, Language); }
    static void ChooseIn(TfrmMain& Main, const char* Language)
    {
        const int index = Main.LanguageList()->findText(QString::fromLatin1(Language));
        ASSERT_GE(index, 0) << Language;
        Main.LanguageList()->setCurrentIndex(index);
        Main.cbLanguageChange();
    }

    // Each shipped language in turn, chosen in the window, with its file; the messages of one
    // language are not those of the next.
    void ForEachLanguage(const std::function<void(const char*, const TLangFile&)>& Check)
    {
        for (const char* language : ShippedLanguageNames) {
            SCOPED_TRACE(language);
            Choose(language);
            TLangFile file;
            ASSERT_TRUE(file.LoadFromFile(SourceContentDir() + "/lang/" + language + ".lng"));
            messages.clear();
            Check(language, file);
            main->Document()->SetModified(false);
        }
    }

    QTemporaryDir dir;
    TAppFolders folders;
    QStringList messages;
    int32_t answer = ModalResults::mrOk;      // of every message box
    std::vector<TFileDialogRequest> requests; // every file dialog asked for
    QString chosenFile;                       // what every file dialog answers
    std::unique_ptr<TProgramForms> program;
    TfrmMain* main = nullptr;

private:
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
};

} // namespace plakora
