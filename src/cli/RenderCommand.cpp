// quovanta-cli render: a report file, named data sets and parameters to a PDF, for report
// authors and automation. Runs without a display.

#include "RenderCommand.h"

#include "CliSupport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <DataSet.h>
#include <Report.h>
#include <Routines.h>

namespace {

// Writes one message to standard error; Qt::endl adds the newline and flushes, so messages and the
// final stdout line come out in order.
void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

// The same text goes to stdout for --help and to stderr after every command-line error, in Italian
// like the parser texts.
QString renderUsage()
{
    return QStringLiteral(
        "Uso: quovanta-cli render REPORT [--data NOME=FILE.xml]... [--param NOME=VALORE]...\n"
        "                         [--formula NOME=TESTO]... --out FILE.pdf [--archive]\n"
        "                         [--title TITOLO]\n"
        "\n"
        "  REPORT     file del report (XML); senza estensione si prova \".qvr\"\n"
        "  --data     dati del report principale (NOME vuoto o \"main\") o del sotto-report\n"
        "             NOME, nel formato XML dei data set\n"
        "  --param    valore di un parametro del report\n"
        "  --formula  testo di una formula del report\n"
        "  --out      il PDF da scrivere\n"
        "  --archive  PDF/A-1b, per l'archiviazione\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 report, dati o PDF non validi, 2 riga di comando errata.");
}

// Splits at the first '=' only, and trims only the name, so the value keeps its spaces and any
// later '=' signs. Example: " x = a=b" gives name "x" and value " a=b". Without '=' it returns
// false and leaves both outputs untouched. An empty name, as in "=dati.xml", is accepted.
bool splitPair(const QString &text, QString *name, QString *value)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return false;
    *name = text.left(eq).trimmed();
    *value = text.mid(eq + 1);
    return true;
}

} // namespace

// Each check returns at its first failure: 2 for a malformed command line, 1 for a report, data,
// parameter, formula or PDF failure. The PDF is written only after every --data, --param and
// --formula entry has been accepted.
int runRender(int argc, char *argv[])
{
    // Defaults to the offscreen platform so pages can be laid out without a display; a platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The GUI application has to exist before the report is loaded and laid out.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    qv::cli::installParserTexts(app);

    QCommandLineParser parser;
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("NOME=FILE"));
    const QCommandLineOption param(
        QStringLiteral("param"), QString(), QStringLiteral("NOME=VALORE"));
    const QCommandLineOption formula(
        QStringLiteral("formula"), QString(), QStringLiteral("NOME=TESTO"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption archive(QStringLiteral("archive"));
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("TITOLO"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({data, param, formula, out, archive, title, help});
    // Lets options follow REPORT, as in "render fattura.qvr --out f.pdf".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    if (!parser.parse(QCoreApplication::arguments())) {
        printErr(QStringLiteral("Errore: %1\n\n%2").arg(parser.errorText(), renderUsage()));
        return 2;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << renderUsage() << Qt::endl;
        return 0;
    }
    const QStringList args = parser.positionalArguments(); // "render", REPORT
    // Exactly two positionals are required: the command word itself and the report path.
    if (args.size() != 2 || !parser.isSet(out)) {
        printErr(QStringLiteral("Errore: servono il report e --out.\n\n") + renderUsage());
        return 2;
    }
    QString reportPath = args.at(1);
    // Example: "fattura" that is not a file, while "fattura.qvr" is, becomes "fattura.qvr". Any
    // other path is passed unchanged, and loadReport reports what is wrong with it.
    if (!QFileInfo(reportPath).isFile() && QFileInfo(reportPath + QStringLiteral(".qvr")).isFile())
        reportPath += QStringLiteral(".qvr");

    QString error;
    auto definition = qv::report::loadReport(reportPath, &error);
    if (!definition) {
        printErr(QStringLiteral("Errore: %1").arg(error));
        return 1;
    }
    qv::report::ReportJob job(definition);
    // Entries are applied to the job in the order they appear on the command line.
    for (const QString &entry : parser.values(data)) {
        QString name, file;
        // An entry without '=' is taken whole as the main report's file. An empty entry leaves
        // both name and file empty and goes on to loadFromXml.
        if (!splitPair(entry, &name, &file) && !entry.isEmpty()) {
            file = entry; // a lone file feeds the main report
            name.clear();
        }
        std::optional<qv::DataSet> set = qv::DataSet::loadFromXml(file, &error);
        if (!set) {
            printErr(QStringLiteral("Errore nei dati: %1").arg(error)); // names the file
            return 1;
        }
        // An empty name or "main", in any letter case, selects the main report. Any other name
        // must match a sub-report, otherwise the exit code is 1.
        if (name.isEmpty() || name.compare(u"main", Qt::CaseInsensitive) == 0) {
            job.setMainData(*set);
        } else if (!job.setSubReportData(name, *set)) {
            printErr(QStringLiteral("Errore: il report non ha il sotto-report \"%1\".").arg(name));
            return 1;
        }
    }
    for (const QString &entry : parser.values(param)) {
        QString name, value;
        // Unlike --data, an entry without '=' is a command-line error (exit 2), while an unknown
        // name is a report error (exit 1); --formula below follows the same rule.
        if (!splitPair(entry, &name, &value)) {
            printErr(QStringLiteral("Errore: --param vuole NOME=VALORE (\"%1\").").arg(entry));
            return 2;
        }
        if (!job.setParameter(name, value)) {
            printErr(QStringLiteral("Errore: il report non ha il parametro \"%1\".").arg(name));
            return 1;
        }
    }
    for (const QString &entry : parser.values(formula)) {
        QString name, value;
        if (!splitPair(entry, &name, &value)) {
            printErr(QStringLiteral("Errore: --formula vuole NOME=TESTO (\"%1\").").arg(entry));
            return 2;
        }
        if (!job.setFormula(name, value)) {
            printErr(QStringLiteral("Errore: il report non ha la formula \"%1\".").arg(name));
            return 1;
        }
    }
    // Runs the report with everything set above.
    auto document = job.run();
    qv::report::PdfOptions options;
    options.archive = parser.isSet(archive);
    // Without --title this is an empty string.
    options.title = parser.value(title);
    if (!qv::report::exportPdf(*document, parser.value(out), options, &error)) {
        printErr(QStringLiteral("Errore: %1").arg(error));
        return 1;
    }
    // Warnings are printed only after a successful export and do not change the exit code.
    for (const QString &w : document->warnings())
        printErr(QStringLiteral("Avviso: %1").arg(w));
    QTextStream(stdout) << QStringLiteral("%1 pagine scritte in \"%2\".")
                               .arg(document->pageCount())
                               .arg(QDir::toNativeSeparators(parser.value(out)))
                        << Qt::endl;
    return 0;
}
