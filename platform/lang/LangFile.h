// A language file (".lng") read into memory: a "[$LANGUAGE]" section with the file's language
// identifier ("LANGID") and translator details, one section per form whose keys are
// "Component.Property" (the form's own properties have no component part), and a
// "[$CONSTANTS]" section of named texts. Section and key names are compared without regard to
// case. The reader takes UTF-8 (with or without a byte-order mark) or UTF-16 with its mark,
// LF, CRLF or CR line ends; values may carry "\n", "\t" and "\\". It never fails: what cannot
// be read (binary lines, lines without "=", anything beyond the size cap) is left out and
// counted, so a damaged file gives what it can and everything else stays built-in.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace plakora {

class TLangFile
{
public:
    // Bytes beyond this are not read; a file's first MaxFileSize bytes still give their texts.
    static constexpr int64_t MaxFileSize = 4 * 1024 * 1024;
    // Longer lines are left out (no translated text is anywhere near this).
    static constexpr int32_t MaxLineLength = 16 * 1024;
    // At most this many entries are kept in all.
    static constexpr int32_t MaxEntries = 100000;

    static const QString LanguageSection;  // "$LANGUAGE"
    static const QString ConstantsSection; // "$CONSTANTS"

    TLangFile() = default;
    void LoadFromBytes(const QByteArray& Bytes);
    // Reads a file (only its first MaxFileSize bytes); false with Error set when it cannot be
    // opened, is no regular file or reads nothing.
    bool LoadFromFile(const QString& FileName, QString* Error = nullptr);

    // The value of a key, a null string when the file has none.
    QString Value(const QString& Section, const QString& Key) const;
    bool HasValue(const QString& Section, const QString& Key) const;
    bool HasSection(const QString& Section) const;
    // Section names and a section's keys as written, in file order.
    QStringList Sections() const { return FSectionOrder; }
    QStringList Keys(const QString& Section) const;

    QString Constant(const QString& Name) const { return Value(ConstantsSection, Name); }
    // The "LANGID" of the language section: decimal, "$" or "0x" hexadecimal, 1..0xFFFF;
    // 0 when missing or not such a number.
    uint16_t LangId() const;

    // What the reader had to leave out.
    bool Truncated() const { return FTruncated; }
    int32_t SkippedLines() const { return FSkipped; }
    int32_t EntryCount() const { return FEntries; }

    // The text a value stands for ("\n" a line break, ...) and back.
    static QString Unescape(const QString& Raw);
    static QString Escape(const QString& Text);

private:
    struct TSection
    {
        QString Name;
        QStringList KeyOrder;
        QHash<QString, QString> Values; // by case-folded key
    };
    TSection* SectionFor(const QString& Name, bool Create);
    const TSection* FindSection(const QString& Name) const;

    QHash<QString, int32_t> FIndex; // case-folded section name -> position in FSections
    std::vector<TSection> FSections;
    QStringList FSectionOrder;
    bool FTruncated = false;
    int32_t FSkipped = 0;
    int32_t FEntries = 0;
};

} // namespace plakora
