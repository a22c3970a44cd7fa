// Lookup-table export, the province procedure and the dialect's text search, on both
// engines.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <Dialect.h>
#include <ProcCall.h>
#include <ProcedureRegistry.h>
#include <Server.h>
#include <TestDb.h>

using namespace qv;
using namespace qv::server;

namespace {

// The files the lookup combo boxes read, in the order of the export.
const QStringList lookupFiles = {"Tab_Tipo_Articoli",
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
                                 "Tab_Rese"};

} // namespace

class TestLookups : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerProcedures(); }
    void exportWritesEveryTable_data() { test::TestDb::addEngineColumn(); }
    void exportWritesEveryTable();
    void exportReportsFileFailures();
    void estraiProvinceItaliane_data() { test::TestDb::addEngineColumn(); }
    void estraiProvinceItaliane();
    void textSearch_data() { test::TestDb::addEngineColumn(); }
    void textSearch();
};

void TestLookups::exportWritesEveryTable()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    loadDemoData(*s);

    QTemporaryDir dir;
    const QString folder = dir.filePath("Programma/Tabelle"); // created on the way
    QString error;
    QVERIFY2(exportLookupTables(*s, folder, &error), qPrintable(error));
    // The export writes one file per lookup table and nothing else, so the file count must equal
    // the list's size.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), lookupFiles.size());

    for (const QString &table : lookupFiles) {
        // Each file is read back as a DataSet; on a null result error carries the reason.
        auto rows = DataSet::loadFromXml(folder + "/" + table + ".xml", &error);
        QVERIFY2(rows, qPrintable(table + ": " + error));
        QVERIFY2(rows->rowCount() > 0, qPrintable(table));
        QVERIFY(rows->fieldIndex("Codice") >= 0);
        QVERIFY(rows->fieldIndex("Descrizione") >= 0);
        QCOMPARE(rows->fieldByName("Codice")->name, QStringLiteral("Codice"));
        // Each code must be strictly greater than the one before as a string, which checks both
        // the export's order and that no code repeats.
        for (int r = 1; r < rows->rowCount(); ++r)
            QVERIFY(rows->value(r - 1, "Codice").toString() < rows->value(r, "Codice").toString());
    }

    auto provinces = DataSet::loadFromXml(folder + "/Tab_Province_Italiane.xml");
    QVERIFY(provinces);
    // After the demo load the province table holds 107 rows, with AG first in code order.
    QCOMPARE(provinces->rowCount(), 107);
    QCOMPARE(provinces->value(0, "Codice").toString(), QStringLiteral("AG"));
    QCOMPARE(provinces->value(0, "Descrizione").toString(), QStringLiteral("Agrigento (Sicilia)"));
    // locate() makes the found row current, and fieldValue() then reads from that row.
    QVERIFY(provinces->locate("Codice", "AQ"));
    QCOMPARE(provinces->fieldValue("Descrizione").toString(), QStringLiteral("L'Aquila (Abruzzo)"));
    QVERIFY(provinces->fieldIndex("dtCanc") >= 0); // the company window filters on it
    QVERIFY(provinces->fieldValue("dtCanc").isNull());

    auto units = DataSet::loadFromXml(folder + "/Tab_UM.xml");
    QVERIFY(units && units->locate("Codice", "PZ"));
    QCOMPARE(units->fieldValue("Descrizione").toString(), QStringLiteral("Pezzi"));
}

void TestLookups::exportReportsFileFailures()
{
    // Runs on SQLite only and without demo data, since only the file-system failures are under
    // test.
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    migrate(*s);
    QTemporaryDir dir;

    // The folder cannot be made: a file has its name.
    const QString blocked = dir.filePath("Tabelle");
    // An empty file named Tabelle now sits where the export expects to create its folder.
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QString error;
    QVERIFY(!exportLookupTables(*s, blocked, &error));
    // The message names the folder with native separators, e.g. backslashes on Windows.
    QVERIFY2(error.contains(QDir::toNativeSeparators(blocked)), qPrintable(error));

    // One file cannot be written: a folder has its name. The files before it are written.
    const QString folder = dir.filePath("Altre");
    // mkpath creates a directory named Tab_UM.xml, so that path cannot be opened as a file.
    QVERIFY(QDir().mkpath(folder + "/Tab_UM.xml"));
    error.clear();
    QVERIFY(!exportLookupTables(*s, folder, &error));
    QVERIFY2(error.contains("Tab_UM.xml"), qPrintable(error));
    // Tab_Macchine comes before Tab_UM in the export order, so it was written before the failure.
    QVERIFY(QFile::exists(folder + "/Tab_Macchine.xml"));
}

void TestLookups::estraiProvinceItaliane()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);

    // Without arguments the procedure lists the provinces, 107 of them right after migrate,
    // ordered by code.
    DataSet rows = s->callForRows(ProcCall("EstraiProvinceItaliane"));
    QCOMPARE(rows.rowCount(), 107);
    QCOMPARE(rows.field(rows.fieldIndex("Codice")).name, QStringLiteral("Codice"));
    QCOMPARE(rows.field(rows.fieldIndex("Descrizione")).name, QStringLiteral("Descrizione"));
    QCOMPARE(rows.value(0, "Codice").toString(), QStringLiteral("AG"));
    QCOMPARE(rows.value(0, "Descrizione").toString(), QStringLiteral("Agrigento (Sicilia)"));
    // Row 106 is the last of 107, so VV closes the list.
    QCOMPARE(rows.value(106, "Codice").toString(), QStringLiteral("VV"));

    // A deactivated province is no longer offered.
    s->execute(QStringLiteral("UPDATE Tab_Province_Italiane SET dtCanc = ? WHERE "
                              "txCodProvincia = 'AG'"),
               {Dialect::dateTimeValue(QDateTime::currentDateTime())});
    // Setting dtCanc on AG takes it out, leaving 106 rows with AL first.
    rows = s->callForRows(ProcCall("EstraiProvinceItaliane"));
    QCOMPARE(rows.rowCount(), 106);
    QCOMPARE(rows.value(0, "Codice").toString(), QStringLiteral("AL"));

    // An unexpected argument makes the call fail with DbError.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("EstraiProvinceItaliane", {ProcArg::integer(1)})));
    // It only reads, so it runs without a transaction of its own.
    QVERIFY(ProcedureRegistry::find(QStringLiteral("EstraiProvinceItaliane"))->readOnly);
}

void TestLookups::textSearch()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // Each name holds a character that LIKE or a string literal treats specially: %, _, an
    // apostrophe, an accented capital and a backslash; the near twins "1000" and "AXB" would also
    // match if % or _ kept its wildcard meaning.
    const QStringList names = {"SCONTO 100% SRL",
                               "SCONTO 1000 SRL",
                               "L'ARTIGIANA",
                               "CITTÀ ALTA",
                               "A_B SPA",
                               "AXB SPA",
                               "C:\\DATI"};
    int n = 0;
    for (const QString &name : names)
        s->execute(
            QStringLiteral("INSERT INTO Clienti (idCliente, txDenominazione) VALUES (?, ?)"),
            {QStringLiteral("{00000000-0000-0000-0000-%1}").arg(++n, 12, 10, QChar('0')), name});

    // The dialect supplies the engine-specific SQL for the case-insensitive match, and
    // prepareConnection runs on the session's database before the first search.
    const Dialect d(engine);
    Session::Use use(*s);
    d.prepareConnection(s->database());
    // search() runs the dialect's ciLike condition with the pattern as its one bound parameter and
    // returns the matching names in name order.
    auto search = [&](const QString &pattern) {
        const DataSet rows = s->query(QStringLiteral("SELECT txDenominazione FROM Clienti WHERE %1 "
                                                     "ORDER BY txDenominazione")
                                          .arg(d.ciLike("txDenominazione")),
                                      {pattern});
        QStringList found;
        for (int r = 0; r < rows.rowCount(); ++r)
            found << rows.value(r, 0).toString();
        return found;
    };
    // "100%" must not also find "SCONTO 1000 SRL", so containsPattern escapes the percent sign.
    QCOMPARE(search(Dialect::containsPattern("100%")), QStringList{"SCONTO 100% SRL"});
    QCOMPARE(search(Dialect::containsPattern("a_b")), QStringList{"A_B SPA"});
    // The C++ literal is ":\d", so the backslash has to be matched as itself.
    QCOMPARE(search(Dialect::containsPattern(":\\d")), QStringList{"C:\\DATI"});
    QCOMPARE(search(Dialect::containsPattern("l'artigiana")), QStringList{"L'ARTIGIANA"});
    // Lower-case "città" finding "CITTÀ ALTA" shows the match ignores case beyond ASCII as well.
    QCOMPARE(search(Dialect::containsPattern("città")), QStringList{"CITTÀ ALTA"});
    QCOMPARE(search(Dialect::startsWithPattern("sconto")),
             (QStringList{"SCONTO 100% SRL", "SCONTO 1000 SRL"}));
    // startsWithPattern anchors at the start, so "srl", found only at the end of names, matches
    // nothing.
    QCOMPARE(search(Dialect::startsWithPattern("srl")), QStringList{});
}

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
