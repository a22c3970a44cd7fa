/*
 * Builds the stored-procedure calls of the quote list and header page, and the texts shown from
 * their results, without widgets or a database. quoteSearchCall turns a QuoteFilter into the
 * EstraiPreventivi argument list, with likeOrNull and dateOrNull mapping empty input to NULL. The
 * other builders each pass an id, sometimes a new id or a flag, and the operator's name in a fixed
 * order. blockedMessage and unblockedMessage phrase the change of expiry, and quoteIdQueries
 * writes three SELECT statements for one quote id.
 */
#include "QuoteCalls.h"

#include <Routines.h>

namespace qv::quotes {

namespace {

const QString procSearch = QStringLiteral("EstraiPreventivi");

// An empty text sends NULL, so the procedure gets no name condition; otherwise the text becomes a
// starts-with or a contains pattern, according to the chosen match.
ProcArg likeOrNull(const QString &text, NameMatch match)
{
    if (text.isEmpty())
        return ProcArg::null();
    return ProcArg::text(match == NameMatch::StartsWith ? customers::nameStartsWithPattern(text)
                                                        : customers::nameContainsPattern(text));
}

ProcArg dateOrNull(const QDate &date)
{
    // An invalid date, which the filter uses for "no bound", also travels as NULL.
    return date.isValid() ? ProcArg::date(date) : ProcArg::null();
}

} // namespace

ProcCall quoteListShapeCall()
{
    // The leading integer selects the procedure's mode: 0 asks only for the list's columns.
    return ProcCall(procSearch, {ProcArg::integer(0)});
}

ProcCall quoteSearchCall(const QuoteFilter &filter)
{
    // Year, number and revision travel as the digits typed, in quotes.
    ProcCall call(procSearch, {ProcArg::integer(1)});
    // After mode 1 come eight filter arguments in this exact order, nine in all; the procedure
    // reads them by position, so reordering them changes the search.
    call << ProcArg::textOrNull(filter.year) << ProcArg::textOrNull(filter.number)
         << ProcArg::textOrNull(filter.revision)
         << likeOrNull(filter.description, filter.descriptionMatch) << dateOrNull(filter.from)
         << dateOrNull(filter.to) << ProcArg::flag(filter.includeInactive)
         << ProcArg::flag(filter.includeBlocked);
    // With the customer search off the call stops here, and the customer fields are not sent even
    // when they are filled.
    if (!filter.byCustomer)
        return call;
    const QuoteCustomerFilter &c = filter.customer;
    // The customer part adds six arguments, four here and two from the switch below, for fifteen
    // in all.
    call << ProcArg::textOrNull(c.code) << likeOrNull(c.name, c.nameMatch)
         << ProcArg::textOrNull(c.vat) << ProcArg::textOrNull(c.taxCode);
    // Nationality travels as a code followed by one place argument: Tutte is 2 with NULL, Estero
    // is 1 with the country, and Italia is 0 with the province; an empty place sends NULL.
    switch (c.nationality) {
    case Nationality::Tutte:
        call << ProcArg::integer(2) << ProcArg::null();
        break;
    case Nationality::Estero:
        call << ProcArg::integer(1) << ProcArg::textOrNull(c.country);
        break;
    case Nationality::Italia:
        call << ProcArg::integer(0) << ProcArg::textOrNull(c.province);
        break;
    }
    return call;
}

ProcCall quoteRowCall(const QString &id)
{
    return ProcCall(QStringLiteral("DatiPreventivo"), {ProcArg::id(id)});
}

ProcCall newQuoteNumberCall(const QString &id, const QString &operatorName)
{
    return ProcCall(QStringLiteral("SetNewPreventivo"),
                    {ProcArg::id(id), ProcArg::text(operatorName)});
}

ProcCall cloneQuoteCall(const QString &id, const QString &newId, const QString &operatorName)
{
    return ProcCall(QStringLiteral("ClonePreventivo"),
                    {ProcArg::id(id), ProcArg::id(newId), ProcArg::text(operatorName)});
}

ProcCall quoteStateCall(const QString &id, bool active, const QString &operatorName)
{
    return ProcCall(QStringLiteral("ChangeStatoPreventivo"),
                    {ProcArg::id(id), ProcArg::flag(active), ProcArg::text(operatorName)});
}

ProcCall quoteBlockCall(const QString &id, bool block, const QString &operatorName)
{
    return ProcCall(QStringLiteral("ChangeBloccoPreventivo"),
                    {ProcArg::id(id), ProcArg::flag(block), ProcArg::text(operatorName)});
}

ProcCall deleteQuoteCall(const QString &id, bool administrator, const QString &operatorName)
{
    return ProcCall(QStringLiteral("DeletePreventivo"),
                    {ProcArg::id(id), ProcArg::flag(administrator), ProcArg::text(operatorName)});
}

ProcCall quoteRevisionCall(const QString &id, const QString &newId, const QString &operatorName)
{
    return ProcCall(QStringLiteral("RevisionePreventivo"),
                    {ProcArg::id(id), ProcArg::id(newId), ProcArg::text(operatorName)});
}

ProcCall undoQuoteRevisionCall(const QString &id, const QString &operatorName)
{
    return ProcCall(QStringLiteral("UndoRevisionePreventivo"),
                    {ProcArg::id(id), ProcArg::text(operatorName)});
}

QString blockedMessage(bool fixedExpiry, int days, const QDate &newExpiry)
{
    if (fixedExpiry)
        return QString();
    // With days at 30 the text ends "impostata a 30 giorni a partire da oggi."; the line with the
    // new date is added only below.
    QString text = QStringLiteral("Blocco preventivo completato.") + QStringLiteral("\n\n") +
                   QStringLiteral("La data di scadenza del preventivo è stata impostata a ") +
                   QString::number(days) + QStringLiteral(" giorni a partire da oggi.");
    // Without the date the server set, no date is made up here.
    if (newExpiry.isValid())
        text += QStringLiteral("\n\nNuova data scadenza ") + DateText(newExpiry) + QLatin1Char('.');
    return text;
}

QString unblockedMessage(bool fixedExpiry, int days)
{
    if (fixedExpiry)
        return QString();
    return QStringLiteral("Sblocco preventivo completato.") + QStringLiteral("\n\n") +
           QStringLiteral("La data di scadenza è stata rimossa, sarà impostata a ") +
           QString::number(days) + QStringLiteral(" giorni a partire dal prossimo blocco.");
}

QString quoteIdQueries(const QString &id)
{
    // The id is quoted once and reused in all three statements.
    const QString quoted = QuoteSql(id, true);
    // The three SELECTs (quote header, detail lines, and orders joined through the quote) are
    // separated by blank lines, and the text ends with one.
    return QStringLiteral("SELECT a.*\n FROM Preventivi a\n WHERE a.idPreventivo = ") + quoted +
           QStringLiteral(
               "\n\nSELECT a.*\n FROM Preventivo_Dettaglio a\n WHERE a.idPreventivo = ") +
           quoted +
           QStringLiteral("\n\nSELECT a.*\n FROM Ordini a\n INNER JOIN Preventivi b ON "
                          "(b.idPreventivo = a.idPreventivo)\n WHERE b.idPreventivo = ") +
           quoted + QStringLiteral("\n\n");
}

} // namespace qv::quotes
