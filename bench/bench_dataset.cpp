// The grids copy each procedure result into a data set and sort it on a title click; a
// 100,000 x 12 list must do each in about 100 ms and stay within ~150 MB.

#include "DataSet.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace qv;

namespace {

constexpr int Rows = 100'000;

FieldDef Field(const char *name, FieldType type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

// Twelve fields covering every FieldType used here; their order must match the order of the values
// in MakeResult's appendRow.
QList<FieldDef> Fields()
{
    return {Field("idRiga", FieldType::Guid),
            Field("txCodice", FieldType::String),
            Field("txDescProdotto", FieldType::String),
            Field("txNote", FieldType::String),
            Field("nuQta", FieldType::Integer),
            Field("nuOrdine", FieldType::Integer),
            Field("nuPrezzo", FieldType::Float),
            Field("nuSconto", FieldType::Currency),
            Field("dtMaxOperation", FieldType::DateTime),
            Field("dtIn", FieldType::Date),
            Field("flAccessorio", FieldType::Bool),
            Field("flDocumentazione", FieldType::Bool)};
}

// Rows built the way the session fills a result: reserve, then one appendRow per record.
DataSet MakeResult()
{
    // Mixes cases and includes accented words such as "àncora", the word BM_FilterAndCount
    // searches for, so that text sorting and matching meet more than plain ASCII.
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
    // The seed makes every value repeatable except idRiga, because QUuid::createUuid gives new ids
    // on each call.
    QRandomGenerator random(42);
    DataSet d(Fields());
    d.reserve(Rows);
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    // For row r, txNote is set only when r % 3 is 0, dtMaxOperation is null when r % 10 is 0, and
    // nuOrdine equals r.
    for (int r = 0; r < Rows; ++r) {
        QString description;
        for (int w = 0; w < 4; ++w) {
            if (w)
                description += u' ';
            description += words.at(random.bounded(int(words.size())));
        }
        description += u' ' + QString::number(random.bounded(10000));
        d.appendRow({QUuid::createUuid().toString().toUpper(),
                     QStringLiteral("C%1").arg(random.bounded(1000000), 7, 10, QChar(u'0')),
                     description,
                     r % 3 ? QVariant() : QVariant(QStringLiteral("nota di riga %1").arg(r)),
                     qlonglong(random.bounded(1000)),
                     qlonglong(r),
                     random.generateDouble() * 1000.0,
                     random.generateDouble() * 50.0,
                     r % 10 ? QVariant(base.addSecs(random.bounded(100'000'000))) : QVariant(),
                     base.date().addDays(random.bounded(2000)),
                     random.bounded(2) == 1,
                     random.bounded(5) == 0});
    }
    return d;
}

// Reads VmRSS, which is given in kB, and returns it in bytes; it returns 0 when the file cannot be
// read, and the growth figures are then meaningless.
qint64 ResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return 0;
}

const DataSet &Source()
{
    // Built on first use and shared by the later benchmarks; BM_FillResult does not call Source,
    // so its measured growth leaves this set out.
    static const DataSet source = MakeResult();
    return source;
}

// Runs first, in a fresh process, so the resident growth is the data set's own.
void BM_FillResult(benchmark::State &state)
{
    qint64 grown = 0;
    for (auto _ : state) {
        // The measured growth covers the whole set built by MakeResult, including its temporaries,
        // as far as they stay resident.
        const qint64 before = ResidentBytes();
        DataSet d = MakeResult();
        grown = ResidentBytes() - before;
        benchmark::DoNotOptimize(d.rowCount());
    }
    state.counters["rss_bytes"] = double(grown);
    state.counters["rows"] = Rows;
}
// A single iteration, so the growth is measured once, starting from a fresh process.
BENCHMARK(BM_FillResult)->Iterations(1)->Unit(benchmark::kMillisecond);

// The session's path: a driver's rows, already read into lists, appended one by one.
void BM_AppendResultRows(benchmark::State &state)
{
    // Copying the values into row lists happens before the loop, outside the timing.
    const DataSet &source = Source();
    QList<QVariantList> rows;
    rows.reserve(source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        QVariantList values;
        values.reserve(source.fieldCount());
        for (int f = 0; f < source.fieldCount(); ++f)
            values << source.value(r, f);
        rows << values;
    }
    for (auto _ : state) {
        DataSet d(Fields());
        d.reserve(int(rows.size()));
        for (const QVariantList &row : std::as_const(rows))
            d.appendRow(row);
        benchmark::DoNotOptimize(d.rowCount());
    }
}
BENCHMARK(BM_AppendResultRows)->Unit(benchmark::kMillisecond);

void BM_CopyDataSet(benchmark::State &state)
{
    // Cloned so that the copy benchmark works on a set of its own, not the shared source.
    DataSet source = Source().clone();
    qint64 grown = 0;
    for (auto _ : state) {
        const qint64 before = ResidentBytes();
        DataSet target;
        // Copies the fields first and then the rows into an empty target, so each iteration starts
        // from nothing.
        CopyDataSetStructure(target, source);
        CopyDataSetRows(source, target, false);
        grown = ResidentBytes() - before;
        benchmark::DoNotOptimize(target.rowCount());
    }
    state.counters["rss_bytes_copy"] = double(grown);
}
BENCHMARK(BM_CopyDataSet)->Unit(benchmark::kMillisecond);

void BM_SortText(benchmark::State &state)
{
    DataSet view = Source().clone();
    for (auto _ : state) {
        // Clearing the sort while the timer is paused makes each timed sort start from the
        // unsorted order.
        state.PauseTiming();
        view.setSort(QList<SortKey>{});
        state.ResumeTiming();
        view.setSort(QStringLiteral("txDescProdotto"));
        // Reading the first row's id keeps the sort's result in use.
        benchmark::DoNotOptimize(view.rowId(0));
    }
}
BENCHMARK(BM_SortText)->Unit(benchmark::kMillisecond);

void BM_SortDateDescThenText(benchmark::State &state)
{
    DataSet view = Source().clone();
    for (auto _ : state) {
        state.PauseTiming();
        view.setSort(QList<SortKey>{});
        state.ResumeTiming();
        // Sorts by date, newest first, with ties broken by description; one row in ten has no
        // date.
        view.setSort(QStringLiteral("dtMaxOperation DESC, txDescProdotto"));
        benchmark::DoNotOptimize(view.rowId(0));
    }
}
BENCHMARK(BM_SortDateDescThenText)->Unit(benchmark::kMillisecond);

void BM_FilterAndCount(benchmark::State &state)
{
    DataSet view = Source().clone();
    // Keeps rows where flAccessorio equals 0 and the description contains "àncora"; each iteration
    // counts the matches over the whole set.
    const Filter filter = Filter::where(QStringLiteral("flAccessorio"), Filter::Op::Equal, 0) &&
                          Filter::where(QStringLiteral("txDescProdotto"),
                                        Filter::Op::Contains,
                                        QStringLiteral("àncora"));
    for (auto _ : state)
        benchmark::DoNotOptimize(CountWhere(view, filter));
}
BENCHMARK(BM_FilterAndCount)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs the benchmarks in the order registered above unless a flag changes it,
// so BM_FillResult runs first.
BENCHMARK_MAIN();
