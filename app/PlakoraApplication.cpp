/*
 * Routes exceptions thrown during event delivery to one replaceable handler. notify() wraps Qt's
 * delivery in NotifyGuarded, whose catch calls HandleApplicationException; that runs the installed
 * handler, or shows the exception's text when the handler is empty.
 */
#include "PlakoraApplication.h"

#include "LangConstants.h"
#include "LangMessageDlg.h"

namespace plakora {

namespace {

// Built on first use, so a handler can be installed before the application object exists.
TApplicationExceptionEvent& ExceptionEvent()
{
    static TApplicationExceptionEvent handler;
    return handler;
}

} // namespace

TPlakoraApplication::TPlakoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPlakoraApplication::notify(QObject* Receiver, QEvent* Event)
{
    return NotifyGuarded(Receiver, [&] { return QApplication::notify(Receiver, Event); });
}

bool NotifyGuarded(QObject* Receiver, const std::function<bool()>& Deliver)
{
    try {
        return Deliver();
    } catch (...) {
        HandleApplicationException(Receiver, std::current_exception());
    }
    return false;
}

TApplicationExceptionEvent SetApplicationExceptionEvent(TApplicationExceptionEvent Handler)
{
    TApplicationExceptionEvent old = std::move(ExceptionEvent());
    ExceptionEvent() = std::move(Handler);
    return old;
}

QString ExceptionMessage(const std::exception_ptr& Error)
{
    try {
        // A null pointer throws nothing and falls through to the general text, as does an
        // exception of another type.
        if (Error) std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("An unknown error occurred.");
}

void HandleApplicationException(QObject* Sender, const std::exception_ptr& Error)
{
    // A handler that fails itself must not bring the exception back into the event loop.
    try {
        if (ExceptionEvent()) {
            ExceptionEvent()(Sender, Error);
            return;
        }
        ShowErrorMessage(ExceptionMessage(Error));
    } catch (...) {
    }
}

void ShowErrorMessage(const QString& Message)
{
    // The box runs its own event loop; an error inside it must not come back here.
    static bool showing = false;
    // A second error while the box is open is dropped without a message. The catch below swallows
    // a failure of the box itself, so the flag is cleared either way.
    if (showing) return;
    showing = true;
    try {
        LangMessageDlg(Message, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    } catch (...) {
    }
    showing = false;
}

} // namespace plakora
