#include "CliSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

namespace qv::cli {

namespace {

class ParserTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context,
                      const char *sourceText,
                      const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QCommandLineParser") != 0 || !sourceText)
            return {};
        // The parser's own texts, as Qt writes them; what is not listed stays as it is.
        static const QHash<QByteArray, QString> texts = {
            {"Unknown option '%1'.", QStringLiteral("opzione sconosciuta \"%1\".")},
            {"Unknown options: %1.", QStringLiteral("opzioni sconosciute: %1.")},
            {"Missing value after '%1'.", QStringLiteral("manca il valore dopo \"%1\".")},
            {"Unexpected value after '%1'.", QStringLiteral("valore non previsto dopo \"%1\".")},
        };
        return texts.value(QByteArray(sourceText));
    }
};

QtMessageHandler previousHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt notes it on every start outside a desktop session, though nothing here needs one.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, message);
}

} // namespace

void installParserTexts(QCoreApplication &app)
{
    app.installTranslator(new ParserTexts(&app));
}

void quietDesktopSessionNotes()
{
    previousHandler = qInstallMessageHandler(filterMessages);
}

} // namespace qv::cli
