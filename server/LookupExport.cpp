// Export of the lookup tables into the files the lookup combo boxes read.

#include "Lookups.h"
#include "Provinces.h"
#include "Server.h"

#include <QDir>
#include <QFileInfo>

namespace qv::server {

// A function-local static built on the first call and shared by reference afterwards; the list
// order is the order in which exportLookupTables writes its files.
const QList<LookupTable> &lookupTables()
{
    static const QList<LookupTable> list = {
        {QStringLiteral("Tab_Tipo_Articoli"), QStringLiteral("txCodTipoArt")},
        {QStringLiteral("Tab_Tipo_Gruppi"), QStringLiteral("txCodTipoGrupp")},
        {QStringLiteral("Tab_Tipo_Macchine"), QStringLiteral("txCodTipoMacc")},
        {QStringLiteral("Tab_Macchine"), QStringLiteral("txCodiceMacchina")},
        {QStringLiteral("Tab_UM"), QStringLiteral("txCodUM")},
        {QStringLiteral("Tab_Formati_Disegno"), QStringLiteral("txCodDisegno")},
        {QStringLiteral("Tab_Finiture_Superficiali"), QStringLiteral("txCodFinitSuperf")},
        {QStringLiteral("Tab_Trattamenti_Termici"), QStringLiteral("txCodTrTermico")},
        {QStringLiteral("Tab_Province_Italiane"), QStringLiteral("txCodProvincia")},
        {QStringLiteral("Tab_Causali_Lavorazione"), QStringLiteral("txCodCauLav")},
        {QStringLiteral("Tab_Mod_Trasporto"), QStringLiteral("txCodTrasporto")},
        {QStringLiteral("Tab_Condiz_Pagamento"), QStringLiteral("txCodPagamento")},
        {QStringLiteral("Tab_Imballi"), QStringLiteral("txCodImballo")},
        {QStringLiteral("Tab_Rese"), QStringLiteral("txCodResa")},
    };
    return list;
}

// Only the provinces need an expression that depends on the dialect; every other table describes a
// row by its own txDescrizione column.
QString lookupDescriptionExpression(const LookupTable &lookup, const Dialect &dialect)
{
    if (lookup.table == u"Tab_Province_Italiane")
        return provinceDescriptionExpression(dialect);
    return QStringLiteral("txDescrizione");
}

// Writes one file per table, named after the table (Tab_UM gives Tab_UM.xml). The first save that
// fails stops the loop and returns false with saveToXml's message; files written before it stay on
// disk.
bool exportLookupTables(Session &session, const QString &folder, QString *errorText)
{
    const QString target = QDir::cleanPath(folder);
    // mkpath also succeeds when the folder already exists; both failures give the same Italian
    // message, which shows the path in the platform's native form.
    if (!QDir().mkpath(target) || !QFileInfo(target).isDir()) {
        if (errorText) {
            *errorText = QStringLiteral("Impossibile creare la cartella \"%1\".")
                             .arg(QDir::toNativeSeparators(target));
        }
        return false;
    }
    const Dialect dialect = Dialect::of(session);
    Session::Use use(session);
    for (const LookupTable &lookup : lookupTables()) {
        // Fixed texts only: the table and column names come from the list above.
        const QString sql =
            QStringLiteral("SELECT *, %1 AS Codice, %2 AS Descrizione FROM %3 ORDER BY %1")
                .arg(lookup.codeColumn, lookupDescriptionExpression(lookup, dialect), lookup.table);
        // Every column of the table, plus the code and description under the fixed aliases Codice
        // and Descrizione, with rows sorted by code.
        DataSet rows = session.query(sql);
        normalizeResult(rows, session.engine());
        const QString path = QDir(target).filePath(lookup.table + QStringLiteral(".xml"));
        if (!rows.saveToXml(path, errorText))
            return false;
    }
    return true;
}

} // namespace qv::server
