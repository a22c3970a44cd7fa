/*
 * Helpers between the quote layouts and the windows. LayoutRows turns layout records into a
 * DataSet that shows only the description, and LayoutRowFor finds the row of a saved layout.
 * LayoutReportPath maps a report name to a file in the program's Reports folder. The remaining
 * functions build the DatiLayout procedure call for one layout, a folder request from the quote's
 * cover row, the message for an incomplete quote and the path of the PDF to write.
 */
#include "QuoteLayoutCalls.h"

#include "document/QuoteDocument.h"

#include <QFileInfo>

#include <Routines.h>

namespace qv {

DataSet LayoutRows(const QList<quotes::QuoteLayout> &layouts)
{
    // Only the description column gets a caption and a display width of 60; the other columns are
    // carried for reading.
    DataSet rows({FieldDef{.name = QStringLiteral("idLayout"), .type = FieldType::Guid},
                  FieldDef{.name = QStringLiteral("txCodLayout")},
                  FieldDef{.name = QStringLiteral("txDescLayout"),
                           .displayLabel = QStringLiteral("Descrizione"),
                           .displayWidth = 60},
                  FieldDef{.name = QStringLiteral("txNomeReport")},
                  FieldDef{.name = QStringLiteral("imgLayout"), .type = FieldType::Blob}});
    rows.reserve(int(layouts.size()));
    for (const quotes::QuoteLayout &layout : layouts)
        rows.appendRow({layout.idLayout,
                        layout.txCodLayout,
                        layout.txDescLayout,
                        layout.txNomeReport,
                        layout.imgLayout.isEmpty() ? QVariant() : QVariant(layout.imgLayout)});
    rows.ShowOnlyFields({QStringLiteral("txDescLayout")});
    return rows;
}

int LayoutRowFor(const DataSet &rows, const QString &savedIdLayout)
{
    // -1 means there are no layouts to choose from.
    if (rows.rowCount() == 0)
        return -1;
    // Ids are compared without regard to case, so "ABC-1" matches "abc-1"; an empty or unmatched
    // id falls back to row 0.
    if (!savedIdLayout.isEmpty())
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.value(r, QStringLiteral("idLayout"))
                    .toString()
                    .compare(savedIdLayout, Qt::CaseInsensitive) == 0)
                return r;
    return 0;
}

QString LayoutReportPath(const QString &reportName, QString *errorText)
{
    const QString name = reportName.trimmed();
    // Separators, a drive colon and ".." are refused, so the report can only be a file directly
    // inside Reports; the refusal returns an empty path and, when asked for, the reason.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name.contains(QStringLiteral(".."))) {
        if (errorText)
            *errorText = QStringLiteral("Nome del report del layout non valido: \"%1\".").arg(name);
        return QString();
    }
    return ProgramFolder() + QStringLiteral("Reports/") + name;
}

ProcCall layoutRowCall(const QString &idLayout)
{
    // The procedure gets the layout id as its only argument.
    return ProcCall(QStringLiteral("DatiLayout"), {ProcArg::id(idLayout)});
}

QuoteChildRequest FolderRequestFromCover(const DataSet &cover)
{
    QuoteChildRequest request;
    // Without a cover row, every field of the request keeps its default value.
    if (cover.rowCount() == 0)
        return request;
    const auto text = [&cover](const char *field) {
        const QVariant v = cover.value(0, QString::fromLatin1(field));
        // A NULL field becomes an empty string.
        return v.isNull() ? QString() : v.toString();
    };
    request.idPreventivo = text("idPreventivo");
    // A NULL flag or revision reads as 0, so a NULL flag means not blocked.
    request.flBloccato = cover.value(0, QStringLiteral("flBloccato")).toInt() != 0;
    request.nuRevisione = cover.value(0, QStringLiteral("nuRevisione")).toInt();
    request.txURLFilePDF = text("txURLFilePDF");
    request.txNomeFilePDF = text("txNomeFilePDF");
    request.txNomeFolder = text("txNomeFolder");
    request.txDescOggetto = text("txDescOggetto");
    request.txDenominazione = text("txDenominazione");
    request.nuAnnoPreventivo = text("nuAnnoPreventivo");
    request.nuPreventivo = text("nuPreventivo");
    request.txNuPreventivo = text("txNuPreventivo");
    return request;
}

QString IncompleteQuoteMessage(const QString &gaps)
{
    // The gaps appear between the heading and the closing line, after two line breaks.
    return QStringLiteral("Il preventivo è incompleto:") + NewLines(2) + gaps + u'\n' +
           QStringLiteral("Non è possibile procedere.");
}

QString PdfPathFor(const QString &chosen)
{
    // Any suffix counts: "offerta" gives "offerta.pdf", while "offerta.PDF" and "nota.txt" stay as
    // they are.
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".pdf") : chosen;
}

} // namespace qv
