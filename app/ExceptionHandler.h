// The exception log: the handler of the application's exception event. Each exception adds a
// blank line, one log line (where it came from, the focused control, the message, an error
// code when the exception has one, date, time, computer and user) and a blank line to a log
// kept in memory. The failed save's "save file error !!!" is shown in a box of its own, with
// why the save failed below it; every other error is shown too, with its message, so that no
// failure passes silently. The log is never written to disk.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

namespace plakora {

// Exceptions that carry an error code (besides std::system_error).
class THasErrorCode
{
public:
    virtual ~THasErrorCode() = default;
    virtual int32_t ErrorCode() const = 0;
};

// The error of a failed Save or Save As; its message is the text of the box.
class ESaveFileError : public std::runtime_error
{
public:
    // Cause: why the save failed (written to the log with it).
    explicit ESaveFileError(const QString& Cause);
    const QString& Cause() const { return FCause; }

private:
    QString FCause;
};

inline constexpr char SaveFileErrorText[] = "save file error !!!";

class TExceptionHandler : public QObject
{
public:
    // Takes the application's exception event over; the previous handler comes back when
    // the handler goes.
    explicit TExceptionHandler(QObject* AOwner = nullptr);
    ~TExceptionHandler() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    // Shows each exception's log line in a box (besides the boxes below).
    bool ShowException() const { return FShowException; }
    void SetShowException(bool Value) { FShowException = Value; }
    const QString& LogFileDir() const { return FLogFileDir; }
    void SetLogFileDir(const QString& Value) { FLogFileDir = Value; }
    const QStringList& Log() const { return FLog; }

    // The exception event.
    void HandleException(QObject* Sender, const std::exception_ptr& Error);
    // The log line of an exception.
    QString LogLine(QObject* Sender, const std::exception_ptr& Error) const;

    // The clock of the log lines (tests give their own).
    std::function<QDateTime()> Now;

    // The log keeps the lines of this many exceptions, the latest ones.
    static constexpr int32_t MaxLoggedExceptions = 1000;

private:
    bool FActive = true;
    bool FShowException = false;
    QString FLogFileDir;
    QStringList FLog;
};

// The name of an object's class as the program names it ("TfrmMain", "QAction"), empty for
// none.
QString ObjectClassName(const QObject* Object);

} // namespace plakora
