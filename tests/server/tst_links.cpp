// The link procedures through the session, on both engines: positions stay 1..n without
// gaps through adds, moves and removals; a product is never linked to itself or twice,
// neither through the procedures nor past them; the accessory flag and the candidates.

#include <QMutex>
#include <QTest>
#include <QThread>

#include <ProcCall.h>
#include <Server.h>
#include <TestDb.h>

using namespace qv;
using namespace qv::server;

namespace {

// Builds a braced identifier whose last group is n padded with zeros to 12 digits, so idOf(5) ends
// in "000000000005}"; order() and numbers() read n back from that tail.
QString idOf(int n)
{
    return QStringLiteral("{00000001-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

// The product that every link in these tests hangs from; each link procedure takes it as its first
// argument.
const QString owner = idOf(1);

// Product 1 owns the links; 2..5 normal products, 6 an accessory, 7 documentation and
// inactive; product 5 is on a quote.
void insertFixture(Session &s)
{
    // Product 4 gets a null code, so its link text further down is the description alone, while
    // the others read like "C2 - Articolo 2".
    for (int n = 1; n <= 7; ++n)
        s.execute(
            QStringLiteral("INSERT INTO Prodotti (idProdotto, txCodProdotto, "
                           "txDescProdotto, flProdottoAttivo, flAccessorio, "
                           "flDocumentazione) VALUES (?, ?, ?, ?, ?, ?)"),
            {idOf(n),
             n == 4 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString("C%1").arg(n)),
             QString("Articolo %1").arg(n),
             n == 7 ? 0 : 1,
             n == 6 ? 1 : 0,
             n == 7 ? 1 : 0});
    // The quote and its one detail line put product 5 in use, which is what the "not used in
    // quotes" candidate case relies on to leave 5 out.
    s.execute("INSERT INTO Preventivi (idPreventivo, flBloccato) VALUES ('{Q}', 0)");
    s.execute("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, nuOrdinamento, "
              "idProdotto) VALUES ('{L}', '{Q}', 1, ?)",
              {idOf(5)});
}

// The linked products' numbers in position order, checking the positions are 1..n.
QList<int> order(const DataSet &links)
{
    QList<int> out;
    for (int r = 0; r < links.rowCount(); ++r) {
        // A position other than exactly r + 1 (a gap, a repeat, or a start other than 1) turns the
        // whole result into {-1}, which never equals an expected list, so every comparison made
        // through order() also checks density.
        if (links.value(r, "nuOrdineCollegamento").toInt() != r + 1)
            return {-1};
        // right(13) keeps the 12 digits plus the closing brace and left(12) drops the brace; for
        // idOf(6) this yields "000000000006", hence 6.
        out << links.value(r, "idProdotto").toString().right(13).left(12).toInt();
    }
    return out;
}

// Links product n to the owner; the procedure answers with the owner's whole link list, which
// callers pass to order().
DataSet add(Session &s, int n)
{
    return s.callForRows(ProcCall(
        "AddProdottoLinked", {ProcArg::id(owner), ProcArg::id(idOf(n)), ProcArg::text("LUCIA")}));
}

// from and to are 1-based positions; the call names both the product and the position it is
// expected to be at.
DataSet move(Session &s, int n, int from, int to)
{
    return s.callForRows(ProcCall("MoveProdottoLinked",
                                  {ProcArg::id(owner),
                                   ProcArg::id(idOf(n)),
                                   ProcArg::integer(from),
                                   ProcArg::integer(to),
                                   ProcArg::text("LUCIA")}));
}

// Like move(), the removal names both the product and its expected position, so the two can
// disagree and the procedure can refuse the call.
DataSet remove(Session &s, int n, int position)
{
    return s.callForRows(ProcCall("DelProdottoLinked",
                                  {ProcArg::id(owner),
                                   ProcArg::id(idOf(n)),
                                   ProcArg::integer(position),
                                   ProcArg::text("LUCIA")}));
}

// Builds the candidate search for the owner; a null code or null words goes as SQL null, and mode
// is sent only when words are given, otherwise it is null too.
ProcCall candidates(const QVariant &code,
                    const QVariant &words,
                    int mode,
                    bool unused,
                    bool products,
                    bool accessories,
                    bool documentations)
{
    auto text = [](const QVariant &v) {
        return v.isNull() ? ProcArg::null() : ProcArg::text(v.toString());
    };
    // With 1 as the leading argument the procedure filters candidates; a call with 0 alone is used
    // further down to get back only the column layout.
    return ProcCall("EstraiProdottiNotLinked",
                    {ProcArg::integer(1),
                     ProcArg::id(owner),
                     text(code),
                     text(words),
                     words.isNull() ? ProcArg::null() : ProcArg::integer(mode),
                     ProcArg::flag(unused),
                     ProcArg::flag(products),
                     ProcArg::flag(accessories),
                     ProcArg::flag(documentations)});
}

// Unlike order(), the result is sorted and positions are not checked, because candidate rows carry
// no link position and their order is not under test.
QList<int> numbers(const DataSet &rows)
{
    QList<int> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, "idProdotto").toString().right(13).left(12).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestLinks : public QObject
{
    Q_OBJECT
private slots:
    // Procedures are registered once for the whole class, before any session calls them.
    void initTestCase() { registerProcedures(); }
    // Each test with a _data twin runs once per engine row added here and reads it back with
    // QFETCH(Engine, engine).
    void orderStaysDense_data() { test::TestDb::addEngineColumn(); }
    void orderStaysDense();
    void refusals_data() { test::TestDb::addEngineColumn(); }
    void refusals();
    void accessoryFlagAndCandidates_data() { test::TestDb::addEngineColumn(); }
    void accessoryFlagAndCandidates();
    void proposedPriceList_data() { test::TestDb::addEngineColumn(); }
    void proposedPriceList();
    void simultaneousAddsStayDense_data() { test::TestDb::addEngineColumn(); }
    void simultaneousAddsStayDense();
    void simultaneousSameLinkRefusedPlainly_data() { test::TestDb::addEngineColumn(); }
    void simultaneousSameLinkRefusedPlainly();
};

void TestLinks::orderStaysDense()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // A fresh owner has no links, so the first add must land at position 1.
    QCOMPARE(s->callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(owner)})).rowCount(), 0);
    DataSet links;
    // Only the last add's answer is kept, since it already lists every link made so far.
    for (int n : {2, 3, 4, 6})
        links = add(*s, n);
    QCOMPARE(order(links), (QList<int>{2, 3, 4, 6}));
    QCOMPARE(links.value(0, "txProdotto").toString(), QString("C2 - Articolo 2"));
    QCOMPARE(links.value(2, "txProdotto").toString(), QString("Articolo 4"));

    struct Step
    {
        const char *name;
        std::function<DataSet()> run;
        QList<int> expected;
    };
    // Each step runs on the state left by the one before, so the expected lists must be read in
    // order: from 2,3,4,6, moving 4 from position 3 to 1 gives 4,2,3,6; later, removing position 2
    // from 2,4,3,6 closes the gap and gives 2,3,6.
    const QList<Step> steps = {
        {"third to first", [&] { return move(*s, 4, 3, 1); }, {4, 2, 3, 6}},
        {"first to last", [&] { return move(*s, 4, 1, 4); }, {2, 3, 6, 4}},
        {"onto itself", [&] { return move(*s, 6, 3, 3); }, {2, 3, 6, 4}},
        {"last to second", [&] { return move(*s, 4, 4, 2); }, {2, 4, 3, 6}},
        {"remove the second", [&] { return remove(*s, 4, 2); }, {2, 3, 6}},
        {"add at the end", [&] { return add(*s, 5); }, {2, 3, 6, 5}},
        {"remove the first", [&] { return remove(*s, 2, 1); }, {3, 6, 5}},
        {"second to first", [&] { return move(*s, 6, 2, 1); }, {6, 3, 5}},
        {"remove the last", [&] { return remove(*s, 5, 3); }, {6, 3}},
    };
    for (const Step &step : steps) {
        // Both the procedure's own answer and a separate read must match, so an answer built in
        // memory cannot hide what was actually stored.
        QVERIFY2(order(step.run()) == step.expected, step.name);
        QVERIFY2(order(s->callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(owner)}))) ==
                     step.expected,
                 step.name);
    }
}

void TestLinks::refusals()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // Two links, 2 at position 1 and 3 at position 2, form the state that every refused attempt
    // must leave untouched.
    add(*s, 2);
    add(*s, 3);
    const QList<int> before = {2, 3};

    const QList<std::pair<const char *, std::function<void()>>> refused = {
        {"itself",
         [&] {
             add(*s, 1);
         }},
        {"twice",
         [&] {
             add(*s, 3);
         }},
        {"unknown candidate",
         [&] {
             // Product 99 was never inserted, so its identifier points at no product.
             add(*s, 99);
         }},
        {"move to 0",
         [&] {
             // Positions run 1..2 here, so 0 is below the range and 3, in the next case, is past
             // its end.
             move(*s, 2, 1, 0);
         }},
        {"move past the end",
         [&] {
             move(*s, 2, 1, 3);
         }},
        {"move of a product not linked",
         [&] {
             // Product 4 exists but is not linked to the owner.
             move(*s, 4, 1, 2);
         }},
        {"removal of a product not linked",
         [&] {
             remove(*s, 4, 1);
         }},
        {"flag of a product not linked",
         [&] {
             s->call(ProcCall("UpdateProdottoLinked",
                              {ProcArg::id(owner),
                               ProcArg::id(idOf(4)),
                               ProcArg::flag(true),
                               ProcArg::text("LUCIA")}));
         }},
        // Past the procedures, the database itself keeps both rules.
        {"self link written directly",
         [&] {
             // Position 3 does not clash with the two existing rows, so the row differs from a
             // valid one only in pointing the owner at itself.
             s->execute("INSERT INTO Prod_Collegati (idProdotto, idProdCollegato, "
                        "nuOrdineCollegamento) VALUES (?, ?, 3)",
                        {owner, owner});
         }},
        {"self link by an update",
         [&] {
             // Rewrites the link to product 2 so that it points back at its own owner, covering
             // the rule on updates as well as inserts.
             s->execute("UPDATE Prod_Collegati SET idProdCollegato = idProdotto WHERE "
                        "idProdCollegato = ?",
                        {idOf(2)});
         }},
        {"duplicate written directly",
         [&] {
             // The owner and product 2 are already linked, so this pair alone makes the row a
             // duplicate.
             s->execute("INSERT INTO Prod_Collegati (idProdotto, idProdCollegato, "
                        "nuOrdineCollegamento) VALUES (?, ?, 3)",
                        {owner, idOf(2)});
         }},
    };
    // The test rolls nothing back, so checking the list after each attempt also catches a refusal
    // that still wrote part of its change.
    for (const auto &[name, run] : refused) {
        bool thrown = false;
        try {
            run();
        } catch (const DbError &) {
            thrown = true;
        }
        QVERIFY2(thrown, name);
        QVERIFY2(order(s->callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(owner)}))) ==
                     before,
                 name);
    }
}

void TestLinks::accessoryFlagAndCandidates()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // The link starts with the candidate's own kind; the flag then belongs to the link
    // and leaves the product as it is.
    QCOMPARE(add(*s, 6).value(0, "flAccessorio").toInt(), 1);
    // Product 2 is not an accessory, so its link starts at 0; it sits in row 1 because it went in
    // second, after product 6.
    QCOMPARE(add(*s, 2).value(1, "flAccessorio").toInt(), 0);
    // The flag is set on the link of product 2 only; the answer is again the full link list.
    const DataSet links = s->callForRows(ProcCall(
        "UpdateProdottoLinked",
        {ProcArg::id(owner), ProcArg::id(idOf(2)), ProcArg::flag(true), ProcArg::text("LUCIA")}));
    QCOMPARE(links.value(1, "flAccessorio").toInt(), 1);
    QCOMPARE(order(links), (QList<int>{6, 2}));
    // The product's own flag is read straight from its table and must still be 0.
    QCOMPARE(s->query("SELECT flAccessorio FROM Prodotti WHERE idProdotto = ?", {idOf(2)})
                 .value(0, 0)
                 .toInt(),
             0);

    // Candidates: never the product itself nor what it already links; inactive ones too.
    const DataSet shape =
        s->callForRows(ProcCall("EstraiProdottiNotLinked", {ProcArg::integer(0)}));
    // Called with only the integer 0, the procedure returns no rows but still its full set of
    // columns, each checked below.
    QCOMPARE(shape.rowCount(), 0);
    for (const char *column : {"idProdotto",
                               "txProdotto",
                               "txDescProdotto",
                               "flAccessorio",
                               "flDocumentazione",
                               "flProdottoAttivo",
                               "dtMod",
                               "dtIn"})
        QVERIFY2(shape.fieldIndex(column) >= 0, column);
    struct Case
    {
        const char *name;
        ProcCall call;
        QList<int> expected;
    };
    // The owner now links 6 and 2, so with product 1 itself excluded every kind leaves 3, 4, 5 and
    // 7; 7 stays in although inactive and drops out only when documentation is not asked for.
    const QList<Case> cases = {
        {"every kind", candidates({}, {}, 0, false, true, true, true), {3, 4, 5, 7}},
        {"products only", candidates({}, {}, 0, false, true, false, false), {3, 4, 5}},
        {"documentation only", candidates({}, {}, 0, false, false, false, true), {7}},
        {"no kind", candidates({}, {}, 0, false, false, false, false), {}},
        {"not used in quotes", candidates({}, {}, 0, true, true, true, true), {3, 4, 7}},
        {"code", candidates("c3", {}, 0, false, true, true, true), {3}},
        {"all words", candidates({}, "articolo 5", 0, false, true, true, true), {5}},
        {"any word", candidates({}, "5 7", 1, false, true, true, true), {5, 7}},
        {"wildcard typed", candidates({}, "%", 0, false, true, true, true), {}},
    };
    // The code "c3" finds the stored "C3", so code matching ignores case, and a typed "%" finds
    // nothing, so it is matched as a plain character rather than a wildcard.
    for (const Case &c : cases)
        QVERIFY2(numbers(s->callForRows(c.call)) == c.expected, c.name);
    // With the integer 1 but none of the filter arguments after the owner, the call is expected to
    // fail with DbError instead of returning rows.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->callForRows(ProcCall("EstraiProdottiNotLinked",
                                                     {ProcArg::integer(1), ProcArg::id(owner)})));
}

// The price list a link proposes to a quote: one of the linked product's own active lists,
// or none; anything else is refused and leaves the link as it was.
void TestLinks::proposedPriceList()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // Lists LA and LB belong to product 3, LB closed through a dtCanc date, and LC belongs to
    // product 4; the code column is the two letters inside the braces, e.g. "{LA}".mid(1, 2) gives
    // "LA".
    for (const auto &[list, product, closed] :
         {std::tuple{"{LA}", 3, false}, std::tuple{"{LB}", 3, true}, std::tuple{"{LC}", 4, false}})
        s->execute("INSERT INTO Prod_Listini (idProdListino, idProdotto, txCodListino, "
                   "txDescListino, vlListino, dtCanc) VALUES (?, ?, ?, 'Listino', 10, ?)",
                   {QString(list),
                    idOf(product),
                    QString(list).mid(1, 2),
                    closed ? QVariant(QStringLiteral("2026-01-01 00:00:00"))
                           : QVariant(QMetaType(QMetaType::QString))});
    // Only product 3 is linked, so product 4 can serve as the product that is not linked.
    add(*s, 3);
    // A null list goes as SQL null, which clears the proposal instead of naming a list.
    auto propose = [&](int linked, const QVariant &list) {
        return s->callForRows(
            ProcCall("UpdateListinoProdottoLinked",
                     {ProcArg::id(owner),
                      ProcArg::id(idOf(linked)),
                      list.isNull() ? ProcArg::null() : ProcArg::id(list.toString()),
                      ProcArg::text("LUCIA")}));
    };
    // The answer is the link list, carrying both the list's identifier and its code.
    const DataSet links = propose(3, QStringLiteral("{LA}"));
    QCOMPARE(links.value(0, "idProdListino").toString(), QStringLiteral("{LA}"));
    QCOMPARE(links.value(0, "txCodListino").toString(), QStringLiteral("LA"));
    const QList<std::pair<const char *, std::function<void()>>> refused = {
        {"a closed list",
         [&] {
             propose(3, QStringLiteral("{LB}"));
         }},
        {"another product's list",
         [&] {
             propose(3, QStringLiteral("{LC}"));
         }},
        {"an unknown list",
         [&] {
             propose(3, QStringLiteral("{LZ}"));
         }},
        {"a product not linked",
         [&] {
             propose(4, QStringLiteral("{LC}"));
         }},
    };
    // After every refusal the link must still propose LA, so a failed call changes nothing.
    for (const auto &[name, run] : refused) {
        QVERIFY_THROWS_EXCEPTION(DbError, run());
        QVERIFY2(s->callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(owner)}))
                         .value(0, "idProdListino")
                         .toString() == QStringLiteral("{LA}"),
                 name);
    }
    // Passing a null list leaves the link with no proposed list.
    QVERIFY(propose(3, QVariant()).value(0, "idProdListino").isNull());
}

// Workstations linking products to the same product at the same moment each get a
// position of their own.
void TestLinks::simultaneousAddsStayDense()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    QMutex mutex;
    QStringList errors;
    QList<QThread *> threads;
    // Six products, 2 through 7, are added to the same owner from six threads at once, each thread
    // on its own session.
    for (int n = 2; n <= 7; ++n) {
        // n is captured by value so each thread keeps its own product; db, mutex and errors are
        // shared by reference.
        threads << QThread::create([&, n] {
            auto racer = db.newSession();
            racer->setKeepConnection(true);
            try {
                add(*racer, n);
            } catch (const DbError &e) {
                // errors is shared by all threads, so every append happens under the mutex.
                QMutexLocker lock(&mutex);
                errors << e.message();
            }
        });
        threads.last()->start();
    }
    for (QThread *t : std::as_const(threads)) {
        // Each thread gets two minutes to finish before the test fails.
        QVERIFY(t->wait(120000));
        delete t;
    }
    // Any DbError from a racer fails the test, with all messages joined one per line.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QList<int> linked =
        order(s->callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(owner)})));
    // order() has already checked positions 1..6 before the sort; sorting only removes the arrival
    // order, which the race makes unpredictable.
    std::sort(linked.begin(), linked.end());
    QCOMPARE(linked, (QList<int>{2, 3, 4, 5, 6, 7}));
}

// Several workstations adding the same link at once: one wins, the others hear that the
// product is already linked, as a single workstation adding it twice does.
void TestLinks::simultaneousSameLinkRefusedPlainly()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    QMutex mutex;
    QList<DbError> errors;
    QList<QThread *> threads;
    for (int n = 0; n < 4; ++n) {
        // Every thread adds product 3, so four sessions race for one and the same link.
        threads << QThread::create([&] {
            auto racer = db.newSession();
            racer->setKeepConnection(true);
            try {
                add(*racer, 3);
            } catch (const DbError &e) {
                QMutexLocker lock(&mutex);
                errors << e;
            }
        });
        threads.last()->start();
    }
    for (QThread *t : std::as_const(threads)) {
        QVERIFY(t->wait(120000));
        delete t;
    }
    // Exactly one of the four adds may succeed, leaving three errors.
    QCOMPARE(errors.size(), 3);
    for (const DbError &e : std::as_const(errors)) {
        // Each loser must get the same refusal a second add from a single session gets, not some
        // other kind of database error.
        QCOMPARE(e.kind(), DbError::Kind::Refused);
        QCOMPARE(e.message(), QStringLiteral("Il prodotto è già collegato."));
    }
    // The winner's link is the only one and sits at position 1.
    QCOMPARE(order(s->callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(owner)}))),
             (QList<int>{3}));
}

QTEST_GUILESS_MAIN(TestLinks)
#include "tst_links.moc"
