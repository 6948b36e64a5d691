// The colour layer: the profile folders of the XDG variables, the scan of a folder (colour
// space, device class, garbage skipped, a description with "=" kept whole, the list kept for the
// run), the single-colour conversions with their flags and failures, and the bulk converter of
// the CMYK exports.
#include "platform/color/CmykConverter.h"
#include "platform/color/IccProfiles.h"
#include "platform/color/RgbCmyk.h"
#include "platform/gfx/WorkerPool.h"

#include "support/IccTestProfiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// Sets an environment variable (or removes it for a null value) for the scope.
class TEnvScope
{
public:
    // The old value is saved before the variable is touched, so the destructor can put it back. A
    // variable that was not set leaves FOld null, and that is how the two cases are told apart.
    TEnvScope(const char* Name, const char* Value) : FName(Name)
    {
        // The value is copied into a QByteArray at once, because the pointer from getenv may stop
        // being valid when the environment is changed just below.
        if (const char* old = std::getenv(Name)) FOld = QByteArray(old);
        if (Value)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }
    // The test is for null and not for empty: a variable that was set to an empty string is set to
    // it again, and one that did not exist is removed.
    ~TEnvScope()
    {
        if (FOld.isNull())
            qunsetenv(FName);
        else
            qputenv(FName, FOld);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope. The string literals passed in
    // these tests do.
    const char* FName;
    QByteArray FOld;
};

// The profile folders for the scope.
class TFoldersScope
{
public:
    // The folder list is shared by the whole process. The destructor sets an empty list, which
    // brings back the XDG folders and not a list set earlier, so these scopes must not be nested.
    explicit TFoldersScope(const QStringList& Folders) { SetIccProfileFolders(Folders); }
    ~TFoldersScope() { SetIccProfileFolders({}); }
};

void RequireProfiles()
{
    ASSERT_FALSE(TestRgbProfile().isEmpty()) << "no sRGB profile installed";
    ASSERT_FALSE(TestCmykProfile().isEmpty()) << "ghostscript's default_cmyk.icc is missing";
}

} // namespace

TEST(IccProfiles, TheFoldersFollowTheXdgVariables)
{
    // An empty list means no folders of the host's own, so the expectations below come from the
    // environment alone.
    SetIccProfileFolders({});
    const QString home = QDir::homePath();
    {
        // Of the four entries two remain: "relative/b" is dropped because it is not absolute,
        // "/opt/c/" loses its trailing slash, and the second "/opt/a" is a duplicate.
        // XDG_DATA_HOME then adds both its color/icc and its icc folder, after the system ones.
        TEnvScope dirs("XDG_DATA_DIRS", "/opt/a:relative/b:/opt/c/:/opt/a");
        TEnvScope data("XDG_DATA_HOME", "/home/u/data");
        EXPECT_EQ(IccProfileFolders(),
                  QStringList({"/opt/a/color/icc", "/opt/c/color/icc", "/home/u/data/color/icc",
                               "/home/u/data/icc", home + "/.color/icc"}));
    }
    {
        // With both variables unset the expected folders are built on the defaults:
        // /usr/local/share, /usr/share and .local/share in the home folder.
        TEnvScope dirs("XDG_DATA_DIRS", nullptr);
        TEnvScope data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(IccProfileFolders(),
                  QStringList({"/usr/local/share/color/icc", "/usr/share/color/icc",
                               home + "/.local/share/color/icc", home + "/.local/share/icc",
                               home + "/.color/icc"}));
    }
    // A host's own list replaces them.
    TFoldersScope own({"/somewhere"});
    EXPECT_EQ(IccProfileFolders(), QStringList({"/somewhere"}));
}

TEST(IccProfiles, AFolderScanSortsProfilesBySpaceAndClass)
{
    RequireProfiles();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The profile two levels down with an upper-case suffix is found only if the scan goes into
    // subfolders and ignores the case of the suffix.
    ASSERT_TRUE(QDir(dir.path()).mkpath("vendor/rgb"));
    ASSERT_TRUE(QFile::copy(TestRgbProfile(), dir.filePath("vendor/rgb/sRGB.ICC")));
    ASSERT_TRUE(QFile::copy(TestCmykProfile(), dir.filePath("default_cmyk.icc")));
    ASSERT_TRUE(WriteSrgbProfile(dir.filePath("press.icm"), "Office = sRGB, proofed"));
    // 400 bytes are more than the 128 of an ICC header, so this file has to be refused for its
    // content, while the empty one below fails for its length.
    ASSERT_TRUE(WriteBytes(dir.filePath("garbage.icc"), QByteArray(400, 'x')));
    ASSERT_TRUE(WriteBytes(dir.filePath("empty.icc"), QByteArray()));
    ASSERT_TRUE(WriteBytes(dir.filePath("notes.txt"), QByteArray("not a profile")));
    TFoldersScope folders({dir.path()});

    const std::vector<TIccProfileInfo> rgb = InstalledIccProfiles(IccSpaceRgb, IccRgbListClasses);
    ASSERT_EQ(rgb.size(), 2u);
    EXPECT_EQ(rgb[0].Path, dir.filePath("press.icm"));
    EXPECT_EQ(rgb[0].Description, "Office = sRGB, proofed") << "the description is kept whole";
    EXPECT_EQ(rgb[1].Path, dir.filePath("vendor/rgb/sRGB.ICC"));
    const std::vector<TIccProfileInfo> cmyk =
        InstalledIccProfiles(IccSpaceCmyk, IccCmykListClasses);
    ASSERT_EQ(cmyk.size(), 1u);
    EXPECT_EQ(cmyk[0].Path, dir.filePath("default_cmyk.icc"));
    EXPECT_EQ(cmyk[0].DeviceClass, IccClassOutput);
    EXPECT_FALSE(cmyk[0].Description.isEmpty());
    // The class set filters: no display profile passes the CMYK list's classes.
    EXPECT_TRUE(InstalledIccProfiles(IccSpaceRgb, IccCmykListClasses).empty());
    // Without arguments neither space nor class filters: two RGB profiles and one CMYK profile,
    // with the garbage, the empty file and the text file left out.
    EXPECT_EQ(InstalledIccProfiles().size(), 3u);

    // The list is read once: a profile installed later shows after the list is read anew.
    ASSERT_TRUE(WriteSrgbProfile(dir.filePath("later.icc"), "Later"));
    // Three RGB profiles are on disk by now, but the kept list still answers with two until it is
    // forgotten.
    EXPECT_EQ(InstalledIccProfiles(IccSpaceRgb).size(), 2u);
    ForgetInstalledIccProfiles();
    EXPECT_EQ(InstalledIccProfiles(IccSpaceRgb).size(), 3u);
    EXPECT_EQ(ListIccProfiles(IccSpaceRgb).size(), 3u);
}

TEST(IccProfiles, DeviceClassBits)
{
    struct Case
    {
        uint32_t Class, Bit;
    };
    // Each listed class has a bit of its own, so a set of classes is an OR of bits. A class
    // outside the table gives 0 and can't pass such a mask.
    const Case cases[] = {{IccClassInput, 1},
                          {IccClassDisplay, 2},
                          {IccClassColorSpace, 4},
                          {IccClassOutput, 8},
                          {IccClassAbstract, 16},
                          {0x6C696E6Bu /*link*/, 0},
                          {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IccDeviceClassBit(c.Class), c.Bit) << std::hex << c.Class;
    // Input, display and colour space make up the RGB list, colour space and output the CMYK list.
    // The colour space bit 4 is in both, so the class alone does not separate the lists; the
    // colour space asked for does.
    EXPECT_EQ(IccRgbListClasses, 1u | 2u | 4u);
    EXPECT_EQ(IccCmykListClasses, 4u | 8u);
}

// ---- one colour ------------------------------------------------------------------------------

TEST(RgbCmyk, FlagsTable)
{
    // The argument adds the bit 0x2000, while 0x0100 is set in both cases.
    EXPECT_EQ(ProfileTransformFlags(true), 0x2100u);
    EXPECT_EQ(ProfileTransformFlags(false), 0x0100u);
}

TEST(RgbCmyk, ColoursGoBothWaysThroughTheProfiles)
{
    RequireProfiles();
    const QString& rgb = TestRgbProfile();
    const QString& cmyk = TestCmykProfile();
    uint8_t c = 0, m = 0, y = 0, k = 0;
    ASSERT_TRUE(RgbToCmykByProfiles(rgb, cmyk, 1, false, 255, 255, 255, c, m, y, k));
    // The bytes are promoted to int, so the sum can't wrap. It may reach 1020, and less than 12 is
    // as good as bare paper. Intent 1, relative colorimetric, maps the source white to the paper
    // white.
    EXPECT_LT(c + m + y + k, 12) << "white needs no ink";
    ASSERT_TRUE(RgbToCmykByProfiles(rgb, cmyk, 1, false, 0, 0, 0, c, m, y, k));
    EXPECT_GT(k, 200) << "black is mostly black ink";
    ASSERT_TRUE(RgbToCmykByProfiles(rgb, cmyk, 0, false, 0, 160, 230, c, m, y, k));
    EXPECT_GT(c, 150);
    EXPECT_LT(y, c);
    // The same colour twice gives the same inks: nothing is kept between calls.
    uint8_t c2 = 0, m2 = 0, y2 = 0, k2 = 0;
    ASSERT_TRUE(RgbToCmykByProfiles(rgb, cmyk, 0, false, 0, 160, 230, c2, m2, y2, k2));
    EXPECT_EQ(std::vector<int>({c, m, y, k}), std::vector<int>({c2, m2, y2, k2}));

    // There and back again lands near the colour (it is inside the press's gamut).
    uint8_t r = 0, g = 0, b = 0;
    // Both directions use the same intent and flag. The 8 levels allowed below cover the rounding
    // to 8 bits on each way and the limits of the profiles' own tables.
    ASSERT_TRUE(RgbToCmykByProfiles(rgb, cmyk, 1, true, 180, 120, 90, c, m, y, k));
    ASSERT_TRUE(CmykToRgbByProfiles(cmyk, rgb, 1, true, c, m, y, k, r, g, b));
    EXPECT_NEAR(r, 180, 8);
    EXPECT_NEAR(g, 120, 8);
    EXPECT_NEAR(b, 90, 8);
    // Unprinted paper is what the profiles make of it.
    ASSERT_TRUE(CmykToRgbByProfiles(cmyk, rgb, 1, false, 0, 0, 0, 0, r, g, b));
    EXPECT_GT(std::min({r, g, b}), 200);

    // Every intent of the list reaches the library; one it does not know fails.
    for (int32_t intent = 0; intent <= 3; ++intent)
        EXPECT_TRUE(RgbToCmykByProfiles(rgb, cmyk, intent, false, 10, 200, 30, c, m, y, k))
            << intent;
    // 9 and -1 lie on either side of the range 0 to 3. Both are reported by the return value, not
    // by an exception.
    EXPECT_FALSE(RgbToCmykByProfiles(rgb, cmyk, 9, false, 10, 200, 30, c, m, y, k));
    EXPECT_FALSE(RgbToCmykByProfiles(rgb, cmyk, -1, false, 10, 200, 30, c, m, y, k));
}

TEST(RgbCmyk, AFailureWritesNothing)
{
    RequireProfiles();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath("garbage.icc");
    ASSERT_TRUE(WriteBytes(garbage, QByteArray(500, '\x07')));
    struct Case
    {
        const char* Name;
        QString Rgb, Cmyk;
    };
    // The swapped pair consists of two readable profiles, so it can fail only on their colour
    // spaces. The other cases fail because a profile can't be read at all.
    const Case cases[] = {
        {"no profiles", "", ""},
        {"no CMYK profile", TestRgbProfile(), ""},
        {"a missing file", TestRgbProfile(), dir.filePath("missing.icc")},
        {"garbage", garbage, TestCmykProfile()},
        {"a folder", TestRgbProfile(), dir.path()},
        {"the profiles swapped", TestCmykProfile(), TestRgbProfile()},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.Name);
        // 77 is a marker: an output cleared or partly written before the failure would no longer
        // match it.
        uint8_t c = 77, m = 77, y = 77, k = 77;
        EXPECT_FALSE(RgbToCmykByProfiles(t.Rgb, t.Cmyk, 0, true, 1, 2, 3, c, m, y, k));
        // The values are compared as int so that a failed check prints numbers and not characters.
        EXPECT_EQ(std::vector<int>({c, m, y, k}), std::vector<int>({77, 77, 77, 77}));
        uint8_t r = 77, g = 77, b = 77;
        EXPECT_FALSE(CmykToRgbByProfiles(t.Cmyk, t.Rgb, 0, true, 1, 2, 3, 4, r, g, b));
        EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({77, 77, 77}));
    }
}

// ---- whole images ------------------------------------------------------------------------------

TEST(CmykConverter, RowsInParallelGiveWhatOnePixelAtATimeGives)
{
    RequireProfiles();
    TCmykConverter converter(TestRgbProfile(), TestCmykProfile(), 0, true);
    EXPECT_EQ(converter.CmykProfileBytes(), ReadBytes(TestCmykProfile()));
    const int32_t w = 131, h = 37;
    std::vector<TColor32> in(size_t(w) * h);
    // The fixed seed gives the same pixels in each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (TColor32& p : in)
        p = 0xFF000000u | (rng() & 0xFFFFFFu);
    std::vector<uint8_t> rows(in.size() * 4), single(in.size() * 4);
    // The rows are packed without gaps. The source step is counted in pixels, 131, and the target
    // step in bytes, 131 * 4 = 524.
    converter.ConvertRows(in.data(), size_t(w), rows.data(), size_t(w) * 4, w, h);
    for (size_t i = 0; i < in.size(); ++i)
        converter.Convert(&in[i], &single[4 * i], 1);
    // The match must be exact to the byte: how the image is split into rows or calls may not
    // influence a pixel.
    EXPECT_EQ(rows, single);
    // Against the one-colour conversion (no precalculated table): the table's interpolation
    // stays within a few levels, mostly within one.
    int worst = 0, near = 0, all = 0;
    // The step of 61 takes 80 of the 4847 pixels, spread over the image, since each one-colour
    // call works from the profile files again. That makes 320 channel values, so more than 304
    // must be within one level.
    for (size_t i = 0; i < in.size(); i += 61) {
        uint8_t c[4];
        ASSERT_TRUE(RgbToCmykByProfiles(TestRgbProfile(), TestCmykProfile(), 0, true,
                                        RedComponent(in[i]), GreenComponent(in[i]),
                                        BlueComponent(in[i]), c[0], c[1], c[2], c[3]));
        for (int ch = 0; ch < 4; ++ch) {
            const int d = std::abs(int(c[ch]) - int(rows[4 * i + size_t(ch)]));
            worst = std::max(worst, d);
            near += d <= 1;
            ++all;
        }
    }
    EXPECT_LE(worst, 10);
    EXPECT_GT(near, all * 95 / 100);
}

TEST(CmykConverter, ProfilesThatCannotServeAreNamed)
{
    RequireProfiles();
    struct Case
    {
        const char* Name;
        QString Rgb, Cmyk;
        int32_t Intent;
        const char* Says;
    };
    // The constructor must name what is wrong: the missing role, the path of the file, the wrong
    // colour space or the intent. 4 is the first intent past the known 0 to 3.
    const Case cases[] = {
        {"no RGB profile", "", TestCmykProfile(), 0, "No RGB profile"},
        {"no CMYK profile", TestRgbProfile(), "", 0, "No CMYK profile"},
        {"a missing file", TestRgbProfile(), "/nonexistent/press.icc", 0, "/nonexistent/press.icc"},
        {"RGB as the press", TestRgbProfile(), TestRgbProfile(), 0, "is not a CMYK profile"},
        {"CMYK as the source", TestCmykProfile(), TestCmykProfile(), 0, "is not an RGB profile"},
        {"an unknown intent", TestRgbProfile(), TestCmykProfile(), 4, "intent"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.Name);
        try {
            TCmykConverter c(t.Rgb, t.Cmyk, t.Intent, false);
            // Reached only when the constructor did not throw. ADD_FAILURE records this and lets
            // the remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const ECmykError& e) {
            // Only a part of the message is looked for, so the wording around it may change.
            EXPECT_NE(std::string(e.what()).find(t.Says), std::string::npos) << e.what();
        }
    }
}
