// The program's plain file dialogs for documents: open and save with a filter, a start folder
// or file and, for saving, a default suffix and the question before overwriting. Tests and
// runs without a user answer them through a handler instead of showing them.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace plakora {

struct TFileDialogRequest
{
    bool Save = false;
    QString Title;
    // Qt's filter form: "Plakora (*.pkd)".
    QString Filter;
    // The folder to start in, and the file to preselect in it (either may be empty).
    QString Directory;
    QString Selected;
    // Appended to a typed name without one ("pkd").
    QString DefaultSuffix;
    // Shows a preview of the picture under the cursor beside the file list.
    bool ImagePreview = false;
};

// Shows the dialog modally; answers the chosen file, or an empty string when cancelled.
QString ExecuteFileDialog(const TFileDialogRequest& Request, QWidget* Parent);
// The dialog ExecuteFileDialog shows, set up but not shown.
std::unique_ptr<QFileDialog> MakeFileDialog(const TFileDialogRequest& Request, QWidget* Parent);
// The columns of a file dialog's detailed list beside the names (size, type, date) as wide as
// their titles and the entries of the folder shown, each time a folder has been read.
void FitFileColumns(QFileDialog& Dialog);

// Answers the dialogs without showing them (an empty function removes it); answers the
// previous handler.
using TFileDialogHandler = std::function<QString(const TFileDialogRequest&)>;
TFileDialogHandler SetFileDialogHandler(TFileDialogHandler Handler);
// Whether a handler answers the dialogs now.
bool HasFileDialogHandler();

} // namespace plakora
