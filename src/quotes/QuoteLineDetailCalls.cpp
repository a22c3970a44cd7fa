/*
 * Builds the stored-procedure calls of a quote line's detail window, the lookup statement for one
 * node, and the preview report. The call builders only pack arguments. LineNodeQueryText picks a
 * table and key column by node kind and quotes the two ids into a SELECT. LineDetailPreviewReport
 * filters the window's sets down to what the printed sheet shows, prepares node pictures, and
 * names the sub-reports and parameters the "pdprw00" report reads.
 */
#include "QuoteLineDetailCalls.h"

#include <QSet>

#include <Routines.h>

namespace qv {

using Kind = TCurrentNodeTipologia;

namespace {

// Wraps the text in single quotes and doubles every quote inside it, so an id such as a'b becomes
// 'a''b' and cannot end the literal early.
QString quotedText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

ProcCall lineDetailLoadCall(const QString &idPreventivoDet)
{
    return ProcCall(QStringLiteral("EstraiAllDettagliProdotto"),
                    {ProcArg::id(idPreventivoDet),
                     ProcArg::integer(1),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::integer(1)});
}

ProcCall lineNodeStateCall(const QString &idPreventivoDet,
                           const TQVTDettProd &node,
                           const QString &operatorName)
{
    return ProcCall(QStringLiteral("ChangeStateNodo"),
                    {ProcArg::id(idPreventivoDet),
                     ProcArg::integer(1),
                     ProcArg::id(node.sIdNodo),
                     ProcArg::integer(node.iNuTipologia),
                     ProcArg::integer(1),
                     ProcArg::text(operatorName)});
}

ProcCall linePartDataCall(const QString &idPreventivoDet, const QString &idParteComp)
{
    return ProcCall(QStringLiteral("DatiPrevDetParteComp"),
                    {ProcArg::id(idPreventivoDet), ProcArg::id(idParteComp)});
}

ProcCall linePartUpdateCall(const QString &idPreventivoDet,
                            const QString &idParteComp,
                            const QString &description,
                            const QString &quantityTyped,
                            const QString &operatorName)
{
    return ProcCall(QStringLiteral("UpdatePrevDetParte"),
                    {ProcArg::id(idPreventivoDet),
                     ProcArg::id(idParteComp),
                     ProcArg::text(description),
                     ProcArg::typed(quantityTyped),
                     ProcArg::text(QString()),
                     ProcArg::text(operatorName)});
}

ProcCall lineSheetValuesCall(const QString &idPreventivoDet, const QString &idSchedaProdotto)
{
    return ProcCall(QStringLiteral("EstraiPrevDetSchedaValori"),
                    {ProcArg::id(idPreventivoDet), ProcArg::id(idSchedaProdotto)});
}

ProcCall lineSheetRowsCall(const QString &idPreventivoDet, const QString &idSchedaProdotto)
{
    return ProcCall(QStringLiteral("DatiPrevDetSchedaValori"),
                    {ProcArg::id(idPreventivoDet), ProcArg::id(idSchedaProdotto)});
}

QString LineNodeQueryText(const QString &idPreventivoDet, const TQVTDettProd &node)
{
    const char *table = nullptr;
    const char *key = nullptr;
    // Only paragraphs, sub-paragraphs and pictures have a row table of their own; every other kind
    // returns an empty string, which the window takes as nothing to copy.
    switch (node.xTipoNode) {
    case Kind::cnComponente:
        table = "PrevDet_Componenti";
        key = "idCompProdotto";
        break;
    case Kind::cnParte:
        table = "PrevDet_Comp_Parti";
        key = "idParteComp";
        break;
    case Kind::cnParteImmagine:
        table = "PrevDet_Comp_Parte_Img";
        key = "idImgParte";
        break;
    default:
        return QString();
    }
    // For a sub-paragraph with line L and node N this gives "SELECT a.*", " FROM
    // PrevDet_Comp_Parti a", " WHERE a.idPreventivoDet = 'L'" and " AND a.idParteComp = 'N'", each
    // on its own line, then an empty line; table and key are fixed names, so only the two ids need
    // quoting.
    return QStringLiteral("SELECT a.*\n FROM %1 a\n WHERE a.idPreventivoDet = %2\n AND a.%3 = "
                          "%4\n\n")
        .arg(QLatin1String(table),
             quotedText(idPreventivoDet),
             QLatin1String(key),
             quotedText(node.sIdNodo));
}

namespace {

// The rows of the nodes the document prints: enabled, under an enabled parent.
DataSet enabledNodes(const DataSet &rows, const QString &root)
{
    // Works on a copy with the filter cleared and sorted by TreeRowSort; a row is kept only when
    // its parent was kept at an earlier row, so the walk relies on that sort placing each parent
    // before its children.
    DataSet out(rows);
    out.clearFilter();
    out.setSort(QString::fromLatin1(TreeRowSort));
    const int id = out.fieldIndex(QString::fromLatin1(TreeRowColumn::idNodo));
    const int parent = out.fieldIndex(QString::fromLatin1(TreeRowColumn::idParent));
    const int active = out.fieldIndex(QString::fromLatin1(TreeRowColumn::flAttivo));
    // If any of the three columns is missing, the rows come back sorted but unfiltered.
    if (id < 0 || parent < 0 || active < 0)
        return out;
    QSet<QString> shown{root};
    // Example: root R, A under R and active, B under A and inactive, C under B and active: A is
    // kept and enters shown, B is removed, and C is removed because B never entered shown. r
    // advances only on a keep, since removeRow moves the next row into r.
    for (int r = 0; r < out.rowCount();) {
        if (out.value(r, active).toInt() != 0 && shown.contains(out.value(r, parent).toString())) {
            shown.insert(out.value(r, id).toString());
            ++r;
        } else {
            out.removeRow(r);
        }
    }
    return out;
}

DataSet enabledMainRows(const DataSet &rows)
{
    DataSet out(rows);
    out.clearFilter();
    const int active = out.fieldIndex(QStringLiteral("flAttivo"));
    // Rows with flAttivo 0 are removed; if the column is missing the loop does not run and every
    // row stays.
    for (int r = 0; active >= 0 && r < out.rowCount();) {
        if (out.value(r, active).toInt() == 0)
            out.removeRow(r);
        else
            ++r;
    }
    return out;
}

} // namespace

catalogue::SheetReport LineDetailPreviewReport(const LineDetailSets &sets, bool icons)
{
    // The parent id of top-level tree rows is taken from the first main row; with no main rows it
    // is empty.
    const QString root = sets.mainRows.rowCount() > 0
                             ? sets.mainRows.value(0, QStringLiteral("idPreventivoDet")).toString()
                             : QString();
    DataSet product = sets.product;
    DataSet nodes = enabledNodes(sets.treeRows, root);
    // Pictures are prepared on the product copy from the filtered nodes, which then gain the sheet
    // item columns; one node set feeds both the sheet and the paragraph sub-reports.
    catalogue::PrepareSheetPictures(&product, nodes, false);
    nodes = catalogue::WithSheetItemColumns(nodes);
    catalogue::SheetReport out;
    out.reportName = ProgramFolder() + QStringLiteral("Reports/pdprw00");
    out.mainRows = enabledMainRows(sets.mainRows);
    out.subReports = {{QStringLiteral("DettProd_Scheda"), nodes},
                      {QStringLiteral("DettProd_Componente"), nodes},
                      {QStringLiteral("DettProd_Cover"), product},
                      {QStringLiteral("DettProd_Linked"), sets.linkedProducts},
                      {QStringLiteral("DettProd_Listini"), sets.priceLists}};
    // The report's flags take the texts "SI" and "NO"; the cover is always off here.
    out.parameters = {
        {QStringLiteral("flShowCover"), QStringLiteral("NO")},
        {QStringLiteral("flShowIcons"), icons ? QStringLiteral("SI") : QStringLiteral("NO")}};
    return out;
}

} // namespace qv
