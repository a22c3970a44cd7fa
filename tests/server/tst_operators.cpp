// Operator logon, password change and permissions on both engines, with the demo
// operators; passwords are hashes, the old Base64 form is accepted once.

#include <QTest>

#include <DbError.h>
#include <Operators.h>
#include <Server.h>
#include <TestDb.h>

using namespace qv;
using namespace qv::server;

namespace {

// Reads the password text exactly as the table keeps it for one operator name.
QString storedPassword(Session &s, const QString &name)
{
    return s
        .query(QStringLiteral("SELECT txPassword FROM Tab_Operatori WHERE txOperatore = ?"), {name})
        .value(0, 0)
        .toString();
}

} // namespace

class TestOperators : public QObject
{
    Q_OBJECT
private slots:
    // No engine column here, since legacyPasswordText works on the text alone without a database.
    void legacyPasswordText_data();
    void legacyPasswordText();
    void logon_data() { test::TestDb::addEngineColumn(); }
    void logon();
    void legacyRowAcceptedOnceAndRewritten_data() { test::TestDb::addEngineColumn(); }
    void legacyRowAcceptedOnceAndRewritten();
    void changePassword_data() { test::TestDb::addEngineColumn(); }
    void changePassword();
    void permissions_data() { test::TestDb::addEngineColumn(); }
    void permissions();
    void everyAnswerCostsOneVerification_data() { test::TestDb::addEngineColumn(); }
    void everyAnswerCostsOneVerification();
    void controlCharactersRefusedBeforeAnyStatement_data() { test::TestDb::addEngineColumn(); }
    void controlCharactersRefusedBeforeAnyStatement();
    void concurrentCreationOfSameName_data() { test::TestDb::addEngineColumn(); }
    void concurrentCreationOfSameName();
};

void TestOperators::legacyPasswordText_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    // The expected texts are the Base64 forms of the UTF-8 bytes; "admin" needs padding and "però"
    // shows the accent is encoded as UTF-8.
    QTest::newRow("padding") << "admin"
                             << "YWRtaW4=";
    QTest::newRow("utf-8") << "però"
                           << "cGVyw7I=";
    // 57 bytes make exactly one line of 76 characters; one more byte starts a second.
    QTest::newRow("one line") << QString(57, u'a') << QString(QByteArray(57, 'a').toBase64());
    // 57 bytes give 57 / 3 * 4 = 76 characters, a full line; the 58th byte is encoded on a new
    // line after CRLF.
    QTest::newRow("two lines") << QString(58, u'a')
                               << QString(QByteArray(57, 'a').toBase64()) + "\r\nYQ==";
}

void TestOperators::legacyPasswordText()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(qv::server::legacyPasswordText(password), expected);
}

void TestOperators::logon()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    QStringList log;
    // Every statement the session sends is collected so the end of the test can search it for
    // secrets.
    s->setStatementLogger([&log](const QString &text) { log << text; });
    migrate(*s);
    loadDemoData(*s);
    loadDemoData(*s); // a second run changes nothing

    struct Case
    {
        const char *name;
        const char *password;
        LogonOutcome outcome;
    };
    // Names are compared exactly and passwords keep case and spaces; the injection-shaped pair is
    // just a name and password that match no row.
    const Case cases[] = {
        {"ADMIN", "admin", LogonOutcome::Ok},
        {"VENDITE", "vendite", LogonOutcome::Ok},
        {"DEVOPR", "plok73", LogonOutcome::Ok},
        {"ADMIN", "ADMIN", LogonOutcome::WrongCredentials}, // passwords keep their case
        {"ADMIN", "admin ", LogonOutcome::WrongCredentials},
        {"ADMIN", "", LogonOutcome::WrongCredentials},
        {"admin", "admin", LogonOutcome::WrongCredentials}, // the name is compared as typed
        {"NESSUNO", "admin", LogonOutcome::WrongCredentials},
        {"ADMIN' OR '1'='1", "x' OR '1'='1", LogonOutcome::WrongCredentials},
        {"EXOPER", "exoper", LogonOutcome::Inactive},
        {"EXOPER", "sbagliata", LogonOutcome::WrongCredentials}, // inactive tells nothing first
    };
    for (const Case &c : cases) {
        const LogonResult r =
            checkOperator(*s, QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        QVERIFY2(r.outcome == c.outcome, c.name);
        // A correct password identifies the operator even when inactive, so the returned operator
        // is checked for both Ok and Inactive.
        if (r.outcome != LogonOutcome::WrongCredentials) {
            QCOMPARE(r.op.name, QString::fromUtf8(c.name));
            // 38 characters is a braced identifier: 32 hex digits, 4 hyphens and 2 braces.
            QCOMPARE(r.op.id.size(), 38);
        }
    }
    const LogonResult admin = checkOperator(*s, "ADMIN", "admin");
    QVERIFY(admin.op.administrator);
    QVERIFY(admin.op.active);
    QVERIFY(!checkOperator(*s, "VENDITE", "vendite").op.administrator);
    QVERIFY(!checkOperator(*s, "EXOPER", "exoper").op.active);

    // After the demo load the stored password is an Argon2id encoded string.
    QVERIFY(storedPassword(*s, "ADMIN").startsWith("$argon2id$"));
    // No logged statement text may contain a hash or a clear-text demo password.
    for (const QString &line : std::as_const(log)) {
        QVERIFY2(!line.contains("$argon2"), qPrintable(line));
        QVERIFY2(!line.contains("plok73") && !line.contains("vendite"), qPrintable(line));
    }
}

void TestOperators::legacyRowAcceptedOnceAndRewritten()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // The legacy Base64 text is written straight into the row, without going through
    // upsertOperator.
    const QString legacy = qv::server::legacyPasswordText("Segreta1");
    s->execute(QStringLiteral("INSERT INTO Tab_Operatori (idOperatore, txOperatore, txPassword) "
                              "VALUES (?, ?, ?)"),
               {"{00000000-0000-0000-0000-0000000000B1}", "BIANCHI", legacy});

    // The Base64 text itself is not the password, nor is another case of it.
    QCOMPARE(checkOperator(*s, "BIANCHI", legacy).outcome, LogonOutcome::WrongCredentials);
    // A different case of the real password fails as well.
    QCOMPARE(checkOperator(*s, "BIANCHI", "segreta1").outcome, LogonOutcome::WrongCredentials);
    // Failed attempts must leave the stored text untouched.
    QCOMPARE(storedPassword(*s, "BIANCHI"), legacy);

    // The right password on a legacy row logs on and replaces the stored text with a hash.
    QCOMPARE(checkOperator(*s, "BIANCHI", "Segreta1").outcome, LogonOutcome::Ok);
    const QString rewritten = storedPassword(*s, "BIANCHI");
    QVERIFY(rewritten.startsWith("$argon2id$"));
    QVERIFY(!rewritten.contains(legacy));
    QCOMPARE(checkOperator(*s, "BIANCHI", "Segreta1").outcome, LogonOutcome::Ok);
    // A second logon against the hash leaves it unchanged, so the rewrite happens only once.
    QCOMPARE(storedPassword(*s, "BIANCHI"), rewritten);
}

void TestOperators::changePassword()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // The name goes in as "verdi" and is found below as "VERDI"; the arguments after the password
    // are the administrator flag, the active flag and the permission codes.
    upsertOperator(*s, "verdi", "vecchia", false, true, {});

    // A wrong old password and an unknown name both return false and change nothing.
    QVERIFY(!qv::server::changePassword(*s, "VERDI", "sbagliata", "nuova1"));
    QVERIFY(!qv::server::changePassword(*s, "NESSUNO", "vecchia", "nuova1"));
    QCOMPARE(checkOperator(*s, "VERDI", "vecchia").outcome, LogonOutcome::Ok);

    QVERIFY(qv::server::changePassword(*s, "VERDI", "vecchia", "nuova1"));
    // After the change the old password no longer works.
    QCOMPARE(checkOperator(*s, "VERDI", "vecchia").outcome, LogonOutcome::WrongCredentials);
    QCOMPARE(checkOperator(*s, "VERDI", "nuova1").outcome, LogonOutcome::Ok);
}

void TestOperators::permissions()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    loadDemoData(*s);

    // The permission codes probed for each demo operator.
    const QList<int> codes = {501, 502, 901, 902};
    const QList<QPair<QString, QList<int>>> expected = {
        {"ADMIN", {501, 502, 901, 902}},
        {"DEVOPR", {501, 502, 901, 902}},
        {"VENDITE", {502}},
        {"SOLOPREV", {}},
    };
    // Each name is turned into its idOperatore, then every code is checked against that operator's
    // expected grants.
    for (const auto &[name, granted] : expected) {
        const QString id = s->query(QStringLiteral("SELECT idOperatore FROM Tab_Operatori WHERE "
                                                   "txOperatore = ?"),
                                    {name})
                               .value(0, 0)
                               .toString();
        for (int code : codes)
            QVERIFY2(HasPermission(*s, code, id) == granted.contains(code),
                     qPrintable(name + u' ' + QString::number(code)));
    }
    // An id that belongs to no operator and an injection-shaped text are both denied.
    QVERIFY(!HasPermission(*s, 501, "{00000000-0000-0000-0000-000000000000}"));
    QVERIFY(!HasPermission(*s, 501, "' OR 1=1 --"));
}

// The time of an answer must not tell whether the name exists or which form its row keeps:
// each one runs the same single Argon2id verification.
void TestOperators::everyAnswerCostsOneVerification()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    upsertOperator(*s, "VERDI", "giusta", false, true, {});
    upsertOperator(*s, "EXOPER", "giusta", false, false, {});
    // Rows written directly give a legacy Base64 password, an empty one and a null one, forms
    // upsertOperator itself does not write.
    const QString insert =
        QStringLiteral("INSERT INTO Tab_Operatori (idOperatore, txOperatore, txPassword) "
                       "VALUES (?, ?, ?)");
    s->execute(insert,
               {"{00000000-0000-0000-0000-0000000000B1}",
                "BIANCHI",
                qv::server::legacyPasswordText("giusta")});
    s->execute(insert, {"{00000000-0000-0000-0000-0000000000B2}", "NERI", QString()});
    s->execute(insert, {"{00000000-0000-0000-0000-0000000000B3}", "GIALLI", QVariant()});

    struct Case
    {
        const char *name;
        const char *password;
        LogonOutcome outcome;
    };
    const Case cases[] = {
        {"NESSUNO", "giusta", LogonOutcome::WrongCredentials},
        {"VERDI", "sbagliata", LogonOutcome::WrongCredentials},
        {"BIANCHI", "sbagliata", LogonOutcome::WrongCredentials}, // old reversible form
        {"NERI", "", LogonOutcome::WrongCredentials},             // empty stored password
        {"NERI", "giusta", LogonOutcome::WrongCredentials},
        {"GIALLI", "", LogonOutcome::WrongCredentials}, // no stored password at all
        {"EXOPER", "sbagliata", LogonOutcome::WrongCredentials},
        {"EXOPER", "giusta", LogonOutcome::Inactive},
        {"VERDI", "giusta", LogonOutcome::Ok},
        {"BIANCHI", "giusta", LogonOutcome::Ok}, // accepted once, then rewritten as a hash
        {"BIANCHI", "giusta", LogonOutcome::Ok},
    };
    for (const Case &c : cases) {
        // The counter is read around each logon and must grow by exactly 1, whether the name is
        // unknown, the stored text is empty, null or legacy, or the password is right.
        const quint64 before = passwordVerificationCount();
        const LogonResult r =
            checkOperator(*s, QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        const QByteArray what = QByteArray(c.name) + " / " + c.password;
        QVERIFY2(r.outcome == c.outcome, what.constData());
        QVERIFY2(passwordVerificationCount() - before == 1, what.constData());
    }

    // A refused password change costs the same.
    for (const char *name : {"NESSUNO", "VERDI", "NERI", "GIALLI"}) {
        const quint64 before = passwordVerificationCount();
        QVERIFY(!qv::server::changePassword(*s, QString::fromUtf8(name), "sbagliata", "nuova1"));
        QVERIFY2(passwordVerificationCount() - before == 1, name);
    }
}

void TestOperators::controlCharactersRefusedBeforeAnyStatement()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    upsertOperator(*s, "VERDI", "giusta", false, true, {});
    // The logger is set only after VERDI exists, so any entry would come from the calls below.
    QStringList log;
    s->setStatementLogger([&log](const QString &text) { log << text; });

    // A NUL, a tab, CR LF, DEL and the C1 control 0x85, each forbidden in a name or a password.
    const QString bad[] = {QStringLiteral("VERDI") + QChar(0),
                           QStringLiteral("VER\tDI"),
                           QStringLiteral("VERDI\r\n"),
                           QStringLiteral("VERDI") + QChar(0x7F),
                           QStringLiteral("VERDI") + QChar(0x85)};
    for (const QString &text : bad) {
        const QByteArray what = text.toUtf8().toHex();
        // Expects a Refused DbError whose message names the offending field, "nome" or "password";
        // a call that returns normally fails with the hex bytes of the text.
        const auto refused = [&](auto call, const char *needle) {
            try {
                call();
            } catch (const DbError &e) {
                QVERIFY2(e.kind() == DbError::Kind::Refused, qPrintable(e.message()));
                QVERIFY2(e.message().contains(QLatin1String(needle)), qPrintable(e.message()));
                return;
            }
            QFAIL(what.constData());
        };
        refused([&] { checkOperator(*s, text, "giusta"); }, "nome");
        refused([&] { checkOperator(*s, "VERDI", text); }, "password");
        refused([&] { qv::server::changePassword(*s, "VERDI", "giusta", text); }, "password");
        refused([&] { upsertOperator(*s, text, "giusta", false, true, {}); }, "nome");
        refused([&] { upsertOperator(*s, "ROSSI", text, false, true, {}); }, "password");
        // None of the refusals may have sent a statement to the database.
        QVERIFY2(log.isEmpty(), qPrintable(log.join(u'\n')));
    }
    QCOMPARE(checkOperator(*s, "VERDI", "giusta").outcome, LogonOutcome::Ok);
    // Only VERDI exists, so the refused creations of ROSSI left no row.
    QCOMPARE(s->query("SELECT count(*) FROM Tab_Operatori").value(0, 0).toInt(), 1);
}

// Two programs add the same new name at once: the one whose INSERT the unique index refuses
// is told so, and the first one's password stays.
void TestOperators::concurrentCreationOfSameName()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    // Two sessions on one database stand in for the two programs.
    auto first = db.newSession();
    auto second = db.newSession();
    migrate(*first);

    // The hook fires during the second session's lookup; it clears itself first so the first
    // session's own upsertOperator does not fire it again, then creates ROSSI through the first
    // session.
    operatorLookupHook() = [&] {
        operatorLookupHook() = nullptr;
        upsertOperator(*first, "rossi", "prima", false, true, {501});
    };
    try {
        // The second session goes on to insert the same name, which must be refused.
        upsertOperator(*second, "rossi", "seconda", true, true, {901});
        // The hook is cleared on both paths so no later call in the process runs it.
        operatorLookupHook() = nullptr;
        QFAIL("the second creation of the same name succeeded");
    } catch (const DbError &e) {
        operatorLookupHook() = nullptr;
        QCOMPARE(e.kind(), DbError::Kind::Refused);
        QVERIFY2(e.message().contains(QString::fromUtf8("ROSSI esiste già")),
                 qPrintable(e.message()));
    }
    // The refused creation leaves no transaction open on the second session.
    QVERIFY(!second->inTransaction());
    const LogonResult r = checkOperator(*second, "ROSSI", "prima");
    QCOMPARE(r.outcome, LogonOutcome::Ok);
    // ROSSI keeps the first creation's settings: not administrator, permission 501 but not 901,
    // and password "prima".
    QVERIFY(!r.op.administrator);
    QVERIFY(HasPermission(*second, 501, r.op.id));
    QVERIFY(!HasPermission(*second, 901, r.op.id));
    QCOMPARE(checkOperator(*second, "ROSSI", "seconda").outcome, LogonOutcome::WrongCredentials);

    // Once the name exists, adding it again replaces it, as before.
    upsertOperator(*second, "rossi", "seconda", true, true, {901});
    // The replacement's password "seconda" now works, read through the other session.
    QCOMPARE(checkOperator(*first, "ROSSI", "seconda").outcome, LogonOutcome::Ok);
}

QTEST_GUILESS_MAIN(TestOperators)
#include "tst_operators.moc"
