/*
 * Builds the controls that edit bitmap shapes and carries their values to and from the shapes.
 * UpdateControls fills them from the first selected shape, and the handlers write back inside
 * change scopes, several of them returning at once while FIsUpdating is set. Colour adjustment and
 * transparency are stored as effects of the first shape, adjustment at index 0 and transparency
 * right behind it. FColorLog carries the adjustment's operation list between shape, dialog and
 * effect. The preview is kept by file name, so the load, logo, rotate, crop and retouch handlers
 * clear FPreviewFilled before they refresh the frame.
 */
#include "frBitmapShape.h"

#include "ColorAdjustDlg.h"
#include "FrameColorButton.h"

#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpShellServices.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/storage/dtpRasterFormats.h"
#include "panels/frContactFields.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace plakora {

namespace {

const QSize kPreviewSize(105, 75);

// Indexed like the button array in tbtn_1Click, by button number and not by place on the panel:
// tbtn_3 is rtErase and tbtn_4 is rtRetouch, although tbtn_4 is laid out first. Both arrays must
// keep the same order and length.
const TRetouchTool kToolOfButton[] = {rtRedEye, rtClone, rtErase, rtRetouch, rtRestore};

// The name alone marks the background shape; a null shape is not one. Aspect preservation is kept
// off for it and the logo check box is hidden.
bool IsBackgroundShape(const TdtpShape* Shape)
{
    return Shape && Shape->Name() == QLatin1String("tlo");
}

// Looks at index 0 only, after checking that there is an effect; an effect of another class there
// gives null.
TdtpImageEnEffect* ColorAdjustEffect(const TdtpBitmapShape& Shape)
{
    return Shape.EffectCount() > 0 ? dynamic_cast<TdtpImageEnEffect*>(Shape.Effects(0)) : nullptr;
}

// A copy of the shape's picture; empty when it has none.
TBitmap32 PictureCopy(const TdtpBitmapShape& Shape)
{
    TBitmap32 copy;
    TdtpBitmapResource* image = Shape.Image();
    if (!image) return copy;
    // A picture that cannot be read counts as no picture: the exception stops here and the copy is
    // emptied, so callers need only test Empty().
    try {
        TResourceAccess access(*image);
        if (const TBitmap32* b = image->Bitmap(); b && !b->Empty()) copy.Assign(*b);
    } catch (const std::exception&) {
        copy.SetSize(0, 0);
    }
    return copy;
}

QToolButton* NewToolButton(const char* Name, const char* Caption, const char* Hint, QWidget* P)
{
    auto* b = new QToolButton(P);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(QString::fromLatin1(Caption));
    b->setToolTip(QString::fromLatin1(Hint));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QCheckBox* NewCheck(const char* Name, const char* Caption, QWidget* P)
{
    auto* c = new QCheckBox(QString::fromLatin1(Caption), P);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

// Disabled as well as hidden, so even click() raises no signal; the handlers behind these buttons
// are public and can still be called directly.
QPushButton* NewHiddenButton(const char* Name, const char* Caption, QWidget* P)
{
    auto* b = new QPushButton(QString::fromLatin1(Caption), P);
    b->setObjectName(QString::fromLatin1(Name));
    b->setEnabled(false);
    b->hide();
    return b;
}

} // namespace

// The slider runs from -5 to 255, so it has some slack at both ends. Position 5 gives 5 / 250.0 *
// 100 = 2, shown as "2%"; position 1 gives 0.4, which rounds to "0%"; 251 to 255 stay at "100%".
QString ToleranceText(int32_t Position)
{
    if (Position > 250) return QStringLiteral("100%");
    if (Position > 0) return QStringLiteral("%1%").arg(std::lround(Position / 250.0 * 100));
    return QStringLiteral("0%");
}

// The result may equal EffectCount() when no transparency effect exists yet. Callers therefore
// compare it with the count before reading, and use the same number as the place to insert.
int32_t TransparencyEffectIndex(const TdtpBitmapShape& Shape)
{
    return ColorAdjustEffect(Shape) ? 1 : 0;
}

TfrBitmapShape::TfrBitmapShape(QWidget* Parent) : TfrShape(Parent)
{
    setObjectName(QStringLiteral("frBitmapShape"));
    // On a row of its own above the picture: beside the title its translations have no room.
    datatable = NewCheck("datatable", "Data from table", Content());
    datatable->setEnabled(false);
    datatable->setToolTip(QStringLiteral(
        "Binds the image to the logo file of the current contact (connect the contact "
        "database first)."));
    AddFrameWidget(datatable, 12);

    sGroupBox2 = new QGroupBox(Content());
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    auto* g2 = new QGridLayout(sGroupBox2);
    ImageEnView2 = new QLabel(sGroupBox2);
    ImageEnView2->setObjectName(QStringLiteral("ImageEnView2"));
    ImageEnView2->setFixedSize(kPreviewSize);
    ImageEnView2->setAlignment(Qt::AlignCenter);
    // A child of the preview label and in no layout, so it floats over the picture's top left
    // corner.
    sBitBtn1 = new QToolButton(ImageEnView2);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setText(QStringLiteral("..."));
    sBitBtn1->setToolTip(QStringLiteral("Load image"));
    sBitBtn1->move(3, 3);
    stnij1 = new QPushButton(QStringLiteral("Crop"), sGroupBox2);
    stnij1->setObjectName(QStringLiteral("stnij1"));
    srotate1 = new QPushButton(QStringLiteral("Rotate"), sGroupBox2);
    srotate1->setObjectName(QStringLiteral("srotate1"));
    chbFlipped = NewCheck("chbFlipped", "Flipped", sGroupBox2);
    chbMirrored = NewCheck("chbMirrored", "Mirrored", sGroupBox2);
    chbPreserveAspect = NewCheck("chbPreserveAspect", "Preserve aspect ratio", sGroupBox2);
    auto* side = new QVBoxLayout;
    side->addWidget(stnij1);
    side->addWidget(srotate1);
    side->addStretch(1);
    g2->addWidget(ImageEnView2, 0, 0, 1, 2);
    g2->addLayout(side, 0, 2);
    // One row each: the captions grow with their translations.
    g2->addWidget(chbFlipped, 1, 0, 1, 3);
    g2->addWidget(chbMirrored, 2, 0, 1, 3);
    g2->addWidget(chbPreserveAspect, 3, 0, 1, 3);
    AddFrameWidget(sGroupBox2, 13);

    sGroupBox8 = new QGroupBox(QStringLiteral("Retouch"), Content());
    sGroupBox8->setObjectName(QStringLiteral("sGroupBox8"));
    auto* g8 = new QGridLayout(sGroupBox8);
    tbtn_1 = NewToolButton("tbtn_1", "Eye", "Red Eye", sGroupBox8);
    tbtn_2 = NewToolButton("tbtn_2", "Stamp", "Clone Tool", sGroupBox8);
    tbtn_4 = NewToolButton("tbtn_4", "Retouch", "Retouch Tools", sGroupBox8);
    tbtn_3 = NewToolButton("tbtn_3", "Erase", "Erase Tools", sGroupBox8);
    tbtn_5 = NewToolButton("tbtn_5", "Restore", "Restore Tools", sGroupBox8);
    sEfect1 = NewCheck("sEfect1", "Color Adjust", sGroupBox8);
    sBitBtn2 = NewToolButton("sBitBtn2", "Color...", "Color Adjust", sGroupBox8);
    // Two tools a row, as wide as half the box: room for the longer translations.
    for (QToolButton* b : {tbtn_1, tbtn_2, tbtn_4, tbtn_3, tbtn_5, sBitBtn2})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    g8->addWidget(tbtn_1, 0, 0);
    g8->addWidget(tbtn_2, 0, 1);
    g8->addWidget(tbtn_4, 1, 0);
    g8->addWidget(tbtn_3, 1, 1);
    g8->addWidget(tbtn_5, 2, 0);
    g8->addWidget(sEfect1, 3, 0);
    g8->addWidget(sBitBtn2, 3, 1);
    AddFrameWidget(sGroupBox8, 169);

    auto* transparent = new QWidget(Content());
    transparent->setObjectName(QStringLiteral("pnlTransparent"));
    auto* gt = new QGridLayout(transparent);
    gt->setContentsMargins(6, 0, 6, 0);
    sTrans1 = NewCheck("sTrans1", "Transparent", transparent);
    sLabel1 = new QLabel(QStringLiteral("Transparent color"), transparent);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sColorPanel1 = new TFrameColorButton(transparent);
    sColorPanel1->setObjectName(QStringLiteral("sColorPanel1"));
    sColorPanel1hex25 = new QLineEdit(transparent);
    sColorPanel1hex25->setObjectName(QStringLiteral("sColorPanel1hex25"));
    // Six required hex digits. With a mask set, Qt emits editingFinished only when the input is
    // complete.
    sColorPanel1hex25->setInputMask(QStringLiteral("HHHHHH"));
    sColorPanel1hex25->setMaximumWidth(70);
    sTrackBar1 = new QSlider(Qt::Horizontal, transparent);
    sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
    sTrackBar1->setRange(-5, 255);
    sTrackBar1->setValue(5);
    stol = new QLabel(ToleranceText(5), transparent);
    stol->setObjectName(QStringLiteral("stol"));
    gt->addWidget(sTrans1, 0, 0, 1, 3);
    gt->addWidget(sLabel1, 1, 0);
    gt->addWidget(sColorPanel1, 1, 1);
    gt->addWidget(sColorPanel1hex25, 1, 2);
    gt->addWidget(sTrackBar1, 2, 0, 1, 2);
    gt->addWidget(stol, 2, 2);
    AddFrameWidget(transparent, 376);

    Label7 = new QLabel(QStringLiteral("Load image:"), Content());
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->hide();
    btnchange = NewHiddenButton("btnchange", "...", Content());
    btnWorkshop = NewHiddenButton("btnWorkshop", "Workshop...", Content());
    btnClear = NewHiddenButton("btnClear", "Clear", Content());
    btnSave = NewHiddenButton("btnSave", "Save as", Content());

    // Connected after the starting values are set, so setValue(5) above runs no handler. The check
    // boxes use clicked because setChecked does not emit it; UpdateControls can tick them without
    // starting an edit.
    connect(sBitBtn1, &QToolButton::clicked, this, [this] { btnChangeClick(); });
    connect(btnchange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    connect(datatable, &QCheckBox::clicked, this, [this] { datatableClick(); });
    connect(chbFlipped, &QCheckBox::clicked, this, [this] { chbFlippedClick(); });
    connect(chbMirrored, &QCheckBox::clicked, this, [this] { chbMirroredClick(); });
    connect(chbPreserveAspect, &QCheckBox::clicked, this, [this] { chbPreserveAspectClick(); });
    connect(srotate1, &QPushButton::clicked, this, [this] { srotate1Click(); });
    connect(stnij1, &QPushButton::clicked, this, [this] { stnij1Click(); });
    // Each lambda holds its own button pointer, from which tbtn_1Click finds the tool.
    for (QToolButton* b : {tbtn_1, tbtn_2, tbtn_3, tbtn_4, tbtn_5})
        connect(b, &QToolButton::clicked, this, [this, b] { tbtn_1Click(b); });
    connect(sEfect1, &QCheckBox::clicked, this, [this] { sEfect1Click(); });
    connect(sBitBtn2, &QToolButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(sTrans1, &QCheckBox::clicked, this, [this] { sTrans1Click(); });
    sColorPanel1->OnChange = [this](TFrameColorButton*) {
        ShowHexColor();
        sColorPanel1Change();
    };
    connect(sColorPanel1hex25, &QLineEdit::editingFinished, this,
            [this] { sColorPanel1hex25Change(); });
    // Unlike clicked, valueChanged also fires when code moves the slider, so this handler depends
    // on the FIsUpdating test in ApplyTransparency.
    connect(sTrackBar1, &QSlider::valueChanged, this, [this] { sTrackBar1Change(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
}

// The child widgets are deleted by the QWidget destructor, when the members of this class are
// already gone. A signal raised then, such as editingFinished on loss of focus, would call a
// handler on a half-destroyed frame.
TfrBitmapShape::~TfrBitmapShape()
{
    // The controls' handlers must not run into a frame that is going.
    for (QObject* o : findChildren<QObject*>())
        disconnect(o, nullptr, this, nullptr);
    // A plain std::function and not a Qt connection, so the disconnect loop does not reach it.
    if (sColorPanel1) sColorPanel1->OnChange = nullptr;
}

// Red is the lowest byte and is written first: 0x800AFF gives "FF0A80". The width of 2 with zero
// fill keeps the leading zero of 0A, without which the text would not have six digits. setText
// does not emit editingFinished, so this does not come back as an edit.
void TfrBitmapShape::ShowHexColor()
{
    const TColor c = sColorPanel1->Color();
    // Shown as RRGGBB.
    sColorPanel1hex25->setText(QStringLiteral("%1%2%3")
                                   .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
                                   .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                   .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                   .toUpper());
}

// Shows the state of the first shape only; further selected shapes appear just as a count in the
// title. Without shapes, or when the first is no bitmap shape, the controls below keep what they
// showed.
void TfrBitmapShape::UpdateControls()
{
    TfrShape::UpdateControls();
    if (ShapeCount() == 0) return;
    QString caption =
        Host() ? Host()->FrameActionCaption(QStringLiteral("acShapeAddBitmap")) : QString();
    if (caption.isEmpty()) caption = QStringLiteral("Add Image");
    TitleLabel()->setText(
        ShapeCount() == 1 ? caption : QStringLiteral("%1 (%2)").arg(caption).arg(ShapeCount()));
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!first) return;
    int32_t w = 0, h = 0;
    sGroupBox8->setEnabled(first->PictureSize(w, h));
    chbPreserveAspect->setChecked(first->PreserveAspect());
    chbMirrored->setChecked(first->Mirrored());
    chbFlipped->setChecked(first->Flipped());
    if (!first->MustCache()) first->SetMustCache(true);
    // Only crop images can be cropped or turned; stnij1Click and srotate1Click make the same cast
    // and do nothing for other shapes.
    const bool crop = dynamic_cast<TdtpCropBitmap*>(first) != nullptr;
    stnij1->setEnabled(crop);
    srotate1->setEnabled(crop);

    // The list is taken from the shape so that the dialog starts from the adjustment already made,
    // and cleared otherwise so that one shape's list is not carried to the next.
    if (const TdtpImageEnEffect* adjust = ColorAdjustEffect(*first)) {
        sEfect1->setChecked(adjust->Enabled());
        FColorLog = adjust->ImageEnEffect();
    } else {
        sEfect1->setChecked(false);
        FColorLog.clear();
    }
    const int32_t ti = TransparencyEffectIndex(*first);
    const auto* trans = ti < first->EffectCount()
                            ? dynamic_cast<const TdtpTransparentEffect*>(first->Effects(ti))
                            : nullptr;
    // setValue calls sTrackBar1Change at once when the position differs, while the colour button
    // still holds the former colour. ApplyTransparency writes nothing back as long as FIsUpdating
    // is set.
    if (trans) {
        sTrans1->setChecked(trans->Enabled());
        sTrackBar1->setValue(trans->Tolerance());
        sColorPanel1->SetColor(trans->TransColor());
    } else {
        sTrans1->setChecked(false);
        sTrackBar1->setValue(0);
        sColorPanel1->SetColor(clBlack);
    }
    ShowHexColor();
    // Set here as well because setValue emits nothing for an unchanged position, and the slider's
    // handler skips the label while the hex field is empty.
    stol->setText(ToleranceText(sTrackBar1->value()));

    // The logo binding: offered while the contact database is connected. Showing the state
    // binds nothing and reloads nothing; only the user's click does.
    const bool background = IsBackgroundShape(first);
    TfrContactFields* contacts = Host() ? Host()->FrameContactFields() : nullptr;
    datatable->setVisible(!background);
    datatable->setEnabled(contacts && contacts->ContactsConnected());
    // Both tests are needed: unbinding in datatableClick resets the tag but leaves the name.
    datatable->setChecked(first->Tag() == BoundShapeTag &&
                          first->Name() == QLatin1String(LogoEditName));
    if (background) chbPreserveAspect->setChecked(false);
    UpdatePreview(*first);
}

// Draws the board and the picture into an image and hands it to the label. If the picture is
// missing or cannot be read, the board alone is shown.
void TfrBitmapShape::UpdatePreview(TdtpBitmapShape& Shape)
{
    const QString file = Shape.Image() ? Shape.Image()->FileName() : QString();
    // A filled preview is kept while the file name stays the same; a picture without a file name
    // is drawn anew on each call. A change of pixels under the same name goes unnoticed here
    // unless the caller clears FPreviewFilled first.
    if (FPreviewFilled && file == FPreviewFile && !file.isEmpty()) return;
    FPreviewFile = file;
    // The picture on a chessboard, shrunk to fit, never enlarged.
    QImage board(kPreviewSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&board);
    // Squares of 8 pixels, coloured by the parity of column plus row: (8, 0) gives 1 and is grey,
    // (8, 8) gives 2 and is white. The last column and row are clipped by the image.
    for (int y = 0; y < board.height(); y += 8)
        for (int x = 0; x < board.width(); x += 8)
            p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(204, 204, 204) : Qt::white);
    // Cleared before drawing, so that a failed attempt is repeated on the next call.
    FPreviewFilled = false;
    // Drawn from the picture's own bitmap, or for a large picture from a decode of it at about
    // the preview's size: never a copy of the picture at its full size.
    if (TdtpBitmapResource* resource = Shape.Image()) {
        try {
            TResourceAccess access(*resource);
            int32_t w = 0, h = 0;
            if (resource->PictureSize(w, h)) {
                // A picture of 2100 x 1000 is limited by its width: 105 / 2100 = 0.05, so it is
                // drawn at 105 x 50 and, from (75 - 50) / 2, starts at y = 12. One of 60 x 40
                // keeps its size.
                const QSize size = w > kPreviewSize.width() || h > kPreviewSize.height()
                                       ? QSize(w, h).scaled(kPreviewSize, Qt::KeepAspectRatio)
                                       : QSize(w, h);
                const TRect whole{0, 0, w, h};
                const TdtpBitmapResource::TPicturePart part = resource->PicturePart(
                    whole, double(size.width()) / w, double(size.height()) / h, true);
                if (part.Bitmap && !part.Bitmap->Empty()) {
                    // The part's bitmap can be smaller than the picture, so the source rectangle
                    // is taken in the bitmap's own coordinates and not from whole.
                    const TFloatRect from = PartSource(part, whole);
                    const QRect target(QPoint((kPreviewSize.width() - size.width()) / 2,
                                              (kPreviewSize.height() - size.height()) / 2),
                                       size);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(QRectF(target), part.Bitmap->ImageView(),
                                QRectF(from.Left, from.Top, from.Width(), from.Height()));
                    FPreviewFilled = true;
                }
            }
        } catch (const std::exception&) {
            FPreviewFilled = false;
        }
    }
    // The painter has to finish with the image before it is converted to a pixmap.
    p.end();
    ImageEnView2->setPixmap(QPixmap::fromImage(board));
}

// Asks for a file and puts its picture into the first shape, keeping the shape's position and
// aspect setting. A cancelled dialog changes nothing.
void TfrBitmapShape::btnChangeClick()
{
    if (FIsUpdating) return;
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!first) return;
    std::unique_ptr<TOpenImageEnDialog> dlg = CreateOpenImageDialog();
    if (!dlg) return;
    dlg->AutoSetFilter = true;
    dlg->ShowAVI = false;
    dlg->MsgLanguage = ShellLangConstant(QStringLiteral("effectsdialog"), QStringLiteral("0")).toInt();
    // The folder of the picture shown, else where the window's picture dialogs open.
    const QString current = first->Image() ? first->Image()->FileName() : QString();
    const QString folder = Host() ? Host()->FramePictureFolder() : QString();
    dlg->SetInitialDir(QFileInfo(current).isFile() ? QFileInfo(current).absolutePath()
                       : !folder.isEmpty()         ? folder
                                                   : ShellImageDialogDir());
    if (!dlg->Execute()) return;
    const QString chosen = dlg->FileName();
    if (QFileInfo(chosen).isFile() && Host()) Host()->FramePictureChosen(chosen);
    TdtpDocument* doc = Document();
    // The selection may have changed while the dialog was open; go on only if the same shape is
    // still first.
    if (!doc || GetShape(0) != first) return;
    {
        const TShapeChangeScope change(*this);
        // Read before the replacement, which may alter them, and put back afterwards.
        const float left = first->DocLeft(), top = first->DocTop();
        const bool preserve = first->PreserveAspect();
        const float dpi = doc->RenderDPI() / float(ShellImageLoadDivisor());
        // A file that gives no picture leaves the old one.
        if (first->ReplaceImageFromFile(chosen, doc->PageWidth(), doc->PageHeight(), dpi)) {
            // Flip and mirror were set for the old picture, so the new one starts without them.
            first->SetFlipped(false);
            first->SetMirrored(false);
            first->SetDocPosition(left, top);
            first->FixAspectRatio();
            if (auto* crop = dynamic_cast<TdtpCropBitmap*>(first))
                crop->SetAdaptAspectToImage(preserve);
            first->SetPreserveAspect(preserve && !IsBackgroundShape(first));
        }
    }
    // The scope has closed above, so the edit is complete before SetDocument reads the shape
    // again.
    FPreviewFilled = false;
    SetDocument(doc);
}

// The check box has already changed state when this runs, so isChecked() is the state wanted.
// Name, tag and size go to the document's focused shape, the picture to the frame's first bitmap
// shape. SetDocument at the end shows what the shapes then hold.
void TfrBitmapShape::datatableClick()
{
    if (FIsUpdating || !FDocument) return;
    TfrContactFields* contacts = Host() ? Host()->FrameContactFields() : nullptr;
    const bool connected = contacts && contacts->ContactsConnected();
    datatable->setEnabled(connected);
    TdtpShape* focused = FDocument->FocusedShape();
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!connected || !focused || !first) return;
    if (datatable->isChecked()) {
        const TShapeChangeScope change(*this);
        // Name and tag together make the binding; UpdateControls ticks the box only when both
        // match.
        focused->SetName(QString::fromLatin1(LogoEditName));
        focused->SetTag(BoundShapeTag);
        contacts->ShowLogoFrame();
        // The current contact's logo goes into the shape's frame as it stands.
        const QString logo = contacts->LogoFile();
        if (!logo.isEmpty()) {
            // Size is remembered before loading and set again below, so a logo of other
            // proportions does not resize the shape.
            const float width = focused->DocWidth(), height = focused->DocHeight();
            const float dpi = FDocument->RenderDPI() / float(ShellImageLoadDivisor());
            if (first->ReplaceImageFromFile(logo, FDocument->PageWidth(), FDocument->PageHeight(),
                                            dpi)) {
                first->SetFlipped(false);
                first->SetMirrored(false);
            }
            focused->SetDocWidth(width);
            focused->SetDocHeight(height);
        }
    } else {
        contacts->HideFieldFrame();
        const TShapeChangeScope change(*this);
        // Clearing the tag is enough to unbind; name and picture stay as they are.
        focused->SetTag(0);
    }
    FPreviewFilled = false;
    SetDocument(FDocument);
}

void TfrBitmapShape::chbFlippedClick()
{
    // The state is read once and set on the shapes rather than inverted in each, so a mixed
    // selection ends up alike.
    const bool v = chbFlipped->isChecked();
    ChangeShapes<TdtpShape>([v](TdtpShape& s) { s.SetFlipped(v); });
}

void TfrBitmapShape::chbMirroredClick()
{
    const bool v = chbMirrored->isChecked();
    ChangeShapes<TdtpShape>([v](TdtpShape& s) { s.SetMirrored(v); });
}

void TfrBitmapShape::chbPreserveAspectClick()
{
    const bool v = chbPreserveAspect->isChecked();
    // The background test is made for each shape, so a selection that includes the background
    // still gives the other shapes the ticked state.
    ChangeShapes<TdtpBitmapShape>(
        [v](TdtpBitmapShape& s) { s.SetPreserveAspect(v && !IsBackgroundShape(&s)); });
}

// Turns the pixels of a copy and gives that to the shape; without a readable picture nothing
// happens and no change is opened.
void TfrBitmapShape::srotate1Click()
{
    if (FIsUpdating) return;
    auto* crop = dynamic_cast<TdtpCropBitmap*>(GetShape(0));
    if (!crop) return;
    TBitmap32 turned = PictureCopy(*crop);
    if (turned.Empty()) return;
    {
        const TShapeChangeScope change(*this);
        Rotate90Right(turned);
        // The angle stays within 0 to 270: from 270 the next turn gives 360 % 360 = 0.
        crop->SetImageRotate((crop->ImageRotate() + 90) % 360);
        crop->ReplaceImageBitmap(turned);
        // Must follow the replacement: a quarter turn swaps width and height, so the former crop
        // rectangle no longer fits the picture.
        crop->SetCropRect(crop->GetDefaultCropRect());
    }
    FPreviewFilled = false;
    UpdatePreview(*crop);
}

void TfrBitmapShape::stnij1Click()
{
    if (FIsUpdating) return;
    auto* crop = dynamic_cast<TdtpCropBitmap*>(GetShape(0));
    if (!crop) return;
    {
        const TShapeChangeScope change(*this);
        // The dialog works on the shape itself within the scope; the frame is read again
        // afterwards however the dialog ended.
        crop->ShowCropDialog();
    }
    FPreviewFilled = false;
    if (Document()) SetDocument(Document());
}

// The reverse of ShowHexColor: "FF0A80" is read as 0xFF0A80, red and blue change places while
// green stays, and the result is 0x800AFF. Text that is no number or not six digits long is
// ignored.
void TfrBitmapShape::sColorPanel1hex25Change()
{
    bool ok = false;
    const uint32_t rgb = sColorPanel1hex25->text().toUInt(&ok, 16);
    if (!ok || sColorPanel1hex25->text().size() != 6) return;
    const TColor c = TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    // Leaving the field also ends editing, so an unchanged colour must not open a change.
    if (c == sColorPanel1->Color()) return;
    sColorPanel1->SetColor(c);
    ApplyTransparency();
}

void TfrBitmapShape::sTrackBar1Change()
{
    // The field is empty until ShowHexColor first fills it; slider moves before that are ignored.
    if (sColorPanel1hex25->text().isEmpty()) return;
    stol->setText(ToleranceText(sTrackBar1->value()));
    ApplyTransparency();
}

// Writes colour, tolerance and tick together to the first shape's transparency effect, whichever
// control was used. The effect is created when missing, even if the box is not ticked; unticking
// only disables it, so colour and tolerance are kept.
void TfrBitmapShape::ApplyTransparency()
{
    if (FIsUpdating) return;
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!first) return;
    const TShapeChangeScope change(*this);
    const int32_t index = TransparencyEffectIndex(*first);
    auto* effect = index < first->EffectCount()
                       ? dynamic_cast<TdtpTransparentEffect*>(first->Effects(index))
                       : nullptr;
    if (!effect) {
        effect = dynamic_cast<TdtpTransparentEffect*>(
            first->EffectInsertClass(index, TdtpTransparentEffect::StaticClass(), true));
        if (!effect) return;
    }
    effect->SetTransColor(sColorPanel1->Color());
    effect->SetTolerance(sTrackBar1->value());
    effect->SetEnabled(sTrans1->isChecked());
    effect->Refresh();
}

// The dialog works on a copy of the picture, and only its operation list comes back; the shape's
// bitmap is not replaced here.
void TfrBitmapShape::sBitBtn2Click()
{
    if (FIsUpdating) return;
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!first) return;
    const TBitmap32 picture = PictureCopy(*first);
    if (picture.Empty()) return;
    // "Color Adjust" is ticked while the dialog is open; a cancel puts it back as it was.
    const bool ticked = sEfect1->isChecked();
    // setChecked does not emit clicked, so ticking the box does not apply anything yet.
    sEfect1->setChecked(true);
    TColorAdjustDlg dialog(picture, FColorLog, this);
    const bool ok = ExecColorAdjust ? ExecColorAdjust(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) sEfect1->setChecked(ticked);
    // As the dialog may have outlasted the selection, the list is dropped when another shape is
    // now first.
    if (!ok || GetShape(0) != first) return;
    // The list must be stored first, since ImageEnView1FinishWork passes on FColorLog and the
    // ticked state.
    FColorLog = dialog.List();
    ImageEnView1FinishWork();
}

void TfrBitmapShape::ImageEnView1FinishWork()
{
    if (FIsUpdating) return;
    // Encloses the scope that ApplyColorAdjust opens itself, so change scopes nest on this path.
    const TShapeChangeScope change(*this);
    ApplyColorAdjust();
}

// Reached from the check box directly and from the dialog through ImageEnView1FinishWork.
// Unticking disables the effect but leaves its list in place, so ticking again brings the same
// adjustment back.
void TfrBitmapShape::ApplyColorAdjust()
{
    if (FIsUpdating) return;
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!first) return;
    const TShapeChangeScope change(*this);
    TdtpImageEnEffect* adjust = ColorAdjustEffect(*first);
    if (!adjust) {
        // Inserted at 0, it moves a transparency effect already there to 1, which is where
        // TransparencyEffectIndex looks from then on.
        adjust = dynamic_cast<TdtpImageEnEffect*>(
            first->EffectInsertClass(0, TdtpImageEnEffect::StaticClass(), true));
        if (!adjust) return;
    }
    adjust->SetImageEnEffect(FColorLog);
    adjust->SetEnabled(sEfect1->isChecked());
    adjust->Refresh();
}

void TfrBitmapShape::tbtn_1Click(QToolButton* Sender)
{
    if (FIsUpdating) return;
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    TdtpDocument* doc = Document();
    if (!first || !doc) return;
    const QToolButton* buttons[] = {tbtn_1, tbtn_2, tbtn_3, tbtn_4, tbtn_5};
    // Stays the tool when Sender is none of the five buttons.
    TRetouchTool tool = rtRedEye;
    for (size_t i = 0; i < std::size(buttons); ++i)
        if (buttons[i] == Sender) tool = kToolOfButton[i];
    bool changed = false;
    {
        // The retouched picture comes back as one step.
        const TShapeChangeScope change(*this);
        changed = RetouchImageShape(*first, tool, window(), RetouchServices);
    }
    // An unchanged picture needs no new preview, so the frame is left as it is.
    if (!changed) return;
    FPreviewFilled = false;
    SetDocument(doc);
}

// Takes the bitmap out of the picture resource but keeps the shape; a snap bitmap shows its
// placeholder again.
void TfrBitmapShape::btnClearClick()
{
    if (FIsUpdating) return;
    ChangeShapes<TdtpBitmapShape>([](TdtpBitmapShape& s) {
        if (s.Image()) s.Image()->SetBitmap(nullptr);
        if (auto* snap = dynamic_cast<TdtpSnapBitmap*>(&s)) snap->SetPlaceholderVisible(true);
    });
}

// Saves the bitmap as PictureCopy reads it; crop, flip and effects are not applied here. An empty
// file name means the user cancelled.
void TfrBitmapShape::btnSaveClick()
{
    if (FIsUpdating) return;
    auto* first = dynamic_cast<TdtpBitmapShape*>(GetShape(0));
    if (!first) return;
    const QString file = SaveFileName
                             ? SaveFileName()
                             : QFileDialog::getSaveFileName(
                                   this, QString(), QString(),
                                   RasterFilterToQt(GetRasterSaveFilter()), nullptr,
                                   QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    const TBitmap32 picture = PictureCopy(*first);
    if (picture.Empty()) return;
    // A name without an extension gets one: "photo" becomes "photo.hck", while "photo.png" is
    // kept.
    SaveBitmapToFile(QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".hck") : file,
                     &picture);
}

} // namespace plakora
