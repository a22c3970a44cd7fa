/*
 * Holds the picker's three row sets and the rules over them that need no widget. Load pads the
 * search's answer to three sets, rebuilds the linked products through withClientColumns so the
 * quantity and choice columns exist with usable types, and sorts each set. ShowLinkedOf and
 * ShowPriceListsOf filter the linked and price-list sets to one product. The choice and quantity
 * methods then read and write the linked set's client columns, and the static helpers turn flags
 * and counts into captions.
 */
#include "PickerRows.h"

#include <Routines.h>

namespace qv::quotes {

namespace {

const QString idField = QStringLiteral("idProdotto");
const QString chosenField = QStringLiteral("flImportaInPrev");
const QString quantityField = QStringLiteral("nuQuantita");

// The rows with the client-side columns as numbers the operator's values fit in (a whole
// number column would turn a quantity of 2.5 into 2), added when the search leaves them out.
DataSet withClientColumns(const DataSet &source)
{
    // The source's columns keep their order, so any column that force appends sits after them; the
    // copy loop below relies on that to leave the appended cells NULL.
    QList<FieldDef> fields = source.fields();
    auto force = [&fields](const QString &name, FieldType type) {
        for (FieldDef &f : fields) {
            // Matching ignores case, so a returned "NUQUANTITA" column is retyped in place rather
            // than added a second time.
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
                f.type = type;
                return;
            }
        }
        fields << FieldDef{.name = name, .type = type};
    };
    force(quantityField, FieldType::Float);
    force(chosenField, FieldType::Integer);
    DataSet out(fields);
    out.reserve(source.rowCount());
    const int sourceFields = source.fieldCount();
    const int quantity = out.fieldIndex(quantityField);
    const int chosen = out.fieldIndex(chosenField);
    for (int r = 0; r < source.rowCount(); ++r) {
        QVariantList values;
        values.reserve(fields.size());
        for (int f = 0; f < fields.size(); ++f)
            values << (f < sourceFields ? source.value(r, f) : QVariant());
        // A missing, zero or negative quantity starts at 1: a row with nuQuantita 0 or NULL shows
        // 1.0, while one with 2.5 keeps 2.5.
        if (values.at(quantity).isNull() || values.at(quantity).toDouble() <= 0)
            values[quantity] = 1.0;
        // Any nonzero value counts as chosen and is stored as 1, so 5 becomes 1 and NULL becomes
        // 0; IsChosen and ChosenCount then only see 0 or 1.
        values[chosen] = values.at(chosen).toInt() != 0 ? 1 : 0;
        out.appendRow(values);
    }
    return out;
}

int positionOf(const DataSet &rows, const QString &field, const QString &id)
{
    // An empty id never matches, so the callers fall back to the first row.
    if (id.isEmpty())
        return -1;
    const int f = rows.fieldIndex(field);
    // A set without the field gives -1 without scanning; otherwise the first row whose value
    // equals the id, ignoring case, wins.
    for (int r = 0; f >= 0 && r < rows.rowCount(); ++r)
        if (rows.value(r, f).toString().compare(id, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

Filter ofProduct(const QString &idProdotto)
{
    return Filter::where(idField, Filter::Op::Equal, idProdotto);
}

} // namespace

void PickerRows::Load(QList<DataSet> sets, bool recentFirst)
{
    // Fewer than three sets are padded with empty ones, so the moves and the copy below never
    // index past the list; any sets after the third are ignored.
    while (sets.size() < 3)
        sets << DataSet();
    products = std::move(sets[0]);
    // Only the linked products are rebuilt, because they are the set whose quantities and choices
    // the operator edits.
    linked = withClientColumns(sets[1]);
    priceLists = std::move(sets[2]);
    products.setSort(recentFirst ? QStringLiteral("dtMaxOperation DESC")
                                 : QStringLiteral("txDescProdotto"));
    linked.setSort(QStringLiteral("idProdotto, nuOrdineCollegamento"));
    priceLists.setSort(QStringLiteral("idProdotto, vlListino DESC"));
}

PickerCounts PickerRows::Counts() const
{
    PickerCounts counts;
    for (int r = 0; r < products.rowCount(); ++r) {
        // A row flagged both accessory and documentation is counted in both of those totals and
        // not as a product: flags (1,1) add one to accessories and one to documentations.
        const bool accessory = IsAccessory(products, r);
        const bool documentation = IsDocumentation(products, r);
        counts.accessories += accessory;
        counts.documentations += documentation;
        counts.products += !accessory && !documentation;
    }
    return counts;
}

void PickerRows::ShowLinkedOf(const QString &idProdotto)
{
    linked.setFilter(ofProduct(idProdotto));
}

void PickerRows::ShowPriceListsOf(const QString &idProdotto, const QString &text)
{
    Filter filter = ofProduct(idProdotto);
    // An empty text leaves only the product condition; otherwise a row must match the product and
    // contain the text.
    if (!text.isEmpty())
        filter =
            filter && Filter::where(QStringLiteral("txDescListino"), Filter::Op::Contains, text);
    priceLists.setFilter(filter);
}

int PickerRows::PriceListToSelect(const QString &lastIdProdListino) const
{
    if (priceLists.rowCount() == 0)
        return -1;
    // A last list that is not found (-1) turns into 0, the first row.
    return qMax(0, positionOf(priceLists, QStringLiteral("idProdListino"), lastIdProdListino));
}

int PickerRows::ProductToSelect(const QString &lastIdProdotto) const
{
    if (products.rowCount() == 0)
        return -1;
    return qMax(0, positionOf(products, idField, lastIdProdotto));
}

bool PickerRows::IsChosen(int linkedRow) const
{
    return linked.value(linkedRow, chosenField).toInt() != 0;
}

void PickerRows::SetChosen(int linkedRow, bool chosen)
{
    // Rows out of range are ignored rather than written.
    if (linkedRow < 0 || linkedRow >= linked.rowCount())
        return;
    linked.setValue(linkedRow, chosenField, chosen ? 1 : 0);
    // Leaving a product out puts its quantity back to 1, so a quantity of 3.0 reads 1.0 once the
    // product is unchosen and chosen again.
    if (!chosen)
        linked.setValue(linkedRow, quantityField, 1.0);
}

void PickerRows::SetAllChosen(bool chosen)
{
    // Unlike SetChosen, this loop leaves the quantities as they are.
    for (int r = 0; r < linked.rowCount(); ++r)
        linked.setValue(r, chosenField, chosen ? 1 : 0);
}

int PickerRows::ChosenCount() const
{
    int count = 0;
    for (int r = 0; r < linked.rowCount(); ++r)
        count += IsChosen(r);
    return count;
}

double PickerRows::Quantity(int linkedRow) const
{
    const QVariant value = linked.value(linkedRow, quantityField);
    // A NULL quantity reads as 1.0, the same default that withClientColumns gives.
    return value.isNull() ? 1.0 : value.toDouble();
}

void PickerRows::SetQuantity(int linkedRow, double quantity)
{
    if (linkedRow >= 0 && linkedRow < linked.rowCount())
        linked.setValue(linkedRow, quantityField, quantity);
}

bool PickerRows::IsDocumentation(const DataSet &rows, int row)
{
    return rows.value(row, QStringLiteral("flDocumentazione")).toInt() != 0;
}

bool PickerRows::IsAccessory(const DataSet &rows, int row)
{
    return rows.value(row, QStringLiteral("flAccessorio")).toInt() != 0;
}

QString PickerRows::KindCaption(const QString &kind, int count)
{
    // Zero or a negative count gives the bare caption, so KindCaption("Prodotti", 0) is
    // "Prodotti".
    if (count <= 0)
        return kind;
    return kind + QStringLiteral(" (") + FormatNumber(0, count) + QLatin1Char(')');
}

QString PickerRows::AddCaption(bool documentation, bool accessory)
{
    // Documentation wins over accessory when both flags are set.
    if (documentation)
        return QStringLiteral("Aggiungi al prev. la documentazione");
    if (accessory)
        return QStringLiteral("Aggiungi al prev. l'accessorio");
    return QStringLiteral("Aggiungi al prev. il prodotto principale");
}

QString PickerRows::LinkedCountText(int chosen, int total)
{
    return QString::number(chosen) + QLatin1Char('/') + QString::number(total) +
           QStringLiteral(" prodotti collegati.");
}

} // namespace qv::quotes
