// The program's colour dialog: TsColorDialogEx is what a colour button runs; its modal form
// shows one colour at a time in a 17 x 17 palette loaded from a palette file, an HSV box,
// hue/saturation/brightness, red/green/blue, hex and CMYK edits (the inks through the ICC
// profiles of the program's CMYK proofing settings), an eyedropper and a swatch. Each edit
// group writes the colour only while the colour is not being shown (ColorUpdating) and is
// left alone while it is being typed in (its Editing flag).
#pragma once

#include "platform/gfx/Color32.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace plakora {

class TColorCellPanel;
class THSVBoxEx;

// The CMYK proofing settings the dialog converts with, read each time a colour is shown.
struct TColorCmykSettings
{
    QString RgbProfile;
    QString CmykProfile;
    int32_t Intent = 0;
    bool BlackPointCompensation = false;
};
using TColorCmykSource = std::function<TColorCmykSettings()>;
// The program hands its settings in; without a source the CMYK edits stay empty and disabled.
// Answers the previous source.
TColorCmykSource SetColorCmykSource(TColorCmykSource Source);

// State shared by every colour dialog of the run, never saved.
struct TColorDialogState
{
    QString LastPaletteName;
    bool ColorUpdating = false;
    bool EditingHsb = false;
    bool EditingRgb = false;
    bool EditingDecimal = false;
    bool EditingHex = false;
    bool EditingCmyk = false;
};
TColorDialogState& ColorDialogState();

enum TColorDialogOption : uint32_t
{
    cdFullOpen = 1,
    cdShowHelp = 4,
};

class TsColorDialogEx;
class TsColorDialogFormEx;

// Answers TsColorDialogEx::Execute instead of the form (tests of the callers); an empty
// function removes it. Answers the previous one.
using TColorDialogHook = std::function<bool(QWidget* Parent, TColor Initial, TColor& Chosen)>;
TColorDialogHook SetColorDialogHook(TColorDialogHook Hook);

// Asks the user for a colour starting from Initial through the dialog; true with Chosen set
// when the user pressed OK.
bool ChooseColorEx(QWidget* Parent, TColor Initial, TColor& Chosen);

class TsColorDialogEx
{
public:
    explicit TsColorDialogEx(QWidget* Owner = nullptr) : FOwner(Owner) {}

    TColor Color = clBlack;
    QStringList CustomColors;
    const QStringList& MainColors() const { return FMainColors; }
    void SetMainColors(const QStringList& Value) { FMainColors = Value; }
    bool StandardDlg = false;
    uint32_t Options = cdFullOpen;
    int32_t HelpContext = 0;
    std::function<void()> OnShow;
    std::function<void()> OnClose;
    // The Help button (shown with cdShowHelp) asks for the topic HelpContext through it.
    std::function<void(int32_t HelpContext)> OnHelp;

    // Runs the dialog; true when the user pressed OK, Color then holds the choice.
    bool Execute();
    // The steps around the modal loop, for callers that drive the form themselves: Prepare
    // fills a new form, Finish takes its result back (true for OK).
    void Prepare(TsColorDialogFormEx& Form);
    bool Finish(TsColorDialogFormEx& Form);
    void DoShow();
    void DoClose();
    QWidget* Owner() const { return FOwner; }

private:
    QWidget* FOwner;
    QStringList FMainColors;
};

class TsColorDialogFormEx : public QDialog
{
public:
    explicit TsColorDialogFormEx(TsColorDialogEx* Owner, QWidget* Parent = nullptr);

    TsColorDialogEx* Owner;

    void SetCurrentColor(TColor Color);
    void SetColorFromEdit(TColor Color, bool& Flag);
    void ExitPanels();
    void InitLngCaptions();
    // The colour of hue H and saturation S (0..1) at full brightness, shown in the edits and
    // the swatch (the B edit is not written).
    void SetInternalColor(int32_t H, double S);
    // The swatch's colour: the dialog's current colour.
    TColor CurrentColor() const { return FCurrent; }
    // The eyedropper is left off where the screen cannot be read; the reason is its tool tip.
    void SetPickerAvailable(bool Available, const QString& Reason);

    void FormCreate();
    void FormShow();
    void scpalChange();
    void sSpeedButton1Click();

    QComboBox* scpal = nullptr;
    TColorCellPanel* MainPal = nullptr;
    TColorCellPanel* AddPal = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    THSVBoxEx* ColorPanel = nullptr;
    QToolButton* sSpeedButton1 = nullptr;
    QWidget* SelectedPanel = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* sBitBtn5 = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QPushButton* sBitBtn4 = nullptr;
    QSpinBox* sEditDecimal = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QSpinBox* sHEdit = nullptr;
    QSpinBox* sSEdit = nullptr;
    QSpinBox* sVEdit = nullptr;
    QSpinBox* sREdit = nullptr;
    QSpinBox* sGEdit = nullptr;
    QSpinBox* sBEdit = nullptr;
    QLineEdit* sEditHex = nullptr;
    QSpinBox* sCEdit = nullptr;
    QSpinBox* sMEdit = nullptr;
    QSpinBox* sYEdit = nullptr;
    QSpinBox* sKEdit = nullptr;
    QList<QLabel*> CmykLabels;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MainPalChange(TColorCellPanel* Sender);
    void ColorPanelChange();
    void sHEditChange();
    void sREditChange();
    void sEditDecimalChange();
    void sEditHexChange();
    void sCEditChange();
    void ShowCmyk(TColor Color);
    void SetSwatch(TColor Color);

    TColor FCurrent = clBlack;
    bool FShown = false;
};

} // namespace plakora
