// The contact paths. Importing 100,000 contacts from a CSV file (read, mapped and inserted in
// one transaction, the table's three indexes built after the rows; goal within 1.1 times the
// peer) beside the sqlite3 shell's ".import" of the same file into the same 25-column table
// with the same three indexes, and from an XLSX workbook of the same rows. The file's columns
// are the table's fields in the table's order, thirteen of them filled as an address book
// fills them. A record move with ten bound texts and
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

#include <memory>
#include <random>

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

struct TFiles
{
    QTemporaryDir Dir;
    QString Csv, Xlsx;
    TFiles()
    {
        std::mt19937 rng(11);
        TContactSheet s;
        // The table's 25 fields in its order: the import maps the fifteen it knows by their
        // names, and the shell fills the same columns by position.
        s.Header = ContactFieldNames();
        const auto at = [&](const char* Field) { return s.Header.indexOf(QLatin1String(Field)); };
        for (int i = 0; i < 100000; ++i) {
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
        Csv = Dir.filePath("contacts.csv");
        Xlsx = Dir.filePath("contacts.xlsx");
        WriteContactFile(Csv, s);
        WriteContactFile(Xlsx, s);
    }
    static TFiles& Get()
    {
        static TFiles f;
        return f;
    }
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
        const int64_t added = ImportContactSheet(db, ReadContactFile(File));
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
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadContactFile(f.Csv).Rows.size());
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
        if (!p.waitForFinished(120000) || p.exitCode() != 0 ||
            !p.readAllStandardError().isEmpty())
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
    return bench::RunEngineBenchmarks(argc, argv, {bench::TBenchApp::Gui, true});
}
