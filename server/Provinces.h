#pragma once

// The Italian provinces (and metropolitan cities) with their official two-letter codes,
// as every database holds them in Tab_Province_Italiane.

#include <QList>
#include <QString>

#include <Session.h>

namespace qv::server {

class Dialect;

struct Province
{
    QString code;   // txCodProvincia
    QString name;   // txDescProvincia
    QString region; // txDescRegione
};

// The 107 provinces of the national statistics register as of 2024 (Sud Sardegna
// included; the Sardinian reorganisation announced later is not yet in it).
const QList<Province> &italianProvinces();

// The description of a province row, "Provincia (Regione)", as the lookup files and the
// province procedure both show it.
QString provinceDescriptionExpression(const Dialect &dialect);

// Inserts the provinces that are missing; rows already present are left as they are
// (an administrator may have deactivated some). Idempotent.
void loadProvinces(Session &session);

} // namespace qv::server
