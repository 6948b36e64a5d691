// The colour panel: an HSV box, a palette of 8 x 5 cells, a swatch button, a hex edit and an
// eyedropper kept in step with one current colour (the swatch button's). SetCurrentColor
// raises OnChange on every call, also when called from code, so frames guard their handlers
// while they fill their controls; called from inside OnChange it only raises it again.
#pragma once

#include "platform/gfx/Color32.h"

#include <QFrame>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace plakora {

class TColorCellPanel;
class THSVBoxEx;
class TsColorSelectEx;
class TsColorDialogEx;

// The palette a dialog opened from a colour panel starts with; changed only when such a
// dialog closes with OK.
QString& PanelPaletteName();

class TsColorPanel : public QFrame
{
public:
    explicit TsColorPanel(QWidget* Parent = nullptr);

    // The current colour.
    TColor Color() const;
    void SetCurrentColor(TColor Color);
    // The same without moving the HSV box (the colour came from it).
    void SetCurrentColor2(TColor Color);
    void SetColorFromEdit(TColor Color, bool& Flag);
    void ExitPanels();
    void SetInternalColor(int32_t H, double S);
    TColor InternalColor() const { return FInternalColor; }
    // Form designs store a value here; it reads white whatever was written.
    TColor SelectedColor() const { return clWhite; }
    void SetSelectedColor(TColor) {}

    THSVBoxEx* ColorPanel() const { return FColorPanel; }
    TColorCellPanel* MainPal() const { return FMainPal; }
    QLineEdit* sEditHex() const { return FsEditHex; }
    QLabel* HexLabel() const { return FHexLabel; }
    QToolButton* sSpeedButton1() const { return FsSpeedButton1; }
    TsColorSelectEx* sColorSelect() const { return FsColorSelect; }
    QWidget* SelectedPanel() const { return FSelectedPanel; }
    // A dialog to reuse; none by default.
    TsColorDialogEx* ColorDialog = nullptr;

    // Raised for every change of the current colour.
    std::function<void(TsColorPanel* Sender)> OnChange;
    // Set, it replaces the panel's own handler of typed hex text: typed text then no longer
    // sets the colour by itself, and every colour shown still calls it.
    std::function<void(TsColorPanel* Sender)> OnHexChange;
    // Raised after a double click on the hex edit, when the dialog has closed.
    std::function<void(TsColorPanel* Sender)> OnDblClick;
    // Raised when a pick of the eyedropper has ended, with a colour or without (through the
    // desktop portal, when its answer has come).
    std::function<void(TsColorPanel* Sender)> OnPickEnd;

    // Opens the colour dialog on the current colour (a double click on the hex edit).
    void OpenDialog();
    // The eyedropper: a pick over a frozen capture of the desktop. Pointer moves raise
    // OnChange with the colour unchanged (PickColor holds the pixel met); the press takes the
    // pixel, the release ends the pick. Through the desktop portal (Wayland) the pick returns
    // at once and the portal's answer later sets the colour as the press does.
    void PickFromScreen();
    TColor PickColor() const { return FPickColor; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RaiseChange();
    void HexChanged();
    void LayoutHexRow();
    void ShowColor(TColor Color, bool MoveBox);

    TColor FInternalColor = clBlack;
    TColor FPickColor = clNone;
    bool FChange = false;
    bool ColorChanging = false;
    THSVBoxEx* FColorPanel = nullptr;
    TColorCellPanel* FMainPal = nullptr;
    QLineEdit* FsEditHex = nullptr;
    QLabel* FHexLabel = nullptr;
    QToolButton* FsSpeedButton1 = nullptr;
    QWidget* FSelectedPanel = nullptr;
    TsColorSelectEx* FsColorSelect = nullptr;
};

} // namespace plakora
