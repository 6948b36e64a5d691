// The crop dialog "Select Crop Area": the picture in our image view with the crop band, an OK
// button and the "Replace Image" button (created hidden). InstallCropDialog makes the crop
// image open it. The dialog only edits a copy of the picture; the shape applies the result on
// OK. Inside the band it previews the shape's masks (PaintMask).
#pragma once

#include "GfxTypes.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

namespace plakora {

class TBitmap32;
class TdtpCropImageView;
struct TCropDialogRequest;

class TfrmCropBitmap : public QDialog
{
public:
    explicit TfrmCropBitmap(QWidget* AOwner = nullptr);

    // Shows a copy of the picture with the band at CropRect.
    void AssignBitmap(const TBitmap32& ABitmap, const TRect& CropRect);
    // The band rounded and kept to the picture plus the margin.
    TRect GetCropBox() const;
    TRect CropBox() const { return GetCropBox(); }
    int32_t FScale = 0;

    // The request whose ReplaceImage the "Replace Image" button runs (not owned).
    void SetRequest(TCropDialogRequest* Request) { FRequest = Request; }
    void srepimage1Click();

    QWidget* pnlButtons = nullptr;
    QPushButton* btnOK = nullptr;
    QLabel* lbWarning = nullptr;
    QPushButton* srepimage1 = nullptr;
    TdtpCropImageView* ivBitmap = nullptr;

protected:
    // The mask preview: the shape's mask effect (the request's Mask) paints over the band's
    // inside in the view's buffer. Nothing without a mask effect.
    virtual void PaintMask(QImage& Buffer, const QRect& Band);

private:
    TCropDialogRequest* FRequest = nullptr;
};

// Makes crop images open this dialog (SetCropDialogRunner).
void InstallCropDialog();

} // namespace plakora
