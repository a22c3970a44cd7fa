// Schema creation and upgrade on both engines: every table of the contract, the version
// record, refusal of a newer database, and the constraints that keep numbers unique.

#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <Dialect.h>
#include <Generate.h>
#include <Server.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

// The tables the program relies on, named as the database contract names them.
const QStringList contractTables = {
    // named
    "Tab_Operatori",
    "Tab_OperPerm",
    "Tab_Tipo_Articoli",
    "Tab_Tipo_Gruppi",
    "Tab_Tipo_Macchine",
    "Tab_Macchine",
    "Tab_UM",
    "Tab_Formati_Disegno",
    "Tab_Finiture_Superficiali",
    "Tab_Trattamenti_Termici",
    "Tab_Province_Italiane",
    "Tab_Causali_Lavorazione",
    "Tab_Mod_Trasporto",
    "Tab_Condiz_Pagamento",
    "Tab_Imballi",
    "Tab_Rese",
    "Societa",
    "Clienti",
    "Fornitori",
    "Ordini",
    "Prodotti",
    "Prod_Comp_Parte_Txt",
    "Prod_Listini",
    "Prod_List_Scheda_Valori",
    "Prod_List_Parte_Quantita",
    "Preventivi",
    "Preventivo_Dettaglio",
    "PrevDet_Componenti",
    "PrevDet_Comp_Parti",
    "PrevDet_Comp_Parte_Img",
    "Rpt_Layout",
    // implied
    "Prod_Schede",
    "Prod_Schede_Voci",
    "Prod_Componenti",
    "Prod_Comp_Parti",
    "Prod_Comp_Parte_Img",
    "Prod_Comp_Parte_Url",
    "Prod_Comp_Parte_Tab",
    "Prod_Comp_Parte_Tab_Voci",
    "Images",
    "Images_Preview",
    "Prod_Collegati",
    "PrevDet_Scheda_Valori",
    "PrevDet_Nodi",
    "Rpt_Layout_Img"};

// Columns the windows read or write by name (a sample of the contract's lists).
const QList<QPair<QString, QStringList>> contractColumns = {
    {"Tab_Operatori", {"idOperatore", "txOperatore", "txPassword", "flAdministrator", "dtCanc"}},
    {"Tab_OperPerm", {"idOperatore", "nuCodPermesso"}},
    {"Tab_Province_Italiane", {"txCodProvincia", "txDescProvincia", "txDescRegione", "dtCanc"}},
    {"Clienti", {"idCliente",    "txCodCliente",    "txPartitaIVA",
                 "txCodFiscale", "txDenominazione", "flEstero",
                 "txNazione",    "txProvincia",     "txCap",
                 "txLocalita",   "txIndirizzo",     "txCodDestinatarioSDI",
                 "txRifAmmSDI",  "txReferente",     "txTelefono",
                 "txSmartphone", "txFax",           "txEmailCommerciale",
                 "txEmailPEC",   "txNote",          "txUtenteIn",
                 "dtIn",         "txUtenteMod",     "dtMod",
                 "dtCanc",       "txUtenteCanc"}},
    {"Preventivi",
     {"idPreventivo",      "nuAnnoPreventivo", "nuPreventivo",  "nuRevisione",     "dtPreventivo",
      "txNuPreventivo",    "idCliente",        "txDescOggetto", "flScadenzaFissa", "dtScadenza",
      "nuGGScadDalBlocco", "txNotePreventivo", "flBloccato",    "dtBlocco",        "txUtenteBlocco",
      "dtSblocco",         "txUtenteSblocco",  "dtCanc",        "txUtenteCanc",    "txNomeFolder",
      "txNomeFilePDF",     "txURLFilePDF"}},
    {"Preventivo_Dettaglio",
     {"idPreventivoDet",
      "idPreventivo",
      "nuOrdinamento",
      "idProdotto",
      "idProdListino",
      "txCodListino",
      "txDescListino",
      "vlListino",
      "nuMaxPercSconto",
      "vlMaxSconto",
      "vlImporto",
      "nuQuantita",
      "flAccessorio",
      "flServizio",
      "flDocInFondo",
      "flProdottoAttivo"}},
    {"Prod_Listini",
     {"idProdListino",
      "idProdotto",
      "txCodListino",
      "txDescListino",
      "vlListino",
      "vlMaxSconto",
      "nuMaxPercSconto",
      "dtCanc",
      "txUtenteCanc"}},
    {"Societa",
     {"idSocieta",
      "txRagioneSociale",
      "flEstero",
      "txCodProvincia",
      "txDescNazioneEstera",
      "txCodiceFiscale",
      "txPartitaIVA",
      "txCCIAA",
      "txTelefoni",
      "txSitoWeb"}},
    {"Rpt_Layout_Img", {"idLayout", "IMGWidthS", "IMGHeightVP"}},
};

// Lists a table's column names without reading any data. WHERE 1 = 0 returns no rows, but the
// result still carries its field definitions. Those fields go through normalizeResult for the
// session's engine before their names are collected, so both engines are compared the same way.
QStringList columnsOf(Session &s, const QString &table)
{
    DataSet rows = s.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    normalizeResult(rows, s.engine());
    QStringList names;
    for (const FieldDef &f : rows.fields())
        names << f.name;
    return names;
}

// The lists read their figures through these; each engine keeps its own catalogue.
const QStringList listIndexes = {QStringLiteral("IX_Preventivo_Dettaglio_idProdotto_idPreventivo"),
                                 QStringLiteral("IX_Preventivi_idCliente_dtPreventivo")};

// Looks up an index in the catalogue of each engine. SQLite's sqlite_master matches the name
// exactly. PostgreSQL folds unquoted identifiers to lower case, so pg_indexes is searched with
// lower(?). The index exists only if exactly one row comes back.
bool indexExists(Session &s, const QString &name)
{
    const QString sql =
        s.engine() == Engine::SQLite
            ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?")
            : QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = lower(?)");
    return s.query(sql, {name}).rowCount() == 1;
}

// The tests expect one row per applied version, so after a full migration this count equals
// currentSchemaVersion(), and a repeated run must not raise it.
int versionRows(Session &s)
{
    return s.query(QStringLiteral("SELECT nuVersione FROM qv_schema_version")).rowCount();
}

} // namespace

// Every test except the last runs once for each engine through the engine column from
// TestDb::addEngineColumn. The planner test supplies its own rows and uses SQLite only.
class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void migrateCreatesContract_data() { test::TestDb::addEngineColumn(); }
    void migrateCreatesContract();
    void concurrentFirstMigration_data() { test::TestDb::addEngineColumn(); }
    void concurrentFirstMigration();
    void newerDatabaseRefusedUntouched_data() { test::TestDb::addEngineColumn(); }
    void newerDatabaseRefusedUntouched();
    void uniqueNumbersAndCodes_data() { test::TestDb::addEngineColumn(); }
    void uniqueNumbersAndCodes();
    void dialectHelpers_data() { test::TestDb::addEngineColumn(); }
    void dialectHelpers();
    void linkChecksOnOlderDatabase_data() { test::TestDb::addEngineColumn(); }
    void linkChecksOnOlderDatabase();
    // It takes rows of earlier planner figures instead of the engine column, because only the
    // embedded engine keeps sqlite_stat1.
    void plannerStatisticsKeptCurrent_data();
    void plannerStatisticsKeptCurrent();
};

void TestSchema::migrateCreatesContract()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    Session::Use use(*s);

    // A fresh test database has no version record, so it reads as version 0.
    QCOMPARE(schemaVersion(*s), 0);
    migrate(*s);
    QCOMPARE(schemaVersion(*s), currentSchemaVersion());

    const Dialect dialect(engine);
    // Every contract table must exist after one migration, checked through the same Dialect helper
    // the program uses.
    for (const QString &table : contractTables)
        QVERIFY2(dialect.tableExists(*s, table), qPrintable(table));
    for (const auto &[table, columns] : contractColumns) {
        const QStringList present = columnsOf(*s, table);
        for (const QString &c : columns) {
            // Exact spelling: results are read and saved by these names.
            QVERIFY2(present.contains(c), qPrintable(table + u'.' + c));
        }
    }
    // The indexes the lists depend on are part of the contract too.
    for (const QString &index : listIndexes)
        QVERIFY2(indexExists(*s, index), qPrintable(index));
    // The migration seeds the province table with 107 rows. After the second run the same count
    // proves the seed was not inserted again.
    QCOMPARE(
        s->query(QStringLiteral("SELECT txCodProvincia FROM Tab_Province_Italiane")).rowCount(),
        107);

    // A second run finds nothing to do and records nothing twice.
    migrate(*s);
    QCOMPARE(schemaVersion(*s), currentSchemaVersion());
    // If a migration were replayed, it would add a second row for its version and this count would
    // exceed currentSchemaVersion().
    QCOMPARE(versionRows(*s), currentSchemaVersion());
    QCOMPARE(
        s->query(QStringLiteral("SELECT txCodProvincia FROM Tab_Province_Italiane")).rowCount(),
        107);
}

// Programs that open a new database at the same moment (several init-db runs, or logons)
// all find it empty; each must apply what is left once it holds the lock, not what it saw
// before, and say what it really did.
void TestSchema::concurrentFirstMigration()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    // Four sessions race to migrate the same empty database.
    constexpr int racers = 4;

    // On SQLite a transaction here holds the write lock while every racer reads the empty
    // version, so all of them queue for the lock believing migration 1 is theirs to do.
    auto holder = db.newSession();
    holder->beginTrans();

    // Each racer releases once, just before calling migrate. The main thread can therefore tell
    // that all of them have opened their sessions before it lets the lock go.
    QSemaphore reading;
    QMutex mutex;
    // Results and errors are appended from the racing threads, so every append happens under the
    // mutex.
    QStringList errors;
    QList<MigrationResult> results;
    QList<QThread *> threads;
    for (int i = 0; i < racers; ++i) {
        threads << QThread::create([&] {
            auto s = db.newSession();
            s->setKeepConnection(true);
            reading.release();
            try {
                // migrate either returns what it did or throws DbError. Both outcomes are
                // collected, so a failure shows up in the checks instead of ending the thread
                // silently.
                const MigrationResult r = migrate(*s);
                QMutexLocker lock(&mutex);
                results << r;
            } catch (const DbError &e) {
                QMutexLocker lock(&mutex);
                errors << e.message();
            }
        });
        threads.last()->start();
    }
    // This blocks until all four racers have released, i.e. every one of them has reached migrate.
    reading.acquire(racers);
    QThread::msleep(300); // lets the racers read before the lock is let go
    // The holder wrote nothing, so rolling back only frees the lock the racers are queued on.
    holder->rollbackTrans();
    for (QThread *t : std::as_const(threads)) {
        // Each racer gets up to 120000 ms (two minutes) to finish before the test fails.
        QVERIFY(t->wait(120000));
        delete t;
    }

    // No racer may fail, and all four must report. Each one ends at the current version. Exactly
    // one reports work applied, starting from 0. The others hold the lock only after the schema is
    // already current, so they apply nothing.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QCOMPARE(results.size(), racers);
    int movers = 0;
    for (const MigrationResult &r : std::as_const(results)) {
        QCOMPARE(r.to, currentSchemaVersion());
        if (r.applied()) {
            ++movers;
            QCOMPARE(r.from, 0);
        }
    }
    QCOMPARE(movers, 1);
    // The holder's session is used only after every thread has joined, to read the final state.
    Session::Use use(*holder);
    QCOMPARE(versionRows(*holder), currentSchemaVersion());
    QCOMPARE(schemaVersion(*holder), currentSchemaVersion());
}

void TestSchema::newerDatabaseRefusedUntouched()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    Session::Use use(*s);

    // A database of a newer program holding only its version record.
    s->execute(QStringLiteral("CREATE TABLE qv_schema_version (nuVersione integer PRIMARY KEY, "
                              "txDescrizione varchar(200), dtApplicata varchar(30))"));
    // This is one past what the program handles: if currentSchemaVersion() were 5, the record
    // would say 6.
    const int newer = currentSchemaVersion() + 1;
    s->execute(QStringLiteral("INSERT INTO qv_schema_version (nuVersione) VALUES (?)"), {newer});

    // Reaching QFAIL means migrate returned normally, which this test treats as wrongly accepting
    // the newer schema.
    try {
        migrate(*s);
        QFAIL("a newer schema was accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::SchemaTooNew);
        // The message must give both the database's version and the highest one this build
        // handles.
        QCOMPARE(e.message(),
                 QStringLiteral("Il database è stato creato da una versione più recente di "
                                "Quovanta (schema %1, questo programma gestisce fino a %2).")
                     .arg(newer)
                     .arg(currentSchemaVersion()));
    }
    // A refused migration leaves no transaction open, creates no contract table and keeps the
    // single version row as it was.
    QVERIFY(!s->inTransaction());
    QVERIFY(!Dialect(engine).tableExists(*s, QStringLiteral("Tab_Operatori")));
    QCOMPARE(versionRows(*s), 1);
    QCOMPARE(schemaVersion(*s), newer);
}

void TestSchema::uniqueNumbersAndCodes()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    Session::Use use(*s);
    migrate(*s);

    // Each quote row takes a GUID text id, the year, the number and the revision. Passing an empty
    // QVariant binds null.
    const QString quote = QStringLiteral(
        "INSERT INTO Preventivi (idPreventivo, nuAnnoPreventivo, nuPreventivo, nuRevisione, "
        "txDescOggetto) VALUES (?, ?, ?, ?, 'Prova')");
    s->execute(quote, {"{00000000-0000-0000-0000-000000000001}", 2026, 7, 1});
    // Another revision of the same number and quotes not numbered yet are fine.
    s->execute(quote, {"{00000000-0000-0000-0000-000000000002}", 2026, 7, 2});
    // Two unnumbered quotes with null year, number and revision are both accepted. Unique
    // constraints on both engines treat nulls as distinct.
    s->execute(quote,
               {"{00000000-0000-0000-0000-000000000003}", QVariant(), QVariant(), QVariant()});
    s->execute(quote,
               {"{00000000-0000-0000-0000-000000000004}", QVariant(), QVariant(), QVariant()});
    // Repeating year 2026, number 7 and revision 1 from the first row is refused by the uniqueness
    // on numbering.
    QVERIFY_THROWS_EXCEPTION(
        DbError, s->execute(quote, {"{00000000-0000-0000-0000-000000000005}", 2026, 7, 1}));
    // Flags the insert leaves out are 0, never null: the windows filter with "= 0".
    const DataSet q = s->query(QStringLiteral("SELECT flBloccato, flScadenzaFissa FROM Preventivi "
                                              "WHERE idPreventivo = ?"),
                               {"{00000000-0000-0000-0000-000000000003}"});
    // The unnumbered quote must read back 0, not null, for the flag the insert omitted.
    QCOMPARE(q.value(0, 0).toInt(), 0);
    QVERIFY(!q.value(0, 0).isNull());

    // Customer codes follow the same rule: a code may appear only once, while rows without a code
    // may repeat.
    const QString customer =
        QStringLiteral("INSERT INTO Clienti (idCliente, txCodCliente) VALUES (?, ?)");
    s->execute(customer, {"{00000000-0000-0000-0000-0000000000C1}", "000001"});
    s->execute(customer, {"{00000000-0000-0000-0000-0000000000C2}", QVariant()});
    s->execute(customer, {"{00000000-0000-0000-0000-0000000000C3}", QVariant()});
    QVERIFY_THROWS_EXCEPTION(
        DbError, s->execute(customer, {"{00000000-0000-0000-0000-0000000000C4}", "000001"}));

    // The same operator name twice in one multi-row insert is refused, so the whole statement
    // throws.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->execute(QStringLiteral("INSERT INTO Tab_Operatori (idOperatore, txOperatore) "
                                  "VALUES (?, ?), (?, ?)"),
                   {"{00000000-0000-0000-0000-0000000000A1}",
                    "ROSSI",
                    "{00000000-0000-0000-0000-0000000000A2}",
                    "ROSSI"}));
}

void TestSchema::dialectHelpers()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    Session::Use use(*s);
    migrate(*s);
    const Dialect d(engine);

    // txCodUM is the key that insertOrIgnore and upsert collide on.
    const QStringList columns = {"txCodUM", "txDescrizione"};
    // The second insertOrIgnore hits the same key and changes nothing, so the description stays
    // "Pezzi".
    s->execute(d.insertOrIgnore("Tab_UM", columns), {"PZ", "Pezzi"});
    s->execute(d.insertOrIgnore("Tab_UM", columns), {"PZ", "Altro"});
    auto description = [&] {
        return s->query("SELECT txDescrizione FROM Tab_UM WHERE txCodUM = 'PZ'")
            .value(0, 0)
            .toString();
    };
    QCOMPARE(description(), QStringLiteral("Pezzi"));
    // upsert, with txCodUM as the conflict column, replaces the description instead of adding a
    // row.
    s->execute(d.upsert("Tab_UM", columns, {"txCodUM"}), {"PZ", "Pezzi singoli"});
    QCOMPARE(description(), QStringLiteral("Pezzi singoli"));
    QCOMPARE(s->query("SELECT txCodUM FROM Tab_UM").rowCount(), 1);

    // Values written by the server's clock and GUID read back like the program's own.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    s->execute(QStringLiteral("UPDATE Tab_UM SET dtMod = %1").arg(d.now()));
    const QVariant written = s->query("SELECT dtMod FROM Tab_UM").value(0, 0);
    // The server's timestamp must come back as a QDateTime, not as text.
    QCOMPARE(written.typeId(), QMetaType::QDateTime);
    QVERIFY(written.toDateTime() > before);
    QVERIFY(written.toDateTime() < before.addSecs(120));

    // The server-made GUID must have the same braced, upper-case shape as the program's own GUID
    // text.
    const QString guid =
        s->query(QStringLiteral("SELECT %1 AS idNuovo").arg(d.newGuid())).value(0, 0).toString();
    QVERIFY2(
        QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
            .match(guid)
            .hasMatch(),
        qPrintable(guid));

    // concat joins the three literals 'a', '-' and 'b' in each engine's syntax, giving "a-b".
    const QString joined =
        s->query(QStringLiteral("SELECT %1 AS txTesto").arg(d.concat({"'a'", "'-'", "'b'"})))
            .value(0, 0)
            .toString();
    QCOMPARE(joined, QStringLiteral("a-b"));
}

// A database of the first version may hold links of a product to itself, which the second
// refuses: they go, the remaining links close ranks, and the rule holds from then on.
void TestSchema::linkChecksOnOlderDatabase()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    Session::Use use(*s);
    {
        // Only the first migration is applied and recorded, producing a database at version 1. The
        // transaction makes the two steps land together.
        ScopedTransaction t(*s);
        migrations().at(0).apply(*s);
        s->execute(QStringLiteral("INSERT INTO qv_schema_version (nuVersione) VALUES (1)"));
        t.commit();
    }
    // Builds a GUID from n padded to twelve digits, e.g. 3 becomes
    // {00000000-0000-0000-0000-000000000003}.
    auto id = [](int n) {
        return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
    };
    for (int n = 1; n <= 3; ++n)
        s->execute(
            QStringLiteral("INSERT INTO Prodotti (idProdotto, txDescProdotto) VALUES (?, ?)"),
            {id(n), QStringLiteral("P%1").arg(n)});
    // Product 1 links to product 2 at position 1, to itself at position 2, and to product 3 at
    // position 3.
    for (const auto &[linked, position] : {std::pair{2, 1}, std::pair{1, 2}, std::pair{3, 3}})
        s->execute(QStringLiteral("INSERT INTO Prod_Collegati (idProdotto, idProdCollegato, "
                                  "nuOrdineCollegamento) VALUES (?, ?, ?)"),
                   {id(1), id(linked), position});
    // Upgrading from version 1 must also create the list indexes, not only the fresh-database
    // path.
    migrate(*s);
    QCOMPARE(schemaVersion(*s), currentSchemaVersion());
    for (const QString &index : listIndexes)
        QVERIFY2(indexExists(*s, index), qPrintable(index));
    const DataSet links =
        s->query(QStringLiteral("SELECT idProdCollegato, nuOrdineCollegamento "
                                "FROM Prod_Collegati ORDER BY nuOrdineCollegamento"));
    // The self-link is gone, and product 3 moves from position 3 to 2, so the positions stay 1 and
    // 2.
    QCOMPARE(links.rowCount(), 2);
    QCOMPARE(links.value(0, 0).toString(), id(2));
    QCOMPARE(links.value(1, 0).toString(), id(3));
    QCOMPARE(links.value(1, 1).toInt(), 2);
    // After the upgrade, a new link from product 2 to itself is refused.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->execute(QStringLiteral("INSERT INTO Prod_Collegati (idProdotto, idProdCollegato, "
                                  "nuOrdineCollegamento) VALUES (?, ?, 3)"),
                   {id(2), id(2)}));
}

void TestSchema::plannerStatisticsKeptCurrent_data()
{
    // "before" is an sqlite_stat1 stat text whose first number is the row estimate. An empty value
    // means the statistics table is dropped.
    QTest::addColumn<QString>("before"); // the customers' figure left from an earlier count
    QTest::addColumn<bool>("measured");
    QTest::newRow("no figures at all") << QString() << true;
    // 1300 against the 1500 generated rows is within half and double, so the old figure stays. 600
    // is less than half of 1500, and 3100 is more than double, so both are measured again.
    QTest::newRow("close to the rows") << "1300 1" << false;
    QTest::newRow("rows doubled since") << "600 1" << true;
    QTest::newRow("rows halved since") << "3100 1" << true;
}

// The embedded database's planner figures are measured again only when a large table has
// none or has grown or shrunk by half since.
void TestSchema::plannerStatisticsKeptCurrent()
{
    QFETCH(QString, before);
    QFETCH(bool, measured);
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    server::migrate(*s);
    server::GenerateOptions options;
    // Only customers are generated; 1500 rows make Clienti a table large enough to be measured.
    options.customers = 1500;
    options.products = 0;
    options.quotes = 0;
    server::GenerateSummary summary;
    QString problem;
    // The next step relies on sqlite_stat1 existing after generation: it is either dropped or
    // overwritten.
    QVERIFY2(server::generateDatabase(*s, options, &summary, &problem), qPrintable(problem));
    if (before.isEmpty())
        s->execute("DROP TABLE sqlite_stat1");
    else
        s->execute("UPDATE sqlite_stat1 SET stat = ? WHERE tbl = 'Clienti'", {before});

    server::keepStatisticsCurrent(*s);
    // Clienti has one stat row per index, so DISTINCT collapses duplicates. At least one row must
    // remain after keepStatisticsCurrent.
    const DataSet stats = s->query("SELECT DISTINCT stat FROM sqlite_stat1 WHERE tbl = 'Clienti'");
    QVERIFY(stats.rowCount() > 0);
    // Takes the leading row estimate, e.g. "1300 1" gives "1300".
    const QString first = stats.value(0, 0).toString().section(' ', 0, 0);
    if (!measured)
        QCOMPARE(first, before.section(' ', 0, 0));
    else // measured on a sample: near the count, not exact
        QVERIFY2(qAbs(first.toInt() - 1500) < 300, qPrintable(first));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
