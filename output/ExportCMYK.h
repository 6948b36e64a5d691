// The "Export CMYK" dialog: the card's current page (mode 1) or the print preview's current
// sheet (mode 2) written as a CMYK JPEG or TIFF through the RGB and CMYK profiles, rendering
// intent and black-point compensation the user picks, at 300 or 600 dpi, with the JPEG quality
// and the CMYK profile embedded when asked. The conversion runs in this program (CmykExport.h);
// no converter program is started and no temporary file is written. The form also fills the
// program's profile lists (FillCombo, SelectedFile) for the proofing settings and the colour
// dialog; the profiles are read once per run and shared.
#pragma once

#include "output/CmykExport.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace plakora {

class TdtpPage;

// The proofing settings of the main window, as the dialog takes them over when it shows.
struct TCmykProofChoice
{
    QString RgbProfile;
    QString CmykProfile;
    int32_t Intent = 0;
    bool BlackPointCompensation = false;
};

class TExportCMYK : public QDialog
{
public:
    explicit TExportCMYK(QWidget* Parent = nullptr);
    ~TExportCMYK() override;

    // ---- the profile lists -------------------------------------------------------------------
    // Replaces Combo's items with the installed profiles of Combo's colour space whose device
    // class is in Signatures (bits: 1 input, 2 display, 4 colour space, 8 output, 16 abstract):
    // combos named "srgbprofil" or "srgbprofilnew" get RGB profiles, "scmykprofil" or
    // "scmykprofilnew" CMYK profiles, any other combo none. Each item shows the profile's
    // description (whole, whatever it holds) and keeps its path as the item's data.
    static void FillCombo(QComboBox& Combo, uint32_t Signatures);
    // The path of Combo's chosen profile; empty when none is chosen.
    static QString SelectedFile(const QComboBox& Combo);
    // Chooses the item of Path; false (and the choice kept) when Combo has none.
    static bool SelectFile(QComboBox& Combo, const QString& Path);
    // The first choice of a freshly filled list: the first sRGB profile (the colours of a
    // rendered page are sRGB) when the list has one, else the first item.
    static void SelectFirstProfile(QComboBox& Combo);

    // ---- where the page comes from -----------------------------------------------------------
    // 1: the main window's current page, 2: the print preview's current sheet, 0: none (set
    // again when the dialog closes).
    void SetSource(int32_t Mode, TdtpPage* Page);
    int32_t ExportSource() const { return FMode; }
    TdtpPage* SourcePage() const { return FPage; }

    // ---- what the dialog reads of the program --------------------------------------------------
    // The main window's proofing settings while its CMYK tab is shown, else nothing.
    std::function<std::optional<TCmykProofChoice>()> ProofingChoice;
    // The folder the file dialog starts in.
    std::function<QString()> DocumentsDir;
    // The file to write (tests replace the file dialog): Filter and the default suffix.
    std::function<QString(const QString& Folder, const QString& Filter, const QString& Suffix)>
        ChooseFile;
    // Errors of a save, after the dialog's state came back.
    std::function<void(const QString& Message)> ReportError;
    // A translated text of the program by name (null: the English one): the save button names
    // the type it writes in the user's language.
    std::function<QString(const QString& Name)> TranslateConstant;

    // ---- steps the controls run (public for tests) ----
    void FormShow();
    // "Save as JPEG (CMYK)": the file dialog, then the render, conversion and writing.
    void sButton1Click();
    TCmykExportSettings Settings() const;
    // Save needs both profiles.
    bool CanSave() const;
    // The file the last save wrote, empty when it wrote none.
    const QString& LastFile() const { return FLastFile; }

    // ---- controls (names as the form's own) ----
    QRadioButton* sRadioGroup1Jpeg = nullptr;
    QRadioButton* sRadioGroup1Tiff = nullptr;
    QComboBox* srgbprofil = nullptr;
    QComboBox* scmykprofil = nullptr;
    QComboBox* sintent = nullptr;
    QCheckBox* sblackpoint = nullptr;
    QSlider* sTrackBar1 = nullptr;
    QLabel* squal = nullptr;
    QComboBox* sComboBox1 = nullptr;
    QCheckBox* semprof = nullptr;
    QProgressBar* progsave = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void UpdateSaveEnabled();
    // The save button's caption and hint for the chosen type, in the user's language.
    void UpdateSaveCaption();
    QString Text(const char* Name, const char* English) const;
    void Report(const QString& Message);

    QWidget* FJpegOptions = nullptr; // "Jpeg Options": the quality track bar and its label
    int32_t FMode = 0;
    TdtpPage* FPage = nullptr;
    bool FListsFilled = false;
    QString FLastFile;
};

} // namespace plakora
