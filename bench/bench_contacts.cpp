// The contact paths. Importing 100,000 contacts from a CSV file (read, mapped and inserted in
// one transaction a row at a time, the table's three indexes built after the rows) beside the
// sqlite3 shell's ".import" of the same file into the same 25-column table with the same three
// indexes, and from an XLSX workbook of the same rows. The file's columns are the table's fields
// in the table's order, thirteen of them filled as an address book fills them. The same CSV
// import of 100,000 and of 300,000 contacts in a fresh process beside the shell's, the two run
// in turn, each with its time and the peak resident memory of its whole process (goal: time at
// most 0.9 times the peer's, memory at most 64 MB and no more for 300,000 rows than for
// 100,000). A record move with ten bound texts and
// a bound logo in the real main window until the view is repainted (goal below 16 ms), beside
// the same texts set straight on the shapes with the same repaint. A layers rebuild of 100
// shapes with effects (goal below 50 ms) with the icons kept per shape, beside a rebuild that
// draws every icon again.
#include "BenchAppFolders.h"
#include "BenchMain.h"
#include "app/LangMessageDlg.h"
#include "app/contacts/ContactPanel.h"
#include "app/contacts/ContactTransfer.h"
#include "app/frmMain.h"
#include "app/layers/Layers.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "output/DataModule.h"
#include "output/DataSchema.h"
#include "platform/contacts/CsvFile.h"
#include "platform/contacts/XlsxFile.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTable.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace plakora;

namespace {

QString Word(std::mt19937& rng)
{
    static const char* const first[] = {"Kowal",   "Nowak",  "Wiśniew", "Łódzka", "Müller",
                                        "O'Brien", "Dupont", "Rossi",   "García", "Smith"};
    QString s = QString::fromUtf8(first[rng() % 10]);
    for (int i = 0; i < 6; ++i)
        s += QChar(u'a' + int(rng() % 26));
    return s;
}

// A contact file of Rows rows as the benches import it.
TContactSheet ContactRows(int Rows)
{
    std::mt19937 rng(11);
    TContactSheet s;
    // The table's 25 fields in its order: the import maps the fifteen it knows by their
    // names, and the shell fills the same columns by position.
    s.Header = ContactFieldNames();
    const auto at = [&](const char* Field) { return s.Header.indexOf(QLatin1String(Field)); };
    for (int i = 0; i < Rows; ++i) {
        QStringList r(s.Header.size());
        r[at("COMPANY")] = Word(rng) + ", Inc";
        r[at("CITY")] = Word(rng);
        r[at("STREET")] = Word(rng) + QStringLiteral(" %1").arg(1 + rng() % 200);
        r[at("TELEC")] = QString::number(220000000 + i);
        r[at("WWW")] = QStringLiteral("www.") + Word(rng) + QStringLiteral(".pl");
        r[at("EMAILC")] = QStringLiteral("biuro@") + Word(rng) + QStringLiteral(".pl");
        r[at("INFO")] = Word(rng) + u' ' + Word(rng);
        r[at("NAME")] = Word(rng) + u' ' + Word(rng);
        r[at("POSI")] = Word(rng);
        r[at("TELEO")] = QString::number(600000000 + i);
        r[at("TELEM")] = QString::number(700000000 + i);
        r[at("EMAILO")] = Word(rng) + "@example.pl";
        r[at("INFO1")] = Word(rng);
        s.Rows.push_back(r);
    }
    return s;
}

struct TFiles
{
    QTemporaryDir Dir;
    QString Csv, Xlsx, Csv300k;
    TFiles()
    {
        const TContactSheet s = ContactRows(100000);
        Csv = Dir.filePath("contacts.csv");
        Xlsx = Dir.filePath("contacts.xlsx");
        WriteContactFile(Csv, s);
        WriteContactFile(Xlsx, s);
        // 300,000 rows: the same rows three times over.
        Csv300k = Dir.filePath("contacts300k.csv");
        QFile in(Csv);
        QFile out(Csv300k);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) std::abort();
        const QByteArray all = in.readAll();
        const QByteArray rows = all.mid(all.indexOf('\n') + 1);
        out.write(all + rows + rows);
    }
    static TFiles& Get()
    {
        static TFiles f;
        return f;
    }
    const QString& CsvOf(int64_t Rows) const { return Rows == 300000 ? Csv300k : Csv; }
};

void Import(benchmark::State& state, const QString& File)
{
    TFiles& f = TFiles::Get();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TDbConnection db;
        const QString path = f.Dir.filePath(QStringLiteral("ours%1.EDB").arg(n++));
        db.Open(path);
        CreateContactTable(db);
        state.ResumeTiming();
        const int64_t added = ImportContactFile(db, File).Added;
        state.PauseTiming();
        if (added != 100000) state.SkipWithError("not every row imported");
        db.Close();
        QFile::remove(path);
        state.ResumeTiming();
    }
}

void BM_ImportCsv100k_Ours(benchmark::State& state)
{
    Import(state, TFiles::Get().Csv);
}
BENCHMARK(BM_ImportCsv100k_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

// Of the import above, reading and parsing the file alone.
void BM_ReadCsv100k_Ours(benchmark::State& state)
{
    TFiles& f = TFiles::Get();
    for (auto _ : state) {
        const std::unique_ptr<TContactRows> rows = OpenContactFile(f.Csv);
        QStringList row;
        int64_t n = 0;
        while (rows->Next(row))
            ++n;
        if (n != 100000) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_ReadCsv100k_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the sqlite3 shell makes the same 25-column table, imports the same file into it
// (the header row skipped, the columns taken by position) and builds the same three
// case-folded indexes on the company, the name and the city, all in one run of the shell.
// SQLite's own NOCASE stands for our Unicode collation, which the shell does not have.
// With indexes:0 the indexes are left out.
void BM_ImportCsv100k_Sqlite3ShellPeer(benchmark::State& state)
{
    TFiles& f = TFiles::Get();
    const bool indexes = state.range(0) != 0;
    QStringList fields;
    for (const QString& name : ContactFieldNames())
        fields << name + (name == QLatin1String("IDENTYFIKA") ? QStringLiteral(" REAL")
                                                              : QStringLiteral(" TEXT"));
    const QString create = QStringLiteral("CREATE TABLE contacts (%1);").arg(fields.join(u','));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.Dir.filePath(QStringLiteral("peer%1.db").arg(n++));
        state.ResumeTiming();
        QStringList args{path, create,
                         QStringLiteral(".import --csv --skip 1 ") + f.Csv +
                             QStringLiteral(" contacts")};
        if (indexes)
            args << QStringLiteral("CREATE INDEX data_COMPANY ON contacts (COMPANY COLLATE NOCASE);"
                                   "CREATE INDEX data_NAME ON contacts (NAME COLLATE NOCASE);"
                                   "CREATE INDEX data_CITY ON contacts (CITY COLLATE NOCASE);");
        QProcess p;
        p.start(QStringLiteral("/usr/bin/sqlite3"), args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0 || !p.readAllStandardError().isEmpty())
            state.SkipWithError("sqlite3 failed");
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportCsv100k_Sqlite3ShellPeer)
    ->ArgName("indexes")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// ---- the CSV import in a fresh process beside the shell's -------------------------------------

constexpr const char* kChildCsv = "--contact-import-child=";
constexpr const char* kChildDb = "--contact-import-db=";

// The peer's statements: the same 25-column table, the file imported by position with its header
// row skipped, the same three case-folded indexes (SQLite's NOCASE stands for our Unicode
// collation, which the shell does not have), all in one run of the shell.
std::vector<std::string> PeerArguments(const QString& Csv, const QString& Db)
{
    QStringList fields;
    for (const QString& name : ContactFieldNames())
        fields << name + (name == QLatin1String("IDENTYFIKA") ? QStringLiteral(" REAL")
                                                              : QStringLiteral(" TEXT"));
    return {"/usr/bin/sqlite3", Db.toStdString(),
            QStringLiteral("CREATE TABLE contacts (%1);").arg(fields.join(u',')).toStdString(),
            ".import --csv --skip 1 " + Csv.toStdString() + " contacts",
            "CREATE INDEX data_COMPANY ON contacts (COMPANY COLLATE NOCASE);"
            "CREATE INDEX data_NAME ON contacts (NAME COLLATE NOCASE);"
            "CREATE INDEX data_CITY ON contacts (CITY COLLATE NOCASE);"};
}

// The wall time of a process, the processor time it took (user and system) and the peak
// resident memory of the whole process.
struct TProcessRun
{
    double Seconds = -1;
    double CpuSeconds = 0;
    double PeakMB = 0;
};

// The high-water mark of a process's resident memory in KiB (VmHWM), 0 when it cannot be read.
long ResidentPeakKiB(pid_t Pid)
{
    std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
    std::string key;
    long kib = 0;
    while (in >> key) {
        if (key == "VmHWM:") {
            in >> kib;
            return kib;
        }
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

// Runs the program with an argument vector (no shell, its output dropped) and measures it. The
// peak is the process's own high-water mark, read every millisecond while it runs: the rusage of
// a spawned child would count this process's memory as well, which the child shared until it
// started the program.
TProcessRun RunMeasured(const std::vector<std::string>& Args)
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    TProcessRun run;
    if (rc != 0) return run;
    int status = 0;
    long peak = 0;
    rusage usage{};
    for (;;) {
        peak = std::max(peak, ResidentPeakKiB(pid));
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return run;
        usleep(1000);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    run.Seconds = s;
    run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.PeakMB = double(peak) / 1024;
    return run;
}

double Median(std::vector<double> V)
{
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    return n % 2 ? V[n / 2] : 0.5 * (V[n / 2 - 1] + V[n / 2]);
}

double LoadAverage()
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// Each sample runs our import in a process of this program and the shell's in its own, in
// turn (the order swapped from one sample to the next), each into a new database. Ours is a
// core application that does what the window's import does (the window itself is not part of
// the work measured). The time
// is ours; the counters give the medians of both processes' times and peaks and their ratios.
void BM_ImportCsvFreshProcess(benchmark::State& state)
{
    TFiles& f = TFiles::Get();
    const int64_t rows = state.range(0);
    const QString csv = f.CsvOf(rows);
    std::vector<double> seconds[2], cpu[2], peak[2];
    int64_t k = 0;
    for (auto _ : state) {
        const QString db[2] = {f.Dir.filePath(QStringLiteral("fresh-ours%1.EDB").arg(k)),
                               f.Dir.filePath(QStringLiteral("fresh-peer%1.db").arg(k))};
        const std::vector<std::string> args[2] = {
            {"/proc/self/exe", kChildCsv + csv.toStdString(), kChildDb + db[0].toStdString()},
            PeerArguments(csv, db[1])};
        TProcessRun run[2];
        const int first = k++ % 2 == 0 ? 0 : 1;
        run[first] = RunMeasured(args[first]);
        run[1 - first] = RunMeasured(args[1 - first]);
        for (const QString& d : db)
            QFile::remove(d);
        if (run[0].Seconds < 0 || run[1].Seconds < 0) {
            state.SkipWithError(run[0].Seconds < 0 ? "our import failed" : "sqlite3 failed");
            break;
        }
        state.SetIterationTime(run[0].Seconds);
        for (int w = 0; w < 2; ++w) {
            seconds[w].push_back(run[w].Seconds);
            cpu[w].push_back(run[w].CpuSeconds);
            peak[w].push_back(run[w].PeakMB);
        }
    }
    const double ours = Median(seconds[0]), peer = Median(seconds[1]);
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["peer_ms"] = peer * 1e3;
    state.counters["x"] = peer > 0 ? ours / peer : 0;
    // The processor time each took: on a busy machine the wall time also counts the waits.
    const double oursCpu = Median(cpu[0]), peerCpu = Median(cpu[1]);
    state.counters["ours_cpu_ms"] = oursCpu * 1e3;
    state.counters["peer_cpu_ms"] = peerCpu * 1e3;
    state.counters["x_cpu"] = peerCpu > 0 ? oursCpu / peerCpu : 0;
    state.counters["ours_MB"] = Median(peak[0]);
    state.counters["peer_MB"] = Median(peak[1]);
    state.counters["load"] = LoadAverage();
    state.SetLabel(
        "whole processes in turn; x = ours / sqlite3 .import; MB = peak RSS; cpu = user+sys");
}
BENCHMARK(BM_ImportCsvFreshProcess)
    ->ArgName("rows")
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

// The workbook of the same 100,000 rows imported in a fresh process, for its time and peak
// beside the CSV's (no peer: the shell does not read workbooks).
void BM_ImportXlsxFreshProcess(benchmark::State& state)
{
    TFiles& f = TFiles::Get();
    std::vector<double> peak;
    int64_t k = 0;
    for (auto _ : state) {
        const QString db = f.Dir.filePath(QStringLiteral("fresh-xlsx%1.EDB").arg(k++));
        const TProcessRun run = RunMeasured(
            {"/proc/self/exe", kChildCsv + f.Xlsx.toStdString(), kChildDb + db.toStdString()});
        QFile::remove(db);
        if (run.Seconds < 0) {
            state.SkipWithError("our import failed");
            break;
        }
        state.SetIterationTime(run.Seconds);
        peak.push_back(run.PeakMB);
    }
    state.counters["ours_MB"] = Median(peak);
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_ImportXlsxFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The child: a core application that opens a new contact database and imports the file as the
// main window's import does. Answers the exit code.
int RunImportChild(int argc, char** argv, const QString& Csv, const QString& Db)
{
    QCoreApplication app(argc, argv);
    try {
        TDbConnection db;
        db.Open(Db);
        CreateContactTable(db);
        const TContactImport done = ImportContactFile(db, Csv);
        std::printf("%lld\n", static_cast<long long>(done.Added));
        return done.Added > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

void BM_ImportXlsx100k_Ours(benchmark::State& state)
{
    Import(state, TFiles::Get().Xlsx);
}
BENCHMARK(BM_ImportXlsx100k_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

// The main window with ten bound texts, a bound logo and a thousand contacts.
struct TBoundCard
{
    std::unique_ptr<TfrmMain> W;
    std::vector<TdtpPolygonText*> Texts;
    QTemporaryDir Dir;
    TBoundCard()
    {
        RegisterTextShapeClasses();
        SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
        W = std::make_unique<TfrmMain>(bench::TempAppFolders(), QStringList{});
        W->FormCreate();
        W->resize(1000, 700);
        W->show();
        W->FadeTimer()->stop();
        QImage logo(200, 100, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        const QString logoFile = Dir.filePath("logo.png");
        logo.save(logoFile);
        TDbConnection& db = W->DataModule()->datadane1;
        db.Exec("DELETE FROM \"data.\"");
        std::mt19937 rng(3);
        {
            TDbTransaction tx(db);
            for (int i = 0; i < 1000; ++i)
                db.Exec("INSERT INTO \"data.\" (COMPANY, NAME, POSI, INFO3) VALUES (?, ?, ?, ?)",
                        {Word(rng), Word(rng), Word(rng), logoFile});
            tx.Commit();
        }
        W->DataModule()->dbf1->Refresh();
        W->ContactPanel()->RefreshView();
        TdtpDocument* doc = W->Document();
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        doc->SetZoomPercentValue(100);
        static const char* const edits[] = {"sDBEdit1", "sDBEdit6", "sDBEdit7"};
        for (int i = 0; i < 10; ++i) {
            auto t = std::make_unique<TdtpPolygonText>();
            t->SetText(QStringLiteral("Jan Kowalski"));
            t->SetFontHeightPts(9);
            t->SetDocPosition(float(i % 2) * 45 + 2, float(i / 2) * 9 + 1);
            t->SetName(QLatin1String(edits[i % 3]));
            t->SetTag(1);
            Texts.push_back(t.get());
            doc->ShapeAdd(std::move(t));
        }
        auto b = std::make_unique<TdtpBitmapShape>();
        b->SetDocBounds(60, 30, 25, 12);
        b->SetName(QStringLiteral("sDBEdit15"));
        b->SetTag(1);
        doc->ShapeAdd(std::move(b));
        if (!W->ContactPanel()->Connected()) W->ssc1Click();
        QCoreApplication::processEvents();
        W->DocumentControl()->viewport()->repaint();
    }
    ~TBoundCard()
    {
        W->Document()->SetModified(false);
        W->close();
        W.reset();
        QCoreApplication::processEvents();
    }
};

void BM_RecordMove10TextsAndLogoUntilPainted(benchmark::State& state)
{
    TBoundCard c;
    TDbTable& t = *c.W->DataModule()->dbf1;
    for (auto _ : state) {
        t.Next();
        if (t.Eof()) t.First();
        c.W->DocumentControl()->viewport()->repaint();
    }
    if (c.Texts[1]->Text() != t.FieldByName("NAME").toString()) state.SkipWithError("not filled");
}
BENCHMARK(BM_RecordMove10TextsAndLogoUntilPainted)->Unit(benchmark::kMillisecond);

// The peer: the same texts set straight on the shapes (no panel, no logo), the same repaint.
void BM_TextsSetDirectlyPeer(benchmark::State& state)
{
    TBoundCard c;
    TdtpDocument* doc = c.W->Document();
    bool odd = false;
    for (auto _ : state) {
        {
            const TdtpUndoOff off(doc);
            TdtpUpdateGroup update(*doc);
            for (TdtpPolygonText* s : c.Texts)
                s->SetText(odd ? QStringLiteral("Anna Nowak") : QStringLiteral("Jan Kowalski"));
        }
        odd = !odd;
        c.W->DocumentControl()->viewport()->repaint();
    }
}
BENCHMARK(BM_TextsSetDirectlyPeer)->Unit(benchmark::kMillisecond);

// 100 rectangles each with a shadow effect on the Layers page.
struct TLayerPage
{
    std::unique_ptr<TfrmMain> W;
    TLayerPage()
    {
        SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrOk; });
        W = std::make_unique<TfrmMain>(bench::TempAppFolders(), QStringList{});
        W->FormCreate();
        TdtpDocument* doc = W->Document();
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        for (int i = 0; i < 100; ++i) {
            auto r = std::make_unique<TdtpRectangleShape>();
            r->SetDocBounds(float(i % 10) * 8, float(i / 10) * 5, 7, 4);
            r->EffectAddClass(TdtpShadowEffect::StaticClass(), true);
            doc->ShapeAdd(std::move(r));
        }
        W->EditTabs()->setCurrentWidget(W->LayersPage());
        QCoreApplication::processEvents();
    }
    ~TLayerPage()
    {
        W->Document()->SetModified(false);
        W.reset();
    }
};

void BM_LayersRebuild100ShapesIconsKept(benchmark::State& state)
{
    TLayerPage p;
    for (auto _ : state)
        p.W->pcEditChange();
    if (p.W->LayersList()->Count() != 100) state.SkipWithError("rows missing");
}
BENCHMARK(BM_LayersRebuild100ShapesIconsKept)->Unit(benchmark::kMillisecond);

// The peer: the same rebuild with every icon drawn again.
void BM_LayersRebuild100ShapesIconsDrawnPeer(benchmark::State& state)
{
    TLayerPage p;
    TdtpDocument* doc = p.W->Document();
    for (auto _ : state) {
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            p.W->ForgetLayerIcon(doc->Shapes(i));
        p.W->pcEditChange();
    }
}
BENCHMARK(BM_LayersRebuild100ShapesIconsDrawnPeer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QString csv, db;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildCsv, std::strlen(kChildCsv)) == 0)
            csv = QString::fromLocal8Bit(argv[i] + std::strlen(kChildCsv));
        else if (std::strncmp(argv[i], kChildDb, std::strlen(kChildDb)) == 0)
            db = QString::fromLocal8Bit(argv[i] + std::strlen(kChildDb));
    }
    if (!csv.isEmpty() && !db.isEmpty()) {
        int one = 1;
        return RunImportChild(one, argv, csv, db);
    }
    return bench::RunEngineBenchmarks(argc, argv, {bench::TBenchApp::Gui, true});
}
