// What the window says, in every shipped language, about contact files it cannot import or
// write and contact records it cannot delete: the readers' reasons, the import's and export's
// refusals and the database's are the language's own texts, with only the system's detail left
// as it is given; the file dialogs name the file types in the language too.
#include "../MainWindowTestFolders.h"
#include "LanguageTextChecks.h"
#include "LanguageWindowTest.h"

#include "app/FileDialogs.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/ProgramEntry.h"
#include "app/contacts/ContactPanel.h"
#include "app/contacts/ContactTransfer.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "output/DataModule.h"
#include "platform/core/NamedText.h"
#include "platform/db/DbTable.h"
#include "platform/lang/LangFile.h"
#include "support/ZipBytes.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

using namespace plakora;
using plakora::test::MakeZip;

namespace {

// Texts compared as UTF-8, so that a failure shows them.
std::string S(const QString& Text)
{
    return Text.toStdString();
}

// The ASSERT macros leave only this function, so a failed write marks the test as failed but the
// caller goes on. The QFile is closed when it goes out of scope, so the bytes are on the disk
// before the program opens the path.
void Write(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// Names a single sheet by the relationship id rId1. The zips built with it hold no relationships
// part; those that have the sheet keep it at xl/worksheets/sheet1.xml.
const QByteArray Workbook = "<workbook><sheets><sheet r:id=\"rId1\"/></sheets></workbook>";
const QByteArray OdsType = "application/vnd.oasis.opendocument.spreadsheet";

// A contact file the import refuses: its name, how it is made (none: it does not exist) and
// the language's texts the message is made of.
struct TRefusedFile
{
    // Also the key under which the English message is kept, so it must differ from case to case.
    const char* Name;
    // The files of all cases lie in one folder at the same time, so each name must be its own. The
    // extension matters too: the same CSV-like bytes are refused for other reasons as .csv and as
    // .vcf.
    const char* FileName;
    // Left empty for a file that shall not exist; the test checks this before calling it.
    std::function<void(const QString& Path)> Make;
    // Names of language constants, not wordings. Each is looked up in the file of the language
    // under test, and each must be found in the message.
    std::vector<const char*> Texts;
};

// Puts off the writing until a path is known. The closure owns its array, because the temporaries
// the table builds are gone by the time it is called.
std::function<void(const QString&)> Bytes(QByteArray B)
{
    return [B = std::move(B)](const QString& Path) { Write(Path, B); };
}

// Contents are made in memory here, and no file is written until a case's Make is called with its
// path. Each content should break just the one rule its text tells of, or another refusal may be
// met first.
std::vector<TRefusedFile> RefusedFiles()
{
    QByteArray wide = "Name";
    // "Name" and 300 further columns make 301 in the header line, which is all the file holds.
    for (int i = 0; i < 300; ++i)
        wide += ",x";
    // Two CSV cases test different limits: 70000 characters exceed what a value in a file may
    // have, while the 201 in Company only exceed that field's own length. Of the vCards, deep.vcf
    // opens nine cards inside each other and closes all nine, so depth is its one fault. The NOTE
    // in line.vcf has 4194304 + 1 characters. In many.vcf 1000001 cards are opened and none
    // closed, and still the number of cards is the reason expected, not the nesting or the missing
    // end.
    return {
        {"a CSV with an open quote",
         "open.csv",
         Bytes("Name,Company\nA,\"open\n"),
         {"strContactQuoteOpen"}},
        {"a CSV value longer than a file's value may be",
         "long.csv",
         Bytes("Name\n" + QByteArray(70000, 'x') + "\n"),
         {"strContactValueTooLong"}},
        {"a CSV with too many columns",
         "wide.csv",
         Bytes(wide + "\n"),
         {"strContactTooManyColumns"}},
        {"a CSV whose columns match no field",
         "other.csv",
         Bytes("Colour,Weight\nred,5\n"),
         {"strContactNoColumn"}},
        {"a CSV value longer than its field",
         "field.csv",
         Bytes("Name,Company\nJan," + QByteArray(201, 'c') + "\n"),
         {"strContactFieldTooLong"}},
        {"a vCard file without a card",
         "none.vcf",
         Bytes("Name,Company\nJan,Acme\n"),
         {"strVCardNone"}},
        {"a vCard that is not closed",
         "open.vcf",
         Bytes("BEGIN:VCARD\nFN:Jan\n"),
         {"strVCardNotClosed"}},
        {"a vCard nested too deeply",
         "deep.vcf",
         Bytes(QByteArray("BEGIN:VCARD\n").repeated(9) + QByteArray("END:VCARD\n").repeated(9)),
         {"strVCardNested"}},
        {"a vCard with a too long line",
         "line.vcf",
         Bytes("BEGIN:VCARD\nFN:Jan\nNOTE:" + QByteArray((1 << 22) + 1, 'n') + "\nEND:VCARD\n"),
         {"strLimitContactLine"}},
        {"more vCards than the import takes",
         "many.vcf",
         Bytes(QByteArray("BEGIN:VCARD\n").repeated(1000001)),
         {"strLimitContactCards"}},
        {"a spreadsheet that is no zip",
         "broken.xlsx",
         Bytes("PK\x03\x04 but nothing more"),
         {"strSheetNotZip"}},
        {"a zip that is no workbook",
         "other.xlsx",
         Bytes(MakeZip({{"readme.txt", "hello"}})),
         {"strXlsxPartMissing"}},
        {"a workbook without a sheet",
         "empty.xlsx",
         Bytes(MakeZip({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}})),
         {"strXlsxNoSheet"}},
        {"a workbook with a damaged part",
         "damaged.xlsx",
         Bytes(MakeZip({{"xl/workbook.xml", Workbook},
                        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row"}})),
         {"strSheetPartDamagedAt"}},
        {"a workbook whose sheet lacks",
         "nosheet.xlsx",
         Bytes(MakeZip({{"xl/workbook.xml", Workbook}})),
         {"strXlsxPartMissing"}},
        {"a workbook naming a shared text it lacks",
         "shared.xlsx",
         Bytes(MakeZip({{"xl/workbook.xml", Workbook},
                        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c t=\"s\"><v>5"
                                                     "</v></c></row></sheetData></worksheet>"}})),
         {"strXlsxSharedText"}},
        {"an ODS without content.xml",
         "nocontent.ods",
         Bytes(MakeZip({{"mimetype", OdsType}, {"styles.xml", "<styles/>"}})),
         {"strOdsNoContent"}},
        {"an ODS without a table",
         "notable.ods",
         Bytes(MakeZip({{"mimetype", OdsType},
                        {"content.xml", "<document-content><body><spreadsheet/></body>"
                                        "</document-content>"}})),
         {"strOdsNoTable"}},
        {"an old binary workbook",
         "old.xls",
         Bytes(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1016, '\0')),
         {"strContactXlsNotRead"}},
        {"a file that does not exist", "missing.csv", nullptr, {"strContactFileMissing"}},
        {"a file larger than the import reads",
         "huge.csv",
         [](const QString& Path) {
             // Sparse: the size is there, the disk is not used.
             QFile f(Path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // One byte above the limit is the smallest size refused. Taking the limit from
             // ContactLimits() keeps the case right when that limit changes.
             ASSERT_TRUE(f.resize(ContactLimits().MaxInputBytes + 1));
         },
         {"strContactFileTooLarge"}},
    };
}

// Adds the comparison that the refused files and the cancelled transfers share. It relies on the
// base class going through English first, since the other languages are compared with the English
// message kept from that pass.
class ContactTexts : public TLanguageWindowTest
{
protected:
    // The message is the language's (each of Texts in it); in English it is the English one
    // also without the window's texts, elsewhere no English word of it is left.
    void ExpectLanguageMessage(const char* Language, const TLangFile& File, const QString& Case,
                               const QString& Shown, const std::vector<const char*>& Texts,
                               const QString& English, const std::function<QString()>& Again)
    {
        // The places filled at run time are left out of the comparison: HoldsText splits the
        // wording at each "%s" and looks for the pieces one by one, so a path or number in the
        // message does not matter.
        for (const char* text : Texts) {
            const QString wording = File.Constant(QString::fromLatin1(text));
            // An empty wording has no pieces to look for, so HoldsText would accept whatever
            // message was shown. A constant absent from the language file has to fail here
            // instead.
            ASSERT_FALSE(wording.isEmpty()) << text;
            EXPECT_TRUE(HoldsText(Shown, wording)) << text << "\n" << Shown.toStdString();
        }
        if (QLatin1String(Language) == QLatin1String("English")) {
            // The built-in English text at the throw site is the English file's.
            const TNamedTextSource source = SetNamedTextSource({});
            // Runs the failing operation a second time while no text source is set, so the message
            // is made from the texts in the code. Again must therefore be repeatable: it has to
            // fail the same way and leave nothing behind.
            const QString builtIn = Again();
            // The source belongs to the whole program. Left unset, the languages that follow would
            // be answered with the built-in English.
            SetNamedTextSource(source);
            EXPECT_EQ(S(builtIn), S(Shown)) << Case.toStdString();
            return;
        }
        // With an empty English message both checks below would pass without showing anything, so
        // the caller must have stored it in the English pass.
        EXPECT_NE(S(Shown), S(English)) << Case.toStdString();
        // Only words of four letters or more count, names in double quotes are skipped, and a word
        // the language file uses itself is allowed. Whatever remains was most likely left
        // untranslated, and the failure lists it.
        const QStringList left = EnglishLeftOvers(English, Shown, File);
        EXPECT_TRUE(left.isEmpty())
            << Case.toStdString() << " stays English: " << left.join(", ").toStdString() << "\n"
            << Shown.toStdString();
    }
};

} // namespace

// The files are made once and then read in each language, which works because a refused import
// changes neither the file nor the table.
TEST_F(ContactTexts, WhyAContactFileIsRefusedIsToldInEveryShippedLanguage)
{
    Start();
    const std::vector<TRefusedFile> files = RefusedFiles();
    // The missing file has no Make and so stays absent.
    for (const TRefusedFile& r : files)
        if (r.Make) r.Make(dir.filePath(QString::fromLatin1(r.FileName)));
    // Lives outside the loop over the languages, as the messages stored in the first pass,
    // English, are needed in the later ones.
    std::map<std::string, QString> english;
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        for (const TRefusedFile& r : files) {
            SCOPED_TRACE(r.Name);
            const QString path = dir.filePath(QString::fromLatin1(r.FileName));
            // Handed on as well as called here, so that the English pass can repeat the import
            // with the built-in texts. It returns a value, which rules out ASSERT inside it, as
            // that needs a void function.
            const auto import = [&] {
                QString message;
                EXPECT_FALSE(main->ImportContactFile(path, message));
                return message;
            };
            const QString shown = import();
            ASSERT_FALSE(shown.isEmpty());
            // Must come before the call below, which reads the same entry in every language.
            if (QLatin1String(language) == QLatin1String("English")) english[r.Name] = shown;
            ExpectLanguageMessage(language, file, QString::fromLatin1(r.Name), shown, r.Texts,
                                  english[r.Name], import);
        }
        // A refusal must not leave part of a file behind. In field.csv, for example, the record's
        // name is good and only its company is too long.
        EXPECT_EQ(main->DataModule()->dbf1->RecordCount(), 0);
    });
}

// The menu's import shows the reader's reason in a message box of the language.
TEST_F(ContactTexts, TheImportActionShowsTheReasonInTheLanguage)
{
    Start();
    const QString csv = dir.filePath(QStringLiteral("open.csv"));
    Write(csv, "Name,Company\nA,\"open\n");
    // The handler set in SetUp returns this path for each file dialog, so the action runs through
    // without a user.
    chosenFile = csv;
    ForEachLanguage([&](const char*, const TLangFile& file) {
        messages.clear();
        main->Action("Import1")->trigger();
        ASSERT_EQ(messages.size(), 1);
        // The quote is opened in the second line of the CSV, after the header, hence the "2" in
        // the text's place.
        EXPECT_EQ(S(messages[0]), S(FormatLangText(file.Constant("strContactQuoteOpen"), {"2"})));
    });
}

// An export that cannot be written, a file that cannot be read and a delete the database
// refuses: the system's reason stays as it is given, inside the language's sentence.
TEST_F(ContactTexts, FailuresWithTheSystemsReasonAreTheLanguagesSentences)
{
    Start();
    // The export's target is a folder.
    const QString folder = dir.filePath(QStringLiteral("cards.csv"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file nobody may read; as root the import runs with another user's file rights.
    const QString locked = dir.filePath(QStringLiteral("locked/contacts.csv"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(locked).path()));
    Write(locked, "Name\nJan\n");
    // The rights are taken away only after the content is written, as the file could not be opened
    // for writing afterwards without root's rights.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // QTemporaryDir makes its folder accessible to the owner alone. The other user must be able to
    // pass through both folders, so that it is the file's own mode that refuses and not the way to
    // it.
    for (const QString& p : {dir.path(), QFileInfo(locked).path()})
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0755), 0);
    ForEachLanguage([&](const char*, const TLangFile& file) {
        QString message;
        EXPECT_FALSE(main->ExportContactFile(folder, message));
        EXPECT_EQ(S(message), S(FormatLangText(file.Constant("strWriteNotAFile"), {folder})));
        // The system's reason as the program's Qt gives it in the language.
        QString reason;
        {
            // Covers the probe and the import alike, so both meet the same refusal. The block ends
            // right after them, and the destructor gives root's rights back even when the ASSERT
            // below leaves early.
            const TOtherUsersFileRights rights;
            QFile probe(locked);
            ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "the file must not open";
            // Read anew for each language, because Qt translates its error texts and the import is
            // expected to quote the reason in the language chosen.
            reason = probe.errorString();
            EXPECT_FALSE(main->ImportContactFile(locked, message));
        }
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_EQ(S(message),
                  S(FormatLangText(file.Constant("strContactFileUnreadable"), {locked, reason})));
    });
}

// Agreeing to the question leads to a copy that cannot be made, so the deletion is refused. The
// records stay, and the next language finds the same starting point.
TEST_F(ContactTexts, TheRecordsThatCannotBeDeletedAreToldWithTheDatabasesReason)
{
    Start();
    TDbTable& table = *main->DataModule()->dbf1;
    ASSERT_TRUE(table.Active());
    QString message;
    const QString csv = dir.filePath(QStringLiteral("two.csv"));
    Write(csv, "Name\nJan\nAnna\n");
    ASSERT_TRUE(main->ImportContactFile(csv, message)) << message.toStdString();
    // The copy kept before deleting cannot be made where a folder has its name.
    const QString backup = main->DataModule()->datadane1.FileName() + QStringLiteral(".bak");
    ASSERT_TRUE(QDir().mkpath(backup));
    // The same answer goes to each message box, the question and the refusal after it. The
    // fixture's default is mrOk, and the question needs a yes.
    answer = ModalResults::mrYes;
    std::string english;
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        messages.clear();
        main->Action("Deleteallrecords1")->trigger();
        // First the question, then the refusal.
        ASSERT_EQ(messages.size(), 2) << messages.join("\n|\n").toStdString();
        // The language's sentence, then the database's reason naming the copy.
        const QString prefix = file.Constant("strRecordsCannotDelete").section("%s", 0, 0);
        // Every string starts with an empty one, so a sentence beginning with its "%s" would make
        // the check below meaningless.
        ASSERT_FALSE(prefix.trimmed().isEmpty());
        EXPECT_TRUE(messages[1].startsWith(prefix)) << S(messages[1]);
        // The search starts behind the language's sentence, so the copy's path must stand in the
        // part that the database supplied.
        EXPECT_TRUE(messages[1].mid(prefix.size()).contains(backup)) << S(messages[1]);
        // The database's own words say which file refused, in the language; SQLite's reason
        // stays as SQLite gives it.
        const QString refused = file.Constant("strDatabaseError").section("%s", 0, 0);
        ASSERT_FALSE(refused.trimmed().isEmpty());
        // The database's text has to follow the sentence directly, as it fills the sentence's
        // first "%s".
        EXPECT_TRUE(messages[1].mid(prefix.size()).startsWith(refused)) << S(messages[1]);
        if (QLatin1String(language) == QLatin1String("English"))
            english = S(messages[1]);
        else
            EXPECT_NE(S(messages[1]), english);
        // Checked in each pass: had the records gone, the next language would have nothing to
        // delete.
        EXPECT_EQ(table.RecordCount(), 2);
    });
}

// Language files whose delete question is empty: the panel asks its own questions, in the
// language.
TEST_F(ContactTexts, TheDeleteQuestionsWithoutTheLanguagesQuestionAreTheLanguages)
{
    // Blanks the question in the copies beside the program, before Start makes the forms. The
    // files in SourceContentDir stay whole, and it is those that ForEachLanguage loads for the
    // expected texts.
    for (const char* language : ShippedLanguageNames) {
        QFile in(SourceContentDir() + "/lang/" + language + ".lng");
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        bool blanked = false;
        for (QString& l : lines)
            if (l.startsWith(QLatin1String("deleter="))) {
                l = QStringLiteral("deleter=");
                blanked = true;
            }
        // Without such a line the file would be unchanged, and the test would no longer be about
        // an empty question.
        ASSERT_TRUE(blanked) << language;
        Write(folders.ExeDir + "lang/" + language + ".lng", lines.join('\n').toUtf8());
    }
    Start();
    QString message;
    const QString csv = dir.filePath(QStringLiteral("one.csv"));
    Write(csv, "Name\nJan\nAnna\n");
    ASSERT_TRUE(main->ImportContactFile(csv, message)) << message.toStdString();
    TContactPanel* panel = main->ContactPanel();
    // The delete button is used on a connected panel, so the connection is made first if the panel
    // does not have one yet.
    if (!panel->Connected()) panel->ssc1Click();
    ASSERT_TRUE(panel->Connected());
    // Declining keeps both records, so each language asks about the same table again.
    answer = ModalResults::mrNo;
    ForEachLanguage([&](const char*, const TLangFile& file) {
        // The navigator's button asks about one record and the menu's action about all of them, in
        // the order in which the messages are compared below.
        panel->NavigatorButton(nbDelete)->click();
        main->Action("Deleteallrecords1")->trigger();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(S(messages[0]), S(file.Constant("strDeleteRecordAsk")));
        EXPECT_EQ(S(messages[1]), S(file.Constant("strDeleteAllRecordsAsk")));
        EXPECT_EQ(main->DataModule()->dbf1->RecordCount(), 2);
    });
}

// What a vCard import left out is said after the count, in the language; the property names
// are the file's own.
TEST_F(ContactTexts, WhatAnImportLeftOutIsToldInEveryShippedLanguage)
{
    Start();
    const QString vcf = dir.filePath(QStringLiteral("photo.vcf"));
    // Of these properties FN gives the contact its name, while PHOTO and BDAY are expected to be
    // reported as left out.
    Write(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jan\r\nPHOTO;ENCODING=b:QUFB\r\n"
               "BDAY:1990-01-01\r\nEND:VCARD\r\n");
    chosenFile = vcf;
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        messages.clear();
        main->Action("Import1")->trigger();
        ASSERT_EQ(messages.size(), 1);
        // The card is imported again in each language, yet the count stays "1", as it tells of
        // this import and not of the table. The properties are listed in the order of the file,
        // each with its number.
        EXPECT_EQ(S(messages[0]),
                  S(FormatLangText(file.Constant("strImported"), {"1"}) + "\n\n" +
                    FormatLangText(file.Constant("strContactLeftOut"), {"PHOTO (1), BDAY (1)"})));
        if (QLatin1String(language) != QLatin1String("English"))
            EXPECT_FALSE(messages[0].contains("Not imported")) << S(messages[0]);
    });
}

// A cancelled import adds nothing and a cancelled export writes nothing; each says so in the
// language.
TEST_F(ContactTexts, CancelledTransfersAreToldInEveryShippedLanguage)
{
    Start();
    TDbConnection& db = main->DataModule()->datadane1;
    TContactSheet many;
    many.Header = {QStringLiteral("Name")};
    for (int i = 0; i < 300; ++i)
        many.Rows.push_back({QStringLiteral("Person %1").arg(i)});
    // Run without a callback, this puts in the 300 records that the cancelled exports start from
    // and that the count at the end is held against.
    ASSERT_EQ(ImportContactSheet(db, many), 300);
    // The transfers take false from this callback as the wish to stop.
    const auto cancel = [](int64_t, int64_t) { return false; };
    // Keyed by the position in runs, which is built anew for each language in the same order.
    std::map<int, QString> english;
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        const std::vector<std::pair<const char*, std::function<void()>>> runs = {
            {"strContactImportCancelled", [&] { ImportContactSheet(db, many, cancel); }},
            {"strContactExportCancelled", [&] { ContactExportSheet(db, cancel); }},
        };
        for (size_t i = 0; i < runs.size(); ++i) {
            // Turns the exception into its message, so that a cancelled transfer can be compared
            // like a refused file. A transfer that runs to its end is reported with ADD_FAILURE,
            // since ASSERT cannot be used in a function returning a value.
            const auto again = [&] {
                try {
                    runs[i].second();
                } catch (const EContactFile& e) {
                    return e.Message();
                }
                ADD_FAILURE() << "not cancelled";
                return QString();
            };
            const QString shown = again();
            if (QLatin1String(language) == QLatin1String("English")) english[int(i)] = shown;
            ExpectLanguageMessage(language, file, QString::fromLatin1(runs[i].first), shown,
                                  {runs[i].first}, english[int(i)], again);
        }
        // Had a cancelled import kept rows, there would be more than the 300 put in at the start.
        // The quotes are needed in SQL because the table's name has a dot in it.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM \"data.\"")).toInt(), 300);
    });
}

// The import and export dialogs name the file types in the language, with their patterns.
TEST_F(ContactTexts, TheFileDialogsNameTheTypesInTheLanguage)
{
    Start();
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        // ForEachLanguage empties the messages but not the dialog requests, so those of the
        // previous language are dropped here.
        requests.clear();
        main->Action("Import1")->trigger();
        main->Action("Export1")->trigger();
        ASSERT_EQ(requests.size(), 2u);
        // Builds one entry as Qt's file dialogs take it, the name followed by its patterns in
        // brackets; ";;" parts the entries in the whole filter.
        const auto type = [&](const char* Name, const char* Patterns) {
            return file.Constant(QString::fromLatin1(Name)) + " (" + Patterns + ")";
        };
        EXPECT_FALSE(requests[0].Save);
        EXPECT_EQ(
            S(requests[0].Filter),
            S(QStringList({type("strFilterExcel", "*.xlsx"), type("strFilterText", "*.csv *.txt"),
                           type("strFilterOds", "*.ods"), type("strFilterAddressBook", "*.vcf"),
                           type("strFilterAllFiles", "*")})
                  .join(";;")));
        EXPECT_TRUE(requests[1].Save);
        // Export offers fewer types than import: no OpenDocument entry, no entry for all files,
        // and *.csv alone for text, where import takes *.txt too.
        EXPECT_EQ(S(requests[1].Filter),
                  S(QStringList({type("strFilterExcel", "*.xlsx"), type("strFilterText", "*.csv"),
                                 type("strFilterAddressBook", "*.vcf")})
                        .join(";;")));
        if (QLatin1String(language) == QLatin1String("English")) {
            // Compared with fixed words here, as the checks above take both sides from the
            // language file and would not notice a changed English wording.
            EXPECT_EQ(S(requests[0].Filter),
                      "Excel (*.xlsx);;Text (*.csv *.txt);;OpenDocument spreadsheet (*.ods);;"
                      "Address book (*.vcf);;All files (*)");
        } else {
            EXPECT_NE(S(file.Constant("strFilterOds")), "OpenDocument spreadsheet");
            EXPECT_NE(S(file.Constant("strFilterAddressBook")), "Address book");
            EXPECT_NE(S(file.Constant("strFilterAllFiles")), "All files");
        }
        // Neither action may show a message box, as the test has chosen no file for them.
        EXPECT_TRUE(messages.isEmpty());
    });
}
