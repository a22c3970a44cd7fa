// The list grid over a 100,000 x 12 result: model reset and first paint, a title-click sort,
// "Trova successivo" presses and the export, each wanted well inside the time of a click;
// the data set and model together within ~150 MB.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <GridWindows.h>
#include <Messages.h>
#include <VekGrid.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qv;

namespace {

// Builds one shared fixture, a 100,000-row, 12-field DataSet shown in a TVEKGrid, and times
// operations on it: re-binding with a repaint, title-click sorts, searches through the find form,
// and the export. Shared() creates the fixture on first use, which main places between two RssKb
// readings so the difference covers data, grid and model. All benchmarks share the grid and data,
// so the sort, column and search one leaves behind carry into the next.
constexpr int Rows = 100'000;

FieldDef Field(const char *name, FieldType type, const char *label)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.displayLabel = QString::fromUtf8(label);
    // Only Float and Currency get a format, grouping thousands with two decimals, e.g. 1234.5 as
    // "1,234.50".
    if (type == FieldType::Float || type == FieldType::Currency)
        f.displayFormat = QStringLiteral("#,##0.00");
    return f;
}

DataSet MakeData()
{
    static const QStringList words = {"pompa",
                                      "Valvola",
                                      "raccordo",
                                      "Motore",
                                      "filtro",
                                      "Ugello",
                                      "tubo",
                                      "Flangia",
                                      "àncora",
                                      "Così",
                                      "gruppo",
                                      "Sensore",
                                      "staffa",
                                      "Kit",
                                      "perno"};
    DataSet ds({Field("idRiga", FieldType::Guid, "Id"),
                Field("txCodice", FieldType::String, "Codice"),
                Field("txDescProdotto", FieldType::String, "Prodotto"),
                Field("txNote", FieldType::String, "Note"),
                Field("txCitta", FieldType::String, "Città"),
                Field("nuQta", FieldType::Integer, "Qta"),
                Field("nuOrdine", FieldType::Integer, "Ordine"),
                Field("nuPrezzo", FieldType::Float, "Prezzo"),
                Field("nuSconto", FieldType::Currency, "Sconto"),
                Field("dtMaxOperation", FieldType::DateTime, "Ult.Operaz."),
                Field("dtIn", FieldType::Date, "Inserito"),
                Field("flAccessorio", FieldType::Bool, "Acc.")});
    // The fixed seed gives the same values each run except idRiga, which comes from
    // QUuid::createUuid.
    QRandomGenerator rng(42);
    ds.reserve(Rows);
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    for (int i = 0; i < Rows; ++i) {
        // Two random words plus the row number, e.g. "Kit tubo 17", so descriptions never repeat.
        const QString desc = words[rng.bounded(words.size())] + u' ' +
                             words[rng.bounded(words.size())] + u' ' + QString::number(i);
        // Values follow the twelve fields in order: codes such as "P0004711", a null note on every
        // 7th row from row 0, and times up to 100,000,000 s and dates up to 1999 days after the
        // base.
        ds.appendRow({QUuid::createUuid().toString().toUpper(),
                      QStringLiteral("P%1").arg(rng.bounded(1'000'000), 7, 10, QLatin1Char('0')),
                      desc,
                      i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("nota %1").arg(i % 100)),
                      words[rng.bounded(words.size())],
                      qlonglong(rng.bounded(1000)),
                      qlonglong(i),
                      rng.bounded(10000.0),
                      rng.bounded(50.0),
                      base.addSecs(qint64(rng.bounded(100'000'000))),
                      base.date().addDays(rng.bounded(2000)),
                      rng.bounded(2) == 1});
    }
    return ds;
}

long RssKb()
{
    // Returns -1 when the status file cannot be opened or has no VmRSS line; main then prints 0
    // MB, since -1 / 1024 is 0.
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}

struct Fixture
{
    // Members are built in declaration order, so data exists before grid gets its address. They
    // are destroyed in reverse, so grid goes before the data it shows; keep data first.
    DataSet data = MakeData();
    std::unique_ptr<TVEKGrid> grid = std::make_unique<TVEKGrid>();
    // Same size as the grid, so render() draws the whole grid into it.
    QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};

    Fixture()
    {
        grid->resize(1280, 800);
        // Each cell's brush comes from RecordRowColor of its record number, so every paint runs
        // this callback for each drawn cell.
        grid->OnDrawColumnCell = [](TVEKGrid *, GridDrawCell &cell) {
            cell.BrushColor = RecordRowColor(cell.RecNo());
        };
        grid->show();
        grid->SetDataSet(&data);
        paint();
    }
    void paint()
    {
        QPainter painter(&image);
        grid->render(&painter);
    }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_ModelResetAndFirstPaint(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state) {
        // Detaching and re-attaching the same data set forces a full model reset.
        f.grid->SetDataSet(nullptr);
        f.grid->SetDataSet(&f.data);
        f.grid->SortedColumns = QStringList{"txCodice", "txDescProdotto", "nuPrezzo"};
        f.grid->PaintSortedColumns();
        f.paint();
    }
}
BENCHMARK(BM_ModelResetAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TitleClickSort(benchmark::State &state)
{
    Fixture &f = Shared();
    const int column = f.grid->ColumnByFieldName(QStringLiteral("txDescProdotto"));
    for (auto _ : state) {
        f.grid->TitleClick(column); // ascending, then descending, alternately
        f.paint();
    }
    // Clears the sort left by the clicks, so later benchmarks work on unsorted rows.
    f.data.setSort(QString());
    f.grid->Refresh();
}
BENCHMARK(BM_TitleClickSort)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first press of a search scans the whole set; the following presses step on.
void BM_FindFirstPress(benchmark::State &state)
{
    Fixture &f = Shared();
    f.grid->ColumnIndex = f.grid->ColumnByFieldName(QStringLiteral("txDescProdotto"));
    TVEKGRIDFINDFORM *form = f.grid->Find();
    form->CBFindType->setCurrentIndex(1); // "Contiene"
    int i = 0;
    for (auto _ : state) {
        // "Valvola" on even i, "Motore" on odd i: each press starts a new search with a full scan.
        form->EFText->setText(i++ % 2 ? QStringLiteral("Motore") : QStringLiteral("Valvola"));
        form->PBFind->click();
    }
    state.counters["matches"] = form->matchCount();
    form->close();
    // Lets the events queued by closing the form run before the next benchmark.
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FindFirstPress)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FindNextPress(benchmark::State &state)
{
    Fixture &f = Shared();
    f.grid->ColumnIndex = f.grid->ColumnByFieldName(QStringLiteral("txDescProdotto"));
    TVEKGRIDFINDFORM *form = f.grid->Find();
    form->CBFindType->setCurrentIndex(1);
    form->EFText->setText(QStringLiteral("Flangia"));
    // The full-scan first press happens before the loop, so only the step-on presses are timed.
    form->PBFind->click();
    for (auto _ : state)
        form->PBFind->click();
    form->close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FindNextPress)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_Export(benchmark::State &state)
{
    Fixture &f = Shared();
    f.grid->SetDataSet(&f.data); // every visible field
    QTemporaryDir dir;
    f.grid->ExportFileName = dir.filePath(QStringLiteral("export.txt"));
    for (auto _ : state) {
        if (!f.grid->ExportGrid())
            state.SkipWithError("export failed");
    }
    // Read after the last export and before the temporary directory is removed on return.
    state.counters["MB"] = double(QFile(f.grid->ExportFileName).size()) / (1024 * 1024);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A message box would wait for a person: count it as a failed run instead.
    SetMessageResponder([](const MessageRequest &request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        return false;
    });
    const long before = RssKb();
    Shared();
    const long after = RssKb();
    std::printf("RSS: %ld MB at start, %ld MB with the 100,000 x 12 data set, grid and model "
                "(difference %ld MB)\n",
                before / 1024,
                after / 1024,
                (after - before) / 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("RSS at end: %ld MB\n", RssKb() / 1024);
    return 0;
}
