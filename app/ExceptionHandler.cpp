/*
 * Turns an exception that reaches the application's exception event into a log line in memory and
 * message boxes. The constructor installs HandleException as the event and the destructor takes it
 * out. HandleException has LogLine build the text, stores it while the handler is active, and then
 * chooses the boxes. Both methods rethrow the stored exception, because its type and extra data
 * can be reached only by catching it.
 */
#include "ExceptionHandler.h"

#include "LangMessageDlg.h"
#include "PlakoraApplication.h"

#include <QApplication>
#include <QLocale>
#include <QSysInfo>
#include <QWidget>

#include <cxxabi.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace plakora {

// what() returns the fixed text, which HandleException compares to recognise a failed save; the
// cause is kept apart so that it does not disturb that comparison.
ESaveFileError::ESaveFileError(const QString& Cause)
    : std::runtime_error(SaveFileErrorText), FCause(Cause)
{
}

QString ObjectClassName(const QObject* Object)
{
    if (!Object) return QString();
    int status = 0;
    // typeid gives the object's real class even when it has no Q_OBJECT macro, where className()
    // would name a base class. The demangled text is allocated with malloc, so std::free releases
    // it. If demangling fails, className() is the fallback.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(*Object).name(), nullptr, nullptr, &status), std::free);
    QString text = status == 0 && name ? QString::fromLatin1(name.get())
                                       : QString::fromLatin1(Object->metaObject()->className());
    // Without the namespace: "plakora::TfrmMain" is a TfrmMain.
    const qsizetype colons = text.lastIndexOf(QStringLiteral("::"));
    // In "plakora::TfrmMain" the last colons stand at index 7, so the text from index 9 on
    // remains.
    if (colons >= 0) text = text.mid(colons + 2);
    return text;
}

namespace {

QString UserName()
{
    // getpwuid gives null when the user has no entry in the user database; the environment
    // variable then stands in, and may itself be empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString ActiveControlName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

} // namespace

TExceptionHandler::TExceptionHandler(QObject* AOwner) : QObject(AOwner)
{
    setObjectName(QStringLiteral("ExceptionHandler1"));
    // The event holds a lambda with a pointer to this object, so it must not outlive the handler.
    SetApplicationExceptionEvent([this](QObject* Sender, const std::exception_ptr& Error) {
        HandleException(Sender, Error);
    });
}

TExceptionHandler::~TExceptionHandler()
{
    // Clears the event so that no later exception is passed to a destroyed object.
    SetApplicationExceptionEvent(nullptr);
}

QString TExceptionHandler::LogLine(QObject* Sender, const std::exception_ptr& Error) const
{
    QString message = ExceptionMessage(Error);
    bool hasCode = false;
    int32_t code = 0;
    try {
        // The order of the catch clauses matters: ESaveFileError and std::system_error both derive
        // from std::exception, so the general clause has to come after them. A null Error throws
        // nothing and leaves the line without a code.
        if (Error) std::rethrow_exception(Error);
    } catch (const ESaveFileError& e) {
        // The box shows the bare text; the log keeps why the save failed.
        if (!e.Cause().isEmpty()) message += QStringLiteral(" (") + e.Cause() + u')';
    } catch (const std::system_error& e) {
        hasCode = true;
        code = e.code().value();
    } catch (const THasErrorCode& e) {
        hasCode = true;
        code = e.ErrorCode();
    } catch (const std::exception& e) {
        if (const auto* coded = dynamic_cast<const THasErrorCode*>(&e)) {
            hasCode = true;
            code = coded->ErrorCode();
        }
    } catch (...) {
    }
    // The clock is read once for both date and time, so a line written around midnight cannot pair
    // the old date with the new time.
    const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QString time = locale.toString(now.time(), QLocale::LongFormat);
    const QString computer = QSysInfo::machineHostName().left(15);
    const QString from = ObjectClassName(Sender);
    // Built piece by piece: none of the texts is ever read as a format.
    QString line = QStringLiteral("TExceptionHandler->From:") + from +
                   QStringLiteral("->Active Control:") + ActiveControlName() +
                   QStringLiteral("-> with message:") + message;
    // The separator before the date depends on the code: code 5 gives "->Errorcode:5-> Date:", no
    // code gives "->Date:". Anything that parses the lines has to accept both.
    if (hasCode)
        line += QStringLiteral("->Errorcode:") + QString::number(code) + QStringLiteral("-> Date:");
    else
        line += QStringLiteral("->Date:");
    line += date + QStringLiteral(" Time:") + time + QStringLiteral("->ComputerName:") + computer +
            QStringLiteral(" UserName:") + UserName();
    return line;
}

void TExceptionHandler::HandleException(QObject* Sender, const std::exception_ptr& Error)
{
    const QString line = LogLine(Sender, Error);
    if (FActive) {
        // An exception takes three entries, so the limit of 1000 exceptions is 3000 entries. At
        // that size the oldest three go before the new three are added, which keeps the groups
        // whole.
        if (FLog.size() >= 3 * MaxLoggedExceptions) FLog.erase(FLog.begin(), FLog.begin() + 3);
        FLog << QStringLiteral(" ") << line << QStringLiteral(" ");
    }
    bool shown = false;
    if (FShowException) {
        // This box replaces the general one at the end but not the box for a failed save, so a
        // failed save shows two boxes while ShowException is on.
        ApplicationMessageBox(line, mtError);
        shown = true;
    }
    const QString message = ExceptionMessage(Error);
    if (message == QLatin1String(SaveFileErrorText)) {
        // The box says why the save failed under its own words.
        QString text = message;
        try {
            // The match above is by text, so the exception may be of another class; it then keeps
            // the bare text without a cause.
            std::rethrow_exception(Error);
        } catch (const ESaveFileError& e) {
            if (!e.Cause().isEmpty()) text += QStringLiteral("\n\n") + e.Cause();
        } catch (...) {
        }
        ApplicationMessageBox(text, mtError);
        shown = true;
    }
    // No error passes silently.
    if (!shown) ShowErrorMessage(message);
}

} // namespace plakora
