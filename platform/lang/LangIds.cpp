/*
 * Maps Windows language identifiers to Qt locales and back, and gives the name a language is
 * listed under. One constant table serves both directions by linear search: from identifier to
 * locale the identifier alone decides, from locale to identifier the order of the rows matters
 * too. The display name builds on the first of these lookups and falls back step by step when it
 * finds nothing.
 */
#include "LangIds.h"

#include <array>

namespace plakora {

namespace {

// AnyScript leaves the script to Qt in LocaleOfLangId and out of the comparison in LangIdOfLocale.
// Rows that share language and territory but differ in script, like the two Serbian ones, must
// name theirs, or the first would hide the second.
struct TLangIdRow
{
    uint16_t Id;
    QLocale::Language Language;
    QLocale::Territory Territory;
    QLocale::Script Script;
};

// Main identifier of each language first, so a lookup by language alone finds it.
constexpr std::array<TLangIdRow, 44> Table = {{
    {1033, QLocale::English, QLocale::UnitedStates, QLocale::AnyScript},
    {2057, QLocale::English, QLocale::UnitedKingdom, QLocale::AnyScript},
    {1045, QLocale::Polish, QLocale::Poland, QLocale::AnyScript},
    {1031, QLocale::German, QLocale::Germany, QLocale::AnyScript},
    {3079, QLocale::German, QLocale::Austria, QLocale::AnyScript},
    {2055, QLocale::German, QLocale::Switzerland, QLocale::AnyScript},
    {1036, QLocale::French, QLocale::France, QLocale::AnyScript},
    {1040, QLocale::Italian, QLocale::Italy, QLocale::AnyScript},
    {3082, QLocale::Spanish, QLocale::Spain, QLocale::AnyScript},
    {1034, QLocale::Spanish, QLocale::Spain, QLocale::AnyScript},
    {2070, QLocale::Portuguese, QLocale::Portugal, QLocale::AnyScript},
    {1046, QLocale::Portuguese, QLocale::Brazil, QLocale::AnyScript},
    {1043, QLocale::Dutch, QLocale::Netherlands, QLocale::AnyScript},
    {1049, QLocale::Russian, QLocale::Russia, QLocale::AnyScript},
    {1058, QLocale::Ukrainian, QLocale::Ukraine, QLocale::AnyScript},
    {1059, QLocale::Belarusian, QLocale::Belarus, QLocale::AnyScript},
    {1029, QLocale::Czech, QLocale::CzechRepublic, QLocale::AnyScript},
    {1051, QLocale::Slovak, QLocale::Slovakia, QLocale::AnyScript},
    {1038, QLocale::Hungarian, QLocale::Hungary, QLocale::AnyScript},
    {1048, QLocale::Romanian, QLocale::Romania, QLocale::AnyScript},
    {1026, QLocale::Bulgarian, QLocale::Bulgaria, QLocale::AnyScript},
    {1050, QLocale::Croatian, QLocale::Croatia, QLocale::AnyScript},
    {1060, QLocale::Slovenian, QLocale::Slovenia, QLocale::AnyScript},
    {2074, QLocale::Serbian, QLocale::Serbia, QLocale::LatinScript},
    {3098, QLocale::Serbian, QLocale::Serbia, QLocale::CyrillicScript},
    {1071, QLocale::Macedonian, QLocale::Macedonia, QLocale::AnyScript},
    {1032, QLocale::Greek, QLocale::Greece, QLocale::AnyScript},
    {1055, QLocale::Turkish, QLocale::Turkey, QLocale::AnyScript},
    {1053, QLocale::Swedish, QLocale::Sweden, QLocale::AnyScript},
    {1030, QLocale::Danish, QLocale::Denmark, QLocale::AnyScript},
    {1044, QLocale::NorwegianBokmal, QLocale::Norway, QLocale::AnyScript},
    {1035, QLocale::Finnish, QLocale::Finland, QLocale::AnyScript},
    {1061, QLocale::Estonian, QLocale::Estonia, QLocale::AnyScript},
    {1062, QLocale::Latvian, QLocale::Latvia, QLocale::AnyScript},
    {1063, QLocale::Lithuanian, QLocale::Lithuania, QLocale::AnyScript},
    {1027, QLocale::Catalan, QLocale::Spain, QLocale::AnyScript},
    {1037, QLocale::Hebrew, QLocale::Israel, QLocale::AnyScript},
    {1025, QLocale::Arabic, QLocale::SaudiArabia, QLocale::AnyScript},
    {1065, QLocale::Persian, QLocale::Iran, QLocale::AnyScript},
    {2052, QLocale::Chinese, QLocale::China, QLocale::SimplifiedHanScript},
    {1028, QLocale::Chinese, QLocale::Taiwan, QLocale::TraditionalHanScript},
    {1041, QLocale::Japanese, QLocale::Japan, QLocale::AnyScript},
    {1042, QLocale::Korean, QLocale::SouthKorea, QLocale::AnyScript},
    {1054, QLocale::Thai, QLocale::Thailand, QLocale::AnyScript},
}};

} // namespace

std::optional<QLocale> LocaleOfLangId(uint16_t LangId)
{
    // QLocale takes the script before the territory, the reverse of the order in the rows.
    for (const TLangIdRow& r : Table)
        if (r.Id == LangId) return QLocale(r.Language, r.Script, r.Territory);
    return std::nullopt;
}

// German for Austria gives 3079; German for Luxembourg matches no territory and gives 1031, the
// first German row. Spanish for Spain gives 3082 because that row stands before 1034, which serves
// only the way from identifier to locale.
uint16_t LangIdOfLocale(const QLocale& Locale)
{
    uint16_t first = 0;
    for (const TLangIdRow& r : Table) {
        if (r.Language != Locale.language()) continue;
        // No row has the identifier 0, so 0 can stand for "no row of this language yet".
        if (!first) first = r.Id;
        // Serbian for Serbia in Cyrillic passes over 2074, whose script is Latin, and returns
        // 3098.
        if (r.Territory == Locale.territory() &&
            (r.Script == QLocale::AnyScript || r.Script == Locale.script()))
            return r.Id;
    }
    return first;
}

// Tries the locale's own name, then Fallback, then the number: 9999 without a Fallback gives
// "Language 9999".
QString LangIdDisplayName(uint16_t LangId, const QString& Fallback)
{
    const std::optional<QLocale> locale = LocaleOfLangId(LangId);
    QString name = locale ? locale->nativeLanguageName() : QString();
    // Qt names the American locale "American English"; the list shows the language.
    if (locale && locale->language() == QLocale::English) name = QStringLiteral("English");
    if (name.isEmpty()) name = Fallback;
    if (name.isEmpty()) return QStringLiteral("Language %1").arg(LangId);
    // Qt returns many of these names in lower case, such as "polski". The capital is applied to
    // Fallback as well, so a file name used as one is also changed.
    return name.left(1).toUpper() + name.mid(1);
}

} // namespace plakora
