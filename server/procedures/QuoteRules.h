#pragma once

// What the quote procedures and the quote-line procedures share: reading a quote's state,
// the refusal of changes to a blocked one, the server's date, and the copy of a quote's
// lines with their own description copies.

#include "Procedures.h"

#include <QDateTime>

namespace qv::server::procedures::quotes {

[[noreturn]] void refuse(const QString &text);

struct QuoteState
{
    QString id;
    bool blocked = false;
    bool active = true;
    QVariant year;
    QVariant number;
    int revision = 0;
};

// The quote, or a refusal naming the procedure.
QuoteState readQuote(const ProcContext &ctx, const QString &id, const QString &procedure);
// Holds the quote's row until the transaction ends, then reads it: two workstations
// changing the lines of one quote (or one blocking it meanwhile) take turns.
QuoteState lockQuote(const ProcContext &ctx, const QString &id, const QString &procedure);
// Refuses any change of a blocked quote, whoever asks.
void requireUnblocked(const QuoteState &quote);

// Blocks an open quote for the operator; a quote whose expiry is not fixed expires the
// quote's number of days after today. Refuses a quote without a number.
void blockQuote(const ProcContext &ctx, const QuoteState &quote, const QString &oper);

// The server's clock now, and today at midnight as bound into dt columns.
QDateTime serverNow(const ProcContext &ctx);
QVariant dayValue(const QDate &day);

// "12/2026", and "12/2026 Rev. 2" from the second revision on.
QString displayNumber(qint64 number, qint64 year, qint64 revision);

// Amounts are written to the cent on both engines (SQLite holds them as reals).
QVariant cents(const QVariant &amount);

// Copies every line of quote `from` into quote `to` with new ids, in the order of the
// source (numbered 1..n even where the source had gaps), together with each line's own
// copy of its description and sheet values. A few statements whatever the number of lines.
void copyLines(const ProcContext &ctx, const QString &from, const QString &to, const QString &oper);

} // namespace qv::server::procedures::quotes
