#include "engine/model/dtpError.h"

namespace plakora {

namespace {
TLimitTextSource& LimitSource()
{
    static TLimitTextSource source;
    return source;
}
} // namespace

TLimitTextSource SetLimitTextSource(TLimitTextSource Source)
{
    TLimitTextSource old = std::move(LimitSource());
    LimitSource() = std::move(Source);
    return old;
}

QString LimitText(const QString& Name, const QString& English, const QStringList& Args)
{
    QString text;
    if (LimitSource()) text = LimitSource()(Name);
    if (text.isNull()) text = English;
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u's' && next < Args.size()) {
            out += Args[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace plakora
