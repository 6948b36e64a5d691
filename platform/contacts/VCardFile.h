// Address-book files in vCard 2.1, 3.0 and 4.0: folded lines, property groups, parameters in
// both the 2.1 form ("TEL;WORK;VOICE") and "TYPE=" lists, quoted-printable values with their
// soft line breaks and charsets, backslash escapes and structured values (N, ADR, ORG). Each
// card becomes one row of the fixed columns of VCardColumns(); what a card has more (photos,
// birthdays, further numbers) is left out. Writing gives vCard 3.0 with lines folded at 75
// bytes.
#pragma once

#include "ContactSheet.h"

namespace plakora {

// "Company", "Name", "Title", "Company Phone", "Phone", "Mobile", "Company E-mail", "E-mail",
// "Web Page", "Street", "City", "Notes". A card is a person's: their first work, home or
// untyped number is "Phone", a second one or a cell number "Mobile", every e-mail of theirs
// "E-mail"; a fax number and what carries the type "X-COMPANY" (as the writer marks the
// company's phone and e-mail) are the company's.
const QStringList& VCardColumns();

// Raises EContactFile when the file holds no card, a card is not closed, or the data goes
// beyond the limits.
TContactSheet ReadVCards(const QByteArray& Bytes);
// Rows in the columns of VCardColumns() (the sheet's header is not read); empty values write
// no property.
QByteArray WriteVCards(const TContactSheet& Sheet);

} // namespace plakora
