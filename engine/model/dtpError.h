// The one exception type of the engine. Its message is the engine's fixed English text
// ("Threading error (working already)", "Invalid page count", ...).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <string>

namespace plakora {

class EDtpError : public std::runtime_error
{
public:
    explicit EDtpError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message)
    {
    }
    explicit EDtpError(const char* message)
        : std::runtime_error(message), FMessage(QString::fromUtf8(message))
    {
    }
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// The texts the engine gives a user: the limits by which it refuses outside data (a picture of
// too many pixels, a page of too many shapes) and the reasons a card or a part of it cannot be
// read. The engine names each text; the program installs a source of its translated texts by
// name; without one, or for a name it does not know (a null text), the English text is used.
using TEngineTextSource = std::function<QString(const QString& Name)>;
// Installs the source (an empty function removes it); answers the previous one.
TEngineTextSource SetEngineTextSource(TEngineTextSource Source);
// The text named Name with the arguments, in order, in place of each "%s" (a text from a
// language file is never used as a format string).
QString EngineText(const QString& Name, const QString& English, const QStringList& Args);

} // namespace plakora
