// The retouch dialog driven through its widgets: the layout and tool rules, every tool on a
// small picture (clone's missing source, red eye inside the circle only, erase by the wand with
// undo, two strokes with undo and redo, restore, the adjustments and their reset), the memory
// budget on a 24-megapixel photo, and the entry point from an image shape back to the document
// as one undo step (with the "pfs_" save of an external picture).
#include "panels/retouch/RDworkshop1.h"
#include "panels/retouch/RetouchImageShape.h"
#include "panels/retouch/RetouchRules.h"
#include "panels/retouch/RetouchUndo.h"
#include "panels/retouch/RetouchView.h"

#include "engine/model/dtpDefaults.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpShellServices.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/dtpRasterFormats.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace plakora;
using imageops::MaskBounds;
using imageops::MaskHasSelection;

namespace {

// Packs alpha, red, green and blue from the top byte down, for example Rgb(255, 0, 0) is
// 0xFFFF0000. The channels are not masked, so each must stay within 0 to 255 or it spills into its
// neighbour.
TColor32 Rgb(int32_t r, int32_t g, int32_t b, int32_t a = 255)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
int32_t R(TColor32 c)
{
    return int32_t((c >> 16) & 0xFF);
}
int32_t A(TColor32 c)
{
    return int32_t(c >> 24);
}

// 60 x 40: a left half of dark blue, a right half of a gradient, a red spot at (45, 20).
TBitmap32 Picture()
{
    TBitmap32 b(60, 40);
    // The flat left half gives the wand one even area to find. On the right, red follows x and
    // blue follows y, so (40, 10) is Rgb(140, 120, 70) and differs from the pixels beside it.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            b.SetPixel(x, y, x < 30 ? Rgb(20, 30, 90) : Rgb(100 + x, 120, 60 + y));
    // The spot covers x 42 to 48 and y 17 to 23. The red eye and clone tests pick pixels against
    // these edges, so moving it breaks them.
    for (int32_t y = 17; y < 24; ++y)
        for (int32_t x = 42; x < 49; ++x)
            b.SetPixel(x, y, Rgb(230, 40, 50));
    return b;
}

// Exact comparison, alpha included. The sizes must be compared first: std::equal gets no end for
// the second range and would read past a smaller bitmap.
bool Same(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * a.Height(), b.Bits());
}

// GoogleTest builds a new fixture for each test, so the chosen tool, bar values, undo list and
// collected messages do not carry over from one test to the next.
class RetouchDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine(); // the picture formats
        dlg.resize(900, 760);
        dlg.show();
        dlg.SetImage(original);
        // A known zoom and centre put the small picture where the mouse events sent by the tests
        // can reach it.
        dlg.View()->SetZoom(400);
        dlg.View()->CenterOn(QPointF(30, 20));
        // Messages are collected instead of shown, so a test can count them and compare their
        // text.
        dlg.OnInformation = [this](const QString& t) { messages.push_back(t); };
    }
    // Mouse events on the work view at bitmap positions.
    void Send(QEvent::Type Type, QPointF BitmapPos, Qt::MouseButton Button,
              Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods = {})
    {
        // The position is mapped anew for each event, so the helper follows whatever zoom and
        // scroll the view has at that moment.
        const QPointF p = dlg.View()->BitmapToView(BitmapPos);
        QMouseEvent e(Type, p, dlg.View()->mapToGlobal(p), Button, Buttons, Mods);
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack and the result can be checked straight after.
        QApplication::sendEvent(dlg.View(), &e);
    }
    // Press, evenly spaced moves and release. The last move lands exactly on To: from (5, 5) to
    // (20, 5) in 4 steps the moves come at x 8.75, 12.5, 16.25 and 20. Passing the same point
    // twice with one step makes a single dab.
    void Drag(QPointF From, QPointF To, Qt::KeyboardModifiers Mods = {}, int Steps = 4)
    {
        Send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton, Mods);
        for (int i = 1; i <= Steps; ++i)
            Send(QEvent::MouseMove, From + (To - From) * (double(i) / Steps), Qt::NoButton,
                 Qt::LeftButton, Mods);
        // On a release Qt names the button that went up but no longer lists it among those held,
        // hence LeftButton followed by NoButton.
        Send(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton, Mods);
    }
    void Click(QPointF P, Qt::KeyboardModifiers Mods = {})
    {
        Send(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Mods);
        Send(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Mods);
    }
    const TBitmap32 original = Picture();
    TRDworkshop1 dlg;
    std::vector<QString> messages;
};

} // namespace

// Checks the rules as plain functions, without a dialog. The dialog tests below then check that
// the widgets follow the same answers.
TEST(RetouchRules, PanelWidthToolsAndNames)
{
    // The argument is the form's height. The wide panel with the scroll bar gives way to the
    // narrow one without it somewhere above 740 and no later than 800.
    EXPECT_EQ(ToolPanelLayout(700).Width, 290);
    EXPECT_TRUE(ToolPanelLayout(700).VerticalScrollBar);
    EXPECT_EQ(ToolPanelLayout(740).Width, 290);
    EXPECT_EQ(ToolPanelLayout(800).Width, 270);
    EXPECT_FALSE(ToolPanelLayout(800).VerticalScrollBar);

    TBrushControls eraseBrush;
    eraseBrush.BrushBox = true;
    EXPECT_EQ(BrushControlsFor(rtErase, etBrush), eraseBrush);
    // The flags are given by position, so reordering the fields of TBrushControls would silently
    // change what is expected here and in the two sets below.
    TBrushControls eraseWand{false, true, true, true, true, false, true, false};
    EXPECT_EQ(BrushControlsFor(rtErase, etLasso), eraseWand);
    TBrushControls clone{true, true, false, false, false, false, false, false};
    // The magic wand is passed on purpose: outside the erase tool the chosen erase tool must not
    // influence the controls.
    for (TRetouchTool t : {rtClone, rtRestore, rtRetouch})
        EXPECT_EQ(BrushControlsFor(t, etMagicWand), clone) << int(t);
    TBrushControls paint{true, true, true, false, false, true, true, true};
    EXPECT_EQ(BrushControlsFor(rtPaint, etMagicWand), paint);

    // Each row holds a tool, an erase tool and the expected kind and paint mode. The calls below
    // pass tkLasso and 99 as last arguments, so a row expecting 99 means the mode passed in is
    // kept, and rtHSL likewise keeps the kind passed in. For rtRetouch the 3 passed in gives 9,
    // which is 6 + 3.
    struct
    {
        TRetouchTool Tool;
        TEraseTool Erase;
        TToolKind Kind;
        int32_t Mode;
    } table[] = {{rtRedEye, etBrush, tkCircle, 99},      {rtClone, etBrush, tkBrush, 2},
                 {rtErase, etMagicWand, tkMagicWand, 4}, {rtErase, etLasso, tkLasso, 4},
                 {rtErase, etBrush, tkBrush, 4},         {rtErase, etRectangle, tkRectangle, 4},
                 {rtErase, etCircle, tkCircle, 4},       {rtRetouch, etBrush, tkBrush, 9},
                 {rtRestore, etBrush, tkBrush, 1},       {rtHSL, etBrush, tkLasso, 99},
                 {rtContrast, etBrush, tkNone, 99},      {rtPaint, etBrush, tkBrush, 0}};
    for (const auto& t : table) {
        EXPECT_EQ(ToolKindFor(t.Tool, t.Erase, tkLasso), t.Kind) << int(t.Tool);
        EXPECT_EQ(PaintModeFor(t.Tool, 3, 99), t.Mode) << int(t.Tool);
    }
    // Collects the alphas before full opacity. Seventeen values ending at 240 fit steps of 15 from
    // 0; 255 ends the loop and is not collected. The loop relies on NextFadeAlpha always rising.
    std::vector<int32_t> fade;
    for (int32_t a = 0; a < 255; a = NextFadeAlpha(a))
        fade.push_back(a);
    EXPECT_EQ(fade.size(), 17u);
    EXPECT_EQ(fade.back(), 240);
    EXPECT_EQ(NextFadeAlpha(240), 255);

    // The proposal stays in the picture's folder, gains the prefix and changes the extension to
    // .png, whatever the source format was.
    EXPECT_EQ(RetouchSaveProposal(QStringLiteral("/pics/logo.jpg")),
              QStringLiteral("/pics/pfs_logo.png"));
    EXPECT_TRUE(IsRetouchSavedName(QStringLiteral("/a/pfs_logo.png")));
    EXPECT_FALSE(IsRetouchSavedName(QStringLiteral("/a/logo.png")));
}

// Drives the undo list directly on a bitmap. The order matters: open a step with SaveUndoPoint,
// Touch the area while it still holds the old pixels, then change it.
TEST(RetouchUndoSteps, TilesUndoRedoAndBudget)
{
    TBitmap32 img(300, 200);
    // One GiB is far more than this small picture needs, so no step is dropped in this part.
    TRetouchUndo undo(img, int64_t(1) << 30);
    undo.Touch(TRect{0, 0, 10, 10}); // no step open: not recorded
    EXPECT_EQ(undo.Bytes(), 0);
    undo.SaveUndoPoint();
    undo.Touch(TRect{5, 5, 20, 20});
    img.SetPixel(6, 6, 0xFFFFFFFFu);
    EXPECT_EQ(undo.Bytes(), int64_t(128) * 128 * 4); // one tile
    // At 300 x 200 the tile columns are 128, 128 and 44 wide and the rows 128 and 72 high. This
    // rectangle crosses x = 256, so it touches two tiles of the lower row, and the sum below adds
    // (128 + 44) * 72 * 4 bytes.
    undo.Touch(TRect{250, 150, 260, 160});
    img.SetPixel(255, 155, 0xFF00FF00u);
    EXPECT_EQ(undo.Bytes(), int64_t(128) * 128 * 4 + int64_t(128 + 44) * 72 * 4); // two more
    // Both areas were touched within one step, so a single Undo brings back both pixels and leaves
    // nothing more to undo.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(img.Pixel(6, 6), 0u);
    EXPECT_EQ(img.Pixel(255, 155), 0u);
    EXPECT_EQ(undo.UndoCount(), 0);
    EXPECT_EQ(undo.RedoCount(), 1);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(img.Pixel(6, 6), 0xFFFFFFFFu);
    EXPECT_EQ(undo.UndoCount(), 1);
    EXPECT_EQ(undo.RedoCount(), 0);
    // Restoring the last point keeps the step.
    undo.SaveUndoPoint();
    undo.TouchAll();
    img.Clear(0xFF123456u);
    // Unlike Undo, this puts the pixels back to the last SaveUndoPoint without removing the step:
    // the redone one and this one make the count of 2 below.
    ASSERT_TRUE(undo.RestoreLastPoint());
    EXPECT_EQ(img.Pixel(6, 6), 0xFFFFFFFFu);
    EXPECT_EQ(undo.UndoCount(), 2);

    // A budget of two whole images: old steps go, the newest stays, and it says so.
    TRetouchUndo small(img, int64_t(300) * 200 * 4 * 2);
    // A whole-image step takes 300 * 200 * 4 = 240000 bytes, so the budget of 480000 holds two. It
    // is checked after each step because it must hold all the way, not just at the end.
    for (int i = 0; i < 5; ++i) {
        small.SaveUndoPoint();
        small.TouchAll();
        img.Clear(0xFF000000u + uint32_t(i));
        EXPECT_LE(small.Bytes(), small.Budget());
    }
    EXPECT_TRUE(small.DroppedSteps());
    EXPECT_EQ(small.UndoCount(), 2);
    ASSERT_TRUE(small.Undo());
    // A step keeps the picture from before its change. Undoing the fifth fill (i = 4) therefore
    // shows the fourth, whose colour ends in 3.
    EXPECT_EQ(img.Pixel(0, 0), 0xFF000003u);
}

// Checks that choosing a tool updates the buttons, the visible groups and the tool kind together.
// The fixture has already shown the dialog, without which isVisible would be false for every
// child.
TEST_F(RetouchDialog, MainToolsShowTheirGroups)
{
    struct
    {
        TRetouchTool Tool;
        const char* Group;
        TToolKind Kind;
    } table[] = {{rtRedEye, "ToolRedEye", tkCircle},  {rtClone, "ToolClone", tkBrush},
                 {rtErase, "ToolErase", tkMagicWand}, {rtRetouch, "ToolRetouch", tkBrush},
                 {rtRestore, "ToolRestore", tkBrush}, {rtPaint, "ToolPaint", tkBrush},
                 {rtContrast, "BoxContrast", tkNone}};
    for (const auto& t : table) {
        dlg.DownButton(dlg.ToolButton(t.Tool));
        EXPECT_TRUE(dlg.ToolButton(t.Tool)->isChecked());
        // Adding up the checked states of the eight buttons shows that the previous tool's button
        // came up again, not just that the new one went down.
        int down = 0;
        for (int i = 1; i <= 8; ++i)
            down += dlg.ToolButton(TRetouchTool(i))->isChecked();
        EXPECT_EQ(down, 1);
        auto* group = dlg.findChild<QWidget*>(QString::fromLatin1(t.Group));
        ASSERT_NE(group, nullptr) << t.Group;
        EXPECT_TRUE(group->isVisible()) << t.Group;
        EXPECT_EQ(dlg.ToolKind(), t.Kind) << t.Group;
    }
    // The erase tool shows different controls for each erase tool. These checks mirror
    // BrushControlsFor: the brush box alone for the brush, the wand box for the selecting tools.
    dlg.DownButton(dlg.ToolButton(rtErase));
    dlg.DownTERButton(dlg.EraseButton(etBrush));
    EXPECT_TRUE(dlg.BoxBrush->isVisible());
    EXPECT_FALSE(dlg.BoxWand->isVisible());
    EXPECT_FALSE(dlg.OpacityBar->isVisible());
    dlg.DownTERButton(dlg.EraseButton(etLasso));
    EXPECT_FALSE(dlg.BoxBrush->isVisible());
    EXPECT_TRUE(dlg.BoxWand->isVisible());
    EXPECT_FALSE(dlg.MagicTolBar->isVisible()); // tolerance only for the wand
    EXPECT_EQ(dlg.ToolKind(), tkLasso);
    dlg.DownButton(dlg.ToolButton(rtPaint));
    EXPECT_TRUE(dlg.ComboBox_BlendMode2->isVisible());
    EXPECT_EQ(dlg.PaintMode(), 0);
    // Starting with the retouch tool also picks its first button, and button i stands for paint
    // mode 5 + i, so 6 here.
    dlg.StartWith(rtRetouch);
    EXPECT_TRUE(dlg.RetouchButton(1)->isChecked());
    EXPECT_EQ(dlg.PaintMode(), 6);

    // The panel's width follows the form's height.
    dlg.resize(900, 700);
    EXPECT_EQ(dlg.Panel1->width(), 290);
    EXPECT_EQ(dlg.Panel1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    dlg.resize(900, 800);
    EXPECT_EQ(dlg.Panel1->width(), 270);
    EXPECT_EQ(dlg.Panel1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Without a source the stroke must do nothing but give one message: no pixel changes and no undo
// step is left. With a source, the first point of the stroke is tied to it and the other pixels
// keep that offset.
TEST_F(RetouchDialog, CloneNeedsASourceThenCopiesFromTheOffset)
{
    dlg.DownButton(dlg.ToolButton(rtClone));
    dlg.RadiusBar->setValue(3);
    // No feather gives the dab a hard edge, so the pixels can be compared exactly instead of
    // within a tolerance.
    dlg.FeatherBar->setValue(0);
    Drag(QPointF(45, 10), QPointF(50, 10));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Same(dlg.Image(), original));
    EXPECT_EQ(dlg.Undo().UndoCount(), 0);

    Click(QPointF(10.5, 10.5), Qt::AltModifier); // the source: the dark blue half
    // The half positions are pixel centres. The dab at (50, 30) takes from (10, 10), an offset of
    // (-40, -20), so (51, 31) comes from (11, 11). With radius 3, (56, 30) is out of reach.
    Drag(QPointF(50.5, 30.5), QPointF(50.5, 30.5), {}, 1);
    EXPECT_EQ(dlg.Image().Pixel(50, 30), original.Pixel(10, 10));
    EXPECT_EQ(dlg.Image().Pixel(51, 31), original.Pixel(11, 11));
    EXPECT_EQ(dlg.Image().Pixel(56, 30), original.Pixel(56, 30)); // outside the dab
    // Ctrl+click picks a source as well.
    Click(QPointF(45.5, 20.5), Qt::ControlModifier);
    // The new source is the red spot's middle, so the spot's red at the new place shows that the
    // second choice replaced the first.
    Drag(QPointF(35.5, 5.5), QPointF(35.5, 5.5), {}, 1);
    EXPECT_EQ(dlg.Image().Pixel(35, 5), Rgb(230, 40, 50));
    EXPECT_EQ(messages.size(), 1u);
}

// The clone message is the two translated constants of the chosen language, one per line.
TEST_F(RetouchDialog, CloneMessageIsInTheChosenLanguage)
{
    // Answers just the two names of the clone message and gives an empty string for any other.
    struct Translated : TShellServices
    {
        std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() override { return nullptr; }
        QString LangConstant(const QString& Name) override
        {
            if (Name == QLatin1String("DialogClone")) return QStringLiteral("Najpierw źródło:");
            if (Name == QLatin1String("DialogClon2")) return QStringLiteral("Alt i klik.");
            return QString();
        }
    } polish;
    // The dialog was built before these services were set, so the Polish text below shows that the
    // message is looked up when it is given, not when the dialog is made.
    TShellServices* before = SetShellServices(&polish);
    dlg.DownButton(dlg.ToolButton(rtClone));
    Drag(QPointF(45, 10), QPointF(50, 10));
    // Put back before the first ASSERT, which leaves the test on failure: the shell services would
    // otherwise keep pointing at the local object after it is gone.
    SetShellServices(before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Najpierw źródło:\nAlt i klik."));
    // Without a language the built-in English texts.
    Drag(QPointF(45, 10), QPointF(50, 10));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], QStringLiteral("Please set the clone source first:\nhold Alt (or Ctrl) "
                                          "and click on the place to copy from."));
}

TEST_F(RetouchDialog, RedEyeInsideTheCircleOnly)
{
    dlg.DownButton(dlg.ToolButton(rtRedEye));
    dlg.sApply1->click(); // no selection: nothing
    EXPECT_EQ(dlg.Undo().UndoCount(), 0);
    Drag(QPointF(40, 15), QPointF(47, 26)); // a circle over the left part of the spot
    ASSERT_TRUE(MaskHasSelection(dlg.Selection()));
    dlg.sApply1->click();
    // The spot's red starts at 230. The check asks for a clear drop, not for one exact value.
    EXPECT_LT(R(dlg.Image().Pixel(44, 20)), 100);
    EXPECT_EQ(dlg.Image().Pixel(48, 18), original.Pixel(48, 18)); // red, outside the circle
    EXPECT_EQ(dlg.Image().Pixel(41, 20), original.Pixel(41, 20)); // inside, not red
    // One step in all: the earlier click without a selection left none behind.
    EXPECT_EQ(dlg.Undo().UndoCount(), 1);
}

// The wand selects, the button erases by making pixels transparent, and undo and redo must bring
// back the exact states.
TEST_F(RetouchDialog, EraseByTheWandCanBeUndone)
{
    dlg.DownButton(dlg.ToolButton(rtErase));
    dlg.DownTERButton(dlg.EraseButton(etMagicWand));
    dlg.sEdit1->setValue(0);
    dlg.IEMagicWandMode1->setChecked(true);
    Click(QPointF(5, 5));
    // At (5, 5) the wand finds the flat blue half and stops where the gradient begins at x = 30.
    // The right and bottom of the rectangle are exclusive.
    EXPECT_EQ(MaskBounds(dlg.Selection()), (TRect{0, 0, 30, 40}));
    dlg.sSpeedButton1->click();
    EXPECT_EQ(A(dlg.Image().Pixel(10, 10)), 0);
    EXPECT_EQ(A(dlg.Image().Pixel(40, 10)), 255);
    EXPECT_TRUE(dlg.btnUndo->isEnabled());
    dlg.btnUndo->click();
    EXPECT_TRUE(Same(dlg.Image(), original));
    EXPECT_FALSE(dlg.btnUndo->isEnabled());
    dlg.btnRedo->click();
    EXPECT_EQ(A(dlg.Image().Pixel(10, 10)), 0);

    // Auto Apply erases as soon as a rectangle is drawn; invert then erases the rest.
    dlg.btnUndo->click();
    dlg.DownTERButton(dlg.EraseButton(etRectangle));
    dlg.AutoApply->setChecked(true);
    // The release of the drag is enough here; the erase button is not clicked. The strip starts at
    // x = 50, so the pixel at 45 stays opaque.
    Drag(QPointF(50, 0), QPointF(60, 40));
    EXPECT_EQ(A(dlg.Image().Pixel(55, 20)), 0);
    EXPECT_EQ(A(dlg.Image().Pixel(45, 20)), 255);
}

TEST_F(RetouchDialog, TwoStrokesUndoRedoAndRestore)
{
    dlg.DownButton(dlg.ToolButton(rtPaint));
    dlg.RadiusBar->setValue(2);
    dlg.FeatherBar->setValue(0);
    Drag(QPointF(5, 5), QPointF(20, 5));
    // The state between the strokes is kept in its own bitmap, because the second stroke goes on
    // changing the dialog's image.
    TBitmap32 afterFirst;
    afterFirst.Assign(dlg.Image());
    Drag(QPointF(5, 30), QPointF(20, 30));
    EXPECT_EQ(dlg.Image().Pixel(10, 30), Rgb(255, 0, 0)); // ColorPaint starts red
    dlg.btnUndo->click();
    EXPECT_TRUE(Same(dlg.Image(), afterFirst));
    // The undo button is expected to go off after one step back, although the first stroke is
    // still in the picture.
    EXPECT_FALSE(dlg.btnUndo->isEnabled());
    EXPECT_TRUE(dlg.btnRedo->isEnabled());
    dlg.btnRedo->click();
    EXPECT_EQ(dlg.Image().Pixel(10, 30), Rgb(255, 0, 0));
    EXPECT_FALSE(dlg.btnRedo->isEnabled());

    // Restore paints the picture as it was opened back.
    dlg.DownButton(dlg.ToolButton(rtRestore));
    // Radius 6 with moves 2.75 pixels apart gives overlapping dabs, so the whole painted row is
    // covered without gaps. The picture comes back by painting, not through the undo list.
    dlg.RadiusBar->setValue(6);
    Drag(QPointF(2, 5), QPointF(24, 5), {}, 8);
    Drag(QPointF(2, 30), QPointF(24, 30), {}, 8);
    for (int32_t x = 5; x <= 20; ++x) {
        EXPECT_EQ(dlg.Image().Pixel(x, 5), original.Pixel(x, 5));
        EXPECT_EQ(dlg.Image().Pixel(x, 30), original.Pixel(x, 30));
    }
}

// The bars work on a kept base picture and not on their own last result, so moving a bar back or
// resetting it must give the opened picture exactly, without rounding left over.
TEST_F(RetouchDialog, AdjustmentsPreviewCommitAndReset)
{
    dlg.DownButton(dlg.ToolButton(rtContrast));
    dlg.BrightBar->setValue(20);
    EXPECT_TRUE(dlg.AdjustmentPending());
    // Brightness 20 adds 20 to each channel: (20, 30, 90) becomes (40, 50, 110). Pending has to be
    // checked before this line, since reading the image commits the adjustment.
    EXPECT_EQ(dlg.Image().Pixel(10, 10), Rgb(40, 50, 110)); // committed when read
    dlg.BrightBar->setValue(0);
    EXPECT_TRUE(Same(dlg.Image(), original));
    dlg.ContrastBar->setValue(50);
    dlg.btnResetContrast->click();
    EXPECT_EQ(dlg.ContrastBar->value(), 0);
    EXPECT_TRUE(Same(dlg.Image(), original));

    dlg.DownButton(dlg.ToolButton(rtHSL));
    dlg.HueBar->setValue(30);
    TBitmap32 shifted;
    shifted.Assign(dlg.Image());
    EXPECT_FALSE(Same(shifted, original));
    dlg.colorize1->setChecked(true);
    // One pixel from each half. The blue one says the most: it starts with red 20 below green 30,
    // so red above green can only come from the colorizing.
    const TColor32 a = dlg.Image().Pixel(10, 10), b = dlg.Image().Pixel(50, 10);
    // Colorized: one hue everywhere (30 degrees: red above green above blue).
    EXPECT_GT(R(a), int32_t((a >> 8) & 0xFF));
    EXPECT_GT(R(b), int32_t((b >> 8) & 0xFF));
    EXPECT_GT(int32_t((b >> 8) & 0xFF), int32_t(b & 0xFF));
    dlg.btnResetHSL->click();
    EXPECT_TRUE(Same(dlg.Image(), original));
    EXPECT_EQ(dlg.HueBar->value(), 0);

    // After an undo emptied the list, bar moves still start from one picture: they never
    // pile up.
    dlg.DownButton(dlg.ToolButton(rtContrast));
    dlg.BrightBar->setValue(10);
    dlg.CommitAdjustment();
    dlg.btnUndo->click();
    EXPECT_TRUE(Same(dlg.Image(), original));
    dlg.BrightBar->setValue(20);
    dlg.CommitAdjustment();
    dlg.BrightBar->setValue(21);
    dlg.CommitAdjustment();
    // The last value counts from the original, 20 + 21 = 41. If the bars piled up, the earlier 20
    // would be in the result as well.
    EXPECT_EQ(dlg.Image().Pixel(10, 10), Rgb(41, 51, 111));
}

TEST(RetouchMemory, BudgetHeldOnA24MegapixelPhoto)
{
    TBitmap32 photo;
    // One copy of this picture takes 6000 * 4000 * 4 = 96 million bytes, so a few whole-image
    // copies weigh heavily on the budget.
    photo.SetSize(6000, 4000, 0xFF808080u);
    TRDworkshop1 dlg;
    dlg.resize(900, 760);
    dlg.SetImage(photo);
    auto within = [&] { EXPECT_LE(dlg.MemoryBytes(), RetouchMemoryBudget); };
    within();
    // A clone source, an adjustment base and a full-image adjustment step, then selection
    // erases over the whole photo: each a whole-image step.
    dlg.show();
    dlg.DownButton(dlg.ToolButton(rtClone));
    const QPointF p = dlg.View()->BitmapToView(QPointF(3000, 2000));
    // The source is taken on the Alt press alone; no release is needed.
    QMouseEvent down(QEvent::MouseButtonPress, p, dlg.View()->mapToGlobal(p), Qt::LeftButton,
                     Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(dlg.View(), &down);
    within();
    dlg.DownButton(dlg.ToolButton(rtContrast));
    dlg.ContrastBar->setValue(10);
    dlg.CommitAdjustment();
    within();
    dlg.DownButton(dlg.ToolButton(rtErase));
    dlg.DownTERButton(dlg.EraseButton(etRectangle));
    dlg.sBitBtn1->click(); // select everything
    // After the first pass everything is already transparent, yet each click still has to be
    // recorded. That drives the undo list over the budget and forces it to let old steps go.
    for (int i = 0; i < 3; ++i) {
        dlg.sSpeedButton1->click();
        within();
    }
    EXPECT_TRUE(dlg.Undo().DroppedSteps());
    // Dropping steps must not be silent: the status label has to say something, and at least the
    // newest step must still be there to undo.
    EXPECT_FALSE(dlg.StatusLabel->text().isEmpty());
    EXPECT_GE(dlg.Undo().UndoCount(), 1);
}

// --- The entry point ----------------------------------------------------------------------

class RetouchShape : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        doc.SetUndoEnabled(true);
        auto s = std::make_unique<TdtpBitmapShape>();
        s->Image()->SetStorage(rsArchive);
        // The plain pointer is taken before ownership moves to the document. The shape then lives
        // as long as the document keeps it.
        shape = s.get();
        doc.ShapeAdd(std::move(s));
        shape->Image()->LoadFromBitmap(&picture, QStringLiteral(".png"));
        // The last two values are width and height, as the checks on DocWidth and DocHeight below
        // show. 33 to 22 is the same 3 : 2 as the 60 x 40 picture.
        shape->SetDocBounds(3, 4, 33, 22);
        // Drops the steps made by the setup, so the tests can count undo steps from zero.
        doc.UndoClear();
    }
    TBitmap32 Shown()
    {
        // The access is held while the bitmap is read. The caller gets its own copy, which stays
        // valid after the access ends.
        const TResourceAccess access(*shape->Image());
        TBitmap32 b;
        b.Assign(*shape->Image()->Bitmap());
        return b;
    }
    // Paints one dab of red at (10, 10) and closes with OK.
    static bool PaintAndAccept(TRDworkshop1& Dlg)
    {
        // Works the dialog directly and runs no event loop, so the test does not block. Being
        // static, the function can also be assigned as Exec without a fixture object.
        Dlg.DownButton(Dlg.ToolButton(rtPaint));
        Dlg.RadiusBar->setValue(3);
        Dlg.FeatherBar->setValue(0);
        const QPointF p = Dlg.View()->BitmapToView(QPointF(10, 10));
        QMouseEvent down(QEvent::MouseButtonPress, p, Dlg.View()->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(Dlg.View(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, Dlg.View()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, {});
        QApplication::sendEvent(Dlg.View(), &up);
        Dlg.btn_ok->click();
        return Dlg.result() == QDialog::Accepted;
    }
    const TBitmap32 picture = Picture();
    TdtpDocument doc;
    TdtpBitmapShape* shape = nullptr;
};

TEST_F(RetouchShape, OkPutsTheResultBackAsOneUndoStep)
{
    TRetouchServices s;
    // Starts as a different tool from the one asked for, so the check below cannot pass unless
    // Exec really ran. The tool is read first because PaintAndAccept switches to rtPaint.
    TRetouchTool started = rtPaint;
    s.Exec = [&](TRDworkshop1& d) {
        started = d.CurrentTool();
        return PaintAndAccept(d);
    };
    ASSERT_TRUE(RetouchImageShape(*shape, rtClone, nullptr, s));
    EXPECT_EQ(started, rtClone);
    EXPECT_GT(doc.UndoCount(), 0);
    EXPECT_EQ(Shown().Pixel(10, 10), Rgb(255, 0, 0));
    EXPECT_EQ(Shown().Pixel(40, 10), picture.Pixel(40, 10));
    EXPECT_FLOAT_EQ(shape->DocWidth(), 33); // the box stays
    EXPECT_FLOAT_EQ(shape->DocHeight(), 22);
    // The count above is just required to be over zero. That it drops to zero after one Undo is
    // what proves there was a single step.
    doc.Undo(); // one step takes it all back
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_TRUE(Same(Shown(), picture));
    EXPECT_FLOAT_EQ(shape->DocWidth(), 33);
    doc.Redo();
    EXPECT_EQ(Shown().Pixel(10, 10), Rgb(255, 0, 0));
}

TEST_F(RetouchShape, CancelLeavesThePicture)
{
    TRetouchServices s;
    // The dialog itself is painted in and accepted, yet Exec reports false. Its return value
    // decides, so the painted dab must not reach the shape.
    s.Exec = [](TRDworkshop1& d) {
        PaintAndAccept(d);
        return false;
    };
    EXPECT_FALSE(RetouchImageShape(*shape, rtRedEye, nullptr, s));
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_TRUE(Same(Shown(), picture));
    // A shape without a picture has nothing to retouch, so the call returns false.
    TdtpBitmapShape empty;
    EXPECT_FALSE(RetouchImageShape(empty, rtRedEye, nullptr, s));
}

// Three rounds on one shape: the save is cancelled, then accepted under the proposed name, then
// repeated on the copy that the second round wrote.
TEST_F(RetouchShape, AnExternalPictureIsSavedBesideItNeverOverIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    SaveBitmapToFile(logo, &picture);
    const QByteArray before = [&] {
        QFile f(logo);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    TdtpBitmapShape ext;
    ext.Image()->SetStorage(rsExternal);
    ext.Image()->LoadFromFile(logo);
    TRetouchServices s;
    s.Exec = PaintAndAccept;
    QString proposed;
    s.SaveFileName = [&](const QString& p) {
        proposed = p;
        return QString();
    };
    // An empty name means cancelled. As no save has failed yet, this ends the retouch instead of
    // going back to the dialog; with these two callbacks, going back would repeat forever.
    EXPECT_FALSE(RetouchImageShape(ext, rtPaint, nullptr, s)); // save dialog cancelled
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("pfs_logo.png")));
    s.SaveFileName = [&](const QString& p) { return p; };
    ASSERT_TRUE(RetouchImageShape(ext, rtPaint, nullptr, s));
    // This lambda no longer sets proposed, so the name from the first round is compared, which
    // means both rounds must propose the same one.
    EXPECT_EQ(ext.Image()->FileName(), proposed);
    EXPECT_TRUE(QFileInfo::exists(proposed));
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before); // the user's file is untouched
    // Retouching the saved copy again writes over it without asking.
    s.SaveFileName = [&](const QString&) -> QString {
        // ADD_FAILURE is used because GoogleTest's fatal macros return without a value and so
        // cannot stand in a lambda that returns a QString.
        ADD_FAILURE() << "asked again";
        return QString();
    };
    EXPECT_TRUE(RetouchImageShape(ext, rtPaint, nullptr, s));
}

TEST_F(RetouchDialog, ZoomFadeBrushFileAndGestures)
{
    // The form fades in to full opacity.
    for (int i = 0; i < 200 && dlg.windowOpacity() < 1.0; ++i)
        QTest::qWait(2);
    EXPECT_DOUBLE_EQ(dlg.windowOpacity(), 1.0);

    dlg.ZoomBar->setValue(300);
    EXPECT_DOUBLE_EQ(dlg.View()->Zoom(), 300);
    dlg.findChild<QPushButton*>(QStringLiteral("ZoomIn"))->click();
    EXPECT_EQ(dlg.ZoomBar->value(), 350);
    dlg.findChild<QPushButton*>(QStringLiteral("ZoomPage"))->click();
    EXPECT_EQ(dlg.ZoomBar->value(), int(std::lround(dlg.View()->Zoom())));
    // The zoom bar ends at 1000, so a larger zoom shows as its top value.
    dlg.View()->SetZoom(5000);
    EXPECT_EQ(dlg.ZoomBar->value(), 1000);
    dlg.View()->SetZoom(400);
    dlg.View()->CenterOn(QPointF(30, 20));

    // "From File" with the dialog cancelled goes back to "Default"; a chosen file loads.
    QTemporaryDir dir;
    const QString brush = dir.filePath(QStringLiteral("brush.png"));
    TBitmap32 disc(32, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            disc.SetPixel(x, y,
                          (x - 16) * (x - 16) + (y - 16) * (y - 16) < 100 ? Rgb(0, 0, 0)
                                                                          : Rgb(255, 255, 255));
    SaveBitmapToFile(brush, &disc);
    QString answer;
    dlg.OnOpenBrushFile = [&] { return answer; };
    dlg.DownButton(dlg.ToolButton(rtPaint));
    // The answer is still empty, which counts as cancelled. Falling back to the default also
    // unchecks this button, so checking it again below is a real change and asks once more.
    dlg.RadioBrushFile->setChecked(true);
    EXPECT_TRUE(dlg.RadioBrushDefault->isChecked());
    answer = brush;
    dlg.RadioBrushFile->setChecked(true);
    EXPECT_TRUE(dlg.RadioBrushFile->isChecked());
    dlg.RadiusBar->setValue(8);
    Drag(QPointF(10.5, 10.5), QPointF(10.5, 10.5), {}, 1);
    EXPECT_EQ(dlg.Image().Pixel(10, 10), Rgb(255, 0, 0));     // the disc's middle paints
    EXPECT_EQ(dlg.Image().Pixel(3, 3), original.Pixel(3, 3)); // its white corners do not

    // A lasso on the erase tool, and the erase brush.
    dlg.DownButton(dlg.ToolButton(rtErase));
    dlg.DownTERButton(dlg.EraseButton(etLasso));
    dlg.sEdit1->setValue(0);
    // Sent by hand because Drag only makes straight lines. The release comes at the last corner,
    // not at the start, so the dialog has to close the outline itself.
    Send(QEvent::MouseButtonPress, QPointF(35, 5), Qt::LeftButton, Qt::LeftButton);
    for (QPointF p : {QPointF(55, 5), QPointF(55, 15), QPointF(35, 15)})
        Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, QPointF(35, 15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(MaskBounds(dlg.Selection()), (TRect{35, 5, 55, 15}));
    dlg.DownTERButton(dlg.EraseButton(etBrush));
    EXPECT_EQ(dlg.ToolKind(), tkBrush);
    // Changing to the brush must drop the lasso's selection.
    EXPECT_FALSE(MaskHasSelection(dlg.Selection()));
    dlg.FeatherBar->setValue(0);
    dlg.RadiusBar->setValue(3);
    Drag(QPointF(50.5, 30.5), QPointF(50.5, 30.5), {}, 1);
    EXPECT_EQ(A(dlg.Image().Pixel(50, 30)), 0);
    for (int i = 1; i <= 8; ++i) {
        dlg.DownButton(dlg.ToolButton(rtRetouch));
        dlg.DownRTButton(dlg.RetouchButton(i));
        EXPECT_EQ(dlg.PaintMode(), 5 + i);
    }
}

// The prefix alone does not make a file a saved retouch. The question must come, with the file's
// own name as proposal and no second prefix, and cancelling it must leave the bytes unchanged.
TEST_F(RetouchShape, AUsersOwnPictureNamedLikeARetouchIsNotWrittenOverWithoutAsking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("pfs_holiday.png"));
    SaveBitmapToFile(own, &picture);
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    TdtpBitmapShape ext;
    ext.Image()->SetStorage(rsExternal);
    ext.Image()->LoadFromFile(own);
    TRetouchServices s;
    s.Exec = PaintAndAccept;
    QStringList asked;
    s.SaveFileName = [&](const QString& p) {
        asked << p;
        return QString();
    };
    EXPECT_FALSE(RetouchImageShape(ext, rtPaint, nullptr, s));
    EXPECT_EQ(asked, QStringList{own});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A retouch that cannot be saved where it was asked for is not dropped: the user is told why
// (the system's reason after the program's words) and chooses another place. Cancelling that
// choice goes back to the dialog with the edits; leaving the dialog then gives them up.
TEST_F(RetouchShape, AFailedSaveSaysWhyKeepsTheEditsAndAsksForAnotherPlace)
{
    QTemporaryDir dir, other;
    ASSERT_TRUE(dir.isValid() && other.isValid());
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    SaveBitmapToFile(logo, &picture);
    TdtpBitmapShape ext;
    ext.Image()->SetStorage(rsExternal);
    ext.Image()->LoadFromFile(logo);
    const QString nowhere = dir.filePath(QStringLiteral("gone/pfs_logo.png")); // no such folder
    const QString elsewhere = other.filePath(QStringLiteral("pfs_logo.png"));

    int edits = 0;
    bool keptEdits = false;
    QStringList told, proposals;
    // The three answers play one story: a place where saving fails, a cancelled second choice that
    // leads back to the dialog, and after OK there a place that works.
    QStringList answers{nowhere, QString(), elsewhere};
    TRetouchServices s;
    s.Exec = [&](TRDworkshop1& d) {
        // Shown again after the cancelled choice: the dab painted the first time is there.
        if (++edits == 2) {
            keptEdits = d.Image().Pixel(10, 10) == Rgb(255, 0, 0);
            d.btn_ok->click();
            return d.result() == QDialog::Accepted;
        }
        return PaintAndAccept(d);
    };
    s.SaveFileName = [&](const QString& p) {
        proposals << p;
        // Any question beyond the list counts as cancelled, since takeFirst must not be called on
        // an empty list.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    };
    s.SaveFailed = [&](const QString& t) { told << t; };
    s.OtherFolder = [&] { return other.path(); };
    ASSERT_TRUE(RetouchImageShape(ext, rtPaint, nullptr, s));
    EXPECT_EQ(edits, 2);
    EXPECT_TRUE(keptEdits);
    // Told once: the cancelled choice is not a failed save.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("The retouched picture could not be saved")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("No such file or directory")))
        << told[0].toStdString();
    // The first proposal lies beside the picture. After the failure the folder from OtherFolder is
    // used, and the trip back through the dialog keeps it, so the same name comes twice.
    EXPECT_EQ(proposals,
              (QStringList{dir.filePath(QStringLiteral("pfs_logo.png")), elsewhere, elsewhere}));
    EXPECT_EQ(ext.Image()->FileName(), elsewhere);
    ASSERT_TRUE(QFileInfo::exists(elsewhere));
    {
        // A ".png" is a PNG, holding the retouch without loss.
        QFile saved(elsewhere);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        // The type is read from the bytes, so a file with another format under a .png name would
        // fail here.
        EXPECT_EQ(SniffImageType(bytes), TImageFileType::Png);
        TBitmap32 back;
        DecodeImage(bytes, back);
        EXPECT_EQ(back.Pixel(10, 10), Rgb(255, 0, 0));
        EXPECT_EQ(back.Pixel(40, 10), picture.Pixel(40, 10));
    }
    const TResourceAccess access(*ext.Image());
    EXPECT_EQ(ext.Image()->Bitmap()->Pixel(10, 10), Rgb(255, 0, 0));

    // Told again and this time the user leaves the dialog: the picture stays as it was.
    TdtpBitmapShape again;
    again.Image()->SetStorage(rsExternal);
    again.Image()->LoadFromFile(logo);
    told.clear();
    edits = 0;
    answers = QStringList{nowhere, QString()};
    // The second run returns false without painting, as the && stops at the count: the user leaves
    // the dialog after cancelling the other place.
    s.Exec = [&](TRDworkshop1& d) { return ++edits == 1 && PaintAndAccept(d); };
    EXPECT_FALSE(RetouchImageShape(again, rtPaint, nullptr, s));
    EXPECT_EQ(told.size(), 1);
    // The shape still refers to the opened file, as nothing was saved anywhere else.
    EXPECT_EQ(again.Image()->FileName(), QFileInfo(logo).absoluteFilePath());
}
