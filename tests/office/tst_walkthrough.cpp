// A newcomer's first day, through the windows alone and on both engines: logging on, the
// company record, a customer, a pump with its cover, description and price list, an
// accessory linked to it, a quote priced within the limits with one description text hidden
// in the line, the full layout exported into the quote's folder (which locks the quote), a
// revision exported beside it, and the two PDFs read back.
//
// Controls are found by their names and the program's messages are answered by the
// recorder; only the preparation of an empty database (schema, the operator, one supplier
// and the shipped layouts, none of which has a window) and the final checks touch the
// database directly.

#include "UiFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <CompanyWindow.h>
#include <CustomerFilterPanel.h>
#include <CustomerInputPage.h>
#include <CustomerSearchWindow.h>
#include <CustomersWindow.h>
#include <DescriptionWindow.h>
#include <DesktopServices.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <LinkedProductsWindow.h>
#include <LogonWindow.h>
#include <LookupCombo.h>
#include <MainWindow.h>
#include <ModalDialog.h>
#include <NodeEditPanel.h>
#include <PickerFilterPanel.h>
#include <PictureView.h>
#include <PriceListInputPanel.h>
#include <PriceListWindow.h>
#include <ProductFilterPanel.h>
#include <ProductInputPage.h>
#include <ProductsWindow.h>
#include <QuoteFilterPanel.h>
#include <QuoteFolderDialog.h>
#include <QuoteInputPage.h>
#include <QuoteLayoutWindow.h>
#include <QuoteLineDetailWindow.h>
#include <QuoteLinePricePage.h>
#include <QuoteLinesGrid.h>
#include <QuoteLinesWindow.h>
#include <QuoteProductPicker.h>
#include <QuotesWindow.h>
#include <RegisterWindows.h>
#include <RichTextEditor.h>
#include <SettingsKeys.h>
#include <SplashWindow.h>
#include <Style.h>
#include <TestDb.h>
#include <VEKViewReport.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

namespace {

// logOn types this name in lower case and then compares Shell().operatorName with it exactly as
// written here, so the walk expects the logon to accept the name in any case and to report it in
// this upper-case form.
const QString operatorName = QStringLiteral("GIULIA");
const QString operatorPassword = QStringLiteral("primo-giorno");
// The id of the only supplier. prepareDatabase inserts it directly as active and default, because
// no window creates suppliers.
const QString supplierId = QStringLiteral("{F0000000-0000-0000-0000-0000000000A1}");

// The customer's name is typed into the customer record and looked up by txDenominazione in the
// search window. It is expected upper-cased after the code prefix on the quote page, and it is
// part of the folder and PDF names that checkResults builds.
const QString customerName = QStringLiteral("Officine Brambilla S.r.l.");
// Typed as the quote's object. It is the second bracketed part of the folder name, as in
// "0001_<year> (<customer>) (<object>)".
const QString quoteObject = QStringLiteral("Fornitura elettropompa");
// visibleText and hiddenText are both added as texts of the same part of the pump. Only hiddenText
// is disabled, and only in the quote line's copy, so each PDF must contain the first and must not
// contain the second.
const QString visibleText = QStringLiteral("Girante in acciaio inox AISI 316");
const QString hiddenText = QStringLiteral("Nota interna di officina");

// The main database the logon opens on the test server, made empty for the walk and dropped
// after it. Its name is the program's own, so one walk at a time uses a server.
class PgMainDatabase
{
public:
    // The && chain stops at the first failing statement, and error then holds that statement's
    // text. The last operand assigns and always yields true, so m_created becomes true only when
    // both the drop and the create succeeded.
    bool create(QString *error)
    {
        // The leftover database of an earlier, interrupted walk is dropped first, with FORCE, so
        // that CREATE always starts from an empty database.
        return run(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"), error) &&
               run(QStringLiteral("CREATE DATABASE \"%1\""), error) && (m_created = true);
    }
    // The destructor drops the database only when create() made it, so a failed setup never drops
    // anything. A failure here can only be logged, because a destructor cannot fail the test.
    ~PgMainDatabase()
    {
        QString error;
        if (m_created &&
            !run(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"), &error))
            qWarning("Cannot drop the walkthrough database: %s", qPrintable(error));
    }

private:
    // The name is a constant of the program, never input: it can stand in the statement,
    // where a database name cannot be bound.
    static bool run(const QString &statement, QString *error)
    {
        // The connection is added and removed inside each call, so the drop in the destructor
        // never collides with the connection left by create().
        const QString connection = QStringLiteral("walkthrough_admin");
        bool ok = false;
        {
            // Connects to the database named in the server settings rather than to
            // MainDatabaseName, because that is the database being dropped and created.
            const ConnectionSettings s = TestDb::pgServerSettings();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            QString host = s.serverName;
            // ServerName may carry a port after the last colon. For example, "dbhost:5433" gives
            // host "dbhost" and port 5433. With no colon, the driver's default port is kept. A
            // colon in first position is not taken as a port separator.
            const int colon = host.lastIndexOf(u':');
            if (colon > 0) {
                db.setPort(host.mid(colon + 1).toInt());
                host.truncate(colon);
            }
            db.setHostName(host);
            db.setDatabaseName(s.databaseName);
            db.setUserName(s.user);
            db.setPassword(s.password);
            // If open fails, ok stays false and error receives the driver's text, so create()
            // stops at this statement.
            if (!db.open()) {
                *error = db.lastError().text();
            } else {
                QSqlQuery q(db);
                // The program's database name replaces %1 inside the statement's own double
                // quotes, so it is used as a quoted identifier.
                ok = q.exec(statement.arg(MainDatabaseName));
                if (!ok)
                    *error = q.lastError().text();
            }
            // The connection is closed and db leaves the inner block before removeDatabase.
            // Removing a connection while a QSqlDatabase still refers to it makes Qt warn that the
            // connection is still in use.
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return ok;
    }
    // Set only by create(). The destructor reads it to decide whether there is anything to drop.
    bool m_created = false;
};

// Produces PNG bytes of the given size: a diagonal gradient from `from` to `to` with a white
// ellipse inset by a quarter of each side. For 800x600, the ellipse fills the box that starts at
// (200,150) and spans about 400x300. The walk checks only the decoded size.
QByteArray picturePng(const QSize &size, const QColor &from, const QColor &to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setBrush(Qt::white);
    p.drawEllipse(image.rect().adjusted(
        size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4));
    // The painter is ended before saving, so all of the drawing is in the image that gets encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the path only when every byte was written, and an empty string otherwise. Callers test
// isEmpty() instead of a flag.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Runs pdftotext with -layout, sends the text to standard output ("-") and waits up to 60 seconds.
// If the tool does not start or does not finish in time, the result is whatever was read, possibly
// empty, and checkResults fails an empty result.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Answers the logon window once it shows, from inside its own event loop.
void answerNextLogon(const QString &user, const QString &password)
{
    // FormCreate runs the logon window's own loop and does not return until it is answered. This
    // parentless timer therefore polls the top-level widgets every 20 ms, from inside that loop.
    // If no logon window ever shows, it keeps polling.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *logon = qobject_cast<TDO_LOGON *>(w);
            if (!logon || !logon->isVisible())
                continue;
            // Stopped and scheduled for deletion before any typing, so the logon is answered once
            // and the timer does not outlive the answer.
            poll->stop();
            poll->deleteLater();
            QTest::keyClicks(logon->findChild<QLineEdit *>(QStringLiteral("EF_UserId")), user);
            QTest::keyClicks(logon->findChild<QLineEdit *>(QStringLiteral("EF_Password")),
                             password);
            // Nothing here checks whether the logon succeeded. logOn verifies it afterwards
            // through the messages and Shell().operatorName.
            logon->findChild<QPushButton *>(QStringLiteral("PB_Ok"))->click();
            return;
        }
    });
    poll->start(20);
}

// The entry of the grid's own menu on its current row, as a right click there chooses it.
bool chooseInGrid(TVEKGrid *grid, const QString &caption)
{
    // Uses the point of the grid's current row, so the menu entry applies to that row. Callers
    // move the cursor with gotoRow first whenever the row matters.
    return ChooseInGridMenu(grid, caption, CurrentRowPoint(grid));
}

// Moves the grid's cursor to the row of its data set whose field holds value.
bool gotoRow(TVEKGrid *grid, DataSet &rows, const char *field, const QVariant &value)
{
    // locate moves the data set's current row, and GotoRow then moves the grid to that row number,
    // so the two agree. If no row holds the value, the function returns false and the grid's
    // cursor is left where it was.
    if (!rows.locate(QString::fromLatin1(field), value))
        return false;
    grid->GotoRow(rows.currentRow());
    return true;
}

// The entry of a description tree's menu on a node, as a right click there chooses it.
template<typename Window> bool chooseOnNode(Window &w, const QString &id, const QString &caption)
{
    // Works for any window that has ItemOf, TV_Dettagli and TV_DettagliContextPopup. It returns
    // false when the node is missing or when no menu entry has the caption. If two entries share a
    // caption, the last one wins.
    QTreeWidgetItem *item = w.ItemOf(id);
    if (!item)
        return false;
    // Scrolled into view so that visualItemRect gives a real position inside the viewport for the
    // menu request.
    w.TV_Dettagli->scrollToItem(item);
    // The popup is cleared and the context-menu signal emitted at the node's centre, so the window
    // rebuilds its entries for this node, as a right click does. Without the clear, entries from
    // an earlier node could remain.
    w.TV_DettagliContextPopup->clear();
    emit w.TV_Dettagli->customContextMenuRequested(w.TV_Dettagli->visualItemRect(item).center());
    QAction *found = nullptr;
    for (QAction *a : w.TV_DettagliContextPopup->actions())
        if (a->text() == caption)
            found = a;
    // The popup closes before the action is triggered, so the command runs, and may open its
    // panel, with no menu open.
    w.TV_DettagliContextPopup->close();
    if (found)
        found->trigger();
    return found != nullptr;
}

// Clears whatever the field holds and then sends real keystrokes, so the edit's own input handling
// applies as it does for the operator. The code typed as "pv-200" is read back later as "PV-200".
// An empty text only clears the field, which is how priceProduct leaves a limit blank.
void type(TVEKLabelEdit *field, const QString &text)
{
    TVEKEdit *edit = field->Edit();
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // The persistent editor is closed first, so the text set on the item is not replaced by an
    // editor that is still open. The item must already exist: new rows come only from the Aggiungi
    // buttons.
    grid->closePersistentEditor(grid->item(row, column));
    grid->setCurrentCell(row, column);
    grid->item(row, column)->setText(text);
}

void click(QAbstractButton *button)
{
    // A real mouse press and release at the button's centre, unlike QAbstractButton::click(). A
    // disabled button therefore does not react, just as it would not for the operator.
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// firstDay runs once per engine row. cleanup destroys the frame, resets the handlers and
// unregisters the factories between rows, so the second engine starts with nothing left over from
// the first.
class TestWalkthrough : public QObject
{
    Q_OBJECT

private:
    // What one walk makes and later steps use.
    struct Walk
    {
        // Members are destroyed in reverse order: the frame before the session, the session before
        // pg drops its database, and the program folder last. folder holds the machine settings
        // and the copied reports, and pg exists only on PostgreSQL.
        std::unique_ptr<TempProgramFolder> folder;
        std::unique_ptr<PgMainDatabase> pg;
        std::unique_ptr<Session> session;
        std::unique_ptr<TMAINFORM> frame;
        std::unique_ptr<MessageRecorder> messages;
        QTemporaryDir files;
        // Created empty by prepareDatabase. The replaced folder dialog returns it whenever
        // exportQuote asks for the root.
        QString root; // the quotes' root folder the operator chooses
        // Ids read back from the current rows after each save. Later steps select rows and check
        // database rows by them.
        QString pumpId, jointId, pumpListId, jointListId;
        QString visibleTextId, hiddenTextId;
        QString quoteId, revisionId;
        // Filled by the showFileInFolder handler. It holds one path after the first export and two
        // after the revision's.
        QStringList shownFiles;
    };
    // Made at the start of firstDay and reset in cleanup. The three accessors dereference it, so
    // they are valid only while a walk is running.
    std::unique_ptr<Walk> m_walk;

    Walk &walk() { return *m_walk; }
    MessageRecorder &messages() { return *m_walk->messages; }
    TMAINFORM &frame() { return *m_walk->frame; }

    // The program's messages so far must be these; the record starts again.
    void expectMessages(const QStringList &expected,
                        std::source_location where = std::source_location::current())
    {
        // The record is cleared before comparing, so a mismatch does not carry these messages into
        // the next check. The whole list must match in order, and the failure is reported at the
        // caller's line.
        const QStringList texts = messages().texts();
        messages().clear();
        if (texts != expected)
            QTest::qFail(qPrintable(QStringLiteral("messages shown: [%1], expected: [%2]")
                                        .arg(texts.join(u'|'), expected.join(u'|'))),
                         where.file_name(),
                         int(where.line()));
    }

    // The open window of that type in the frame's document area.
    template<typename T> T *openWindow(std::source_location where = std::source_location::current())
    {
        // Returns only a visible window. qFail records the failure at the caller's line but cannot
        // return from the caller, so every caller checks the pointer with QVERIFY.
        for (QWidget *w : frame().openChildWindows())
            if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
                return found;
        QTest::qFail(qPrintable(QStringLiteral("no open %1 in the frame")
                                    .arg(QString::fromLatin1(T::staticMetaObject.className()))),
                     where.file_name(),
                     int(where.line()));
        return nullptr;
    }
    // Opens a function of the side panel as the operator does.
    template<typename T> T *openFunction(const char *button)
    {
        click(FindChild<QToolButton>(&frame(), button));
        return openWindow<T>();
    }
    void closeWindow(QWidget *w)
    {
        // close() must be accepted, and the window must then actually be deleted: QTRY_VERIFY
        // waits, up to its default timeout, until the QPointer turns null.
        QPointer<QWidget> guard(w);
        QVERIFY(w->close());
        QTRY_VERIFY(guard.isNull());
    }

    // The frame (or a dialog over it) as a gallery picture, when one is asked for.
    void snapshot(const QString &name, QWidget *what = nullptr)
    {
        // Pictures are taken only when QV_GALLERY_DIR is set. The folder is created if missing,
        // the files are named walkthrough_<name>.png, and a failed save is ignored.
        const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        (what ? what : &frame())
            ->grab()
            .save(QDir(folder).filePath(QStringLiteral("walkthrough_%1.png").arg(name)));
    }

    void prepareDatabase(Engine engine);
    void logOn();
    void createCompany();
    void createCustomer();
    void createPump();
    void describePump(TGESTIONE_PRODOTTI &list);
    void priceProduct(TGESTIONE_PRODOTTI &list,
                      const QString &productId,
                      const QString &code,
                      const QString &description,
                      const QString &amount,
                      const QString &maxValue,
                      const QString &maxPercent,
                      QString *listId);
    void createAccessoryAndLink();
    void createQuote();
    void addAndPriceLines();
    void hideTextInLine();
    void exportQuote(const QString &quoteId, bool firstExport);
    void createRevision();
    void checkResults();

private slots:
    void initTestCase()
    {
        // The splash closes at once, and the frame's end-of-application handler does nothing, so
        // closing the frame cannot end the test process.
        ApplyApplicationStyle(*qApp);
        TPGM_SPLASH::setCloseDelayMs(0);
        TMAINFORM::setEndApplicationHandler([](int) {});
    }
    void cleanup()
    {
        // The frame and the recorder go first, while the handlers and factories they may use are
        // still in place. The session, the database and the folders go with m_walk at the end.
        if (m_walk) {
            m_walk->frame.reset();
            m_walk->messages.reset();
        }
        // Reset so that no later row calls lambdas that captured this walk's state.
        SetDesktopHandlers({});
        SetFolderDialog(nullptr);
        // Unregistered so that the next row's RegisterWindows and frame start without factories
        // left over from this walk.
        for (const QString &form : {TMAINFORM::FormSocieta,
                                    TMAINFORM::FormClienti,
                                    TMAINFORM::FormProdotti,
                                    TMAINFORM::FormPreventivi})
            TMAINFORM::unregisterChildFactory(form);
        for (ProductChild kind : {ProductChild::Dettagli,
                                  ProductChild::Collegati,
                                  ProductChild::Listini,
                                  ProductChild::Anteprima})
            TGESTIONE_PRODOTTI::unregisterChildFactory(kind);
        for (QuoteChild kind : {QuoteChild::Dettagli, QuoteChild::Layout, QuoteChild::Folder})
            TGESTIONE_PREVENTIVI::unregisterChildFactory(kind);
        // Reset to null, like the other hooks, so no handler outlives the walk.
        TVEKGrid::PrintHandler() = nullptr;
        m_walk.reset();
    }

    // One row per engine, from the column that TestDb adds.
    void firstDay_data() { TestDb::addEngineColumn(); }
    void firstDay();
};

// Runs one step; a failure (or a database error thrown by a direct check) names the step
// and ends the walk there.
#define WALK_STEP(name, call)                                                                      \
    do {                                                                                           \
        try {                                                                                      \
            call;                                                                                  \
        } catch (const std::exception &e) {                                                        \
            QTest::qFail(e.what(), __FILE__, __LINE__);                                            \
        }                                                                                          \
        if (QTest::currentTestFailed()) {                                                          \
            qWarning("The walk stopped at the step \"%s\".", name);                                \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// Each step uses ids stored in Walk by the steps before it. WALK_STEP ends the walk at the first
// failure or exception, so no step runs with empty ids.
void TestWalkthrough::firstDay()
{
    QFETCH(Engine, engine);
    // Without a configured server, the PostgreSQL row is skipped. It fails instead when the
    // environment says the server is required.
    if (engine == Engine::PostgreSQL && !TestDb::pgConfigured()) {
        if (TestDb::pgRequired())
            QFAIL("QV_REQUIRE_PG=1 but QV_TEST_PG is not set: the PostgreSQL test server was not "
                  "started");
        QSKIP("QV_TEST_PG is not set: PostgreSQL case skipped");
    }
    QElapsedTimer timer;
    timer.start();
    m_walk = std::make_unique<Walk>();

    // The direct database queries throw std::exception on error. WALK_STEP turns that into a
    // failure that names the step.
    WALK_STEP("prepare an empty database", prepareDatabase(engine));
    WALK_STEP("1 log on", logOn());
    WALK_STEP("2 company record", createCompany());
    WALK_STEP("3 customer", createCustomer());
    WALK_STEP("4 pump with cover, description and price list", createPump());
    WALK_STEP("5 accessory linked to the pump", createAccessoryAndLink());
    WALK_STEP("6a quote for the customer", createQuote());
    WALK_STEP("6b lines added and priced", addAndPriceLines());
    WALK_STEP("7 text hidden in the line", hideTextInLine());
    // The same export runs twice. The first run chooses the root and names the folder; the run at
    // step 9b puts the revision into that same folder.
    WALK_STEP("8 full layout exported into the quote's folder", exportQuote(walk().quoteId, true));
    WALK_STEP("9a revision", createRevision());
    WALK_STEP("9b revision exported", exportQuote(walk().revisionId, false));
    WALK_STEP("10 the PDFs and the locked quotes", checkResults());
    qInfo(
        "Walk on %s: %lld ms", engine == Engine::SQLite ? "SQLite" : "PostgreSQL", timer.elapsed());
}

// An empty database as the office gets it: the schema, the newcomer's account, the supplier
// the catalogue is bought from and the shipped layouts. The program folder holds the shipped
// reports.
void TestWalkthrough::prepareDatabase(Engine engine)
{
    // The shipped .qvr reports are copied into the temporary program folder's Reports, and the
    // quotes' root "Preventivi" is made under the walk's temporary files.
    Walk &w = walk();
    w.folder = std::make_unique<TempProgramFolder>();
    const QDir program(w.folder->path());
    QVERIFY(program.mkpath(QStringLiteral("Reports")));
    for (const QFileInfo &report : QDir(QStringLiteral(QV_SOURCE_DIR "/Reports"))
                                       .entryInfoList({QStringLiteral("*.qvr")}, QDir::Files))
        QVERIFY(QFile::copy(report.filePath(),
                            program.filePath(QStringLiteral("Reports/") + report.fileName())));
    w.root = QDir(w.files.path()).filePath(QStringLiteral("Preventivi"));
    QVERIFY(QDir().mkpath(w.root));

    // On PostgreSQL, the main database is made empty first and the machine settings are pointed at
    // the test server. On SQLite, the folder's settings are left as they are.
    if (engine == Engine::PostgreSQL) {
        w.pg = std::make_unique<PgMainDatabase>();
        QString error;
        QVERIFY2(w.pg->create(&error), qPrintable(error));
        const ConnectionSettings server = TestDb::pgServerSettings();
        w.folder->setMachine(QStringLiteral("DBEngine"), QStringLiteral("POSTGRESQL"));
        w.folder->setMachine(QStringLiteral("ServerName"), server.serverName);
        w.folder->setMachine(QStringLiteral("DBUser"), server.user);
        w.folder->setMachine(QStringLiteral("DBPassword"), server.password);
    }
    // A separate session with its own connection name, configured from the machine file written
    // just above, so it reaches the database that the logon opens later.
    Session prep(QStringLiteral("walkthrough_prepare"));
    prep.configure(ConnectionSettings::fromSettings(w.folder->machineFile(), MainDatabaseName));
    prep.setOperatorName(QStringLiteral("SISTEMA"));
    // Registering procedures, migrating, creating the operator, inserting the supplier and loading
    // the layouts all throw on error. The catch turns that into a failure of this step.
    try {
        server::registerProcedures();
        Session::Use use(prep);
        server::migrate(prep);
        // The operator whose name and password answerNextLogon types. The flags and the list of
        // numbers are passed as they stand.
        server::upsertOperator(
            prep, operatorName, operatorPassword, false, true, {501, 502, 901, 902});
        // The supplier is stored with flAttivo and flDefault both 1.
        prep.execute(QStringLiteral("INSERT INTO Fornitori (idFornitore, txDescFornitore, "
                                    "flAttivo, flDefault) VALUES (?, ?, 1, 1)"),
                     {supplierId, QStringLiteral("IDROMECCANICA LOMBARDA")});
        server::loadDemoLayouts(prep);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    // The exported file is shown in its folder, never opened in a viewer.
    DesktopHandlers desktop;
    // Records each exported path instead of opening a file manager. exportQuote counts these
    // paths.
    desktop.showFileInFolder = [this](const QString &path) {
        walk().shownFiles << path;
    };
    // Does nothing, so no viewer is started during the walk.
    desktop.openDocument = [](const QString &) {
    };
    SetDesktopHandlers(desktop);
}

// The program starts as main() starts it and the newcomer logs on in the logon window.
void TestWalkthrough::logOn()
{
    Walk &w = walk();
    // The main session. The windows are registered on it before the frame that uses them is built.
    w.session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
    w.messages = std::make_unique<MessageRecorder>();
    RegisterWindows(*w.session);
    w.frame = std::make_unique<TMAINFORM>(*w.session);
    // Must be armed before FormCreate, which shows the logon and returns only after it has been
    // answered.
    answerNextLogon(operatorName.toLower(), operatorPassword);
    // The list passed to FormCreate stands for the program's arguments, as main() passes them.
    QVERIFY(frame().FormCreate({QStringLiteral("quovanta")}));
    expectMessages({});
    QCOMPARE(Shell().operatorName, operatorName);
    QVERIFY(frame().isEnabled());
    // Each of these side-panel buttons must be shown for this operator. A failure names the
    // missing button.
    for (const char *button :
         {"PB_GestioneClienti", "PB_GestioneProdotti", "PB_GestionePreventivi", "PB_ManSocieta"})
        QVERIFY2(!FindChild<QToolButton>(&frame(), button)->isHidden(), button);
    // A fixed size, so grid geometry and the snapshots are the same on every run.
    frame().resize(1400, 900);
}

void TestWalkthrough::createCompany()
{
    // On the empty database, PB_ModifySocieta starts an insert, as the check of coGENInsert
    // confirms.
    auto *company = openFunction<TMAN_SOCIETA>("PB_ManSocieta");
    QVERIFY(company);
    click(FindChild<QPushButton>(company, "PB_ModifySocieta"));
    QCOMPARE(company->currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENInsert);
    type(FindChild<TVEKLabelEdit>(company, "EF_RagSoc"), QStringLiteral("Pompe Lariane S.p.A."));
    type(FindChild<TVEKLabelEdit>(company, "EF_Indirizzo"), QStringLiteral("Via dei Mulini 12"));
    type(FindChild<TVEKLabelEdit>(company, "EF_Cap"), QStringLiteral("23900"));
    type(FindChild<TVEKLabelEdit>(company, "EF_PartitaIVA"), QStringLiteral("06363391001"));
    // The province is set through the combo's SetText rather than typed.
    FindChild<TKSBComboBox>(company, "SCB_CodProvincia")->SetText(QStringLiteral("LC"));
    click(FindChild<QPushButton>(company, "PB_Ok"));
    expectMessages({});
    // After OK with no message, the operation is back to none, which shows the record was saved.
    QCOMPARE(company->currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENNone);
    snapshot(QStringLiteral("1_company"));
    closeWindow(company);
}

void TestWalkthrough::createCustomer()
{
    auto *customers = openFunction<TGESTIONE_CLIENTI>("PB_GestioneClienti");
    QVERIFY(customers);
    // The list is extracted first and must be empty on the new database, so the one row seen after
    // saving is the new customer.
    click(FindChild<QPushButton>(customers, "PB_EstraiElenco"));
    QCOMPARE(customers->ListRows().rowCount(), 0);
    QVERIFY(chooseInGrid(customers->DG_Clienti, QStringLiteral("Nuovo cliente")));
    QCOMPARE(customers->CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENInsert);
    type(FindChild<TVEKLabelEdit>(customers, "EF_Denominazione"), customerName);
    type(FindChild<TVEKLabelEdit>(customers, "EF_PartitaIVA"), QStringLiteral("09067901505"));
    customers->PAN_Input->SCB_Provincia->SetText(QStringLiteral("BG"));
    click(FindChild<QPushButton>(customers, "PB_Ok_Input"));
    expectMessages({});
    QCOMPARE(customers->CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENNone);
    QCOMPARE(customers->ListRows().rowCount(), 1);
    // After saving, the current row of the list is the new customer.
    QCOMPARE(customers->ListRows().fieldValue("txDenominazione").toString(), customerName);
    snapshot(QStringLiteral("2_customer"));
    closeWindow(customers);
}

// A new product through the list's record page, with its cover loaded from a file.
void TestWalkthrough::createPump()
{
    Walk &w = walk();
    auto *list = openFunction<TGESTIONE_PRODOTTI>("PB_GestioneProdotti");
    QVERIFY(list);
    click(FindChild<QPushButton>(list, "PB_EstraiElenco"));
    QVERIFY(chooseInGrid(list->DG_Prodotti, QStringLiteral("Nuovo prodotto")));
    ProductInputPage *page = list->PAN_Input;
    QVERIFY(page->isVisible());
    type(page->EF_CodProdotto, QStringLiteral("pv-200"));
    type(page->EF_DescProdotto, QStringLiteral("Elettropompa centrifuga PV 200"));
    // The cover is written into the walk's files folder. ChoosePictureFile is replaced so that the
    // load button takes this path instead of showing a file dialog.
    const QString cover =
        writeFile(w.files.filePath(QStringLiteral("copertina.png")),
                  picturePng({800, 600}, QColor(40, 90, 160), QColor(230, 200, 80)));
    QVERIFY(!cover.isEmpty());
    page->ChoosePictureFile = [cover](const QString &, const QString &) {
        return cover;
    };
    click(page->PB_CaricaImmagine);
    // The size 800x600 shows that the file was actually decoded into the picture, not only its
    // path stored.
    QCOMPARE(page->IMG_Copertina->Picture().size(), QSize(800, 600));
    click(page->PB_Ok_Input);
    expectMessages({});
    QVERIFY(!page->isVisible());
    QCOMPARE(list->ListRows().fieldValue("txCodProdotto").toString(), QStringLiteral("PV-200"));
    // Read from the current row after saving. Every later step uses it.
    w.pumpId = list->ListRows().fieldValue("idProdotto").toString();
    QVERIFY(!w.pumpId.isEmpty());

    // describePump's QVERIFY returns only from describePump, so its failure is checked here before
    // pricing starts.
    describePump(*list);
    if (QTest::currentTestFailed())
        return;
    // The pump's list is 1000, with no value limit and at most 10 %. In addAndPriceLines, 880 (12
    // % off) is refused and 950 (5 % off) is accepted.
    priceProduct(*list,
                 w.pumpId,
                 QStringLiteral("BASE"),
                 QStringLiteral("Listino base"),
                 QStringLiteral("1000"),
                 QString(),
                 QStringLiteral("10"),
                 &w.pumpListId);
}

// The description, built node by node from the tree's own menus.
void TestWalkthrough::describePump(TGESTIONE_PRODOTTI &list)
{
    Walk &walk = this->walk();
    QVERIFY(gotoRow(list.DG_Prodotti, list.ListRows(), "idProdotto", walk.pumpId));
    QVERIFY(chooseInGrid(list.DG_Prodotti, QStringLiteral("Dettagli del prodotto")));
    auto *w = openWindow<TDETTAGLI_PRODOTTO>();
    QVERIFY(w);
    NodeEditPanel *panel = w->PAN_Edit;
    // Every save confirms the panel and requires that no message was shown.
    auto save = [&] {
        click(panel->PB_Ok_Input);
        expectMessages({});
    };

    // A sheet with two items: saving it goes straight on to its items.
    QVERIFY(chooseOnNode(*w, walk.pumpId, QStringLiteral("Aggiungi una scheda")));
    type(panel->EF_DescSchedaNodo, QStringLiteral("Dati tecnici"));
    save();
    QCOMPARE(panel->PC_Nodo->currentWidget(), panel->TSH_SchedaVoci);
    setCell(panel->SG_Scheda, 0, 1, QStringLiteral("Portata"));
    click(panel->PB_Scheda_Aggiungi);
    setCell(panel->SG_Scheda, 1, 1, QStringLiteral("Prevalenza"));
    save();
    QVERIFY(!panel->IsOpen());

    // A paragraph with a sub-paragraph holding the parts.
    QVERIFY(chooseOnNode(*w, walk.pumpId, QStringLiteral("Aggiungi un paragrafo")));
    type(panel->EF_DescComponenteNodo, QStringLiteral("Costruzione"));
    save();
    // After a save, the selected node is the new one, which then becomes the parent of the next
    // addition.
    const QString paragraph = w->SelectedId();
    QVERIFY(chooseOnNode(*w, paragraph, QStringLiteral("Aggiungi un sottoparagrafo")));
    type(panel->EF_DescParteNodo, QStringLiteral("Corpo pompa"));
    save();
    const QString part = w->SelectedId();

    // Returns an empty id when the menu has no such entry. The QVERIFY after both calls catches
    // that.
    auto addText = [&](const QString &text) {
        if (!chooseOnNode(*w, part, QStringLiteral("Aggiungi un testo")))
            return QString();
        panel->RE_ParteTxt->setFocus();
        QTest::keyClicks(panel->RE_ParteTxt, text);
        save();
        return w->SelectedId();
    };
    walk.visibleTextId = addText(visibleText);
    // Both texts sit under the same part. Only this one is later disabled in the quote line.
    walk.hiddenTextId = addText(hiddenText);
    QVERIFY(!walk.visibleTextId.isEmpty() && !walk.hiddenTextId.isEmpty());

    // A picture from a file.
    const QString picture =
        writeFile(walk.files.filePath(QStringLiteral("sezione.png")),
                  picturePng({600, 400}, QColor(20, 120, 90), QColor(250, 250, 250)));
    // Replaced like the cover's chooser, so PB_CercaImmagine loads sezione.png without a dialog.
    panel->ChoosePictureFile = [picture](const QString &, const QString &) {
        return picture;
    };
    QVERIFY(chooseOnNode(*w, part, QStringLiteral("Aggiungi un'immagine")));
    click(panel->PB_CercaImmagine);
    QCOMPARE(panel->IMG_ImageNodo->Picture().size(), QSize(600, 400));
    type(panel->EF_DescImageNodo, QStringLiteral("Sezione della pompa"));
    save();

    // A table of two rows.
    QVERIFY(chooseOnNode(*w, part, QStringLiteral("Aggiungi una tabella")));
    type(panel->EF_DescTabellaNodo, QStringLiteral("Ingombri"));
    type(panel->EF_DescTitoloVoceNodo, QStringLiteral("Misura"));
    type(panel->EF_DescTitoloValoreNodo, QStringLiteral("Valore"));
    save();
    QCOMPARE(panel->PC_Nodo->currentWidget(), panel->TSH_Parte_TabVoci);
    setCell(panel->SG_Tabella, 0, 1, QStringLiteral("Altezza"));
    setCell(panel->SG_Tabella, 0, 2, QStringLiteral("420 mm"));
    click(panel->PB_Tabella_Aggiungi);
    setCell(panel->SG_Tabella, 1, 1, QStringLiteral("Larghezza"));
    setCell(panel->SG_Tabella, 1, 2, QStringLiteral("260 mm"));
    save();

    // A bulleted list: one text of three lines split into three bulleted texts.
    QVERIFY(chooseOnNode(*w, part, QStringLiteral("Aggiungi un testo")));
    // Set as plain text, so the three lines reach the split exactly as written.
    panel->RE_ParteTxt->setPlainText(
        QStringLiteral("Corpo in ghisa\nTenuta meccanica\nMotore IE3"));
    click(panel->PB_TrasformaElenco);
    // Read directly instead of with expectMessages, because only the start of the question is
    // fixed. The recorder answers it yes, and the panel then closes.
    const QStringList said = messages().texts();
    messages().clear();
    // One question, which explains the split, answered yes.
    QVERIFY2(said.size() == 1 && said.first().startsWith(QStringLiteral("Nota bene:")),
             qPrintable(said.join(u'|')));
    QVERIFY(!panel->IsOpen());

    // Exactly three texts are marked as list items, in order, with "Tenuta meccanica" in the
    // middle. The two texts added earlier must not carry the flag.
    const DataSet listed =
        walk.session->query(QStringLiteral("SELECT txDescTxtParte FROM Prod_Comp_Parte_Txt WHERE "
                                           "flTestoInElenco = 1 ORDER BY nuOrdineParte"));
    QCOMPARE(listed.rowCount(), 3);
    QCOMPARE(listed.value(1, 0).toString(), QStringLiteral("Tenuta meccanica"));
    snapshot(QStringLiteral("3_description"));
    closeWindow(w);
}

// A price list of the product through its price-list window.
void TestWalkthrough::priceProduct(TGESTIONE_PRODOTTI &list,
                                   const QString &productId,
                                   const QString &code,
                                   const QString &description,
                                   const QString &amount,
                                   const QString &maxValue,
                                   const QString &maxPercent,
                                   QString *listId)
{
    // Selects the product, opens its price-list window and adds one list. A blank limit only
    // clears its field. Each product gets exactly one list, hence the count of 1.
    QVERIFY(gotoRow(list.DG_Prodotti, list.ListRows(), "idProdotto", productId));
    QVERIFY(chooseInGrid(list.DG_Prodotti, QStringLiteral("Listini del prodotto")));
    auto *w = openWindow<TPRODOTTO_LISTINO>();
    QVERIFY(w);
    QVERIFY(chooseInGrid(w->DG_Listini, QStringLiteral("Nuovo listino")));
    type(w->PAN_Input->EF_CodListino, code);
    type(w->PAN_Input->EF_DescListino, description);
    type(w->PAN_Input->EF_Listino, amount);
    type(w->PAN_Input->EF_MaxScontoVal, maxValue);
    type(w->PAN_Input->EF_MaxScontoPerc, maxPercent);
    click(w->PAN_Input->PB_Ok_Input);
    expectMessages({});
    QCOMPARE(w->ListRows().rowCount(), 1);
    *listId = w->ListRows().fieldValue("idProdListino").toString();
    QVERIFY(!listId->isEmpty());
    closeWindow(w);
}

void TestWalkthrough::createAccessoryAndLink()
{
    Walk &walk = this->walk();
    // The product list opened by createPump is still open, so it is found with openWindow instead
    // of opened again.
    auto *list = openWindow<TGESTIONE_PRODOTTI>();
    QVERIFY(list);
    QVERIFY(chooseInGrid(list->DG_Prodotti, QStringLiteral("Nuovo prodotto")));
    ProductInputPage *page = list->PAN_Input;
    type(page->EF_CodProdotto, QStringLiteral("GE-40"));
    type(page->EF_DescProdotto, QStringLiteral("Giunto elastico GE 40"));
    page->CK_Accessorio->click(); // the box is wider than its caption: clicked as a key press does
    QVERIFY(page->CK_Accessorio->isChecked());
    click(page->PB_Ok_Input);
    expectMessages({});
    walk.jointId = list->ListRows().fieldValue("idProdotto").toString();
    // A different id shows that the list's current row moved to the new product after saving.
    QVERIFY(!walk.jointId.isEmpty() && walk.jointId != walk.pumpId);
    priceProduct(*list,
                 walk.jointId,
                 QStringLiteral("BASE"),
                 QStringLiteral("Listino accessori"),
                 QStringLiteral("120"),
                 QStringLiteral("20"),
                 QString(),
                 &walk.jointListId);
    // priceProduct's failures do not return from here, so they are checked before the link is
    // made.
    if (QTest::currentTestFailed())
        return;

    // Linked to the pump, as an accessory proposed with its list.
    QVERIFY(gotoRow(list->DG_Prodotti, list->ListRows(), "idProdotto", walk.pumpId));
    QVERIFY(chooseInGrid(list->DG_Prodotti, QStringLiteral("Prodotti collegati")));
    auto *w = openWindow<TPRODOTTI_LINKED>();
    QVERIFY(w);
    // Candidates must be extracted before the joint can be selected in the window's own grid.
    click(w->PB_EstraiElenco);
    DataSet *candidates = w->DG_Prodotti->dataSet();
    QVERIFY(candidates);
    QVERIFY(gotoRow(w->DG_Prodotti, *candidates, "idProdotto", walk.jointId));
    click(w->PB_Linked_Aggiungi);
    // Exactly one link after adding, with the accessory box checked.
    QCOMPARE(w->LinkedCount(), 1);
    QVERIFY(w->CK_Accessorio->isChecked());
    QComboBox *lists = w->CB_ListinoProposto;
    const int proposed = lists->findText(QStringLiteral("BASE - Listino accessori"));
    // The list must be found at an index above 0. On failure, the message shows the last entry the
    // combo offers.
    QVERIFY2(proposed > 0, qPrintable(lists->itemText(lists->count() - 1)));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as the operator's
    // choice would emit it.
    lists->setCurrentIndex(proposed);
    emit lists->activated(proposed);
    expectMessages({});
    snapshot(QStringLiteral("4_linked"));
    closeWindow(w);
    closeWindow(list);

    // A direct check of the stored link: one row, pointing at the joint and at the joint's own
    // list.
    const DataSet link =
        walk.session->query(QStringLiteral("SELECT idProdCollegato, flAccessorio, idProdListino "
                                           "FROM Prod_Collegati WHERE idProdotto = ?"),
                            {walk.pumpId});
    QCOMPARE(link.rowCount(), 1);
    QCOMPARE(link.value(0, 0).toString(), walk.jointId);
    QCOMPARE(link.value(0, 2).toString(), walk.jointListId);
}

void TestWalkthrough::createQuote()
{
    Walk &walk = this->walk();
    auto *quotes = openFunction<TGESTIONE_PREVENTIVI>("PB_GestionePreventivi");
    QVERIFY(quotes);
    click(quotes->PAN_Filters->PB_EstraiElenco);
    QVERIFY(chooseInGrid(quotes->DG_Preventivi, QStringLiteral("Nuovo preventivo")));
    QuoteInputPage *page = quotes->PAN_Input;
    QVERIFY(page->isVisible());
    bool picked = false;
    // The search window is modal, so this handler runs inside the click on PB_RicercaCliente. It
    // records in picked whether the customer's row was found before Select.
    WhenShown<TRICERCA_CLIENTE>(quotes, [&](TRICERCA_CLIENTE &search) {
        // Unchecked before extracting, so this filter does not narrow the list of customers.
        search.PAN_Filters->CK_Find_PreventiviMesiN->setChecked(false);
        click(FindChild<QPushButton>(&search, "PB_EstraiElenco"));
        picked = gotoRow(FindChild<TVEKGrid>(&search),
                         search.DST_GRID_Clienti(),
                         "txDenominazione",
                         customerName);
        click(search.PB_Select);
    });
    click(page->PB_RicercaCliente);
    QVERIFY(picked);
    // The first customer of an empty database is shown with the code C000001 and its name
    // upper-cased.
    QCOMPARE(page->EF_DescCliente->Text(), QStringLiteral("C000001 - ") + customerName.toUpper());
    type(page->EF_DescOggetto, quoteObject);
    click(page->PB_Ok_Input);
    expectMessages({});
    QCOMPARE(quotes->CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENNone);
    QCOMPARE(quotes->ListRows().rowCount(), 1);
    // A new quote starts at revision 1. createRevision later expects 2.
    QCOMPARE(quotes->ListRows().fieldValue("nuRevisione").toInt(), 1);
    walk.quoteId = quotes->ListRows().fieldValue("idPreventivo").toString();
    QVERIFY(!walk.quoteId.isEmpty());
}

// The pump with its accessory from the picker, then both priced within their lists' limits.
void TestWalkthrough::addAndPriceLines()
{
    Walk &walk = this->walk();
    auto *quotes = openWindow<TGESTIONE_PREVENTIVI>();
    QVERIFY(quotes);
    QVERIFY(
        chooseInGrid(quotes->DG_Preventivi, QStringLiteral("Dettaglio prodotti del preventivo")));
    auto *w = openWindow<TDETTAGLI_PREVENTIVO>();
    QVERIFY(w);
    TQuoteProductPicker *picker = w->PAN_Prodotti;
    QVERIFY(picker->isVisible());
    // The picker exposes its rows as const. The cast lets gotoRow move their cursor, as the
    // operator's selection does.
    DataSet &products = const_cast<DataSet &>(picker->Rows().products);
    QVERIFY(gotoRow(picker->DG_Prodotti, products, "idProdotto", walk.pumpId));
    // Expected checked, so each added line takes its product's list, which the query below
    // confirms.
    QVERIFY(picker->CK_Aggiungi_Anche_Listino->isChecked());
    DataSet &linked = const_cast<DataSet &>(picker->Rows().linked);
    QVERIFY(gotoRow(picker->DG_ProdLinked, linked, "idProdCollegato", walk.jointId));
    // A double click marks the linked joint, and the label then counts one marked out of one.
    emit picker->DG_ProdLinked->doubleClicked(picker->DG_ProdLinked->currentIndex());
    QCOMPARE(picker->PAN_NuLinked->text(), QStringLiteral("1/1 prodotti collegati."));
    click(picker->PB_Add_Prodotto);
    expectMessages({});
    // The lines in nuOrdinamento order: the pump first, then the joint, each with its own list.
    const DataSet lines = walk.session->query(
        QStringLiteral("SELECT idProdotto, idProdListino FROM Preventivo_Dettaglio WHERE "
                       "idPreventivo = ? ORDER BY nuOrdinamento"),
        {walk.quoteId});
    QCOMPARE(lines.rowCount(), 2);
    QCOMPARE(lines.value(0, 0).toString(), walk.pumpId);
    QCOMPARE(lines.value(0, 1).toString(), walk.pumpListId);
    QCOMPARE(lines.value(1, 0).toString(), walk.jointId);
    QCOMPARE(lines.value(1, 1).toString(), walk.jointListId);

    // Priced: 5 % off the pump (at most 10 %), 10 off the joint (at most 20); a discount
    // beyond the limit is refused first.
    click(w->PB_ShowListini);
    QVERIFY(w->ShowingPriceLists());
    TQuoteLinePricePage *page = w->PAN_Listini;
    auto *amount = FindChild<TVEKLabelEdit>(page, "EF_Listino_Importo");
    auto *confirm = FindChild<QPushButton>(page, "PB_Listino_Ok_Input");
    w->SG_Dettagli->SelectLine(0);
    QCOMPARE(FindChild<TVEKLabelEdit>(page, "EF_Listino_Listino")->AsFloat(), 1000.0);
    type(amount, QStringLiteral("880"));
    click(confirm);
    expectMessages({QStringLiteral(
        "Impossibile impostare importo, la % di sconto non deve essere superiore a 10%.")});
    type(amount, QStringLiteral("950"));
    click(confirm);
    expectMessages({});
    w->SG_Dettagli->SelectLine(1);
    QCOMPARE(FindChild<TVEKLabelEdit>(page, "EF_Listino_Listino")->AsFloat(), 120.0);
    type(amount, QStringLiteral("110"));
    click(confirm);
    expectMessages({});
    snapshot(QStringLiteral("5_priced"));
    click(w->PB_ShowProdotti);
    QVERIFY(!w->ShowingPriceLists());
}

// The pump's line keeps its own copy of the description: one text is hidden there only.
void TestWalkthrough::hideTextInLine()
{
    Walk &walk = this->walk();
    auto *lines = openWindow<TDETTAGLI_PREVENTIVO>();
    QVERIFY(lines);
    lines->SG_Dettagli->SelectLine(0);
    QCOMPARE(lines->CurrentLine()->sIdProdotto, walk.pumpId);
    QVERIFY(lines->PB_Change_Aspetto_Prodotto->isVisible());
    click(lines->PB_Change_Aspetto_Prodotto);
    auto *w = openWindow<TDETTAGLI_PREVDET>();
    QVERIFY(w);
    // The text is found in the line's copy by the same id it has in the product's description.
    QVERIFY(chooseOnNode(*w, walk.hiddenTextId, QStringLiteral("Disabilita il testo")));
    expectMessages({});
    // Changes() must report the edit before closing.
    QVERIFY(w->Changes());
    snapshot(QStringLiteral("6_line_description"));
    closeWindow(w);
    closeWindow(lines);
    // Closing the line windows must show no message.
    expectMessages({});
    // Hidden in the line's copy, still shown in the product's own description.
    QCOMPARE(
        walk.session
            ->query(QStringLiteral(
                        "SELECT flTxtParteAttiva FROM Prod_Comp_Parte_Txt WHERE idTxtParte = ?"),
                    {walk.hiddenTextId})
            .value(0, 0)
            .toInt(),
        1);
}

// The full layout composed in the layout window, then the quote's folder dialog: the root
// chosen the first time, the PDF exported, the quote locked.
void TestWalkthrough::exportQuote(const QString &quoteId, bool firstExport)
{
    // Selects the quote, composes it with the COMPLETO layout, and exports it from the folder
    // dialog opened by PB_Gestione_FolderPrev.
    Walk &walk = this->walk();
    auto *quotes = openWindow<TGESTIONE_PREVENTIVI>();
    QVERIFY(quotes);
    QVERIFY(gotoRow(quotes->DG_Preventivi, quotes->ListRows(), "idPreventivo", quoteId));
    QVERIFY(chooseInGrid(quotes->DG_Preventivi, QStringLiteral("Imposta Layout al preventivo")));
    auto *w = openWindow<TLAYOUT_PREVENTIVO>();
    QVERIFY(w);
    QVERIFY(gotoRow(w->DG_Layouts, w->LayoutList(), "txCodLayout", QStringLiteral("COMPLETO")));
    click(w->PB_Select_Layout);
    expectMessages({});
    QVERIFY(w->VR_Preview && w->VR_Preview->document());
    QVERIFY(w->PB_Gestione_FolderPrev->isVisible());
    snapshot(firstExport ? QStringLiteral("7_layout") : QStringLiteral("9_layout_revision"));

    QStringList panelsAfterExport;
    bool operated = false;
    // Every folder question gets the walk's root. cleanup resets this dialog, because the lambda
    // holds a reference to the walk.
    SetFolderDialog([&walk](QWidget *, const QString &, const QString &, const QString &) {
        return walk.root;
    });
    // The folder window runs inside the click on PB_Gestione_FolderPrev below. The root is set
    // only on the first export, and the name panel is confirmed only when it shows.
    WhenShown<TFOLDER_PREVENTIVO>(w, [&](TFOLDER_PREVENTIVO &folder) {
        operated = true;
        if (firstExport)
            click(folder.PB_Imposta_Path_Preventivi);
        click(folder.PB_ExportPrev);
        // The first export names the folder; a revision goes into the folder of the quote.
        if (folder.PAN_NomeFolder->isVisible())
            click(folder.PB_Ok_Input);
        if (firstExport)
            snapshot(QStringLiteral("8_folder"), &folder);
    });
    click(w->PB_Gestione_FolderPrev);
    QVERIFY(operated);
    // Exactly two messages: the confirmation question, answered by the recorder, and the notice of
    // the lock, which may carry further text after its first sentence.
    const QStringList said = messages().texts();
    messages().clear();
    QCOMPARE(said.value(0), QStringLiteral("Confermi esportazione del preventivo ?"));
    QVERIFY2(said.size() == 2 &&
                 said.at(1).startsWith(QStringLiteral("Il preventivo esportato è stato bloccato.")),
             qPrintable(said.join(u'|')));
    closeWindow(w);
    expectMessages({});
    // Counted over the whole walk: one shown file after the first export and two after the
    // revision's.
    QCOMPARE(walk.shownFiles.size(), firstExport ? 1 : 2);
}

void TestWalkthrough::createRevision()
{
    Walk &walk = this->walk();
    auto *quotes = openWindow<TGESTIONE_PREVENTIVI>();
    QVERIFY(quotes);
    // Extracted again, so the list reads flBloccato as stored after the export locked the quote.
    click(quotes->PAN_Filters->PB_EstraiElenco);
    QVERIFY(gotoRow(quotes->DG_Preventivi, quotes->ListRows(), "idPreventivo", walk.quoteId));
    QCOMPARE(quotes->ListRows().fieldValue("flBloccato").toInt(), 1);
    QVERIFY(chooseInGrid(quotes->DG_Preventivi, QStringLiteral("Crea nuova revisione")));
    // The question and the notice of the revision, in that order.
    expectMessages(
        {QStringLiteral("Confermi creazione nuova revisione del preventivo selezionato ?"),
         QStringLiteral("Revisione effettuata.")});
    // The new revision is the current row: a new id, revision 2, not locked. Its own export locks
    // it later.
    walk.revisionId = quotes->ListRows().fieldValue("idPreventivo").toString();
    QVERIFY(walk.revisionId != walk.quoteId);
    QCOMPARE(quotes->ListRows().fieldValue("nuRevisione").toInt(), 2);
    QCOMPARE(quotes->ListRows().fieldValue("flBloccato").toInt(), 0);
}

void TestWalkthrough::checkResults()
{
    Walk &walk = this->walk();
    // The pump's cover is stored with its reduced copy.
    for (const QString &stored : {QStringLiteral("SELECT 1 FROM Images WHERE idImage = ?"),
                                  QStringLiteral("SELECT 1 FROM Images_Preview WHERE idImage = ?")})
        QCOMPARE(walk.session->query(stored, {walk.pumpId}).rowCount(), 1);
    // The folder and PDF names carry the current year.
    const int year = QDate::currentDate().year();
    const DataSet quotes = walk.session->query(
        QStringLiteral("SELECT idPreventivo, nuRevisione, flBloccato, txNomeFolder, txNomeFilePDF "
                       "FROM Preventivi ORDER BY nuRevisione"));
    QCOMPARE(quotes.rowCount(), 2);
    // Both quotes share one folder, named as in "0001_<year> (<customer>) (<object>)". The
    // original's PDF has the folder's name, and the revision's adds " Rev. 2" after the year.
    const QString folderName =
        QStringLiteral("0001_%1 (%2) (%3)").arg(year).arg(customerName, quoteObject);
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(quotes.value(r, "flBloccato").toInt(), 1);
        QCOMPARE(quotes.value(r, "txNomeFolder").toString(), folderName);
    }
    QCOMPARE(quotes.value(0, "txNomeFilePDF").toString(), folderName);
    const QString revisionName = quotes.value(1, "txNomeFilePDF").toString();
    QCOMPARE(revisionName,
             QStringLiteral("0001_%1 Rev. 2 (%2) (%3)").arg(year).arg(customerName, quoteObject));
    const QDir folder(QDir(walk.root).filePath(folderName));
    // Only these two PDFs may be in the folder, the original's before the revision's.
    QCOMPARE(
        folder.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name),
        (QStringList{folderName + QStringLiteral(".pdf"), revisionName + QStringLiteral(".pdf")}));

    // Without pdftotext, the stored names and the files are still checked, and only the reading of
    // the text is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils not installed: the PDFs are not read back");
    // The two accepted prices, their total in Italian format, and one text, one list item and one
    // table row from the description.
    const QStringList expected = {QStringLiteral("950,00"),
                                  QStringLiteral("110,00"),
                                  QStringLiteral("1.060,00"),
                                  visibleText,
                                  QStringLiteral("Tenuta meccanica"),
                                  QStringLiteral("Larghezza")};
    for (const QString &name : {folderName, revisionName}) {
        const QString text = pdfText(folder.filePath(name + QStringLiteral(".pdf")));
        // simplified() joins the layout's spaced columns and line breaks into single spaces. The
        // customer is matched case-insensitively because the quote shows the name upper-cased.
        const QString simple = text.simplified();
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        QVERIFY2(simple.contains(customerName, Qt::CaseInsensitive), qPrintable(name));
        for (const QString &part : expected)
            QVERIFY2(simple.contains(part), qPrintable(name + QStringLiteral(": ") + part));
        // Absent from both PDFs, so the revision must keep the text hidden in its line.
        QVERIFY2(!simple.contains(hiddenText), qPrintable(name));
    }
    const QString revisionText =
        pdfText(folder.filePath(revisionName + QStringLiteral(".pdf"))).simplified();
    // The revision's number is shown as "1/<year> Rev. 2". The failure message shows the beginning
    // of the text.
    QVERIFY2(revisionText.contains(QStringLiteral("1/%1 Rev. 2").arg(year)),
             qPrintable(revisionText.left(2000)));
}

// Builds the widget application that the windows need before the test class runs.
QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
