// Import and export of the contact table as pure rules and file work, without dialogs: the
// mapping of a file's column names to the contact fields (the panel's labels, the field names
// and the common names of address-book and spreadsheet exports), the import of a sheet as one
// transaction, the sheet of the table for export, and reading and writing a contact file in
// the format its name or content says.
#pragma once

#include "platform/contacts/ContactRows.h"
#include "platform/contacts/ContactSheet.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace plakora {

class TDbConnection;

// The width of a text field of the contact table: longer imported values are refused.
inline constexpr int32_t ContactFieldWidth = 200;

// The labels of the contact fields in ContactFields() order, as the panel shows them in the
// language in use; an empty list or entry stands for the built-in caption. They are the
// column names an export writes and the first names an import looks for.
//
// For each column of Header, the index of its field in ContactFields() or -1. Names are
// compared trimmed and without case, first with Labels, then with the built-in captions, the
// field names and the common names of address-book and spreadsheet exports; a field takes one
// column only (the first that names it).
QList<int32_t> MapContactColumns(const QStringList& Header, const QStringList& Labels = {});

// Address books export the person's name in parts ("First Name", "Middle Name", "Last Name";
// "Given Name", "Family Name"): when no column of Header is mapped to the name (Map from
// MapContactColumns), the unmapped columns of those parts in the order a name is written;
// empty otherwise. An import joins their values with blanks into the name.
QList<qsizetype> ContactNameParts(const QStringList& Header, const QList<int32_t>& Map);

// From this many rows on, an import builds the table's indexes once after the rows, and keeps
// only a small cache of the database's pages in memory (the rest go to the file as the cache
// fills), so that its memory does not grow with the length of the file.
inline constexpr int64_t BulkImportRows = 2000;

// Progress of a long run: Done of Total; answering false cancels it.
using TContactProgress = std::function<bool(int64_t Done, int64_t Total)>;

// Appends the rows to the contact table in one transaction as they are read, one row in
// memory at a time, values trimmed, empty rows skipped; answers how many records were added.
// Any problem (no column matches a field, a value longer than a field holds, a fault of the
// file, a database failure, a cancel) rolls everything back and raises EContactFile naming the
// row (the row of the sheet, the header being row 1, or the file's line where the reader says
// so) and the reason; the first problem in the file's order is the one told. Progress gets the
// rows' own measure (Done, Total).
int64_t ImportContactRows(TDbConnection& Db, TContactRows& Rows,
                          const TContactProgress& Progress = {}, const QStringList& Labels = {});
// The same for a sheet in memory (progress in rows).
int64_t ImportContactSheet(TDbConnection& Db, const TContactSheet& Sheet,
                           const TContactProgress& Progress = {}, const QStringList& Labels = {});

// Every record of the contact table, in table order, under the labels.
TContactSheet ContactExportSheet(TDbConnection& Db, const TContactProgress& Progress = {},
                                 const QStringList& Labels = {});

enum TContactFileKind : uint8_t
{
    cfCsv,
    cfXlsx,
    cfOds,
    cfVCard,
    cfXls // an old binary workbook, which is not read
};

// The kind by the file's content (a zip with "content.xml" is ODS, another zip XLSX, an Office
// compound file or a binary ".xls" the old workbook, a "BEGIN:VCARD" vCard), else by its
// extension, else CSV.
TContactFileKind ContactFileKind(const QString& FileName, const QByteArray& Head);
// A contact file of any kind opened for reading its rows (vCard columns mapped as their names
// say): CSV and vCard are read a piece at a time as the rows are asked for, a workbook is parsed
// whole. Raises EContactFile for a file that cannot be read, and for an old ".xls" workbook with
// what to do instead.
std::unique_ptr<TContactRows> OpenContactFile(const QString& FileName);
// Every row of a contact file at once.
TContactSheet ReadContactFile(const QString& FileName);

// What an import of a file did: the records added, and what the file held that no field takes.
struct TContactImport
{
    int64_t Added = 0;
    TContactLeftOut LeftOut;
};
// Imports a contact file as ImportContactRows does (progress in bytes of the file).
TContactImport ImportContactFile(TDbConnection& Db, const QString& FileName,
                                 const TContactProgress& Progress = {},
                                 const QStringList& Labels = {});
// Writes the sheet in the kind the name's extension says (".xlsx", ".vcf", else CSV) through a
// temporary file, so that a failure leaves an old file as it was; raises EContactFile. A vCard
// takes its values from the columns the labels name.
void WriteContactFile(const QString& FileName, const TContactSheet& Sheet,
                      const QStringList& Labels = {});

} // namespace plakora
