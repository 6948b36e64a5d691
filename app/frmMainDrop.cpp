// The main window's image drop and shell services: local image files dropped on the page
// become photos (the document's drop by role), other drops are refused; the engine's shell
// services and the crop dialog are installed with the window.
#include "ShellServices.h"
#include "frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/frmCropBitmap.h"
#include "platform/imageio/ImageIO.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace plakora {

namespace {

// The first URL when it names a local image file; empty otherwise.
QString DroppedImageFile(const QMimeData* Data)
{
    if (!Data || !Data->hasUrls() || Data->urls().isEmpty()) return QString();
    const QUrl url = Data->urls().first();
    if (!url.isLocalFile()) return QString();
    const QString file = url.toLocalFile();
    const QFileInfo info(file);
    if (!info.isFile()) return QString();
    if (info.suffix().compare(QLatin1String("pkd"), Qt::CaseInsensitive) == 0) return QString();
    return FindRasterClass(file) ? file : QString();
}

// Why a picture file placed nothing, in the user's words with the decoder's after them.
QString UnreadablePictureText(const QString& File)
{
    QString detail = QStringLiteral("the picture could not be read");
    try {
        TBitmap32 probe;
        DecodeImage(ReadRegularFile(File), probe);
    } catch (const std::exception& e) {
        detail = QString::fromUtf8(e.what());
    }
    return QStringLiteral("\"%1\" cannot be placed: it is not a picture the program reads, or "
                          "it is damaged.\n\nDetails: %2")
        .arg(QFileInfo(File).fileName(), detail);
}

// Hands the drag and drop events of the page's viewport to the window; a child of the
// viewport, so it never outlives it.
class TImageDropFilter : public QObject
{
public:
    TImageDropFilter(QObject* Parent, std::function<bool(QEvent*)> Handler)
        : QObject(Parent), FHandler(std::move(Handler))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return FHandler(e);
        default:
            return false;
        }
    }

private:
    std::function<bool(QEvent*)> FHandler;
};

} // namespace

void TfrmMain::InstallImageDrop()
{
    TMainShellServices::TSources sources;
    sources.Document = [this] { return FDocument.get(); };
    sources.ImageLoadDivisor = [this] { return FGlobals.ImageLoadDivisor; };
    new TMainShellServices(this, std::move(sources), FFolders.BackgroundsDir);
    InstallCropDialog();
    FDocumentControl->setAcceptDrops(true);
    FDocumentControl->viewport()->setAcceptDrops(true);
    QWidget* vp = FDocumentControl->viewport();
    vp->installEventFilter(
        new TImageDropFilter(vp, [this](QEvent* e) { return ImageDropEvent(e); }));
}

bool TfrmMain::ImageDropEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        if (DroppedImageFile(d->mimeData()).isEmpty()) {
            d->ignore();
        } else {
            d->setDropAction(Qt::CopyAction);
            d->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        const QString file = DroppedImageFile(d->mimeData());
        if (file.isEmpty()) {
            d->ignore();
            return true;
        }
        const QPoint global = FDocumentControl->viewport()->mapToGlobal(d->position().toPoint());
        if (!FDocumentControl->viewport()->rect().contains(d->position().toPoint())) {
            d->ignore();
            return true;
        }
        d->setDropAction(Qt::CopyAction);
        d->accept();
        const TdtpPage* page = FDocument->CurrentPage();
        const int32_t shapes = page ? page->ShapeCount() : 0;
        const int32_t steps = FDocument->UndoCount();
        try {
            FDocumentControl->AcceptFileDropPF(file, global, QStringLiteral("Photo"), false,
                                               float(std::clamp(FGlobals.ImageLoadDivisor, 1, 4)));
            // The drop leaves nothing behind for a picture that does not read: say why.
            if (page && page->ShapeCount() == shapes && FDocument->UndoCount() == steps)
                ShowEngineMessage(UnreadablePictureText(file));
        } catch (const std::exception& ex) {
            ShowEngineMessage(QString::fromUtf8(ex.what()));
        }
        RefreshMainUI();
        return true;
    }
    default:
        return false;
    }
}

} // namespace plakora
