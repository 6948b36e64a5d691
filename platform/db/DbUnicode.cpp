// Unicode collation and LIKE registered on SQLite connections.
#include "DbUnicode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace plakora {

namespace {

QString FromUtf8(const void* Data, int Length)
{
    return QString::fromUtf8(static_cast<const char*>(Data), Length);
}

// One code point of the Basic Multilingual Plane from well-formed UTF-8 at P; the bytes it
// takes, or 0 for anything else (ill-formed, a surrogate, a non-character, beyond the plane),
// which the caller leaves to Qt's decoder.
int DecodeBmp(const unsigned char* P, const unsigned char* End, char16_t& Out)
{
    const unsigned c = P[0];
    if (c < 0x80) {
        Out = char16_t(c);
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        if (End - P < 2 || (P[1] & 0xC0) != 0x80) return 0;
        Out = char16_t(((c & 0x1F) << 6) | (P[1] & 0x3F));
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (End - P < 3 || (P[1] & 0xC0) != 0x80 || (P[2] & 0xC0) != 0x80) return 0;
        const unsigned v = ((c & 0x0F) << 12) | ((P[1] & 0x3F) << 6) | (P[2] & 0x3F);
        if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF) || (v >= 0xFDD0 && v <= 0xFDEF) ||
            v >= 0xFFFE)
            return 0;
        Out = char16_t(v);
        return 3;
    }
    return 0;
}

} // namespace

int CompareUtf8NoCase(const void* A, int LengthA, const void* B, int LengthB)
{
    const auto* a = static_cast<const unsigned char*>(A);
    const auto* b = static_cast<const unsigned char*>(B);
    // An equal run of bytes is an equal run of characters: start at the character in which
    // the texts first differ.
    const int n = std::min(LengthA, LengthB);
    int i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i > 0 && (a[i - 1] & 0x80)) {
        int j = i - 1;
        while (j > 0 && (a[j] & 0xC0) == 0x80 && i - j < 4)
            --j;
        i = j;
    }
    // Folded code unit by code unit, as Qt compares without case; a shorter text that is a
    // prefix of the other is the smaller.
    const unsigned char *pa = a + i, *pb = b + i;
    const unsigned char *ea = a + LengthA, *eb = b + LengthB;
    while (pa < ea && pb < eb) {
        char16_t x, y;
        const int da = DecodeBmp(pa, ea, x);
        const int db = DecodeBmp(pb, eb, y);
        if (da == 0 || db == 0)
            return QString::compare(FromUtf8(pa, int(ea - pa)), FromUtf8(pb, int(eb - pb)),
                                    Qt::CaseInsensitive);
        if (x != y) {
            const char16_t fx = x < 0x80 ? char16_t(x >= 'A' && x <= 'Z' ? x + 32 : x)
                                         : char16_t(QChar::toCaseFolded(char32_t(x)));
            const char16_t fy = y < 0x80 ? char16_t(y >= 'A' && y <= 'Z' ? y + 32 : y)
                                         : char16_t(QChar::toCaseFolded(char32_t(y)));
            if (fx != fy) return fx < fy ? -1 : 1;
        }
        pa += da;
        pb += db;
    }
    if (pa == ea && pb == eb) return 0;
    return pa == ea ? -1 : 1;
}

namespace {

int CompareNoCase(void*, int LengthA, const void* A, int LengthB, const void* B)
{
    return CompareUtf8NoCase(A, LengthA, B, LengthB);
}

// Patterns are compared as folded UCS-4 code points, so that "_" takes one character even
// outside the basic plane.
std::vector<char32_t> Folded(const QString& S)
{
    std::vector<char32_t> out;
    out.reserve(size_t(S.size()));
    for (char32_t c : S.toCaseFolded().toUcs4())
        out.push_back(c);
    return out;
}

// A pattern taken apart once: a literal code point or one of the two wildcards per token.
struct TLikePattern
{
    struct TToken
    {
        char32_t C;
        int Kind; // 0 literal, 1 "_", 2 "%"
    };
    std::vector<TToken> Tokens;
    QByteArray Source; // the pattern (UTF-8) and the escape it was made from
    QChar Escape;
};

TLikePattern CompileLike(const QString& Pattern, QChar Escape)
{
    TLikePattern out;
    out.Escape = Escape;
    const std::vector<char32_t> pat = Folded(Pattern);
    const char32_t esc = Escape.isNull() ? 0 : QString(Escape).toCaseFolded().toUcs4().value(0);
    for (size_t i = 0; i < pat.size(); ++i) {
        const char32_t c = pat[i];
        if (esc && c == esc && i + 1 < pat.size())
            out.Tokens.push_back({pat[++i], 0});
        else if (c == U'%')
            out.Tokens.push_back({c, 2});
        else if (c == U'_')
            out.Tokens.push_back({c, 1});
        else
            out.Tokens.push_back({c, 0});
    }
    return out;
}

// Greedy matching with one back-tracking point (the last "%"): linear in most cases, at worst
// pattern length x text length, never exponential. S is the folded text.
bool MatchLike(const TLikePattern& P, const char32_t* S, size_t N)
{
    const auto& p = P.Tokens;
    size_t si = 0, pi = 0, starP = size_t(-1), starS = 0;
    while (si < N) {
        if (pi < p.size() && p[pi].Kind == 2) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p[pi].Kind == 1 || p[pi].C == S[si])) {
            ++pi;
            ++si;
        } else if (starP != size_t(-1)) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].Kind == 2)
        ++pi;
    return pi == p.size();
}

// The folded text into Out: ASCII folds byte by byte (as Unicode folding does for it), any
// other text through Qt's folding.
void FoldInto(const unsigned char* Text, int Length, std::vector<char32_t>& Out)
{
    Out.clear();
    for (int i = 0; i < Length; ++i) {
        const unsigned char c = Text[i];
        if (c & 0x80) {
            Out = Folded(FromUtf8(Text, Length));
            return;
        }
        Out.push_back(c >= 'A' && c <= 'Z' ? char32_t(c + 32) : char32_t(c));
    }
}

void DeletePattern(void* P)
{
    delete static_cast<TLikePattern*>(P);
}

void LikeFunction(sqlite3_context* Context, int Count, sqlite3_value** Values)
{
    // "X LIKE Y ESCAPE Z" calls like(Y, X, Z); a NULL operand gives NULL.
    for (int i = 0; i < Count; ++i)
        if (sqlite3_value_type(Values[i]) == SQLITE_NULL) {
            sqlite3_result_null(Context);
            return;
        }
    const auto bytes = [&](int i) {
        return QByteArrayView(reinterpret_cast<const char*>(sqlite3_value_text(Values[i])),
                              sqlite3_value_bytes(Values[i]));
    };
    QChar escape;
    if (Count == 3) {
        const QByteArrayView b = bytes(2);
        // One ASCII byte is the common escape; anything else is read as text.
        const QString e =
            b.size() == 1 && !(b[0] & 0x80) ? QString(QLatin1Char(b[0])) : QString::fromUtf8(b);
        if (e.size() != 1) {
            sqlite3_result_error(Context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0);
    }
    // The pattern is taken apart once per statement and kept while it stays the same value.
    auto* pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(Context, 0));
    if (!pattern || pattern->Escape != escape || pattern->Source != bytes(0)) {
        pattern = new TLikePattern(CompileLike(QString::fromUtf8(bytes(0)), escape));
        pattern->Source = bytes(0).toByteArray();
        sqlite3_set_auxdata(Context, 0, pattern, DeletePattern);
        pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(Context, 0));
        if (!pattern) {
            sqlite3_result_error_nomem(Context);
            return;
        }
    }
    thread_local std::vector<char32_t> folded;
    FoldInto(sqlite3_value_text(Values[1]), sqlite3_value_bytes(Values[1]), folded);
    sqlite3_result_int(Context, MatchLike(*pattern, folded.data(), folded.size()) ? 1 : 0);
}

} // namespace

bool UnicodeLike(const QString& Pattern, const QString& Text, QChar Escape)
{
    const std::vector<char32_t> s = Folded(Text);
    return MatchLike(CompileLike(Pattern, Escape), s.data(), s.size());
}

QString EscapeLike(const QString& Text)
{
    QString out;
    out.reserve(Text.size() + 4);
    for (QChar c : Text) {
        if (c == u'%' || c == u'_' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

bool RegisterUnicodeFunctions(sqlite3* Handle)
{
    if (!Handle) return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_collation(Handle, UnicodeNoCase, SQLITE_UTF8, nullptr, CompareNoCase) ==
               SQLITE_OK &&
           sqlite3_create_function(Handle, "like", 2, flags, nullptr, LikeFunction, nullptr,
                                   nullptr) == SQLITE_OK &&
           sqlite3_create_function(Handle, "like", 3, flags, nullptr, LikeFunction, nullptr,
                                   nullptr) == SQLITE_OK;
}

} // namespace plakora
