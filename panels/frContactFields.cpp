/*
 * Holds the fixed table of contact fields and finds a row by the name of its data edit.
 */
#include "frContactFields.h"

namespace plakora {

const std::array<TContactFieldRow, ContactFieldCount> ContactFieldRows = {{
    {"sDBEdit1", "Company", "COMPANY"},
    {"sDBEdit2", "City", "CITY"},
    {"sDBEdit3", "Street", "STREET"},
    {"sDBEdit4", "phone/fax", "TELEC"},
    {"sDBEdit5", "www", "WWW"},
    {"sDBEdit11", "company email", "EMAILC"},
    {"sDBEdit12", "info", "INFO"},
    {"sDBEdit6", "Name", "NAME"},
    {"sDBEdit7", "Position", "POSI"},
    {"sDBEdit8", "phone1", "TELEO"},
    {"sDBEdit9", "phone2", "TELEM"},
    {"sDBEdit10", "email", "EMAILO"},
    {"sDBEdit13", "info 1", "INFO1"},
    {"sDBEdit14", "info2", "INFO2"},
}};

// The match is exact and case-sensitive, and the row is not the number in the name: "sDBEdit6"
// gives 7, while LogoEditName has no row and gives -1.
int32_t ContactFieldRowOfEdit(const QString& Name)
{
    for (int32_t i = 0; i < ContactFieldCount; ++i)
        if (Name == QLatin1String(ContactFieldRows[size_t(i)].Edit)) return i;
    return -1;
}

} // namespace plakora
