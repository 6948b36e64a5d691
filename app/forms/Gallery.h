// The gallery: the one modal window through which the user picks a document, a template, a
// texture picture or a style file. Categories (folders) on the left; the selected category's
// files as picture tiles on the right, large with their names or small without. A caller sets
// the main window's GalleryMode, empties the selection it will read, runs Execute and reads
// GallerySelection, GalleryTextureSelection or GalleryStyleSelection. The window lives for the
// whole run and remembers, for that run only, its place and size, the tile size and the
// category chosen last in each group of modes. What each mode lists is GalleryRules'.
#pragma once

#include "GalleryRules.h"

#include "app/AppFolders.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;

namespace plakora {

struct TMainGlobals;
class TTilePictures;

// The tiles of one category, painted by one widget: each picture stretched over its tile
// with a black frame, its name below at tile size 1.
class TGalleryTiles : public QWidget
{
public:
    explicit TGalleryTiles(QWidget* Parent = nullptr);

    void SetEntries(std::vector<TGalleryEntry> Entries);
    // A tile's picture arrived; its shape may move the tiles.
    void SetPicture(int32_t Index, const QImage& Picture);
    void SetTileSize(int32_t P);
    int32_t TileSize() const { return FP; }
    // Lays the tiles out for the area's width (no file is read).
    void Relayout(int32_t AreaWidth);

    int32_t TileCount() const { return int32_t(FEntries.size()); }
    const TGalleryEntry& Entry(int32_t Index) const { return FEntries[size_t(Index)]; }
    QRect TileRect(int32_t Index) const;
    // Empty at tile size 2.
    QRect LabelRect(int32_t Index) const;
    bool HasPicture(int32_t Index) const { return !FPictures[size_t(Index)].isNull(); }
    const QImage& Picture(int32_t Index) const { return FPictures[size_t(Index)]; }
    // The tile under a point, -1 for none.
    int32_t TileAt(const QPoint& Pos) const;
    // The tile the keyboard is on (framed while the tiles have the focus), -1 for none.
    int32_t CurrentTile() const { return FCurrent; }
    void SetCurrentTile(int32_t Index);

    std::function<void(int32_t Index)> OnClick;
    std::function<void(int32_t Index, const QPoint& GlobalPos)> OnMenu;
    // The keyboard moved to another tile (the window scrolls it into view).
    std::function<void(int32_t Index)> OnCurrentChanged;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Arrows, Home and End move among the tiles; Return, Enter and Space choose the tile.
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    std::vector<TGalleryEntry> FEntries;
    std::vector<QImage> FPictures;
    std::vector<TTileShape> FShapes;
    TGalleryLayout FLayout;
    int32_t FP = 1;
    int32_t FWidth = 0;
    int32_t FCurrent = -1;
};

class TForm11 : public QDialog
{
public:
    TForm11(const TAppFolders& Folders, TMainGlobals& Globals, QWidget* Parent = nullptr);
    ~TForm11() override;

    // Shows the gallery modally in the mode of GalleryMode.
    void Execute();

    // The caption of the main window's "Templates" item: the window's caption.
    QString MoreTemplatesCaption = QStringLiteral("Templates");

    // ---- handlers --------------------------------------------------------------------------
    void FormShow();
    void FormClose();
    void FormResize();
    void clicker(int32_t Tile);
    // Lists the selected category.
    void DirectoryListBox1Change();
    void str1Change();
    void Image2Click();
    void Image3Click();
    void sButton1Click();
    void lsb1Click();
    void Deletefile1Click(int32_t Tile);
    // Whether the tile offers "Delete file" (never for a shipped template).
    bool OffersDelete(int32_t Tile) const;
    void Timer1Timer();

    const TGalleryMode& Mode() const { return FMode; }
    const std::vector<TGalleryCategory>& Categories() const { return FCategories; }
    TTilePictures* Pictures() const { return FPictures; }
    // The tiles' area shows (it is hidden while a category is listed).
    bool TilesShown() const;

    QListWidget* lsf = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TGalleryTiles* Tiles = nullptr;
    QSlider* str1 = nullptr;
    QToolButton* Image2 = nullptr;
    QToolButton* Image3 = nullptr;
    QPushButton* lsb1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QLabel* sWebLabel1 = nullptr;
    QMenu* popclick = nullptr;
    QAction* Deletefile1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void FillCategories();
    void ScrollBy(int32_t Pixels);

    TAppFolders FFolders;
    TMainGlobals& FGlobals;
    TGalleryMode FMode;
    std::vector<TGalleryCategory> FCategories;
    TTilePictures* FPictures = nullptr;
    QTimer* FShowAnyway = nullptr;
    int32_t FMenuTile = -1;
    bool FListing = false;
    // Remembered for the run: the category of each group and the window at its last closing.
    std::array<int32_t, 4> FGroupRow{};
    QRect FSavedGeometry;
    int32_t FSavedTileSize = 1;
    Qt::WindowStates FSavedState;
};

// Tests answer the gallery instead of a user: the handler runs while it shows (not modally)
// and may click tiles or buttons; the gallery closes afterwards. Answers the previous handler.
using TGalleryHandler = std::function<void(TForm11& Gallery)>;
TGalleryHandler SetGalleryHandler(TGalleryHandler Handler);

} // namespace plakora
