// TRDworkshop1: the modal photo-retouch dialog ("Red Eye Repair"). It edits a copy of a
// picture with red-eye removal, clone, erase (brush or selection), the retouch brushes,
// restore, colour paint and brightness/contrast and HSL adjustments, with one-step undo and
// redo; the caller takes Image() back when it closes with OK. The pixel work is imageops'
// (Retouch.h); undo keeps changed tiles within the memory budget (RetouchUndo.h).
#pragma once

#include "RetouchRules.h"
#include "RetouchUndo.h"

#include "platform/gfx/Bitmap32.h"
#include "platform/imageops/Retouch.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;

namespace plakora {

class TEffectColorButton;
class TRetouchNavigator;
class TRetouchView;

class TRDworkshop1 : public QDialog
{
public:
    explicit TRDworkshop1(QWidget* Parent = nullptr);
    ~TRDworkshop1() override;

    // The picture to edit (copied); the view fits it.
    void SetImage(const TBitmap32& Bitmap);
    // The edited picture (pending adjustments applied first).
    const TBitmap32& Image();

    // Presses a main tool button, an erase sub-tool button or a retouch sub-tool button.
    void DownButton(QToolButton* Sender);
    void DownTERButton(QToolButton* Sender);
    void DownRTButton(QToolButton* Sender);
    // The main tool, erase sub-tool and retouch sub-tool buttons by number (1-based).
    QToolButton* ToolButton(TRetouchTool Tool) const;
    QToolButton* EraseButton(TEraseTool Tool) const;
    QToolButton* RetouchButton(int32_t Index) const;
    // Presses the tool the caller starts with, as the image frame's buttons do: red eye,
    // clone, erase, retouch with its first sub-tool (blur) or restore. The title names that
    // tool (red eye keeps the form's own caption).
    void StartWith(TRetouchTool Tool);

    // What the dialog asks of the program: an information box, the brush-file open dialog
    // (the chosen file or empty). Unset, a plain message box and file dialog are used.
    std::function<void(const QString& Text)> OnInformation;
    std::function<QString()> OnOpenBrushFile;
    // The brush-file dialog's title and its one type, in the program's language.
    static QString BrushFileTitle();
    static QString BrushFileFilter();

    TRetouchTool CurrentTool() const { return FTool; }
    TToolKind ToolKind() const { return FToolKind; }
    int32_t PaintMode() const { return FPaintMode; }
    const TByteMap& Selection() const { return FMask; }
    TRetouchView* View() const { return FView; }
    TRetouchUndo& Undo() { return *FUndo; }
    // The bytes the dialog's copies and undo steps hold now.
    int64_t MemoryBytes() const;
    // True while an adjustment is shown on the reduced preview only.
    bool AdjustmentPending() const { return FAdjustPending; }
    // Applies a pending adjustment to the full picture now.
    void CommitAdjustment();

    // The controls tests and the translation layer reach by name are also object names.
    QSlider* RadiusBar = nullptr;
    QSpinBox* SpinEdit_BrushRadius = nullptr;
    QSlider* FeatherBar = nullptr;
    QSpinBox* SpinEdit_BrushFeather = nullptr;
    QSlider* OpacityBar = nullptr;
    QSpinBox* SpinEdit_BrushOpacity = nullptr;
    QRadioButton* RadioBrushDefault = nullptr;
    QRadioButton* RadioBrushFile = nullptr;
    QCheckBox* CheckBox_PaintOnlyOnce = nullptr;
    QCheckBox* CheckBox_EnableAlpha = nullptr;
    QCheckBox* CheckBox_LargeSteps = nullptr;
    QCheckBox* CheckBox_RotateBrush = nullptr;
    QComboBox* ComboBox_BlendMode2 = nullptr;
    TEffectColorButton* ColorPaint = nullptr;
    QSlider* MagicTolBar = nullptr;
    QSpinBox* MagicWandTolerance1 = nullptr;
    QSlider* FeatherBar2 = nullptr;
    QSpinBox* sEdit1 = nullptr;
    QCheckBox* IEMagicWandMode1 = nullptr;
    QCheckBox* MagicWandMaxFilter1 = nullptr;
    QCheckBox* AutoApply = nullptr;
    QSlider* BrightBar = nullptr;
    QSlider* ContrastBar = nullptr;
    QSlider* HueBar = nullptr;
    QSlider* SatBar = nullptr;
    QSlider* LumBar = nullptr;
    QCheckBox* colorize1 = nullptr;
    QSlider* ZoomBar = nullptr;
    QPushButton* sApply1 = nullptr;       // red eye "Apply"
    QPushButton* sSpeedButton1 = nullptr; // erase "Apply"
    QPushButton* sBitBtn1 = nullptr;      // "Invert"
    QPushButton* sBitBtn3 = nullptr;      // "Deselect"
    QPushButton* Button4 = nullptr;       // "Feather"
    QPushButton* btnAutoContrast = nullptr;
    QPushButton* btnResetContrast = nullptr;
    QPushButton* btnResetHSL = nullptr;
    QPushButton* LoadFile = nullptr;
    QToolButton* btnUndo = nullptr;
    QToolButton* btnRedo = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_close = nullptr;
    QScrollArea* Panel1 = nullptr;
    QGroupBox* BoxBrush = nullptr;
    QGroupBox* BoxWand = nullptr;
    QGroupBox* BoxRedEye = nullptr;
    QGroupBox* BoxContrast = nullptr;
    QGroupBox* BoxHSL = nullptr;
    QLabel* StatusLabel = nullptr;

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void BuildControls();
    void ShowToolGroups();
    void ApplyMouseInteraction(bool ForRedEye);
    void StartPainting(QPointF P);
    void StopPainting();
    TByteMap ConfigureBrush(imageops::TPaintSettings& Settings);
    void SaveUndoPoint();
    void UndoStep();
    void RedoStep();
    void UpdateUndoButtons();
    void ImageChanged();
    void SelectionChanged();
    void ApplyErase();
    void ApplyRedEye();
    void ChooseAdjustmentTool(TRetouchTool Tool);
    void AdjustmentChanged(bool Force);
    void ResetAdjustment();
    void ApplyAdjustment(TBitmap32& Bitmap) const;
    void LoadFileClick();
    void UpdateBudget();
    void ApplyPanelLayout();
    void OnSelectionGesture(TToolKind Kind, const std::vector<QPointF>& Points);
    bool EraseSelectionToolDown() const;

    TBitmap32 FImage;
    std::unique_ptr<TRetouchUndo> FUndo;
    TBitmap32 FHistory;
    TBitmap32 FCloneSource;
    TBitmap32 FAdjustBase;
    QImage FPreviewBase; // the adjustment base reduced to the view
    TBitmap32 FBrushPicture;
    TByteMap FMask;
    std::unique_ptr<imageops::TPaintStroke> FStroke;

    TRetouchTool FTool = rtRedEye;
    TRetouchTool FStartTool = rtRedEye;
    // The widest the tool column's content has needed so far.
    int FPanelContentWidth = 0;
    // The title for the tool the dialog opened with, in the language in use.
    void ShowStartTitle();
    TEraseTool FEraseTool = etMagicWand;
    int32_t FRetouchSub = 0;
    TToolKind FToolKind = tkNone;
    int32_t FPaintMode = 0;
    TPoint FCloneSourcePoint{-1, -1};
    TPoint FCloneOffset{0, 0};
    bool FCloneTargetPending = false;
    int32_t ahue = 0, asat = 0, alum = 0, acon = 0, abri = 0;
    bool FAdjustPending = false;
    bool FColorizeApplied = false;
    int32_t FFadeAlpha = 0;

    TRetouchView* FView = nullptr;
    TRetouchNavigator* FNavigator = nullptr;
    QLabel* ImageEnView3 = nullptr; // the brush picture
    QTimer* fadeTimer = nullptr;
    QTimer* FCommitTimer = nullptr;
    std::vector<QToolButton*> FMainButtons, FEraseButtons, FRetouchButtons;
    QWidget* ToolRedEye = nullptr;
    QWidget* ToolClone = nullptr;
    QWidget* ToolErase = nullptr;
    QWidget* ToolRetouch = nullptr;
    QWidget* ToolRestore = nullptr;
    QWidget* ToolPaint = nullptr;
    QWidget* FOpacityRow = nullptr;
    QWidget* FWandToleranceRow = nullptr;
};

} // namespace plakora
