// Import and export of the contact table as pure rules and file work, without dialogs: the
// mapping of a file's column names to the contact fields (the panel's labels, the field names
// and the common names of address-book and spreadsheet exports), the import of a sheet as one
// transaction, the sheet of the table for export, and reading and writing a contact file in
// the format its name or content says.
#pragma once

#include "platform/contacts/ContactSheet.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace plakora {

class TDbConnection;

// The width of a text field of the contact table: longer imported values are refused.
inline constexpr int32_t ContactFieldWidth = 200;

// For each column of Header, the index of its field in ContactFields() or -1. Names are
// compared trimmed and without case; a field takes one column only (the first "email" column
// is the company's, the second the person's, as the panel's labels run).
QList<int32_t> MapContactColumns(const QStringList& Header);

// Address books export the person's name in parts ("First Name", "Middle Name", "Last Name";
// "Given Name", "Family Name"): when no column of Header is mapped to the name (Map from
// MapContactColumns), the unmapped columns of those parts in the order a name is written;
// empty otherwise. An import joins their values with blanks into the name.
QList<qsizetype> ContactNameParts(const QStringList& Header, const QList<int32_t>& Map);

// From this many rows on, an import builds the table's indexes once after the rows.
inline constexpr int64_t BulkImportRows = 2000;

// Progress of a long run: Done of Total; answering false cancels it.
using TContactProgress = std::function<bool(int64_t Done, int64_t Total)>;

// Appends the rows of Sheet to the contact table in one transaction, values trimmed, empty rows
// skipped; answers how many records were added. Any problem (no column matches a field, a
// value longer than a field holds, a database failure, a cancel) rolls everything back and
// raises EContactFile naming the row (the file's row, the header being row 1) and the reason.
int64_t ImportContactSheet(TDbConnection& Db, const TContactSheet& Sheet,
                           const TContactProgress& Progress = {});

// Every record of the contact table, in table order, under the panel's labels.
TContactSheet ContactExportSheet(TDbConnection& Db, const TContactProgress& Progress = {});

enum TContactFileKind : uint8_t
{
    cfCsv,
    cfXlsx,
    cfOds,
    cfVCard
};

// The kind by the file's content (a zip with "content.xml" is ODS, another zip XLSX, a
// "BEGIN:VCARD" vCard), else by its extension, else CSV.
TContactFileKind ContactFileKind(const QString& FileName, const QByteArray& Head);
// Reads a contact file of any kind (vCard columns mapped as their names say); raises
// EContactFile for a file that cannot be read.
TContactSheet ReadContactFile(const QString& FileName);
// Writes the sheet in the kind the name's extension says (".xlsx", ".vcf", else CSV) through a
// temporary file, so that a failure leaves an old file as it was; raises EContactFile.
void WriteContactFile(const QString& FileName, const TContactSheet& Sheet);

} // namespace plakora
