/*
 * Turns the bytes of a language file into sections of keyed texts and answers lookups on them.
 * LoadFromFile reads the bytes and hands them to LoadFromBytes, which decodes them, walks the
 * lines and files each key under the section whose header came last. Names are folded by one rule
 * for storing and for looking up, while their first spelling and order are kept separately for
 * listing. Each load starts from an empty object, so nothing of an earlier file stays.
 */
#include "LangFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace plakora {

const QString TLangFile::LanguageSection = QStringLiteral("$LANGUAGE");
const QString TLangFile::ConstantsSection = QStringLiteral("$CONSTANTS");

namespace {

// LoadFromBytes builds its keys in the same form, but trims first and folds later; a change here
// must be made there too, or lookups miss.
QString Fold(const QString& s)
{
    return s.trimmed().toCaseFolded();
}

// The text of the bytes: UTF-16 by its byte-order mark, else UTF-8 (a mark is dropped,
// invalid sequences become replacement characters).
QString DecodeText(const QByteArray& Bytes)
{
    if (Bytes.size() >= 2) {
        const auto b0 = uint8_t(Bytes[0]), b1 = uint8_t(Bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            QStringDecoder d(b0 == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
            return d.decode(Bytes.sliced(2));
        }
    }
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.sliced(3));
    return QString::fromUtf8(Bytes);
}

bool IsBinaryLine(QStringView Line)
{
    // The decoder puts U+FFFD where bytes are invalid, so a bad sequence costs the line it stands
    // in and not the file. A last line that the size cap cut inside a UTF-8 character goes the
    // same way.
    for (QChar c : Line) {
        const char16_t u = c.unicode();
        if (u == 0 || (u < 0x20 && u != u'\t') || u == 0xFFFD) return true;
    }
    return false;
}

} // namespace

// Pairs are taken from left to right in one pass, so the four characters a\\n give "a", one
// backslash and "n", not a line break. An unknown pair such as \q and a single backslash at the
// end stay as they are.
QString TLangFile::Unescape(const QString& Raw)
{
    QString out;
    out.reserve(Raw.size());
    for (qsizetype i = 0; i < Raw.size(); ++i) {
        const QChar c = Raw.at(i);
        if (c == u'\\' && i + 1 < Raw.size()) {
            const QChar d = Raw.at(i + 1);
            if (d == u'n' || d == u't' || d == u'\\') {
                out += d == u'n' ? QChar(u'\n') : d == u't' ? QChar(u'\t') : QChar(u'\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Carriage returns are dropped, so a text with CRLF line ends comes back from Unescape with LF
// alone.
QString TLangFile::Escape(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c != u'\r')
            out += c;
    }
    return out;
}

// The pointer leads into FSections and holds only until the next new section is added, since the
// vector may move its elements then.
TLangFile::TSection* TLangFile::SectionFor(const QString& Name, bool Create)
{
    const QString key = Fold(Name);
    auto it = FIndex.constFind(key);
    if (it != FIndex.constEnd()) return &FSections[size_t(*it)];
    if (!Create) return nullptr;
    // Must come before the push: size() is still the position the new section will get.
    FIndex.insert(key, int32_t(FSections.size()));
    FSections.push_back({Name.trimmed(), {}, {}});
    FSectionOrder.append(Name.trimmed());
    return &FSections.back();
}

const TLangFile::TSection* TLangFile::FindSection(const QString& Name) const
{
    auto it = FIndex.constFind(Fold(Name));
    return it == FIndex.constEnd() ? nullptr : &FSections[size_t(*it)];
}

void TLangFile::LoadFromBytes(const QByteArray& Input)
{
    *this = TLangFile();
    QByteArray bytes = Input;
    if (bytes.size() > MaxFileSize) {
        bytes.truncate(MaxFileSize);
        FTruncated = true;
    }
    const QString text = DecodeText(bytes);
    TSection* section = nullptr;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        const QStringView line = QStringView(text).sliced(start, end - start);
        // One line end: CRLF, LF or CR.
        start = end + (end + 1 < n && text.at(end) == u'\r' && text.at(end + 1) == u'\n' ? 2 : 1);
        // The trimmed view only decides what kind of line this is. Key and value are cut from the
        // untrimmed line, so blanks after "=" stay part of the value.
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) continue;
        if (line.size() > MaxLineLength || IsBinaryLine(line)) {
            ++FSkipped;
            continue;
        }
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            if (close > 1) {
                // A header that comes up again continues its earlier section instead of starting a
                // second one.
                section = SectionFor(t.sliced(1, close - 1).toString(), true);
            } else {
                section = nullptr; // "[]" or an unclosed header: its keys are left out
                ++FSkipped;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq > 0 ? line.first(eq).trimmed().toString() : QString();
        if (!section || key.isEmpty()) {
            ++FSkipped;
            continue;
        }
        if (FEntries >= MaxEntries) {
            FTruncated = true;
            break;
        }
        const QString folded = key.toCaseFolded();
        // A repeated key keeps its first place and spelling, counts once, and takes the value of
        // its last line.
        if (!section->Values.contains(folded)) {
            section->KeyOrder.append(key);
            ++FEntries;
        }
        section->Values.insert(folded, Unescape(line.sliced(eq + 1).toString()));
    }
}

bool TLangFile::LoadFromFile(const QString& FileName, QString* Error)
{
    *this = TLangFile();
    const QFileInfo info(FileName);
    QFile f(FileName);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("The language file \"%1\" cannot be read.").arg(FileName);
        return false;
    }
    // One byte more than the cap tells that the file went on.
    QByteArray bytes = f.read(MaxFileSize + 1);
    // When the extra byte was there, this call cuts the content back to the cap and sets
    // FTruncated.
    LoadFromBytes(bytes);
    if (FSections.empty()) {
        if (Error)
            *Error = QStringLiteral("The language file \"%1\" holds no texts.").arg(FileName);
        return false;
    }
    return true;
}

QString TLangFile::Value(const QString& Section, const QString& Key) const
{
    const TSection* s = FindSection(Section);
    if (!s) return {};
    auto it = s->Values.constFind(Fold(Key));
    return it == s->Values.constEnd() ? QString() : *it;
}

bool TLangFile::HasValue(const QString& Section, const QString& Key) const
{
    // Tells a key with an empty text from a missing one; TLangManager relies on this to let a file
    // blank out a text.
    const TSection* s = FindSection(Section);
    return s && s->Values.contains(Fold(Key));
}

bool TLangFile::HasSection(const QString& Section) const
{
    return FindSection(Section) != nullptr;
}

QStringList TLangFile::Keys(const QString& Section) const
{
    const TSection* s = FindSection(Section);
    return s ? s->KeyOrder : QStringList();
}

uint16_t TLangFile::LangId() const
{
    QString v = Value(LanguageSection, QStringLiteral("LANGID")).trimmed();
    int base = 10;
    if (v.startsWith(u'$')) {
        v = v.sliced(1);
        base = 16;
    } else if (v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        v = v.sliced(2);
        base = 16;
    }
    bool ok = false;
    const uint v32 = v.toUInt(&ok, base);
    // The range is checked before narrowing: 66581 would otherwise shrink to 1045 and pass for
    // Polish. "$0415", "0x415" and "1045" all give 1045.
    return ok && v32 >= 1 && v32 <= 0xFFFF ? uint16_t(v32) : 0;
}

} // namespace plakora
