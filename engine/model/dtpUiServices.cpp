#include "engine/model/dtpUiServices.h"

#include <QtGlobal>

namespace plakora {

namespace {
TShowMessageHandler& Handler()
{
    static TShowMessageHandler handler;
    return handler;
}
} // namespace

void SetShowMessageHandler(TShowMessageHandler handler)
{
    Handler() = std::move(handler);
}

void ShowEngineMessage(const QString& text)
{
    if (Handler())
        Handler()(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

} // namespace plakora
