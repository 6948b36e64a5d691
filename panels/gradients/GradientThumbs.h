// The thumbnail view of the gradient folders that the gradient builder and the gradient
// inlay show: an icon list of the pictures beside the gradient files, each item holding the
// path of its picture. Pictures are decoded once and kept while they stay unchanged.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace plakora {

// An icon list for thumbnails of Size pixels with Border pixels around each.
QListWidget* NewGradientThumbnailView(QWidget* Parent, const char* Name, int Size, int Border);
// Empties the view and fills it with the pictures of the folders (GradientPictures), painting
// held off meanwhile; a picture that does not read is left out. Back, when valid, becomes the
// view's background.
void FillGradientThumbnails(QListWidget* View, const QStringList& Dirs, const QColor& Back = {});
// The gradient file of an item's picture; empty for none.
QString GradientFileOfItem(const QListWidgetItem* Item);

} // namespace plakora
