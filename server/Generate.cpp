// Generated data of any size. Rows go to the server a few thousand values per statement;
// covers are sent once per kind and copied by the server, so a large catalogue does not
// carry megabytes of picture bytes through the driver.

#include "Generate.h"

#include "DemoPictures.h"
#include "Dialect.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>

#include <StoredPicture.h>
#include <array>
#include <cmath>

namespace qv::server {

namespace {

// Values per statement: PostgreSQL gains from fewer round trips up to its limit; the
// SQLite driver looks up each value's name by a linear search, so a statement's cost
// grows with the square of its values there.
int valuesPerStatement(Session &session)
{
    // The value count is divided by the table's column count to get rows per statement. For
    // Clienti, with 17 columns, SQLite gets 400 / 17 = 23 rows per INSERT and PostgreSQL gets 6000
    // / 17 = 352.
    return Dialect::of(session).isSQLite() ? 400 : 6000;
}

// Null values that still carry a type (string here, double below), bound wherever an optional
// column stays empty.
const QVariant NoText{QMetaType(QMetaType::QString)};
const QVariant NoNumber{QMetaType(QMetaType::Double)};

// Collects the rows of one table and sends them several per statement. A table whose rows
// point at another's flushes that one first, so the keys they name are there.
class RowWriter
{
public:
    // Columns arrive as one space-separated string, in the order each row's values must follow.
    // The batch size is a row count and is at least one, even when a table has more columns than a
    // statement allows values.
    RowWriter(Session &session, QString table, const QString &columns)
        : m_session(session)
        , m_table(std::move(table))
        , m_columns(columns.split(u' ', Qt::SkipEmptyParts))
        , m_batch(qMax(1, valuesPerStatement(session) / int(m_columns.size())))
    {
        // One parenthesised group of placeholders per row. With three columns it is "(?, ?, ?)",
        // repeated once per pending row when the statement is built.
        m_row = u'(' + QStringLiteral("?, ").repeated(m_columns.size() - 1) + QStringLiteral("?)");
    }
    // The parent is not owned and must outlive this writer. Every flush of this writer first
    // flushes each registered parent.
    void dependsOn(RowWriter *parent) { m_parents << parent; }

    // Values are appended flat, row after row. A statement is sent as soon as a full batch of rows
    // is pending, so memory stays bounded by one batch whatever the total size.
    void add(const QVariantList &row)
    {
        // The value count must match the column count, or the placeholders and bound values fall
        // out of step. The assertion only checks this in debug builds.
        Q_ASSERT(row.size() == m_columns.size());
        m_values += row;
        if (++m_pending == m_batch)
            flush();
    }

    // Sends every pending row in one INSERT. With nothing pending it returns at once, without
    // touching the parents.
    void flush()
    {
        if (m_pending == 0)
            return;
        // Parents go first, so every key these rows point at is already in the database when the
        // INSERT runs.
        for (RowWriter *parent : std::as_const(m_parents))
            parent->flush();
        // The SQL text is rebuilt only when the row count differs from the last statement's. Full
        // batches reuse the same text, and typically only the final, shorter batch builds a new
        // one.
        if (m_pending != m_statementRows) {
            m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                        .arg(m_table, m_columns.join(QStringLiteral(", ")));
            // Produces pending copies of the row group joined by commas. For example, two rows of
            // three columns give "(?, ?, ?),(?, ?, ?)".
            m_sql += QStringList(m_pending, m_row).join(u',');
            m_statementRows = m_pending;
        }
        // The flat value list binds positionally, row by row, to the placeholders built above.
        m_session.execute(m_sql, m_values);
        // The total counts rows, not values. It is what the summary reports for this table.
        m_written += m_pending;
        m_values.clear();
        m_pending = 0;
    }

    qint64 written() const { return m_written; }

private:
    // A held reference: the session must outlive the writer.
    Session &m_session;
    QString m_table;
    QStringList m_columns;
    // Writers flushed before this one, each holding rows this table refers to.
    QList<RowWriter *> m_parents;
    // Rows per statement, fixed at construction from the engine and the column count.
    int m_batch;
    QString m_row;
    // The last INSERT text, valid for m_statementRows rows.
    QString m_sql;
    int m_statementRows = 0;
    // Values of all pending rows in column order; the size is always m_pending times the column
    // count.
    QVariantList m_values;
    int m_pending = 0;
    qint64 m_written = 0;
};

// One stream of numbers per kind of data, so that asking for more quotes leaves the
// customers and the catalogue as they were.
QRandomGenerator streamFor(quint32 seed, quint32 stream)
{
    // The user's seed and a per-kind stream number together seed the generator. The same pair
    // always gives the same sequence, and different stream numbers give unrelated ones.
    const std::array<quint32, 2> words{seed, stream};
    return QRandomGenerator(words.data(), qsizetype(words.size()));
}

// Builds a 38-character braced id from a one-character table tag and a row number padded to twelve
// digits. For example, idFor('1', 42) gives "{E1000000-0000-4000-8000-000000000042}".
QString idFor(char table, int n)
{
    // Concatenated, not one pattern: "%1000000" would read as the placeholder %10.
    return QStringLiteral("{E") + QLatin1Char(table) +
           QStringLiteral("000000-0000-4000-8000-%1}").arg(n, 12, 10, QChar(u'0'));
}

// Picks one element of a fixed-size array uniformly, using the array length N as the bound.
template<typename T, size_t N> const T &pick(QRandomGenerator &rng, const T (&items)[N])
{
    return items[rng.bounded(int(N))];
}

// Rounds to the nearest hundredth. For example, 8.928 becomes 892.8 hundredths, rounds to 893 and
// returns 8.93.
double cents(double value)
{
    return std::round(value * 100) / 100;
}

// ---- Customers -------------------------------------------------------------------------

const char *const trades[] = {"MECCANICA",
                              "OFFICINE",
                              "CARPENTERIA",
                              "IDRAULICA",
                              "TERMOTECNICA",
                              "IMPIANTI",
                              "COSTRUZIONI",
                              "FONDERIA",
                              "TRAFILERIA",
                              "MINUTERIA",
                              "TORNERIA",
                              "STAMPAGGIO",
                              "AUTOMAZIONI",
                              "TECNOSERVIZI",
                              "IDROTERMICA",
                              "ELETTROMECCANICA"};
// Surnames are used both in company names and, stripped to letters, in e-mail addresses.
const char *const surnames[] = {
    "ROSSI",    "BIANCHI", "COLOMBO",    "FERRARI", "ESPOSITO", "RICCI",   "MARINO",
    "GRECO",    "BRUNO",   "GALLO",      "CONTI",   "DE LUCA",  "MANCINI", "COSTA",
    "GIORDANO", "RIZZO",   "LOMBARDI",   "MORETTI", "BARBIERI", "FONTANA", "SANTORO",
    "MARIANI",  "RINALDI", "CARUSO",     "FERRARA", "GALLI",    "MARTINI", "LEONE",
    "LONGO",    "GENTILE", "MARTINELLI", "VITALE",  "SERRA",    "COPPOLA", "DE ANGELIS"};
const char *const regions[] = {"BERGAMASCA",
                               "BRESCIANA",
                               "VENETA",
                               "FRIULANA",
                               "EMILIANA",
                               "TOSCANA",
                               "PIEMONTESE",
                               "LOMBARDA",
                               "ADRIATICA",
                               "DEL GARDA",
                               "DEL NORD",
                               "ITALIANA",
                               "PADANA",
                               "ALPINA"};
// "S.R.L." appears three times, so half of the picks of this list fall on it.
const char *const forms[] = {"S.R.L.", "S.R.L.", "S.R.L.", "S.P.A.", "S.N.C.", "S.A.S."};

// One town with its province code, postal code and telephone prefix. The customer row takes all
// four together, so they stay consistent with one another.
struct Place
{
    const char *name;
    const char *province;
    const char *cap;
    const char *phonePrefix;
};

// Each place is written into three customer columns (province, postal code, locality) and prefixes
// the telephone number.
const Place places[] = {
    {"Bergamo", "BG", "24121", "035"},
    {"Dalmine", "BG", "24044", "035"},
    {"Brescia", "BS", "25121", "030"},
    {"Lumezzane", "BS", "25065", "030"},
    {"Milano", "MI", "20121", "02"},
    {"Sesto San Giovanni", "MI", "20099", "02"},
    {"Monza", "MB", "20900", "039"},
    {"Como", "CO", "22100", "031"},
    {"Varese", "VA", "21100", "0332"},
    {"Lecco", "LC", "23900", "0341"},
    {"Torino", "TO", "10121", "011"},
    {"Rivoli", "TO", "10098", "011"},
    {"Novara", "NO", "28100", "0321"},
    {"Verona", "VR", "37121", "045"},
    {"Vicenza", "VI", "36100", "0444"},
    {"Schio", "VI", "36015", "0445"},
    {"Padova", "PD", "35121", "049"},
    {"Treviso", "TV", "31100", "0422"},
    {"Udine", "UD", "33100", "0432"},
    {"Pordenone", "PN", "33170", "0434"},
    {"Bologna", "BO", "40121", "051"},
    {"Modena", "MO", "41121", "059"},
    {"Reggio nell'Emilia", "RE", "42121", "0522"},
    {"Parma", "PR", "43121", "0521"},
    {"Firenze", "FI", "50122", "055"},
    {"Prato", "PO", "59100", "0574"},
    {"Ancona", "AN", "60121", "071"},
    {"Pesaro", "PU", "61121", "0721"},
    {"Roma", "RM", "00118", "06"},
    {"Napoli", "NA", "80121", "081"},
    {"Bari", "BA", "70121", "080"},
    {"Genova", "GE", "16121", "010"},
};

const char *const streets[] = {"Via Roma",
                               "Via dell'Industria",
                               "Via dell'Artigianato",
                               "Via Garibaldi",
                               "Via Mazzini",
                               "Via Milano",
                               "Viale Europa",
                               "Via Trieste",
                               "Via Galileo Galilei",
                               "Via Enrico Fermi",
                               "Via dei Mestieri",
                               "Via Alessandro Volta",
                               "Via Leonardo da Vinci",
                               "Corso Italia",
                               "Via Marconi"};

// An Italian VAT number: seven digits of the company, three of the office, the check digit.
QString vatNumber(int company, int office)
{
    // Ten digits: the company number reduced to seven digits, then the office as three. For
    // company 15 and office 3 this gives "0000015003".
    const QString digits = QStringLiteral("%1%2")
                               .arg(company % 10000000, 7, 10, QChar(u'0'))
                               .arg(office, 3, 10, QChar(u'0'));
    // The digits at odd positions (second, fourth, and so on) are doubled, and 9 is taken off any
    // result above 9. In the example, the 1 at position 5 counts 2, the 5 at position 6 counts 5,
    // and the 3 at position 9 counts 6, for a sum of 13.
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = digits.at(i).digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The check digit brings the sum up to a multiple of ten: (10 − 13 % 10) % 10 = 7, giving
    // "00000150037". A sum ending in 0 gives 0, thanks to the outer modulo.
    return digits + QString::number((10 - sum % 10) % 10);
}

QDateTime atWorkTime(const QDate &day, QRandomGenerator &rng)
{
    // Adds whole seconds from 08:00:00 up to 17:59:59 of the given day.
    return QDateTime(day, QTime(8, 0)).addSecs(rng.bounded(10 * 3600));
}

// Writes o.customers rows and returns the ids of the active ones only. The caller draws quote
// customers from that list, so a cancelled customer never receives a quote.
QStringList writeCustomers(Session &session, const GenerateOptions &o, qint64 *written)
{
    // Stream 1 is used only here, so the number of products or quotes asked for does not change
    // the customers.
    QRandomGenerator rng = streamFor(o.seed, 1);
    RowWriter rows(session,
                   QStringLiteral("Clienti"),
                   QStringLiteral("idCliente txCodCliente txDenominazione txPartitaIVA "
                                  "txCodFiscale flEstero txNazione txProvincia txCap txLocalita "
                                  "txIndirizzo txTelefono txEmailCommerciale txUtenteIn dtIn "
                                  "dtCanc txUtenteCanc"));
    // Ids of customers without a cancellation date, in row order.
    QStringList active;
    for (int n = 1; n <= o.customers; ++n) {
        const QString surname = QString::fromUtf8(pick(rng, surnames));
        // Three name styles, equally likely: trade, region and legal form; trade, surname and
        // form; or trade, surname and "& C. S.N.C.".
        const int style = rng.bounded(3);
        const QString name = style == 0 ? QStringLiteral("%1 %2 %3")
                                              .arg(QString::fromUtf8(pick(rng, trades)),
                                                   QString::fromUtf8(pick(rng, regions)),
                                                   QString::fromUtf8(pick(rng, forms)))
                             : style == 1 ? QStringLiteral("%1 %2 %3")
                                                .arg(QString::fromUtf8(pick(rng, trades)),
                                                     surname,
                                                     QString::fromUtf8(pick(rng, forms)))
                                          : QStringLiteral("%1 %2 & C. S.N.C.")
                                                .arg(QString::fromUtf8(pick(rng, trades)), surname);
        const Place &place = pick(rng, places);
        // 7n plus 0 to 6 keeps each customer's company digits distinct while 7n + 6 stays below
        // ten million. The office number runs from 1 to 100.
        const QString vat = vatNumber(n * 7 + rng.bounded(7), 1 + rng.bounded(100));
        QString mailName;
        for (const QChar c : surname.toLower())
            if (c.isLetter())
                mailName += c;
        // Entry dates fall between 30 and 2529 days before the final day, at a working-hours time.
        const QDateTime entered = atWorkTime(o.until.addDays(-30 - rng.bounded(2500)), rng);
        // About one customer in twenty is cancelled. Its cancellation date and user follow 200
        // days after entry.
        const bool inactive = rng.bounded(20) == 0;
        // The values of a braced list are evaluated left to right, so the random draws inside
        // happen in a fixed order for a given seed. The VAT number fills both the VAT and the
        // fiscal-code columns.
        rows.add({idFor('1', n),
                  QStringLiteral("C%1").arg(n, 6, 10, QChar(u'0')),
                  name,
                  vat,
                  vat,
                  0,
                  QStringLiteral("Italia"),
                  QString::fromLatin1(place.province),
                  QString::fromLatin1(place.cap),
                  QString::fromUtf8(place.name),
                  QStringLiteral("%1 %2")
                      .arg(QString::fromUtf8(pick(rng, streets)))
                      .arg(1 + rng.bounded(180)),
                  QStringLiteral("%1 %2")
                      .arg(QString::fromLatin1(place.phonePrefix))
                      .arg(1000000 + rng.bounded(8999999)),
                  QStringLiteral("acquisti@%1%2.example").arg(mailName).arg(n),
                  QStringLiteral("ADMIN"),
                  Dialect::dateTimeValue(entered),
                  inactive ? Dialect::dateTimeValue(entered.addDays(200)) : NoText,
                  inactive ? QVariant(QStringLiteral("ADMIN")) : NoText});
        if (!inactive)
            active << idFor('1', n);
    }
    // Sends the last, possibly partial, batch before the count is read.
    rows.flush();
    *written = rows.written();
    return active;
}

// ---- Catalogue -------------------------------------------------------------------------

enum Kind { Normal, Accessory, Documentation };

// One product family. Its description takes the size as %1; base and perSize make the list price;
// sizes holds the five values a product may draw.
struct Family
{
    const char *prefix;
    const char *description; // %1: the size
    Kind kind;
    DemoArtwork artwork;
    QRgb colour;
    // Price before randomisation: base + perSize × size.
    double base;
    double perSize;
    // Drawn uniformly. A value that appears twice, as in the control panels' voltages, is drawn
    // twice as often.
    int sizes[5];
};

const Family families[] = {
    {"PCM",
     "Elettropompa centrifuga monoblocco DN %1",
     Normal,
     DemoArtwork::MonoblockPump,
     0x1F5FA8,
     620,
     6.5,
     {32, 40, 50, 65, 80}},
    {"PSR",
     "Elettropompa sommersa per acque reflue %1 kW",
     Normal,
     DemoArtwork::SubmersiblePump,
     0x2E7D32,
     1150,
     180,
     {1, 2, 4, 5, 7}},
    {"PMV",
     "Pompa multistadio verticale %1 stadi",
     Normal,
     DemoArtwork::VerticalPump,
     0x00838F,
     1450,
     95,
     {3, 5, 8, 10, 12}},
    {"VSO",
     "Valvola a sfera in ottone DN %1",
     Normal,
     DemoArtwork::LeverValve,
     0xC9A227,
     18,
     1.6,
     {15, 20, 25, 32, 40}},
    {"VSG",
     "Valvola a saracinesca flangiata in ghisa DN %1",
     Normal,
     DemoArtwork::HandwheelValve,
     0x3A3F45,
     145,
     3.1,
     {50, 65, 80, 100, 150}},
    {"RCS",
     "Curva 90° a saldare in acciaio DN %1",
     Normal,
     DemoArtwork::Elbow,
     0x7D8790,
     18,
     0.45,
     {50, 65, 80, 100, 125}},
    {"RTX",
     "Raccordo a T in acciaio inox DN %1",
     Normal,
     DemoArtwork::Tee,
     0xB8C2CC,
     9.8,
     0.35,
     {20, 25, 32, 40, 50}},
    {"RRC",
     "Riduzione concentrica DN %1",
     Normal,
     DemoArtwork::Reducer,
     0x7D8790,
     14,
     0.3,
     {40, 50, 65, 80, 100}},
    {"AMG",
     "Manometro a bagno di glicerina 0-%1 bar",
     Accessory,
     DemoArtwork::Gauge,
     0xB8C2CC,
     68,
     1.5,
     {6, 10, 16, 25, 40}},
    {"AKG",
     "Kit guarnizioni per flange DN %1",
     Accessory,
     DemoArtwork::Gasket,
     0x3A3F45,
     42,
     0.2,
     {50, 65, 80, 100, 150}},
    {"AQE",
     "Quadro elettrico di comando %1 V",
     Accessory,
     DemoArtwork::ControlPanel,
     0xE07B00,
     310,
     0.1,
     {230, 400, 230, 400, 690}},
    {"DOC",
     "Manuale di installazione e manutenzione, edizione %1",
     Documentation,
     DemoArtwork::Manual,
     0x1A2F5A,
     0,
     0,
     {2022, 2023, 2024, 2025, 2026}},
};
// The family index f, from 0 up to FamilyCount − 1, is what productId and writeCovers encode and
// match.
constexpr int FamilyCount = int(std::size(families));

// Fixed supplier ids and names. Documentation products always take the first one.
const char *const suppliers[][2] = {
    {"{E0000000-0000-4000-8000-000000000001}", "Produzione interna"},
    {"{E0000000-0000-4000-8000-000000000002}", "Meccanica Lombarda S.r.l."},
    {"{E0000000-0000-4000-8000-000000000003}", "Fonderia Valsabbina S.p.A."},
    {"{E0000000-0000-4000-8000-000000000004}", "Raccorderie Metalliche Venete S.r.l."},
};

// A product's id carries its family, so that the server can give every product of a
// family its cover in one statement.
QString productId(int family, int n)
{
    // The family index is padded to six digits right after "{E2". The first nine characters, such
    // as "{E2000003" for family 3, are therefore shared by every product of that family.
    return QStringLiteral("{E2%1-0000-4000-8000-%2}")
        .arg(family, 6, 10, QChar(u'0'))
        .arg(n, 12, 10, QChar(u'0'));
}

// One price list row of a product, kept in memory so that quote lines can copy its code,
// description, price and limits.
struct PriceList
{
    QString id;
    QString code;
    QString description;
    double price = 0;
    // A NULL discount amount leaves only maxPercent as the limit, as the dealers' list does.
    QVariant maxDiscount; // NULL: only the percentage limits
    double maxPercent = 0;
};

// An active product that has at least one list; lists.first() is always the house list.
struct PricedProduct
{
    QString id;
    bool accessory = false;
    QList<PriceList> lists;
};

// All suppliers are active and only the first is flagged as default. The entry date is 3000 days
// before the final day, at 09:00.
void writeSuppliers(Session &session, const GenerateOptions &o, qint64 *written)
{
    RowWriter rows(
        session,
        QStringLiteral("Fornitori"),
        QStringLiteral("idFornitore txDescFornitore flAttivo flDefault txUtenteIn dtIn"));
    int n = 0;
    for (const auto &s : suppliers)
        rows.add({QString::fromLatin1(s[0]),
                  QString::fromUtf8(s[1]),
                  1,
                  n++ == 0 ? 1 : 0,
                  QStringLiteral("SISTEMA"),
                  Dialect::dateTimeValue(QDateTime(o.until.addDays(-3000), QTime(9, 0)))});
    rows.flush();
    *written = rows.written();
}

// Writers for the tables of a description: parents before children, since each one
// flushes in this order at the end.
struct DescriptionWriters
{
    // Each child writer names its parent, so a flush of any of them sends the rows its keys point
    // at first.
    explicit DescriptionWriters(Session &s)
        : sheets(s,
                 QStringLiteral("Prod_Schede"),
                 QStringLiteral("idSchedaProdotto idProdotto nuOrdineNelProdotto "
                                "txDescSchedaProdotto flSchedaProdottoAttiva txUtenteIn dtIn"))
        , items(s,
                QStringLiteral("Prod_Schede_Voci"),
                QStringLiteral("idVoceScheda idSchedaProdotto nuOrdineVoceScheda "
                               "txDescVoceScheda flVoceSchedaAttiva txUtenteIn dtIn"))
        , paragraphs(s,
                     QStringLiteral("Prod_Componenti"),
                     QStringLiteral("idCompProdotto idProdotto nuOrdineNelProdotto "
                                    "txDescCompProdotto flCompProdottoRiepilogo "
                                    "flCompProdottoAttivo txUtenteIn dtIn"))
        , parts(s,
                QStringLiteral("Prod_Comp_Parti"),
                QStringLiteral("idParteComp idCompProdotto nuOrdineParteComp txDescParteComp "
                               "nuQuantitaParte flParteCompImportante flParteCompAttiva "
                               "txUtenteIn dtIn"))
        , texts(s,
                QStringLiteral("Prod_Comp_Parte_Txt"),
                QStringLiteral("idTxtParte idParteComp nuOrdineParte txDescTxtParteRtf "
                               "txDescTxtParte flTestoInElenco flTxtParteAttiva txUtenteIn dtIn"))
        , tables(s,
                 QStringLiteral("Prod_Comp_Parte_Tab"),
                 QStringLiteral("idTabParte idParteComp nuOrdineParte txDescTabParte "
                                "txDescColVoce txDescColValore flTabParteAttiva txUtenteIn dtIn"))
        , tableItems(s,
                     QStringLiteral("Prod_Comp_Parte_Tab_Voci"),
                     QStringLiteral("idTabVoce idTabParte nuOrdineVoceTab txDescColVoce "
                                    "txDescColValore flVoceTabAttiva txUtenteIn dtIn"))
    {
        items.dependsOn(&sheets);
        parts.dependsOn(&paragraphs);
        texts.dependsOn(&parts);
        tables.dependsOn(&parts);
        tableItems.dependsOn(&tables);
    }

    // Sheets and paragraphs point at products, so the products writer must flush before them.
    void dependOn(RowWriter *products)
    {
        sheets.dependsOn(products);
        paragraphs.dependsOn(products);
    }

    void flush()
    {
        // Parents come before children in this order. Each flush would pull its parents anyway,
        // but the order keeps that extra work away.
        for (RowWriter *w : {&sheets, &items, &paragraphs, &parts, &texts, &tables, &tableItems})
            w->flush();
    }

    RowWriter sheets, items, paragraphs, parts, texts, tables, tableItems;
    // Shared by all products, so every description row gets its own id with the '3' tag.
    int next = 0; // ids of the description rows
};

QString nodeId(int n)
{
    return idFor('3', n);
}

const char *const materials[] = {"ghisa EN-GJL-250",
                                 "acciaio inox AISI 304",
                                 "acciaio inox AISI 316",
                                 "ottone CW617N",
                                 "acciaio al carbonio",
                                 "bronzo"};
const char *const features[] = {"Costruzione robusta per servizio continuo",
                                "Manutenzione ridotta e ricambi disponibili a magazzino",
                                "Collaudo idraulico al 100% prima della spedizione",
                                "Verniciatura epossidica resistente agli agenti atmosferici",
                                "Tenuta garantita fino alla pressione nominale",
                                "Installazione in qualunque posizione",
                                "Conforme alle direttive europee applicabili",
                                "Attacchi normalizzati per un montaggio senza adattatori"};

// A sheet of technical values, a paragraph with texts, a bulleted list and a table.
void describe(DescriptionWriters &w,
              QRandomGenerator &rng,
              const QString &product,
              const QString &title,
              int size,
              const QVariant &entered)
{
    // Each call adds 15 description rows: a sheet with four items, a paragraph with one part, four
    // texts, and a table with three rows. w.next therefore advances by 15.
    const QVariant admin = QStringLiteral("ADMIN");
    const QString sheet = nodeId(++w.next);
    w.sheets.add({sheet, product, 1, QStringLiteral("Dati tecnici"), 1, admin, entered});
    const QStringList items = {QStringLiteral("Pressione nominale"),
                               QStringLiteral("Temperatura massima"),
                               QStringLiteral("Materiale del corpo"),
                               QStringLiteral("Peso")};
    for (int i = 0; i < items.size(); ++i)
        w.items.add({nodeId(++w.next), sheet, i + 1, items.at(i), 1, admin, entered});

    const QString paragraph = nodeId(++w.next);
    w.paragraphs.add(
        {paragraph, product, 1, QStringLiteral("Caratteristiche"), 0, 1, admin, entered});
    const QString part = nodeId(++w.next);
    // The part carries the product description as its title. Its quantity is a typed NULL.
    w.parts.add({part, paragraph, 1, title, NoNumber, 0, 1, admin, entered});
    int position = 0;
    const QString material = QString::fromUtf8(pick(rng, materials));
    // The same sentence is stored twice: as HTML, with the material escaped and in bold, and as
    // plain text.
    const QString plain = QStringLiteral("Corpo in %1, misura %2.").arg(material).arg(size);
    w.texts.add({nodeId(++w.next),
                 part,
                 ++position,
                 QStringLiteral("<p>Corpo in <b>%1</b>, misura %2.</p>")
                     .arg(material.toHtmlEscaped())
                     .arg(size),
                 plain,
                 0,
                 1,
                 admin,
                 entered});
    // Three consecutive features from a random start, wrapping past the end. A start of 6 gives
    // features 6, 7 and 0.
    const int first = rng.bounded(int(std::size(features)));
    for (int i = 0; i < 3; ++i) {
        const QString line = QString::fromUtf8(features[(first + i) % int(std::size(features))]);
        // These texts carry the list flag set to 1, unlike the opening sentence, so they form the
        // bulleted list.
        w.texts.add({nodeId(++w.next),
                     part,
                     ++position,
                     QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped()),
                     line,
                     1,
                     1,
                     admin,
                     entered});
    }
    const QString table = nodeId(++w.next);
    w.tables.add({table,
                  part,
                  ++position,
                  QStringLiteral("Dimensioni"),
                  QStringLiteral("Quota"),
                  QStringLiteral("mm"),
                  1,
                  admin,
                  entered});
    const char *const quotas[] = {"A", "B", "H"};
    // Dimensions grow with the size: for size 50, A falls in 100–139, B in 150–189 and H in
    // 200–239.
    for (int i = 0; i < 3; ++i)
        w.tableItems.add({nodeId(++w.next),
                          table,
                          i + 1,
                          QString::fromLatin1(quotas[i]),
                          QString::number(size * (2 + i) + rng.bounded(40)),
                          1,
                          admin,
                          entered});
}

// Each family's cover drawn once and stored under a template id; the server copies it to
// every product of the family, then the templates go.
qint64 writeCovers(Session &session)
{
    // The count returned is the number of product rows that got a cover in Images. Previews are
    // copied too but not counted.
    qint64 written = 0;
    QList<StoredPicture> covers;
    for (const Family &f : families) {
        // Each family's picture is labelled with its 1-based position in families.
        QImage cover = DrawDemoPicture(f.artwork,
                                       QColor::fromRgb(f.colour),
                                       QString::number(int(covers.size()) + 1),
                                       QSize(96, 72));
        // The resolution stored in the file would otherwise follow the screen of the
        // process that draws, and the same seed would give other bytes elsewhere.
        cover.setDotsPerMeterX(3780);
        cover.setDotsPerMeterY(3780);
        // covers.at(f) then matches families[f] in the loop below.
        covers << StoredPictureFromImage(cover);
    }
    for (int f = 0; f < FamilyCount; ++f) {
        // The template id swaps "{E2" for "{E9". It cannot match the family's "{E2…%" pattern, so
        // the copy never selects the template itself.
        const QString templateId =
            productId(f, 0).replace(QStringLiteral("{E2"), QStringLiteral("{E9"));
        // Nine characters, "{E2" plus six family digits, followed by the LIKE wildcard. These ids
        // hold no % or _ before that point, so the prefix matches literally.
        const QString pattern = productId(f, 0).left(9) + u'%';
        for (const auto &[table, column] :
             {std::pair{"Images", "imgImage"}, std::pair{"Images_Preview", "imgPreview"}}) {
            // The picture bytes travel once per family and table. The copy below is done inside
            // the server.
            session.execute(QStringLiteral("INSERT INTO %1 (idImage, %2) VALUES (?, ?)")
                                .arg(QLatin1String(table), QLatin1String(column)),
                            {templateId, covers.at(f).bytes});
            // Relies on Prodotti being fully written: writeCatalogue flushes products before
            // calling this. Each product row's idImage is its own id, so the copied row is found
            // by the product id.
            const int copied =
                session.execute(QStringLiteral("INSERT INTO %1 (idImage, %2) SELECT p.idProdotto, "
                                               "t.%2 FROM Prodotti p JOIN %1 t ON t.idImage = ? "
                                               "WHERE p.idProdotto LIKE ?")
                                    .arg(QLatin1String(table), QLatin1String(column)),
                                {templateId, pattern});
            if (QLatin1String(table) == QLatin1String("Images"))
                written += copied;
            // The template row is removed once copied, leaving only product pictures.
            session.execute(
                QStringLiteral("DELETE FROM %1 WHERE idImage = ?").arg(QLatin1String(table)),
                {templateId});
        }
    }
    return written;
}

// Writes products, their lists, descriptions, accessory links and covers, and fills the per-table
// counts. It returns the active products that have a list, which is what quotes draw from.
QList<PricedProduct>
writeCatalogue(Session &session, const GenerateOptions &o, QHash<QString, qint64> *written)
{
    // Stream 2 keeps the catalogue the same whatever the customer count.
    QRandomGenerator rng = streamFor(o.seed, 2);
    RowWriter products(session,
                       QStringLiteral("Prodotti"),
                       QStringLiteral("idProdotto idImage txCodProdotto idFornitore "
                                      "txDescProdotto flProdottoAttivo flAccessorio "
                                      "flDocumentazione txUtenteIn dtIn txUtenteMod dtMod"));
    RowWriter lists(session,
                    QStringLiteral("Prod_Listini"),
                    QStringLiteral("idProdListino idProdotto txCodListino txDescListino "
                                   "vlListino vlMaxSconto nuMaxPercSconto txUtenteIn dtIn"));
    // List rows point at products, so each list flush first sends the pending products.
    lists.dependsOn(&products);
    DescriptionWriters descriptions(session);
    descriptions.dependOn(&products);
    QList<PricedProduct> priced;                 // active and with a list: what quotes offer
    QList<int> accessories;                      // indexes into priced
    // Owner id and entry time of active non-accessory products picked, about one in four, to
    // receive accessory links.
    QList<std::pair<QString, QDateTime>> owners; // pumps and valves that get links
    for (int n = 1; n <= o.products; ++n) {
        // The family is drawn uniformly and the size among its five. The product code then reads
        // prefix-size-number, for example "PCM-050-000012".
        const int f = rng.bounded(FamilyCount);
        const Family &family = families[f];
        const int size = family.sizes[rng.bounded(5)];
        const QString id = productId(f, n);
        const QDateTime entered = atWorkTime(o.until.addDays(-60 - rng.bounded(2000)), rng);
        // About one product in fifteen is inactive. It still gets its rows and lists but is never
        // offered in quotes.
        const bool active = rng.bounded(15) != 0;
        // About one product in six records a change by VENDITE 30 days after entry.
        const bool changed = rng.bounded(6) == 0;
        const QString description = QString::fromUtf8(family.description).arg(size);
        products.add(
            {id,
             id,
             QStringLiteral("%1-%2-%3")
                 .arg(QString::fromLatin1(family.prefix))
                 .arg(size, 3, 10, QChar(u'0'))
                 .arg(n, 6, 10, QChar(u'0')),
             QString::fromLatin1(suppliers[family.kind == Documentation
                                               ? 0
                                               : rng.bounded(int(std::size(suppliers)))][0]),
             description,
             active ? 1 : 0,
             family.kind == Accessory ? 1 : 0,
             family.kind == Documentation ? 1 : 0,
             QStringLiteral("ADMIN"),
             Dialect::dateTimeValue(entered),
             changed ? QVariant(QStringLiteral("VENDITE")) : NoText,
             changed ? Dialect::dateTimeValue(entered.addDays(30)) : NoText});
        const QVariant enteredValue = Dialect::dateTimeValue(entered);
        // One product in three gets a full description.
        if (rng.bounded(3) == 0)
            describe(descriptions, rng, id, description, size, enteredValue);
        // Documentation products get no price list and are never offered in quotes.
        if (family.kind == Documentation)
            continue;
        // The house list with both limits, and for some a dealers' list with a
        // percentage only.
        PricedProduct p{id, family.kind == Accessory, {}};
        // The base price is scaled by a factor from 0.9 to just under 1.1, then rounded to half
        // units. For PCM size 50 the base is 620 + 6.5 × 50 = 945; a factor of 0.95 gives 897.75,
        // which doubles to 1795.5, rounds to 1796 and halves to 898.
        const double price =
            std::round((family.base + family.perSize * size) * (0.9 + rng.bounded(0.2)) * 2) / 2;
        // The house list caps the discount both as an amount, 12% of the price to the cent (107.76
        // for 898), and as a percentage: 15 for accessories, 10 otherwise. The ids 2n − 1 and 2n
        // keep each product's two lists apart from every other product's.
        p.lists << PriceList{idFor('4', n * 2 - 1),
                             QStringLiteral("BASE"),
                             QStringLiteral("Listino base %1").arg(o.until.year()),
                             price,
                             cents(price * 0.12),
                             family.kind == Accessory ? 15.0 : 10.0};
        // About one product in three also gets the dealers' list: 85% of the price rounded to half
        // units, 5% maximum, no amount limit.
        if (rng.bounded(3) == 0)
            p.lists << PriceList{idFor('4', n * 2),
                                 QStringLiteral("RIV"),
                                 QStringLiteral("Listino rivenditori"),
                                 std::round(price * 0.85 * 2) / 2,
                                 NoNumber,
                                 5.0};
        for (const PriceList &l : std::as_const(p.lists))
            lists.add({l.id,
                       id,
                       l.code,
                       l.description,
                       l.price,
                       l.maxDiscount,
                       l.maxPercent,
                       QStringLiteral("ADMIN"),
                       enteredValue});
        if (!active)
            continue;
        // Accessories are remembered by their index in priced, which is the position they are
        // about to take.
        if (family.kind == Accessory)
            accessories << int(priced.size());
        else if (rng.bounded(4) == 0)
            owners << std::pair{id, entered};
        priced << p;
    }
    // Products, then lists, then descriptions: every parent is complete before the links and
    // covers that follow.
    products.flush();
    lists.flush();
    descriptions.flush();

    // Accessories offered with some of the products, each with its house list.
    RowWriter links(session,
                    QStringLiteral("Prod_Collegati"),
                    QStringLiteral("idProdotto idProdCollegato nuOrdineCollegamento "
                                   "flAccessorio idProdListino nuQuantita txUtenteIn dtIn"));
    // Without active accessories no link is written, and the links table stays empty.
    if (!accessories.isEmpty()) {
        for (const auto &[owner, entered] : std::as_const(owners)) {
            // One to three accessories, but never more than exist. They are taken consecutively
            // from a random start, wrapping. With five accessories, start 4 and count 2, indexes 4
            // and 0 are used.
            const int count = qMin(int(accessories.size()), 1 + rng.bounded(3));
            const int first = rng.bounded(int(accessories.size()));
            for (int k = 0; k < count; ++k) {
                const PricedProduct &a =
                    priced.at(accessories.at((first + k) % accessories.size()));
                // Each link offers the accessory with its house list, in quantity 1 or 2, one day
                // after the owner was entered.
                links.add({owner,
                           a.id,
                           k + 1,
                           1,
                           a.lists.first().id,
                           1 + rng.bounded(2),
                           QStringLiteral("ADMIN"),
                           Dialect::dateTimeValue(entered.addDays(1))});
            }
        }
    }
    // The links' parent rows were flushed above, so no dependency needs declaring. Covers come
    // last because they copy into rows of Prodotti.
    links.flush();
    (*written)[QStringLiteral("Images")] = writeCovers(session);

    (*written)[QStringLiteral("Prodotti")] = products.written();
    (*written)[QStringLiteral("Prod_Listini")] = lists.written();
    (*written)[QStringLiteral("Prod_Collegati")] = links.written();
    (*written)[QStringLiteral("Prod_Schede")] = descriptions.sheets.written();
    (*written)[QStringLiteral("Prod_Schede_Voci")] = descriptions.items.written();
    (*written)[QStringLiteral("Prod_Componenti")] = descriptions.paragraphs.written();
    (*written)[QStringLiteral("Prod_Comp_Parti")] = descriptions.parts.written();
    (*written)[QStringLiteral("Prod_Comp_Parte_Txt")] = descriptions.texts.written();
    (*written)[QStringLiteral("Prod_Comp_Parte_Tab")] = descriptions.tables.written();
    (*written)[QStringLiteral("Prod_Comp_Parte_Tab_Voci")] = descriptions.tableItems.written();
    return priced;
}

// ---- Quotes ----------------------------------------------------------------------------

const char *const subjects[] = {"Fornitura gruppo di pompaggio",
                                "Impianto di sollevamento acque reflue",
                                "Revisione stazione di spinta",
                                "Sostituzione valvole di linea",
                                "Ampliamento centrale idrica",
                                "Quadro di comando e accessori",
                                "Rete antincendio capannone",
                                "Ricambi per manutenzione programmata"};

// Requires a non-empty customers list, and a non-empty priced list when linesEach is above zero;
// generateDatabase checks both before calling.
void writeQuotes(Session &session,
                 const GenerateOptions &o,
                 const QStringList &customers,
                 const QList<PricedProduct> &priced,
                 QHash<QString, qint64> *written)
{
    // Stream 3, so asking for more quotes leaves customers and catalogue unchanged.
    QRandomGenerator rng = streamFor(o.seed, 3);
    RowWriter quotes(session,
                     QStringLiteral("Preventivi"),
                     QStringLiteral("idPreventivo nuAnnoPreventivo nuPreventivo nuRevisione "
                                    "dtPreventivo txNuPreventivo idCliente txDescOggetto "
                                    "flScadenzaFissa dtScadenza nuGGScadDalBlocco flBloccato "
                                    "dtBlocco txUtenteBlocco dtCanc txUtenteCanc txUtenteIn dtIn"));
    RowWriter lines(session,
                    QStringLiteral("Preventivo_Dettaglio"),
                    QStringLiteral("idPreventivoDet idPreventivo nuOrdinamento idProdotto "
                                   "idProdListino txCodListino txDescListino vlListino "
                                   "nuMaxPercSconto vlMaxSconto vlImporto nuQuantita "
                                   "flAccessorio flServizio flDocInFondo flProdottoAttivo "
                                   "txUtenteIn dtIn"));
    // Line rows point at quotes, so each line flush sends the pending quotes first.
    lines.dependsOn(&quotes);
    // Three years ending with the given day, the quotes evenly over them in order of date
    // so that each year's numbers rise with its dates.
    const QDate first(o.until.year() - 2, 1, 1);
    // The span counts both ends: from the first day of the year two before the final day's,
    // through the final day.
    const qint64 span = first.daysTo(o.until) + 1;
    // Last number used per year. A missing year reads 0, so each year's numbering starts again at
    // 1.
    QHash<int, int> lastNumber;
    // Revision of the previous quote. It keeps a revised quote from being revised again, so
    // revisions never go past 2.
    int lastRevision = 0;
    int lineNumber = 0;
    for (int i = 0; i < o.quotes; ++i) {
        // Integer division spreads the quotes evenly and in date order. With a span of 900 days
        // and 300 quotes, quote i falls on day 3i.
        const QDate day = first.addDays(span * i / qMax(1, o.quotes));
        const int year = day.year();
        // Now and then the office revises the quote before: the same number, revision 2.
        const bool revision =
            lastNumber.value(year) > 0 && lastRevision == 1 && rng.bounded(12) == 0;
        // A revision reuses the year's last number. It needs that year to have a number already,
        // so the first quote of a year is never a revision.
        const int number = revision ? lastNumber.value(year) : ++lastNumber[year];
        lastRevision = revision ? 2 : 1;
        const QDateTime entered = atWorkTime(day, rng);
        // Quotes within 30 days of the final day are never blocked. Older ones are blocked two
        // times in three.
        const bool recent = day.daysTo(o.until) < 30;
        const bool blocked = !recent && rng.bounded(3) != 0;
        const bool fixed = rng.bounded(3) == 0;
        // Only unblocked quotes can be cancelled, about one in fifteen.
        const bool inactive = !blocked && rng.bounded(15) == 0;
        const QString id = idFor('5', i + 1);
        // The expiry date, 60 days after the quote, is set when the term is fixed or the quote is
        // blocked. A quote without a fixed term counts 30 days from blocking instead. The number
        // text reads number, slash, year, then "Rev." and the revision.
        quotes.add(
            {id,
             year,
             number,
             revision ? 2 : 1,
             Dialect::dateTimeValue(day.startOfDay()),
             QStringLiteral("%1/%2 Rev. %3").arg(number).arg(year).arg(revision ? 2 : 1),
             customers.at(rng.bounded(int(customers.size()))),
             QString::fromUtf8(pick(rng, subjects)),
             fixed ? 1 : 0,
             fixed || blocked ? Dialect::dateTimeValue(day.addDays(60).startOfDay()) : NoText,
             fixed ? 0 : 30,
             blocked ? 1 : 0,
             blocked ? Dialect::dateTimeValue(entered.addDays(2)) : NoText,
             blocked ? QVariant(QStringLiteral("ADMIN")) : NoText,
             inactive ? Dialect::dateTimeValue(entered.addDays(5)) : NoText,
             inactive ? QVariant(QStringLiteral("ADMIN")) : NoText,
             QStringLiteral("ADMIN"),
             Dialect::dateTimeValue(entered)});
        for (int k = 1; k <= o.linesEach; ++k) {
            // Only active products that have a list are offered. Accessories are flagged on the
            // line.
            const PricedProduct &p = priced.at(rng.bounded(int(priced.size())));
            const PriceList &l = p.lists.at(rng.bounded(int(p.lists.size())));
            // A discount within both of the list's limits, to the cent.
            double limit = l.price * l.maxPercent / 100;
            if (!l.maxDiscount.isNull())
                limit = qMin(limit, l.maxDiscount.toDouble());
            // A random 0–100% of the limit, rounded down to the cent, so it never exceeds either
            // limit. For price 898, 10% and a cap of 107.76, the limit is 89.80; a draw of 37
            // gives 33.226, stored as 33.22, for an amount of 864.78.
            const double discount = std::floor(limit * rng.bounded(101) / 100 * 100) / 100;
            // Line ids come from one counter across all quotes. The list's code, description,
            // price and limits are copied onto the line.
            lines.add({idFor('6', ++lineNumber),
                       id,
                       k,
                       p.id,
                       l.id,
                       l.code,
                       l.description,
                       l.price,
                       l.maxPercent,
                       l.maxDiscount,
                       cents(l.price - discount),
                       1 + rng.bounded(10),
                       p.accessory ? 1 : 0,
                       0,
                       0,
                       1,
                       QStringLiteral("ADMIN"),
                       Dialect::dateTimeValue(entered)});
        }
    }
    // Quotes before lines. A lines flush would pull the quotes anyway.
    quotes.flush();
    lines.flush();
    (*written)[QStringLiteral("Preventivi")] = quotes.written();
    (*written)[QStringLiteral("Preventivo_Dettaglio")] = lines.written();
}

} // namespace

// Returns an empty string when the options can be used, otherwise the message shown to the user.
// Only the counts that are actually needed are required: quotes need customers, and quote lines
// need products.
QString generateOptionsProblem(const GenerateOptions &o)
{
    if (o.customers < 0 || o.products < 0 || o.quotes < 0 || o.linesEach < 0)
        return QStringLiteral("i numeri di clienti, prodotti, preventivi e righe non possono "
                              "essere negativi.");
    if (!o.until.isValid())
        return QStringLiteral("la data finale non è valida.");
    if (o.quotes > 0 && o.customers == 0)
        return QStringLiteral("per creare preventivi serve almeno un cliente.");
    if (o.quotes > 0 && o.linesEach > 0 && o.products == 0)
        return QStringLiteral("per creare righe di preventivo serve almeno un prodotto.");
    return {};
}

// The three counts come from one query. Any existing customer, product or quote refuses the run:
// ids built by idFor depend only on row numbers, so a second run would repeat them.
QString generateTargetProblem(Session &session)
{
    const DataSet held = session.query(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM Clienti), (SELECT COUNT(*) FROM Prodotti), "
                       "(SELECT COUNT(*) FROM Preventivi)"));
    const qint64 customers = held.value(0, 0).toLongLong();
    const qint64 products = held.value(0, 1).toLongLong();
    const qint64 quotes = held.value(0, 2).toLongLong();
    // An empty result means no problem, the same convention as generateOptionsProblem.
    if (customers + products + quotes == 0)
        return {};
    return QStringLiteral("il database contiene già dati (%1 clienti, %2 prodotti, %3 "
                          "preventivi): i dati generati si scrivono solo in un database "
                          "vuoto.")
        .arg(customers)
        .arg(products)
        .arg(quotes);
}

// Returns false with a message in problem, or true with the per-table row counts in summary. The
// options are checked before the session is used, and the database contents inside the same
// transaction that writes.
bool generateDatabase(Session &session,
                      const GenerateOptions &options,
                      GenerateSummary *summary,
                      QString *problem)
{
    *problem = generateOptionsProblem(options);
    if (!problem->isEmpty())
        return false;
    Session::Use use(session);
    // Every write below belongs to this transaction. The early returns leave before commit is
    // reached.
    ScopedTransaction transaction(session);
    *problem = generateTargetProblem(session);
    if (!problem->isEmpty())
        return false;
    QHash<QString, qint64> written;
    // Suppliers come before the catalogue, which refers to their ids. The pointer into the hash is
    // used only during this call, before later inserts can move entries.
    writeSuppliers(session, options, &written[QStringLiteral("Fornitori")]);
    const QStringList customers =
        writeCustomers(session, options, &written[QStringLiteral("Clienti")]);
    const QList<PricedProduct> priced = writeCatalogue(session, options, &written);
    // The options only guarantee customers and products exist. All customers may still be
    // cancelled, or every product may be documentation or inactive, leaving nothing to draw from.
    if (options.quotes > 0 &&
        (customers.isEmpty() || (options.linesEach > 0 && priced.isEmpty()))) {
        // Too few to draw from: every customer inactive or no product with a list.
        *problem = QStringLiteral("troppo pochi clienti attivi o prodotti con listino per "
                                  "creare i preventivi: aumentare --customers o --products.");
        return false;
    }
    // Quotes come last: they draw on the active customer ids and the priced products written
    // above.
    writeQuotes(session, options, customers, priced, &written);
    // ANALYZE runs after the commit, on the committed tables.
    transaction.commit();
    // The planner's figures for tables this size: without them the first searches are
    // planned as if the tables were empty (on SQLite nothing else would gather them).
    session.execute(QStringLiteral("ANALYZE"));
    // The order in which the summary lists the tables.
    const char *const order[] = {"Clienti",
                                 "Fornitori",
                                 "Prodotti",
                                 "Images",
                                 "Prod_Schede",
                                 "Prod_Schede_Voci",
                                 "Prod_Componenti",
                                 "Prod_Comp_Parti",
                                 "Prod_Comp_Parte_Txt",
                                 "Prod_Comp_Parte_Tab",
                                 "Prod_Comp_Parte_Tab_Voci",
                                 "Prod_Listini",
                                 "Prod_Collegati",
                                 "Preventivi",
                                 "Preventivo_Dettaglio"};
    summary->rows.clear();
    // Every table in the list gets a line. A table with no count in written reads 0.
    for (const char *table : order)
        summary->rows << std::pair{QString::fromLatin1(table),
                                   written.value(QString::fromLatin1(table))};
    return true;
}

} // namespace qv::server
