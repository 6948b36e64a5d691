/*
 * Lets the user pick an entry from categories of picture tiles and leaves the choice in the shared
 * globals. FormShow reads the mode, FillCategories lists its categories, and
 * DirectoryListBox1Change turns the chosen one into tiles and starts decoding their pictures.
 * These arrive one at a time through SetPicture while the tiles are still hidden; two timers
 * decide when they appear. TGalleryTiles does the layout, painting and input and reports clicks,
 * menus and moves through callbacks, which the window answers. Closing by any route passes through
 * done, which saves the geometry, window state and tile size for the next showing of the same
 * object.
 */
#include "Gallery.h"

#include "TilePictures.h"

#include "ImageDialogs.h"
#include "app/FileDialogs.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/MainGlobals.h"
#include "app/frmMain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace plakora {

namespace {

// Built on first use, so it can be set during the start-up of other static objects.
TGalleryHandler& Handler()
{
    static TGalleryHandler handler;
    return handler;
}

// The size a tile's picture is decoded to: the largest tile.
constexpr QSize kPictureBox(136, 76);

} // namespace

// Returns the previous handler so that the caller can put it back. While one is set, Execute runs
// it in place of the modal loop.
TGalleryHandler SetGalleryHandler(TGalleryHandler Value)
{
    TGalleryHandler old = std::move(Handler());
    Handler() = std::move(Value);
    return old;
}

// ---- the tiles -------------------------------------------------------------------------------

TGalleryTiles::TGalleryTiles(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("tiles"));
    // paintEvent leaves the gaps between the tiles unpainted, so Qt has to clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
}

// FEntries, FPictures and FShapes run in parallel by tile index and must be resized together.
// Tiles count as wide until their picture is known. The first tile becomes current without a call
// to OnCurrentChanged.
void TGalleryTiles::SetEntries(std::vector<TGalleryEntry> Entries)
{
    FEntries = std::move(Entries);
    FPictures.assign(FEntries.size(), QImage());
    FShapes.assign(FEntries.size(), tsWide);
    FCurrent = FEntries.empty() ? -1 : 0;
    Relayout(FWidth);
}

void TGalleryTiles::SetCurrentTile(int32_t Index)
{
    if (Index < 0 || Index >= TileCount() || Index == FCurrent) return;
    const int32_t old = FCurrent;
    FCurrent = Index;
    // The focus outline lies 2 pixels outside the tile with a pen 2 wide, so it reaches 3 pixels
    // out; a smaller area would leave traces of it.
    update(TileRect(old).adjusted(-3, -3, 3, 3));
    update(TileRect(FCurrent).adjusted(-3, -3, 3, 3));
    if (OnCurrentChanged) OnCurrentChanged(FCurrent);
}

void TGalleryTiles::SetPicture(int32_t Index, const QImage& Picture)
{
    if (Index < 0 || Index >= TileCount()) return;
    FPictures[size_t(Index)] = Picture;
    const TTileShape shape =
        Picture.isNull() ? tsWide : TileShapeOf(Picture.width(), Picture.height());
    // Another shape can move the tiles that follow, so the whole layout is redone; otherwise
    // repainting this tile is enough.
    if (shape != FShapes[size_t(Index)]) {
        FShapes[size_t(Index)] = shape;
        Relayout(FWidth);
    } else {
        update(TileRect(Index));
    }
}

void TGalleryTiles::SetTileSize(int32_t P)
{
    FP = std::clamp(P, 1, 2);
    Relayout(FWidth);
}

void TGalleryTiles::Relayout(int32_t AreaWidth)
{
    // Kept so that a new picture, tile size or set of entries can be laid out again without asking
    // the scroll box for its width.
    FWidth = AreaWidth;
    FLayout = LayoutGallery(FShapes, AreaWidth, FP, fontMetrics().height() + 2);
    // The scroll box doesn't resize its content, so this fixed size sets how far it scrolls. An
    // empty gallery still gets a height of 1.
    setFixedSize(std::max(AreaWidth, 1), std::max(FLayout.Height, 1));
    update();
}

QRect TGalleryTiles::TileRect(int32_t Index) const
{
    // The sign is tested before the cast, as -1 (no current tile) would become a huge index. The
    // result is then an empty rectangle.
    return Index >= 0 && size_t(Index) < FLayout.Tiles.size() ? FLayout.Tiles[size_t(Index)]
                                                              : QRect();
}

QRect TGalleryTiles::LabelRect(int32_t Index) const
{
    // Checked against the labels' own number, since a layout may hold fewer labels than tiles.
    return Index >= 0 && size_t(Index) < FLayout.Labels.size() ? FLayout.Labels[size_t(Index)]
                                                               : QRect();
}

int32_t TGalleryTiles::TileAt(const QPoint& Pos) const
{
    // Tests the picture rectangles and not the labels; a point in a gap gives -1.
    for (size_t i = 0; i < FLayout.Tiles.size(); ++i)
        if (FLayout.Tiles[i].contains(Pos)) return int32_t(i);
    return -1;
}

void TGalleryTiles::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect exposed = e->rect();
    for (size_t i = 0; i < FLayout.Tiles.size(); ++i) {
        const QRect r = FLayout.Tiles[i];
        if (r.intersects(exposed)) {
            // A grey field stands in for a picture that hasn't arrived or couldn't be read.
            if (FPictures[i].isNull())
                p.fillRect(r, palette().color(QPalette::Mid));
            else
                p.drawImage(r, FPictures[i]);
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        // Outside the exposed test on purpose: the outline sticks out of the tile, so it may need
        // painting when just its margin is exposed.
        if (int32_t(i) == FCurrent && hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawRect(QRectF(r).adjusted(-2, -2, 2, 2));
        }
        if (i < FLayout.Labels.size() && FLayout.Labels[i].intersects(exposed)) {
            const QRect l = FLayout.Labels[i];
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(l, Qt::AlignHCenter | Qt::AlignTop,
                       fontMetrics().elidedText(FEntries[i].Caption, Qt::ElideRight, l.width()));
        }
    }
}

void TGalleryTiles::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const int32_t tile = TileAt(e->position().toPoint());
    if (tile < 0) return;
    // The tile becomes current before the click is reported, because the click may close the
    // window.
    SetCurrentTile(tile);
    if (OnClick) OnClick(tile);
}

void TGalleryTiles::contextMenuEvent(QContextMenuEvent* e)
{
    // From the keyboard (the menu key, Shift+F10) the menu is the current tile's.
    if (e->reason() == QContextMenuEvent::Keyboard) {
        if (FCurrent >= 0 && OnMenu) OnMenu(FCurrent, mapToGlobal(TileRect(FCurrent).center()));
        return;
    }
    const int32_t tile = TileAt(e->pos());
    if (tile >= 0 && OnMenu) OnMenu(tile, e->globalPos());
}

void TGalleryTiles::keyPressEvent(QKeyEvent* e)
{
    TGalleryStep step;
    switch (e->key()) {
    case Qt::Key_Left: step = gsPrevious; break;
    case Qt::Key_Right: step = gsNext; break;
    case Qt::Key_Up: step = gsRowUp; break;
    case Qt::Key_Down: step = gsRowDown; break;
    case Qt::Key_Home: step = gsFirst; break;
    case Qt::Key_End: step = gsLast; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Return, Enter and Space act as a click on the current tile and don't move it.
        if (FCurrent >= 0 && OnClick) OnClick(FCurrent);
        return;
    // Other keys go to the base class, which leaves them to the dialog, so Escape still closes it.
    default: QWidget::keyPressEvent(e); return;
    }
    // SetCurrentTile ignores an index out of range or unchanged, so a step at the edge or in an
    // empty gallery does no harm.
    SetCurrentTile(GalleryStep(FLayout.Tiles, FCurrent, step));
}

void TGalleryTiles::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // The outline depends on hasFocus, so gaining or losing the focus has to repaint the current
    // tile.
    if (FCurrent >= 0) update(TileRect(FCurrent).adjusted(-3, -3, 3, 3));
}

void TGalleryTiles::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    if (FCurrent >= 0) update(TileRect(FCurrent).adjusted(-3, -3, 3, 3));
}

// ---- the window ------------------------------------------------------------------------------

TForm11::TForm11(const TAppFolders& Folders, TMainGlobals& Globals, QWidget* Parent)
    : QDialog(Parent), FFolders(Folders), FGlobals(Globals)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Plakora"));
    setMinimumSize(743, 533);
    resize(799, 542);

    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    lsf = new QListWidget(this);
    lsf->setObjectName(QStringLiteral("lsf"));
    lsf->setFixedWidth(136);
    lsf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsf->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(lsf);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The tiles set their own size in Relayout; a resizable content widget would be stretched to
    // the box instead.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->verticalScrollBar()->setSingleStep(43);
    // Wheel events over the tiles end at the viewport, where eventFilter takes them to scroll by
    // this window's own step.
    ScrollBox1->viewport()->installEventFilter(this);
    // Tab goes from the lists straight to the tiles; the box itself takes no focus.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    Tiles = new TGalleryTiles();
    ScrollBox1->setWidget(Tiles);
    body->addWidget(ScrollBox1, 1);
    outer->addLayout(body, 1);

    auto* bar = new QHBoxLayout();
    Image2 = new QToolButton(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setText(QStringLiteral("Large"));
    Image2->setToolTip(QStringLiteral("Large tiles with their names"));
    str1 = new QSlider(Qt::Horizontal, this);
    str1->setObjectName(QStringLiteral("str1"));
    // The two positions are the tile sizes that SetTileSize accepts.
    str1->setRange(1, 2);
    str1->setPageStep(1);
    str1->setValue(1);
    str1->setFixedWidth(60);
    Image3 = new QToolButton(this);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setText(QStringLiteral("Small"));
    Image3->setToolTip(QStringLiteral("Small tiles"));
    sWebLabel1 = new QLabel(this);
    sWebLabel1->setObjectName(QStringLiteral("sWebLabel1"));
    sWebLabel1->setTextFormat(Qt::PlainText);
    sWebLabel1->setCursor(Qt::PointingHandCursor);
    sWebLabel1->installEventFilter(this);
    lsb1 = new QPushButton(QStringLiteral("Load from file..."), this);
    lsb1->setObjectName(QStringLiteral("lsb1"));
    sButton1 = new QPushButton(QStringLiteral("Close"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // No button answers Return for the whole window: a key that opened the gallery (held
    // down, it repeats) must not also open the file dialog. The tiles take Return themselves.
    for (QPushButton* b : {lsb1, sButton1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    bar->addWidget(Image2);
    bar->addWidget(str1);
    bar->addWidget(Image3);
    bar->addSpacing(12);
    bar->addWidget(sWebLabel1);
    bar->addStretch(1);
    bar->addWidget(lsb1);
    bar->addWidget(sButton1);
    outer->addLayout(bar);

    popclick = new QMenu(this);
    popclick->setObjectName(QStringLiteral("popclick"));
    Deletefile1 = popclick->addAction(QStringLiteral("Delete file"));
    Deletefile1->setObjectName(QStringLiteral("Deletefile1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Runs after the last picture has arrived and shows the tiles 10 ms later, while FShowAnyway
    // shows them after 250 ms if pictures are still missing.
    Timer1->setInterval(10);
    Timer1->setSingleShot(true);
    FShowAnyway = new QTimer(this);
    FShowAnyway->setInterval(250);
    FShowAnyway->setSingleShot(true);

    FPictures = new TTilePictures(this);
    FPictures->OnPicture = [this](int32_t Index, const QImage& Picture) {
        Tiles->SetPicture(Index, Picture);
    };
    FPictures->OnFinished = [this] {
        // Nothing to do when FShowAnyway was quicker and the tiles are already in sight.
        if (!TilesShown()) Timer1->start();
    };

    connect(lsf, &QListWidget::currentRowChanged, this, [this] {
        // FListing is set while code fills the list or picks a row, so that the category isn't
        // loaded from half-built data or twice.
        if (!FListing) DirectoryListBox1Change();
    });
    connect(str1, &QSlider::valueChanged, this, [this] { str1Change(); });
    connect(Image2, &QToolButton::clicked, this, [this] { Image2Click(); });
    connect(Image3, &QToolButton::clicked, this, [this] { Image3Click(); });
    connect(lsb1, &QPushButton::clicked, this, [this] { lsb1Click(); });
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(FShowAnyway, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Deletefile1, &QAction::triggered, this, [this] { Deletefile1Click(FMenuTile); });
    Tiles->OnClick = [this](int32_t Tile) { clicker(Tile); };
    Tiles->OnCurrentChanged = [this](int32_t Tile) {
        const QRect r = Tiles->TileRect(Tile);
        // The margins are half the tile plus 4 around its centre, so the whole tile and its
        // outline come into view. A tile 136 wide asks for 72 on each side.
        ScrollBox1->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 4,
                                  r.height() / 2 + 4);
    };
    Tiles->OnMenu = [this](int32_t Tile, const QPoint& At) {
        if (!OffersDelete(Tile)) return;
        // popup returns at once and the action fires later, so the tile is remembered here for
        // Deletefile1Click.
        FMenuTile = Tile;
        popclick->popup(At);
    };
}

TForm11::~TForm11() = default;

void TForm11::Execute()
{
    if (Handler()) {
        show();
        Handler()(*this);
        // A handler that returns with the window still open counts as a cancel; done also saves
        // the window's state.
        if (isVisible()) done(QDialog::Rejected);
        return;
    }
    exec();
}

bool TForm11::TilesShown() const
{
    // Also false while the window itself is hidden, as isVisible takes the parents into account.
    return Tiles->isVisible();
}

void TForm11::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TForm11::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    FormResize();
}

void TForm11::done(int r)
{
    // Comes before the base class hides the window, so the geometry saved is that of the window as
    // shown.
    FormClose();
    QDialog::done(r);
}

void TForm11::FormShow()
{
    // An empty saved geometry means that the window hasn't been closed yet, and the constructor's
    // size stands.
    if (FSavedGeometry.width() > 0) {
        setWindowState(FSavedState);
        {
            // Without the blocker the slider would run str1Change; the tiles get their size
            // directly below.
            const QSignalBlocker block(str1);
            str1->setValue(FSavedTileSize);
        }
        Tiles->SetTileSize(FSavedTileSize);
        setGeometry(FSavedGeometry);
    }
    // Hides the tiles of the previous showing until the new ones are ready.
    Tiles->hide();
    // Texture and style choices start empty each time, while GallerySelection keeps its value
    // until something is chosen.
    FGlobals.GalleryTextureSelection.clear();
    FGlobals.GalleryStyleSelection.clear();
    Timer1->stop();
    FMode = GalleryModeOf(FGlobals.GalleryMode, FFolders);
    lsb1->setVisible(FMode.LoadFromFile);
    if (FMode.Name == QLatin1String("nowy")) resize(732, height());
    FillCategories();

    const QString address = LangConst(QStringLiteral("template"));
    sWebLabel1->setText(address.isEmpty() ? QString()
                                          : MoreTemplatesCaption + QStringLiteral(": ") + address);
    sWebLabel1->setVisible(!address.isEmpty());
    setWindowTitle(MoreTemplatesCaption);
}

void TForm11::FillCategories()
{
    FCategories = FMode.Valid ? GalleryCategories(FMode) : std::vector<TGalleryCategory>();
    {
        // Clearing the list can change the current row, which must not load a category here.
        FListing = true;
        lsf->clear();
        const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
        for (const TGalleryCategory& c : FCategories)
            lsf->addItem(new QListWidgetItem(folder, c.Shown));
        FListing = false;
    }
    if (FCategories.empty()) {
        Tiles->SetEntries({});
        FPictures->Cancel();
        // With no categories no pictures are started, so no OnFinished will come; the empty area
        // is shown at once.
        Timer1Timer();
        return;
    }
    // The category chosen last in the mode's group, or the first one.
    int32_t row = FGroupRow[FMode.Group];
    // The remembered row may lie beyond the end when the group now has fewer categories.
    if (row < 0 || row >= int32_t(FCategories.size())) row = 0;
    FListing = true;
    lsf->setCurrentRow(row);
    FListing = false;
    // Called directly because the list sends no signal when the row was already current; with the
    // guard above, the category loads exactly once.
    DirectoryListBox1Change();
}

void TForm11::DirectoryListBox1Change()
{
    const int32_t row = lsf->currentRow();
    if (row < 0 || row >= int32_t(FCategories.size())) return;
    Tiles->hide();
    FGroupRow[FMode.Group] = row;
    std::vector<TGalleryEntry> entries = GalleryEntries(FCategories[size_t(row)], FMode);
    std::vector<TTileSource> sources;
    sources.reserve(entries.size());
    // Built in tile order, since the index that comes back with a picture is used as the tile
    // index, and before the entries are moved away. Only .pkd modes hand over the document along
    // with the picture.
    for (const TGalleryEntry& e : entries)
        sources.push_back(
            {e.Picture, FMode.Extension == QLatin1String(".pkd") ? e.Document : QString()});
    Tiles->SetTileSize(str1->value());
    Tiles->SetEntries(std::move(entries));
    // The tiles may not know the viewport's width yet, so it is passed in here.
    Tiles->Relayout(ScrollBox1->viewport()->width());
    ScrollBox1->verticalScrollBar()->setValue(0);
    // The tiles show in one piece once their pictures are there (or after a moment).
    FShowAnyway->start();
    FPictures->Start(sources, FFolders.AppDataDir + QStringLiteral("noimage.jpg"), kPictureBox);
}

void TForm11::Timer1Timer()
{
    // Both timers end here; stopping the two keeps the slower one from firing again later.
    Timer1->stop();
    FShowAnyway->stop();
    Tiles->show();
}

void TForm11::FormResize()
{
    if (!Tiles) return;
    Tiles->Relayout(ScrollBox1->viewport()->width());
}

void TForm11::str1Change()
{
    // Positions shift with the tile size, so the view returns to the top.
    ScrollBox1->verticalScrollBar()->setValue(0);
    Tiles->SetTileSize(str1->value());
}

void TForm11::Image2Click()
{
    // The slider's change signal does the rest through str1Change; nothing happens if it already
    // stands there.
    str1->setValue(1);
}

void TForm11::Image3Click()
{
    str1->setValue(2);
}

void TForm11::sButton1Click()
{
    close();
}

void TForm11::clicker(int32_t Tile)
{
    if (Tile < 0 || Tile >= Tiles->TileCount()) return;
    // The selections are copied out, changed by ChooseGalleryEntry according to the mode, and
    // written back before accept, so the caller finds them when Execute returns.
    TGallerySelections s{FGlobals.GallerySelection, FGlobals.GalleryTextureSelection,
                         FGlobals.GalleryStyleSelection};
    ChooseGalleryEntry(Tiles->Entry(Tile), FMode.Name, s);
    FGlobals.GallerySelection = s.Selection;
    FGlobals.GalleryTextureSelection = s.Texture;
    FGlobals.GalleryStyleSelection = s.Style;
    accept();
}

bool TForm11::OffersDelete(int32_t Tile) const
{
    // The index is checked before the entry is read. Entries marked as shipped are never offered
    // for deletion.
    return FMode.DeleteMenu && Tile >= 0 && Tile < Tiles->TileCount() &&
           !Tiles->Entry(Tile).Shipped;
}

void TForm11::Deletefile1Click(int32_t Tile)
{
    if (!OffersDelete(Tile)) return;
    // A copy, because the entry is still needed after the question, whose event loop may change
    // the tiles.
    const TGalleryEntry entry = Tiles->Entry(Tile);
    const QString question =
        GalleryDeleteQuestion(LangConst(QStringLiteral("strDeleteFileAsk")), entry.Caption);
    // No, Cancel and closing the question all keep the file.
    if (LangMessageDlg(question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel},
                       MessageLanguage(), 0) != ModalResults::mrYes)
        return;
    DeleteGalleryEntry(entry);
    // Reads the category again, which makes the first tile current and scrolls to the top.
    DirectoryListBox1Change();
}

void TForm11::lsb1Click()
{
    // The image open dialog, which previews a document by its stored picture.
    TImageDialogRequest request;
    request.Title = lsb1->text();
    request.Filter = QStringLiteral("Plakora (*.pkd)|*.pkd");
    request.InitialDir = FFolders.TemplatesDir;
    const QString chosen = ExecuteImageDialog(request, this);
    // A cancelled dialog gives an empty name; then, or when the name isn't an existing file, the
    // gallery stays open.
    if (!chosen.isEmpty() && QFileInfo(chosen).isFile()) {
        FGlobals.GallerySelection = chosen;
        accept();
        return;
    }
    lsf->update();
}

void TForm11::FormClose()
{
    // Stops the decoding, whose results would have no window to appear in.
    FPictures->Cancel();
    FSavedGeometry = geometry();
    FSavedTileSize = str1->value();
    FSavedState = windowState();
}

void TForm11::ScrollBy(int32_t Pixels)
{
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // Positive values scroll down; the scroll bar clamps to its range.
    bar->setValue(bar->value() + Pixels);
}

void TForm11::wheelEvent(QWheelEvent* e)
{
    // A wheel notch is 120 units. Smaller deltas, as touchpads send, round to 0 and go to the base
    // class; 240 gives 2 notches and scrolls up by 100 pixels.
    const int notches = e->angleDelta().y() / 120;
    if (notches == 0) return QDialog::wheelEvent(e);
    ScrollBy(-50 * notches);
    e->accept();
}

bool TForm11::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == ScrollBox1->viewport() && e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(e));
        // Taken as handled, so that the scroll box doesn't add its own step.
        return true;
    }
    if (Watched == sWebLabel1 && e->type() == QEvent::MouseButtonRelease) {
        TfrmMain::ShowWebPage(LangConst(QStringLiteral("template")));
        return true;
    }
    return QDialog::eventFilter(Watched, e);
}

} // namespace plakora
