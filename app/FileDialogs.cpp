/*
 * Builds Qt file dialogs from a request and reduces the user's answer to one path.
 * ExecuteFileDialog first asks the installed handler, if there is one, and otherwise runs the
 * dialog that MakeFileDialog has set up. The handler is a single slot shared by the whole program,
 * and replacing it hands back the previous one.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTreeView>

namespace plakora {

namespace {

TFileDialogHandler& Handler()
{
    // A static inside the function is created at its first use, so the handler can be set during
    // start-up without depending on the order in which files are initialised.
    static TFileDialogHandler handler;
    return handler;
}

} // namespace

namespace {

// A label beside Qt's own dialog that shows the picture under the cursor, read reduced to the
// label's size (the reader allocates no more than that).
void AddImagePreview(QFileDialog& Dialog)
{
    // A native dialog has no Qt layout to add a label to, so this has to be set before the layout
    // is asked for.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* grid = qobject_cast<QGridLayout*>(Dialog.layout());
    if (!grid) return;
    auto* preview = new QLabel(&Dialog);
    preview->setObjectName(QStringLiteral("imagePreview"));
    preview->setFixedSize(200, 200);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The label goes into a new column at the right, from row 1 to the bottom. In a grid of 4 rows
    // and 3 columns that is column 3, rows 1 to 3.
    grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(&Dialog, &QFileDialog::currentChanged, preview, [preview](const QString& f) {
        QImageReader reader(f);
        // The reader gets the size without decoding the picture. A format that does not report one
        // gives an invalid size, and the preview is cleared.
        const QSize size = reader.size();
        if (!QFileInfo(f).isFile() || !size.isValid() || size.isEmpty()) {
            preview->clear();
            return;
        }
        // The proportions are kept: 4000 by 3000 is read as 200 by 150. Smaller pictures are
        // enlarged, 100 by 50 to 200 by 100.
        reader.setScaledSize(size.scaled(preview->size(), Qt::KeepAspectRatio));
        preview->setPixmap(QPixmap::fromImage(reader.read()));
    });
}

} // namespace

void FitFileColumns(QFileDialog& Dialog)
{
    auto* tree = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // The property marks a view that is already fitted, so a second call does not connect the
    // signal again.
    if (!tree || tree->property("plakoraFitted").toBool()) return;
    tree->setProperty("plakoraFitted", true);
    // Qt sizes them for sample English texts ("128.88 GB", "mp3Folder"): a translated title
    // or a longer type name would be cut.
    const auto fit = [tree] {
        if (!tree->model()) return;
        // Column 0 holds the names and keeps its width.
        for (int column = 1; column < tree->model()->columnCount(tree->rootIndex()); ++column)
            if (!tree->isColumnHidden(column)) tree->resizeColumnToContents(column);
    };
    fit();
    // The model reads folders in the background, so the fit above may come before the entries are
    // there and is repeated when a folder has loaded.
    if (auto* model = Dialog.findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, fit);
}

std::unique_ptr<QFileDialog> MakeFileDialog(const TFileDialogRequest& Request, QWidget* Parent)
{
    // The returned pointer owns the dialog although Parent is its Qt parent too, so it has to be
    // released before Parent is destroyed.
    auto dialog = std::make_unique<QFileDialog>(Parent, Request.Title);
    dialog->setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(Request.Filter);
    if (!Request.DefaultSuffix.isEmpty()) dialog->setDefaultSuffix(Request.DefaultSuffix);
    // Qt asks before a file is overwritten unless told otherwise.
    if (!Request.Directory.isEmpty() && QFileInfo(Request.Directory).isDir())
        dialog->setDirectory(Request.Directory);
    // Selecting after the folder is set lets a bare file name refer to that folder.
    if (!Request.Selected.isEmpty()) dialog->selectFile(Request.Selected);
    // The preview switches to Qt's own dialog, whose list FitFileColumns looks for, so it comes
    // first.
    if (Request.ImagePreview) AddImagePreview(*dialog);
    FitFileColumns(*dialog);
    return dialog;
}

QString ExecuteFileDialog(const TFileDialogRequest& Request, QWidget* Parent)
{
    // With a handler no dialog is built and Parent is not used; its answer is returned unchanged.
    if (Handler()) return Handler()(Request);
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(Request, Parent);
    if (dialog->exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool HasFileDialogHandler()
{
    return bool(Handler());
}

TFileDialogHandler SetFileDialogHandler(TFileDialogHandler NewHandler)
{
    // The old handler is moved out before the slot is overwritten, so a caller can put it back
    // later.
    TFileDialogHandler old = std::move(Handler());
    Handler() = std::move(NewHandler);
    return old;
}

} // namespace plakora
