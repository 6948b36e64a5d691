// The application object and the application's exception event: no exception crosses the
// event loop. An error raised while an event is handled, and one caught by a guarded
// command, ends that handling and goes to the exception event: to the handler the main
// window installs (the exception log), or, without one, to the error box. The program goes on.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

namespace plakora {

class TPlakoraApplication : public QApplication
{
public:
    TPlakoraApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Delivers an event through Deliver and hands an exception it raises, with the receiver as
// its sender, to the exception event; answers what Deliver answered, false after an error.
bool NotifyGuarded(QObject* Receiver, const std::function<bool()>& Deliver);

// The exception event: Sender is the object whose handling raised Error.
using TApplicationExceptionEvent =
    std::function<void(QObject* Sender, const std::exception_ptr& Error)>;
// Installs the event's handler (an empty function removes it); answers the previous one.
TApplicationExceptionEvent SetApplicationExceptionEvent(TApplicationExceptionEvent Handler);
// Raises the exception event for Error.
void HandleApplicationException(QObject* Sender, const std::exception_ptr& Error);

// Runs a command; an exception it raises goes to the exception event instead of further up.
// Answers false after an exception.
template <class F> bool RunGuarded(QObject* Sender, F&& Command)
{
    try {
        Command();
        return true;
    } catch (...) {
        HandleApplicationException(Sender, std::current_exception());
        return false;
    }
}

// The message of an exception ("An unknown error occurred." for one that is no std::exception).
QString ExceptionMessage(const std::exception_ptr& Error);

// Shows an error that ended an operation (the error box, English captions).
void ShowErrorMessage(const QString& Message);

} // namespace plakora
