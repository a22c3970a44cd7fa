/*
 * Checks how a ProcCall turns its name and arguments into the EXEC text written to the log, and
 * which plain values its ProcArg arguments hand to the binding. A data-driven case pairs each call
 * with the exact text expected from execText. Separate cases read the bound values back and check
 * that typed digits which are not a number throw a DbError of kind Refused when read as an
 * integer.
 */
#include <QTest>

#include <DbError.h>
#include <ProcCall.h>

// Declaring ProcCall as a metatype lets QTest keep it in a data column and QFETCH read it back in
// execText.
Q_DECLARE_METATYPE(qv::ProcCall)

using namespace qv;

class TestProcCall : public QObject
{
    Q_OBJECT
private slots:
    void execText_data();
    void execText();
    void boundValues();
    void typedDigitsRefusedWhenNotNumeric();
};

void TestProcCall::execText_data()
{
    QTest::addColumn<ProcCall>("call");
    QTest::addColumn<QString>("expected");

    // With no arguments the text is EXEC, a blank and the name, with nothing after it.
    QTest::newRow("no arguments") << ProcCall(QStringLiteral("EstraiLayouts"))
                                  << QStringLiteral("EXEC EstraiLayouts");
    // A single quote inside text is doubled, so the argument L'ARTIGIANA is written as
    // 'L''ARTIGIANA'.
    QTest::newRow("apostrophe doubled")
        << ProcCall(QStringLiteral("EstraiClienti"), {ProcArg::text(QStringLiteral("L'ARTIGIANA"))})
        << QStringLiteral("EXEC EstraiClienti 'L''ARTIGIANA'");
    // Arguments are joined by a comma and a blank. An id is quoted like text, and a true flag is
    // written as 1.
    QTest::newRow("id and operator")
        << ProcCall(QStringLiteral("ChangeStatoCliente"),
                    {ProcArg::id(QStringLiteral("{0A1B2C3D-0000-0000-0000-000000000001}")),
                     ProcArg::flag(true),
                     ProcArg::text(QStringLiteral("ROSSI"))})
        << QStringLiteral(
               "EXEC ChangeStatoCliente '{0A1B2C3D-0000-0000-0000-000000000001}', 1, 'ROSSI'");
    // Numbers are written with a point as the decimal separator, and a negative keeps its sign, as
    // in -0.25.
    QTest::newRow("number with point")
        << ProcCall(QStringLiteral("P"), {ProcArg::number(1234.5), ProcArg::number(-0.25)})
        << QStringLiteral("EXEC P 1234.5, -0.25");
    // Typed text goes into the statement unquoted and exactly as given, so 007 keeps its leading
    // zeros. A false flag is written as 0.
    QTest::newRow("integer, typed, flags") << ProcCall(QStringLiteral("P"),
                                                       {ProcArg::integer(42),
                                                        ProcArg::typed(QStringLiteral("007")),
                                                        ProcArg::flag(false),
                                                        ProcArg::flag(true)})
                                           << QStringLiteral("EXEC P 42, 007, 0, 1");
    // A date is written as a quoted yyyyMMdd. A date-time adds hh:mm:ss after a blank, and its 890
    // milliseconds are left out of the text.
    QTest::newRow("dates") << ProcCall(QStringLiteral("P"),
                                       {ProcArg::date(QDate(2026, 3, 4)),
                                        ProcArg::dateTime(
                                            QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890)))})
                           << QStringLiteral("EXEC P '20260304', '20260304 05:06:07'");
    // An explicit null, an empty string in textOrNull or idOrNull, and an invalid date all print
    // as an unquoted null. A non-empty textOrNull is quoted like any text.
    QTest::newRow("missing values") << ProcCall(QStringLiteral("P"),
                                                {ProcArg::null(),
                                                 ProcArg::textOrNull(QString()),
                                                 ProcArg::idOrNull(QString()),
                                                 ProcArg::date(QDate()),
                                                 ProcArg::textOrNull(QStringLiteral("x"))})
                                    << QStringLiteral("EXEC P null, null, null, null, 'x'");
}

void TestProcCall::execText()
{
    QFETCH(ProcCall, call);
    QFETCH(QString, expected);
    QCOMPARE(call.execText(), expected);
}

// The statement text is for the log; what the procedure binds is the plain value.
void TestProcCall::boundValues()
{
    QCOMPARE(ProcArg::text(QStringLiteral("L'ARTIGIANA")).value().toString(),
             QStringLiteral("L'ARTIGIANA"));
    QVERIFY(ProcArg::null().value().isNull());
    // Typed digits bind as a 64-bit integer, so "12" equals QVariant(qint64(12)) rather than the
    // string.
    QCOMPARE(ProcArg::typed(QStringLiteral("12")).value(), QVariant(qint64(12)));
    QCOMPARE(ProcArg::typed(QStringLiteral("12")).toInteger(), 12);
    // A flag binds as an integer, 1 for true.
    QCOMPARE(ProcArg::flag(true).value().toInt(), 1);
    QCOMPARE(ProcArg::date(QDate(2026, 3, 4)).value().toDate(), QDate(2026, 3, 4));
    // Reading a null argument as text gives an empty QString instead of throwing.
    QCOMPARE(ProcArg::null().toText(), QString());
}

void TestProcCall::typedDigitsRefusedWhenNotNumeric()
{
    // Both an empty string and digits followed by a letter must throw. Reaching QFAIL means
    // toInteger returned a value for one of them.
    for (const QString &text : {QString(), QStringLiteral("12a")}) {
        try {
            ProcArg::typed(text).toInteger();
            QFAIL("non-numeric typed digits accepted");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::Refused);
        }
    }
}

QTEST_GUILESS_MAIN(TestProcCall)
#include "tst_proccall.moc"
