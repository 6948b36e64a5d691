// The "Export CMYK" dialog (see ExportCMYK.h).
#include "output/ExportCMYK.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "platform/color/IccProfiles.h"
#include "platform/core/Rounding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace plakora {

// ---- the profile lists -------------------------------------------------------------------------

void TExportCMYK::FillCombo(QComboBox& Combo, uint32_t Signatures)
{
    // The combo's object name picks the colour space, so it must be set before this is called.
    const QString name = Combo.objectName();
    uint32_t space = 0;
    if (name == QLatin1String("srgbprofil") || name == QLatin1String("srgbprofilnew"))
        space = IccSpaceRgb;
    else if (name == QLatin1String("scmykprofil") || name == QLatin1String("scmykprofilnew"))
        space = IccSpaceCmyk;
    // Adding the first item to an empty combo selects it and would signal a change. With signals
    // blocked, the caller has to refresh whatever depends on the choice, as FormShow does at its
    // end.
    const QSignalBlocker quiet(Combo);
    Combo.clear();
    // A combo with any other name ends up empty rather than keeping its old items.
    if (space == 0) return;
    for (const TIccProfileInfo& p : InstalledIccProfiles(space, Signatures)) {
        Combo.addItem(p.Description, p.Path);
        // The tooltip shows the path, which tells apart profiles that share a description.
        Combo.setItemData(Combo.count() - 1, p.Path, Qt::ToolTipRole);
    }
}

QString TExportCMYK::SelectedFile(const QComboBox& Combo)
{
    return Combo.currentIndex() < 0 ? QString() : Combo.currentData().toString();
}

bool TExportCMYK::SelectFile(QComboBox& Combo, const QString& Path)
{
    // The path is compared exactly, so it must be spelled as FillCombo stored it. An empty path
    // counts as not found.
    const int i = Path.isEmpty() ? -1 : Combo.findData(Path);
    if (i < 0) return false;
    Combo.setCurrentIndex(i);
    return true;
}

void TExportCMYK::SelectFirstProfile(QComboBox& Combo)
{
    // Only the start of the description counts, in any case: "srgb v4" matches, "My sRGB" does
    // not.
    for (int i = 0; i < Combo.count(); ++i)
        if (Combo.itemText(i).startsWith(QLatin1String("sRGB"), Qt::CaseInsensitive)) {
            Combo.setCurrentIndex(i);
            return;
        }
    // An empty list gets -1, which SelectedFile answers with an empty path and CanSave with false.
    Combo.setCurrentIndex(Combo.count() > 0 ? 0 : -1);
}

// ---- the dialog ----------------------------------------------------------------------------

TExportCMYK::TExportCMYK(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ExportCMYK"));
    setWindowTitle(QStringLiteral("Export CMYK"));
    resize(510, 397);
    auto* root = new QVBoxLayout(this);

    auto* type = new QGroupBox(this);
    type->setObjectName(QStringLiteral("sRadioGroup1"));
    auto* typeLayout = new QHBoxLayout(type);
    sRadioGroup1Jpeg = new QRadioButton(QStringLiteral("JPEG"), type);
    sRadioGroup1Jpeg->setObjectName(QStringLiteral("sRadioGroup1Jpeg"));
    sRadioGroup1Tiff = new QRadioButton(QStringLiteral("TIFF"), type);
    sRadioGroup1Tiff->setObjectName(QStringLiteral("sRadioGroup1Tiff"));
    // Set before the signals are connected, so no handler runs; the save button's first caption
    // below is written to match JPEG.
    sRadioGroup1Jpeg->setChecked(true);
    typeLayout->addWidget(sRadioGroup1Jpeg);
    typeLayout->addWidget(sRadioGroup1Tiff);
    root->addWidget(type);

    // Every caption is named, as the language files know it.
    const auto named = [](QLabel* Label, const char* Name) {
        Label->setObjectName(QLatin1String(Name));
        return Label;
    };
    auto* spaces = new QGroupBox(QStringLiteral("Color Spaces"), this);
    spaces->setObjectName(QStringLiteral("sGroupBoxSpaces"));
    auto* spacesLayout = new QFormLayout(spaces);
    srgbprofil = new QComboBox(spaces);
    srgbprofil->setObjectName(QStringLiteral("srgbprofil"));
    scmykprofil = new QComboBox(spaces);
    scmykprofil->setObjectName(QStringLiteral("scmykprofil"));
    for (QComboBox* c : {srgbprofil, scmykprofil}) {
        // Sizes the combos by a fixed minimum of characters, so that a long profile description
        // does not widen the dialog.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(24);
    }
    spacesLayout->addRow(named(new QLabel(QStringLiteral("from RGB:"), spaces), "lbFromRgb"),
                         srgbprofil);
    spacesLayout->addRow(named(new QLabel(QStringLiteral("to CMYK:"), spaces), "lbToCmyk"),
                         scmykprofil);
    root->addWidget(spaces);

    auto* options = new QGroupBox(QStringLiteral("Conversion Options"), this);
    options->setObjectName(QStringLiteral("sGroupBoxOptions"));
    auto* optionsLayout = new QFormLayout(options);
    sintent = new QComboBox(options);
    sintent->setObjectName(QStringLiteral("sintent"));
    // The position of an item is the intent's number in the settings, 0 to 3, so the order must
    // not change. A translation may replace the texts only.
    sintent->addItems({QStringLiteral("Perceptual"), QStringLiteral("Relative colorimetric"),
                       QStringLiteral("Saturation"), QStringLiteral("Absolute colorimetric")});
    sintent->setCurrentIndex(0);
    sintent->setProperty("lngItems", true);
    optionsLayout->addRow(named(new QLabel(QStringLiteral("Intent:"), options), "lbIntent"),
                          sintent);
    sblackpoint = new QCheckBox(QStringLiteral("Use Black Point Compensation"), options);
    sblackpoint->setObjectName(QStringLiteral("sblackpoint"));
    optionsLayout->addRow(sblackpoint);
    root->addWidget(options);

    auto* jpeg = new QGroupBox(QStringLiteral("Jpeg Options"), this);
    FJpegOptions = jpeg;
    jpeg->setObjectName(QStringLiteral("sGroupBoxJpeg"));
    auto* jpegLayout = new QHBoxLayout(jpeg);
    jpegLayout->addWidget(named(new QLabel(QStringLiteral("Quality:"), jpeg), "lbQuality"));
    sTrackBar1 = new QSlider(Qt::Horizontal, jpeg);
    sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
    sTrackBar1->setRange(0, 100);
    sTrackBar1->setTickInterval(10);
    sTrackBar1->setTickPosition(QSlider::TicksBelow);
    sTrackBar1->setValue(100);
    jpegLayout->addWidget(sTrackBar1, 1);
    squal = new QLabel(QStringLiteral("100%"), jpeg);
    squal->setObjectName(QStringLiteral("squal"));
    squal->setMinimumWidth(40);
    jpegLayout->addWidget(squal);
    root->addWidget(jpeg);

    auto* more = new QHBoxLayout();
    more->addWidget(named(new QLabel(QStringLiteral("DPI:"), this), "lbDpi"));
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    // Settings reads the position, not the text: the second item means 600 dpi and any other state
    // 300.
    sComboBox1->addItems({QStringLiteral("300"), QStringLiteral("600")});
    sComboBox1->setCurrentIndex(0);
    more->addWidget(sComboBox1);
    more->addSpacing(16);
    semprof = new QCheckBox(QStringLiteral("Include Profile"), this);
    semprof->setObjectName(QStringLiteral("semprof"));
    more->addWidget(semprof);
    more->addStretch(1);
    root->addLayout(more);

    progsave = new QProgressBar(this);
    progsave->setObjectName(QStringLiteral("progsave"));
    // Ten steps, matched by the scaling in the progress callback of sButton1Click.
    progsave->setRange(0, 10);
    progsave->setValue(0);
    progsave->setTextVisible(false);
    progsave->hide();
    root->addWidget(progsave);
    root->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    sButton1 = new QPushButton(QStringLiteral("Save as JPEG (CMYK)"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // Its caption and hint follow the type: the program writes them.
    sButton1->setProperty("lngSkip", true);
    QFont bold = sButton1->font();
    bold.setBold(true);
    sButton1->setFont(bold);
    sButton1->setDefault(true);
    sButton2 = new QPushButton(QStringLiteral("Close"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);
    root->addLayout(buttons);

    // The connections come after the starting values, which is why the label's "100%" is set by
    // hand above.
    connect(sTrackBar1, &QSlider::valueChanged, this,
            [this](int v) { squal->setText(QStringLiteral("%1%").arg(v)); });
    for (QComboBox* c : {srgbprofil, scmykprofil})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateSaveEnabled(); });
    // The button names the type it writes; the quality is a JPEG's only.
    connect(sRadioGroup1Tiff, &QRadioButton::toggled, this, [this](bool Tiff) {
        // The two radio buttons exclude each other, so a change either way toggles the TIFF one
        // and a single connection is enough.
        UpdateSaveCaption();
        FJpegOptions->setEnabled(!Tiff);
    });
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    // Closing a visible dialog goes through reject to done, which also drops the source page.
    connect(sButton2, &QPushButton::clicked, this, [this] { close(); });
    // Both lists are still empty here, so the save button starts disabled with its hint; FormShow
    // fills them.
    UpdateSaveEnabled();
}

TExportCMYK::~TExportCMYK() = default;

void TExportCMYK::SetSource(int32_t Mode, TdtpPage* Page)
{
    // Without a page the mode is forced to 0, so SetSource(2, nullptr) leaves "no source" rather
    // than a mode with no page behind it. The page is only pointed to, not owned, and must live
    // until the dialog closes or another source is set.
    FMode = Page ? Mode : 0;
    FPage = Page;
}

void TExportCMYK::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored. Running FormShow then would overwrite the user's choices with the proofing
    // settings.
    if (!e->spontaneous()) FormShow();
}

void TExportCMYK::done(int r)
{
    // Cleared before the base class hides the dialog and sends its finished signals, so their
    // handlers already see no source. SetSource is therefore needed again before the next save.
    FMode = 0;
    FPage = nullptr;
    QDialog::done(r);
}

void TExportCMYK::FormShow()
{
    // The lists come from the program's shared profile list, read on its first use.
    if (!FListsFilled) {
        // Filled once per dialog object, so the choices made in it survive closing and showing it
        // again.
        FillCombo(*srgbprofil, IccRgbListClasses);
        FillCombo(*scmykprofil, IccCmykListClasses);
        SelectFirstProfile(*srgbprofil);
        SelectFirstProfile(*scmykprofil);
        FListsFilled = true;
    }
    progsave->setValue(0);
    progsave->hide();
    UpdateSaveCaption();
    if (ProofingChoice) {
        // When the program answers nothing, the choices of the last showing stay as they are.
        if (const std::optional<TCmykProofChoice> c = ProofingChoice()) {
            // Keeps a number from outside within the four items: 7 becomes 3 and -1 becomes 0.
            sintent->setCurrentIndex(std::clamp(c->Intent, 0, 3));
            // The result is ignored on purpose: a profile that is not in the list leaves the
            // present choice standing.
            SelectFile(*srgbprofil, c->RgbProfile);
            SelectFile(*scmykprofil, c->CmykProfile);
            sblackpoint->setChecked(c->BlackPointCompensation);
        }
    }
    // Needed even though the combos are connected: FillCombo blocks their signals, and choosing
    // the item that is already current sends none.
    UpdateSaveEnabled();
}

bool TExportCMYK::CanSave() const
{
    return !SelectedFile(*srgbprofil).isEmpty() && !SelectedFile(*scmykprofil).isEmpty();
}

QString TExportCMYK::Text(const char* Name, const char* English) const
{
    // Stays null when no translator is set. Only a null text falls back to English; a translation
    // that is empty but not null is used as it is.
    QString text;
    if (TranslateConstant) text = TranslateConstant(QString::fromLatin1(Name));
    return text.isNull() ? QString::fromLatin1(English) : text;
}

void TExportCMYK::UpdateSaveCaption()
{
    sButton1->setText(sRadioGroup1Tiff->isChecked()
                          ? Text("strSaveTiffCmyk", "Save as TIFF (CMYK)")
                          : Text("strSaveJpegCmyk", "Save as JPEG (CMYK)"));
}

void TExportCMYK::UpdateSaveEnabled()
{
    // Runs on each change of a profile choice, on showing and after a save, so the button's state
    // follows CanSave alone.
    sButton1->setEnabled(CanSave());
    sButton1->setToolTip(CanSave() ? QString()
                                   : Text("strCmykChooseProfiles",
                                          "Choose an RGB and a CMYK profile first"));
}

TCmykExportSettings TExportCMYK::Settings() const
{
    TCmykExportSettings s;
    s.RgbProfile = SelectedFile(*srgbprofil);
    s.CmykProfile = SelectedFile(*scmykprofil);
    // A combo without a choice reports -1, which becomes 0, the perceptual intent.
    s.Intent = std::max(0, sintent->currentIndex());
    s.BlackPointCompensation = sblackpoint->isChecked();
    s.FileType = sRadioGroup1Tiff->isChecked() ? cfTiff : cfJpeg;
    s.Quality = sTrackBar1->value();
    s.Dpi = sComboBox1->currentIndex() == 1 ? 600 : 300;
    s.EmbedProfile = semprof->isChecked();
    return s;
}

void TExportCMYK::Report(const QString& Message)
{
    if (ReportError)
        ReportError(Message);
    else
        QMessageBox::warning(this, windowTitle(), Message);
}

void TExportCMYK::sButton1Click()
{
    // Emptied first, so that LastFile stays empty after each early return, a cancelled file dialog
    // or a failed export.
    FLastFile.clear();
    // The disabled button already stops clicks; this covers direct calls.
    if (!CanSave()) return;
    if (!FPage) {
        Report(Text("strCmykNoPage", "There is no page to export."));
        return;
    }
    // Taken once, so the check, the file filter and the export all work from the same values.
    const TCmykExportSettings s = Settings();
    // A size the export cannot take is refused before anything is rendered.
    const QString refused = CheckCmykExport(*FPage, s);
    if (!refused.isEmpty()) {
        Report(refused);
        return;
    }
    const bool tiff = s.FileType == cfTiff;
    // The type's name is the user's; its pattern is the file system's.
    const QString filter =
        tiff ? Text("strTiffImageFile", "TIFF Image File") + QLatin1String(" (*.tif)")
             : Text("strJpegImageFile", "JPEG Image File") + QLatin1String(" (*.jpg)");
    const QString suffix = tiff ? QStringLiteral("tif") : QStringLiteral("jpg");
    // Without a DocumentsDir function the folder is empty and the file dialog picks its own
    // starting place.
    const QString folder = DocumentsDir ? DocumentsDir() : QString();
    QString file;
    if (ChooseFile) {
        file = ChooseFile(folder, filter, suffix);
    } else {
        QFileDialog dialog(this, windowTitle(), folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Appended when the user types no extension: "card" becomes "card.tif" for a TIFF.
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    // A cancelled choice ends quietly, before the cursor or any control has been changed.
    if (file.isEmpty()) return;

    // However the save ends: the cursor, the button and the bar come back.
    struct TBusy
    {
        TExportCMYK& F;
        explicit TBusy(TExportCMYK& Form) : F(Form)
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Prevents a second save from being started while this one runs.
            F.sButton1->setEnabled(false);
            F.progsave->setValue(0);
            F.progsave->show();
        }
        ~TBusy()
        {
            F.progsave->setValue(0);
            F.progsave->hide();
            // Goes through the usual rule instead of simply enabling the button, so the state
            // matches the profiles chosen.
            F.UpdateSaveEnabled();
            // Override cursors are stacked in Qt, so each set needs exactly one restore; pairing
            // them in constructor and destructor ensures that.
            QApplication::restoreOverrideCursor();
        }
    } busy(*this);
    try {
        // The page's document records no undo while it is rendered.
        TdtpUndoOff undo(FPage->Document());
        // The bar repaints itself; no other event is handled meanwhile, so nothing paints the
        // page while its document renders at the export's resolution.
        ExportPageCmyk(*FPage, s, file, [this](int32_t Done, int32_t Total) {
            // Scales to the bar's ten steps: 6 of 20 gives 3. A total of 0 shows an empty bar and
            // avoids the division.
            progsave->setValue(Total > 0 ? Round(10.0 * Done / Total) : 0);
        });
        // Reached only when the export returned without an exception, so a name in FLastFile means
        // a finished save.
        FLastFile = file;
    } catch (const std::exception& e) {
        // The exception's text is read as UTF-8 and shown as it is, without translation.
        Report(QString::fromUtf8(e.what()));
    }
}

} // namespace plakora
