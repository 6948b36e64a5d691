#include "LangConstants.h"

#include <QHash>

namespace plakora {

namespace {

TLangConstantSource& Source()
{
    static TLangConstantSource source;
    return source;
}

const QHash<QString, QString>& BuiltInTexts()
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("warning"), QStringLiteral("0")},
        {QStringLiteral("save"), QStringLiteral("The card has been changed. Save the changes?")},
        {QStringLiteral("print"), QStringLiteral("There is no printer installed.")},
    };
    return texts;
}

} // namespace

TLangConstantSource SetLangConstantSource(TLangConstantSource NewSource)
{
    TLangConstantSource old = std::move(Source());
    Source() = std::move(NewSource);
    return old;
}

QString LangConst(const QString& Name)
{
    if (Source()) {
        QString text = Source()(Name);
        if (!text.isNull()) return text;
    }
    return BuiltInTexts().value(Name);
}

int32_t MessageLanguage()
{
    bool ok = false;
    const int32_t v = LangConst(QStringLiteral("warning")).trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 29 ? v : 0;
}

QString FormatLangText(const QString& Text, const QStringList& Args)
{
    QString out;
    out.reserve(Text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'%' && i + 1 < Text.size()) {
            const QChar d = Text.at(i + 1);
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((d == u's' || d == u'd') && next < Args.size()) {
                out += Args.at(next++);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace plakora
