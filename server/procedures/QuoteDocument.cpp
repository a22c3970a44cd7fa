// Procedures of a quote line's own description (the sub-paragraph texts and quantities and
// the sheet values the line sets for itself) and of the quote document.
//
// The line copies have no blocked-quote trigger: every procedure that writes them, or that
// opens them for editing, refuses a blocked quote itself, under the quote's row lock.

#include "Procedures.h"
#include "QuoteRules.h"

#include <DbError.h>
#include <ProcCall.h>
#include <Routines.h>
#include <cmath>

namespace qv::server::procedures {

namespace {

using quotes::lockQuote;
using quotes::readQuote;
using quotes::refuse;
using quotes::requireUnblocked;

// A quote line as the procedures below need it: its own id, its quote, its product and its price
// list, all read in one query.
struct QuoteLine
{
    QString id;
    QString quote;
    QString product;
    // Kept as a QVariant, so a line without a price list binds as NULL; the price-list joins below
    // then match no row, and that level is skipped.
    QVariant list;
};

// Reads the line's quote, product and price list by its id; an unknown id is refused with the
// procedure's name in the message.
QuoteLine readLine(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    const DataSet row = ctx.query(QStringLiteral("SELECT idPreventivo, idProdotto, idProdListino "
                                                 "FROM Preventivo_Dettaglio WHERE "
                                                 "idPreventivoDet = ?"),
                                  {id});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: riga di preventivo %2 non trovata").arg(procedure, id));
    // Columns follow the SELECT order: quote, product, price list.
    return {id, row.value(0, 0).toString(), row.value(0, 1).toString(), row.value(0, 2)};
}

// The line, its quote locked until the transaction ends and known not to be blocked.
QuoteLine lineForChange(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    // The line is read first because its quote id is only known from the line; only then can that
    // quote be locked.
    const QuoteLine line = readLine(ctx, id, procedure);
    // Any procedure that writes a line's copies goes through here, so two writers of one quote
    // wait on the same row lock until the first transaction ends.
    requireUnblocked(lockQuote(ctx, line.quote, procedure));
    return line;
}

// A sub-paragraph belongs to the line only through one of its product's components, hence the join
// from part to component to product.
void requirePartOfProduct(const ProcContext &ctx,
                          const QString &procedure,
                          const QuoteLine &line,
                          const QString &part)
{
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Comp_Parti t JOIN Prod_Componenti c ON "
                                 "c.idCompProdotto = t.idCompProdotto WHERE t.idParteComp = ? "
                                 "AND c.idProdotto = ?"),
                  {part, line.product})
            .rowCount() == 0)
        refuse(QStringLiteral("%1: sottoparagrafo %2 non trovato nel prodotto della riga")
                   .arg(procedure, part));
}

// Refuses a sheet that is not one of the line's product's own sheets, so values are never read or
// made for another product's sheet.
void requireSheetOfProduct(const ProcContext &ctx,
                           const QString &procedure,
                           const QuoteLine &line,
                           const QString &sheet)
{
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Schede WHERE idSchedaProdotto = ? AND "
                                 "idProdotto = ?"),
                  {sheet, line.product})
            .rowCount() == 0)
        refuse(QStringLiteral("%1: scheda %2 non trovata nel prodotto della riga")
                   .arg(procedure, sheet));
}

// ---- Sub-paragraphs of a line -----------------------------------------------------------

// What the line shows: its own text and quantity, else its price list's, else the
// product's, the same order the line's description reads them in.
QList<DataSet> datiPrevDetParteComp(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("DatiPrevDetParteComp");
    // Only a read, so readLine is used without the lock; a blocked quote can still be shown.
    const QuoteLine line = readLine(ctx, ctx.args.at(0).toText(), procedure);
    const QString part = ctx.args.at(1).toText();
    requirePartOfProduct(ctx, procedure, line, part);
    // Each level wins only when not null: the line's row, then the price list's, then the
    // product's; e.g. with no line row and a price list quantity of 3, the result is 3. The
    // quantity falls back to 0, so it is never null; the text can be.
    return {ctx.query(
        QStringLiteral("SELECT COALESCE(n.txDescParteComp, k.txDescParteComp, "
                       "t.txDescParteComp) AS txDescParteComp, COALESCE(n.nuQuantitaParte, "
                       "k.nuQuantitaParte, t.nuQuantitaParte, 0) AS nuQuantitaParte FROM "
                       "Prod_Comp_Parti t LEFT JOIN PrevDet_Comp_Parti n ON n.idParteComp = "
                       "t.idParteComp AND n.idPreventivoDet = ? LEFT JOIN "
                       "Prod_List_Parte_Quantita k ON k.idParteComp = t.idParteComp AND "
                       "k.idProdListino = ? WHERE t.idParteComp = ?"),
        {line.id, line.list, part})};
}

// UpdatePrevDetParte line, sub-paragraph, description, quantity as typed, '' (unused),
// operator. A row made here keeps the enabled state the line showed until now.
QList<DataSet> updatePrevDetParte(ProcContext &ctx)
{
    // Arguments: 0 line, 1 sub-paragraph, 2 description, 3 quantity, 5 operator; argument 4 is not
    // read.
    const Dialect d = dialect(ctx);
    const QString procedure = QStringLiteral("UpdatePrevDetParte");
    // Trimmed, so a text of blanks counts as empty.
    const QString description = ctx.args.at(2).toText().trimmed();
    const qint64 quantity = ctx.args.at(3).toInteger();
    const QString oper = ctx.args.at(5).toText();
    // Checked before the lock, so a negative quantity is refused without waiting on the quote.
    if (quantity < 0)
        refuse(QStringLiteral("La quantità non può essere negativa."));
    const QuoteLine line = lineForChange(ctx, ctx.args.at(0).toText(), procedure);
    const QString part = ctx.args.at(1).toText();
    requirePartOfProduct(ctx, procedure, line, part);
    // An empty description is stored as a typed NULL rather than an empty text, so
    // DatiPrevDetParteComp falls back again to the price list's or the product's text.
    const QVariant text =
        description.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(description);
    // Update first, insert only when no row was changed. Under the quote's lock a second caller on
    // the same line waits, then finds the row the first one made and updates it instead of
    // inserting again.
    const int changed = ctx.execute(
        QStringLiteral("UPDATE PrevDet_Comp_Parti SET txDescParteComp = ?, nuQuantitaParte = ?, "
                       "txUtenteMod = ?, dtMod = %1 WHERE idPreventivoDet = ? AND idParteComp = ?")
            .arg(d.now()),
        {text, quantity, oper, line.id, part});
    // The new row takes its enabled flag from the product's sub-paragraph, the value the line fell
    // back to while it had no row of its own; the author fields are txUtenteIn and dtIn instead of
    // the Mod pair.
    if (changed == 0)
        ctx.execute(QStringLiteral("INSERT INTO PrevDet_Comp_Parti (idPreventivoDet, idParteComp, "
                                   "txDescParteComp, nuQuantitaParte, flAttivo, txUtenteIn, dtIn) "
                                   "SELECT ?, idParteComp, ?, ?, flParteCompAttiva, ?, %1 FROM "
                                   "Prod_Comp_Parti WHERE idParteComp = ?")
                        .arg(d.now()),
                    {line.id, text, quantity, oper, part});
    return {};
}

// ---- Sheet values of a line -------------------------------------------------------------

QList<DataSet> estraiPrevDetSchedaValori(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("EstraiPrevDetSchedaValori");
    // A plain read: no lock and no blocked check.
    const QuoteLine line = readLine(ctx, ctx.args.at(0).toText(), procedure);
    const QString sheet = ctx.args.at(1).toText();
    requireSheetOfProduct(ctx, procedure, line, sheet);
    // Every item of the sheet, with the line's value or NULL when the line has no row for it;
    // sorted by item order, then by id so that equal orders still sort the same way
    // DatiPrevDetSchedaValori does.
    return {ctx.query(QStringLiteral("SELECT v.idVoceScheda, v.txDescVoceScheda, "
                                     "n.txValoreVoceScheda, v.nuOrdineVoceScheda FROM "
                                     "Prod_Schede_Voci v LEFT JOIN PrevDet_Scheda_Valori n ON "
                                     "n.idVoceScheda = v.idVoceScheda AND n.idPreventivoDet = ? "
                                     "WHERE v.idSchedaProdotto = ? ORDER BY "
                                     "v.nuOrdineVoceScheda, v.idVoceScheda"),
                      {line.id, sheet})};
}

// The rows the window edits, one per item in the order of EstraiPrevDetSchedaValori so
// that grid rows and these rows correspond; items added to the product after the line was
// made get their row here, with the value of the line's price list (no operator is
// passed, so nobody is named as their author).
QList<DataSet> datiPrevDetSchedaValori(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString procedure = QStringLiteral("DatiPrevDetSchedaValori");
    // Takes the lock and refuses a blocked quote, because it inserts rows and hands them out for
    // editing.
    const QuoteLine line = lineForChange(ctx, ctx.args.at(0).toText(), procedure);
    const QString sheet = ctx.args.at(1).toText();
    requireSheetOfProduct(ctx, procedure, line, sheet);
    // NOT EXISTS makes the insert add only items the line lacks, so calling again adds nothing. A
    // value comes from the price list's row for the item; with no such row, or a line without a
    // price list, it is NULL.
    ctx.execute(QStringLiteral("INSERT INTO PrevDet_Scheda_Valori (idPreventivoDet, "
                               "idSchedaProdotto, idVoceScheda, txValoreVoceScheda, txUtenteIn, "
                               "dtIn) SELECT ?, v.idSchedaProdotto, v.idVoceScheda, "
                               "k.txValoreVoceScheda, ?, %1 FROM Prod_Schede_Voci v LEFT JOIN "
                               "Prod_List_Scheda_Valori k ON k.idVoceScheda = v.idVoceScheda AND "
                               "k.idProdListino = ? WHERE v.idSchedaProdotto = ? AND NOT EXISTS "
                               "(SELECT 1 FROM PrevDet_Scheda_Valori x WHERE x.idPreventivoDet = "
                               "? AND x.idVoceScheda = v.idVoceScheda)")
                    .arg(d.now()),
                {line.id, QVariant(QMetaType(QMetaType::QString)), line.list, sheet, line.id});
    // Joined to the items only to filter by sheet and sort; idPrevDetSchedaValore comes first, the
    // key the registration names for writing edits back.
    return {ctx.query(QStringLiteral("SELECT n.idPrevDetSchedaValore, n.idPreventivoDet, "
                                     "n.idSchedaProdotto, n.idVoceScheda, n.txValoreVoceScheda, "
                                     "n.txUtenteIn, n.dtIn, n.txUtenteMod, n.dtMod FROM "
                                     "PrevDet_Scheda_Valori n JOIN Prod_Schede_Voci v ON "
                                     "v.idVoceScheda = n.idVoceScheda WHERE n.idPreventivoDet = ? "
                                     "AND v.idSchedaProdotto = ? ORDER BY v.nuOrdineVoceScheda, "
                                     "v.idVoceScheda"),
                      {line.id, sheet})};
}

// ---- The document ----------------------------------------------------------------------

QList<DataSet> estraiLayouts(ProcContext &ctx)
{
    // Only active layouts, in their set order, with the code breaking ties.
    return {ctx.query(QStringLiteral("SELECT idLayout, txCodLayout, txDescLayout, txNomeReport, "
                                     "imgLayout FROM Rpt_Layout WHERE flLayoutAttivo = 1 ORDER "
                                     "BY nuOrdineLayout, txCodLayout"))};
}

// DatiLayout layout: the layout's row, edited to store its sample picture. An unknown
// layout is refused, so that a picture is never taken for stored when it was not.
QList<DataSet> datiLayout(ProcContext &ctx)
{
    // The layout's code argument is matched against idLayout here, unlike the cover and detail
    // procedures, which match txCodLayout.
    const QString id = ctx.args.at(0).toText();
    DataSet row = ctx.query(QStringLiteral("SELECT idLayout, imgLayout, txUtenteMod, dtMod FROM "
                                           "Rpt_Layout WHERE idLayout = ?"),
                            {id});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("DatiLayout: layout %1 non trovato").arg(id));
    return {row};
}

// BloccaPreventivo quote, operator: after the quote's document was exported. StatoOp says
// what happened: OK_BLOCCO when blocked now, GIA_BLOCCATO when it already was (nothing
// changes, and the window then tells nothing); the row carries the expiry as it is after.
QList<DataSet> bloccaPreventivo(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("BloccaPreventivo");
    const QString id = ctx.args.at(0).toText();
    // Locking before reading the blocked flag keeps that flag fixed until commit, so two calls
    // cannot both block the quote.
    const quotes::QuoteState q = lockQuote(ctx, id, procedure);
    // blockQuote runs only on a quote not yet blocked; a quote already blocked keeps its expiry
    // untouched.
    if (!q.blocked)
        quotes::blockQuote(ctx, q, ctx.args.at(1).toText());
    // The status is chosen from q.blocked as read before blocking, so true means it was already
    // blocked. The quote is read again so that the expiry fields show what blockQuote wrote. The
    // CAST gives the bound status text a declared text type.
    return {
        ctx.query(QStringLiteral("SELECT CAST(? AS varchar(20)) AS StatoOp, flScadenzaFissa, "
                                 "nuGGScadDalBlocco, dtScadenza FROM Preventivi WHERE "
                                 "idPreventivo = ?"),
                  {q.blocked ? QStringLiteral("GIA_BLOCCATO") : QStringLiteral("OK_BLOCCO"), id})};
}

// The box the layout reserves for the cover picture. The call names no layout, so it may
// name one as a second argument; without it the first active layout that sets a cover
// box gives it.
constexpr int coverKind = 0;

// EstraiCoverPreventivo quote [, layout code]: one row with the quote, its customer, the firm, the
// cover picture and the cover box sizes.
QList<DataSet> estraiCoverPreventivo(ProcContext &ctx)
{
    const QString id = ctx.args.at(0).toText();
    // Called with the quote id; its result is not used, and the quote's fields come from the final
    // query.
    readQuote(ctx, id, QStringLiteral("EstraiCoverPreventivo"));
    // Without a second argument the layout is a typed NULL string, bound twice below: txCodLayout
    // = NULL never holds and the IS NULL test does, so any active layout qualifies. With a code,
    // only that layout, whether active or not.
    const QVariant layout = ctx.args.size() > 1 ? QVariant(ctx.args.at(1).toText())
                                                : QVariant(QMetaType(QMetaType::QString));
    // Ordered so that, with no code given, the first row is the box of the first active layout in
    // layout order.
    const DataSet box = ctx.query(
        QStringLiteral("SELECT b.IMGWidthS, b.IMGHeightS, b.IMGWidthH, b.IMGHeightH, "
                       "b.IMGWidthHP, b.IMGHeightHP, b.IMGWidthV, b.IMGHeightV, b.IMGWidthVP, "
                       "b.IMGHeightVP FROM Rpt_Layout_Img b JOIN Rpt_Layout l ON l.idLayout = "
                       "b.idLayout WHERE b.nuTipologia = ? AND (l.txCodLayout = ? OR (CAST(? AS "
                       "varchar(20)) IS NULL "
                       "AND l.flLayoutAttivo = 1)) ORDER BY l.nuOrdineLayout, l.txCodLayout"),
        {coverKind, layout, layout});
    QStringList sizes;
    QVariantList params;
    // Ten, the count of box columns selected above; each becomes a real-typed bound column, so the
    // sizes keep their type even when NULL.
    for (int f = 0; f < 10; ++f) {
        // The column names come from the box query's field list, which exists even when it found
        // no row.
        sizes << QStringLiteral("CAST(? AS %1) AS %2")
                     .arg(dialect(ctx).columnType(ColumnKind::Real), box.field(f).name);
        // With no layout setting a cover box, each size is a typed NULL double.
        params << (box.rowCount() > 0 ? box.value(0, f) : QVariant(QMetaType(QMetaType::Double)));
    }
    // The ten sizes bind to the ten placeholders in %1, which come before the quote id in the
    // statement, so the id must be appended last.
    params << id;
    // The cover shows the picture of the first printed main product, and the firm's own
    // record (the first company row, as the company window shows it) heads the document.
    return {ctx.query(
        QStringLiteral(
            "SELECT q.idPreventivo, q.idCliente, q.txNuPreventivo, q.nuPreventivo, "
            "q.nuAnnoPreventivo, q.nuRevisione, q.dtPreventivo, q.dtScadenza, q.flScadenzaFissa, "
            "q.nuGGScadDalBlocco, q.txDescOggetto, "
            "q.txNotePreventivo, q.txNomeFolder, q.txNomeFilePDF, q.txURLFilePDF, q.flBloccato, "
            "c.txDenominazione, c.txIndirizzo, c.txCap, c.txLocalita, c.txProvincia, "
            "c.txNazione, c.txCodCliente, c.txPartitaIVA AS txCliPartitaIVA, c.txCodFiscale AS "
            "txCliCodFiscale, c.txReferente, c.txEmailCommerciale, s.txRagioneSociale AS "
            "txSocRagioneSociale, s.txIndirizzo AS txSocIndirizzo, s.txCap AS txSocCap, "
            "s.txLocalita AS txSocLocalita, s.txCodProvincia AS txSocProvincia, "
            "s.txDescNazioneEstera AS txSocNazione, s.txPartitaIVA AS txSocPartitaIVA, "
            "s.txCodiceFiscale AS txSocCodiceFiscale, s.txCCIAA AS txSocCCIAA, s.txTelefoni AS "
            "txSocTelefoni, s.txFax AS txSocFax, s.txEmail AS txSocEmail, s.txSitoWeb AS "
            "txSocSitoWeb, (SELECT i.imgImage FROM Preventivo_Dettaglio d JOIN Prodotti p ON "
            "p.idProdotto = d.idProdotto JOIN Images i ON i.idImage = p.idImage WHERE "
            "d.idPreventivo = q.idPreventivo AND d.flProdottoAttivo = 1 AND d.flAccessorio = 0 "
            "AND d.flServizio = 0 AND p.flDocumentazione = 0 ORDER BY d.nuOrdinamento, "
            "d.idPreventivoDet LIMIT 1) AS imgCopertina, %1, 0 AS flPanorama, 0 AS "
            "flHorizontal, 0 AS flVertical, 0 AS flSquare FROM Preventivi q LEFT JOIN Clienti c "
            "ON c.idCliente = q.idCliente LEFT JOIN Societa s ON s.idSocieta = (SELECT "
            "MIN(idSocieta) FROM Societa) WHERE q.idPreventivo = ?")
            .arg(sizes.join(QStringLiteral(", "))),
        params)};
}

// Rounds to the nearest cent, half away from zero as llround does; e.g. 12.34 gives 1234.
qint64 toCents(const QVariant &amount)
{
    return std::llround(amount.toDouble() * 100.0);
}

// Amount in cents times a quantity, rounded half away from zero to the cent.
qint64 lineCents(qint64 cents, double quantity)
{
    // The quantity is first rounded to four decimals and kept as a whole number, so the product
    // stays an exact integer in long double. E.g. 1999 cents × 2.5: 25000, 1999 × 25000 / 10000 =
    // 4997.5, rounded to 4998.
    return std::llround(static_cast<long double>(cents) * std::llround(quantity * 10000.0) /
                        10000.0L);
}

// Back to a currency amount for output; 4998 becomes 49.98.
QVariant fromCents(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// One row per printed line in the order of the document, its amounts worked out in whole
// cents so that the total is exactly the sum of the rounded line amounts on both engines.
QList<DataSet> estraiDettagliPreventivoRiepilogo(ProcContext &ctx)
{
    const QString id = ctx.args.at(0).toText();
    readQuote(ctx, id, QStringLiteral("EstraiDettagliPreventivoRiepilogo"));
    DataSet lines = ctx.query(
        QStringLiteral("SELECT d.idPreventivoDet, d.nuOrdinamento, d.idProdotto, p.txCodProdotto, "
                       "p.txDescProdotto, d.txCodListino, d.txDescListino, d.nuQuantita, "
                       "d.vlListino, d.vlImporto, d.flAccessorio, d.flServizio, "
                       "p.flDocumentazione, q.txNotePreventivo FROM Preventivo_Dettaglio d JOIN "
                       "Prodotti p ON p.idProdotto = d.idProdotto JOIN Preventivi q ON "
                       "q.idPreventivo = d.idPreventivo WHERE d.idPreventivo = ? AND "
                       "d.flProdottoAttivo = 1 ORDER BY d.flDocInFondo, d.nuOrdinamento, "
                       "d.idPreventivoDet"),
        {id});
    // The paragraphs each product shows in the summary, as enabled in the line.
    const DataSet paragraphs = ctx.query(
        QStringLiteral("SELECT d.idPreventivoDet, c.txDescCompProdotto FROM Preventivo_Dettaglio "
                       "d JOIN Prod_Componenti c ON c.idProdotto = d.idProdotto LEFT JOIN "
                       "PrevDet_Componenti n ON n.idPreventivoDet = d.idPreventivoDet AND "
                       "n.idCompProdotto = c.idCompProdotto WHERE d.idPreventivo = ? AND "
                       "c.flCompProdottoRiepilogo = 1 AND COALESCE(n.flAttivo, "
                       "c.flCompProdottoAttivo) = 1 ORDER BY c.nuOrdineNelProdotto, "
                       "c.idCompProdotto"),
        {id});
    // Groups the summary texts by line id, keeping the paragraph order of the query, so each
    // line's texts can be joined in that order.
    QHash<QString, QStringList> summaryTexts;
    for (int r = 0; r < paragraphs.rowCount(); ++r)
        summaryTexts[paragraphs.value(r, 0).toString()] << paragraphs.value(r, 1).toString();

    // Appended after the line columns, in this order: the six amounts, txCompRiepilogo and
    // OkImportiProdotti. The loop below fills them by position, so the order of these appends and
    // of the values pushed must stay the same.
    QList<FieldDef> fields = lines.fields();
    for (const char *name : {"vlSconto",
                             "nuPercSconto",
                             "vlTotListino",
                             "vlTotRiga",
                             "vlTotListinoPreventivo",
                             "vlTotPreventivo"})
        fields << FieldDef{.name = QString::fromLatin1(name), .type = FieldType::Float};
    fields << FieldDef{.name = QStringLiteral("txCompRiepilogo")};
    fields << FieldDef{.name = QStringLiteral("OkImportiProdotti"), .type = FieldType::Integer};
    DataSet out(fields);
    const QVariant none(QMetaType(QMetaType::Double));
    qint64 total = 0;
    qint64 listTotal = 0;
    // Cleared by any non-documentation line without an amount; documentation lines never clear it.
    bool allAmounts = true;
    QList<QVariantList> rows;
    for (int r = 0; r < lines.rowCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < lines.fieldCount(); ++f)
            row << lines.value(r, f);
        const double quantity = lines.value(r, "nuQuantita").toDouble();
        const QVariant list = lines.value(r, "vlListino");
        const QVariant amount = lines.value(r, "vlImporto");
        const bool documentation = lines.value(r, "flDocumentazione").toInt() != 0;
        // A missing amount still adds 0 to the total, so OkImportiProdotti tells the report
        // whether the total is complete.
        if (amount.isNull() && !documentation)
            allAmounts = false;
        // Each line is rounded to the cent before summing, so the total is the sum of the printed
        // line amounts; e.g. 49.98 and 5.00 × 3 = 15.00 give 6498 cents, printed as 64.98.
        const qint64 lineList = list.isNull() ? 0 : lineCents(toCents(list), quantity);
        const qint64 lineAmount = amount.isNull() ? 0 : lineCents(toCents(amount), quantity);
        const bool discounted = !list.isNull() && !amount.isNull();
        // The discount is per unit, list minus amount, without the quantity; the percentage needs
        // both prices and a list price other than zero. E.g. list 100.00 and amount 80.00 give
        // 2000 / 10000 × 100 = 20.
        row << (discounted ? fromCents(toCents(list) - toCents(amount)) : none)
            << (discounted && toCents(list) != 0
                    ? QVariant(RoundDecimals(
                          2, 100.0 * (toCents(list) - toCents(amount)) / toCents(list)))
                    : none)
            << (list.isNull() ? none : fromCents(lineList))
            << (amount.isNull() ? none : fromCents(lineAmount));
        total += lineAmount;
        listTotal += lineList;
        // The two quote totals and OkImportiProdotti are known only after every line, so
        // placeholders hold their places now; the third value is the line's summary paragraphs,
        // one per text line.
        row << QVariant() << QVariant()
            << summaryTexts.value(lines.value(r, 0).toString()).join(QLatin1Char('\n'))
            << QVariant();
        rows << row;
    }
    // The position of vlTotListinoPreventivo: after the line columns and four per-line amounts; +1
    // is vlTotPreventivo and +3 OkImportiProdotti, leaving the summary text at +2.
    const int totalListField = lines.fieldCount() + 4;
    // Every row carries the same totals and flag. With no printed line the result has its columns
    // but no rows.
    for (QVariantList &row : rows) {
        row[totalListField] = fromCents(listTotal);
        row[totalListField + 1] = fromCents(total);
        row[totalListField + 3] = allAmounts ? 1 : 0;
        out.appendRow(row);
    }
    return {out};
}

// The ten box sizes, in the order both picture procedures select them and write them into each
// row.
const QStringList boxColumns = {QStringLiteral("IMGWidthS"),
                                QStringLiteral("IMGHeightS"),
                                QStringLiteral("IMGWidthH"),
                                QStringLiteral("IMGHeightH"),
                                QStringLiteral("IMGWidthHP"),
                                QStringLiteral("IMGHeightHP"),
                                QStringLiteral("IMGWidthV"),
                                QStringLiteral("IMGHeightV"),
                                QStringLiteral("IMGWidthVP"),
                                QStringLiteral("IMGHeightVP")};

// The heading of each product in the document, with the product's picture; a
// sub-paragraph printed as a bulleted list; up to three pictures of one sub-paragraph.
constexpr int productHeadingKind = 5;
// Kinds of tree rows, read from nuTipologia and also used as the key of the layout's box for the
// row. A part whose texts print as a list is re-emitted as bulletedPartKind, and runs of imageKind
// rows as imageRowKind rows.
constexpr int partKind = 40;
constexpr int bulletedPartKind = 42;
constexpr int textKind = 50;
constexpr int imageKind = 60;
constexpr int imageRowKind = 61;

// The pictures a quote's document prints, each read once however many lines and nodes
// print it: a product's photograph is often a paragraph's picture too, and products recur.
struct QuotePictures
{
    // Picture bytes keyed by image id, one entry per image however many rows print it.
    QHash<QString, QVariant> byImage;  // idImage -> bytes
    // Filled first, so that the picture nodes' images can join the list of images to read.
    QHash<QString, QString> nodeImage; // idImgParte -> idImage

    // Two lookups, node to image and image to bytes; noPicture is the default of the second.
    QVariant ofNode(const QVariant &node) const
    {
        return byImage.value(nodeImage.value(node.toString()), noPicture);
    }
    // A NULL typed as bytes, so a missing picture fills a Blob column with a typed NULL.
    static inline const QVariant noPicture = QVariant(QMetaType(QMetaType::QByteArray));
};

// The rows of `sql` (one "%1" for the bound list) for each batch of ids: a statement's bound
// values are limited, and SQLite's driver slows down with many of them.
QList<DataSet> rowsForIds(ProcContext &ctx, const QString &sql, const QStringList &ids)
{
    // E.g. 250 ids give three statements of 100, 100 and 50 placeholders.
    constexpr qsizetype batch = 100;
    QList<DataSet> out;
    // With no ids no statement runs and the result is empty, so an empty IN () list is never sent.
    for (qsizetype from = 0; from < ids.size(); from += batch) {
        const QStringList some = ids.mid(from, batch);
        QVariantList params;
        for (const QString &i : some)
            params << i;
        // %1 becomes one "?" per id of this batch, joined by commas.
        out << ctx.query(
            sql.arg(QStringList(some.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
            params);
    }
    return out;
}

// The pictures of the product headings (idImage in column 7 of `lines`) and of the picture
// nodes the trees print.
QuotePictures readQuotePictures(ProcContext &ctx, const DataSet &lines, const QList<DataSet> &trees)
{
    QuotePictures out;
    QStringList wanted;
    // Product headings whose product has no image are skipped.
    for (int r = 0; r < lines.rowCount(); ++r)
        if (!lines.value(r, 7).isNull())
            wanted << lines.value(r, 7).toString();
    QStringList nodes;
    // Only picture nodes the tree marks as having a picture are looked up.
    for (const DataSet &tree : trees)
        for (int t = 0; t < tree.rowCount(); ++t)
            if (tree.value(t, QStringLiteral("nuTipologia")).toInt() == imageKind &&
                tree.value(t, QStringLiteral("flExistsImgNodo")).toInt() != 0)
                nodes << tree.value(t, QStringLiteral("idNodo")).toString();
    // Products and pictures recur across lines, so each id is looked up once.
    nodes.removeDuplicates();
    for (const DataSet &rows : rowsForIds(ctx,
                                          QStringLiteral("SELECT idImgParte, idImage FROM "
                                                         "Prod_Comp_Parte_Img WHERE idImgParte "
                                                         "IN (%1)"),
                                          nodes))
        for (int r = 0; r < rows.rowCount(); ++r) {
            out.nodeImage.insert(rows.value(r, 0).toString(), rows.value(r, 1).toString());
            wanted << rows.value(r, 1).toString();
        }
    // Heading images and node images often coincide; the bytes of each are read once.
    wanted.removeDuplicates();
    for (const DataSet &rows :
         rowsForIds(ctx,
                    QStringLiteral("SELECT idImage, imgImage FROM Images WHERE idImage IN (%1)"),
                    wanted))
        for (int r = 0; r < rows.rowCount(); ++r)
            out.byImage.insert(rows.value(r, 0).toString(), rows.value(r, 1));
    return out;
}

// EstraiDettagliPreventivoAll quote, layout code: the description rows of every printed
// line, each line's product heading first, then the nodes enabled in the line's own copy
// in the order of its description; lines in their order, documentation kept for the end
// last. Each row carries the picture box its layout reserves for that kind of row.
QList<DataSet> estraiDettagliPreventivoAll(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("EstraiDettagliPreventivoAll");
    const QString id = ctx.args.at(0).toText();
    const QString layoutCode = ctx.args.at(1).toText();
    readQuote(ctx, id, procedure);
    // A layout code with no layout is refused, since the picture boxes depend on it.
    const DataSet layout = ctx.query(
        QStringLiteral("SELECT idLayout FROM Rpt_Layout WHERE txCodLayout = ?"), {layoutCode});
    if (layout.rowCount() == 0)
        refuse(QStringLiteral("%1: layout %2 non trovato").arg(procedure, layoutCode));
    // One row per kind of row the layout sets a box for; the ten sizes follow nuTipologia.
    const DataSet boxRows =
        ctx.query(QStringLiteral("SELECT nuTipologia, %1 FROM Rpt_Layout_Img WHERE idLayout = ?")
                      .arg(boxColumns.join(QStringLiteral(", "))),
                  {layout.value(0, 0)});
    // Kind to its ten sizes in boxColumns order; the loop starts at column 1 to skip nuTipologia.
    QHash<int, QVariantList> boxes;
    for (int r = 0; r < boxRows.rowCount(); ++r)
        for (int f = 1; f <= boxColumns.size(); ++f)
            boxes[boxRows.value(r, 0).toInt()] << boxRows.value(r, f);

    const DataSet lines = ctx.query(
        QStringLiteral("SELECT d.idPreventivoDet, d.idProdotto, p.txCodProdotto, "
                       "p.txDescProdotto, d.nuQuantita, d.vlImporto, p.flDocumentazione, "
                       "i.idImage, d.idProdListino FROM Preventivo_Dettaglio d JOIN Prodotti p "
                       "ON p.idProdotto = d.idProdotto LEFT JOIN Images i ON i.idImage = "
                       "p.idImage WHERE d.idPreventivo = ? AND d.flProdottoAttivo = 1 ORDER BY "
                       "d.flDocInFondo, d.nuOrdinamento, d.idPreventivoDet"),
        {id});
    // The same rule as in the summary: OkImportiProdotti is cleared only by a non-documentation
    // line without an amount.
    bool allAmounts = true;
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, 5).isNull() && lines.value(r, 6).toInt() == 0)
            allAmounts = false;

    // One printed tree per line, in line order, so trees.at(r) belongs to lines row r.
    QList<DataSet> trees;
    for (int r = 0; r < lines.rowCount(); ++r)
        trees << printedLineTree(ctx,
                                 lines.value(r, 0).toString(),
                                 lines.value(r, 1).toString(),
                                 lines.value(r, 8).toString());
    const QuotePictures pictures = readQuotePictures(ctx, lines, trees);

    QList<FieldDef> fields = {{.name = QStringLiteral("idPreventivoDet"), .type = FieldType::Guid},
                              {.name = QStringLiteral("nuRiga"), .type = FieldType::Integer},
                              {.name = QStringLiteral("idProdotto"), .type = FieldType::Guid},
                              {.name = QStringLiteral("txCodProdotto")},
                              {.name = QStringLiteral("txDescProdotto")}};
    // The first tree's columns shape the whole result, so every tree is read with the same
    // columns.
    const DataSet shape = trees.isEmpty() ? DataSet() : trees.first();
    QStringList treeFields;
    // The tree's picture flags are dropped, and the twelve flag columns appended below take their
    // names.
    for (const FieldDef &f : shape.fields()) {
        if (f.name.startsWith(QStringLiteral("flImg")) || f.name == u"flPanorama")
            continue; // the client's own picture flags, named as the document names them
        treeFields << f.name;
        fields << f;
        if (f.name == u"imgNodo")
            fields.last().type = FieldType::Blob; // read without its pictures: all null
    }
    // The second and third pictures of an image row.
    for (const char *name : {"imgNodo1", "imgNodo2"})
        fields << FieldDef{.name = QString::fromLatin1(name), .type = FieldType::Blob};
    for (const QString &name : boxColumns)
        fields << FieldDef{.name = name, .type = FieldType::Float};
    // Twelve columns: four flags with no suffix, then with 1 and 2; append writes 0 to each.
    for (const char *suffix : {"", "1", "2"})
        for (const char *flag : {"flPanorama", "flHorizontal", "flVertical", "flSquare"})
            fields << FieldDef{.name = QString::fromLatin1(flag) + QLatin1String(suffix),
                               .type = FieldType::Integer};
    fields << FieldDef{.name = QStringLiteral("flCopertinaVisible"), .type = FieldType::Integer};
    fields << FieldDef{.name = QStringLiteral("OkImportiProdotti"), .type = FieldType::Integer};
    // What the running header and footer of every page print: the quote, its customer and
    // the firm.
    const DataSet heading = ctx.query(
        QStringLiteral("SELECT q.txNuPreventivo, q.txDescOggetto, c.txDenominazione, "
                       "s.txRagioneSociale AS txSocRagioneSociale FROM Preventivi q LEFT JOIN "
                       "Clienti c ON c.idCliente = q.idCliente LEFT JOIN Societa s ON s.idSocieta "
                       "= (SELECT MIN(idSocieta) FROM Societa) WHERE q.idPreventivo = ?"),
        {id});
    // The quote's heading values repeat on every row, after all other columns.
    QVariantList headingValues;
    for (int f = 0; f < heading.fieldCount(); ++f) {
        fields << FieldDef{.name = heading.field(f).name};
        headingValues << heading.value(0, f);
    }
    DataSet out(fields);
    // No printed line: the result has its columns and no rows.
    if (trees.isEmpty())
        return {out};

    // Builds one output row in the column order set above: line fields, tree fields, the two extra
    // pictures, the box for `kind`, the twelve flags, the cover flag, OkImportiProdotti and the
    // heading.
    auto append = [&](int line, int kind, const QVariantMap &values, bool cover) {
        // nuRiga is the line's 1-based position in the printed order.
        QVariantList row = {lines.value(line, 0),
                            line + 1,
                            lines.value(line, 1),
                            lines.value(line, 2),
                            lines.value(line, 3)};
        // nuTipologia takes the kind passed in, not the tree's, so bulleted parts and image rows
        // print as their own kinds.
        for (const QString &name : treeFields)
            row << (name == u"nuTipologia" ? QVariant(kind) : values.value(name));
        row << values.value(QStringLiteral("imgNodo1")) << values.value(QStringLiteral("imgNodo2"));
        const QVariantList box = boxes.value(kind);
        for (int f = 0; f < boxColumns.size(); ++f)
            row << (box.isEmpty() ? QVariant() : box.at(f));
        // The twelve picture flags, always 0 here.
        for (int f = 0; f < 12; ++f)
            row << 0;
        // Only a product heading with a picture sets flCopertinaVisible.
        row << (cover ? 1 : 0) << (allAmounts ? 1 : 0) << headingValues;
        out.appendRow(row);
    };
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QVariant picture =
            pictures.byImage.value(lines.value(r, 7).toString(), QuotePictures::noPicture);
        // The heading row has no tree node: the line id stands as idNodo and the product
        // description as txDescNodo.
        append(r,
               productHeadingKind,
               {{QStringLiteral("idNodo"), lines.value(r, 0)},
                {QStringLiteral("txDescNodo"), lines.value(r, 3)},
                {QStringLiteral("nuQuantita"), lines.value(r, 4)},
                {QStringLiteral("imgNodo"), picture},
                {QStringLiteral("flExistsImgNodo"), picture.isNull() ? 0 : 1}},
               !picture.isNull());
        const DataSet &tree = trees.at(r);
        // Copies one tree row by name; picture nodes get their bytes from pictures.
        auto valuesOf = [&](int t) {
            QVariantMap values;
            for (const QString &name : treeFields)
                values.insert(name, tree.value(t, name));
            if (tree.value(t, QStringLiteral("nuTipologia")).toInt() == imageKind)
                values.insert(QStringLiteral("imgNodo"),
                              pictures.ofNode(tree.value(t, QStringLiteral("idNodo"))));
            return values;
        };
        // Sub-paragraphs whose texts print as a bulleted list.
        QSet<QString> bulleted;
        // Collects the parents of texts flagged to print in a list, which are the part nodes.
        for (int t = 0; t < tree.rowCount(); ++t)
            if (tree.value(t, QStringLiteral("nuTipologia")).toInt() == textKind &&
                tree.value(t, QStringLiteral("flTestoInElenco")).toInt() != 0)
                bulleted.insert(tree.value(t, QStringLiteral("idParent")).toString());
        // t moves on inside the loop, because a run of pictures uses several tree rows.
        for (int t = 0; t < tree.rowCount();) {
            const int kind = tree.value(t, QStringLiteral("nuTipologia")).toInt();
            const QString parent = tree.value(t, QStringLiteral("idParent")).toString();
            // A part whose texts print as a list takes the bulleted kind and its box.
            if (kind == partKind &&
                bulleted.contains(tree.value(t, QStringLiteral("idNodo")).toString())) {
                append(r, bulletedPartKind, valuesOf(t), false);
                ++t;
                continue;
            }
            if (kind != imageKind) {
                append(r, kind, valuesOf(t), false);
                ++t;
                continue;
            }
            // Several pictures of one sub-paragraph print side by side, three to a row.
            int end = t;
            // The run ends at the first row that is not a picture of the same sub-paragraph.
            while (end < tree.rowCount() &&
                   tree.value(end, QStringLiteral("nuTipologia")).toInt() == imageKind &&
                   tree.value(end, QStringLiteral("idParent")).toString() == parent)
                ++end;
            // A lone picture keeps the plain picture kind and box.
            if (end - t == 1) {
                append(r, imageKind, valuesOf(t), false);
                ++t;
                continue;
            }
            // Each image row carries the run's next picture in imgNodo and up to two more in
            // imgNodo1 and imgNodo2; e.g. six pictures give two rows.
            for (; t < end; t += 3) {
                QVariantMap values = valuesOf(t);
                if (t + 1 < end)
                    values.insert(QStringLiteral("imgNodo1"),
                                  pictures.ofNode(tree.value(t + 1, QStringLiteral("idNodo"))));
                if (t + 2 < end)
                    values.insert(QStringLiteral("imgNodo2"),
                                  pictures.ofNode(tree.value(t + 2, QStringLiteral("idNodo"))));
                append(r, imageRowKind, values, false);
            }
        }
    }
    return {out};
}

} // namespace

// Registers the procedures of this file and the column names they make up.
void registerQuoteDocument()
{
    // Aliases and appended fields that no table defines, from the cover, summary and detail
    // results.
    registerColumnNames({QStringLiteral("txCliPartitaIVA"),
                         QStringLiteral("txCliCodFiscale"),
                         QStringLiteral("txSocRagioneSociale"),
                         QStringLiteral("txSocIndirizzo"),
                         QStringLiteral("txSocCap"),
                         QStringLiteral("txSocLocalita"),
                         QStringLiteral("txSocProvincia"),
                         QStringLiteral("txSocNazione"),
                         QStringLiteral("txSocPartitaIVA"),
                         QStringLiteral("txSocCodiceFiscale"),
                         QStringLiteral("txSocCCIAA"),
                         QStringLiteral("txSocTelefoni"),
                         QStringLiteral("txSocFax"),
                         QStringLiteral("txSocEmail"),
                         QStringLiteral("txSocSitoWeb"),
                         QStringLiteral("vlSconto"),
                         QStringLiteral("nuPercSconto"),
                         QStringLiteral("vlTotListino"),
                         QStringLiteral("vlTotRiga"),
                         QStringLiteral("vlTotListinoPreventivo"),
                         QStringLiteral("vlTotPreventivo"),
                         QStringLiteral("txCompRiepilogo"),
                         QStringLiteral("nuRiga"),
                         QStringLiteral("imgNodo1"),
                         QStringLiteral("imgNodo2"),
                         QStringLiteral("IMGWidthS"),
                         QStringLiteral("IMGHeightS"),
                         QStringLiteral("IMGWidthH"),
                         QStringLiteral("IMGHeightH"),
                         QStringLiteral("IMGWidthHP"),
                         QStringLiteral("IMGHeightHP"),
                         QStringLiteral("IMGWidthV"),
                         QStringLiteral("IMGHeightV"),
                         QStringLiteral("IMGWidthVP"),
                         QStringLiteral("IMGHeightVP")});
    // The readOnly procedures are the ones that only read; the others lock the quote and write.
    add({.name = QStringLiteral("DatiPrevDetParteComp"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiPrevDetParteComp,
         .readOnly = true});
    // Six arguments are required, although argument 4 is not read.
    add({.name = QStringLiteral("UpdatePrevDetParte"),
         .minArgs = 6,
         .maxArgs = 6,
         .body = &updatePrevDetParte});
    add({.name = QStringLiteral("EstraiPrevDetSchedaValori"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &estraiPrevDetSchedaValori,
         .readOnly = true});
    // Not read-only: it inserts missing item rows. The window writes its edits to
    // PrevDet_Scheda_Valori by idPrevDetSchedaValore.
    add({.name = QStringLiteral("DatiPrevDetSchedaValori"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiPrevDetSchedaValori,
         .editableTable = QStringLiteral("PrevDet_Scheda_Valori"),
         .editableKey = QStringLiteral("idPrevDetSchedaValore")});
    add({.name = QStringLiteral("EstraiLayouts"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &estraiLayouts,
         .readOnly = true});
    // The second argument, the layout code, is optional.
    add({.name = QStringLiteral("EstraiCoverPreventivo"),
         .minArgs = 1,
         .maxArgs = 2,
         .body = &estraiCoverPreventivo,
         .readOnly = true});
    add({.name = QStringLiteral("EstraiDettagliPreventivoRiepilogo"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &estraiDettagliPreventivoRiepilogo,
         .readOnly = true});
    add({.name = QStringLiteral("EstraiDettagliPreventivoAll"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &estraiDettagliPreventivoAll,
         .readOnly = true});
    // The window edits the returned Rpt_Layout row by idLayout, to store the sample picture.
    add({.name = QStringLiteral("DatiLayout"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiLayout,
         .editableTable = QStringLiteral("Rpt_Layout"),
         .editableKey = QStringLiteral("idLayout"),
         .readOnly = true});
    // Writes: it locks the quote and may block it.
    add({.name = QStringLiteral("BloccaPreventivo"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &bloccaPreventivo});
}

} // namespace qv::server::procedures
