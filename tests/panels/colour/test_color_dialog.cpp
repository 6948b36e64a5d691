// The extended colour dialog: hex, RGB, HSB and CMYK conversions and their round trips, the
// form's edit groups keeping each other in step, CMYK edits left empty when the profiles give
// nothing, palettes from the list only, the remembered palette, and OK against Cancel.
#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorDialogEx.h"
#include "panels/colour/ColorRules.h"
#include "panels/colour/HSVBoxEx.h"
#include "panels/colour/PaletteFile.h"
#include "platform/color/RgbCmyk.h"
#include "support/IccTestProfiles.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace plakora;

namespace {

int Channel(TColor C, int Shift)
{
    return int((uint32_t(C) >> Shift) & 0xFF);
}

// A left click sent straight to a widget (QTest takes the point 0,0 for the centre).
void Click(QWidget* W, QPoint At)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), QPointF(W->mapToGlobal(At)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), QPointF(W->mapToGlobal(At)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

// A dialog form as Execute builds it, shown without its modal loop.
struct TDialogFixture : ::testing::Test
{
    void SetUp() override
    {
        ColorDialogState() = TColorDialogState();
        oldSource = SetColorCmykSource({});
        oldFolders = PaletteFolders();
        SetPaletteFolders({});
    }
    void TearDown() override
    {
        form.reset();
        SetColorCmykSource(oldSource);
        SetPaletteFolders(oldFolders);
        ColorDialogState() = TColorDialogState();
    }
    TsColorDialogFormEx& Open(TColor Color)
    {
        dialog.Color = Color;
        form = std::make_unique<TsColorDialogFormEx>(&dialog);
        dialog.Prepare(*form);
        form->show();
        return *form;
    }
    void WritePalette(const QString& Name, TColor First)
    {
        std::vector<TColor> cells(kPaletteCells, clBlack);
        cells[0] = First;
        ASSERT_TRUE(WritePaletteFile(dir.filePath(Name + QStringLiteral(".pal")), cells));
    }
    QTemporaryDir dir;
    TsColorDialogEx dialog;
    std::unique_ptr<TsColorDialogFormEx> form;
    TColorCmykSource oldSource;
    QStringList oldFolders;
};

} // namespace

TEST(ColorRules, HexTextRoundTripsAndRejectsOtherText)
{
    struct
    {
        const char* hex;
        TColor color;
    } const cases[] = {
        {"FF0000", 0x0000FF}, {"00FF00", 0x00FF00}, {"0000FF", 0xFF0000},
        {"123456", 0x563412}, {"000000", 0},        {"FFFFFF", 0xFFFFFF},
    };
    for (const auto& c : cases) {
        TColor got = 1;
        ASSERT_TRUE(HexToTColor(QString::fromLatin1(c.hex), got)) << c.hex;
        EXPECT_EQ(got, c.color) << c.hex;
        EXPECT_EQ(TColorToHex(c.color), QString::fromLatin1(c.hex));
    }
    EXPECT_EQ(TColorToHex(0xABCDEF), QStringLiteral("EFCDAB"));
    for (const char* bad : {"", "FFFFF", "FFFFFFF", "12G456", "+12345", "0x1234", " 12345"}) {
        TColor got = 7;
        EXPECT_FALSE(HexToTColor(QString::fromLatin1(bad), got)) << bad;
        EXPECT_EQ(got, 7);
    }
    std::mt19937 rng(1);
    for (int i = 0; i < 500; ++i) {
        const TColor c = TColor(rng() & 0xFFFFFF);
        TColor back = -1;
        ASSERT_TRUE(HexToTColor(TColorToHex(c), back));
        EXPECT_EQ(back, c);
        ASSERT_TRUE(HexToTColor(TColorToHex(c).toLower(), back));
        EXPECT_EQ(back, c);
    }
}

TEST(ColorRules, PercentAndInkTables)
{
    const std::pair<int, int> toInk[] = {{0, 0},    {10, 26},  {30, 76},  {50, 128},
                                         {70, 178}, {90, 230}, {100, 255}};
    for (auto [p, ink] : toInk)
        EXPECT_EQ(int(PercentToInk(p)), ink) << p;
    EXPECT_EQ(InkToPercent(2, true), 0);
    EXPECT_EQ(InkToPercent(1, true), 0);
    EXPECT_EQ(InkToPercent(3, true), 1);
    EXPECT_EQ(InkToPercent(2, false), 1);
    EXPECT_EQ(InkToPercent(255, false), 100);
    EXPECT_EQ(InkToPercent(128, false), 50);
    // Every per cent survives the way to a byte and back.
    for (int p = 0; p <= 100; ++p) {
        EXPECT_EQ(InkToPercent(PercentToInk(p), false), p) << p;
        if (p > 0) {
            EXPECT_EQ(InkToPercent(PercentToInk(p), true), p) << p;
        }
    }
}

TEST(ColorRules, HsbRoundTrips)
{
    struct
    {
        TColor color;
        int32_t hue, sat, val; // per cent as the edits show them
    } const exact[] = {
        {0x0000FF, 0, 100, 100},  {0x00FF00, 120, 100, 100}, {0xFF0000, 240, 100, 100},
        {0x00FFFF, 60, 100, 100}, {0xFF00FF, 300, 100, 100}, {0xFFFF00, 180, 100, 100},
        {0x000000, 0, 0, 0},      {0xFFFFFF, 0, 0, 100},     {0x808080, 0, 0, 50},
    };
    for (const auto& e : exact) {
        int32_t h;
        double s, v;
        DialogRgbToHsv(e.color, h, s, v);
        EXPECT_EQ(h, e.hue);
        EXPECT_EQ(int(std::nearbyint(s * 100)), e.sat);
        EXPECT_EQ(int(std::nearbyint(v * 100)), e.val);
        EXPECT_EQ(DialogHsvToRgb(h, s, v), e.color);
    }
    // 360 degrees is 0.
    EXPECT_EQ(DialogHsvToRgb(360, 1, 1), DialogHsvToRgb(0, 1, 1));
    // Other colours come back within the whole-degree rounding of the hue.
    std::mt19937 rng(2);
    for (int i = 0; i < 1000; ++i) {
        const TColor c = TColor(rng() & 0xFFFFFF);
        int32_t h;
        double s, v;
        DialogRgbToHsv(c, h, s, v);
        ASSERT_GE(h, 0);
        ASSERT_LE(h, 360);
        const TColor back = DialogHsvToRgb(h, s, v);
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(Channel(back, shift) - Channel(c, shift)), 3) << std::hex << c;
    }
}

TEST(ColorRules, PlainInkFormulas)
{
    uint8_t c, m, y, k;
    RGBTOCMYK(255, 128, 0, c, m, y, k);
    EXPECT_EQ(std::make_tuple(c, m, y, k), std::make_tuple(uint8_t(0), uint8_t(127),
                                                           uint8_t(255), uint8_t(0)));
    RGBTOCMYK(100, 100, 50, c, m, y, k);
    EXPECT_EQ(std::make_tuple(c, m, y, k), std::make_tuple(uint8_t(0), uint8_t(0), uint8_t(50),
                                                           uint8_t(155)));
    uint8_t r, g, b;
    CMYKToRGBTriple(0, 0, 50, 155, r, g, b);
    EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(uint8_t(100), uint8_t(100), uint8_t(50)));
}

TEST_F(TDialogFixture, ShowsTheColourInEveryGroup)
{
    TsColorDialogFormEx& f = Open(0x204080);
    EXPECT_EQ(f.sREdit->value(), 0x80);
    EXPECT_EQ(f.sGEdit->value(), 0x40);
    EXPECT_EQ(f.sBEdit->value(), 0x20);
    EXPECT_EQ(f.sEditHex->text(), QStringLiteral("804020"));
    EXPECT_EQ(f.sEditDecimal->value(), 0x204080);
    EXPECT_EQ(f.sHEdit->value(), 220 - 200); // hue of (128, 64, 32): 20 degrees
    EXPECT_EQ(f.sSEdit->value(), 75);
    EXPECT_EQ(f.sVEdit->value(), 50);
    EXPECT_EQ(f.ColorPanel->Color(), 0x204080);
    EXPECT_EQ(f.CurrentColor(), 0x204080);
    EXPECT_TRUE(f.sCEdit->isVisible());
    // A system colour is shown as its present RGB.
    TsColorDialogFormEx& g = Open(clBtnFace);
    EXPECT_EQ(g.CurrentColor(), ColorToRGB(clBtnFace));
}

TEST_F(TDialogFixture, TypingInOneGroupUpdatesTheOthers)
{
    TsColorDialogFormEx& f = Open(0x000000);
    // A palette cell chosen first, then R typed: the cell is let go, the box follows.
    QTest::mouseClick(f.MainPal, Qt::LeftButton, Qt::NoModifier, f.MainPal->CellRect(3).center());
    ASSERT_EQ(f.MainPal->Selected(), 3);
    f.sREdit->setValue(0);
    f.sGEdit->setValue(0);
    f.sBEdit->setValue(0);
    f.sREdit->selectAll();
    QTest::keyClicks(f.sREdit, "200");
    EXPECT_EQ(f.CurrentColor(), RgbColor(200, 0, 0));
    EXPECT_EQ(f.sEditHex->text(), QStringLiteral("C80000"));
    EXPECT_EQ(f.sHEdit->value(), 0);
    EXPECT_EQ(f.sVEdit->value(), 78);
    EXPECT_EQ(f.sEditDecimal->value(), 200);
    EXPECT_EQ(f.MainPal->Selected(), -1);
    EXPECT_EQ(f.ColorPanel->Color(), RgbColor(200, 0, 0));

    // Hex, typed in lower case, shown upper case; other keys are dropped.
    f.sEditHex->selectAll();
    QTest::keyClicks(f.sEditHex, "00zff0g0");
    EXPECT_EQ(f.sEditHex->text(), QStringLiteral("00FF00"));
    EXPECT_EQ(f.CurrentColor(), RgbColor(0, 255, 0));
    EXPECT_EQ(f.sGEdit->value(), 255);
    EXPECT_EQ(f.sHEdit->value(), 120);
    // Five digits change nothing.
    QTest::keyClick(f.sEditHex, Qt::Key_Backspace);
    EXPECT_EQ(f.CurrentColor(), RgbColor(0, 255, 0));

    // HSB: 360 degrees gives the colour of 0.
    f.sHEdit->setValue(360);
    const TColor at360 = f.CurrentColor();
    f.sHEdit->setValue(0);
    EXPECT_EQ(f.CurrentColor(), at360);
    EXPECT_EQ(f.CurrentColor(), RgbColor(255, 0, 0));
    EXPECT_EQ(f.sEditHex->text(), QStringLiteral("FF0000"));
    EXPECT_EQ(f.sHEdit->value(), 0);

    // The HSV box picked with the mouse.
    Click(f.ColorPanel, QPoint(0, 0));
    EXPECT_EQ(f.CurrentColor(), 0xFFFFFF);
    EXPECT_EQ(f.sREdit->value(), 255);
}

TEST_F(TDialogFixture, PaletteCellsChooseAndLetGo)
{
    TsColorDialogFormEx& f = Open(0x000000);
    const QPoint cell = f.MainPal->CellRect(20).center();
    QTest::mouseClick(f.MainPal, Qt::LeftButton, Qt::NoModifier, cell);
    const TColor chosen = f.MainPal->CellColor(20);
    EXPECT_EQ(f.CurrentColor(), chosen);
    EXPECT_EQ(f.ColorPanel->Color(), chosen);
    // Beside the cells: deselected, the colour stays.
    Click(f.MainPal, QPoint(0, 0));
    EXPECT_EQ(f.MainPal->Selected(), -1);
    EXPECT_EQ(f.CurrentColor(), chosen);
    // An empty slot of the additional palette is no colour.
    f.AddPal->show();
    QTest::mouseClick(f.AddPal, Qt::LeftButton, Qt::NoModifier, f.AddPal->CellRect(0).center());
    EXPECT_EQ(f.CurrentColor(), chosen);
}

TEST_F(TDialogFixture, CmykEditsGoThroughTheProfiles)
{
    if (test::TestRgbProfile().isEmpty() || test::TestCmykProfile().isEmpty())
        GTEST_SKIP() << "no sRGB or CMYK profile installed";
    TColorCmykSettings s;
    s.RgbProfile = test::TestRgbProfile();
    s.CmykProfile = test::TestCmykProfile();
    s.Intent = 1;
    SetColorCmykSource([s] { return s; });
    TsColorDialogFormEx& f = Open(RgbColor(150, 120, 100));
    uint8_t c, m, y, k;
    ASSERT_TRUE(RgbToCmykByProfiles(s.RgbProfile, s.CmykProfile, 1, false, 150, 120, 100, c, m, y,
                                    k));
    EXPECT_TRUE(f.sCEdit->isEnabled());
    EXPECT_EQ(f.sCEdit->value(), InkToPercent(c, false));
    EXPECT_EQ(f.sMEdit->value(), InkToPercent(m, false));
    EXPECT_EQ(f.sYEdit->value(), InkToPercent(y, false));
    EXPECT_EQ(f.sKEdit->value(), InkToPercent(k, true));
    // Every ink shows its number, also none at all.
    f.SetCurrentColor(0xFFFFFF);
    for (QSpinBox* e : {f.sCEdit, f.sMEdit, f.sYEdit, f.sKEdit})
        EXPECT_EQ(e->text(), QString::number(e->value())) << e->objectName().toStdString();
    EXPECT_EQ(f.sKEdit->text(), QStringLiteral("0"));
    f.SetCurrentColor(RgbColor(150, 120, 100));
    // Typed inks give the colour the profiles make of them; the CMYK edits keep what was typed.
    const int32_t k0 = f.sKEdit->value();
    ASSERT_NE(k0, 40);
    f.sKEdit->setValue(40);
    uint8_t r, g, b;
    ASSERT_TRUE(CmykToRgbByProfiles(s.CmykProfile, s.RgbProfile, 1, false,
                                    PercentToInk(f.sCEdit->value()),
                                    PercentToInk(f.sMEdit->value()),
                                    PercentToInk(f.sYEdit->value()), PercentToInk(40), r, g, b));
    EXPECT_EQ(f.CurrentColor(), RgbColor(r, g, b));
    EXPECT_EQ(f.sKEdit->value(), 40);
    EXPECT_EQ(f.sREdit->value(), r);
    // Typing the shown black back comes home to the colour shown first (one inside the press
    // gamut), within the whole per cent steps of the edits.
    f.sKEdit->setValue(k0);
    for (auto [shift, v] : {std::pair{0, 150}, {8, 120}, {16, 100}})
        EXPECT_LE(std::abs(Channel(f.CurrentColor(), shift) - v), 6) << shift;
}

TEST_F(TDialogFixture, CmykEditsAreEmptyAndDisabledWithoutAConversion)
{
    // No source, then a source whose profiles cannot be read.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            SetColorCmykSource([this] {
                TColorCmykSettings s;
                s.RgbProfile = dir.filePath(QStringLiteral("missing.icc"));
                s.CmykProfile = QString();
                return s;
            });
        TsColorDialogFormEx& f = Open(RgbColor(10, 20, 30));
        for (QSpinBox* e : {f.sCEdit, f.sMEdit, f.sYEdit, f.sKEdit}) {
            EXPECT_FALSE(e->isEnabled()) << round;
            EXPECT_TRUE(e->text().trimmed().isEmpty()) << e->text().toStdString();
        }
        // The other groups show the colour as ever.
        EXPECT_EQ(f.sEditHex->text(), QStringLiteral("0A141E"));
    }
}

TEST_F(TDialogFixture, PalettesComeFromTheListAndTheLastOneIsRemembered)
{
    WritePalette(kDefaultPaletteName, 0x0000FF);
    WritePalette(QStringLiteral("Other"), 0x00FF00);
    SetPaletteFolders({dir.path()});
    {
        TsColorDialogFormEx& f = Open(0);
        EXPECT_EQ(f.scpal->count(), 2);
        // The shipped palette shows its name in words, known by its file name.
        EXPECT_EQ(f.scpal->currentData().toString(), kDefaultPaletteName);
        EXPECT_EQ(f.scpal->currentText(), QStringLiteral("Hues and brightnesses"));
        EXPECT_EQ(f.MainPal->CellColor(0), 0x0000FF);
        EXPECT_EQ(f.MainPal->CellColor(1), clBlack);
        f.scpal->setCurrentIndex(f.scpal->findText(QStringLiteral("Other")));
        EXPECT_EQ(f.MainPal->CellColor(0), 0x00FF00);
        // Typed text that is no listed name reads nothing: the cells stay.
        f.scpal->setEditText(QStringLiteral("../Other"));
        EXPECT_EQ(f.MainPal->CellColor(0), 0x00FF00);
        f.scpal->setEditText(QStringLiteral("Other"));
        f.sBitBtn2->click();
        EXPECT_FALSE(dialog.Finish(f));
    }
    // Remembered without OK.
    EXPECT_EQ(Open(0).scpal->currentText(), QStringLiteral("Other"));
    EXPECT_EQ(form->MainPal->CellColor(0), 0x00FF00);
    // A remembered name that is not listed falls back on the default.
    ColorDialogState().LastPaletteName = QStringLiteral("Gone");
    EXPECT_EQ(Open(0).scpal->currentData().toString(), kDefaultPaletteName);
    EXPECT_EQ(form->MainPal->CellColor(0), 0x0000FF);
    // Without any palette the built-in cells stay.
    SetPaletteFolders({dir.filePath(QStringLiteral("none"))});
    EXPECT_EQ(Open(0).MainPal->CellColor(0), BuiltInMainPalette()[0]);
    // Main colours given by the caller are shown when no palette file replaces them.
    dialog.SetMainColors({QStringLiteral("123456")});
    EXPECT_EQ(Open(0).MainPal->CellColor(0), 0x123456);
}

TEST_F(TDialogFixture, ExecuteAnswersOkAndCancel)
{
    int shows = 0, closes = 0;
    dialog.OnShow = [&] { ++shows; };
    dialog.OnClose = [&] { ++closes; };
    auto press = [](const char* Button, const char* Hex) {
        QTimer::singleShot(0, [=] {
            auto* f = dynamic_cast<TsColorDialogFormEx*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            if (Hex) {
                f->sEditHex->selectAll();
                QTest::keyClicks(f->sEditHex, Hex);
            }
            f->findChild<QPushButton*>(QLatin1String(Button))->click();
        });
    };
    dialog.Color = 0x112233;
    press("sBitBtn2", "FFFFFF");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, 0x112233);
    EXPECT_EQ(dialog.CustomColors, QStringList(16, QStringLiteral("FFFFFF")));
    dialog.CustomColors[2] = QStringLiteral("0000FF");
    press("sBitBtn1", "C0FFEE");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, RgbColor(0xC0, 0xFF, 0xEE));
    EXPECT_EQ(dialog.CustomColors[2], QStringLiteral("0000FF"));
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(closes, 2);
    // OK on the colour shown gives that colour back.
    press("sBitBtn1", nullptr);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color, RgbColor(0xC0, 0xFF, 0xEE));
}

TEST_F(TDialogFixture, HookAnswersInsteadOfTheForm)
{
    const auto old = SetColorDialogHook([](QWidget*, TColor Initial, TColor& Chosen) {
        Chosen = Initial ^ 0xFFFFFF;
        return Initial != 0;
    });
    TColor c = 0;
    EXPECT_TRUE(ChooseColorEx(nullptr, 0x00FF00, c));
    EXPECT_EQ(c, 0xFF00FF);
    c = 5;
    EXPECT_FALSE(ChooseColorEx(nullptr, 0, c));
    EXPECT_EQ(c, 5);
    SetColorDialogHook(old);
}

TEST(ColorDialog, HelpButtonOnlyWithShowHelpAndItAsksForTheTopic)
{
    TsColorDialogEx dialog;
    std::vector<int32_t> asked;
    dialog.OnHelp = [&](int32_t Context) { asked.push_back(Context); };
    dialog.HelpContext = 170;
    {
        TsColorDialogFormEx form(&dialog);
        EXPECT_TRUE(form.sBitBtn5->isHidden());
        dialog.Prepare(form);
        form.show();
        EXPECT_FALSE(form.sBitBtn5->isVisible());
    }
    dialog.Options |= cdShowHelp;
    TsColorDialogFormEx form(&dialog);
    dialog.Prepare(form);
    form.show();
    ASSERT_TRUE(form.sBitBtn5->isVisible());
    EXPECT_EQ(form.sBitBtn5->text(), QStringLiteral("&Help"));
    form.sBitBtn5->click();
    EXPECT_EQ(asked, std::vector<int32_t>{170});
    EXPECT_TRUE(form.isVisible());
}
