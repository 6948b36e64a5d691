/*
 * Picks the noun form for a count and fills the translated text of that form with the number;
 * TitleWithItemCount puts the result in brackets after a title.
 */
#include "ItemCount.h"

#include "engine/model/dtpShellServices.h"

namespace plakora {

TCountForm CountFormOf(int64_t Count)
{
    if (Count == 1) return TCountForm::One;
    const int64_t n = Count < 0 ? -Count : Count;
    const int64_t last = n % 10, lastTwo = n % 100;
    // The last two digits rule out the teens: 22 has lastTwo 22 and gives Few, while 112 has
    // lastTwo 12 and goes on to Many.
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return TCountForm::Few;
    return TCountForm::Many;
}

QString ItemCountText(int64_t Count)
{
    QString text;
    switch (CountFormOf(Count)) {
    case TCountForm::One:
        text = ShellLangConstant(QStringLiteral("strItemsOne"), QStringLiteral("%d item"));
        break;
    case TCountForm::Few:
        text = ShellLangConstant(QStringLiteral("strItemsFew"), QStringLiteral("%d items"));
        break;
    case TCountForm::Many:
        text = ShellLangConstant(QStringLiteral("strItemsMany"), QStringLiteral("%d items"));
        break;
    }
    // The language's text is no format string: only its "%d" is filled in.
    return text.replace(QStringLiteral("%d"), QString::number(Count));
}

QString TitleWithItemCount(const QString& Title, int64_t Count)
{
    return Title + QStringLiteral(" (") + ItemCountText(Count) + u')';
}

} // namespace plakora
