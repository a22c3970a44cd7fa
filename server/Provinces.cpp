/*
 * Keeps a fixed table of Italian provinces (code, name, region) as UTF-8 C strings and serves it
 * three ways. italianProvinces converts the table once into a QList of Province that lives for the
 * rest of the process. loadProvinces writes that list through the dialect's insert-or-ignore
 * statement, stamping every row with "SISTEMA" and one shared timestamp.
 * provinceDescriptionExpression gives the SQL expression that shows a stored row as "name
 * (region)" in the syntax of the current engine.
 */
#include "Provinces.h"

#include "Dialect.h"

namespace qv::server {

namespace {

// Plain C strings keep the table constant data with no start-up cost. Names such as "Forlì-Cesena"
// are stored as UTF-8 bytes, which is why the conversion below uses fromUtf8 rather than Latin-1.
struct Row
{
    const char *code;
    const char *name;
    const char *region;
};

// Grouped by region, as the register lists them.
const Row rows[] = {
    {"AQ", "L'Aquila", "Abruzzo"},
    {"CH", "Chieti", "Abruzzo"},
    {"PE", "Pescara", "Abruzzo"},
    {"TE", "Teramo", "Abruzzo"},
    {"MT", "Matera", "Basilicata"},
    {"PZ", "Potenza", "Basilicata"},
    {"CZ", "Catanzaro", "Calabria"},
    {"CS", "Cosenza", "Calabria"},
    {"KR", "Crotone", "Calabria"},
    {"RC", "Reggio Calabria", "Calabria"},
    {"VV", "Vibo Valentia", "Calabria"},
    {"AV", "Avellino", "Campania"},
    {"BN", "Benevento", "Campania"},
    {"CE", "Caserta", "Campania"},
    {"NA", "Napoli", "Campania"},
    {"SA", "Salerno", "Campania"},
    {"BO", "Bologna", "Emilia-Romagna"},
    {"FE", "Ferrara", "Emilia-Romagna"},
    {"FC", "Forlì-Cesena", "Emilia-Romagna"},
    {"MO", "Modena", "Emilia-Romagna"},
    {"PR", "Parma", "Emilia-Romagna"},
    {"PC", "Piacenza", "Emilia-Romagna"},
    {"RA", "Ravenna", "Emilia-Romagna"},
    {"RE", "Reggio Emilia", "Emilia-Romagna"},
    {"RN", "Rimini", "Emilia-Romagna"},
    {"GO", "Gorizia", "Friuli-Venezia Giulia"},
    {"PN", "Pordenone", "Friuli-Venezia Giulia"},
    {"TS", "Trieste", "Friuli-Venezia Giulia"},
    {"UD", "Udine", "Friuli-Venezia Giulia"},
    {"FR", "Frosinone", "Lazio"},
    {"LT", "Latina", "Lazio"},
    {"RI", "Rieti", "Lazio"},
    {"RM", "Roma", "Lazio"},
    {"VT", "Viterbo", "Lazio"},
    {"GE", "Genova", "Liguria"},
    {"IM", "Imperia", "Liguria"},
    {"SP", "La Spezia", "Liguria"},
    {"SV", "Savona", "Liguria"},
    {"BG", "Bergamo", "Lombardia"},
    {"BS", "Brescia", "Lombardia"},
    {"CO", "Como", "Lombardia"},
    {"CR", "Cremona", "Lombardia"},
    {"LC", "Lecco", "Lombardia"},
    {"LO", "Lodi", "Lombardia"},
    {"MN", "Mantova", "Lombardia"},
    {"MI", "Milano", "Lombardia"},
    {"MB", "Monza e della Brianza", "Lombardia"},
    {"PV", "Pavia", "Lombardia"},
    {"SO", "Sondrio", "Lombardia"},
    {"VA", "Varese", "Lombardia"},
    {"AN", "Ancona", "Marche"},
    {"AP", "Ascoli Piceno", "Marche"},
    {"FM", "Fermo", "Marche"},
    {"MC", "Macerata", "Marche"},
    {"PU", "Pesaro e Urbino", "Marche"},
    {"CB", "Campobasso", "Molise"},
    {"IS", "Isernia", "Molise"},
    {"AL", "Alessandria", "Piemonte"},
    {"AT", "Asti", "Piemonte"},
    {"BI", "Biella", "Piemonte"},
    {"CN", "Cuneo", "Piemonte"},
    {"NO", "Novara", "Piemonte"},
    {"TO", "Torino", "Piemonte"},
    {"VB", "Verbano-Cusio-Ossola", "Piemonte"},
    {"VC", "Vercelli", "Piemonte"},
    {"BA", "Bari", "Puglia"},
    {"BT", "Barletta-Andria-Trani", "Puglia"},
    {"BR", "Brindisi", "Puglia"},
    {"FG", "Foggia", "Puglia"},
    {"LE", "Lecce", "Puglia"},
    {"TA", "Taranto", "Puglia"},
    {"CA", "Cagliari", "Sardegna"},
    {"NU", "Nuoro", "Sardegna"},
    {"OR", "Oristano", "Sardegna"},
    {"SS", "Sassari", "Sardegna"},
    {"SU", "Sud Sardegna", "Sardegna"},
    {"AG", "Agrigento", "Sicilia"},
    {"CL", "Caltanissetta", "Sicilia"},
    {"CT", "Catania", "Sicilia"},
    {"EN", "Enna", "Sicilia"},
    {"ME", "Messina", "Sicilia"},
    {"PA", "Palermo", "Sicilia"},
    {"RG", "Ragusa", "Sicilia"},
    {"SR", "Siracusa", "Sicilia"},
    {"TP", "Trapani", "Sicilia"},
    {"AR", "Arezzo", "Toscana"},
    {"FI", "Firenze", "Toscana"},
    {"GR", "Grosseto", "Toscana"},
    {"LI", "Livorno", "Toscana"},
    {"LU", "Lucca", "Toscana"},
    {"MS", "Massa-Carrara", "Toscana"},
    {"PI", "Pisa", "Toscana"},
    {"PT", "Pistoia", "Toscana"},
    {"PO", "Prato", "Toscana"},
    {"SI", "Siena", "Toscana"},
    {"BZ", "Bolzano", "Trentino-Alto Adige"},
    {"TN", "Trento", "Trentino-Alto Adige"},
    {"PG", "Perugia", "Umbria"},
    {"TR", "Terni", "Umbria"},
    {"AO", "Aosta", "Valle d'Aosta"},
    {"BL", "Belluno", "Veneto"},
    {"PD", "Padova", "Veneto"},
    {"RO", "Rovigo", "Veneto"},
    {"TV", "Treviso", "Veneto"},
    {"VE", "Venezia", "Veneto"},
    {"VR", "Verona", "Veneto"},
    {"VI", "Vicenza", "Veneto"},
};

} // namespace

const QList<Province> &italianProvinces()
{
    // A function-local static built by a lambda is initialised once, on the first call, and the
    // language makes that first initialisation thread-safe. The returned reference stays valid
    // until the program ends.
    static const QList<Province> list = [] {
        QList<Province> out;
        for (const Row &r : rows) {
            // The list keeps the order of rows, so callers see the provinces grouped by region in
            // the same sequence as the table.
            out.append({QString::fromUtf8(r.code),
                        QString::fromUtf8(r.name),
                        QString::fromUtf8(r.region)});
        }
        return out;
    }();
    return list;
}

QString provinceDescriptionExpression(const Dialect &dialect)
{
    // The two middle parts are quoted SQL literals and the outer two are column names, so the
    // engine builds the text row by row. For example, a row with "Roma" and "Lazio" yields "Roma
    // (Lazio)".
    return dialect.concat({QStringLiteral("txDescProvincia"),
                           QStringLiteral("' ('"),
                           QStringLiteral("txDescRegione"),
                           QStringLiteral("')'")});
}

void loadProvinces(Session &session)
{
    const Dialect dialect = Dialect::of(session);
    // The statement is built once and reused with bound parameters for each province. The column
    // order here must match the value order passed to execute below.
    const QString sql = dialect.insertOrIgnore(QStringLiteral("Tab_Province_Italiane"),
                                               {QStringLiteral("txCodProvincia"),
                                                QStringLiteral("txDescProvincia"),
                                                QStringLiteral("txDescRegione"),
                                                QStringLiteral("txUtenteIn"),
                                                QStringLiteral("dtIn")});
    // One timestamp is taken before the loop, so every row inserted by this call carries the same
    // dtIn.
    const QVariant now = Dialect::dateTimeValue(QDateTime::currentDateTime());
    // One statement runs per province. Because the statement is insert-or-ignore, a code that
    // already exists leaves its row untouched, and calling this again inserts nothing new.
    for (const Province &p : italianProvinces())
        session.execute(sql, {p.code, p.name, p.region, QStringLiteral("SISTEMA"), now});
}

} // namespace qv::server
