// The view and render settings on the main window's settings tab: grid colour and size, the
// internal render resolution, the image resampling quality, the multi-select method and the
// performance choice, and the two check boxes that stand for the grid and snap actions. Each
// handler does nothing while the window copies the settings into the controls.
#include "frmMain.h"

#include "ProgramSettings.h"

#include "engine/model/dtpDocument.h"
#include "panels/colour/ColorSelect.h"
#include "platform/core/FlagScope.h"
#include "platform/skin/WrapButton.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace plakora {

namespace {

// The range the render resolution is kept in (as the settings file keeps it).
constexpr double kMinRenderDpi = 70;
// Both ends are usable values: edRenderDPIExit clamps to them, so 30 becomes 70 and 600 becomes
// 300.
constexpr double kMaxRenderDpi = 300;

} // namespace

// Ties a check box to an action in both directions: a click triggers the action, and the action's
// state flows back into the box. The action must already exist, because the lookup result is used
// without a null check.
void TfrmMain::BindCheckBox(QCheckBox* Box, const char* ActionName)
{
    QAction* a = Action(QString::fromLatin1(ActionName));
    Box->setText(a->text());
    Box->setChecked(a->isChecked());
    // The signal is clicked, not toggled, because setChecked does not emit clicked. Copying the
    // action's state into the box therefore cannot trigger the action again.
    connect(Box, &QCheckBox::clicked, a, [a] { a->trigger(); });
    // QAction emits changed for its enabled state too, so both states are copied. With Box as the
    // context object, the connection ends when the box is destroyed.
    connect(a, &QAction::changed, Box, [Box, a] {
        const QSignalBlocker block(Box);
        Box->setChecked(a->isChecked());
        Box->setEnabled(a->isEnabled());
    });
}

// Builds the settings group once. Every control is a child of the group box, so Qt deletes them
// together with the tab. SettingsToControls has no effect until this has run.
void TfrmMain::BuildSettingsControls(QWidget* Tab)
{
    auto* box = new QGroupBox(QStringLiteral("Program settings"), Tab);
    box->setObjectName(QStringLiteral("sTabSheet2"));
    auto* form = new QFormLayout(box);
    // A label too long for the narrow panel puts its field on the next line.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    cpbDefaultGridCol = new TsColorSelect(box);
    cpbDefaultGridCol->setObjectName(QStringLiteral("cpbDefaultGridCol"));
    cpbDefaultGridCol->SetImgWidth(40);
    cpbDefaultGridCol->SetImgHeight(14);
    cpbDefaultGridCol->OnChange = [this](TsColorSelect* s) {
        cpbDefaultGridColChange(uint32_t(s->ColorValue()));
    };
    // Row captions are named labels, so that the language files reach them.
    const auto row = [&](const char* name, const char* text, QWidget* field) {
        auto* l = new QLabel(QString::fromLatin1(text), box);
        l->setObjectName(QString::fromLatin1(name));
        form->addRow(l, field);
    };
    row("lbGridColor", "Gridcolor:", cpbDefaultGridCol);
    edDefaultGridSize = new QDoubleSpinBox(box);
    edDefaultGridSize->setObjectName(QStringLiteral("edDefaultGridSize"));
    // A grid must have a size: snapping to a grid of 0 would put shapes nowhere.
    edDefaultGridSize->setRange(0.1, 100);
    edDefaultGridSize->setDecimals(1);
    edDefaultGridSize->setSingleStep(0.5);
    // Set before the signals are connected, so this starting value does not reach the document.
    edDefaultGridSize->setValue(1.0);
    connect(edDefaultGridSize, &QDoubleSpinBox::valueChanged, this,
            [this] { edDefaultGridSizeChange(); });
    connect(edDefaultGridSize, &QDoubleSpinBox::editingFinished, this,
            [this] { edDefaultGridSizeChange(); });
    row("lbGridSize", "Gridsize :", edDefaultGridSize);
    edRenderDPI = new QLineEdit(box);
    edRenderDPI->setObjectName(QStringLiteral("edRenderDPI"));
    // Handled when editing ends, not per keystroke: on the way to 150, a lone "1" would already be
    // raised to 70 and overwrite the text.
    connect(edRenderDPI, &QLineEdit::editingFinished, this, [this] { edRenderDPIExit(); });
    row("lbRenderDPI", "Internal rendering DPI", edRenderDPI);
    cbbResampleMethod = new QComboBox(box);
    cbbResampleMethod->setObjectName(QStringLiteral("cbbResampleMethod"));
    // The position of an entry is the value kept in FRender.FResampleMethod and passed to
    // ImageLoadDivisorFor, so reordering the entries changes what a kept setting selects.
    cbbResampleMethod->addItems({QStringLiteral("Fast, low quality"), QStringLiteral("Medium"),
                                 QStringLiteral("High"), QStringLiteral("Superhigh (slow)")});
    cbbResampleMethod->setProperty("lngItems", true);
    connect(cbbResampleMethod, &QComboBox::currentIndexChanged, this,
            [this] { cbbResampleMethodChange(); });
    form->addRow(cbbResampleMethod);
    // Builds a titled box of radio buttons and returns their button group. Ids count from 0 in
    // list order, and the click handlers cast them to the document's enum types, so the captions
    // must stay in enumerator order.
    const auto radios = [&](const char* name, const char* title,
                            std::initializer_list<const char*> items) {
        auto* g = new QGroupBox(QString::fromLatin1(title), box);
        g->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(g);
        auto* group = new QButtonGroup(g);
        int id = 0;
        for (const char* item : items) {
            // The caption breaks into lines rather than widening the settings panel.
            auto* r = new TWrapRadioButton(QString::fromLatin1(item), g);
            // The id is read here before the increment below, giving names such as
            // rgPerformanceItem0 and rgPerformanceItem1.
            r->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item") +
                             QString::number(id));
            l->addWidget(r);
            group->addButton(r, id++);
        }
        form->addRow(g);
        return group;
    };
    rgMultiSelectMethod =
        radios("rgMultiSelectMethod", "Select multiple shapes by...",
               {"Using [CTRL] + mouse drag", "Starting mouse drag from empty area"});
    // idClicked reports clicks only, so checking a button from SettingsToControls does not run the
    // handler.
    connect(rgMultiSelectMethod, &QButtonGroup::idClicked, this,
            [this] { rgMultiSelectMethodClick(); });
    rgPerformance =
        radios("rgPerformance", "Performance control",
               {"Favour memory over speed (safest)", "Favour speed over memory (much mem!)"});
    connect(rgPerformance, &QButtonGroup::idClicked, this, [this] { rgPerformanceClick(); });
    auto* grid = new QCheckBox(box);
    grid->setObjectName(QStringLiteral("sCheckBox1"));
    BindCheckBox(grid, "acHelpersGrid");
    form->addRow(grid);
    auto* snap = new QCheckBox(box);
    snap->setObjectName(QStringLiteral("sCheckBox2"));
    BindCheckBox(snap, "acSnapToGrid");
    form->addRow(snap);
    snaroza1 = new QCheckBox(QStringLiteral("Rounded corners"), box);
    snaroza1->setObjectName(QStringLiteral("snaroza1"));
    connect(snaroza1, &QCheckBox::clicked, this, [this] { snaroza1Click(); });
    form->addRow(snaroza1);
    BuildLanguageControls(box);
    // Index 0 puts the group above whatever the tab already holds. Only a box layout offers
    // insertWidget, hence the cast.
    if (auto* layout = qobject_cast<QBoxLayout*>(Tab->layout())) layout->insertWidget(0, box);
}

void TfrmMain::cpbDefaultGridColChange(uint32_t Color)
{
    if (FUpdating) return;
    // Only the low 24 bits count as colour: 0xFF112233 is kept as 0x112233. The selector and the
    // document get the same masked value.
    FGridColorShown = Color & 0xFFFFFF;
    cpbDefaultGridCol->SetColorValue(TColor(FGridColorShown));
    FDocument->SetDefaultGridColor(Color & 0xFFFFFF);
    FDocument->Invalidate();
}

void TfrmMain::edDefaultGridSizeChange()
{
    if (FUpdating) return;
    const double v = edDefaultGridSize->value();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(v > 0) || !std::isfinite(v)) return;
    FDocument->SetDefaultGridSize(float(v));
    FGlobals.GridSize = float(v);
}

void TfrmMain::edRenderDPIExit()
{
    if (FUpdating) return;
    bool ok = false;
    const double v = QLocale().toDouble(edRenderDPI->text().trimmed(), &ok);
    // The user's locale is tried first, then the C locale. Where the comma is the decimal sign,
    // "150,5" passes the first try and "150.5" the second.
    const double c = ok ? v : QLocale::c().toDouble(edRenderDPI->text().trimmed(), &ok);
    // Text that is no number keeps the resolution; one outside the usable range is brought
    // into it, and the edit shows what is used.
    if (ok && std::isfinite(c)) {
        // "nan" can parse as a number and would pass through the clamp unchanged, which is why
        // finiteness is tested first.
        const double dpi = std::clamp(c, kMinRenderDpi, kMaxRenderDpi);
        FDocument->SetRenderDPI(float(dpi));
        FRender.FRenderDpi = float(dpi);
    }
    const QSignalBlocker block(edRenderDPI);
    // The text is read back from the document and rounded to a whole number, so 150.5 shows as
    // 151.
    edRenderDPI->setText(QString::number(std::lround(FDocument->RenderDPI())));
}

void TfrmMain::cbbResampleMethodChange()
{
    if (FUpdating) return;
    // A combo box with no current entry reports -1, which becomes 0 here.
    const int index = std::clamp(cbbResampleMethod->currentIndex(), 0, 3);
    // The divisor is derived from the index, so the two are always written together, here and in
    // SettingsToControls.
    FGlobals.ImageLoadDivisor = ImageLoadDivisorFor(index);
    FRender.FResampleMethod = index;
}

void TfrmMain::rgMultiSelectMethodClick()
{
    if (FUpdating) return;
    // checkedId is -1 while no button is checked; the clamp turns that into the first choice.
    const int index = std::clamp(rgMultiSelectMethod->checkedId(), 0, 1);
    FDocument->SetMultiSelectMethod(TMultiSelectMethodType(index));
    FRender.FMultiSelectMethod = index;
    UpdateEditFrame();
}

void TfrmMain::rgPerformanceClick()
{
    if (FUpdating) return;
    const int index = std::clamp(rgPerformance->checkedId(), 0, 1);
    FDocument->SetPerformance(TdtpDocPerformanceType(index));
    // SettingsToControls checks the button from this copy, not from the document, so both must be
    // set.
    FRender.FPerformance = index;
    UpdateEditFrame();
}

// The reverse of the handlers: grid and resolution come from the document, the other choices from
// FRender.
void TfrmMain::SettingsToControls()
{
    if (!edDefaultGridSize) return;
    // The colour selector reports through a plain callback, which a signal blocker cannot stop, so
    // its handler relies on this flag.
    const TFlagScope updating(FUpdating);
    const QSignalBlocker b1(edDefaultGridSize), b2(edRenderDPI), b3(cbbResampleMethod);
    // The box rounds to one decimal. With its handler silent, a document size of 1.27 shows as 1.3
    // and stays 1.27 in the document.
    if (FDocument->DefaultGridSize() > 0) edDefaultGridSize->setValue(FDocument->DefaultGridSize());
    const uint32_t color = FDocument->DefaultGridColor() & 0xFFFFFF;
    FGridColorShown = color;
    cpbDefaultGridCol->SetColorValue(TColor(color));
    edRenderDPI->setText(QString::number(std::lround(FDocument->RenderDPI())));
    const int resample = std::clamp(FRender.FResampleMethod, 0, 3);
    cbbResampleMethod->setCurrentIndex(resample);
    // The combo box's own handler is silent during this copy, so the divisor has to be set here.
    FGlobals.ImageLoadDivisor = ImageLoadDivisorFor(resample);
    if (QAbstractButton* b =
            rgMultiSelectMethod->button(std::clamp(FRender.FMultiSelectMethod, 0, 1)))
        b->setChecked(true);
    if (QAbstractButton* b = rgPerformance->button(std::clamp(FRender.FPerformance, 0, 1)))
        b->setChecked(true);
}

} // namespace plakora
