// Shaping for the outline texts: Arabic letters take the presentation form their neighbours
// ask for (one pass from the first letter to the last), lam followed by alef becomes one
// ligature, and the shaped line is put into visual order with mirrored brackets in
// right-to-left runs. The forms come from Unicode's Arabic Presentation Forms-A and -B as
// Qt's character tables describe them.
#include "engine/text/dtpFontRenderer.h"

#include "platform/fonts/BidiOrder.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace plakora {

namespace {

constexpr char16_t kLam = 0x0644;

bool InJoiningRange(char16_t c)
{
    return c >= 0x0621 && c <= 0x06D3;
}

bool IsLamAlef(char16_t c)
{
    return c >= 0xFEF5 && c <= 0xFEFB;
}

// The lam-alef ligature of lam and an alef form; 0 for other characters.
char16_t LamAlefOf(char16_t Alef)
{
    switch (Alef) {
    case 0x0622:
        return 0xFEF5;
    case 0x0623:
        return 0xFEF7;
    case 0x0625:
        return 0xFEF9;
    case 0x0627:
        return 0xFEFB;
    default:
        return 0;
    }
}

// The letters with forms besides U+0621 .. U+063A and U+0641 .. U+064A.
constexpr char16_t kExtended[] = {0x0671, 0x0679, 0x067A, 0x067B, 0x067E, 0x067F, 0x0680, 0x0683,
                                  0x0684, 0x0686, 0x0687, 0x0688, 0x068C, 0x068D, 0x068E, 0x0691,
                                  0x0698, 0x06A4, 0x06A6, 0x06A9, 0x06AD, 0x06AF, 0x06B1, 0x06B3,
                                  0x06BB, 0x06BE, 0x06C0, 0x06C1, 0x06C5, 0x06C6, 0x06C7, 0x06C8,
                                  0x06C9, 0x06CB, 0x06CC, 0x06D0, 0x06D2, 0x06D3};

struct TFormTable
{
    std::vector<TArabicFormRow> Rows;
    std::array<int16_t, 0x100> ArabicIndex; // U+0600 .. U+06FF to a row, -1 for none
    std::array<int16_t, 8> LigatureIndex;   // U+FEF5 .. U+FEFC

    TFormTable()
    {
        ArabicIndex.fill(-1);
        LigatureIndex.fill(-1);
        std::vector<char16_t> bases;
        for (char16_t c = 0x0621; c <= 0x063A; ++c)
            bases.push_back(c);
        bases.push_back(0x0640);
        for (char16_t c = 0x0641; c <= 0x064A; ++c)
            bases.push_back(c);
        bases.insert(bases.end(), std::begin(kExtended), std::end(kExtended));
        for (char16_t b : bases) {
            TArabicFormRow row;
            row.Base = b;
            ArabicIndex[b - 0x0600] = int16_t(Rows.size());
            Rows.push_back(row);
        }
        // Every presentation form that decomposes into one of the bases fills its slot, the
        // first of a kind in code order.
        for (char32_t c = 0xFB50; c <= 0xFEFC; ++c) {
            const QChar::Decomposition tag = QChar::decompositionTag(c);
            const QString d = QChar::decomposition(c);
            if (d.size() != 1) continue;
            const char16_t base = d.at(0).unicode();
            if (base < 0x0600 || base > 0x06FF || ArabicIndex[base - 0x0600] < 0) continue;
            TArabicFormRow& row = Rows[size_t(ArabicIndex[base - 0x0600])];
            char16_t* slot = tag == QChar::Isolated  ? &row.Isolated
                             : tag == QChar::Final   ? &row.Final
                             : tag == QChar::Initial ? &row.Initial
                             : tag == QChar::Medial  ? &row.Medial
                                                     : nullptr;
            if (slot && *slot == 0) *slot = char16_t(c);
        }
        // Tatweel has no forms of its own: it stands for itself.
        Rows[size_t(ArabicIndex[0x40])].Isolated = 0x0640;
        for (char16_t l :
             {char16_t(0xFEF5), char16_t(0xFEF7), char16_t(0xFEF9), char16_t(0xFEFB)}) {
            LigatureIndex[l - 0xFEF5] = int16_t(Rows.size());
            Rows.push_back({l, l, char16_t(l + 1), 0, 0});
        }
    }

    const TArabicFormRow* Row(char16_t c) const
    {
        int16_t i = -1;
        if (c >= 0x0600 && c <= 0x06FF)
            i = ArabicIndex[c - 0x0600];
        else if (c >= 0xFEF5 && c <= 0xFEFC)
            i = LigatureIndex[c - 0xFEF5];
        return i >= 0 ? &Rows[size_t(i)] : nullptr;
    }
};

const TFormTable& Table()
{
    static const TFormTable table;
    return table;
}

} // namespace

const std::vector<TArabicFormRow>& ArabicFormRows()
{
    return Table().Rows;
}

const TArabicFormRow* ArabicFormRow(char16_t Char)
{
    return Table().Row(Char);
}

void TdtpFontRenderer::ShapeText(QStringView Text, TdtpShapedText& Out)
{
    const int32_t n = int32_t(std::min<qsizetype>(Text.size(), 1 << 28));
    const char16_t* t = Text.utf16();
    Out.Length = n;
    // Contextual shaping in logical order; each shaped character with the characters it
    // stands for.
    QString shaped;
    shaped.reserve(n);
    std::vector<int32_t> first, count;
    first.reserve(size_t(n));
    count.reserve(size_t(n));
    bool anyArabic = false;
    for (int32_t i = 0; i < n && !anyArabic; ++i)
        anyArabic = t[i] >= 0x0621 && t[i] <= 0x06D3;
    if (!anyArabic) {
        shaped = Text.toString();
        for (int32_t i = 0; i < n; ++i) {
            first.push_back(i);
            count.push_back(1);
        }
    } else {
        const TFormTable& table = Table();
        bool prevJoins = false;
        int32_t dropped = -1;
        for (int32_t i = 0; i < n; ++i) {
            char16_t d = t[i];
            const bool hasNext = i + 1 < n;
            const char16_t e = hasNext ? t[i + 1] : 0;
            if (d == kLam && hasNext && LamAlefOf(e) != 0) {
                d = LamAlefOf(e);
                dropped = i + 1;
            }
            const TArabicFormRow* rd = table.Row(d);
            const TArabicFormRow* re = hasNext ? table.Row(e) : nullptr;
            const bool eJoins = hasNext && (InJoiningRange(e) || IsLamAlef(d)) && re &&
                                (re->Final != 0 || re->Medial != 0);
            if (IsLamAlef(d)) {
                d = prevJoins && rd->Final != 0 ? rd->Final : rd->Isolated;
                prevJoins = false;
            } else if (InJoiningRange(d)) {
                if (rd) {
                    if (prevJoins && eJoins && rd->Medial != 0)
                        d = rd->Medial;
                    else if (eJoins && rd->Initial != 0)
                        d = rd->Initial;
                    else if (prevJoins && rd->Final != 0)
                        d = rd->Final;
                    else if (rd->Isolated != 0)
                        d = rd->Isolated;
                }
                prevJoins = rd && (rd->Initial != 0 || rd->Medial != 0) && eJoins;
            } else {
                prevJoins = false;
            }
            if (i == dropped) {
                // The alef is part of the ligature before it.
                if (!count.empty()) ++count.back();
                continue;
            }
            shaped.append(QChar(d));
            first.push_back(i);
            count.push_back(1);
        }
    }
    // Visual order, brackets mirrored where they run right to left.
    TBidiLine bidi;
    BidiReorderLine(shaped, bidi);
    const int32_t m = int32_t(shaped.size());
    Out.Visual.resize(m);
    Out.First.resize(size_t(m));
    Out.Count.resize(size_t(m));
    Out.RightToLeft.resize(size_t(m));
    char16_t* v = reinterpret_cast<char16_t*>(Out.Visual.data());
    const char16_t* s = reinterpret_cast<const char16_t*>(shaped.constData());
    for (int32_t k = 0; k < m; ++k) {
        const int32_t j = bidi.VisualToLogical[size_t(k)];
        const bool rtl = bidi.RightToLeft[size_t(j)] != 0;
        v[k] = rtl ? BidiMirror(s[j]) : s[j];
        Out.First[size_t(k)] = first[size_t(j)];
        Out.Count[size_t(k)] = count[size_t(j)];
        Out.RightToLeft[size_t(k)] = rtl ? 1 : 0;
    }
}

QString TdtpFontRenderer::reorder(const QString& Text)
{
    TdtpShapedText run;
    ShapeText(Text, run);
    return run.Visual;
}

} // namespace plakora
