// How many shapes a frame edits, in the language in use: "(1 item)", "(3 items)". Polish
// words take three forms after a number ("1 element", "2 elementy", "5 elementów"); a
// language with fewer forms repeats its text in the forms it does not tell apart.
#pragma once

#include <QString>

#include <cstdint>

namespace plakora {

// The form of a noun after Count: one (exactly 1), few (ending in 2, 3 or 4, but not 12, 13
// or 14) or many (every other count, 0 too).
enum class TCountForm
{
    One,
    Few,
    Many
};
TCountForm CountFormOf(int64_t Count);

// The translated constant of the count's form ("strItemsOne", "strItemsFew",
// "strItemsMany") with the count in place of its "%d".
QString ItemCountText(int64_t Count);

// A frame title for several shapes: Title followed by the count in brackets.
QString TitleWithItemCount(const QString& Title, int64_t Count);

} // namespace plakora
