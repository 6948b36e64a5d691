/*
 * Runs the modal crop dialog and hands the chosen area back through the request. InstallCropDialog
 * registers a runner that builds a form, gives it the request, shows the picture and, after OK,
 * stores the result of GetCropBox. The form and the view must work with the same scale, so FScale
 * and SetMargin are set together after AssignBitmap. The view's OnPaintBand leads to PaintMask,
 * which fades what the request's mask effect takes away.
 */
#include "engine/view/frmCropBitmap.h"

#include "engine/effects/dtpMaskEffect.h"
#include "engine/model/dtpShellServices.h"
#include "engine/shapes/dtpCropBand.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/view/dtpCropImageView.h"
#include "platform/gfx/Blend.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace plakora {

TfrmCropBitmap::TfrmCropBitmap(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmCropBitmap"));
    setWindowTitle(QStringLiteral("Select Crop Area"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(664, 477);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ivBitmap = new TdtpCropImageView(this);
    // The stretch gives the view the height that the button panel leaves: 477 - 72 = 405 pixels.
    layout->addWidget(ivBitmap, 1);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFixedHeight(72);
    layout->addWidget(pnlButtons);
    btnOK = new QPushButton(QStringLiteral("OK"), pnlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // The panel has no layout, so its buttons are placed by hand.
    btnOK->setGeometry(272, 16, 121, 41);
    btnOK->setDefault(true);
    // accept makes exec return Accepted, the one result for which the runner stores a crop box.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    lbWarning = new QLabel(ShellLangConstant(QStringLiteral("strCropTooSmall"),
                                             QStringLiteral("You cannot reduce the size any furter "
                                                            "because it wouldn't have enough "
                                                            "resolution")),
                           pnlButtons);
    lbWarning->setObjectName(QStringLiteral("lbWarning"));
    lbWarning->hide();
    srepimage1 = new QPushButton(
        ShellLangConstant(QStringLiteral("strReplaceImage"), QStringLiteral("Replace Image")),
        pnlButtons);
    srepimage1->setObjectName(QStringLiteral("srepimage1"));
    srepimage1->setGeometry(24, 16, 121, 41);
    srepimage1->hide();
    connect(srepimage1, &QPushButton::clicked, this, [this] { srepimage1Click(); });

    // The call goes through the virtual method, so a derived form can replace the preview.
    ivBitmap->OnPaintBand = [this](QImage& buffer, const QRect& band) { PaintMask(buffer, band); };
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmCropBitmap::AssignBitmap(const TBitmap32& ABitmap, const TRect& CropRect)
{
    // The view knows its final size only once laid out.
    layout()->activate();
    ivBitmap->SetPicture(ABitmap, CropRect);
}

TRect TfrmCropBitmap::GetCropBox() const
{
    // FScale serves as the margin here and must equal the value given to the view's SetMargin.
    return CropBoxFromBand(ivBitmap->Band(), ivBitmap->PictureWidth(), ivBitmap->PictureHeight(),
                           FScale);
}

void TfrmCropBitmap::srepimage1Click()
{
    if (!FRequest || !FRequest->ReplaceImage) return;
    // The callback gets the request itself. When it returns false, the picture, band and scale
    // shown stay as they are.
    if (!FRequest->ReplaceImage(*FRequest)) return;
    AssignBitmap(FRequest->Picture, FRequest->CropRect);
    // The new picture may come with another scale, so the form and the view both take it over.
    FScale = FRequest->Scale;
    ivBitmap->SetMargin(FScale);
}

void TfrmCropBitmap::PaintMask(QImage& Buffer, const QRect& Band)
{
    auto* mask = FRequest ? dynamic_cast<TdtpMaskEffect*>(FRequest->Mask) : nullptr;
    const QRect band = Band.intersected(Buffer.rect());
    // The rows below are read as 32-bit pixels, which needs this format. An effect of another kind
    // leaves mask null, and the buffer stays unchanged.
    if (!mask || band.isEmpty() || Buffer.format() != QImage::Format_ARGB32) return;
    // The masks paint into a map of the band's size; what they take away shows faded (half
    // white), what they keep almost unchanged.
    TByteMap map(band.width(), band.height());
    // 255 means kept, so places the mask does not paint stay almost as they were.
    map.Clear(255);
    mask->PaintMasks(map, TRect{0, 0, band.width(), band.height()});
    for (int y = 0; y < band.height(); ++y) {
        // The map starts at the corner of the clipped band, so its row y belongs to buffer row
        // band.top() + y.
        auto* row = reinterpret_cast<uint32_t*>(Buffer.scanLine(band.top() + y)) + band.left();
        const uint8_t* m = map.ScanLine(y);
        for (int x = 0; x < band.width(); ++x) {
            // The weight of the picture against white: 255 gives 254, 128 gives 63 + 127 = 190,
            // and 0 gives 127.
            const uint32_t a = uint32_t(m[x]) * 127 / 255 + 127;
            row[x] = CombineReg(row[x], 0xFFFFFFFFu, a) | 0xFF000000u; // towards white, opaque
        }
    }
}

void InstallCropDialog()
{
    SetCropDialogRunner([](TCropDialogRequest& Request) {
        // Each run builds its own form. It keeps a plain pointer to Request, which stays valid
        // because exec returns only after the dialog has closed.
        TfrmCropBitmap form;
        form.btnOK->setText(ShellLangConstant(QStringLiteral("dlgok"), QStringLiteral("OK")));
        form.setWindowTitle(
            ShellLangConstant(QStringLiteral("strselcrop"), QStringLiteral("Select Crop Area")));
        form.SetRequest(&Request);
        form.AssignBitmap(Request.Picture, Request.CropRect);
        form.FScale = Request.Scale;
        form.ivBitmap->SetMargin(Request.Scale);
        // Any other way of closing returns false before CropBox is written.
        if (form.exec() != QDialog::Accepted) return false;
        Request.CropBox = form.GetCropBox();
        return true;
    });
}

} // namespace plakora
