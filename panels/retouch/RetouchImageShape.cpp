#include "RetouchImageShape.h"

#include "RDworkshop1.h"

#include "engine/model/dtpDefaults.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/storage/dtpRasterFormats.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>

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
    const bool ok = Services.Exec ? Services.Exec(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return false;
    const TBitmap32& result = dialog.Image();
    dialog.hide();

    if (image->Storage() == rsExternal && !image->FileName().isEmpty()) {
        QString target = image->FileName();
        if (!IsOwnRetouchFile(target)) {
            // A picture already in the retouch form is proposed under its own name; the save
            // dialog asks before it is replaced.
            const QFileInfo current(target);
            const bool retouchName =
                current.fileName().startsWith(QLatin1String("pfs_"), Qt::CaseInsensitive) &&
                current.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
            const QString proposal = retouchName ? target : RetouchSaveProposal(target);
            target = Services.SaveFileName
                         ? Services.SaveFileName(proposal)
                         : QFileDialog::getSaveFileName(Parent, QString(), proposal,
                                                        QStringLiteral("PNG (*.png)"));
            if (target.isEmpty()) return false;
            if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".png");
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            SaveBitmapToFile(target, &result);
        } catch (const std::exception&) {
            QApplication::restoreOverrideCursor();
            return false;
        }
        QApplication::restoreOverrideCursor();
        if (!QFileInfo::exists(target)) return false;
        WrittenRetouchFiles().insert(QFileInfo(target).absoluteFilePath());
        image->SetFileName(target);
    }
    return Shape.ReplaceImageBitmap(result);
}

} // namespace plakora
