#pragma once

// The picker's three row sets as the search returns them, and the rules over them that need
// no widget: the orders, the counts, what the selected product shows, the choice of linked
// products and the price list proposed.

#include <DataSet.h>

namespace qv::quotes {

struct PickerCounts
{
    int products = 0; // neither accessory nor documentation
    int accessories = 0;
    int documentations = 0;
};

class PickerRows
{
public:
    // Takes the search's answer (missing sets become empty ones) and sorts it: products by
    // most recent operation or by description, linked products by owner and order, price
    // lists by owner and highest amount first.
    void Load(QList<DataSet> sets, bool recentFirst);

    DataSet products;
    DataSet linked;     // filtered to the selected product
    DataSet priceLists; // filtered to the selected product and the list filter

    PickerCounts Counts() const;

    // The selected product's linked products and price lists (the text, when given, must be
    // part of the list's description).
    void ShowLinkedOf(const QString &idProdotto);
    void ShowPriceListsOf(const QString &idProdotto, const QString &text = QString());
    // Position among the shown lists of the list used last (case ignored), else 0; -1 when
    // none is shown.
    int PriceListToSelect(const QString &lastIdProdListino) const;
    // Position of the product added last (case ignored), else 0; -1 without products.
    int ProductToSelect(const QString &lastIdProdotto) const;

    // Choices among the shown linked products. Leaving a product out puts its quantity back
    // to 1; choosing or leaving out all of them keeps the quantities.
    bool IsChosen(int linkedRow) const;
    void SetChosen(int linkedRow, bool chosen);
    void SetAllChosen(bool chosen);
    int ChosenCount() const;
    double Quantity(int linkedRow) const;
    void SetQuantity(int linkedRow, double quantity);

    // Kind flags of a row.
    static bool IsDocumentation(const DataSet &rows, int row);
    static bool IsAccessory(const DataSet &rows, int row);

    // "Prodotti" / "Prodotti (1.204)" after a search that found some.
    static QString KindCaption(const QString &kind, int count);
    // The add button's caption for the selected product's kind.
    static QString AddCaption(bool documentation, bool accessory);
    // "2/5 prodotti collegati."
    static QString LinkedCountText(int chosen, int total);
};

} // namespace qv::quotes
