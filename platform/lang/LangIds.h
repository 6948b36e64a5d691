// Windows language identifiers (LANGID, 16 bits: primary language and sub-language) of the
// languages the program ships and the common others, with the locale each stands for. The
// settings store a language by its identifier; the language list shows the locale's own name.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace plakora {

// The locale of an identifier; none for an identifier the table lacks.
std::optional<QLocale> LocaleOfLangId(uint16_t LangId);
// The identifier of a locale's language and territory (the language's main identifier when
// the territory is not listed); 0 when the language is not in the table.
uint16_t LangIdOfLocale(const QLocale& Locale);
// The name of the language in itself with a capital first letter ("Polski", "Deutsch");
// for an unknown identifier Fallback, or the identifier as "Language 1234".
QString LangIdDisplayName(uint16_t LangId, const QString& Fallback = QString());

inline constexpr uint16_t LangIdEnglishUS = 1033;
inline constexpr uint16_t LangIdPolish = 1045;
inline constexpr uint16_t LangIdGerman = 1031;
inline constexpr uint16_t LangIdRomanian = 1048;

} // namespace plakora
