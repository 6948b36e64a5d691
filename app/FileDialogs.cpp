#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace plakora {

namespace {

TFileDialogHandler& Handler()
{
    static TFileDialogHandler handler;
    return handler;
}

} // namespace

QString ExecuteFileDialog(const TFileDialogRequest& Request, QWidget* Parent)
{
    if (Handler()) return Handler()(Request);
    QFileDialog dialog(Parent, Request.Title);
    dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(Request.Filter);
    if (!Request.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(Request.DefaultSuffix);
    // Qt asks before a file is overwritten unless told otherwise.
    if (!Request.Directory.isEmpty() && QFileInfo(Request.Directory).isDir())
        dialog.setDirectory(Request.Directory);
    if (!Request.Selected.isEmpty()) dialog.selectFile(Request.Selected);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

TFileDialogHandler SetFileDialogHandler(TFileDialogHandler NewHandler)
{
    TFileDialogHandler old = std::move(Handler());
    Handler() = std::move(NewHandler);
    return old;
}

} // namespace plakora
