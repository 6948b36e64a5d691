// The two database paths that must stay quick. A prefix search of the contact table of
// 100,000 rows per keystroke (goal below 5 ms) through the cursor, which uses the
// case-folding index, beside SQLite's own ASCII LIKE over the same file without our
// functions (a scan of every row). And the merge of an update of 1,000 layouts (goal below
// 200 ms): ATTACH and INSERT ... SELECT in one transaction, beside appending the same rows
// one by one through the cursor in one transaction, as a record-copying merge does.
#include "output/DataModule.h"
#include "output/DataSchema.h"
#include "output/FormatSeed.h"
#include "platform/db/DbTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <random>

using namespace plakora;

namespace {

// A name is one of 15 stems plus six letters from a to z, so each stem heads about one fifteenth
// of the names. The 15 in the modulo must equal the number of stems: a larger one would read past
// the array, a smaller one would leave stems out.
QString RandomName(std::mt19937& rng)
{
    static const char* const first[] = {"Kowal",   "Nowak",  "Wiśniew",  "Łódzka", "Müller",
                                        "Schmidt", "Dupont", "Rossi",    "García", "Smith",
                                        "Żabka",   "Öberg",  "Ångström", "Brown",  "Taylor"};
    QString s = QString::fromUtf8(first[rng() % 15]);
    for (int i = 0; i < 6; ++i)
        s += QChar(u'a' + int(rng() % 26));
    return s;
}

struct TContacts
{
    // Dir stands before Data because members are destroyed in reverse order: the database is
    // closed before its folder is removed.
    QTemporaryDir Dir;
    Tdatamod Data;
    TContacts()
    {
        Data.Open(Dir.filePath("data"), QString());
        // The fixed seed gives the same contacts in every run. The braced list below is evaluated
        // left to right, so company, name and city take their draws in that order.
        std::mt19937 rng(7);
        TDbTransaction tx(Data.datadane1);
        for (int i = 0; i < 100000; ++i)
            Data.datadane1.Exec("INSERT INTO \"data.\" (COMPANY, NAME, CITY) VALUES (?, ?, ?)",
                                {RandomName(rng), RandomName(rng), RandomName(rng)});
        tx.Commit();
    }
    static TContacts& Get()
    {
        // Built at the first call and kept until the program ends, so both searches read the same
        // file and the 100,000 inserts are paid once, outside the timed loops.
        static TContacts c;
        return c;
    }
};

// The first four match only the stem Kowal and the last four only Łódzka, so with case folded each
// prefix finds about 6,700 of the 100,000 rows. A longer prefix here does not mean fewer rows.
const char* const kTyped[] = {"k", "ko", "kow", "kowa", "ł", "łó", "łód", "ŁÓDZ"};

void BM_ContactPrefixSearch_Ours(benchmark::State& state)
{
    TContacts& c = TContacts::Get();
    TDbTable& t = *c.Data.dbf1;
    t.SetFiltered(true);
    size_t i = 0;
    double rows = 0;
    for (auto _ : state) {
        t.SetFilter(TDbFilter().Prefix("COMPANY", QString::fromUtf8(kTyped[i++ % 8])));
        // Both the count and the field read below are timed, so work the cursor puts off until it
        // is asked still falls inside the measurement.
        rows += t.RecordCount();
        benchmark::DoNotOptimize(t.FieldByName("COMPANY"));
    }
    state.counters["rows"] = rows / double(state.iterations());
}
BENCHMARK(BM_ContactPrefixSearch_Ours)->Unit(benchmark::kMillisecond);

// ASCII LIKE matches "kow" to Kowal but not "ł" to Ł, nor "ŁÓDZ" to Łódz, so the last four
// prefixes find nothing here. The rows counter therefore comes out at about half that of the
// cursor's search.
void BM_ContactPrefixSearch_SqliteLikeScan(benchmark::State& state)
{
    TContacts& c = TContacts::Get();
    sqlite3* db = nullptr;
    sqlite3_open_v2(c.Data.datadane1.FileName().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    // A scan of the table already runs in rowid order, so the ORDER BY adds no sort. The table
    // name needs its quotes because of the dot in it.
    sqlite3_prepare_v2(db, "SELECT rowid FROM \"data.\" WHERE COMPANY LIKE ? ORDER BY rowid", -1,
                       &st, nullptr);
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        const QByteArray p = QByteArray(kTyped[i++ % 8]) + '%';
        // A statement that has been stepped refuses new bindings until it is reset; on the first
        // pass the reset does nothing.
        sqlite3_reset(st);
        // SQLITE_TRANSIENT makes SQLite take its own copy, since p dies at the end of the pass
        // while the statement keeps its binding.
        sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        std::vector<int64_t> ids;
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(st, 0));
        rows += ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    // The statement goes first: sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_ContactPrefixSearch_SqliteLikeScan)->Unit(benchmark::kMillisecond);

// A formats database and an update of 1,000 layouts of a new maker.
struct TMergeFiles
{
    QTemporaryDir Dir;
    QString Base, Update;
    TMergeFiles()
    {
        // The inner block ends the data module before Base is used, so the file is copied only
        // after its owner is gone.
        const QString data = Dir.filePath("seed");
        {
            Tdatamod dm;
            dm.Open(data, QString());
        }
        Base = QDir(data).filePath("data2.EDB");
        Update = Dir.filePath("update-master.EDB");
        TDbConnection u;
        u.Open(Update);
        CreateFormatTables(u);
        CreateUpdateTable(u);
        std::vector<TSheetFormatRow> rows;
        for (int i = 0; i < 1000; ++i) {
            TSheetFormatRow r = StandardFormatRow();
            // Ten makers of 100 layouts each: row 257 becomes "Format 257" of "Maker 2".
            r.VENDOR = QStringLiteral("Maker %1").arg(i / 100);
            r.LOCNAME = QStringLiteral("Format %1").arg(i);
            rows.push_back(r);
        }
        WriteFormatRows(u, rows);
        u.Exec("INSERT INTO \"update\" (Vendor) VALUES ('bench')");
    }
};

// Each pass merges into a fresh copy of the base, because a second merge into the same file would
// meet the layouts of the first. Copying and opening happen while the timer is paused.
void BM_UpdateMerge1000_Ours(benchmark::State& state)
{
    TMergeFiles f;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir work;
        const QString data = work.filePath("data");
        // QFile::copy does not create folders, so the target must exist first.
        QDir().mkpath(data);
        QFile::copy(f.Base, QDir(data).filePath("data2.EDB"));
        QFile::copy(f.Update, work.filePath("update.EDB"));
        Tdatamod dm;
        dm.Open(data, QString());
        state.ResumeTiming();
        QString message;
        const TUpdateMergeResult r = dm.MergeUpdate(work.filePath("update.EDB"), message);
        // Any other result is reported as an error, so that a merge that ended early does not pass
        // for a quick one.
        if (r != umMerged) state.SkipWithError(message.toUtf8().constData());
    }
}
// The count is fixed because the untimed copying is repeated with every pass.
BENCHMARK(BM_UpdateMerge1000_Ours)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UpdateMerge1000_RowByRowCursor(benchmark::State& state)
{
    TMergeFiles f;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir work;
        QFile::copy(f.Base, work.filePath("data2.EDB"));
        TDbConnection base, upd;
        base.Open(work.filePath("data2.EDB"));
        // The update is only read, so all passes share the one file; the base is written to and is
        // copied for each.
        upd.Open(f.Update);
        state.ResumeTiming();
        TDbTransaction tx(base);
        for (const char* name : {"datavend", "dataname", "data2"}) {
            TDbTable src(upd, QLatin1String(name)), dst(base, QLatin1String(name));
            src.Open();
            dst.Open();
            for (src.First(); !src.Eof(); src.Next()) {
                dst.Insert();
                // Values are matched by field name, so the column order of the two files may
                // differ; a field the update lacks is not set.
                for (const QString& field : dst.FieldNames())
                    if (src.FindField(field) >= 0)
                        dst.SetFieldByName(field, src.FieldByName(field));
                dst.Post();
            }
        }
        tx.Commit();
    }
}
BENCHMARK(BM_UpdateMerge1000_RowByRowCursor)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
