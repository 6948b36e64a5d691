/*
 * Builds the start dialog and fills it from the host each time it is shown. showEvent leads to
 * FormShow, which disables the main window, rereads choosers, captions and recent files, and hands
 * the first few files to FPictures; the pictures come back through OnPicture by row. Choices that
 * leave the dialog go through CloseThen, which hides it first, so that hideEvent has stopped the
 * pictures and enabled the main window before the host acts. Tile rows, picture indexes and
 * positions in FRecent are the same numbers, and must stay so. The host is held by reference and
 * has to outlive the dialog.
 */
#include "Welcome.h"

#include "TilePictures.h"

#include "app/LangConstants.h"
#include "app/frmMain.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace plakora {

namespace {

// Serves as the tiles' icon size, the box given to the decoder and the size of the preview label,
// so the three change together.
constexpr QSize kThumb(174, 115);

// A null picture gives a fully transparent pixmap of the same size, which FormShow uses to hold a
// tile's place until its picture arrives.
QPixmap Framed(const QImage& Picture)
{
    // The picture centred on the thumbnail's place with a soft shadow and a thin frame.
    QPixmap out(kThumb);
    out.fill(Qt::transparent);
    if (Picture.isNull()) return out;
    // Six pixels are kept free in each direction for the margin and shadow. A 200x150 picture
    // becomes 145x109, placed at x = (174 - 6 - 145) / 2 + 1 = 12 and y = 1. Pictures smaller than
    // the place are enlarged to it, although the decoder does not enlarge them.
    const QSize size = Picture.size().scaled(kThumb - QSize(6, 6), Qt::KeepAspectRatio);
    const QRect r(QPoint((kThumb.width() - 6 - size.width()) / 2 + 1,
                         (kThumb.height() - 6 - size.height()) / 2 + 1),
                  size);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Three translucent copies shifted by 3, 2 and 1 pixels overlap: just beside the picture all
    // three add up, one pixel further two, then one, which makes the edge fade.
    for (int k = 3; k >= 1; --k)
        p.fillRect(r.translated(k, k), QColor(0, 0, 0, 30));
    p.drawImage(r, Picture);
    p.setPen(QColor(0x60, 0x60, 0x60));
    // A one-pixel outline from drawRect covers one pixel more than the rectangle's width and
    // height, so both are cut by one to keep the frame on the picture.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return out;
}

// Name becomes the object name, and Parent owns the button. It has no text until SetCaptions gives
// it one in the chosen language.
QPushButton* BigButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Glyph)
{
    auto* b = new QPushButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setIcon(Parent->style()->standardIcon(Glyph));
    b->setIconSize(QSize(32, 32));
    b->setMinimumHeight(56);
    b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px; font-size: 11pt;"));
    return b;
}

} // namespace

Twelcome::Twelcome(TWelcomeHost& Host) : QDialog(nullptr), FHost(Host)
{
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(QStringLiteral("New project"));
    setFixedSize(790, 458);

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setText(QStringLiteral("Plakora"));
    Image2->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold; color: #2a5db0;"));
    // QLabel has no clicked signal, so eventFilter watches for the mouse release.
    Image2->installEventFilter(this);
    left->addWidget(Image2);
    srecent1 = new QLabel(this);
    srecent1->setObjectName(QStringLiteral("srecent1"));
    left->addWidget(srecent1);
    ImageEnMView1 = new QListWidget(this);
    ImageEnMView1->setObjectName(QStringLiteral("ImageEnMView1"));
    ImageEnMView1->setViewMode(QListView::IconMode);
    ImageEnMView1->setIconSize(kThumb);
    // A cell is the icon plus 8 pixels across, and 12 pixels and one text line down: with a font
    // 16 pixels high, 182x143.
    ImageEnMView1->setGridSize(kThumb + QSize(8, 8 + fontMetrics().height() + 4));
    ImageEnMView1->setSpacing(0);
    // Icon mode lets items be dragged about by default; Static holds them in their cells.
    ImageEnMView1->setMovement(QListView::Static);
    ImageEnMView1->setResizeMode(QListView::Adjust);
    ImageEnMView1->setWordWrap(false);
    ImageEnMView1->setTextElideMode(Qt::ElideRight);
    // A click acts at once through itemClicked, so there is no selected state to show.
    ImageEnMView1->setSelectionMode(QAbstractItemView::NoSelection);
    ImageEnMView1->setFrameShape(QFrame::NoFrame);
    left->addWidget(ImageEnMView1, 1);
    FNoRecent = new QLabel(QStringLiteral("The cards you open or save will show here."),
                           ImageEnMView1->viewport());
    // Being a child of the viewport, the label lies over the tiles' area and is not removed when
    // the list is cleared.
    FNoRecent->setObjectName(QStringLiteral("lbNoRecent"));
    FNoRecent->setEnabled(false);
    FNoRecent->move(12, 12);
    FNoRecent->adjustSize();
    outer->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    sBitBtn1 = BigButton(this, "sBitBtn1", QStyle::SP_FileDialogDetailedView);
    sBitBtn2 = BigButton(this, "sBitBtn2", QStyle::SP_DialogOpenButton);
    sBitBtn3 = BigButton(this, "sBitBtn3", QStyle::SP_ArrowForward);
    for (QPushButton* b : {sBitBtn1, sBitBtn2, sBitBtn3})
        right->addWidget(b);
    history = new QListWidget(this);
    history->setObjectName(QStringLiteral("history"));
    // Without tracking, itemEntered would come only while a mouse button is held, and the preview
    // would not follow the pointer.
    history->setMouseTracking(true);
    history->setMaximumHeight(110);
    right->addWidget(history);
    sGroupBox1 = new QGroupBox(this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* preview = new QVBoxLayout(sGroupBox1);
    Image1 = new QLabel(sGroupBox1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kThumb);
    Image1->setAlignment(Qt::AlignCenter);
    preview->addWidget(Image1, 0, Qt::AlignCenter);
    right->addWidget(sGroupBox1);
    right->addStretch(1);
    auto* choosers = new QFormLayout();
    sLabel18 = new QLabel(QStringLiteral("Language:"), this);
    sLabel18->setObjectName(QStringLiteral("sLabel18"));
    cbLanguage = new QComboBox(this);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    choosers->addRow(sLabel18, cbLanguage);
    sLabel19 = new QLabel(QStringLiteral("Themes:"), this);
    sLabel19->setObjectName(QStringLiteral("sLabel19"));
    swgl = new QComboBox(this);
    swgl->setObjectName(QStringLiteral("swgl"));
    choosers->addRow(sLabel19, swgl);
    right->addLayout(choosers);
    auto* side = new QWidget(this);
    side->setFixedWidth(250);
    side->setLayout(right);
    outer->addWidget(side);

    FPictures = new TTilePictures(this);
    // Index is the row, because FormShow adds a tile and a source together. The null check covers
    // a row that is not in the list.
    FPictures->OnPicture = [this](int32_t Index, const QImage& Picture) {
        if (QListWidgetItem* item = ImageEnMView1->item(Index)) item->setIcon(Framed(Picture));
    };

    connect(ImageEnMView1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ImageEnMView1ImageSelect(ImageEnMView1->row(item)); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
    connect(history, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { historyClick(i); });
    connect(history, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* i) { historyClick(i); });
    connect(history, &QListWidget::itemEntered, this,
            [this](QListWidgetItem* i) { historyMouseMove(i); });
    // activated comes only from the user's choice, not from setCurrentIndex, so refilling the
    // boxes does not send a choice back to the host.
    connect(cbLanguage, &QComboBox::activated, this, [this] { cbLanguageChange(); });
    connect(swgl, &QComboBox::activated, this, [this] { swglChange(); });

    CopyChoosers();
    // Without a skin file on, the tenth skin of the list is put on (when there is one).
    if (!FHost.WelcomeSkinIsPacked() && swgl->count() > 9) {
        // Setting the index does not emit activated, so the host is told of the skin separately on
        // the next line.
        swgl->setCurrentIndex(9);
        FHost.WelcomeChooseSkin(9);
    }
}

// Called again at each showing, since the lists and the chosen entries belong to the host and may
// have changed meanwhile. An index of -1 leaves a box with nothing chosen.
void Twelcome::CopyChoosers()
{
    const QSignalBlocker b1(cbLanguage), b2(swgl);
    cbLanguage->clear();
    cbLanguage->addItems(FHost.WelcomeLanguages());
    cbLanguage->setCurrentIndex(FHost.WelcomeLanguageIndex());
    swgl->clear();
    swgl->addItems(FHost.WelcomeSkins());
    swgl->setCurrentIndex(FHost.WelcomeSkinIndex());
}

void Twelcome::cbLanguageChange()
{
    // Picking the entry already in use does nothing. Otherwise the host changes language first,
    // because SetCaptions asks it for the new texts.
    if (cbLanguage->currentIndex() == FHost.WelcomeLanguageIndex()) return;
    FHost.WelcomeChooseLanguage(cbLanguage->currentIndex());
    SetCaptions();
}

void Twelcome::swglChange()
{
    if (swgl->currentIndex() != FHost.WelcomeSkinIndex())
        FHost.WelcomeChooseSkin(swgl->currentIndex());
}

Twelcome::~Twelcome() = default;

void Twelcome::SetCaptions()
{
    setWindowTitle(FHost.WelcomeCaption(QStringLiteral("acFileNew")));
    sBitBtn1->setText(FHost.WelcomeCaption(QStringLiteral("strDesignWizard")));
    sBitBtn2->setText(FHost.WelcomeCaption(QStringLiteral("acFileOpen")));
    sBitBtn3->setText(FHost.WelcomeCaption(QStringLiteral("strBackToEditor")));
    srecent1->setText(FHost.WelcomeCaption(QStringLiteral("strRecent")));
    // These two are looked up by their object names, and an empty answer leaves the text given in
    // the constructor.
    for (QLabel* l : {sLabel18, sLabel19}) {
        const QString caption = FHost.WelcomeCaption(l->objectName());
        if (!caption.isEmpty()) l->setText(caption);
    }
}

void Twelcome::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Kept above the main window (which it disables) without being its child.
    if (QWidget* main = FHost.WelcomeMainWindow(); main && windowHandle() && main->windowHandle())
        windowHandle()->setTransientParent(main->windowHandle());
    FormShow();
}

// Each way out of the dialog hides it, whether a button, Escape or the window's close box, so this
// is the place that undoes the disabling done in FormShow. Cancel keeps late pictures from
// reaching a hidden dialog.
void Twelcome::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    FPictures->Cancel();
    FHost.WelcomeEnableMain(true);
}

void Twelcome::FormShow()
{
    FHost.WelcomeEnableMain(false);
    CopyChoosers();
    // The skin may have changed since the last showing: its colour is sampled every time,
    // and the pictures lie on it.
    if (const QColor back = FHost.WelcomeSampleSkinColor(); back.isValid()) {
        QPalette p = ImageEnMView1->palette();
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Window, back);
        ImageEnMView1->setPalette(p);
    }
    SetCaptions();
    // Painting is held back while the tiles are replaced, so the list is not redrawn for each one.
    ImageEnMView1->setUpdatesEnabled(false);
    ImageEnMView1->clear();
    // The list is read anew at every showing: the files opened since are in it, and those
    // that are gone are not.
    FRecent = FHost.WelcomeRecentFiles();
    std::vector<TTileSource> sources;
    const QPixmap empty = Framed(QImage());
    // Only the tiles stop at WelcomeThumbnails; the history list below takes all of FRecent. With
    // 12 recent files, rows 0 to 7 have tiles and the names run from 0 to 11.
    for (qsizetype i = 0; i < FRecent.size() && i < WelcomeThumbnails; ++i) {
        const QString& path = FRecent[i];
        auto* item =
            new QListWidgetItem(QIcon(empty), QFileInfo(path).completeBaseName(), ImageEnMView1);
        item->setToolTip(path);
        item->setData(Qt::UserRole, path);
        // completeBaseName drops only the last suffix, so "trip.v2.abc" looks for "trip.v2.jpg" in
        // the same folder. When there is none, the empty path sends the loader to the document's
        // own thumb.
        const QString side = QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() +
                             QStringLiteral(".jpg");
        sources.push_back({QFileInfo(side).isFile() ? side : QString(), path});
    }
    ImageEnMView1->setUpdatesEnabled(true);
    // As long as the language's text.
    FNoRecent->adjustSize();
    FNoRecent->setVisible(FRecent.isEmpty());
    history->clear();
    for (const QString& path : FRecent) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), history);
        item->setToolTip(path);
        item->setData(Qt::UserRole, path);
    }
    // Drops the preview left from the last showing, whose entry may no longer be listed.
    Image1->clear();
    // Start comes last because cached pictures call OnPicture inside it, and their tiles must
    // already exist.
    FPictures->Start(sources, FHost.WelcomeNoImage(), kThumb);
}

// hide runs hideEvent synchronously, so the main window is enabled again before Then opens a
// document or another window over it.
template <class F> void Twelcome::CloseThen(F Then)
{
    hide();
    close();
    Then();
}

void Twelcome::ImageEnMView1ImageSelect(int32_t Index)
{
    if (Index < 0 || Index >= FRecent.size()) return;
    // Copied, not referenced: if the dialog is shown again while the host works, FormShow replaces
    // FRecent.
    const QString path = FRecent[Index];
    CloseThen([this, path] { FHost.WelcomeOpenRecent(path); });
}

void Twelcome::sBitBtn1Click()
{
    CloseThen([this] { FHost.WelcomeRunWizard(); });
}

void Twelcome::sBitBtn2Click()
{
    CloseThen([this] { FHost.WelcomeOpenDocument(); });
}

// Nothing is left to do after closing: hideEvent has already given the main window back with its
// card unchanged.
void Twelcome::sBitBtn3Click()
{
    CloseThen([] {});
}

void Twelcome::historyClick(QListWidgetItem* Item)
{
    if (!Item) return;
    // The path is taken out before closing, since the item itself is deleted when FormShow next
    // clears the list.
    const QString path = Item->data(Qt::UserRole).toString();
    if (path.isEmpty()) return;
    CloseThen([this, path] { FHost.WelcomeOpenRecent(path); });
}

// Decodes directly on the GUI thread for each entry the mouse enters, outside FPictures and its
// cache. The "no image" path is left empty, so an entry without a picture clears the preview.
void Twelcome::historyMouseMove(QListWidgetItem* Item)
{
    if (!Item) return;
    const QString path = Item->data(Qt::UserRole).toString();
    const QString side =
        QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".jpg");
    const QImage picture =
        LoadTilePicture({QFileInfo(side).isFile() ? side : QString(), path}, QString(), kThumb);
    if (picture.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(picture));
}

bool Twelcome::eventFilter(QObject* Watched, QEvent* e)
{
    // Returning true ends the handling of this release; all other events go on to QDialog.
    if (Watched == Image2 && e->type() == QEvent::MouseButtonRelease) {
        TfrmMain::ShowWebPage(LangConst(QStringLiteral("officialsite")));
        return true;
    }
    return QDialog::eventFilter(Watched, e);
}

} // namespace plakora
