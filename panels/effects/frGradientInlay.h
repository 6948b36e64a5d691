// The inlay of the gradient fill: the channel it replaces, two colours with their alpha, one
// of the preset palettes or custom colour and opacity stops edited in the gradient builder,
// the direction and the fill method; gradient files are applied from the thumbnails of the
// gradient folders and the edited gradient is saved as one, with its picture.
//
// Each change is one undo step: the effect's gradient setters record nothing of their own,
// so the inlay records the whole effect as it was before the change and as it is after.
#pragma once

#include "frInlay.h"

#include <QStringList>

#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace plakora {

class TdtpGradientEffect;
class TEffectColorButton;
class Tstats;

// What the gradient inlay needs of the program besides the editor's services. The editor's
// host offers it by deriving from this too; without it the inlay shows no thumbnails and
// saves nothing.
class TfrGradientHost
{
public:
    virtual ~TfrGradientHost() = default;
    // The folders whose gradient files the thumbnails show, the program's own first.
    virtual QStringList GradientDirs() const = 0;
    // The folder new gradient files go to; the inlay makes it when it is missing.
    virtual QString GradientSaveDir() const = 0;
    // The save dialog starting in Dir (with the question before replacing a file): the chosen
    // file, or empty when cancelled.
    virtual QString GradientSaveFileName(const QString& Dir) = 0;
    // The busy indicator of file writers; null for none.
    virtual Tstats* GradientProgress() = 0;
    // The caption of a menu item of the main window ("Save1", "Edit1"); empty for none.
    virtual QString GradientMenuCaption(const QString& Name) const = 0;
};

class TfrGradientInlay : public TfrInlay
{
public:
    explicit TfrGradientInlay(QWidget* Parent = nullptr);
    ~TfrGradientInlay() override;
    void UpdateControls() override;

    void ReplaceClick(int32_t Mode);
    void rbUseColorsClick();
    void rbUsePresetClick();
    void rbCustom1Click();
    void cpbColor12Change();
    void cpbColor21Change();
    void trbAlpha1Change();
    void trbAlpha2Change();
    void cbbPresetChange();
    void cbbDirectionChange();
    void cbbFillMethodChange();
    void cbbSourceChange();
    // "Modify": the gradient builder on the effect's stops.
    void sBitBtn1Click();
    // "Save": the save dialog, then SaveGradient.
    void sBitBtn2Click();
    void ImageEnMGrad2ImageSelect(QListWidgetItem* Item);
    // Gives the effect the gradient of a file; one that does not read is reported and changes
    // nothing.
    void ApplyGradientFile(const QString& FileName);
    // Writes the effect's gradient as a gradient file with its picture, undo recording of the
    // document off meanwhile and the progress form busy; a failure is reported. True when
    // written.
    bool SaveGradient(const QString& FileName);

    QRadioButton* rbRed = nullptr;
    QRadioButton* rbGreen = nullptr;
    QRadioButton* rbBlue = nullptr;
    QRadioButton* rbAlpha = nullptr;
    QRadioButton* rbAny = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QRadioButton* rbUseColors = nullptr;
    TEffectColorButton* cpbColor1 = nullptr;
    TEffectColorButton* cpbColor2 = nullptr;
    QSlider* trbAlpha1 = nullptr;
    QSlider* trbAlpha2 = nullptr;
    QRadioButton* rbUsePreset = nullptr;
    QComboBox* cbbPreset = nullptr;
    QRadioButton* rbCustom1 = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QComboBox* cbbDirection = nullptr;
    QComboBox* cbbFillMethod = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QListWidget* ImageEnMGrad2 = nullptr;
    QComboBox* cbbSource = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TdtpGradientEffect* Gradient() const;
    TfrGradientHost* GradientHost() const;
    QStringList GradientDirs() const;
    void FillThumbnails();
    // Runs Change on the effect as one undo step (see TfrInlay::EditAsOneStep).
    void Edit(const std::function<void(TdtpGradientEffect&)>& Change);
    // The builder on the effect's stops, its result taken on "OK", the palette built anew;
    // false (and nothing more may be touched) when the inlay or its effect went meanwhile.
    bool RunBuilder(TdtpGradientEffect& Effect);
    // An alpha bar's change: unrecorded while the bar is held, one step when it is released.
    void AlphaChange(QSlider* Bar, bool First);
    void AlphaPressed();
    void AlphaReleased();

    QButtonGroup* FReplaceGroup = nullptr;
    QButtonGroup* FPaletteGroup = nullptr;
    bool FAlphaHeld = false;
    TEffectImage FAlphaBefore;
};

} // namespace plakora
