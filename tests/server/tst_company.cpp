// The company record's procedure and demo row, on both engines: read, create and change
// through the editable result, and a change from another workstation never overwritten.

#include <QTest>

#include <EditableResult.h>
#include <ProcCall.h>
#include <ProcedureRegistry.h>
#include <Server.h>
#include <TestDb.h>

using namespace qv;
using namespace qv::server;

namespace {

// The procedure is called with no arguments; createReadAndChange checks that passing one throws.
const ProcCall readCall(QStringLiteral("DatiSocieta"));

// Counts rows in the table directly, not through the procedure, so a second row added by
// loadDemoData would show.
int companyCount(Session &s)
{
    return s.query(QStringLiteral("SELECT COUNT(*) FROM Societa")).value(0, 0).toInt();
}

} // namespace

// Each test runs once per engine from addEngineColumn; initTestCase registers the procedures
// before any call.
class TestCompany : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerProcedures(); }
    void createReadAndChange_data() { test::TestDb::addEngineColumn(); }
    void createReadAndChange();
    void concurrentChangeIsNotOverwritten_data() { test::TestDb::addEngineColumn(); }
    void concurrentChangeIsNotOverwritten();
    void demoCompany_data() { test::TestDb::addEngineColumn(); }
    void demoCompany();
};

void TestCompany::createReadAndChange()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ROSSI"));
    // The schema is created before the procedure is first called.
    migrate(*s);

    // An empty table still gives every column, so a window can add the first row.
    EditableResult empty = EditableResult::fromProcedure(*s, readCall);
    QCOMPARE(empty.rows().rowCount(), 0);
    for (const char *column : {"idSocieta",
                               "txRagioneSociale",
                               "flEstero",
                               "txCodProvincia",
                               "txDescNazioneEstera",
                               "txPartitaIVA",
                               "txUtenteMod",
                               "dtMod"})
        QVERIFY2(empty.rows().fieldIndex(QLatin1String(column)) >= 0, column);
    QCOMPARE(empty.table(), QStringLiteral("Societa"));

    {
        // The new row is posted inside a transaction; after the commit the next read sees it.
        ScopedTransaction t(*s);
        DataSet &rows = empty.rows();
        const int r = rows.appendRow();
        rows.setValue(r, "idSocieta", QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        rows.setValue(r, "txRagioneSociale", QStringLiteral("Fonderia L'Aquila S.r.l."));
        rows.setValue(r, "flEstero", 0);
        rows.setValue(r, "txCodProvincia", QStringLiteral("AQ"));
        rows.setValue(r, "txPartitaIVA", QStringLiteral("06363391001"));
        empty.post();
        t.commit();
    }

    // Columns not set on insert come back null, and dtMod stays null until the row is changed.
    EditableResult read = EditableResult::fromProcedure(*s, readCall);
    QCOMPARE(read.rows().rowCount(), 1);
    QCOMPARE(read.rows().value(0, "txRagioneSociale").toString(),
             QStringLiteral("Fonderia L'Aquila S.r.l."));
    QCOMPARE(read.rows().value(0, "flEstero").toInt(), 0);
    QVERIFY(read.rows().value(0, "txDescNazioneEstera").isNull());
    QVERIFY(read.rows().value(0, "dtMod").isNull());

    // Posting a change stamps txUtenteMod with the session's user and fills dtMod.
    read.rows().setValue(0, "txCCIAA", QStringLiteral("REA AQ-123456"));
    read.post();
    const DataSet after = s->callForRows(readCall);
    QCOMPARE(after.value(0, "txCCIAA").toString(), QStringLiteral("REA AQ-123456"));
    QCOMPARE(after.value(0, "txUtenteMod").toString(), QStringLiteral("ROSSI"));
    QVERIFY(!after.value(0, "dtMod").isNull());

    // Any argument makes the call throw DbError, and the registry marks the procedure as
    // read-only.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(ProcCall("DatiSocieta", {ProcArg::integer(1)})));
    QVERIFY(ProcedureRegistry::find(QStringLiteral("DatiSocieta"))->readOnly);
}

void TestCompany::concurrentChangeIsNotOverwritten()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    // Two sessions under distinct users stand for two workstations on the same database.
    auto first = db.newSession(QStringLiteral("PRIMO"));
    auto second = db.newSession(QStringLiteral("SECONDO"));
    migrate(*first);
    loadDemoData(*first);

    // Both read the demo row before either writes.
    EditableResult mine = EditableResult::fromProcedure(*first, readCall);
    EditableResult theirs = EditableResult::fromProcedure(*second, readCall);
    QCOMPARE(mine.rows().rowCount(), 1);

    // The second session posts first, so its change is the one kept.
    theirs.rows().setValue(0, "txTelefoni", QStringLiteral("039 111111"));
    theirs.post();

    mine.rows().setValue(0, "txTelefoni", QStringLiteral("039 999999"));
    mine.rows().setValue(0, "txFax", QStringLiteral("039 888888"));
    // The first session's post must throw ConcurrentEdit. The stored row keeps the second
    // session's phone number, the demo fax and the second session's user.
    try {
        ScopedTransaction t(*first);
        mine.post();
        t.commit();
        QFAIL("a row changed by another workstation was written over");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::ConcurrentEdit);
    }
    const DataSet stored = first->callForRows(readCall);
    QCOMPARE(stored.value(0, "txTelefoni").toString(), QStringLiteral("039 111111"));
    // The fax still holds the demo value, so none of the first session's changes were written, not
    // just the column that clashed.
    QCOMPARE(stored.value(0, "txFax").toString(), QStringLiteral("039 2315499"));
    QCOMPARE(stored.value(0, "txUtenteMod").toString(), QStringLiteral("SECONDO"));
}

void TestCompany::demoCompany()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    loadDemoData(*s);
    // The demo data gives exactly one company row, with the values checked below.
    DataSet rows = s->callForRows(readCall);
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, "txRagioneSociale").toString(),
             QStringLiteral("Officine Meccaniche Brianza S.p.A."));
    QCOMPARE(rows.value(0, "txCodProvincia").toString(), QStringLiteral("MB"));
    QCOMPARE(rows.value(0, "flEstero").toInt(), 0);
    QCOMPARE(rows.value(0, "txPartitaIVA").toString(), QStringLiteral("04127331082"));

    // Loading again adds nothing, and a firm's own record is never replaced by the demo.
    loadDemoData(*s);
    QCOMPARE(companyCount(*s), 1);
    // Renaming the company shows that a later load neither adds a row nor restores the demo name.
    s->execute(QStringLiteral("UPDATE Societa SET txRagioneSociale = 'Altra S.p.A.'"));
    loadDemoData(*s);
    QCOMPARE(companyCount(*s), 1);
    QCOMPARE(s->callForRows(readCall).value(0, "txRagioneSociale").toString(),
             QStringLiteral("Altra S.p.A."));
}

QTEST_GUILESS_MAIN(TestCompany)
#include "tst_company.moc"
