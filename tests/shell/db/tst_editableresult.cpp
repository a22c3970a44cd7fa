/*
 * Tests how EditableResult loads rows from a query or a registered procedure, lets them be edited
 * in its DataSet, and posts the inserts, updates and deletes back to one table by its key column.
 * Each test builds its tables in a TestDb database for one engine and opens sessions under
 * different user names. A second session plays another workstation that changes or deletes a row
 * after this one read it. The post must then throw DbError of kind ConcurrentEdit and write
 * nothing at all. initTestCase sets the process time zone and registers the two procedures the
 * later tests call, so it must run first.
 */
#include <QTest>

#include <DbError.h>
#include <EditableResult.h>
#include <ProcedureRegistry.h>
#include <Session.h>
#include <TestDb.h>
#include <time.h>

using namespace qv;
using qv::test::TestDb;

namespace {

// Creates Clienti with engine-specific column types and two rows: {A} with every value set and {B}
// with NULL amounts and dates; all audit columns start NULL. Ordered by idCliente, row 0 is {A}
// and row 1 is {B}, which the tests rely on.
void createClienti(Session &s)
{
    // The DEFAULT 0 on flEstero is what a row inserted through EditableResult without that column
    // must end up with.
    s.execute(s.engine() == Engine::SQLite
                  ? QStringLiteral(
                        "CREATE TABLE Clienti (idCliente TEXT PRIMARY KEY, txDenominazione TEXT, "
                        "nuFido REAL, vlSconto NUMERIC, flEstero INTEGER NOT NULL DEFAULT 0, "
                        "dtScadenza TIMESTAMP, "
                        "imgLogo BLOB, txUtenteIn TEXT, dtIn TIMESTAMP, txUtenteMod TEXT, "
                        "dtMod TIMESTAMP)")
                  : QStringLiteral(
                        "CREATE TABLE Clienti (idCliente varchar(38) PRIMARY KEY, txDenominazione "
                        "text, nuFido double precision, vlSconto numeric(18,4), flEstero integer "
                        "NOT NULL DEFAULT 0, "
                        "dtScadenza timestamp(3), imgLogo bytea, txUtenteIn text, dtIn "
                        "timestamp(3), txUtenteMod text, dtMod timestamp(3))"));
    // Written by "SQL of another program": SQLite keeps this date-time in its own text form.
    s.execute(QStringLiteral(
        "INSERT INTO Clienti (idCliente, txDenominazione, nuFido, vlSconto, dtScadenza, dtMod) "
        "VALUES ('{A}', 'ALFA', 1234.5678, 0.1, '2026-01-31 08:30:00', '2026-01-31 08:30:00.125'), "
        "('{B}', 'BETA', NULL, 98765432.1234, NULL, NULL)"));
}

// Reads straight through the session, not through an EditableResult, so checks see what is stored
// rather than what a result holds in memory.
QString nameOf(Session &s, const QString &id)
{
    return s.query(QStringLiteral("SELECT txDenominazione FROM Clienti WHERE idCliente = ?"), {id})
        .value(0, 0)
        .toString();
}

// True when the post was refused as someone else's change (other errors pass through).
bool postConflicts(EditableResult &r)
{
    // Only ConcurrentEdit counts as a conflict; any other DbError is rethrown so the test fails on
    // it instead of passing.
    try {
        r.post();
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::ConcurrentEdit)
            throw;
        return true;
    }
    return false;
}

// The id goes in as a bound parameter, while the table and key names are pasted into the SQL text.
EditableResult readOne(Session &s, const QString &table, const QString &key, const QString &id)
{
    return EditableResult::fromQuery(
        s, table, key, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {id});
}

// Used with SQL that casts columns to text, so the comparison sees the stored digits rather than
// the driver's double.
QString storedText(Session &s, const QString &sql, const QString &id)
{
    return s.query(sql, {id}).value(0, 0).toString();
}

EditableResult readCliente(Session &s, const QString &id)
{
    return EditableResult::fromQuery(s,
                                     QStringLiteral("Clienti"),
                                     QStringLiteral("idCliente"),
                                     QStringLiteral("SELECT * FROM Clienti WHERE idCliente = ?"),
                                     {id});
}

} // namespace

// Each slot with a _data partner runs once per engine row that TestDb::addEngineColumn adds;
// exactAmountsAndDateTimes has none and picks its engine itself.
class TestEditableResult : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void insertUpdateDeleteWithAudit_data() { TestDb::addEngineColumn(); }
    void insertUpdateDeleteWithAudit();
    void concurrentEditWritesNothing_data() { TestDb::addEngineColumn(); }
    void concurrentEditWritesNothing();
    void pictureOnlyChangeIsAConflict_data() { TestDb::addEngineColumn(); }
    void pictureOnlyChangeIsAConflict();
    void exactAmountsAndDateTimes();
    void procedureResultInCallersTransaction_data() { TestDb::addEngineColumn(); }
    void procedureResultInCallersTransaction();
};

void TestEditableResult::initTestCase()
{
    // A zone with a daylight-saving gap for the workstation, before any connection takes it
    // as the server session's zone.
    qputenv("TZ", "Europe/Rome");
#ifdef Q_OS_WIN
    // tzset makes the C runtime read the TZ value just set; without it the process keeps the zone
    // it started with.
    _tzset();
#else
    tzset();
#endif

    // The procedure returns a single DataSet; editableTable and editableKey tell fromProcedure
    // which table and key column that result posts to.
    ProcedureInfo info{
        QStringLiteral("TestDatiCliente"), 1, 1, [](ProcContext &ctx) {
            // A procedure result with a column that is not in the table.
            return QList<DataSet>{
                ctx.query(QStringLiteral("SELECT c.*, 'calcolato' AS txCalcolato FROM Clienti c "
                                         "WHERE idCliente = ?"),
                          {ctx.args.at(0).value()})};
        }};
    info.editableTable = QStringLiteral("Clienti");
    info.editableKey = QStringLiteral("idCliente");
    // The registry is filled once here, so every test slot after this one can call both procedures
    // by name.
    ProcedureRegistry::add(info);

    ProcedureInfo listino{
        QStringLiteral("TestDatiListino"), 1, 1, [](ProcContext &ctx) {
            // Reads something else before its result, as procedures do.
            ctx.query(QStringLiteral("SELECT count(*) AS nuListini, max(vlListino) AS vlMax "
                                     "FROM Listini"));
            // Only this query's rows are returned; the count query's result is dropped, so the
            // editable rows come from the returned list and not from whichever query ran first.
            return QList<DataSet>{
                ctx.query(QStringLiteral("SELECT * FROM Listini WHERE idListino = ?"),
                          {ctx.args.at(0).value()})};
        }};
    listino.editableTable = QStringLiteral("Listini");
    listino.editableKey = QStringLiteral("idListino");
    ProcedureRegistry::add(listino);
}

void TestEditableResult::insertUpdateDeleteWithAudit()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ROSSI"));
    createClienti(*s);

    EditableResult all =
        EditableResult::fromQuery(*s,
                                  QStringLiteral("Clienti"),
                                  QStringLiteral("idCliente"),
                                  QStringLiteral("SELECT * FROM Clienti ORDER BY idCliente"));
    // A reference, so the edits below and the states checked after post are those held inside all.
    DataSet &rows = all.rows();
    QCOMPARE(rows.rowCount(), 2);
    // One millisecond earlier, so an audit time written within the same millisecond still counts
    // as at or after it.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    rows.setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("L'ALFA"));
    // {B} leaves the visible rows at once and waits in deletedRows, so the row appended next takes
    // index 1, which is why later code reaches {C} at row 1.
    rows.removeRow(1);
    const int added = rows.appendRow();
    rows.setValue(added, QStringLiteral("idCliente"), QStringLiteral("{C}"));
    rows.setValue(added, QStringLiteral("txDenominazione"), QStringLiteral("GAMMA"));
    // A single post writes the update of {A}, the delete of {B} and the insert of {C}; afterwards
    // every row is Unchanged and deletedRows is empty.
    all.post();
    QCOMPARE(rows.rowState(0), RowState::Unchanged);
    QVERIFY(rows.deletedRows().isEmpty());

    const DataSet after = s->query(QStringLiteral("SELECT * FROM Clienti ORDER BY idCliente"));
    QCOMPARE(after.rowCount(), 2);
    QCOMPARE(after.value(0, QStringLiteral("txDenominazione")).toString(),
             QStringLiteral("L'ALFA"));
    // An update fills only txUtenteMod and dtMod; an insert fills only txUtenteIn and dtIn, as the
    // checks on row 1 show.
    QCOMPARE(after.value(0, QStringLiteral("txUtenteMod")).toString(), QStringLiteral("ROSSI"));
    QVERIFY(after.value(0, QStringLiteral("dtMod")).toDateTime() >= before);
    QVERIFY(after.value(0, QStringLiteral("txUtenteIn")).isNull());
    QCOMPARE(after.value(0, QStringLiteral("nuFido")).toDouble(), 1234.5678);
    QCOMPARE(after.value(1, QStringLiteral("idCliente")).toString(), QStringLiteral("{C}"));
    QCOMPARE(after.value(1, QStringLiteral("txUtenteIn")).toString(), QStringLiteral("ROSSI"));
    QVERIFY(after.value(1, QStringLiteral("dtIn")).toDateTime() >= before);
    QCOMPARE(after.value(1, QStringLiteral("flEstero")).toInt(), 0); // the table's default
    QVERIFY(after.value(1, QStringLiteral("txUtenteMod")).isNull());

    // What was written with milliseconds reads back equal, so a second edit of the same
    // rows passes the optimistic check.
    rows.setValue(0, QStringLiteral("nuFido"), 10.25);
    // Row 1 is {C}, inserted by the previous post, so this update checks against the row as that
    // post wrote it.
    rows.setValue(1, QStringLiteral("txDenominazione"), QStringLiteral("GAMMA 2"));
    all.post();
    QCOMPARE(nameOf(*s, QStringLiteral("{C}")), QStringLiteral("GAMMA 2"));

    // Nothing changed: nothing written, not even the audit columns.
    EditableResult again = readCliente(*s, QStringLiteral("{A}"));
    const QVariant dtMod = again.rows().value(0, QStringLiteral("dtMod"));
    // The value equals the stored one, so the row does not count as changed and the post issues no
    // write.
    again.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("L'ALFA"));
    again.post();
    QCOMPARE(readCliente(*s, QStringLiteral("{A}")).rows().value(0, QStringLiteral("dtMod")),
             dtMod);

    // An audit time given by the caller (the server's clock) is the one written.
    const QDateTime serverTime(QDate(2024, 3, 5), QTime(10, 20, 30, 400));
    // 400 ms fits timestamp(3), so the exact time must read back unchanged on both engines.
    again.setAuditTime(serverTime);
    again.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("ALFA"));
    again.post();
    QCOMPARE(readCliente(*s, QStringLiteral("{A}"))
                 .rows()
                 .value(0, QStringLiteral("dtMod"))
                 .toDateTime(),
             serverTime);
}

void TestEditableResult::concurrentEditWritesNothing()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto first = db.newSession(QStringLiteral("PRIMO"));
    auto second = db.newSession(QStringLiteral("SECONDO"));
    createClienti(*first);

    EditableResult mine =
        EditableResult::fromQuery(*first,
                                  QStringLiteral("Clienti"),
                                  QStringLiteral("idCliente"),
                                  QStringLiteral("SELECT * FROM Clienti ORDER BY idCliente"));
    // The second session reads {A} after mine has, and its post makes mine's copy of {A} stale.
    EditableResult theirs = readCliente(*second, QStringLiteral("{A}"));
    theirs.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("ALFA DI SECONDO"));
    theirs.post();

    // Two changes, one of them on the row the other workstation changed: neither is written.
    mine.rows().setValue(1, QStringLiteral("txDenominazione"), QStringLiteral("BETA DI PRIMO"));
    mine.rows().setValue(0, QStringLiteral("nuFido"), 1.0);
    try {
        mine.post();
        QFAIL("the concurrent change was overwritten");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::ConcurrentEdit);
        QCOMPARE(e.message(),
                 QStringLiteral("Il record è stato modificato o cancellato da un altro utente."));
    }
    // The post opened and ended its own transaction; a failed one must not leave it open.
    QVERIFY(!first->inTransaction());
    QCOMPARE(nameOf(*first, QStringLiteral("{A}")), QStringLiteral("ALFA DI SECONDO"));
    QCOMPARE(nameOf(*first, QStringLiteral("{B}")), QStringLiteral("BETA"));
    // Pending edits survive the failure, so the caller can read again and retry, or drop them.
    QCOMPARE(mine.rows().rowState(1), RowState::Modified); // still there to retry or discard

    // A row deleted meanwhile is a conflict too, for an update and for a delete.
    EditableResult b1 = readCliente(*first, QStringLiteral("{B}"));
    EditableResult b2 = readCliente(*second, QStringLiteral("{B}"));
    b2.rows().removeRow(0);
    b2.post();
    b1.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("BETA 2"));
    try {
        b1.post();
        QFAIL("an update of a deleted row passed");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::ConcurrentEdit);
    }
    EditableResult b3 = readCliente(*first, QStringLiteral("{A}"));
    EditableResult b4 = readCliente(*second, QStringLiteral("{A}"));
    // The other session changes only dtScadenza, a column b3 never edits, and b3's delete must
    // still fail, so every column read takes part in the check.
    b4.rows().setValue(0, QStringLiteral("dtScadenza"), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    b4.post();
    b3.rows().removeRow(0);
    try {
        b3.post();
        QFAIL("a delete of a changed row passed");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::ConcurrentEdit);
    }
    QCOMPARE(nameOf(*first, QStringLiteral("{A}")), QStringLiteral("ALFA DI SECONDO"));
}

// A picture table has nothing but its key and the picture: a change by another
// workstation must stop this one's post of the same row all the same.
void TestEditableResult::pictureOnlyChangeIsAConflict()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto first = db.newSession(QStringLiteral("PRIMO"));
    auto second = db.newSession(QStringLiteral("SECONDO"));
    first->execute(engine == Engine::SQLite
                       ? QStringLiteral("CREATE TABLE Immagini (idImage TEXT PRIMARY KEY, "
                                        "imgImage BLOB)")
                       : QStringLiteral("CREATE TABLE Immagini (idImage varchar(38) PRIMARY "
                                        "KEY, imgImage bytea)"));
    // 13 bytes repeated 1000 times gives a 13000-byte picture, large enough to exercise a real
    // binary value; {N} gets no picture, so it holds NULL.
    const QByteArray cover = QByteArray("BM copertina ").repeated(1000);
    first->execute(QStringLiteral("INSERT INTO Immagini (idImage, imgImage) VALUES (?, ?)"),
                   {QStringLiteral("{P}"), cover});
    first->execute(QStringLiteral("INSERT INTO Immagini (idImage) VALUES (?)"),
                   {QStringLiteral("{N}")});
    const QString table = QStringLiteral("Immagini");
    const QString key = QStringLiteral("idImage");
    const QString picture = QStringLiteral("SELECT imgImage FROM Immagini WHERE idImage = ?");

    // Unchanged pictures pass the check, and a post leaves the next one consistent.
    EditableResult mine = readOne(*first, table, key, QStringLiteral("{P}"));
    mine.rows().setValue(0, QStringLiteral("imgImage"), QByteArray("BM di PRIMO"));
    mine.post();
    mine.rows().setValue(0, QStringLiteral("imgImage"), QByteArray("BM di PRIMO 2"));
    mine.post();

    // Reads after mine's second post, so this post passes and leaves mine's copy stale.
    EditableResult theirs = readOne(*second, table, key, QStringLiteral("{P}"));
    theirs.rows().setValue(0, QStringLiteral("imgImage"), QByteArray("BM di SECONDO"));
    theirs.post();
    mine.rows().setValue(0, QStringLiteral("imgImage"), QByteArray("BM di PRIMO 3"));
    QVERIFY2(postConflicts(mine), "a changed picture was overwritten");
    QCOMPARE(first->query(picture, {QStringLiteral("{P}")}).value(0, 0).toByteArray(),
             QByteArray("BM di SECONDO"));

    // A picture added where there was none, and a delete of a row whose picture changed.
    EditableResult a = readOne(*first, table, key, QStringLiteral("{N}"));
    // From NULL to a picture counts as a change too.
    EditableResult b = readOne(*second, table, key, QStringLiteral("{N}"));
    b.rows().setValue(0, QStringLiteral("imgImage"), cover);
    b.post();
    a.rows().setValue(0, QStringLiteral("imgImage"), QByteArray("BM altra"));
    QVERIFY2(postConflicts(a), "a picture added meanwhile was overwritten");
    EditableResult c = readOne(*first, table, key, QStringLiteral("{P}"));
    EditableResult d = readOne(*second, table, key, QStringLiteral("{P}"));
    // An empty QVariant writes NULL, so c's delete must see a picture that vanished.
    d.rows().setValue(0, QStringLiteral("imgImage"), QVariant());
    d.post();
    c.rows().removeRow(0);
    QVERIFY2(postConflicts(c), "a row whose picture changed was deleted");
    // a's post wrote nothing, so {N} keeps the picture b stored.
    QCOMPARE(first->query(picture, {QStringLiteral("{N}")}).value(0, 0).toByteArray(), cover);
}

// Values the driver cannot give back as stored: amounts of 18 digits read as doubles and a
// time in the workstation's daylight-saving gap read as an invalid local time. Rows holding
// them can be saved, and a change the double cannot show is still a conflict.
void TestEditableResult::exactAmountsAndDateTimes()
{
    // If the local time 02:30 on this date is valid and kept as is, the time zone set in
    // initTestCase did not take effect and the rows below would not hit the gap.
    QVERIFY2(!QDateTime(QDate(2026, 3, 29), QTime(2, 30)).isValid() ||
                 QDateTime(QDate(2026, 3, 29), QTime(2, 30)).time() != QTime(2, 30),
             "the test needs a time zone with a daylight-saving gap");
    // PostgreSQL only: its numeric(18,2) keeps every digit that the driver's double loses.
    QV_TEST_DATABASE(db, Engine::PostgreSQL);
    auto first = db.newSession(QStringLiteral("PRIMO"));
    auto second = db.newSession(QStringLiteral("SECONDO"));
    first->execute(QStringLiteral(
        "CREATE TABLE Listini (idListino varchar(38) PRIMARY KEY, txDescListino text, "
        "vlListino numeric(18,2), vlMaxSconto numeric(18,2), dtValidita timestamp(3), "
        "txUtenteMod text, dtMod timestamp(3))"));
    // Near 1e16 consecutive doubles are 2 apart, so 9999999999999999.99 and .98 read as the same
    // double. {A}'s times lie in the spring gap; {B}'s date-time falls in the hour the clocks
    // repeat in autumn.
    first->execute(QStringLiteral(
        "INSERT INTO Listini (idListino, txDescListino, vlListino, vlMaxSconto, dtValidita, "
        "dtMod) VALUES ('{A}', 'A', 9999999999999999.99, -9999999999999999.99, "
        "'2026-03-29 02:30:00', '2026-03-29 02:59:59.999'), ('{B}', 'B', 0.01, "
        "1234567890123456.78, '2026-10-25 02:30:00.250', NULL)"));
    // Casting to text shows exactly what PostgreSQL holds, unaffected by how the driver converts
    // the values.
    const QString amounts = QStringLiteral(
        "SELECT CAST(vlListino AS text) || ' ' || CAST(vlMaxSconto AS text) || ' ' || "
        "CAST(dtValidita AS text) FROM Listini WHERE idListino = ?");

    EditableResult mine =
        EditableResult::fromQuery(*first,
                                  QStringLiteral("Listini"),
                                  QStringLiteral("idListino"),
                                  QStringLiteral("SELECT * FROM Listini ORDER BY idListino"));
    mine.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 1"));
    mine.rows().setValue(1, QStringLiteral("txDescListino"), QStringLiteral("B 1"));
    // Both rows post although their amounts and times cannot be read back as stored.
    mine.post();
    mine.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 2"));
    mine.post();
    // After two posts the amounts and the gap time still read back digit for digit as inserted.
    QCOMPARE(storedText(*first, amounts, QStringLiteral("{A}")),
             QStringLiteral("9999999999999999.99 -9999999999999999.99 2026-03-29 02:30:00"));
    QCOMPARE(storedText(*first, amounts, QStringLiteral("{B}")),
             QStringLiteral("0.01 1234567890123456.78 2026-10-25 02:30:00.25"));
    QCOMPARE(storedText(*first,
                        QStringLiteral("SELECT txDescListino FROM Listini WHERE idListino = ?"),
                        QStringLiteral("{A}")),
             QStringLiteral("A 2"));

    // A cent less reads as the same double; a millisecond later in the gap as the same
    // invalid time. Both are someone else's change.
    second->execute(QStringLiteral(
        "UPDATE Listini SET vlListino = 9999999999999999.98 WHERE idListino = '{A}'"));
    // {B} held 02:30:00.250 in the autumn hour; this moves it into the spring gap.
    second->execute(QStringLiteral(
        "UPDATE Listini SET dtValidita = '2026-03-29 02:30:00.001' WHERE idListino = '{B}'"));
    // a reads after the cent change, so its copy matches what is stored and its post passes while
    // mine's fails.
    EditableResult a = readOne(
        *first, QStringLiteral("Listini"), QStringLiteral("idListino"), QStringLiteral("{A}"));
    mine.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 3"));
    QVERIFY2(postConflicts(mine), "an amount changed by a cent was not seen");
    a.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 4"));
    a.post();
    // Back to .99, the value mine first read: a's copy now holds .98, so a must still see a
    // conflict although the double is the same.
    second->execute(QStringLiteral(
        "UPDATE Listini SET vlListino = 9999999999999999.99 WHERE idListino = '{A}'"));
    a.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 5"));
    QVERIFY2(postConflicts(a), "an amount changed back by a cent was not seen");

    // b reads the .001 time written above; the next change moves it one millisecond within the
    // gap.
    EditableResult b = readOne(
        *first, QStringLiteral("Listini"), QStringLiteral("idListino"), QStringLiteral("{B}"));
    second->execute(QStringLiteral(
        "UPDATE Listini SET dtValidita = '2026-03-29 02:30:00.002' WHERE idListino = '{B}'"));
    b.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("B 2"));
    QVERIFY2(postConflicts(b), "a time changed inside the gap was not seen");

    // The same through a procedure's result.
    EditableResult p = EditableResult::fromProcedure(
        *first, ProcCall(QStringLiteral("TestDatiListino"), {ProcArg::id(QStringLiteral("{A}"))}));
    p.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 6"));
    p.post();
    // A cent on vlMaxSconto, a column p does not edit, must still stop the post.
    second->execute(QStringLiteral(
        "UPDATE Listini SET vlMaxSconto = -9999999999999999.98 WHERE idListino = '{A}'"));
    p.rows().setValue(0, QStringLiteral("txDescListino"), QStringLiteral("A 7"));
    QVERIFY2(postConflicts(p), "an amount changed by a cent was not seen in a procedure's rows");
}

void TestEditableResult::procedureResultInCallersTransaction()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ROSSI"));
    createClienti(*s);

    // The transaction is opened before the result is read, so the post works inside it.
    s->beginTrans();
    EditableResult r = EditableResult::fromProcedure(
        *s, ProcCall(QStringLiteral("TestDatiCliente"), {ProcArg::id(QStringLiteral("{A}"))}));
    QCOMPARE(r.table(), QStringLiteral("Clienti"));
    QCOMPARE(r.rows().rowCount(), 1);
    r.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("ALFA NUOVA"));
    // txCalcolato comes from the procedure and is not a Clienti column; changing it does not stop
    // the post.
    r.rows().setValue(0, QStringLiteral("txCalcolato"), QStringLiteral("ignorato"));
    r.post();
    QVERIFY(s->inTransaction()); // the post joined the caller's transaction
    QCOMPARE(nameOf(*s, QStringLiteral("{A}")), QStringLiteral("ALFA NUOVA"));
    // Rolling back undoes the post, which shows the post did not commit on its own.
    s->rollbackTrans();
    QCOMPARE(nameOf(*s, QStringLiteral("{A}")), QStringLiteral("ALFA"));

    try {
        // fromProcedure itself throws Refused for an unregistered name, before any rows exist to
        // post.
        EditableResult::fromProcedure(*s, ProcCall(QStringLiteral("TestNonEsiste")));
        QFAIL("unknown procedure accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Refused);
    }
}

// Builds main without a GUI application and runs every private slot in order, initTestCase first.
QTEST_GUILESS_MAIN(TestEditableResult)
#include "tst_editableresult.moc"
