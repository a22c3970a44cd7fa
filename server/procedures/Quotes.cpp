// Procedures of the quote register: the list, the editable header, numbering, copy,
// revisions, the active and blocked states and deletion.
//
// Numbers: a quote gets the year of the server's date and the next number within that
// year; revisions of it keep year and number and take the next revision. The highest
// number is read and the new one written under a lock held until the caller's
// transaction ends (PostgreSQL: an advisory lock per year; SQLite: every write
// transaction already holds the database's write lock), and the unique constraint on
// year, number and revision stays as the last guard. The number of the last quote of a
// year comes free again when that quote is deleted. Shown as "12/2026", and from the
// second revision on "12/2026 Rev. 2".
//
// Revisions: the list shows the latest revision of each number; asking for a revision
// number shows that revision. Only the latest revision can be revised, unblocked or
// undone: the earlier ones are the documents that were sent and stay blocked.

#include "QuoteRules.h"

#include <DbError.h>
#include <Routines.h>

namespace qv::server::procedures {

namespace {

using namespace quotes;

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// ---- The list -------------------------------------------------------------------------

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

// Operations a quote goes through, the later step first where two share a time.
const struct
{
    const char *column;
    const char *text;
} operations[] = {
    {"dtCanc", "Disattivazione"},
    {"dtSblocco", "Sblocco"},
    {"dtBlocco", "Blocco"},
    {"dtRighe", "Modifica prodotti"},
    {"dtMod", "Modifica"},
    {"dtIn", "Creazione"},
};

const QString headerColumns = QStringLiteral(
    "idPreventivo, nuAnnoPreventivo, nuPreventivo, nuRevisione, dtPreventivo, txNuPreventivo, "
    "idCliente, txDescOggetto, flScadenzaFissa, dtScadenza, nuGGScadDalBlocco, "
    "txNotePreventivo, flBloccato, dtBlocco, txUtenteBlocco, dtSblocco, txUtenteSblocco, dtCanc, "
    "txUtenteCanc, txUtenteIn, dtIn, txUtenteMod, dtMod, txNomeFolder, txNomeFilePDF, "
    "txURLFilePDF");

// A line is a main product when it is neither a service, an accessory nor documentation.
const QString mainLine =
    QStringLiteral("d.flServizio = 0 AND d.flAccessorio = 0 AND p.flDocumentazione = 0");

// The lines are read for the listed quotes only, through their index: a join grouping every
// line of the database costs as much for one year as for all of them (bench_quotes: 10,000
// quotes of 20 lines, a year listed in about a third of the time on PostgreSQL and a fifth on
// SQLite). Whether the first line is a main product is asked as a value per quote rather
// than with EXISTS, which PostgreSQL answers by reading the first line of every quote.
QString listSql(const Dialect &d, const QString &where)
{
    QStringList qualified;
    for (const QString &c : headerColumns.split(QStringLiteral(", ")))
        qualified << QStringLiteral("z.") + c;
    QStringList ops;
    QStringList latest;
    for (const auto &op : operations)
        latest << QStringLiteral("z.") + QLatin1String(op.column);
    for (const auto &op : operations)
        ops << QStringLiteral("WHEN z.%1 = z.dtMaxOperation THEN '%2'")
                   .arg(QLatin1String(op.column), QLatin1String(op.text));
    return QStringLiteral(
               "SELECT %1, z.txScadenza, z.txCodCliente, z.txDenominazione, z.txDescCliente, "
               "CASE %2 END AS txDescMaxOperation, z.dtMaxOperation, z.flOkProdottiPrincipali, "
               "z.flOkPrimoProdottoPrincipale FROM (SELECT y.*, %3 AS dtMaxOperation FROM "
               "(SELECT q.*, (SELECT MAX(COALESCE(d.dtMod, d.dtIn)) FROM Preventivo_Dettaglio "
               "d WHERE d.idPreventivo = q.idPreventivo) AS dtRighe, "
               "CAST(NULL AS %4) AS txScadenza, c.txCodCliente, c.txDenominazione, %5 AS "
               "txDescCliente, "
               "CASE WHEN EXISTS (SELECT 1 FROM Preventivo_Dettaglio d JOIN Prodotti p ON "
               "p.idProdotto = d.idProdotto WHERE d.idPreventivo = q.idPreventivo AND %6) THEN 1 "
               "ELSE 0 END AS flOkProdottiPrincipali, "
               "(SELECT COALESCE(MAX(CASE WHEN %6 THEN 1 ELSE 0 END), 0) FROM "
               "Preventivo_Dettaglio d JOIN Prodotti p ON p.idProdotto = d.idProdotto WHERE "
               "d.idPreventivo = q.idPreventivo AND d.nuOrdinamento = 1) AS "
               "flOkPrimoProdottoPrincipale "
               "FROM Preventivi q LEFT JOIN Clienti c ON c.idCliente = q.idCliente WHERE %7%8) "
               "y) z ORDER BY z.nuAnnoPreventivo DESC, z.nuPreventivo DESC, z.nuRevisione DESC")
        .arg(qualified.join(QStringLiteral(", ")),
             ops.join(u' '),
             latestOf(
                 d,
                 QStringList(latest).replaceInStrings(QStringLiteral("z."), QStringLiteral("y."))),
             d.columnType(ColumnKind::Text, 100),
             d.concat({QStringLiteral("COALESCE(c.txCodCliente, '')"),
                       QStringLiteral("' - '"),
                       QStringLiteral("COALESCE(c.txDenominazione, '')")}),
             mainLine,
             where,
             // The inner rows are made once: merged into the outer query, the last change of
             // the lines would be read again for every operation compared with it.
             d.isSQLite() ? QStringLiteral(" LIMIT -1 OFFSET 0") : QStringLiteral(" OFFSET 0"));
}

QDate dateArg(const ProcArg &arg, const char *what)
{
    const QString text = arg.toText().trimmed();
    QDate day = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (!day.isValid())
        day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid())
        refuse(
            QStringLiteral("EstraiPreventivi: %1 non valida (%2)").arg(QLatin1String(what), text));
    return day;
}

qint64 digitsArg(const ProcArg &arg, const char *what)
{
    const QString text = arg.toText().trimmed();
    if (!IsDigitsText(text) || text.size() > 9)
        refuse(
            QStringLiteral("EstraiPreventivi: %1 non valido (%2)").arg(QLatin1String(what), text));
    return text.toLongLong();
}

QString dateText(const QVariant &v)
{
    QDateTime t = v.toDateTime();
    if (v.typeId() == QMetaType::QString) {
        t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            t = QDateTime::fromString(v.toString(), Qt::ISODate);
    }
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// The expiry as the list shows it: the date when there is one, else the days it will
// count from the blocking.
void fillExpiry(DataSet &rows)
{
    const int text = rows.fieldIndex(QStringLiteral("txScadenza"));
    const int fixed = rows.fieldIndex(QStringLiteral("flScadenzaFissa"));
    const int date = rows.fieldIndex(QStringLiteral("dtScadenza"));
    const int days = rows.fieldIndex(QStringLiteral("nuGGScadDalBlocco"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString shown = dateText(rows.value(r, date));
        if (!shown.isEmpty() || rows.value(r, fixed).toInt() != 0) {
            rows.setValue(r, text, shown.isEmpty() ? nullText() : QVariant(shown));
            continue;
        }
        const qint64 n = rows.value(r, days).toLongLong();
        rows.setValue(r,
                      text,
                      n == 1 ? QStringLiteral("1 giorno dal blocco")
                             : QStringLiteral("%1 giorni dal blocco").arg(n));
    }
}

// EstraiPreventivi 0: the columns only. EstraiPreventivi 1, year, number, revision,
// description pattern, from, to, inactive, blocked[, code, name pattern, VAT, tax code,
// nationality, place]: the search. Code, VAT number and tax code match from their start,
// the province exactly and the country anywhere, without case; the pattern arguments are
// LIKE patterns whose own wildcards the caller escaped with "\".
QList<DataSet> estraiPreventivi(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const auto &a = ctx.args;
    QStringList where;
    QVariantList params;
    if (a.at(0).toInteger() == 0) {
        where << QStringLiteral("1 = 0");
    } else {
        if (a.size() != 9 && a.size() != 15)
            refuse(QStringLiteral("EstraiPreventivi: la ricerca vuole 9 o 15 argomenti"));
        if (!a.at(1).isNull()) {
            where << QStringLiteral("q.nuAnnoPreventivo = ?");
            params << digitsArg(a.at(1), "anno");
        }
        if (!a.at(2).isNull()) {
            where << QStringLiteral("q.nuPreventivo = ?");
            params << digitsArg(a.at(2), "numero");
        }
        if (!a.at(3).isNull()) {
            where << QStringLiteral("q.nuRevisione = ?");
            params << digitsArg(a.at(3), "revisione");
        } else {
            where << QStringLiteral(
                "NOT EXISTS (SELECT 1 FROM Preventivi r WHERE r.nuAnnoPreventivo = "
                "q.nuAnnoPreventivo AND r.nuPreventivo = q.nuPreventivo AND r.nuRevisione > "
                "q.nuRevisione)");
        }
        if (!a.at(4).isNull()) {
            where << d.ciLike(QStringLiteral("q.txDescOggetto"));
            params << a.at(4).toText();
        }
        if (!a.at(5).isNull()) {
            where << QStringLiteral("q.dtPreventivo >= ?");
            params << dayValue(dateArg(a.at(5), "data iniziale"));
        }
        if (!a.at(6).isNull()) {
            where << QStringLiteral("q.dtPreventivo < ?");
            params << dayValue(dateArg(a.at(6), "data finale").addDays(1));
        }
        if (!a.at(7).toFlag())
            where << QStringLiteral("q.dtCanc IS NULL");
        if (!a.at(8).toFlag())
            where << QStringLiteral("q.flBloccato = 0");
        if (a.size() == 15) {
            auto startsWith = [&](int arg, const QString &column) {
                if (a.at(arg).isNull())
                    return;
                where << d.ciLike(column);
                params << Dialect::startsWithPattern(a.at(arg).toText());
            };
            startsWith(9, QStringLiteral("c.txCodCliente"));
            if (!a.at(10).isNull()) {
                where << d.ciLike(QStringLiteral("c.txDenominazione"));
                params << a.at(10).toText();
            }
            startsWith(11, QStringLiteral("c.txPartitaIVA"));
            startsWith(12, QStringLiteral("c.txCodFiscale"));
            switch (a.at(13).toInteger()) {
            case 0:
                where << QStringLiteral("c.flEstero = 0");
                if (!a.at(14).isNull()) {
                    where << d.ciEquals(QStringLiteral("c.txProvincia"));
                    params << a.at(14).toText();
                }
                break;
            case 1:
                where << QStringLiteral("c.flEstero = 1");
                if (!a.at(14).isNull()) {
                    where << d.ciLike(QStringLiteral("c.txNazione"));
                    params << Dialect::containsPattern(a.at(14).toText());
                }
                break;
            case 2:
                break;
            default:
                refuse(QStringLiteral("EstraiPreventivi: nazionalità non valida"));
            }
        }
    }
    if (where.isEmpty())
        where << QStringLiteral("1 = 1");
    DataSet rows = ctx.query(listSql(d, where.join(QStringLiteral(" AND "))), params);
    fillExpiry(rows);
    return {rows};
}

// The header as the windows edit it: business columns, audit and the filing columns;
// the states change only through their procedures.
QList<DataSet> datiPreventivo(ProcContext &ctx)
{
    return {ctx.query(QStringLiteral("SELECT idPreventivo, nuAnnoPreventivo, nuPreventivo, "
                                     "nuRevisione, dtPreventivo, idCliente, txDescOggetto, "
                                     "flScadenzaFissa, dtScadenza, nuGGScadDalBlocco, "
                                     "txNotePreventivo, txUtenteIn, dtIn, txUtenteMod, dtMod, "
                                     "txNomeFolder, txNomeFilePDF, txURLFilePDF FROM Preventivi "
                                     "WHERE idPreventivo = ?"),
                      {ctx.args.at(0).toText()})};
}

// ---- Numbers --------------------------------------------------------------------------

// Holds the numbering of `year` until the transaction ends.
void lockNumbering(const ProcContext &ctx, qint64 year)
{
    if (!dialect(ctx).isSQLite())
        ctx.query(
            QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('Preventivi.nuPreventivo'), "
                           "CAST(? AS integer))"),
            {year});
}

struct Numbering
{
    qint64 year = 0;
    qint64 number = 0;
    qint64 revision = 1;
    QDate day;
};

Numbering nextNumber(const ProcContext &ctx)
{
    Numbering n;
    n.day = serverNow(ctx).date();
    n.year = n.day.year();
    lockNumbering(ctx, n.year);
    n.number = ctx.query(QStringLiteral("SELECT COALESCE(MAX(nuPreventivo), 0) + 1 FROM "
                                        "Preventivi WHERE nuAnnoPreventivo = ?"),
                         {n.year})
                   .value(0, 0)
                   .toLongLong();
    return n;
}

void writeNumber(const ProcContext &ctx, const QString &id, const Numbering &n)
{
    ctx.execute(QStringLiteral("UPDATE Preventivi SET nuAnnoPreventivo = ?, nuPreventivo = ?, "
                               "nuRevisione = ?, dtPreventivo = ?, txNuPreventivo = ? WHERE "
                               "idPreventivo = ?"),
                {n.year,
                 n.number,
                 n.revision,
                 dayValue(n.day),
                 displayNumber(n.number, n.year, n.revision),
                 id});
}

DataSet numberRow(const ProcContext &ctx, const QString &id)
{
    return ctx.query(QStringLiteral("SELECT idPreventivo, nuAnnoPreventivo, nuPreventivo, "
                                    "nuRevisione, dtPreventivo, txNuPreventivo FROM Preventivi "
                                    "WHERE idPreventivo = ?"),
                     {id});
}

// SetNewPreventivo id, operator: inside the save of a new header, after its insert. A
// quote that has its number already keeps it.
QList<DataSet> setNewPreventivo(ProcContext &ctx)
{
    const QString id = ctx.args.at(0).toText();
    const QuoteState q = readQuote(ctx, id, QStringLiteral("SetNewPreventivo"));
    if (q.number.isNull())
        writeNumber(ctx, id, nextNumber(ctx));
    return {numberRow(ctx, id)};
}

void requireNewId(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    if (id.trimmed().isEmpty())
        refuse(QStringLiteral("%1: id del nuovo preventivo mancante").arg(procedure));
    if (ctx.query(QStringLiteral("SELECT 1 FROM Preventivi WHERE idPreventivo = ?"), {id})
            .rowCount() > 0)
        refuse(QStringLiteral("%1: il preventivo %2 esiste già").arg(procedure, id));
}

// The new header from the source: same customer, object, expiry rule and note, unblocked
// and active; a days-based expiry waits for the next blocking.
void copyHeader(const ProcContext &ctx,
                const QString &from,
                const QString &to,
                const QString &oper,
                bool keepFolder)
{
    ctx.execute(QStringLiteral("INSERT INTO Preventivi (idPreventivo, idCliente, txDescOggetto, "
                               "flScadenzaFissa, dtScadenza, nuGGScadDalBlocco, "
                               "txNotePreventivo, flBloccato, txUtenteIn, dtIn, txNomeFolder) "
                               "SELECT ?, idCliente, txDescOggetto, flScadenzaFissa, CASE WHEN "
                               "flScadenzaFissa = 1 THEN dtScadenza END, nuGGScadDalBlocco, "
                               "txNotePreventivo, 0, ?, %1, CASE WHEN ? = 1 THEN txNomeFolder "
                               "END FROM Preventivi WHERE idPreventivo = ?")
                    .arg(dialect(ctx).now()),
                {to, oper, keepFolder ? 1 : 0, from});
}

// ClonePreventivo source, new id, operator: a new quote with its own number, and every
// line with its own description copy.
QList<DataSet> clonePreventivo(ProcContext &ctx)
{
    const QString from = ctx.args.at(0).toText();
    const QString to = ctx.args.at(1).toText();
    const QString oper = ctx.args.at(2).toText();
    readQuote(ctx, from, QStringLiteral("ClonePreventivo"));
    requireNewId(ctx, to, QStringLiteral("ClonePreventivo"));
    copyHeader(ctx, from, to, oper, false);
    writeNumber(ctx, to, nextNumber(ctx));
    copyLines(ctx, from, to, oper);
    return {};
}

bool laterRevisionExists(const ProcContext &ctx, const QuoteState &q)
{
    return !q.number.isNull() &&
           ctx.query(QStringLiteral("SELECT 1 FROM Preventivi WHERE nuAnnoPreventivo = ? AND "
                                    "nuPreventivo = ? AND nuRevisione > ?"),
                     {q.year, q.number, q.revision})
                   .rowCount() > 0;
}

// RevisionePreventivo blocked id, new id, operator: the next revision of the same number,
// dated today, filed in the same folder; the blocked one stays as it was sent.
QList<DataSet> revisionePreventivo(ProcContext &ctx)
{
    const QString from = ctx.args.at(0).toText();
    const QString to = ctx.args.at(1).toText();
    const QString oper = ctx.args.at(2).toText();
    const QuoteState q = readQuote(ctx, from, QStringLiteral("RevisionePreventivo"));
    if (!q.blocked)
        refuse(QStringLiteral("Per creare una revisione, il preventivo deve essere bloccato."));
    if (q.number.isNull())
        refuse(QStringLiteral("RevisionePreventivo: il preventivo non ha ancora un numero"));
    requireNewId(ctx, to, QStringLiteral("RevisionePreventivo"));
    Numbering n;
    n.year = q.year.toLongLong();
    n.number = q.number.toLongLong();
    n.day = serverNow(ctx).date();
    lockNumbering(ctx, n.year);
    if (laterRevisionExists(ctx, q))
        refuse(QStringLiteral("Esiste già una revisione successiva di questo preventivo: "
                              "revisionare l'ultima."));
    n.revision = q.revision + 1;
    copyHeader(ctx, from, to, oper, true);
    writeNumber(ctx, to, n);
    copyLines(ctx, from, to, oper);
    return {};
}

// UndoRevisionePreventivo id, operator: removes the latest revision, which must still be
// open; the previous one becomes the current quote again.
QList<DataSet> undoRevisionePreventivo(ProcContext &ctx)
{
    const QString id = ctx.args.at(0).toText();
    const QuoteState q = readQuote(ctx, id, QStringLiteral("UndoRevisionePreventivo"));
    if (q.revision <= 1)
        refuse(QStringLiteral("Il preventivo non è una revisione: non c'è nulla da annullare."));
    if (q.blocked)
        refuse(QStringLiteral("La revisione è bloccata: sbloccarla prima di annullarla."));
    lockNumbering(ctx, q.year.toLongLong());
    if (laterRevisionExists(ctx, q))
        refuse(QStringLiteral("Si può annullare solo l'ultima revisione del preventivo."));
    if (ctx.query(QStringLiteral("SELECT 1 FROM Ordini WHERE idPreventivo = ?"), {id}).rowCount() >
        0)
        refuse(QStringLiteral("La revisione ha degli ordini: non può essere annullata."));
    const DataSet previous =
        ctx.query(QStringLiteral("SELECT idPreventivo FROM Preventivi WHERE nuAnnoPreventivo = ? "
                                 "AND nuPreventivo = ? AND nuRevisione < ? ORDER BY nuRevisione "
                                 "DESC"),
                  {q.year, q.number, q.revision});
    ctx.execute(QStringLiteral("DELETE FROM Preventivi WHERE idPreventivo = ?"), {id});
    return {ctx.query(QStringLiteral("SELECT CAST(? AS %1) AS LastId")
                          .arg(dialect(ctx).columnType(ColumnKind::Id)),
                      {previous.rowCount() > 0 ? previous.value(0, 0) : nullText()})};
}

// ---- States ---------------------------------------------------------------------------

// ChangeStatoPreventivo id, 1 reactivate / 0 deactivate, operator. Deactivating an
// inactive quote keeps the date and operator of its first deactivation.
QList<DataSet> changeStatoPreventivo(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    const QuoteState q = readQuote(ctx, id, QStringLiteral("ChangeStatoPreventivo"));
    if (ctx.args.at(1).toFlag()) {
        ctx.execute(QStringLiteral("UPDATE Preventivi SET dtCanc = NULL, txUtenteCanc = NULL "
                                   "WHERE idPreventivo = ?"),
                    {id});
        return {};
    }
    if (q.blocked)
        refuse(QStringLiteral("Il preventivo è bloccato, non è possibile disattivarlo."));
    ctx.execute(QStringLiteral("UPDATE Preventivi SET dtCanc = %1, txUtenteCanc = ? WHERE "
                               "idPreventivo = ? AND dtCanc IS NULL")
                    .arg(d.now()),
                {ctx.args.at(2).toText(), id});
    return {};
}

// ChangeBloccoPreventivo id, 1 block / 0 unblock, operator: answers one row with the
// expiry date as it is afterwards. Blocking a blocked quote (or unblocking an open one)
// changes nothing.
QList<DataSet> changeBloccoPreventivo(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    const bool block = ctx.args.at(1).toFlag();
    const QString oper = ctx.args.at(2).toText();
    const QuoteState q = readQuote(ctx, id, QStringLiteral("ChangeBloccoPreventivo"));
    if (block && !q.blocked) {
        blockQuote(ctx, q, oper);
    } else if (!block && q.blocked) {
        if (laterRevisionExists(ctx, q))
            refuse(QStringLiteral("Esiste una revisione successiva: questa revisione resta "
                                  "bloccata."));
        ctx.execute(QStringLiteral("UPDATE Preventivi SET flBloccato = 0, dtSblocco = %1, "
                                   "txUtenteSblocco = ?, dtScadenza = CASE WHEN flScadenzaFissa "
                                   "= 0 THEN NULL ELSE dtScadenza END WHERE idPreventivo = ?")
                        .arg(d.now()),
                    {oper, id});
    }
    return {ctx.query(QStringLiteral("SELECT dtScadenza, flScadenzaFissa, nuGGScadDalBlocco FROM "
                                     "Preventivi WHERE idPreventivo = ?"),
                      {id})};
}

DataSet answer(ProcContext &ctx, bool ok, const QString &message)
{
    return ctx.query(
        QStringLiteral("SELECT CAST(? AS integer) AS flOk, CAST(? AS varchar(2000)) AS ErrMess"),
        {ok ? 1 : 0, ok ? nullText() : QVariant(message)});
}

// DeletePreventivo id, administrator, operator. A blocked quote was sent, a revision is
// undone instead, and a quote with orders is their source: none of them goes. The others
// go with their lines and line copies, whoever asks.
QList<DataSet> deletePreventivo(ProcContext &ctx)
{
    const QString id = ctx.args.at(0).toText();
    if (ctx.query(QStringLiteral("SELECT 1 FROM Preventivi WHERE idPreventivo = ?"), {id})
            .rowCount() == 0)
        return {answer(ctx, false, QStringLiteral("Il preventivo non esiste più."))};
    const QuoteState q = readQuote(ctx, id, QStringLiteral("DeletePreventivo"));
    if (q.blocked)
        return {
            answer(ctx, false, QStringLiteral("Impossibile eliminare un preventivo bloccato."))};
    if (q.revision > 1)
        return {answer(ctx,
                       false,
                       QStringLiteral("Impossibile eliminare una revisione, effettuare un "
                                      "annullamento."))};
    if (laterRevisionExists(ctx, q))
        return {answer(ctx,
                       false,
                       QStringLiteral("Il preventivo ha delle revisioni: non può essere "
                                      "eliminato."))};
    const qint64 orders =
        ctx.query(QStringLiteral("SELECT COUNT(*) FROM Ordini WHERE idPreventivo = ?"), {id})
            .value(0, 0)
            .toLongLong();
    if (orders > 0)
        return {answer(ctx,
                       false,
                       QStringLiteral("Il preventivo non può essere eliminato perché ha %1.")
                           .arg(orders == 1 ? QStringLiteral("un ordine")
                                            : QStringLiteral("%1 ordini").arg(orders)))};
    ctx.execute(QStringLiteral("DELETE FROM Preventivi WHERE idPreventivo = ?"), {id});
    return {answer(ctx, true, QString())};
}

} // namespace

void registerQuotes()
{
    registerColumnNames({QStringLiteral("txScadenza"),
                         QStringLiteral("txDescMaxOperation"),
                         QStringLiteral("dtMaxOperation"),
                         QStringLiteral("LastId")});
    add({.name = QStringLiteral("EstraiPreventivi"),
         .minArgs = 1,
         .maxArgs = 15,
         .body = &estraiPreventivi,
         .readOnly = true});
    add({.name = QStringLiteral("DatiPreventivo"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiPreventivo,
         .editableTable = QStringLiteral("Preventivi"),
         .editableKey = QStringLiteral("idPreventivo"),
         .readOnly = true});
    add({.name = QStringLiteral("SetNewPreventivo"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &setNewPreventivo});
    add({.name = QStringLiteral("ClonePreventivo"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &clonePreventivo});
    add({.name = QStringLiteral("ChangeStatoPreventivo"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &changeStatoPreventivo});
    add({.name = QStringLiteral("ChangeBloccoPreventivo"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &changeBloccoPreventivo});
    add({.name = QStringLiteral("DeletePreventivo"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &deletePreventivo});
    add({.name = QStringLiteral("RevisionePreventivo"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &revisionePreventivo});
    add({.name = QStringLiteral("UndoRevisionePreventivo"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &undoRevisionePreventivo});
}

} // namespace qv::server::procedures
