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

} // namespace plakora
