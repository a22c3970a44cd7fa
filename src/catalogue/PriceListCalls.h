#pragma once

// The procedure calls of a product's price lists, the list filter, the checks of a list's
// amount and discount limits, and the texts the window composes. No widgets and no
// database here.

#include <QString>

#include <Filter.h>
#include <ProcCall.h>
#include <optional>

namespace qv::catalogue {

// EstraiListinoProdotto product.
ProcCall priceListsCall(const QString &idProdotto);
// DatiListino list: the editable row (none for a new id).
ProcCall priceListRowCall(const QString &idProdListino);
// CloneListino source, new id, operator.
ProcCall clonePriceListCall(const QString &id, const QString &newId, const QString &operatorName);
// ChangeStatoListino list, 1 reactivate / 0 deactivate, operator.
ProcCall priceListStateCall(const QString &id, bool active, const QString &operatorName);
// DeleteListino list, administrator, operator: one row flOk, ErrMess.
ProcCall deletePriceListCall(const QString &id, bool administrator, const QString &operatorName);
// RefreshProdListino list, operator: the open quotes that use the list follow it.
ProcCall refreshPriceListCall(const QString &id, const QString &operatorName);
// EstraiSchedeListinoValori product, list: the sheets, then every item with its value.
ProcCall sheetValuesCall(const QString &idProdotto, const QString &idProdListino);
// DatiListinoSchedeValori list, sheet: the editable values of one sheet.
ProcCall sheetValueRowsCall(const QString &idProdListino, const QString &idSchedaProdotto);
// RefreshProdListSchedaVoci list, sheet, operator.
ProcCall refreshSheetValuesCall(const QString &idProdListino,
                                const QString &idSchedaProdotto,
                                const QString &operatorName);
// EstraiCompPartiListinoQta product, list: paragraphs and sub-paragraphs with quantities.
ProcCall partQuantitiesCall(const QString &idProdotto, const QString &idProdListino);
// DatiListinoParteComp list, sub-paragraph.
ProcCall partRowCall(const QString &idProdListino, const QString &idNodo);
// UpdateListinoParte list, sub-paragraph, description, quantity digits, state, operator.
ProcCall updatePartCall(const QString &idProdListino,
                        const QString &idNodo,
                        const QString &description,
                        qint64 quantity,
                        const QString &state,
                        const QString &operatorName);

// What the filters of the list page hold.
struct PriceListFilter
{
    QString description;
    bool descriptionStartsWith = false; // "inizia con", else "contiene"
    QString code;
    bool usedInQuotes = false;
    bool includeInactive = true;
};
// The rows the list shows: every condition set must hold.
Filter PriceListRowFilter(const PriceListFilter &filter);

// " listini: 1.204 ", or " Nessun listino. " for an empty list.
QString PriceListCountText(int count);

// "Copia Id in clipboard": the developer's queries about one list.
QString PriceListIdQueries(const QString &id);

// The amount and the two discount limits of a list as typed; nothing where a field is
// empty.
struct PriceListAmounts
{
    std::optional<double> amount;
    std::optional<double> maxValue;
    std::optional<double> maxPercent;
};

// What is stored: rounded to the cent; a documentation product has amount 0 and no limits;
// on a zero amount no discount can be granted (value limit 0) and a percent of it means
// nothing (left empty). Call after CheckPriceListAmounts found nothing wrong.
PriceListAmounts StoredPriceListAmounts(const PriceListAmounts &typed, bool documentation);

// Which field a refusal is about, so the window can focus it.
enum class AmountField { None, Amount, MaxValue, MaxPercent };
struct AmountCheck
{
    AmountField field = AmountField::None;
    QString message;
    bool ok() const { return field == AmountField::None; }
};
// The refusals of a list's amounts before anything is written: the amount is required and
// not negative, the value limit lies between 0 and the amount, the percent between 0 and
// 100. A documentation product has none of them to check.
AmountCheck CheckPriceListAmounts(const PriceListAmounts &typed, bool documentation);

// The line of a sub-paragraph in the quantities tree: its position, the list's quantity
// (or the product's when the list sets none) and its description.
QString
PartNodeText(int nuOrderB, qint64 nuQuantita, qint64 nuQuantitaListino, const QString &description);
// The line of a paragraph.
QString ParagraphNodeText(int nuOrderA, const QString &description);

} // namespace qv::catalogue
