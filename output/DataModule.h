// The data module: the sheet-format database "data2.EDB" with its tables "data2",
// "dataname", "datavend" and "update", and the contact database "data.EDB" with "data.",
// all in the data folder. Opening them at start creates a missing or damaged file anew with
// the shipped formats (a damaged file is set aside, never deleted; a file that is busy or
// closed to the user is no damage and is left alone) and merges a pending
// "update.EDB" in one transaction, removing that file only after the commit. Not the forms
// that show or edit the rows.
#pragma once

#include "platform/db/DbConnection.h"
#include "platform/db/DbTable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace plakora {

struct TDataOpenReport
{
    // Faults the user should read (a damaged file set aside, a merge that failed).
    QStringList Warnings;
    // What happened without a fault (a database made for the first start, a merge done).
    QStringList Notes;
};

enum TUpdateMergeResult : uint8_t
{
    umNone,   // no update file
    umMerged, // rows appended, file removed
    umKnown,  // its maker was merged before: nothing appended, file removed
    umFailed  // nothing changed; the file stays (or is set aside when it is no database)
};

class Tdatamod
{
public:
    Tdatamod();
    ~Tdatamod();
    Tdatamod(const Tdatamod&) = delete;
    Tdatamod& operator=(const Tdatamod&) = delete;

    // The start-up steps: the contact database, the sheet-format database, a pending update.
    // SeedFile is the shipped card-sheets list used when a database is made anew.
    TDataOpenReport Open(const QString& DataDir, const QString& SeedFile);
    void Close();
    const QString& DataDir() const { return FDataDir; }
    // Whether changes to the contacts and to the sheet formats are kept: false when the file
    // was busy or closed to the user at the start (it is then open for reading only, or an
    // empty stand-in is).
    bool ContactsWritable() const { return FContactsWritable; }
    bool FormatsWritable() const { return FFormatsWritable; }

    // The makers of "datavend" in table order (the main window's maker list).
    QStringList VendorNames();

    // Merges the update file into the sheet-format database (Open runs it when the data
    // folder holds "update.EDB", found without regard to case).
    TUpdateMergeResult MergeUpdate(const QString& UpdateFile, QString& Message);
    // Called between the merge's steps (1: the update table, 2-5: the four tables); tests
    // raise from it to check that a failure leaves everything as it was.
    std::function<void(int32_t Step)> MergeProbe;

    // The file of that name in the folder, matched without case when the exact name does
    // not exist; the exact path when neither exists.
    static QString FindFile(const QString& Dir, const QString& Name);

    TDbConnection dbase1;               // "paper", data2.EDB
    TDbConnection datadane1;            // "dane", data.EDB
    std::unique_ptr<TDbTable> dbf12;    // data2
    std::unique_ptr<TDbTable> dbname;   // dataname, by LOCNAME
    std::unique_ptr<TDbTable> dbvend;   // datavend
    std::unique_ptr<TDbTable> dbupdate; // update (open only after a merge made it)
    std::unique_ptr<TDbTable> dbf1;     // data.

private:
    void OpenFormats(const QString& SeedFile, TDataOpenReport& Report);
    void OpenContacts(TDataOpenReport& Report);
    QString FDataDir;
    bool FContactsWritable = false;
    bool FFormatsWritable = false;
};

} // namespace plakora
