// The one exception type of the engine. Its message is a text for the user, named and
// translated through NamedText where the user can meet it.
#pragma once

#include "platform/core/NamedText.h"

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
