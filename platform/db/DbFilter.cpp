// Filters turned into WHERE clauses with bound values.
#include "DbFilter.h"

#include "DbConnection.h"
#include "DbUnicode.h"

namespace plakora {

TDbFilter& TDbFilter::Equals(const QString& Field, const QVariant& Value)
{
    Conditions.push_back({Field, dcEquals, Value});
    return *this;
}

TDbFilter& TDbFilter::Like(const QString& Field, const QString& Pattern)
{
    Conditions.push_back({Field, dcLike, Pattern});
    return *this;
}

TDbFilter& TDbFilter::Contains(const QString& Field, const QString& Text)
{
    return Like(Field, u'%' + EscapeLike(Text) + u'%');
}

TDbFilter& TDbFilter::Prefix(const QString& Field, const QString& Text)
{
    Conditions.push_back({Field, dcPrefix, Text});
    return *this;
}

QString TDbFilter::Sql(const QStringList& Columns, QVariantList& Values) const
{
    QStringList parts;
    const QString collate =
        CaseInsensitive ? QStringLiteral(" COLLATE ") + QLatin1String(UnicodeNoCase) : QString();
    for (const TDbCondition& c : Conditions) {
        QString column;
        for (const QString& name : Columns)
            if (name.compare(c.Field, Qt::CaseInsensitive) == 0) column = name;
        if (column.isEmpty())
            throw EDbError(QStringLiteral("Field \"%1\" not found.").arg(c.Field));
        const QString q = TDbConnection::Quote(column);
        switch (c.Compare) {
        case dcEquals:
            parts << q + QStringLiteral(" = ?") + collate;
            Values << c.Value;
            break;
        case dcLike:
            parts << q + QStringLiteral(" LIKE ? ESCAPE '\\'");
            Values << c.Value.toString();
            break;
        case dcPrefix: {
            // Every value starting with the text lies between the text and the text followed
            // by the highest code unit, under the same collation; an index can serve that.
            const QString t = c.Value.toString();
            parts << QStringLiteral("(%1 >= ?%2 AND %1 < ?%2)").arg(q, collate);
            Values << t << t + QChar(0xFFFF);
            break;
        }
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

} // namespace plakora
