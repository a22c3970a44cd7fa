#pragma once

// The procedure calls of the quote list and its header page: the one place where their
// arguments are put together, and the texts built from what they return. No widgets and
// no database here.

#include <QDate>

#include <CustomerCalls.h>
#include <ProcCall.h>

namespace qv::quotes {

using customers::NameMatch;
using customers::Nationality;

// The customer part of the search, sent only while the customer search is switched on.
struct QuoteCustomerFilter
{
    QString code;
    QString name;
    NameMatch nameMatch = NameMatch::Contains;
    QString vat;
    QString taxCode;
    Nationality nationality = Nationality::Italia;
    QString province; // Italia only; empty: every province
    QString country;  // Estero only; empty: every country
};

// What the filter panel holds, as typed. Year, number and revision are digits or empty.
struct QuoteFilter
{
    QString year;
    QString number;
    QString revision;
    QString description;
    NameMatch descriptionMatch = NameMatch::Contains;
    QDate from; // invalid: no lower bound
    QDate to;   // invalid: no upper bound
    bool includeInactive = false;
    bool includeBlocked = true;
    bool byCustomer = false;
    QuoteCustomerFilter customer;
};

// EstraiPreventivi 0: the list's columns.
ProcCall quoteListShapeCall();
// EstraiPreventivi 1, …: nine arguments, fifteen with the customer search on.
ProcCall quoteSearchCall(const QuoteFilter &filter);
// DatiPreventivo id: the editable header row (none for a new id).
ProcCall quoteRowCall(const QString &id);
// SetNewPreventivo id, operator: year, number, revision and date of a quote just inserted.
ProcCall newQuoteNumberCall(const QString &id, const QString &operatorName);
// ClonePreventivo source, new id, operator.
ProcCall cloneQuoteCall(const QString &id, const QString &newId, const QString &operatorName);
// ChangeStatoPreventivo id, 1 reactivate / 0 deactivate, operator.
ProcCall quoteStateCall(const QString &id, bool active, const QString &operatorName);
// ChangeBloccoPreventivo id, 1 block / 0 unblock, operator.
ProcCall quoteBlockCall(const QString &id, bool block, const QString &operatorName);
// DeletePreventivo id, administrator flag, operator.
ProcCall deleteQuoteCall(const QString &id, bool administrator, const QString &operatorName);
// RevisionePreventivo blocked id, new id, operator.
ProcCall quoteRevisionCall(const QString &id, const QString &newId, const QString &operatorName);
// UndoRevisionePreventivo id, operator.
ProcCall undoQuoteRevisionCall(const QString &id, const QString &operatorName);

// The information shown after blocking or unblocking a quote whose expiry counts days from
// the blocking; empty for a fixed expiry, which the blocking leaves alone.
QString blockedMessage(bool fixedExpiry, int days, const QDate &newExpiry);
QString unblockedMessage(bool fixedExpiry, int days);

// "Copia Id in clipboard": the developer's queries for the quote.
QString quoteIdQueries(const QString &id);

} // namespace qv::quotes
