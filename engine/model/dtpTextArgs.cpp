/*
 * Replaces each "%s" in a single pass, so one inside an argument stays plain text, as do places
 * left over when arguments run out.
 */
#include "engine/model/dtpTextArgs.h"

namespace plakora {

QString FillTextArgs(const QString& Text, const QStringList& Args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'%' && i + 1 < Text.size() && Text[i + 1] == u's' && next < Args.size()) {
            out += Args[next++];
            ++i;
        } else {
            out += Text[i];
        }
    }
    return out;
}

} // namespace plakora
