#pragma once
// A translated text's "%s" places filled with arguments in turn; the text itself is never used
// as a format, so a translation cannot make the program read arguments it was not given.

#include <QString>
#include <QStringList>

namespace plakora {

QString FillTextArgs(const QString& Text, const QStringList& Args);

} // namespace plakora
