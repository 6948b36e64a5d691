// The few user-interface services the engine itself needs (a plain message, a Yes/No warning
// and a picture open dialog). The application installs its dialogs; without them messages go
// to the log, warnings are answered No and no file is chosen, so that documents work with no
// window at all.
#pragma once

#include <QString>

#include <functional>

namespace plakora {

using TShowMessageHandler = std::function<void(const QString&)>;
// Answers true for Yes.
using TConfirmWarningHandler = std::function<bool(const QString&)>;
// Filter is a raster open filter ("Name|*.a;*.b|..."); answers the chosen file or empty.
using TOpenPictureHandler = std::function<QString(const QString& Filter, const QString& Initial)>;

void SetShowMessageHandler(TShowMessageHandler handler);
// Shows a plain message (or logs it when no handler is installed).
void ShowEngineMessage(const QString& text);

void SetConfirmWarningHandler(TConfirmWarningHandler handler);
// A warning with Yes and No; false without a handler.
bool ConfirmEngineWarning(const QString& text);

void SetOpenPictureHandler(TOpenPictureHandler handler);
// A picture open dialog preset to Initial; empty without a handler or when cancelled.
QString OpenPictureDialog(const QString& Filter, const QString& Initial);

} // namespace plakora
