// What the user is told about the files beside a card, in every shipped language: the CMYK
// export's refusals (through the window's own dialog where the dialog says them), the colour
// profiles that cannot be read or used, style, gradient and palette files that are refused, and
// the type names the file dialogs are handed. The system's and the colour library's own
// details stay as they are inside the language's sentence; nothing else is left in English.
#include "../MainWindowTestFolders.h"
#include "LanguageTextChecks.h"
#include "LanguageWindowTest.h"

#include "app/FileDialogs.h"
#include "app/FrameClasses.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "output/CmykExport.h"
#include "output/ExportCMYK.h"
#include "panels/colour/PaletteFile.h"
#include "panels/effects/StyleFiles.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/gradients/GradientFile.h"
#include "platform/color/CmykConverter.h"
#include "platform/color/IccProfiles.h"
#include "platform/core/NamedText.h"
#include "platform/lang/LangFile.h"
#include "platform/xml/XmlDocument.h"
#include "support/DeflateBytes.h"
#include "support/IccTestProfiles.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <lcms2.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace plakora;
using plakora::test::Deflate;
using namespace plakora::test;

namespace {

// Bytes that are no colour profile, a compressed stream or XML.
QByteArray Noise(qsizetype Size)
{
    // The byte at i is (i * 7919 + 13) % 251, so the run starts 13, 151, 38 and repeats every 251
    // bytes. The bytes are the same on every run, which keeps the refusals they cause repeatable.
    // A zlib stream needs 8 in the low four bits of its first byte; 13 has 13 there.
    QByteArray noise(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    return noise;
}

// What Little CMS itself says of bytes that are no profile: the detail the program keeps.
QString ColourLibraryReason(const QByteArray& Bytes)
{
    QString reason;
    // The address of the local string travels as the context's user data. The handler must be a
    // plain function pointer, so its lambda can capture nothing and fetches the string back from
    // the context.
    cmsContext ctx = cmsCreateContext(nullptr, &reason);
    cmsSetLogErrorHandlerTHR(ctx, [](cmsContext C, cmsUInt32Number, const char* Text) {
        auto* r = static_cast<QString*>(cmsGetContextUserData(C));
        // Only the first message is kept; one failed opening may log several, and a later one must
        // not replace the first.
        if (r->isEmpty()) *r = QString::fromUtf8(Text);
    });
    cmsHPROFILE h = cmsOpenProfileFromMemTHR(ctx, Bytes.constData(), cmsUInt32Number(Bytes.size()));
    if (h) cmsCloseProfile(h);
    // The context holds a pointer to the local string, so it is deleted before the string is
    // returned.
    cmsDeleteContext(ctx);
    return reason;
}

// Why a file cannot be opened, as the system says it.
QString OpenFailure(const QString& Path)
{
    QFile f(Path);
    // The file has to fail to open here as well, since errorString() is read straight after the
    // attempt. Asking the system at run time keeps the expected words right on a machine of any
    // language.
    EXPECT_FALSE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.errorString();
}

// The reason a call raised, as the program shows it.
QString Refusal(const std::function<void()>& Call)
{
    // The program's own exception types are caught ahead of std::exception because their Message()
    // is already a QString, while what() gives bytes that are read as UTF-8.
    try {
        Call();
    } catch (const EDtpError& e) {
        return e.Message();
    } catch (const EGradientFileError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // A call that raises nothing fails the test, and the empty text returned then also stops
    // CheckInEveryLanguage at its check for an empty message.
    ADD_FAILURE() << "nothing was refused";
    return {};
}

// Chooses a listed profile of that path, adding it to the list first: files the list would
// never offer (a damaged one, an RGB profile as the press) reach the export as they would from
// a stored choice.
void Pick(QComboBox& Combo, const QString& Path)
{
    // The item's data is the full path and its caption only the file name. Looking the path up
    // first keeps a profile picked again in the next language from being listed twice.
    if (Combo.findData(Path) < 0) Combo.addItem(QFileInfo(Path).fileName(), Path);
    ASSERT_TRUE(TExportCMYK::SelectFile(Combo, Path));
}

// One row of the tables given to CheckInEveryLanguage. Message and Detail are functions, not
// strings, because they are called anew after each change of language; whatever they capture must
// outlive the whole check.
struct TRefusal
{
    // Also the key under which the English message is kept for comparison, so it must be unique
    // within one table: a second row of the same name would overwrite the first one's English
    // text.
    const char* Name;
    // The message the user is given.
    std::function<QString()> Message;
    // The language's texts that the message is made of.
    std::vector<const char*> Texts;
    // The system's or the colour library's own words in it (empty: none).
    std::function<QString()> Detail = {};
};

class FileTexts : public TLanguageWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. A fatal failure in SetUp keeps the test body from
        // running, so without a test profile the program is not started.
        TLanguageWindowTest::SetUp();
        ASSERT_FALSE(TestRgbProfile().isEmpty());
        Start();
    }

    QString Write(const char* Name, const QByteArray& Bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(Name));
        EXPECT_TRUE(WriteBytes(path, Bytes)) << Name;
        return path;
    }

    // Runs every refusal in every language: the message holds the language's texts and the
    // details as given, and in Polski and Deutsch no English word is left.
    void CheckInEveryLanguage(const std::vector<TRefusal>& Refusals)
    {
        // Filled during the English pass and read by the others, so English has to come first in
        // ShippedLanguageNames. Otherwise the lookup would add an empty text and the comparison
        // would mean nothing.
        std::map<std::string, QString> english;
        for (const char* language : ShippedLanguageNames) {
            SCOPED_TRACE(language);
            Choose(language);
            TLangFile file;
            ASSERT_TRUE(file.LoadFromFile(SourceContentDir() + "/lang/" + language + ".lng"));
            for (const TRefusal& r : Refusals) {
                SCOPED_TRACE(r.Name);
                QString shown = r.Message();
                // An ASSERT here leaves the whole function, so the remaining rows and languages
                // are not looked at; the EXPECTs below let the check go on.
                ASSERT_FALSE(shown.isEmpty());
                for (const char* text : r.Texts) {
                    const QString wording = file.Constant(QString::fromLatin1(text));
                    ASSERT_FALSE(wording.isEmpty()) << text;
                    EXPECT_TRUE(HoldsText(shown, wording)) << text << "\n" << shown.toStdString();
                }
                if (r.Detail) {
                    const QString detail = r.Detail();
                    ASSERT_FALSE(detail.isEmpty());
                    EXPECT_TRUE(shown.contains(detail)) << shown.toStdString();
                    // The detail is taken out before the comparison, in English too. It may
                    // rightly be in another language than the sentence, and its words would
                    // otherwise be counted as English left over.
                    shown.remove(detail);
                }
                if (QLatin1String(language) == QLatin1String("English")) {
                    english[r.Name] = shown;
                    continue;
                }
                // This catches a message that is English as a whole; the word check after it
                // catches one that is translated only in part, such as a translated sentence
                // around an English reason.
                EXPECT_NE(shown, english[r.Name]);
                const QStringList left = EnglishLeftOvers(english[r.Name], shown, file);
                EXPECT_TRUE(left.isEmpty())
                    << "stays English: " << left.join(", ").toStdString() << "\n"
                    << shown.toStdString();
            }
        }
    }

    TExportCMYK& CmykForm() const
    {
        auto* form = dynamic_cast<TExportCMYK*>(main->Form(QStringLiteral("ExportCMYK")));
        EXPECT_NE(form, nullptr);
        return *form;
    }

    // The CMYK export run from the File menu, with the dialog set up by Setup before its save
    // button is clicked; answers what the window said.
    QString ExportCmyk(const std::function<void(TExportCMYK&)>& Setup)
    {
        TExportCMYK& form = CmykForm();
        messages.clear();
        // Queued before the action is triggered, because the dialog can only be worked once an
        // event loop runs. The lambda holds Setup and form by reference, so it must have run
        // before this function returns.
        QTimer::singleShot(0, &form, [&] {
            Setup(form);
            form.sButton1->click();
            // Closes the dialog if the click left it open, as after a refusal, so that the
            // triggered action can end.
            form.close();
        });
        main->Action(QStringLiteral("CMYKExport1"))->trigger();
        QCoreApplication::processEvents();
        // Exactly one message is expected: none means the refusal was silent, two that it was told
        // twice. With none, value(0) gives an empty string instead of reading past the list.
        EXPECT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
        return messages.value(0);
    }

    // The CMYK export up to its save dialog, which is cancelled.
    void ExportCmykWithoutSaving(bool Tiff)
    {
        TExportCMYK& form = CmykForm();
        QTimer::singleShot(0, &form, [&] {
            Pick(*form.srgbprofil, TestRgbProfile());
            // An RGB profile serves as the press profile too. The save dialog is still expected to
            // be asked for, so the kind of profile may only be judged after a file name has been
            // chosen.
            Pick(*form.scmykprofil, TestRgbProfile());
            (Tiff ? form.sRadioGroup1Tiff : form.sRadioGroup1Jpeg)->setChecked(true);
            form.sButton1->click();
            form.close();
        });
        // No events are processed afterwards, so the timer has to fire while the action runs; it
        // refers to Tiff and form, which end with this call.
        main->Action(QStringLiteral("CMYKExport1"))->trigger();
    }
};

} // namespace

TEST_F(FileTexts, TheCmykExportsRefusalsAreToldInEveryShippedLanguage)
{
    const QString rgb = TestRgbProfile();
    const QString empty = Write("empty.icc", QByteArray());
    // The same 600 bytes go into the file and to ColourLibraryReason, so the library gives the
    // same reason for both.
    const QByteArray noise = Noise(600);
    const QString noProfile = Write("noise.icc", noise);
    const QString missing = dir.filePath(QStringLiteral("missing.icc"));
    const QString folder = dir.filePath(QStringLiteral("folder.icc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    chosenFile = dir.filePath(QStringLiteral("card.jpg"));
    // Gives back a function that owns copies of both paths, since it runs later and once per
    // language. The inner lambda may use references because ExportCmyk runs it before returning.
    const auto profiles = [this](const QString& Rgb, const QString& Cmyk) {
        return [this, Rgb, Cmyk] {
            return ExportCmyk([&](TExportCMYK& F) {
                Pick(*F.srgbprofil, Rgb);
                Pick(*F.scmykprofil, Cmyk);
            });
        };
    };
    TdtpPage* page = main->Document()->CurrentPage();
    ASSERT_NE(page, nullptr);
    const auto check = [page](TCmykExportSettings S) {
        return [page, S] { return CheckCmykExport(*page, S); };
    };
    TCmykExportSettings both;
    both.RgbProfile = rgb;
    both.CmykProfile = rgb;
    // Each copy spoils a single field of the same settings, so the message can be put down to that
    // field alone.
    TCmykExportSettings noRgb = both, noCmyk = both, dpi = both, intent = both;
    noRgb.RgbProfile.clear();
    noCmyk.CmykProfile.clear();
    dpi.Dpi = 450;
    intent.Intent = 7;

    CheckInEveryLanguage({
        {"two RGB profiles", profiles(rgb, rgb), {"strNotACmykProfile"}},
        {"an empty profile file",
         profiles(empty, rgb),
         {"strProfileUnreadable", "strProfileEmpty"}},
        {"a file that is no profile",
         profiles(noProfile, rgb),
         {"strNotAColourProfile"},
         [&] { return ColourLibraryReason(noise); }},
        {"a profile that is not there",
         profiles(rgb, missing),
         {"strProfileUnreadable", "strProfileCannotOpen"}},
        {"a folder as the profile",
         profiles(rgb, folder),
         {"strProfileUnreadable", "strProfileNotAFile"}},
        {"no page",
         [&] {
             return ExportCmyk([&](TExportCMYK& F) {
                 Pick(*F.srgbprofil, rgb);
                 Pick(*F.scmykprofil, rgb);
                 // The page is taken away after the profiles are picked and just before the click.
                 // The next language starts with the profile refusals again, so the menu action
                 // must supply the page anew.
                 F.SetSource(1, nullptr);
             });
         },
         {"strCmykNoPage"}},
        {"no RGB profile", check(noRgb), {"strCmykChooseRgb"}},
        {"no CMYK profile", check(noCmyk), {"strCmykChooseCmyk"}},
        {"an unusable resolution", check(dpi), {"strCmykDpiUnusable"}},
        {"an unknown intent", check(intent), {"strCmykUnknownIntent"}},
        {"the converter without an RGB profile",
         [&] { return Refusal([&] { TCmykConverter c(QString(), rgb, 0, false); }); },
         {"strCmykNoRgbProfile"}},
        {"the converter without a CMYK profile",
         [&] { return Refusal([&] { TCmykConverter c(rgb, QString(), 0, false); }); },
         {"strCmykNoCmykProfile"}},
        {"a proof whose press profile is not there",
         [&] {
             TdtpRectangleShape shape;
             auto proof = std::make_unique<TdtpCMYKEffect>();
             TdtpCMYKEffect* e = proof.get();
             // The shape takes ownership here; the plain pointer kept beforehand stays usable only
             // while the shape lives.
             shape.EffectAdd(std::move(proof));
             e->Setintentprofile(QStringLiteral("0"));
             e->Setsrcprofile(rgb);
             // The same absent file is told as "cannot open" by the export but as "not found" by
             // the proof, so both paths need their own row.
             e->Setdestprofile(missing);
             return CmykProofFailure(shape);
         },
         {"strCmykProofFailed", "strProfileNotFound"}},
        {"the export of an unusable resolution",
         [&] { return Refusal([&] { ExportPageCmyk(*page, dpi, chosenFile); }); },
         {"strCmykDpiUnusable"}},
    });
    // The save dialog answered with this name and the last row exports to it directly; no refusal
    // may leave a file behind.
    EXPECT_FALSE(QFileInfo::exists(chosenFile));
}

TEST_F(FileTexts, RefusedStyleGradientAndPaletteFilesAreToldInEveryShippedLanguage)
{
    const QString emptyStyle = Write("empty.pks", QByteArray());
    const QString notCompressed = Write("plain.pks", Noise(300));
    // Properly compressed but cut off with three elements open, so it passes the decompression and
    // fails only in the XML reader.
    const QString damagedXml = Write("damaged.pks", Deflate("<Stylik><Effect><ClassName>"));
    // One byte over the limit, the smallest size refused. Spaces are no compressed data either, so
    // the size must be tested before the content for the expected message to appear.
    const QString bigStyle = Write("big.pks", QByteArray(MaxStyleFileSize + 1, ' '));
    const QString noStyle = dir.filePath(QStringLiteral("none.pks"));
    const QString bigGradient = Write("big.pkv", QByteArray(MaxGradientFileBytes + 1, ' '));
    const QString noGradient = Write("comment.pkv", "<!-- no gradient here -->");
    const QString damagedGradient = Write("damaged.pkv", "<Gradient><Color1>");
    const QString folderGradient = dir.filePath(QStringLiteral("folder.pkv"));
    ASSERT_TRUE(QDir().mkpath(folderGradient));
    const QString bigPalette = Write("big.pal", QByteArray(kMaxPaletteFileBytes + 1, '0'));
    const QString noPalette = dir.filePath(QStringLiteral("none.pal"));
    TdtpRectangleShape shape;
    TdtpGradientEffect gradient;
    const auto readStyle = [](const QString& Path) {
        return [Path] { return Refusal([&] { ReadStyleFile(Path); }); };
    };
    const auto readGradient = [](const QString& Path) {
        return [Path] {
            try {
                ReadGradientFile(Path);
            } catch (const std::exception& e) {
                // The caught exception is turned into the sentence for the user, so the wording is
                // checked and not just the raw reason.
                return GradientReadFailure(Path, e);
            }
            ADD_FAILURE() << "the gradient was read";
            return QString();
        };
    };
    const auto readPalette = [](const QString& Path) {
        return [Path] {
            QStringList lines;
            QString error;
            // Palettes are refused by a false result and an error text, not by an exception, so
            // Refusal does not fit here.
            EXPECT_FALSE(ReadPaletteFile(Path, lines, &error));
            return error;
        };
    };

    CheckInEveryLanguage({
        {"an empty style file", readStyle(emptyStyle), {"strStyleEmpty"}},
        {"a style file that is not compressed",
         readStyle(notCompressed),
         {"strStyleNotCompressed", "strDataDamaged"}},
        {"a style file of damaged XML",
         readStyle(damagedXml),
         {"strStyleXmlUnreadable", "strXmlSyntax"}},
        {"a style file too large", readStyle(bigStyle), {"strStyleTooLarge"}},
        {"a style file that is not there",
         readStyle(noStyle),
         {"strFileCannotOpen"},
         [&] { return OpenFailure(noStyle); }},
        {"a style saved without a name",
         [&] { return Refusal([&] { SaveStyleFile(shape, QString(), sfStyle, {}); }); },
         {"strStyleNoFileName"}},
        {"a gradient file too large", readGradient(bigGradient), {"strGradientFileTooLarge"}},
        {"gradient data too large",
         [&] {
             return Refusal([&] { ReadGradientBytes(QByteArray(MaxGradientFileBytes + 1, ' ')); });
         },
         {"strGradientTooLarge"}},
        // The XML reader takes no document without an element: the file is told as damaged.
        {"a gradient file without a gradient",
         readGradient(noGradient),
         {"strFileCannotRead", "strXmlSyntax"}},
        {"a gradient file of damaged XML",
         readGradient(damagedGradient),
         {"strFileCannotRead", "strXmlSyntax"}},
        {"a gradient written onto a folder",
         [&] { return Refusal([&] { SaveGradientFile(gradient, folderGradient); }); },
         {"strGradientIsFolder"}},
        {"a gradient saved without a name",
         [&] { return Refusal([&] { SaveGradientFile(gradient, QStringLiteral("  ")); }); },
         {"strGradientNoFileName"}},
        {"a palette file too large", readPalette(bigPalette), {"strPaletteTooLarge"}},
        {"a palette that is not there", readPalette(noPalette), {"strPaletteCannotOpen"}},
    });
    EXPECT_FALSE(QFileInfo::exists(folderGradient + QStringLiteral("/x")));
}

// The file dialogs are handed their type names in the language in use: the CMYK export's two
// types, the metafile insert's and the retouch brush's.
TEST_F(FileTexts, TheFileDialogsTypeNamesAreTheLanguages)
{
    main->show();
    auto* frame = dynamic_cast<TfrBitmapShape*>(
        FindFrameClass(QStringLiteral("TfrBitmapShape"))->Create(main));
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(bool(frame->RetouchServices.OpenBrushFile));
    // With no file chosen, each dialog ends as if cancelled: only the request is recorded and
    // nothing is opened or saved.
    chosenFile.clear();
    for (const char* language : ShippedLanguageNames) {
        SCOPED_TRACE(language);
        Choose(language);
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(SourceContentDir() + "/lang/" + language + ".lng"));
        const bool english = QLatin1String(language) == QLatin1String("English");
        // The expected text is read from the language file itself, not through the program's
        // lookup, so a lookup in the wrong language shows up.
        const auto name = [&](const char* Constant) {
            const QString t = file.Constant(QString::fromLatin1(Constant));
            EXPECT_FALSE(t.isEmpty()) << Constant;
            return t;
        };

        for (const bool tiff : {false, true}) {
            requests.clear();
            ExportCmykWithoutSaving(tiff);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Filter, tiff ? name("strTiffImageFile") + " (*.tif)"
                                               : name("strJpegImageFile") + " (*.jpg)");
            // Equality alone would pass if the language file's own entry were still English; this
            // line catches that.
            EXPECT_TRUE(english || !requests[0].Filter.contains("Image File"));
        }

        requests.clear();
        // A disabled action ignores trigger(), so the actions are brought up to date first.
        main->UpdateActions();
        main->Action(QStringLiteral("acShapeAddMeta"))->trigger();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].Filter.startsWith(name("strMetafileFiles") + " ("))
            << requests[0].Filter.toStdString();
        EXPECT_TRUE(requests[0].Filter.contains("*.wmf")) << requests[0].Filter.toStdString();
        EXPECT_TRUE(english || !requests[0].Filter.contains("Metafiles"));

        requests.clear();
        // The frame was made once, before the loop, so its dialog must look its texts up when
        // called and not when created.
        EXPECT_TRUE(frame->RetouchServices.OpenBrushFile().isEmpty());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Title, name("strBrushFileTitle"));
        EXPECT_EQ(requests[0].Filter,
                  name("strBrushFileImages") + " (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)");
        EXPECT_TRUE(english || !requests[0].Filter.contains("Images"));
    }
    delete frame;
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n|\n").toStdString();
}
