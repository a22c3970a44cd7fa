/*
 * Holds the rules that the quote procedures share: reading and row-locking a quote, refusing
 * changes, blocking it, reading the server's clock, formatting its number, rounding amounts and
 * copying its lines. Every refusal throws a DbError of kind Refused, so a failed check ends the
 * calling procedure at that point. Callers read a QuoteState with readQuote, or with lockQuote
 * when other writers must wait, and then pass it to requireUnblocked or blockQuote. copyLines
 * inserts the new lines first, because the copies into the five dependent tables find their new
 * line by its position.
 */
#include "QuoteRules.h"

#include <DbError.h>
#include <Routines.h>

namespace qv::server::procedures::quotes {

void refuse(const QString &text)
{
    throw DbError(DbError::Kind::Refused, text);
}

// Columns are read by position: 0 is the blocked flag, 1 is dtCanc (null means active), 2 is the
// year, 3 the number and 4 the revision. Year and number stay QVariants, so an unnumbered quote
// keeps a null number.
QuoteState readQuote(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    const DataSet row = ctx.query(QStringLiteral("SELECT flBloccato, dtCanc, nuAnnoPreventivo, "
                                                 "nuPreventivo, nuRevisione FROM Preventivi "
                                                 "WHERE idPreventivo = ?"),
                                  {id});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: preventivo %2 non trovato").arg(procedure, id));
    QuoteState q;
    q.id = id;
    q.blocked = row.value(0, 0).toInt() != 0;
    q.active = row.value(0, 1).isNull();
    q.year = row.value(0, 2);
    q.number = row.value(0, 3);
    q.revision = row.value(0, 4).toInt();
    return q;
}

QuoteState lockQuote(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    // The update sets flBloccato to its own value, which changes nothing but takes the row's write
    // lock; the read comes after it so that it sees the row as the previous lock holder left it.
    ctx.execute(
        QStringLiteral("UPDATE Preventivi SET flBloccato = flBloccato WHERE idPreventivo = ?"),
        {id});
    return readQuote(ctx, id, procedure);
}

void requireUnblocked(const QuoteState &quote)
{
    if (quote.blocked)
        refuse(QStringLiteral("Il preventivo è bloccato, non è possibile modificarlo."));
}

void blockQuote(const ProcContext &ctx, const QuoteState &quote, const QString &oper)
{
    // The check comes before any write, so a refused quote stays as it was.
    if (quote.number.isNull())
        refuse(QStringLiteral("Il preventivo non ha ancora un numero: non può essere bloccato."));
    const QDate today = serverNow(ctx).date();
    const DataSet days =
        ctx.query(QStringLiteral("SELECT nuGGScadDalBlocco FROM Preventivi WHERE idPreventivo = ?"),
                  {quote.id});
    // A null day count converts to 0, so the expiry becomes today. With 30 days and today as day
    // D, the expiry is D+30 at midnight. dtBlocco takes the engine's own now() expression instead.
    ctx.execute(QStringLiteral("UPDATE Preventivi SET flBloccato = 1, dtBlocco = %1, "
                               "txUtenteBlocco = ?, dtScadenza = CASE WHEN flScadenzaFissa = 0 "
                               "THEN ? ELSE dtScadenza END WHERE idPreventivo = ?")
                    .arg(dialect(ctx).now()),
                {oper, dayValue(today.addDays(days.value(0, 0).toLongLong())), quote.id});
}

QDateTime serverNow(const ProcContext &ctx)
{
    // Depending on the engine, the value comes back as a QDateTime or as text. Text is tried with
    // milliseconds first and then as plain ISO; if both fail, the result is an invalid QDateTime.
    const QVariant v = ctx.query(QStringLiteral("SELECT %1").arg(dialect(ctx).now())).value(0, 0);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(v.toString(), Qt::ISODate);
}

QVariant dayValue(const QDate &day)
{
    return Dialect::dateTimeValue(QDateTime(day, QTime(0, 0)));
}

QString displayNumber(qint64 number, qint64 year, qint64 revision)
{
    const QString base = QStringLiteral("%1/%2").arg(number).arg(year);
    // Revisions 0 and 1 both get no suffix; revision 3 of number 5 in 2026 gives "5/2026 Rev. 3".
    return revision > 1 ? base + QStringLiteral(" Rev. %1").arg(revision) : base;
}

QVariant cents(const QVariant &amount)
{
    if (amount.isNull() || !amount.isValid())
        return QVariant(QMetaType(QMetaType::Double));
    return RoundDecimals(2, amount.toDouble());
}

void copyLines(const ProcContext &ctx, const QString &from, const QString &to, const QString &oper)
{
    const Dialect d = dialect(ctx);
    // ROW_NUMBER renumbers the copied lines in source order, so source orders 1, 3, 7 become 1, 2,
    // 3; the pairs query below relies on this.
    ctx.execute(QStringLiteral("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, "
                               "nuOrdinamento, idProdotto, idProdListino, txCodListino, "
                               "txDescListino, vlListino, nuMaxPercSconto, vlMaxSconto, "
                               "vlImporto, nuQuantita, flAccessorio, flServizio, flDocInFondo, "
                               "flProdottoAttivo, txUtenteIn, dtIn) SELECT %1, ?, ROW_NUMBER() "
                               "OVER (ORDER BY nuOrdinamento, idPreventivoDet), idProdotto, "
                               "idProdListino, txCodListino, txDescListino, vlListino, "
                               "nuMaxPercSconto, vlMaxSconto, vlImporto, nuQuantita, "
                               "flAccessorio, flServizio, flDocInFondo, flProdottoAttivo, ?, %2 "
                               "FROM Preventivo_Dettaglio WHERE idPreventivo = ?")
                    .arg(d.newGuid(), d.now()),
                {to, oper, from});
    // Source line -> new line, matched by position: the new lines were numbered in the
    // source's order above.
    const QString pairs = QStringLiteral(
        "(SELECT o.idPreventivoDet AS idOld, n.idPreventivoDet AS idNew FROM (SELECT "
        "idPreventivoDet, ROW_NUMBER() OVER (ORDER BY nuOrdinamento, idPreventivoDet) AS nuPos "
        "FROM Preventivo_Dettaglio WHERE idPreventivo = ?) o JOIN Preventivo_Dettaglio n ON "
        "n.idPreventivo = ? AND n.nuOrdinamento = o.nuPos) m");
    const struct
    {
        const char *table;
        const char *columns;
    } copies[] = {
        {"PrevDet_Componenti", "idCompProdotto, flAttivo"},
        {"PrevDet_Comp_Parti", "idParteComp, txDescParteComp, nuQuantitaParte, flAttivo"},
        {"PrevDet_Comp_Parte_Img", "idImgParte, flAttivo"},
        {"PrevDet_Scheda_Valori", "idSchedaProdotto, idVoceScheda, txValoreVoceScheda"},
        {"PrevDet_Nodi", "idNodo, nuTipologia, flAttivo"},
    };
    for (const auto &c : copies) {
        const QString columns = QLatin1String(c.columns);
        QStringList sourceColumns;
        // The column list must be separated by exactly ", ", because each name gets the "x."
        // prefix here to read from the source rows.
        for (const QString &col : columns.split(QStringLiteral(", ")))
            sourceColumns << QStringLiteral("x.") + col;
        // The parameters follow the ? order: the operator for txUtenteIn, then the source quote
        // for o and the target quote for n inside pairs.
        ctx.execute(QStringLiteral("INSERT INTO %1 (idPreventivoDet, %2, txUtenteIn, dtIn) SELECT "
                                   "m.idNew, %3, ?, %4 FROM %1 x JOIN %5 ON m.idOld = "
                                   "x.idPreventivoDet")
                        .arg(QLatin1String(c.table),
                             columns,
                             sourceColumns.join(QStringLiteral(", ")),
                             d.now(),
                             pairs),
                    {oper, from, to});
    }
}

} // namespace qv::server::procedures::quotes
