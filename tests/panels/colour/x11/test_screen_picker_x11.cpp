// The screen colour picker on a real X server: a window of one known colour is shown, the
// desktop is captured and the colour panel's eyedropper and the picker form's live reading
// pick a pixel inside it. Without an X display (another platform) the tests are skipped.
#include "panels/colour/ColorPanel.h"
#include "panels/colour/ScreenCapture.h"
#include "panels/colour/ScreenWin.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Checks the picker from the bottom up against pixels that an X server really drew: first the
// desktop capture, then a whole pick through the panel's eyedropper, then the form reading the
// screen by itself. The fixture puts up a frameless window filled with kKnown and waits until a
// capture shows it, so each test can rely on the point Inside having that colour.
constexpr QRgb kKnown = 0xFF1EA05A; // 30, 160, 90
// The same colour in TColor order, with the bytes reversed: red 0x1E is lowest, then green 0xA0,
// then blue 0x5A.
constexpr TColor kKnownColor = 0x5AA01E;

class ScreenPickerX11 : public ::testing::Test
{
protected:
    // A skip here also keeps the test body from running, so the tests may assume an X display.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (platform is "
                         << QGuiApplication::platformName().toStdString()
                         << "); ctest runs it under xvfb-run";
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, QColor::fromRgb(kKnown));
        window.setPalette(p);
        window.setGeometry(200, 150, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Let the X server draw the window before the screen is read.
        for (int i = 0; i < 20 && CaptureVirtualDesktop().PixelAt(Inside) != kKnownColor; ++i)
            QTest::qWait(50);
    }
    QWidget window;
    // The centre of the window, which covers x 200 to 499 and y 150 to 349.
    const QPoint Inside = QPoint(350, 250);
};

void Send(QWidget* W, QEvent::Type Type, QPoint Global)
{
    const Qt::MouseButton b = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        Type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
    QMouseEvent e(Type, QPointF(W->mapFromGlobal(Global)), QPointF(Global), b, held,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

} // namespace

TEST_F(ScreenPickerX11, CaptureOfTheVirtualDesktopHoldsTheWindow)
{
    EXPECT_EQ(ScreenPickSupport().Way, TScreenPickWay::Capture);
    const TScreenCapture c = CaptureVirtualDesktop();
    ASSERT_FALSE(c.Picture.isNull());
    // Ties the test to an X screen of exactly this size.
    EXPECT_EQ(c.Picture.size(), QSize(1280, 1024));
    EXPECT_EQ(c.PixelAt(Inside), kKnownColor);
    EXPECT_EQ(c.PixelAt(QPoint(201, 151)), kKnownColor);
    EXPECT_NE(c.PixelAt(QPoint(150, 100)), kKnownColor);
}

TEST_F(ScreenPickerX11, PanelEyedropperPicksTheKnownPixel)
{
    TsColorPanel panel;
    // Keeps the panel clear of the known window, which would otherwise be partly covered in the
    // capture.
    panel.move(700, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(panel.sSpeedButton1()->isEnabled()) << panel.sSpeedButton1()->toolTip().toStdString();
    panel.SetCurrentColor(0x0000FF);
    bool shown = false;
    // Fires inside the modal loop that click() starts; the captured locals stay alive because
    // click() returns only after the pick.
    QTimer::singleShot(100, [&] {
        TScreenForm* f = TScreenForm::Active();
        ASSERT_NE(f, nullptr);
        shown = f->isVisible();
        Send(f, QEvent::MouseMove, Inside);
        Send(f, QEvent::MouseButtonPress, Inside);
        Send(f, QEvent::MouseButtonRelease, Inside);
    });
    panel.sSpeedButton1()->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(panel.PickColor(), kKnownColor);
    EXPECT_EQ(panel.Color(), kKnownColor);
}

TEST_F(ScreenPickerX11, PickerFormReadsTheLiveScreen)
{
    TScreenForm form;
    // A start value unlike the expected colour, so the last check proves the callback ran.
    TColor told = -1;
    form.OnSelColorChange = [&](TScreenForm* f) { told = f->SelectedColor; };
    // The form is never shown and has no PixelSource, so the colour comes from the screen itself.
    form.EndSelection(Inside, true);
    EXPECT_EQ(form.SelectedColor, kKnownColor);
    EXPECT_EQ(told, kKnownColor);
}
