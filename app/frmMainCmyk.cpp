// The main window's exports and CMYK proofing: the "Export as Image..." entries and the export
// dialog's save, the CMYK export of the card page and of a print-preview sheet, and the CMYK
// tab of the settings, whose proofing effects on the current page's shapes follow its check
// box, profiles, intent and black-point setting.
#include "frmMain.h"

#include "FileDialogs.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "forms/ImageDialogs.h"

#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShapeTypes.h"
#include "output/ExportCMYK.h"
#include "output/ExportImage.h"
#include "output/SheetPrint.h"
#include "output/frmDemo.h"
#include "panels/colour/ColorDialogEx.h"
#include "platform/color/IccProfiles.h"
#include "platform/core/FlagScope.h"
#include "platform/lang/LangManager.h"
#include "platform/skin/WrapButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace plakora {

namespace {

void ShowError(const QString& Text)
{
    LangMessageDlg(Text, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

// "Show Bleed" cleared for a scope and given back (with the page drawn again) at its end.
class TBleedHidden
{
public:
    TBleedHidden(QCheckBox* Box, std::function<void()> Apply)
        : FBox(Box), FApply(std::move(Apply)), FWas(Box && Box->isChecked())
    {
        if (FWas) {
            FBox->setChecked(false);
            FApply();
        }
    }
    ~TBleedHidden()
    {
        if (!FWas) return;
        FBox->setChecked(true);
        try {
            FApply();
        } catch (...) {
        }
    }
    TBleedHidden(const TBleedHidden&) = delete;
    TBleedHidden& operator=(const TBleedHidden&) = delete;

private:
    QCheckBox* FBox;
    std::function<void()> FApply;
    bool FWas;
};

struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// ---- the CMYK tab ----------------------------------------------------------------------------

void TfrmMain::BuildCmykControls()
{
    stscmyk = new QWidget(tcpaper);
    stscmyk->setObjectName(QStringLiteral("stscmyk"));
    tcpaper->addTab(stscmyk, QStringLiteral("CMYK"));
    auto* layout = new QVBoxLayout(stscmyk);
    layout->setContentsMargins(2, 2, 2, 2);
    Proofing = new QCheckBox(QStringLiteral("CMYK"), stscmyk);
    Proofing->setObjectName(QStringLiteral("Proofing"));
    layout->addWidget(Proofing);

    auto* spaces = new QGroupBox(QStringLiteral("Color Spaces"), stscmyk);
    spaces->setObjectName(QStringLiteral("sGroupBoxColorSpaces"));
    auto* spacesLayout = new QFormLayout(spaces);
    // The profiles' names are long: each list has the group's whole width, below its label,
    // in narrow margins.
    spacesLayout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    spacesLayout->setContentsMargins(4, 4, 4, 4);
    srgbprofilnew = new QComboBox(spaces);
    srgbprofilnew->setObjectName(QStringLiteral("srgbprofilnew"));
    scmykprofilnew = new QComboBox(spaces);
    scmykprofilnew->setObjectName(QStringLiteral("scmykprofilnew"));
    for (QComboBox* c : {srgbprofilnew, scmykprofilnew}) {
        // Long descriptions must not widen the settings panel.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
    }
    // The rows' labels are named, as the language files know them.
    const auto row = [](QFormLayout* Form, const char* Caption, const char* Name, QWidget* Field) {
        auto* l = new QLabel(QString::fromLatin1(Caption), Field->parentWidget());
        l->setObjectName(QString::fromLatin1(Name));
        Form->addRow(l, Field);
    };
    row(spacesLayout, "from RGB:", "lbFromRgbNew", srgbprofilnew);
    row(spacesLayout, "to CMYK:", "lbToCmykNew", scmykprofilnew);
    layout->addWidget(spaces);

    auto* options = new QGroupBox(QStringLiteral("Conversion Options"), stscmyk);
    options->setObjectName(QStringLiteral("sGroupBoxConversion"));
    auto* optionsLayout = new QFormLayout(options);
    // The intents' names are long in some languages: the list has the group's whole width,
    // below its label, and never widens the settings panel.
    optionsLayout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    sintentnew = new QComboBox(options);
    sintentnew->setObjectName(QStringLiteral("sintentnew"));
    sintentnew->addItems({QStringLiteral("Perceptual"), QStringLiteral("Relative colorimetric"),
                          QStringLiteral("Saturation"), QStringLiteral("Absolute colorimetric")});
    sintentnew->setProperty("lngItems", true);
    sintentnew->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sintentnew->setMinimumContentsLength(12);
    row(optionsLayout, "Intent:", "lbIntentNew", sintentnew);
    sblackpointnew = new TWrapCheckBox(QStringLiteral("Use Black Point Compensation"), options);
    sblackpointnew->setObjectName(QStringLiteral("sblackpointnew"));
    optionsLayout->addRow(sblackpointnew);
    layout->addWidget(options);

    sProgressCmyk = new QProgressBar(stscmyk);
    sProgressCmyk->setObjectName(QStringLiteral("sProgressCmyk"));
    sProgressCmyk->setTextVisible(false);
    sProgressCmyk->hide();
    layout->addWidget(sProgressCmyk);
    layout->addStretch(1);

    connect(Proofing, &QCheckBox::clicked, this, [this] { ProofingClick(); });
    connect(srgbprofilnew, &QComboBox::activated, this, [this] { srgbprofilnewClick(); });
    connect(scmykprofilnew, &QComboBox::currentIndexChanged, this,
            [this] { scmykprofilnewChange(); });
    connect(sintentnew, &QComboBox::currentIndexChanged, this, [this] { sintentnewChange(); });
    connect(sblackpointnew, &QCheckBox::clicked, this, [this] { sblackpointnewClick(); });
    // The colour dialog shows inks through these settings as they are when it shows a colour.
    SetColorCmykSource([this] {
        TColorCmykSettings s;
        s.RgbProfile = TExportCMYK::SelectedFile(*srgbprofilnew);
        s.CmykProfile = TExportCMYK::SelectedFile(*scmykprofilnew);
        s.Intent = int32_t(sintentnew->currentIndex());
        s.BlackPointCompensation = sblackpointnew->isChecked();
        return s;
    });
}

void TfrmMain::FillProfileLists()
{
    // The lists are filled while the window sets itself up: their change handlers wait.
    TFlagScope updating(FUpdating);
    TExportCMYK::FillCombo(*srgbprofilnew, IccRgbListClasses);
    TExportCMYK::FillCombo(*scmykprofilnew, IccCmykListClasses);
    sintentnew->setCurrentIndex(0);
    TExportCMYK::SelectFirstProfile(*srgbprofilnew);
    TExportCMYK::SelectFirstProfile(*scmykprofilnew);
}

bool TfrmMain::CmykTabVisible() const
{
    return tcpaper && stscmyk && tcpaper->isTabVisible(tcpaper->indexOf(stscmyk));
}

TCmykProofChoice TfrmMain::ProofingSettings() const
{
    TCmykProofChoice c;
    c.RgbProfile = TExportCMYK::SelectedFile(*srgbprofilnew);
    c.CmykProfile = TExportCMYK::SelectedFile(*scmykprofilnew);
    c.Intent = sintentnew->currentIndex();
    c.BlackPointCompensation = sblackpointnew->isChecked();
    return c;
}

void TfrmMain::AddProofEffect(TdtpShape* Shape)
{
    auto* shape = dynamic_cast<TdtpEffectShape*>(Shape);
    if (!shape || Shape->Name() == QLatin1String(ReservedNames::CardOutlineNow)) return;
    const TCmykProofChoice c = ProofingSettings();
    auto* e =
        dynamic_cast<TdtpCMYKEffect*>(shape->EffectAddClass(TdtpCMYKEffect::StaticClass(), true));
    if (!e) return;
    e->SetProof(QString::number(c.Intent), c.RgbProfile, c.CmykProfile, c.BlackPointCompensation);
    e->SetEnabled(Proofing->isChecked());
}

void TfrmMain::ApplyProofing(bool AddMissing)
{
    TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    // However it ends: undo on again, the cursor and the bar as before.
    TdtpUndoOff undo(FDocument.get());
    TWaitCursor wait;
    struct TBarHidden
    {
        QProgressBar* Bar;
        ~TBarHidden() { Bar->hide(); }
    } barHidden{sProgressCmyk};
    const int32_t count = page->GetShapeCount();
    const int32_t steps = 3 * count;
    sProgressCmyk->setRange(0, steps);
    sProgressCmyk->setValue(0);
    sProgressCmyk->show();
    FProofProgressMax = sProgressCmyk->maximum();
    // Three steps a shape; the bar is moved about 200 times in all (every move formats and
    // paints it), and at the end.
    const int32_t stride = std::max(1, steps / 200);
    int32_t done = 0;
    const auto step = [&] {
        ++done;
        if (done % stride == 0 || done == steps) sProgressCmyk->setValue(done);
    };
    const TCmykProofChoice c = ProofingSettings();
    const QString intent = QString::number(c.Intent);
    const bool on = Proofing->isChecked();
    TdtpUpdateGroup update(*FDocument);
    for (int32_t i = 0; i < count; ++i) {
        TdtpShape* s = page->GetShape(i);
        step();
        if (s && s->Name() != QLatin1String(ReservedNames::CardOutlineNow)) {
            bool found = false;
            if (auto* shape = dynamic_cast<TdtpEffectShape*>(s)) {
                for (int32_t k = 0; k < shape->EffectCount(); ++k)
                    if (auto* e = dynamic_cast<TdtpCMYKEffect*>(shape->Effects(k))) {
                        // The four settings rebuild the transform once.
                        e->SetProof(intent, c.RgbProfile, c.CmykProfile, c.BlackPointCompensation);
                        e->SetEnabled(on);
                        found = true;
                    }
            }
            step();
            if (!found && AddMissing) AddProofEffect(s);
        } else {
            step();
        }
        step();
    }
}

void TfrmMain::tocmykClick()
{
    ApplyProofing(true);
}

void TfrmMain::tocmykClick2()
{
    ApplyProofing(false);
}

void TfrmMain::ReapplyProofing()
{
    if (!CmykTabVisible()) return;
    if (Proofing->isChecked())
        tocmykClick();
    else
        tocmykClick2();
}

void TfrmMain::ProofingClick()
{
    if (CmykTabVisible()) tocmykClick();
}

void TfrmMain::srgbprofilnewClick()
{
    if (!FUpdating && CmykTabVisible() && Proofing->isChecked()) tocmykClick();
}

void TfrmMain::scmykprofilnewChange()
{
    if (!FUpdating && CmykTabVisible() && Proofing->isChecked()) tocmykClick();
}

void TfrmMain::sintentnewChange()
{
    if (!FUpdating && CmykTabVisible() && Proofing->isChecked()) tocmykClick();
}

void TfrmMain::sblackpointnewClick()
{
    if (!FUpdating && CmykTabVisible() && Proofing->isChecked()) tocmykClick();
}

// ---- the image export ----------------------------------------------------------------------

void TfrmMain::WireExportImage(TExportImage& Form)
{
    Form.MainDocument = FDocument.get();
    Form.BleedMm = [this] { return float(FGlobals.BleedSize); };
    Form.OnSave = [this](int32_t Dpi) { acPageExportAsImageExecute(Dpi); };
    // Texts of the window's actions and of the print preview (not open meanwhile), in the
    // current language.
    Form.OtherFormsTexts = [this] {
        TExportImage::TOtherFormsTexts t;
        t.Caption = Action("acPageExportAsImage")->text().remove(u'&');
        t.Save = Action("acFileSave")->text().remove(u'&');
        const QString preview = QStringLiteral("frmdemo");
        t.Cutmarks = FLang->FormText(preview, QStringLiteral("chbDrawCutmarks.Caption"),
                                     TfrmDemo::CutMarksCaption());
        t.Close =
            FLang->FormText(preview, QStringLiteral("sclose1.Caption"), TfrmDemo::CloseCaption());
        return t;
    };
}

void TfrmMain::SetForm(const QString& Name, QWidget* Form)
{
    FForms.insert(Name, Form);
    // The image export takes its texts from the window however it is shown.
    if (auto* e = dynamic_cast<TExportImage*>(Form)) WireExportImage(*e);
}

void TfrmMain::ShowExportImage(int32_t DpiIndex)
{
    auto* form = dynamic_cast<TExportImage*>(Form(QStringLiteral("ExportImage")));
    if (!form) return;
    form->SelectDpiIndex(DpiIndex);
    form->exec();
}

void TfrmMain::N300DPIClick()
{
    ShowExportImage(0);
}

void TfrmMain::N600DPIClick()
{
    ShowExportImage(1);
}

void TfrmMain::N1200DPIClick()
{
    ShowExportImage(2);
}

void TfrmMain::acPageExportAsImageExecute(int32_t Dpi)
{
    auto* form = dynamic_cast<TExportImage*>(Form(QStringLiteral("ExportImage")));
    TdtpPage* page = form && form->IsOpen() ? form->Copy().CurrentPage() : nullptr;
    if (!page) return;
    // Every way out gives back "Show Bleed", undo and the cursor.
    TBleedHidden bleed(sCheckBox4, [this] { sCheckBox4Click(); });
    TdtpUndoOff undo(FDocument.get());
    // A page too large at this resolution is refused before anything is allocated.
    const QString refused = CheckSheetExport(page->PageWidth(), page->PageHeight(), Dpi);
    if (!refused.isEmpty()) {
        ShowError(refused);
        return;
    }
    // The image save dialog without its preview; "Advanced..." sets the chosen format's
    // options, which start at a JPEG of quality 100.
    TImageSaveParams params;
    params.JpegQuality = 100;
    const QString file = SavePageImageFileName(
        form, form->windowTitle(), DefaultExportFileBase() + QStringLiteral(".jpg"), &params);
    if (file.isEmpty()) return;
    // The next export dialogs start in the folder of this one.
    FFolders.DocumentsDir = QFileInfo(file).absolutePath();
    try {
        TWaitCursor wait;
        TPageImageOptions options;
        options.JpegQuality = params.JpegQuality;
        options.PngCompression = params.PngCompression;
        options.TiffCompressed = params.TiffCompressed;
        ExportSheet(*page, file, Dpi, options);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// ---- the CMYK export -------------------------------------------------------------------------

void TfrmMain::WireExportCmyk(TExportCMYK& Form)
{
    Form.ProofingChoice = [this]() -> std::optional<TCmykProofChoice> {
        if (!CmykTabVisible()) return std::nullopt;
        return ProofingSettings();
    };
    Form.DocumentsDir = [this] { return FFolders.DocumentsDir; };
    Form.ChooseFile = [&Form](const QString& Folder, const QString& Filter, const QString& Suffix) {
        TFileDialogRequest request;
        request.Save = true;
        request.Title = Form.windowTitle();
        request.Filter = Filter;
        request.Directory = Folder;
        request.DefaultSuffix = Suffix;
        return ExecuteFileDialog(request, &Form);
    };
    Form.ReportError = [](const QString& Text) { ShowError(Text); };
}

void TfrmMain::CMYKExport1Click()
{
    auto* form = dynamic_cast<TExportCMYK*>(Form(QStringLiteral("ExportCMYK")));
    if (!form || !FDocument->CurrentPage()) return;
    TBleedHidden bleed(sCheckBox4, [this] { sCheckBox4Click(); });
    WireExportCmyk(*form);
    form->SetSource(1, FDocument->CurrentPage());
    form->exec();
    form->SetSource(0, nullptr);
}

void TfrmMain::ExportCmykSheet(TdtpPage& Sheet)
{
    auto* form = dynamic_cast<TExportCMYK*>(Form(QStringLiteral("ExportCMYK")));
    if (!form) return;
    WireExportCmyk(*form);
    form->SetSource(2, &Sheet);
    form->exec();
    form->SetSource(0, nullptr);
}

} // namespace plakora
