#include "RetouchImageShape.h"

#include "RDworkshop1.h"

#include "engine/model/dtpDefaults.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpShellServices.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/storage/dtpRasterFormats.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/NamedText.h"
#include "platform/imageio/ImageIO.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QStandardPaths>

namespace plakora {

namespace {

// The retouches this program saved while it runs (absolute paths).
QSet<QString>& WrittenRetouchFiles()
{
    static QSet<QString> files;
    return files;
}

// Only a retouch this program saved is written over without asking: a name in its form alone
// ("pfs_holiday.png" may be the user's own) is not enough.
bool IsOwnRetouchFile(const QString& FileName)
{
    const QFileInfo fi(FileName);
    return fi.fileName().startsWith(QLatin1String("pfs_"), Qt::CaseInsensitive) &&
           fi.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 &&
           WrittenRetouchFiles().contains(fi.absoluteFilePath());
}

// Writes the retouch in the format its name says (a ".png" is a PNG, never a JPEG under that
// name), through a temporary file; names of other formats go through the raster formats.
// Raises with the system's reason when the file cannot be written.
void SaveRetouch(const QString& FileName, const TBitmap32& Bitmap)
{
    const TImageFileType type = ImageFileTypeOfExtension(QFileInfo(FileName).suffix());
    if (!CanWriteImageType(type)) {
        SaveBitmapToFile(FileName, &Bitmap);
        return;
    }
    const QByteArray bytes = EncodeImage(Bitmap, type, 95);
    TAtomicFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.Commit())
        throw EDtpError(NamedText(QStringLiteral("strFileCannotCreate"),
                                  QStringLiteral("The file \"%s\" cannot be created: %s"),
                                  {FileName, file.errorString()}));
}

// The first of the user's pictures, documents and home folders that exists.
QString OtherPlaceFolder()
{
    for (const auto where : {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation,
                             QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(where);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

} // namespace

bool RetouchImageShape(TdtpBitmapShape& Shape, TRetouchTool StartTool, QWidget* Parent,
                       const TRetouchServices& Services)
{
    TdtpBitmapResource* image = Shape.Image();
    TBitmap32 picture;
    {
        TResourceAccess access(*image);
        try {
            const TBitmap32* b = image->Bitmap();
            if (!b || b->Empty()) return false;
            picture.Assign(*b);
        } catch (const std::exception&) {
            return false;
        }
    }
    TRDworkshop1 dialog(Parent);
    dialog.OnInformation = Services.Information;
    dialog.OnOpenBrushFile = Services.OpenBrushFile;
    dialog.SetImage(picture);
    dialog.StartWith(StartTool);
    auto edit = [&] {
        const bool ok = Services.Exec ? Services.Exec(dialog) : dialog.exec() == QDialog::Accepted;
        if (ok) dialog.hide();
        return ok;
    };
    auto askName = [&](const QString& Proposal) {
        QString name = Services.SaveFileName
                           ? Services.SaveFileName(Proposal)
                           : QFileDialog::getSaveFileName(Parent, QString(), Proposal,
                                                          QStringLiteral("PNG (*.png)"));
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".png");
        return name;
    };
    if (!edit()) return false;

    if (image->Storage() == rsExternal && !image->FileName().isEmpty()) {
        QString target = image->FileName();
        if (!IsOwnRetouchFile(target)) {
            // A picture already in the retouch form is proposed under its own name; the save
            // dialog asks before it is replaced.
            const QFileInfo current(target);
            const bool retouchName =
                current.fileName().startsWith(QLatin1String("pfs_"), Qt::CaseInsensitive) &&
                current.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
            target = askName(retouchName ? target : RetouchSaveProposal(target));
            if (target.isEmpty()) return false;
        }
        for (;;) {
            QString reason;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                SaveRetouch(target, dialog.Image());
            } catch (const std::exception& e) {
                reason = QString::fromUtf8(e.what());
            }
            QApplication::restoreOverrideCursor();
            if (reason.isEmpty() && QFileInfo::exists(target)) break;
            // Why, in the user's language with the system's words; then another place. The
            // edits stay in the dialog until the user saves them or leaves it.
            const QString text =
                ShellLangConstant(QStringLiteral("strRetouchSaveFailed"),
                                  QStringLiteral("The retouched picture could not be saved "
                                                 "there. Choose another place for it.")) +
                QStringLiteral("\n\n") + (reason.isEmpty() ? target : reason);
            if (Services.SaveFailed)
                Services.SaveFailed(text);
            else
                QMessageBox::warning(Parent, QString(), text);
            const QString folder =
                Services.OtherFolder ? Services.OtherFolder() : OtherPlaceFolder();
            const QString failed = target;
            target = askName(RetouchOtherPlace(failed, folder));
            while (target.isEmpty()) {
                if (!edit()) return false; // left the dialog: the user gave the edits up
                target = askName(RetouchOtherPlace(failed, folder));
            }
        }
        WrittenRetouchFiles().insert(QFileInfo(target).absoluteFilePath());
        image->SetFileName(target);
    }
    return Shape.ReplaceImageBitmap(dialog.Image());
}

} // namespace plakora
