// A large office: the figures of the everyday windows on a generated database of 100,000
// products, 20,000 customers and 50,000 quotes of 4 lines, on SQLite and (with QV_TEST_PG
// set to a test server's connection text) on PostgreSQL, each against the bound its own
// area set for it:
// (1) start to the logon window, splash wait excluded: this program started again as a
//     probe with a settings file naming the engine and server (<= 300 ms from the
//     application object; the whole process, start to exit, is printed beside it);
// (2) "Estrai elenco" in the customer (<= 300 ms), product (<= 1 s) and quote (<= 300 ms)
//     lists, with the filters as a new operator finds them and with one usual search, until
//     the grid is painted;
// (3) the lines window of a 200-line quote opened until painted (<= 300 ms), and until the
//     product picker beside the lines has read the catalogue the operator adds from;
// (4) a 50-product quote in the full layout (COMPLETO): gathering to the PDF on disk
//     (<= 1.5 s), gathering to the first page painted (<= 300 ms), the PDF (<= 5 MB).
// Every figure is the median of single runs (a figure whose runs pass a minute stops
// early). The two quotes are added after generating, through the line procedure, from
// generated products (the 50 with a description). Beside a window's figure, the procedure
// it calls, alone, says where the time goes.
//
// The planner's figures are as the program keeps them: the generator measures them after
// its load, and the database is opened as the logon opens it (keepStatisticsCurrent).
//
// One command, with a PostgreSQL test server:
//   cmake -S . -B build -DQV_BUILD_BENCH=ON && cmake --build build --target bench_office -j2
//   eval "$(scripts/pg-test-server.sh start /tmp/pg-bench)"
//   QV_TEST_PG="$QV_TEST_PG" QV_BENCH_CACHE=$HOME/.cache/quovanta-bench build/bench/bench_office
// QV_BENCH_CACHE keeps the generated SQLite database between runs (about 1 GB; generating
// takes one to three minutes); without it the database goes with the run. The PostgreSQL
// database is generated for each run (75 s or more) and dropped after it. Options:
// QV_BENCH_RUNS runs per figure (default 5); QV_BENCH_ENGINES "sqlite" or "postgresql"
// (default both);
// QV_BENCH_ONLY a text of the figures to run; QV_BENCH_TRACE prints each statement with
// the time since the one before.

#include "BenchDatabases.h"
#include "ProcessRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <CustomerCalls.h>
#include <CustomerFilterPanel.h>
#include <CustomersWindow.h>
#include <DbError.h>
#include <Dialect.h>
#include <Generate.h>
#include <MainWindow.h>
#include <Messages.h>
#include <ProcCall.h>
#include <ProductCalls.h>
#include <ProductFilterPanel.h>
#include <ProductsWindow.h>
#include <QuoteCalls.h>
#include <QuoteChild.h>
#include <QuoteDocument.h>
#include <QuoteFilterPanel.h>
#include <QuoteLinesGrid.h>
#include <QuoteLinesWindow.h>
#include <QuoteProductPicker.h>
#include <QuotesWindow.h>
#include <RegisterWindows.h>
#include <Report.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <SplashWindow.h>
#include <Style.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

using namespace qv;

namespace {

constexpr int Products = 100'000;
constexpr int Customers = 20'000;
constexpr int Quotes = 50'000;
constexpr quint32 Seed = 1;
constexpr int LongQuoteLines = 200;
constexpr int DocumentProducts = 50;
const QString DocumentLayout = QStringLiteral("COMPLETO");
const QString CustomerSearch = QStringLiteral("idraulica");
const QString ProductSearch = QStringLiteral("valvola");
const QString QuoteSearch = QStringLiteral("pompaggio"); // in the object, every year

// ---- Start-up probe: the program's own start, ended when the logon window shows ---------

constexpr char ProbeArgument[] = "--startup-probe";

class LogonWatcher : public QObject
{
public:
    explicit LogonWatcher(const QElapsedTimer &clock)
        : m_clock(clock)
    {}
    qint64 shownAt = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("DO_LOGON") &&
            shownAt < 0) {
            shownAt = m_clock.nsecsElapsed();
            auto *logon = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, logon, [logon] { logon->close(); });
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

// As the program's main does it, less the single-copy guard (a helper's copy of the
// program on this machine would end the probe silently). Prints the milliseconds from
// before the application object to the logon window.
int runStartupProbe(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    ApplyApplicationStyle(app);
    TPGM_SPLASH::setCloseDelayMs(0);
    TMAINFORM::setEndApplicationHandler([](int) {});
    LogonWatcher watcher(clock);
    app.installEventFilter(&watcher);
    {
        Session session(QStringLiteral("DBCONMain"));
        RegisterWindows(session);
        TMAINFORM mainForm(session);
        mainForm.FormCreate({QStringLiteral("quovanta")});
    }
    if (watcher.shownAt < 0) {
        std::fprintf(stderr, "the logon window never appeared\n");
        return 1;
    }
    std::printf("logon_ms=%.3f\n", double(watcher.shownAt) / 1e6);
    return 0;
}

// ---- Samples and goals ------------------------------------------------------------------

int runsPerFigure()
{
    const int n = qEnvironmentVariableIntValue("QV_BENCH_RUNS");
    return n > 0 ? n : 5;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Figure
{
    QString name;
    QString unit; // "ms" or "MB"
    double goal = 0;
    std::map<std::string, double> value; // engine -> median, absent when not measured
    std::map<std::string, QString> note; // engine -> rows, pages, failure
};

// A deque: a figure stays where it is while later ones are added.
std::deque<Figure> &figures()
{
    static std::deque<Figure> f;
    return f;
}

Figure &figure(const QString &name, const QString &unit, double goal)
{
    for (Figure &f : figures())
        if (f.name == name)
            return f;
    figures().push_back({name, unit, goal, {}, {}});
    return figures().back();
}

int g_messages = 0;

// QV_BENCH_ONLY: run only the figures whose name holds this text.
bool wanted(const QString &figureName)
{
    const QString only = qEnvironmentVariable("QV_BENCH_ONLY");
    return only.isEmpty() || figureName.contains(only, Qt::CaseInsensitive);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Times one action runsPerFigure() times; a message or a failed check fails the figure.
void measure(Figure &f,
             const std::string &engine,
             const std::function<void()> &prepare,
             const std::function<QString()> &action)
{
    if (!wanted(f.name))
        return;
    std::vector<double> ms;
    QString note;
    prepare();
    const int before = g_messages;
    for (int run = 0; run < runsPerFigure(); ++run) {
        QElapsedTimer timer;
        timer.start();
        try {
            note = action();
        } catch (const DbError &e) {
            note = QStringLiteral("failed: ") + e.message();
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (note.startsWith(QStringLiteral("failed")))
            break;
        // A figure far over its goal says enough in fewer runs.
        if (std::accumulate(ms.begin(), ms.end(), 0.0) > 60'000)
            break;
    }
    if (g_messages != before && !note.startsWith(QStringLiteral("failed")))
        note = QStringLiteral("failed: a message was shown");
    if (!note.startsWith(QStringLiteral("failed")))
        f.value[engine] = median(ms);
    f.note[engine] = note;
    std::printf("  %-48s %-10s %9.1f ms  %s\n",
                qPrintable(f.name),
                engine.c_str(),
                f.value.count(engine) ? f.value[engine] : -1.0,
                qPrintable(note));
    std::fflush(stdout);
}

// ---- The database: generated, then the two quotes the figures open ----------------------

struct Office
{
    QString longQuote;     // 200 lines
    QString documentQuote; // 50 products with descriptions
};

// A new quote of this year for the first active customer; its lines through the line
// procedure, as the product picker adds them.
QString addQuote(Session &s,
                 const QString &object,
                 const QList<std::pair<QString, QString>> &productsAndLists)
{
    const int year = QDate::currentDate().year();
    const QString customer =
        s.query(QStringLiteral("SELECT idCliente FROM Clienti WHERE dtCanc IS NULL ORDER BY "
                               "txCodCliente"))
            .value(0, 0)
            .toString();
    const int number = s.query(QStringLiteral("SELECT COALESCE(MAX(nuPreventivo), 0) + 1 FROM "
                                              "Preventivi WHERE nuAnnoPreventivo = ?"),
                               {year})
                           .value(0, 0)
                           .toInt();
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    s.execute(QStringLiteral("INSERT INTO Preventivi (idPreventivo, nuAnnoPreventivo, "
                             "nuPreventivo, nuRevisione, txNuPreventivo, dtPreventivo, "
                             "idCliente, txDescOggetto, flBloccato) VALUES (?, ?, ?, 1, ?, ?, "
                             "?, ?, 0)"),
              {id,
               year,
               number,
               QStringLiteral("%1/%2").arg(number).arg(year),
               server::Dialect::dateTimeValue(QDateTime::currentDateTime()),
               customer,
               object});
    for (const auto &[product, list] : productsAndLists)
        s.call(ProcCall(QStringLiteral("AddProdottoToPreventivo"),
                        {ProcArg::id(id),
                         ProcArg::id(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()),
                         ProcArg::id(product),
                         ProcArg::id(list),
                         ProcArg::number(1),
                         ProcArg::flag(false),
                         ProcArg::text(QStringLiteral("BENCH"))}));
    return id;
}

QList<std::pair<QString, QString>> pricedProducts(Session &s, int count, bool described)
{
    const QString sql =
        QStringLiteral("SELECT p.idProdotto, MIN(l.idProdListino) FROM Prodotti p JOIN "
                       "Prod_Listini l ON l.idProdotto = p.idProdotto WHERE "
                       "p.flProdottoAttivo = 1 AND p.flDocumentazione = 0%1 GROUP BY "
                       "p.idProdotto, p.txCodProdotto ORDER BY p.txCodProdotto LIMIT ?")
            .arg(described ? QStringLiteral(" AND EXISTS (SELECT 1 FROM "
                                            "Prod_Componenti c WHERE "
                                            "c.idProdotto = p.idProdotto)")
                           : QString());
    const DataSet rows = s.query(sql, {count});
    QList<std::pair<QString, QString>> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.append({rows.value(r, 0).toString(), rows.value(r, 1).toString()});
    return out;
}

// Generates the office and adds the layouts and the two quotes, all or nothing. Returns
// false with the reason printed.
bool generateOffice(Session &s)
{
    server::GenerateOptions options;
    options.seed = Seed;
    options.customers = Customers;
    options.products = Products;
    options.quotes = Quotes;
    server::GenerateSummary summary;
    QString problem;
    QElapsedTimer timer;
    timer.start();
    if (!server::generateDatabase(s, options, &summary, &problem)) {
        std::fprintf(stderr, "generate: %s\n", qPrintable(problem));
        return false;
    }
    std::printf("  generated in %.1f s\n", timer.elapsed() / 1000.0);
    Session::Use use(s);
    ScopedTransaction tx(s);
    server::loadDemoLayouts(s);
    const auto lines = pricedProducts(s, LongQuoteLines, false);
    const auto described = pricedProducts(s, DocumentProducts, true);
    if (lines.size() < LongQuoteLines || described.size() < DocumentProducts) {
        std::fprintf(stderr, "the generated catalogue has too few priced products\n");
        return false;
    }
    addQuote(s, QStringLiteral("Ampliamento centrale idrica, 200 righe"), lines);
    addQuote(s, QStringLiteral("Fornitura gruppo di pompaggio, documento completo"), described);
    tx.commit();
    return true;
}

std::optional<Office> findOffice(Session &s)
{
    Session::Use use(s);
    auto quote = [&](const QString &object) {
        return s
            .query(QStringLiteral("SELECT idPreventivo FROM Preventivi WHERE txDescOggetto = ?"),
                   {object})
            .value(0, 0)
            .toString();
    };
    Office o;
    o.longQuote = quote(QStringLiteral("Ampliamento centrale idrica, 200 righe"));
    o.documentQuote = quote(QStringLiteral("Fornitura gruppo di pompaggio, documento completo"));
    if (o.longQuote.isEmpty() || o.documentQuote.isEmpty())
        return std::nullopt;
    return o;
}

// ---- The figures on one engine ----------------------------------------------------------

struct Target
{
    std::string key;
    std::unique_ptr<Session> session;
    Office office;
};

template<typename Window> std::unique_ptr<Window> openWindow(Session &s)
{
    auto w = std::make_unique<Window>(s);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->resize(1200, 700);
    w->show();
    return w;
}

struct ListCase
{
    QString name;
    // From the filters "Azzera filtri" leaves, which keep the texts typed in some windows
    // and the operator's saved filters.
    std::function<void()> setFilters;
};

// "Estrai elenco" until the grid is painted for each case, then the search procedure alone
// with the same filters: where the window's time goes.
template<typename Window>
void listWindowFigures(Target &t,
                       Window &w,
                       TVEKGrid *grid,
                       double goal,
                       const std::function<ProcCall()> &searchCall,
                       const QList<ListCase> &cases)
{
    for (const ListCase &c : cases) {
        auto prepare = [&] {
            w.PAN_Filters->PB_AzzeraFiltriClick();
            c.setFilters();
        };
        measure(figure(QStringLiteral("(2) ") + c.name, QStringLiteral("ms"), goal),
                t.key,
                prepare,
                [&]() -> QString {
                    w.PAN_Filters->PB_EstraiElenco->click();
                    grid->viewport()->repaint();
                    const int rows = w.ListRows().rowCount();
                    return rows > 0 ? QStringLiteral("%1 rows").arg(rows)
                                    : QStringLiteral("failed: no rows");
                });
        measure(
            figure(QStringLiteral("    the procedure alone, ") + c.name, QStringLiteral("ms"), 0),
            t.key,
            prepare,
            [&]() -> QString {
                const DataSet rows = t.session->callForRows(searchCall());
                return QStringLiteral("%1 rows").arg(rows.rowCount());
            });
    }
}

void listFigures(Target &t)
{
    Session &s = *t.session;
    {
        auto w = openWindow<TGESTIONE_CLIENTI>(s);
        listWindowFigures(t,
                          *w,
                          w->DG_Clienti,
                          300,
                          [&w] { return customers::customerSearchCall(w->PAN_Filters->Filter()); },
                          {{QStringLiteral("customers, default filter"),
                            [&w] {
                                w->PAN_Filters->EF_Find_Denominazione->SetText(QString());
                            }},
                           {QStringLiteral("customers, name \"%1\"").arg(CustomerSearch), [&w] {
                                w->PAN_Filters->EF_Find_Denominazione->SetText(CustomerSearch);
                            }}});
    }
    {
        auto w = openWindow<TGESTIONE_PRODOTTI>(s);
        listWindowFigures(
            t,
            *w,
            w->DG_Prodotti,
            1000,
            [&w] { return catalogue::productSearchCall(w->PAN_Filters->Filter()); },
            {{QStringLiteral("products, default filter"),
              [&w] {
                  w->PAN_Filters->EF_Find_DescProdotto->SetText(QString());
              }},
             {QStringLiteral("products, description \"%1\"").arg(ProductSearch), [&w] {
                  w->PAN_Filters->EF_Find_DescProdotto->SetText(ProductSearch);
              }}});
    }
    {
        auto w = openWindow<TGESTIONE_PREVENTIVI>(s);
        listWindowFigures(
            t,
            *w,
            w->DG_Preventivi,
            300,
            [&w] { return quotes::quoteSearchCall(w->PAN_Filters->Filter()); },
            {{QStringLiteral("quotes, default filter (this year)"),
              [&w] {
                  if (w->PAN_Filters->CK_Find_AllAnni->isChecked())
                      w->PAN_Filters->CK_Find_AllAnni->click();
                  w->PAN_Filters->EF_Find_DescPreventivo->SetText(QString());
              }},
             {QStringLiteral("quotes, every year, object \"%1\"").arg(QuoteSearch), [&w] {
                  if (!w->PAN_Filters->CK_Find_AllAnni->isChecked())
                      w->PAN_Filters->CK_Find_AllAnni->click();
                  w->PAN_Filters->EF_Find_DescPreventivo->SetText(QuoteSearch);
              }}});
    }
}

void quoteLinesFigure(Target &t)
{
    QuoteChildRequest request;
    request.idPreventivo = t.office.longQuote;
    request.txNuPreventivo = QStringLiteral("200 righe");
    request.txDescOggetto = QStringLiteral("Ampliamento centrale idrica, 200 righe");
    measure(
        figure(QStringLiteral("(3) lines window of a 200-line quote"), QStringLiteral("ms"), 300),
        t.key,
        [] {},
        [&]() -> QString {
            TDETTAGLI_PREVENTIVO window(*t.session);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.resize(1280, 760);
            window.Start(request);
            window.show();
            window.repaint();
            const int lines = window.SG_Dettagli->LineCount();
            return lines == LongQuoteLines ? QStringLiteral("%1 lines").arg(lines)
                                           : QStringLiteral("failed: %1 lines").arg(lines);
        });
    // The picker beside the lines reads the whole active catalogue once the window is on
    // screen, and the operator waits for it before adding a product.
    measure(
        figure(QStringLiteral("(3) the same until the product picker is filled"),
               QStringLiteral("ms"),
               0),
        t.key,
        [] {},
        [&]() -> QString {
            TDETTAGLI_PREVENTIVO window(*t.session);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.resize(1280, 760);
            window.Start(request);
            window.show();
            window.repaint();
            window.PAN_Prodotti->ReadCatalogueIfDue();
            window.PAN_Prodotti->repaint();
            return QStringLiteral("%1 lines").arg(window.SG_Dettagli->LineCount());
        });
    // Where the time goes: the lines, and the picker's catalogue.
    auto procedureAlone = [&](const QString &name, const ProcCall &call) {
        measure(
            figure(name, QStringLiteral("ms"), 0),
            t.key,
            [] {},
            [&]() -> QString {
                qint64 rows = 0;
                for (const DataSet &set : t.session->call(call))
                    rows += set.rowCount();
                return QStringLiteral("%1 rows").arg(rows);
            });
    };
    procedureAlone(
        QStringLiteral("    the lines procedure alone"),
        ProcCall(QStringLiteral("EstraiProdottiInPreventivo"), {ProcArg::id(t.office.longQuote)}));
    procedureAlone(QStringLiteral("    the product picker's search alone"),
                   ProcCall(QStringLiteral("EstraiProdottiForPreventivo"),
                            {ProcArg::integer(1),
                             ProcArg::null(),
                             ProcArg::null(),
                             ProcArg::null(),
                             ProcArg::flag(true),
                             ProcArg::flag(true),
                             ProcArg::flag(false)}));
}

QString reportFile(const quotes::QuoteLayout &layout)
{
    QString name = layout.txNomeReport;
    if (!name.endsWith(QStringLiteral(".qvr"), Qt::CaseInsensitive))
        name += QStringLiteral(".qvr");
    return ProgramFolder() + QStringLiteral("Reports/") + name;
}

// The layout window's work: the procedures, the pictures fitted to their boxes, the shipped
// report read and run.
std::shared_ptr<report::RenderedDocument>
compose(Session &s, const QString &quote, const quotes::QuoteLayout &layout, QString *error)
{
    const quotes::QuoteDocumentSets sets =
        quotes::GatherQuoteDocument(s, quote, layout.txCodLayout);
    const quotes::QuoteLayoutReport composed =
        quotes::LayoutReportFor(sets, layout.txCodLayout, layout.txNomeReport);
    auto definition = report::loadReport(reportFile(layout), error);
    if (!definition)
        return nullptr;
    report::ReportJob job(definition);
    job.setMainData(composed.mainRows);
    for (const auto &[name, rows] : composed.subReports)
        job.setSubReportData(name, rows);
    return job.run();
}

void documentFigures(Target &t, const QString &folder)
{
    std::optional<quotes::QuoteLayout> layout;
    for (const quotes::QuoteLayout &l : quotes::ReadQuoteLayouts(*t.session))
        if (l.txCodLayout == DocumentLayout)
            layout = l;
    Figure &toPdf = figure(
        QStringLiteral("(4) 50-product quote, gathering to PDF"), QStringLiteral("ms"), 1500);
    if (!layout) {
        toPdf.note[t.key] = QStringLiteral("failed: no layout %1").arg(DocumentLayout);
        return;
    }
    const QString pdf = QDir(folder).filePath(QString::fromStdString(t.key) + ".pdf");
    int pages = 0;
    measure(
        toPdf,
        t.key,
        [] {},
        [&]() -> QString {
            QString error;
            auto doc = compose(*t.session, t.office.documentQuote, *layout, &error);
            if (!doc || !report::exportPdf(*doc, pdf, {}, &error))
                return QStringLiteral("failed: ") + error;
            pages = doc->pageCount();
            return QStringLiteral("%1 pages").arg(pages);
        });
    measure(
        figure(QStringLiteral("(4) 50-product quote, gathering to first page"),
               QStringLiteral("ms"),
               300),
        t.key,
        [] {},
        [&]() -> QString {
            QString error;
            auto doc = compose(*t.session, t.office.documentQuote, *layout, &error);
            if (!doc)
                return QStringLiteral("failed: ") + error;
            static QImage screen(794, 1123, QImage::Format_ARGB32_Premultiplied); // A4, 96 dpi
            screen.fill(Qt::white);
            QPainter p(&screen);
            p.scale(96.0 / 72, 96.0 / 72);
            doc->paintPage(p, 0);
            return QString();
        });
    Figure &size =
        figure(QStringLiteral("(4) 50-product quote, PDF size"), QStringLiteral("MB"), 5);
    if (QFileInfo::exists(pdf)) {
        size.value[t.key] = double(QFileInfo(pdf).size()) / (1024 * 1024);
        size.note[t.key] = QStringLiteral("%1 pages").arg(pages);
    }
}

// A program folder whose settings name the engine and server of target; PostgreSQL's
// password goes to the probe through its environment, never into the file.
void startupFigure(const std::string &key,
                   const ConnectionSettings &cs,
                   const QString &folder,
                   const QString &self)
{
    const QString programFolder =
        QDir(folder).filePath(QStringLiteral("program-") + QString::fromStdString(key));
    QDir().mkpath(programFolder);
    const QString ini = QDir(programFolder).filePath(QStringLiteral("QuovantaWin.INI"));
    QFile::remove(ini);
    const bool sqlite = cs.engine == Engine::SQLite;
    IniWriteString(SettingsSection,
                   QStringLiteral("DBEngine"),
                   sqlite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL"),
                   ini);
    IniWriteString(SettingsSection, QStringLiteral("ServerName"), cs.serverName, ini);
    if (!sqlite)
        IniWriteString(SettingsSection, QStringLiteral("DBUser"), cs.user, ini);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_PROGRAM_FOLDER"), programFolder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!sqlite && !cs.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), cs.password);

    Figure &toLogon = figure(
        QStringLiteral("(1) start to logon window (in the process)"), QStringLiteral("ms"), 300);
    Figure &whole = figure(
        QStringLiteral("(1) the same, whole process start to exit"), QStringLiteral("ms"), 0);
    if (!wanted(toLogon.name))
        return;
    std::vector<double> inProcess, process;
    for (int run = 0; run < runsPerFigure(); ++run) {
        const bench::ProcessRun r =
            bench::runProcess(self, {QString::fromLatin1(ProbeArgument)}, env);
        const qsizetype at = r.output.indexOf(QStringLiteral("logon_ms="));
        if (!r.ok || at < 0) {
            toLogon.note[key] = QStringLiteral("failed: ") + r.output.trimmed();
            std::printf("  start-up probe failed: %s\n", qPrintable(r.output));
            return;
        }
        inProcess.push_back(r.output.mid(at + 9).section(QLatin1Char('\n'), 0, 0).toDouble());
        process.push_back(r.seconds * 1000);
    }
    toLogon.value[key] = median(inProcess);
    whole.value[key] = median(process);
    std::printf("  %-48s %-10s %9.1f ms  (whole process %.1f ms)\n",
                qPrintable(toLogon.name),
                key.c_str(),
                toLogon.value[key],
                whole.value[key]);
    std::fflush(stdout);
}

void runFigures(Target &t, const ConnectionSettings &cs, const QString &folder, const QString &self)
{
    std::printf("%s:\n", t.key.c_str());
    startupFigure(t.key, cs, folder, self);
    listFigures(t);
    quoteLinesFigure(t);
    documentFigures(t, folder);
}

std::unique_ptr<Session> openSession(const std::string &key, const ConnectionSettings &cs)
{
    auto s =
        std::make_unique<Session>(QStringLiteral("bench_office_") + QString::fromStdString(key));
    s->configure(cs);
    s->setKeepConnection(true);
    s->setOperatorName(QStringLiteral("BENCH"));
    // QV_BENCH_TRACE: each statement with the time since the one before, which is mostly
    // the time the one before took; says where a missed figure spends it.
    if (qEnvironmentVariableIsSet("QV_BENCH_TRACE")) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        s->setStatementLogger([clock](const QString &text) {
            std::printf("    [+%7.1f ms] %s\n",
                        double(clock->nsecsElapsed()) / 1e6,
                        qPrintable(text.left(300).simplified()));
            clock->restart();
        });
    }
    return s;
}

// The SQLite office: from the cache folder when an earlier run completed it there.
QString sqliteFolder(QTemporaryDir &scratch)
{
    const QString cache = qEnvironmentVariable("QV_BENCH_CACHE");
    if (cache.isEmpty())
        return scratch.path();
    // The quotes run over the three years that end today, so a new year needs new data.
    const QString name = QStringLiteral("office-%1p-%2c-%3q-seed%4-schema%5-%6")
                             .arg(Products)
                             .arg(Customers)
                             .arg(Quotes)
                             .arg(Seed)
                             .arg(server::currentSchemaVersion())
                             .arg(QDate::currentDate().year());
    const QString folder = QDir(cache).filePath(name);
    QDir().mkpath(folder);
    return folder;
}

// QV_BENCH_ENGINES: "sqlite", "postgresql" or both (the default).
bool engineWanted(const char *engine)
{
    const QString only = qEnvironmentVariable("QV_BENCH_ENGINES");
    return only.isEmpty() || only.split(u',').contains(QLatin1String(engine));
}

bool prepareTarget(Target &t, const ConnectionSettings &cs, const QString &readyMark)
{
    t.session = openSession(t.key, cs);
    if (readyMark.isEmpty() || !QFileInfo::exists(readyMark)) {
        std::printf("%s: generating %d products, %d customers, %d quotes...\n",
                    t.key.c_str(),
                    Products,
                    Customers,
                    Quotes);
        std::fflush(stdout);
        server::migrate(*t.session);
        if (!generateOffice(*t.session))
            return false;
        if (!readyMark.isEmpty()) {
            QFile mark(readyMark);
            mark.open(QIODevice::WriteOnly);
        }
    } else {
        std::printf("%s: the generated database from the cache\n", t.key.c_str());
    }
    // As the logon does: a database whose planner figures are missing or out of date gets
    // them measured again.
    server::keepStatisticsCurrent(*t.session);
    const auto office = findOffice(*t.session);
    if (!office) {
        std::fprintf(stderr, "%s: the two quotes are missing from the database\n", t.key.c_str());
        return false;
    }
    t.office = *office;
    return true;
}

// One column per engine, each value marked against the goal.
void printTable(const std::vector<std::string> &engines)
{
    std::printf("\n%-62s", "Figure (median of the runs)");
    for (const std::string &e : engines)
        std::printf(" %18s", e.c_str());
    std::printf(" %8s\n", "goal");
    for (const Figure &f : figures()) {
        std::printf("%-62s", qPrintable(f.name));
        for (const std::string &e : engines) {
            const auto it = f.value.find(e);
            if (it == f.value.end()) {
                std::printf(" %18s", f.note.count(e) ? "failed" : "-");
                continue;
            }
            const char *mark = f.goal <= 0 ? "" : it->second <= f.goal ? "met" : "MISSED";
            std::printf(" %8.1f %-2s %6s", it->second, qPrintable(f.unit), mark);
        }
        if (f.goal > 0)
            std::printf(" %5.0f %s\n", f.goal, qPrintable(f.unit));
        else
            std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ProbeArgument) == 0)
        return runStartupProbe(argc, argv);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageResponder([](const MessageRequest &request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        ++g_messages;
        return false;
    });
    // The shipped reports beside the benchmark, as beside the program.
    SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    server::registerProcedures();
    QTemporaryDir scratch;
    Shell().operatorName = QStringLiteral("BENCH");
    Shell().userSettingsFile = scratch.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("load average before the run: %s\n", qPrintable(loadAverage()));

    std::vector<std::string> engines;
    try {
        if (engineWanted("sqlite")) {
            const QString folder = sqliteFolder(scratch);
            const ConnectionSettings cs = bench::sqliteSettings(folder);
            Target t{"sqlite", nullptr, {}};
            const QString mark = qEnvironmentVariableIsEmpty("QV_BENCH_CACHE")
                                     ? QString()
                                     : QDir(folder).filePath(QStringLiteral("ready"));
            if (!prepareTarget(t, cs, mark))
                return 1;
            engines.push_back(t.key);
            runFigures(t, cs, scratch.path(), self);
        }
        if (const auto server = bench::testServer(); server && engineWanted("postgresql")) {
            bench::ScratchDatabase database(*server, QStringLiteral("bench_office"));
            Target t{"postgresql", nullptr, {}};
            if (!prepareTarget(t, database.settings(), QString()))
                return 1;
            engines.push_back(t.key);
            runFigures(t, database.settings(), scratch.path(), self);
            t.session.reset(); // closed before the database is dropped
        } else if (!bench::testServer()) {
            std::printf("postgresql: QV_TEST_PG not set, not measured\n");
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_office: %s\n", qPrintable(e.message()));
        return 1;
    }
    printTable(engines);
    std::printf("load average after the run: %s\n", qPrintable(loadAverage()));
    return 0;
}
