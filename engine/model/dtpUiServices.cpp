/*
 * Keeps one replaceable callback per service in a function-local static, built on first use, so a
 * handler can be installed even during static initialisation of other units. Each request tests
 * its callback when called and falls back to the log and a negative or empty answer when there is
 * none.
 */
#include "engine/model/dtpUiServices.h"

#include <QtGlobal>

namespace plakora {

namespace {
TShowMessageHandler& Handler()
{
    static TShowMessageHandler handler;
    return handler;
}
TConfirmWarningHandler& ConfirmHandler()
{
    static TConfirmWarningHandler handler;
    return handler;
}
TOpenPictureHandler& PictureHandler()
{
    static TOpenPictureHandler handler;
    return handler;
}
} // namespace

void SetShowMessageHandler(TShowMessageHandler handler)
{
    // An empty function uninstalls the handler, and messages go to the log again.
    Handler() = std::move(handler);
}

void ShowEngineMessage(const QString& text)
{
    if (Handler())
        Handler()(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

void SetConfirmWarningHandler(TConfirmWarningHandler handler)
{
    ConfirmHandler() = std::move(handler);
}

bool ConfirmEngineWarning(const QString& text)
{
    if (ConfirmHandler()) return ConfirmHandler()(text);
    qWarning("%s", qUtf8Printable(text));
    return false;
}

void SetOpenPictureHandler(TOpenPictureHandler handler)
{
    PictureHandler() = std::move(handler);
}

QString OpenPictureDialog(const QString& Filter, const QString& Initial)
{
    return PictureHandler() ? PictureHandler()(Filter, Initial) : QString();
}

} // namespace plakora
