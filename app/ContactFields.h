// The contact fields a card binds to: the data edits of the contact panel by their names
// ("sDBEdit1" ... "sDBEdit15"), each with its field of the contact table and the caption of its
// label, in the panel's order (the company block, then the person block). A shape is bound to
// a field when its Tag is 1 and its Name is the field's edit name.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace plakora {

struct TContactField
{
    QString EditName; // "sDBEdit6"
    QString Field;    // "NAME"
    QString Caption;  // "Name"
};

// The fifteen fields in the panel's order; the last ("sDBEdit15", INFO3) is the logo's path,
// bound only by image shapes.
const std::vector<TContactField>& ContactFields();
// The field of an edit name (compared without case); null when there is none.
const TContactField* ContactFieldOfEdit(const QString& EditName);
// The number in an edit name ("sDBEdit12" -> 12); 0 for other names.
int32_t ContactEditNumber(const QString& EditName);

} // namespace plakora
