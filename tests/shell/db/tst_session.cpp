/*
 * Exercises Session against the databases that TestDb provides: typed result sets, bound
 * statements, transactions, registered procedures, opening on demand, server time, connection
 * failures and connection settings read from the machine file. Cases whose data function only adds
 * the engine column run their body once for each engine row, and QV_TEST_DATABASE gives each case
 * a database from which it makes sessions. initTestCase registers the test procedures in
 * ProcedureRegistry before any case calls them. The helpers pick per-engine DDL, create and count
 * the Items table, and turn a thrown DbError into a value that can be checked.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <DbError.h>
#include <ProcedureRegistry.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <TestDb.h>

using namespace qv;
using qv::test::TestDb;

namespace {

// Returns the SQLite text for SQLite and the PostgreSQL text for every other engine.
QString ddl(Engine engine, const QString &sqlite, const QString &pg)
{
    return engine == Engine::SQLite ? sqlite : pg;
}

// On PostgreSQL the timestamp column is timestamp(3) so that milliseconds are stored, and the
// picture column is bytea. Every column except the key accepts null.
void createItems(Session &s)
{
    s.execute(ddl(s.engine(),
                  QStringLiteral("CREATE TABLE Items (idItem TEXT PRIMARY KEY, nuQta INTEGER, "
                                 "vlPrezzo REAL, txNome TEXT, dtIn TIMESTAMP, imgFoto BLOB)"),
                  QStringLiteral("CREATE TABLE Items (idItem text PRIMARY KEY, nuQta integer, "
                                 "vlPrezzo double precision, txNome text, dtIn timestamp(3), "
                                 "imgFoto bytea)")));
}

// Reads the count from row 0, field 0 of the result set.
int countItems(Session &s)
{
    return s.query(QStringLiteral("SELECT count(*) FROM Items")).value(0, 0).toInt();
}

// Runs f and returns the DbError it throws. When nothing is thrown it returns a SchemaTooNew error
// with a marker message, so a later check on the kind fails instead of passing by chance.
template<typename F> DbError expectDbError(F &&f)
{
    try {
        f();
    } catch (const DbError &e) {
        return e;
    }
    return DbError(DbError::Kind::SchemaTooNew, QStringLiteral("<no error thrown>"));
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void queryCopiesTypesAndNulls_data() { TestDb::addEngineColumn(); }
    void queryCopiesTypesAndNulls();
    void sqliteDateTextsBecomeDateTimes_data();
    void sqliteDateTextsBecomeDateTimes();
    void sqliteUntypedBlobsStayBytes();
    void executeAndTransactions_data() { TestDb::addEngineColumn(); }
    void executeAndTransactions();
    void procedureRunsInCallersTransaction_data() { TestDb::addEngineColumn(); }
    void procedureRunsInCallersTransaction();
    void procedureRefusals();
    void opensOnDemandAndClosesAfterUse_data() { TestDb::addEngineColumn(); }
    void opensOnDemandAndClosesAfterUse();
    void readServerTime_data() { TestDb::addEngineColumn(); }
    void readServerTime();

    void unreachableServer();
    void damagedSqliteFileIsLeftUntouched_data();
    void damagedSqliteFileIsLeftUntouched();
    void missingFolderIsReported();
    void lostConnectionIsRecognised();
    void sqliteRefusalIsNoLostConnection();
    void commitOnClosedLinkIsLostConnection();
    void idleLinkEndedByServerIsReplaced();

    void settingsFromMachineFile();
    void engineFromMachineFile_data();
    void engineFromMachineFile();
};

void TestSession::initTestCase()
{
    // The procedures a window would find in the server code, reduced to what the session
    // must get right: the caller's transaction, failure, and arguments.
    ProcedureRegistry::add({QStringLiteral("TestContaItems"), 0, 0, [](ProcContext &ctx) {
                                // The count comes back as a one-row data set with field n, which
                                // callForRows returns to the caller.
                                return QList<DataSet>{
                                    ctx.query(QStringLiteral("SELECT count(*) AS n FROM Items"))};
                            }});
    ProcedureRegistry::add(
        {QStringLiteral("TestAggiungiEFallisci"), 1, 1, [](ProcContext &ctx) -> QList<DataSet> {
             // The insert runs before the throw, so procedureRunsInCallersTransaction can show
             // that the session undoes the work done before the failure.
             ctx.execute(QStringLiteral("INSERT INTO Items (idItem) VALUES (?)"),
                         {ctx.args.at(0).value()});
             throw DbError(DbError::Kind::Statement, QStringLiteral("Errore voluto"));
         }});
    // procedureRefusals depends on the 1 and 2 given here: TestAggiungi called with no arguments,
    // or with three, is refused.
    ProcedureRegistry::add(
        {QStringLiteral("TestAggiungi"), 1, 2, [](ProcContext &ctx) {
             // The second argument is optional. Without it, txNome is bound as a null QVariant.
             ctx.execute(QStringLiteral("INSERT INTO Items (idItem, txNome) VALUES (?, ?)"),
                         {ctx.args.at(0).value(),
                          ctx.args.size() > 1 ? ctx.args.at(1).value() : QVariant()});
             return QList<DataSet>{};
         }});
}

void TestSession::queryCopiesTypesAndNulls()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    createItems(*s);
    // The 345 milliseconds check that the fraction survives storage and reading on both engines.
    const QDateTime when(QDate(2026, 12, 13), QTime(10, 11, 12, 345));
    // The explicit length of 3 keeps the leading zero byte. The blob mixes zero and high bytes to
    // check that they come back unchanged.
    const QByteArray blob("\x00\x01\xff", 3);
    s->execute(QStringLiteral("INSERT INTO Items VALUES (?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("A"), 7, 1234.5, QStringLiteral("L'ARTIGIANA"), when, blob});
    // Row B sets only its key, so every other field of the second row must come back null.
    s->execute(QStringLiteral("INSERT INTO Items (idItem) VALUES (?)"), {QStringLiteral("B")});

    // The >= filter with ORDER BY puts row A at index 0 and row B at index 1.
    const DataSet ds =
        s->query(QStringLiteral("SELECT * FROM Items WHERE idItem >= ? ORDER BY idItem"),
                 {QStringLiteral("A")});
    QCOMPARE(ds.rowCount(), 2);
    QCOMPARE(ds.fieldCount(), 6);
    // Field positions are looked up by name, not assumed from the order in CREATE TABLE.
    const int qta = ds.fieldIndex(QStringLiteral("nuQta"));
    const int prezzo = ds.fieldIndex(QStringLiteral("vlPrezzo"));
    const int nome = ds.fieldIndex(QStringLiteral("txNome"));
    const int dt = ds.fieldIndex(QStringLiteral("dtIn"));
    const int img = ds.fieldIndex(QStringLiteral("imgFoto"));
    QCOMPARE(ds.field(qta).type, FieldType::Integer);
    QCOMPARE(ds.field(prezzo).type, FieldType::Float);
    QCOMPARE(ds.field(nome).type, FieldType::String);
    QCOMPARE(ds.field(dt).type, FieldType::DateTime);
    QCOMPARE(ds.field(img).type, FieldType::Blob);

    QCOMPARE(ds.value(0, qta).toInt(), 7);
    QCOMPARE(ds.value(0, prezzo).toDouble(), 1234.5);
    QCOMPARE(ds.value(0, nome).toString(), QStringLiteral("L'ARTIGIANA"));
    QCOMPARE(ds.value(0, dt).toDateTime(), when); // milliseconds survive the round trip
    QCOMPARE(ds.value(0, img).toByteArray(), blob);
    // QVERIFY2 reports the name of the field whose null check failed.
    for (int f : {qta, prezzo, nome, dt, img})
        QVERIFY2(ds.value(1, f).isNull(), qPrintable(ds.field(f).name));

    // A bound value is data, never SQL.
    const DataSet none = s->query(QStringLiteral("SELECT * FROM Items WHERE txNome = ?"),
                                  {QStringLiteral("x' OR '1'='1")});
    // The quoted text is compared as a whole value, so no row matches.
    QCOMPARE(none.rowCount(), 0);
    QCOMPARE(none.fieldCount(), 6); // structure even without rows
}

void TestSession::sqliteDateTextsBecomeDateTimes_data()
{
    // An invalid expected value: the column stays text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDate day(2026, 12, 13);
    // Qt's own binding writes a T between date and time and keeps milliseconds. The next row is
    // the blank-separated form that SQL itself produces.
    QTest::newRow("bound by Qt") << QStringLiteral("2026-12-13T10:11:12.345")
                                 << QDateTime(day, QTime(10, 11, 12, 345));
    QTest::newRow("from SQL") << QStringLiteral("2026-12-13 10:11:12")
                              << QDateTime(day, QTime(10, 11, 12));
    QTest::newRow("date only") << QStringLiteral("2026-12-13") << QDateTime(day, QTime(0, 0));
    // An hour of 24:00:00 is read as the start of the next day, 2026-12-14 00:00.
    QTest::newRow("end of day") << QStringLiteral("2026-12-13T24:00:00")
                                << QDateTime(day.addDays(1), QTime(0, 0));
    // A trailing Z gives a UTC date-time, and the test also compares the time spec.
    QTest::newRow("UTC") << QStringLiteral("2026-12-13T10:11:12Z")
                         << QDateTime(day, QTime(10, 11, 12), Qt::UTC);
    // These texts have the right shape but hold an impossible day or hour, or a letter among the
    // digits, so none of them makes the column a date-time.
    QTest::newRow("no such day") << QStringLiteral("2026-02-30 10:00:00") << QDateTime();
    QTest::newRow("no such hour") << QStringLiteral("2026-12-13 25:00:00") << QDateTime();
    QTest::newRow("letter in the digits") << QStringLiteral("2026-12-13 10:1x:12") << QDateTime();
    QTest::newRow("not a date") << QStringLiteral("dt non valida") << QDateTime();
}

// Each row of the column holds the text twice and a null, then a sound date-time.
void TestSession::sqliteDateTextsBecomeDateTimes()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    // Two bound copies of the text, a NULL and a sound date-time give four rows. The column's type
    // is decided over all of its values.
    const DataSet ds = s->query(QStringLiteral("SELECT ? AS dtValore UNION ALL SELECT ? "
                                               "UNION ALL SELECT NULL UNION ALL SELECT ?"),
                                {text, text, QStringLiteral("2026-01-02 03:04:05")});
    QCOMPARE(ds.rowCount(), 4);
    // The NULL row never blocks the conversion and stays null in either outcome.
    QVERIFY(ds.value(2, 0).isNull());
    // A single text that does not parse keeps the whole column String, even though row 3 holds a
    // sound date-time.
    if (!expected.isValid()) {
        QCOMPARE(ds.field(0).type, FieldType::String);
        QCOMPARE(ds.value(0, 0).toString(), text);
        QCOMPARE(ds.value(1, 0).toString(), text);
        return;
    }
    QCOMPARE(ds.field(0).type, FieldType::DateTime);
    QCOMPARE(ds.value(0, 0).toDateTime(), expected);
    QCOMPARE(ds.value(1, 0).toDateTime(), expected);
    // QDateTime equality compares instants, so the time spec is checked separately.
    QCOMPARE(ds.value(0, 0).toDateTime().timeSpec(), expected.timeSpec());
    QCOMPARE(ds.value(3, 0).toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
}

// A union whose first branch selects NULL has no declared type: picture bytes behind it
// must come back as bytes, not as text.
void TestSession::sqliteUntypedBlobsStayBytes()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    // The explicit length of 11 keeps the embedded zero byte and the bytes after it.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\xff\xfe", 11);
    const DataSet ds = s->query(QStringLiteral("SELECT NULL AS imgNodo, 'a' AS txNome UNION ALL "
                                               "SELECT ?, 'b' UNION ALL SELECT ?, 'c'"),
                                {bytes, QStringLiteral("testo")});
    // A column that holds text as well stays text.
    QCOMPARE(ds.field(0).type, FieldType::String);
    // With only a null and bytes in the column, its type becomes Blob and the null stays null.
    const DataSet blobs =
        s->query(QStringLiteral("SELECT NULL AS imgNodo UNION ALL SELECT ?"), {bytes});
    QCOMPARE(blobs.field(0).type, FieldType::Blob);
    QVERIFY(blobs.value(0, 0).isNull());
    QCOMPARE(blobs.value(1, 0).toByteArray(), bytes);
}

void TestSession::executeAndTransactions()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    createItems(*s);
    // execute returns the number of rows affected. Three are inserted, and then the two rows with
    // nuQta 1 are updated.
    QCOMPARE(s->execute(QStringLiteral(
                 "INSERT INTO Items (idItem, nuQta) VALUES ('A', 1), ('B', 1), ('C', 2)")),
             3);
    QCOMPARE(s->execute(QStringLiteral("UPDATE Items SET nuQta = ? WHERE nuQta = ?"), {5, 1}), 2);

    s->beginTrans();
    QVERIFY(s->inTransaction());
    QVERIFY(s->isOpen()); // a transaction holds the connection
    s->execute(QStringLiteral("DELETE FROM Items"));
    // A second beginTrans while a transaction is open is refused, and the first transaction stays
    // open.
    QCOMPARE(expectDbError([&] { s->beginTrans(); }).kind(), DbError::Kind::Refused);
    QVERIFY(s->inTransaction());
    s->rollbackTrans();
    QVERIFY(!s->inTransaction());
    // When the transaction ends, the connection closes, because nothing else is holding it.
    QVERIFY(!s->isOpen());
    // The rollback undid the DELETE, so all three rows remain.
    QCOMPARE(countItems(*s), 3);

    {
        // ScopedTransaction begins on construction. Its commit keeps the deletion of A, leaving 2
        // rows.
        ScopedTransaction tx(*s);
        s->execute(QStringLiteral("DELETE FROM Items WHERE idItem = ?"), {QStringLiteral("A")});
        tx.commit();
    }
    QCOMPARE(countItems(*s), 2);
    {
        ScopedTransaction tx(*s); // left without commit: rolled back
        s->execute(QStringLiteral("DELETE FROM Items"));
    }
    QCOMPARE(countItems(*s), 2);

    // A missing table gives a Statement error with a message, and neither the error nor the
    // session marks the connection as lost.
    const DbError e =
        expectDbError([&] { s->execute(QStringLiteral("UPDATE NoSuchTable SET x = 1")); });
    QCOMPARE(e.kind(), DbError::Kind::Statement);
    QVERIFY(!e.message().isEmpty());
    QVERIFY(!e.connectionLost());
    QVERIFY(!s->connectionLost());
}

void TestSession::procedureRunsInCallersTransaction()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    createItems(*s);
    QStringList log;
    // The logger receives the text of each statement, including the EXEC text of procedure calls
    // checked below.
    s->setStatementLogger([&](const QString &text) { log << text; });

    s->beginTrans();
    s->execute(QStringLiteral("INSERT INTO Items (idItem) VALUES ('A')"));
    // The count sees the uncommitted insert of A, which shows that the procedure ran inside the
    // caller's transaction.
    QCOMPARE(s->callForRows(ProcCall(QStringLiteral("TestContaItems"))).value(0, 0).toInt(), 1);
    QVERIFY(s->inTransaction()); // the procedure left the caller's transaction alone
    s->rollbackTrans();
    // Rolling back removes A, so the procedure committed nothing on its own.
    QCOMPARE(countItems(*s), 0);

    // Without a caller's transaction the procedure's work is committed on success...
    s->call(ProcCall(
        QStringLiteral("TestAggiungi"),
        {ProcArg::text(QStringLiteral("B")), ProcArg::text(QStringLiteral("L'ARTIGIANA"))}));
    QCOMPARE(countItems(*s), 1);
    // The logged text doubles the quote, as execText does.
    QVERIFY(log.contains(QStringLiteral("EXEC TestAggiungi 'B', 'L''ARTIGIANA'")));
    // ...and undone on failure.
    const DbError e = expectDbError([&] {
        s->call(ProcCall(QStringLiteral("TestAggiungiEFallisci"),
                         {ProcArg::text(QStringLiteral("C"))}));
    });
    // The DbError thrown inside the procedure reaches the caller with its message unchanged.
    QCOMPARE(e.message(), QStringLiteral("Errore voluto"));
    QVERIFY(!s->inTransaction());
    // The insert of C made before the throw was rolled back, so the count stays at 1.
    QCOMPARE(countItems(*s), 1);
    QVERIFY(!s->isOpen());
}

void TestSession::procedureRefusals()
{
    Session s(QStringLiteral("refusals")); // refused before any connection is needed
    // An unknown name is refused with a message that names the procedure.
    DbError e = expectDbError([&] { s.call(ProcCall(QStringLiteral("NonEsiste"))); });
    QCOMPARE(e.kind(), DbError::Kind::Refused);
    QCOMPARE(e.message(), QStringLiteral("Procedura sconosciuta: NonEsiste"));
    // TestAggiungi with no arguments is below its minimum of one.
    e = expectDbError([&] { s.call(ProcCall(QStringLiteral("TestAggiungi"))); });
    QCOMPARE(e.kind(), DbError::Kind::Refused);
    e = expectDbError([&] {
        // This is refused as well. The name differs only in case, and there are three arguments,
        // one more than TestAggiungi's maximum of two.
        s.call(ProcCall(QStringLiteral("testaggiungi"),
                        {ProcArg::null(), ProcArg::null(), ProcArg::null()}));
    });
    QCOMPARE(e.kind(), DbError::Kind::Refused);
    // None of these refusals opened a connection.
    QVERIFY(!s.isOpen());
}

void TestSession::opensOnDemandAndClosesAfterUse()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    // The spy records each openStateChanged argument: true when the connection opens, false when
    // it closes.
    QSignalSpy spy(s.get(), &Session::openStateChanged);
    QVERIFY(!s->isOpen());
    // createItems opens the connection for its one statement and closes it afterwards, which gives
    // the two signals checked next.
    createItems(*s);
    QVERIFY(!s->isOpen());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);

    {
        // A Session::Use keeps the connection open while it lives. With nested uses, only the end
        // of the outer one closes it.
        Session::Use outer(*s);
        countItems(*s);
        {
            Session::Use inner(*s);
            countItems(*s);
        }
        QVERIFY(s->isOpen()); // the outer use still holds it
    }
    QVERIFY(!s->isOpen());
    // The outer use opened and closed the connection once, adding two signals. The inner use and
    // the queries added none.
    QCOMPARE(spy.count(), 4);

    // With keep-connection set, the connection stays open after the query, and clearing the
    // setting closes it at once.
    s->setKeepConnection(true);
    countItems(*s);
    QVERIFY(s->isOpen());
    s->setKeepConnection(false);
    QVERIFY(!s->isOpen());
}

void TestSession::readServerTime()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    // The server time is read on demand, and the session is closed again afterwards.
    const QDateTime server = s->ReadServerTime();
    QVERIFY(server.isValid());
    // Same machine, same zone: the server's wall clock is the local one.
    QVERIFY2(qAbs(server.secsTo(QDateTime::currentDateTime())) < 120,
             qPrintable(server.toString(Qt::ISODate)));
    QVERIFY(!s->isOpen());
}

void TestSession::unreachableServer()
{
    ConnectionSettings cs;
    cs.engine = Engine::PostgreSQL;
    // The connection goes to port 1 on the local machine, where it is expected to fail, and the
    // 2-second timeout bounds the wait.
    cs.serverName = QStringLiteral("127.0.0.1:1");
    cs.databaseName = QStringLiteral("QuovantaDB");
    cs.user = QStringLiteral("nobody");
    cs.connectTimeoutSeconds = 2;
    Session s(QStringLiteral("unreachable"));
    s.configure(cs);
    // The failure is a Connection error with a message, and the session stays closed.
    const DbError e = expectDbError([&] { s.open(); });
    QCOMPARE(e.kind(), DbError::Kind::Connection);
    QVERIFY(!e.message().isEmpty());
    QVERIFY(!s.isOpen());

    // Without a server the workstation's clock stands in.
    const QDateTime t = s.ReadServerTime();
    QVERIFY(t.isValid());
    // The fallback time must be within 5 seconds of the local clock.
    QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 5);
}

void TestSession::damagedSqliteFileIsLeftUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    // The 4096 bytes come from a fixed formula, so every run writes the same content.
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 37 + 11) & 0xff);
    QTest::newRow("garbage") << garbage;
    QTest::newRow("short text") << QByteArray("not a database\n");
    // A sound header over a broken body: caught by reading the catalog.
    QTest::newRow("header only") << (QByteArray("SQLite format 3\0", 16) + garbage);
}

void TestSession::damagedSqliteFileIsLeftUntouched()
{
    QFETCH(QByteArray, content);
    QV_TEST_DATABASE(db, Engine::SQLite);
    // The database file is overwritten with the damaged content before any session has opened it.
    const QString path = db.settings().sqliteFilePath();
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto s = db.newSession();
    // The connection opens on the first query, so the damage is reported there, as a Connection
    // error with a readable message.
    const DbError e = expectDbError([&] { s->query(QStringLiteral("SELECT 1")); });
    QCOMPARE(e.kind(), DbError::Kind::Connection);
    QVERIFY2(e.message().contains(QStringLiteral("non è un database SQLite valido")),
             qPrintable(e.message()));
    QVERIFY(!s->isOpen());
    // Destroying the session releases the file before it is read back.
    s.reset();

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The content is unchanged and no journal file exists, so the failed open wrote nothing.
    QCOMPARE(f.readAll(), content);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

void TestSession::missingFolderIsReported()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    ConnectionSettings cs = db.settings();
    // The folder points to a subfolder that does not exist. The open must report it, and the check
    // below confirms it was not created.
    cs.serverName = db.folder() + QStringLiteral("/manca");
    Session s(QStringLiteral("missing"));
    s.configure(cs);
    const DbError e = expectDbError([&] { s.open(); });
    QCOMPARE(e.kind(), DbError::Kind::Connection);
    QVERIFY2(e.message().contains(QStringLiteral("La cartella del database non esiste")),
             qPrintable(e.message()));
    QVERIFY(!QFile::exists(cs.serverName));

    // A database name cannot step out of the folder.
    cs = db.settings();
    // A database name containing ../ is refused with a Connection error as well.
    cs.databaseName = QStringLiteral("../QuovantaDB");
    s.configure(cs);
    QCOMPARE(expectDbError([&] { s.open(); }).kind(), DbError::Kind::Connection);
}

void TestSession::lostConnectionIsRecognised()
{
    QV_TEST_DATABASE(db, Engine::PostgreSQL);
    auto victim = db.newSession();
    auto admin = db.newSession();
    // Keeping the connection makes the reported pid belong to the link the next query uses.
    victim->setKeepConnection(true);
    const qint64 pid =
        victim->query(QStringLiteral("SELECT pg_backend_pid()")).value(0, 0).toLongLong();
    QVERIFY(pid > 0);
    // pg_terminate_backend returns true when the victim's backend was signalled to end.
    QVERIFY(
        admin->query(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).value(0, 0).toBool());

    // The next query on the victim fails with a Connection error, and both the error and the
    // session report the connection as lost. The admin session is not affected.
    const DbError e = expectDbError([&] { victim->query(QStringLiteral("SELECT 1")); });
    QCOMPARE(e.kind(), DbError::Kind::Connection);
    QVERIFY(e.connectionLost());
    QVERIFY(victim->connectionLost());
    QVERIFY(!admin->connectionLost());

    // A refused statement is not a lost connection.
    const DbError refused =
        expectDbError([&] { admin->query(QStringLiteral("SELECT * FROM NoSuchTable")); });
    // On the same admin session, a statement error does not mark the connection as lost.
    QCOMPARE(refused.kind(), DbError::Kind::Statement);
    QVERIFY(!refused.connectionLost());
    QVERIFY(!admin->connectionLost());
}

// Between statements the PostgreSQL link is kept for reuse; a server that ended it
// meanwhile must cost a reconnection, not a "connection lost" that ends the program.
void TestSession::idleLinkEndedByServerIsReplaced()
{
    QV_TEST_DATABASE(db, Engine::PostgreSQL);
    auto s = db.newSession();
    auto admin = db.newSession();
    // The session closes after the query, yet the second query reports the same backend pid: the
    // PostgreSQL link is kept for reuse while the session counts as closed.
    const qint64 pid = s->query(QStringLiteral("SELECT pg_backend_pid()")).value(0, 0).toLongLong();
    QVERIFY(!s->isOpen());
    QCOMPARE(s->query(QStringLiteral("SELECT pg_backend_pid()")).value(0, 0).toLongLong(), pid);

    // Keeping the admin connection lets the polling queries below share one link.
    admin->setKeepConnection(true);
    QVERIFY(
        admin->query(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).value(0, 0).toBool());
    const QString alive = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?");
    // QTRY_COMPARE repeats the query until the backend has left pg_stat_activity or the timeout
    // runs out.
    QTRY_COMPARE(admin->query(alive, {pid}).value(0, 0).toInt(), 0);
    // The backend leaves the activity list a moment before its socket closes; the link
    // of a server that ended it long ago is what this case is about.
    QTest::qWait(1000);

    // The query gets a new backend and does not report a lost connection, so the dead idle link
    // was replaced.
    const qint64 newPid =
        s->query(QStringLiteral("SELECT pg_backend_pid()")).value(0, 0).toLongLong();
    QVERIFY(newPid != pid);
    QVERIFY(!s->connectionLost());
}

// A statement the embedded database refuses while running (a broken key, a trigger's
// refusal) is a refusal the operator reads, never a lost connection that ends the program.
void TestSession::sqliteRefusalIsNoLostConnection()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    createItems(*s);
    // The trigger aborts any update that would make nuQta negative, and its message must reach the
    // error.
    s->execute(
        QStringLiteral("CREATE TRIGGER NoNegative BEFORE UPDATE ON Items WHEN "
                       "NEW.nuQta < 0 BEGIN SELECT RAISE(ABORT, 'Quantità negativa.'); END"));
    s->execute(QStringLiteral("INSERT INTO Items (idItem, nuQta) VALUES ('A', 1)"));
    // A second A breaks the primary key.
    const DbError duplicate = expectDbError(
        [&] { s->execute(QStringLiteral("INSERT INTO Items (idItem, nuQta) VALUES ('A', 2)")); });
    // execute throws before commit is reached, so the ScopedTransaction rolls back when the lambda
    // ends.
    const DbError refused = expectDbError([&] {
        ScopedTransaction tx(*s);
        s->execute(QStringLiteral("UPDATE Items SET nuQta = -1 WHERE idItem = ?"),
                   {QStringLiteral("A")});
        tx.commit();
    });
    for (const DbError &e : {duplicate, refused}) {
        QCOMPARE(e.kind(), DbError::Kind::Statement);
        QVERIFY(!e.connectionLost());
    }
    QVERIFY(refused.message().contains(QStringLiteral("Quantità negativa.")));
    QVERIFY(!s->connectionLost());
    // The refused update left the stored quantity at 1.
    QCOMPARE(s->query(QStringLiteral("SELECT nuQta FROM Items")).value(0, 0).toInt(), 1);
}

// The driver closes its link by itself when the server ends it while the driver tidies up
// after a statement; the commit that follows is then refused without any text. That is the
// lost connection the program ends on, not a nameless statement error.
void TestSession::commitOnClosedLinkIsLostConnection()
{
    QV_TEST_DATABASE(db, Engine::PostgreSQL);
    auto s = db.newSession();
    createItems(*s);
    s->beginTrans();
    s->execute(QStringLiteral("INSERT INTO Items (idItem, nuQta) VALUES ('A', 1)"));
    // The driver's link is closed under an open transaction, so the commit that follows is
    // refused.
    s->database().close();
    // The refused commit becomes a lost connection with a non-empty message. The transaction is
    // over, and a new connection sees no row A because the insert was never committed.
    const DbError e = expectDbError([&] { s->commitTrans(); });
    QCOMPARE(e.kind(), DbError::Kind::Connection);
    QVERIFY(e.connectionLost());
    QVERIFY(!e.message().isEmpty());
    QVERIFY(s->connectionLost());
    QVERIFY(!s->inTransaction());
    QCOMPARE(countItems(*s), 0);
}

void TestSession::settingsFromMachineFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No password file or environment password may stand in during this test.
    qputenv("PGPASSFILE", QFile::encodeName(dir.filePath(QStringLiteral("none.pgpass"))));
    qunsetenv("PGPASSWORD");
    // With the program folder set to the temporary one, the relative ServerName below resolves
    // inside it.
    SetProgramFolder(dir.path());
    const QString ini = dir.filePath(QStringLiteral("QuovantaWin.INI"));
    auto write = [&](const QString &key, const QString &value) {
        QVERIFY(IniWriteString(SettingsSection, key, value, ini));
    };

    // Without DBEngine the engine is SQLite. The backslash becomes a slash, the file is the
    // database name plus .sqlite, and the timeout defaults to 5 seconds.
    write(QStringLiteral("ServerName"), QStringLiteral("Dati\\"));
    ConnectionSettings cs = ConnectionSettings::fromSettings(ini, QStringLiteral("QuovantaDB_DEV"));
    QCOMPARE(cs.engine, Engine::SQLite);
    QCOMPARE(cs.sqliteFilePath(), dir.filePath(QStringLiteral("Dati/QuovantaDB_DEV.sqlite")));
    QCOMPARE(cs.connectTimeoutSeconds, 5);
    QVERIFY(cs.password.isEmpty());

    write(QStringLiteral("DBEngine"), QStringLiteral("POSTGRESQL"));
    write(QStringLiteral("ServerName"), QStringLiteral("dbserver:5433"));
    // A timeout that is not a number falls back to the 5-second default.
    write(QStringLiteral("DBConnectTimeout"), QStringLiteral("abc"));
    cs = ConnectionSettings::fromSettings(ini, QStringLiteral("QuovantaDB"));
    QCOMPARE(cs.engine, Engine::PostgreSQL);
    QCOMPARE(cs.user, QStringLiteral("sa")); // the original login, now a setting
    QVERIFY(!cs.password.isEmpty());
    QCOMPARE(cs.connectTimeoutSeconds, 5);
    // describe names the server but never includes the password.
    QVERIFY(cs.describe().contains(QStringLiteral("dbserver:5433")));
    QVERIFY(!cs.describe().contains(cs.password));

    // An explicit user, password and timeout replace the defaults.
    write(QStringLiteral("DBUser"), QStringLiteral("quovanta"));
    write(QStringLiteral("DBPassword"), QStringLiteral("s3gr3t0!"));
    write(QStringLiteral("DBConnectTimeout"), QStringLiteral("9"));
    cs = ConnectionSettings::fromSettings(ini, QStringLiteral("QuovantaDB"));
    QCOMPARE(cs.user, QStringLiteral("quovanta"));
    QCOMPARE(cs.password, QStringLiteral("s3gr3t0!"));
    QCOMPARE(cs.connectTimeoutSeconds, 9);
    QVERIFY(!cs.describe().contains(QStringLiteral("s3gr3t0!")));

    // A service entry supplies the login: nothing built-in is added.
    const QString ini2 = dir.filePath(QStringLiteral("service.INI"));
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("DBEngine"), QStringLiteral("POSTGRESQL"), ini2));
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("DBService"), QStringLiteral("quovanta"), ini2));
    cs = ConnectionSettings::fromSettings(ini2, QStringLiteral("QuovantaDB"));
    QCOMPARE(cs.service, QStringLiteral("quovanta"));
    QVERIFY(cs.user.isEmpty());
    QVERIFY(cs.password.isEmpty());
    // The environment variable set at the start is removed so later tests do not see it.
    qunsetenv("PGPASSFILE");
}

void TestSession::engineFromMachineFile_data()
{
    QTest::addColumn<QByteArray>("line"); // the DBEngine line; empty: none
    QTest::addColumn<int>("engine");      // -1: refused
    QTest::newRow("missing") << QByteArray() << int(Engine::SQLite);
    QTest::newRow("SQLITE") << QByteArray("DBEngine=SQLITE") << int(Engine::SQLite);
    // The value is matched without regard to case or surrounding blanks, and the next rows show
    // the key name is matched the same way.
    QTest::newRow("any case, blanks") << QByteArray("DBEngine= Sqlite ") << int(Engine::SQLite);
    QTest::newRow("POSTGRESQL") << QByteArray("DBEngine=POSTGRESQL") << int(Engine::PostgreSQL);
    QTest::newRow("postgresql") << QByteArray("dbengine=postgresql") << int(Engine::PostgreSQL);
    // Any value other than the two names, including an empty one, is refused.
    QTest::newRow("misspelt") << QByteArray("DBEngine=POSTGRE") << -1;
    QTest::newRow("other engine") << QByteArray("DBEngine=MSSQL") << -1;
    QTest::newRow("empty") << QByteArray("DBEngine=") << -1;
}

void TestSession::engineFromMachineFile()
{
    QFETCH(QByteArray, line);
    QFETCH(int, engine);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("QuovantaWin.INI"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is written raw under a [SETTINGS] heading, with the DBEngine line between the
    // heading and ServerName.
    f.write("[SETTINGS]\n" + line + "\nServerName=dbserver:5432\n");
    f.close();
    // Either an engine comes back and must match the row, or a Connection error names the key and
    // the accepted values, and the row must expect a refusal.
    try {
        const ConnectionSettings cs = ConnectionSettings::fromSettings(ini, "QuovantaDB");
        QCOMPARE(int(cs.engine), engine);
    } catch (const DbError &e) {
        QCOMPARE(engine, -1);
        QCOMPARE(e.kind(), DbError::Kind::Connection);
        QVERIFY2(e.message().contains(QStringLiteral("DBEngine")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("SQLITE, POSTGRESQL")));
    }

    // A machine file that is there but cannot be read is no file without keys.
    const QString folder = dir.filePath(QStringLiteral("folder.INI"));
    // A folder with the INI file's name exists but cannot be read as a file, so fromSettings must
    // throw instead of treating it as a file without keys.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY_THROWS_EXCEPTION(DbError, ConnectionSettings::fromSettings(folder, "QuovantaDB"));
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
