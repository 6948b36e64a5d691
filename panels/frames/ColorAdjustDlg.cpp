/*
 * Turns colour settings into text lines, one operation per line, and lets the user edit them with
 * a live preview. A changed control calls ReadControls, which copies the controls into FValues and
 * calls UpdatePreview. That builds the full list from FPrior and FValues and replays it on a fresh
 * copy of the reduced picture. List() gives the caller the same text the preview was made from.
 * FPrior stays as it was passed in, so the new operations are always added to the same earlier
 * ones.
 */
#include "ColorAdjustDlg.h"

#include "engine/effects/dtpImageOpList.h"
#include "platform/gfx/Resamplers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plakora {

// A page left at its neutral values adds no line, so untouched settings yield an empty list.
// Contrast 20 with Brightness -10 gives "Contrast;20;0;-10"; the middle 0 is fixed.
QStringList ColorAdjustLines(const TColorAdjustValues& v)
{
    QStringList lines;
    if (v.Contrast != 0 || v.Brightness != 0)
        lines << QStringLiteral("Contrast;%1;0;%2").arg(v.Contrast).arg(v.Brightness);
    if (v.HsvHue != 0 || v.HsvSat != 0 || v.HsvVal != 0)
        lines << QStringLiteral("HSV;%1;%2;%3").arg(v.HsvHue).arg(v.HsvSat).arg(v.HsvVal);
    if (v.HslHue != 0 || v.HslSat != 0 || v.HslLum != 0)
        lines << QStringLiteral("HSL;%1;%2;%3").arg(v.HslHue).arg(v.HslSat).arg(v.HslLum);
    if (v.Red != 0 || v.Green != 0 || v.Blue != 0)
        lines << QStringLiteral("RGB;%1;%2;%3").arg(v.Red).arg(v.Green).arg(v.Blue);
    // Both boxes share one line. Equalize alone fills the second pair of triples with
    // "0,0,0;255,255,255" and leaves the last field empty; AutoLevels alone gives "0,0,0;0,0,0"
    // and ends in "(Equalize)".
    if (v.Equalize || v.AutoLevels)
        // The thresholds span every level, so only the equalisation acts.
        lines << QStringLiteral("Threshold;0,0,0;255,255,255;%1;%2")
                     .arg(v.Equalize ? QStringLiteral("0,0,0;255,255,255")
                                     : QStringLiteral("0,0,0;0,0,0"),
                          v.AutoLevels ? QStringLiteral("(Equalize)") : QString());
    const bool anyChannel = v.GammaRed || v.GammaGreen || v.GammaBlue;
    // Gamma is a double that may carry rounding error, so it is compared to 1 with a tolerance.
    // With no channel ticked, the gamma has nothing to act on and no line is written.
    if (anyChannel && std::abs(v.Gamma - 1.0) > 1e-9) {
        auto b = [](bool x) { return x ? QStringLiteral("true") : QStringLiteral("false"); };
        // QString::number uses a decimal point in any locale, which keeps the list independent of
        // the user's language. Gamma 1.5 on red only gives
        // "GammaCorrection;1.50;true;false;false".
        lines << QStringLiteral("GammaCorrection;%1;%2;%3;%4")
                     .arg(QString::number(v.Gamma, 'f', 2), b(v.GammaRed), b(v.GammaGreen),
                          b(v.GammaBlue));
    }
    return lines;
}

QStringList ColorAdjustOperations(const QString& List)
{
    QStringList lines = ImageOpListLines(List);
    // The last line is dropped whatever it says, so a list without a closing line would lose a
    // real operation. The check is needed because removeLast must not be called on an empty list.
    if (!lines.isEmpty()) lines.removeLast();
    return lines;
}

QString ColorAdjustList(const QString& Prior, const TColorAdjustValues& Values)
{
    // Prior loses its closing line first, or that line would end up between the old and the new
    // operations. A prior "Contrast;20;0;0" plus Red 10 gives that line, then "RGB;10;0;0", then
    // "brak".
    const QStringList lines = ColorAdjustOperations(Prior) + ColorAdjustLines(Values);
    if (lines.isEmpty()) return QString();
    return lines.join(u'\n') + QStringLiteral("\nbrak");
}

namespace {

QSpinBox* NewSpin(const char* Name, int Min, int Max, QWidget* Parent)
{
    auto* e = new QSpinBox(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    // QSpinBox starts with a range of 0 to 99, so without this negative settings would be cut to
    // 0.
    e->setRange(Min, Max);
    return e;
}

QCheckBox* NewCheck(const char* Name, const char* Caption, QWidget* Parent)
{
    auto* c = new QCheckBox(QString::fromLatin1(Caption), Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

} // namespace

TColorAdjustDlg::TColorAdjustDlg(const TBitmap32& Picture, const QString& Prior, QWidget* Parent)
    : QDialog(Parent), FPrior(Prior)
{
    setObjectName(QStringLiteral("ColorAdjustDlg"));
    setWindowTitle(QStringLiteral("Color Adjust"));
    // The preview works on a reduced copy: every change is replayed on it at once.
    const int32_t side = std::max(Picture.Width(), Picture.Height());
    if (side > ColorAdjustPreviewSide) {
        // One factor for both sides keeps the proportions: 1200 x 600 gives 0.25 and a copy of 300
        // x 150. The lower bound of 1 is for very flat pictures: 3000 x 2 would otherwise round to
        // a height of 0.
        const double s = double(ColorAdjustPreviewSide) / side;
        FReduced.SetSize(std::max(1, int32_t(std::lround(Picture.Width() * s))),
                         std::max(1, int32_t(std::lround(Picture.Height() * s))));
        StretchTransfer(FReduced, FReduced.BoundsRect(), FReduced.BoundsRect(), Picture,
                        Picture.BoundsRect(), TLinearResampler(), dmOpaque);
    } else {
        // A picture that already fits is taken at its own size and not enlarged.
        FReduced.Assign(Picture);
    }

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    // Every tab shows whole: the dialog grows with the tabs' captions in any language.
    pcPages->tabBar()->setUsesScrollButtons(false);
    pcPages->tabBar()->setElideMode(Qt::ElideNone);
    auto page = [this](const char* Name, const char* Caption) {
        auto* w = new QWidget(pcPages);
        w->setObjectName(QString::fromLatin1(Name));
        pcPages->addTab(w, QString::fromLatin1(Caption));
        return new QFormLayout(w);
    };
    // A row whose label is named after its field ("lbedContrast"), as the language files
    // know it.
    const auto row = [](QFormLayout* Form, const char* Caption, QWidget* Field) {
        auto* label = new QLabel(QString::fromLatin1(Caption), Field->parentWidget());
        // The field must have its object name before it is passed in, since the label's name is
        // built from it.
        label->setObjectName(QStringLiteral("lb") + Field->objectName());
        Form->addRow(label, Field);
    };
    QFormLayout* f = page("tsContrast", "Contrast");
    edContrast = NewSpin("edContrast", -100, 100, this);
    edBrightness = NewSpin("edBrightness", -255, 255, this);
    row(f, "Contrast", edContrast);
    row(f, "Brightness", edBrightness);
    f = page("tsHSV", "HSV");
    edHsvHue = NewSpin("edHsvHue", -180, 180, this);
    edHsvSat = NewSpin("edHsvSat", -100, 100, this);
    edHsvVal = NewSpin("edHsvVal", -100, 100, this);
    row(f, "Hue", edHsvHue);
    row(f, "Saturation", edHsvSat);
    row(f, "Value", edHsvVal);
    f = page("tsHSL", "HSL");
    edHslHue = NewSpin("edHslHue", -180, 180, this);
    edHslSat = NewSpin("edHslSat", -100, 100, this);
    edHslLum = NewSpin("edHslLum", -100, 100, this);
    row(f, "Hue", edHslHue);
    row(f, "Saturation", edHslSat);
    row(f, "Lightness", edHslLum);
    f = page("tsRGB", "RGB");
    edRed = NewSpin("edRed", -255, 255, this);
    edGreen = NewSpin("edGreen", -255, 255, this);
    edBlue = NewSpin("edBlue", -255, 255, this);
    row(f, "Red", edRed);
    row(f, "Green", edGreen);
    row(f, "Blue", edBlue);
    f = page("tsEqualize", "Equalize");
    chkEqualize = NewCheck("chkEqualize", "Equalize", this);
    chkAutoLevels = NewCheck("chkAutoLevels", "Automatic levels", this);
    f->addRow(chkEqualize);
    f->addRow(chkAutoLevels);
    f = page("tsGamma", "Gamma");
    edGamma = new QDoubleSpinBox(this);
    edGamma->setObjectName(QStringLiteral("edGamma"));
    edGamma->setRange(0.1, 5.0);
    edGamma->setSingleStep(0.05);
    edGamma->setValue(1.0);
    chkGammaRed = NewCheck("chkGammaRed", "Red", this);
    chkGammaGreen = NewCheck("chkGammaGreen", "Green", this);
    chkGammaBlue = NewCheck("chkGammaBlue", "Blue", this);
    row(f, "Gamma", edGamma);
    f->addRow(chkGammaRed);
    f->addRow(chkGammaGreen);
    f->addRow(chkGammaBlue);
    left->addWidget(pcPages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("btnsOkCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    left->addWidget(buttons);
    layout->addLayout(left);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    // The size is fixed at the largest possible preview, so the dialog keeps its layout whatever
    // the picture's shape.
    imgPreview->setFixedSize(ColorAdjustPreviewSide, ColorAdjustPreviewSide);
    imgPreview->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgPreview);

    // Brings the controls to the default values, among them the three ticked gamma channels, and
    // draws the first preview. It has to come after all controls and imgPreview exist, because
    // SetValues and UpdatePreview use them unchecked.
    SetValues(FValues);
    for (QSpinBox* e : {edContrast, edBrightness, edHsvHue, edHsvSat, edHsvVal, edHslHue, edHslSat,
                        edHslLum, edRed, edGreen, edBlue})
        connect(e, &QSpinBox::valueChanged, this, [this] { ReadControls(); });
    connect(edGamma, &QDoubleSpinBox::valueChanged, this, [this] { ReadControls(); });
    for (QCheckBox* c : {chkEqualize, chkAutoLevels, chkGammaRed, chkGammaGreen, chkGammaBlue})
        connect(c, &QCheckBox::toggled, this, [this] { ReadControls(); });
}

void TColorAdjustDlg::SetValues(const TColorAdjustValues& V)
{
    // Without the flag the first changed control would run ReadControls and copy the still old
    // values of the others into FValues. That would also spoil V itself when the caller passes
    // Values(), which refers to FValues.
    FLoading = true;
    edContrast->setValue(V.Contrast);
    edBrightness->setValue(V.Brightness);
    edHsvHue->setValue(V.HsvHue);
    edHsvSat->setValue(V.HsvSat);
    edHsvVal->setValue(V.HsvVal);
    edHslHue->setValue(V.HslHue);
    edHslSat->setValue(V.HslSat);
    edHslLum->setValue(V.HslLum);
    edRed->setValue(V.Red);
    edGreen->setValue(V.Green);
    edBlue->setValue(V.Blue);
    chkEqualize->setChecked(V.Equalize);
    chkAutoLevels->setChecked(V.AutoLevels);
    edGamma->setValue(V.Gamma);
    chkGammaRed->setChecked(V.GammaRed);
    chkGammaGreen->setChecked(V.GammaGreen);
    chkGammaBlue->setChecked(V.GammaBlue);
    FLoading = false;
    // A single read replaces one per control. It also takes back what the controls made of V: a
    // Contrast of 150 is stored as 100, the end of its range.
    ReadControls();
}

void TColorAdjustDlg::ReadControls()
{
    if (FLoading) return;
    FValues.Contrast = edContrast->value();
    FValues.Brightness = edBrightness->value();
    FValues.HsvHue = edHsvHue->value();
    FValues.HsvSat = edHsvSat->value();
    FValues.HsvVal = edHsvVal->value();
    FValues.HslHue = edHslHue->value();
    FValues.HslSat = edHslSat->value();
    FValues.HslLum = edHslLum->value();
    FValues.Red = edRed->value();
    FValues.Green = edGreen->value();
    FValues.Blue = edBlue->value();
    FValues.Equalize = chkEqualize->isChecked();
    FValues.AutoLevels = chkAutoLevels->isChecked();
    FValues.Gamma = edGamma->value();
    FValues.GammaRed = chkGammaRed->isChecked();
    FValues.GammaGreen = chkGammaGreen->isChecked();
    FValues.GammaBlue = chkGammaBlue->isChecked();
    UpdatePreview();
}

void TColorAdjustDlg::UpdatePreview()
{
    // Each preview starts again from the reduced copy, so operations do not pile up from one
    // change to the next.
    FPreview.Assign(FReduced);
    // The same replay the effect runs when the shape renders.
    TImageOpBitmapSink sink(FPreview);
    // The list includes the earlier operations from Prior, so the preview shows them together with
    // the new settings.
    RunImageOpList(List(), sink);
    // The deep copy keeps the label's pixmap apart from FPreview, whose pixels are rewritten on
    // the next change.
    imgPreview->setPixmap(QPixmap::fromImage(FPreview.ImageView().copy()));
}

} // namespace plakora
