/*
 * Holds the fixed table that ties each contact edit to its database field and caption, and looks
 * entries up by edit name. Both lookups go through ContactFields(), so the table is the one place
 * to change a binding.
 */
#include "ContactFields.h"

namespace plakora {

const std::vector<TContactField>& ContactFields()
{
    // Built on the first call and constant afterwards, so pointers into it stay valid while the
    // program runs. Position is not the edit's number: "sDBEdit11" stands sixth.
    static const std::vector<TContactField> fields = {
        {QStringLiteral("sDBEdit1"), QStringLiteral("COMPANY"), QStringLiteral("Company")},
        {QStringLiteral("sDBEdit2"), QStringLiteral("CITY"), QStringLiteral("City")},
        {QStringLiteral("sDBEdit3"), QStringLiteral("STREET"), QStringLiteral("Street")},
        {QStringLiteral("sDBEdit4"), QStringLiteral("TELEC"), QStringLiteral("phone/fax")},
        {QStringLiteral("sDBEdit5"), QStringLiteral("WWW"), QStringLiteral("www")},
        {QStringLiteral("sDBEdit11"), QStringLiteral("EMAILC"), QStringLiteral("company email")},
        {QStringLiteral("sDBEdit12"), QStringLiteral("INFO"), QStringLiteral("info")},
        {QStringLiteral("sDBEdit6"), QStringLiteral("NAME"), QStringLiteral("Name")},
        {QStringLiteral("sDBEdit7"), QStringLiteral("POSI"), QStringLiteral("Position")},
        {QStringLiteral("sDBEdit8"), QStringLiteral("TELEO"), QStringLiteral("phone1")},
        {QStringLiteral("sDBEdit9"), QStringLiteral("TELEM"), QStringLiteral("phone2")},
        {QStringLiteral("sDBEdit10"), QStringLiteral("EMAILO"), QStringLiteral("email")},
        {QStringLiteral("sDBEdit13"), QStringLiteral("INFO1"), QStringLiteral("info 1")},
        {QStringLiteral("sDBEdit14"), QStringLiteral("INFO2"), QStringLiteral("info2")},
        {QStringLiteral("sDBEdit15"), QStringLiteral("INFO3"), QStringLiteral("logo")},
    };
    return fields;
}

const TContactField* ContactFieldOfEdit(const QString& EditName)
{
    for (const TContactField& f : ContactFields())
        if (f.EditName.compare(EditName, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

int32_t ContactEditNumber(const QString& EditName)
{
    const TContactField* f = ContactFieldOfEdit(EditName);
    // "sDBEdit" is seven characters long, so mid(7) leaves the digits. Names outside the table,
    // such as "sDBEdit99", give 0 because the lookup comes first.
    return f ? f->EditName.mid(7).toInt() : 0;
}

} // namespace plakora
