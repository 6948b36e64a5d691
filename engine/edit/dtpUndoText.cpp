/*
 * Converts property values to the texts recorded for undo and back again. The strict number
 * readers raise EDtpError on bad text, while the bool and font style readers accept any text and
 * fall back to false or to no style.
 */
#include "engine/edit/dtpUndoText.h"

#include "NumberText.h"
#include "engine/model/dtpError.h"

namespace plakora {

QString BoolToText(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

bool TextIsTrue(const QString& Text)
{
    return Text == QLatin1String("True");
}

bool TextToBool(const QString& Text)
{
    if (Text.isEmpty()) return false;
    const QChar c = Text.at(0).toUpper();
    // "yes" and "True" give true; "1" gives false.
    return c == QLatin1Char('T') || c == QLatin1Char('Y');
}

double TextToFloatStrict(const QString& Text)
{
    const auto v = TextToFloat(Text);
    if (!v) throw EDtpError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
    return *v;
}

int32_t TextToIntStrict(const QString& Text)
{
    const auto v = TextToInt(Text);
    // The range is checked before the cast, so 3000000000 raises and is not wrapped to a negative
    // number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw EDtpError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
    return int32_t(*v);
}

QString FontStylesToText(uint8_t Styles)
{
    // The letters come in a fixed order: fsUnderline | fsBold gives "BU".
    QString s;
    if (Styles & fsBold) s += QLatin1Char('B');
    if (Styles & fsItalic) s += QLatin1Char('I');
    if (Styles & fsUnderline) s += QLatin1Char('U');
    if (Styles & fsStrikeOut) s += QLatin1Char('S');
    return s;
}

uint8_t TextToFontStyles(const QString& Text)
{
    // Letters may come in any order, but lower case ones do not count.
    uint8_t s = 0;
    if (Text.contains(QLatin1Char('B'))) s |= fsBold;
    if (Text.contains(QLatin1Char('I'))) s |= fsItalic;
    if (Text.contains(QLatin1Char('U'))) s |= fsUnderline;
    if (Text.contains(QLatin1Char('S'))) s |= fsStrikeOut;
    return s;
}

QString CalendarOptionsToText(uint16_t Options)
{
    static const char* const names[] = {"Holidays", "Sundays",     "Saturdays", "Title",
                                        "Year",     "WeekNumbers", "Trailing",  "DaysImie",
                                        "LongName", "Vertical"};
    QString s;
    // 0x41 has bits 0 and 6 set and gives "HolidaysTrailing".
    for (int bit = 0; bit < 10; ++bit)
        if (Options & (1u << bit)) s += QLatin1String(names[bit]);
    return s;
}

} // namespace plakora
