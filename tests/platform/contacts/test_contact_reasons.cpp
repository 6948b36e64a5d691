// The readers' reasons are named texts: through an installed source each refusal names its
// text and hands it the file's own details (rows, lines, parts, limits) in order; a part that is
// no well-formed XML is told by the kind of fault, never with the XML layer's English.
#include "platform/contacts/CsvFile.h"
#include "platform/contacts/OdsFile.h"
#include "platform/contacts/VCardFile.h"
#include "platform/contacts/XlsxFile.h"
#include "platform/core/NamedText.h"
#include "support/ZipBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace plakora;
using plakora::test::MakeZip;

namespace {

// A workbook whose first sheet is Sheet.
QByteArray WorkbookWithSheet(const QByteArray& Sheet)
{
    return MakeZip(
        {{"xl/workbook.xml", "<workbook><sheets><sheet r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/worksheets/sheet1.xml", Sheet}});
}

QString Refusal(const std::function<void()>& Read)
{
    try {
        Read();
    } catch (const EContactFile& e) {
        return e.Message();
    }
    return QStringLiteral("(read)");
}

} // namespace

TEST(ContactReasons, EachRefusalNamesItsTextWithTheFilesDetailsInOrder)
{
    // The source answers every name with the name and three places for the arguments.
    const TNamedTextSource old =
        SetNamedTextSource([](const QString& Name) { return Name + QStringLiteral("[%s|%s|%s]"); });
    QByteArray wide = "A";
    for (int i = 0; i < 300; ++i)
        wide += ",x";
    const struct
    {
        const char* Name;
        std::function<void()> Read;
        const char* Expected;
    } cases[] = {
        {"an open quote", [] { ReadCsv("A,B\n1,2\n3,\"open\n"); }, "strContactQuoteOpen[3|%s|%s]"},
        {"a long value", [] { ReadCsv("A\n1\n" + QByteArray(65537, 'x')); },
         "strContactValueTooLong[3|65536|%s]"},
        {"too many columns", [&] { ReadCsv(wide); }, "strContactTooManyColumns[1|256|%s]"},
        {"no vCard", [] { ReadVCards("A,B\n"); }, "strVCardNone[%s|%s|%s]"},
        {"an open vCard", [] { ReadVCards("BEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\n"); },
         "strVCardNotClosed[2|%s|%s]"},
        {"no zip", [] { ReadXlsx("plain text"); }, "strSheetNotZip[%s|%s|%s]"},
        {"no workbook",
         [] {
             ReadXlsx(MakeZip({{"a.txt", "x"}}));
         },
         "strXlsxPartMissing[xl/workbook.xml|%s|%s]"},
        {"a part cut short", [] { ReadXlsx(WorkbookWithSheet("<worksheet>\n<sheetData><row")); },
         "strSheetPartDamagedAt[xl/worksheets/sheet1.xml|2|16]"},
        {"a character XML does not allow",
         [] { ReadXlsx(WorkbookWithSheet("<worksheet><x>&#xD800;</x></worksheet>")); },
         "strSheetPartDamagedAt[xl/worksheets/sheet1.xml|1|15]"},
        {"an encoding the reader does not take",
         [] {
             ReadXlsx(WorkbookWithSheet("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>"
                                        "<worksheet/>"));
         },
         "strSheetPartEncoding[xl/worksheets/sheet1.xml|%s|%s]"},
        {"a part nested too deep",
         [] { ReadXlsx(WorkbookWithSheet(QByteArray("<a>").repeated(300))); },
         "strSheetPartTooComplex[xl/worksheets/sheet1.xml|%s|%s]"},
        {"no content.xml",
         [] {
             ReadOds(MakeZip({{"x", "y"}}));
         },
         "strOdsNoContent[%s|%s|%s]"},
        {"no table",
         [] {
             ReadOds(MakeZip({{"content.xml", "<d><body/></d>"}}));
         },
         "strOdsNoTable[%s|%s|%s]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Refusal(c.Read).toStdString(), c.Expected);
    }
    SetNamedTextSource(old);
    // Without a source the texts are English, the XML layer's words left out.
    const QString damaged = Refusal([] { ReadXlsx(WorkbookWithSheet("<worksheet><row")); });
    EXPECT_EQ(damaged.toStdString(),
              "The part \"xl/worksheets/sheet1.xml\" of the file is damaged at line 1, column 16.");
}
