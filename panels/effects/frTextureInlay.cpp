/*
 * Lets the user pick a picture for a texture effect and set how it replaces channels, tiles and
 * takes its source. The host names a root folder; its subfolders fill a combo box, and the chosen
 * one's pictures become thumbnails that carry their file paths. A thumbnail, the gallery and the
 * file dialog all end in LoadTexture, which loads the picture as one undo step. The other handlers
 * pass a single value straight to the effect's setter. UpdateControls brings the effect's state
 * back into the controls and fills the folder list and thumbnails while they are empty.
 */
#include "frTextureInlay.h"

#include "EffectServices.h"

#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/resources/dtpBitmapResource.h"
#include "platform/core/Rounding.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>
#include <exception>

namespace plakora {

namespace {

// Edge of a thumbnail in pixels; the list's grid cells and its minimum height are worked out from
// it.
constexpr int kThumb = 56;
// Pictures larger than this are not read for a thumbnail.
constexpr qint64 kMaxThumbnailFileBytes = qint64(64) << 20;

// An empty icon is the sign of failure, for a file that is too large, cannot be opened or does not
// decode, and FillThumbnails skips it. The size is tested before the file is opened, so an
// oversized picture costs no reading.
QIcon Thumbnail(const QString& File)
{
    QFile f(File);
    if (f.size() > kMaxThumbnailFileBytes || !f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    TBitmap32 b;
    TDecodeOptions options;
    options.TargetWidth = kThumb;
    options.TargetHeight = kThumb;
    try {
        DecodeImage(bytes, b, options);
    } catch (const std::exception&) {
        // A picture that does not read is left out of the view (the file stays).
        return {};
    }
    // The copy gives the image pixels of its own, independent of the bitmap, which ends with this
    // function.
    return QIcon(QPixmap::fromImage(b.ImageView().copy()));
}

} // namespace

// An empty path must return early, since QDir would take it for the current directory and list its
// folders as categories.
QStringList TextureCategories(const QString& TexturesDir)
{
    if (TexturesDir.isEmpty()) return {};
    QStringList names = QDir(TexturesDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Names with a leading dot are hidden by convention on Unix only, so they are dropped here by
    // name for every platform.
    names.removeIf([](const QString& n) { return n.startsWith(u'.'); });
    return names;
}

// Returns full paths sorted by name. QDir matches the patterns without regard to case, so
// PHOTO.JPG is found too. An empty CategoryDir would mean the current directory, which is why
// FillThumbnails tests for it first.
QStringList TextureFiles(const QString& CategoryDir)
{
    static const QStringList patterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                         QStringLiteral("*.png"), QStringLiteral("*.bmp"),
                                         QStringLiteral("*.gif"), QStringLiteral("*.tif"),
                                         QStringLiteral("*.tiff")};
    QStringList files;
    const QDir dir(CategoryDir);
    for (const QString& n : dir.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name))
        files << dir.filePath(n);
    return files;
}

// Turns dots per inch into dots per millimetre: "300" gives 300 / 25.4, about 11.81. The text is
// read in the C locale, so "72,5" is refused while "72.5" passes. Dpm is left untouched when the
// result is false.
bool TextureDpmOfText(const QString& Text, float& Dpm)
{
    bool ok = false;
    const double dpi = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(dpi) || dpi <= 0 || dpi > 10000) return false;
    Dpm = float(dpi / 25.4);
    return true;
}

TfrTextureInlay::TfrTextureInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frtextureinlay"));
    SetTitle(QStringLiteral("Texture"));
    auto radio = [this](const char* Name, const char* Caption) {
        auto* r = new QRadioButton(QLatin1String(Caption), Content());
        r->setObjectName(QLatin1String(Name));
        // Qt's own exclusion is off, so the buttons do not clear one another. Which one is lit
        // follows from the effect's Replace value, set for all five in UpdateControls.
        r->setAutoExclusive(false);
        return r;
    };
    rbRed = radio("rbRed", "R");
    rbGreen = radio("rbGreen", "G");
    rbBlue = radio("rbBlue", "B");
    // The channels' letters say what they are in their hints.
    rbRed->setToolTip(QStringLiteral("Red channel"));
    rbGreen->setToolTip(QStringLiteral("Green channel"));
    rbBlue->setToolTip(QStringLiteral("Blue channel"));
    rbAlpha = radio("rbAlpha", "Alpha");
    rbAny = radio("rbAny", "Any");
    rbAny->hide();
    // The label on a row above the channels: "Alpha" grows much in translation.
    auto* replaceLabel = new QLabel(QStringLiteral("Replace:"), Content());
    replaceLabel->setObjectName(QStringLiteral("lbReplace"));
    AddWideRow(replaceLabel);
    auto* radios = new QWidget(Content());
    auto* rl = new QHBoxLayout(radios);
    rl->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton* r : {rbRed, rbGreen, rbBlue, rbAlpha, rbAny})
        rl->addWidget(r);
    rl->addStretch(1);
    AddWideRow(radios);

    sBitBtn1 = new QToolButton(Content());
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setText(QStringLiteral("Gallery"));
    btnChange = new QPushButton(QStringLiteral("Other location"), Content());
    btnChange->setObjectName(QStringLiteral("btnChange"));
    AddRow({NewLabel("Label1", QStringLiteral("Load texture :")), sBitBtn1, btnChange});

    sComboBox1 = new QComboBox(Content());
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    AddWideRow(sComboBox1);
    ImageEnMTexture2 = new QListWidget(Content());
    ImageEnMTexture2->setObjectName(QStringLiteral("ImageEnMTexture2"));
    ImageEnMTexture2->setViewMode(QListView::IconMode);
    ImageEnMTexture2->setIconSize(QSize(kThumb, kThumb));
    ImageEnMTexture2->setGridSize(QSize(kThumb + 16, kThumb + 16));
    ImageEnMTexture2->setResizeMode(QListView::Adjust);
    // Static keeps the user from dragging thumbnails out of their grid places.
    ImageEnMTexture2->setMovement(QListView::Static);
    ImageEnMTexture2->setSelectionMode(QAbstractItemView::SingleSelection);
    ImageEnMTexture2->setStyleSheet(
        QStringLiteral("QListWidget::item:selected { background: #FF8000; }"));
    // Room for two rows of cells: 2 * (56 + 16) + 4 = 148 pixels.
    ImageEnMTexture2->setMinimumHeight(2 * (kThumb + 16) + 4);
    AddWideRow(ImageEnMTexture2);

    auto* tiling = new QWidget(Content());
    tiling->setObjectName(QStringLiteral("sGroupBox1"));
    auto* tl = new QGridLayout(tiling);
    tl->setContentsMargins(0, 0, 0, 0);
    chbTiled = new QCheckBox(QStringLiteral("Tiled"), tiling);
    chbTiled->setObjectName(QStringLiteral("chbTiled"));
    tl->addWidget(chbTiled, 0, 0, 1, 2);
    edOffsetX = NewEdit("edOffsetX", -1000, 1000, 1, 2);
    edOffsetY = NewEdit("edOffsetY", -1000, 1000, 1, 2);
    // With tracking on, typing 125 would set offsets of 1, 12 and 125 in turn; off, the typed
    // number arrives once, on Enter or when the box is left.
    edOffsetX->setKeyboardTracking(false);
    edOffsetY->setKeyboardTracking(false);
    FOffsetXLabel = new QLabel(QStringLiteral("Offset X"), tiling);
    FOffsetYLabel = new QLabel(QStringLiteral("Offset Y"), tiling);
    FOffsetXLabel->setObjectName(QStringLiteral("lbOffsetX"));
    FOffsetYLabel->setObjectName(QStringLiteral("lbOffsetY"));
    tl->addWidget(FOffsetXLabel, 1, 0);
    tl->addWidget(edOffsetX, 1, 1);
    tl->addWidget(FOffsetYLabel, 2, 0);
    tl->addWidget(edOffsetY, 2, 1);
    edTextureDpi = new QLineEdit(tiling);
    edTextureDpi->setObjectName(QStringLiteral("edTextureDpi"));
    edTextureDpi->setEnabled(false);
    edTextureDpi->setFixedWidth(72);
    FDpiLabel = new QLabel(QStringLiteral("Texture DPI"), tiling);
    FDpiLabel->setObjectName(QStringLiteral("lbTextureDpi"));
    tl->addWidget(FDpiLabel, 3, 0);
    tl->addWidget(edTextureDpi, 3, 1);
    tl->setColumnStretch(2, 1);
    AddWideRow(tiling);

    cbbSource = new QComboBox(Content());
    cbbSource->setObjectName(QStringLiteral("cbbSource"));
    // The source list and the file name stay out of sight, yet UpdateControls goes on filling
    // both.
    cbbSource->hide();
    edImageName = new QLineEdit(Content());
    edImageName->setObjectName(QStringLiteral("edImageName"));
    edImageName->hide();

    // clicked and activated answer to the user alone, whereas a spin box's valueChanged also fires
    // from setValue. That is why UpdateControls must block the two offset boxes.
    connect(rbRed, &QRadioButton::clicked, this, [this] { ReplaceClick(rtReplaceRed); });
    connect(rbGreen, &QRadioButton::clicked, this, [this] { ReplaceClick(rtReplaceGreen); });
    connect(rbBlue, &QRadioButton::clicked, this, [this] { ReplaceClick(rtReplaceBlue); });
    connect(rbAlpha, &QRadioButton::clicked, this, [this] { ReplaceClick(rtReplaceAlpha); });
    connect(rbAny, &QRadioButton::clicked, this, [this] { ReplaceClick(rtReplaceAny); });
    connect(chbTiled, &QCheckBox::clicked, this, [this] { chbTiledClick(); });
    connect(edOffsetX, &QDoubleSpinBox::valueChanged, this, [this] { edOffsetX2Exit(); });
    connect(edOffsetY, &QDoubleSpinBox::valueChanged, this, [this] { edOffsetY2Exit(); });
    connect(edTextureDpi, &QLineEdit::editingFinished, this, [this] { edTextureDpiExit(); });
    connect(cbbSource, &QComboBox::activated, this, [this] { cbbSourceChange(); });
    connect(sComboBox1, &QComboBox::activated, this, [this] { sComboBox1Change(); });
    connect(ImageEnMTexture2, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { ImageEnMTexture2ImageSelect(i); });
    connect(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    connect(sBitBtn1, &QToolButton::clicked, this, [this] { sBitBtn1Click(); });
}

// Null when there is no effect or it is not a texture. The handlers ask again each time instead of
// keeping the pointer.
TdtpTextureEffect* TfrTextureInlay::Texture() const
{
    return dynamic_cast<TdtpTextureEffect*>(Effect());
}

// Empty when there is no host, no root folder or no chosen category; callers must test for that
// before using it as a path.
QString TfrTextureInlay::CategoryDir() const
{
    const QString root = Host() ? Host()->EffectTexturesDir() : QString();
    if (root.isEmpty() || sComboBox1->currentIndex() < 0) return {};
    return QDir(root).filePath(sComboBox1->currentText());
}

// Reads and decodes the pictures one after another before it returns, so a large folder holds up
// the window. Clearing the list deletes its items, so no item pointer may be kept across a call.
void TfrTextureInlay::FillThumbnails()
{
    ImageEnMTexture2->setUpdatesEnabled(false);
    ImageEnMTexture2->clear();
    const QString dir = CategoryDir();
    if (!dir.isEmpty())
        for (const QString& file : TextureFiles(dir)) {
            const QIcon icon = Thumbnail(file);
            if (icon.isNull()) continue;
            // Giving the list as parent both adds the item and hands over its ownership. The path
            // stored below is what ImageEnMTexture2ImageSelect loads from.
            auto* item = new QListWidgetItem(icon, QString(), ImageEnMTexture2);
            item->setData(Qt::UserRole, file);
            item->setToolTip(QFileInfo(file).fileName());
        }
    ImageEnMTexture2->setUpdatesEnabled(true);
}

// The category list is filled even when there is no texture effect; the rest needs one. Thumbnails
// are read only while the list is empty, so later updates do not decode the folder again.
void TfrTextureInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    if (sComboBox1->count() == 0) {
        const QSignalBlocker block(sComboBox1);
        const QString current = sComboBox1->currentText();
        sComboBox1->addItems(TextureCategories(Host() ? Host()->EffectTexturesDir() : QString()));
        const int keep = sComboBox1->findText(current);
        sComboBox1->setCurrentIndex(keep >= 0 ? keep : (sComboBox1->count() > 0 ? 0 : -1));
    }
    TdtpTextureEffect* e = Texture();
    if (!e) return;
    if (ImageEnMTexture2->count() == 0) {
        if (Host() && Host()->EffectSkinBackColor().isValid()) {
            QPalette p = ImageEnMTexture2->palette();
            p.setColor(QPalette::Base, Host()->EffectSkinBackColor());
            ImageEnMTexture2->setPalette(p);
        }
        FillThumbnails();
    }
    // The order here must match the numbering of TdtpReplaceType, because a button is lit when its
    // index equals the effect's Replace value.
    QRadioButton* radios[] = {rbRed, rbGreen, rbBlue, rbAlpha, rbAny};
    for (int i = 0; i < 5; ++i) {
        const QSignalBlocker block(radios[i]);
        radios[i]->setChecked(int(e->Replace()) == i);
    }
    {
        const QSignalBlocker block(cbbSource);
        cbbSource->clear();
        cbbSource->addItem(QStringLiteral("Previous effect"));
        cbbSource->addItem(QStringLiteral("Original shape"));
        if (TdtpEffectShape* s = Shape()) {
            const int32_t self = s->EffectIndexOf(e);
            // Only effects before this one are offered, so it cannot take itself or a later effect
            // as its source.
            for (int32_t i = 0; i < self; ++i)
                cbbSource->addItem(
                    QStringLiteral("Effect %1 (%2)").arg(i + 1).arg(s->Effects(i)->EffectName()));
        }
        // Rows are the source number plus 2: -2 is the previous effect, -1 the original shape, and
        // 0 upward an effect's index. For the third effect the list has four rows, and source 1
        // selects row 3, "Effect 2"; source 2 would need row 4 and selects nothing.
        // cbbSourceChange does the reverse.
        cbbSource->setCurrentIndex(e->Source() + 2 < cbbSource->count() ? e->Source() + 2 : -1);
    }
    edImageName->setText(e->Texture()->FileName());
    {
        const QSignalBlocker block(chbTiled);
        chbTiled->setChecked(e->Tiled());
    }
    for (QWidget* w : std::initializer_list<QWidget*>{edOffsetX, edOffsetY, FOffsetXLabel,
                                                      FOffsetYLabel, edTextureDpi, FDpiLabel})
        w->setVisible(e->Tiled());
    // An untiled texture has no use for the offsets and resolution, so the hidden boxes keep their
    // earlier numbers.
    if (!e->Tiled()) return;
    const QSignalBlocker bx(edOffsetX), by(edOffsetY);
    edOffsetX->setValue(e->OffsetX());
    edOffsetY->setValue(e->OffsetY());
    // Shown as a whole number: about 11.811 dots per millimetre times 25.4 rounds back to 300.
    edTextureDpi->setText(QString::number(Round(double(e->RenderDpm()) * 25.4)));
}

void TfrTextureInlay::ReplaceClick(int32_t Mode)
{
    TdtpTextureEffect* e = Texture();
    if (FUpdating || !e) return;
    e->SetReplace(TdtpReplaceType(Mode));
}

void TfrTextureInlay::chbTiledClick()
{
    TdtpTextureEffect* e = Texture();
    if (FUpdating || !e) return;
    e->SetTiled(chbTiled->isChecked());
}

// Runs at every change of the value, arrow clicks included, and not just when the box is left.
void TfrTextureInlay::edOffsetX2Exit()
{
    TdtpTextureEffect* e = Texture();
    if (FUpdating || !e) return;
    e->SetOffsetX(float(edOffsetX->value()));
}

void TfrTextureInlay::edOffsetY2Exit()
{
    TdtpTextureEffect* e = Texture();
    if (FUpdating || !e) return;
    e->SetOffsetY(float(edOffsetY->value()));
}

void TfrTextureInlay::edTextureDpiExit()
{
    TdtpTextureEffect* e = Texture();
    if (FUpdating || !e) return;
    float dpm = 0;
    // A resolution that could not tile is not taken.
    if (TextureDpmOfText(edTextureDpi->text(), dpm)) e->SetRenderDpm(dpm);
}

void TfrTextureInlay::cbbSourceChange()
{
    TdtpTextureEffect* e = Texture();
    // Without a chosen row the index is -1, which would be stored as source -3, a number no row
    // stands for.
    if (FUpdating || !e || cbbSource->currentIndex() < 0) return;
    e->SetSource(cbbSource->currentIndex() - 2);
}

// When the folder has gone or none is chosen, the thumbnails already in view are kept.
void TfrTextureInlay::sComboBox1Change()
{
    if (QFileInfo(CategoryDir()).isDir()) FillThumbnails();
}

void TfrTextureInlay::ImageEnMTexture2ImageSelect(QListWidgetItem* Item)
{
    if (FUpdating || !Item) return;
    LoadTexture(Item->data(Qt::UserRole).toString());
}

void TfrTextureInlay::sBitBtn1Click()
{
    if (FUpdating || !Texture() || !Host()) return;
    // An empty answer needs no test here, since LoadTexture ignores an empty name.
    LoadTexture(Host()->EffectGallery(QStringLiteral("textury")));
}

void TfrTextureInlay::btnChangeClick()
{
    if (FUpdating || !Texture() || !Host()) return;
    const QString file = Host()->EffectOpenImageFile();
    if (!file.isEmpty()) LoadTexture(file);
}

// Does nothing without a texture effect or when the name is empty or is not an existing file. The
// name field is updated only after a successful load.
void TfrTextureInlay::LoadTexture(const QString& FileName)
{
    TdtpTextureEffect* e = Texture();
    if (!e || FileName.isEmpty() || !QFileInfo(FileName).isFile()) return;
    // The new picture is one undo step of the whole effect, as the other inlays record
    // theirs: undo brings the texture back that was there.
    QString failure;
    // The exception is caught inside the step so that it does not pass through EditAsOneStep,
    // which can then finish as usual. The message is kept and shown once the step is over.
    EditAsOneStep([&] {
        try {
            e->Texture()->LoadFromFile(FileName, 0, 0, 0);
        } catch (const std::exception& x) {
            failure = QString::fromUtf8(x.what());
        }
    });
    if (!failure.isEmpty()) {
        if (Host()) Host()->EffectInformation(failure);
        return;
    }
    edImageName->setText(FileName);
}

} // namespace plakora
