// An ini file held in memory with the Windows dialect: "[Section]" headers and "Key=Value"
// lines, names compared without regard to case or surrounding blanks (so the section " " of
// the recent-files list is found), Booleans written as 1 and 0, floats written with "." and
// read with "." or ",". Writing back keeps every line the program did not change byte for
// byte (comments, foreign sections and keys, blank lines, line ends) and replaces the file
// atomically. It is not QSettings, which cannot write this dialect.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace plakora {

class EIniError : public std::runtime_error
{
public:
    explicit EIniError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};

class TIniFile
{
public:
    // Files above this size are refused rather than read.
    static constexpr int64_t MaxFileSize = 16 * 1024 * 1024;

    // An empty ini bound to no file.
    TIniFile() = default;
    // Reads the file; a missing file reads as empty. A file that exists but cannot be read
    // (not a regular file, too large, a read error) raises EIniError.
    explicit TIniFile(const QString& FileName);

    const QString& FileName() const { return FFileName; }
    // Replaces the content with the bytes of an ini file (never fails: every line is kept,
    // lines that are neither headers nor keys are kept as they are).
    void LoadFromBytes(const QByteArray& Bytes);
    QByteArray SaveToBytes() const;
    // Writes the content to FileName through a temporary file renamed over it; raises
    // EIniError when that fails. The old file stays whole on every failure.
    void UpdateFile();
    // Whether anything was written since the content was loaded.
    bool Modified() const { return FModified; }

    // Section names as written in the file, first occurrences in file order.
    QStringList Sections() const;
    // Key names of a section as written, first occurrences in file order.
    QStringList SectionKeys(const QString& Section) const;
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Key) const;

    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    // Decimal, "$" or "0x" hexadecimal, within 32 bits; anything else gives Default.
    int32_t ReadInteger(const QString& Section, const QString& Key, int32_t Default) const;
    // An integer (not 0 is true) or the words true and false; anything else gives Default.
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;
    // A finite number with "." or ","; anything else gives Default.
    double ReadFloat(const QString& Section, const QString& Key, double Default) const;

    // A value is one line: line breaks and NUL in it become blanks. Section and key names
    // that cannot stand in the file (empty keys, line breaks, "=" in a key, "]" in a
    // section) raise std::invalid_argument.
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Key, int64_t Value);
    void WriteBool(const QString& Section, const QString& Key, bool Value);
    void WriteFloat(const QString& Section, const QString& Key, double Value);

    void DeleteKey(const QString& Section, const QString& Key);
    void EraseSection(const QString& Section);
    void Clear();

    // Whether a name can be written as a section header.
    static bool IsValidSectionName(const QString& Section);

private:
    enum TLineKind : uint8_t
    {
        lkOther,
        lkSection,
        lkKey
    };
    struct TLine
    {
        QByteArray Raw; // without the line end
        QByteArray Eol; // "\r\n", "\n", or empty for a last line without one
        TLineKind Kind = lkOther;
        QString Name;  // section or key name as written, trimmed
        QString Value; // key value, trimmed
    };
    struct TSection
    {
        int32_t Header = -1;          // line index of the header
        int32_t End = 0;              // one past the last line of the section
        QHash<QString, int32_t> Keys; // folded key name -> line index of its first occurrence
    };

    static QString Fold(const QString& Name);
    static TLine ParseLine(const QByteArray& Raw);
    void RebuildIndex() const;
    const TSection* FindSection(const QString& Section) const;
    int32_t FindKeyLine(const QString& Section, const QString& Key) const;
    const TLine* FindKey(const QString& Section, const QString& Key) const;
    void InsertLine(int32_t At, const QByteArray& Raw);
    void RemoveLines(int32_t From, int32_t Count);
    // The last line gets a line end before anything is appended after it.
    void TerminateLastLine();

    QString FFileName;
    bool FHasBom = false;
    QByteArray FNewline = "\n";
    std::vector<TLine> FLines;
    bool FModified = false;

    mutable bool FIndexValid = false;
    mutable std::vector<TSection> FSections;        // in file order
    mutable QHash<QString, int32_t> FSectionByName; // folded name -> first section
};

} // namespace plakora
