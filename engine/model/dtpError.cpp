#include "engine/model/dtpError.h"
#include "engine/model/dtpTextArgs.h"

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
    return FillTextArgs(text, Args);
}

} // namespace plakora
