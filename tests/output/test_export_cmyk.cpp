// The CMYK export: the profile lists of a folder (space by the combo's name, class filter,
// garbage skipped, descriptions with "=" whole, paths as item data), Save waiting for both
// profiles, the proofing settings taken over, the JPEG and TIFF as libjpeg and libtiff read
// them, failures that keep the old file, the preview's sheet (mode 2), and the pixels against
// Little CMS's own tificc where it is installed.
#include "PreviewFixture.h"

#include "engine/model/dtpError.h"
#include "output/CmykExport.h"
#include "output/ExportCMYK.h"
#include "output/SheetPrint.h"
#include "output/frmDemo.h"
#include "platform/color/CmykConverter.h"
#include "platform/color/IccProfiles.h"
#include "platform/imageio/ImageIO.h"
#include "support/IccTestProfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace plakora;
using namespace plakora::test;

namespace {

// The profile folders for the scope (the lists are read anew for it and after it).
class TFoldersScope
{
public:
    // Each scope replaces the whole folder setting, and the destructor sets an empty list instead
    // of putting back what was there before. Scopes therefore do not nest, and a test that needs
    // two of them has to let the first end before it opens the second.
    explicit TFoldersScope(const QStringList& Folders) { SetIccProfileFolders(Folders); }
    ~TFoldersScope() { SetIccProfileFolders({}); }
};

// A 20 x 10 mm page: white with a red box on the left half and a blue box on the right.
std::unique_ptr<TdtpDocument> SmallCard()
{
    RegisterCardClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetPageCount(1);
    d->Pages(0)->SetPageWidth(20);
    d->Pages(0)->SetPageHeight(10);
    // Positions and sizes are in millimetres, and the colour keeps red in its low byte, so
    // 0x0000FF is red. The box covers x 1 to 9 mm, which at 300 dpi is about pixel 12 to 106; the
    // second covers 11 to 19 mm, about pixel 130 to 224. The ink checks sample inside these
    // ranges.
    AddRect(*d->Pages(0), 1, 1, 8, 8, 0x0000FF);
    AddRect(*d->Pages(0), 11, 1, 8, 8, 0xFF0000);
    return d;
}

// The common starting point: relative to it a test changes only what it is about. Embedding,
// quality and black point compensation are not set here and keep the struct's own defaults.
TCmykExportSettings Settings(TCmykFileType Type)
{
    TCmykExportSettings s;
    s.RgbProfile = TestRgbProfile();
    s.CmykProfile = TestCmykProfile();
    s.Intent = 1;
    s.FileType = Type;
    s.Dpi = 300;
    return s;
}

// What ReadTiff found in a file. The zeros matter: TIFFGetField leaves its target alone when a tag
// is absent, so a missing tag reads as 0 here and fails the comparison with the expected value.
struct TTiffCmyk
{
    // The field types follow what libtiff stores through the pointers for these tags: 16 bits for
    // these three, a float for the resolution, 32 bits for width and height. Another width would
    // corrupt the value or its neighbour.
    uint16_t Photometric = 0, InkSet = 0, Samples = 0;
    float Dpi = 0;
    QByteArray Icc;
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Px;
};

// Reads tags and pixels through libtiff alone, so the exporter's output is judged by an
// independent reader. Returns false when the file does not open or a row cannot be read; Out may
// then be partly filled.
bool ReadTiff(const QString& File, TTiffCmyk& Out)
{
    TIFF* t = TIFFOpen(QFile::encodeName(File).constData(), "r");
    if (!t) return false;
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &Out.Photometric);
    TIFFGetField(t, TIFFTAG_INKSET, &Out.InkSet);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &Out.Samples);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &Out.Dpi);
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &Out.Width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &Out.Height);
    uint32_t n = 0;
    void* icc = nullptr;
    // The profile bytes belong to the TIFF handle and go away with TIFFClose, so they are copied
    // into the QByteArray while the file is still open.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &n, &icc))
        Out.Icc = QByteArray(static_cast<const char*>(icc), int(n));
    // The rows go into Px one after another with no gap. For 8-bit CMYK a row is width times 4
    // bytes: 236 pixels give 944 bytes, and 118 rows give 111392.
    const tmsize_t line = TIFFScanlineSize(t);
    Out.Px.resize(size_t(line) * Out.Height);
    bool ok = true;
    // The first bad row ends the loop without returning, so the handle is still closed below.
    for (uint32_t y = 0; y < Out.Height && ok; ++y)
        ok = TIFFReadScanline(t, &Out.Px[size_t(line) * y], y, 0) == 1;
    TIFFClose(t);
    return ok;
}

// Writes Image as a plain 8-bit RGB TIFF (the peer's input).
bool WriteRgbTiff(const QString& File, const QImage& Image)
{
    TIFF* t = TIFFOpen(QFile::encodeName(File).constData(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(Image.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(Image.height()));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // RGB888 gives three bytes a pixel in the order the TIFF expects. QImage may pad its rows to a
    // multiple of four bytes, which is why each row is fetched with constScanLine; libtiff takes
    // only the bytes of one scanline from it. The const_cast is there because TIFFWriteScanline
    // wants a non-const pointer.
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    bool ok = true;
    for (int y = 0; y < rgb.height() && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<uchar*>(rgb.constScanLine(y)), uint32_t(y), 0) == 1;
    TIFFClose(t);
    return ok;
}

// Missing profiles count as a failure, not as a skip, unlike a missing tificc in the peer test.
// The function returns void because the ASSERT macros can only be used in such functions.
void RequireProfiles()
{
    ASSERT_FALSE(TestRgbProfile().isEmpty()) << "no sRGB profile installed";
    ASSERT_FALSE(TestCmykProfile().isEmpty()) << "ghostscript's default_cmyk.icc is missing";
}

} // namespace

// Four files lie in the folder: two RGB profiles, one CMYK profile and one that is no profile at
// all. The expected counts of 2 and 1 show that each combo takes its own space and that the broken
// file reaches neither.
TEST(CmykProfileLists, EachComboGetsItsSpaceWithTheDescriptionShownAndThePathKept)
{
    RequireProfiles();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(TestRgbProfile(), dir.filePath("sRGB.icc")));
    ASSERT_TRUE(QFile::copy(TestCmykProfile(), dir.filePath("default_cmyk.icc")));
    ASSERT_TRUE(WriteSrgbProfile(dir.filePath("a-office.icc"), "Office=sRGB"));
    ASSERT_TRUE(WriteBytes(dir.filePath("broken.icc"), QByteArray(1000, '\x01')));
    TFoldersScope folders({dir.path()});
    struct Case
    {
        const char* Name;
        int Items;
    };
    // The last name matches neither space, so its list must come out empty even though it is
    // handed the CMYK classes: the object name decides the space, and the classes only filter
    // within it.
    for (const Case& c : {Case{"srgbprofil", 2}, Case{"srgbprofilnew", 2}, Case{"scmykprofil", 1},
                          Case{"scmykprofilnew", 1}, Case{"other", 0}}) {
        SCOPED_TRACE(c.Name);
        QComboBox combo;
        combo.setObjectName(c.Name);
        // An entry from an earlier fill, which FillCombo has to remove. If it stayed, every count
        // below would be one too high.
        combo.addItem("stale");
        const bool rgb = QByteArray(c.Name).startsWith("srgb");
        TExportCMYK::FillCombo(combo, rgb ? IccRgbListClasses : IccCmykListClasses);
        ASSERT_EQ(combo.count(), c.Items);
        if (c.Items == 0) {
            // With no items there is no selection to test further, and an empty list must give an
            // empty path.
            EXPECT_TRUE(TExportCMYK::SelectedFile(combo).isEmpty());
            continue;
        }
        if (rgb) {
            // The description contains an equals sign on purpose: text split at that sign would
            // show only a part of it.
            EXPECT_EQ(combo.itemText(0), "Office=sRGB") << "shown whole";
            combo.setCurrentIndex(0);
            EXPECT_EQ(TExportCMYK::SelectedFile(combo), dir.filePath("a-office.icc"));
        } else {
            combo.setCurrentIndex(0);
            EXPECT_EQ(TExportCMYK::SelectedFile(combo), dir.filePath("default_cmyk.icc"));
        }
        // A fresh list starts on its sRGB profile, else on its first.
        TExportCMYK::SelectFirstProfile(combo);
        EXPECT_EQ(TExportCMYK::SelectedFile(combo),
                  rgb ? dir.filePath("sRGB.icc") : dir.filePath("default_cmyk.icc"));
        // Index -1 is Qt's "nothing selected", which must give an empty path and not the path of
        // the item chosen before.
        combo.setCurrentIndex(-1);
        EXPECT_TRUE(TExportCMYK::SelectedFile(combo).isEmpty());
        // Asking for a file that is not in the list reports false, so a caller can tell that its
        // wish was not met.
        EXPECT_FALSE(TExportCMYK::SelectFile(combo, dir.filePath("broken.icc")));
    }
}

// Walks one dialog through its states in order: no CMYK profile, both profiles present, one
// deselected, and finally a click without a page. FormShow is called directly, so no window is
// needed.
TEST(CmykExportDialog, SaveWaitsForBothProfilesAndTakesTheProofingSettings)
{
    RequireProfiles();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(TestRgbProfile(), dir.filePath("sRGB.icc")));
    {
        // Only an RGB profile installed: nothing to export to.
        TFoldersScope folders({dir.path()});
        TExportCMYK form;
        form.FormShow();
        EXPECT_EQ(form.srgbprofil->count(), 1);
        EXPECT_EQ(form.scmykprofil->count(), 0);
        EXPECT_FALSE(form.sButton1->isEnabled());
    }
    // The earlier scope and form are gone by now. The folder gains a CMYK and a second RGB
    // profile, and the new scope makes the lists pick them up.
    ASSERT_TRUE(QFile::copy(TestCmykProfile(), dir.filePath("press.icc")));
    ASSERT_TRUE(WriteSrgbProfile(dir.filePath("second.icc"), "Second RGB"));
    TFoldersScope folders({dir.path()});
    TExportCMYK form;
    // Has to be set before FormShow, which takes the choice over into the combos, the intent and
    // the check box. Intent 2 and the ticked compensation are checked below to prove that they
    // came from here.
    form.ProofingChoice = [&]() -> std::optional<TCmykProofChoice> {
        TCmykProofChoice c;
        c.RgbProfile = dir.filePath("sRGB.icc");
        c.CmykProfile = dir.filePath("press.icc");
        c.Intent = 2;
        c.BlackPointCompensation = true;
        return c;
    };
    form.FormShow();
    EXPECT_TRUE(form.sButton1->isEnabled());
    EXPECT_EQ(TExportCMYK::SelectedFile(*form.srgbprofil), dir.filePath("sRGB.icc"));
    EXPECT_EQ(form.sintent->currentIndex(), 2);
    EXPECT_TRUE(form.sblackpoint->isChecked());
    EXPECT_FALSE(form.progsave->isVisible());
    // Zero is the lower edge of the slider. It must show as "0%" and reach the settings as 0, not
    // be mistaken for a value that was never set.
    form.sTrackBar1->setValue(0);
    EXPECT_EQ(form.squal->text(), "0%");
    form.sRadioGroup1Tiff->setChecked(true);
    EXPECT_EQ(form.sButton1->text(), "Save as TIFF (CMYK)");
    form.sComboBox1->setCurrentIndex(1);
    const TCmykExportSettings s = form.Settings();
    EXPECT_EQ(s.FileType, cfTiff);
    EXPECT_EQ(s.Dpi, 600);
    EXPECT_EQ(s.Quality, 0);
    EXPECT_EQ(s.Intent, 2);
    // Save depends on the current selection, not just on filled lists: clearing one combo is
    // enough to disable it again.
    form.scmykprofil->setCurrentIndex(-1);
    EXPECT_FALSE(form.sButton1->isEnabled());
    // Without a page there is nothing to save; the click says so and asks for no file.
    form.scmykprofil->setCurrentIndex(0);
    QStringList errors;
    int asked = 0;
    form.ReportError = [&](const QString& M) { errors << M; };
    form.ChooseFile = [&](const QString&, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    // Both profiles are selected again, so the missing page is the only thing left to complain
    // about. SetSource was never called on this form.
    form.sButton1Click();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(errors.size(), 1);
}

TEST(CmykExportDialog, TheQualityIsOfferedForJpegOnly)
{
    RequireProfiles();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(TestRgbProfile(), dir.filePath("sRGB.icc")));
    ASSERT_TRUE(QFile::copy(TestCmykProfile(), dir.filePath("press.icc")));
    TFoldersScope folders({dir.path()});
    auto card = SmallCard();
    TExportCMYK form;
    form.SetSource(1, card->Pages(0));
    QString filter;
    // Records the filter the dialog offers and hands back no file name, so the test can click Save
    // for each type without producing a file.
    form.ChooseFile = [&](const QString&, const QString& Filter, const QString&) {
        filter = Filter;
        return QString();
    };
    // Driven as shown: the user's clicks on the type.
    form.show();
    ASSERT_TRUE(form.isVisible());
    // Both the slider and its label have to follow the type, so one that stays enabled alone
    // counts as not offered.
    const auto offered = [&] { return form.sTrackBar1->isEnabled() && form.squal->isEnabled(); };
    EXPECT_TRUE(form.sRadioGroup1Jpeg->isChecked());
    EXPECT_TRUE(offered());
    form.sRadioGroup1Tiff->click();
    EXPECT_TRUE(form.sRadioGroup1Tiff->isChecked());
    EXPECT_FALSE(offered()) << "a TIFF has no quality";
    form.sButton1->click();
    EXPECT_EQ(filter, "TIFF Image File (*.tif)");
    form.sRadioGroup1Jpeg->click();
    EXPECT_TRUE(offered());
    form.sButton1->click();
    EXPECT_EQ(filter, "JPEG Image File (*.jpg)");
    // Shown again with TIFF kept, it still offers no quality.
    form.sRadioGroup1Tiff->click();
    // Closing and showing the same object keeps the radio buttons, so the enabled state must be
    // derived from the type again and not be reset to that of JPEG.
    form.close();
    form.show();
    EXPECT_TRUE(form.sRadioGroup1Tiff->isChecked());
    EXPECT_FALSE(offered());
    form.close();
}

// Exports one page as a TIFF, as a JPEG and as a TIFF without the profile, and reads each back
// with the format's own library. The settings object is reused throughout, so each step starts
// from what the previous one left in it.
TEST(CmykExportFiles, JpegAndTiffAreCmykWithTheProfileWhenAsked)
{
    RequireProfiles();
    auto d = SmallCard();
    TdtpPage& page = *d->Pages(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray press = ReadBytes(TestCmykProfile());

    TCmykExportSettings s = Settings(cfTiff);
    s.EmbedProfile = true;
    std::vector<std::pair<int32_t, int32_t>> progress;
    ExportPageCmyk(page, s, dir.filePath("card.tif"),
                   [&](int32_t Done, int32_t Total) { progress.emplace_back(Done, Total); });
    ASSERT_FALSE(progress.empty());
    // Progress must end on its total. Here that equals the height in rows: 10 mm at 300 dpi is
    // 118.1, rounded to 118.
    EXPECT_EQ(progress.back(), std::make_pair(118, 118));
    TTiffCmyk t;
    ASSERT_TRUE(ReadTiff(dir.filePath("card.tif"), t));
    EXPECT_EQ(t.Photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(t.InkSet, INKSET_CMYK);
    EXPECT_EQ(t.Samples, 4);
    EXPECT_EQ(t.Width, 236u);
    EXPECT_EQ(t.Height, 118u);
    EXPECT_FLOAT_EQ(t.Dpi, 300);
    EXPECT_EQ(t.Icc, press);
    // Indexes the interleaved samples, with channels 0 to 3 being C, M, Y and K and 255 meaning
    // full ink. For example ink(50, 59, 1) reads byte (59 * 236 + 50) * 4 + 1 = 55897, the magenta
    // in the middle of the red box.
    const auto ink = [&](int X, int Y, int Ch) { return t.Px[(size_t(Y) * t.Width + X) * 4 + Ch]; };
    // Red is magenta and yellow; blue is cyan and magenta; the paper takes no ink.
    EXPECT_GT(ink(50, 59, 1), 180);
    EXPECT_GT(ink(50, 59, 2), 180);
    EXPECT_LT(ink(50, 59, 0), 40);
    EXPECT_GT(ink(177, 59, 0), 180);
    EXPECT_LT(ink(177, 59, 2), 60);
    // The corner pixel lies outside both boxes, which begin 1 mm from the edge, so it shows bare
    // paper. The sum of all four inks is tested, so a faint tint spread over several channels
    // fails as well.
    EXPECT_LT(ink(0, 0, 0) + ink(0, 0, 1) + ink(0, 0, 2) + ink(0, 0, 3), 12);

    s.FileType = cfJpeg;
    s.Quality = 90;
    ExportPageCmyk(page, s, dir.filePath("card.jpg"));
    const QByteArray jpeg = ReadBytes(dir.filePath("card.jpg"));
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    // libjpeg reads straight from this memory and does not copy it, so the byte array must live
    // until the decompressor is destroyed.
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    // Has to come before jpeg_read_header, since libjpeg discards APP2 markers unless told to keep
    // them. The ICC profile travels in these markers, and 0xFFFF keeps each one at full length.
    jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF);
    ASSERT_EQ(jpeg_read_header(&c, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(c.num_components, 4);
    EXPECT_EQ(c.jpeg_color_space, JCS_CMYK);
    // Checked besides the colour space because libjpeg also assumes CMYK for four components when
    // the Adobe marker is absent; the line above would pass without it.
    EXPECT_TRUE(c.saw_Adobe_marker);
    EXPECT_EQ(c.image_width, 236u);
    JOCTET* icc = nullptr;
    unsigned iccLen = 0;
    ASSERT_TRUE(jpeg_read_icc_profile(&c, &icc, &iccLen));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(icc), int(iccLen)), press);
    // The profile was assembled in a malloc buffer that belongs to the caller, and
    // jpeg_destroy_decompress does not release it.
    free(icc);
    jpeg_destroy_decompress(&c);

    // Without "Include Profile" the file carries none.
    s.EmbedProfile = false;
    ExportPageCmyk(page, s, dir.filePath("bare.tif"));
    TTiffCmyk bare;
    s.FileType = cfTiff;
    ExportPageCmyk(page, s, dir.filePath("bare.tif"));
    ASSERT_TRUE(ReadTiff(dir.filePath("bare.tif"), bare));
    EXPECT_TRUE(bare.Icc.isEmpty());
    EXPECT_EQ(bare.Px, t.Px) << "the same inks, with or without the profile";
}

TEST(CmykExportFiles, AFailedExportKeepsTheOldFileAndSaysWhy)
{
    RequireProfiles();
    auto d = SmallCard();
    TdtpPage& page = *d->Pages(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("card.tif");
    ASSERT_TRUE(WriteBytes(out, "the old file"));
    const QString garbage = dir.filePath("garbage.icc");
    ASSERT_TRUE(WriteBytes(garbage, QByteArray(600, 'g')));
    struct Case
    {
        const char* Name;
        TCmykExportSettings S;
        QString File;
        const char* Says;
    };
    // Each variant starts from valid settings and breaks one thing, so the message can be traced
    // to a single cause. The swapped one is a readable profile of the wrong space, in contrast to
    // the garbage one.
    TCmykExportSettings noCmyk = Settings(cfTiff), bad = Settings(cfTiff),
                        swapped = Settings(cfTiff), huge = Settings(cfJpeg), dpi = Settings(cfJpeg);
    noCmyk.CmykProfile.clear();
    bad.CmykProfile = garbage;
    swapped.CmykProfile = TestRgbProfile();
    dpi.Dpi = 1200;
    const Case cases[] = {
        {"no CMYK profile", noCmyk, out, "CMYK profile"},
        {"a garbage profile", bad, out, "not a colour profile"},
        {"an RGB press", swapped, out, "not a CMYK profile"},
        {"an unknown resolution", dpi, out, "1200 dpi"},
        {"a folder that does not exist", Settings(cfTiff), dir.filePath("no/such/card.tif"),
         "cannot be created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ExportPageCmyk(page, c.S, c.File);
            // Reached only when the export did not throw. The failure is recorded without leaving
            // the loop, so the old file is still checked and the other cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EDtpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
            // The file is named once at most, however the failure is worded.
            EXPECT_LE(QString::fromUtf8(e.what()).count(QFileInfo(c.File).fileName()), 1)
                << e.what();
        }
        // Checked after every case. Four of them write to this very path, so a target opened or
        // truncated before the settings are checked would show up here.
        EXPECT_EQ(ReadBytes(out), "the old file");
    }
    // A page too large is refused before anything is rendered or allocated.
    page.SetPageWidth(3000);
    // At 300 dpi 3000 mm are 35433 pixels, so the square page has about 1.26 thousand million
    // pixels, or 5 GB at four bytes each. This comes last because it changes the page the other
    // cases share.
    page.SetPageHeight(3000);
    EXPECT_TRUE(CheckCmykExport(page, huge).contains("too large"));
    EXPECT_THROW(ExportPageCmyk(page, huge, dir.filePath("huge.jpg")), EDtpError);
    EXPECT_FALSE(QFile::exists(dir.filePath("huge.jpg")));
    // The two are card.tif and garbage.icc. A temporary file left by a failed export would make it
    // three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no leftovers beside the files";
}

// Runs the route from the preview's button through the ExportCmyk hook into the dialog and out to
// a file, with the file chooser replaced by a fixed answer.
TEST(CmykExportDialog, SavesThePreviewSheetAndLeavesItsResolution)
{
    RequireProfiles();
    auto card = QuarterCard(90, 50);
    TPreviewLayoutRecord one;
    one.Name = QStringLiteral("One");
    one.Paper = QStringLiteral("A5");
    one.NumAcross = one.NumDown = 1;
    TListLayoutSource source({one});
    TPreviewContext ctx;
    ctx.MainDocument = card.get();
    ctx.Layouts = &source;
    TExportCMYK cmyk;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList errors;
    cmyk.ReportError = [&](const QString& M) { errors << M; };
    cmyk.ChooseFile = [&](const QString&, const QString& Filter, const QString& Suffix) {
        EXPECT_EQ(Filter, "JPEG Image File (*.jpg)");
        EXPECT_EQ(Suffix, "jpg");
        return dir.filePath("sheet.jpg");
    };
    int calls = 0;
    // The hook gets the composed sheet from the preview and works the dialog without showing it.
    // It must be set before the context is moved into the preview, and what it captures is
    // declared earlier so that it outlives the preview.
    ctx.ExportCmyk = [&](TdtpPage& Sheet) {
        ++calls;
        cmyk.SetSource(2, &Sheet);
        cmyk.FormShow();
        // Selected after FormShow, which fills the lists. No folder scope is set in this test, so
        // the selection does not rely on which profile the dialog would start with.
        TExportCMYK::SelectFile(*cmyk.srgbprofil, TestRgbProfile());
        TExportCMYK::SelectFile(*cmyk.scmykprofil, TestCmykProfile());
        EXPECT_EQ(cmyk.ExportSource(), 2);
        cmyk.sButton1Click();
    };
    TfrmDemo preview(std::move(ctx));
    preview.Prepare();
    ASSERT_TRUE(preview.sBitBtn7->isEnabled());
    preview.Preview().SetRenderDPI(300);
    preview.sBitBtn7->click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(cmyk.LastFile(), dir.filePath("sheet.jpg"));
    const TImageInfo info = ReadImageInfo(ReadBytes(dir.filePath("sheet.jpg")));
    // The sheet is A5, so 148 x 210 mm at 300 dpi gives 1748 x 2480 pixels: the size of the whole
    // paper, not of the 90 x 50 mm card.
    EXPECT_EQ(QSize(info.Width, info.Height), SheetExportPixels(148, 210, 300));
    EXPECT_NEAR(preview.Preview().RenderDPI(), 300, 0.01) << "the preview keeps its resolution";
    EXPECT_FALSE(cmyk.progsave->isVisible());
    preview.Finish();
}

TEST(CmykExportPeer, TheInksAgreeWithTificcWithinOneLevel)
{
    RequireProfiles();
    const QString tificc = QStandardPaths::findExecutable(QStringLiteral("tificc"));
    if (tificc.isEmpty()) GTEST_SKIP() << "tificc (liblcms2-utils) is not installed";
    auto d = QuarterCard(30, 20);
    TdtpPage& page = *d->Pages(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every intent is run with and without black point compensation, four passes in all. Each pass
    // writes the same file names again.
    for (int32_t intent : {0, 1}) {
        for (bool bpc : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "intent " << intent << ", bpc " << bpc);
            TCmykExportSettings s = Settings(cfTiff);
            s.Intent = intent;
            s.BlackPointCompensation = bpc;
            ExportPageCmyk(page, s, dir.filePath("ours.tif"));
            // The peer gets the page as rendered RGB at 300 dpi, the resolution in Settings, so
            // both sides start from the same number of pixels and the comparison is about the
            // colour conversion.
            ASSERT_TRUE(WriteRgbTiff(dir.filePath("rgb.tif"), page.RenderToImage(300)));
            QStringList args{QStringLiteral("-t%1").arg(intent), "-i" + s.RgbProfile,
                             "-o" + s.CmykProfile};
            if (bpc) args << "-b";
            args << dir.filePath("rgb.tif") << dir.filePath("peer.tif");
            QProcess p;
            p.start(tificc, args);
            // Also false when the program could not be started, so the exit code below is only
            // read from a process that ran to its end.
            ASSERT_TRUE(p.waitForFinished(60000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
            TTiffCmyk ours, peer;
            ASSERT_TRUE(ReadTiff(dir.filePath("ours.tif"), ours));
            ASSERT_TRUE(ReadTiff(dir.filePath("peer.tif"), peer));
            ASSERT_EQ(peer.Samples, 4);
            ASSERT_EQ(ours.Px.size(), peer.Px.size());
            int worst = 0;
            for (size_t i = 0; i < ours.Px.size(); ++i)
                worst = std::max(worst, std::abs(int(ours.Px[i]) - int(peer.Px[i])));
            // The largest difference over all samples counts, not the average: 130 against 131
            // passes, while a single 130 against 132 anywhere fails.
            EXPECT_LE(worst, 1);
        }
    }
}

// Exports the same sheet as a PNG and as a CMYK TIFF, converts the PNG's pixels here and compares
// them with the TIFF. A CMYK export that rendered edges or placed cards differently from the image
// export would fail.
TEST(CmykExportFiles, TheSheetsInksAreItsImageExportConverted)
{
    RequireProfiles();
    // A card with edges inside pixels: a turned box through its cache, an ellipse with an
    // outline, on the quarters.
    auto card = QuarterCard(90, 50);
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(10.13f, 7.37f, 30.3f, 20.7f);
    box->SetFillColor(TColor(0x802010));
    box->SetDocAngle(17);
    card->Pages(0)->ShapeAdd(std::move(box));
    auto ellipse = std::make_unique<TdtpEllipseShape>();
    ellipse->SetDocBounds(45.31f, 9.77f, 33.3f, 27.1f);
    ellipse->SetFillColor(TColor(0x10C040));
    ellipse->SetOutlineWidth(0.7f);
    card->Pages(0)->ShapeAdd(std::move(ellipse));
    TPreviewLayoutRecord one;
    one.Name = QStringLiteral("Two");
    one.Paper = QStringLiteral("A5");
    one.NumAcross = 1;
    one.NumDown = 2;
    TListLayoutSource source({one});
    TPreviewContext ctx;
    ctx.MainDocument = card.get();
    ctx.Layouts = &source;
    TfrmDemo preview(std::move(ctx));
    preview.Prepare();
    TdtpPage& sheet = *preview.Preview().CurrentPage();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int32_t dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        const QString png = dir.filePath("sheet.png"), tif = dir.filePath("sheet.tif");
        // PNG is lossless, so the reference pixels are exactly those the image export produced.
        ExportSheet(sheet, png, dpi);
        TCmykExportSettings s = Settings(cfTiff);
        s.Dpi = dpi;
        ExportPageCmyk(sheet, s, tif);
        // Brings the image to 32 bits a pixel, which the cast to TColor32 below relies on.
        const QImage rgb = QImage(png).convertToFormat(QImage::Format_RGB32);
        TTiffCmyk cmyk;
        ASSERT_TRUE(ReadTiff(tif, cmyk));
        ASSERT_EQ(QSize(int(cmyk.Width), int(cmyk.Height)), rgb.size());
        const TCmykConverter convert(s.RgbProfile, s.CmykProfile, s.Intent, false);
        // Holds one converted row and is overwritten for each y. Its size is also the TIFF's row
        // length: at 300 dpi a row is 1748 * 4 = 6992 bytes, so row 2 starts at 13984.
        std::vector<uint8_t> want(size_t(cmyk.Width) * 4);
        int worst = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            convert.Convert(reinterpret_cast<const TColor32*>(rgb.constScanLine(y)), want.data(),
                            int32_t(cmyk.Width));
            for (size_t i = 0; i < want.size(); ++i)
                worst = std::max(
                    worst, std::abs(int(cmyk.Px[want.size() * size_t(y) + i]) - int(want[i])));
        }
        // One level more than against tificc is allowed, since here the sheet is handed to two
        // separate exports and not only converted twice.
        EXPECT_LE(worst, 2);
    }
    preview.Finish();
}
