// The expression language of formulas and conditions, case by case.

#include <QDate>
#include <QTest>

#include <Expression.h>

using qv::report::ExprContext;
using qv::report::Expression;

class TestReportExpr : public QObject
{
    Q_OBJECT

private:
    // Builds a fresh ExprContext whose three lookups fill *v and return true for a known name, or
    // return false for an unknown one. The failsAtRun rows for unknown fields, parameters and
    // formulas depend on that false.
    ExprContext context()
    {
        ExprContext ctx;
        // Field names are matched after lowercasing, so nuQuantita, NUQUANTITA and {nuQuantita}
        // all ask for the "nuquantita" entry.
        ctx.field = [](const QString &name, QVariant *v) {
            // The map is static, so it is built on the first lookup and shared by every context.
            // txvuoto holds a null QVariant, which is how null values enter the expressions under
            // test.
            static const QVariantMap fields = {
                {QStringLiteral("nuquantita"), 3LL},
                {QStringLiteral("vlprezzo"), 1234.5},
                {QStringLiteral("txnome"), QStringLiteral("  Rossi  ")},
                {QStringLiteral("dtpreventivo"), QDate(2026, 12, 3)},
                {QStringLiteral("txvuoto"), QVariant()},
                {QStringLiteral("flattivo"), true},
            };
            // An unknown name returns false without writing *v, so the caller's value stays as it
            // was.
            if (!fields.contains(name.toLower()))
                return false;
            *v = fields.value(name.toLower());
            return true;
        };
        // Only flShowIcons is known, compared case-insensitively, and its value is the text "SI".
        ctx.parameter = [](const QString &name, QVariant *v) {
            if (name.compare(u"flShowIcons", Qt::CaseInsensitive) != 0)
                return false;
            *v = QStringLiteral("SI");
            return true;
        };
        // A formula is evaluated by parsing its own text against a new context() built here;
        // capturing this makes that nested call possible. Doppio gives nuQuantita * 2 = 6, so
        // "@Doppio + 1" gives 7. Ciclo asks for itself, so each evaluation of it comes back to
        // this lookup.
        ctx.formula = [this](const QString &name, QVariant *v, QString *error) {
            if (name == u"Doppio")
                return Expression::parse(QStringLiteral("nuQuantita * 2"))
                    .evaluate(context(), v, error);
            if (name == u"Ciclo")
                return Expression::parse(QStringLiteral("@Ciclo")).evaluate(context(), v, error);
            return false;
        };
        return ctx;
    }

private slots:
    // Each row pairs an expression with the text DisplayText gives for its result, and "ERR" marks
    // rows that must parse but fail to evaluate. In the expected texts numbers use a dot for
    // thousands and a comma for decimals, true is shown as "SI" and null as empty. For example, 3
    // * 1234.5 = 3703.5 is shown as "3.703,50".
    void evaluates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // the value as a report shows it

        QTest::newRow("arithmetic") << "1 + 2 * 3 - 4 / 2"
                                    << "5";
        QTest::newRow("precedence parens") << "(1 + 2) * 3"
                                           << "9";
        QTest::newRow("unary minus") << "-nuQuantita + 1"
                                     << "-2";
        QTest::newRow("mod") << "7 mod 3"
                             << "1";
        QTest::newRow("field times field") << "nuQuantita * vlPrezzo"
                                           << "3.703,50";
        QTest::newRow("join") << "\"Sig. \" & Trim(txNome) & \"!\""
                              << "Sig. Rossi!";
        QTest::newRow("plus joins texts") << "'a' + 'b'"
                                          << "ab";
        QTest::newRow("doubled quote") << "\"di \"\"qualità\"\"\""
                                       << "di \"qualità\"";
        QTest::newRow("null joins as empty") << "\"x\" & txVuoto & \"y\""
                                             << "xy";
        QTest::newRow("null arithmetic") << "IsNull(txVuoto + 1)"
                                         << "SI";
        QTest::newRow("comparison") << "nuQuantita >= 3 and vlPrezzo < 2000"
                                    << "SI";
        QTest::newRow("not equal") << "txNome <> 'Rossi'"
                                   << "SI";
        QTest::newRow("logic or not") << "not flAttivo or 1 = 1"
                                      << "SI";
        QTest::newRow("null equals null") << "txVuoto = null"
                                          << "SI";
        QTest::newRow("parameter") << "?flShowIcons = \"SI\""
                                   << "SI";
        // The braced names parse, but the row expects evaluation to fail.
        QTest::newRow("braced names") << "{nuQuantita} + {?flShowIcons}"
                                      << "ERR";
        QTest::newRow("formula") << "@Doppio + 1"
                                 << "7";
        // The condition 3 > 2 holds, so the 1 / 0 branch must never be evaluated; otherwise it
        // would fail as division by zero.
        QTest::newRow("IIf lazy") << "IIf(nuQuantita > 2, 'tanti', 1 / 0)"
                                  << "tanti";
        QTest::newRow("FormatNumber") << "FormatNumber(1234567.891)"
                                      << "1.234.567,89";
        // With 0 decimals, 1234.5 rounds up to 1235 and is shown as "1.235".
        QTest::newRow("FormatNumber decimals") << "FormatNumber(vlPrezzo, 0)"
                                               << "1.235";
        QTest::newRow("FormatNumber null") << "FormatNumber(txVuoto)"
                                           << "";
        QTest::newRow("FormatDate") << "FormatDate(dtPreventivo)"
                                    << "03/12/2026";
        // These are 1-based: Left 3 gives "Pre", Right 2 gives "vo", and Mid from 4 for 3 gives
        // "ven", which join to "Prevoven".
        QTest::newRow("Left Right Mid")
            << "Left('Preventivo', 3) & Right('Preventivo', 2) & Mid('Preventivo', 4, 3)"
            << "Prevoven";
        QTest::newRow("Mid to end") << "Mid('abcdef', 3)"
                                    << "cdef";
        QTest::newRow("Upper Lower Len") << "Upper('a') & Lower('B') & Len('abc')"
                                         << "Ab3";
        QTest::newRow("ToText decimals") << "ToText(2.5, 2)"
                                         << "2,50";
        QTest::newRow("ToText flag") << "ToText(flAttivo)"
                                     << "SI";
        // The text is read with a dot for thousands and a comma for decimals, giving 1234.5;
        // doubled that is 2469.
        QTest::newRow("ToNumber program way") << "ToNumber('1.234,5') * 2"
                                              << "2469";
        QTest::newRow("case-insensitive words") << "NOT (1 = 2) AND TRUE"
                                                << "SI";
        QTest::newRow("empty is null") << ""
                                       << "";
        // 2.675 has no exact double value, yet it must round to 2,68, and -2.5 must round away
        // from zero to -3.
        QTest::newRow("Round halves away from zero") << "Round(2.675, 2) & ' ' & Round(-2.5)"
                                                     << "2,68 -3";
        QTest::newRow("Round of null") << "IsNull(Round(txVuoto, 2))"
                                       << "SI";
    }
    // Parsing must always succeed here. The ERR rows only check that evaluation returns false; the
    // others compare the displayed text.
    void evaluates()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Expression e = Expression::parse(text);
        QVERIFY2(e.isValid(), qPrintable(e.errorText()));
        QVariant v;
        QString error;
        const bool ok = e.evaluate(context(), &v, &error);
        if (expected == u"ERR") {
            QVERIFY(!ok);
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(qv::report::DisplayText(v), expected);
    }

    // The position is 1-based, and an error at the end points one past the last character: "1 +"
    // has 3 characters, so it reports 4. A position of 0 means only the message is checked. The
    // message is a substring of errorText.
    void refusesAtParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("message");
        QTest::newRow("dangling operator") << "1 +" << 4 << "incompleta";
        QTest::newRow("unclosed paren") << "(1 + 2" << 7 << "\")\"";
        QTest::newRow("unclosed text") << "'abc" << 1 << "non chiuso";
        QTest::newRow("unknown function") << "1 + System('rm')" << 5 << "funzione sconosciuta";
        QTest::newRow("wrong arity") << "Left('a')" << 1 << "argomenti";
        QTest::newRow("stray character") << "1 $ 2" << 3 << "testo inatteso";
        // 500 nested parentheses must be refused by depth. The row gives 0, so no position is
        // checked.
        QTest::newRow("too deep") << QString(500, u'(') + "1" + QString(500, u')') << 0
                                  << "annidata";
        // Max starts at character 9, and a total inside another total is refused at parse time.
        QTest::newRow("total inside a total") << "Sum(1 + Max(vlPrezzo))" << 9 << "un totale";
        // The second argument of a total must be a quoted literal. txNome starts at character 15.
        QTest::newRow("scope not a literal") << "Sum(vlPrezzo, txNome)" << 15 << "tra virgolette";
        QTest::newRow("total without argument") << "Count()" << 1 << "argomenti";
    }
    void refusesAtParse()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, message);
        const Expression e = Expression::parse(text);
        QVERIFY(!e.isValid());
        QVERIFY2(e.errorText().contains(message), qPrintable(e.errorText()));
        if (position > 0)
            QCOMPARE(e.errorPosition(), position);
    }

    // Every row here parses, but evaluation must fail with an error containing the message. The
    // empty message for the circular formula matches any error text.
    void failsAtRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown field") << "txNessuno & 'x'"
                                       << "campo sconosciuto \"txNessuno\"";
        QTest::newRow("unknown parameter") << "?flNo"
                                           << "parametro sconosciuto";
        QTest::newRow("unknown formula") << "@Nessuna"
                                         << "formula sconosciuta";
        // nuQuantita - 3 is 3 - 3 = 0, so the divisor is zero.
        QTest::newRow("division by zero") << "vlPrezzo / (nuQuantita - 3)"
                                          << "divisione per zero";
        QTest::newRow("text minus number") << "txNome - 1"
                                           << "tipo errato (testo)";
        QTest::newRow("compare text number") << "txNome > 1"
                                             << "confronto tra tipi diversi";
        QTest::newRow("FormatDate of text") << "FormatDate(txNome)"
                                            << "FormatDate vuole una data";
        QTest::newRow("circular formula") << "@Ciclo"
                                          << "";
        // The product exceeds the largest double, so the engine must report it as out of range.
        QTest::newRow("overflow") << "1e308 * 1e308"
                                  << "fuori dai limiti";
        QTest::newRow("total outside a report") << "Sum(vlPrezzo)"
                                                << "i totali si usano nelle bande";
    }
    void failsAtRun()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const Expression e = Expression::parse(text);
        QVERIFY2(e.isValid(), qPrintable(e.errorText()));
        QVariant v;
        QString error;
        // Counts the calls made to the replacement formula lookup below.
        int depth = 0;
        ExprContext ctx = context();
        if (text == u"@Ciclo") {
            // A formula naming itself: the engine stops it by depth; here the lookup does.
            ctx.formula = [&](const QString &, QVariant *, QString *err) {
                *err = QStringLiteral("riferimento circolare");
                // Each call sets the error text. The lookup returns false while the count is at
                // most 100, so the very first call already returns false.
                return ++depth > 100;
            };
        }
        // Evaluation must return false, and the error must contain the row's message.
        QVERIFY(!e.evaluate(ctx, &v, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReportExpr)
#include "tst_report_expr.moc"
