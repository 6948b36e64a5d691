// Opening, recreating and merging the databases.
#include "DataModule.h"

#include "DataSchema.h"
#include "FormatSeed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace plakora {

namespace {

const QString& FormatsFile()
{
    static const QString n = QStringLiteral("data2.EDB");
    return n;
}
const QString& ContactsFile()
{
    static const QString n = QStringLiteral("data.EDB");
    return n;
}
const QString& UpdateFile()
{
    static const QString n = QStringLiteral("update.EDB");
    return n;
}

// Moves a file that cannot be used out of the way, so that nothing of it is lost; answers
// the name it now has (empty when it could not be moved).
QString SetAside(const QString& Path)
{
    const QString target =
        Path + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    return QFile::rename(Path, target) ? target : QString();
}

// Opens an existing database file and checks that it holds the named tables.
QString Problem(TDbConnection& C, const QString& Path, const QStringList& Tables)
{
    try {
        C.Open(Path);
        for (const QString& t : Tables)
            if (!C.TableExists(t)) return QStringLiteral("it has no table \"%1\"").arg(t);
        QSqlQuery q = C.Exec(QStringLiteral("PRAGMA quick_check"));
        if (q.next() && q.value(0).toString() != QLatin1String("ok")) return q.value(0).toString();
    } catch (const EDbError& e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

// Whether the database at Path must be made anew: it is missing, or it cannot be read and was
// moved aside (What names it in the warning, Replacement says what takes its place). A file
// that can neither be read nor moved aside raises, so that nothing overwrites it.
bool MustMake(TDbConnection& C, const QString& Path, const QStringList& Tables, const QString& What,
              const QString& Replacement, TDataOpenReport& Report)
{
    if (!QFileInfo::exists(Path)) return true;
    const QString problem = Problem(C, Path, Tables);
    if (problem.isEmpty()) return false;
    C.Close();
    const QString aside = SetAside(Path);
    if (aside.isEmpty())
        throw EDbError(
            QStringLiteral("The %1 \"%2\" cannot be read (%3) and cannot be moved aside.")
                .arg(What, Path, problem));
    Report.Warnings << QStringLiteral("The %1 \"%2\" cannot be read (%3). It was kept as \"%4\" "
                                      "and %5.")
                           .arg(What, Path, problem, aside, Replacement);
    return true;
}

} // namespace

Tdatamod::Tdatamod() = default;

Tdatamod::~Tdatamod()
{
    Close();
}

QString Tdatamod::FindFile(const QString& Dir, const QString& Name)
{
    const QDir d(Dir);
    if (d.exists(Name)) return d.filePath(Name);
    for (const QString& entry : d.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(Name, Qt::CaseInsensitive) == 0) return d.filePath(entry);
    return d.filePath(Name);
}

void Tdatamod::Close()
{
    for (auto* t : {&dbf12, &dbname, &dbvend, &dbupdate, &dbf1})
        if (*t) {
            try {
                (*t)->Close();
            } catch (const EDbError&) {
            }
            t->reset();
        }
    dbase1.Close();
    datadane1.Close();
}

TDataOpenReport Tdatamod::Open(const QString& DataDir, const QString& SeedFile)
{
    Close();
    FDataDir = DataDir;
    TDataOpenReport report;
    QDir().mkpath(DataDir);
    OpenContacts(report);
    OpenFormats(SeedFile, report);
    const QString update = FindFile(DataDir, UpdateFile());
    if (QFileInfo::exists(update)) {
        QString message;
        const TUpdateMergeResult r = MergeUpdate(update, message);
        (r == umFailed ? report.Warnings : report.Notes) << message;
    }
    return report;
}

void Tdatamod::OpenContacts(TDataOpenReport& Report)
{
    const QString path = FindFile(FDataDir, ContactsFile());
    const bool fresh =
        MustMake(datadane1, path, {QStringLiteral("data.")}, QStringLiteral("contact database"),
                 QStringLiteral("an empty one was made"), Report);
    if (fresh) {
        datadane1.Open(path);
        CreateContactTable(datadane1);
        if (Report.Warnings.isEmpty())
            Report.Notes << QStringLiteral("An empty contact database was made: \"%1\".").arg(path);
    }
    MigrateContactTable(datadane1);
    dbf1 = std::make_unique<TDbTable>(datadane1, QStringLiteral("data."));
    dbf1->SetName(QStringLiteral("dbf1"));
    dbf1->Open();
}

void Tdatamod::OpenFormats(const QString& SeedFile, TDataOpenReport& Report)
{
    const QString path = FindFile(FDataDir, FormatsFile());
    const bool fresh =
        MustMake(dbase1, path,
                 {QStringLiteral("data2"), QStringLiteral("dataname"), QStringLiteral("datavend")},
                 QStringLiteral("sheet-format database"),
                 QStringLiteral("a new one was made with the shipped formats"), Report);
    if (fresh) {
        dbase1.Open(path);
        CreateFormatTables(dbase1);
        std::vector<TSheetFormatRow> rows{StandardFormatRow()};
        QString error;
        const TFormatSeed seed = ReadCardSheets(SeedFile, error);
        rows.insert(rows.end(), seed.Rows.begin(), seed.Rows.end());
        WriteFormatRows(dbase1, rows);
        QString note = QStringLiteral("A sheet-format database was made with %1 layouts: \"%2\".")
                           .arg(rows.size())
                           .arg(path);
        if (!error.isEmpty()) note += u' ' + error + u'.';
        Report.Notes << note;
    }
    if (const int32_t renamed = MigrateFormatTables(dbase1); renamed > 0)
        Report.Notes << QStringLiteral("%1 sheet layouts had the names of another layout and were "
                                       "renamed with a number.")
                            .arg(renamed);
    dbvend = std::make_unique<TDbTable>(dbase1, QStringLiteral("datavend"));
    dbname = std::make_unique<TDbTable>(dbase1, QStringLiteral("dataname"));
    dbname->SetOrderField(QStringLiteral("LOCNAME"));
    dbf12 = std::make_unique<TDbTable>(dbase1, QStringLiteral("data2"));
    dbvend->SetName(QStringLiteral("dbvend"));
    dbname->SetName(QStringLiteral("dbname"));
    dbf12->SetName(QStringLiteral("dbf12"));
    dbvend->Open();
    dbname->Open();
    dbf12->Open();
    if (dbase1.TableExists(QStringLiteral("update"))) {
        dbupdate = std::make_unique<TDbTable>(dbase1, QStringLiteral("update"));
        dbupdate->Open();
    }
}

QStringList Tdatamod::VendorNames()
{
    QStringList out;
    QSqlQuery q = dbase1.Exec(QStringLiteral("SELECT VENDOR FROM datavend ORDER BY rowid"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

TUpdateMergeResult Tdatamod::MergeUpdate(const QString& UpdatePath, QString& Message)
{
    const QString schema = QStringLiteral("upd");
    // The update must be a database with the tables of a format list.
    {
        TDbConnection probe;
        const QString problem = Problem(
            probe, UpdatePath,
            {QStringLiteral("data2"), QStringLiteral("dataname"), QStringLiteral("datavend")});
        probe.Close();
        if (!problem.isEmpty()) {
            const QString aside = SetAside(UpdatePath);
            Message = QStringLiteral("The update of the sheet formats \"%1\" cannot be read (%2); "
                                     "nothing was merged.")
                          .arg(UpdatePath, problem);
            if (!aside.isEmpty()) Message += QStringLiteral(" It was kept as \"%1\".").arg(aside);
            return umFailed;
        }
    }
    const auto probe = [this](int32_t Step) {
        if (MergeProbe) MergeProbe(Step);
    };
    bool attached = false;
    TUpdateMergeResult result = umMerged;
    try {
        dbase1.Attach(UpdatePath, schema);
        attached = true;
        {
            TDbTransaction tx(dbase1);
            if (!dbase1.TableExists(QStringLiteral("update"))) CreateUpdateTable(dbase1);
            probe(1);
            // The update's first marker row names it; a name merged before means no rows.
            QVariant marker;
            const bool hasMarker = dbase1.TableExists(QStringLiteral("update"), schema);
            if (hasMarker) {
                const QStringList cols = dbase1.Columns(QStringLiteral("update"), schema);
                if (!cols.isEmpty())
                    marker = dbase1.Scalar(QStringLiteral("SELECT %1 FROM upd.\"update\" ORDER BY "
                                                          "rowid LIMIT 1")
                                               .arg(TDbConnection::Quote(cols.first())));
            }
            const bool known =
                !marker.isNull() && marker.isValid() &&
                dbase1.Scalar(
                          QStringLiteral("SELECT count(*) FROM main.\"update\" WHERE Vendor = ?"),
                          {marker.toString()})
                        .toInt() > 0;
            if (known) {
                result = umKnown;
            } else {
                int32_t step = 2;
                for (const char* table : {"datavend", "dataname", "data2", "update"}) {
                    const QString t = QLatin1String(table);
                    if (!dbase1.TableExists(t, schema)) {
                        ++step;
                        continue;
                    }
                    // Every field of the target that the update has too, in the target's
                    // order; the others keep their defaults.
                    const QStringList source = dbase1.Columns(t, schema);
                    QStringList common;
                    QStringList from;
                    for (const QString& c : dbase1.Columns(t)) {
                        for (const QString& s : source)
                            if (s.compare(c, Qt::CaseInsensitive) == 0) {
                                common << TDbConnection::Quote(c);
                                from << TDbConnection::Quote(s);
                                break;
                            }
                    }
                    // A layout whose names a row holds already is not added again: the
                    // row there stays the one applying and the preview find.
                    const QString insert = t == QLatin1String("data2")
                                               ? QStringLiteral("INSERT OR IGNORE")
                                               : QStringLiteral("INSERT");
                    if (!common.isEmpty())
                        dbase1.Exec(QStringLiteral("%4 INTO main.%1 (%2) SELECT %3 FROM "
                                                   "upd.%1 ORDER BY rowid")
                                        .arg(TDbConnection::Quote(t), common.join(u','),
                                             from.join(u','), insert));
                    probe(step++);
                }
            }
            tx.Commit();
        }
        dbase1.Detach(schema);
        attached = false;
    } catch (const std::exception& e) {
        if (attached) {
            try {
                dbase1.Detach(schema);
            } catch (const EDbError&) {
            }
        }
        Message = QStringLiteral("The update of the sheet formats \"%1\" could not be merged (%2); "
                                 "nothing was changed and it will be merged at the next start.")
                      .arg(UpdatePath, QString::fromUtf8(e.what()));
        return umFailed;
    }
    // Only now may the update go: its rows are in the database for good.
    const bool removed = QFile::remove(UpdatePath);
    Message =
        result == umKnown
            ? QStringLiteral("The update \"%1\" was merged before; it was removed.").arg(UpdatePath)
            : QStringLiteral("The update \"%1\" was merged.").arg(UpdatePath);
    if (!removed) Message += QStringLiteral(" The file could not be removed.");
    // The tables show the merged rows.
    for (auto* t : {&dbvend, &dbname, &dbf12})
        if (*t && (*t)->Active()) (*t)->Refresh();
    if (!dbupdate && dbase1.TableExists(QStringLiteral("update"))) {
        dbupdate = std::make_unique<TDbTable>(dbase1, QStringLiteral("update"));
        dbupdate->Open();
    } else if (dbupdate && dbupdate->Active()) {
        dbupdate->Refresh();
    }
    return result;
}

} // namespace plakora
