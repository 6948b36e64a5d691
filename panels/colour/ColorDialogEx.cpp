/*
 * Runs a modal colour dialog in which palette cells, colour box, number edits, hex edit and screen
 * pick all lead to one current colour. Execute builds the form, Prepare fills it and Finish reads
 * the result back, unless a hook or the standard Qt dialog answers instead. Choices in the form go
 * through SetCurrentColor, which rewrites the other inputs. Flags in the shared dialog state keep
 * those writes from counting as typing and spare the edits being typed in. That state, the CMYK
 * source and the hook outlive the form, so the last palette name carries over to the next dialog.
 */
#include "ColorDialogEx.h"

#include "ColorCells.h"
#include "ColorRules.h"
#include "HSVBoxEx.h"
#include "PaletteFile.h"
#include "ScreenPick.h"
#include "ScreenPortal.h"
#include "platform/color/RgbCmyk.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Built on first use, so it can be set at any point of the program's start. While it is empty,
// ShowCmyk blanks the ink edits and sCEditChange does nothing.
TColorCmykSource& CmykSource()
{
    static TColorCmykSource source;
    return source;
}

TColorDialogHook& DialogHook()
{
    static TColorDialogHook hook;
    return hook;
}

// Sets a flag for the time of one typed change, also when the change throws.
struct TFlagOn
{
    explicit TFlagOn(bool& F) : Flag(F) { Flag = true; }
    // Leaves the flag false whatever it was before, so two of these on the same flag must not
    // nest.
    ~TFlagOn() { Flag = false; }
    bool& Flag;
};

QSpinBox* NewEdit(QWidget* Parent, const char* Name, int32_t Max)
{
    auto* e = new QSpinBox(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setRange(0, Max);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setFixedSize(32, 21);
    return e;
}

// A caption of the edit group, named so that the language files reach it; its tool tip
// names what a one-letter caption stands for.
QLabel* NewLabel(QWidget* Parent, const char* Name, const char* Caption, const char* Hint = nullptr)
{
    auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
    l->setObjectName(QLatin1String(Name));
    l->setFixedHeight(21);
    if (Hint) l->setToolTip(QLatin1String(Hint));
    return l;
}

// One row of the edit group: caption, edit and the unit after it.
struct TEditRow
{
    const char* Label;
    const char* Caption;
    const char* Hint;
    const char* Edit;
    int32_t Max;
    const char* Unit;
    const char* UnitCaption;
};

} // namespace

// Answers the source it replaces, so that a caller can put it back afterwards; SetColorDialogHook
// works the same way.
TColorCmykSource SetColorCmykSource(TColorCmykSource Source)
{
    TColorCmykSource old = std::move(CmykSource());
    CmykSource() = std::move(Source);
    return old;
}

// FormShow finds the palette used last through this state. The updating and editing flags live
// here as well and not in the form, so each change has to leave them off when it ends.
TColorDialogState& ColorDialogState()
{
    static TColorDialogState state;
    return state;
}

TColorDialogHook SetColorDialogHook(TColorDialogHook Hook)
{
    TColorDialogHook old = std::move(DialogHook());
    DialogHook() = std::move(Hook);
    return old;
}

// Chosen is written only when the dialog was accepted; on false the caller's value stays.
bool ChooseColorEx(QWidget* Parent, TColor Initial, TColor& Chosen)
{
    TsColorDialogEx dialog(Parent);
    dialog.Color = Initial;
    if (!dialog.Execute()) return false;
    Chosen = dialog.Color;
    return true;
}

// ---- the component

bool TsColorDialogEx::Execute()
{
    if (DialogHook()) {
        // Starts as the present colour, so a hook that answers true without choosing changes
        // nothing.
        TColor chosen = Color;
        if (!DialogHook()(FOwner, Color, chosen)) return false;
        Color = chosen;
        return true;
    }
    if (StandardDlg) {
        const auto c = uint32_t(ColorToRGB(Color));
        const QColor picked = QColorDialog::getColor(
            QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)), FOwner);
        // Qt answers an invalid colour when the user cancels, and Color then stays as it was.
        if (!picked.isValid()) return false;
        Color = RgbColor(uint8_t(picked.red()), uint8_t(picked.green()), uint8_t(picked.blue()));
        return true;
    }
    TsColorDialogFormEx form(this, FOwner);
    Prepare(form);
    form.exec();
    return Finish(form);
}

// Belongs between the form's construction and exec(). Empty lists leave the cells the constructor
// made, and the result starts as Rejected so that only OK counts as a choice. Only the swatch gets
// Color here; the edits and the colour box follow in FormShow.
void TsColorDialogEx::Prepare(TsColorDialogFormEx& Form)
{
    Form.InitLngCaptions();
    Form.Owner = this;
    if (!CustomColors.isEmpty()) Form.AddPal->SetStrings(CustomColors);
    if (!FMainColors.isEmpty()) Form.MainPal->SetStrings(FMainColors);
    Form.setResult(QDialog::Rejected);
    Form.sBitBtn5->setVisible((Options & cdShowHelp) != 0);
    static_cast<TColorSwatch*>(Form.SelectedPanel)->SetColor(Color);
}

// The additional cells are taken over even after Cancel, while Color changes only after OK.
// OnClose is raised before that, so its handler still finds the old Color.
bool TsColorDialogEx::Finish(TsColorDialogFormEx& Form)
{
    CustomColors = Form.AddPal->Strings();
    DoClose();
    const bool ok = Form.result() == QDialog::Accepted;
    if (ok) Color = Form.CurrentColor();
    return ok;
}

void TsColorDialogEx::DoShow()
{
    if (OnShow) OnShow();
}

void TsColorDialogEx::DoClose()
{
    if (OnClose) OnClose();
}

// ---- the form

TsColorDialogFormEx::TsColorDialogFormEx(TsColorDialogEx* OwnerDialog, QWidget* Parent)
    : QDialog(Parent), Owner(OwnerDialog)
{
    setObjectName(QStringLiteral("sColorDialogFormEx"));
    setWindowTitle(QStringLiteral("Color"));
    setFixedSize(360, 315);

    scpal = new QComboBox(this);
    scpal->setObjectName(QStringLiteral("scpal"));
    scpal->setEditable(true);
    scpal->setInsertPolicy(QComboBox::NoInsert);
    scpal->setGeometry(5, 3, 153, 22);
    scpal->setEditText(QStringLiteral("Select palette"));

    // With these sizes the panel is 1 + 17 * 9 = 154 pixels wide and high, as wide as the pick
    // button and the swatch below it.
    MainPal = new TColorCellPanel(17, 17, 8, 8, 1, this);
    MainPal->setObjectName(QStringLiteral("MainPal"));
    MainPal->move(4, 30);
    {
        QStringList words;
        for (TColor c : BuiltInMainPalette())
            words.append(QString::asprintf("%06X", uint32_t(c)));
        MainPal->SetStrings(words);
    }
    AddPal = new TColorCellPanel(8, 2, 16, 16, 1, this);
    AddPal->setObjectName(QStringLiteral("AddPal"));
    AddPal->move(9, 130);
    // The word FFFFFF marks a free place here: MainPalChange ignores a click on it.
    AddPal->SetStrings(QStringList(16, QStringLiteral("FFFFFF")));
    AddPal->hide();
    sLabel1 = new QLabel(QStringLiteral("Main palette :"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->hide();
    sLabel2 = new QLabel(QStringLiteral("Additional colors :"), this);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    sLabel2->hide();

    ColorPanel = new THSVBoxEx(this);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    ColorPanel->SetBarsDistance(3);
    ColorPanel->setGeometry(165, 30, 183, 153);

    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setGeometry(4, 194, 154, 33);
    sSpeedButton1->setAutoRaise(true);
    sSpeedButton1->setText(QStringLiteral("Pick a color"));
    // Its tool tip tells why the screen cannot be read: no text of the language files.
    sSpeedButton1->setProperty("lngSkipHint", true);

    auto* swatch = new TColorSwatch(true, this);
    swatch->setObjectName(QStringLiteral("SelectedPanel"));
    swatch->setGeometry(4, 232, 154, 45);
    swatch->setEnabled(false);
    SelectedPanel = swatch;

    sBitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setGeometry(5, 283, 75, 25);
    sBitBtn1->setDefault(true);
    sBitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sBitBtn2->setGeometry(84, 283, 76, 25);
    sBitBtn5 = new QPushButton(QStringLiteral("Help"), this);
    sBitBtn5->setObjectName(QStringLiteral("sBitBtn5"));
    sBitBtn5->setGeometry(268, 147, 69, 25);
    // Shown only when the component asks for it (cdShowHelp).
    sBitBtn5->hide();
    sBitBtn3 = new QPushButton(QStringLiteral("Add to custom colors set"), this);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    sBitBtn3->hide();
    sBitBtn4 = new QPushButton(QStringLiteral("Define colors"), this);
    sBitBtn4->setObjectName(QStringLiteral("sBitBtn4"));
    sBitBtn4->hide();

    sEditDecimal = new QSpinBox(this);
    sEditDecimal->setObjectName(QStringLiteral("sEditDecimal"));
    sEditDecimal->setRange(0, 16777215);
    sEditDecimal->move(275, 3);
    sEditDecimal->hide();

    sGroupBox1 = new QGroupBox(this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    // As wide as the dialog leaves it: three columns of edits whose labels are as wide as
    // their texts in the language in use.
    sGroupBox1->setGeometry(162, 191, 195, 116);
    QWidget* g = sGroupBox1;
    const auto column = [] {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(1);
        grid->setVerticalSpacing(3);
        return grid;
    };
    QGridLayout* hsbGrid = column();
    QGridLayout* rgbGrid = column();
    QGridLayout* inkGrid = column();
    const TEditRow hsb[] = {{"lbHue", "H :", "Hue", "sHEdit", 360, "lbHueUnit", "\u00B0"},
                            {"lbSat", "S :", "Saturation", "sSEdit", 100, "lbSatUnit", "%"},
                            {"lbVal", "B :", "Brightness", "sVEdit", 100, "lbValUnit", "%"}};
    const TEditRow rgb[] = {{"lbRed", "R :", "Red", "sREdit", 255, nullptr, nullptr},
                            {"lbGreen", "G :", "Green", "sGEdit", 255, nullptr, nullptr},
                            {"lbBlue", "B :", "Blue", "sBEdit", 255, nullptr, nullptr}};
    const TEditRow inks[] = {{"lbCyan", "C :", "Cyan", "sCEdit", 100, "lbCyanUnit", "%"},
                             {"lbMagenta", "M :", "Magenta", "sMEdit", 100, "lbMagentaUnit", "%"},
                             {"lbYellow", "Y :", "Yellow", "sYEdit", 100, "lbYellowUnit", "%"},
                             {"lbBlack", "K :", "Black", "sKEdit", 100, "lbBlackUnit", "%"}};
    // Pointers to the form's members, in the order of the rows above: the loops store each new
    // edit through them, so a row moved in one table must move in the other.
    QSpinBox** hsbEdits[] = {&sHEdit, &sSEdit, &sVEdit};
    QSpinBox** rgbEdits[] = {&sREdit, &sGEdit, &sBEdit};
    QSpinBox** inkEdits[] = {&sCEdit, &sMEdit, &sYEdit, &sKEdit};
    for (int32_t i = 0; i < 3; ++i) {
        hsbGrid->addWidget(NewLabel(g, hsb[i].Label, hsb[i].Caption, hsb[i].Hint), i, 0);
        hsbGrid->addWidget(*hsbEdits[i] = NewEdit(g, hsb[i].Edit, hsb[i].Max), i, 1);
        hsbGrid->addWidget(NewLabel(g, hsb[i].Unit, hsb[i].UnitCaption), i, 2);
        rgbGrid->addWidget(NewLabel(g, rgb[i].Label, rgb[i].Caption, rgb[i].Hint), i, 0);
        rgbGrid->addWidget(*rgbEdits[i] = NewEdit(g, rgb[i].Edit, rgb[i].Max), i, 1);
    }
    for (int32_t i = 0; i < 4; ++i) {
        QLabel* l = NewLabel(g, inks[i].Label, inks[i].Caption, inks[i].Hint);
        *inkEdits[i] = NewEdit(g, inks[i].Edit, inks[i].Max);
        QLabel* pct = NewLabel(g, inks[i].Unit, inks[i].UnitCaption);
        inkGrid->addWidget(l, i, 0);
        inkGrid->addWidget(*inkEdits[i], i, 1);
        inkGrid->addWidget(pct, i, 2);
        // The ink column stays hidden until FormShow shows the edits and, through CmykLabels,
        // their captions and units.
        l->hide();
        pct->hide();
        (*inkEdits[i])->hide();
        CmykLabels << l << pct;
    }
    // The hex edit under the first two columns, its label as wide as its text.
    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(1);
    hexRow->addWidget(NewLabel(g, "lbHex", "Hex", "Hexadecimal color code"));
    sEditHex = new QLineEdit(g);
    sEditHex->setObjectName(QStringLiteral("sEditHex"));
    sEditHex->setFixedSize(53, 21);
    sEditHex->setMaxLength(6);
    // Lets eventFilter see each key press before the edit handles it.
    sEditHex->installEventFilter(this);
    hexRow->addWidget(sEditHex);
    hexRow->addStretch(1);
    // The room left over goes between the columns, not into the labels.
    auto* box = new QGridLayout(sGroupBox1);
    box->setContentsMargins(2, 10, 1, 3);
    box->setHorizontalSpacing(0);
    box->setVerticalSpacing(3);
    // Columns 0, 2 and 4 hold the edits, 1 and 3 the stretching gaps. The hex row spans columns 0
    // to 2, and the inks span both rows because they have four edits against three.
    box->addLayout(hsbGrid, 0, 0);
    box->addLayout(rgbGrid, 0, 2);
    box->addLayout(hexRow, 1, 0, 1, 3);
    box->addLayout(inkGrid, 0, 4, 2, 1, Qt::AlignTop);
    for (int32_t gap : {1, 3}) {
        box->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 0, gap);
        box->setColumnStretch(gap, 1);
    }
    box->setRowStretch(2, 1);

    connect(scpal, &QComboBox::editTextChanged, this, [this] { scpalChange(); });
    // Choosing the entry already shown raises no editTextChanged, so the palette is read from here
    // too. The caret goes to the start so that a long name shows its beginning.
    connect(scpal, &QComboBox::activated, this, [this] {
        scpal->lineEdit()->setCursorPosition(0);
        scpalChange();
    });
    MainPal->OnChange = [this](TColorCellPanel* s) { MainPalChange(s); };
    AddPal->OnChange = [this](TColorCellPanel* s) { MainPalChange(s); };
    ColorPanel->OnChange = [this](THSVBoxEx*) { ColorPanelChange(); };
    // valueChanged is raised by setValue as well as by typing, so the dialog's own writes arrive
    // in these handlers too. SetColorFromEdit drops them while ColorUpdating is on.
    for (QSpinBox* e : {sHEdit, sSEdit, sVEdit})
        connect(e, &QSpinBox::valueChanged, this, [this] { sHEditChange(); });
    for (QSpinBox* e : {sREdit, sGEdit, sBEdit})
        connect(e, &QSpinBox::valueChanged, this, [this] { sREditChange(); });
    for (QSpinBox* e : {sCEdit, sMEdit, sYEdit, sKEdit})
        connect(e, &QSpinBox::valueChanged, this, [this] { sCEditChange(); });
    connect(sEditDecimal, &QSpinBox::valueChanged, this, [this] { sEditDecimalChange(); });
    connect(sEditHex, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Shown upper case; the edit keeps the caret where it was.
        if (t != t.toUpper()) {
            const int pos = sEditHex->cursorPosition();
            // setText raises textChanged but not textEdited, so this handler does not start itself
            // again.
            sEditHex->setText(t.toUpper());
            sEditHex->setCursorPosition(pos);
        }
    });
    connect(sEditHex, &QLineEdit::textChanged, this, [this] { sEditHexChange(); });
    connect(sSpeedButton1, &QToolButton::clicked, this, [this] { sSpeedButton1Click(); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(sBitBtn5, &QPushButton::clicked, this, [this] {
        if (Owner && Owner->OnHelp) Owner->OnHelp(Owner->HelpContext);
    });
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { resize(360, height()); });
    connect(sBitBtn4, &QPushButton::clicked, this, [this] {
        resize(360, height());
        sBitBtn4->setEnabled(false);
    });
    const TScreenPickSupport pick = ScreenPickSupport();
    SetPickerAvailable(pick.Way != TScreenPickWay::None, pick.Reason);
    // Comes after ColorPanel is placed, since the palette box may grow only as far as that panel's
    // right edge.
    FormCreate();
}

void TsColorDialogFormEx::InitLngCaptions()
{
    sBitBtn3->setText(QStringLiteral("Add to custom colors set"));
    sBitBtn4->setText(QStringLiteral("Define colors"));
    sBitBtn5->setText(QStringLiteral("&Help"));
    sLabel1->setText(QStringLiteral("Main palette :"));
    sLabel2->setText(QStringLiteral("Additional colors :"));
}

void TsColorDialogFormEx::FormCreate()
{
    // Filling the list changes the shown text. Unblocked, that would run scpalChange and overwrite
    // the last palette name before FormShow reads it. clear() also empties the edit, which is why
    // its text is kept and put back.
    const QSignalBlocker block(scpal);
    const QString text = scpal->currentText();
    scpal->clear();
    // Shown by their names in the language, known by their file names.
    for (const QString& name : PaletteNames(PaletteFolders()))
        scpal->addItem(PaletteDisplayName(name), name);
    scpal->setCurrentIndex(-1);
    scpal->setEditText(text);
    // The palette box grows into the free row beside it to show the longest name whole (it
    // stays at least as wide as the palette below it), and shows a name from its start.
    QStyleOptionComboBox opt;
    opt.initFrom(scpal);
    opt.editable = true;
    const QRect field = scpal->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                       QStyle::SC_ComboBoxEditField, scpal);
    int widest = 0;
    for (int i = 0; i < scpal->count(); ++i)
        widest = std::max(widest, scpal->fontMetrics().horizontalAdvance(scpal->itemText(i)));
    // The width the frame and the arrow take beside the text field, with 8 pixels to spare.
    const int chrome = scpal->width() - field.width() + 8;
    const int right = ColorPanel->geometry().right();
    // The panel's right edge is 165 + 183 - 1 = 347 and the box starts at 5, so the width stays
    // between 153 and 342.
    scpal->setFixedWidth(std::clamp(widest + chrome, 153, right - scpal->x()));
    scpal->lineEdit()->setCursorPosition(0);
}

void TsColorDialogFormEx::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Qt sends a show event each time the form becomes visible; the opening work must run once
    // only, or it would set the colour back to the owner's.
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TsColorDialogFormEx::FormShow()
{
    for (QSpinBox* e : {sCEdit, sMEdit, sYEdit, sKEdit})
        e->show();
    for (QLabel* l : CmykLabels)
        l->show();
    {
        const QSignalBlocker block(scpal);
        const TColor c = ColorToRGB(Owner ? Owner->Color : FCurrent);
        ColorPanel->SetColor(c);
        SetCurrentColor(c);
        TColorDialogState& st = ColorDialogState();
        // A remembered name that is not in the list, such as typed text, gives way to the default
        // palette. When that is not listed either, the index is -1 and the edit is left empty.
        if (scpal->findData(st.LastPaletteName) < 0) st.LastPaletteName = kDefaultPaletteName;
        const int i = scpal->findData(st.LastPaletteName);
        scpal->setCurrentIndex(i);
        if (i < 0) scpal->setEditText(QString());
        scpal->lineEdit()->setCursorPosition(0);
    }
    // The signals were blocked above, so the palette is read by this call. Its words replace the
    // ones Prepare put into MainPal; when no palette can be read, those stay.
    scpalChange();
    if (Owner) Owner->DoShow();
}

void TsColorDialogFormEx::scpalChange()
{
    TColorDialogState& st = ColorDialogState();
    // A shown name stands for its palette's file name; typed text for itself.
    const int listed = scpal->findText(scpal->currentText(), Qt::MatchExactly);
    st.LastPaletteName = listed >= 0 ? scpal->itemData(listed).toString() : scpal->currentText();
    // Only a listed palette is read: typed text never becomes a path.
    const QString path = PalettePath(PaletteFolders(), st.LastPaletteName);
    // While a name is being typed it is remembered, but the cells keep their colours until a
    // palette is found for it.
    if (path.isEmpty()) return;
    QStringList lines;
    if (!ReadPaletteFile(path, lines)) return;
    MainPal->SetStrings(lines);
}

// Keeps FCurrent and the visible swatch equal. It touches no edit, so its callers have to set
// those.
void TsColorDialogFormEx::SetSwatch(TColor Color)
{
    FCurrent = Color;
    static_cast<TColorSwatch*>(SelectedPanel)->SetColor(Color);
}

void TsColorDialogFormEx::ShowCmyk(TColor Color)
{
    uint8_t c = 0, m = 0, y = 0, k = 0;
    bool ok = false;
    if (CmykSource()) {
        const TColorCmykSettings s = CmykSource()();
        // Red is the low byte, green the next and blue the third; the casts to uint8_t below cut
        // off the rest.
        const auto v = uint32_t(Color);
        ok = RgbToCmykByProfiles(s.RgbProfile, s.CmykProfile, s.Intent, s.BlackPointCompensation,
                                 uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), c, m, y, k);
    }
    QSpinBox* edits[] = {sCEdit, sMEdit, sYEdit, sKEdit};
    const int32_t values[] = {InkToPercent(c, false), InkToPercent(m, false),
                              InkToPercent(y, false), InkToPercent(k, true)};
    for (int32_t i = 0; i < 4; ++i) {
        // Without a conversion there are no inks to show: the edits are empty and disabled
        // (the value below the range shows as a blank).
        edits[i]->setSpecialValueText(ok ? QString() : QStringLiteral(" "));
        // The minimum has to drop to -1 before the value does, or the spin box would hold it at 0.
        // On the way back, raising the minimum lifts -1 to 0 and raises valueChanged, so callers
        // must have ColorUpdating on, as both do.
        edits[i]->setMinimum(ok ? 0 : -1);
        edits[i]->setValue(ok ? values[i] : -1);
        edits[i]->setEnabled(ok);
    }
}

// Spreads one colour over the swatch and the inputs, leaving out the group whose Editing flag is
// on. Values worked out again from the colour could change what the user is typing: a hue of 200
// typed at saturation 0 gives a gray, from which the 200 cannot be read back.
void TsColorDialogFormEx::SetCurrentColor(TColor Color)
{
    TColorDialogState& st = ColorDialogState();
    st.ColorUpdating = true;
    // Switches ColorUpdating off however the method ends, also by an exception; left on, it would
    // make every later edit go unheard.
    struct TOff
    {
        ~TOff() { ColorDialogState().ColorUpdating = false; }
    } off;
    SetSwatch(Color);
    int32_t hue;
    double sat, val;
    DialogRgbToHsv(Color, hue, sat, val);
    if (!st.EditingHsb) {
        sHEdit->setValue(hue);
        // Halves go to the even number in the default rounding mode: 0.125 becomes 12.5 and shows
        // as 12.
        sSEdit->setValue(int32_t(std::nearbyint(sat * 100)));
        sVEdit->setValue(int32_t(std::nearbyint(val * 100)));
    }
    const auto v = uint32_t(Color);
    if (!st.EditingRgb) {
        sREdit->setValue(int32_t(v & 0xFF));
        sGEdit->setValue(int32_t((v >> 8) & 0xFF));
        sBEdit->setValue(int32_t((v >> 16) & 0xFF));
    }
    if (!st.EditingDecimal) sEditDecimal->setValue(int32_t(v & 0xFFFFFF));
    if (!st.EditingHex) sEditHex->setText(TColorToHex(Color));
    if (!st.EditingCmyk) ShowCmyk(Color);
    // Needs the new FCurrent, which SetSwatch has set above.
    ExitPanels();
}

// The common end of the typed edits. A change that arrives while ColorUpdating is on comes from
// the dialog's own writing and is dropped. For a typed one, Flag names the group to leave alone
// and stays on until the colour box has the colour too.
void TsColorDialogFormEx::SetColorFromEdit(TColor Color, bool& Flag)
{
    if (ColorDialogState().ColorUpdating) return;
    const TFlagOn on(Flag);
    SetCurrentColor(Color);
    // ExitPanels keeps a selected cell of the same colour; after typing, the main palette's
    // selection goes even then.
    MainPal->Deselect();
    ColorPanel->SetColor(Color);
}

// A cell stays marked only while its colour is the current one. Deselect does not raise OnChange,
// so this cannot lead back into MainPalChange.
void TsColorDialogFormEx::ExitPanels()
{
    if (MainPal->Selected() >= 0 && MainPal->SelectedColor() != FCurrent) MainPal->Deselect();
    if (AddPal->Selected() >= 0 && AddPal->SelectedColor() != FCurrent) AddPal->Deselect();
}

// Takes the colour of hue H and saturation S at full brightness. H and S go into their edits as
// given instead of being worked out from the colour, so a hue is kept even at saturation 0.
// ColorUpdating is on meanwhile, so the handlers of the edits ignore these writes.
void TsColorDialogFormEx::SetInternalColor(int32_t H, double S)
{
    TColorDialogState& st = ColorDialogState();
    st.ColorUpdating = true;
    const TColor c = DialogHsvToRgb(H, S, 1.0);
    SetSwatch(c);
    sHEdit->setValue(H);
    sSEdit->setValue(int32_t(std::nearbyint(S * 100)));
    const auto v = uint32_t(c);
    sREdit->setValue(int32_t(v & 0xFF));
    sGEdit->setValue(int32_t((v >> 8) & 0xFF));
    sBEdit->setValue(int32_t((v >> 16) & 0xFF));
    sEditDecimal->setValue(int32_t(v & 0xFFFFFF));
    sEditHex->setText(TColorToHex(c));
    ShowCmyk(c);
    st.ColorUpdating = false;
}

void TsColorDialogFormEx::MainPalChange(TColorCellPanel* Sender)
{
    // A click beside the cells also raises OnChange, with nothing selected; the current colour
    // stays.
    if (Sender->Selected() < 0) return;
    // The word is compared and not the colour, and only for AddPal: white in the main palette can
    // be chosen.
    if (Sender == AddPal && Sender->Strings().value(Sender->Selected()) == QStringLiteral("FFFFFF"))
        return;
    const TColor c = Sender->SelectedColor();
    SetCurrentColor(c);
    ColorPanel->SetColor(c);
}

void TsColorDialogFormEx::ColorPanelChange()
{
    // The box is the source here, so unlike the other ways in it is not given the colour again.
    SetCurrentColor(ColorPanel->Color());
}

void TsColorDialogFormEx::sHEditChange()
{
    // All three edits are read whichever one changed: 120, 100 and 50 go in as hue 120, saturation
    // 1.0 and value 0.5.
    const TColor c =
        DialogHsvToRgb(sHEdit->value(), sSEdit->value() / 100.0, sVEdit->value() / 100.0);
    SetColorFromEdit(c, ColorDialogState().EditingHsb);
}

void TsColorDialogFormEx::sREditChange()
{
    const TColor c =
        RgbColor(uint8_t(sREdit->value()), uint8_t(sGEdit->value()), uint8_t(sBEdit->value()));
    SetColorFromEdit(c, ColorDialogState().EditingRgb);
}

void TsColorDialogFormEx::sEditDecimalChange()
{
    // The number is the colour word itself, with red lowest: 255 is pure red and 16711680 pure
    // blue.
    SetColorFromEdit(TColor(sEditDecimal->value()), ColorDialogState().EditingDecimal);
}

void TsColorDialogFormEx::sEditHexChange()
{
    TColor c;
    // Text that cannot be read as a colour leaves the last colour in force.
    if (!HexToTColor(sEditHex->text(), c)) return;
    SetColorFromEdit(c, ColorDialogState().EditingHex);
}

void TsColorDialogFormEx::sCEditChange()
{
    // Tested here although SetColorFromEdit tests it too: ShowCmyk sets the four edits one after
    // another, and each would otherwise start a profile conversion on a mix of old and new inks.
    if (ColorDialogState().ColorUpdating || !CmykSource()) return;
    // A value of -1 is the blank ShowCmyk sets when there is no conversion, not an amount of ink.
    if (sCEdit->value() < 0 || sMEdit->value() < 0 || sYEdit->value() < 0 || sKEdit->value() < 0)
        return;
    const TColorCmykSettings s = CmykSource()();
    uint8_t r, g, b;
    if (!CmykToRgbByProfiles(s.CmykProfile, s.RgbProfile, s.Intent, s.BlackPointCompensation,
                             PercentToInk(sCEdit->value()), PercentToInk(sMEdit->value()),
                             PercentToInk(sYEdit->value()), PercentToInk(sKEdit->value()), r, g, b))
        return;
    // With EditingCmyk on, ShowCmyk is skipped and the typed inks stay; the way back through the
    // profiles could give other percentages for the same colour.
    SetColorFromEdit(RgbColor(r, g, b), ColorDialogState().EditingCmyk);
}

bool TsColorDialogFormEx::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == sEditHex && Event->type() == QEvent::KeyPress) {
        // An answer of true ends the key press here, and the edit never receives it.
        return FilterHexEditKey(sEditHex, static_cast<QKeyEvent*>(Event));
    }
    return QDialog::eventFilter(Watched, Event);
}

void TsColorDialogFormEx::SetPickerAvailable(bool Available, const QString& Reason)
{
    sSpeedButton1->setEnabled(Available);
    // The reason shows only while the button is disabled; enabling it clears an earlier one.
    sSpeedButton1->setToolTip(Available ? QString() : Reason);
}

void TsColorDialogFormEx::sSpeedButton1Click()
{
    if (ScreenPickSupport().Way == TScreenPickWay::Portal) {
        // The portal's answer arrives while the dialog waits for the user.
        StartPortalPick(this, [this](TColor C) {
            // clNone means that no colour was picked, so the current one stays.
            if (C == clNone) return;
            SetCurrentColor(C);
            ColorPanel->SetColor(C);
        });
        return;
    }
    // The colour comes from the desktop as it was when the eyedropper was pressed.
    const TScreenCapture capture = CaptureVirtualDesktop();
    TCapturePick pick;
    // In global coordinates, because the capture shows the desktop and not the form.
    pick.SwatchRect = QRect(SelectedPanel->mapToGlobal(QPoint(0, 0)), SelectedPanel->size());
    pick.RoundedSwatch = true;
    pick.StartColor = FCurrent;
    pick.EndOnPress = true;
    // Answers the picked colour directly, so it is used right here, while the portal way above
    // returns first and gets its colour in the callback.
    const TColor c = RunCapturePick(capture, pick);
    if (c == clNone) return;
    SetCurrentColor(c);
    ColorPanel->SetColor(c);
}

} // namespace plakora
