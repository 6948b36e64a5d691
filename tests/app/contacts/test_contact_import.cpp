// The menu's "Import" in the real main window as a user meets it: a long CSV goes in holding a
// row at a time (its memory is that of a short file), an old binary workbook is told to be saved
// as XLSX or CSV, and a vCard keeps its whole address and says what it left out.
#include "app/FileDialogs.h"
#include "app/LangMessageDlg.h"
#include "app/contacts/ContactTransfer.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "output/DataModule.h"
#include "output/DataSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTable.h"
#include "support/HeapPeak.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

struct ContactImport : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        RegisterTextShapeClasses();
        QDir().mkpath(dir.filePath("content"));
        folders = TAppFolders::FromRoots(dir.filePath("content"), dir.filePath("xdg"),
                                         dir.filePath("Documents"));
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages << r.Msg;
            return ModalResults::mrOk;
        });
        w = std::make_unique<TfrmMain>(folders, QStringList());
        w->FormCreate();
    }
    void TearDown() override
    {
        SetFileDialogHandler({});
        w->Document()->SetModified(false);
        w.reset();
        SetMessageDialogHandler(old);
    }
    // Chooses the file in the import's dialog and answers what the window said.
    QStringList Import(const QString& File)
    {
        SetFileDialogHandler([File](const TFileDialogRequest&) { return File; });
        messages.clear();
        w->Action("Import1")->trigger();
        return messages;
    }
    void Write(const QString& Path, const QByteArray& Bytes)
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(Bytes), Bytes.size());
    }
    int64_t Records() { return w->DataModule()->dbf1->RecordCount(); }

    QTemporaryDir dir;
    TAppFolders folders;
    QStringList messages;
    TMessageDialogHandler old;
    std::unique_ptr<TfrmMain> w;
};

// Rows as an address book's export has them: the table's 25 columns, 13 of them filled.
QByteArray AddressBookCsv(int Rows)
{
    const QStringList header = ContactFieldNames();
    QByteArray out = header.join(u',').toUtf8() + "\r\n";
    for (int i = 0; i < Rows; ++i) {
        QStringList r(header.size());
        const QByteArray n = QByteArray::number(i);
        const auto set = [&](const char* Field, const QByteArray& V) {
            r[header.indexOf(QLatin1String(Field))] = QString::fromUtf8(V);
        };
        set("COMPANY", "\"Wiśniewski " + n + ", Inc\"");
        set("CITY", "Łódź");
        set("STREET", "ul. Piotrkowska " + n);
        set("TELEC", "42 " + n);
        set("WWW", "www.firma" + n + ".pl");
        set("EMAILC", "biuro@firma" + n + ".pl");
        set("INFO", "Drukarnia i studio");
        set("NAME", "Jan Kowalski " + n);
        set("POSI", "Kierownik");
        set("TELEO", "600 " + n);
        set("TELEM", "700 " + n);
        set("EMAILO", "jan" + n + "@example.pl");
        set("INFO1", "Notatka");
        out += r.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

} // namespace

// The heap an import takes does not grow with the file: three times the rows take no more than
// a megabyte more, and the whole import a few megabytes. The file held as rows of strings would
// take about a kilobyte a row more, and a buffer of the largest file a reader accepts far more.
TEST_F(ContactImport, ALongFileTakesTheMemoryOfAShortOne)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "the heap is measured under ASan only";
    constexpr int rows = 12000;
    int64_t peak[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const int n = k == 0 ? rows : 3 * rows;
        const QString csv = dir.filePath(QStringLiteral("contacts%1.csv").arg(n));
        Write(csv, AddressBookCsv(n));
        w->DataModule()->datadane1.Exec(QStringLiteral("DELETE FROM \"data.\""));
        w->DataModule()->dbf1->Refresh();
        QStringList said;
        {
            const testutil::THeapPeak heap;
            said = Import(csv);
            peak[k] = heap.PeakBytes();
        }
        ASSERT_EQ(said, QStringList{QStringLiteral("%1 records imported.").arg(n)});
        ASSERT_EQ(Records(), n);
    }
    // Every row arrived whole.
    QSqlQuery q = w->DataModule()->datadane1.Exec(
        QStringLiteral("SELECT COMPANY, NAME, CITY, INFO1 FROM \"data.\" ORDER BY rowid DESC"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Wiśniewski %1, Inc").arg(3 * rows - 1));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Jan Kowalski %1").arg(3 * rows - 1));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Łódź"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Notatka"));
    const std::string peaks = "peak " + std::to_string(peak[0] / 1024) + " KiB for " +
                              std::to_string(rows) + " rows, " + std::to_string(peak[1] / 1024) +
                              " KiB for " + std::to_string(3 * rows);
    EXPECT_LT(peak[1], peak[0] + (int64_t(1) << 20)) << peaks;
    EXPECT_LT(peak[1], int64_t(16) << 20) << peaks;
}

// An old binary workbook, whatever its name, is not taken for text: the message says that the
// program does not read it and to save it as XLSX or CSV. A text file named ".xls" (some programs
// save tab-separated text so) is read as text.
TEST_F(ContactImport, AnOldWorkbookIsToldToBeSavedAsXlsxOrCsv)
{
    // The compound file's signature and header, then sectors of binary data.
    QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    compound += QByteArray(504, '\0') + QByteArray("\x09\x08\x10\x00Name\x00"
                                                   "Firma",
                                                   14);
    compound += QByteArray(1024, '\xFF');
    const struct
    {
        const char* File;
        QByteArray Bytes;
    } refused[] = {
        {"contacts.xls", compound},
        {"saved as.csv", compound},
        {"binary.xls", QByteArray("\x09\x00\x04\x00\x02\x00\x10\x00Name", 12)},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.File);
        const QString path = dir.filePath(QString::fromLatin1(r.File));
        Write(path, r.Bytes);
        EXPECT_EQ(Import(path),
                  QStringList{QStringLiteral(
                                  "\"%1\" is an old Excel workbook (.xls), which the program does "
                                  "not read. Open it in a spreadsheet program, save it as an "
                                  "Excel workbook (.xlsx) or as CSV, and import that file.")
                                  .arg(QString::fromLatin1(r.File))});
        EXPECT_EQ(Records(), 0);
    }
    const QString text = dir.filePath(QStringLiteral("text.xls"));
    Write(text, "Name\tCompany\r\nJan Kowalski\tAcme\r\n");
    EXPECT_EQ(Import(text), QStringList{QStringLiteral("1 records imported.")});
    EXPECT_EQ(Records(), 1);
}

// A vCard's postal code and country stay in the city field beside the locality, and the import
// says what the table has no field for: the photo, the birthday, the third number.
TEST_F(ContactImport, AVCardKeepsItsWholeAddressAndSaysWhatWasLeftOut)
{
    const QString vcf = dir.filePath(QStringLiteral("cards.vcf"));
    Write(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jan Kowalski\r\nN:Kowalski;Jan;;;\r\n"
               "ORG:Drukarnia\r\nTEL;TYPE=WORK:22 111\r\nTEL;TYPE=CELL:600 100\r\n"
               "TEL;TYPE=HOME:22 333\r\nADR;TYPE=WORK:;II piętro;ul. Długa 5;Warszawa;;00-950;"
               "Polska\r\nBDAY:1980-04-01\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n"
               " AAAQABAAD\r\nUID:1234\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Nowak\r\nADR:;;Polna 1;Kraków;;30-001;\r\n"
               "PHOTO;VALUE=uri:https://example.org/anna.jpg\r\nEND:VCARD\r\n");
    EXPECT_EQ(Import(vcf), QStringList{QStringLiteral(
                               "2 records imported.\n\nNot imported, as the contact table has no "
                               "field for them: BDAY (1), PHOTO (2), TEL (1).")});
    QSqlQuery q = w->DataModule()->datadane1.Exec(
        QStringLiteral("SELECT NAME, STREET, CITY, TELEO, TELEM FROM \"data.\" ORDER BY rowid"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Jan Kowalski"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("II piętro, ul. Długa 5"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("00-950 Warszawa, Polska"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("22 111"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("600 100"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Polna 1"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("30-001 Kraków"));
    // A file that holds nothing beyond the fields says only how many records came in.
    const QString plain = dir.filePath(QStringLiteral("plain.vcf"));
    Write(plain, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ola\r\nEND:VCARD\r\n");
    EXPECT_EQ(Import(plain), QStringList{QStringLiteral("1 records imported.")});
}

// A cancel while a file is read and imported rolls back what went in, and says at which row.
TEST_F(ContactImport, ACancelledImportOfAFileAddsNothing)
{
    const QString csv = dir.filePath(QStringLiteral("long.csv"));
    Write(csv, AddressBookCsv(3000));
    int calls = 0;
    try {
        ImportContactFile(w->DataModule()->datadane1, csv, [&](int64_t Done, int64_t Total) {
            EXPECT_LE(Done, Total);
            return ++calls < 3;
        });
        ADD_FAILURE() << "not cancelled";
    } catch (const EContactFile& e) {
        // Rows 1, 257 and 513 of the data report progress; the third call cancels.
        EXPECT_EQ(e.Message(), "The import was cancelled at row 514; nothing was imported.");
    }
    EXPECT_EQ(
        w->DataModule()->datadane1.Scalar(QStringLiteral("SELECT count(*) FROM \"data.\"")).toInt(),
        0);
}
