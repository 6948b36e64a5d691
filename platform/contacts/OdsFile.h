// OpenDocument spreadsheets (.ods): the first table of "content.xml" read as a sheet of texts,
// its first non-empty row the header. Repeated rows and cells are expanded only where they
// hold a value (the trailing million empty rows of a saved sheet cost nothing); numbers,
// dates and Booleans are written as the contact table keeps them.
#pragma once

#include "ContactSheet.h"

namespace plakora {

// Raises EContactFile for a file that is no spreadsheet, damaged XML or data beyond the limits.
TContactSheet ReadOds(const QByteArray& Bytes);

} // namespace plakora
