// The image frame's colour adjustment: pages for contrast and brightness, HSV, HSL, RGB,
// equalize and gamma, previewed on a reduced copy of the picture, and the operation-list lines
// they stand for (the list the shape's ImageEn effect replays when it renders). The values and
// the lines are plain data; the dialog only edits them.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTabWidget;

namespace plakora {

struct TColorAdjustValues
{
    int32_t Contrast = 0;   // -100..100
    int32_t Brightness = 0; // -255..255
    int32_t HsvHue = 0, HsvSat = 0, HsvVal = 0; // -180..180, -100..100
    int32_t HslHue = 0, HslSat = 0, HslLum = 0;
    int32_t Red = 0, Green = 0, Blue = 0; // -255..255
    bool Equalize = false;
    bool AutoLevels = false;
    double Gamma = 1.0; // 0.1..5
    bool GammaRed = true, GammaGreen = true, GammaBlue = true;
};

// The lines of the pages that change something, one per operation, in page order.
QStringList ColorAdjustLines(const TColorAdjustValues& Values);
// Prior (a list as the effect holds it) with Values' lines added: the earlier operations
// first, then the new ones, then the closing line the replay never runs. Empty when there is
// no operation at all.
QString ColorAdjustList(const QString& Prior, const TColorAdjustValues& Values);
// The operations of a list (every line but the last, which the replay never runs).
QStringList ColorAdjustOperations(const QString& List);

// The preview's copy of a picture: at most this many pixels on its longer side.
inline constexpr int32_t ColorAdjustPreviewSide = 300;

class TColorAdjustDlg : public QDialog
{
public:
    // Picture: the shape's picture; Prior: the list its effect holds now.
    TColorAdjustDlg(const TBitmap32& Picture, const QString& Prior, QWidget* Parent = nullptr);

    const TColorAdjustValues& Values() const { return FValues; }
    void SetValues(const TColorAdjustValues& Values);
    // The list the effect gets on OK.
    QString List() const { return ColorAdjustList(FPrior, FValues); }
    // The reduced copy and what the list makes of it.
    const TBitmap32& Reduced() const { return FReduced; }
    const TBitmap32& PreviewBitmap() const { return FPreview; }

    QTabWidget* pcPages = nullptr;
    QLabel* imgPreview = nullptr;
    QSpinBox* edContrast = nullptr;
    QSpinBox* edBrightness = nullptr;
    QSpinBox* edHsvHue = nullptr;
    QSpinBox* edHsvSat = nullptr;
    QSpinBox* edHsvVal = nullptr;
    QSpinBox* edHslHue = nullptr;
    QSpinBox* edHslSat = nullptr;
    QSpinBox* edHslLum = nullptr;
    QSpinBox* edRed = nullptr;
    QSpinBox* edGreen = nullptr;
    QSpinBox* edBlue = nullptr;
    QCheckBox* chkEqualize = nullptr;
    QCheckBox* chkAutoLevels = nullptr;
    QDoubleSpinBox* edGamma = nullptr;
    QCheckBox* chkGammaRed = nullptr;
    QCheckBox* chkGammaGreen = nullptr;
    QCheckBox* chkGammaBlue = nullptr;

private:
    void ReadControls();
    void UpdatePreview();

    QString FPrior;
    TColorAdjustValues FValues;
    TBitmap32 FReduced;
    TBitmap32 FPreview;
    bool FLoading = false;
};

} // namespace plakora
