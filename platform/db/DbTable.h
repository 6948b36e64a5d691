// A record cursor over one table: the filtered view in insertion order (or by one field),
// the current record and its number, First/Prior/Next/Last, and Insert/Edit/Post/Cancel and
// Delete of the current record, fields read and written by name without case. Moving, a new
// filter or closing posts a pending edit first, as data-aware forms expect. The events tell a
// widget binder when the current record, a field value or the state changed. Not a query
// builder: filters are TDbFilter, and the cursor holds only the row ids of its view.
#pragma once

#include "DbConnection.h"
#include "DbFilter.h"

#include "platform/core/Events.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace plakora {

enum TDataSetState : uint8_t
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert
};

class TDbTable
{
public:
    TDbTable(TDbConnection& Connection, const QString& TableName,
             const QString& Schema = QStringLiteral("main"));
    TDbTable(const TDbTable&) = delete;
    TDbTable& operator=(const TDbTable&) = delete;

    const QString& TableName() const { return FTable; }
    // The name the owner knows the cursor by (for messages); the table name when not set.
    const QString& Name() const { return FName.isEmpty() ? FTable : FName; }
    void SetName(const QString& V) { FName = V; }
    TDbConnection& Connection() const { return FConnection; }

    // Opens the table (raises EDbError when it does not exist) at its first record.
    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }

    // ---- the view ------------------------------------------------------------------------
    // A filter applies at once while Filtered is on; both re-read the view and go to its
    // first record.
    void SetFilter(const TDbFilter& Filter);
    const TDbFilter& Filter() const { return FFilter; }
    void SetFiltered(bool Value);
    bool Filtered() const { return FFiltered; }
    // The view's order: a field (compared without case, then by insertion), or insertion
    // order when empty.
    void SetOrderField(const QString& Field);
    // Reads the view again, keeping the current record when it is still in it.
    void Refresh();

    int32_t RecordCount() const { return int32_t(FRowIds.size()); }
    // 1-based number of the current record; 0 when the view is empty.
    int32_t RecNo() const { return FCurrent < 0 ? 0 : FCurrent + 1; }
    bool IsEmpty() const { return FRowIds.empty(); }
    // Bof after First or a Prior at the first record; Eof after a Next at the last one.
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    void First();
    void Prior();
    void Next();
    void Last();
    // Goes to the record with that number (1-based), clamped to the view.
    void SetRecNo(int32_t Value);
    // The id of the current row (0 when there is none).
    int64_t RowId() const;
    // Makes the row with that id current; false (the current record kept) when the view does
    // not hold it.
    bool Locate(int64_t RowId);

    // ---- fields --------------------------------------------------------------------------
    const QStringList& FieldNames() const { return FColumns; }
    // The field's index, compared without case; -1 when there is no such field.
    int32_t FindField(const QString& Name) const;
    // The current record's value (of the edit buffer while editing); raises EDbError for a
    // field that does not exist; invalid on an empty view.
    QVariant FieldByName(const QString& Name) const;
    QVariant Value(int32_t Field) const;
    // Sets a field of the record being edited or inserted. With AutoEdit on, a record in
    // browse state goes into edit state first; otherwise that raises EDbError.
    void SetFieldByName(const QString& Name, const QVariant& Value);
    void SetValue(int32_t Field, const QVariant& Value);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool v) { FAutoEdit = v; }

    // ---- editing -------------------------------------------------------------------------
    // A new record after the view's last one; every field empty until set.
    void Insert();
    void Append() { Insert(); }
    void Edit();
    // Writes the edited or inserted record; an inserted one joins the view as its current
    // record (whether or not it matches the filter, until the view is read again).
    void Post();
    void Cancel();
    void Delete();

    // ---- events for widget binders ---------------------------------------------------------
    TEvent<TDbTable*> OnRecordChanged;         // another current record, or the view read again
    TEvent<TDbTable*, int32_t> OnFieldChanged; // a field of the edit buffer was set
    TEvent<TDbTable*> OnStateChanged;

private:
    void RequireActive() const;
    void LoadView(int64_t Keep);
    void LoadCurrent() const;
    void MoveTo(int32_t Index);
    void CheckBrowsePost();
    void SetState(TDataSetState S);
    QString From() const;

    TDbConnection& FConnection;
    QString FName;
    QString FTable;
    QString FSchema;
    QStringList FColumns;
    TDbFilter FFilter;
    bool FFiltered = false;
    QString FOrderField;
    bool FAutoEdit = false;
    TDataSetState FState = dsInactive;
    std::vector<int64_t> FRowIds;
    int32_t FCurrent = -1;
    bool FBof = true;
    bool FEof = true;
    mutable bool FLoaded = false;
    mutable std::vector<QVariant> FRecord;
    std::vector<QVariant> FBuffer;
    std::vector<bool> FChanged;
};

// Copies the current record of Source into the record Dest is inserting or editing: every
// field of Dest, in Dest's order, that Source has too (names compared without case); the
// others keep what they hold. Raises EDbError when a field cannot be set.
void CopyRecordFields(const TDbTable& Source, TDbTable& Dest);

} // namespace plakora
