// Gradient files: what the writer writes reads back as the same gradient for every palette
// method, the root-name rules, a table of damaged and hostile files, the names of files and
// pictures, the picture itself, and the rules that protect files the program did not make.
#include "panels/gradients/GradientFile.h"

#include "XmlDocument.h"
#include "engine/model/dtpEngine.h"
#include "platform/imageio/ImageIO.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace plakora;

namespace {

// Serialises the whole effect through its own SaveToXml, so two effects can be compared as bytes
// and a test needs no list of fields to keep up to date.
QByteArray EffectXml(const TdtpGradientEffect& e)
{
    auto x = CreateXmlDocument("Effect");
    e.SaveToXml(x->Root());
    return x->SaveToBytes();
}

// A failed ASSERT leaves just this helper, so the calling test goes on without the file. WriteOnly
// truncates what was there, and the destructor closes the file, so a Read after the call sees all
// the bytes.
void Write(const QString& File, const QByteArray& Bytes)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// A file that cannot be opened gives an empty array, so it shows up in the caller as a mismatch
// with the bytes expected.
QByteArray Read(const QString& File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The gradients of every palette method.
std::vector<std::unique_ptr<TdtpGradientEffect>> Samples()
{
    std::vector<std::unique_ptr<TdtpGradientEffect>> v;
    auto two = std::make_unique<TdtpGradientEffect>();
    // The alpha of 0x80 would show a writer or reader that keeps just red, green and blue.
    two->SetColor1(0x80FF2000u);
    two->SetColor2(0xFF00A0FFu);
    two->SetDirection(8);
    two->SetFillMethod(2);
    v.push_back(std::move(two));
    auto preset = std::make_unique<TdtpGradientEffect>();
    preset->SetPaletteMethod(pmPreset);
    preset->SetPreset(19);
    preset->SetDirection(3);
    v.push_back(std::move(preset));
    // This sample must stay at index 2: the truncation test takes Samples()[2] for its long file
    // with both stop lists.
    auto stops = std::make_unique<TdtpGradientEffect>();
    stops->SetPaletteMethod(pmColorStops);
    stops->Stops().AddStop(0xFFFF0000u, 0);
    stops->Stops().AddStop(0xFF00FF00u, 0.33);
    stops->Stops().AddStop(0xFF0000FFu, 0.9925);
    // The opacity list holds greys whose own alpha stays 255. The level carries the opacity: black
    // is opaque, 7F about half, white clear.
    stops->StopsAlpha().AddStop(0xFF000000u, 0);
    stops->StopsAlpha().AddStop(0xFF7F7F7Fu, 0.5);
    stops->StopsAlpha().AddStop(0xFFFFFFFFu, 0.9925);
    stops->SetFillMethod(1);
    v.push_back(std::move(stops));
    auto custom = std::make_unique<TdtpGradientEffect>();
    custom->SetPaletteMethod(pmCustom);
    // Neighbouring entries differ in their first component, so a palette read back one place off
    // compares unequal. Entry 0 gets 0 and 255, entry 5 gets 5 and 255 - 5 / 4 = 254.
    for (int i = 0; i < GradientPaletteSize; ++i)
        custom->CustomPalette()[size_t(i)] = Color32(uint8_t(i), uint8_t(255 - i / 4), 9, 200);
    v.push_back(std::move(custom));
    return v;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty temporary folder
// that goes away with it. It also means InitializeEngine runs once per test and has to bear
// repeated calls in one process.
class GradientFiles : public ::testing::Test
{
protected:
    void SetUp() override { InitializeEngine(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(GradientFiles, WhatTheWriterWritesReadsBackAsTheSameGradient)
{
    for (const auto& e : Samples()) {
        const QByteArray bytes = GradientFileBytes(*e);
        // The root element has an empty name, which standard XML does not allow. The form is
        // therefore pinned as bytes: no XML declaration, the class name first, and the closing tag
        // without a name at the very end.
        EXPECT_TRUE(bytes.startsWith("<><ClassName>TdtpGradientEffect</ClassName>"))
            << bytes.left(80).toStdString();
        EXPECT_FALSE(bytes.contains("<?xml"));
        EXPECT_TRUE(bytes.endsWith("</>"));
        TdtpGradientEffect back;
        // The channel and the source are the effect's own, not the file's.
        back.SetReplace(rtReplaceBlue);
        back.SetSource(-1);
        ApplyGradientValues(ReadGradientBytes(bytes), back);
        EXPECT_EQ(back.Replace(), rtReplaceBlue);
        EXPECT_EQ(back.Source(), -1);
        // The file does not carry these two values, so they are made equal by hand. A difference
        // left in the XML then comes from a value that the file should have brought back.
        back.SetReplace(e->Replace());
        back.SetSource(e->Source());
        EXPECT_EQ(EffectXml(back), EffectXml(*e)) << bytes.left(300).toStdString();
        back.BuildPalette();
        // This effect is filled from the same bytes, not copied from e, so the palettes compare
        // two readings of one file. The match with e itself rests on the XML comparison above.
        TdtpGradientEffect original;
        ApplyGradientValues(ReadGradientBytes(bytes), original);
        original.BuildPalette();
        EXPECT_EQ(back.Palette(), original.Palette());
    }
}

TEST_F(GradientFiles, RootNamesAndValueForms)
{
    // "Gradient" reads as it stands; another root is wrapped, so its values are not found.
    const TGradientFileValues named =
        ReadGradientBytes("<Gradient><Color1>$FF112233</Color1><Direction>Vertical</Direction>"
                          "<PaletteMethod>1</PaletteMethod><Preset>Fire</Preset></Gradient>");
    EXPECT_EQ(named.Color1, 0xFF112233u);
    // Directions and presets stand in the file as names and in the values as numbers: Vertical
    // reads as 1 and Fire as 8. Renumbering either would change what existing files mean.
    EXPECT_EQ(named.Direction, 1);
    EXPECT_EQ(named.PaletteMethod, pmPreset);
    EXPECT_EQ(named.Preset, 8);
    const TGradientFileValues other =
        ReadGradientBytes("<?xml version=\"1.0\"?><Other><Color1>$FF112233</Color1></Other>");
    // A colour that is not found reads as 0, while a direction that is not found stays unset,
    // which is how applying the values can leave the effect's direction alone.
    EXPECT_EQ(other.Color1, 0u);
    EXPECT_EQ(other.Direction, std::nullopt);
    // Decimal colours (also negative), unknown names, a method out of range, a preset read
    // only with its method.
    const TGradientFileValues forms = ReadGradientBytes(
        "<><Color1>-16711936</Color1><Color2>16777215</Color2><Direction>Sideways</Direction>"
        "<FillMethod>Col2-Col1-Col2</FillMethod><PaletteMethod>9</PaletteMethod>"
        "<Preset>Fire</Preset></>");
    // A negative decimal is the 32-bit colour read as signed: 4294967296 - 16711936 = 4278255360,
    // which is FF00FF00. The positive 16777215 below keeps its alpha of 0; no opaque alpha is
    // filled in.
    EXPECT_EQ(forms.Color1, 0xFF00FF00u);
    EXPECT_EQ(forms.Color2, 0x00FFFFFFu);
    EXPECT_EQ(forms.Direction, std::nullopt);
    EXPECT_EQ(forms.FillMethod, 3);
    // Method 9 falls back to two colours instead of failing the file. The preset is then left out
    // although Fire is a known name.
    EXPECT_EQ(forms.PaletteMethod, pmTwoColors);
    EXPECT_EQ(forms.Preset, std::nullopt);
    // An unknown name leaves the effect's value as it was.
    TdtpGradientEffect e;
    e.SetDirection(5);
    ApplyGradientValues(forms, e);
    EXPECT_EQ(e.Direction(), 5);
    // The fill method did change, which shows that the values were applied and that the direction
    // was skipped on its own.
    EXPECT_EQ(e.FillMethod(), 3);
}

TEST_F(GradientFiles, DamagedAndHostileFilesReadSafelyOrFailClearly)
{
    QByteArray many = "<><PaletteMethod>2</PaletteMethod><ColorStops>";
    for (int i = 0; i < 20000; ++i)
        many += "<Stop Color=\"-1\" Position=\"0.5\"/>";
    many += "</ColorStops></>";
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        // True when reading has to throw, false when it has to return values.
        bool Fails;
    };
    // Keep the order of the rows: cases[6], the stops out of range, is read again after the loop
    // for its exact values.
    const TCase cases[] = {
        {"empty", "", true},
        {"garbage", "\x01\x02\xff\xfe not xml at all", true},
        {"no root", "<!-- nothing -->", true},
        {"truncated", "<><ClassName>TdtpGradientEffect</ClassName><Color1>$FF", true},
        {"unclosed stops", "<><PaletteMethod>2</PaletteMethod><ColorStops><Stop Color=", true},
        {"too large", QByteArray(MaxGradientFileBytes + 1, ' '), true},
        {"stops out of range",
         "<><PaletteMethod>2</PaletteMethod><ColorStops><Stop Color=\"1\" Position=\"7\"/>"
         "<Stop Color=\"2\" Position=\"-3\"/><Stop Color=\"3\" Position=\"nan\"/>"
         "<Stop Color=\"4\" Position=\"1e999\"/><Stop Color=\"5\"/></ColorStops>"
         "<AlphaStops><Stop Color=\"x\" Position=\"y\"/></AlphaStops></>",
         false},
        {"huge count", many, false},
        {"deep nesting", QByteArray(5000, '<'), true},
    };
    for (const TCase& c : cases) {
        // Each case must end in values or in one of the two error types caught below. Another
        // exception would leave the loop and fail the test, with the remaining cases not run.
        try {
            const TGradientFileValues v = ReadGradientBytes(c.Bytes);
            EXPECT_FALSE(c.Fails) << c.Name;
            EXPECT_LE(v.Stops.size(), size_t(TdtpColorStopList::MaxStops)) << c.Name;
            for (const auto* list : {&v.Stops, &v.StopsAlpha})
                for (const TGradientStop& s : *list) {
                    EXPECT_GE(s.Position, 0.0) << c.Name;
                    EXPECT_LE(s.Position, 1.0) << c.Name;
                }
            // Accepted values must also survive use, so they are applied and a palette is built
            // from them, even from the odd or overlong stop lists.
            TdtpGradientEffect e;
            ApplyGradientValues(v, e);
            e.BuildPalette();
        } catch (const EGradientFileError& x) {
            EXPECT_TRUE(c.Fails) << c.Name << ": " << x.what();
            EXPECT_FALSE(x.Message().isEmpty());
        } catch (const EXmlError& x) {
            EXPECT_TRUE(c.Fails) << c.Name << ": " << x.what();
        }
    }
    const TGradientFileValues odd = ReadGradientBytes(cases[6].Bytes);
    // A bad position does not drop its stop, and neither does a missing one, so all five are
    // there. Positions move to the nearer end, 7 to 1 and -3 to 0, and nan becomes 0. The last two
    // stops are held just to the range 0 to 1, by the loop above.
    ASSERT_EQ(odd.Stops.size(), 5u);
    EXPECT_EQ(odd.Stops[0].Position, 1.0);
    EXPECT_EQ(odd.Stops[1].Position, 0.0);
    EXPECT_EQ(odd.Stops[2].Position, 0.0);
    EXPECT_EQ(odd.Stops[0].Color, 1u);
    // Too many stops are no error: the list is cut at MaxStops and the rest of the 20000 are
    // dropped.
    EXPECT_EQ(ReadGradientBytes(many).Stops.size(), size_t(TdtpColorStopList::MaxStops));

    // Every truncation of a real file reads or fails cleanly.
    const QByteArray full = GradientFileBytes(*Samples()[2]);
    // Runs from the empty file to one byte short of the whole. The empty catch takes any standard
    // exception as a clean refusal; a failed ASSERT returns rather than throws by default, so it
    // is not swallowed there.
    for (qsizetype n = 0; n < full.size(); ++n) {
        try {
            const TGradientFileValues v = ReadGradientBytes(full.left(n));
            for (const TGradientStop& s : v.Stops)
                ASSERT_TRUE(s.Position >= 0 && s.Position <= 1) << n;
        } catch (const std::exception&) {
        }
    }
    // A missing file names itself.
    try {
        // A try block instead of EXPECT_THROW, because the text of the error is checked as well.
        // The line after the call is reached just when nothing was thrown.
        ReadGradientFile(dir.filePath(QStringLiteral("missing.pkv")));
        ADD_FAILURE() << "a missing file read";
    } catch (const EGradientFileError& x) {
        EXPECT_TRUE(x.Message().contains(QStringLiteral("missing.pkv")));
    }
}

TEST_F(GradientFiles, NamesOfFilesAndPictures)
{
    EXPECT_EQ(GradientFileOfPicture(QStringLiteral("/a/Fire.jpg")), "/a/Fire.pkv");
    // The dot in the folder b.c must stay; the suffix is replaced in the file name alone.
    EXPECT_EQ(GradientPictureOf(QStringLiteral("/a/b.c/Fire.pkv")), "/a/b.c/Fire.jpg");
    EXPECT_EQ(WithGradientSuffix(QStringLiteral("/a/Mine")), "/a/Mine.pkv");
    // The suffix is recognised in any case and kept as typed, so it is not doubled. A different
    // suffix, as in x.txt, is kept and .pkv goes after it.
    EXPECT_EQ(WithGradientSuffix(QStringLiteral("/a/Mine.PKV")), "/a/Mine.PKV");
    EXPECT_EQ(WithGradientSuffix(QStringLiteral("/a/x.txt")), "/a/x.txt.pkv");

    // The user's folder comes after the program's and replaces a picture of the same name.
    QDir root(dir.path());
    root.mkpath(QStringLiteral("program"));
    root.mkpath(QStringLiteral("user"));
    for (const char* f :
         {"program/A.jpg", "program/b.jpg", "user/a.jpg", "user/c.jpg", "user/notes.txt"})
        Write(root.filePath(QLatin1String(f)), "x");
    // Names match without regard to case, so user/a.jpg takes the place of program/A.jpg. The text
    // file is passed over, and the empty folder name adds nothing.
    const QStringList pictures =
        GradientPictures({root.filePath(QStringLiteral("program")),
                          root.filePath(QStringLiteral("user")), QString()});
    EXPECT_EQ(pictures, (QStringList{root.filePath(QStringLiteral("user/a.jpg")),
                                     root.filePath(QStringLiteral("program/b.jpg")),
                                     root.filePath(QStringLiteral("user/c.jpg"))}));
}

TEST_F(GradientFiles, SavingWritesTheFileAndItsMarkedPicture)
{
    TdtpGradientEffect e;
    e.SetColor1(0xFFFF0000u);
    e.SetColor2(0xFF0000FFu);
    // The name is given without a suffix and the returned path has it. Saving to that returned
    // path further down must therefore hit the same pair of files.
    const QString written = SaveGradientFile(e, dir.filePath(QStringLiteral("RedBlue")));
    EXPECT_EQ(written, dir.filePath(QStringLiteral("RedBlue.pkv")));
    EXPECT_EQ(Read(written), GradientFileBytes(e));
    const QString picture = dir.filePath(QStringLiteral("RedBlue.jpg"));
    EXPECT_TRUE(IsGradientPreviewFile(picture));
    TBitmap32 b;
    DecodeImage(Read(picture), b);
    ASSERT_EQ(b.Width(), 100);
    ASSERT_EQ(b.Height(), 100);
    // White page margins around a red-to-blue rectangle from 11.5 to 88.5 pixels.
    auto near = [](TColor32 c, int r, int g, int bl) {
        // JPEG is lossy, and the ramp has already moved at the columns sampled: x = 14 lies about
        // 3 of 77 pixels in, roughly 10 of 255 levels. A limit of 24 per channel leaves room for
        // both.
        return std::abs(RedComponent(c) - r) < 24 && std::abs(GreenComponent(c) - g) < 24 &&
               std::abs(BlueComponent(c) - bl) < 24;
    };
    EXPECT_TRUE(near(b.Pixel(3, 50), 255, 255, 255));
    // No direction is set on the effect, so these three samples rely on the default running from
    // left to right.
    EXPECT_TRUE(near(b.Pixel(14, 50), 255, 0, 0));
    EXPECT_TRUE(near(b.Pixel(86, 50), 0, 0, 255));
    EXPECT_TRUE(near(b.Pixel(50, 50), 128, 0, 128));

    // Our own picture is replaced by the next save.
    e.SetColor2(0xFF00FF00u);
    SaveGradientFile(e, written);
    EXPECT_EQ(Read(written), GradientFileBytes(e));
    EXPECT_TRUE(IsGradientPreviewFile(picture));
}

TEST_F(GradientFiles, APictureTheProgramDidNotMakeIsNeverReplaced)
{
    TdtpGradientEffect e;
    // A photo of the user's beside the name chosen.
    const QString photo = dir.filePath(QStringLiteral("Holiday.jpg"));
    TBitmap32 p;
    p.SetSize(8, 8, 0xFF336699u);
    // A valid JPEG without the program's mark, so the refusal has to rest on the mark and not on
    // the format.
    const QByteArray jpeg = EncodeJpeg(p);
    Write(photo, jpeg);
    EXPECT_FALSE(IsGradientPreviewFile(photo));
    try {
        SaveGradientFile(e, dir.filePath(QStringLiteral("Holiday.pkv")));
        ADD_FAILURE() << "saved over the photo";
    } catch (const EGradientFileError& x) {
        EXPECT_TRUE(x.Message().contains(photo)) << x.what();
    }
    EXPECT_EQ(Read(photo), jpeg);
    // The refusal leaves no half of the pair behind: the gradient file must not remain when its
    // picture cannot be written.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Holiday.pkv"))));
    // A folder of that name is not a picture of ours either.
    QDir(dir.path()).mkdir(QStringLiteral("Dir.jpg"));
    EXPECT_THROW(SaveGradientFile(e, dir.filePath(QStringLiteral("Dir.pkv"))), EGradientFileError);
    // The literal is split because the escape x05 would otherwise take a, b and c as further hex
    // digits. The length 9 is passed because the zero byte would end the array after four bytes.
    EXPECT_FALSE(IsGradientPreviewJpeg(QByteArray("\xFF\xD8\xFF\xFE\x00\x05"
                                                  "abc",
                                                  9)));
    // The same bitmap as the photo, now recognised, so neither size nor content decides.
    EXPECT_TRUE(IsGradientPreviewJpeg(GradientPreviewJpeg(p)));
}

TEST_F(GradientFiles, AWriteThatFailsSaysWhatFailedAndKeepsTheOldFile)
{
    TdtpGradientEffect e;
    // A folder that cannot exist: its parent is a file.
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    Write(blocker, "file");
    try {
        SaveGradientFile(e, blocker + QStringLiteral("/g.pkv"));
        ADD_FAILURE() << "wrote below a file";
    } catch (const EGradientFileError& x) {
        // The file's own failure text: the name once, and the system's reason.
        EXPECT_TRUE(x.Message().contains(QStringLiteral("cannot be created"))) << x.what();
        EXPECT_EQ(x.Message().count(QStringLiteral("g.pkv")), 1) << x.what();
        // The expected text comes from the same system call for the error code, so the check holds
        // in any language of the system.
        EXPECT_TRUE(x.Message().contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
            << x.what();
    }
    // A name of blanks alone counts as no name.
    EXPECT_THROW(SaveGradientFile(e, QStringLiteral("  ")), EGradientFileError);
    // A gradient file that is a folder stays one.
    QDir(dir.path()).mkdir(QStringLiteral("Taken.pkv"));
    EXPECT_THROW(SaveGradientFile(e, dir.filePath(QStringLiteral("Taken.pkv"))),
                 EGradientFileError);
    // The exception alone would not show that the folder was left in place, so that is checked
    // separately.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Taken.pkv"))).isDir());
}
