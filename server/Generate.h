#pragma once

// A believable database of a chosen size for benchmarks and multi-workstation trials:
// customers, suppliers, products with covers, descriptions, price lists and links, quotes
// with priced lines. Everything follows from the seed and the end date, so two runs with
// the same options write the same rows (table digests equal).

#include <QDate>
#include <QList>
#include <QString>

#include <Session.h>
#include <utility>

namespace qv::server {

struct GenerateOptions
{
    quint32 seed = 1;
    int customers = 500;
    int products = 2000;
    int quotes = 1000;
    int linesEach = 4;
    // The last day of the data: quotes run over the three years that end with it.
    QDate until = QDate::currentDate();
};

struct GenerateSummary
{
    QList<std::pair<QString, qint64>> rows; // table, rows written
};

// The Italian message refusing options that cannot be honoured (negative sizes, quotes
// without a customer or a priced product); empty when they are fine.
QString generateOptionsProblem(const GenerateOptions &options);

// The Italian message refusing a database that already holds customers, products or
// quotes; empty when it holds none. The schema must exist.
QString generateTargetProblem(Session &session);

// Writes the data in one transaction over a database of the current schema. Returns false
// with the refusal in *problem (nothing written) when the options or the database are not
// fit; database failures throw DbError and leave nothing behind.
bool generateDatabase(Session &session,
                      const GenerateOptions &options,
                      GenerateSummary *summary,
                      QString *problem);

} // namespace qv::server
