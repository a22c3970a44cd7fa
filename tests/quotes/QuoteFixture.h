#pragma once

// A small catalogue and quotes with lines written straight into the tables, for the quote
// lines window's tests and benchmark: every kind of line, price lists with and without
// limits, a list of amount 0.

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include <DataSet.h>
#include <EditableResult.h>
#include <Session.h>

namespace qv::test {

inline QString quoteIdOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

inline void insertRow(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values.values());
}

// Products 1 main (lists 11: 100 with at most 10 %, 12: 30 without limits), 2 accessory
// (single list 21: 1000 with at most 50 of discount), 3 documentation, 4 main (list 41 of
// amount 0) and 5 a service.
inline void insertQuoteCatalogue(Session &s)
{
    insertRow(s,
              QStringLiteral("Fornitori"),
              {{"idFornitore", quoteIdOf(90)},
               {"txDescFornitore", "Fornitore"},
               {"flAttivo", 1},
               {"flDefault", 1}});
    struct Product
    {
        int n;
        const char *code;
        const char *desc;
        int accessory, documentation;
    };
    const Product products[] = {
        {1, "PC-100", "Pompa centrifuga inox", 0, 0},
        {2, "VS-1", "Valvola a sfera inox", 1, 0},
        {3, "DOC-1", "Manuale pompa centrifuga", 0, 1},
        {4, "OMG-1", "Kit di avviamento in omaggio", 0, 0},
        {5, "INST", "Installazione in cantiere", 0, 0},
    };
    for (const Product &p : products)
        insertRow(s,
                  QStringLiteral("Prodotti"),
                  {{"idProdotto", quoteIdOf(p.n)},
                   {"txCodProdotto", QString::fromUtf8(p.code)},
                   {"txDescProdotto", QString::fromUtf8(p.desc)},
                   {"idFornitore", quoteIdOf(90)},
                   {"flProdottoAttivo", 1},
                   {"flAccessorio", p.accessory},
                   {"flDocumentazione", p.documentation}});
    struct List
    {
        int n, product;
        const char *code;
        const char *desc;
        double amount;
        QVariant maxValue, maxPercent;
    };
    const List lists[] = {
        {11, 1, "STD", "Listino standard", 100, QVariant(), 10.0},
        {12, 1, "PROMO", "Listino promozionale", 30, QVariant(), QVariant()},
        {21, 2, "STD", "Listino valvole", 1000, 50.0, QVariant()},
        {41, 4, "OMG", "Omaggio", 0, QVariant(), QVariant()},
    };
    for (const List &l : lists)
        insertRow(s,
                  QStringLiteral("Prod_Listini"),
                  {{"idProdListino", quoteIdOf(l.n)},
                   {"idProdotto", quoteIdOf(l.product)},
                   {"txCodListino", QString::fromUtf8(l.code)},
                   {"txDescListino", QString::fromUtf8(l.desc)},
                   {"vlListino", l.amount},
                   {"vlMaxSconto", l.maxValue},
                   {"nuMaxPercSconto", l.maxPercent}});
}

// A quote made as the quote list makes it: its header row, then its number from the server.
inline void insertQuote(Session &s, int n)
{
    const QString id = quoteIdOf(n);
    ScopedTransaction t(s);
    EditableResult header = EditableResult::fromProcedure(
        s, ProcCall(QStringLiteral("DatiPreventivo"), {ProcArg::id(id)}));
    const int r = header.rows().appendRow();
    header.rows().setValue(r, QStringLiteral("idPreventivo"), id);
    header.rows().setValue(
        r, QStringLiteral("txDescOggetto"), QStringLiteral("Impianto di pompaggio"));
    header.rows().setValue(r, QStringLiteral("flScadenzaFissa"), 0);
    header.rows().setValue(r, QStringLiteral("nuGGScadDalBlocco"), 30);
    header.post();
    s.call(ProcCall(QStringLiteral("SetNewPreventivo"),
                    {ProcArg::id(id), ProcArg::text(QStringLiteral("ADMIN"))}));
    t.commit();
}

inline void blockQuote(Session &s, int n, bool block = true)
{
    s.call(ProcCall(
        QStringLiteral("ChangeBloccoPreventivo"),
        {ProcArg::id(quoteIdOf(n)), ProcArg::flag(block), ProcArg::text(QStringLiteral("ADMIN"))}));
}

// A line of quote `quote` at `position` for `product`; the list, when given, is copied as
// the picker copies it (amount = the list's), without code and description for a product
// with a single list.
inline void insertLine(
    Session &s, int quote, int line, int position, int product, int list = 0, int service = 0)
{
    QVariantMap row{{"idPreventivoDet", quoteIdOf(line)},
                    {"idPreventivo", quoteIdOf(quote)},
                    {"nuOrdinamento", position},
                    {"idProdotto", quoteIdOf(product)},
                    {"nuQuantita", 1.0},
                    {"flAccessorio", product == 2 ? 1 : 0},
                    {"flServizio", service},
                    {"flDocInFondo", 0},
                    {"flProdottoAttivo", 1}};
    if (list) {
        const DataSet l =
            s.query(QStringLiteral("SELECT * FROM Prod_Listini WHERE idProdListino = ?"),
                    {quoteIdOf(list)});
        const int lists =
            s.query(QStringLiteral("SELECT COUNT(*) AS n FROM Prod_Listini WHERE idProdotto = ?"),
                    {quoteIdOf(product)})
                .value(0, 0)
                .toInt();
        row.insert("idProdListino", quoteIdOf(list));
        if (lists > 1) {
            row.insert("txCodListino", l.value(0, "txCodListino"));
            row.insert("txDescListino", l.value(0, "txDescListino"));
        }
        row.insert("vlListino", l.value(0, "vlListino"));
        row.insert("vlMaxSconto", l.value(0, "vlMaxSconto"));
        row.insert("nuMaxPercSconto", l.value(0, "nuMaxPercSconto"));
        row.insert("vlImporto", l.value(0, "vlListino"));
    }
    insertRow(s, QStringLiteral("Preventivo_Dettaglio"), row);
}

} // namespace qv::test
