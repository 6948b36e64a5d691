// The plain rules of the retouch dialog, apart from its widgets: the tool panel's width, which
// brush controls each tool shows, the tool kind of the mouse, the fade-in steps, the memory
// budget's split and the name a retouched external picture is saved under.
#pragma once

#include <QString>

#include <cstdint>

namespace plakora {

// The main tools, numbered as their buttons tbtn_1 .. tbtn_8.
enum TRetouchTool : int32_t
{
    rtRedEye = 1,
    rtClone = 2,
    rtErase = 3,
    rtRetouch = 4,
    rtRestore = 5,
    rtHSL = 6,
    rtContrast = 7,
    rtPaint = 8
};
// The erase sub-tools tbtn_er1 .. tbtn_er5.
enum TEraseTool : int32_t
{
    etMagicWand = 1,
    etLasso = 2,
    etBrush = 3,
    etRectangle = 4,
    etCircle = 5
};
// What the mouse does in the work view.
enum TToolKind : int32_t
{
    tkNone = 0, // zoom and scroll
    tkBrush = 1,
    tkLasso = 2,
    tkMagicWand = 3,
    tkCircle = 4,
    tkRectangle = 5
};

struct TToolPanelLayout
{
    int32_t Width = 270;
    bool VerticalScrollBar = false;
};
// 270 pixels without a vertical scroll bar while the form is taller than 740 pixels, else 290
// with one.
TToolPanelLayout ToolPanelLayout(int32_t FormHeight);

struct TBrushControls
{
    bool BrushBox = false; // else the wand box shows (erase by selection)
    bool Opacity = false;
    bool LargeSteps = false;
    bool PaintOnlyOnce = false;
    bool AlphaEditing = false;
    bool RotateBrush = false;
    bool BlendMode = false;
    bool PaintColor = false;
    friend bool operator==(const TBrushControls&, const TBrushControls&) = default;
};
// The brush controls a main tool (and, for erase, its sub-tool) shows. Tools that paint with no
// brush (red eye, HSL, contrast) show none.
TBrushControls BrushControlsFor(TRetouchTool Tool, TEraseTool EraseTool);

// The tool kind after a main tool (or the erase sub-tool) was chosen; Previous for tools that
// keep it (HSL) and tkNone for brightness and contrast.
TToolKind ToolKindFor(TRetouchTool Tool, TEraseTool EraseTool, TToolKind Previous);

// The engine's paint mode for a tool: clone 2, erase 4, restore 1, paint 0, retouch 6 + its
// sub-tool index (0..7); Previous for the others.
int32_t PaintModeFor(TRetouchTool Tool, int32_t RetouchSubTool, int32_t Previous);

// The next alpha of the fade-in: +15, and 255 once past 239.
int32_t NextFadeAlpha(int32_t Alpha);

// The pixel memory the dialog may use for its copies and undo steps.
inline constexpr int64_t RetouchMemoryBudget = int64_t(512) << 20;

// "pfs_" + the base name + ".png" in the picture's folder: where a retouched external picture
// is proposed to be saved.
QString RetouchSaveProposal(const QString& FileName);
// Where a retouch is proposed next when saving it at Failed did not work: the same name in
// Folder (the user's pictures folder).
QString RetouchOtherPlace(const QString& Failed, const QString& Folder);
// True when the file's name begins with "pfs" (a picture this program saved from the retouch).
bool IsRetouchSavedName(const QString& FileName);

} // namespace plakora
