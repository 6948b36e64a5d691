// A table filter as data: conditions joined by AND, each a field compared with a value that
// is always bound, never written into the SQL. Equality and prefix compare the whole value
// (case-insensitively by Unicode rules unless the filter is exact); LIKE takes a pattern
// whose "%" and "_" are wildcards, and Contains escapes the searched text so that it matches
// literally.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace plakora {

enum TDbCompare : uint8_t
{
    dcEquals, // the whole value equals
    dcLike,   // LIKE pattern with "%" and "_", "\" escapes
    dcPrefix  // the value starts with the text (uses an index on the column)
};

struct TDbCondition
{
    QString Field;
    TDbCompare Compare = dcEquals;
    QVariant Value;
};

struct TDbFilter
{
    std::vector<TDbCondition> Conditions;
    // Case-insensitive equality and prefix (LIKE always folds case).
    bool CaseInsensitive = true;

    TDbFilter& Equals(const QString& Field, const QVariant& Value);
    TDbFilter& Like(const QString& Field, const QString& Pattern);
    // Field contains Text anywhere, literally.
    TDbFilter& Contains(const QString& Field, const QString& Text);
    TDbFilter& Prefix(const QString& Field, const QString& Text);
    bool Empty() const { return Conditions.empty(); }

    // The WHERE clause (without "WHERE"; empty for no condition) and its values in order.
    // Every field must be one of Columns (compared without case); raises EDbError otherwise.
    QString Sql(const QStringList& Columns, QVariantList& Values) const;
};

} // namespace plakora
