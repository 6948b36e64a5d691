// The screen colour picker: the picker form's own ending rules (left release picks, Escape, a
// right release or Alt or Ctrl give clNone, every key is told), and the eyedroppers of the
// colour panel and the colour dialog over an injected frozen capture; where the screen cannot
// be read the eyedroppers are off and say why.
#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/HSVBoxEx.h"
#include "panels/colour/ScreenCapture.h"
#include "panels/colour/ScreenWin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace plakora;

namespace {

// Drives the picker with made-up mouse and key events and checks which colours come out, with
// TwoHalves standing in for the desktop. The first test builds a TScreenForm itself and feeds it
// pixels through PixelSource; the panel and dialog picks swap the global grabber and support
// source through TInjectedScreen and reach the form by clicking the eyedropper. That click does
// not return until the pick is over, so the steps have to be queued with WhenShown before it.
// Colours compare as TColor with red in the lowest byte: the red half reads 0x0000FF, the blue
// half 0xFF0000.
void Send(QWidget* W, QEvent::Type Type, Qt::MouseButton Button, QPoint Global)
{
    // geometry() is relative to the parent, so this holds for top-level windows only: with the
    // window at (-50, 0), global (-40, 10) becomes local (10, 10).
    const QPoint local = Global - W->geometry().topLeft();
    // Qt reports the buttons as they stand after the event, so a press holds its button and a
    // release no longer does; a move here is a hover with nothing held.
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : Type == QEvent::MouseMove        ? Qt::NoButton
                                                                     : Qt::MouseButtons(Button);
    QMouseEvent e(Type, QPointF(local), QPointF(Global),
                  Type == QEvent::MouseMove ? Qt::NoButton : Button, held, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

void Key(QWidget* W, int K, Qt::KeyboardModifiers M = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, K, M);
    QApplication::sendEvent(W, &e);
}

// A desktop of two halves: red on the left of x = 100, blue from there.
TScreenCapture TwoHalves(QPoint Origin = QPoint(0, 0))
{
    TScreenCapture c;
    c.Origin = Origin;
    c.Picture = QImage(200, 100, QImage::Format_RGB32);
    c.Picture.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            c.Picture.setPixel(x, y, qRgb(255, 0, 0));
    return c;
}

struct TInjectedScreen
{
    // The grabber captures this, so the object must stay where it was built for as long as the
    // grabber is installed. Each setter hands back the function it replaced, which is kept for the
    // destructor.
    explicit TInjectedScreen(TScreenCapture Capture)
        : oldGrabber(SetScreenGrabber([this] {
              ++captures;
              return Shown;
          })),
          oldSupport(SetScreenPickSupportSource([] {
              TScreenPickSupport s;
              s.Way = TScreenPickWay::Capture;
              return s;
          })),
          Shown(std::move(Capture))
    {
    }
    // Both hooks outlive the test unless put back; a later grab would then go through a dangling
    // pointer.
    ~TInjectedScreen()
    {
        SetScreenGrabber(oldGrabber);
        SetScreenPickSupportSource(oldSupport);
    }
    TScreenGrabber oldGrabber;
    TScreenPickSupportSource oldSupport;
    TScreenCapture Shown;
    int captures = 0;
};

// Runs Steps on the picker form once it is shown modally.
void WhenShown(std::function<void(TScreenForm*)> Steps)
{
    QTimer::singleShot(0, [Steps] {
        TScreenForm* f = TScreenForm::Active();
        ASSERT_NE(f, nullptr);
        Steps(f);
    });
}

} // namespace

TEST(ScreenForm, EndingRulesAndKeys)
{
    struct
    {
        const char* name;
        std::function<void(TScreenForm*)> end;
        TColor expected;
    } const cases[] = {
        {"left release",
         [](TScreenForm* f) {
             Send(f, QEvent::MouseButtonRelease, Qt::LeftButton, {150, 10});
         },
         0xFF0000},
        {"right release",
         [](TScreenForm* f) {
             Send(f, QEvent::MouseButtonRelease, Qt::RightButton, {150, 10});
         },
         clNone},
        {"Escape", [](TScreenForm* f) { Key(f, Qt::Key_Escape); }, clNone},
        {"Alt", [](TScreenForm* f) { Key(f, Qt::Key_A, Qt::AltModifier); }, clNone},
        {"Ctrl", [](TScreenForm* f) { Key(f, Qt::Key_X, Qt::ControlModifier); }, clNone},
    };
    const TScreenCapture screen = TwoHalves();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScreenForm form;
        form.CoverDesktop();
        // Reads the picture by global position, so no grabber is needed for this form.
        form.PixelSource = [&](QPoint g) { return screen.PixelAt(g); };
        EXPECT_EQ(form.SelectedColor, clNone);
        std::vector<TColor> told;
        std::vector<int> keys;
        form.OnSelColorChange = [&](TScreenForm* f) { told.push_back(f->SelectedColor); };
        form.OnScreenKeyDown = [&](TScreenForm*, int k, Qt::KeyboardModifiers) {
            keys.push_back(k);
        };
        form.show();
        Send(&form, QEvent::MouseMove, Qt::NoButton, {20, 20});
        EXPECT_EQ(form.SelectedColor, 0x0000FF);
        Key(&form, Qt::Key_B); // a plain key ends nothing, but is told
        EXPECT_TRUE(form.isVisible());
        c.end(&form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.SelectedColor, c.expected);
        // The move tells red and the ending tells its own result exactly once, so a cancelled pick
        // tells clNone last.
        EXPECT_EQ(told, (std::vector<TColor>{0x0000FF, c.expected}));
        // The first letter sorts the cases: lower-case 'l' and 'r' are the mouse endings, which
        // saw only the B, while the key endings add their own key. A new case has to follow this
        // naming.
        EXPECT_EQ(keys.size(), size_t(c.name[0] == 'l' || c.name[0] == 'r' ? 1 : 2));
    }
    EXPECT_EQ(PickerCursor().hotSpot(), QPoint(8, 23));
    EXPECT_EQ(PickerCursor().pixmap().size(), QSize(32, 32));
}

TEST(ScreenPick, PanelMovesTellTheOldColourAndThePressPicks)
{
    TInjectedScreen screen(TwoHalves());
    TsColorPanel panel;
    panel.show();
    ASSERT_TRUE(panel.sSpeedButton1()->isEnabled());
    panel.SetCurrentColor(0x00FF00);
    std::vector<std::pair<TColor, TColor>> told; // current colour, pixel met
    panel.OnChange = [&](TsColorPanel* p) { told.push_back({p->Color(), p->PickColor()}); };
    // The end of a pick is told once, with a colour or without, after the colour is taken.
    std::vector<TColor> ends;
    panel.OnPickEnd = [&](TsColorPanel* p) { ends.push_back(p->Color()); };
    // Starts true so that the check below fails if the steps never run.
    bool closedOnPress = true;
    WhenShown([&](TScreenForm* f) {
        Send(f, QEvent::MouseMove, Qt::NoButton, {150, 50});
        Send(f, QEvent::MouseMove, Qt::NoButton, {10, 50});
        Send(f, QEvent::MouseButtonPress, Qt::LeftButton, {150, 50});
        closedOnPress = !f->isVisible();
        // The release ends the pick but tells no further change: two moves and one press make the
        // three entries expected in told.
        Send(f, QEvent::MouseButtonRelease, Qt::LeftButton, {150, 50});
    });
    panel.sSpeedButton1()->click();
    EXPECT_EQ(screen.captures, 1);
    EXPECT_FALSE(closedOnPress);
    ASSERT_EQ(told.size(), 3u);
    // During moves Color() is still the old green and only PickColor() follows the pointer; the
    // press then makes the blue pixel current.
    EXPECT_EQ(told[0], std::make_pair(TColor(0x00FF00), TColor(0xFF0000)));
    EXPECT_EQ(told[1], std::make_pair(TColor(0x00FF00), TColor(0x0000FF)));
    EXPECT_EQ(told[2].first, 0xFF0000);
    EXPECT_EQ(panel.Color(), 0xFF0000);
    EXPECT_EQ(panel.ColorPanel()->Color(), 0xFF0000);
    // Escape ends a pick without a colour.
    told.clear();
    WhenShown([](TScreenForm* f) {
        Send(f, QEvent::MouseMove, Qt::NoButton, {10, 50});
        Key(f, Qt::Key_Escape);
    });
    panel.sSpeedButton1()->click();
    EXPECT_EQ(panel.Color(), 0xFF0000);
    // Only the move was told; Escape reaches OnPickEnd but not OnChange, and the blue of the first
    // pick stays.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(ends, (std::vector<TColor>{0xFF0000, 0xFF0000}));
}

TEST(ScreenPick, DialogTakesTheColourFromTheCaptureMadeAtThePress)
{
    // With this origin the desktop starts at x = -50, so global x = -40 is picture column 10, in
    // the red half. A lookup that ignored the origin would miss the picture.
    TInjectedScreen screen(TwoHalves(QPoint(-50, 0)));
    TsColorDialogEx dialog;
    dialog.Color = 0;
    TsColorDialogFormEx form(&dialog);
    dialog.Prepare(form);
    form.show();
    ASSERT_TRUE(form.sSpeedButton1->isEnabled());
    WhenShown([&](TScreenForm* f) {
        // The screen changes after the capture: the pick still reads the capture.
        screen.Shown.Picture.fill(Qt::green);
        Send(f, QEvent::MouseMove, Qt::NoButton, {-40, 10});
        // No release follows: in the dialog a press is enough to take the colour, and the right
        // button serves too.
        Send(f, QEvent::MouseButtonPress, Qt::RightButton, {-40, 10});
    });
    form.sSpeedButton1->click();
    EXPECT_EQ(form.CurrentColor(), 0x0000FF);
    EXPECT_EQ(form.ColorPanel->Color(), 0x0000FF);
    EXPECT_EQ(form.sREdit->value(), 255);
}

TEST(ScreenPick, EyedroppersAreOffWhereTheScreenCannotBeRead)
{
    // Installed before the panel and the form are built, as their buttons are checked straight
    // after construction.
    const auto old = SetScreenPickSupportSource([] {
        TScreenPickSupport s;
        s.Reason = QStringLiteral("No screen here.");
        return s;
    });
    TsColorPanel panel;
    EXPECT_FALSE(panel.sSpeedButton1()->isEnabled());
    EXPECT_EQ(panel.sSpeedButton1()->toolTip(), QStringLiteral("No screen here."));
    TsColorDialogEx dialog;
    TsColorDialogFormEx form(&dialog);
    EXPECT_FALSE(form.sSpeedButton1->isEnabled());
    EXPECT_EQ(form.sSpeedButton1->toolTip(), QStringLiteral("No screen here."));
    // Must come before the platform check, which would otherwise ask the injected source again.
    SetScreenPickSupportSource(old);
    // The offscreen platform itself reads no screen.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_EQ(ScreenPickSupport().Way, TScreenPickWay::None);
        EXPECT_FALSE(ScreenPickSupport().Reason.isEmpty());
        EXPECT_TRUE(CaptureVirtualDesktop().Picture.isNull());
    }
}
