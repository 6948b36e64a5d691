/*
 * Looks a name up in the one installed source, falls back to the English text, then fills the
 * placeholders in a single left-to-right pass.
 */
#include "platform/core/NamedText.h"

namespace plakora {

namespace {
TNamedTextSource& Source()
{
    // Built on first use, so a source can be installed even while other static objects are being
    // initialised.
    static TNamedTextSource source;
    return source;
}
} // namespace

TNamedTextSource SetNamedTextSource(TNamedTextSource Source_)
{
    TNamedTextSource old = std::move(Source());
    Source() = std::move(Source_);
    return old;
}

QString NamedText(const QString& Name, const QString& English, const QStringList& Args)
{
    QString text;
    if (Source()) text = Source()(Name);
    if (text.isNull()) text = English;
    return FillTextArgs(text, Args);
}

QString FillTextArgs(const QString& Text, const QStringList& Args)
{
    QString out;
    out.reserve(Text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'%' && i + 1 < Text.size()) {
            const QChar d = Text.at(i + 1);
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            // Inserted arguments are not scanned again. Once they run out, the "%" is copied as it
            // stands: "%s of %s" with {"3"} gives "3 of %s".
            if ((d == u's' || d == u'd') && next < Args.size()) {
                out += Args.at(next++);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace plakora
