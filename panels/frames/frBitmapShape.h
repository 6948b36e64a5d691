// The image frame, on top of the common shape frame: a preview of the picture on a chessboard,
// loading another picture in its place, flip, mirror and aspect, quarter turns and the crop
// dialog of crop images, a transparent colour with its tolerance, a colour adjustment kept as
// an operation list on the shape, and the photo-retouch tools. Each edit is one undo step. The
// binding of a picture to the contact's logo is the contact panel's and stays disabled here.
#pragma once

#include "panels/frShape.h"
#include "panels/retouch/RetouchImageShape.h"

#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace plakora {

class TdtpBitmapShape;
class TFrameColorButton;
class TColorAdjustDlg;

// The text beside the tolerance bar: above 250 "100%", above 0 the position as a share of 250
// in whole percent, else "0%".
QString ToleranceText(int32_t Position);
// Where a shape's transparency effect belongs: 1 behind a colour-adjust effect at 0, else 0.
int32_t TransparencyEffectIndex(const TdtpBitmapShape& Shape);

class TfrBitmapShape : public TfrShape
{
public:
    explicit TfrBitmapShape(QWidget* Parent = nullptr);
    ~TfrBitmapShape() override;

    void UpdateControls() override;

    // Handlers.
    void btnChangeClick();
    // Binds the focused shape to the contact's logo (and loads it) or unbinds it.
    void datatableClick();
    void chbFlippedClick();
    void chbMirroredClick();
    void chbPreserveAspectClick();
    void srotate1Click();
    void stnij1Click();
    void sTrans1Click() { ApplyTransparency(); }
    void sColorPanel1Change() { ApplyTransparency(); }
    void sColorPanel1hex25Change();
    void sTrackBar1Change();
    void sBitBtn2Click();
    void sEfect1Click() { ApplyColorAdjust(); }
    void ImageEnView1FinishWork();
    void tbtn_1Click(QToolButton* Sender);
    void btnClearClick();
    void btnSaveClick();

    // The operation list the colour adjustment holds now (the shape's, or what the dialog
    // just gave).
    const QString& ColorAdjustLog() const { return FColorLog; }

    // Run the colour-adjust dialog; unset, it is shown modally. Answers whether it closed with
    // OK.
    std::function<bool(TColorAdjustDlg& Dialog)> ExecColorAdjust;
    // What the retouch dialog is given (how it is shown, where a retouched external picture
    // is saved, ...).
    TRetouchServices RetouchServices;
    // The file the hidden Save button writes; unset, a file dialog asks.
    std::function<QString()> SaveFileName;

    QCheckBox* datatable = nullptr;
    QGroupBox* sGroupBox2 = nullptr;
    QLabel* ImageEnView2 = nullptr;
    QToolButton* sBitBtn1 = nullptr;
    QPushButton* stnij1 = nullptr;
    QPushButton* srotate1 = nullptr;
    QCheckBox* chbFlipped = nullptr;
    QCheckBox* chbMirrored = nullptr;
    QCheckBox* chbPreserveAspect = nullptr;
    QGroupBox* sGroupBox8 = nullptr;
    QToolButton* tbtn_1 = nullptr;
    QToolButton* tbtn_2 = nullptr;
    QToolButton* tbtn_3 = nullptr;
    QToolButton* tbtn_4 = nullptr;
    QToolButton* tbtn_5 = nullptr;
    QCheckBox* sEfect1 = nullptr;
    QToolButton* sBitBtn2 = nullptr;
    QCheckBox* sTrans1 = nullptr;
    TFrameColorButton* sColorPanel1 = nullptr;
    QLineEdit* sColorPanel1hex25 = nullptr;
    QLabel* sLabel1 = nullptr;
    QSlider* sTrackBar1 = nullptr;
    QLabel* stol = nullptr;
    // Kept hidden and disabled.
    QLabel* Label7 = nullptr;
    QPushButton* btnchange = nullptr;
    QPushButton* btnWorkshop = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnSave = nullptr;

private:
    void ApplyColorAdjust();
    void ApplyTransparency();
    void UpdatePreview(TdtpBitmapShape& Shape);
    void ShowHexColor();

    QString FColorLog;
    // The picture file the preview shows.
    QString FPreviewFile;
    bool FPreviewFilled = false;
};

} // namespace plakora
