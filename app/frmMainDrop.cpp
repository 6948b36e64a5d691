// The main window's file drop and shell services: of the local files dropped on the page only
// the first counts; an image (known by its content) becomes a photo through the document's
// drop by role, a ".txt" file becomes a memo, other drops are refused; the engine's shell
// services and the crop dialog are installed with the window.
#include "LangConstants.h"
#include "ShellServices.h"
#include "frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/frmCropBitmap.h"
#include "panels/effects/CropBitmapConversion.h"
#include "platform/imageio/ImageIO.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace plakora {

namespace {

// Whether the file's content is a picture of the format its extension names: the format's own
// probe, and for the common formats (which take any picture) its signature or, for the rarer
// ones, a readable header.
bool IsPictureContent(TdtpRasterClassRef Class, QFile& File)
{
    if (Class->CanLoad && Class->CanLoad != &TdtpRaster::BaseCanLoad && !Class->CanLoad(&File))
        return false;
    if (Class->CanLoad != &TdtpRaster::BaseCanLoad) return true;
    const QByteArray head = File.read(64 * 1024);
    if (SniffImageType(head) != TImageFileType::Unknown) return true;
    try {
        const TImageInfo info = ReadImageInfo(reinterpret_cast<const uint8_t*>(head.constData()),
                                              size_t(head.size()), true);
        return info.Width > 0 && info.Height > 0;
    } catch (const std::exception&) {
        return false;
    }
}

enum TDroppedKind : uint8_t
{
    dkNone,
    dkImage,
    dkText
};

// The first URL's local file and what it is: an image whose content is in the format its
// extension names, or a text file (by its extension, in any letter case).
TDroppedKind DroppedFile(const QMimeData* Data, QString& File)
{
    File.clear();
    if (!Data || !Data->hasUrls() || Data->urls().isEmpty()) return dkNone;
    const QUrl url = Data->urls().first();
    if (!url.isLocalFile()) return dkNone;
    const QString file = url.toLocalFile();
    const QFileInfo info(file);
    if (!info.isFile()) return dkNone;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("pkd")) return dkNone;
    File = file;
    if (suffix == QLatin1String("txt")) return dkText;
    if (const TdtpRasterClassRef cls = FindRasterClass(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && IsPictureContent(cls, f)) return dkImage;
    }
    File.clear();
    return dkNone;
}

// Why a picture file placed nothing, in the user's language, the reader's reason too: a limit
// the picture meets is said as it is, anything else as a picture that does not read. The
// limits are looked at first and the reason is found by a decode into a small picture, so a
// huge file is never read or decoded whole for it.
QString UnreadablePictureText(const QString& File)
{
    QString detail = LangConst(QStringLiteral("strDropUnreadable"));
    try {
        CheckImageFileLimits(File);
        TBitmap32 probe;
        TDecodeOptions small;
        small.TargetWidth = small.TargetHeight = 64;
        DecodeImage(ReadRegularFile(File, MaxPictureFileBytes), probe, small);
    } catch (const std::exception& e) {
        if (IsPictureLimit(e))
            return FormatLangText(LangConst(QStringLiteral("strPictureNotPlaced")),
                                  {QFileInfo(File).fileName(), ReadFailureText(e)});
        detail = ReadFailureText(e);
    }
    return FormatLangText(LangConst(QStringLiteral("strDropNoPicture")),
                          {QFileInfo(File).fileName(), detail});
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
        QString file;
        if (DroppedFile(d->mimeData(), file) == dkNone) {
            d->ignore();
        } else {
            d->setDropAction(Qt::CopyAction);
            d->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        QString file;
        const TDroppedKind kind = DroppedFile(d->mimeData(), file);
        const QPoint at = d->position().toPoint();
        if (kind == dkNone || !FDocumentControl->viewport()->rect().contains(at)) {
            d->ignore();
            return true;
        }
        d->setDropAction(Qt::CopyAction);
        d->accept();
        FDocument->ClearSelection();
        if (kind == dkText) {
            TFloatPoint p = FDocument->ScreenToDoc(TPoint{at.x(), at.y()});
            if (const TdtpPage* page = FDocument->CurrentPage()) {
                p.X -= page->DocLeft();
                p.Y -= page->DocTop();
            }
            DropTextFile(file, p);
            return true;
        }
        const int32_t before = FDocument->ShapeCount();
        const int32_t steps = FDocument->UndoCount();
        try {
            const QPoint global = FDocumentControl->viewport()->mapToGlobal(at);
            FDocumentControl->AcceptFileDropPF(file, global, QStringLiteral("Photo"), false,
                                               float(std::clamp(FGlobals.ImageLoadDivisor, 1, 4)));
            // The drop leaves nothing behind for a picture that does not read: say why.
            if (FDocument->ShapeCount() == before && FDocument->UndoCount() == steps)
                ShowEngineMessage(UnreadablePictureText(file));
        } catch (const std::exception& ex) {
            ShowEngineMessage(QString::fromUtf8(ex.what()));
        }
        if (FDocument->ShapeCount() > before) {
            FGlobals.ShapeJustInserted = true;
            TdtpShape* top = nullptr;
            {
                // As for a pasted picture: the conversion and the refresh are no steps of
                // their own; undoing the drop takes the photo away.
                const TdtpUndoOff undoOff(FDocument.get());
                ConvertBitmapsToCropBitmaps(*FDocument);
                top = FDocument->Shapes(FDocument->ShapeCount() - 1);
                top->Regenerate();
            }
            DocumentShapeInsertClosed(top);
        } else {
            RefreshMainUI();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace plakora
