// The eyedroppers under Wayland, through a desktop portal on a bus of the test's own: the
// eyedropper is on only when the portal's screenshot interface can pick colours, and says why
// otherwise; a pick returns at once and the portal's answer sets the colour as a press on the
// capture does, whether it comes before or after the call's reply; a cancel or a damaged
// answer changes nothing; an unanswered pick ends after its timeout and closes the portal's
// request, and a new pick or the end of the panel abandons the one before.
#include "FakePortal.h"

#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/HSVBoxEx.h"
#include "panels/colour/ScreenCapture.h"
#include "panels/colour/ScreenPortal.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plakora;
using namespace plakora::test;

namespace {

class PortalPick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TPrivateBus::DaemonInstalled())
            GTEST_SKIP() << "dbus-daemon is not installed: no bus to run a portal on";
        QString why;
        ASSERT_TRUE(bus.Start(why)) << why.toStdString();
        client = bus.Connect(QStringLiteral("program"));
        ASSERT_TRUE(client.isConnected());
        SetPortalBus(&client);
        oldSource = SetScreenPickSupportSource(
            [] { return ScreenPickSupportOn(QStringLiteral("wayland")); });
        oldTimeout = SetPortalPickTimeout(5000);
    }
    void TearDown() override
    {
        SetPortalBus(nullptr);
        SetScreenPickSupportSource(oldSource);
        SetPortalPickTimeout(oldTimeout);
    }
    void StartPortal(uint Version = 2)
    {
        portal = std::make_unique<TFakePortalHost>();
        ASSERT_TRUE(portal->Start(bus));
        portal->Portal->Version = Version;
    }
    // Picks through the panel's eyedropper and waits for the portal's answer.
    void PickOn(TsColorPanel& Panel)
    {
        Panel.sSpeedButton1()->click();
        EXPECT_TRUE(PortalPickPending(&Panel));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !PortalPickPending(&Panel); }, 5000));
    }

    TPrivateBus bus;
    QDBusConnection client{QString()};
    std::unique_ptr<TFakePortalHost> portal;
    TScreenPickSupportSource oldSource;
    int oldTimeout = 0;
};

} // namespace

TEST_F(PortalPick, EyedropperIsOnOnlyWhereThePortalCanPick)
{
    struct
    {
        const char* name;
        int version; // -1: no portal on the bus
        bool on;
        const char* reason;
    } const cases[] = {
        {"version 2", 2, true, ""},
        {"version 4", 4, true, ""},
        {"version 1 has no colour pick", 1, false, "version 1"},
        {"no screenshot interface", 0, false, "No such interface"},
        {"no portal", -1, false, "org.freedesktop.portal.Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.reset();
        if (c.version >= 0) StartPortal(uint(c.version));
        const TScreenPickSupport s = ScreenPickSupport();
        EXPECT_EQ(s.Way, c.on ? TScreenPickWay::Portal : TScreenPickWay::None);
        EXPECT_TRUE(s.Reason.contains(QLatin1String(c.reason))) << s.Reason.toStdString();
        EXPECT_EQ(s.Reason.isEmpty(), c.on);
        TsColorPanel panel;
        EXPECT_EQ(panel.sSpeedButton1()->isEnabled(), c.on);
        EXPECT_EQ(panel.sSpeedButton1()->toolTip(), s.Reason);
        TsColorDialogEx dialog;
        TsColorDialogFormEx form(&dialog);
        EXPECT_EQ(form.sSpeedButton1->isEnabled(), c.on);
        EXPECT_EQ(form.sSpeedButton1->toolTip(), s.Reason);
    }
    // No bus at all.
    const QDBusConnection none(QStringLiteral("no such connection"));
    SetPortalBus(&none);
    QString reason;
    EXPECT_FALSE(PortalCanPickColor(reason));
    EXPECT_TRUE(reason.contains(QLatin1String("no session bus"))) << reason.toStdString();
    EXPECT_EQ(ScreenPickSupportOn(QStringLiteral("xcb")).Way, TScreenPickWay::Capture);
    EXPECT_EQ(ScreenPickSupportOn(QStringLiteral("offscreen")).Way, TScreenPickWay::None);
    EXPECT_FALSE(ScreenPickSupportOn(QStringLiteral("offscreen")).Reason.isEmpty());
}

TEST_F(PortalPick, TheAnswerSetsThePanelColourAsAPressDoes)
{
    StartPortal();
    for (const bool beforeReply : {false, true}) {
        SCOPED_TRACE(beforeReply ? "answer before the reply" : "answer after the reply");
        portal->Portal->SetAnswer(
            {0, [] { return TFakePortal::Rgb(1.0, 0.5, 0.2); }, beforeReply, false});
        TsColorPanel panel;
        panel.SetCurrentColor(0x00FF00);
        std::vector<TColor> told;
        panel.OnChange = [&](TsColorPanel* p) { told.push_back(p->Color()); };
        PickOn(panel);
        // 255, 127.5 (to even: 128), 51.
        constexpr TColor picked = 0x3380FF;
        EXPECT_EQ(panel.Color(), picked);
        EXPECT_EQ(panel.PickColor(), picked);
        EXPECT_EQ(panel.sEditHex()->text(), QStringLiteral("FF8033"));
        EXPECT_EQ(panel.ColorPanel()->Color(), picked);
        EXPECT_EQ(told, std::vector<TColor>{picked});
    }
    // Each pick had a token of its own, and the portal answered on the path the program
    // listened on before its call.
    const QStringList tokens = portal->Portal->Tokens();
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_NE(tokens[0], tokens[1]);
    for (const QString& t : tokens)
        EXPECT_FALSE(t.isEmpty());
}

TEST_F(PortalPick, CancelsAndDamagedAnswersChangeNothing)
{
    StartPortal();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct
    {
        const char* name;
        uint code;
        std::function<QVariantMap()> results;
        TColor expected; // clNone: the colour stays
    } const cases[] = {
        {"cancelled", 1, [] { return TFakePortal::Rgb(1, 0, 0); }, clNone},
        {"ended otherwise", 2, [] { return TFakePortal::Rgb(1, 0, 0); }, clNone},
        {"no colour", 0, [] { return QVariantMap(); }, clNone},
        {"colour as text", 0,
         [] {
             return QVariantMap{{"color", QStringLiteral("#FF0000")}};
         },
         clNone},
        {"two numbers", 0,
         [] {
             QDBusArgument a;
             a.beginStructure();
             a << 1.0 << 0.0;
             a.endStructure();
             return QVariantMap{{"color", QVariant::fromValue(a)}};
         },
         clNone},
        {"not a number", 0, [nan] { return TFakePortal::Rgb(nan, 0, 0); }, clNone},
        {"out of range is clamped", 0, [] { return TFakePortal::Rgb(2.0, -1.0, 0.0); }, 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal->Portal->SetAnswer({c.code, c.results, false, false});
        TsColorPanel panel;
        panel.SetCurrentColor(0x123456);
        int changes = 0;
        std::vector<TColor> ends; // the colour when the end is told
        panel.OnChange = [&](TsColorPanel*) { ++changes; };
        panel.OnPickEnd = [&](TsColorPanel* p) { ends.push_back(p->Color()); };
        PickOn(panel);
        EXPECT_EQ(panel.Color(), c.expected == clNone ? TColor(0x123456) : c.expected);
        EXPECT_EQ(changes, c.expected == clNone ? 0 : 1);
        // The end is told once, cancelled or not, after the colour is taken.
        EXPECT_EQ(ends, std::vector<TColor>{panel.Color()});
    }
}

TEST_F(PortalPick, AnUnansweredPickEndsAndClosesItsRequest)
{
    StartPortal();
    portal->Portal->SetAnswer({0, nullptr, false, true});
    SetPortalPickTimeout(300);
    auto panel = std::make_unique<TsColorPanel>();
    panel->SetCurrentColor(0x123456);
    int changes = 0;
    panel->OnChange = [&](TsColorPanel*) { ++changes; };
    // The eyedropper returns at once; the program goes on while the portal is silent.
    PickOn(*panel);
    EXPECT_EQ(panel->Color(), 0x123456);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal->Portal->Closed().size() == 1; }, 5000));
    EXPECT_EQ(portal->Portal->Closed(), portal->Portal->Requests());

    // A second click abandons the waiting pick (its request is closed), and so does the end
    // of the panel.
    SetPortalPickTimeout(60000);
    panel->sSpeedButton1()->click();
    panel->sSpeedButton1()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->Portal->Requests().size() == 3; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal->Portal->Closed().size() == 2; }, 5000));
    EXPECT_EQ(portal->Portal->Closed().value(1), portal->Portal->Requests().value(1));
    EXPECT_TRUE(PortalPickPending(panel.get()));
    panel.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal->Portal->Closed().size() == 3; }, 5000));
    EXPECT_EQ(portal->Portal->Closed().value(2), portal->Portal->Requests().value(2));
    EXPECT_EQ(changes, 0);
}

TEST_F(PortalPick, TheDialogTakesTheAnswerWhileItIsOpen)
{
    StartPortal();
    portal->Portal->SetAnswer({0, [] { return TFakePortal::Rgb(0.0, 0.0, 1.0); }, false, false});
    TsColorDialogEx dialog;
    dialog.Color = 0;
    TsColorDialogFormEx form(&dialog);
    dialog.Prepare(form);
    form.show();
    ASSERT_TRUE(form.sSpeedButton1->isEnabled());
    form.sSpeedButton1->click();
    ASSERT_TRUE(PortalPickPending(&form));
    EXPECT_EQ(form.CurrentColor(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !PortalPickPending(&form); }, 5000));
    EXPECT_EQ(form.CurrentColor(), 0xFF0000);
    EXPECT_EQ(form.ColorPanel->Color(), 0xFF0000);
    EXPECT_EQ(form.sBEdit->value(), 255);
    EXPECT_EQ(form.sREdit->value(), 0);
    // Cancelled: the dialog keeps its colour.
    portal->Portal->SetAnswer({1, nullptr, false, false});
    form.sSpeedButton1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !PortalPickPending(&form); }, 5000));
    EXPECT_EQ(form.CurrentColor(), 0xFF0000);
}
