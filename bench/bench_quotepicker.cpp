// Adding a product to a quote from the product picker: a product with a description of 100
// nodes (2 sheets of 9 items; 5 paragraphs of 3 sub-paragraphs, each with a text, a picture
// and a table of one item) and 15 pictures, and its 5 linked accessories all chosen, each
// with a price list. Measures "Aggiungi al prev." on the page: the check for the product in
// the quote and the six lines written, each with its copy of the description. Budget: at
// most 150 ms on SQLite and (with QV_TEST_PG set to a test server's connection text,
// scripts/pg-test-server.sh) on PostgreSQL. Data are fixed; the lines are removed between
// runs outside the timing; the only question (the duplicate check) is answered "Si" and any
// other message stops the run, so nothing waits for a person.

#include "BenchDatabases.h"

#include <QApplication>
#include <QTemporaryDir>

#include <DemoPictures.h>
#include <Messages.h>
#include <ProcCall.h>
#include <QuoteProductPicker.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <ShellState.h>
#include <StoredPicture.h>
#include <VekGrid.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

// Benchmarks adding one product with its five linked accessories through TQuoteProductPicker on
// each engine. addTarget seeds the catalogue, opens the picker page on the quote, moves its grid
// to the seeded product and checks that five linked rows are listed, then registers
// BM_AddWithLinked. Each iteration first deletes the quote's lines and selects all linked products
// without timing. It then times PB_Add_ProdottoClick and counts LinesAdded signals. lastMessage
// keeps the text of the latest message so failures can show it. main tears down pages before
// sessions.
const QString quote = QStringLiteral("{BE100000-0000-4000-8000-000000000000}");
const QString product = QStringLiteral("{BE200000-0000-4000-8000-000000000000}");

// Pads n to 12 digits, so idOf(5) gives "{BE300000-0000-4000-8000-000000000005}".
QString idOf(int n)
{
    return QStringLiteral("{BE300000-0000-4000-8000-%1}").arg(n, 12, 10, QChar(u'0'));
}

// Written by the responder in main and appended to the errors raised in addTarget and
// BM_AddWithLinked.
QString lastMessage;

// Returns the number of description nodes written.
int seedCatalogue(Session &s)
{
    // Every row is written in one transaction, committed just before returning.
    Session::Use use(s);
    ScopedTransaction t(s);
    s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, idImage, txCodProdotto, "
                             "txDescProdotto) VALUES (?, ?, 'BENCH', 'Gruppo di pompaggio')"),
              {product, product});
    s.execute(QStringLiteral("INSERT INTO Prod_Listini (idProdListino, idProdotto, txCodListino, "
                             "txDescListino, vlListino) VALUES (?, ?, 'BASE', 'Listino base', "
                             "2500)"),
              {idOf(900), product});
    // n numbers every node id, so each idOf(++n) is new. Nodes reach 1..100 and stay clear of the
    // 500, 600 and 900 ranges used below. top orders sheets and paragraphs together, so the sheets
    // get 1 and 2 and the paragraphs 3 to 7. Nodes come to 2 x (1 + 9) + 5 x (1 + 3 x 5) = 20 + 80
    // = 100.
    int n = 0, nodes = 0, top = 0;
    // Only description rows go through add; the Images and Images_Preview rows use s.execute
    // directly, so they are not counted as nodes.
    auto add = [&](const QString &sql, const QVariantList &values) {
        s.execute(sql, values);
        ++nodes;
    };
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QString id = idOf(++n);
        add(QStringLiteral("INSERT INTO Prod_Schede (idSchedaProdotto, idProdotto, "
                           "nuOrdineNelProdotto, txDescSchedaProdotto) VALUES (?, ?, ?, ?)"),
            {id, product, ++top, QStringLiteral("Scheda %1").arg(sheet + 1)});
        for (int i = 1; i <= 9; ++i)
            add(QStringLiteral("INSERT INTO Prod_Schede_Voci (idVoceScheda, idSchedaProdotto, "
                               "nuOrdineVoceScheda, txDescVoceScheda) VALUES (?, ?, ?, ?)"),
                {idOf(++n), id, i, QStringLiteral("Valore tecnico %1: %2 bar").arg(i).arg(i * 2)});
    }
    // Four demo diagrams, each stored at full size and scaled to fit 454 by 454 with its aspect
    // kept.
    QList<QByteArray> full, small;
    for (int v = 0; v < 4; ++v) {
        const QImage image = server::DrawDemoDiagram(server::DemoDiagram(v), v);
        full << StoredPictureFromImage(image).bytes;
        small << StoredPictureFromImage(image.scaled(454, 454, Qt::KeepAspectRatio)).bytes;
    }
    // The 15 sub-paragraphs take the four diagrams in turn by pictures % 4, so diagrams 0 to 2 are
    // used four times and diagram 3 three times.
    int pictures = 0;
    for (int paragraph = 0; paragraph < 5; ++paragraph) {
        const QString id = idOf(++n);
        add(QStringLiteral("INSERT INTO Prod_Componenti (idCompProdotto, idProdotto, "
                           "nuOrdineNelProdotto, txDescCompProdotto) VALUES (?, ?, ?, ?)"),
            {id, product, ++top, QStringLiteral("Paragrafo %1").arg(paragraph + 1)});
        for (int p = 1; p <= 3; ++p) {
            const QString part = idOf(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parti (idParteComp, idCompProdotto, "
                               "nuOrdineParteComp, txDescParteComp, nuQuantitaParte) VALUES (?, "
                               "?, ?, ?, 1)"),
                {part, id, p, QStringLiteral("Sottoparagrafo %1").arg(p)});
            // Within a sub-paragraph the text is part 1, the picture part 2 and the table part 3.
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Txt (idTxtParte, idParteComp, "
                               "nuOrdineParte, txDescTxtParteRtf, txDescTxtParte) VALUES (?, ?, 1, "
                               "?, ?)"),
                {idOf(++n),
                 part,
                 QStringLiteral("<p>Testo <b>descrittivo</b> del sottoparagrafo.</p>"),
                 QStringLiteral("Testo descrittivo del sottoparagrafo.")});
            // The picture node's id doubles as its idImage, so the Images rows below share it.
            const QString image = idOf(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Img (idImgParte, idImage, idParteComp, "
                               "nuOrdineParte, txDescImgParte) VALUES (?, ?, ?, 2, 'Disegno')"),
                {image, image, part});
            s.execute(QStringLiteral("INSERT INTO Images (idImage, imgImage) VALUES (?, ?)"),
                      {image, full.at(pictures % full.size())});
            s.execute(
                QStringLiteral("INSERT INTO Images_Preview (idImage, imgPreview) VALUES (?, ?)"),
                {image, small.at(pictures % small.size())});
            ++pictures;
            const QString table = idOf(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Tab (idTabParte, idParteComp, "
                               "nuOrdineParte, txDescTabParte, txDescColVoce, txDescColValore) "
                               "VALUES (?, ?, 3, 'Dati', 'Voce', 'Valore')"),
                {table, part});
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Tab_Voci (idTabVoce, idTabParte, "
                               "nuOrdineVoceTab, txDescColVoce, txDescColValore) VALUES (?, ?, "
                               "1, 'Voce', 'Valore')"),
                {idOf(++n), table});
        }
    }
    // Accessory a gets id 500 + a and price list 600 + a at 40 x a, so the values run from 40 to
    // 200. It is linked to the product in order a with that price list.
    for (int a = 1; a <= 5; ++a) {
        const QString accessory = idOf(500 + a);
        const QString list = idOf(600 + a);
        s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, txCodProdotto, "
                                 "txDescProdotto, flAccessorio) VALUES (?, ?, ?, 1)"),
                  {accessory,
                   QStringLiteral("ACC-%1").arg(a),
                   QStringLiteral("Accessorio %1 del gruppo").arg(a)});
        s.execute(QStringLiteral("INSERT INTO Prod_Listini (idProdListino, idProdotto, "
                                 "txCodListino, txDescListino, vlListino) VALUES (?, ?, 'BASE', "
                                 "'Listino base', ?)"),
                  {list, accessory, 40.0 * a});
        s.execute(QStringLiteral("INSERT INTO Prod_Collegati (idProdotto, idProdCollegato, "
                                 "nuOrdineCollegamento, flAccessorio, idProdListino) VALUES (?, ?, "
                                 "?, 1, ?)"),
                  {product, accessory, a, list});
    }
    s.execute(QStringLiteral("INSERT INTO Preventivi (idPreventivo, nuAnnoPreventivo, "
                             "nuPreventivo, nuRevisione, flBloccato) VALUES (?, 2026, 1, 0, 0)"),
              {quote});
    t.commit();
    return nodes;
}

// The page works on the session, so main resets page before session.
struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<TQuoteProductPicker> page;
};

std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// Reads the first column of the first row, falling back to 0.
int quoteLines(Session &s)
{
    return s
        .query(QStringLiteral("SELECT COUNT(*) FROM Preventivo_Dettaglio WHERE "
                              "idPreventivo = ?"),
               {quote})
        .value(0, 0)
        .toInt();
}

// Lines are deleted and all linked products selected outside the timing, so only the add click is
// measured. Each click must emit LinesAdded exactly once; otherwise the run stops with the last
// message. The connection is dropped before returning because its lambda refers to the local
// added.
void BM_AddWithLinked(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    TQuoteProductPicker &page = *t.page;
    int added = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &page, &TQuoteProductPicker::LinesAdded, [&added](const QString &) { ++added; });
    for (auto _ : state) {
        state.PauseTiming();
        t.session->execute(QStringLiteral("DELETE FROM Preventivo_Dettaglio WHERE "
                                          "idPreventivo = ?"),
                           {quote});
        page.PB_Select_All_LinkedClick();
        // Cleared after selecting, so only signals from the timed click count.
        added = 0;
        state.ResumeTiming();
        page.PB_Add_ProdottoClick();
        if (added != 1) {
            state.SkipWithError(qPrintable(QStringLiteral("not added: ") + lastMessage));
            break;
        }
    }
    QObject::disconnect(counting);
    // Lines left by the last iteration, expected to be the product plus its 5 accessories.
    state.counters["lines"] = quoteLines(*t.session);
}

// The map entry is created in place before anything can throw. A partly built target therefore
// still gets its page and session reset in main.
void addTarget(const std::string &key, const ConnectionSettings &cs)
{
    Target &t = targets()[key];
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    const int nodes = seedCatalogue(*t.session);
    std::printf("%s: one product with %d nodes and 15 pictures, 5 linked accessories\n",
                key.c_str(),
                nodes);
    // Flushed so the line appears before the long page setup and the benchmark output.
    std::fflush(stdout);
    t.page = std::make_unique<TQuoteProductPicker>(*t.session);
    t.page->resize(1000, 700);
    t.page->Start(quote);
    // Moves the grid to the seeded product's row. If the linked list then does not hold 5 rows,
    // the DbError aborts setup with the last message.
    const DataSet &rows = t.page->Rows().products;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, "idProdotto").toString() == product)
            t.page->DG_Prodotti->GotoRow(r);
    if (t.page->Rows().linked.rowCount() != 5)
        throw DbError(DbError::Kind::Statement,
                      QStringLiteral("the product and its 5 linked ones are not listed: ") +
                          lastMessage);
    benchmark::RegisterBenchmark((key + "/AddWithFiveLinked").c_str(), BM_AddWithLinked, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

} // namespace

// The responder returns true only for a question whose text starts with the duplicate check's
// wording, and false for everything else.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SetMessageResponder([](const MessageRequest &request) {
        lastMessage = request.text;
        return request.kind == MessageKind::Question &&
               request.text.startsWith(QStringLiteral("Hai già aggiunto"));
    });
    Shell().operatorName = QStringLiteral("BENCH");
    server::registerProcedures();
    QTemporaryDir dir;
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    // If setup throws, the benchmarks are skipped but cleanup still runs and main returns 1.
    bool failed = false;
    try {
        addTarget("sqlite", bench::sqliteSettings(dir.path()));
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_quotepicker"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_quotepicker: %s\n", qPrintable(e.message()));
        failed = true;
    }
    if (!failed)
        benchmark::RunSpecifiedBenchmarks();
    // Pages go before sessions; the scratch database is dropped after both.
    for (auto &[key, t] : targets()) {
        t.page.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    // Cleared only after every page and session is gone.
    SetMessageResponder(nullptr);
    return failed ? 1 : 0;
}
