// A contact file as read or to be written: a header row of column names and the data rows,
// every cell a text. The readers of the file formats produce it and the writers take it; how
// columns map to the fields of the contact table is the import's business. Also the limits
// every reader keeps and the one error type they raise.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace plakora {

// What a file held that no column of its sheet carries (a vCard's photos, birthdays, numbers
// beyond those it has columns for): each kind by the file's own name for it, with how many
// values of it were left out, in the order first met.
using TContactLeftOut = std::vector<std::pair<QString, int64_t>>;

struct TContactSheet
{
    QStringList Header;
    std::vector<QStringList> Rows;
    TContactLeftOut LeftOut; // a note on the reading, not part of the sheet's content

    bool operator==(const TContactSheet& o) const { return Header == o.Header && Rows == o.Rows; }
};

// The limit a refused file went beyond, so that the program can say so in its language.
enum class TContactLimit : uint8_t
{
    None,
    Rows,     // LimitValue: the most data rows (cards) read
    LineChars // LimitValue: the longest line; LimitRow: the line (from 1)
};

// A file that cannot be read: what is wrong, for the user, in the language of the installed
// named texts (English without them).
class EContactFile : public std::runtime_error
{
public:
    explicit EContactFile(const QString& Message, TContactLimit Limit = TContactLimit::None,
                          int64_t LimitValue = 0, int64_t LimitRow = 0)
        : std::runtime_error(Message.toStdString()), FLimit(Limit), FLimitValue(LimitValue),
          FLimitRow(LimitRow)
    {
    }
    QString Message() const { return QString::fromStdString(what()); }
    TContactLimit Limit() const { return FLimit; }
    int64_t LimitValue() const { return FLimitValue; }
    int64_t LimitRow() const { return FLimitRow; }

private:
    TContactLimit FLimit;
    int64_t FLimitValue;
    int64_t FLimitRow;
};

// Bounds on what a reader accepts; beyond them the file is refused with EContactFile.
struct TContactLimits
{
    qint64 MaxInputBytes = qint64(256) << 20; // the file, and each entry of a zip unpacked
    int32_t MaxRows = 1000000;                // data rows
    int32_t MaxColumns = 256;
    int32_t MaxCellChars = 65536;
    // A vCard's logical line (folded lines joined): a photo in base64 fits, a runaway value
    // is refused before it is gathered.
    int32_t MaxLineChars = 1 << 22;
};

// Numbers and dates as the contact table keeps them: a whole number without decimals, else
// the shortest exact decimals with "," as the separator; dates year-month-day with "-" and
// times with ":".
QString FormatContactNumber(double Value);
// An Excel serial day number (1900 system) as a date, with the time when it has a fraction.
QString FormatContactSerialDate(double Serial);

// Text of a file whose encoding is sniffed: UTF-16 (either order) or UTF-8 by their byte-order
// marks, else UTF-8 when the bytes are valid UTF-8, else Windows-1250 (the Central European
// code page older exports use).
QString DecodeContactText(const QByteArray& Bytes);
// N bytes of Windows-1250 as N characters at Out.
void DecodeCp1250(const char* Bytes, qsizetype N, QChar* Out);

// Shared row checks of the readers.
void CheckContactCell(const QString& Cell, int64_t Row);
void CheckContactCellLength(int64_t Length, int64_t Row);
void CheckContactColumns(int64_t Columns, int64_t Row);
void CheckContactRows(int64_t Rows);
// The size of a file (or of the bytes read from it) against MaxInputBytes.
void CheckContactInputSize(qint64 Bytes);

const TContactLimits& ContactLimits();

} // namespace plakora
