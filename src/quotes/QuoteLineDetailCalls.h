#pragma once

// The calls of a quote line's detail window, the text an administrator copies to look a
// node of the line up by hand, and the preview report over the sets the window read. No
// widgets and no database here.

#include <QString>

#include <DescriptionNode.h>
#include <ProcCall.h>
#include <ProductSheet.h>

namespace qv {

// EstraiAllDettagliProdotto line, 1, 0, 0, 0, 0, 1: tree rows, main rows of the preview,
// product header, linked products, price lists.
ProcCall lineDetailLoadCall(const QString &idPreventivoDet);
// ChangeStateNodo line, 1, node, nuTipologia, 1, operator: answers as the load.
ProcCall lineNodeStateCall(const QString &idPreventivoDet,
                           const TQVTDettProd &node,
                           const QString &operatorName);
// DatiPrevDetParteComp line, sub-paragraph: txDescParteComp, nuQuantitaParte.
ProcCall linePartDataCall(const QString &idPreventivoDet, const QString &idParteComp);
// UpdatePrevDetParte line, sub-paragraph, description, quantity as typed, '', operator.
ProcCall linePartUpdateCall(const QString &idPreventivoDet,
                            const QString &idParteComp,
                            const QString &description,
                            const QString &quantityTyped,
                            const QString &operatorName);
// EstraiPrevDetSchedaValori line, sheet: the sheet's items with the line's values.
ProcCall lineSheetValuesCall(const QString &idPreventivoDet, const QString &idSchedaProdotto);
// DatiPrevDetSchedaValori line, sheet: the editable rows of those values.
ProcCall lineSheetRowsCall(const QString &idPreventivoDet, const QString &idSchedaProdotto);

// The statement that shows the line's own row of a paragraph, sub-paragraph or picture,
// one line each and an empty line at the end; empty for other kinds.
QString LineNodeQueryText(const QString &idPreventivoDet, const TQVTDettProd &node);

// What the window read, as the report takes it.
struct LineDetailSets
{
    DataSet treeRows;
    DataSet mainRows;
    DataSet product;
    DataSet linkedProducts;
    DataSet priceLists;
};

// The line's sheet "pdprw00" over the sets the window holds: the cover left out, icons as
// asked. Nodes the line switched off are left out as the printed document leaves them out.
catalogue::SheetReport LineDetailPreviewReport(const LineDetailSets &sets, bool icons);

} // namespace qv
