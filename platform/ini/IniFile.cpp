/*
 * Keeps a settings file in memory as a list of lines, each with its raw bytes and its own line
 * ending, so that lines nobody edits are saved byte for byte. Loading splits the bytes and parses
 * each line into a section header, a key or something to carry along. Lookups go through an index
 * of line positions that is built on demand; inserting or removing lines marks it stale. Writes
 * change the lines in memory and set FModified, and the disk is touched again only by UpdateFile.
 */
#include "IniFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/NumberText.h"

#include <QFile>
#include <QStringDecoder>

#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace plakora {

namespace {

const QByteArray Bom("\xEF\xBB\xBF", 3);

// WriteString relies on this: a line feed inside a name would split into two lines at the next
// load.
bool HasLineBreakOrNul(const QString& s)
{
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c == u'\0') return true;
    return false;
}

// Reads decimal, or hexadecimal after 0x: "0x10" gives 16. Hex digits are read as unsigned 64 bits
// and then cast, so sixteen F digits give -1. A bare "0x" is left to TextToInt.
std::optional<int64_t> ParseIniInteger(const QString& Text)
{
    const QString t = Text.trimmed();
    if (t.size() > 2 && t.at(0) == u'0' && (t.at(1) == u'x' || t.at(1) == u'X')) {
        bool ok = false;
        const qulonglong v = t.mid(2).toULongLong(&ok, 16);
        if (!ok) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    return TextToInt(t);
}

} // namespace

// A missing file gives empty settings, so a first start needs no special case. Any other obstacle
// throws, because settings that merely looked empty could later be saved over the real ones.
TIniFile::TIniFile(const QString& FileName) : FFileName(FileName)
{
    const std::filesystem::path path(QFile::encodeName(FileName).toStdString());
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, since a library may also set ec for a file that does not exist.
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (ec) throw EIniError(QStringLiteral("Cannot read \"%1\"").arg(FileName));
    // Checked before opening, because opening a pipe, for example, can block. status follows
    // symbolic links, so a link to a regular file passes.
    if (status.type() != std::filesystem::file_type::regular)
        throw EIniError(QStringLiteral("\"%1\" is not a regular file").arg(FileName));
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EIniError(QStringLiteral("Cannot read \"%1\": %2").arg(FileName, file.errorString()));
    if (file.size() > MaxFileSize)
        throw EIniError(QStringLiteral("\"%1\" is too large for a settings file").arg(FileName));
    // The file's size as it is now, and a byte more to see whether it grew past the limit.
    const QByteArray bytes = file.read(file.size() + 1);
    if (bytes.size() > MaxFileSize)
        throw EIniError(QStringLiteral("\"%1\" is too large for a settings file").arg(FileName));
    // read returns whatever bytes it got, so a failure shows only in the file's error state.
    if (file.error() != QFileDevice::NoError)
        throw EIniError(QStringLiteral("Cannot read \"%1\": %2").arg(FileName, file.errorString()));
    LoadFromBytes(bytes);
}

// The form in which names are compared: " Main " and "MAIN" are the same. Index entries and
// lookups must both pass through it; the lines keep the spelling they were written with.
QString TIniFile::Fold(const QString& Name)
{
    return Name.trimmed().toCaseFolded();
}

// Blank lines, comments and lines without a usable name return early with the default Kind, and
// survive through Raw alone. The caller sets Eol.
TIniFile::TLine TIniFile::ParseLine(const QByteArray& Raw)
{
    TLine line;
    line.Raw = Raw;
    // A BOM that starts a line is a character of the line: a rewritten line that lost its
    // leading blanks must read as the same key, not as the comment after a skipped BOM.
    // Stateless: an incomplete sequence at the line's end becomes U+FFFD, as in any other place.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
    const QString text = QString(decode(Raw)).trimmed();
    if (text.isEmpty() || text.at(0) == u';') return line;
    if (text.at(0) == u'[') {
        // The last bracket closes the name, so "[a]b]" is the section "a]b" and text after it is
        // ignored. Without a closing bracket the line may still be a key: "[x=1" has the name
        // "[x".
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) {
            line.Kind = lkSection;
            line.Name = text.mid(1, close - 1);
            return line;
        }
    }
    // The first equals sign divides the line: "a = b = c" is the key "a" with the value "b = c".
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) return line;
    line.Name = text.left(eq).trimmed();
    if (line.Name.isEmpty()) return line;
    line.Kind = lkKey;
    line.Value = text.mid(eq + 1).trimmed();
    return line;
}

// Replaces all state. "a=1\r\nb=2" becomes two lines, the second with an empty Eol, and FNewline
// becomes "\r\n": the first ending found is the one given to new lines.
void TIniFile::LoadFromBytes(const QByteArray& Bytes)
{
    FLines.clear();
    FIndexValid = false;
    FModified = false;
    FNewline = "\n";
    FHasBom = Bytes.startsWith(Bom);
    const qsizetype start = FHasBom ? Bom.size() : 0;
    bool newlineSeen = false;
    qsizetype pos = start;
    while (pos < Bytes.size()) {
        qsizetype nl = Bytes.indexOf('\n', pos);
        QByteArray raw;
        QByteArray eol;
        if (nl < 0) {
            raw = Bytes.mid(pos);
            pos = Bytes.size();
        } else {
            qsizetype end = nl;
            // The test against pos keeps an empty first line from looking at the byte before the
            // text.
            if (end > pos && Bytes.at(end - 1) == '\r') --end;
            raw = Bytes.mid(pos, end - pos);
            eol = Bytes.mid(end, nl + 1 - end);
            pos = nl + 1;
            if (!newlineSeen) {
                FNewline = eol;
                newlineSeen = true;
            }
        }
        TLine line = ParseLine(raw);
        line.Eol = eol;
        FLines.push_back(std::move(line));
    }
}

// Joining the lines again gives exactly the loaded bytes when nothing was edited, mixed line
// endings included.
QByteArray TIniFile::SaveToBytes() const
{
    QByteArray out;
    if (FHasBom) out += Bom;
    for (const TLine& line : FLines) {
        out += line.Raw;
        out += line.Eol;
    }
    return out;
}

void TIniFile::UpdateFile()
{
    if (FFileName.isEmpty()) throw EIniError(QStringLiteral("The settings have no file name"));
    // The file's text names it and says why it failed.
    TAtomicFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly)) throw EIniError(file.errorString());
    const QByteArray bytes = SaveToBytes();
    if (file.write(bytes) != bytes.size() || !file.Commit()) throw EIniError(file.errorString());
    // Cleared only after the commit, so settings that failed to save still count as modified.
    FModified = false;
}

// Maps folded names to positions in FLines. For "[A]", "x=1", "[B]" section A has Header 0 and End
// 2, and B has Header 2 and End 3. Of repeated sections, and of repeated keys within one section,
// the first is the one found by name. Keys above the first header are not indexed.
void TIniFile::RebuildIndex() const
{
    if (FIndexValid) return;
    FSections.clear();
    FSectionByName.clear();
    int32_t current = -1;
    for (int32_t i = 0; i < int32_t(FLines.size()); ++i) {
        const TLine& line = FLines[size_t(i)];
        if (line.Kind == lkSection) {
            if (current >= 0) FSections[size_t(current)].End = i;
            TSection s;
            s.Header = i;
            FSections.push_back(std::move(s));
            current = int32_t(FSections.size()) - 1;
            const QString folded = Fold(line.Name);
            if (!FSectionByName.contains(folded)) FSectionByName.insert(folded, current);
        } else if (line.Kind == lkKey && current >= 0) {
            auto& keys = FSections[size_t(current)].Keys;
            const QString folded = Fold(line.Name);
            if (!keys.contains(folded)) keys.insert(folded, i);
        }
    }
    if (current >= 0) FSections[size_t(current)].End = int32_t(FLines.size());
    FIndexValid = true;
}

// The pointer leads into FSections, so it must not be used after a change to the lines followed by
// another lookup, which rebuilds that vector.
const TIniFile::TSection* TIniFile::FindSection(const QString& Section) const
{
    RebuildIndex();
    auto it = FSectionByName.constFind(Fold(Section));
    if (it == FSectionByName.constEnd()) return nullptr;
    return &FSections[size_t(it.value())];
}

int32_t TIniFile::FindKeyLine(const QString& Section, const QString& Key) const
{
    const TSection* s = FindSection(Section);
    if (!s) return -1;
    auto it = s->Keys.constFind(Fold(Key));
    return it == s->Keys.constEnd() ? -1 : it.value();
}

const TIniFile::TLine* TIniFile::FindKey(const QString& Section, const QString& Key) const
{
    const int32_t i = FindKeyLine(Section, Key);
    return i < 0 ? nullptr : &FLines[size_t(i)];
}

QStringList TIniFile::Sections() const
{
    RebuildIndex();
    QStringList out;
    for (int32_t i = 0; i < int32_t(FSections.size()); ++i) {
        const QString& name = FLines[size_t(FSections[size_t(i)].Header)].Name;
        // A repeated section has its own entry, but the map points to the first one, so each name
        // is listed once, in file order.
        if (FSectionByName.value(Fold(name)) == i) out << name;
    }
    return out;
}

QStringList TIniFile::SectionKeys(const QString& Section) const
{
    const TSection* s = FindSection(Section);
    QStringList out;
    if (!s) return out;
    for (int32_t i = s->Header + 1; i < s->End; ++i) {
        const TLine& line = FLines[size_t(i)];
        // Drops repeated keys in the same way: only the line the index points to is listed.
        if (line.Kind == lkKey && s->Keys.value(Fold(line.Name)) == i) out << line.Name;
    }
    return out;
}

bool TIniFile::SectionExists(const QString& Section) const
{
    return FindSection(Section) != nullptr;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Key) const
{
    return FindKey(Section, Key) != nullptr;
}

QString TIniFile::ReadString(const QString& Section, const QString& Key,
                             const QString& Default) const
{
    const TLine* line = FindKey(Section, Key);
    // A key that is present with nothing after the equals sign gives an empty string, not Default.
    return line ? line->Value : Default;
}

int32_t TIniFile::ReadInteger(const QString& Section, const QString& Key, int32_t Default) const
{
    const TLine* line = FindKey(Section, Key);
    if (!line) return Default;
    const auto v = ParseIniInteger(line->Value);
    // The range is tested on 64 bits before narrowing, so a value too large gives Default instead
    // of a wrapped number.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return Default;
    return static_cast<int32_t>(*v);
}

bool TIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
    const TLine* line = FindKey(Section, Key);
    if (!line) return Default;
    // Numbers come first, any but 0 being true; then the words true and false in any case. Other
    // text, such as "yes", gives Default.
    if (const auto v = ParseIniInteger(line->Value)) return *v != 0;
    if (line->Value.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (line->Value.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    return Default;
}

double TIniFile::ReadFloat(const QString& Section, const QString& Key, double Default) const
{
    const TLine* line = FindKey(Section, Key);
    if (!line) return Default;
    const auto v = TextToFloat(line->Value);
    return v ? *v : Default;
}

// A closing bracket is allowed because ParseLine looks for the last one in the line.
bool TIniFile::IsValidSectionName(const QString& Section)
{
    return !HasLineBreakOrNul(Section);
}

// Without this, a line appended after an unterminated "b=2" would join it as "b=2c=3".
void TIniFile::TerminateLastLine()
{
    if (!FLines.empty() && FLines.back().Eol.isEmpty()) FLines.back().Eol = FNewline;
}

// Raw comes without a line ending, and At may equal the number of lines to append. Positions and
// TSection pointers obtained earlier are stale afterwards.
void TIniFile::InsertLine(int32_t At, const QByteArray& Raw)
{
    if (At >= int32_t(FLines.size())) TerminateLastLine();
    TLine line = ParseLine(Raw);
    line.Eol = FNewline;
    FLines.insert(FLines.begin() + At, std::move(line));
    FIndexValid = false;
    FModified = true;
}

void TIniFile::RemoveLines(int32_t From, int32_t Count)
{
    FLines.erase(FLines.begin() + From, FLines.begin() + From + Count);
    FIndexValid = false;
    FModified = true;
}

// Replaces the value of an existing key in place, adds a key to an existing section, or appends a
// new section. Bad names throw before anything changes, while line breaks and NULs in the value
// become blanks.
void TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
    if (!IsValidSectionName(Section))
        throw std::invalid_argument("an ini section name cannot hold a line break");
    const QString key = Key.trimmed();
    // These names would not read back as the same key: an equals sign would cut the name short, a
    // leading semicolon makes a comment, and a leading bracket can make a section.
    if (key.isEmpty() || HasLineBreakOrNul(Key) || Key.contains(u'=') || key.at(0) == u'[' ||
        key.at(0) == u';')
        throw std::invalid_argument("not a valid ini key name");
    QString value = Value;
    for (QChar& c : value)
        if (c == u'\r' || c == u'\n' || c == u'\0') c = u' ';

    const TSection* s = FindSection(Section);
    if (s) {
        const int32_t at = FindKeyLine(Section, Key);
        if (at >= 0) {
            TLine& line = FLines[size_t(at)];
            // An unchanged value keeps its line as it was written.
            if (line.Value == value.trimmed()) return;
            const QByteArray eol = line.Eol;
            // The name keeps the file's spelling, but blanks around it go: "  Width = 5" set to 6
            // becomes "Width=6". ParseLine leaves Eol empty, hence the saved copy. Neither
            // position nor key changes, so the index stays valid.
            line = ParseLine((line.Name + QLatin1Char('=') + value).toUtf8());
            line.Eol = eol;
            FModified = true;
            return;
        }
        // After the last line of the section that is not blank, so that a blank line
        // before the next section stays where it is.
        int32_t last = s->End - 1;
        // The walk stops at the header, so an empty section gets the key right below it. For
        // "[A]", "x=1", "", "[B]" it goes from 2 to 1 and the key is inserted at 2.
        while (last > s->Header && FLines[size_t(last)].Raw.trimmed().isEmpty())
            --last;
        InsertLine(last + 1, (Key + QLatin1Char('=') + value).toUtf8());
        return;
    }
    TerminateLastLine();
    // Sets the new section apart by one blank line, unless the file is empty or already ends with
    // one.
    if (!FLines.empty() && !FLines.back().Raw.trimmed().isEmpty())
        InsertLine(int32_t(FLines.size()), QByteArray());
    InsertLine(int32_t(FLines.size()), (QLatin1Char('[') + Section + QLatin1Char(']')).toUtf8());
    InsertLine(int32_t(FLines.size()), (Key + QLatin1Char('=') + value).toUtf8());
}

void TIniFile::WriteInteger(const QString& Section, const QString& Key, int64_t Value)
{
    WriteString(Section, Key, IntToQText(Value));
}

void TIniFile::WriteBool(const QString& Section, const QString& Key, bool Value)
{
    // Written as digits, which ReadBool takes through its number branch.
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& Section, const QString& Key, double Value)
{
    WriteString(Section, Key, QString::fromStdString(DoubleToText(Value)));
}

void TIniFile::DeleteKey(const QString& Section, const QString& Key)
{
    const int32_t at = FindKeyLine(Section, Key);
    // A missing key changes nothing and leaves FModified as it was.
    if (at >= 0) RemoveLines(at, 1);
}

void TIniFile::EraseSection(const QString& Section)
{
    // Each removal makes the index stale, so the next search finds a further section of the same
    // name, until none is left. Comments and blank lines up to the next header go too.
    while (const TSection* s = FindSection(Section))
        RemoveLines(s->Header, s->End - s->Header);
}

void TIniFile::Clear()
{
    // Clearing settings that are already empty does not count as a change. FNewline and FHasBom
    // are kept, so lines added later follow the loaded file's format.
    if (!FLines.empty()) FModified = true;
    FLines.clear();
    FIndexValid = false;
}

} // namespace plakora
