/*
 * Looks up texts by name in a replaceable source, falls back to the English wording, and then
 * fills in the arguments.
 */
#include "engine/model/dtpError.h"
#include "engine/model/dtpTextArgs.h"

namespace plakora {

namespace {
TEngineTextSource& EngineTextSource()
{
    static TEngineTextSource source;
    return source;
}
} // namespace

TEngineTextSource SetEngineTextSource(TEngineTextSource Source)
{
    TEngineTextSource old = std::move(EngineTextSource());
    EngineTextSource() = std::move(Source);
    return old;
}

QString EngineText(const QString& Name, const QString& English, const QStringList& Args)
{
    QString text;
    if (EngineTextSource()) text = EngineTextSource()(Name);
    // Null means no translation; a string that is empty but not null is kept.
    if (text.isNull()) text = English;
    return FillTextArgs(text, Args);
}

} // namespace plakora
