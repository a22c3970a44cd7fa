// Procedures of the customer area.

#include "Procedures.h"
#include "Provinces.h"

#include <DbError.h>

namespace qv::server::procedures {

namespace {

// The lookup pair of the province combo boxes: active provinces by code.
QList<DataSet> estraiProvinceItaliane(ProcContext &ctx)
{
    const QString description = provinceDescriptionExpression(dialect(ctx));
    return {ctx.query(QStringLiteral("SELECT txCodProvincia AS Codice, %1 AS Descrizione "
                                     "FROM Tab_Province_Italiane WHERE dtCanc IS NULL "
                                     "ORDER BY txCodProvincia")
                          .arg(description))};
}

// The latest of several nullable date-times. SQLite's max() of several values is null as
// soon as one is, and its dt columns are ISO texts that compare in time order.
QString latestOf(const Dialect &d, const QStringList &values)
{
    if (!d.isSQLite())
        return QStringLiteral("GREATEST(%1)").arg(values.join(QStringLiteral(", ")));
    QStringList guarded;
    for (const QString &v : values)
        guarded << QStringLiteral("COALESCE(%1, '')").arg(v);
    return QStringLiteral("NULLIF(MAX(%1), '')").arg(guarded.join(QStringLiteral(", ")));
}

// Start of the months filter: the server's date N months ago, in the form dt columns hold.
QString monthsAgo(const Dialect &d)
{
    return d.isSQLite() ? QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime', ?)")
                        : QStringLiteral(
                              "(localtimestamp(3) - make_interval(months => CAST(? AS integer)))");
}

// EstraiClienti 0: no filter, only the columns (the windows open with an empty list).
// EstraiClienti 1, code, name, vat, taxCode, nationality, place, includeInactive,
// withQuotes, months: the register's search. Code, VAT number and tax code match from
// their start and the country anywhere, without case; the name argument is a LIKE pattern
// whose own wildcards the caller escaped with "\".
QList<DataSet> estraiClienti(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const auto &args = ctx.args;
    QStringList where;
    QVariantList params;
    const qint64 form = args.at(0).toInteger();
    if (form == 0) {
        where << QStringLiteral("1 = 0");
    } else {
        if (args.size() != 10)
            throw DbError(DbError::Kind::Refused,
                          QStringLiteral("EstraiClienti: la ricerca vuole 10 argomenti"));
        auto startsWith = [&](int arg, const QString &column) {
            if (args.at(arg).isNull())
                return;
            where << d.ciLike(column);
            params << Dialect::startsWithPattern(args.at(arg).toText());
        };
        startsWith(1, QStringLiteral("c.txCodCliente"));
        if (!args.at(2).isNull()) {
            where << d.ciLike(QStringLiteral("c.txDenominazione"));
            params << args.at(2).toText();
        }
        startsWith(3, QStringLiteral("c.txPartitaIVA"));
        startsWith(4, QStringLiteral("c.txCodFiscale"));
        switch (args.at(5).toInteger()) {
        case 0:
            where << QStringLiteral("c.flEstero = 0");
            if (!args.at(6).isNull()) {
                where << d.ciEquals(QStringLiteral("c.txProvincia"));
                params << args.at(6).toText();
            }
            break;
        case 1:
            where << QStringLiteral("c.flEstero = 1");
            if (!args.at(6).isNull()) {
                where << d.ciLike(QStringLiteral("c.txNazione"));
                params << Dialect::containsPattern(args.at(6).toText());
            }
            break;
        case 2:
            break;
        default:
            throw DbError(DbError::Kind::Refused,
                          QStringLiteral("EstraiClienti: nazionalità non valida"));
        }
        if (!args.at(7).toFlag())
            where << QStringLiteral("c.dtCanc IS NULL");
        if (args.at(8).toFlag()) {
            const qint64 months = args.at(9).toInteger();
            if (months < 1)
                throw DbError(DbError::Kind::Refused,
                              QStringLiteral("EstraiClienti: numero di mesi non valido"));
            where << QStringLiteral("EXISTS (SELECT 1 FROM Preventivi q WHERE q.idCliente = "
                                    "c.idCliente AND q.dtPreventivo >= %1)")
                         .arg(monthsAgo(d));
            params << (d.isSQLite() ? QVariant(QStringLiteral("-%1 months").arg(months))
                                    : QVariant(months));
        }
    }
    const QString filter =
        where.isEmpty() ? QStringLiteral("1 = 1") : where.join(QStringLiteral(" AND "));
    // The latest quote of every customer is grouped once per search, reading the index on
    // customer and date alone, rather than looked up twice per row. Restricting it to the
    // customers the filter keeps would make PostgreSQL, which guesses a name pattern keeps a
    // handful, pair every row with every group.
    const QString lastQuotes =
        QStringLiteral("(SELECT p.idCliente, MAX(p.dtPreventivo) AS dtUltPreventivo FROM "
                       "Preventivi p GROUP BY p.idCliente)");
    const QString sql =
        QStringLiteral("SELECT c.idCliente, c.txCodCliente, c.txDenominazione, c.txPartitaIVA, "
                       "c.txCodFiscale, c.txLocalita, c.txProvincia, c.txTelefono, "
                       "c.txSmartphone AS \"txSmartPhone\", u.dtUltPreventivo AS dtUltPreventivo, "
                       "c.dtMod, c.txUtenteMod, c.dtIn, c.txUtenteIn, c.dtCanc, c.txUtenteCanc, "
                       "%1 AS dtMaxOperation, %2 AS txDescCliente, c.flEstero, c.txNazione "
                       "FROM Clienti c LEFT JOIN %3 u ON u.idCliente = c.idCliente WHERE %4 "
                       "ORDER BY c.txDenominazione")
            .arg(latestOf(d,
                          {QStringLiteral("c.dtIn"),
                           QStringLiteral("c.dtMod"),
                           QStringLiteral("c.dtCanc"),
                           QStringLiteral("u.dtUltPreventivo")}),
                 d.concat({QStringLiteral("COALESCE(c.txCodCliente, '')"),
                           QStringLiteral("' - '"),
                           QStringLiteral("COALESCE(c.txDenominazione, '')")}),
                 lastQuotes,
                 filter);
    return {ctx.query(sql, params)};
}

const QString customerRowColumns = QStringLiteral(
    "idCliente, txCodCliente, txPartitaIVA, txCodFiscale, txDenominazione, flEstero, txNazione, "
    "txProvincia, txCap, txLocalita, txIndirizzo, txCodDestinatarioSDI, txRifAmmSDI, "
    "txReferente, txTelefono, txSmartphone, txFax, txEmailCommerciale, txEmailPEC, txNote, "
    "txUtenteIn, dtIn, txUtenteMod, dtMod");

// The editable row of one customer; no row for the id of a customer still to be created.
QList<DataSet> datiCliente(ProcContext &ctx)
{
    return {ctx.query(
        QStringLiteral("SELECT %1 FROM Clienti WHERE idCliente = ?").arg(customerRowColumns),
        {ctx.args.at(0).toText()})};
}

// Codes are "C" + six digits, the next after the highest one of that form. Two
// workstations saving at once must not both read the same highest code: the reading and
// the writing happen under a lock held until the caller's transaction ends (on SQLite the
// caller's insert already holds the database's write lock), and the unique constraint on
// the code stays as the last guard.
QList<DataSet> setNewCodCliente(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    if (!d.isSQLite())
        ctx.execute(
            QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('Clienti.txCodCliente'))"));

    const DataSet current =
        ctx.query(QStringLiteral("SELECT txCodCliente FROM Clienti WHERE idCliente = ?"), {id});
    if (current.rowCount() == 0)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("SetNewCodCliente: cliente %1 non trovato").arg(id));
    if (!current.value(0, 0).isNull() && !current.value(0, 0).toString().isEmpty())
        return {current};

    const DataSet highest = ctx.query(
        QStringLiteral("SELECT MAX(txCodCliente) FROM Clienti WHERE txCodCliente LIKE 'C%' "
                       "AND length(txCodCliente) = 7"));
    int next = 1;
    if (highest.rowCount() > 0 && !highest.value(0, 0).isNull())
        next = highest.value(0, 0).toString().mid(1).toInt() + 1;
    if (next > 999999)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("SetNewCodCliente: codici cliente esauriti"));
    const QString code = QStringLiteral("C%1").arg(next, 6, 10, QChar(u'0'));
    ctx.execute(QStringLiteral("UPDATE Clienti SET txCodCliente = ? WHERE idCliente = ?"),
                {code, id});
    return {
        ctx.query(QStringLiteral("SELECT txCodCliente FROM Clienti WHERE idCliente = ?"), {id})};
}

// 0 deactivates (the first deactivation's date and operator stay), 1 reactivates.
QList<DataSet> changeStatoCliente(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    const DataSet found =
        ctx.query(QStringLiteral("SELECT idCliente FROM Clienti WHERE idCliente = ?"), {id});
    if (found.rowCount() == 0)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("ChangeStatoCliente: cliente %1 non trovato").arg(id));
    if (ctx.args.at(1).toFlag()) {
        ctx.execute(
            QStringLiteral(
                "UPDATE Clienti SET dtCanc = NULL, txUtenteCanc = NULL WHERE idCliente = ?"),
            {id});
    } else {
        ctx.execute(QStringLiteral("UPDATE Clienti SET dtCanc = %1, txUtenteCanc = ? "
                                   "WHERE idCliente = ? AND dtCanc IS NULL")
                        .arg(d.now()),
                    {ctx.args.at(2).toText(), id});
    }
    return {};
}

} // namespace

void registerCustomers()
{
    registerColumnNames({QStringLiteral("dtUltPreventivo"),
                         QStringLiteral("dtMaxOperation"),
                         QStringLiteral("txDescCliente")});
    add({.name = QStringLiteral("EstraiProvinceItaliane"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &estraiProvinceItaliane,
         .readOnly = true});
    add({.name = QStringLiteral("EstraiClienti"),
         .minArgs = 1,
         .maxArgs = 10,
         .body = &estraiClienti,
         .readOnly = true});
    add({.name = QStringLiteral("DatiCliente"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiCliente,
         .editableTable = QStringLiteral("Clienti"),
         .editableKey = QStringLiteral("idCliente"),
         .readOnly = true});
    add({.name = QStringLiteral("SetNewCodCliente"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &setNewCodCliente});
    add({.name = QStringLiteral("ChangeStatoCliente"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &changeStatoCliente});
}

} // namespace qv::server::procedures
