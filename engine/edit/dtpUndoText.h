// Text conversions of recorded undo values, shared by the shape classes and the effects.
#pragma once

#include <QString>

#include <cstdint>

namespace plakora {

// Font style letters: bold "B", italic "I", underline "U", strike-out "S".
enum TFontStyleBit : uint8_t
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8
};

QString BoolToText(bool Value);
// True exactly when the text is "True".
bool TextIsTrue(const QString& Text);
// True when the first character is T or Y (either case).
bool TextToBool(const QString& Text);
// The number in a recorded text; raises EDtpError when the text is not a number.
double TextToFloatStrict(const QString& Text);
int32_t TextToIntStrict(const QString& Text);
QString FontStylesToText(uint8_t Styles);
uint8_t TextToFontStyles(const QString& Text);
// The names of the calendar options present (bits 0 to 9), concatenated in bit order:
// "Holidays", "Sundays", "Saturdays", "Title", "Year", "WeekNumbers", "Trailing", "DaysImie",
// "LongName", "Vertical"; higher bits are ignored.
QString CalendarOptionsToText(uint16_t Options);

} // namespace plakora
