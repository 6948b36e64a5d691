// The CMYK proof through Little CMS: nothing without profiles, a duller blue with alpha kept,
// the error of one effect kept to that effect and reported, the transform rebuilt only on a
// change, the intent's fallback, the safe reading of profile paths from a document, and the
// profile list of this system's folders.
#include "engine/effects/dtpCMYKEffect.h"

#include "IccProfiles.h"
#include "engine/model/dtpPage.h"

#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// The profiles of this system the tests use: an RGB one and ghostscript's CMYK press.
struct TTestProfiles
{
    // A path stays empty when no matching profile is installed; the first test asserts that both
    // were found, so a missing profile is named there.
    QString Rgb, Cmyk;
};

const TTestProfiles& Profiles()
{
    // The static local runs the lambda on the first call only, so the profile folders are searched
    // once for the whole test program.
    static const TTestProfiles p = [] {
        TTestProfiles r;
        // A file named exactly sRGB.icc wins wherever it stands in the list, because it replaces
        // an earlier find. A name merely ending in srgb.icc is taken only while nothing has been
        // found.
        for (const TIccProfileInfo& i : ListIccProfiles(IccSpaceRgb))
            if (i.Path.endsWith("/sRGB.icc") || (r.Rgb.isEmpty() && i.Path.endsWith("srgb.icc")))
                r.Rgb = i.Path;
        for (const TIccProfileInfo& i : ListIccProfiles(IccSpaceCmyk))
            if (i.Path.endsWith("/default_cmyk.icc")) r.Cmyk = i.Path;
        return r;
    }();
    return p;
}

// Colour strength: the spread between the strongest and the weakest channel.
int32_t Chroma(TColor32 c)
{
    // Pure blue gives 255, the blue (30, 60, 240) gives 210 and a grey gives 0. The result is
    // signed, so the tests can subtract a margin from it without wrapping.
    const int32_t r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
    return std::max({r, g, b}) - std::min({r, g, b});
}

TBitmap32 SaturatedBlues()
{
    TBitmap32 b(4, 2);
    // One column for each kind of opacity: opaque, half, barely visible and transparent. Both
    // blues appear with the same four alphas.
    const uint8_t alphas[] = {255, 128, 1, 0};
    for (int32_t x = 0; x < 4; ++x) {
        b.SetPixel(x, 0, Color32(0, 0, 255, alphas[x]));
        b.SetPixel(x, 1, Color32(30, 60, 240, alphas[x]));
    }
    return b;
}

// The three setters take effect one by one, and the proof is built as soon as the settings allow
// it, without an Apply. A test that counts builds therefore has to read its starting count after
// this call.
void SetUpProof(TdtpCMYKEffect& E, const QString& Dest, const char* Intent = "1")
{
    E.Setsrcprofile(Profiles().Rgb);
    E.Setdestprofile(Dest);
    E.Setintentprofile(Intent);
}

} // namespace

TEST(CmykEffect, SystemProfilesAreListedWithTheirSpaces)
{
    // The other tests rest on these two profiles, so this one fails with the reason when the
    // system lacks them.
    ASSERT_FALSE(Profiles().Rgb.isEmpty())
        << "no RGB profile in " << IccProfileFolders().join(", ").toStdString();
    ASSERT_FALSE(Profiles().Cmyk.isEmpty()) << "ghostscript's CMYK profile is missing";
    for (const TIccProfileInfo& i : ListIccProfiles(IccSpaceCmyk)) {
        EXPECT_EQ(i.ColorSpace, IccSpaceCmyk);
        EXPECT_FALSE(i.Description.isEmpty());
    }
    const auto all = ListIccProfiles();
    // The unfiltered list must be longer than the CMYK one, which shows that the colour space
    // argument really filters.
    EXPECT_GT(all.size(), ListIccProfiles(IccSpaceCmyk).size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const auto& a, const auto& b) { return a.Path < b.Path; }));
}

TEST(CmykEffect, WithoutProfilesNothingChanges)
{
    // A new effect has the intent "0" but no profile paths. That counts as nothing to do and not
    // as a failure, so the error text stays empty.
    TdtpCMYKEffect e;
    EXPECT_EQ(e.intentprofile(), "0");
    const TBitmap32 input = RandomBitmap(40, 9, 3);
    TBitmap32 b(input);
    e.Apply(b, TDeviceContext{});
    EXPECT_TRUE(SameBitmap(b, input));
    EXPECT_FALSE(e.HasTransform());
    EXPECT_TRUE(e.ProofError().isEmpty());
    // One profile alone is not enough either.
    e.Setsrcprofile(Profiles().Rgb);
    e.Apply(b, TDeviceContext{});
    EXPECT_TRUE(SameBitmap(b, input));
    // With one path missing no build is even attempted, so the count stays 0.
    EXPECT_EQ(e.TransformBuilds(), 0);
}

TEST(CmykEffect, SaturatedBlueComesBackDullerWithAlphaKept)
{
    TdtpCMYKEffect e;
    SetUpProof(e, Profiles().Cmyk);
    ASSERT_TRUE(e.HasTransform()) << e.ProofError().toStdString();
    EXPECT_EQ(e.Intent(), 1);
    const TBitmap32 input = SaturatedBlues();
    TBitmap32 b(input);
    e.Apply(b, TDeviceContext{});
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            // The transparent column is checked as well: colour goes through the proof whatever
            // the alpha is, and only the alpha is carried over unchanged.
            const TColor32 in = input.Pixel(x, y), out = b.Pixel(x, y);
            EXPECT_EQ(AlphaComponent(out), AlphaComponent(in));
            // The spread has to fall by more than 20, so from 255 to below 235 and from 210 to
            // below 190. A rounding difference cannot pass as a proof.
            EXPECT_LT(Chroma(out), Chroma(in) - 20) << Hex(out);
            EXPECT_GT(BlueComponent(out), RedComponent(out)) << "still a blue";
        }
    // Greys stay near grey: the press can print them.
    TBitmap32 grey = Filled(1, 1, Color32(128, 128, 128, 255));
    e.Apply(grey, TDeviceContext{});
    EXPECT_LT(Chroma(grey.Pixel(0, 0)), 8);
}

TEST(CmykEffect, SameResultForAnyWorkerCountAndRowByRow)
{
    TdtpCMYKEffect e;
    SetUpProof(e, Profiles().Cmyk, "0");
    const TBitmap32 input = RandomBitmap(300, 170, 8);
    // The reference is made one row at a time by direct calls, so it does not depend on how Apply
    // divides the work.
    TBitmap32 rows(input);
    for (int32_t y = 0; y < rows.Height(); ++y)
        e.ApplyToScanLine(rows, y);
    // Without this check, the comparisons below would also pass if the proof did nothing at all.
    EXPECT_FALSE(SameBitmap(rows, input));
    for (int32_t workers : {1, 0}) {
        // The object must live until Apply has returned, so it is declared in the loop body ahead
        // of it.
        TEffectWorkers scope(workers);
        TBitmap32 b(input);
        e.Apply(b, TDeviceContext{});
        EXPECT_TRUE(SameBitmap(b, rows)) << workers;
    }
}

TEST(CmykEffect, AFailureStaysWithItsEffectAndIsReported)
{
    // Two effects are used side by side because the error belongs to the object: one that cannot
    // open its profile must neither stop the other nor mark it as failed.
    TdtpCMYKEffect bad, good;
    SetUpProof(bad, "/nonexistent/press.icc");
    SetUpProof(good, Profiles().Cmyk);
    // The failure is known as soon as the settings are made, and its text names the path, so a
    // user can see which profile is at fault.
    EXPECT_FALSE(bad.HasTransform());
    EXPECT_TRUE(bad.ProofError().contains("/nonexistent/press.icc"))
        << bad.ProofError().toStdString();
    const TBitmap32 input = SaturatedBlues();
    TBitmap32 b(input);
    bad.Apply(b, TDeviceContext{});
    EXPECT_TRUE(SameBitmap(b, input)) << "a failed proof leaves the pixels";
    good.Apply(b, TDeviceContext{});
    EXPECT_LT(Chroma(b.Pixel(0, 0)), Chroma(input.Pixel(0, 0)) - 20) << "the other still proofs";
    EXPECT_TRUE(good.ProofError().isEmpty());
    // A new effect's build does not clear the failed one's state.
    TdtpCMYKEffect other;
    SetUpProof(other, Profiles().Cmyk);
    EXPECT_FALSE(bad.ProofError().isEmpty());
    // The failure stays until a property changes; then the proof runs.
    bad.Apply(b, TDeviceContext{});
    EXPECT_FALSE(bad.HasTransform());
    // The setter alone clears the error and builds the transform; no Apply is needed in between.
    bad.Setdestprofile(Profiles().Cmyk);
    EXPECT_TRUE(bad.HasTransform());
    EXPECT_TRUE(bad.ProofError().isEmpty());

    // Profiles that do not fit: a CMYK profile as the source.
    TdtpCMYKEffect swapped;
    // The source profile describes the bitmap's RGB pixels, so one with four inks cannot fit. The
    // result must be a reported error, not a transform that reads the pixels wrongly.
    swapped.Setsrcprofile(Profiles().Cmyk);
    swapped.Setdestprofile(Profiles().Rgb);
    swapped.Setintentprofile("0");
    EXPECT_FALSE(swapped.HasTransform());
    EXPECT_FALSE(swapped.ProofError().isEmpty());
}

TEST(CmykEffect, RebuiltOnlyOnAChangeWithTheBlackPointFlag)
{
    TdtpCMYKEffect e;
    SetUpProof(e, Profiles().Cmyk);
    // Setting up may already have built more than once, so the checks below count from here.
    const int32_t builds = e.TransformBuilds();
    EXPECT_EQ(e.TransformFlags(), 0x4000u);
    e.Setblackcomp(true);
    EXPECT_EQ(e.TransformBuilds(), builds + 1);
    // Black-point compensation adds the bit 0x2000 to the 0x4000 that is there in either case:
    // 0x4000 | 0x2000 is 0x6000.
    EXPECT_EQ(e.TransformFlags(), 0x6000u);
    e.Setblackcomp(false);
    EXPECT_EQ(e.TransformFlags(), 0x4000u);
    EXPECT_EQ(e.TransformBuilds(), builds + 2);
    // Each setter is given the value it already holds. It has to compare before rebuilding, since
    // building a transform is costly and a dialog may set all its fields again.
    e.Setsrcprofile(e.srcprofile());
    e.Setdestprofile(e.destprofile());
    e.Setintentprofile(e.intentprofile());
    e.Setblackcomp(false);
    EXPECT_EQ(e.TransformBuilds(), builds + 2) << "unchanged values rebuild nothing";
    TBitmap32 b = SaturatedBlues();
    e.Apply(b, TDeviceContext{});
    EXPECT_EQ(e.TransformBuilds(), builds + 2) << "applying uses the transform there is";
}

TEST(CmykEffect, IntentTable)
{
    struct Case
    {
        const char* Text;
        int32_t Intent;
    };
    // Only "0" to "3" are taken as they are. "4" and "-1" are out of range, "x" is no number and
    // "99999999999" does not fit 32 bits; these fall back to 0.
    const Case cases[] = {{"0", 0},  {"1", 1}, {"2", 2},           {"3", 3}, {"4", 0},
                          {"-1", 0}, {"x", 0}, {"99999999999", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TdtpCMYKEffect e;
        SetUpProof(e, Profiles().Cmyk, c.Text);
        EXPECT_EQ(e.Intent(), c.Intent);
        // Every text but the empty one gives a working proof.
        EXPECT_EQ(e.HasTransform(), *c.Text != 0) << e.ProofError().toStdString();
    }
}

TEST(CmykEffect, ProfilePathsFromADocumentAreReadSafely)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("press.icc");
    // Opening a FIFO for reading normally waits until something writes to it. The kind of file has
    // to be checked without such an open, or loading a document would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath("big.icc");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the limit is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(MaxIccProfileSize + 1)); // sparse: no real bytes written
    }
    const QString garbage = dir.filePath("garbage.icc");
    {
        // The inner block closes the file before the cases read it, so the 300 bytes are on disk
        // by then.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, 'x'));
    }
    struct Case
    {
        const char* Name;
        QString Path;
        const char* Reason;
    };
    const Case cases[] = {
        {"a FIFO", fifo, "not a regular file"},
        {"a folder", dir.path(), "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
        {"a huge file", big, "too large"},
        {"no profile", garbage, "not a colour profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpCMYKEffect e;
        // The profile is read within the setters, so it is these that need the time limit: the
        // FIFO could block and /dev/zero never ends.
        FinishesWithin(10, c.Name, [&] { SetUpProof(e, c.Path); });
        EXPECT_FALSE(e.HasTransform());
        EXPECT_TRUE(e.ProofError().contains(c.Reason)) << e.ProofError().toStdString();
    }
    // A stored Windows path is found by its file name in this system's profile folders.
    const QString stored = "C:\\WINDOWS\\system32\\spool\\drivers\\color\\DEFAULT_CMYK.ICC";
    // The part after the last backslash, DEFAULT_CMYK.ICC, is matched without regard to case and
    // finds default_cmyk.icc.
    EXPECT_EQ(ResolveIccProfilePath(stored), Profiles().Cmyk);
    TdtpCMYKEffect mapped;
    SetUpProof(mapped, stored);
    EXPECT_TRUE(mapped.HasTransform()) << mapped.ProofError().toStdString();
    EXPECT_TRUE(ResolveIccProfilePath("C:\\nowhere\\missing-profile.icc").isEmpty());
    EXPECT_TRUE(ResolveIccProfilePath("").isEmpty());
    // Nothing follows the last backslash here, so there is no file name to look for and the answer
    // is empty, as it is for an empty path.
    EXPECT_TRUE(ResolveIccProfilePath("C:\\").isEmpty());
}

TEST(CmykEffect, XmlRoundTripAndLoadingBuildsLate)
{
    TdtpCMYKEffect e;
    SetUpProof(e, Profiles().Cmyk, "2");
    e.Setblackcomp(true);
    const QByteArray xml = EffectXml(e);
    EXPECT_TRUE(xml.contains("<intentprofile>2</intentprofile><blackcomp>true</blackcomp>"))
        << xml.constData();
    auto back = EffectFromXml<TdtpCMYKEffect>(xml);
    EXPECT_EQ(back->srcprofile(), e.srcprofile());
    EXPECT_EQ(back->destprofile(), e.destprofile());
    EXPECT_EQ(back->intentprofile(), "2");
    EXPECT_TRUE(back->blackcomp());
    EXPECT_FALSE(back->HasTransform()) << "loading only assigns";
    TBitmap32 b = SaturatedBlues(), want = SaturatedBlues();
    // The first Apply builds the transform that loading put off. Opening a document thus costs no
    // profile reading until something is rendered.
    back->Apply(b, TDeviceContext{});
    e.Apply(want, TDeviceContext{});
    EXPECT_TRUE(back->HasTransform());
    EXPECT_TRUE(SameBitmap(b, want));
    // Missing elements: empty texts and no black-point compensation.
    auto bare = EffectFromElements<TdtpCMYKEffect>("");
    // A new effect has the intent "0", but one read without the element has an empty text and
    // therefore, by the intent table above, no proof.
    EXPECT_TRUE(bare->intentprofile().isEmpty());
    EXPECT_TRUE(bare->srcprofile().isEmpty());
    EXPECT_FALSE(bare->blackcomp());
}

using CmykOnShape = TEffectFixture;

TEST_F(CmykOnShape, PlainPropertiesAndTheReportedFailureOfAPage)
{
    auto* e = Add<TdtpCMYKEffect>();
    // The last column is empty because these properties have no old value to give, unlike the
    // undoable ones of the blur family.
    ExpectPlainProperties({
        {"srcprofile", [&] { e->Setsrcprofile(Profiles().Rgb); },
         [&] { return e->srcprofile() == Profiles().Rgb; }, ""},
        {"destprofile", [&] { e->Setdestprofile(Profiles().Cmyk); },
         [&] { return e->destprofile() == Profiles().Cmyk; }, ""},
        {"intentprofile", [&] { e->Setintentprofile("3"); },
         [&] { return e->intentprofile() == "3"; }, ""},
        {"blackcomp", [&] { e->Setblackcomp(true); }, [&] { return e->blackcomp(); }, ""},
    });
    EXPECT_TRUE(CmykProofFailure(*doc.CurrentPage()).isEmpty());
    // The bad path is reported by the page straight after the setter, without a rendering in
    // between.
    e->Setdestprofile("/nonexistent/press.icc");
    const QString failure = CmykProofFailure(*doc.CurrentPage());
    EXPECT_TRUE(failure.startsWith("CMYK proof failed: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("/nonexistent/press.icc"));
    // A disabled proof is not reported.
    e->SetEnabled(false);
    EXPECT_TRUE(CmykProofFailure(*doc.CurrentPage()).isEmpty());
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 0);
}

TEST(CmykEffect, EqualSettingsShareOneTransformAndTheFourSettingsRebuildOnce)
{
    // Transforms cached by earlier tests would hide a build, so the cache is emptied first. The
    // overall counter is not assumed to start at 0, hence the count in before.
    TdtpCMYKEffect::ClearTransformCache();
    const int64_t before = TdtpCMYKEffect::TransformsBuiltInAll();
    // Thirty shapes' proofs with the same settings: one transform is built for all of them.
    std::vector<std::unique_ptr<TdtpCMYKEffect>> effects;
    for (int i = 0; i < 30; ++i) {
        effects.push_back(std::make_unique<TdtpCMYKEffect>());
        effects.back()->SetProof("2", Profiles().Rgb, Profiles().Cmyk, true);
        ASSERT_TRUE(effects.back()->HasTransform()) << effects.back()->ProofError().toStdString();
        // Two counters are at work: this one counts the effect's own rebuilds, even when the
        // transform comes from the cache, while TransformsBuiltInAll counts the transforms really
        // made.
        EXPECT_EQ(effects.back()->TransformBuilds(), 1) << "the four settings, one rebuild";
    }
    EXPECT_EQ(TdtpCMYKEffect::TransformsBuiltInAll(), before + 1);
    EXPECT_EQ(effects[7]->intentprofile(), "2");
    EXPECT_EQ(effects[7]->srcprofile(), Profiles().Rgb);
    EXPECT_EQ(effects[7]->destprofile(), Profiles().Cmyk);
    EXPECT_TRUE(effects[7]->blackcomp());
    EXPECT_EQ(effects[7]->TransformFlags(), 0x6000u);
    // Shared transforms give what a transform of one's own gives.
    TBitmap32 a = SaturatedBlues(), b = SaturatedBlues();
    effects[0]->Apply(a, TDeviceContext{});
    // Emptying the cache forces the next effect with the same settings to make its own transform,
    // which raises the total to before + 2.
    TdtpCMYKEffect::ClearTransformCache();
    TdtpCMYKEffect own;
    own.SetProof("2", Profiles().Rgb, Profiles().Cmyk, true);
    EXPECT_EQ(TdtpCMYKEffect::TransformsBuiltInAll(), before + 2);
    own.Apply(b, TDeviceContext{});
    EXPECT_TRUE(SameBitmap(a, b));
    // The same settings again change nothing; another intent is another transform.
    own.SetProof("2", Profiles().Rgb, Profiles().Cmyk, true);
    EXPECT_EQ(own.TransformBuilds(), 1);
    own.SetProof("0", Profiles().Rgb, Profiles().Cmyk, true);
    EXPECT_EQ(own.TransformBuilds(), 2);
    EXPECT_EQ(TdtpCMYKEffect::TransformsBuiltInAll(), before + 3);
    // A profile file whose bytes changed is read again, not taken from the cache.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString press = dir.filePath("press.icc");
    // The copy has another path but the same bytes. That no further transform is built shows that
    // the cache goes by a profile's content, not by its path.
    ASSERT_TRUE(QFile::copy(Profiles().Cmyk, press));
    TdtpCMYKEffect copied;
    copied.SetProof("0", Profiles().Rgb, press, true);
    EXPECT_TRUE(copied.HasTransform());
    EXPECT_EQ(TdtpCMYKEffect::TransformsBuiltInAll(), before + 3) << "same bytes, same transform";
    {
        // The block closes the file, so the new content is written out before the profile is read
        // again.
        QFile f(press);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("no longer a profile");
    }
    // A fresh effect is needed here: giving copied the values it already has would count as no
    // change and read nothing.
    TdtpCMYKEffect changed;
    changed.SetProof("0", Profiles().Rgb, press, true);
    EXPECT_FALSE(changed.HasTransform());
    EXPECT_TRUE(changed.ProofError().contains("not a colour profile"))
        << changed.ProofError().toStdString();
}
