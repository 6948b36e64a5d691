// The settings in Plakora.ini: what each text in the file becomes (ranges, numbers that are
// none, locale commas), the defaults without a file, the order of the table when written, and
// the main window applying them to its document and keeping unknown content of the file.
#include "app/LangMessageDlg.h"
#include "app/MainGlobals.h"
#include "app/OptionsManager.h"
#include "app/ProgramSettings.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Opening with WriteOnly truncates, so a second call with the same name replaces the whole text.
// The destructor of f closes the file, so the bytes are on disk when the function returns. A
// failed ASSERT_TRUE leaves only this helper; the calling test goes on with the failure recorded.
void WriteText(const QString& Name, const QByteArray& Text)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
}

// A file that cannot be opened reads as empty, so the contains checks on the result fail instead
// of stopping the test.
QByteArray ReadText(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds both targets of the settings table together, because LoadFrom fills them in one pass and
// the tests compare fields of each.
struct TLoaded
{
    TRenderSettings Render;
    TMainGlobals Globals;
};

// Loads File the way these tests need it, without a window: the manager is tied to the fields of l
// first, then the file is read into them, then the values are clamped. Clamping has to come last,
// as it works on what the file left in the fields.
TLoaded LoadFrom(const QString& File)
{
    TLoaded l;
    TOptionsManager m;
    RegisterProgramSettings(m, l.Render, l.Globals);
    m.LoadFromIni(File);
    ClampProgramSettings(l.Render, l.Globals);
    return l;
}

} // namespace

// Each row is a whole ini text with the values expected of seven results, so a row that sets one
// key also proves that the others keep their defaults.
TEST(ProgramSettings, FileTextsBecomeSettingsInTheirRanges)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Plakora.ini");
    struct Case
    {
        const char* Text;
        float Dpi;
        int32_t Resample;
        // Not a key of the file: it is what ImageLoadDivisorFor makes of the loaded Resample
        // value. The rows show 0 giving 4, 2 giving 2 and 3 giving 1.
        int32_t Divisor;
        float Grid;
        int32_t Quality;
        int32_t Hotzone;
        int32_t CutType;
    };
    // Two kinds of bad input end differently. A resolution that is too low is raised to the bound
    // (50 becomes 70), while a choice out of range goes back to its default: PrintQuality=9 gives
    // 2, not 3. Text that is no finite number also gives the default, and a decimal comma counts
    // as a point, so 150,5 is 150.5.
    const Case cases[] = {
        {"", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nRenderDPI=600\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nRenderDPI=50\n", 70, 2, 2, 1, 2, 0, 1},
        {"[Render]\nRenderDPI=150,5\n", 150.5f, 2, 2, 1, 2, 0, 1},
        {"[Render]\nRenderDPI=abc\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nRenderDPI=nan\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nRenderDPI=inf\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nResampleMethod=0\n", 300, 0, 4, 1, 2, 0, 1},
        {"[Render]\nResampleMethod=3\n", 300, 3, 1, 1, 2, 0, 1},
        {"[Render]\nResampleMethod=4\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nResampleMethod=-7\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nPrintQuality=9\n", 300, 2, 2, 1, 2, 0, 1},
        {"[Render]\nPrintQuality=3\n", 300, 2, 2, 1, 3, 0, 1},
        {"[View]\nHotzoneScrolling=2\nGridSize=2.5\n", 300, 2, 2, 2.5f, 2, 2, 1},
        {"[View]\nHotzoneScrolling=3\nGridSize=-1\n", 300, 2, 2, 1, 2, 0, 1},
        {"[View]\nGridSize=0\n[Paper]\nCutType=3\n", 300, 2, 2, 1, 2, 0, 3},
        {"[Paper]\nCutType=0\n", 300, 2, 2, 1, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The same path serves every row; the rewrite drops the keys of the row before.
        WriteText(ini, c.Text);
        const TLoaded l = LoadFrom(ini);
        // A nan or inf that got through would fail here, since neither compares equal to 300.
        EXPECT_FLOAT_EQ(l.Render.FRenderDpi, c.Dpi);
        EXPECT_EQ(l.Render.FResampleMethod, c.Resample);
        EXPECT_EQ(ImageLoadDivisorFor(l.Render.FResampleMethod), c.Divisor);
        EXPECT_FLOAT_EQ(l.Globals.GridSize, c.Grid);
        EXPECT_EQ(l.Render.FPrintQuality, c.Quality);
        EXPECT_EQ(l.Render.FHotzoneScrolling, c.Hotzone);
        EXPECT_EQ(l.Globals.CutType, c.CutType);
    }
    // The divisor is never zero or negative, whatever reaches it.
    for (int32_t item : {-100, -1, 0, 1, 2, 3, 4, 5, 1000}) {
        // The function is called directly here, so values that clamping would have replaced reach
        // it too.
        EXPECT_GE(ImageLoadDivisorFor(item), 1);
        EXPECT_LE(ImageLoadDivisorFor(item), 4);
    }
}

TEST(ProgramSettings, NoFileGivesTheDefaults)
{
    QTemporaryDir dir;
    // The temporary folder is new and empty, so this name cannot exist.
    const TLoaded l = LoadFrom(dir.filePath("missing.ini"));
    EXPECT_EQ(l.Render.FPrintQuality, 2);
    EXPECT_EQ(l.Render.FMultiSelectMethod, 1);
    EXPECT_FALSE(l.Render.FAutoPageUpdate);
    EXPECT_FALSE(l.Globals.ShowGrid);
    EXPECT_FALSE(l.Globals.SnapGrid);
    EXPECT_FALSE(l.Globals.ConnectDB);
    EXPECT_FALSE(l.Globals.CMorINCH);
    EXPECT_TRUE(l.Globals.Vendor.isEmpty());
    EXPECT_EQ(l.Globals.CutType, 1);
}

TEST(ProgramSettings, TheWindowLoadsAppliesAndWritesThemKeepingUnknownContent)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    QTemporaryDir dir;
    const TAppFolders folders =
        TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"), dir.path());
    // Answers every message with OK in place of a box that would wait for a user.
    auto old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    // The folder must exist before WriteText, because QFile creates a file but not its folders.
    QDir().mkpath(folders.AppDataDir);
    const QString ini = folders.AppDataDir + "Plakora.ini";
    // The values differ from the defaults wherever NoFileGivesTheDefaults states one, so a setting
    // that was not applied shows up. For example, PrintQuality=1 must arrive as pqMedium, while
    // the default is 2. The comment line and the [Mine] section are there to be found again after
    // the write.
    WriteText(ini, "; mine\n[Mine]\nKey=Value\n[Render]\nRenderDPI=600\nPrintQuality=1\n"
                   "AutoPageUpdate=1\nPerformance=1\n[Selection]\nMultiSelectMethod=0\n"
                   "[View]\nShowGrid=1\nSnapGrid=1\nGridSize=2,5\nHotzoneScrolling=1\n"
                   "[Paper]\nVendor=Avery\nPaperModel=C32010\n");
    {
        TfrmMain w(folders, {});
        w.FormCreate();
        TdtpDocument* doc = w.Document();
        EXPECT_EQ(doc->PrintQuality(), pqMedium);
        EXPECT_TRUE(doc->AutoPageUpdate());
        EXPECT_EQ(doc->Performance(), dpSpeedOverMemory);
        EXPECT_EQ(doc->MultiSelectMethod(), msmCtrl);
        EXPECT_EQ(doc->HotzoneScrolling(), hzsAlways);
        EXPECT_EQ(doc->HelperMethod(), hmGrid);
        EXPECT_TRUE(doc->SnapToGrid());
        EXPECT_FLOAT_EQ(doc->DefaultGridSize(), 2.5f);
        // The file says 600, yet the window's own settings hold 300 after FormCreate; the later
        // write therefore puts RenderDPI=300 in the file.
        EXPECT_FLOAT_EQ(w.RenderSettings().FRenderDpi, 300);
        EXPECT_TRUE(w.Action("acSnapToGrid")->isChecked());
        EXPECT_TRUE(w.Action("acHelpersGrid")->isChecked());
        EXPECT_EQ(w.Globals().Vendor, "Avery");
        // Start-up renders at 300 dpi whatever the setting.
        EXPECT_NEAR(doc->RenderDpm(), 300 / 25.4, 1e-4);
        // The snap box is written from its action.
        w.Action("acSnapToGrid")->setChecked(false);
        auto* best = w.findChild<QPushButton*>("best");
        ASSERT_NE(best, nullptr);
        // click() runs the connected slots before it returns, so the file can be read on the next
        // line.
        best->click();
        const QByteArray text = ReadText(ini);
        // Unknown content must stay at the top of the file and unchanged, not merely somewhere in
        // it.
        EXPECT_TRUE(text.startsWith("; mine\n[Mine]\nKey=Value\n")) << text.constData();
        EXPECT_TRUE(text.contains("SnapGrid=0")) << text.constData();
        // Read as 2,5 but written with a point.
        EXPECT_TRUE(text.contains("GridSize=2.5")) << text.constData();
        EXPECT_TRUE(text.contains("RenderDPI=300")) << text.constData();
        // Leaves no unsaved change for the closing window to deal with.
        w.Document()->SetModified(false);
        w.close();
    }
    // Put back only after the window is gone, so messages sent while it closes still reach the
    // handler above.
    SetMessageDialogHandler(old);
}

// The inch unit is written from its button and comes back at the next start; the "Show
// Bleed" box is written too, and starts unchecked until a card sets it.
TEST(ProgramSettings, TheInchUnitAndTheBleedBoxAreWrittenAndTheUnitComesBack)
{
    // Repeated in each test that builds a window, so that each can run alone.
    InitializeEngine();
    RegisterShapeKindClasses();
    QTemporaryDir dir;
    const TAppFolders folders =
        TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"), dir.path());
    auto old = SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
    QDir().mkpath(folders.AppDataDir);
    const QString ini = folders.AppDataDir + "Plakora.ini";
    {
        TfrmMain w(folders, {});
        w.FormCreate();
        auto* inch = w.findChild<QRadioButton*>("sRadioButton1");
        auto* bleed = w.findChild<QCheckBox*>("sCheckBox4");
        ASSERT_NE(inch, nullptr);
        ASSERT_NE(bleed, nullptr);
        EXPECT_FALSE(inch->isChecked());
        // click() acts as the user does and emits clicked; setChecked would emit only toggled.
        inch->click();
        // A click toggles the box, so ShowBleeds=1 below also shows that it started unchecked.
        bleed->click();
        w.findChild<QPushButton*>("best")->click();
        const QByteArray text = ReadText(ini);
        EXPECT_TRUE(text.contains("CMorINCH=1")) << text.constData();
        EXPECT_TRUE(text.contains("ShowBleeds=1")) << text.constData();
        w.Document()->SetModified(false);
        w.close();
    }
    {
        // The first window is destroyed by now; the unit can reach this one only through what was
        // stored in the folders.
        TfrmMain w(folders, {});
        w.FormCreate();
        EXPECT_TRUE(w.Globals().CMorINCH);
        EXPECT_TRUE(w.findChild<QRadioButton*>("sRadioButton1")->isChecked());
        EXPECT_FALSE(w.findChild<QCheckBox*>("sCheckBox4")->isChecked());
        // Millimetres again, written when the window closes.
        w.findChild<QRadioButton*>("sRadioButton2")->click();
        w.Document()->SetModified(false);
        w.close();
    }
    // The "best" button was not pressed this time, so this value comes from the closing of the
    // window.
    EXPECT_TRUE(ReadText(ini).contains("CMorINCH=0")) << ReadText(ini).constData();
    SetMessageDialogHandler(old);
}
