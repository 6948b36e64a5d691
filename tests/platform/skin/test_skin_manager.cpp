// Skins: the shipped skins are found and read, a skin file's palette, hue and saturation
// shifts of single colours and of the whole palette, names that are no skin, and the
// application's look put on only when asked.
#include "platform/skin/SkinManager.h"
#include "platform/skin/SkinStyle.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace plakora;

namespace {

// The macro must expand to a string literal, because it is joined to "/skins" at compile time.
const QString ShippedSkins = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/skins");

// Leaves the file closed and flushed when it returns, since the QFile goes out of scope. A failed
// ASSERT_TRUE leaves just this helper, so the calling test carries on and fails later on the file
// it lacks.
void Write(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

} // namespace

TEST(SkinManager, ShippedSkins)
{
    TSkinManager m;
    m.SetSkinDirectory(ShippedSkins);
    const QStringList names = m.SkinNames();
    for (const char* n : {"Fusion Light", "Fusion Dark", "Office 2007", "Graphite", "Sand"})
        EXPECT_TRUE(names.contains(n)) << n;
    // Names are matched without regard to case, and SkinName() then gives the spelling of the
    // list, not that of the caller.
    ASSERT_TRUE(m.SetSkinName("fusion dark"));
    EXPECT_EQ(m.SkinName(), "Fusion Dark");
    EXPECT_TRUE(m.SkinIsPacked());
    // A dark skin: light text on a dark window.
    EXPECT_LT(m.BackgroundColor().value(), 80);
    EXPECT_GT(m.Palette().color(QPalette::WindowText).value(), 200);
    ASSERT_TRUE(m.SetSkinName("Fusion Light"));
    EXPECT_EQ(m.BackgroundColor(), QColor("#efefef"));
}

TEST(SkinManager, ColourShifts)
{
    const struct
    {
        // Hue is an angle in degrees that wraps round: red at 0 plus 240 is blue, and so is red
        // minus 120. Sat is a percentage, and shifts past the end are clamped: -120 gives the same
        // white as -100, because red keeps its value of 255 while its saturation goes to zero.
        const char* In;
        int Hue, Sat;
        const char* Out;
    } cases[] = {
        {"#ff0000", 0, 0, "#ff0000"},     {"#ff0000", 120, 0, "#00ff00"},
        {"#ff0000", 240, 0, "#0000ff"},   {"#ff0000", 360, 0, "#ff0000"},
        {"#ff0000", -120, 0, "#0000ff"},  {"#ff0000", 0, -100, "#ffffff"},
        {"#ff0000", 0, -120, "#ffffff"},  {"#ff8080", 0, 100, "#ff0000"},
        {"#808080", 90, 50, "#808080"}, // a grey keeps its colour
        {"#000000", 180, -50, "#000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.In) + " " + std::to_string(c.Hue) + " " + std::to_string(c.Sat));
        EXPECT_EQ(TSkinManager::ShiftColor(QColor(c.In), c.Hue, c.Sat).name(), c.Out);
    }
    // Half the saturation away: half-way to grey at the same value.
    const QColor half = TSkinManager::ShiftColor(QColor("#ff0000"), 0, -50);
    // The value is the largest channel, which a saturation shift leaves alone. Half of the full
    // saturation of 255 is 127.5, so the next check allows for rounding either way.
    EXPECT_EQ(half.value(), 255);
    EXPECT_NEAR(half.hsvSaturation(), 127, 1);
}

TEST(SkinManager, HueAndSaturationShiftThePalette)
{
    TSkinManager m;
    m.SetSkinDirectory(ShippedSkins);
    ASSERT_TRUE(m.SetSkinName("Office 2007"));
    const QColor base = m.Palette().color(QPalette::Window);
    int changes = 0;
    // Connected after the skin is chosen, so that the choice itself is not counted.
    m.OnChanged = [&] { ++changes; };
    m.SetHueOffset(180);
    EXPECT_EQ(changes, 1);
    // The expected colour is worked out from the unshifted base, so an offset applies to the
    // skin's own colours and does not add up over calls.
    EXPECT_EQ(m.Palette().color(QPalette::Window), TSkinManager::ShiftColor(base, 180, 0));
    EXPECT_NE(m.Palette().color(QPalette::Window), base);
    m.SetHueOffset(0);
    m.SetSaturation(-120);
    // With the saturation clamped to zero, the three channels are equal whatever hue the skin has.
    const QColor grey = m.Palette().color(QPalette::Window);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    // Quietly set values change nothing until the next change.
    m.SetHueAndSaturationQuietly(30, -30);
    // The three changes are the two hue calls and the one saturation call. The quiet call stores
    // its values, as the getters show, without calling OnChanged.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(m.HueOffset(), 30);
    EXPECT_EQ(m.Saturation(), -30);
}

TEST(SkinManager, FilesThatAreNoSkins)
{
    QTemporaryDir dir;
    // This skin has no Name, so it is listed under its file name, and the unreadable Text colour
    // does not cost it its place in the list.
    Write(dir.filePath("plain.skin"), "[Skin]\nWindow=#102030\nText=nonsense\n");
    Write(dir.filePath("other.skin"), "[Colours]\nWindow=#000000\n");
    // The length is given because the bytes start with a zero, at which a plain C string would
    // end.
    Write(dir.filePath("garbage.skin"), QByteArray("\x00\x01\x02[Skin", 8));
    Write(dir.filePath("big.skin"), "[Skin]\nName=Big\n" + QByteArray(70 * 1024, ';'));
    Write(dir.filePath("sheet.skin"), "[Skin]\nName=Sheet\nStyleSheet=../../etc/passwd\n");
    TSkinManager m;
    m.SetSkinDirectory(dir.path());
    // List equality also checks the order. A case-sensitive sort of the names would put "Sheet"
    // before "plain".
    EXPECT_EQ(m.SkinNames(), QStringList({"plain", "Sheet"}));
    ASSERT_TRUE(m.SetSkinName("plain"));
    EXPECT_EQ(m.BackgroundColor(), QColor("#102030"));
    ASSERT_TRUE(m.SetSkinName("Sheet"));
    EXPECT_TRUE(m.Palette().color(QPalette::Window).isValid());
    // An unknown name is refused and leaves the current skin in place.
    EXPECT_FALSE(m.SetSkinName("Missing"));
    EXPECT_EQ(m.SkinName(), "Sheet");
}

TEST(SkinManager, PutsTheLookOnTheApplicationOnlyWhenAsked)
{
    // The palette belongs to the whole process, so it is saved here and put back at the end for
    // the tests that follow.
    const QPalette before = QApplication::palette();
    TSkinManager m;
    m.SetSkinDirectory(ShippedSkins);
    ASSERT_TRUE(m.SetSkinName("Fusion Dark"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    // Switching this on applies the skin chosen earlier at once; no second SetSkinName() is
    // needed.
    m.SetApplyToApplication(true);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#353535"));
    const auto* style = dynamic_cast<const TSkinStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->BaseName().toLower(), "fusion");
    EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");
    // Another skin of the same base keeps the style.
    ASSERT_TRUE(m.SetSkinName("Sand"));
    // The pointer is compared, so building a new style object for the same base would show up
    // here.
    EXPECT_EQ(QApplication::style(), style);
    QApplication::setPalette(before);
}

namespace {

// The mean colour inside a picture's border of Margin pixels.
QColor MeanInside(const QImage& Image, int Margin)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = Margin; y < Image.height() - Margin; ++y)
        for (int x = Margin; x < Image.width() - Margin; ++x) {
            const QRgb c = Image.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    // A margin that leaves no pixels gives an invalid colour instead of a division by zero.
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

int Distance(const QColor& A, const QColor& B)
{
    // The largest channel difference counts, not the mean: (10, 20, 30) against (14, 50, 28) gives
    // 30. A change in one channel is therefore not diluted by the other two.
    return std::max({std::abs(A.red() - B.red()), std::abs(A.green() - B.green()),
                     std::abs(A.blue() - B.blue())});
}

} // namespace

TEST(SkinStyle, ACheckedButtonLooksCheckedInEveryShippedSkin)
{
    const QPalette before = QApplication::palette();
    TSkinManager m;
    m.SetSkinDirectory(ShippedSkins);
    m.SetApplyToApplication(true);
    // Checked first, since an empty list would let the loops below pass without testing a button.
    ASSERT_EQ(m.SkinNames().size(), 5);
    for (const QString& name : m.SkinNames()) {
        // As the program starts: saturation -30, "Office 2007" at -120.
        for (const int saturation : {-30, name == QLatin1String("Office 2007") ? -120 : 0}) {
            SCOPED_TRACE(
                (name + QStringLiteral(" at ") + QString::number(saturation)).toStdString());
            ASSERT_TRUE(m.SetSkinName(name));
            m.SetSaturation(saturation);
            for (const bool tool : {true, false}) {
                SCOPED_TRACE(tool ? "tool button" : "push button");
                std::unique_ptr<QAbstractButton> b;
                if (tool)
                    b = std::make_unique<QToolButton>();
                else
                    b = std::make_unique<QPushButton>();
                // Qt ignores setChecked() on a button that is not checkable, so this has to come
                // first.
                b->setCheckable(true);
                b->setFixedSize(26, 24);
                b->show();
                const QImage off = b->grab().toImage();
                b->setChecked(true);
                const QImage on = b->grab().toImage();
                // The margin of 4 leaves out the frame, so a button that changes its border alone
                // does not pass.
                EXPECT_GE(Distance(MeanInside(off, 4), MeanInside(on, 4)), 24)
                    << "checked and unchecked look alike";
            }
        }
    }
    m.SetSaturation(0);
    // Put back last, so that no later change by the manager overwrites it.
    QApplication::setPalette(before);
}

TEST(SkinStyle, ContrastRules)
{
    // These are the figures of the WCAG contrast ratio, (lighter + 0.05) / (darker + 0.05) on
    // relative luminance: black and white give 1.05 / 0.05 = 21, equal colours give 1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor("#777777"), Qt::white), 4.48, 0.01);
    struct Case
    {
        // Preferred is tried first, then Fallback, then black or white. In the last case #414141
        // reaches about 2.9 on #8a8a8a and #7a7a7a about 1.2; black reaches about 6.1 and white
        // about 3.5, so black is taken.
        const char *Preferred, *Background, *Fallback, *Expected;
    } const cases[] = {
        {"#414141", "#efefef", "#000000", "#414141"}, // reads on a light window: kept
        {"#414141", "#353535", "#e8e8e8", "#e8e8e8"}, // grey on grey: the palette's text
        {"#414141", "#474b50", "#f0f0f0", "#f0f0f0"},
        {"#414141", "#353535", "#3a3a3a", "#ffffff"}, // neither reads: white on dark
        {"#414141", "#8a8a8a", "#7a7a7a", "#000000"}, // neither reads: black on mid grey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Preferred) + " on " + c.Background);
        EXPECT_EQ(ReadableTextColor(QColor(c.Preferred), QColor(c.Background), QColor(c.Fallback)),
                  QColor(c.Expected));
    }
}
