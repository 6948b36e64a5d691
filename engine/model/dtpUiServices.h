// The few user-interface services the engine itself needs (a plain message). The application
// installs its dialogs; without them messages go to the log, so that documents work with no
// window at all.
#pragma once

#include <QString>

#include <functional>

namespace plakora {

using TShowMessageHandler = std::function<void(const QString&)>;

void SetShowMessageHandler(TShowMessageHandler handler);
// Shows a plain message (or logs it when no handler is installed).
void ShowEngineMessage(const QString& text);

} // namespace plakora
