// What the program says, in every shipped language, when a drawing's file is damaged, pasted
// shapes are damaged, a page cannot be printed or exported, sheets cannot be written: the
// language's own texts, through the texts the window hands the engine.
#include "LanguageWindowTest.h"

#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/ProgramEntry.h"
#include "app/frmMain.h"

#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "output/SheetPrint.h"
#include "platform/lang/LangFile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace plakora;

namespace {

void PutU32(QByteArray& Bytes, int At, uint32_t Value)
{
    qToLittleEndian(Value, Bytes.data() + At);
}

// The message of the engine's error that Run raises; empty when it raises none.
QString ErrorOf(const std::function<void()>& Run)
{
    try {
        Run();
    } catch (const EDtpError& e) {
        return e.Message();
    }
    return QString();
}

class EngineTexts : public TLanguageWindowTest
{
protected:
    void SetUp() override
    {
        TLanguageWindowTest::SetUp();
        Start();
    }
};

// The texts of the languages differ, so a text found in every language is no English left.
void ExpectLanguageText(const QString& Shown, const TLangFile& File, const char* Name)
{
    const QString wording = File.Constant(QString::fromLatin1(Name));
    ASSERT_FALSE(wording.isEmpty()) << Name;
    EXPECT_EQ(Shown, wording) << Name;
}

} // namespace

TEST_F(EngineTexts, ADamagedDrawingsReasonIsTheLanguagesText)
{
    // An EMF whose header says it is shorter than a header.
    QByteArray emf(120, '\0');
    PutU32(emf, 0, 1);
    PutU32(emf, 4, 20);
    PutU32(emf, 40, 0x464D4520);
    // A placeable WMF cut short inside its placeable header, and one whose own header is not
    // a WMF header.
    QByteArray shortWmf(12, '\0');
    PutU32(shortWmf, 0, 0x9AC6CDD7);
    QByteArray badWmf(60, '\x7F');
    PutU32(badWmf, 0, 0x9AC6CDD7);
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        const char* Ext;
    } cases[] = {{"emf header", emf, ".emf"},
                 {"short placeable", shortWmf, ".wmf"},
                 {"bad wmf header", badWmf, ".wmf"}};
    QStringList english;
    ForEachLanguage([&](const char*, const TLangFile& File) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            TdtpExposedMetafile shape;
            shape.Image()->LoadFromBytes(c.Bytes, QString::fromLatin1(c.Ext));
            const QString why = shape.PictureProblem();
            ExpectLanguageText(why, File, "strMetafileHeaderDamaged");
            english << why;
        }
    });
    // Three languages, three wordings.
    ASSERT_EQ(english.size(), 9);
    EXPECT_NE(english[0], english[3]);
    EXPECT_NE(english[0], english[6]);
}

TEST_F(EngineTexts, DamagedPastedShapesAreToldInTheLanguage)
{
    TdtpDocument& doc = *main->Document();
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(5, 5, 20, 10);
    TdtpShape* shape = r.get();
    doc.ShapeAdd(std::move(r));
    doc.ClearSelection();
    shape->SetSelected(true);
    const QString good = doc.SelectionToXml();
    auto xml = CreateXmlDocument("");
    xml->ReadFromString(good);
    const QString image = xml->Root()->NodesByName("shape")[0]->ValueAsString();
    ASSERT_FALSE(image.isEmpty());
    const auto with = [&](const QString& Text) {
        QString t = good;
        t.replace(image, Text);
        return t;
    };
    const QString cases[] = {
        with(QStringLiteral("@@not base64@@")),
        with(QString()),
        with(QString::fromLatin1(QByteArray("\xff\xff\xff\x7f", 4).toBase64())),
    };
    const int32_t shapes = doc.ShapeCount();
    ForEachLanguage([&](const char*, const TLangFile& File) {
        for (const QString& text : cases) {
            const QString shown = ErrorOf([&] { doc.PasteFromXml(text); });
            ExpectLanguageText(shown, File, "strDataCorrupt");
            EXPECT_EQ(doc.ShapeCount(), shapes);
        }
    });
}

TEST_F(EngineTexts, PrintingThatCannotStartIsToldInTheLanguage)
{
    // A PDF in a folder that is not there: the file cannot be made, for the system's reason.
    main->PrintPageOutput = dir.filePath(QStringLiteral("no such folder/card.pdf"));
    ForEachLanguage([&](const char*, const TLangFile& File) {
        main->acPrintPageExecute();
        QCoreApplication::processEvents();
        ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
        EXPECT_EQ(messages[0], FormatLangText(File.Constant("strWriteCreate"),
                                              {main->PrintPageOutput,
                                               QString::fromLocal8Bit(std::strerror(ENOENT))}));
    });
}

TEST_F(EngineTexts, AnExportThatCannotBeMadeIsToldInTheLanguage)
{
    TdtpPage* page = main->Document()->CurrentPage();
    ASSERT_NE(page, nullptr);
    const QString odd = dir.filePath(QStringLiteral("card.xyz"));
    ForEachLanguage([&](const char*, const TLangFile& File) {
        ExpectLanguageText(ErrorOf([&] { page->RenderToImageFile(odd, 300, 90); }), File,
                           "strExportUnsupportedType");
        ExpectLanguageText(ErrorOf([&] { page->RenderToImage(0); }), File,
                           "strExportBadResolution");
        ExpectLanguageText(ErrorOf([&] { page->RenderToImage(1e6f); }), File, "strExportTooLarge");
        // Sheets to a PDF whose name is a folder's.
        EXPECT_EQ(ErrorOf([&] {
                      PrintSheetsToPdf(*main->Document(), dir.path(), 300, {}, 0, 1, "card");
                  }),
                  FormatLangText(File.Constant("strWriteNotAFile"), {dir.path()}));
    });
    EXPECT_FALSE(QFile::exists(odd));
}
