// Number and date texts, encoding sniffing and the row checks shared by the readers.
#include "ContactSheet.h"

#include "platform/core/NamedText.h"

#include <QDate>
#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace plakora {

namespace {

// Windows-1250 from 0x80 upwards; 0xFFFD where the code page has no character.
const char16_t kCp1250[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

} // namespace

// Writes exactly one character for each byte, so Out must have room for N characters; both callers
// size their buffer to the byte count first.
void DecodeCp1250(const char* Bytes, qsizetype N, QChar* Out)
{
    for (qsizetype i = 0; i < N; ++i) {
        // Where char is signed, a byte from 0x80 up is negative; without the cast it would pass
        // the ASCII test and never reach the table.
        const auto u = uint8_t(Bytes[i]);
        Out[i] = u < 0x80 ? QChar(u) : QChar(kCp1250[u - 0x80]);
    }
}

const TContactLimits& ContactLimits()
{
    static const TContactLimits limits;
    return limits;
}

QString FormatContactNumber(double Value)
{
    if (!std::isfinite(Value)) return QString();
    // Below 1e15 a whole value fits int64_t, so the cast is exact: 42.0 gives "42". Larger whole
    // values take the to_chars path, which writes them without an exponent.
    if (Value == std::floor(Value) && std::fabs(Value) < 1e15)
        return QString::number(int64_t(Value));
    // Fixed notation of a very small double runs to roughly 330 characters, mostly leading zeros,
    // hence the size.
    char buf[400];
    // With no precision given, to_chars writes the fewest digits that read back as the same
    // double, whatever the locale: 1234.5 becomes "1234.5", then "1234,5".
    const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed);
    if (r.ec != std::errc()) return QString();
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// A serial outside the range comes back as a plain number instead of a date: 0.5 gives "0,5".
QString FormatContactSerialDate(double Serial)
{
    // Day 60 is Excel's 29 February 1900, which never was; later days count from 30 December
    // 1899, earlier ones from the day after.
    if (!std::isfinite(Serial) || Serial < 1 || Serial >= 2958466)
        return FormatContactNumber(Serial);
    const double day = std::floor(Serial);
    // Serial 59 gives 1900-02-28; 60 and 61 both give 1900-03-01, each from its own base.
    const QDate base = day < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QDate date = base.addDays(int64_t(day));
    // The fraction is seldom exact in binary, so it is rounded to whole seconds: 0.75 gives 64800,
    // which is 18:00:00.
    auto seconds = int64_t(std::llround((Serial - day) * 86400.0));
    QString s = date.toString(QStringLiteral("yyyy-MM-dd"));
    // A fraction just under 1 can round up to a full day and would print as 24:00:00; it stays at
    // 23:59:59 of the same date.
    if (seconds >= 86400) seconds = 86399;
    if (seconds > 0)
        s += QStringLiteral(" %1:%2:%3")
                 .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return s;
}

QString DecodeContactText(const QByteArray& Bytes)
{
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(Bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                      : QStringConverter::Utf16BE);
        return d(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder d(QStringConverter::Utf8);
        return d(Bytes.mid(3));
    }
    // Stateless makes a sequence cut off at the end count as an error, instead of waiting for more
    // bytes. hasError is meaningful only after the conversion to s has run.
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = d(Bytes);
    if (!d.hasError()) return s;
    QString out(Bytes.size(), Qt::Uninitialized);
    DecodeCp1250(Bytes.constData(), Bytes.size(), out.data());
    return out;
}

void CheckContactCell(const QString& Cell, int64_t Row)
{
    CheckContactCellLength(Cell.size(), Row);
}

// Takes a length so that TCsvRows::Append can refuse a value before growing its string. Exactly
// MaxCellChars still passes.
void CheckContactCellLength(int64_t Length, int64_t Row)
{
    if (Length > ContactLimits().MaxCellChars)
        throw EContactFile(
            NamedText(QStringLiteral("strContactValueTooLong"),
                      QStringLiteral("Row %s: a value is longer than %s characters."),
                      {QString::number(Row), QString::number(ContactLimits().MaxCellChars)}));
}

void CheckContactColumns(int64_t Columns, int64_t Row)
{
    if (Columns > ContactLimits().MaxColumns)
        throw EContactFile(
            NamedText(QStringLiteral("strContactTooManyColumns"),
                      QStringLiteral("Row %s has more than %s columns."),
                      {QString::number(Row), QString::number(ContactLimits().MaxColumns)}));
}

// Counts data rows without the header. The limit's kind and value travel with the error, so a
// caller can word its own message.
void CheckContactRows(int64_t Rows)
{
    const int32_t most = ContactLimits().MaxRows;
    if (Rows > most)
        throw EContactFile(NamedText(QStringLiteral("strLimitContactCards"),
                                     QStringLiteral("The file holds more than %s contacts, the "
                                                    "most the program imports at once."),
                                     {QString::number(most)}),
                           TContactLimit::Rows, most);
}

void CheckContactInputSize(qint64 Bytes)
{
    const qint64 most = ContactLimits().MaxInputBytes;
    // The shift turns bytes into whole MB for the message: 256 << 20 is shown as 256.
    if (Bytes > most)
        throw EContactFile(NamedText(QStringLiteral("strContactFileTooLarge"),
                                     QStringLiteral("The file is larger than %s MB."),
                                     {QString::number(most >> 20)}));
}

} // namespace plakora
