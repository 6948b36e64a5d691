// The frames' colour panels: loading a frame shows the shapes' colours through the panels,
// whose change events meet the frame's updating guard (no edit, no undo step); a colour chosen
// through the panel's swatch button and dialog, a palette cell or the HSV box changes the
// shapes in one undo step, and so does a colour the desktop portal picked for the eyedropper.
#include "FrameTestFixture.h"

#include "panels/colour/FakePortal.h"

#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/ColorSelect.h"
#include "panels/colour/HSVBoxEx.h"
#include "panels/colour/ScreenCapture.h"
#include "panels/colour/ScreenPortal.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"

#include <QLineEdit>
#include <QToolButton>

using namespace plakora;
using namespace plakora::test;

namespace {

class FrameColour : public FrameTest
{};

// Sends the press and release straight to the widget with sendEvent, so both handlers have run
// when the call returns and the caller can check the result at once. At is in the widget's own
// coordinates; the global position is derived from it.
void ClickAt(QWidget* W, QPoint At)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), QPointF(W->mapToGlobal(At)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    // On a release Qt names the button that went up but no longer lists it among those held, hence
    // LeftButton followed by NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), QPointF(W->mapToGlobal(At)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

} // namespace

TEST_F(FrameColour, LoadingAFrameShowsColoursWithoutAnEditOrUndoStep)
{
    auto* rect = Add<TdtpRectangleShape>();
    {
        // Undo is off only within this block, so a step recorded while the frame loads would still
        // show in the counts below.
        const TdtpUndoOff off(&doc);
        rect->SetFillColor(0x336699);
        rect->SetOutlineColor(0x112233);
    }
    Select({rect}, rect);
    auto f = Frame<TfrPolygonShape>();
    EXPECT_EQ(f->sColorPanel2->Color(), 0x336699);
    // A TColor keeps red in its lowest byte, while the hex edit shows red first: 0x336699 is blue
    // 33, green 66, red 99 and reads 996633.
    EXPECT_EQ(f->sColorPanel2->sEditHex()->text(), QStringLiteral("996633"));
    EXPECT_EQ(f->sColorPanel1->Color(), 0x112233);
    EXPECT_EQ(doc.UndoCount(), 0);
    // SetUp reset the remembered defaults, so a load that wrote the shape's fill into them would
    // differ from a fresh TPolygonDefaults.
    EXPECT_EQ(PolygonDefaults().DefFillColor, TPolygonDefaults().DefFillColor);
    // Loads again over panels that already hold colours.
    f->UpdateControls();
    EXPECT_EQ(doc.UndoCount(), 0);

    auto* text = Add<TdtpPolygonText>();
    {
        const TdtpUndoOff off(&doc);
        text->SetFontColor(0x445566);
    }
    // Select also clears the undo list, which drops the step of adding the text.
    Select({text}, text);
    auto t = Frame<TfrTextBaseShape>();
    EXPECT_EQ(t->sColorPanel1->Color(), 0x445566);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(text->FontColor(), 0x445566);
}

TEST_F(FrameColour, APanelChangesTheFillInOneUndoStep)
{
    auto* rect = Add<TdtpRectangleShape>();
    Select({rect}, rect);
    auto f = Frame<TfrPolygonShape>();
    const TColor before = rect->FillColor();
    // Through the swatch button and its dialog.
    ChosenColor = 0x20C040;
    f->sColorPanel2->sColorSelect()->click();
    EXPECT_EQ(rect->FillColor(), 0x20C040);
    EXPECT_EQ(f->sColorPanel2->sEditHex()->text(), QStringLiteral("40C020"));
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_EQ(rect->FillColor(), before);
    // Through a palette cell.
    f = Frame<TfrPolygonShape>();
    doc.UndoClear();
    // The panel is fetched from the new frame, since the assignment above destroyed the earlier
    // one with its widgets.
    TColorCellPanel* pal = f->sColorPanel2->MainPal();
    // All 40 cells get one colour, so the result does not hang on which cell CellRect(5) is. Cell
    // strings are in TColor's order: 0000FF gives 0x0000FF, red, where the hex edit would take it
    // as blue.
    pal->SetStrings(QStringList(40, QStringLiteral("0000FF")));
    ClickAt(pal, pal->CellRect(5).center());
    EXPECT_EQ(rect->FillColor(), 0x0000FF);
    EXPECT_EQ(UndoSteps(), 1);
    // Through the HSV box: white at its top left.
    ClickAt(f->sColorPanel2->ColorPanel(), QPoint(0, 0));
    EXPECT_EQ(rect->FillColor(), 0xFFFFFF);
    EXPECT_EQ(UndoSteps(), 2);
    // Through typed hex text.
    f->sColorPanel2->sEditHex()->setFocus();
    f->sColorPanel2->sEditHex()->selectAll();
    // No Enter follows: the colour applies while typing, yet the six keys together add a single
    // step. Red 10, green 20, blue 30 become 0x302010.
    QTest::keyClicks(f->sColorPanel2->sEditHex(), "102030");
    EXPECT_EQ(rect->FillColor(), 0x302010);
    EXPECT_EQ(UndoSteps(), 3);
    // One undo goes back to the white of the HSV click, not to a half-typed colour.
    doc.Undo();
    EXPECT_EQ(rect->FillColor(), 0xFFFFFF);
}

TEST_F(FrameColour, TextFrameColourAndOutlineColourButtons)
{
    auto* text = Add<TdtpPolygonText>();
    Select({text}, text);
    auto t = Frame<TfrTextBaseShape>();
    ChosenColor = 0x0000C0;
    t->sColorPanel1->sColorSelect()->click();
    EXPECT_EQ(text->FontColor(), 0x0000C0);
    EXPECT_EQ(UndoSteps(), 1);
    // Cancel changes nothing.
    const auto old = SetFrameColorChooser([](QWidget*, TColor, TColor&) { return false; });
    t->sColorPanel1->sColorSelect()->click();
    // Puts back the fixture's chooser, which TearDown then replaces with the one from before the
    // test.
    SetFrameColorChooser(old);
    EXPECT_EQ(text->FontColor(), 0x0000C0);
    EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(FrameColour, APortalPickChangesTheFillInOneUndoStep)
{
    if (!TPrivateBus::DaemonInstalled())
        GTEST_SKIP() << "dbus-daemon is not installed: no bus to run a portal on";
    TPrivateBus bus;
    QString why;
    ASSERT_TRUE(bus.Start(why)) << why.toStdString();
    TFakePortalHost portal;
    ASSERT_TRUE(portal.Start(bus));
    portal.Portal->SetAnswer({0, [] { return TFakePortal::Rgb(0.0, 0.4, 0.8); }, false, false});
    const QDBusConnection client = bus.Connect(QStringLiteral("program"));
    // The connection is passed by address, so client has to outlive every use of it by the pick.
    SetPortalBus(&client);
    const auto oldSource =
        SetScreenPickSupportSource([] { return ScreenPickSupportOn(QStringLiteral("wayland")); });

    auto* rect = Add<TdtpRectangleShape>();
    Select({rect}, rect);
    auto f = Frame<TfrPolygonShape>();
    const TColor before = rect->FillColor();
    ASSERT_TRUE(f->sColorPanel2->sSpeedButton1()->isEnabled());
    f->sColorPanel2->sSpeedButton1()->click();
    // The click only starts the pick; the colour comes later through the event loop, which
    // qWaitFor keeps running for up to five seconds.
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !PortalPickPending(f->sColorPanel2); }, 5000));
    // The portal answers in fractions: 0.4 of 255 is 102, or 66 in hex, and 0.8 is 204, or CC.
    // With blue in the high byte that makes 0xCC6600.
    EXPECT_EQ(rect->FillColor(), 0xCC6600);
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_EQ(rect->FillColor(), before);

    SetScreenPickSupportSource(oldSource);
    SetPortalBus(nullptr);
}
