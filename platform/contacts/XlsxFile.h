// Excel workbooks (.xlsx): the first worksheet read as a sheet of texts (shared and inline
// strings, numbers, Booleans, dates by their cell format), its first non-empty row the header;
// and a sheet written as one worksheet by libxlsxwriter. Formulas give their cached values.
#pragma once

#include "ContactSheet.h"

namespace plakora {

// Raises EContactFile for a file that is no workbook, a damaged part, or data beyond the
// limits.
TContactSheet ReadXlsx(const QByteArray& Bytes);
// The workbook's bytes; raises EContactFile when it cannot be made (a value longer than a cell
// holds).
QByteArray WriteXlsx(const TContactSheet& Sheet);

} // namespace plakora
