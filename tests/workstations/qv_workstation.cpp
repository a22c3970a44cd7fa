// One workstation of the office: its own session on the database of a settings file,
// logged on as an operator, doing for a while a seeded random mix of the operations the
// windows make, with the windows' own calls and editable rows, each in one transaction.
// Several of these at once on one database find what one person never does: two saves of
// the same row, two new numbers at the same moment, a workstation that dies mid-save.
//
//   qv_workstation --settings FILE --db NAME --operator NAME --seconds N --seed S
//                  --out FILE [--think-ms N] [--hot N] [--ops op,op,...]
//
// The password is the first line of the standard input (never on the command line). Every
// operation appends one line to --out, written through at once so that a killed workstation
// leaves every line of what it committed:
//
//   op <TAB> outcome <TAB> microseconds <TAB> reference <TAB> detail
//
// outcome: ok, conflict (the row changed since it was read: the operator is told), refused
// (the database refused because another workstation changed the state meanwhile, with its
// message), error (anything else: a failure), lost (the connection broke). reference names
// what an ok operation committed ("Preventivi={id}", "Clienti={id}" …) and detail the
// numbers given ("2026/12", "C000051").
//
// Exit codes: 0 done, 1 an operation failed unexpectedly, 2 wrong command line, settings or
// logon, 4 the connection with the database was lost (the program's message is printed).
//
// Test seam: QV_WORKSTATION_PAUSE=<op> makes that operation stop inside its transaction,
// after its statements and before the commit, print "PAUSE <TAB> op <TAB> reference" on the
// standard output and wait there for a minute, so that a test can kill it mid-save.
// QV_WORKSTATION_LOG=1 writes every statement, with the time, to the standard error.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <CliSupport.h>
#include <CustomerCalls.h>
#include <DbError.h>
#include <EditableResult.h>
#include <Operators.h>
#include <PickerCalls.h>
#include <QuoteCalls.h>
#include <QuoteLineCalls.h>
#include <QuoteLinePricing.h>
#include <QuoteLineRecord.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <SettingsKeys.h>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using namespace qv;

// ExitSetup also comes from run when the --ops filter leaves no operation to pick.
enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitSetup = 2, ExitConnectionLost = 4 };

// Printed on the standard error by reportLost when a broken connection ends the run.
const QString ConnectionLostText = QStringLiteral(
    "La connessione con il database si è interrotta.\n\nQuovanta si chiuderà, rilanciarlo\n"
    "per continuare l'attività in corso.");

// What an operation ended as; ok ones name what they committed.
struct Outcome
{
    // Defaults to ok, so an Outcome built with no arguments is an ok with no reference.
    QString kind = QStringLiteral("ok");
    QString reference;
    QString detail;

    static Outcome ok(const QString &reference = {}, const QString &detail = {})
    {
        return {QStringLiteral("ok"), reference, detail};
    }
    // Refusals carry no reference, since nothing was committed; the database's message goes in the
    // detail column.
    static Outcome refused(const QString &message)
    {
        return {QStringLiteral("refused"), QString(), message};
    }
    // Nothing to work on (an empty hot set): not counted as an operation.
    static Outcome idle() { return {QStringLiteral("idle"), QString(), QString()}; }
};

// Thrown out of an operation when the link to the server broke.
struct ConnectionLost
{
    // Becomes the detail of the lost line; run catches this before DbError and exits with
    // ExitConnectionLost.
    QString message;
};

QString oneLine(QString text)
{
    // Tabs and line breaks would split the tab-separated record, so "a\tb\nc" becomes "a b c".
    text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return text.trimmed();
}

// Refusals a database makes because another workstation changed the state between the
// list the operator saw and the save: the operator reads the message and carries on.
bool isStateRefusal(const DbError &e)
{
    // A Refused kind is enough; other kinds count only if the message contains one of the guard
    // texts.
    if (e.kind() == DbError::Kind::Refused)
        return true;
    // Matched with contains anywhere in the message, so "non trovat" also covers its longer word
    // forms.
    static const char *const guards[] = {"è bloccato", "non esiste più", "non trovat"};
    for (const char *guard : guards)
        if (e.message().contains(QString::fromUtf8(guard)))
            return true;
    return false;
}

class Workstation
{
public:
    // m_tag is the operator name and seed joined by a dash, for example "VENDITE-3"; the pause
    // operation is read from the environment once.
    Workstation(Session &session, QFile &out, quint32 seed, int thinkMs, int hot)
        : m_session(session)
        , m_out(out)
        , m_random(seed)
        , m_thinkMs(thinkMs)
        , m_hot(hot)
        , m_tag(QStringLiteral("%1-%2").arg(session.operatorName()).arg(seed))
        , m_pauseOp(qEnvironmentVariable("QV_WORKSTATION_PAUSE"))
    {}

    // weight is the op's share of the random picks: with the full list the weights sum to 67, so
    // quote.edit at 12 runs about 12 times in 67.
    struct Op
    {
        QString name;
        int weight;
        std::function<Outcome()> run;
    };

    // Rebuilt on every call; each lambda captures this, so the list must not outlive the
    // Workstation.
    QList<Op> operations()
    {
        return {
            {QStringLiteral("customer.new"),
             4,
             [this] {
                 return newCustomer();
             }},
            {QStringLiteral("customer.edit"),
             12,
             [this] {
                 return editCustomer();
             }},
            {QStringLiteral("customer.state"),
             2,
             [this] {
                 return customerState();
             }},
            {QStringLiteral("quote.new"),
             6,
             [this] {
                 return newQuote();
             }},
            {QStringLiteral("quote.edit"),
             12,
             [this] {
                 return editQuote();
             }},
            {QStringLiteral("line.add"),
             8,
             [this] {
                 return addLine();
             }},
            {QStringLiteral("line.price"),
             8,
             [this] {
                 return priceLine();
             }},
            {QStringLiteral("quote.block"),
             5,
             [this] {
                 return blockQuote();
             }},
            {QStringLiteral("quote.revise"),
             3,
             [this] {
                 return reviseQuote();
             }},
            {QStringLiteral("quote.clone"),
             3,
             [this] {
                 return cloneQuote();
             }},
            {QStringLiteral("quote.state"),
             2,
             [this] {
                 return quoteState();
             }},
            {QStringLiteral("quote.delete"),
             2,
             [this] {
                 return deleteQuote();
             }},
        };
    }

    // Runs the mix until the time is up; the exit code.
    int run(int seconds, const QStringList &only)
    {
        // Names in only that match no operation are ignored; an empty only keeps every operation.
        QList<Op> ops;
        for (const Op &op : operations())
            if (only.isEmpty() || only.contains(op.name))
                ops << op;
        int total = 0;
        for (const Op &op : ops)
            total += op.weight;
        // Zero only when nothing in only matched, which is a command-line mistake.
        if (total == 0)
            return ExitSetup;
        bool failed = false;
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        // With --seconds 0 the loop never runs and the result is ExitOk.
        while (clock.elapsed() < qint64(seconds) * 1000) {
            // The lists are read again now and then, as the windows do after a change.
            if (done % 8 == 0 && !guarded([this] { refreshLists(); }))
                return ExitConnectionLost;
            // Counted after the check, so the lists are read before the first pick and again every
            // eighth pass, idle passes included.
            ++done;
            // Weighted choice: with the full list and pick 17, customer.new (4) leaves 13,
            // customer.edit (12) leaves 1, and 1 < 2 selects customer.state.
            int pick = int(m_random.bounded(total));
            // Starts at the first op so op always points somewhere, though the loop always breaks
            // since pick < total.
            const Op *op = &ops.first();
            for (const Op &candidate : ops) {
                if (pick < candidate.weight) {
                    op = &candidate;
                    break;
                }
                pick -= candidate.weight;
            }
            // beforeCommit compares this name with QV_WORKSTATION_PAUSE.
            m_currentOp = op->name;
            QElapsedTimer timer;
            timer.start();
            Outcome outcome;
            // Operations let DbError escape on purpose; the kind of error decides the recorded
            // outcome below.
            try {
                outcome = op->run();
            } catch (const ConnectionLost &lost) {
                write(op->name,
                      QStringLiteral("lost"),
                      timer.nsecsElapsed() / 1000,
                      {},
                      lost.message);
                return ExitConnectionLost;
            } catch (const DbError &e) {
                // A broken link ends the run at once: one lost line, the message on stderr, and
                // exit 4.
                if (lostConnection(e)) {
                    write(op->name,
                          QStringLiteral("lost"),
                          timer.nsecsElapsed() / 1000,
                          {},
                          e.message());
                    reportLost();
                    return ExitConnectionLost;
                }
                // Concurrent edits and state refusals are normal under contention; anything else
                // is recorded as an error with the native code appended.
                if (e.kind() == DbError::Kind::ConcurrentEdit)
                    outcome = {QStringLiteral("conflict"), QString(), e.message()};
                else if (isStateRefusal(e))
                    outcome = Outcome::refused(e.message());
                else
                    outcome = {QStringLiteral("error"),
                               QString(),
                               QStringLiteral("%1 [%2]").arg(e.message(), e.nativeCode())};
            }
            // Idle passes write nothing and do not affect the exit code.
            if (outcome.kind == QLatin1String("idle"))
                continue;
            // Only an error marks the run failed; conflicts and refusals are expected results.
            if (outcome.kind == QLatin1String("error"))
                failed = true;
            write(op->name,
                  outcome.kind,
                  timer.nsecsElapsed() / 1000,
                  outcome.reference,
                  outcome.detail);
        }
        // A failed list read also fails the run even if every operation succeeded.
        return failed || m_listsFailed ? ExitFailed : ExitOk;
    }

private:
    // Owned by main, which keeps it alive for as long as run is working.
    Session &m_session;
    // Already open for appending; each record is flushed as soon as it is written.
    QFile &m_out;
    // Seeded from --seed, so the same seed repeats the same sequence of random choices, though
    // what they act on depends on the database.
    QRandomGenerator m_random;
    int m_thinkMs;
    // At least 1, checked in main.
    int m_hot;
    QString m_tag;
    QString m_pauseOp;
    QString m_currentOp;
    // Increases with each nextText, so every text this workstation writes within a run is unique.
    int m_serial = 0;
    // Set by guarded on a list error that is not a lost connection.
    bool m_listsFailed = false;
    // Customer list sorted by code, refreshed by refreshLists.
    DataSet m_customers;
    // Quote list sorted by year then number; includes inactive and blocked quotes.
    DataSet m_quotes;
    DataSet m_priceLists; // the picker's active price lists of active products

    bool lostConnection(const DbError &e) const
    {
        // Any of the error's flag, the session's own state, or a Connection kind counts as a
        // broken link.
        return e.connectionLost() || m_session.connectionLost() ||
               e.kind() == DbError::Kind::Connection;
    }

    void reportLost() const { std::fprintf(stderr, "%s\n", qPrintable(ConnectionLostText)); }

    // Runs a read outside any operation; false when the connection broke.
    bool guarded(const std::function<void()> &work)
    {
        // A list error that is not a lost link is recorded and the run goes on with the lists it
        // already had.
        try {
            work();
            return true;
        } catch (const DbError &e) {
            if (lostConnection(e)) {
                // List reads are not timed, so the microseconds column is 0.
                write(QStringLiteral("lists"), QStringLiteral("lost"), 0, {}, e.message());
                reportLost();
                return false;
            }
            write(QStringLiteral("lists"), QStringLiteral("error"), 0, {}, e.message());
            m_listsFailed = true;
            return true;
        }
    }

    void write(const QString &op,
               const QString &outcome,
               qint64 micros,
               const QString &reference,
               const QString &detail)
    {
        // The chained arg calls fill %1 to %5 in order; only the detail is flattened by oneLine.
        const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                                 .arg(op, outcome)
                                 .arg(micros)
                                 .arg(reference, oneLine(detail));
        m_out.write(line.toUtf8());
        // Flushed at once so a killed process leaves every line written before it died.
        m_out.flush();
    }

    // The test seam: stop inside the transaction of the chosen operation.
    void beforeCommit(const QString &reference)
    {
        // Pauses only the operation named by QV_WORKSTATION_PAUSE; an unset variable never pauses.
        if (m_pauseOp.isEmpty() || m_pauseOp != m_currentOp)
            return;
        std::printf("PAUSE\t%s\t%s\n", qPrintable(m_currentOp), qPrintable(reference));
        // Flushed so a test reading the pipe sees the PAUSE line before the sleep starts.
        std::fflush(stdout);
        // Sleeps 60 seconds with the transaction still open and uncommitted.
        QThread::sleep(60);
    }

    // The operator reads the form before saving: the time another workstation has to save
    // the same row first.
    void think()
    {
        if (m_thinkMs > 0)
            QThread::msleep(m_random.bounded(m_thinkMs + 1));
    }

    QString nextText(const char *what)
    {
        // With tag "VENDITE-3" and serial 6, nextText("Cliente") gives "Cliente VENDITE-3 7".
        return QStringLiteral("%1 %2 %3").arg(QLatin1String(what), m_tag).arg(++m_serial);
    }

    void refreshLists()
    {
        customers::CustomerFilter customerFilter;
        // All nationalities and inactive customers, so reactivation and editing can reach every
        // customer.
        customerFilter.nationality = customers::Nationality::Tutte;
        customerFilter.includeInactive = true;
        m_customers = m_session.callForRows(customers::customerSearchCall(customerFilter));
        // Sorting on the client gives every workstation the same order, so their hot rows
        // coincide.
        m_customers.setSort(QStringLiteral("txCodCliente ASC"));

        quotes::QuoteFilter quoteFilter;
        quoteFilter.includeInactive = true;
        quoteFilter.includeBlocked = true;
        m_quotes = m_session.callForRows(quotes::quoteSearchCall(quoteFilter));
        m_quotes.setSort(QStringLiteral("nuAnnoPreventivo ASC, nuPreventivo ASC"));

        // Price lists are read only until a non-empty set arrives; after that they are kept for
        // the whole run.
        if (m_priceLists.rowCount() == 0) {
            quotes::PickerFilter pickerFilter;
            const QList<DataSet> sets = m_session.call(quotes::pickerSearchCall(pickerFilter));
            // The price lists are the third result set of the picker call; fewer than three sets
            // leaves them empty.
            if (sets.size() >= 3)
                m_priceLists = sets.at(2);
        }
    }

    // The first m_hot rows of a list that pass the test: every workstation sees about the
    // same list, so they pick from the same few rows and meet there.
    QString
    pickHot(const DataSet &rows, const QString &keyField, const std::function<bool(int)> &accept)
    {
        QStringList hot;
        // Stops after m_hot accepted rows: with --hot 5 only the first five rows that pass accept
        // are candidates.
        for (int r = 0; r < rows.rowCount() && hot.size() < m_hot; ++r)
            if (accept(r))
                hot << rows.value(r, keyField).toString();
        if (hot.isEmpty())
            return {};
        // One of the hot keys, each equally likely.
        return hot.at(int(m_random.bounded(int(hot.size()))));
    }

    bool quoteFlag(int row, const char *field) const
    {
        // A null or non-numeric value reads as 0, so it counts as not set.
        return m_quotes.value(row, QString::fromLatin1(field)).toInt() != 0;
    }
    bool quoteActive(int row) const
    {
        // A null dtCanc means the row is active; any date means it was cancelled.
        return m_quotes.value(row, QStringLiteral("dtCanc")).isNull();
    }
    QString openQuote()
    {
        // Open means neither blocked nor cancelled, the quotes that can still be edited or given
        // lines.
        return pickHot(m_quotes, QStringLiteral("idPreventivo"), [this](int r) {
            return !quoteFlag(r, "flBloccato") && quoteActive(r);
        });
    }

    // Posts an edited row; false when another workstation saved or removed it since it was
    // read (the operator is told and nothing was written). The value tried goes with the
    // outcome, so that the database can be searched for it afterwards.
    static bool postEdit(EditableResult &row)
    {
        try {
            // post writes the row as it was edited; a ConcurrentEdit from it becomes false.
            row.post();
            return true;
        } catch (const DbError &e) {
            // Other errors go up to run, which classifies them.
            if (e.kind() != DbError::Kind::ConcurrentEdit)
                throw;
            return false;
        }
    }

    // ---- Customers --------------------------------------------------------------------

    Outcome newCustomer()
    {
        // A new id, so the row call below normally returns no row.
        const QString id = NewGuidText();
        EditableResult row =
            EditableResult::fromProcedure(m_session, customers::customerRowCall(id));
        // The wait comes before the transaction, so no transaction is open while the operator
        // reads.
        think();
        ScopedTransaction transaction(m_session);
        DataSet &rows = row.rows();
        // An empty result gets one appended row, which is then filled as a new customer.
        if (rows.rowCount() == 0)
            rows.appendRow();
        rows.setValue(0, QStringLiteral("idCliente"), id);
        rows.setValue(0, QStringLiteral("txDenominazione"), nextText("Cliente"));
        rows.setValue(0, QStringLiteral("flEstero"), 0);
        rows.setValue(0, QStringLiteral("txNazione"), QStringLiteral("Italia"));
        rows.setValue(0, QStringLiteral("txProvincia"), QStringLiteral("MI"));
        rows.setValue(0, QStringLiteral("txLocalita"), QStringLiteral("Milano"));
        // The row is posted first and the code is assigned afterwards, both inside the same
        // transaction.
        row.post();
        const DataSet code =
            m_session.callForRows(customers::newCustomerCodeCall(id, m_session.operatorName()));
        const QString ref = QStringLiteral("Clienti=") + id;
        // The pause falls after both statements and before the commit.
        beforeCommit(ref);
        transaction.commit();
        // The detail is the first column of the code call's first row, or empty when it returns no
        // row.
        return Outcome::ok(ref, code.rowCount() > 0 ? code.value(0, 0).toString() : QString());
    }

    Outcome editCustomer()
    {
        // Any hot customer, active or not.
        const QString id =
            pickHot(m_customers, QStringLiteral("idCliente"), [](int) { return true; });
        if (id.isEmpty())
            return Outcome::idle();
        EditableResult row =
            EditableResult::fromProcedure(m_session, customers::customerRowCall(id));
        // A customer removed since the list was read gives a refusal and no transaction is
        // started.
        if (row.rows().rowCount() == 0)
            return Outcome::refused(QStringLiteral("Il cliente non esiste più."));
        think();
        ScopedTransaction transaction(m_session);
        // right(50) keeps the last 50 characters, the end of the text where the serial is.
        const QString note = nextText("N").right(50);
        row.rows().setValue(0, QStringLiteral("txNote"), note);
        row.rows().setValue(
            0, QStringLiteral("txTelefono"), QString::number(m_random.bounded(1000000, 9999999)));
        const QString ref = QStringLiteral("Clienti=") + id;
        // Returns before commit, so nothing of this attempt is committed; the note tried goes in
        // the detail.
        if (!postEdit(row))
            return {QStringLiteral("conflict"), ref, note};
        beforeCommit(ref);
        transaction.commit();
        return Outcome::ok(ref, note);
    }

    Outcome customerState()
    {
        const QString id =
            pickHot(m_customers, QStringLiteral("idCliente"), [](int) { return true; });
        if (id.isEmpty())
            return Outcome::idle();
        // bounded(3) is 0 one time in three, so two picks in three reactivate.
        const bool active = m_random.bounded(3) != 0; // mostly reactivations
        ScopedTransaction transaction(m_session);
        // The result sets are not read; a refusal reaches run as a DbError.
        m_session.call(customers::customerStateCall(id, active, m_session.operatorName()));
        const QString ref = QStringLiteral("Clienti=") + id;
        beforeCommit(ref);
        transaction.commit();
        return Outcome::ok(ref);
    }

    // ---- Quote header --------------------------------------------------------------------

    QString activeCustomer()
    {
        QStringList ids;
        // Chooses from every active customer in the list, not only the hot rows.
        for (int r = 0; r < m_customers.rowCount(); ++r)
            if (m_customers.value(r, QStringLiteral("dtCanc")).isNull())
                ids << m_customers.value(r, QStringLiteral("idCliente")).toString();
        return ids.isEmpty() ? QString() : ids.at(int(m_random.bounded(int(ids.size()))));
    }

    Outcome newQuote()
    {
        const QString id = NewGuidText();
        EditableResult row = EditableResult::fromProcedure(m_session, quotes::quoteRowCall(id));
        think();
        ScopedTransaction transaction(m_session);
        DataSet &rows = row.rows();
        if (rows.rowCount() == 0)
            rows.appendRow();
        rows.setValue(0, QStringLiteral("idPreventivo"), id);
        // Number fields are cleared so the row carries no number when it is posted;
        // newQuoteNumberCall assigns one in the same transaction.
        for (const char *field :
             {"nuAnnoPreventivo", "nuPreventivo", "nuRevisione", "dtPreventivo"})
            rows.setValue(0, QString::fromLatin1(field), QVariant());
        const QString customer = activeCustomer();
        // With no active customer in the list the quote is posted with a null customer.
        rows.setValue(0, QStringLiteral("idCliente"), customer.isEmpty() ? QVariant() : customer);
        rows.setValue(0, QStringLiteral("txDescOggetto"), nextText("Offerta"));
        rows.setValue(0, QStringLiteral("flScadenzaFissa"), 0);
        rows.setValue(0, QStringLiteral("dtScadenza"), QVariant());
        rows.setValue(0, QStringLiteral("nuGGScadDalBlocco"), 30);
        row.post();
        const DataSet number =
            m_session.callForRows(quotes::newQuoteNumberCall(id, m_session.operatorName()));
        const QString ref = QStringLiteral("Preventivi=") + id;
        beforeCommit(ref);
        transaction.commit();
        // The detail is the number read back from the numbering call.
        return Outcome::ok(ref, numberText(number));
    }

    static QString numberText(const DataSet &row)
    {
        // An empty result gives an empty detail.
        if (row.rowCount() == 0)
            return {};
        // Year, number and revision joined by slashes.
        return QStringLiteral("%1/%2/%3")
            .arg(row.value(0, QStringLiteral("nuAnnoPreventivo")).toString(),
                 row.value(0, QStringLiteral("nuPreventivo")).toString(),
                 row.value(0, QStringLiteral("nuRevisione")).toString());
    }

    Outcome editQuote()
    {
        // Only unblocked, active quotes, as with the other edits of an open quote.
        const QString id = openQuote();
        if (id.isEmpty())
            return Outcome::idle();
        EditableResult row = EditableResult::fromProcedure(m_session, quotes::quoteRowCall(id));
        if (row.rows().rowCount() == 0)
            return Outcome::refused(QStringLiteral("Il preventivo non esiste più."));
        think();
        ScopedTransaction transaction(m_session);
        const QString object = nextText("Oggetto");
        row.rows().setValue(0, QStringLiteral("txDescOggetto"), object);
        row.rows().setValue(0, QStringLiteral("txNotePreventivo"), nextText("Nota"));
        const QString ref = QStringLiteral("Preventivi=") + id;
        if (!postEdit(row))
            return {QStringLiteral("conflict"), ref, object};
        beforeCommit(ref);
        transaction.commit();
        return Outcome::ok(ref, object);
    }

    // A procedure of the quote list on one quote, in its own transaction; the answer row
    // of the procedures that refuse through flOk/ErrMess.
    Outcome quoteCall(const QString &id, const ProcCall &call, const QString &newId = {})
    {
        // Every procedure on the quote list runs through here, one transaction per call.
        ScopedTransaction transaction(m_session);
        const QList<DataSet> sets = m_session.call(call);
        // Refused only when the first set has an flOk column, at least one row, and flOk equal to
        // 0; the ErrMess text becomes the detail.
        if (!sets.isEmpty() && sets.first().fieldIndex(QStringLiteral("flOk")) >= 0 &&
            sets.first().rowCount() > 0 &&
            sets.first().value(0, QStringLiteral("flOk")).toInt() == 0)
            return Outcome::refused(sets.first().value(0, QStringLiteral("ErrMess")).toString());
        // Operations that make a new quote name the new one; the others name the quote they acted
        // on.
        const QString ref = QStringLiteral("Preventivi=") + (newId.isEmpty() ? id : newId);
        beforeCommit(ref);
        transaction.commit();
        QString detail;
        // The new quote's number is read after the commit.
        if (!newId.isEmpty()) {
            const DataSet row = m_session.callForRows(quotes::quoteRowCall(newId));
            detail = numberText(row);
        }
        return Outcome::ok(ref, detail);
    }

    Outcome blockQuote()
    {
        const QString id = pickHot(
            m_quotes, QStringLiteral("idPreventivo"), [this](int r) { return quoteActive(r); });
        if (id.isEmpty())
            return Outcome::idle();
        const int row = rowOf(m_quotes, QStringLiteral("idPreventivo"), id);
        // Toggles the block flag as the list shows it: an unblocked quote is blocked, a blocked
        // one unblocked; a row not found in the list is blocked.
        const bool block = row < 0 || !quoteFlag(row, "flBloccato");
        return quoteCall(id, quotes::quoteBlockCall(id, block, m_session.operatorName()));
    }

    Outcome reviseQuote()
    {
        // Only blocked quotes are offered for revision.
        const QString id = pickHot(m_quotes, QStringLiteral("idPreventivo"), [this](int r) {
            return quoteFlag(r, "flBloccato");
        });
        if (id.isEmpty())
            return Outcome::idle();
        // The id of the revision is made here and handed to the server call.
        const QString newId = NewGuidText();
        return quoteCall(id, quotes::quoteRevisionCall(id, newId, m_session.operatorName()), newId);
    }

    Outcome cloneQuote()
    {
        // Any hot quote can be cloned, whatever its state.
        const QString id =
            pickHot(m_quotes, QStringLiteral("idPreventivo"), [](int) { return true; });
        if (id.isEmpty())
            return Outcome::idle();
        const QString newId = NewGuidText();
        return quoteCall(id, quotes::cloneQuoteCall(id, newId, m_session.operatorName()), newId);
    }

    Outcome quoteState()
    {
        const QString id = pickHot(m_quotes, QStringLiteral("idPreventivo"), [this](int r) {
            // Unblocked quotes only; active ones are cancelled and cancelled ones reactivated.
            return !quoteFlag(r, "flBloccato");
        });
        if (id.isEmpty())
            return Outcome::idle();
        const int row = rowOf(m_quotes, QStringLiteral("idPreventivo"), id);
        // A quote not found in the list is treated as active, so the call cancels it.
        const bool activate = row >= 0 && !quoteActive(row);
        return quoteCall(id, quotes::quoteStateCall(id, activate, m_session.operatorName()));
    }

    Outcome deleteQuote()
    {
        // Only quotes this workstation's operators made in this run: the rest of the
        // register stays for the others to work on.
        const QString id = pickHot(m_quotes, QStringLiteral("idPreventivo"), [this](int r) {
            // Unblocked, revision at most 1, and a description holding this workstation's tag.
            return !quoteFlag(r, "flBloccato") &&
                   m_quotes.value(r, QStringLiteral("nuRevisione")).toInt() <= 1 &&
                   m_quotes.value(r, QStringLiteral("txDescOggetto")).toString().contains(m_tag);
        });
        if (id.isEmpty())
            return Outcome::idle();
        // The list row is found before the delete, since its number is needed after the quote is
        // gone.
        const int row = rowOf(m_quotes, QStringLiteral("idPreventivo"), id);
        Outcome outcome =
            quoteCall(id, quotes::deleteQuoteCall(id, true, m_session.operatorName()));
        // The number comes from the list as last read, as the row itself no longer exists.
        if (outcome.kind == QLatin1String("ok") && row >= 0)
            outcome.detail =
                QStringLiteral("%1/%2/%3")
                    .arg(m_quotes.value(row, QStringLiteral("nuAnnoPreventivo")).toString(),
                         m_quotes.value(row, QStringLiteral("nuPreventivo")).toString(),
                         m_quotes.value(row, QStringLiteral("nuRevisione")).toString());
        return outcome;
    }

    static int rowOf(const DataSet &rows, const QString &field, const QString &value)
    {
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.value(r, field).toString() == value)
                return r;
        return -1;
    }

    // ---- Lines ------------------------------------------------------------------------

    Outcome addLine()
    {
        const QString quote = openQuote();
        // Idle until an open quote exists and price lists were read.
        if (quote.isEmpty() || m_priceLists.rowCount() == 0)
            return Outcome::idle();
        // Any active price list, chosen uniformly.
        const int r = int(m_random.bounded(m_priceLists.rowCount()));
        const QString product = m_priceLists.value(r, QStringLiteral("idProdotto")).toString();
        const QString list = m_priceLists.value(r, QStringLiteral("idProdListino")).toString();
        const QString line = NewGuidText();
        ScopedTransaction transaction(m_session);
        m_session.call(quotes::addProductCall(
            quote, line, product, list, 1 + m_random.bounded(3), false, m_session.operatorName()));
        const QString ref = QStringLiteral("Preventivo_Dettaglio=") + line;
        beforeCommit(ref);
        transaction.commit();
        // The detail is the quote that received the line.
        return Outcome::ok(ref, quote);
    }

    Outcome priceLine()
    {
        const QString quote = openQuote();
        if (quote.isEmpty())
            return Outcome::idle();
        // The lines are read fresh from the database, not from the cached lists.
        const DataSet lines = m_session.callForRows(quoteLinesCall(quote));
        if (lines.rowCount() == 0)
            return Outcome::idle();
        const int l = int(m_random.bounded(lines.rowCount()));
        TQVTDettPrev line;
        line.sIdPreventivoDet = lines.value(l, QStringLiteral("idPreventivoDet")).toString();
        line.sIdProdotto = lines.value(l, QStringLiteral("idProdotto")).toString();
        DataSet lists = m_session.callForRows(productPriceListsCall(line.sIdProdotto));
        QList<int> active;
        // Only active price lists of the line's product are candidates.
        for (int r = 0; r < lists.rowCount(); ++r)
            if (lists.value(r, QStringLiteral("dtCanc")).isNull())
                active << r;
        if (active.isEmpty())
            return Outcome::idle();
        const int r = active.at(int(m_random.bounded(int(active.size()))));
        line.sIdProdListino = lists.value(r, QStringLiteral("idProdListino")).toString();
        // Code and description are filled only when the product has more than one price list.
        if (lists.rowCount() > 1) {
            line.sCodListino = lists.value(r, QStringLiteral("txCodListino")).toString();
            line.sDescListino = lists.value(r, QStringLiteral("txDescListino")).toString();
        }
        line.rListino = lists.value(r, QStringLiteral("vlListino")).toDouble();
        line.rMaxPercSconto = lists.value(r, QStringLiteral("nuMaxPercSconto")).toDouble();
        line.rMaxSconto = lists.value(r, QStringLiteral("vlMaxSconto")).toDouble();
        DiscountLimits limits;
        // A null maximum leaves that limit unset, so only columns with a value constrain the
        // discount.
        if (!lists.value(r, QStringLiteral("nuMaxPercSconto")).isNull())
            limits.maxPercent = line.rMaxPercSconto;
        if (!lists.value(r, QStringLiteral("vlMaxSconto")).isNull())
            limits.maxValue = line.rMaxSconto;
        // A discount the list allows, as the price page grants it.
        double percent = m_random.bounded(limits.maxPercent.value_or(10.0) + 0.001);
        // The percent is drawn from 0 up to the maximum plus 0.001, or up to 10 with no maximum; a
        // value above maxValue is cut to it, so a computed 20 against a cap of 15 on a list price
        // of 200 gives 185.00.
        double value = DiscountValueFromPercent(line.rListino, percent);
        if (limits.maxValue && value > *limits.maxValue)
            value = *limits.maxValue;
        // Rounded to 2 decimals, the precision the price is stored with.
        double amount = RoundDecimals(2, line.rListino - value);
        // A non-empty refusal text means the limits reject this price, and the line falls back to
        // the full list price.
        if (!DiscountRefusal(limits,
                             line.rListino,
                             amount,
                             DiscountValue(line.rListino, amount),
                             DiscountPercent(line.rListino, DiscountValue(line.rListino, amount)))
                 .isEmpty())
            amount = line.rListino;
        line.rImporto = amount;
        think();
        // The price page's own write: the row and the server's follow-up in one transaction.
        PriceWriteStage stage = PriceWriteStage::Post;
        // The stage pointer is passed along to WriteQuoteLinePrice; no pause happens here since
        // beforeCommit is not called.
        WriteQuoteLinePrice(m_session, line, true, &stage);
        // The detail is the amount with two decimals followed by the quote id.
        return Outcome::ok(QStringLiteral("Preventivo_Dettaglio=") + line.sIdPreventivoDet,
                           QString::number(amount, 'f', 2) + u' ' + quote);
    }
};

} // namespace

// Parses and checks the command line, reads the password, verifies the logon on one session, then
// hands that session to a Workstation for the timed run.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Una postazione di lavoro simulata."));
    parser.addHelpOption();
    // Defaults: the main database, 30 seconds, seed 1, 20 ms thinking and 5 hot rows.
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("File di impostazioni della macchina."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption dbOption(QStringLiteral("db"),
                                      QStringLiteral("Nome del database."),
                                      QStringLiteral("NOME"),
                                      MainDatabaseName);
    const QCommandLineOption operatorOption(
        QStringLiteral("operator"), QStringLiteral("Operatore."), QStringLiteral("NOME"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Durata."),
                                           QStringLiteral("N"),
                                           QStringLiteral("30"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seme."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("File dei risultati."), QStringLiteral("FILE"));
    const QCommandLineOption thinkOption(
        QStringLiteral("think-ms"),
        QStringLiteral("Attesa massima tra lettura e salvataggio."),
        QStringLiteral("N"),
        QStringLiteral("20"));
    const QCommandLineOption hotOption(QStringLiteral("hot"),
                                       QStringLiteral("Righe contese per elenco."),
                                       QStringLiteral("N"),
                                       QStringLiteral("5"));
    const QCommandLineOption opsOption(
        QStringLiteral("ops"), QStringLiteral("Solo queste operazioni."), QStringLiteral("LISTA"));
    parser.addOptions({settingsOption,
                       dbOption,
                       operatorOption,
                       secondsOption,
                       seedOption,
                       outOption,
                       thinkOption,
                       hotOption,
                       opsOption});
    parser.process(app);

    auto usage = [](const QString &text) {
        std::fprintf(stderr, "Errore: %s\n", qPrintable(text));
        return int(ExitSetup);
    };
    // Settings, operator and output file have no default and must be given.
    if (!parser.isSet(settingsOption) || !parser.isSet(operatorOption) || !parser.isSet(outOption))
        return usage(QStringLiteral("servono --settings, --operator e --out."));
    QString error;
    const QString settingsFile = cli::checkedSettingsFile(parser.value(settingsOption), &error);
    // An empty result means the check failed and error holds the reason.
    if (settingsFile.isEmpty())
        return usage(error);
    const QString database = cli::checkedDatabaseName(parser.value(dbOption), &error);
    if (database.isEmpty())
        return usage(error);
    bool okSeconds = false, okSeed = false, okThink = false, okHot = false;
    const int seconds = parser.value(secondsOption).toInt(&okSeconds);
    const quint32 seed = parser.value(seedOption).toUInt(&okSeed);
    const int thinkMs = parser.value(thinkOption).toInt(&okThink);
    const int hot = parser.value(hotOption).toInt(&okHot);
    // Seconds and thinking time may be 0, but hot needs at least one row.
    if (!okSeconds || seconds < 0 || !okSeed || !okThink || thinkMs < 0 || !okHot || hot < 1)
        return usage(
            QStringLiteral("--seconds, --seed, --think-ms e --hot vogliono numeri validi."));

    QFile out(parser.value(outOption));
    // Opened for appending, so earlier records in the file are kept.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return usage(
            QStringLiteral("impossibile scrivere %1: %2").arg(out.fileName(), out.errorString()));

    const bool trace = qEnvironmentVariableIsSet("QV_WORKSTATION_LOG");
    auto stamp = [trace](const char *what) {
        // Milliseconds modulo 100000, a short timestamp that wraps every 100 seconds.
        if (trace)
            std::fprintf(stderr, "%lld %s\n", QDateTime::currentMSecsSinceEpoch() % 100000, what);
    };
    stamp("start");
    QTextStream in(stdin);
    // Only the first line of the standard input is read.
    const QString password = in.readLine();

    // Registered before the session is configured and used.
    server::registerProcedures();
    Session session(QStringLiteral("DBCONMain"));
    try {
        session.configure(cli::connectionFor(settingsFile, database));
        session.open();
        stamp("open");
        const server::LogonResult logon =
            server::checkOperator(session, parser.value(operatorOption).toUpper(), password);
        if (logon.outcome != server::LogonOutcome::Ok)
            return usage(QStringLiteral("accesso rifiutato per l'operatore %1.")
                             .arg(parser.value(operatorOption)));
        // The session keeps the name from the logon result, which every later call passes as the
        // operator.
        session.setOperatorName(logon.op.name);
        // The connection opened for the logon is closed again before the run.
        session.close();
        stamp("logged on");
    } catch (const DbError &e) {
        // Any database error during setup exits with ExitSetup and its message.
        return usage(e.message());
    }

    if (qEnvironmentVariableIsSet("QV_WORKSTATION_LOG"))
        session.setStatementLogger([](const QString &text) {
            std::fprintf(stderr,
                         "%lld %s\n",
                         QDateTime::currentMSecsSinceEpoch() % 100000,
                         qPrintable(text));
        });
    Workstation workstation(session, out, seed, thinkMs, hot);
    // Empty items are dropped, so "--ops a,,b" names a and b.
    const QStringList only = parser.value(opsOption).split(u',', Qt::SkipEmptyParts);
    return workstation.run(seconds, only);
}
