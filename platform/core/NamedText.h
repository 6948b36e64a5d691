// The texts the lower layers give a user (the reasons a file cannot be read, the limits by
// which outside data is refused): each is named, and the program installs a source of its
// translated texts by name; without one, or for a name it does not know (a null text), the
// English text is used. A translated text is never used as a format string: its arguments go
// in place of "%s" and "%d" in turn.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace plakora {

using TNamedTextSource = std::function<QString(const QString& Name)>;
// Installs the source (an empty function removes it); answers the previous one.
TNamedTextSource SetNamedTextSource(TNamedTextSource Source);
// The text named Name with the arguments in place of its placeholders.
QString NamedText(const QString& Name, const QString& English, const QStringList& Args);

// Puts the arguments, in order, in place of each "%s" or "%d"; "%%" gives "%"; everything
// else stays as it is, including placeholders without an argument.
QString FillTextArgs(const QString& Text, const QStringList& Args);

} // namespace plakora
