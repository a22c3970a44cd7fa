#pragma once

// The fourteen lookup tables in the order of their export, with their code column and
// the expression that describes a row.

#include "Dialect.h"

#include <QList>
#include <QString>

namespace qv::server {

struct LookupTable
{
    QString table;
    QString codeColumn;
};

const QList<LookupTable> &lookupTables();

// Description of a row: txDescrizione, or "Provincia (Regione)" for the provinces.
QString lookupDescriptionExpression(const LookupTable &lookup, const Dialect &dialect);

} // namespace qv::server
