// The translated named constants of the program ("save", "warning", ...): one hook through
// which the language layer hands in the texts of the loaded language file. Until a language
// file provides a constant, every constant of the program has its built-in English text. Texts from
// language files are never used as format strings: FormatLangText only puts arguments in place of
// "%s" and "%d".
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora {

// Answers the text of a constant from the loaded language, or a null string when the
// language has none.
using TLangConstantSource = std::function<QString(const QString& Name)>;
// Installs the source (an empty function removes it); answers the previous one.
TLangConstantSource SetLangConstantSource(TLangConstantSource Source);

// A constant of the program with its English text (the built-in language's).
struct TLangConstantText
{
    QString Name;
    QString English;
};
// Every constant the program uses, with its English text.
const std::vector<TLangConstantText>& ProgramConstants();

// The constant's text in the current language; the English text when the language has none.
QString LangConst(const QString& Name);
// The caption language of the message boxes: the constant "warning" as a number 0..29;
// 0 (English) when it is not a number in that range.
int32_t MessageLanguage();
// Puts the arguments, in order, in place of each "%s" or "%d"; "%%" gives "%"; everything
// else stays as it is, including placeholders without an argument.
QString FormatLangText(const QString& Text, const QStringList& Args);

} // namespace plakora
