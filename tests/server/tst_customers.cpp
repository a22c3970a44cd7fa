// The customer procedures through the session, on both engines: the register's search with
// each of its filters, the editable row with its code assignment and optimistic lock, the
// state change, the demo register and, on PostgreSQL, codes assigned by workstations
// saving at the same moment.

#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>

#include <Dialect.h>
#include <EditableResult.h>
#include <ProcCall.h>
#include <ProcedureRegistry.h>
#include <Server.h>
#include <TestDb.h>
#include <atomic>
#include <memory>

using namespace qv;
using namespace qv::server;

namespace {

// Builds the braced identifier text for fixture number n, zero-padded to twelve digits in its last
// group: idOf(7) gives "{00000000-0000-0000-0000-000000000007}". insertFixtures builds each quote
// id from the same n under a different first group, so a customer and its quote never share an id.
QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

// One customer of the test register. The two flags decide how place is stored and whether the row
// starts out deactivated, and quoteDaysAgo decides whether a quote row is written for it.
struct Fixture
{
    QString name;
    QString code;
    QString vat;
    // Chooses where place goes: foreign customers store it as txNazione and leave txProvincia
    // null, Italian ones store it as txProvincia with txNazione fixed to Italia.
    bool foreign;
    QString place; // province or country
    // When set, dtCanc is filled 300 days back, which is what the searches with the inactive flag
    // off leave out.
    bool inactive;
    int quoteDaysAgo; // -1: no quote
};

// A small register covering every filter.
const QList<Fixture> fixtures = {
    {"L'ARTIGIANA METALLI", "C000001", "05135061207", false, "VI", false, 10},
    {"SCONTO 100% SRL", "C000002", "09067901505", false, "BG", false, 200},
    {"SCONTO 1000 SRL", "C000003", "07742082907", false, "BS", true, -1},
    {"A_B SPA", "C000004", "02452732908", false, "TO", false, -1},
    {"AXB SPA", "C000005", "09609031209", false, "BO", false, 70},
    {"CITTÀ ALTA SRL", "C000006", "03485355808", false, "BG", false, -1},
    {"KELLER GMBH", "C000007", "DE812345678", true, "Germania", false, 5},
    {"DUPONT SARL", "C000008", "FR40303265045", true, "Francia", true, -1},
};

// Writes the fixtures straight into Clienti and Preventivi with plain SQL, numbering them from 1
// in list order, so fixture n gets idOf(n) and the code written in its entry. dtIn is now minus
// 400 plus n days: the first customer was entered 399 days ago and each later one a day after, all
// well before any quote.
void insertFixtures(Session &s)
{
    int n = 0;
    // A null value that still carries the string type, used as dtCanc for active customers; real
    // dates go through Dialect::dateTimeValue so both engines store them the same way.
    const QVariant noDate = QVariant(QMetaType(QMetaType::QString));
    const QDateTime now = QDateTime::currentDateTime();
    for (const Fixture &f : fixtures) {
        ++n;
        s.execute(
            QStringLiteral("INSERT INTO Clienti (idCliente, txCodCliente, txDenominazione, "
                           "txPartitaIVA, flEstero, txNazione, txProvincia, dtIn, txUtenteIn, "
                           "dtCanc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {idOf(n),
             f.code,
             f.name,
             f.vat,
             f.foreign ? 1 : 0,
             f.foreign ? f.place : QStringLiteral("Italia"),
             f.foreign ? QVariant(QMetaType(QMetaType::QString)) : QVariant(f.place),
             Dialect::dateTimeValue(now.addDays(-400 + n)),
             QStringLiteral("TEST"),
             f.inactive ? Dialect::dateTimeValue(now.addDays(-300)) : noDate});
        // Only a non-negative quoteDaysAgo adds a quote, dated that many days back, so the month
        // filter and dtUltPreventivo see customers with and without quotes.
        if (f.quoteDaysAgo >= 0)
            s.execute(QStringLiteral("INSERT INTO Preventivi (idPreventivo, idCliente, "
                                     "dtPreventivo) VALUES (?, ?, ?)"),
                      {QStringLiteral("{10000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0')),
                       idOf(n),
                       Dialect::dateTimeValue(now.addDays(-f.quoteDaysAgo))});
    }
}

// Builds the long form of EstraiClienti, chosen by the leading 1, with its ten arguments in order:
// code, name pattern, VAT number, an always-null fifth argument, nationality, place, the inactive
// and with-quotes flags and the month count. As the tests below use it, nationality 0 keeps
// Italian customers, 1 foreign ones and 2 all of them.
ProcCall search(const QVariant &code,
                const QVariant &namePattern,
                int nationality,
                const QVariant &place,
                bool inactive,
                bool withQuotes = false,
                int months = 3,
                const QVariant &vat = {})
{
    // A null QVariant becomes an SQL null rather than empty text, which is how a filter left blank
    // is sent.
    auto text = [](const QVariant &v) {
        return v.isNull() ? ProcArg::null() : ProcArg::text(v.toString());
    };
    return ProcCall("EstraiClienti",
                    {ProcArg::integer(1),
                     text(code),
                     text(namePattern),
                     text(vat),
                     ProcArg::null(),
                     ProcArg::integer(nationality),
                     text(place),
                     ProcArg::flag(inactive),
                     ProcArg::flag(withQuotes),
                     ProcArg::integer(months)});
}

// Sorts the names so that comparisons do not depend on the order in which the procedure returns
// rows.
QStringList names(const DataSet &rows)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, "txDenominazione").toString();
    out.sort();
    return out;
}

// Inserts a customer through its editable row and gives it a code, as a workstation does.
QString createCustomer(Session &s, const QString &id, const QString &name)
{
    // The row insert and the code assignment share one transaction; the code is read from the
    // first row that SetNewCodCliente returns.
    ScopedTransaction t(s);
    EditableResult row =
        EditableResult::fromProcedure(s, ProcCall("DatiCliente", {ProcArg::id(id)}));
    // DatiCliente for an id that is not stored yet gives an empty editable set, so the new
    // customer becomes its only row.
    const int r = row.rows().appendRow();
    row.rows().setValue(r, "idCliente", id);
    row.rows().setValue(r, "txDenominazione", name);
    row.post();
    // The session's own operator name is passed along, and the returned set carries the code just
    // given.
    const DataSet code = s.callForRows(
        ProcCall("SetNewCodCliente", {ProcArg::id(id), ProcArg::text(s.operatorName())}));
    t.commit();
    return code.value(0, "txCodCliente").toString();
}

} // namespace

// Every slot with a _data partner runs once for each engine column that TestDb adds;
// concurrentCodesDistinct has none and picks PostgreSQL itself. registerProcedures runs once
// before any slot, so the calls made through sessions find their procedures.
class TestCustomers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerProcedures(); }
    void searchFilters_data() { test::TestDb::addEngineColumn(); }
    void searchFilters();
    void createEditAndConflict_data() { test::TestDb::addEngineColumn(); }
    void createEditAndConflict();
    void changeState_data() { test::TestDb::addEngineColumn(); }
    void changeState();
    void demoRegister_data() { test::TestDb::addEngineColumn(); }
    void demoRegister();
    void concurrentCodesDistinct();
};

void TestCustomers::searchFilters()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixtures(*s);
    // A null QVariant, which search turns into a null argument: the filter is left out.
    const QVariant none;

    // Short form: every column, no rows.
    DataSet rows = s->callForRows(ProcCall("EstraiClienti", {ProcArg::integer(0)}));
    // The short form, chosen by 0 with no other argument, returns no rows but the full column
    // list, which the loop checks name by name.
    QCOMPARE(rows.rowCount(), 0);
    for (const char *column : {"idCliente",
                               "txCodCliente",
                               "txDenominazione",
                               "txPartitaIVA",
                               "txCodFiscale",
                               "txLocalita",
                               "txProvincia",
                               "txTelefono",
                               "txSmartPhone",
                               "dtUltPreventivo",
                               "dtMod",
                               "txUtenteMod",
                               "dtIn",
                               "txUtenteIn",
                               "dtCanc",
                               "txUtenteCanc",
                               "dtMaxOperation",
                               "txDescCliente"}) {
        // fieldIndex gives -1 for a missing column, and QVERIFY2 then reports the column's name.
        const int f = rows.fieldIndex(QString::fromLatin1(column));
        QVERIFY2(f >= 0, column);
        // Fields are found without case; the table's spelling txSmartphone may win.
        QCOMPARE(rows.field(f).name.toLower(), QString::fromLatin1(column).toLower());
    }

    // Active Italian customers, every province.
    QCOMPARE(
        names(s->callForRows(search(none, none, 0, none, false))),
        (QStringList{
            "AXB SPA", "A_B SPA", "CITTÀ ALTA SRL", "L'ARTIGIANA METALLI", "SCONTO 100% SRL"}));
    // Inactive ones too; all nationalities ignore the place.
    QCOMPARE(s->callForRows(search(none, none, 0, none, true)).rowCount(), 6);
    // With nationality 2 the place VI is ignored, so all eight fixtures come back; with
    // nationality 0 and inactive customers included there are six, the Italian ones.
    QCOMPARE(s->callForRows(search(none, none, 2, "VI", true)).rowCount(), 8);
    // Province, without case; foreign by country, anywhere in its name.
    QCOMPARE(names(s->callForRows(search(none, none, 0, "bg", false))),
             (QStringList{"CITTÀ ALTA SRL", "SCONTO 100% SRL"}));
    // Nationality 1 with inactive customers included returns both foreign fixtures, the
    // deactivated one among them.
    QCOMPARE(names(s->callForRows(search(none, none, 1, none, true))),
             (QStringList{"DUPONT SARL", "KELLER GMBH"}));
    // The place is matched anywhere inside the stored country and without case, so "germ" finds
    // the one German customer.
    QCOMPARE(names(s->callForRows(search(none, none, 1, "germ", true))),
             QStringList{"KELLER GMBH"});
    // Name patterns as the register sends them: wildcards escaped, apostrophe as typed,
    // accented letters without case.
    QCOMPARE(names(s->callForRows(search(none, "%100\\%%", 2, none, true))),
             QStringList{"SCONTO 100% SRL"});
    // The underscore is escaped, so it matches only itself; unescaped it would match any single
    // character and the fixture coded C000005 would come back too.
    QCOMPARE(names(s->callForRows(search(none, "%a\\_b%", 2, none, true))), QStringList{"A_B SPA"});
    // The apostrophe goes in unescaped, and the pattern, having no leading wildcard, is matched
    // from the start of the name without case.
    QCOMPARE(names(s->callForRows(search(none, "l'art%", 2, none, true))),
             QStringList{"L'ARTIGIANA METALLI"});
    // A lowercase accented pattern matches the uppercase accented stored name, so case folding
    // covers letters beyond plain ASCII on both engines.
    QCOMPARE(names(s->callForRows(search(none, "%città%", 2, none, true))),
             QStringList{"CITTÀ ALTA SRL"});
    // With no leading wildcard the pattern is anchored at the start, and no fixture name begins
    // with it even though several end with it.
    QCOMPARE(names(s->callForRows(search(none, "srl%", 2, none, true))), QStringList{});
    // Code and VAT number from their start; a typed "%" matches itself only.
    QCOMPARE(names(s->callForRows(search("c00000", none, 2, none, true))).size(), 8);
    // A full code is only a longer prefix, so it matches just its own customer.
    QCOMPARE(names(s->callForRows(search("C000004", none, 2, none, true))), QStringList{"A_B SPA"});
    // No stored code starts with a percent sign, and the typed one is not a wildcard, so nothing
    // matches.
    QCOMPARE(s->callForRows(search("%", none, 2, none, true)).rowCount(), 0);
    // The VAT filter, the eighth argument of search, matches "de8" against the start of the number
    // without case.
    QCOMPARE(names(s->callForRows(search(none, none, 2, none, true, false, 3, "de8"))),
             QStringList{"KELLER GMBH"});
    // Quotes in the last N months of the server's date.
    QCOMPARE(names(s->callForRows(search(none, none, 2, none, true, true, 1))),
             (QStringList{"KELLER GMBH", "L'ARTIGIANA METALLI"}));
    // Three months reaches the quote 70 days back but not the one 200 days back; the one-month
    // search above keeps only the quotes 10 and 5 days back.
    QCOMPARE(names(s->callForRows(search(none, none, 2, none, true, true, 3))),
             (QStringList{"AXB SPA", "KELLER GMBH", "L'ARTIGIANA METALLI"}));

    // Computed columns: the last quote, and the latest activity of all.
    rows = s->callForRows(search("C000001", none, 2, none, true));
    QCOMPARE(rows.rowCount(), 1);
    // Customer C000001 has a single quote, stored 10 days before now.
    const QDateTime lastQuote = rows.value(0, "dtUltPreventivo").toDateTime();
    QVERIFY(lastQuote.isValid());
    // A one-day tolerance absorbs the difference between the client clock used for the fixture and
    // the date on the server.
    QVERIFY(qAbs(lastQuote.daysTo(QDateTime::currentDateTime()) - 10) <= 1);
    // For this customer the quote, 10 days back, is later than its entry date 399 days back and it
    // has no change or deactivation, so it is the latest activity.
    QCOMPARE(rows.value(0, "dtMaxOperation").toDateTime(), lastQuote);
    // txDescCliente joins the code and the name with " - ".
    QCOMPARE(rows.value(0, "txDescCliente").toString(),
             QStringLiteral("C000001 - L'ARTIGIANA METALLI"));
    rows = s->callForRows(search("C000004", none, 2, none, true));
    // Customer C000004 has no quote, so its last-quote column is null.
    QVERIFY(rows.value(0, "dtUltPreventivo").isNull());
    // Being active and never changed through the procedures, it has its entry date as its latest
    // activity.
    QCOMPARE(rows.value(0, "dtMaxOperation").toDateTime(), rows.value(0, "dtIn").toDateTime());

    // Refused arguments.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(search(none, none, 5, none, true)));
    // A month count of 0 is refused, just as nationality 5 is above.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(search(none, none, 2, none, true, true, 0)));
    // The long form with only two of its arguments is refused.
    QVERIFY_THROWS_EXCEPTION(
        DbError, s->call(ProcCall("EstraiClienti", {ProcArg::integer(1), ProcArg::null()})));
    // The registry marks the search as read-only.
    QVERIFY(ProcedureRegistry::find(QStringLiteral("EstraiClienti"))->readOnly);
}

void TestCustomers::createEditAndConflict()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    // The session carries the operator name that the stored row shows as txUtenteIn below.
    auto s = db.newSession(QStringLiteral("ROSSI"));
    migrate(*s);

    const QString id = QStringLiteral("{ABCDEF00-0000-0000-0000-000000000001}");
    // Nothing is stored for this id yet, so DatiCliente returns no row.
    QCOMPARE(s->callForRows(ProcCall("DatiCliente", {ProcArg::id(id)})).rowCount(), 0);
    // On an empty register codes start from C000001, one per customer in the order they are given.
    QCOMPARE(createCustomer(*s, id, QStringLiteral("PRIMO SRL")), QStringLiteral("C000001"));
    QCOMPARE(createCustomer(*s, idOf(2), QStringLiteral("SECONDO SRL")), QStringLiteral("C000002"));

    DataSet row = s->callForRows(ProcCall("DatiCliente", {ProcArg::id(id)}));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.value(0, "txCodCliente").toString(), QStringLiteral("C000001"));
    // The entry operator is the name the session was opened with.
    QCOMPARE(row.value(0, "txUtenteIn").toString(), QStringLiteral("ROSSI"));
    QVERIFY(row.value(0, "dtIn").toDateTime().isValid());

    // A code already given stays.
    QCOMPARE(s->callForRows(ProcCall("SetNewCodCliente", {ProcArg::id(id), ProcArg::text("ROSSI")}))
                 .value(0, "txCodCliente")
                 .toString(),
             QStringLiteral("C000001"));
    // An id with no customer row cannot receive a code.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("SetNewCodCliente", {ProcArg::id(idOf(99)), ProcArg::text("ROSSI")})));

    // Two workstations edit the same customer: the second save is refused, nothing of it
    // is written, and reading again shows the first one's change.
    auto other = db.newSession(QStringLiteral("BIANCHI"));
    // Both editable rows are read before either is saved, so each holds the same version of the
    // customer.
    EditableResult mine =
        EditableResult::fromProcedure(*s, ProcCall("DatiCliente", {ProcArg::id(id)}));
    EditableResult theirs =
        EditableResult::fromProcedure(*other, ProcCall("DatiCliente", {ProcArg::id(id)}));
    theirs.rows().setValue(0, "txTelefono", QStringLiteral("011 222"));
    // The other session saves first, outside an explicit transaction, and its change is stored.
    theirs.post();
    // This session then changes the column the other one changed, plus one the other left alone;
    // neither may be written.
    mine.rows().setValue(0, "txTelefono", QStringLiteral("02 333"));
    mine.rows().setValue(0, "txNote", QStringLiteral("mia nota"));
    // QFAIL is reached only if both the post and the commit succeed; the refusal must be of kind
    // ConcurrentEdit, not just any DbError.
    try {
        ScopedTransaction t(*s);
        mine.post();
        t.commit();
        QFAIL("the stale row was written");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::ConcurrentEdit);
    }
    // Reading again shows the other session's telephone, no note from the refused save, and the
    // other session as the last editor.
    row = s->callForRows(ProcCall("DatiCliente", {ProcArg::id(id)}));
    QCOMPARE(row.value(0, "txTelefono").toString(), QStringLiteral("011 222"));
    QVERIFY(row.value(0, "txNote").isNull());
    QCOMPARE(row.value(0, "txUtenteMod").toString(), QStringLiteral("BIANCHI"));
}

void TestCustomers::changeState()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixtures(*s);
    const QVariant none;
    // The flag is the state wanted: false deactivates, true reactivates; the operator text is
    // recorded as txUtenteCanc.
    auto state = [&](const QString &id, bool active) {
        return ProcCall("ChangeStatoCliente",
                        {ProcArg::id(id), ProcArg::flag(active), ProcArg::text("VERDI")});
    };
    // Searches by code over every nationality with inactive customers included, so the row is
    // found in either state.
    auto row = [&](const QString &code) {
        return s->callForRows(search(code, none, 2, none, true));
    };

    s->call(state(idOf(1), false));
    DataSet r = row("C000001");
    QVERIFY(r.value(0, "dtCanc").toDateTime().isValid());
    QCOMPARE(r.value(0, "txUtenteCanc").toString(), QStringLiteral("VERDI"));
    // Deactivation counts as activity, so the latest activity is at least the deactivation date.
    QVERIFY(r.value(0, "dtMaxOperation").toDateTime() >= r.value(0, "dtCanc").toDateTime());
    // With inactive customers left out, the deactivated one is no longer found.
    QCOMPARE(s->callForRows(search("C000001", none, 2, none, false)).rowCount(), 0);

    // Deactivating again keeps the first date and operator.
    const QDateTime first = r.value(0, "dtCanc").toDateTime();
    // A second deactivation, sent by a different operator, must not move the recorded date or
    // operator.
    s->call(ProcCall("ChangeStatoCliente",
                     {ProcArg::id(idOf(1)), ProcArg::flag(false), ProcArg::text("NERI")}));
    QCOMPARE(row("C000001").value(0, "dtCanc").toDateTime(), first);
    QCOMPARE(row("C000001").value(0, "txUtenteCanc").toString(), QStringLiteral("VERDI"));

    // Reactivation clears both the date and the operator, and the active-only search finds the
    // customer again.
    s->call(state(idOf(1), true));
    r = row("C000001");
    QVERIFY(r.value(0, "dtCanc").isNull());
    QVERIFY(r.value(0, "txUtenteCanc").isNull());
    QCOMPARE(s->callForRows(search("C000001", none, 2, none, false)).rowCount(), 1);

    // An id with no customer row is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(state(idOf(99), false)));
}

void TestCustomers::demoRegister()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // The demo data is loaded twice, and the distinct-code check and the next code below would
    // expose a second load that added customers.
    loadDemoData(*s);
    loadDemoData(*s); // a second load changes nothing

    const QVariant none;
    // All nationalities with inactive customers included: the whole register.
    const DataSet all = s->callForRows(search(none, none, 2, none, true));
    QVERIFY2(all.rowCount() >= 40, qPrintable(QString::number(all.rowCount())));
    QVERIFY(s->callForRows(search(none, none, 1, none, true)).rowCount() >= 3);
    const int active = s->callForRows(search(none, none, 2, none, false)).rowCount();
    // Some demo customers are inactive, yet more than 30 are active.
    QVERIFY(active < all.rowCount() && active > 30);
    QSet<QString> codes;
    for (int r = 0; r < all.rowCount(); ++r)
        codes.insert(all.value(r, "txCodCliente").toString());
    // Every code appears once. The next customer then gets the code after the count, for example
    // C000046 with 45 demo customers, which holds only if the demo codes run from C000001 up to
    // the count without gaps.
    QCOMPARE(codes.size(), all.rowCount());
    // A new customer continues the demo numbering.
    QCOMPARE(createCustomer(*s, idOf(500), QStringLiteral("NUOVO SRL")),
             QStringLiteral("C%1").arg(all.rowCount() + 1, 6, 10, QChar('0')));
}

// Several workstations save new customers at the same moment: every code is distinct and
// every customer has one.
void TestCustomers::concurrentCodesDistinct()
{
    // Runs on PostgreSQL only, where several sessions write at the same time.
    QV_TEST_DATABASE(db, Engine::PostgreSQL);
    {
        // Migration runs in its own session, which ends with the block before the workers open
        // theirs.
        auto s = db.newSession();
        migrate(*s);
    }
    // Four workers of eight customers each: 32 rows with 32 distinct codes expected.
    constexpr int workers = 4;
    constexpr int perWorker = 8;
    // The failure count is incremented from worker threads, so it is atomic; errors is shared
    // between them and is only appended to under errorsLock.
    std::atomic<int> failures{0};
    QStringList errors;
    QMutex errorsLock;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        // Captures everything by reference but w by value, so each thread keeps its own index
        // after the loop moves on. Ids are 100*(w+1)+i: worker 0 uses 100 to 107 and worker 3 uses
        // 400 to 407, so no two workers insert the same id.
        threads.emplace_back(QThread::create([&, w] {
            try {
                // Each worker opens its own session under its own operator name, and
                // createCustomer gives each customer its code in a transaction of its own.
                auto s = db.newSession(QStringLiteral("POSTO%1").arg(w));
                for (int i = 0; i < perWorker; ++i)
                    createCustomer(
                        *s, idOf(100 * (w + 1) + i), QStringLiteral("CLIENTE %1").arg(i));
            } catch (const DbError &e) {
                // Only DbError is caught and counted here; its message joins the list reported at
                // the end.
                ++failures;
                QMutexLocker lock(&errorsLock);
                errors << e.message();
            }
        }));
        threads.back()->start();
    }
    // Each thread gets up to 120 seconds; a thread still running when its wait ends fails the
    // test.
    for (auto &t : threads)
        QVERIFY(t->wait(QDeadlineTimer(120000)));
    // On failure the collected error messages, one per line, become the test's message.
    QVERIFY2(failures == 0, qPrintable(errors.join('\n')));

    auto s = db.newSession();
    // Read with plain SQL rather than through the procedures, so every stored row is counted
    // whatever its state.
    const DataSet rows = s->query(QStringLiteral("SELECT txCodCliente FROM Clienti"));
    QCOMPARE(rows.rowCount(), workers * perWorker);
    QSet<QString> codes;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // No customer is left without a code.
        QVERIFY(!rows.value(r, 0).toString().isEmpty());
        codes.insert(rows.value(r, 0).toString());
    }
    // The set being as large as the row count means no code was given twice.
    QCOMPARE(codes.size(), workers * perWorker);
}

// Runs the slots with a non-GUI application object.
QTEST_GUILESS_MAIN(TestCustomers)
#include "tst_customers.moc"
