#pragma once

// The procedure calls of the customer register and the customer search: the one place
// where their arguments are put together. No widgets and no database here.

#include <ProcCall.h>

namespace qv::customers {

enum class NameMatch { Contains = 0, StartsWith = 1 };
enum class Nationality { Italia = 0, Estero = 1, Tutte = 2 };

// What the filter panel holds, as typed.
struct CustomerFilter
{
    QString code;
    QString name;
    NameMatch nameMatch = NameMatch::Contains;
    QString vat;
    QString taxCode;
    Nationality nationality = Nationality::Italia;
    QString province; // Italia only; empty: every province
    QString country;  // Estero only; empty: every country
    bool includeInactive = false;
    bool withQuotesOnly = false;
    int months = 3; // 1..6, sent even when withQuotesOnly is off
};

// The name as a LIKE pattern: "%", "_" and "\" typed by the operator are escaped with "\"
// (the escape character of the server's text search), so they match themselves.
QString nameContainsPattern(const QString &name);
QString nameStartsWithPattern(const QString &name);

// EstraiClienti 0: the list's columns without rows.
ProcCall customerListShapeCall();
// EstraiClienti 1, …: the search of the filter panel.
ProcCall customerSearchCall(const CustomerFilter &filter);
// DatiCliente id: the editable row (none for a new id).
ProcCall customerRowCall(const QString &id);
// SetNewCodCliente id, operator: the code of a customer just inserted.
ProcCall newCustomerCodeCall(const QString &id, const QString &operatorName);
// ChangeStatoCliente id, 0/1, operator.
ProcCall customerStateCall(const QString &id, bool active, const QString &operatorName);

} // namespace qv::customers
