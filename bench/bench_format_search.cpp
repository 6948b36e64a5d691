// Search as one types in the sheet-format editor: the format names of every maker containing
// the typed text, over the shipped formats and 10,000 more (goal below 5 ms a key). Ours is
// the editor's catalog search (names read once, folded by Unicode rules, the text matched
// literally, each name once and sorted) and the whole key in the shown editor (the search and
// the list filled again); beside them the same search as an SQL query with our Unicode LIKE
// and sort on every key. The peer is a plain SQLite LIKE query of the same rows on the same
// file without our functions (ASCII case folding, no escaping, SQLite's own sort).
#include "BenchMain.h"

#include "output/AddFormat1.h"
#include "output/DataModule.h"
#include "output/FormatCatalog.h"
#include "output/FormatSeed.h"
#include "platform/db/DbUnicode.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <random>

using namespace plakora;
using namespace plakora::bench;

namespace {

struct TFormats
{
    QTemporaryDir Dir;
    Tdatamod Data;
    TFormats()
    {
        Data.Open(Dir.filePath("data"),
                  QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/data/card-sheets.csv"));
        static const char* const makers[] = {"Papeterie Lévesque", "Kartenwerk", "Öko Karton",
                                             "Żurawia Druk",       "Northside",  "Graphia"};
        static const char* const kinds[] = {"Visitenkarten", "Business Cards", "Cartes de visite",
                                            "Wizytówki",     "Tent Cards",     "Matt"};
        std::mt19937 rng(11);
        std::vector<TSheetFormatRow> rows;
        for (int i = 0; i < 10000; ++i) {
            TSheetFormatRow r = StandardFormatRow();
            r.VENDOR = QString::fromUtf8(makers[rng() % 6]);
            r.LOCNAME = QStringLiteral("%1-%2 %3")
                            .arg(QChar(u'A' + int(rng() % 26)))
                            .arg(int(rng() % 100000), 5, 10, QChar(u'0'))
                            .arg(QString::fromUtf8(kinds[rng() % 6]));
            r.NAME = QStringLiteral("A4 2x5");
            rows.push_back(r);
        }
        WriteFormatRows(Data.dbase1, rows);
    }
    static TFormats& Get()
    {
        static TFormats f;
        return f;
    }
};

// What a user types, key by key: a product number, a maker's word, a word with a letter beyond
// ASCII.
const char* const kTyped[] = {"v",   "vm",   "vm-",   "vm-5",   "vm-56",   "b", "bu",
                              "bus", "busi", "3",     "37",     "371",     "w", "wi",
                              "wiz", "wizy", "wizyt", "wizytó", "wizytów", "t", "te"};
constexpr size_t kKeys = sizeof(kTyped) / sizeof(kTyped[0]);

void BM_FormatSearch_Ours(benchmark::State& state)
{
    TFormats& f = TFormats::Get();
    TFormatCatalog catalog(f.Data.dbase1);
    size_t i = 0;
    double names = 0;
    for (auto _ : state) {
        const QStringList found =
            catalog.FormatNames(QString(), true, QString::fromUtf8(kTyped[i++ % kKeys]));
        names += found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["names"] = names / double(state.iterations());
}
BENCHMARK(BM_FormatSearch_Ours)->Unit(benchmark::kMillisecond);

void BM_FormatSearch_OursEditorKey(benchmark::State& state)
{
    TFormats& f = TFormats::Get();
    TAddFormat1 editor;
    TAddFormatContext c;
    c.Formats = &f.Data.dbase1;
    c.Vendor = QStringLiteral("Standard");
    c.PaperModel = QStringLiteral("Standard 90x50");
    editor.Prepare(std::move(c));
    editor.show();
    editor.svendor1->setCurrentIndex(0); // All
    size_t i = 0;
    double names = 0;
    for (auto _ : state) {
        editor.ssearch1->setText(QString::fromUtf8(kTyped[i++ % kKeys]));
        names += editor.sLocname1->count();
    }
    state.counters["names"] = names / double(state.iterations());
}
BENCHMARK(BM_FormatSearch_OursEditorKey)->Unit(benchmark::kMillisecond);

// The same search as SQL on the same file with our Unicode LIKE and sort: what the catalog
// would cost if it queried the database for every key.
void BM_FormatSearch_OursSqlQuery(benchmark::State& state)
{
    TFormats& f = TFormats::Get();
    size_t i = 0;
    double names = 0;
    for (auto _ : state) {
        QSqlQuery q = f.Data.dbase1.Exec(
            QStringLiteral("SELECT DISTINCT LOCNAME FROM dataname WHERE LOCNAME LIKE ? ESCAPE "
                           "'\\' ORDER BY LOCNAME COLLATE UNOCASE, LOCNAME"),
            {u'%' + EscapeLike(QString::fromUtf8(kTyped[i++ % kKeys])) + u'%'});
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        names += found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["names"] = names / double(state.iterations());
}
BENCHMARK(BM_FormatSearch_OursSqlQuery)->Unit(benchmark::kMillisecond);

void BM_FormatSearch_SqlitePlainLike(benchmark::State& state)
{
    TFormats& f = TFormats::Get();
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.Data.dbase1.FileName().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT DISTINCT LOCNAME FROM dataname WHERE LOCNAME LIKE ? ORDER BY "
                       "LOCNAME",
                       -1, &st, nullptr);
    size_t i = 0;
    double names = 0;
    for (auto _ : state) {
        const QByteArray p = '%' + QByteArray(kTyped[i++ % kKeys]) + '%';
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        QStringList found;
        while (sqlite3_step(st) == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                       sqlite3_column_bytes(st, 0));
        names += found.size();
        benchmark::DoNotOptimize(found.constData());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["names"] = names / double(state.iterations());
}
BENCHMARK(BM_FormatSearch_SqlitePlainLike)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {.App = TBenchApp::Gui});
}
