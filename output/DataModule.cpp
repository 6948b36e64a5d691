// Opening, recreating and merging the databases.
#include "DataModule.h"

#include "DataSchema.h"
#include "FormatSeed.h"
#include "platform/core/NamedText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What stands in the way of using a database file: nothing (empty text), damage, or a
// reason that may pass (another program holds the file, or this user may not open or write
// it), which never makes the file count as damaged.
struct TDbProblem
{
    QString Text;
    bool NotNow = false;
    bool Denied = false;
};

// Opens an existing database file and checks that it holds the named tables.
TDbProblem Problem(TDbConnection& C, const QString& Path, const QStringList& Tables,
                   bool ReadOnly = false)
{
    try {
        C.Open(Path, ReadOnly);
        for (const QString& t : Tables)
            if (!C.TableExists(t)) return {QStringLiteral("it has no table \"%1\"").arg(t)};
        QSqlQuery q = C.Exec(QStringLiteral("PRAGMA quick_check"));
        if (q.next() && q.value(0).toString() != QLatin1String("ok"))
            return {q.value(0).toString()};
    } catch (const EDbError& e) {
        return {QString::fromStdString(e.what()), e.NotNow(), e.Denied()};
    }
    return {};
}

// The user's own data: closed to everyone else (the owner's rights stay as they are).
void MakeOwnerOnly(const QString& Path)
{
    struct stat st{};
    const QByteArray name = QFile::encodeName(Path);
    if (stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        chmod(name.constData(), st.st_mode & 0700);
}

// Makes an empty database file (SQLite takes an empty file for an empty database) that only
// its owner may open, so that the new database is never readable by others, not even for a
// moment.
void MakePrivateFile(const QString& Path)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
}

enum TOpenWay : uint8_t
{
    owUse,      // the file as it is
    owReadOnly, // the file, for reading only
    owMake,     // a new file (none was there, or a damaged one was set aside)
    owStandIn   // the file cannot be used now and is left alone: an empty one in memory
};

// How the database at Path is opened: as it is; made anew when it is missing, or damaged and
// moved aside (What names it in the warning, Replacement says what takes its place); read
// only, or not at all for this run (StandIn says what that means), when it is busy or closed
// to the user, the file left as it is. A damaged file that cannot be moved aside raises, so
// that nothing overwrites it.
TOpenWay Decide(TDbConnection& C, const QString& Path, const QStringList& Tables,
                const QString& What, const QString& Replacement, const QString& StandIn,
                TDataOpenReport& Report)
{
    if (!QFileInfo::exists(Path)) return owMake;
    const TDbProblem problem = Problem(C, Path, Tables);
    if (problem.Text.isEmpty() && C.ReadOnly()) {
        Report.Warnings << QStringLiteral("The %1 \"%2\" cannot be written. It is open for "
                                          "reading only; changes to it are not kept.")
                               .arg(What, Path);
        return owReadOnly;
    }
    if (problem.Text.isEmpty()) return owUse;
    C.Close();
    if (problem.NotNow) {
        if (problem.Denied) {
            const TDbProblem reading = Problem(C, Path, Tables, true);
            if (reading.Text.isEmpty()) {
                Report.Warnings << QStringLiteral("The %1 \"%2\" cannot be written (%3). It is "
                                                  "open for reading only; changes to it are "
                                                  "not kept.")
                                       .arg(What, Path, problem.Text);
                return owReadOnly;
            }
            C.Close();
        }
        Report.Warnings << QStringLiteral("The %1 \"%2\" cannot be used now (%3). It was left "
                                          "as it is; %4 until Plakora is started again.")
                               .arg(What, Path, problem.Text, StandIn);
        return owStandIn;
    }
    const QString aside = SetAside(Path);
    if (aside.isEmpty())
        throw EDbError(NamedText(QStringLiteral("strDataFileCannotMoveAside"),
                                 QStringLiteral("The %s \"%s\" cannot be read (%s) and cannot be "
                                                "moved aside."),
                                 {What, Path, problem.Text}));
    Report.Warnings << QStringLiteral("The %1 \"%2\" cannot be read (%3). It was kept as \"%4\" "
                                      "and %5.")
                           .arg(What, Path, problem.Text, aside, Replacement);
    return owMake;
}

// The database in memory that stands in for a file that cannot be used now.
const QString& InMemory()
{
    static const QString n = QStringLiteral(":memory:");
    return n;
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
    // An update waits for a sheet-format database it can be merged into.
    if (FFormatsWritable && QFileInfo::exists(update)) {
        QString message;
        const TUpdateMergeResult r = MergeUpdate(update, message);
        (r == umFailed ? report.Warnings : report.Notes) << message;
    }
    return report;
}

void Tdatamod::OpenContacts(TDataOpenReport& Report)
{
    const QString path = FindFile(FDataDir, ContactsFile());
    const TOpenWay way =
        Decide(datadane1, path, {QStringLiteral("data.")}, QStringLiteral("contact database"),
               QStringLiteral("an empty one was made"),
               QStringLiteral("no contacts can be shown or added"), Report);
    if (way == owMake) {
        MakePrivateFile(path);
        datadane1.Open(path);
        CreateContactTable(datadane1);
        if (Report.Warnings.isEmpty())
            Report.Notes << QStringLiteral("An empty contact database was made: \"%1\".").arg(path);
    } else if (way == owStandIn) {
        datadane1.Open(InMemory());
        CreateContactTable(datadane1);
    }
    if (way == owUse || way == owMake) {
        MakeOwnerOnly(path);
        MigrateContactTable(datadane1);
    }
    // Nothing is written where it would not be kept.
    if (way == owStandIn) datadane1.Exec(QStringLiteral("PRAGMA query_only=ON"));
    FContactsWritable = way == owUse || way == owMake;
    dbf1 = std::make_unique<TDbTable>(datadane1, QStringLiteral("data."));
    dbf1->SetName(QStringLiteral("dbf1"));
    dbf1->Open();
}

void Tdatamod::OpenFormats(const QString& SeedFile, TDataOpenReport& Report)
{
    const QString path = FindFile(FDataDir, FormatsFile());
    const TOpenWay way =
        Decide(dbase1, path,
               {QStringLiteral("data2"), QStringLiteral("dataname"), QStringLiteral("datavend")},
               QStringLiteral("sheet-format database"),
               QStringLiteral("a new one was made with the shipped formats"),
               QStringLiteral("only the shipped formats are offered and changes to them are not "
                              "kept"),
               Report);
    if (way == owMake || way == owStandIn) {
        if (way == owMake) {
            MakePrivateFile(path);
            dbase1.Open(path);
        } else {
            dbase1.Open(InMemory());
        }
        CreateFormatTables(dbase1);
        std::vector<TSheetFormatRow> rows{StandardFormatRow()};
        QString error;
        const TFormatSeed seed = ReadCardSheets(SeedFile, error);
        rows.insert(rows.end(), seed.Rows.begin(), seed.Rows.end());
        WriteFormatRows(dbase1, rows);
        if (way == owMake) {
            QString note =
                QStringLiteral("A sheet-format database was made with %1 layouts: \"%2\".")
                    .arg(rows.size())
                    .arg(path);
            if (!error.isEmpty()) note += u' ' + error + u'.';
            Report.Notes << note;
        }
    }
    if (way == owUse || way == owMake) {
        MakeOwnerOnly(path);
        if (const int32_t renamed = MigrateFormatTables(dbase1); renamed > 0)
            Report.Notes << QStringLiteral("%1 sheet layouts had the names of another layout and "
                                           "were renamed with a number.")
                                .arg(renamed);
    }
    if (way == owStandIn) dbase1.Exec(QStringLiteral("PRAGMA query_only=ON"));
    FFormatsWritable = way == owUse || way == owMake;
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
        const TDbProblem problem = Problem(
            probe, UpdatePath,
            {QStringLiteral("data2"), QStringLiteral("dataname"), QStringLiteral("datavend")});
        probe.Close();
        if (problem.NotNow) {
            // Busy or closed to the user: it stays for a later start.
            Message = QStringLiteral("The update of the sheet formats \"%1\" cannot be read now "
                                     "(%2); nothing was merged and it will be merged at the "
                                     "next start.")
                          .arg(UpdatePath, problem.Text);
            return umFailed;
        }
        if (!problem.Text.isEmpty()) {
            const QString aside = SetAside(UpdatePath);
            Message = QStringLiteral("The update of the sheet formats \"%1\" cannot be read (%2); "
                                     "nothing was merged.")
                          .arg(UpdatePath, problem.Text);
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
