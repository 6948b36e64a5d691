#include "RetouchImageShape.h"

#include "RDworkshop1.h"

#include "engine/model/dtpDefaults.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/storage/dtpRasterFormats.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace plakora {

namespace {

// Only names this program gives its saved retouches are written over without asking.
bool IsOwnRetouchFile(const QString& FileName)
{
    const QFileInfo fi(FileName);
    return fi.fileName().startsWith(QLatin1String("pfs_"), Qt::CaseInsensitive) &&
           fi.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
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
            const QString proposal = RetouchSaveProposal(target);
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
        image->SetFileName(target);
    }
    return Shape.ReplaceImageBitmap(result);
}

} // namespace plakora
