// Demo catalogue of a maker of pumps, valves and fittings: four suppliers, about sixty
// products of the three kinds (some no longer active), each with a drawn cover and its
// reduced copy. Rows already present are left alone, so loading twice changes nothing;
// ids, dates and pictures are the same on every run.

#include "DemoPictures.h"
#include "DemoRows.h"
#include "Dialect.h"
#include "Server.h"

#include <QDateTime>

#include <StoredPicture.h>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace qv::server {

namespace {

// The three kinds a product can have; Accessory and Documentation set the flAccessorio and
// flDocumentazione flags of its row, and documentation gets no price list.
enum Kind { Normal, Accessory, Documentation };

// One row of the demo catalogue. Its position in demoProducts, counted from 1, is its number n,
// and ids, dates and the modified flag are all derived from n rather than stored here.
struct DemoProduct
{
    // Product code such as "PCM-032". Its first three characters choose the price family, and the
    // digits after the dash give the size used for the price.
    const char *code;
    const char *description;
    int supplier; // index into demoSuppliers
    Kind kind;
    bool active;
    DemoArtwork artwork;
    // Colour written without an alpha byte; QColor::fromRgb ignores alpha, so every cover is drawn
    // opaque.
    QRgb colour;
    // Text for the nameplate, passed unchanged to DrawDemoPicture, so it must keep to that
    // function's four characters of digits and dashes.
    const char *digits;
};

// A supplier row, written to Fornitori by loadDemoSuppliers; products refer to it by its index in
// demoSuppliers.
struct DemoSupplier
{
    const char *id;
    const char *name;
    // Becomes flDefault; only the first entry sets it.
    bool isDefault;
};

// The first two were the demo's suppliers before the catalogue existed.
const DemoSupplier demoSuppliers[] = {
    {"{5D1E0C2A-6B7F-4C11-9A35-0F3B7E2D9C01}", "Produzione interna", true},
    {"{5D1E0C2A-6B7F-4C11-9A35-0F3B7E2D9C02}", "Meccanica Lombarda S.r.l.", false},
    {"{5D1E0C2A-6B7F-4C11-9A35-0F3B7E2D9C03}", "Fonderia Valsabbina S.p.A.", false},
    {"{5D1E0C2A-6B7F-4C11-9A35-0F3B7E2D9C04}", "Raccorderie Metalliche Venete S.r.l.", false},
};

// Colours used by the table below.
constexpr QRgb Blue = 0x1F5FA8, Red = 0xB22222, Green = 0x2E7D32, Orange = 0xE07B00,
               Grey = 0x7D8790, Brass = 0xC9A227, Inox = 0xB8C2CC, Black = 0x3A3F45,
               Teal = 0x00838F, Navy = 0x1A2F5A;

using A = DemoArtwork;

// Order matters: product n is entry n-1. Inserting or moving an entry changes the ids, dates and
// lists of every entry after it, while rows already stored keep the old ones. Appending at the end
// keeps existing ids stable.
const DemoProduct demoProducts[] = {
    // Pumps of the house.
    {"PCM-032",
     "Elettropompa centrifuga monoblocco CM 32-160",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Blue,
     "32"},
    {"PCM-040",
     "Elettropompa centrifuga monoblocco CM 40-200",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Blue,
     "40"},
    {"PCM-050",
     "Elettropompa centrifuga monoblocco CM 50-200",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Blue,
     "50"},
    {"PCM-065",
     "Elettropompa centrifuga monoblocco CM 65-250",
     0,
     Normal,
     false,
     A::MonoblockPump,
     Navy,
     "65"},
    {"PCX-025",
     "Pompa centrifuga in acciaio inox AISI 316 CX 25",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Inox,
     "25"},
    {"PCX-040",
     "Pompa centrifuga in acciaio inox AISI 316 CX 40",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Inox,
     "40"},
    {"PCX-050",
     "Pompa centrifuga in acciaio inox AISI 316 CX 50",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Inox,
     "50"},
    {"PSR-011",
     "Elettropompa sommersa per acque reflue 1,1 kW",
     0,
     Normal,
     true,
     A::SubmersiblePump,
     Green,
     "11"},
    {"PSR-022",
     "Elettropompa sommersa per acque reflue 2,2 kW",
     0,
     Normal,
     true,
     A::SubmersiblePump,
     Green,
     "22"},
    {"PSR-040",
     "Elettropompa sommersa per acque reflue 4 kW",
     0,
     Normal,
     true,
     A::SubmersiblePump,
     Teal,
     "40"},
    {"PMV-03",
     "Pompa multistadio verticale MV 3 stadi",
     0,
     Normal,
     true,
     A::VerticalPump,
     Blue,
     "3"},
    {"PMV-05",
     "Pompa multistadio verticale MV 5 stadi",
     0,
     Normal,
     true,
     A::VerticalPump,
     Blue,
     "5"},
    {"PMV-08",
     "Pompa multistadio verticale MV 8 stadi",
     0,
     Normal,
     true,
     A::VerticalPump,
     Navy,
     "8"},
    {"PAP-060",
     "Pompa autoadescante periferica PA 60",
     0,
     Normal,
     false,
     A::MonoblockPump,
     Orange,
     "60"},
    {"PAP-080",
     "Pompa autoadescante periferica PA 80",
     0,
     Normal,
     true,
     A::MonoblockPump,
     Orange,
     "80"},
    {"GP2-150",
     "Gruppo di pressurizzazione con 2 elettropompe verticali",
     0,
     Normal,
     true,
     A::VerticalPump,
     Teal,
     "2"},
    {"GP3-300",
     "Gruppo di pressurizzazione con 3 elettropompe e inverter",
     0,
     Normal,
     true,
     A::VerticalPump,
     Green,
     "3"},
    {"PDM-010", "Pompa dosatrice a membrana 10 l/h", 1, Normal, true, A::MonoblockPump, Red, "10"},
    // Valves.
    {"VSO-015",
     "Valvola a sfera a passaggio totale in ottone DN 15",
     2,
     Normal,
     true,
     A::LeverValve,
     Brass,
     "15"},
    {"VSO-020",
     "Valvola a sfera a passaggio totale in ottone DN 20",
     2,
     Normal,
     true,
     A::LeverValve,
     Brass,
     "20"},
    {"VSO-025",
     "Valvola a sfera a passaggio totale in ottone DN 25",
     2,
     Normal,
     true,
     A::LeverValve,
     Brass,
     "25"},
    {"VSO-032",
     "Valvola a sfera a passaggio totale in ottone DN 32",
     2,
     Normal,
     false,
     A::LeverValve,
     Brass,
     "32"},
    {"VSG-050",
     "Valvola a saracinesca flangiata in ghisa DN 50",
     2,
     Normal,
     true,
     A::HandwheelValve,
     Black,
     "50"},
    {"VSG-080",
     "Valvola a saracinesca flangiata in ghisa DN 80",
     2,
     Normal,
     true,
     A::HandwheelValve,
     Black,
     "80"},
    {"VSG-100",
     "Valvola a saracinesca flangiata in ghisa DN 100",
     2,
     Normal,
     true,
     A::HandwheelValve,
     Blue,
     "100"},
    {"VRC-040", "Valvola di ritegno a clapet DN 40", 2, Normal, false, A::LeverValve, Grey, "40"},
    {"VRC-065", "Valvola di ritegno a clapet DN 65", 2, Normal, true, A::LeverValve, Grey, "65"},
    {"VFW-080",
     "Valvola a farfalla wafer con leva DN 80",
     2,
     Normal,
     true,
     A::LeverValve,
     Blue,
     "80"},
    {"VFW-100",
     "Valvola a farfalla wafer con leva DN 100",
     2,
     Normal,
     true,
     A::LeverValve,
     Blue,
     "100"},
    {"VFW-150",
     "Valvola a farfalla wafer con riduttore DN 150",
     2,
     Normal,
     true,
     A::HandwheelValve,
     Navy,
     "150"},
    {"VSM-012",
     "Valvola di sicurezza a molla 1/2\"",
     2,
     Normal,
     true,
     A::HandwheelValve,
     Red,
     "12"},
    {"VSM-034",
     "Valvola di sicurezza a molla 3/4\"",
     2,
     Normal,
     true,
     A::HandwheelValve,
     Red,
     "34"},
    // Fittings.
    {"RCS-050", "Curva 90° a saldare in acciaio DN 50", 3, Normal, true, A::Elbow, Grey, "50"},
    {"RCS-080", "Curva 90° a saldare in acciaio DN 80", 3, Normal, true, A::Elbow, Grey, "80"},
    {"RCS-100", "Curva 90° a saldare in acciaio DN 100", 3, Normal, true, A::Elbow, Black, "100"},
    {"RTX-025", "Raccordo a T in acciaio inox DN 25", 3, Normal, true, A::Tee, Inox, "25"},
    {"RTX-050", "Raccordo a T in acciaio inox DN 50", 3, Normal, true, A::Tee, Inox, "50"},
    {"RRC-5032", "Riduzione concentrica DN 50 x 32", 3, Normal, true, A::Reducer, Grey, "5032"},
    {"RRC-8050", "Riduzione concentrica DN 80 x 50", 3, Normal, true, A::Reducer, Grey, "8050"},
    {"RMO-012", "Manicotto filettato in ottone 1/2\"", 3, Normal, false, A::Sleeve, Brass, "12"},
    {"RMO-100", "Manicotto filettato in ottone 1\"", 3, Normal, true, A::Sleeve, Brass, "1"},
    // Accessories.
    {"AMG-010",
     "Manometro a bagno di glicerina 0-10 bar",
     1,
     Accessory,
     true,
     A::Gauge,
     Inox,
     "10"},
    {"AMG-016",
     "Manometro a bagno di glicerina 0-16 bar",
     1,
     Accessory,
     true,
     A::Gauge,
     Inox,
     "16"},
    {"AKG-050", "Kit guarnizioni per flange DN 50", 3, Accessory, true, A::Gasket, Black, "50"},
    {"AKG-100", "Kit guarnizioni per flange DN 100", 3, Accessory, true, A::Gasket, Black, "100"},
    {"AFY-050", "Filtro a Y in ghisa DN 50", 2, Accessory, true, A::Tee, Red, "50"},
    {"AGA-065", "Giunto antivibrante in gomma DN 65", 1, Accessory, true, A::Sleeve, Black, "65"},
    {"AQE-1M",
     "Quadro elettrico di comando monofase",
     1,
     Accessory,
     true,
     A::ControlPanel,
     Blue,
     "230"},
    {"AQE-3T",
     "Quadro elettrico di comando trifase con inverter",
     1,
     Accessory,
     false,
     A::ControlPanel,
     Orange,
     "400"},
    {"AGL-005",
     "Galleggiante di livello con cavo 5 m",
     1,
     Accessory,
     true,
     A::FloatSwitch,
     Orange,
     "5"},
    {"ATM-020", "Kit tenuta meccanica di ricambio", 0, Accessory, true, A::Gasket, Teal, "20"},
    {"ACF-040", "Controflangia filettata DN 40", 3, Accessory, true, A::Gasket, Grey, "40"},
    {"ACF-080", "Controflangia filettata DN 80", 3, Accessory, true, A::Gasket, Grey, "80"},
    // Documentation.
    {"DOC-MIM",
     "Manuale di installazione e manutenzione pompe centrifughe",
     0,
     Documentation,
     true,
     A::Manual,
     Blue,
     "1"},
    {"DOC-CE", "Dichiarazione di conformità CE", 0, Documentation, true, A::Manual, Navy, "2026"},
    {"DOC-CE25",
     "Dichiarazione di conformità CE (edizione 2025)",
     0,
     Documentation,
     false,
     A::Manual,
     Grey,
     "2025"},
    {"DOC-COL", "Certificato di collaudo idraulico", 0, Documentation, true, A::Manual, Green, "3"},
    {"DOC-STV",
     "Schede tecniche valvole industriali",
     0,
     Documentation,
     true,
     A::Manual,
     Black,
     "4"},
    {"DOC-GP",
     "Manuale d'uso gruppi di pressurizzazione",
     0,
     Documentation,
     true,
     A::Manual,
     Teal,
     "5"},
    {"DOC-CUR",
     "Curve caratteristiche pompe serie CM",
     0,
     Documentation,
     true,
     A::Manual,
     Orange,
     "6"},
    {"DOC-ATX",
     "Istruzioni di sicurezza per ambienti ATEX",
     0,
     Documentation,
     true,
     A::Manual,
     Red,
     "7"},
};

// Id of demo product n, counted from 1, with n zero-padded to twelve digits in the last group; for
// example, n = 7 gives a last group of "000000000007". The same id also keys the product's cover.
QString demoProductId(int n)
{
    return QStringLiteral("{3B9E6D10-8C2F-4A57-B1E4-%1}").arg(n, 12, 10, QChar(u'0'));
}

// The encoded cover and its reduced copy, kept together so that both are stored under the same id.
struct StoredCover
{
    StoredPicture cover;
    StoredPicture preview;
};

// Draws one product's cover, encodes it, and derives the preview from the encoded cover with
// ReducedCopy. The result depends only on the product and the size.
StoredCover drawCover(const DemoProduct &p, const QSize &size = DemoPictureSize)
{
    StoredCover out;
    out.cover = StoredPictureFromImage(
        DrawDemoPicture(p.artwork, QColor::fromRgb(p.colour), QString::fromLatin1(p.digits), size));
    out.preview = ReducedCopy(out.cover);
    return out;
}

// Drawing and encoding are most of the demo's loading time and need no database: they
// run on every core while the rows wait.
QList<StoredCover> drawCovers(const QList<const DemoProduct *> &products, const QSize &size)
{
    // Sized up front so that each worker writes only the slot whose index it claimed, and so that
    // covers[i] matches products[i].
    QList<StoredCover> covers(products.size());
    // Shared work counter: each post-increment hands out one index, so every product is drawn
    // exactly once, whichever thread takes it.
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < products.size(); i = next++)
            covers[i] = drawCover(*products.at(i), size);
    };
    // Extra threads besides the caller: hardware_concurrency is clamped to 1..8, so a result of 0
    // gives no helpers and 16 cores give 7.
    const unsigned helpers = qBound(1u, std::thread::hardware_concurrency(), 8u) - 1;
    std::vector<std::thread> threads;
    // No more threads than products: with 8 cores and 3 products, only t = 0 and t = 1 start, so 2
    // helpers plus the caller cover the 3 items.
    for (unsigned t = 0; t < helpers && t + 1 < unsigned(products.size()); ++t)
        threads.emplace_back(work);
    // The calling thread takes indices too, so with no helpers the whole drawing runs here.
    work();
    // All workers must finish before returning, because the lambda holds references to covers,
    // next and products.
    for (std::thread &t : threads)
        t.join();
    return covers;
}

// Stores the cover and the preview under the same id, one row in each table. insertOrIgnore leaves
// an existing row in place.
void insertCover(Session &session, const Dialect &d, const QString &id, const StoredCover &c)
{
    session.execute(d.insertOrIgnore(QStringLiteral("Images"),
                                     {QStringLiteral("idImage"), QStringLiteral("imgImage")}),
                    {id, c.cover.bytes});
    session.execute(d.insertOrIgnore(QStringLiteral("Images_Preview"),
                                     {QStringLiteral("idImage"), QStringLiteral("imgPreview")}),
                    {id, c.preview.bytes});
}

// Column order of a Prodotti row; productValues returns its values in exactly this order, so the
// two must change together.
const QStringList productColumns = {QStringLiteral("idProdotto"),
                                    QStringLiteral("idImage"),
                                    QStringLiteral("txCodProdotto"),
                                    QStringLiteral("idFornitore"),
                                    QStringLiteral("txDescProdotto"),
                                    QStringLiteral("flProdottoAttivo"),
                                    QStringLiteral("flAccessorio"),
                                    QStringLiteral("flDocumentazione"),
                                    QStringLiteral("txUtenteIn"),
                                    QStringLiteral("dtIn"),
                                    QStringLiteral("txUtenteMod"),
                                    QStringLiteral("dtMod")};

// Builds one Prodotti row. The product id doubles as idImage, since covers are stored under the
// product id. When `changed` is set, the row records a modification 40 days after `entered`;
// otherwise both modification columns are null.
QVariantList productValues(const QString &id,
                           const QString &code,
                           const QString &description,
                           const DemoProduct &p,
                           const QDateTime &entered,
                           bool changed)
{
    // A null QVariant typed as a string, so that the unmodified columns are bound as NULL with a
    // string type rather than untyped.
    const QVariant none = QVariant(QMetaType(QMetaType::QString));
    return {id,
            id,
            code,
            QString::fromLatin1(demoSuppliers[p.supplier].id),
            description,
            p.active ? 1 : 0,
            p.kind == Accessory ? 1 : 0,
            p.kind == Documentation ? 1 : 0,
            QStringLiteral("ADMIN"),
            Dialect::dateTimeValue(entered),
            changed ? QVariant(QStringLiteral("VENDITE")) : none,
            changed ? Dialect::dateTimeValue(entered.addDays(40)) : none};
}

// Midday of a day some weeks back, so that the list's dates differ but stay stable
// within a day.
QDateTime demoDate(int daysAgo)
{
    // Counted from today, so a date moves forward one day per calendar day, yet stays fixed for
    // rows loaded on the same day.
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(12, 0));
}

} // namespace

// Inserts all rows in a single multi-row statement. Each row must hold one value per column, and
// the values are bound in row order; rows that conflict are skipped.
void insertDemoRows(Session &session,
                    const QString &table,
                    const QStringList &columns,
                    const QList<QVariantList> &rows)
{
    // No statement at all for an empty list, which would otherwise produce an INSERT with no
    // VALUES.
    if (rows.isEmpty())
        return;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // One placeholder group per row, such as "(?, ?, ?)" for three columns. Two rows then give
    // "(?, ?, ?),(?, ?, ?)" with six parameters.
    const QString row = u'(' + marks.join(QStringLiteral(", ")) + u')';
    QStringList values;
    QVariantList params;
    for (const QVariantList &r : rows) {
        values << row;
        // Appends the row's values, flattening all rows into one parameter list that matches the
        // placeholders in order.
        params += r;
    }
    session.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT DO NOTHING")
                        .arg(table, columns.join(QStringLiteral(", ")), values.join(u',')),
                    params);
}

namespace {

// Writes the four suppliers, all active and entered 400 days ago. Suppliers already present keep
// their rows.
void loadDemoSuppliers(Session &session)
{
    const Dialect d = Dialect::of(session);
    const QString sql = d.insertOrIgnore(QStringLiteral("Fornitori"),
                                         {QStringLiteral("idFornitore"),
                                          QStringLiteral("txDescFornitore"),
                                          QStringLiteral("flAttivo"),
                                          QStringLiteral("flDefault"),
                                          QStringLiteral("txUtenteIn"),
                                          QStringLiteral("dtIn")});
    for (const DemoSupplier &s : demoSuppliers)
        session.execute(sql,
                        {QString::fromLatin1(s.id),
                         QString::fromUtf8(s.name),
                         1,
                         s.isDefault ? 1 : 0,
                         QStringLiteral("SISTEMA"),
                         Dialect::dateTimeValue(demoDate(400))});
}

// ---- Price lists and links of the demo catalogue ------------------------------------------

struct DemoPrice
{
    // The first three characters of the codes this price applies to.
    const char *prefix;
    // Price in euro before the size term is added.
    double base;
    double perSize; // euro per unit of the size in the code (DN, stages, kW…)
};

// List prices of the house, in euro, by family and size.
const DemoPrice demoPrices[] = {
    {"PCM", 620, 6.5}, {"PCX", 980, 14},  {"PSR", 1150, 18}, {"PMV", 1450, 95}, {"PAP", 380, 2.5},
    {"GP2", 3200, 11}, {"GP3", 4800, 11}, {"PDM", 540, 20},  {"VSO", 18, 1.6},  {"VSG", 145, 3.1},
    {"VRC", 96, 2.2},  {"VFW", 210, 3.4}, {"VSM", 24, 0.9},  {"RCS", 18, 0.45}, {"RTX", 9.8, 0.35},
    {"RRC", 14, 0.3},  {"RMO", 4.2, 0.1}, {"AMG", 68, 1.5},  {"AKG", 42, 0.2},  {"AFY", 36, 1.1},
    {"AGA", 54, 1.2},  {"AQE", 310, 0},   {"AGL", 38, 2},    {"ATM", 75, 0},    {"ACF", 22, 0.4},
};

// List price of a demo code: base plus perSize times the size, rounded to half a euro. Examples:
// "PCM-032" gives 620 + 6.5·32 = 828; "RTX-025" gives 9.8 + 0.35·25 = 18.55, which rounds to 18.5.
// A prefix missing from demoPrices gives 100.
double demoListPrice(const QString &code)
{
    const QString prefix = code.left(3);
    // The size: the digits after the dash; of a reduction's two sizes, the larger one
    // ("RRC-8050": DN 80).
    QString digits;
    // Reads digits from the fifth character onward, after the three-letter family and the dash,
    // and stops at the first non-digit: "AQE-1M" reads "1".
    for (const QChar c : code.mid(4)) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    // More than three digits means a reducer's pair of sizes, and the first two are the larger:
    // "8050" gives 80. With no digits, toInt gives 0, leaving only the base price.
    const int size = (digits.size() > 3 ? digits.left(2) : digits).toInt();
    for (const DemoPrice &p : demoPrices)
        if (prefix == QLatin1String(p.prefix))
            return std::round((p.base + p.perSize * size) * 2) / 2; // to 50 cents
    return 100;
}

// Price list id: the product number padded to ten digits, followed by the list number padded to
// two. Product 12, list 1 gives "000000001201".
QString demoListId(int product, int list)
{
    return QStringLiteral("{3B9E6D10-8C2F-4A57-B2E4-%1%2}")
        .arg(product, 10, 10, QChar(u'0'))
        .arg(list, 2, 10, QChar(u'0'));
}

// Accessories and documents offered with the products of the house.
struct DemoLink
{
    // Code of the product that owns the links.
    const char *owner;
    // Entries not given in the initializer are null pointers, which is how a shorter list ends.
    const char *linked[6]; // ends at the first null
};

// Links are given by code and resolved to product numbers by demoProductNumber; their order
// becomes nuOrdineCollegamento.
const DemoLink demoLinks[] = {
    {"PCM-032", {"AMG-010", "ATM-020", "AQE-1M", "DOC-CUR", "DOC-MIM"}},
    {"PCM-040", {"AMG-010", "ATM-020", "AQE-3T", "DOC-CUR"}},
    {"PCM-050", {"AMG-016", "AKG-050", "AQE-3T", "DOC-CUR"}},
    {"PSR-011", {"AGL-005", "AQE-1M"}},
    {"PSR-022", {"AGL-005", "AQE-3T"}},
    {"GP2-150", {"AMG-016", "AGA-065", "DOC-GP"}},
    {"GP3-300", {"AMG-016", "AGA-065", "DOC-GP", "DOC-COL"}},
    {"VSG-050", {"AKG-050", "AFY-050"}},
    {"VFW-100", {"AKG-100"}},
};

// Product number of a code (1-based), found by linear search; 0 if no entry has that code.
int demoProductNumber(const char *code)
{
    for (int n = 1; n <= int(std::size(demoProducts)); ++n)
        if (qstrcmp(demoProducts[n - 1].code, code) == 0)
            return n;
    return 0;
}

// One base list for every product that is not documentation, a dealers' list for every
// third; links between the products above. Rows already there are left as they are.
void loadDemoPriceListsAndLinks(Session &session)
{
    // Dialect of this session, which builds the insert-or-ignore statements for its database.
    const Dialect d = Dialect::of(session);
    const QString listSql = d.insertOrIgnore(QStringLiteral("Prod_Listini"),
                                             {QStringLiteral("idProdListino"),
                                              QStringLiteral("idProdotto"),
                                              QStringLiteral("txCodListino"),
                                              QStringLiteral("txDescListino"),
                                              QStringLiteral("vlListino"),
                                              QStringLiteral("vlMaxSconto"),
                                              QStringLiteral("nuMaxPercSconto"),
                                              QStringLiteral("txUtenteIn"),
                                              QStringLiteral("dtIn")});
    // A null double, used for dealers' lists to leave vlMaxSconto empty.
    const QVariant noLimit = QVariant(QMetaType(QMetaType::Double));
    // n counts every entry, documentation included, so ids and the every-third rule follow
    // positions in demoProducts.
    for (int n = 1; n <= int(std::size(demoProducts)); ++n) {
        const DemoProduct &p = demoProducts[n - 1];
        if (p.kind == Documentation)
            continue;
        const double price = demoListPrice(QString::fromLatin1(p.code));
        // Dates run from 276 days ago for n = 1, moving 4 days closer for each later product.
        const QVariant entered = Dialect::dateTimeValue(demoDate(280 - n * 4));
        session.execute(listSql,
                        {demoListId(n, 1),
                         demoProductId(n),
                         QStringLiteral("BASE"),
                         QStringLiteral("Listino base %1").arg(QDate::currentDate().year()),
                         price,
                         std::round(price * 0.12 * 100) / 100,
                         p.kind == Accessory ? 15.0 : 10.0,
                         QStringLiteral("ADMIN"),
                         entered});
        // The dealers' list goes to every third position in the table; documentation at such a
        // position gets none, because the loop skipped it above.
        if (n % 3 == 0)
            session.execute(listSql,
                            {demoListId(n, 2),
                             demoProductId(n),
                             QStringLiteral("RIV"),
                             QStringLiteral("Listino rivenditori"),
                             std::round(price * 0.85 * 2) / 2,
                             noLimit,
                             5.0,
                             QStringLiteral("ADMIN"),
                             entered});
    }
    const QString linkSql = d.insertOrIgnore(QStringLiteral("Prod_Collegati"),
                                             {QStringLiteral("idProdotto"),
                                              QStringLiteral("idProdCollegato"),
                                              QStringLiteral("nuOrdineCollegamento"),
                                              QStringLiteral("flAccessorio"),
                                              QStringLiteral("txUtenteIn"),
                                              QStringLiteral("dtIn")});
    // Each owner's links are inserted as a whole or not at all; the check below decides.
    for (const DemoLink &link : demoLinks) {
        // A product that already has links keeps its own list and order.
        const QString ownerId = demoProductId(demoProductNumber(link.owner));
        // Any existing link for the owner skips it entirely, so a list the user has edited is
        // neither extended nor reordered.
        if (session
                .query(QStringLiteral("SELECT 1 FROM Prod_Collegati WHERE idProdotto = ?"),
                       {ownerId})
                .rowCount() > 0)
            continue;
        // Positions start at 1 and follow the order of `linked`.
        int position = 0;
        for (const char *code : link.linked) {
            if (!code)
                break;
            const int n = demoProductNumber(code);
            // flAccessorio on the link copies the kind of the linked product, not of the owner.
            session.execute(linkSql,
                            {ownerId,
                             demoProductId(n),
                             ++position,
                             demoProducts[n - 1].kind == Accessory ? 1 : 0,
                             QStringLiteral("ADMIN"),
                             Dialect::dateTimeValue(demoDate(200))});
        }
    }
}

} // namespace

// Loads suppliers, then the products that are missing together with their covers, then
// descriptions, then price lists and links. Products are written before the price lists and links
// that refer to them.
void loadDemoProducts(Session &session)
{
    const Dialect d = Dialect::of(session);
    loadDemoSuppliers(session);
    // A product already there keeps what it has, and its cover is not drawn again.
    QList<int> missing;
    QList<const DemoProduct *> toDraw;
    // Products already stored are skipped; their rows and pictures are neither drawn nor
    // rewritten.
    for (int n = 1; n <= int(std::size(demoProducts)); ++n) {
        if (session
                .query(QStringLiteral("SELECT 1 FROM Prodotti WHERE idProdotto = ?"),
                       {demoProductId(n)})
                .rowCount() > 0)
            continue;
        missing << n;
        // missing and toDraw grow together, so index i in each, and in covers below, refers to the
        // same product.
        toDraw << &demoProducts[n - 1];
    }
    // All drawing happens before the first insert, in parallel, using the product numbers
    // collected above.
    const QList<StoredCover> covers = drawCovers(toDraw, DemoPictureSize);
    const QString sql = d.insertOrIgnore(QStringLiteral("Prodotti"), productColumns);
    for (qsizetype i = 0; i < missing.size(); ++i) {
        const int n = missing.at(i);
        const DemoProduct &p = *toDraw.at(i);
        const QString id = demoProductId(n);
        session.execute(sql,
                        productValues(id,
                                      QString::fromLatin1(p.code),
                                      QString::fromUtf8(p.description),
                                      p,
                                      demoDate(300 - n * 4),
                                      n % 5 == 0));
        insertCover(session, d, id, covers.at(i));
    }
    // Descriptions receive every product, not only the ones inserted in this run.
    QList<DemoDescribedProduct> described;
    for (int n = 1; n <= int(std::size(demoProducts)); ++n) {
        const DemoProduct &p = demoProducts[n - 1];
        described << DemoDescribedProduct{demoProductId(n),
                                          QString::fromLatin1(p.code),
                                          QString::fromUtf8(p.description),
                                          p.artwork,
                                          p.kind == Accessory,
                                          p.kind == Documentation,
                                          QString::fromLatin1(p.digits)};
    }
    loadDemoDescriptions(session, described);
    loadDemoPriceListsAndLinks(session);
}

// Loads `count` generated products that cycle through the demo table, all inside one transaction
// that is committed only at the end. Covers are drawn once per artwork and copied on the server
// side.
void loadBulkProducts(Session &session, int count, const QSize &coverSize)
{
    Session::Use use(session);
    ScopedTransaction transaction(session);
    loadDemoSuppliers(session);
    // One drawing per kind of artwork, shared by value: the database still stores one
    // copy per product, as real covers would be.
    QList<const DemoProduct *> models;
    // Artworks in first-seen order. An artwork's index here is also the index of its cover in
    // covers and of its id list in byArtwork.
    QList<DemoArtwork> drawn;
    // The first product of each artwork is the one drawn, so its colour and digits become the
    // cover for every product of that artwork.
    for (const DemoProduct &p : demoProducts) {
        if (drawn.contains(p.artwork))
            continue;
        drawn << p.artwork;
        models << &p;
    }
    const QList<StoredCover> covers = drawCovers(models, coverSize);
    // Number of entries in the demo table: the generated products repeat the table with this
    // period.
    const int kinds = int(std::size(demoProducts));
    // Many rows per statement, and each picture sent once: the server copies it to every
    // product of its artwork from a template row, removed at the end. Sending the bytes
    // with every row would make PostgreSQL parse gigabytes of escaped text.
    const QString templateId = QStringLiteral("{B0000000-0000-4000-8000-FFFFFFFF%1}");
    for (qsizetype a = 0; a < covers.size(); ++a) {
        // Template id: the artwork index padded to four digits after "FFFFFFFF"; index 3 gives
        // "FFFFFFFF0003". Product ids use only padded counter digits, so none can share this
        // prefix.
        const QString id = templateId.arg(a, 4, 10, QChar(u'0'));
        session.execute(QStringLiteral("INSERT INTO Images (idImage, imgImage) VALUES (?, ?)"),
                        {id, covers.at(a).cover.bytes});
        session.execute(
            QStringLiteral("INSERT INTO Images_Preview (idImage, imgPreview) VALUES (?, ?)"),
            {id, covers.at(a).preview.bytes});
    }
    // Products per statement; with twelve columns, a full batch binds 2400 parameters.
    constexpr int Batch = 200;
    QList<QVariantList> products;
    // Ids of the current batch, grouped by artwork, waiting for their pictures to be copied.
    QList<QStringList> byArtwork(covers.size());
    // Writes the pending products, then copies each artwork's template picture to that artwork's
    // new ids. The products must be inserted first, because the copy selects from Prodotti.
    auto flush = [&] {
        insertDemoRows(session, QStringLiteral("Prodotti"), productColumns, products);
        products.clear();
        for (qsizetype a = 0; a < byArtwork.size(); ++a) {
            QStringList &ids = byArtwork[a];
            if (ids.isEmpty())
                continue;
            // One placeholder per id: three ids give "?, ?, ?". Empty lists were skipped above, so
            // repeated never gets a negative count.
            const QString marks = QStringLiteral("?, ").repeated(ids.size() - 1) + u'?';
            // The first parameter is the template row the join reads; the product ids follow in
            // the order of the IN list.
            QVariantList params{templateId.arg(a, 4, 10, QChar(u'0'))};
            for (const QString &id : ids)
                params << id;
            // The same copy runs for the full picture and for the preview, each from its own
            // template row.
            for (const auto &[table, column] :
                 {std::pair{"Images", "imgImage"}, std::pair{"Images_Preview", "imgPreview"}})
                session.execute(QStringLiteral("INSERT INTO %1 (idImage, %2) SELECT "
                                               "p.idProdotto, t.%2 FROM Prodotti p JOIN %1 t ON "
                                               "t.idImage = ? WHERE p.idProdotto IN (%3) ON "
                                               "CONFLICT DO NOTHING")
                                    .arg(QLatin1String(table), QLatin1String(column), marks),
                                params);
            // Clears this artwork's ids so that the next batch starts empty.
            ids.clear();
        }
    };
    for (int i = 0; i < count; ++i) {
        // Entry i uses demo entry i mod kinds, so product i and product i + kinds share code,
        // description and artwork.
        const DemoProduct &p = demoProducts[i % kinds];
        // The product id is the counter i + 1 padded to twelve digits, so ids stay unique however
        // large count gets.
        const QString id =
            QStringLiteral("{B0000000-0000-4000-8000-%1}").arg(i + 1, 12, 10, QChar(u'0'));
        products << productValues(
            id,
            QStringLiteral("%1-%2").arg(QString::fromLatin1(p.code)).arg(i + 1, 6, 10, QChar(u'0')),
            QStringLiteral("%1 (serie %2)")
                .arg(QString::fromUtf8(p.description))
                .arg(i / kinds + 1),
            p,
            demoDate(i % 1500),
            i % 7 == 0);
        byArtwork[drawn.indexOf(p.artwork)] << id;
        // Flushes as soon as the batch is full, so memory stays bounded whatever count is.
        if (products.size() == Batch)
            flush();
    }
    // Writes the last, partial batch. When count is 0 there are no rows and no ids, so it does
    // nothing.
    flush();
    // Removes the template rows by their shared prefix once every copy has been made; the pattern
    // cannot match generated product ids.
    for (const char *table : {"Images", "Images_Preview"})
        session.execute(
            QStringLiteral("DELETE FROM %1 WHERE idImage LIKE ?").arg(QLatin1String(table)),
            {QStringLiteral("{B0000000-0000-4000-8000-FFFFFFFF%")});
    // Nothing above is committed before this point.
    transaction.commit();
}

} // namespace qv::server
