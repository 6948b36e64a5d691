// The visual order of one line of text by the Unicode bidirectional algorithm (FriBidi). The
// line's base direction comes from its first strong character, left to right when it has
// none. Nothing is added or removed: the visual line has the logical line's length.
#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

namespace plakora {

struct TBidiLine
{
    // VisualToLogical[v]: the UTF-16 index shown at visual position v; the two units of a
    // surrogate pair keep their logical order.
    std::vector<int32_t> VisualToLogical;
    // Per logical index: 1 when the unit lies in a right-to-left run.
    std::vector<uint8_t> RightToLeft;
    // Whether any unit runs right to left (else the order is the identity).
    bool AnyRightToLeft = false;
};

void BidiReorderLine(QStringView Text, TBidiLine& Out);

// The mirror image of a character shown right to left ("(" for ")"); the character itself
// when it has none.
char16_t BidiMirror(char16_t Char);

} // namespace plakora
