// The one exception type of the database layer: a message saying what failed, with SQLite's
// own text appended where there is one.
#pragma once

#include <QString>

#include <stdexcept>

namespace plakora {

class EDbError : public std::runtime_error
{
public:
    explicit EDbError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};

} // namespace plakora
