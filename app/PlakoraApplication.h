// The application object: no exception crosses the event loop. An error raised while an
// event is handled ends that event's handling and is shown in the error box; the program
// goes on. (The exception log joins it with the exception handler.)
#pragma once

#include <QApplication>

namespace plakora {

class TPlakoraApplication : public QApplication
{
public:
    TPlakoraApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Shows an error that ended an operation (the error box, English captions).
void ShowErrorMessage(const QString& Message);

} // namespace plakora
