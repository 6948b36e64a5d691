/*
 * Extends Qt's own file dialog with a preview pane and an information strip, and writes pictures
 * in the format their extension names. A selection goes to the background loader, whose answer
 * comes back through Loaded and is kept in FPreview; from there either the single picture view or
 * the frame thumbnails are filled, and one of the two is on view at a time. In a save dialog the
 * chosen type, the default suffix, the typed name and the options button are kept in step. The
 * entry functions fill a request and pass it to ExecuteImageDialog, which runs this dialog or an
 * installed handler and writes the user's choices back into the request.
 */
#include "ImageDialogs.h"

#include "FrameThumbView.h"
#include "ImageDialogRules.h"
#include "app/FileDialogs.h"
#include "app/LangConstants.h"

#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpRasterFormats.h"
#include "platform/core/AtomicFile.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace plakora {

namespace {

constexpr int kPaneWidth = 241;
const QSize kViewSize(217, 220);
// The section of the language files that holds the preview pane's and the strip's texts.
const char* const kLangSection = "ImageEnPreview";
// The zoom list holds "Fit" at index 0, so entry n of the list is element n - 1 here; ShowPicture
// relies on this offset.
const int kZoomPercents[] = {25, 50, 75, 100, 125, 150, 175, 200, 300, 400};

QString LowerSuffix(const QString& FileName)
{
    return QFileInfo(FileName).suffix().toLower();
}

// The file types drop down as wide as their widest entry, the chosen one whole in the box's
// tip; the side bar is as wide as its longest place name (up to a third of the dialog's
// width), each place's folder in its tip, so that nothing the user chooses from is cut short.
void FitTypesAndPlaces(QFileDialog& Dialog)
{
    // "fileTypeCombo" and "sidebar" are the object names inside Qt's own dialog. Where one is not
    // found, its part is skipped.
    if (auto* types = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        int widest = 0;
        for (int i = 0; i < types->count(); ++i)
            widest = std::max(widest, types->fontMetrics().horizontalAdvance(types->itemText(i)));
        QAbstractItemView* view = types->view();
        // Room for the frame on both sides, some padding and a scroll bar, so that the widest text
        // still fits when the list scrolls.
        view->setMinimumWidth(widest + 2 * view->frameWidth() + 16 +
                              types->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        view->setTextElideMode(Qt::ElideNone);
        types->setToolTip(types->currentText());
    }
    auto* places = Dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (!places || !places->model()) return;
    QAbstractItemModel* model = places->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex i = model->index(row, 0);
        // The side bar's model keeps each place's URL under this role; a place that is no local
        // folder gets its shown name as tip.
        const QUrl url = i.data(Qt::UserRole + 1).toUrl();
        const QString tip = url.isLocalFile() ? url.toLocalFile() : i.data().toString();
        // Only an empty tip is filled, so running this again on every folder or type change leaves
        // present tips alone.
        if (i.data(Qt::ToolTipRole).toString().isEmpty()) model->setData(i, tip, Qt::ToolTipRole);
    }
    // The widest place as the bar draws it (its icon, name and margins), beside a scroll bar.
    const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth() +
                       places->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // At 900 pixels of dialog width the limit is 300, so a bar needing 340 gets 300. A larger
    // minimum set before raises the limit, so a later call does not go below it.
    const int most = std::max(places->minimumWidth(), Dialog.width() / 3);
    const int width = std::min(needed, most);
    places->setMinimumWidth(width);
    // The bar beside the list of files is as wide as that at once, not only at its least.
    if (auto* split = qobject_cast<QSplitter*>(places->parentWidget())) {
        QList<int> sizes = split->sizes();
        if (sizes.size() >= 2 && sizes[0] < width) {
            // What the bar gains is taken from the file list: 100 and 700 with a wanted width of
            // 180 become 180 and 620. A bar the user has already drawn wider is left alone.
            sizes[1] = std::max(0, sizes[1] - (width - sizes[0]));
            sizes[0] = width;
            split->setSizes(sizes);
        }
    }
}

// The small options dialog of one save format.
bool ExecFormatOptions(const QString& Extension, TImageSaveParams& Params, QWidget* Parent)
{
    QDialog dlg(Parent);
    dlg.setObjectName(QStringLiteral("ImageSaveOptions"));
    auto* form = new QFormLayout(&dlg);
    // At most one of these three is created, by the branch of the extension; after the dialog
    // closes, the one that is set tells which field of Params to write.
    QSpinBox* quality = nullptr;
    QSpinBox* level = nullptr;
    QComboBox* compression = nullptr;
    // The comparisons are case-sensitive, so Extension must arrive in lower case, as
    // FormatExtension delivers it.
    if (Extension == QLatin1String("jpg") || Extension == QLatin1String("jpeg")) {
        dlg.setWindowTitle(QStringLiteral("JPEG"));
        quality = new QSpinBox(&dlg);
        quality->setObjectName(QStringLiteral("edJpegQuality"));
        quality->setRange(1, 100);
        quality->setValue(Params.JpegQuality);
        form->addRow(LangConst(QStringLiteral("strImageQuality")), quality);
    } else if (Extension == QLatin1String("png")) {
        dlg.setWindowTitle(QStringLiteral("PNG"));
        level = new QSpinBox(&dlg);
        level->setObjectName(QStringLiteral("edPngCompression"));
        level->setRange(0, 9);
        level->setValue(Params.PngCompression);
        form->addRow(LangConst(QStringLiteral("strImageCompression")), level);
    } else if (Extension == QLatin1String("tif") || Extension == QLatin1String("tiff")) {
        dlg.setWindowTitle(QStringLiteral("TIFF"));
        compression = new QComboBox(&dlg);
        compression->setObjectName(QStringLiteral("cbTiffCompression"));
        compression->addItems({LangConst(QStringLiteral("strCompressionNone")),
                               LangConst(QStringLiteral("strCompressionDeflate"))});
        compression->setCurrentIndex(Params.TiffCompressed ? 1 : 0);
        form->addRow(LangConst(QStringLiteral("strImageCompression")), compression);
    } else {
        // False means that the format has no options. It does not mean that the user cancelled.
        return false;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    // Cancel still returns true, since the options were offered; Params keeps its old values
    // because nothing was written to it before this point.
    if (dlg.exec() != QDialog::Accepted) return true;
    if (quality) Params.JpegQuality = quality->value();
    if (level) Params.PngCompression = level->value();
    if (compression) Params.TiffCompressed = compression->currentIndex() == 1;
    return true;
}

bool HasFormatOptions(const QString& Extension)
{
    // Must name the same extensions as the branches of ExecFormatOptions, or the button would be
    // enabled for a format that opens nothing.
    static const QStringList withOptions = {"jpg", "jpeg", "png", "tif", "tiff"};
    return withOptions.contains(Extension);
}

QLabel* NewInfoLabel(const char* Name, QWidget* Parent)
{
    auto* l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    // The program writes these texts.
    l->setProperty("lngSkip", true);
    return l;
}

} // namespace

void SaveImageFile(const TBitmap32& Bitmap, const QString& FileName, const TImageSaveParams& P)
{
    // The extension alone picks the encoder. A name without one, or with one no branch knows, ends
    // in the exception below with nothing written.
    const QString ext = LowerSuffix(FileName);
    QByteArray bytes;
    try {
        if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
            ext == QLatin1String("jpe") || ext == QLatin1String("jif")) {
            TJpegWriteOptions o;
            // The values come from the caller and need not have passed the options dialog, so they
            // are brought into the same ranges its spin boxes allow.
            o.Quality = std::clamp(P.JpegQuality, 1, 100);
            bytes = EncodeJpeg(Bitmap, o);
        } else if (ext == QLatin1String("png")) {
            TPngWriteOptions o;
            o.CompressionLevel = std::clamp(P.PngCompression, 0, 9);
            bytes = EncodePng(Bitmap, o);
        } else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) {
            TTiffWriteOptions o;
            o.Compress = P.TiffCompressed;
            bytes = EncodeTiff(Bitmap, o);
        } else if (ext == QLatin1String("bmp") || ext == QLatin1String("dib")) {
            bytes = EncodeBmp(Bitmap, 24);
        } else if (ext == QLatin1String("hck")) {
            bytes = SaveHckToBytes(Bitmap);
        } else {
            throw std::runtime_error(
                FormatLangText(LangConst(QStringLiteral("strImageNoWriter")), {ext}).toStdString());
        }
    } catch (const EImageIOError& e) {
        // Callers thus have to handle std::runtime_error only, both for a failed encoding and for
        // a failed write.
        throw std::runtime_error(e.what());
    }
    // The file is opened only after the whole picture has been encoded into memory, so an encoding
    // error does not touch it.
    TAtomicFile file(FileName);
    // The tests run in this order and stop at the first failure: a short write counts as an error
    // and Commit is then not reached.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.Commit())
        throw std::runtime_error(FormatLangText(LangConst(QStringLiteral("strImageNotWritten")),
                                                {FileName, file.errorString()})
                                     .toStdString());
}

// ---- the dialog ------------------------------------------------------------------------

TImageFileDialog::TImageFileDialog(const TImageDialogRequest& R, QWidget* Parent)
    : QFileDialog(Parent, R.Title), FSave(R.Save),
      FShowAllFrames(R.ShowAllFrames || R.AlwaysAnimate), FAlwaysAnimate(R.AlwaysAnimate)
{
    setObjectName(R.Save ? QStringLiteral("SaveImageEnDialog")
                         : QStringLiteral("OpenImageEnDialog"));
    // The code below needs Qt's widget dialog: a native one has no grid layout to extend and no
    // child widgets to find by name.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(R.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(R.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A copy is edited, so the caller's parameters stay as they are until ExecuteImageDialog
    // writes the result back after acceptance.
    if (R.Params) FParams = *R.Params;
    FFilter = R.Filter.isEmpty() ? BuildImageFilter(ImageDialogFormats(), R.Save) : R.Filter;
    // Entry n of FFilter must stay element n - 1 of this list, because the 1-based index is used
    // with both.
    FQtFilters = RasterFilterToQt(FFilter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    setNameFilters(FQtFilters);
    int32_t index = R.FilterIndex;
    // Index 0 asks for the entry that fits the proposed name. If none does, or the index lies
    // outside the list, the first entry is taken.
    if (index == 0) index = FilterIndexForFile(FFilter, R.FileName);
    if (index < 1 || index > FQtFilters.size()) index = 1;
    if (!FQtFilters.isEmpty()) selectNameFilter(FQtFilters[index - 1]);
    const QString ext = DefaultExtensionFor(R.DefaultExt, R.FileName, FFilter, index);
    if (!ext.isEmpty()) setDefaultSuffix(ext);
    // A folder that does not exist is skipped and Qt's own start folder stays. The folder comes
    // before the name, because a plain name is looked up in the current one.
    if (!R.InitialDir.isEmpty() && QFileInfo(R.InitialDir).isDir()) setDirectory(R.InitialDir);
    if (!R.FileName.isEmpty()) selectFile(R.FileName);

    auto* grid = qobject_cast<QGridLayout*>(layout());
    // Read before anything is added, since each addWidget beyond the edge makes the grid larger.
    // The old counts are the indexes of the new column and the new row.
    const int rows = grid ? grid->rowCount() : 0;
    const int cols = grid ? grid->columnCount() : 0;

    // The preview pane on the right.
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("pnlPreview"));
    pane->setFixedWidth(kPaneWidth);
    pane->setProperty("lngSection", QString::fromLatin1(kLangSection));
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(4, 0, 0, 0);
    sbView = new QScrollArea(pane);
    sbView->setObjectName(QStringLiteral("sbView"));
    sbView->setFixedSize(kViewSize + QSize(4, 4));
    sbView->setAlignment(Qt::AlignCenter);
    sbView->setBackgroundRole(QPalette::Button);
    // Has no parent here because setWidget below hands it to the scroll area, which then owns it.
    ImageEnView1 = new QLabel;
    ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
    ImageEnView1->setAlignment(Qt::AlignCenter);
    // A label has no double-click signal; eventFilter catches the event instead.
    ImageEnView1->installEventFilter(this);
    sbView->setWidget(ImageEnView1);
    // The label keeps the size ShowPicture gives it, so a zoomed picture larger than the area gets
    // scroll bars.
    sbView->setWidgetResizable(false);
    ImageEnMView1 = new TFrameThumbView(pane);
    ImageEnMView1->hide();
    pbLoading = new QProgressBar(pane);
    pbLoading->setObjectName(QStringLiteral("pbLoading"));
    // An empty range makes Qt draw a busy bar without a percentage.
    pbLoading->setRange(0, 0);
    pbLoading->hide();
    auto* row = new QHBoxLayout;
    cbZoom = new QComboBox(pane);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setProperty("lngItems", true);
    cbZoom->addItem(QStringLiteral("Fit"));
    for (int p : kZoomPercents)
        cbZoom->addItem(QStringLiteral("%1%").arg(p));
    btnPreview = new QPushButton(QStringLiteral("..."), pane);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setToolTip(QStringLiteral("Preview"));
    btnPreview->setEnabled(false);
    btnPlay = new QPushButton(pane);
    btnPlay->setObjectName(QStringLiteral("btnPlay"));
    btnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnPlay->setCheckable(true);
    btnPlay->setToolTip(QStringLiteral("Animate"));
    btnPlay->setEnabled(false);
    // Animated files play at once: nothing to switch.
    btnPlay->setVisible(!FAlwaysAnimate);
    chkPreview = new QCheckBox(QStringLiteral("Preview"), pane);
    chkPreview->setObjectName(QStringLiteral("chkPreview"));
    chkPreview->setChecked(true);
    // The zoom list takes the row but for the two small buttons, which take only what their
    // "..." and icon need; the check box has a line of its own, so that both fit their texts
    // in every language.
    for (QPushButton* b : {btnPreview, btnPlay})
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(QStringLiteral("...")),
                                  b->iconSize().width()) +
                          2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 4);
    row->addWidget(cbZoom, 1);
    row->addWidget(btnPlay);
    row->addWidget(btnPreview);
    paneLayout->addWidget(sbView);
    paneLayout->addWidget(ImageEnMView1);
    paneLayout->addWidget(pbLoading);
    paneLayout->addLayout(row);
    paneLayout->addWidget(chkPreview);
    lblPicture1 = NewInfoLabel("lblPicture1", pane);
    lblPicture2 = NewInfoLabel("lblPicture2", pane);
    lblPicture3 = NewInfoLabel("lblPicture3", pane);
    paneLayout->addWidget(lblPicture1);
    paneLayout->addWidget(lblPicture2);
    paneLayout->addWidget(lblPicture3);
    paneLayout->addStretch(1);
    pane->setVisible(R.ShowPreview);

    // The information strip below the standard controls.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnlInfo"));
    strip->setProperty("lngSection", QString::fromLatin1(kLangSection));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    lblInfo1 = NewInfoLabel("lblInfo1", strip);
    lblInfo2 = NewInfoLabel("lblInfo2", strip);
    btnAdvanced = new QPushButton(QStringLiteral("Advanced..."), strip);
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnAdvanced->setVisible(R.Save && R.ShowAdvanced);
    stripLayout->addWidget(lblInfo1);
    stripLayout->addWidget(lblInfo2, 1);
    stripLayout->addWidget(btnAdvanced);
    // The dialog is not on screen yet, so isVisible would be false for every child; isVisibleTo
    // tells whether the button will show once the strip does.
    strip->setVisible(R.ShowPreview || btnAdvanced->isVisibleTo(strip));
    if (grid) {
        grid->addWidget(pane, 0, cols, rows, 1);
        grid->addWidget(strip, rows, 0, 1, cols + 1);
    }

    FLoader = new TImagePreviewLoader(this);
    // The loader is a child of the dialog.
    FLoader->OnLoaded = [this](const QString& Path, const TImagePreview& P) { Loaded(Path, P); };
    connect(this, &QFileDialog::currentChanged, this,
            [this](const QString& Path) { SelectionChange(Path); });
    connect(this, &QFileDialog::filterSelected, this,
            [this](const QString& Filter) { TypeChange(Filter); });
    connect(cbZoom, &QComboBox::currentIndexChanged, this, [this] { ShowPicture(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { OpenPreviewWindow(); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { ShowFormatOptions(); });
    // Open dialogs have no watch, and a null FFormatWatch is how showEvent and hideEvent recognise
    // them. The timer polls the name field, so the options button follows what is typed; it is
    // started only when the dialog shows.
    if (FSave) {
        FFormatWatch = new QTimer(this);
        FFormatWatch->setInterval(100);
        connect(FFormatWatch, &QTimer::timeout, this, [this] { FormatCheck(); });
        FormatCheck();
    }
    connect(btnPlay, &QPushButton::toggled, this, [this](bool On) {
        ImageEnMView1->SetPlaying(On);
        // The preview window shows the chosen frame, not the one playing.
        btnPreview->setEnabled(!On && ShowingFrames());
    });
    ImageEnMView1->OnFrameChosen = [this](int32_t Index) { FrameChosen(Index); };
    ImageEnMView1->OnFrameLoaded = [this](int32_t Index, const TImagePreview& Frame) {
        // Frames can arrive in another order than they were chosen, so the strip takes only the
        // one selected now.
        if (Index != FSelectedFrame) return;
        TImagePreview p = Frame;
        // The frame count and file size belong to the whole file and are taken from its preview;
        // the rest describes the single frame.
        p.Frames = FPreview.Frames;
        p.FileSize = FPreview.FileSize;
        ShowParameters(p);
    };
    connect(chkPreview, &QCheckBox::toggled, this, [this](bool On) {
        if (On) {
            // Switching the preview on again loads the last selection anew, because switching it
            // off dropped the loaded picture.
            SelectionChange(FRequested);
            return;
        }
        FLoader->Cancel();
        pbLoading->hide();
        // Emptied so that neither a zoom change nor a double click can bring the old picture back.
        // BlankViews comes before the buttons are disabled, as stopping the animation sets the
        // state of btnPreview.
        FPreview = {};
        BlankViews();
        ClearLabels();
        btnPreview->setEnabled(false);
        cbZoom->setEnabled(false);
        btnPlay->setEnabled(false);
    });
    // Needs the buttons and the filter list, so it runs near the end. It replaces the default
    // suffix by the first extension of the chosen entry, if it has one, and a proposed name takes
    // that extension too.
    if (FSave) TypeChange(selectedNameFilter());
    // Room for the file types' names and the folders' at a 1280x720 screen.
    const QSize room = screen() ? screen()->availableGeometry().size() : QSize(1280, 720);
    // At least 900 x 520, but never above 95% of the screen's free area; the limit is applied last
    // and so wins on a small screen.
    resize(sizeHint().expandedTo(QSize(900, 520)).boundedTo(room * 0.95));
    FitTypesAndPlaces(*this);
    FitFileColumns(*this);
    // Once more when the dialog shows: it lays out its bar and list of files anew then.
    QTimer::singleShot(0, this, [this] { FitTypesAndPlaces(*this); });
    // A second handler beside TypeChange: the tip of the type box and the widths have to follow
    // the new choice.
    connect(this, &QFileDialog::filterSelected, this, [this] { FitTypesAndPlaces(*this); });
    connect(this, &QFileDialog::directoryEntered, this, [this] { FitTypesAndPlaces(*this); });
}

TImageFileDialog::~TImageFileDialog() = default;

bool TImageFileDialog::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == ImageEnView1 && e->type() == QEvent::MouseButtonDblClick) {
        OpenPreviewWindow();
        // The double click is used up here; all other events go on to the base class.
        return true;
    }
    return QFileDialog::eventFilter(Watched, e);
}

int32_t TImageFileDialog::CurrentFilterIndex() const
{
    // indexOf gives -1 for a filter that is not in the list, which becomes 0, the value for no
    // entry.
    return int32_t(FQtFilters.indexOf(selectedNameFilter())) + 1;
}

bool TImageFileDialog::PreviewLoading() const
{
    return FLoader->Busy();
}

void TImageFileDialog::SetZoomIndex(int32_t Index)
{
    cbZoom->setCurrentIndex(Index);
}

void TImageFileDialog::ClearLabels()
{
    for (QLabel* l : {lblPicture1, lblPicture2, lblPicture3, lblInfo1, lblInfo2})
        l->clear();
}

bool TImageFileDialog::ShowingFrames() const
{
    // Asks isHidden, not isVisible, because ExecuteImageDialog calls this after the dialog has
    // closed, when no child is visible any more but the thumbnails are still not hidden by
    // themselves.
    return !ImageEnMView1->isHidden() && ImageEnMView1->FrameCount() > 0;
}

void TImageFileDialog::BlankViews()
{
    // Unchecking runs the toggled handler, which stops the playing before the thumbnails are
    // cleared.
    btnPlay->setChecked(false);
    ImageEnMView1->Clear();
    ImageEnMView1->hide();
    sbView->show();
    ImageEnView1->clear();
    ImageEnView1->resize(kViewSize);
}

// Starts the chain for a newly selected path; the result comes later in Loaded.
void TImageFileDialog::SelectionChange(const QString& Path)
{
    FRequested = Path;
    FSelectedFrame = 0;
    // For a folder or a name that does not exist, a running load is dropped, while the last
    // picture and its texts stay on view.
    if (!QFileInfo(Path).isFile()) {
        FLoader->Cancel();
        pbLoading->hide();
        return;
    }
    // Without the preview the file's parameters are still requested, so the strip fills; the views
    // and the progress bar are then left alone.
    const bool paramsOnly = !chkPreview->isChecked();
    if (!paramsOnly) BlankViews();
    pbLoading->setVisible(!paramsOnly);
    FLoader->Request(Path, kViewSize, paramsOnly);
}

void TImageFileDialog::ShowParameters(const TImagePreview& P)
{
    ClearLabels();
    // A file that could not be read leaves all five labels empty and does not keep the texts of
    // the one before.
    if (!P.Ok) return;
    lblPicture1->setText(PixelSizeText(P.Width, P.Height, P.Frames));
    lblPicture2->setText(ColorsText(P.Samples, P.BitsPerSample));
    lblPicture3->setText(DpiText(P.DpiX, P.DpiY));
    lblInfo1->setText(P.TypeName);
    lblInfo2->setText(FileMemText(P.FileSize, ImageMemorySize(P.Width, P.Height, P.Bilevel())));
}

void TImageFileDialog::Loaded(const QString& Path, const TImagePreview& P)
{
    pbLoading->hide();
    // Set together with FPreview, so the two describe the same file. FRequested may already name a
    // newer selection.
    FPreviewFile = Path;
    FPreview = P;
    ShowParameters(P);
    // GIF frames and TIFF pages as thumbnails, when the first one decodes.
    if (P.Ok && P.FramesReadable && P.Frames > 1 && !P.Picture.isNull() && FShowAllFrames &&
        chkPreview->isChecked()) {
        ShowFrames(Path, P);
        return;
    }
    // Blanking comes first: it may toggle btnPlay, whose handler sets btnPreview, and the lines
    // below then give the final states.
    BlankViews();
    btnPlay->setEnabled(false);
    // With parameters only, or a picture that did not decode, the labels are filled but there is
    // nothing to zoom or enlarge.
    const bool shown = !P.Picture.isNull() && chkPreview->isChecked();
    btnPreview->setEnabled(shown);
    cbZoom->setEnabled(shown);
    ShowPicture();
}

void TImageFileDialog::ShowFrames(const QString& Path, const TImagePreview& P)
{
    btnPlay->setChecked(false);
    ImageEnView1->clear();
    sbView->hide();
    ImageEnMView1->show();
    // The zoom acts on the single picture, which is hidden while the thumbnails show.
    cbZoom->setEnabled(false);
    btnPlay->setEnabled(true);
    btnPreview->setEnabled(true);
    FSelectedFrame = 0;
    ImageEnMView1->Open(Path, P.Frames);
    // Checked only after Open, so that playing starts on the new file's frames. The handler then
    // disables btnPreview, overriding the line above. A multi-page TIFF does not start by itself.
    if (FAlwaysAnimate && LowerSuffix(Path) == QLatin1String("gif")) btnPlay->setChecked(true);
}

void TImageFileDialog::FrameChosen(int32_t Index)
{
    // An index below 0, for no choice, is treated as the first frame.
    FSelectedFrame = std::max(0, Index);
    // Null as long as the frame is not there; Want then asks for it and OnFrameLoaded completes
    // the texts.
    if (const TImagePreview* frame = ImageEnMView1->Frame(FSelectedFrame)) {
        TImagePreview p = *frame;
        p.Frames = FPreview.Frames;
        p.FileSize = FPreview.FileSize;
        ShowParameters(p);
    } else {
        // Its parameters are shown when it arrives.
        ImageEnMView1->Want(FSelectedFrame);
    }
}

void TImageFileDialog::ShowPicture()
{
    // Also reached through the zoom list while nothing is loaded; the label then gets the size of
    // the view.
    if (FPreview.Picture.isNull() || !chkPreview->isChecked()) {
        ImageEnView1->clear();
        ImageEnView1->resize(kViewSize);
        return;
    }
    const int zoom = cbZoom->currentIndex();
    QSize size = FPreview.Picture.size();
    // "Fit" only makes pictures smaller: one of 800 x 600 becomes 217 x 162, while one of 100 x 80
    // keeps its size.
    if (zoom <= 0) {
        size = size.scaled(kViewSize, Qt::KeepAspectRatio).boundedTo(
            FPreview.Picture.size().scaled(kViewSize, Qt::KeepAspectRatio));
        if (FPreview.Picture.width() <= kViewSize.width() &&
            FPreview.Picture.height() <= kViewSize.height())
            size = FPreview.Picture.size();
    } else {
        // The product is formed in 64 bits so that it cannot overflow, and each side stays at
        // least 1: 3 pixels at 25% would otherwise give 0.
        const int pct = kZoomPercents[std::min<int>(zoom - 1, std::size(kZoomPercents) - 1)];
        // A percentage of the full picture, from the reduced copy.
        size = QSize(std::max(1, int(int64_t(FPreview.Width) * pct / 100)),
                     std::max(1, int(int64_t(FPreview.Height) * pct / 100)))
                   .boundedTo(QSize(4096, 4096));
    }
    // A picture that already has the right size is used as it is, without a smoothing pass.
    const QImage shown = size == FPreview.Picture.size()
                             ? FPreview.Picture
                             : FPreview.Picture.scaled(size, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    ImageEnView1->setPixmap(QPixmap::fromImage(shown));
    // The label is never smaller than the view, so a small picture is centred in it by the label's
    // own alignment.
    ImageEnView1->resize(shown.size().expandedTo(kViewSize));
}

void TImageFileDialog::OpenPreviewWindow()
{
    if (FPreview.Picture.isNull()) return;
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 720);
    // The chosen frame of a multi-frame file.
    const int32_t frame = ShowingFrames() ? FSelectedFrame : 0;
    // Reads the file again with the screen as the limit, because FPreview holds only a copy
    // reduced for the small view. The call runs here and not in the background, so the window
    // opens when it is done.
    const TImagePreview full =
        LoadImagePreview(FPreviewFile, screen.size(), false, nullptr, nullptr, frame);
    QImage picture = full.Picture;
    // If that gives no picture, the frame's thumbnail is used, and after it the small preview,
    // which the first line has checked not to be null.
    if (picture.isNull() && frame > 0 && ImageEnMView1->Frame(frame))
        picture = ImageEnMView1->Frame(frame)->Picture;
    if (picture.isNull()) picture = FPreview.Picture;
    QDialog win(this, Qt::Tool);
    win.setObjectName(QStringLiteral("PreviewWindow"));
    win.setWindowTitle(QFileInfo(FPreviewFile).fileName());
    auto* lay = new QVBoxLayout(&win);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(&win);
    area->setAlignment(Qt::AlignCenter);
    area->setBackgroundRole(QPalette::Button);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture));
    area->setWidget(label);
    lay->addWidget(area);
    const QSize client = picture.size().expandedTo(QSize(100, 100)).boundedTo(screen.size());
    win.resize(client);
    win.move(screen.center() - QPoint(client.width() / 2, client.height() / 2));
    // Blocks until the window is closed; win lives on the stack and is gone before the dialog that
    // is its parent.
    win.exec();
}

QString TImageFileDialog::FormatExtension() const
{
    // The extension typed, else the default one, else the chosen entry's first.
    const QList<QLineEdit*> edits = findChildren<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edits.isEmpty() ? QString() : edits.first()->text();
    QString ext = LowerSuffix(typed);
    if (ext.isEmpty()) ext = defaultSuffix().toLower();
    if (ext.isEmpty()) ext = FilterFirstExtension(FFilter, CurrentFilterIndex()).toLower();
    return ext;
}

void TImageFileDialog::TypeChange(const QString& NameFilter)
{
    // An unknown filter gives index 0, for which FilterFirstExtension returns nothing; suffix and
    // name then stay as they are, as they do for "*.*".
    const int32_t index = int32_t(FQtFilters.indexOf(NameFilter)) + 1;
    const QString ext = FilterFirstExtension(FFilter, index);
    if (!ext.isEmpty()) setDefaultSuffix(ext);
    if (!FSave) return;
    // The proposed name follows the chosen format: only its last extension changes.
    const QList<QLineEdit*> edits = findChildren<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edits.isEmpty() && !ext.isEmpty()) {
        QLineEdit* e = edits.first();
        const QString renamed = RenameForType(e->text(), ext);
        // Setting an equal text again would still move the cursor and clear the field's undo
        // history.
        if (renamed != e->text()) e->setText(renamed);
    }
    FormatCheck();
}

void TImageFileDialog::FormatCheck()
{
    FFormat = FormatExtension();
    // Runs on each timer tick, so typing ".png" after a name enables the button without a change
    // of type.
    btnAdvanced->setEnabled(HasFormatOptions(FFormat));
}

void TImageFileDialog::showEvent(QShowEvent* e)
{
    QFileDialog::showEvent(e);
    // Only a save dialog has the timer. The check runs at once, so the button is right before the
    // first interval has passed.
    if (!FFormatWatch) return;
    FormatCheck();
    FFormatWatch->start();
}

void TImageFileDialog::hideEvent(QHideEvent* e)
{
    // No polling while the dialog is hidden; showEvent starts it again.
    if (FFormatWatch) FFormatWatch->stop();
    QFileDialog::hideEvent(e);
}

bool TImageFileDialog::ShowFormatOptions()
{
    return ExecFormatOptions(FormatExtension(), FParams, this);
}

// ---- entry points ----------------------------------------------------------------------

QString ExecuteImageDialog(TImageDialogRequest& R, QWidget* Parent)
{
    // Built the same way as in the dialog's constructor, so the entry index read from the dialog
    // also fits this string.
    const QString filter =
        R.Filter.isEmpty() ? BuildImageFilter(ImageDialogFormats(), R.Save) : R.Filter;
    TFileDialogRequest plain;
    plain.Save = R.Save;
    plain.Title = R.Title;
    plain.Filter = RasterFilterToQt(filter);
    plain.Directory = R.InitialDir;
    plain.Selected = R.FileName;
    plain.DefaultSuffix = DefaultExtensionFor(R.DefaultExt, R.FileName, filter, R.FilterIndex);
    plain.ImagePreview = R.ShowPreview;
    // An installed handler replaces the dialog. It gets the plain request only, so the filter
    // index, the chosen frame and the save parameters in R are not updated on this route.
    if (HasFileDialogHandler()) {
        QString chosen = ExecuteFileDialog(plain, Parent);
        // After a cancel the name is empty and stays so, as AppendMissingExtension leaves an empty
        // name alone.
        if (R.Save) chosen = AppendMissingExtension(chosen, plain.DefaultSuffix);
        return chosen;
    }
    // Reset before the dialog runs, so a cancel or a file without thumbnails reports frame 0.
    R.SelectedFrame = 0;
    TImageFileDialog dialog(R, Parent);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return QString();
    // Written only after acceptance: a cancelled dialog leaves the caller's index as it was.
    R.FilterIndex = dialog.CurrentFilterIndex();
    QString chosen = files.first();
    // The frame chosen belongs to the file whose thumbnails were shown.
    if (dialog.ShowingFrames() &&
        QFileInfo(chosen).absoluteFilePath() == QFileInfo(dialog.PreviewFile()).absoluteFilePath())
        R.SelectedFrame = dialog.SelectedFrame();
    if (R.Save) {
        // Uses the entry chosen at the end, which may differ from the one the request asked for. A
        // name that has an extension is not changed, even if it does not fit the entry.
        chosen = AppendMissingExtension(chosen, FilterFirstExtension(filter, R.FilterIndex));
        // The edited copy goes back here, so values changed under "Advanced..." are lost on a
        // cancel.
        if (R.Params) *R.Params = dialog.EditedParams();
    }
    return chosen;
}

QString OpenImageFile(QWidget* Parent, const QString& InitialDir, const QString& Title)
{
    TImageDialogRequest r;
    r.Title = Title.isEmpty() ? LangConst(QStringLiteral("strImageOpenTitle")) : Title;
    r.InitialDir = InitialDir;
    return ExecuteImageDialog(r, Parent);
}

QString SaveImageFileName(QWidget* Parent, const QString& InitialDir, const QString& FileName,
                          TImageSaveParams* Params)
{
    TImageDialogRequest r;
    r.Save = true;
    r.Title = LangConst(QStringLiteral("strImageSaveTitle"));
    r.InitialDir = InitialDir;
    r.FileName = FileName;
    // 0 lets the extension of FileName pick the entry, so "a.png" opens with PNG chosen.
    r.FilterIndex = 0;
    r.ShowPreview = false;
    r.Params = Params;
    // Without parameters to write to, edited options would go nowhere, so the button is not
    // offered.
    r.ShowAdvanced = Params != nullptr;
    return ExecuteImageDialog(r, Parent);
}

QString SavePageImageFileName(QWidget* Parent, const QString& Title, const QString& Proposed,
                              TImageSaveParams* Params)
{
    const QFileInfo proposal(Proposed);
    TImageDialogRequest r;
    r.Save = true;
    r.Title = Title;
    r.Filter = PageExportImageFilter(ImageDialogFormats());
    r.FilterIndex = 0;
    // The folder and the name go in separately. A proposal without a folder resolves to the
    // current working directory.
    r.InitialDir = proposal.absolutePath();
    r.FileName = proposal.fileName();
    // Given explicitly and so tried first. If it is empty, DefaultExtensionFor goes on to the name
    // and then to the filter entry.
    r.DefaultExt = proposal.suffix();
    r.ShowPreview = false;
    r.Params = Params;
    r.ShowAdvanced = Params != nullptr;
    return ExecuteImageDialog(r, Parent);
}

bool TQtOpenImageDialog::DoExecute()
{
    TImageDialogRequest r;
    r.Title = LangConst(QStringLiteral("strImageOpenTitle"));
    // The built list of what our image layer reads, unless the caller set its own.
    r.Filter = AutoSetFilter ? QString() : Filter;
    r.FilterIndex = FilterIndex;
    r.InitialDir = InitialDir();
    // A cancel returns an empty name, which overwrites an earlier one and makes the result false.
    FFileName = ExecuteImageDialog(r, FParent);
    FilterIndex = r.FilterIndex;
    SelectedFrame = r.SelectedFrame;
    return !FFileName.isEmpty();
}

} // namespace plakora
