// Procedures of the product catalogue: the list with its filters, the editable product and
// cover rows, the code check, state change, copy, deletion, the copy of a sheet or a
// paragraph into another product, the refresh of open quotes and the supplier list.

#include "Procedures.h"
#include "migrations/Migrations.h"

#include <QHash>

#include <DbError.h>
#include <Routines.h>

namespace qv::server::procedures {

namespace {

// Kind codes accepted as the second argument of CopiaNodoInAltroProdotto; any other value is
// refused before anything is read or written.
constexpr int SheetKind = 10;
constexpr int ParagraphKind = 30;

// Throws a DbError of kind Refused with the given text, so control never comes back to the caller.
// Code after a call can take the check as passed.
[[noreturn]] void refuse(const QString &text)
{
    throw DbError(DbError::Kind::Refused, text);
}

// A null QVariant that carries the QString type, unlike a default QVariant, which has no type. It
// is bound where a text column or parameter must be null: the ErrMess of a successful answer, and
// the idImage of a copied picture row that had none.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// The latest of several nullable date-times. SQLite's max() of several values is null as
// soon as one is, and its dt columns are ISO texts that compare in time order.
QString latestOf(const Dialect &d, const QStringList &values)
{
    // PostgreSQL's GREATEST skips nulls and is null only when every value is. On SQLite each value
    // becomes '' when null, so it sorts below any ISO text; MAX picks the latest, and NULLIF turns
    // an all-null '' back into null. With dtIn set and dtMod null, that gives MAX(dtIn text, '') =
    // dtIn.
    if (!d.isSQLite())
        return QStringLiteral("GREATEST(%1)").arg(values.join(QStringLiteral(", ")));
    QStringList guarded;
    for (const QString &v : values)
        guarded << QStringLiteral("COALESCE(%1, '')").arg(v);
    return QStringLiteral("NULLIF(MAX(%1), '')").arg(guarded.join(QStringLiteral(", ")));
}

// An SQL expression for the moment a number of months before now, with one placeholder that must
// be bound with monthsValue. On SQLite the format yields ISO text shaped like the dt columns, so a
// text comparison with q.dtPreventivo orders by time. On PostgreSQL the interval is subtracted
// from the local timestamp.
QString monthsAgo(const Dialect &d)
{
    return d.isSQLite() ? QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime', ?)")
                        : QStringLiteral(
                              "(localtimestamp(3) - make_interval(months => CAST(? AS integer)))");
}

// The value for monthsAgo's placeholder. For 3 months, SQLite gets the modifier text "-3 months"
// and PostgreSQL the integer 3, which its CAST turns into the interval's month count.
QVariant monthsValue(const Dialect &d, qint64 months)
{
    return d.isSQLite() ? QVariant(QStringLiteral("-%1 months").arg(months)) : QVariant(months);
}

// A quote counts as open while it is neither blocked nor deactivated, as closed once
// blocked.
const QString openQuote = QStringLiteral("q.flBloccato = 0 AND q.dtCanc IS NULL");
// A quote that is not blocked but has dtCanc set matches neither condition, so the list's figures
// count it as neither open nor closed.
const QString closedQuote = QStringLiteral("q.flBloccato = 1");

// Lets the writing procedures refuse an unknown id explicitly, instead of finishing as a silent
// no-op.
bool productExists(const ProcContext &ctx, const QString &id)
{
    return ctx.query(QStringLiteral("SELECT 1 FROM Prodotti WHERE idProdotto = ?"), {id})
               .rowCount() > 0;
}

// ---- The list -------------------------------------------------------------------------

// EstraiProdotti 0: the columns only. EstraiProdotti 1, id: that one product whatever its
// state. EstraiProdotti 1, null, code, words, wordMode, includeInactive, inClosedQuotes,
// inOpenQuotes, months, products, accessories, documentations: the catalogue search.
// Words are sought, also as parts of words and without case, in the product's and in its
// supplier's description; every typed character matches itself.
QList<DataSet> estraiProdotti(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const auto &args = ctx.args;
    QStringList where;
    QVariantList params;
    // With form 0 the same SELECT runs under "1 = 0", so the columns described always match those
    // of a real search.
    const qint64 form = args.at(0).toInteger();
    if (form == 0) {
        where << QStringLiteral("1 = 0");
    } else if (form != 1) {
        refuse(QStringLiteral("EstraiProdotti: forma %1 sconosciuta").arg(form));
    } else if (args.size() == 2) {
        where << QStringLiteral("p.idProdotto = ?");
        // The single-product form adds no active, kind or usage condition.
        params << args.at(1).toText();
    } else if (args.size() != 12 || !args.at(1).isNull()) {
        refuse(QStringLiteral("EstraiProdotti: la ricerca vuole 12 argomenti"));
    } else {
        // A null or empty code adds no condition; otherwise the code matches any product code that
        // contains it, case aside.
        if (!args.at(2).isNull() && !args.at(2).toText().isEmpty()) {
            where << d.ciLike(QStringLiteral("p.txCodProdotto"));
            params << Dialect::containsPattern(args.at(2).toText());
        }
        if (!args.at(3).isNull()) {
            // Splitting on single blanks and dropping empty pieces turns "  a  b " into the words
            // a and b. A text of blanks only yields no word and so no condition.
            const QStringList words = args.at(3).toText().split(u' ', Qt::SkipEmptyParts);
            // A null mode counts as 0: every word must match (AND). Mode 1 lets any word match
            // (OR).
            const qint64 mode = args.at(4).isNull() ? 0 : args.at(4).toInteger();
            if (mode != 0 && mode != 1)
                refuse(QStringLiteral("EstraiProdotti: modo di ricerca %1 non valido").arg(mode));
            QStringList matches;
            for (const QString &word : words) {
                // Each word adds two placeholders, product description first, then supplier
                // description. The two patterns are appended in that same order, keeping
                // parameters aligned with the text.
                matches << QStringLiteral("(%1 OR %2)")
                               .arg(d.ciLike(QStringLiteral("p.txDescProdotto")),
                                    d.ciLike(QStringLiteral("f.txDescFornitore")));
                params << Dialect::containsPattern(word) << Dialect::containsPattern(word);
            }
            if (!matches.isEmpty())
                where << u'(' +
                             matches.join(mode == 0 ? QStringLiteral(" AND ")
                                                    : QStringLiteral(" OR ")) +
                             u')';
        }
        // Inactive products are excluded unless the includeInactive flag is set.
        if (!args.at(5).toFlag())
            where << QStringLiteral("p.flProdottoAttivo = 1");
        // Keeps only products that appear on at least one line of a blocked quote.
        if (args.at(6).toFlag())
            where << QStringLiteral("EXISTS (SELECT 1 FROM Preventivo_Dettaglio d JOIN "
                                    "Preventivi q ON q.idPreventivo = d.idPreventivo WHERE "
                                    "d.idProdotto = p.idProdotto AND %1)")
                         .arg(closedQuote);
        // The months count limits the open quotes to those dated within that many months; 0 means
        // any date, and a negative count is refused.
        if (args.at(7).toFlag()) {
            const qint64 months = args.at(8).toInteger();
            if (months < 0)
                refuse(QStringLiteral("EstraiProdotti: numero di mesi non valido"));
            QString open = QStringLiteral("EXISTS (SELECT 1 FROM Preventivo_Dettaglio d JOIN "
                                          "Preventivi q ON q.idPreventivo = d.idPreventivo "
                                          "WHERE d.idProdotto = p.idProdotto AND %1")
                               .arg(openQuote);
            if (months > 0) {
                // The months value is appended after the code and word patterns, matching where
                // its placeholder falls in the filter text.
                open += QStringLiteral(" AND q.dtPreventivo >= %1").arg(monthsAgo(d));
                params << monthsValue(d, months);
            }
            where << open + u')';
        }
        // Each checked kind widens the set. A product with both flags is found through either of
        // the last two. With no kind checked, "1 = 0" leaves the list empty.
        QStringList kinds;
        if (args.at(9).toFlag())
            kinds << QStringLiteral("(p.flAccessorio = 0 AND p.flDocumentazione = 0)");
        if (args.at(10).toFlag())
            kinds << QStringLiteral("p.flAccessorio = 1");
        if (args.at(11).toFlag())
            kinds << QStringLiteral("p.flDocumentazione = 1");
        where << (kinds.isEmpty() ? QStringLiteral("1 = 0")
                                  : u'(' + kinds.join(QStringLiteral(" OR ")) + u')');
    }
    // The same filter text, with the same placeholders, is used both in the kept-id subquery and
    // in the final WHERE.
    const QString filter = where.join(QStringLiteral(" AND "));
    // The figures are grouped once per search. SQLite groups them for the products the
    // filter keeps only: grouping every line of the database cost it seconds even when a
    // word left a few rows. PostgreSQL groups them all: it guesses that a word keeps a
    // handful of products and would then pair every row with every group.
    const bool keptOnly = d.isSQLite();
    // Joins the suppliers just as the main query does, because the word condition reads
    // f.txDescFornitore. A product without a supplier can then match through its own description
    // only.
    const QString kept = QStringLiteral("SELECT p.idProdotto FROM Prodotti p LEFT JOIN "
                                        "Fornitori f ON f.idFornitore = p.idFornitore WHERE %1")
                             .arg(filter);
    // Yields a WHERE that limits a figure's rows to the kept ids on SQLite, and an empty text on
    // PostgreSQL.
    auto restricted = [&](const QString &column) {
        return keptOnly ? QStringLiteral(" WHERE %1 IN (%2)").arg(column, kept) : QString();
    };
    // A quote counts once however many of its lines hold the product: the distinct
    // product-quote pairs come from an index, and each quote is then read once per product.
    const QString usage =
        QStringLiteral(
            "(SELECT x.idProdotto, "
            "MAX(CASE WHEN %1 THEN q.dtPreventivo END) AS dtUltPreventivoAperto, "
            "SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS nuPreventiviAperti, "
            "SUM(CASE WHEN %2 THEN 1 ELSE 0 END) AS nuPreventiviChiusi "
            "FROM (SELECT DISTINCT d.idProdotto, d.idPreventivo FROM Preventivo_Dettaglio d%3) "
            "x JOIN Preventivi q ON q.idPreventivo = x.idPreventivo GROUP BY x.idProdotto)")
            .arg(openQuote, closedQuote, restricted(QStringLiteral("d.idProdotto")));
    // Per product, the latest insertion, change or deactivation among its price-list rows, so a
    // deactivated list also counts as an operation.
    const QString listsLatest =
        QStringLiteral("(SELECT idProdotto, MAX(%1) AS dtMaxOperazListini FROM Prod_Listini%2 "
                       "GROUP BY idProdotto)")
            .arg(
                latestOf(
                    d, {QStringLiteral("dtIn"), QStringLiteral("dtMod"), QStringLiteral("dtCanc")}),
                restricted(QStringLiteral("idProdotto")));
    // flMancaCopertina is 1 when no Images row under the product's id holds a picture. Products
    // missing from usage get counts of 0. dtMaxOperation is the latest of the product's own dates,
    // its latest open quote and its latest price-list operation. Ties in description are ordered
    // by id. The placeholders appear three times in text order on SQLite: usage, list figures,
    // then the final filter. A code plus one word, for example, gives three parameters, bound as
    // nine.
    const QString sql =
        QStringLiteral(
            "SELECT p.idProdotto, p.txCodProdotto, p.txDescProdotto, p.flProdottoAttivo, "
            "p.flAccessorio, p.flDocumentazione, "
            "CASE WHEN EXISTS (SELECT 1 FROM Images i WHERE i.idImage = p.idProdotto "
            "AND i.imgImage IS NOT NULL) THEN 0 ELSE 1 END AS flMancaCopertina, "
            "CASE WHEN EXISTS (SELECT 1 FROM Prod_Collegati k WHERE k.idProdotto = "
            "p.idProdotto) THEN 1 ELSE 0 END AS flProdottiLinked, "
            "u.dtUltPreventivoAperto, COALESCE(u.nuPreventiviAperti, 0) AS nuPreventiviAperti, "
            "COALESCE(u.nuPreventiviChiusi, 0) AS nuPreventiviChiusi, "
            "p.dtMod, p.txUtenteMod, p.dtIn, p.txUtenteIn, l.dtMaxOperazListini, "
            "%1 AS dtMaxOperation, p.idFornitore, f.txDescFornitore "
            "FROM Prodotti p LEFT JOIN Fornitori f ON f.idFornitore = p.idFornitore "
            "LEFT JOIN %2 u ON u.idProdotto = p.idProdotto "
            "LEFT JOIN %3 l ON l.idProdotto = p.idProdotto WHERE %4 "
            "ORDER BY p.txDescProdotto, p.idProdotto")
            .arg(latestOf(d,
                          {QStringLiteral("p.dtIn"),
                           QStringLiteral("p.dtMod"),
                           QStringLiteral("u.dtUltPreventivoAperto"),
                           QStringLiteral("l.dtMaxOperazListini")}),
                 usage,
                 listsLatest,
                 filter);
    // Where the figures are restricted, the filter is read for them too, before the rows.
    return {ctx.query(sql, keptOnly ? params + params + params : params)};
}

// ---- Editable rows --------------------------------------------------------------------

QList<DataSet> datiProdotto(ProcContext &ctx)
{
    // Returns the product's own columns only, not the supplier's name; an unknown id gives an
    // empty set.
    return {ctx.query(
        QStringLiteral("SELECT idProdotto, idImage, txCodProdotto, idFornitore, txDescProdotto, "
                       "txTagProdotto, flProdottoAttivo, flAccessorio, flDocumentazione, "
                       "txUtenteIn, dtIn, txUtenteMod, dtMod FROM Prodotti WHERE idProdotto = ?"),
        {ctx.args.at(0).toText()})};
}

// The full picture kept under the given idImage. CloneProdotto stores a product's cover under the
// product's own id.
QList<DataSet> datiImagesProdotto(ProcContext &ctx)
{
    return {ctx.query(QStringLiteral("SELECT idImage, imgImage FROM Images WHERE idImage = ?"),
                      {ctx.args.at(0).toText()})};
}

// Same as the full picture, from the reduced picture's table.
QList<DataSet> datiImagesProdottoPreview(ProcContext &ctx)
{
    return {ctx.query(
        QStringLiteral("SELECT idImage, imgPreview FROM Images_Preview WHERE idImage = ?"),
        {ctx.args.at(0).toText()})};
}

// A duplicate code is only a question to the operator. Codes compare without surrounding
// blanks and without case, since "ab12 " and "AB12" name the same article to a person.
QList<DataSet> checkCodProdotto(ProcContext &ctx)
{
    // The first argument is the typed code, the second the id of the product being edited. That
    // product is excluded, so its own code is never a duplicate.
    const Dialect d = dialect(ctx);
    const QString code = ctx.args.at(0).toText().trimmed();
    // The scalar subquery inside the derived table always gives exactly one row: other is null,
    // and OkCodice 1, when no other product matches. When several match, the first by description
    // is named. The stored code is trimmed in SQL and the typed one in C++, so " ab12" matches a
    // stored "AB12 ".
    return {ctx.query(
        QStringLiteral("SELECT CASE WHEN t.other IS NULL THEN 1 ELSE 0 END AS OkCodice, "
                       "t.other AS txDescProdotto FROM (SELECT (SELECT txDescProdotto FROM "
                       "Prodotti WHERE %1 AND idProdotto <> ? ORDER BY txDescProdotto, "
                       "idProdotto LIMIT 1) AS other) t")
            .arg(d.ciEquals(QStringLiteral("TRIM(txCodProdotto)"))),
        {code, ctx.args.at(1).toText()})};
}

QList<DataSet> changeStatoProdotto(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    // Arguments are id, active flag and operator. Any true flag is stored as 1, and the change is
    // stamped with the operator and the current time.
    const int changed = ctx.execute(
        QStringLiteral("UPDATE Prodotti SET flProdottoAttivo = ?, txUtenteMod = ?, "
                       "dtMod = %1 WHERE idProdotto = ?")
            .arg(d.now()),
        {ctx.args.at(1).toFlag() ? 1 : 0, ctx.args.at(2).toText(), ctx.args.at(0).toText()});
    // No row matched the id, so the change is refused instead of reported as done.
    if (changed == 0)
        refuse(QStringLiteral("ChangeStatoProdotto: prodotto %1 non trovato")
                   .arg(ctx.args.at(0).toText()));
    return {};
}

// ---- Copies ---------------------------------------------------------------------------

using IdMap = QHash<QString, QString>;

// Copies rows server-side, one INSERT … SELECT per row, so that pictures and every column
// the schema may gain later travel without passing through here. Keys and references are
// given new values; the copy is a new row of the operator, without a change yet.
class RowCopier
{
public:
    // Keeps a reference to the context, so a copier must not outlive it. The operator is stamped
    // as txUtenteIn on every audited copy.
    RowCopier(ProcContext &ctx, QString operatorName)
        : m_ctx(ctx)
        , m_dialect(dialect(ctx))
        , m_operator(std::move(operatorName))
    {}

    // Copies the row of table whose columns `where` hold the values `key`, replacing the
    // columns of `values`.
    void copy(const QString &table,
              const QStringList &where,
              const QVariantList &key,
              const QHash<QString, QVariant> &values)
    {
        // The columns come from the schema description, not from the database. A table counts as
        // audited when that description has a dtIn column.
        const TableSchema *schema = tableSchema(table);
        QStringList columns;
        QStringList selected;
        QVariantList params;
        // The order of tests gives the caller's values priority over the audit stamps. An audited
        // table's copy gets the operator and now as insertion, and a null modification; any other
        // column is selected as itself.
        const bool audited = schema->column(QStringLiteral("dtIn")) != nullptr;
        for (const ColumnSchema &c : schema->columns) {
            columns << c.name;
            const auto replaced = values.constFind(c.name);
            if (replaced != values.constEnd()) {
                selected << QStringLiteral("?");
                params << *replaced;
            } else if (audited && c.name == QLatin1String("txUtenteIn")) {
                selected << QStringLiteral("?");
                params << m_operator;
            } else if (audited && c.name == QLatin1String("dtIn")) {
                selected << m_dialect.now();
            } else if (audited && (c.name == QLatin1String("txUtenteMod") ||
                                   c.name == QLatin1String("dtMod"))) {
                selected << QStringLiteral("NULL");
            } else {
                selected << c.name;
            }
        }
        QStringList conditions;
        for (const QString &w : where)
            conditions << w + QStringLiteral(" = ?");
        // The key values follow the replaced values, because the WHERE placeholders come after
        // those of the SELECT list in the statement text.
        params += key;
        // When no row matches the key, the INSERT adds nothing and raises no error. Copying a
        // Prodotti row with new idProdotto and idImage, for example, binds those two values, the
        // operator, then the old id.
        m_ctx.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4")
                          .arg(table,
                               columns.join(QStringLiteral(", ")),
                               selected.join(QStringLiteral(", ")),
                               conditions.join(QStringLiteral(" AND "))),
                      params);
    }

    // A picture row (full or reduced) under a new id, when the old one has it.
    void
    copyPicture(const QString &table, const QString &column, const QString &from, const QString &to)
    {
        // Copies only the id and the picture column. A missing source row inserts nothing.
        m_ctx.execute(QStringLiteral("INSERT INTO %1 (idImage, %2) SELECT ?, %2 FROM %1 WHERE "
                                     "idImage = ?")
                          .arg(table, column),
                      {to, from});
    }

    // The full and the reduced picture travel together under the same new id.
    void copyPictures(const QString &from, const QString &to)
    {
        copyPicture(QStringLiteral("Images"), QStringLiteral("imgImage"), from, to);
        copyPicture(QStringLiteral("Images_Preview"), QStringLiteral("imgPreview"), from, to);
    }

    // Sheet with its items; returns the new sheet id.
    QString
    copySheet(const QString &sheet, const QString &product, const QVariant &order, IdMap *items)
    {
        // An invalid order, as CloneProdotto passes with {}, keeps the source's
        // nuOrdineNelProdotto; a valid one overrides it.
        const QString newSheet = NewGuidText();
        QHash<QString, QVariant> values{{QStringLiteral("idSchedaProdotto"), newSheet},
                                        {QStringLiteral("idProdotto"), product}};
        if (order.isValid())
            values.insert(QStringLiteral("nuOrdineNelProdotto"), order);
        copy(QStringLiteral("Prod_Schede"), {QStringLiteral("idSchedaProdotto")}, {sheet}, values);
        const DataSet rows = m_ctx.query(
            QStringLiteral("SELECT idVoceScheda FROM Prod_Schede_Voci WHERE idSchedaProdotto = ?"),
            {sheet});
        // Each item gets a new id and the new sheet as parent. When a map is given, old item ids
        // map to new ones, so price-list values can be redirected later.
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString item = rows.value(r, 0).toString();
            const QString newItem = NewGuidText();
            copy(QStringLiteral("Prod_Schede_Voci"),
                 {QStringLiteral("idVoceScheda")},
                 {item},
                 {{QStringLiteral("idVoceScheda"), newItem},
                  {QStringLiteral("idSchedaProdotto"), newSheet}});
            if (items)
                items->insert(item, newItem);
        }
        return newSheet;
    }

    // Paragraph with its sub-paragraphs and everything in them, pictures included.
    QString copyParagraph(const QString &paragraph,
                          const QString &product,
                          const QVariant &order,
                          IdMap *parts)
    {
        // Same pattern as copySheet, one level deeper: paragraph, then parts, then each part's
        // children.
        const QString newParagraph = NewGuidText();
        QHash<QString, QVariant> values{{QStringLiteral("idCompProdotto"), newParagraph},
                                        {QStringLiteral("idProdotto"), product}};
        if (order.isValid())
            values.insert(QStringLiteral("nuOrdineNelProdotto"), order);
        copy(QStringLiteral("Prod_Componenti"),
             {QStringLiteral("idCompProdotto")},
             {paragraph},
             values);
        const DataSet rows = m_ctx.query(
            QStringLiteral("SELECT idParteComp FROM Prod_Comp_Parti WHERE idCompProdotto = ?"),
            {paragraph});
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString part = rows.value(r, 0).toString();
            const QString newPart = NewGuidText();
            copy(QStringLiteral("Prod_Comp_Parti"),
                 {QStringLiteral("idParteComp")},
                 {part},
                 {{QStringLiteral("idParteComp"), newPart},
                  {QStringLiteral("idCompProdotto"), newParagraph}});
            if (parts)
                parts->insert(part, newPart);
            // Children are copied after their new part row exists, with that part as their parent.
            copyPartChildren(part, newPart);
        }
        return newParagraph;
    }

private:
    void copyPartChildren(const QString &part, const QString &newPart)
    {
        // Parent column shared by every kind of child a part has.
        const QString parent = QStringLiteral("idParteComp");
        // Text and link children share the same shape, an own key plus the parent, so one loop
        // copies both.
        for (const auto &[table, key] : {std::pair{"Prod_Comp_Parte_Txt", "idTxtParte"},
                                         std::pair{"Prod_Comp_Parte_Url", "idUrlParte"}}) {
            const QString t = QString::fromLatin1(table);
            const QString k = QString::fromLatin1(key);
            const DataSet rows = m_ctx.query(
                QStringLiteral("SELECT %1 FROM %2 WHERE idParteComp = ?").arg(k, t), {part});
            for (int r = 0; r < rows.rowCount(); ++r)
                copy(t, {k}, {rows.value(r, 0)}, {{k, NewGuidText()}, {parent, newPart}});
        }
        // A picture of the description is stored under its node's id.
        const DataSet images =
            m_ctx.query(QStringLiteral("SELECT idImgParte, idImage FROM Prod_Comp_Parte_Img WHERE "
                                       "idParteComp = ?"),
                        {part});
        for (int r = 0; r < images.rowCount(); ++r) {
            // The new row id also serves as the key of its copied picture. A row without a picture
            // keeps a typed null and copies no picture.
            const QString newImage = NewGuidText();
            const QVariant oldPicture = images.value(r, 1);
            copy(QStringLiteral("Prod_Comp_Parte_Img"),
                 {QStringLiteral("idImgParte")},
                 {images.value(r, 0)},
                 {{QStringLiteral("idImgParte"), newImage},
                  {parent, newPart},
                  {QStringLiteral("idImage"),
                   oldPicture.isNull() ? nullText() : QVariant(newImage)}});
            if (!oldPicture.isNull())
                copyPictures(oldPicture.toString(), newImage);
        }
        const DataSet tables = m_ctx.query(
            QStringLiteral("SELECT idTabParte FROM Prod_Comp_Parte_Tab WHERE idParteComp = ?"),
            {part});
        // Tables are two levels deep: each table gets a new id, and its items are moved under that
        // new id.
        for (int r = 0; r < tables.rowCount(); ++r) {
            const QString table = tables.value(r, 0).toString();
            const QString newTable = NewGuidText();
            copy(QStringLiteral("Prod_Comp_Parte_Tab"),
                 {QStringLiteral("idTabParte")},
                 {table},
                 {{QStringLiteral("idTabParte"), newTable}, {parent, newPart}});
            const DataSet items = m_ctx.query(
                QStringLiteral(
                    "SELECT idTabVoce FROM Prod_Comp_Parte_Tab_Voci WHERE idTabParte = ?"),
                {table});
            for (int i = 0; i < items.rowCount(); ++i)
                copy(QStringLiteral("Prod_Comp_Parte_Tab_Voci"),
                     {QStringLiteral("idTabVoce")},
                     {items.value(i, 0)},
                     {{QStringLiteral("idTabVoce"), NewGuidText()},
                      {QStringLiteral("idTabParte"), newTable}});
        }
    }

    // The lookup ignores case, and the table must appear in baseSchema for copy to know its
    // columns.
    static const TableSchema *tableSchema(const QString &name)
    {
        for (const TableSchema &t : baseSchema())
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        Q_ASSERT_X(false, "RowCopier", "unknown table");
        return nullptr;
    }

    // Context whose query and execute calls every copy goes through.
    ProcContext &m_ctx;
    // Dialect of the context's connection, used for its now() expression.
    Dialect m_dialect;
    // Operator name stamped as txUtenteIn on each audited copy.
    QString m_operator;
};

// CloneProdotto source, newId, withPriceLists, operator: the whole product under new ids
// (the caller's transaction, or the one the session opens, makes it all or nothing). The
// code and description stay as they are: the copy is selected for the operator to change.
QList<DataSet> cloneProdotto(ProcContext &ctx)
{
    // Arguments in order are source id, new id, the withPriceLists flag and the operator.
    const QString source = ctx.args.at(0).toText();
    const QString target = ctx.args.at(1).toText();
    const bool withLists = ctx.args.at(2).toFlag();
    // The source must exist and the new id must be free, both checked before any row is written.
    if (!productExists(ctx, source))
        refuse(QStringLiteral("CloneProdotto: prodotto %1 non trovato").arg(source));
    if (productExists(ctx, target))
        refuse(QStringLiteral("CloneProdotto: il codice interno %1 è già in uso").arg(target));
    RowCopier copier(ctx, ctx.args.at(3).toText());
    // The clone's idImage is set to its own id, and its cover is copied from the rows kept under
    // the source's id.
    copier.copy(QStringLiteral("Prodotti"),
                {QStringLiteral("idProdotto")},
                {source},
                {{QStringLiteral("idProdotto"), target}, {QStringLiteral("idImage"), target}});
    copier.copyPictures(source, target);

    // One map holds both sheet ids and item ids, old to new. copySheet fills in the items, and the
    // sheet itself is added after it returns; price-list values then remap both references through
    // this map.
    IdMap items;
    const DataSet sheets = ctx.query(
        QStringLiteral("SELECT idSchedaProdotto FROM Prod_Schede WHERE idProdotto = ?"), {source});
    for (int r = 0; r < sheets.rowCount(); ++r) {
        const QString sheet = sheets.value(r, 0).toString();
        items.insert(sheet, copier.copySheet(sheet, target, {}, &items));
    }
    // Maps old part ids to new ones, so price-list quantities can point at the clone's parts.
    IdMap parts;
    const DataSet paragraphs =
        ctx.query(QStringLiteral("SELECT idCompProdotto FROM Prod_Componenti WHERE idProdotto = ?"),
                  {source});
    for (int r = 0; r < paragraphs.rowCount(); ++r)
        copier.copyParagraph(paragraphs.value(r, 0).toString(), target, {}, &parts);

    // Price lists are copied only on request. Each list's sheet values and part quantities are
    // redirected to the new list and to the clone's sheets, items and parts.
    if (withLists) {
        const DataSet lists =
            ctx.query(QStringLiteral("SELECT idProdListino FROM Prod_Listini WHERE idProdotto = ?"),
                      {source});
        for (int r = 0; r < lists.rowCount(); ++r) {
            const QString list = lists.value(r, 0).toString();
            const QString newList = NewGuidText();
            copier.copy(QStringLiteral("Prod_Listini"),
                        {QStringLiteral("idProdListino")},
                        {list},
                        {{QStringLiteral("idProdListino"), newList},
                         {QStringLiteral("idProdotto"), target}});
            const DataSet values = ctx.query(
                QStringLiteral("SELECT idListSchedaValore, idSchedaProdotto, idVoceScheda FROM "
                               "Prod_List_Scheda_Valori WHERE idProdListino = ?"),
                {list});
            for (int v = 0; v < values.rowCount(); ++v)
                copier.copy(
                    QStringLiteral("Prod_List_Scheda_Valori"),
                    {QStringLiteral("idListSchedaValore")},
                    {values.value(v, 0)},
                    {{QStringLiteral("idListSchedaValore"), NewGuidText()},
                     {QStringLiteral("idProdListino"), newList},
                     {QStringLiteral("idSchedaProdotto"),
                      items.value(values.value(v, 1).toString())},
                     {QStringLiteral("idVoceScheda"), items.value(values.value(v, 2).toString())}});
            const DataSet quantities =
                ctx.query(QStringLiteral("SELECT idParteComp FROM Prod_List_Parte_Quantita WHERE "
                                         "idProdListino = ?"),
                          {list});
            // Quantity rows have no key of their own and are found by the pair of list and part.
            for (int q = 0; q < quantities.rowCount(); ++q)
                copier.copy(QStringLiteral("Prod_List_Parte_Quantita"),
                            {QStringLiteral("idProdListino"), QStringLiteral("idParteComp")},
                            {list, quantities.value(q, 0)},
                            {{QStringLiteral("idProdListino"), newList},
                             {QStringLiteral("idParteComp"),
                              parts.value(quantities.value(q, 0).toString())}});
        }
    }
    // The products this one offers with itself (never itself: the database refuses that).
    const DataSet links =
        ctx.query(QStringLiteral("SELECT idProdCollegato FROM Prod_Collegati WHERE idProdotto = ?"),
                  {source});
    // Only the links where the source is the offering product are copied. Only idProdotto changes,
    // and the rest of each row, the linked product included, is copied as it stands.
    for (int r = 0; r < links.rowCount(); ++r) {
        const QString linked = links.value(r, 0).toString();
        const QHash<QString, QVariant> values{{QStringLiteral("idProdotto"), target}};
        copier.copy(QStringLiteral("Prod_Collegati"),
                    {QStringLiteral("idProdotto"), QStringLiteral("idProdCollegato")},
                    {source, linked},
                    values);
    }
    return {};
}

// CopiaNodoInAltroProdotto node, kind (10 sheet, 30 paragraph), target, operator: the node
// with its subtree becomes the last sheet or paragraph of the target, which may be its own
// product.
QList<DataSet> copiaNodoInAltroProdotto(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString node = ctx.args.at(0).toText();
    const qint64 kind = ctx.args.at(1).toInteger();
    const QString target = ctx.args.at(2).toText();
    const QString oper = ctx.args.at(3).toText();
    // Only the two accepted kind codes pass. The node must then exist in the table of its kind,
    // and the target product must exist too.
    if (kind != SheetKind && kind != ParagraphKind)
        refuse(QStringLiteral("CopiaNodoInAltroProdotto: si copiano solo schede e paragrafi"));
    if (!productExists(ctx, target))
        refuse(QStringLiteral("CopiaNodoInAltroProdotto: prodotto %1 non trovato").arg(target));
    const QString table =
        kind == SheetKind ? QStringLiteral("Prod_Schede") : QStringLiteral("Prod_Componenti");
    const QString key =
        kind == SheetKind ? QStringLiteral("idSchedaProdotto") : QStringLiteral("idCompProdotto");
    if (ctx.query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, key), {node})
            .rowCount() == 0)
        refuse(QStringLiteral("CopiaNodoInAltroProdotto: nodo %1 non trovato").arg(node));
    // Sheets and paragraphs share one order within a product, so the new node follows the highest
    // of both. For example, sheets up to 3 and paragraphs up to 5 give 6. A product with neither
    // yields a null maximum, read as 0, giving 1.
    const DataSet last = ctx.query(
        QStringLiteral("SELECT MAX(n) FROM (SELECT MAX(nuOrdineNelProdotto) AS n FROM "
                       "Prod_Schede WHERE idProdotto = ? UNION ALL SELECT "
                       "MAX(nuOrdineNelProdotto) FROM Prod_Componenti WHERE idProdotto = ?) t"),
        {target, target});
    const qint64 order = (last.rowCount() > 0 ? last.value(0, 0).toLongLong() : 0) + 1;
    // No id maps are needed here, since nothing else refers to the copied node.
    RowCopier copier(ctx, oper);
    if (kind == SheetKind)
        copier.copySheet(node, target, order, nullptr);
    else
        copier.copyParagraph(node, target, order, nullptr);
    // The target product is stamped as changed by the operator, because its description changed.
    ctx.execute(QStringLiteral("UPDATE Prodotti SET txUtenteMod = ?, dtMod = %1 WHERE "
                               "idProdotto = ?")
                    .arg(d.now()),
                {oper, target});
    return {};
}

// ---- Deletion -------------------------------------------------------------------------

DataSet answer(ProcContext &ctx, bool ok, const QString &message)
{
    // A single-row answer whose casts give both columns a type even when the message is null.
    return ctx.query(
        QStringLiteral("SELECT CAST(? AS integer) AS flOk, CAST(? AS varchar(2000)) AS ErrMess"),
        {ok ? 1 : 0, ok ? nullText() : QVariant(message)});
}

// DeleteProdotto id, administrator, operator. A product that any quote uses stays, for
// administrators too: its lines and the documents made from them would lose their
// article. Otherwise everything that belongs to the product goes, in one transaction.
QList<DataSet> deleteProdotto(ProcContext &ctx)
{
    // Only the id argument is read here.
    const QString id = ctx.args.at(0).toText();
    // A missing product is answered, not refused, so the client receives a message it can show.
    if (!productExists(ctx, id))
        return {answer(ctx, false, QStringLiteral("Il prodotto non esiste più."))};
    const DataSet used =
        ctx.query(QStringLiteral("SELECT COUNT(DISTINCT q.idPreventivo) FROM "
                                 "Preventivo_Dettaglio d JOIN Preventivi q ON q.idPreventivo = "
                                 "d.idPreventivo WHERE d.idProdotto = ?"),
                  {id});
    // Quotes are counted once however many lines use the product. 1 reads "1 preventivo", and 3
    // reads "3 preventivi".
    const qint64 quotes = used.value(0, 0).toLongLong();
    if (quotes > 0)
        return {answer(ctx,
                       false,
                       QStringLiteral("Il prodotto non può essere eliminato perché è utilizzato "
                                      "in %1 %2.")
                               .arg(quotes)
                               .arg(quotes == 1 ? QStringLiteral("preventivo")
                                                : QStringLiteral("preventivi")) +
                           NewLines(2) + QStringLiteral("È possibile disattivarlo."))};

    // Subqueries kept as text and nested into the statements below; each carries one placeholder
    // for the id.
    const QString lists =
        QStringLiteral("SELECT idProdListino FROM Prod_Listini WHERE idProdotto = ?");
    const QString paragraphs =
        QStringLiteral("SELECT idCompProdotto FROM Prod_Componenti WHERE idProdotto = ?");
    const QString parts = QStringLiteral("SELECT idParteComp FROM Prod_Comp_Parti WHERE "
                                         "idCompProdotto IN (%1)")
                              .arg(paragraphs);
    const QString pictures = QStringLiteral("SELECT idImage FROM Prod_Comp_Parte_Img WHERE "
                                            "idImage IS NOT NULL AND idParteComp IN (%1)")
                                 .arg(parts);
    // The part pictures are removed first, while the rows that name them still exist. Children go
    // before their parents. Links from any product to these lists lose their list before the links
    // in either direction and the lists themselves are deleted. The cover pictures, under the
    // product's id or its idImage, go just before the product row.
    const QStringList statements = {
        QStringLiteral("DELETE FROM Images WHERE idImage IN (%1)").arg(pictures),
        QStringLiteral("DELETE FROM Images_Preview WHERE idImage IN (%1)").arg(pictures),
        QStringLiteral("DELETE FROM Prod_List_Parte_Quantita WHERE idProdListino IN (%1)")
            .arg(lists),
        QStringLiteral("DELETE FROM Prod_List_Scheda_Valori WHERE idProdListino IN (%1)")
            .arg(lists),
        QStringLiteral("UPDATE Prod_Collegati SET idProdListino = NULL WHERE idProdListino IN (%1)")
            .arg(lists),
        QStringLiteral("DELETE FROM Prod_Collegati WHERE idProdotto = ? OR idProdCollegato = ?"),
        QStringLiteral("DELETE FROM Prod_Listini WHERE idProdotto = ?"),
        QStringLiteral("DELETE FROM Prod_Comp_Parte_Tab_Voci WHERE idTabParte IN (SELECT "
                       "idTabParte FROM Prod_Comp_Parte_Tab WHERE idParteComp IN (%1))")
            .arg(parts),
        QStringLiteral("DELETE FROM Prod_Comp_Parte_Tab WHERE idParteComp IN (%1)").arg(parts),
        QStringLiteral("DELETE FROM Prod_Comp_Parte_Url WHERE idParteComp IN (%1)").arg(parts),
        QStringLiteral("DELETE FROM Prod_Comp_Parte_Img WHERE idParteComp IN (%1)").arg(parts),
        QStringLiteral("DELETE FROM Prod_Comp_Parte_Txt WHERE idParteComp IN (%1)").arg(parts),
        QStringLiteral("DELETE FROM Prod_Comp_Parti WHERE idCompProdotto IN (%1)").arg(paragraphs),
        QStringLiteral("DELETE FROM Prod_Componenti WHERE idProdotto = ?"),
        QStringLiteral("DELETE FROM Prod_Schede_Voci WHERE idSchedaProdotto IN (SELECT "
                       "idSchedaProdotto FROM Prod_Schede WHERE idProdotto = ?)"),
        QStringLiteral("DELETE FROM Prod_Schede WHERE idProdotto = ?"),
        QStringLiteral("DELETE FROM Images WHERE idImage IN (SELECT idProdotto FROM Prodotti "
                       "WHERE idProdotto = ? UNION SELECT idImage FROM Prodotti WHERE "
                       "idProdotto = ?)"),
        QStringLiteral("DELETE FROM Images_Preview WHERE idImage IN (SELECT idProdotto FROM "
                       "Prodotti WHERE idProdotto = ? UNION SELECT idImage FROM Prodotti WHERE "
                       "idProdotto = ?)"),
        QStringLiteral("DELETE FROM Prodotti WHERE idProdotto = ?"),
    };
    // Each placeholder in these statements stands for the product id, so the id is bound as many
    // times as the statement holds '?'. The cover-picture deletions have two, for example, and get
    // id, id.
    for (const QString &sql : statements) {
        QVariantList params;
        for (qsizetype i = sql.count(u'?'); i > 0; --i)
            params << id;
        ctx.execute(sql, params);
    }
    return {answer(ctx, true, QString())};
}

// ---- Open quotes ----------------------------------------------------------------------

// After a product is saved, the lines of open quotes take its kind again; service lines
// keep theirs, since the operator chose it on the line.
QList<DataSet> refreshProdottoInDettagliPrev(ProcContext &ctx)
{
    // The arguments are the product id and the operator.
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    if (!productExists(ctx, id))
        refuse(QStringLiteral("RefreshProdottoInDettagliPrev: prodotto %1 non trovato").arg(id));
    // Only lines whose kind differs from the product's are touched, so lines already in step keep
    // their modification stamp. Only lines of open quotes are changed.
    ctx.execute(
        QStringLiteral("UPDATE Preventivo_Dettaglio SET flAccessorio = (SELECT p.flAccessorio "
                       "FROM Prodotti p WHERE p.idProdotto = Preventivo_Dettaglio.idProdotto), "
                       "txUtenteMod = ?, dtMod = %1 WHERE idProdotto = ? AND flServizio = 0 AND "
                       "flAccessorio <> (SELECT p.flAccessorio FROM Prodotti p WHERE "
                       "p.idProdotto = Preventivo_Dettaglio.idProdotto) AND idPreventivo IN "
                       "(SELECT q.idPreventivo FROM Preventivi q WHERE %2)")
            .arg(d.now(), openQuote),
        {ctx.args.at(1).toText(), id});
    return {};
}

// The supplier combo box: active suppliers, the default one first.
QList<DataSet> estraiFornitori(ProcContext &ctx)
{
    // Every supplier column is returned as stored.
    return {ctx.query(QStringLiteral(
        "SELECT * FROM Fornitori WHERE flAttivo = 1 ORDER BY flDefault DESC, txDescFornitore"))};
}

} // namespace

void registerProducts()
{
    // Registers this column name for the column-name handling the registry applies to result sets.
    registerColumnNames({QStringLiteral("txDescFornitore")});
    // The 1 to 12 range admits all three forms of EstraiProdotti, and the body then checks the
    // exact count for each.
    add({.name = QStringLiteral("EstraiProdotti"),
         .minArgs = 1,
         .maxArgs = 12,
         .body = &estraiProdotti,
         .readOnly = true});
    add({.name = QStringLiteral("DatiProdotto"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiProdotto,
         .editableTable = QStringLiteral("Prodotti"),
         .editableKey = QStringLiteral("idProdotto"),
         .readOnly = true});
    add({.name = QStringLiteral("DatiImagesProdotto"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiImagesProdotto,
         .editableTable = QStringLiteral("Images"),
         .editableKey = QStringLiteral("idImage"),
         .readOnly = true});
    add({.name = QStringLiteral("DatiImagesProdottoPreview"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiImagesProdottoPreview,
         .editableTable = QStringLiteral("Images_Preview"),
         .editableKey = QStringLiteral("idImage"),
         .readOnly = true});
    // CheckCodProdotto takes three arguments; its body reads the code and the product id.
    add({.name = QStringLiteral("CheckCodProdotto"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &checkCodProdotto,
         .readOnly = true});
    // The procedures from here on write, and they are registered without readOnly.
    add({.name = QStringLiteral("ChangeStatoProdotto"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &changeStatoProdotto});
    add({.name = QStringLiteral("CloneProdotto"),
         .minArgs = 4,
         .maxArgs = 4,
         .body = &cloneProdotto});
    add({.name = QStringLiteral("DeleteProdotto"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &deleteProdotto});
    add({.name = QStringLiteral("CopiaNodoInAltroProdotto"),
         .minArgs = 4,
         .maxArgs = 4,
         .body = &copiaNodoInAltroProdotto});
    add({.name = QStringLiteral("RefreshProdottoInDettagliPrev"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &refreshProdottoInDettagliPrev});
    add({.name = QStringLiteral("EstraiFornitori"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &estraiFornitori,
         .readOnly = true});
}

} // namespace qv::server::procedures
