// The quote procedures through the session, on both engines: numbering of new quotes, the
// list and its filters, blocking with the expiry it sets, what a blocked quote refuses
// (through procedures and through its editable header), revisions, copies, deletion
// refusals, copies that fail half way leaving everything as it was, and quotes saved on
// several connections at once never sharing a number.

#include <QMutex>
#include <QTest>
#include <QThread>

#include <EditableResult.h>
#include <ProcCall.h>
#include <Server.h>
#include <TestDb.h>
#include <atomic>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

// Builds an id shaped like a braced GUID from a group and a serial, both zero-padded: idOf(5, 1)
// gives "{00000005-0000-0000-0000-000000000001}". The tests use group 1 for customers, 2 for
// products, 3 for paragraphs and parts, 5 for quotes, 6 for lines and 7 for orders, so ids of
// different kinds never collide.
QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

// One "?" is written per entry. QVariantMap keeps its keys sorted, so keys() and values() come out
// in the same order, and each column name lines up with its bound value.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Counts the rows of every table in the base schema, keyed by table name. Comparing two snapshots
// shows whether a step left any table with more or fewer rows than before.
QMap<QString, qint64> tableCounts(Session &s)
{
    QMap<QString, qint64> out;
    for (const TableSchema &t : baseSchema())
        out[t.name] =
            s.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).value(0, 0).toLongLong();
    return out;
}

// Installs a trigger called qv_test_fail that aborts every insert into `table`, so any procedure
// fails at the moment it writes there. SQLite can raise from the trigger body directly. PostgreSQL
// needs a plpgsql trigger function first, then a row-level trigger that runs it.
void failOnInsert(Session &s, const QString &table)
{
    if (s.engine() == Engine::SQLite) {
        s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE INSERT ON %1 BEGIN "
                                 "SELECT RAISE(ABORT, 'guasto simulato'); END")
                      .arg(table));
        return;
    }
    s.execute(QStringLiteral("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$"));
    s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE INSERT ON %1 FOR EACH ROW "
                             "EXECUTE FUNCTION qv_test_fail()")
                  .arg(table));
}

// Fixed ids shared by the catalogue and every test, so expected results can name them directly.
const QString customer = idOf(1, 1);
const QString foreignCustomer = idOf(1, 2);
const QString product = idOf(2, 1);
const QString accessory = idOf(2, 2);
const QString paragraph = idOf(3, 1);
const QString part = idOf(3, 2);

// Two customers, a product with a paragraph and a sub-paragraph, an accessory.
void insertCatalogue(Session &s)
{
    // The Italian customer has flEstero 0 and province MI, and the foreign one has flEstero 1 and
    // a nation. The customer filters in searchFilters match on exactly these values.
    insert(s,
           "Clienti",
           {{"idCliente", customer},
            {"txCodCliente", "C000001"},
            {"txDenominazione", "Idraulica Rossi S.r.l."},
            {"flEstero", 0},
            {"txProvincia", "MI"},
            {"txPartitaIVA", "01234567890"}});
    insert(s,
           "Clienti",
           {{"idCliente", foreignCustomer},
            {"txCodCliente", "C000002"},
            {"txDenominazione", "Wasser GmbH"},
            {"flEstero", 1},
            {"txNazione", "Germania"}});
    // The product is a main product and the accessory has flAccessorio 1. insertLine picks between
    // the two by its `main` flag.
    for (const auto &[id, code, isAccessory] :
         {std::tuple{product, "PCM-032", 0}, std::tuple{accessory, "ACC-001", 1}})
        insert(s,
               "Prodotti",
               {{"idProdotto", id},
                {"txCodProdotto", code},
                {"txDescProdotto", QString("Prodotto %1").arg(code)},
                {"flProdottoAttivo", 1},
                {"flAccessorio", isAccessory},
                {"flDocumentazione", 0}});
    // The product's paragraph at position 1. Line-level component state in insertLine refers to
    // it.
    insert(s,
           "Prod_Componenti",
           {{"idCompProdotto", paragraph},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 1},
            {"txDescCompProdotto", "Fornitura"}});
    // The catalogue part has quantity 3. Lines override it with 7, so a copied line can be told
    // apart from one rebuilt from the catalogue.
    insert(s,
           "Prod_Comp_Parti",
           {{"idParteComp", part},
            {"idCompProdotto", paragraph},
            {"nuOrdineParteComp", 1},
            {"txDescParteComp", "Girante"},
            {"nuQuantitaParte", 3}});
}

// Header values of a new quote. customerId and expiry default to null QVariants typed as string
// and date-time rather than to invalid ones. When left unset, they go into the row as typed nulls:
// no customer, or no fixed expiry.
struct Header
{
    QString object;
    QVariant customerId = QVariant(QMetaType(QMetaType::QString));
    bool fixed = false;
    QVariant expiry = QVariant(QMetaType(QMetaType::QDateTime));
    int days = 0;
};

// Saves a new quote as the window does: the header posted and numbered in one transaction.
void newQuote(Session &s, const QString &id, const Header &h)
{
    // The header post and the numbering run inside one transaction and are committed together at
    // the end. The concurrency test relies on this per-save transaction.
    ScopedTransaction t(s);
    EditableResult row =
        EditableResult::fromProcedure(s, ProcCall("DatiPreventivo", {ProcArg::id(id)}));
    // For an id that does not exist yet, DatiPreventivo returns no rows. The header is appended to
    // that empty result, so post() inserts it.
    QCOMPARE(row.rows().rowCount(), 0);
    const int r = row.rows().appendRow();
    row.rows().setValue(r, "idPreventivo", id);
    row.rows().setValue(r, "idCliente", h.customerId);
    row.rows().setValue(r, "txDescOggetto", h.object);
    row.rows().setValue(r, "flScadenzaFissa", h.fixed ? 1 : 0);
    row.rows().setValue(r, "dtScadenza", h.expiry);
    row.rows().setValue(r, "nuGGScadDalBlocco", h.days);
    row.post();
    // Numbering comes after post() because it assigns year and number to a row that must already
    // exist.
    s.call(ProcCall("SetNewPreventivo", {ProcArg::id(id), ProcArg::text("LUCIA")}));
    t.commit();
}

// A line of `quote` at `position`, with its own state of the paragraph and a sub-paragraph
// quantity of its own.
void insertLine(Session &s, const QString &quote, const QString &line, int position, bool main)
{
    // The line carries quantity 2.5 and a dtIn one hour ahead of local time. A main line also gets
    // its own paragraph state (flAttivo 0) and part text and quantity (7 instead of the
    // catalogue's 3). The revision test checks exactly these values on the copies.
    insert(s,
           "Preventivo_Dettaglio",
           {{"idPreventivoDet", line},
            {"idPreventivo", quote},
            {"nuOrdinamento", position},
            {"idProdotto", main ? product : accessory},
            {"vlListino", 100.0},
            {"vlImporto", 90.0},
            {"nuQuantita", 2.5},
            {"flAccessorio", main ? 0 : 1},
            {"flServizio", 0},
            {"dtIn", Dialect::dateTimeValue(QDateTime::currentDateTime().addSecs(3600))}});
    // Accessory lines have no paragraph or part rows, so their joined columns read as empty in
    // revisionsAndCopies.
    if (!main)
        return;
    insert(s,
           "PrevDet_Componenti",
           {{"idPreventivoDet", line}, {"idCompProdotto", paragraph}, {"flAttivo", 0}});
    insert(s,
           "PrevDet_Comp_Parti",
           {{"idPreventivoDet", line},
            {"idParteComp", part},
            {"txDescParteComp", "Girante speciale"},
            {"nuQuantitaParte", 7}});
}

// Reads the stored header straight from the table, bypassing the procedures, to check what they
// actually wrote.
DataSet quoteRow(Session &s, const QString &id)
{
    return s.query(QStringLiteral("SELECT * FROM Preventivi WHERE idPreventivo = ?"), {id});
}

// Builds the nine arguments of EstraiPreventivi. Index 0 is mode 1 (mode 0 returns only the
// columns). Then come year, number and revision; description pattern, from-date and until-date
// (indices 4 to 6, null here); and the flags that include inactive and blocked quotes. With the
// defaults, every latest revision is listed.
QList<ProcArg> search(const QVariant &year = {},
                      const QVariant &number = {},
                      const QVariant &revision = {},
                      bool inactive = true,
                      bool blocked = true)
{
    // A given year, number or revision is sent as text: search(2026) sends "2026". An absent one
    // is sent as null, meaning no filter.
    auto digits = [](const QVariant &v) {
        return v.isValid() ? ProcArg::text(v.toString()) : ProcArg::null();
    };
    return {ProcArg::integer(1),
            digits(year),
            digits(number),
            digits(revision),
            ProcArg::null(),
            ProcArg::null(),
            ProcArg::null(),
            ProcArg::flag(inactive),
            ProcArg::flag(blocked)};
}

// Collects txNuPreventivo in the order the procedure returns the rows, so comparisons also check
// the sort order.
QStringList listed(Session &s, const QList<ProcArg> &args)
{
    const DataSet rows = s.callForRows(ProcCall("EstraiPreventivi", args));
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, "txNuPreventivo").toString();
    return out;
}

// Source quote id, target quote id and user, the argument shape of the revision and copy
// procedures.
ProcCall call3(const char *name, const QString &a, const QString &b)
{
    return ProcCall(name, {ProcArg::id(a), ProcArg::id(b), ProcArg::text("LUCIA")});
}

// Quote id, a boolean flag and user, the argument shape of the state, block and delete procedures.
ProcCall callFlag(const char *name, const QString &id, bool flag)
{
    return ProcCall(name, {ProcArg::id(id), ProcArg::flag(flag), ProcArg::text("LUCIA")});
}

} // namespace

class TestQuotes : public QObject
{
    Q_OBJECT
private slots:
    // Procedures are registered once, before any test opens a session.
    void initTestCase() { registerProcedures(); }
    // Each _data function adds the engine column, so the test runs once on SQLite and once on
    // PostgreSQL.
    void numberingAndList_data() { test::TestDb::addEngineColumn(); }
    void numberingAndList();
    void searchFilters_data() { test::TestDb::addEngineColumn(); }
    void searchFilters();
    void blockingFreezesTheQuote_data() { test::TestDb::addEngineColumn(); }
    void blockingFreezesTheQuote();
    void revisionsAndCopies_data() { test::TestDb::addEngineColumn(); }
    void revisionsAndCopies();
    void deleteRefusals_data() { test::TestDb::addEngineColumn(); }
    void deleteRefusals();
    void copyFailingHalfWayChangesNothing_data();
    void copyFailingHalfWayChangesNothing();
    void demoQuotes_data() { test::TestDb::addEngineColumn(); }
    void demoQuotes();
    void concurrentSavesNeverShareANumber_data();
    void concurrentSavesNeverShareANumber();
};

void TestQuotes::numberingAndList()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertCatalogue(*s);

    // Mode 0 returns no rows but the full column set, which lets callers learn the list's shape
    // without data.
    const DataSet columns = s->callForRows(ProcCall("EstraiPreventivi", {ProcArg::integer(0)}));
    QCOMPARE(columns.rowCount(), 0);
    for (const char *name : {"idPreventivo",
                             "txNuPreventivo",
                             "txScadenza",
                             "txCodCliente",
                             "txDenominazione",
                             "txDescCliente",
                             "txDescMaxOperation",
                             "dtMaxOperation",
                             "txNomeFolder",
                             "txNomeFilePDF",
                             "txURLFilePDF",
                             "flOkProdottiPrincipali",
                             "flOkPrimoProdottoPrincipale",
                             "flBloccato"})
        QVERIFY2(columns.fieldIndex(name) >= 0, name);

    // The first quote expires 30 days after it is blocked and has a customer. The second has a
    // fixed expiry and no customer.
    newQuote(*s, idOf(5, 1), {"Pompe per irrigazione", customer, false, {}, 30});
    newQuote(*s, idOf(5, 2), {"Valvole", {}, true, QDateTime(QDate(2030, 1, 31), QTime()), 0});
    // The expected year and date come from the server's clock, which is what numbering uses, not
    // the test machine's.
    const QDate today = s->ReadServerTime().date();
    const DataSet first = quoteRow(*s, idOf(5, 1));
    QCOMPARE(first.value(0, "nuAnnoPreventivo").toInt(), today.year());
    // Numbering starts at 1 within the year and the next save gets 2. A new quote is revision 1
    // and starts unblocked.
    QCOMPARE(first.value(0, "nuPreventivo").toInt(), 1);
    QCOMPARE(first.value(0, "nuRevisione").toInt(), 1);
    // Revision 1 adds no suffix, so the display number is just number/year, such as "1/" followed
    // by the year.
    QCOMPARE(first.value(0, "txNuPreventivo").toString(), QString("1/%1").arg(today.year()));
    QCOMPARE(quoteRow(*s, idOf(5, 2)).value(0, "nuPreventivo").toInt(), 2);
    QCOMPARE(first.value(0, "flBloccato").toInt(), 0);

    // Numbering again changes nothing.
    s->call(ProcCall("SetNewPreventivo", {ProcArg::id(idOf(5, 1)), ProcArg::text("LUCIA")}));
    QCOMPARE(quoteRow(*s, idOf(5, 1)).value(0, "nuPreventivo").toInt(), 1);

    // The accessory is at position 1 and the main product at 2. The quote therefore has a main
    // product (flOkProdottiPrincipali 1), but its first line is not one
    // (flOkPrimoProdottoPrincipale 0).
    insertLine(*s, idOf(5, 1), idOf(6, 1), 1, false);
    insertLine(*s, idOf(5, 1), idOf(6, 2), 2, true);
    // Newest first: row 0 is the second quote and row 1 the first.
    const DataSet rows = s->callForRows(ProcCall("EstraiPreventivi", search()));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(1, "idPreventivo").toString(), idOf(5, 1));
    QCOMPARE(rows.value(1, "dtPreventivo").toDateTime().date(), today);
    // A days-based expiry is shown as a text rule, and a fixed one as its date in dd/MM/yyyy.
    QCOMPARE(rows.value(1, "txScadenza").toString(), QString("30 giorni dal blocco"));
    QCOMPARE(rows.value(0, "txScadenza").toString(), QString("31/01/2030"));
    QCOMPARE(rows.value(1, "txDescCliente").toString(),
             QString("C000001 - Idraulica Rossi S.r.l."));
    QCOMPARE(rows.value(1, "flOkProdottiPrincipali").toInt(), 1);
    QCOMPARE(rows.value(1, "flOkPrimoProdottoPrincipale").toInt(), 0);
    QCOMPARE(rows.value(0, "flOkProdottiPrincipali").toInt(), 0);
    // The last operation shown for the quote with lines is a product change. The untouched quote
    // still shows its creation.
    QCOMPARE(rows.value(1, "txDescMaxOperation").toString(), QString("Modifica prodotti"));
    QCOMPARE(rows.value(0, "txDescMaxOperation").toString(), QString("Creazione"));
    QVERIFY(rows.value(0, "dtMaxOperation").toDateTime().isValid());

    // A number once given is never rewritten through the editable header.
    EditableResult edit =
        EditableResult::fromProcedure(*s, ProcCall("DatiPreventivo", {ProcArg::id(idOf(5, 1))}));
    // Only the number is changed, so a refusal from post() can only come from that column. The
    // reread afterwards shows the stored number kept.
    edit.rows().setValue(0, "nuPreventivo", 99);
    QVERIFY_THROWS_EXCEPTION(DbError, edit.post());
    QCOMPARE(quoteRow(*s, idOf(5, 1)).value(0, "nuPreventivo").toInt(), 1);
}

void TestQuotes::searchFilters()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertCatalogue(*s);
    // Quote 1 has the Italian customer, quote 2 the foreign one and quote 3 none. Mixed-case
    // objects and a literal "%" exercise the description filter.
    newQuote(*s, idOf(5, 1), {"Pompe 100% inox", customer});
    newQuote(*s, idOf(5, 2), {"Valvole a sfera", foreignCustomer});
    newQuote(*s, idOf(5, 3), {"POMPE sommerse"});
    // Quote 2 becomes inactive and quote 3 blocked, so each of the two flag filters drops exactly
    // one quote.
    s->call(callFlag("ChangeStatoPreventivo", idOf(5, 2), false));
    s->call(callFlag("ChangeBloccoPreventivo", idOf(5, 3), true));
    const int year = s->ReadServerTime().date().year();
    const QString y = QString::number(year);
    // Date filters take the day as yyyyMMdd text.
    const QString today = s->ReadServerTime().date().toString("yyyyMMdd");
    // Copies the default arguments and replaces one position, such as index 4 for the description
    // pattern.
    auto with = [&](int index, const ProcArg &arg, QList<ProcArg> args = search()) {
        args[index] = arg;
        return args;
    };
    // Extends the nine arguments with six customer filters: code, name, two unused nulls,
    // nationality and place. Nationality 0 means Italian, 1 abroad and 2 either, as the cases
    // below use it.
    auto customerArgs =
        [&](const ProcArg &code, const ProcArg &name, int nationality, const ProcArg &place) {
            return search() << code << name << ProcArg::null() << ProcArg::null()
                            << ProcArg::integer(nationality) << place;
        };
    const QString n1 = "1/" + y, n2 = "2/" + y, n3 = "3/" + y;
    // Expected numbers are newest first. "%pompe%" matches both "Pompe 100% inox" and "POMPE
    // sommerse", so matching ignores case. In "%100\%%" the backslash makes the middle "%"
    // literal, leaving only quote 1. Lowercase "c000001", "mi" and "germ" show that code and place
    // also match regardless of case, and that place works as a prefix.
    const QList<std::tuple<const char *, QList<ProcArg>, QStringList>> cases = {
        {"everything", search(), {n3, n2, n1}},
        {"year", search(year), {n3, n2, n1}},
        {"other year", search(year - 1), {}},
        {"number", search(year, 2), {n2}},
        {"revision 2 of nothing", search({}, {}, 2), {}},
        {"no inactive", search({}, {}, {}, false, true), {n3, n1}},
        {"no blocked", search({}, {}, {}, true, false), {n2, n1}},
        {"description contains, any case", with(4, ProcArg::text("%pompe%")), {n3, n1}},
        {"percent typed as itself", with(4, ProcArg::text("%100\\%%")), {n1}},
        {"from today", with(5, ProcArg::text(today)), {n3, n2, n1}},
        {"until yesterday",
         with(6,
              ProcArg::text(QDate::fromString(today, "yyyyMMdd").addDays(-1).toString("yyyyMMdd"))),
         {}},
        {"customer code",
         customerArgs(ProcArg::text("c000001"), ProcArg::null(), 2, ProcArg::null()),
         {n1}},
        {"Italian in MI",
         customerArgs(ProcArg::null(), ProcArg::null(), 0, ProcArg::text("mi")),
         {n1}},
        {"abroad in Germany",
         customerArgs(ProcArg::null(), ProcArg::null(), 1, ProcArg::text("germ")),
         {n2}},
        {"company name",
         customerArgs(ProcArg::null(), ProcArg::text("%gmbh%"), 2, ProcArg::null()),
         {n2}},
    };
    // On failure, the message shows which case failed and what the list actually returned.
    for (const auto &[name, args, expected] : cases)
        QVERIFY2(listed(*s, args) == expected,
                 qPrintable(QString("%1: %2").arg(name, listed(*s, args).join(", "))));

    // Each of these must throw: a year that is not all digits, a from-date with month 13, and a
    // call that stops after eight arguments (without the blocked flag).
    for (const QList<ProcArg> &bad :
         {with(1, ProcArg::text("20x6")), with(5, ProcArg::text("20261399")), search().mid(0, 8)})
        QVERIFY_THROWS_EXCEPTION(DbError, s->call(ProcCall("EstraiPreventivi", bad)));
}

void TestQuotes::blockingFreezesTheQuote()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertCatalogue(*s);
    const QString days = idOf(5, 1), fixed = idOf(5, 2);
    newQuote(*s, days, {"Pompe", customer, false, {}, 30});
    newQuote(*s, fixed, {"Valvole", {}, true, QDateTime(QDate(2030, 1, 31), QTime()), 0});
    insertLine(*s, days, idOf(6, 1), 1, true);
    const QDate today = s->ReadServerTime().date();

    // Blocking a days-based quote sets its expiry to the server date plus nuGGScadDalBlocco: 30
    // days here. A fixed expiry stays as it was. The blocking user is recorded.
    DataSet blocked = s->callForRows(callFlag("ChangeBloccoPreventivo", days, true));
    QCOMPARE(blocked.value(0, "dtScadenza").toDateTime().date(), today.addDays(30));
    QCOMPARE(quoteRow(*s, days).value(0, "txUtenteBlocco").toString(), QString("LUCIA"));
    QCOMPARE(s->callForRows(callFlag("ChangeBloccoPreventivo", fixed, true))
                 .value(0, "dtScadenza")
                 .toDateTime()
                 .date(),
             QDate(2030, 1, 31));

    // Refused by the procedures...
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(callFlag("ChangeStatoPreventivo", days, false)));
    // Deletion reports refusal as an ErrMess value in its result row rather than by throwing.
    QCOMPARE(
        s->callForRows(callFlag("DeletePreventivo", days, true)).value(0, "ErrMess").toString(),
        QString("Impossibile eliminare un preventivo bloccato."));
    // ...and by the database, for the editable header and lines; filing stays allowed.
    {
        // The object text is an ordinary header column, so a refusal here comes from the block on
        // the row.
        EditableResult edit =
            EditableResult::fromProcedure(*s, ProcCall("DatiPreventivo", {ProcArg::id(days)}));
        edit.rows().setValue(0, "txDescOggetto", "Altro");
        QVERIFY_THROWS_EXCEPTION(DbError, edit.post());
    }
    // Plain SQL on the lines of a blocked quote is refused as well, whether an update or a delete.
    for (const char *sql :
         {"UPDATE Preventivo_Dettaglio SET nuQuantita = 3", "DELETE FROM Preventivo_Dettaglio"})
        QVERIFY_THROWS_EXCEPTION(DbError, s->execute(sql));
    // The header is reopened for each column, so each post carries a single change. The folder,
    // PDF name and URL must all go through while the quote is blocked.
    for (const char *column : {"txNomeFolder", "txNomeFilePDF", "txURLFilePDF"}) {
        EditableResult edit =
            EditableResult::fromProcedure(*s, ProcCall("DatiPreventivo", {ProcArg::id(days)}));
        edit.rows().setValue(0, column, "P0001-2026");
        edit.post();
    }
    // The refused edits left the object and the line quantity untouched, while the filing column
    // did change.
    QCOMPARE(quoteRow(*s, days).value(0, "txDescOggetto").toString(), QString("Pompe"));
    QCOMPARE(quoteRow(*s, days).value(0, "txNomeFolder").toString(), QString("P0001-2026"));
    QCOMPARE(s->query("SELECT nuQuantita FROM Preventivo_Dettaglio").value(0, 0).toDouble(), 2.5);

    // Unblocking clears a days-based expiry only; the quote can change again.
    QVERIFY(s->callForRows(callFlag("ChangeBloccoPreventivo", days, false))
                .value(0, "dtScadenza")
                .isNull());
    // A fixed expiry survives unblocking.
    QCOMPARE(s->callForRows(callFlag("ChangeBloccoPreventivo", fixed, false))
                 .value(0, "dtScadenza")
                 .toDateTime()
                 .date(),
             QDate(2030, 1, 31));
    QCOMPARE(quoteRow(*s, days).value(0, "txUtenteSblocco").toString(), QString("LUCIA"));
    // Once unblocked, a line update that was refused before now succeeds.
    s->execute("UPDATE Preventivo_Dettaglio SET nuQuantita = 3");
    // Flag false marks the quote inactive by setting dtCanc, and flag true clears it again.
    s->call(callFlag("ChangeStatoPreventivo", days, false));
    QVERIFY(!quoteRow(*s, days).value(0, "dtCanc").isNull());
    s->call(callFlag("ChangeStatoPreventivo", days, true));
    QVERIFY(quoteRow(*s, days).value(0, "dtCanc").isNull());
}

void TestQuotes::revisionsAndCopies()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertCatalogue(*s);
    const QString rev1 = idOf(5, 1), rev2 = idOf(5, 2), copy = idOf(5, 3);
    newQuote(*s, rev1, {"Pompe", customer, false, {}, 30});
    // Positions with a gap: the copies number their lines 1..n in the same order.
    insertLine(*s, rev1, idOf(6, 1), 4, true);
    // The accessory sits at position 2, before the main line at position 4.
    insertLine(*s, rev1, idOf(6, 2), 2, false);
    {
        // Folder and PDF name are set on revision 1 to see which filing fields a revision carries
        // over.
        EditableResult edit =
            EditableResult::fromProcedure(*s, ProcCall("DatiPreventivo", {ProcArg::id(rev1)}));
        edit.rows().setValue(0, "txNomeFolder", "P0001");
        edit.rows().setValue(0, "txNomeFilePDF", "P0001 Pompe");
        edit.post();
    }
    const QString y = QString::number(s->ReadServerTime().date().year());

    // An unblocked quote cannot be revised, so the quote is blocked first.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(call3("RevisionePreventivo", rev1, rev2)));
    s->call(callFlag("ChangeBloccoPreventivo", rev1, true));
    s->call(call3("RevisionePreventivo", rev1, rev2));
    // The revision keeps the number but gets revision 2, starts unblocked with no expiry, and
    // keeps the folder but not the PDF file name.
    const DataSet r2 = quoteRow(*s, rev2);
    QCOMPARE(r2.value(0, "txNuPreventivo").toString(), "1/" + y + " Rev. 2");
    QCOMPARE(r2.value(0, "nuRevisione").toInt(), 2);
    QCOMPARE(r2.value(0, "flBloccato").toInt(), 0);
    QVERIFY(r2.value(0, "dtScadenza").isNull());
    QCOMPARE(r2.value(0, "txNomeFolder").toString(), QString("P0001"));
    QVERIFY(r2.value(0, "txNomeFilePDF").isNull());
    // Joins each line to its paragraph state and part quantity, ordered by position. Accessory
    // lines have no joined rows, so those columns come back null.
    const QString copiedLines = QStringLiteral(
        "SELECT d.nuOrdinamento, d.idProdotto, d.nuQuantita, c.flAttivo, p.nuQuantitaParte FROM "
        "Preventivo_Dettaglio d LEFT JOIN PrevDet_Componenti c ON c.idPreventivoDet = "
        "d.idPreventivoDet LEFT JOIN PrevDet_Comp_Parti p ON p.idPreventivoDet = "
        "d.idPreventivoDet WHERE d.idPreventivo = ? ORDER BY d.nuOrdinamento");
    // Each line becomes its fields joined by '|'. Nulls become empty strings, so an accessory line
    // ends in "||".
    auto linesOf = [&](const QString &quote) {
        const DataSet rows = s->query(copiedLines, {quote});
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList fields;
            for (int f = 0; f < rows.fieldCount(); ++f)
                fields << rows.value(r, f).toString();
            out << fields.join('|');
        }
        return out;
    };
    // Positions 2 and 4 become 1 and 2 in the same order. The main line keeps flAttivo 0 and part
    // quantity 7 from the source line, not the catalogue's 3.
    const QStringList expected = {"1|" + accessory + "|2.5||", "2|" + product + "|2.5|0|7"};
    QCOMPARE(linesOf(rev2), expected);

    // The list shows the latest revision; the earlier one is asked for by number.
    QCOMPARE(listed(*s, search()), QStringList{"1/" + y + " Rev. 2"});
    // Asking for revision 1 by number brings back the hidden earlier revision.
    QCOMPARE(listed(*s, search({}, {}, 1)), QStringList{"1/" + y});
    // The sent revision stays blocked and is revised no more.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(callFlag("ChangeBloccoPreventivo", rev1, false)));
    // Revising the sent revision again is refused, even into a new id.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(call3("RevisionePreventivo", rev1, idOf(5, 9))));
    // Deleting the new revision is refused through flOk 0 in the result row, not by an exception.
    QCOMPARE(s->callForRows(callFlag("DeletePreventivo", rev2, true)).value(0, "flOk").toInt(), 0);

    // A copy of the revision is a new quote with its own number and lines.
    s->call(call3("ClonePreventivo", rev2, copy));
    const DataSet c = quoteRow(*s, copy);
    // The copy takes the year's next number, 2, as revision 1 with no suffix, and carries no
    // filing folder.
    QCOMPARE(c.value(0, "txNuPreventivo").toString(), "2/" + y);
    QVERIFY(c.value(0, "txNomeFolder").isNull());
    QCOMPARE(linesOf(copy), expected);
    // Copying onto an id that already exists is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(call3("ClonePreventivo", rev2, copy)));

    // Undo: a blocked revision first has to be unblocked; then it goes with its lines.
    s->call(callFlag("ChangeBloccoPreventivo", rev2, true));
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("UndoRevisionePreventivo", {ProcArg::id(rev2), ProcArg::text("LUCIA")})));
    s->call(callFlag("ChangeBloccoPreventivo", rev2, false));
    const DataSet undone = s->callForRows(
        ProcCall("UndoRevisionePreventivo", {ProcArg::id(rev2), ProcArg::text("LUCIA")}));
    // Undo returns the id of the previous revision in LastId and removes the later revision with
    // its lines. Revision 1 keeps its two lines and is listed again under number 1.
    QCOMPARE(undone.value(0, "LastId").toString(), rev1);
    QCOMPARE(quoteRow(*s, rev2).rowCount(), 0);
    QCOMPARE(linesOf(rev2), QStringList());
    QCOMPARE(linesOf(rev1).size(), 2);
    QCOMPARE(listed(*s, search(QVariant(), 1)), QStringList{"1/" + y});
    // Revision 1 has no earlier revision to return to, so undoing it is refused.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("UndoRevisionePreventivo", {ProcArg::id(rev1), ProcArg::text("LUCIA")})));
}

void TestQuotes::deleteRefusals()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertCatalogue(*s);
    const QString open = idOf(5, 1), ordered = idOf(5, 2);
    newQuote(*s, open, {"Pompe"});
    newQuote(*s, ordered, {"Valvole"});
    insertLine(*s, open, idOf(6, 1), 1, true);
    // An order pointing at the second quote is what makes its deletion refused.
    insert(*s, "Ordini", {{"idOrdine", idOf(7, 1)}, {"idPreventivo", ordered}});

    const DataSet refused = s->callForRows(callFlag("DeletePreventivo", ordered, true));
    QCOMPARE(refused.value(0, "flOk").toInt(), 0);
    QCOMPARE(refused.value(0, "ErrMess").toString(),
             QString("Il preventivo non può essere eliminato perché ha un ordine."));
    // A successful delete reports flOk 1 and also removes the quote's lines and their part rows,
    // which the two counts below check.
    const DataSet done = s->callForRows(callFlag("DeletePreventivo", open, false));
    QCOMPARE(done.value(0, "flOk").toInt(), 1);
    QCOMPARE(s->query("SELECT COUNT(*) FROM Preventivo_Dettaglio").value(0, 0).toInt(), 0);
    QCOMPARE(s->query("SELECT COUNT(*) FROM PrevDet_Comp_Parti").value(0, 0).toInt(), 0);
    // Deleting the same id again reports that the quote no longer exists rather than succeeding a
    // second time.
    QCOMPARE(
        s->callForRows(callFlag("DeletePreventivo", open, false)).value(0, "ErrMess").toString(),
        QString("Il preventivo non esiste più."));
}

// One row per procedure and engine, with row names such as "ClonePreventivo, sqlite".
void TestQuotes::copyFailingHalfWayChangesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("procedure");
    for (const auto &[name, engine] :
         {std::pair{"sqlite", Engine::SQLite}, std::pair{"postgresql", Engine::PostgreSQL}})
        for (const char *procedure : {"ClonePreventivo", "RevisionePreventivo"})
            QTest::addRow("%s, %s", procedure, name) << engine << QString(procedure);
}

// The last copy each of them writes refuses: the header and lines written before go back.
void TestQuotes::copyFailingHalfWayChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(QString, procedure);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertCatalogue(*s);
    newQuote(*s, idOf(5, 1), {"Pompe"});
    insertLine(*s, idOf(5, 1), idOf(6, 1), 1, true);
    // The source is blocked because RevisionePreventivo refuses an unblocked quote.
    // ClonePreventivo gets the same starting state.
    s->call(callFlag("ChangeBloccoPreventivo", idOf(5, 1), true));
    // The main line has one part row, so both procedures reach this table only after writing the
    // new header and lines.
    failOnInsert(*s, "PrevDet_Comp_Parti");
    // A snapshot of every table's row count, taken after the trigger exists and before the failing
    // call.
    const auto before = tableCounts(*s);
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(call3(qPrintable(procedure), idOf(5, 1), idOf(5, 2))));
    QCOMPARE(tableCounts(*s), before);
    // The failed call must not leave the session inside an open transaction.
    QVERIFY(!s->inTransaction());
}

// Every state over two years, lines priced from the lists with their accessories, and
// nothing added twice by a second load.
void TestQuotes::demoQuotes()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // The second load must add nothing, which the equal row counts confirm.
    loadDemoData(*s);
    const auto before = tableCounts(*s);
    loadDemoData(*s);
    QCOMPARE(tableCounts(*s), before);

    const int year = s->ReadServerTime().date().year();
    // The server's current time in the dialect's stored form, used to count blocked quotes whose
    // expiry has passed.
    const QString today = Dialect::dateTimeValue(s->ReadServerTime()).toString();
    const DataSet states = s->query(
        "SELECT COUNT(DISTINCT nuAnnoPreventivo), COUNT(*), SUM(CASE WHEN nuRevisione > 1 THEN 1 "
        "ELSE 0 END), MAX(nuRevisione), SUM(CASE WHEN dtCanc IS NOT NULL THEN 1 ELSE 0 END), "
        "SUM(flBloccato), SUM(CASE WHEN flBloccato = 1 AND dtScadenza < ? THEN 1 ELSE 0 END), "
        "SUM(CASE WHEN idCliente IS NULL THEN 1 ELSE 0 END), MIN(nuAnnoPreventivo) FROM "
        "Preventivi",
        {today});
    // In order: 2 distinct years, 19 quotes, 4 rows with a revision above 1, highest revision 3,
    // at least 2 inactive, at least 8 blocked, at least 3 blocked and expired, one quote with no
    // customer, and the earliest year last year.
    QCOMPARE(states.value(0, 0).toInt(), 2);
    QCOMPARE(states.value(0, 1).toInt(), 19);
    QCOMPARE(states.value(0, 2).toInt(), 4);
    QCOMPARE(states.value(0, 3).toInt(), 3);
    QVERIFY(states.value(0, 4).toInt() >= 2);
    QVERIFY(states.value(0, 5).toInt() >= 8);
    QVERIFY(states.value(0, 6).toInt() >= 3);
    QCOMPARE(states.value(0, 7).toInt(), 1);
    QCOMPARE(states.value(0, 8).toInt(), year - 1);

    // Every quote has priced main lines and linked accessories; each number is listed once.
    const DataSet lines = s->query(
        "SELECT COUNT(*), SUM(CASE WHEN vlImporto IS NOT NULL THEN 1 ELSE 0 END), SUM(CASE WHEN "
        "flAccessorio = 1 THEN 1 ELSE 0 END), COUNT(DISTINCT idPreventivo) FROM "
        "Preventivo_Dettaglio");
    // All 19 quotes have lines. More than half of the lines are priced, and more than five are
    // accessories.
    QCOMPARE(lines.value(0, 3).toInt(), 19);
    QVERIFY(lines.value(0, 1).toInt() > lines.value(0, 0).toInt() / 2);
    QVERIFY(lines.value(0, 2).toInt() > 5);
    QVERIFY(s->query("SELECT COUNT(*) FROM PrevDet_Scheda_Valori").value(0, 0).toInt() > 0);
    const DataSet listedRows = s->callForRows(ProcCall("EstraiPreventivi", search()));
    // Only latest revisions are listed: 19 quotes minus the 4 superseded earlier revisions (one
    // per row with revision above 1) gives 15.
    QCOMPARE(listedRows.rowCount(), 15);
    for (int r = 0; r < listedRows.rowCount(); ++r)
        QVERIFY(listedRows.value(r, "flOkPrimoProdottoPrincipale").toInt() == 1);
}

// SQLite runs 3 workers of 40 saves (120 quotes) and PostgreSQL 8 workers of 200 (1600).
void TestQuotes::concurrentSavesNeverShareANumber_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("perWorker");
    QTest::newRow("sqlite") << Engine::SQLite << 3 << 40;
    QTest::newRow("postgresql") << Engine::PostgreSQL << 8 << 200;
}

// Workstations saving new quotes at the same moment, each save its own transaction as the
// window makes it: every quote gets a number, none twice, none skipped, and no save fails.
void TestQuotes::concurrentSavesNeverShareANumber()
{
    QFETCH(Engine, engine);
    QFETCH(int, workers);
    QFETCH(int, perWorker);
    QV_TEST_DATABASE(db, engine);
    {
        auto s = db.newSession();
        migrate(*s);
    }
    // Workers report failures through an atomic counter. Their messages are collected under the
    // mutex because threads append at the same time.
    std::atomic<int> failures{0};
    QStringList errors;
    QMutex errorsLock;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        // Each thread captures w by value and everything else by reference. It opens its own
        // session named after its workstation and asks it to keep its connection, so all of that
        // worker's saves share one connection.
        threads.emplace_back(QThread::create([&, w] {
            try {
                auto s = db.newSession(QStringLiteral("POSTO%1").arg(w));
                s->setKeepConnection(true);
                for (int i = 0; i < perWorker; ++i)
                    newQuote(*s,
                             QStringLiteral("{%1-0000-0000-0000-%2}")
                                 .arg(w + 10, 8, 10, QChar('0'))
                                 .arg(i, 12, 10, QChar('0')),
                             {QStringLiteral("Preventivo %1 del posto %2").arg(i).arg(w)});
            } catch (const DbError &e) {
                // A DbError ends that worker's remaining saves. It is counted, and its message is
                // kept for the failure report.
                ++failures;
                QMutexLocker lock(&errorsLock);
                errors << e.message();
            }
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        QVERIFY(t->wait(QDeadlineTimer(120000)));
    QVERIFY2(failures == 0, qPrintable(errors.join('\n')));

    auto s = db.newSession();
    // With 120 saves, count 120, 120 distinct numbers, minimum 1 and maximum 120 together mean
    // exactly the numbers 1..120: no repeats and no gaps. All of them fall in one year.
    const DataSet numbers = s->query("SELECT COUNT(*), COUNT(DISTINCT nuPreventivo), "
                                     "MIN(nuPreventivo), MAX(nuPreventivo), "
                                     "COUNT(DISTINCT nuAnnoPreventivo) FROM Preventivi");
    const int total = workers * perWorker;
    QCOMPARE(numbers.value(0, 0).toInt(), total);
    QCOMPARE(numbers.value(0, 1).toInt(), total);
    QCOMPARE(numbers.value(0, 2).toInt(), 1);
    QCOMPARE(numbers.value(0, 3).toInt(), total);
    QCOMPARE(numbers.value(0, 4).toInt(), 1);
}

// Runs the tests without a GUI application object. The moc include is needed because TestQuotes is
// a Q_OBJECT declared in this .cpp file.
QTEST_GUILESS_MAIN(TestQuotes)
#include "tst_quotes.moc"
