// What the engine asks of the application shell: the image open dialog and a few of the main
// window's settings (the main document, the image folder, the decoding divisor, translated
// texts). The shell installs its implementation at start-up; without one no file is chosen,
// the divisor is 2 and texts are the built-in English ones. No widget code lives here.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace plakora {

class TdtpDocument;

// The image open dialog: a file-open dialog for pictures. The caller owns it.
class TOpenImageEnDialog
{
public:
    virtual ~TOpenImageEnDialog() = default;

    // The folder the dialog opens in; one trailing "/" is dropped unless it is the root.
    // A missing folder is no error (the dialog then starts wherever it can).
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& Value);

    // With AutoSetFilter the filter is rebuilt from the readable image formats on every
    // Execute (a filter set before is replaced).
    bool AutoSetFilter = true;
    // Videos are never listed here; kept because callers set it.
    bool ShowAVI = true;
    int32_t FilterIndex = 1;
    // The language of the dialog's own messages.
    int32_t MsgLanguage = 0;
    // "Name|*.a;*.b|..." as the raster formats give it.
    QString Filter;

    // Shows the dialog modally; true when a file was chosen.
    bool Execute();
    QString FileName() const { return FFileName; }
    // After a choice: the frame chosen in a multi-frame file's thumbnails, from 0.
    int32_t SelectedFrame = 0;

protected:
    // Shows the dialog with Filter and InitialDir; sets FFileName and answers true on a choice.
    virtual bool DoExecute() = 0;
    QString FFileName;

private:
    QString FInitialDir;
};

class TShellServices
{
public:
    virtual ~TShellServices() = default;
    // A new image open dialog with the start values above.
    virtual std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() = 0;
    // The main window's document control's document (for its focused shape), or null.
    virtual TdtpDocument* MainDocument() { return nullptr; }
    // The folder image open dialogs start in.
    virtual QString ImageDialogDir() { return QString(); }
    // The image decoding divisor of the options, 1 to 4.
    virtual int32_t ImageLoadDivisor() { return 2; }
    // The translated text of a named constant; null when the language has none.
    virtual QString LangConstant(const QString& /*Name*/) { return QString(); }
};

// Installs the shell's services (not owned; null removes them); answers the previous ones.
TShellServices* SetShellServices(TShellServices* Services);
TShellServices* ShellServices();

// Through the installed services, with the fallbacks named above.
std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog();
QString ShellImageDialogDir();
// Kept to 1..4 whatever the shell answers.
int32_t ShellImageLoadDivisor();
// The translated constant, or Default when there is none.
QString ShellLangConstant(const QString& Name, const QString& Default);

} // namespace plakora
