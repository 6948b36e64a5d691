#include "PlakoraApplication.h"

#include "LangConstants.h"
#include "LangMessageDlg.h"

#include <exception>

namespace plakora {

TPlakoraApplication::TPlakoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPlakoraApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
        ShowErrorMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

void ShowErrorMessage(const QString& Message)
{
    // The box runs its own event loop; an error inside it must not come back here.
    static bool showing = false;
    if (showing) return;
    showing = true;
    try {
        LangMessageDlg(Message, mtError, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
    } catch (...) {
    }
    showing = false;
}

} // namespace plakora
