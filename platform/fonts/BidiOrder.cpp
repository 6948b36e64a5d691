// Line reordering through FriBidi: UTF-16 to code points and back, so that a surrogate pair
// moves as one character.
#include "platform/fonts/BidiOrder.h"

#include <QChar>

#include <fribidi.h>

#include <numeric>

namespace plakora {

// Turns one logical line into its visual order: UTF-16 units are paired into code points, FriBidi
// assigns embedding levels and reorders them, and the result is spread back over the units. The
// output starts as the identity, so each early return leaves a valid left-to-right line.
// Reordering leaves the characters themselves alone; swapping brackets for their mirror images is
// the separate second function.
void BidiReorderLine(QStringView Text, TBidiLine& Out)
{
    const int32_t len = int32_t(std::min<qsizetype>(Text.size(), 1 << 28));
    Out.VisualToLogical.resize(size_t(len));
    std::iota(Out.VisualToLogical.begin(), Out.VisualToLogical.end(), 0);
    Out.RightToLeft.assign(size_t(len), 0);
    Out.AnyRightToLeft = false;
    const char16_t* t = Text.utf16();
    // Text below the Hebrew block has no right-to-left characters.
    bool needed = false;
    for (int32_t i = 0; i < len && !needed; ++i)
        needed = t[i] >= 0x0590;
    if (!needed) return;

    std::vector<FriBidiChar> cps;
    std::vector<int32_t> unitOf; // first UTF-16 unit of each code point
    cps.reserve(size_t(len));
    unitOf.reserve(size_t(len) + 1);
    for (int32_t i = 0; i < len; ++i) {
        unitOf.push_back(i);
        if (QChar::isHighSurrogate(t[i]) && i + 1 < len && QChar::isLowSurrogate(t[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cps.push_back(0x10000 + ((FriBidiChar(t[i]) - 0xD800) << 10) + (t[i + 1] - 0xDC00));
            ++i;
        } else {
            // An unpaired surrogate goes in as it stands, so that no unit is lost.
            cps.push_back(t[i]);
        }
    }
    // The closing entry lets unitOf[k + 1] bound the last code point too.
    unitOf.push_back(len);
    const auto n = FriBidiStrIndex(cps.size());
    std::vector<FriBidiCharType> types(cps.size());
    std::vector<FriBidiBracketType> brackets(cps.size());
    std::vector<FriBidiLevel> levels(cps.size());
    std::vector<FriBidiStrIndex> map(cps.size());
    std::iota(map.begin(), map.end(), 0);
    fribidi_get_bidi_types(cps.data(), n, types.data());
    fribidi_get_bracket_types(cps.data(), n, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base,
                                            levels.data()) == 0)
        return;
    if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), n, 0, base, levels.data(),
                             nullptr, map.data()) == 0)
        return;
    // For the units A, D83D, DE00 the code points are 0 and 1; shown in the order 1, 0 they give
    // the units 1, 2, 0.
    size_t v = 0;
    for (FriBidiStrIndex k = 0; k < n; ++k) {
        const int32_t cp = map[size_t(k)];
        if (cp < 0 || cp >= int32_t(n)) continue;
        for (int32_t u = unitOf[size_t(cp)]; u < unitOf[size_t(cp) + 1]; ++u)
            if (v < Out.VisualToLogical.size()) Out.VisualToLogical[v++] = u;
    }
    // Levels stay in logical order, so k needs no map here; an odd level is right to left.
    for (FriBidiStrIndex k = 0; k < n; ++k) {
        if (!FRIBIDI_LEVEL_IS_RTL(levels[size_t(k)])) continue;
        Out.AnyRightToLeft = true;
        for (int32_t u = unitOf[size_t(k)]; u < unitOf[size_t(k) + 1]; ++u)
            Out.RightToLeft[size_t(u)] = 1;
    }
}

char16_t BidiMirror(char16_t Char)
{
    FriBidiChar m = Char;
    // A mirror image outside one UTF-16 unit can't be returned, so the character stays.
    if (fribidi_get_mirror_char(Char, &m) && m <= 0xFFFF) return char16_t(m);
    return Char;
}

} // namespace plakora
