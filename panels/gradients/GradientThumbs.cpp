/*
 * Builds and fills an icon list of gradient pictures and leads from a chosen item back to its
 * gradient file. Filling asks for the pictures of the folders, turns each into a small icon
 * through one cache shared by all views, and leaves the picture's path in the item's user data.
 * That path is the link back: it is what the gradient file is looked up from. The icons are
 * pixmaps and the cache has no lock, so all of this belongs on the GUI thread.
 */
#include "GradientThumbs.h"

#include "GradientFile.h"

#include "platform/imageio/ImageIO.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

#include <exception>

namespace plakora {

namespace {

// Pictures larger than this are not read for a thumbnail.
constexpr qint64 MaxPictureBytes = qint64(8) << 20;
constexpr int MaxCachedIcons = 1000;
constexpr int ThumbDecodeSize = 64;

QIcon PictureIcon(const QString& File)
{
    // Decoded pictures by path, size and time of change.
    static QHash<QString, QIcon> cache;
    const QFileInfo fi(File);
    // Size and time are part of the key, so a rewritten picture misses its old entry and is
    // decoded anew. The old entry stays until the cache is emptied.
    const QString key = File + QLatin1Char('|') + QString::number(fi.size()) + QLatin1Char('|') +
                        QString::number(fi.lastModified().toMSecsSinceEpoch());
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QFile f(File);
    // A null icon returned here or after a failed decode is not cached, so the file is tried again
    // at the next fill.
    if (fi.size() > MaxPictureBytes || !f.open(QIODevice::ReadOnly)) return {};
    TBitmap32 b;
    TDecodeOptions options;
    options.TargetWidth = ThumbDecodeSize;
    options.TargetHeight = ThumbDecodeSize;
    try {
        DecodeImage(f.readAll(), b, options);
    } catch (const std::exception&) {
        return {};
    }
    const QPixmap picture = QPixmap::fromImage(b.ImageView().copy());
    // The selection shows as the orange frame around the picture, not as a tint over it.
    QIcon icon(picture);
    icon.addPixmap(picture, QIcon::Selected);
    // A hash keeps no order of use, so at 1000 entries all go at once.
    if (cache.size() >= MaxCachedIcons) cache.clear();
    cache.insert(key, icon);
    return icon;
}

} // namespace

QListWidget* NewGradientThumbnailView(QWidget* Parent, const char* Name, int Size, int Border)
{
    auto* v = new QListWidget(Parent);
    v->setObjectName(QLatin1String(Name));
    v->setViewMode(QListView::IconMode);
    v->setIconSize(QSize(Size, Size));
    // The border counts on both sides: 64 pixels with a border of 4 make cells of 72.
    v->setGridSize(QSize(Size + 2 * Border, Size + 2 * Border));
    v->setResizeMode(QListView::Adjust);
    v->setMovement(QListView::Static);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setUniformItemSizes(true);
    // The selection frame in orange, as the gradient views have always shown it.
    v->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: #FF8000; }"));
    return v;
}

void FillGradientThumbnails(QListWidget* View, const QStringList& Dirs, const QColor& Back)
{
    if (Back.isValid()) {
        QPalette p = View->palette();
        p.setColor(QPalette::Base, Back);
        View->setPalette(p);
    }
    View->setUpdatesEnabled(false);
    View->clear();
    for (const QString& picture : GradientPictures(Dirs)) {
        const QIcon icon = PictureIcon(picture);
        if (icon.isNull()) continue;
        auto* item = new QListWidgetItem(icon, QString(), View);
        item->setData(Qt::UserRole, picture);
        // Drops just the last suffix: "sky.blue.png" shows as "sky.blue".
        item->setToolTip(QFileInfo(picture).completeBaseName());
    }
    View->setUpdatesEnabled(true);
}

QString GradientFileOfItem(const QListWidgetItem* Item)
{
    if (!Item) return {};
    const QString picture = Item->data(Qt::UserRole).toString();
    return picture.isEmpty() ? QString() : GradientFileOfPicture(picture);
}

} // namespace plakora
