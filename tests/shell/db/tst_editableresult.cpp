#include <QTest>

#include <DbError.h>
#include <EditableResult.h>
#include <ProcedureRegistry.h>
#include <Session.h>
#include <TestDb.h>

using namespace qv;
using qv::test::TestDb;

namespace {

void createClienti(Session &s)
{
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

QString nameOf(Session &s, const QString &id)
{
    return s.query(QStringLiteral("SELECT txDenominazione FROM Clienti WHERE idCliente = ?"), {id})
        .value(0, 0)
        .toString();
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

class TestEditableResult : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void insertUpdateDeleteWithAudit_data() { TestDb::addEngineColumn(); }
    void insertUpdateDeleteWithAudit();
    void concurrentEditWritesNothing_data() { TestDb::addEngineColumn(); }
    void concurrentEditWritesNothing();
    void procedureResultInCallersTransaction_data() { TestDb::addEngineColumn(); }
    void procedureResultInCallersTransaction();
};

void TestEditableResult::initTestCase()
{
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
    ProcedureRegistry::add(info);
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
    DataSet &rows = all.rows();
    QCOMPARE(rows.rowCount(), 2);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    rows.setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("L'ALFA"));
    rows.removeRow(1);
    const int added = rows.appendRow();
    rows.setValue(added, QStringLiteral("idCliente"), QStringLiteral("{C}"));
    rows.setValue(added, QStringLiteral("txDenominazione"), QStringLiteral("GAMMA"));
    all.post();
    QCOMPARE(rows.rowState(0), RowState::Unchanged);
    QVERIFY(rows.deletedRows().isEmpty());

    const DataSet after = s->query(QStringLiteral("SELECT * FROM Clienti ORDER BY idCliente"));
    QCOMPARE(after.rowCount(), 2);
    QCOMPARE(after.value(0, QStringLiteral("txDenominazione")).toString(),
             QStringLiteral("L'ALFA"));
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
    rows.setValue(1, QStringLiteral("txDenominazione"), QStringLiteral("GAMMA 2"));
    all.post();
    QCOMPARE(nameOf(*s, QStringLiteral("{C}")), QStringLiteral("GAMMA 2"));

    // Nothing changed: nothing written, not even the audit columns.
    EditableResult again = readCliente(*s, QStringLiteral("{A}"));
    const QVariant dtMod = again.rows().value(0, QStringLiteral("dtMod"));
    again.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("L'ALFA"));
    again.post();
    QCOMPARE(readCliente(*s, QStringLiteral("{A}")).rows().value(0, QStringLiteral("dtMod")),
             dtMod);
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
    QVERIFY(!first->inTransaction());
    QCOMPARE(nameOf(*first, QStringLiteral("{A}")), QStringLiteral("ALFA DI SECONDO"));
    QCOMPARE(nameOf(*first, QStringLiteral("{B}")), QStringLiteral("BETA"));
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

void TestEditableResult::procedureResultInCallersTransaction()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ROSSI"));
    createClienti(*s);

    s->beginTrans();
    EditableResult r = EditableResult::fromProcedure(
        *s, ProcCall(QStringLiteral("TestDatiCliente"), {ProcArg::id(QStringLiteral("{A}"))}));
    QCOMPARE(r.table(), QStringLiteral("Clienti"));
    QCOMPARE(r.rows().rowCount(), 1);
    r.rows().setValue(0, QStringLiteral("txDenominazione"), QStringLiteral("ALFA NUOVA"));
    r.rows().setValue(0, QStringLiteral("txCalcolato"), QStringLiteral("ignorato"));
    r.post();
    QVERIFY(s->inTransaction()); // the post joined the caller's transaction
    QCOMPARE(nameOf(*s, QStringLiteral("{A}")), QStringLiteral("ALFA NUOVA"));
    s->rollbackTrans();
    QCOMPARE(nameOf(*s, QStringLiteral("{A}")), QStringLiteral("ALFA"));

    try {
        EditableResult::fromProcedure(*s, ProcCall(QStringLiteral("TestNonEsiste")));
        QFAIL("unknown procedure accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::Refused);
    }
}

QTEST_GUILESS_MAIN(TestEditableResult)
#include "tst_editableresult.moc"
