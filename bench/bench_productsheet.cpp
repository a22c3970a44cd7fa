// The product sheet of one large product: 300 nodes (2 sheets of 15 items, 10 paragraphs of 4
// sub-paragraphs, each with a text, a picture, a table of 2 items, and some a link) and 40
// pictures of 640 x 400, on SQLite. Measures what the operator waits for after choosing
// "Anteprima stampa prodotto" in the product list: reading, fitting the pictures, laying the
// sheet out and showing its first page in the preview window (budget 300 ms); and the PDF
// export of the sheet shown (budget 0.5 s). Data are fixed; every message is answered by a
// responder that stops the run, so nothing waits for a person.

#include <QApplication>
#include <QTemporaryDir>

#include <DemoPictures.h>
#include <Messages.h>
#include <ProcCall.h>
#include <ProductSheet.h>
#include <ProductSheetWindow.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <StoredPicture.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <ViewReportWindow.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qv;

namespace {

const QString product = QStringLiteral("{BE000000-0000-4000-8000-000000000000}");

QString nodeId(int n)
{
    return QStringLiteral("{BE000000-0000-4000-8000-%1}").arg(n, 12, 10, QChar(u'0'));
}

Session *bench = nullptr;
QString lastMessage;

// Returns the number of nodes written.
int seed(Session &s)
{
    Session::Use use(s);
    ScopedTransaction t(s);
    s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, idImage, txCodProdotto, "
                             "txDescProdotto) VALUES (?, ?, 'BENCH', 'Gruppo di pompaggio')"),
              {product, product});
    int n = 0, nodes = 0;
    auto add = [&](const QString &sql, const QVariantList &values) {
        s.execute(sql, values);
        ++nodes;
    };
    int top = 0;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QString id = nodeId(++n);
        add(QStringLiteral("INSERT INTO Prod_Schede (idSchedaProdotto, idProdotto, "
                           "nuOrdineNelProdotto, txDescSchedaProdotto) VALUES (?, ?, ?, ?)"),
            {id, product, ++top, QStringLiteral("Scheda %1").arg(sheet + 1)});
        for (int i = 1; i <= 15; ++i)
            add(QStringLiteral("INSERT INTO Prod_Schede_Voci (idVoceScheda, idSchedaProdotto, "
                               "nuOrdineVoceScheda, txDescVoceScheda) VALUES (?, ?, ?, ?)"),
                {nodeId(++n),
                 id,
                 i,
                 QStringLiteral("Valore tecnico %1: %2 bar").arg(i).arg(i * 2)});
    }
    QList<QByteArray> full, small;
    for (int v = 0; v < 8; ++v) {
        const QImage image = server::DrawDemoDiagram(server::DemoDiagram(v % 4), v);
        full << StoredPictureFromImage(image).bytes;
        small << StoredPictureFromImage(image.scaled(454, 454, Qt::KeepAspectRatio)).bytes;
    }
    int pictures = 0, links = 0;
    for (int paragraph = 0; paragraph < 10; ++paragraph) {
        const QString id = nodeId(++n);
        add(QStringLiteral("INSERT INTO Prod_Componenti (idCompProdotto, idProdotto, "
                           "nuOrdineNelProdotto, txDescCompProdotto) VALUES (?, ?, ?, ?)"),
            {id, product, ++top, QStringLiteral("Paragrafo %1").arg(paragraph + 1)});
        for (int p = 1; p <= 4; ++p) {
            const QString part = nodeId(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parti (idParteComp, idCompProdotto, "
                               "nuOrdineParteComp, txDescParteComp) VALUES (?, ?, ?, ?)"),
                {part, id, p, QStringLiteral("Sottoparagrafo %1").arg(p)});
            int c = 0;
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Txt (idTxtParte, idParteComp, "
                               "nuOrdineParte, txDescTxtParteRtf, txDescTxtParte) VALUES (?, ?, ?, "
                               "?, ?)"),
                {nodeId(++n),
                 part,
                 ++c,
                 QStringLiteral("<p>Testo <b>descrittivo</b> del sottoparagrafo.</p>"),
                 QStringLiteral("Testo descrittivo del sottoparagrafo.")});
            const QString image = nodeId(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Img (idImgParte, idImage, idParteComp, "
                               "nuOrdineParte, txDescImgParte) VALUES (?, ?, ?, ?, 'Disegno')"),
                {image, image, part, ++c});
            s.execute(QStringLiteral("INSERT INTO Images (idImage, imgImage) VALUES (?, ?)"),
                      {image, full.at(pictures % full.size())});
            s.execute(
                QStringLiteral("INSERT INTO Images_Preview (idImage, imgPreview) VALUES (?, ?)"),
                {image, small.at(pictures % small.size())});
            ++pictures;
            const QString table = nodeId(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Tab (idTabParte, idParteComp, "
                               "nuOrdineParte, txDescTabParte, txDescColVoce, txDescColValore) "
                               "VALUES (?, ?, ?, 'Dati', 'Voce', 'Valore')"),
                {table, part, ++c});
            for (int i = 1; i <= 2; ++i)
                add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Tab_Voci (idTabVoce, idTabParte, "
                                   "nuOrdineVoceTab, txDescColVoce, txDescColValore) VALUES (?, ?, "
                                   "?, 'Voce', 'Valore')"),
                    {nodeId(++n), table, i});
            if (links < 18) {
                ++links;
                add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Url (idUrlParte, idParteComp, "
                                   "nuOrdineParte, txDescUrlParte, txUrlParte) VALUES (?, ?, ?, "
                                   "'Scheda', 'https://www.ombrianza.it/scheda.pdf')"),
                    {nodeId(++n), part, ++c});
            }
        }
    }
    t.commit();
    return nodes;
}

TVIEW_REPORT *showSheet(benchmark::State &state)
{
    TVIEW_REPORT *window = ShowProductSheet(*bench, product);
    if (!window)
        state.SkipWithError(qPrintable(QStringLiteral("no sheet: ") + lastMessage));
    return window;
}

// From the list's entry to the first page on screen, window closed between runs.
void BM_ListEntryToFirstPage(benchmark::State &state)
{
    int pages = 0;
    for (auto _ : state) {
        TVIEW_REPORT *window = showSheet(state);
        if (!window)
            return;
        QApplication::processEvents();
        pages = window->iRptPageTo;
        state.PauseTiming();
        window->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}

// The part of the above without the window: reading the five sets and fitting the pictures.
void BM_ReadAndPrepare(benchmark::State &state)
{
    for (auto _ : state) {
        const catalogue::BuiltSheet sheet = catalogue::BuildProductSheet(*bench, product);
        if (sheet.outcome != catalogue::SheetOutcome::Ready) {
            state.SkipWithError("no sheet");
            break;
        }
    }
}

// "Crea PDF" of the sheet on screen: the saved report with its data reopened and exported.
void BM_PdfExport(benchmark::State &state)
{
    TVIEW_REPORT *window = showSheet(state);
    if (!window)
        return;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scheda.pdf"));
    for (auto _ : state) {
        QString error;
        if (!ExportReportToPdf(window->VR_Preview, pdf, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["kB"] = double(QFileInfo(pdf).size()) / 1024;
    window->close();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SetMessageResponder([](const MessageRequest &request) {
        lastMessage = request.text;
        return false;
    });
    // The shipped reports beside the benchmark, as beside the program.
    SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    server::registerProcedures();
    QTemporaryDir dir;
    ConnectionSettings sqlite;
    sqlite.engine = Engine::SQLite;
    sqlite.serverName = dir.path();
    sqlite.databaseName = QStringLiteral("bench");
    Session session(QStringLiteral("bench_sheet"));
    session.configure(sqlite);
    session.setKeepConnection(true);
    session.setOperatorName(QStringLiteral("BENCH"));
    try {
        server::migrate(session);
        std::printf("sqlite: one product with %d nodes and 40 pictures\n", seed(session));
        std::fflush(stdout);
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_productsheet: %s\n", qPrintable(e.message()));
        return 1;
    }
    bench = &session;
    benchmark::RegisterBenchmark("sqlite/ListEntryToFirstPage", BM_ListEntryToFirstPage)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("sqlite/ReadAndPrepare", BM_ReadAndPrepare)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("sqlite/PdfExport", BM_PdfExport)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetMessageResponder(nullptr);
    return 0;
}
