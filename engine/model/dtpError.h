// The one exception type of the engine. Its message is the engine's fixed English text
// ("Threading error (working already)", "Invalid page count", ...).
#pragma once

#include <QString>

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

} // namespace plakora
