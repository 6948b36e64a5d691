// The record cursor: the view is a list of row ids read with one bound query; the current
// record is read when first asked for.
#include "DbTable.h"

#include "DbUnicode.h"

#include <QSqlQuery>

#include <algorithm>

namespace plakora {

// Touches no database: the table name is checked only in Open. The connection is held by reference
// and must outlive the cursor.
TDbTable::TDbTable(TDbConnection& Connection, const QString& TableName, const QString& Schema)
    : FConnection(Connection), FTable(TableName), FSchema(Schema)
{
}

QString TDbTable::From() const
{
    // Schema and table are quoted apart, because a dot inside the quotes would become part of one
    // name.
    return TDbConnection::Quote(FSchema) + u'.' + TDbConnection::Quote(FTable);
}

void TDbTable::RequireActive() const
{
    if (FState == dsInactive)
        throw EDbError(QStringLiteral("Table \"%1\" is not open.").arg(FTable));
}

void TDbTable::Open()
{
    if (Active()) Close();
    if (!FConnection.TableExists(FTable, FSchema))
        throw EDbError(QStringLiteral("Table \"%1\" does not exist.").arg(FTable));
    // The columns must be known before LoadView, which looks up the filter and order fields in
    // them.
    FColumns = FConnection.Columns(FTable, FSchema);
    // Set directly rather than through SetState: handlers of OnRecordChanged, fired in LoadView,
    // can already read fields, and OnStateChanged follows once the view is there.
    FState = dsBrowse;
    LoadView(0);
    Fire(OnStateChanged, this);
}

void TDbTable::Close()
{
    if (!Active()) return;
    // Posting needs the table still active. If it raises, the table stays open with the edit
    // pending.
    CheckBrowsePost();
    FState = dsInactive;
    FRowIds.clear();
    FCurrent = -1;
    FLoaded = false;
    FRecord.clear();
    Fire(OnStateChanged, this);
}

void TDbTable::SetState(TDataSetState S)
{
    if (FState == S) return;
    FState = S;
    Fire(OnStateChanged, this);
}

// An error from Post passes through to the caller, so a move or a new filter is given up and the
// edit stays open.
void TDbTable::CheckBrowsePost()
{
    if (FState == dsEdit || FState == dsInsert) Post();
}

void TDbTable::SetFilter(const TDbFilter& Filter)
{
    if (Active()) CheckBrowsePost();
    FFilter = Filter;
    // While filtering is off or the table is closed the filter is only stored; an unknown field in
    // it raises when a view is next read with it.
    if (Active() && FFiltered) LoadView(0);
}

void TDbTable::SetFiltered(bool Value)
{
    if (Active()) CheckBrowsePost();
    if (FFiltered == Value) return;
    FFiltered = Value;
    if (Active()) LoadView(0);
}

void TDbTable::SetOrderField(const QString& Field)
{
    // Checked before the name is stored, so a wrong one leaves the old order in force. On a closed
    // table it is stored unchecked and LoadView raises in Open.
    if (!Field.isEmpty() && Active() && FindField(Field) < 0)
        throw EDbError(QStringLiteral("Field \"%1\" not found.").arg(Field));
    FOrderField = Field;
    if (Active()) {
        CheckBrowsePost();
        LoadView(0);
    }
}

void TDbTable::Refresh()
{
    RequireActive();
    CheckBrowsePost();
    // RowId is taken after the post, so a record just inserted is the one kept.
    LoadView(RowId());
}

// Reads the row ids of the view and picks the current record: the row with id Keep, or the first
// one when Keep is 0 or not found. With ids 3, 7, 9, Keep 7 gives index 1 and Keep 8 gives index
// 0. An error in the filter, the order field or the query leaves the former ids in place.
void TDbTable::LoadView(int64_t Keep)
{
    QVariantList values;
    QString sql = QStringLiteral("SELECT rowid FROM ") + From();
    if (FFiltered && !FFilter.Empty())
        sql += QStringLiteral(" WHERE ") + FFilter.Sql(FColumns, values);
    if (!FOrderField.isEmpty()) {
        const int32_t f = FindField(FOrderField);
        if (f < 0) throw EDbError(QStringLiteral("Field \"%1\" not found.").arg(FOrderField));
        // The row id breaks ties, so records with equal values keep a fixed order between reads.
        sql += QStringLiteral(" ORDER BY %1 COLLATE %2, rowid")
                   .arg(TDbConnection::Quote(FColumns[f]), QLatin1String(UnicodeNoCase));
    } else {
        sql += QStringLiteral(" ORDER BY rowid");
    }
    FRowIds = FConnection.IntegerColumn(sql, values);
    int32_t index = FRowIds.empty() ? -1 : 0;
    if (Keep != 0) {
        const auto it = std::find(FRowIds.begin(), FRowIds.end(), Keep);
        if (it != FRowIds.end()) index = int32_t(it - FRowIds.begin());
    }
    FCurrent = index;
    FBof = true;
    FEof = FRowIds.empty();
    FLoaded = false;
    Fire(OnRecordChanged, this);
}

int64_t TDbTable::RowId() const
{
    return FCurrent < 0 ? 0 : FRowIds[size_t(FCurrent)];
}

bool TDbTable::Locate(int64_t RowId)
{
    RequireActive();
    const auto it = std::find(FRowIds.begin(), FRowIds.end(), RowId);
    if (it == FRowIds.end()) return false;
    // The index stays right if MoveTo posts an insert first, as Post adds the new id at the end.
    // When the id is not found, a pending edit is left open.
    MoveTo(int32_t(it - FRowIds.begin()));
    return true;
}

// Fills the record cache on the first read after a move; the cache is mutable so that const
// readers can do this. A row that has vanished from the table gives invalid values and is not
// queried again until FLoaded is cleared.
void TDbTable::LoadCurrent() const
{
    if (FLoaded) return;
    // Sized even for an empty view, so that Value can index it without a further check.
    FRecord.assign(size_t(FColumns.size()), QVariant());
    if (FCurrent >= 0) {
        QStringList cols;
        for (const QString& c : FColumns)
            cols << TDbConnection::Quote(c);
        QSqlQuery q = FConnection.Exec(
            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(u','), From()),
            {QVariant::fromValue<qlonglong>(RowId())});
        if (q.next())
            for (int i = 0; i < int(FColumns.size()); ++i)
                FRecord[size_t(i)] = q.value(i);
    }
    FLoaded = true;
}

// Moves to a 0-based index, which may lie outside the view: the flags record the overshoot, then
// the index is clamped. With three records, Next on the last one asks for 3, so FEof becomes true,
// the index returns to 2 and no event fires.
void TDbTable::MoveTo(int32_t Index)
{
    RequireActive();
    CheckBrowsePost();
    if (FRowIds.empty()) {
        FBof = FEof = true;
        return;
    }
    // Taken after the post, which may have lengthened the view.
    const int32_t last = int32_t(FRowIds.size()) - 1;
    FBof = Index < 0 || (Index == 0 && FCurrent == 0);
    FEof = Index > last;
    Index = std::clamp(Index, 0, last);
    if (Index != FCurrent) {
        FCurrent = Index;
        FLoaded = false;
        Fire(OnRecordChanged, this);
    }
}

void TDbTable::First()
{
    MoveTo(0);
    // MoveTo sets FBof for index 0 only when that record was already current, so it is set here
    // for a move from further down.
    FBof = true;
    FEof = FRowIds.empty();
}

void TDbTable::Prior()
{
    MoveTo(FCurrent - 1);
    if (!FRowIds.empty()) FEof = false;
}

void TDbTable::Next()
{
    // FEof turns true only on the call after the last record was reached, so a loop testing Eof
    // before each record visits the last one too.
    MoveTo(FCurrent + 1);
    if (!FRowIds.empty()) FBof = false;
}

void TDbTable::Last()
{
    MoveTo(int32_t(FRowIds.size()) - 1);
    FBof = FRowIds.empty();
    FEof = true;
}

void TDbTable::SetRecNo(int32_t Value)
{
    MoveTo(Value - 1);
    // The flags are worked out anew because MoveTo treats an outside number as an overshoot:
    // record 10 of 3 lands on the third without Eof.
    FBof = FCurrent <= 0;
    FEof = FRowIds.empty();
}

int32_t TDbTable::FindField(const QString& Name) const
{
    for (int32_t i = 0; i < int32_t(FColumns.size()); ++i)
        if (FColumns[i].compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TDbTable::Value(int32_t Field) const
{
    RequireActive();
    if (Field < 0 || Field >= int32_t(FColumns.size()))
        throw EDbError(QStringLiteral("Field index %1 out of range.").arg(Field));
    // During an edit or insert the buffer answers, so unsaved values are visible to readers.
    if (FState == dsEdit || FState == dsInsert) return FBuffer[size_t(Field)];
    LoadCurrent();
    return FRecord[size_t(Field)];
}

QVariant TDbTable::FieldByName(const QString& Name) const
{
    const int32_t f = FindField(Name);
    if (f < 0) throw EDbError(QStringLiteral("Field \"%1\" not found.").arg(Name));
    return Value(f);
}

void TDbTable::SetValue(int32_t Field, const QVariant& V)
{
    RequireActive();
    if (Field < 0 || Field >= int32_t(FColumns.size()))
        throw EDbError(QStringLiteral("Field index %1 out of range.").arg(Field));
    if (FState == dsBrowse) {
        if (!FAutoEdit)
            throw EDbError(
                QStringLiteral("Table \"%1\" is not in edit or insert mode.").arg(FTable));
        Edit();
    }
    FBuffer[size_t(Field)] = V;
    // Marks the column for Post even if the value equals the old one. The event comes last, so a
    // handler reads the new value.
    FChanged[size_t(Field)] = true;
    Fire(OnFieldChanged, this, Field);
}

void TDbTable::SetFieldByName(const QString& Name, const QVariant& V)
{
    const int32_t f = FindField(Name);
    if (f < 0) throw EDbError(QStringLiteral("Field \"%1\" not found.").arg(Name));
    SetValue(f, V);
}

void TDbTable::Insert()
{
    RequireActive();
    // Must come before the buffers are filled, since Post clears them. FCurrent keeps pointing at
    // the former record, to which Cancel returns.
    CheckBrowsePost();
    FBuffer.assign(size_t(FColumns.size()), QVariant());
    FChanged.assign(size_t(FColumns.size()), false);
    SetState(dsInsert);
    Fire(OnRecordChanged, this);
}

void TDbTable::Edit()
{
    RequireActive();
    if (FState == dsEdit || FState == dsInsert) return;
    if (FRowIds.empty())
        throw EDbError(QStringLiteral("Table \"%1\" has no record to edit.").arg(FTable));
    LoadCurrent();
    // The whole record is copied so that untouched fields can still be read, while FChanged starts
    // all false and Post writes only what was set.
    FBuffer = FRecord;
    FChanged.assign(size_t(FColumns.size()), false);
    SetState(dsEdit);
}

// Writes only the marked columns, so an insert leaves the others to the table's defaults. With
// columns A, B, C and A and C set, it runs INSERT with (A, C) and two marks. If the statement
// fails, buffer and state stay as they were and the caller can correct the values or cancel.
void TDbTable::Post()
{
    RequireActive();
    if (FState == dsInsert) {
        QStringList cols, marks;
        QVariantList values;
        for (int i = 0; i < int(FColumns.size()); ++i) {
            if (!FChanged[size_t(i)]) continue;
            cols << TDbConnection::Quote(FColumns[i]);
            marks << QStringLiteral("?");
            values << FBuffer[size_t(i)];
        }
        // SQL has no INSERT with an empty column list, so a record with no field set takes this
        // form.
        const QString sql = cols.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(From())
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(From(), cols.join(u','), marks.join(u','));
        QSqlQuery q = FConnection.Exec(sql, values);
        const int64_t id = q.lastInsertId().toLongLong();
        FRowIds.push_back(id);
        FCurrent = int32_t(FRowIds.size()) - 1;
        FBof = false;
        FEof = false;
    } else if (FState == dsEdit) {
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < int(FColumns.size()); ++i) {
            if (!FChanged[size_t(i)]) continue;
            sets << TDbConnection::Quote(FColumns[i]) + QStringLiteral(" = ?");
            values << FBuffer[size_t(i)];
        }
        if (!sets.isEmpty()) {
            // Bound last, to match the mark in the WHERE clause after those of the SET list.
            values << QVariant::fromValue<qlonglong>(RowId());
            QSqlQuery q = FConnection.Exec(
                QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(From(), sets.join(u',')),
                values);
            // A record deleted meanwhile takes no change: that is a failed Post, not a done one.
            // The edit stays open, so that the caller can cancel it.
            if (q.numRowsAffected() == 0)
                throw EDbError(QStringLiteral("The record of table \"%1\" to be changed is no "
                                              "longer there.")
                                   .arg(FTable));
        }
    } else {
        return;
    }
    FBuffer.clear();
    FChanged.clear();
    // Makes the next read fetch the row again, with defaults and conversions the database applied.
    FLoaded = false;
    SetState(dsBrowse);
    Fire(OnRecordChanged, this);
}

void TDbTable::Cancel()
{
    if (FState != dsEdit && FState != dsInsert) return;
    FBuffer.clear();
    FChanged.clear();
    SetState(dsBrowse);
    Fire(OnRecordChanged, this);
}

void TDbTable::Delete()
{
    RequireActive();
    // A record not yet posted has no row to delete, so dropping the buffer is enough.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsEdit) Cancel();
    if (FRowIds.empty())
        throw EDbError(QStringLiteral("Table \"%1\" has no record to delete.").arg(FTable));
    FConnection.Exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(From()),
                     {QVariant::fromValue<qlonglong>(RowId())});
    // The following record slides into the freed index. From ids 3, 7, 9, deleting 7 makes 9
    // current; deleting 9 steps back to 7; deleting the only record gives -1.
    FRowIds.erase(FRowIds.begin() + FCurrent);
    if (FCurrent >= int32_t(FRowIds.size())) FCurrent = int32_t(FRowIds.size()) - 1;
    FEof = FRowIds.empty();
    FLoaded = false;
    Fire(OnRecordChanged, this);
}

void CopyRecordFields(const TDbTable& Source, TDbTable& Dest)
{
    // Checked up front, so that AutoEdit on Dest cannot start an edit by itself.
    if (Dest.State() != dsEdit && Dest.State() != dsInsert)
        throw EDbError(
            QStringLiteral("Table \"%1\" is not in edit or insert mode.").arg(Dest.Name()));
    for (int32_t i = 0; i < int32_t(Dest.FieldNames().size()); ++i) {
        const int32_t from = Source.FindField(Dest.FieldNames()[i]);
        // Source.Value reads the edit buffer if Source is being edited. Empty values are copied
        // too and count as changed in Dest.
        if (from >= 0) Dest.SetValue(i, Source.Value(from));
    }
}

} // namespace plakora
