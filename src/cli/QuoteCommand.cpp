// quovanta-cli quote-pdf: the document of one quote in one layout, as the layout window
// composes it, written to a PDF without a display (batch archiving, scripts, a server with
// no desktop). The quote is found through the quote procedures, the document's data come
// from the same gathering the window uses, and the report file is the layout's own in the
// program folder, so the PDF is the one an operator would export.

#include "QuoteCommand.h"

#include "CliSupport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUuid>

#include <DbError.h>
#include <ProcCall.h>
#include <QuoteDocument.h>
#include <Report.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <SettingsKeys.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace qv;
using qv::cli::ExitFailure;
using qv::cli::ExitOk;
using qv::cli::ExitUsage;
using qv::cli::printErr;
using qv::cli::printOut;

namespace {

QString quoteUsage()
{
    return QStringLiteral(
        "Uso: quovanta-cli quote-pdf (--id ID | --number N --year AAAA [--revision R])\n"
        "                            [--layout CODICE] --out FILE.pdf [--archive]\n"
        "                            [--settings FILE] [--db NOME]\n"
        "\n"
        "  --id        identificativo del preventivo\n"
        "  --number    numero del preventivo, con --year l'anno; senza --revision si\n"
        "              prende l'ultima revisione\n"
        "  --layout    codice del layout (predefinito: il primo layout attivo)\n"
        "  --out       il PDF da scrivere (\".pdf\" aggiunto se manca)\n"
        "  --archive   PDF/A-1b, per l'archiviazione\n"
        "  --settings  file di impostazioni della macchina\n"
        "  --db        nome del database (predefinito: QuovantaDB)\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 preventivo, layout, report, database o PDF non\n"
        "validi, 2 riga di comando errata, 3 database creato da una versione più recente.");
}

int usageError(const QString &text)
{
    printErr(QStringLiteral("Errore: %1\n\n%2").arg(text, quoteUsage()));
    return ExitUsage;
}

// A positive whole number as typed; 0 when it is not one.
int positiveNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    return digits.match(t).hasMatch() ? t.toInt() : 0;
}

// The output always ends in ".pdf": another extension stays part of the name.
QString pdfPath(const QString &given)
{
    if (QFileInfo(given).suffix().compare(u"pdf", Qt::CaseInsensitive) == 0)
        return given;
    return given + QStringLiteral(".pdf");
}

struct QuoteRef
{
    QString id; // normalised; empty when chosen by number
    int number = 0;
    int year = 0;
    int revision = 0; // 0: the latest
};

QString describe(const QuoteRef &ref)
{
    if (!ref.id.isEmpty())
        return QStringLiteral("con id %1").arg(ref.id);
    QString text = QStringLiteral("n° %1/%2").arg(ref.number).arg(ref.year);
    if (ref.revision > 0)
        text += QStringLiteral(" revisione %1").arg(ref.revision);
    return text;
}

// The quote's id, or empty when no quote answers; deactivated and blocked quotes count,
// since their documents are the ones that may need printing again.
QString findQuote(Session &session, const QuoteRef &ref)
{
    if (!ref.id.isEmpty()) {
        const DataSet row =
            session.callForRows(ProcCall(QStringLiteral("DatiPreventivo"), {ProcArg::id(ref.id)}));
        return row.rowCount() > 0 ? row.value(0, QStringLiteral("idPreventivo")).toString()
                                  : QString();
    }
    ProcCall call(QStringLiteral("EstraiPreventivi"), {ProcArg::integer(1)});
    call << ProcArg::text(QString::number(ref.year)) << ProcArg::text(QString::number(ref.number))
         << (ref.revision > 0 ? ProcArg::text(QString::number(ref.revision)) : ProcArg::null())
         << ProcArg::null() << ProcArg::null() << ProcArg::null() << ProcArg::flag(true)
         << ProcArg::flag(true);
    const DataSet rows = session.callForRows(call);
    return rows.rowCount() > 0 ? rows.value(0, QStringLiteral("idPreventivo")).toString()
                               : QString();
}

// A report name comes from the database: it names a file in the program's report folder
// and nothing outside it.
bool isPlainReportName(const QString &name)
{
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(u':') && name != u".." && !name.startsWith(u'.');
}

QString reportFilePath(const QString &name)
{
    QString base = name.trimmed();
    if (base.endsWith(QStringLiteral(".qvr"), Qt::CaseInsensitive))
        base.chop(4);
    return ProgramFolder() + QStringLiteral("Reports/") + base + QStringLiteral(".qvr");
}

} // namespace

int runQuotePdf(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Every photograph of a quote is decoded whole (megabytes each, on several threads) and
    // freed at once. With glibc's defaults those buffers were often handed back to the system
    // and faulted in again for the next picture: a 50-line quote with 100 photographs ran 8 s
    // of CPU instead of 2.4 s. Keeping them in the heap costs no more than the largest
    // pictures being decoded at the same time.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    cli::installParserTexts(app);

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption settings(
        QStringLiteral("settings"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("NOME"));
    const QCommandLineOption id(QStringLiteral("id"), QString(), QStringLiteral("ID"));
    const QCommandLineOption number(QStringLiteral("number"), QString(), QStringLiteral("N"));
    const QCommandLineOption year(QStringLiteral("year"), QString(), QStringLiteral("AAAA"));
    const QCommandLineOption revision(QStringLiteral("revision"), QString(), QStringLiteral("R"));
    const QCommandLineOption layout(QStringLiteral("layout"), QString(), QStringLiteral("CODICE"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption archive(QStringLiteral("archive"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({settings, db, id, number, year, revision, layout, out, archive, help});
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        printOut(quoteUsage());
        return ExitOk;
    }
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("argomenti non previsti per \"quote-pdf\"."));
    if (!parser.isSet(out) || parser.value(out).trimmed().isEmpty())
        return usageError(QStringLiteral("manca --out con il PDF da scrivere."));

    QuoteRef ref;
    if (parser.isSet(id)) {
        if (parser.isSet(number) || parser.isSet(year) || parser.isSet(revision))
            return usageError(
                QStringLiteral("il preventivo va indicato con --id oppure con --number e --year, "
                               "non con entrambi."));
        // Ids are kept in upper case between braces; typed ones may lack either.
        const QUuid uuid = QUuid::fromString(parser.value(id).trimmed());
        if (uuid.isNull())
            return usageError(
                QStringLiteral("id del preventivo non valido: \"%1\".").arg(parser.value(id)));
        ref.id = uuid.toString(QUuid::WithBraces).toUpper();
    } else {
        if (!parser.isSet(number) || !parser.isSet(year))
            return usageError(
                QStringLiteral("manca il preventivo: --id oppure --number e --year."));
        ref.number = positiveNumber(parser.value(number));
        ref.year = positiveNumber(parser.value(year));
        if (ref.number == 0)
            return usageError(QStringLiteral("numero del preventivo non valido: \"%1\".")
                                  .arg(parser.value(number)));
        if (ref.year < 1900 || ref.year > 9999)
            return usageError(
                QStringLiteral("anno del preventivo non valido: \"%1\".").arg(parser.value(year)));
        if (parser.isSet(revision)) {
            ref.revision = positiveNumber(parser.value(revision));
            if (ref.revision == 0)
                return usageError(
                    QStringLiteral("revisione non valida: \"%1\".").arg(parser.value(revision)));
        }
    }

    const QString database =
        parser.isSet(db) ? parser.value(db).trimmed() : QString(MainDatabaseName);
    if (!ConnectionSettings::isValidDatabaseName(database))
        return usageError(QStringLiteral("nome del database non valido: \"%1\".").arg(database));
    QString settingsError;
    const QString settingsFile =
        cli::settingsFileFor(parser.isSet(settings), parser.value(settings), &settingsError);
    if (!settingsError.isEmpty()) {
        printErr(settingsError);
        return ExitUsage;
    }

    // The folder is checked before the database is read, so a mistyped path costs nothing;
    // the file itself is written atomically at the end.
    const QString pdf = pdfPath(parser.value(out));
    const QFileInfo pdfInfo(pdf);
    if (pdfInfo.isDir()) {
        printErr(QStringLiteral("Errore: \"%1\" è una cartella, non un file PDF.")
                     .arg(QDir::toNativeSeparators(pdf)));
        return ExitFailure;
    }
    if (!pdfInfo.absoluteDir().exists()) {
        printErr(QStringLiteral("Errore: la cartella \"%1\" non esiste.")
                     .arg(QDir::toNativeSeparators(pdfInfo.absolutePath())));
        return ExitFailure;
    }

    ConnectionSettings cs;
    try {
        cs = cli::connectionFor(settingsFile, database);
    } catch (const DbError &e) {
        return cli::reportDbError(e);
    }
    // Only init-db creates a database: a wrong name must not leave an empty file behind.
    cs.createIfMissing = false;

    Session session(QStringLiteral("QVCLI"));
    session.configure(cs);
    session.setKeepConnection(true);
    session.setOperatorName(QStringLiteral("SISTEMA"));
    server::registerProcedures();

    try {
        session.open();
        const QString problem = cli::schemaProblem(session, cs);
        if (!problem.isEmpty()) {
            printErr(problem);
            return ExitFailure;
        }
        const QString quoteId = findQuote(session, ref);
        if (quoteId.isEmpty()) {
            printErr(QStringLiteral("Errore: il preventivo %1 non esiste.").arg(describe(ref)));
            return ExitFailure;
        }

        const QList<quotes::QuoteLayout> layouts = quotes::ReadQuoteLayouts(session);
        if (layouts.isEmpty()) {
            printErr(QStringLiteral("Errore: nessun layout del preventivo è attivo."));
            return ExitFailure;
        }
        const quotes::QuoteLayout *chosen = &layouts.first();
        if (parser.isSet(layout)) {
            const QString code = parser.value(layout).trimmed();
            chosen = nullptr;
            QStringList codes;
            for (const quotes::QuoteLayout &l : layouts) {
                codes << l.txCodLayout;
                if (!chosen && l.txCodLayout.compare(code, Qt::CaseInsensitive) == 0)
                    chosen = &l;
            }
            if (!chosen) {
                printErr(QStringLiteral("Errore: il layout \"%1\" non esiste o non è attivo "
                                        "(layout attivi: %2).")
                             .arg(code, codes.join(QStringLiteral(", "))));
                return ExitFailure;
            }
        }

        // The report first: a missing or broken file is told before the long gathering.
        if (!isPlainReportName(chosen->txNomeReport)) {
            printErr(QStringLiteral("Errore: il nome del report del layout \"%1\" non è valido: "
                                    "\"%2\".")
                         .arg(chosen->txCodLayout, chosen->txNomeReport));
            return ExitFailure;
        }
        const QString reportFile = reportFilePath(chosen->txNomeReport);
        if (!QFileInfo(reportFile).isFile()) {
            printErr(QStringLiteral("Errore: il report \"%1\" del layout \"%2\" non esiste.")
                         .arg(QDir::toNativeSeparators(reportFile), chosen->txCodLayout));
            return ExitFailure;
        }
        QString error;
        auto definition = report::loadReport(reportFile, &error);
        if (!definition) {
            printErr(QStringLiteral("Errore nel report: %1").arg(error));
            return ExitFailure;
        }

        const quotes::QuoteDocumentSets sets =
            quotes::GatherQuoteDocument(session, quoteId, chosen->txCodLayout);
        const quotes::QuoteLayoutReport composed =
            quotes::LayoutReportFor(sets, chosen->txCodLayout, chosen->txNomeReport);
        session.close();

        report::ReportJob job(definition);
        job.setMainData(composed.mainRows);
        // A layout prints only the parts it has sub-reports for; the rest is not an error.
        for (const auto &[name, rows] : composed.subReports)
            job.setSubReportData(name, rows);
        auto document = job.run();
        const QString quoteNumber =
            sets.cover.rowCount() > 0
                ? sets.cover.value(0, QStringLiteral("txNuPreventivo")).toString()
                : QString();
        report::PdfOptions options;
        options.archive = parser.isSet(archive);
        options.title = QStringLiteral("Preventivo n° %1").arg(quoteNumber);
        if (!report::exportPdf(*document, pdf, options, &error)) {
            printErr(QStringLiteral("Errore: %1").arg(error));
            return ExitFailure;
        }
        const QString gaps = quotes::QuoteDocumentGaps(sets);
        if (!gaps.isEmpty())
            printErr(QStringLiteral("Avviso: il preventivo è incompleto:\n%1").arg(gaps.trimmed()));
        for (const QString &w : document->warnings())
            printErr(QStringLiteral("Avviso: %1").arg(w));
        printOut(QStringLiteral("Preventivo %1, layout %2: %3 pagine scritte in \"%4\".")
                     .arg(quoteNumber, chosen->txCodLayout)
                     .arg(document->pageCount())
                     .arg(QDir::toNativeSeparators(pdf)));
    } catch (const DbError &e) {
        return cli::reportDbError(e);
    }
    return ExitOk;
}
