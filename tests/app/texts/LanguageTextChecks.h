// Checks of the texts a user is shown in a language other than English: that a message holds
// a language text, and which English words are left in it.
#pragma once

#include "platform/lang/LangFile.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace plakora {

// Every piece of a language text between its "%s" places is in the message.
inline bool HoldsText(const QString& Message, const QString& Text)
{
    for (const QString& piece : Text.split(QStringLiteral("%s"))) {
        const QString p = piece.trimmed();
        if (!p.isEmpty() && !Message.contains(p)) return false;
    }
    return true;
}

// The words of a text, names in quotes left out (a file's, an entry's).
inline QSet<QString> Words(QString Text)
{
    Text.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));
    QSet<QString> words;
    static const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    for (auto m = word.globalMatch(Text); m.hasNext();)
        words.insert(m.next().captured().toLower());
    return words;
}

// Words of the English message that stay in the other language's message and that the
// language's file does not use itself (names such as "Plakora" are its too).
inline QStringList EnglishLeftOvers(const QString& English, const QString& Other,
                                    const TLangFile& File)
{
    QSet<QString> own;
    for (const QString& s : File.Sections())
        for (const QString& k : File.Keys(s))
            own.unite(Words(File.Value(s, k)));
    QStringList left;
    for (const QString& w : Words(English) & Words(Other))
        if (!own.contains(w)) left << w;
    left.sort();
    return left;
}

} // namespace plakora
