// Address-book files in vCard 2.1, 3.0 and 4.0: folded lines, property groups, parameters in
// both the 2.1 form ("TEL;WORK;VOICE") and "TYPE=" lists, quoted-printable values with their
// soft line breaks and charsets, backslash escapes and structured values (N, ADR, ORG). Each
// card becomes one row of the fixed columns of VCardColumns(); what a card has more (photos,
// birthdays, further numbers) is left out and counted by its property name. Writing gives
// vCard 3.0 with lines folded at 75 bytes.
#pragma once

#include "ContactRows.h"
#include "ContactText.h"

#include <memory>

class QIODevice;

namespace plakora {

// "Company", "Name", "Title", "Company Phone", "Phone", "Mobile", "Company E-mail", "E-mail",
// "Web Page", "Street", "City", "Notes". A card is a person's: their first work, home or
// untyped number is "Phone", a second one or a cell number "Mobile", every e-mail of theirs
// "E-mail"; a fax number and what carries the type "X-COMPANY" (as the writer marks the
// company's phone and e-mail) are the company's. Of the address (the work address when there
// are several) "Street" holds the extended address, the street and the post office box, "City"
// the postal code with the locality, then the region and the country ("80-001 Gdańsk, PL").
const QStringList& VCardColumns();

// The cards of a vCard file read a piece of the file at a time: one pass over the file for its
// encoding (unless it starts with a byte-order mark), one counting the cards, then card by card.
// Raises EContactFile when the file holds no card, a card is not closed, or the data goes beyond
// the limits. LeftOut names what the cards read so far held beyond the columns: photos, logos,
// birthdays, further numbers and addresses, the vendors' own properties; what only describes
// the card (its version, maker, identity) is not counted.
class TVCardRows : public TContactRows
{
public:
    // Device as TContactTextReader takes it; it must outlive the rows.
    explicit TVCardRows(QIODevice& Device, qsizetype PieceBytes = qsizetype(256) << 10);
    ~TVCardRows() override;
    bool Next(QStringList& Row) override;
    int64_t Done() const override;
    int64_t Total() const override;
    TContactLeftOut LeftOut() const override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The whole file as a sheet (with what was left out).
TContactSheet ReadVCards(const QByteArray& Bytes);
// Rows in the columns of VCardColumns() (the sheet's header is not read); empty values write
// no property.
QByteArray WriteVCards(const TContactSheet& Sheet);

} // namespace plakora
