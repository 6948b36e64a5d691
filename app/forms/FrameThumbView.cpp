/*
 * Shows the frames of a picture file as a grid of thumbnails and can play them in place. The model
 * holds nothing but a row count; the pictures live in a cache keyed by frame number and bounded in
 * bytes. Painting drives the loading: a cell whose frame is missing calls Want, the loader answers
 * through Loaded, and that stores the frame and repaints. Playing uses the same cache: a timer
 * moves FPlayFrame on, and paintEvent draws that one frame instead of the list while FPlaying is
 * set. Open and Clear stop playing before they replace the frames.
 */
#include "FrameThumbView.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPaintEvent>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace plakora {

namespace {

// The thumbnails kept: about 60 frames at the decode box.
constexpr int kCacheBytes = 12 << 20;

QSize CellSize()
{
    // With the border on both sides a cell is 183 x 197, so one column fits the 217 wide view.
    return {TFrameThumbView::ThumbWidth + 2 * TFrameThumbView::Border,
            TFrameThumbView::ThumbHeight + 2 * TFrameThumbView::Border};
}

// Picture drawn fitted and centred in Box, never enlarged, over a soft shadow when Shadow.
void DrawFitted(QPainter& P, const QImage& Picture, const QRect& Box, bool Shadow)
{
    if (Picture.isNull() || Box.isEmpty()) return;
    QSize size = Picture.size();
    // A 400 x 200 picture in the 175 x 189 box becomes 175 x 87; one that already fits keeps its
    // size.
    if (size.width() > Box.width() || size.height() > Box.height())
        size.scale(Box.size(), Qt::KeepAspectRatio);
    // Very flat pictures scale to a side of 0 (1000 x 1 gives 175 x 0), which would draw nothing.
    size = size.expandedTo(QSize(1, 1));
    QRect target(QPoint(0, 0), size);
    target.moveCenter(Box.center());
    if (Shadow) {
        // Three translucent layers overlap, so the shadow is darkest next to the picture. It
        // reaches 3 pixels out, inside the border of 4.
        for (int i = 3; i >= 1; --i)
            P.fillRect(target.translated(i, i), QColor(0, 0, 0, 28));
    }
    P.drawImage(target, Picture);
}

} // namespace

// Declared outside the unnamed namespace because the header names this class for the view's
// FModel.
class TFrameThumbModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    void SetCount(int32_t Count)
    {
        // The reset also drops the view's current index, so a file with the same number of frames
        // starts afresh.
        beginResetModel();
        FCount = Count;
        endResetModel();
    }
    int rowCount(const QModelIndex& Parent) const override
    {
        return Parent.isValid() ? 0 : FCount;
    }
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        if (Role == Qt::ToolTipRole && Index.isValid()) return QString::number(Index.row() + 1);
        return {};
    }

private:
    int32_t FCount = 0;
};

namespace {

// Paints a frame's thumbnail, asking for the frame when it has none yet: only frames in sight
// are painted, so only they are loaded.
class TFrameThumbDelegate : public QStyledItemDelegate
{
public:
    explicit TFrameThumbDelegate(TFrameThumbView* View)
        : QStyledItemDelegate(View), FView(View)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return CellSize();
    }
    void paint(QPainter* P, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override
    {
        const QRect cell = Option.rect;
        const QRect thumb = cell.adjusted(TFrameThumbView::Border, TFrameThumbView::Border,
                                          -TFrameThumbView::Border, -TFrameThumbView::Border);
        // The cache owns the picture, and looking it up marks it as recently used, so frames in
        // sight are evicted last.
        const TImagePreview* frame = FView->Frame(Index.row());
        if (!frame) {
            FView->Want(Index.row());
            P->setPen(Option.palette.mid().color());
            P->drawRect(thumb.adjusted(0, 0, -1, -1));
        } else {
            DrawFitted(*P, frame->Picture, thumb, true);
        }
        // The chosen frame is framed in the highlight colour.
        if (Option.state & QStyle::State_Selected) {
            QPen pen(Option.palette.highlight().color(), 3);
            pen.setJoinStyle(Qt::MiterJoin);
            P->setPen(pen);
            P->setBrush(Qt::NoBrush);
            // The pen is 3 wide and centred on its line; one pixel of inset keeps the whole stroke
            // inside the cell.
            P->drawRect(cell.adjusted(1, 1, -2, -2));
        }
    }

private:
    TFrameThumbView* FView;
};

} // namespace

TFrameThumbView::TFrameThumbView(QWidget* Parent) : QListView(Parent)
{
    setObjectName(QStringLiteral("ImageEnMView1"));
    setFixedSize(ViewSize());
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setGridSize(CellSize());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::Box);
    setBackgroundRole(QPalette::Button);
    viewport()->setBackgroundRole(QPalette::Button);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must be set before the first insert: QCache starts with a limit of 100, and a picture
    // costing more than the limit is deleted at once.
    FCache.setMaxCost(kCacheBytes);
    FModel = new TFrameThumbModel(this);
    setModel(FModel);
    setItemDelegate(new TFrameThumbDelegate(this));
    FLoader = new TFramePreviewLoader(this);
    FLoader->OnFrame = [this](const QString& Path, int32_t Index, const TImagePreview& Frame) {
        Loaded(Path, Index, Frame);
    };
    FPlayTimer = new QTimer(this);
    FPlayTimer->setInterval(PlayInterval);
    connect(FPlayTimer, &QTimer::timeout, this, [this] { PlayStep(); });
    // Connected after setModel, which gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) {
                if (Current.isValid() && OnFrameChosen) OnFrameChosen(Current.row());
            });
}

TFrameThumbView::~TFrameThumbView() = default;

// The path, the count and the loader are set before Want(0), since Want checks the count and
// Loaded compares the path. The rows must exist before the first becomes current, which reports
// frame 0 through OnFrameChosen.
void TFrameThumbView::Open(const QString& Path, int32_t Frames)
{
    SetPlaying(false);
    FCache.clear();
    FPath = Path;
    FFrames = std::max(0, Frames);
    FLoader->Open(Path, FrameBox());
    FModel->SetCount(FFrames);
    FPlayFrame = 0;
    if (FFrames > 0) {
        // The first frame's picture is wanted whether or not it is in sight yet.
        Want(0);
        setCurrentIndex(FModel->index(0));
    }
}

void TFrameThumbView::Clear()
{
    SetPlaying(false);
    FLoader->Close();
    FCache.clear();
    FPath.clear();
    FFrames = 0;
    FModel->SetCount(0);
}

const TImagePreview* TFrameThumbView::Frame(int32_t Index) const
{
    // The pointer holds until the cache is next changed; an insert may evict the picture, so don't
    // keep it.
    return FCache.object(Index);
}

void TFrameThumbView::Want(int32_t Index)
{
    if (Index >= 0 && Index < FFrames && !FCache.contains(Index)) FLoader->Want(Index);
}

void TFrameThumbView::Loaded(const QString& Path, int32_t Index, const TImagePreview& Frame)
{
    // Drops a frame that arrives after another file was opened or the view was cleared.
    if (Path != FPath || Index < 0 || Index >= FFrames) return;
    // The cache takes ownership. A 209 x 225 frame at 4 bytes a pixel costs 188100, so 66 of them
    // fit.
    FCache.insert(Index, new TImagePreview(Frame), int(std::max<qsizetype>(1, Frame.Picture.sizeInBytes())));
    viewport()->update();
    // Passes on the caller's frame, not the cached copy, which may already be gone if it was too
    // large.
    if (OnFrameLoaded) OnFrameLoaded(Index, Frame);
}

void TFrameThumbView::SetPlaying(bool On)
{
    // A single frame can't be played, so the request turns into a stop.
    On = On && FFrames > 1;
    if (On == FPlaying) return;
    FPlaying = On;
    if (On) {
        // Without a current index the row is -1, and playing starts at frame 0.
        FPlayFrame = std::max(0, currentIndex().row());
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Want(FPlayFrame);
        FPlayTimer->start();
    } else {
        FPlayTimer->stop();
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (currentIndex().isValid()) scrollTo(currentIndex());
    }
    viewport()->update();
}

void TFrameThumbView::PlayStep()
{
    if (!FPlaying || FFrames < 2) return;
    // The next frame is shown once it is there; until then the current one stays.
    const int32_t next = (FPlayFrame + 1) % FFrames;
    if (!Frame(next)) {
        // The timer keeps running, so the next tick looks again.
        Want(next);
        return;
    }
    FPlayFrame = next;
    // Asks one frame ahead to avoid a wait at the next tick; after the last frame this wraps to 0.
    Want((next + 1) % FFrames);
    viewport()->update();
}

void TFrameThumbView::paintEvent(QPaintEvent* e)
{
    if (!FPlaying) return QListView::paintEvent(e);
    // Playing: the frame fills the view less its margins, without borders.
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().button());
    if (const TImagePreview* frame = Frame(FPlayFrame))
        DrawFitted(p, frame->Picture,
                   viewport()->rect().adjusted(Border, Border, -Border, -Border), false);
}

} // namespace plakora
