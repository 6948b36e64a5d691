/*
 * Builds a small colour panel in which an HSV box, a palette, a hex edit, a swatch and a screen
 * picker show and change one colour. The swatch control FsColorSelect holds the current colour,
 * and the other parts are brought in line with it. User input arrives through the callbacks wired
 * in the constructor, runs through ShowColor, which writes the controls, and ends in RaiseChange,
 * which tells the owner. ColorChanging marks the time the panel writes its own controls, so their
 * change signals are not taken for input. FChange marks the time the owner's OnChange runs.
 * Double-clicking the hex edit opens the full dialog, with the palette name passed through the
 * shared dialog state.
 */
#include "ColorPanel.h"

#include "ColorCells.h"
#include "ColorDialogEx.h"
#include "ColorRules.h"
#include "ColorSelect.h"
#include "HSVBoxEx.h"
#include "PaletteFile.h"
#include "ScreenPick.h"
#include "ScreenPortal.h"
#include "ScreenWin.h"

#include "platform/core/NamedText.h"

#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace plakora {

namespace {

// Part names stay unique on a form: a prefix and a running number.
QString PartName(const char* Prefix)
{
    // One counter serves every prefix, so the first panel built gets colorpal1, mainpal2, hex3,
    // and the next panel carries on from there.
    static int32_t count = 0;
    return QLatin1String(Prefix) + QString::number(++count);
}

// Holds a flag true for a scope, early returns included. The end writes false, not the earlier
// value, so an inner scope on the same flag would also end the outer one.
struct TFlagOn
{
    explicit TFlagOn(bool& F) : Flag(F) { Flag = true; }
    ~TFlagOn() { Flag = false; }
    bool& Flag;
};

} // namespace

// One name for the whole run, shared by the panels and writable through the reference. OpenDialog
// reads it to find the palette file and replaces it after OK.
QString& PanelPaletteName()
{
    static QString name;
    return name;
}

TsColorPanel::TsColorPanel(QWidget* Parent) : QFrame(Parent)
{
    resize(233, 95);
    FColorPanel = new THSVBoxEx(this);
    FColorPanel->setObjectName(PartName("colorpal"));
    FColorPanel->setGeometry(4, 4, 108, 70);
    FMainPal = new TColorCellPanel(8, 5, 13, 11, 1, this);
    FMainPal->setObjectName(PartName("mainpal"));
    FMainPal->setGeometry(116, 3, 113, 64);
    FMainPal->setFocusPolicy(Qt::TabFocus);
    // The 40 white entries match the 8 by 5 passed to the palette's constructor.
    FMainPal->SetStrings(QStringList(40, QStringLiteral("FFFFFF")));
    FsEditHex = new QLineEdit(this);
    FsEditHex->setObjectName(PartName("hex"));
    FsEditHex->setGeometry(140, 68, 48, 21);
    FsEditHex->setMaxLength(6);
    FsEditHex->installEventFilter(this);
    FHexLabel = new QLabel(QStringLiteral("Hex"), this);
    // The name of the notation reads the same in every language.
    FHexLabel->setProperty("lngSkip", true);
    FHexLabel->setGeometry(116, 68, 23, 21);
    FHexLabel->setBuddy(FsEditHex);
    FsSpeedButton1 = new QToolButton(this);
    FsSpeedButton1->setObjectName(PartName("picker"));
    FsSpeedButton1->setGeometry(190, 67, 37, 23);
    FsSpeedButton1->setAutoRaise(true);
    FsSpeedButton1->setText(NamedText(QStringLiteral("strColorPick"), QStringLiteral("Pick"), {}));
    FsSpeedButton1->setIcon(QIcon(PickerCursor().pixmap()));
    FsSpeedButton1->setIconSize(QSize(16, 16));
    FsSpeedButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    {
        const TScreenPickSupport pick = ScreenPickSupport();
        FsSpeedButton1->setEnabled(pick.Way != TScreenPickWay::None);
        FsSpeedButton1->setToolTip(pick.Reason);
    }
    // Its name is numbered per panel and its tool tip tells the display's state: neither is
    // a text for the language files.
    FsSpeedButton1->setProperty("lngSkip", true);
    FSelectedPanel = new QFrame(this);
    FSelectedPanel->setObjectName(PartName("select"));
    FSelectedPanel->setGeometry(4, 84, 108, 6);
    FSelectedPanel->hide();
    FsColorSelect = new TsColorSelectEx(this);
    FsColorSelect->setObjectName(PartName("colorselect"));
    FsColorSelect->setGeometry(4, 76, 109, 16);
    FsColorSelect->SetImgWidth(101);
    FsColorSelect->SetImgHeight(10);
    // The text is set before textChanged is connected, so this first write calls no handler. The
    // layout comes after it because it measures the label, the edit and the icon size set above.
    FsEditHex->setText(TColorToHex(clBlack));
    LayoutHexRow();

    // The box is the source here, so SetCurrentColor2 leaves its marker alone. Setting the box
    // from the colour could lose the position, as a grey has no hue to restore.
    FColorPanel->OnChange = [this](THSVBoxEx* Box) {
        if (!ColorChanging) SetCurrentColor2(Box->Color());
    };
    FMainPal->OnChange = [this](TColorCellPanel* Pal) {
        if (Pal->Selected() >= 0 && !ColorChanging) SetCurrentColor(Pal->SelectedColor());
    };
    FsColorSelect->OnChange = [this](TsColorSelect* S) {
        if (!ColorChanging) SetCurrentColor(S->ColorValue());
    };
    connect(FsSpeedButton1, &QToolButton::clicked, this, [this] { PickFromScreen(); });
    // An assigned OnHexChange replaces HexChanged entirely. textChanged also fires for setText, so
    // the owner is called for the panel's own writes too, while ColorChanging is set.
    connect(FsEditHex, &QLineEdit::textChanged, this, [this] {
        if (OnHexChange)
            OnHexChange(this);
        else
            HexChanged();
    });
}

TColor TsColorPanel::Color() const
{
    return FsColorSelect->ColorValue();
}

void TsColorPanel::RaiseChange()
{
    const TFlagOn on(FChange);
    if (OnChange) OnChange(this);
}

// Skips the controls while OnChange is running. Otherwise the swatch must be written before
// ExitPanels, which compares the palette cell with it, and ColorChanging is cleared before the
// owner is told.
void TsColorPanel::ShowColor(TColor Color, bool MoveBox)
{
    if (!FChange) {
        const TFlagOn on(ColorChanging);
        // While the shared EditingHex flag is set, the text being typed is not rewritten under the
        // cursor.
        if (!ColorDialogState().EditingHex) FsEditHex->setText(TColorToHex(Color));
        FsColorSelect->SetColorValue(Color);
        if (MoveBox) FColorPanel->SetColor(Color);
        ExitPanels();
    }
    RaiseChange();
}

void TsColorPanel::SetCurrentColor(TColor Color)
{
    ShowColor(Color, true);
}

void TsColorPanel::SetCurrentColor2(TColor Color)
{
    ShowColor(Color, false);
}

// The flag argument is ignored. The palette selection is dropped even when the cell matches, so a
// typed colour leaves no cell selected.
void TsColorPanel::SetColorFromEdit(TColor Color, bool&)
{
    if (ColorChanging) return;
    SetCurrentColor(Color);
    FMainPal->Deselect();
}

void TsColorPanel::HexChanged()
{
    TColor c;
    // Incomplete text is ignored: "FF00" changes nothing until six characters are there and they
    // parse.
    if (FsEditHex->text().size() != 6 || ColorChanging || !HexToTColor(FsEditHex->text(), c))
        return;
    SetColorFromEdit(c, ColorDialogState().EditingHex);
}

void TsColorPanel::LayoutHexRow()
{
    // The hex edit holds "#RRGGBB" in its own font without clipping. The eyedropper shows
    // its picture only, which leaves the edit that room within the designed 233 pixels; the
    // panel widens only for a font that needs still more.
    const QFontMetrics fm(FsEditHex->font());
    QStyleOptionFrame opt;
    opt.initFrom(FsEditHex);
    opt.lineWidth = FsEditHex->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, FsEditHex);
    const QMargins tm = FsEditHex->textMargins();
    // A line edit keeps 2 pixels each side of its text inside the frame.
    const QSize text(fm.horizontalAdvance(QStringLiteral("#RRGGBB")) + 4 + tm.left() + tm.right(),
                     fm.height());
    const int32_t editWidth = std::max(
        48,
        FsEditHex->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, FsEditHex).width());
    const int32_t labelWidth =
        QFontMetrics(FHexLabel->font()).horizontalAdvance(FHexLabel->text()) + 1;
    const int32_t pickWidth = std::max(23, FsSpeedButton1->iconSize().width() + 7);
    FHexLabel->setGeometry(114, 68, labelWidth, 21);
    // right() is the last pixel inside, so adding 2 leaves a one-pixel gap: a label 23 wide covers
    // 114 to 136 and the edit starts at 138.
    FsEditHex->setGeometry(FHexLabel->geometry().right() + 2, 68, editWidth, 21);
    FsSpeedButton1->setGeometry(FsEditHex->geometry().right() + 2, 67, pickWidth, 23);
    // Two pixels stay free after the button. With an edit 72 wide the button ends at 233 and the
    // panel grows to 236.
    resize(std::max(233, FsSpeedButton1->geometry().right() + 3), height());
}

void TsColorPanel::ExitPanels()
{
    if (FMainPal->Selected() >= 0 && FMainPal->SelectedColor() != FsColorSelect->ColorValue())
        FMainPal->Deselect();
}

// Shows the hue and saturation at full brightness, so S = 0 gives white. Unlike ShowColor it
// neither moves the box nor calls OnChange, and it writes the hex text even during hex editing.
void TsColorPanel::SetInternalColor(int32_t H, double S)
{
    const TFlagOn on(ColorChanging);
    FInternalColor = DialogHsvToRgb(H, S, 1.0);
    FsEditHex->setText(TColorToHex(FInternalColor));
    FsColorSelect->SetColorValue(FInternalColor);
    ExitPanels();
}

void TsColorPanel::OpenDialog()
{
    std::unique_ptr<TsColorDialogEx> own;
    TsColorDialogEx* dialog = ColorDialog;
    if (!dialog) {
        own = std::make_unique<TsColorDialogEx>(window());
        dialog = own.get();
    }
    dialog->Color = FsColorSelect->ColorValue();
    ColorDialogState().LastPaletteName = PanelPaletteName();
    QStringList lines;
    const QString path = PalettePath(PaletteFolders(), PanelPaletteName());
    // A missing or unreadable palette gives the dialog an empty list, not lines left from a failed
    // read.
    if (path.isEmpty() || !ReadPaletteFile(path, lines)) lines.clear();
    dialog->SetMainColors(lines);
    // Clears one bit and keeps the rest, so 5 becomes 4. On an assigned ColorDialog the change
    // outlasts this call.
    dialog->Options &= ~uint32_t(cdFullOpen);
    if (dialog->Execute()) {
        PanelPaletteName() = ColorDialogState().LastPaletteName;
        SetCurrentColor(dialog->Color);
        RaiseChange();
    }
    // The temporary dialog is gone before OnDblClick runs, which happens after a cancel as well.
    own.reset();
    if (OnDblClick) OnDblClick(this);
}

void TsColorPanel::PickFromScreen()
{
    if (ScreenPickSupport().Way == TScreenPickWay::Portal) {
        // The portal shows its own picker and answers later; the answer is taken as a press
        // on the frozen capture is. A cancelled or failed pick changes nothing.
        StartPortalPick(this, [this](TColor C) {
            if (C != clNone) {
                FPickColor = C;
                SetCurrentColor(C);
            }
            if (OnPickEnd) OnPickEnd(this);
        });
        return;
    }
    const TScreenCapture capture = CaptureVirtualDesktop();
    TCapturePick pick;
    // One pixel up and left of the swatch picture, a little larger.
    pick.SwatchRect = QRect(FsColorSelect->mapToGlobal(QPoint(3, 3)) - QPoint(1, 1),
                            QSize(FsColorSelect->ImgWidth() + 2, FsColorSelect->ImgHeight() + 1));
    pick.StartColor = Color();
    pick.EndOnPress = false;
    // Moving only updates FPickColor and calls OnChange; Color() keeps the old value until a pick
    // is made.
    pick.OnMove = [this](TColor C) {
        FPickColor = C;
        RaiseChange();
    };
    pick.OnPick = [this](TColor C) {
        FPickColor = C;
        SetCurrentColor(C);
    };
    RunCapturePick(capture, pick);
    if (OnPickEnd) OnPickEnd(this);
}

// Returning true for the double click keeps it from the edit, which would otherwise select text.
// For key presses, FilterHexEditKey decides whether the edit gets them.
bool TsColorPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FsEditHex) {
        if (Event->type() == QEvent::MouseButtonDblClick) {
            OpenDialog();
            return true;
        }
        if (Event->type() == QEvent::KeyPress) {
            return FilterHexEditKey(FsEditHex, static_cast<QKeyEvent*>(Event));
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

} // namespace plakora
