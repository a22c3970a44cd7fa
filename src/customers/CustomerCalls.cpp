/*
 * Builds the ProcCall values of the customer procedures from plain values. The name typed for a
 * search becomes an escaped LIKE pattern, and each procedure's argument order is fixed here.
 */
#include "CustomerCalls.h"

#include <Routines.h>

namespace qv::customers {

QString nameContainsPattern(const QString &name)
{
    // Example: "ab" becomes "%ab%"; the starts-with form gives "ab%".
    return u'%' + EscapeLikePattern(name) + u'%';
}

QString nameStartsWithPattern(const QString &name)
{
    return EscapeLikePattern(name) + u'%';
}

ProcCall customerListShapeCall()
{
    return ProcCall(QStringLiteral("EstraiClienti"), {ProcArg::integer(0)});
}

ProcCall customerSearchCall(const CustomerFilter &filter)
{
    // Arguments in order: mode 1, code, name pattern, VAT, tax code, nationality 0/1/2, place,
    // include-inactive, quotes-only, months. Empty text fields are sent as null.
    ProcCall call(QStringLiteral("EstraiClienti"), {ProcArg::integer(1)});
    call << ProcArg::textOrNull(filter.code);
    // An empty name sends null rather than "%%".
    if (filter.name.isEmpty())
        call << ProcArg::null();
    else
        call << ProcArg::text(filter.nameMatch == NameMatch::StartsWith
                                  ? nameStartsWithPattern(filter.name)
                                  : nameContainsPattern(filter.name));
    call << ProcArg::textOrNull(filter.vat) << ProcArg::textOrNull(filter.taxCode);
    switch (filter.nationality) {
    case Nationality::Tutte:
        // For every nationality the place argument is null, whatever province or country was
        // typed.
        call << ProcArg::integer(2) << ProcArg::null();
        break;
    case Nationality::Estero:
        call << ProcArg::integer(1) << ProcArg::textOrNull(filter.country);
        break;
    case Nationality::Italia:
        call << ProcArg::integer(0) << ProcArg::textOrNull(filter.province);
        break;
    }
    call << ProcArg::flag(filter.includeInactive) << ProcArg::flag(filter.withQuotesOnly)
         << ProcArg::integer(filter.months);
    return call;
}

ProcCall customerRowCall(const QString &id)
{
    return ProcCall(QStringLiteral("DatiCliente"), {ProcArg::id(id)});
}

ProcCall newCustomerCodeCall(const QString &id, const QString &operatorName)
{
    return ProcCall(QStringLiteral("SetNewCodCliente"),
                    {ProcArg::id(id), ProcArg::text(operatorName)});
}

ProcCall customerStateCall(const QString &id, bool active, const QString &operatorName)
{
    return ProcCall(QStringLiteral("ChangeStatoCliente"),
                    {ProcArg::id(id), ProcArg::flag(active), ProcArg::text(operatorName)});
}

} // namespace qv::customers
