// The quote list offscreen over the real procedures, on both engines: the filters and their
// statement, the header page (new and changed, with the customer search), every entry of the
// user menu with its refusals, the windows opened on a quote, and the gallery pictures.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <CustomerFilterPanel.h>
#include <CustomerSearchWindow.h>
#include <DebugLog.h>
#include <Dialect.h>
#include <FormControls.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <LookupCombo.h>
#include <MainWindow.h>
#include <ModalDialog.h>
#include <QuoteCustomerFilterPanel.h>
#include <QuoteFilterPanel.h>
#include <QuoteInputPage.h>
#include <QuotesWindow.h>
#include <RegisterWindows.h>
#include <Server.h>
#include <Settings.h>
#include <SplashWindow.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

namespace {

// Builds a GUID-shaped id whose last group is n, zero-padded to twelve digits, so idOf(101) ends
// in "000000000101". Fixed ids let the tests insert rows and then find the same rows again in the
// list.
QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

// Builds one parameterised INSERT with a "?" for each entry. The columns come from keys() and the
// values from values(), which QVariantMap returns in the same key order, so each mark binds to its
// own column. For example, two entries give "INSERT INTO T (a, b) VALUES (?, ?)".
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Gives the moment daysAgo days before now, in the form the dialect stores. A negative argument
// lies ahead, so when(-60) is sixty days in the future.
QVariant when(int daysAgo)
{
    return server::Dialect::dateTimeValue(QDateTime::currentDateTime().addDays(-daysAgo));
}

// One quote of this year, as the database would hold it after its numbering.
struct Quote
{
    // The quote number. It is also the source of the id through idOf(n), of the date when(n), and
    // of the line ids n*100+k.
    int n;
    const char *object;
    int revision = 1;
    // When set, the row gets a blocking time and user, and the menu then offers unblocking instead
    // of blocking.
    bool blocked = false;
    // When set, dtScadenza is written sixty days ahead; otherwise the expiry column stays empty.
    bool fixedExpiry = false;
    // Written to nuGGScadDalBlocco: the days from blocking to expiry. Blocking a quote with 30
    // here yields a message naming the date 30 days on.
    int days = 0;
    // When set, the cancellation time and user are written, which marks the quote as not active.
    bool inactive = false;
    int lines = 0; // the first a main product, the rest accessories
    // When set, the first line becomes the accessory and every later line a main product.
    bool accessoryFirst = false;
    // Null leaves txNomeFolder unwritten, and the menu then offers no folder entry for the quote.
    const char *folder = nullptr;
};

void insertProducts(Session &s)
{
    // A single supplier that all three products refer to.
    insert(s,
           "Fornitori",
           {{"idFornitore", idOf(90)},
            {"txDescFornitore", "Idraulica Rossi S.p.A."},
            {"flAttivo", 1},
            {"flDefault", 1}});
    // Products n = 1..3 get ids 101..103, with the image id equal to the product id. Only product
    // 101 has flAccessorio 0, and insertQuote uses 101 as the main product and 102 as the
    // accessory.
    for (int n = 1; n <= 3; ++n)
        insert(s,
               "Prodotti",
               {{"idProdotto", idOf(100 + n)},
                {"idImage", idOf(100 + n)},
                {"txCodProdotto", QStringLiteral("P-%1").arg(n)},
                {"txDescProdotto", QStringLiteral("Prodotto %1").arg(n)},
                {"idFornitore", idOf(90)},
                {"flProdottoAttivo", 1},
                {"flAccessorio", n > 1 ? 1 : 0},
                {"flDocumentazione", 0}});
}

void insertQuote(Session &s, const Quote &q)
{
    // Uses the current year so the list's default year filter includes these rows.
    const int year = QDate::currentDate().year();
    QVariantMap row{
        {"idPreventivo", idOf(q.n)},
        {"nuAnnoPreventivo", year},
        {"nuPreventivo", q.n},
        {"nuRevisione", q.revision},
        {"dtPreventivo", when(q.n)},
        {"txNuPreventivo", QStringLiteral("%1/%2 Rev. %3").arg(q.n).arg(year).arg(q.revision)},
        {"txDescOggetto", QString::fromUtf8(q.object)},
        {"flScadenzaFissa", q.fixedExpiry ? 1 : 0},
        {"nuGGScadDalBlocco", q.days},
        {"flBloccato", q.blocked ? 1 : 0},
        {"txUtenteIn", "ADMIN"},
        {"dtIn", when(q.n)},
    };
    // Only a fixed-expiry quote gets a date. A quote counted in days gets its date when it is
    // blocked.
    if (q.fixedExpiry)
        row.insert("dtScadenza", when(-60));
    if (q.blocked) {
        row.insert("dtBlocco", when(0));
        row.insert("txUtenteBlocco", "ADMIN");
    }
    if (q.inactive) {
        row.insert("dtCanc", when(0));
        row.insert("txUtenteCanc", "ADMIN");
    }
    if (q.folder)
        row.insert("txNomeFolder", QString::fromUtf8(q.folder));
    insert(s, "Preventivi", row);
    // Line ids run q.n*100+k, so quote 5's lines are 501 and 502. With accessoryFirst, k=1 gives
    // main=false (product 102, accessory) and k=2 gives main=true (product 101).
    for (int k = 1; k <= q.lines; ++k) {
        const bool main = q.accessoryFirst ? k > 1 : k == 1;
        insert(s,
               "Preventivo_Dettaglio",
               {{"idPreventivoDet", idOf(q.n * 100 + k)},
                {"idPreventivo", idOf(q.n)},
                {"nuOrdinamento", k},
                {"idProdotto", idOf(main ? 101 : 102)},
                {"flAccessorio", main ? 0 : 1},
                {"flServizio", 0},
                {"flDocInFondo", 0},
                {"flProdottoAttivo", 1}});
    }
}

// The grid menu captions in order, with separators as "-". Which entries appear depends on the
// selected row and on the registered child windows.
QStringList captions(TGESTIONE_PREVENTIVI &w)
{
    return GridMenuCaptions(w.DG_Preventivi);
}

// A caption the menu does not hold makes this false, so the callers' QVERIFY fails on a missing
// entry.
bool choose(TGESTIONE_PREVENTIVI &w, const QString &caption)
{
    return ChooseInGridMenu(w.DG_Preventivi, caption);
}

QString current(TGESTIONE_PREVENTIVI &w, const char *field)
{
    // Reads from the dataset's current row, which select() and the window's own rereads move.
    return w.ListRows().fieldValue(QString::fromLatin1(field)).toString();
}

// locate moves the dataset's cursor. GotoRow then brings the grid to that same row, which is the
// row the menu entries act on.
void select(TGESTIONE_PREVENTIVI &w, int n)
{
    QVERIFY2(w.ListRows().locate("idPreventivo", idOf(n)), qPrintable(idOf(n)));
    w.DG_Preventivi->GotoRow(w.ListRows().currentRow());
}

QStringList listedObjects(TGESTIONE_PREVENTIVI &w)
{
    QStringList out;
    // Walks the dataset by index and does not move its current row.
    for (int r = 0; r < w.ListRows().rowCount(); ++r)
        out << w.ListRows().value(r, "txDescOggetto").toString();
    return out;
}

void extract(TGESTIONE_PREVENTIVI &w)
{
    // The same click a user makes on the extract button. It reruns the search with the filters as
    // they stand.
    QTest::mouseClick(w.PAN_Filters->PB_EstraiElenco, Qt::LeftButton);
}

QString hidden(const QString &what)
{
    // The warning shown when a quote just saved or changed falls outside the current filters.
    // `what` names the quote, for example "Il preventivo inserito".
    return what + QStringLiteral(" non è visibile con i filtri applicati.\n\nCambiare le "
                                 "impostazioni.");
}

// A window the list opens, standing in for the real ones.
struct OpenedChild
{
    // Counts factory calls; it stays unchanged when a menu entry is refused.
    int made = 0;
    // The request of the last call only.
    QuoteChildRequest request;
};

} // namespace

class TestQuotesWindow : public QObject
{
    Q_OBJECT
private:
    // Lives for the whole test case and holds the operator's settings file. Each test deletes the
    // file again in prepare().
    QTemporaryDir m_dir;

    void prepare()
    {
        // Starts from a default shell so one test's operator state, such as developerMode set in
        // menuAndRefusals, does not reach the next.
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().administrator = true;
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        // Removing the file means the window starts with no saved filters, expiry rule or days.
        QFile::remove(Shell().userSettingsFile);
    }

private slots:
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        // Runs once; every test relies on the registered procedures, such as EstraiPreventivi and
        // DatiPreventivo.
        server::registerProcedures();
    }
    void cleanup()
    {
        // The factories registered by menuAndRefusals and childWindows capture those tests' locals
        // by reference. They must go before the next test, or a later menu could call into a
        // destroyed frame.
        for (QuoteChild kind : {QuoteChild::Dettagli, QuoteChild::Layout, QuoteChild::Folder})
            TGESTIONE_PREVENTIVI::unregisterChildFactory(kind);
        // The sink in filtersAndSettings captures its local list, so it is cleared for the same
        // reason.
        SetDebugLogSink(nullptr);
    }
    void filtersAndSettings();
    // Adds the engine column, so this test runs once for each engine.
    void headerPage_data() { TestDb::addEngineColumn(); }
    void headerPage();
    void menuAndRefusals_data() { TestDb::addEngineColumn(); }
    void menuAndRefusals();
    void stateBlockAndRevisions_data() { TestDb::addEngineColumn(); }
    void stateBlockAndRevisions();
    void childWindows();
    void failedSaveKeepsPage();
    void functionButtonOpensTheList();
    void gallery();
};

// Filters, their statement and the operator's settings; engine-independent, on SQLite.
void TestQuotesWindow::filtersAndSettings()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    // Every session in these tests logs in as ADMIN, matching the operator that prepare() sets.
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertQuote(*s, {1, "Pompa di calore"});
    prepare();
    MessageRecorder messages;
    QStringList log;
    // Captures the debug log so the statement the window sends to the search procedure can be read
    // back.
    SetDebugLogSink([&log](const QString &line) { log << line; });
    const QString thisYear = QString::number(QuoteFilterPanel::CurrentYearInRange());
    // Scans from the newest line backwards, so the latest search wins. The text is cut to begin at
    // "EXEC", and an empty string means no search was logged.
    auto lastSearch = [&log] {
        for (qsizetype i = log.size() - 1; i >= 0; --i)
            if (log.at(i).contains("EXEC EstraiPreventivi"))
                return log.at(i).mid(log.at(i).indexOf("EXEC"));
        return QString();
    };
    {
        // Scoped so the window is destroyed before the settings file is read below.
        TGESTIONE_PREVENTIVI w(*s);
        // The window lives on the stack, so closing it must not delete it.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("GESTIONE_PREVENTIVI"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Gestione preventivi"));
        // The short form only, and no settings yet: the filters as "Azzera filtri" leaves them.
        QCOMPARE(lastSearch(), QStringLiteral("EXEC EstraiPreventivi 0"));
        QuoteFilterPanel *f = w.PAN_Filters;
        QCOMPARE(f->EF_Find_NumAnno->Text(), thisYear);
        QVERIFY(!f->CK_Find_AllAnni->isChecked());
        QVERIFY(f->CK_Find_AllNumeri->isChecked() && f->CK_Find_AllDate->isChecked());
        QVERIFY(!w.PAN_Filters_Cliente->isVisible());
        QCOMPARE(f->TS_Find_RicercaPerCliente->text(),
                 QStringLiteral("Attiva ricerca per cliente"));

        // The year moves only within 2010-2030, whatever the steps.
        f->UD_Find_NumAnno->SetPosition(2029);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(FindChild<QToolButton>(&w, "UD_Find_NumAnno_Up"), Qt::LeftButton);
        QCOMPARE(f->EF_Find_NumAnno->Text(), QStringLiteral("2030"));
        f->UD_Find_NumAnno->SetPosition(2011);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(FindChild<QToolButton>(&w, "UD_Find_NumAnno_Down"), Qt::LeftButton);
        QCOMPARE(f->EF_Find_NumAnno->Text(), QStringLiteral("2010"));
        // "Tutto" clears and locks; unchecked it comes back on the current year.
        QTest::mouseClick(f->CK_Find_AllAnni, Qt::LeftButton);
        QVERIFY(f->EF_Find_NumAnno->Text().isEmpty());
        QVERIFY(!f->UD_Find_NumAnno->isEnabled());
        QTest::mouseClick(f->CK_Find_AllAnni, Qt::LeftButton);
        QCOMPARE(f->EF_Find_NumAnno->Text(), thisYear);
        // Unchecking "all dates" enables the from-date picker.
        QTest::mouseClick(f->CK_Find_AllDate, Qt::LeftButton);
        QVERIFY(f->EF_Find_DataPrevDal->FButton()->isEnabled());
        f->EF_Find_DataPrevDal->SetText("01/01/2020");
        QTest::mouseClick(f->CK_Find_AllNumeri, Qt::LeftButton);
        // Typed letters are dropped, so "1a2" leaves "12".
        QTest::keyClicks(f->EF_Find_NumPreventivo->Edit(), "1a2");
        QCOMPARE(f->EF_Find_NumPreventivo->Text(), QStringLiteral("12"));
        // Cleared so the number goes out as null, as the statement below shows.
        f->EF_Find_NumPreventivo->ClearField();
        f->EF_Find_DescPreventivo->SetText("pompa");
        // Ends on the first option, which sends the text between % wildcards.
        QTest::mouseClick(f->RG_Find_DescPreventivo->Button(1), Qt::LeftButton);
        QTest::mouseClick(f->RG_Find_DescPreventivo->Button(0), Qt::LeftButton);

        // Customer fields typed while the customer search is off are not sent ...
        QuoteCustomerFilterPanel *c = w.PAN_Filters_Cliente;
        c->EF_Find_CodCliente->SetText("C00001");
        extract(w);
        // Nine values only. The customer code typed above is absent, and the from-date goes as
        // eight digits, year-month-day.
        QCOMPARE(lastSearch(),
                 "EXEC EstraiPreventivi 1, '" + thisYear +
                     "', null, null, '%pompa%', '20200101', null, 0, 1");
        QCOMPARE(listedObjects(w), QStringList{"Pompa di calore"});
        // The status bar counts the listed quotes.
        QCOMPARE(FindChild<QLabel>(&w, "SF_Status")->text(), QStringLiteral(" N° preventivi: 1 "));
        // ... and are once it is on.
        QTest::mouseClick(f->TS_Find_RicercaPerCliente, Qt::LeftButton);
        QVERIFY(c->isVisible());
        QCOMPARE(f->TS_Find_RicercaPerCliente->text(),
                 QStringLiteral("Disattiva ricerca per cliente"));
        // The second nationality option swaps the province combo for a free country field.
        QTest::mouseClick(c->RG_Find_Nazionalita->Button(1), Qt::LeftButton);
        QVERIFY(c->EF_Find_Nazione->isVisible() && !c->SCB_Find_Provincia->isVisible());
        c->EF_Find_Nazione->SetText("Francia");
        extract(w);
        // Six customer values now follow the nine filter values, with the code typed earlier and
        // the country as text.
        QCOMPARE(lastSearch(),
                 "EXEC EstraiPreventivi 1, '" + thisYear +
                     "', null, null, '%pompa%', '20200101', null, 0, 1, 'C00001', null, null, "
                     "null, 1, 'Francia'");
        // No quote has such a customer, so the list is empty and the status panel is hidden.
        QVERIFY(w.ListRows().rowCount() == 0);
        QVERIFY(!w.PAN_Status->isVisible());
        w.close();
    }
    // The next window opens with what was extracted last.
    const QString file = Shell().userSettingsFile;
    // The settings come from the last extraction of the closed window: dates restricted,
    // nationality option 1.
    QCOMPARE(IniReadString(SettingsSection, "FrmGesPrev_AllDate", {}, file), QStringLiteral("NO"));
    QCOMPARE(IniReadString(SettingsSection, "FrmGesPrev_Nazionalita", {}, file),
             QStringLiteral("1"));
    {
        TGESTIONE_PREVENTIVI w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QuoteFilterPanel *f = w.PAN_Filters;
        // Each restricted filter comes back with its value, including the customer panel opened
        // and filled.
        QCOMPARE(f->EF_Find_NumAnno->Text(), thisYear);
        QCOMPARE(f->EF_Find_DataPrevDal->Text(), QStringLiteral("01/01/2020"));
        QVERIFY(!f->CK_Find_AllNumeri->isChecked());
        QVERIFY(f->TS_Find_RicercaPerCliente->isChecked());
        QVERIFY(w.PAN_Filters_Cliente->isVisible());
        QCOMPARE(w.PAN_Filters_Cliente->EF_Find_Nazione->Text(), QStringLiteral("Francia"));
        QCOMPARE(w.PAN_Filters_Cliente->EF_Find_CodCliente->Text(), QStringLiteral("C00001"));
        // Resets everything, customer search included, to the state a first-ever window has.
        QTest::mouseClick(f->PB_AzzeraFiltri, Qt::LeftButton);
        QVERIFY(!f->TS_Find_RicercaPerCliente->isChecked());
        QVERIFY(w.PAN_Filters_Cliente->EF_Find_CodCliente->Text().isEmpty());
        QVERIFY(f->CK_Find_AllDate->isChecked() && f->EF_Find_DataPrevDal->Text().isEmpty());
    }
    // Values a person wrote into the file by hand come back within the rules.
    IniWriteString(SettingsSection, "FrmGesPrev_AllAnni", "NO", file);
    IniWriteString(SettingsSection, "FrmGesPrev_NumAnno", "1999", file);
    IniWriteString(SettingsSection, "FrmGesPrev_AllNumeri", "NO", file);
    IniWriteString(SettingsSection, "FrmGesPrev_NumPreventivo", "12a", file);
    IniWriteString(SettingsSection, "FrmGesPrev_NumRevisione", "3", file);
    IniWriteString(SettingsSection, "FrmGesPrev_FindDescPreventivo", "x", file);
    {
        TGESTIONE_PREVENTIVI w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QuoteFilterPanel *f = w.PAN_Filters;
        // A year below the range is raised to its lower bound, a non-numeric number is dropped, a
        // valid revision stays, and an unknown description option falls back to option 0.
        QCOMPARE(f->EF_Find_NumAnno->Text(), QStringLiteral("2010"));
        QVERIFY(f->EF_Find_NumPreventivo->Text().isEmpty());
        QCOMPARE(f->EF_Find_NumRevisione->Text(), QStringLiteral("3"));
        QCOMPARE(f->RG_Find_DescPreventivo->ItemIndex(), 0);
    }
    // Unlike an out-of-range year, a year that is not a number falls back to the current year.
    IniWriteString(SettingsSection, "FrmGesPrev_NumAnno", "abc", file);
    {
        TGESTIONE_PREVENTIVI w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(w.PAN_Filters->EF_Find_NumAnno->Text(), thisYear);
    }
    // Nothing in the whole test may have raised a message box.
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

void TestQuotesWindow::headerPage()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    // The customer search below needs customers to list.
    server::loadDemoCustomers(*s);
    prepare();
    MessageRecorder messages;
    TGESTIONE_PREVENTIVI w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    extract(w);
    QCOMPARE(w.ListRows().rowCount(), 0);
    // With no rows there is nothing to act on, so only creation is offered.
    QCOMPARE(captions(w), QStringList{"Nuovo preventivo"});

    // A new quote: the object is required, the page stays until it is given.
    QVERIFY(choose(w, "Nuovo preventivo"));
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENInsert);
    QuoteInputPage *p = w.PAN_Input;
    // The input page replaces both the filters and the grid while an operation is open.
    QVERIFY(p->isVisible() && !w.PAN_Filters->isVisible() && !w.PAN_Grid->isVisible());
    QCOMPARE(FindChild<QLabel>(&w, "PAN_Desc_TipoOperazione")->text(),
             QStringLiteral("Nuovo Preventivo"));
    // A new quote defaults to counting days, so the days field shows and the date field is hidden.
    QVERIFY(!p->TS_ScadenzaFissaPreventivo->isChecked());
    QVERIFY(p->EF_NumGiorniScadenza->isVisible() && !p->EF_DataScadenza->isVisible());
    // Refused before anything is written; the window stays in insert mode.
    QTest::mouseClick(p->PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"L'oggetto del preventivo è obbligatorio."});
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENInsert);
    messages.clear();

    // The customer comes from the search, which offers active customers only.
    QString pickedId, pickedDesc;
    bool inactiveLocked = false;
    // The handler runs when the customer search window appears. The checks after the click rely on
    // it having run by then.
    WhenShown<TRICERCA_CLIENTE>(&w, [&](TRICERCA_CLIENTE &picker) {
        QCheckBox *inactive = picker.PAN_Filters->CK_Find_IncludiCancellati;
        // A quote may take an active customer only, so "include deleted" must be both unchecked
        // and locked.
        inactiveLocked = !inactive->isEnabled() && !inactive->isChecked();
        picker.PAN_Filters->CK_Find_PreventiviMesiN->setChecked(false);
        // Extracts without that box and takes the first customer listed, remembering its id and
        // description before selecting it.
        picker.PB_EstraiElencoClick();
        pickedId = picker.DST_GRID_Clienti().fieldValue("idCliente").toString();
        pickedDesc = picker.DST_GRID_Clienti().fieldValue("txDescCliente").toString();
        QTest::mouseClick(picker.PB_Select, Qt::LeftButton);
    });
    QTest::mouseClick(p->PB_RicercaCliente, Qt::LeftButton);
    QVERIFY(inactiveLocked);
    QVERIFY(!pickedId.isEmpty());
    QCOMPARE(p->CustomerId(), pickedId);
    // The page shows the customer's description in upper case.
    QCOMPARE(p->EF_DescCliente->Text(), pickedDesc.toUpper());
    // The apostrophe must survive the save and the reread unchanged.
    p->EF_DescOggetto->SetText(QStringLiteral("Impianto antincendio l'officina"));
    p->EF_NumGiorniScadenza->SetText(QStringLiteral("15"));
    p->EF_NotePreventivo->SetText(QStringLiteral("Prezzi IVA esclusa"));
    QTest::mouseClick(p->PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    // After a save the window leaves insert mode, rereads the list and makes the new quote
    // current.
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENNone);
    QVERIFY(!p->isVisible() && w.PAN_Grid->isVisible());
    QCOMPARE(w.ListRows().rowCount(), 1);
    QCOMPARE(current(w, "txDescOggetto"), QStringLiteral("Impianto antincendio l'officina"));
    QCOMPARE(current(w, "idCliente"), pickedId);
    QCOMPARE(current(w, "nuAnnoPreventivo").toInt(), QDate::currentDate().year());
    QCOMPARE(current(w, "nuRevisione").toInt(), 1);
    // The number text is filled in by the save; the test never sets it.
    QVERIFY(!current(w, "txNuPreventivo").isEmpty());
    const QString first = current(w, "idPreventivo");
    // Reads the stored row directly through the procedure, so the checks do not depend on what the
    // list shows.
    DataSet row = s->callForRows(ProcCall("DatiPreventivo", {ProcArg::id(first)}));
    QCOMPARE(row.value(0, "flScadenzaFissa").toInt(), 0);
    QCOMPARE(row.value(0, "nuGGScadDalBlocco").toInt(), 15);
    QVERIFY(row.value(0, "dtScadenza").isNull());
    QCOMPARE(row.value(0, "txNotePreventivo").toString(), QStringLiteral("Prezzi IVA esclusa"));
    QCOMPARE(row.value(0, "txUtenteIn").toString(), QStringLiteral("ADMIN"));
    // The expiry rule and the days of a saved new quote are kept as the defaults for the next one.
    const QString file = Shell().userSettingsFile;
    QCOMPARE(IniReadString(SettingsSection, "FrmGesPrev_ScadenzaFissaPreventivo", {}, file),
             QStringLiteral("NO"));
    QCOMPARE(IniReadString(SettingsSection, "FrmGesPrev_NumGiorniScadenza", {}, file),
             QStringLiteral("15"));

    // The next new quote starts with those 15 days; one saved with 0 days leaves them.
    QVERIFY(choose(w, "Nuovo preventivo"));
    QCOMPARE(p->EF_NumGiorniScadenza->Text(), QStringLiteral("15"));
    QVERIFY(p->CustomerId().isEmpty() && p->EF_DescOggetto->Text().isEmpty());
    // Each click swaps both the caption and the visible field. Two clicks return the page to days.
    p->TS_ScadenzaFissaPreventivo->click();
    QCOMPARE(p->TS_ScadenzaFissaPreventivo->text(), QStringLiteral("Data fissa a calendario"));
    QVERIFY(p->EF_DataScadenza->isVisible() && !p->EF_NumGiorniScadenza->isVisible());
    p->TS_ScadenzaFissaPreventivo->click();
    QCOMPARE(p->TS_ScadenzaFissaPreventivo->text(),
             QStringLiteral("N° di giorni dal blocco del preventivo"));
    p->EF_NumGiorniScadenza->SetText(QStringLiteral("0"));
    p->EF_DescOggetto->SetText(QStringLiteral("Seconda offerta"));
    QTest::mouseClick(p->PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(w.ListRows().rowCount(), 2);
    QCOMPARE(w.NewQuoteDays(), 15);
    QCOMPARE(IniReadString(SettingsSection, "FrmGesPrev_NumGiorniScadenza", {}, file),
             QStringLiteral("15"));
    const QString second = current(w, "idPreventivo");
    // No customer was picked for this quote, so the column stays empty.
    QVERIFY(current(w, "idCliente").isEmpty());

    // Change the first: the page shows it as stored; a fixed date replaces the days.
    QVERIFY(w.ListRows().locate("idPreventivo", first));
    w.DG_Preventivi->GotoRow(w.ListRows().currentRow());
    QVERIFY(choose(w, "Modifica"));
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENModify);
    // The caption ends in a space.
    QCOMPARE(FindChild<QLabel>(&w, "PAN_Desc_TipoOperazione")->text(),
             QStringLiteral("Modifica Preventivo "));
    QCOMPARE(p->EF_DescCliente->Text(), pickedDesc.toUpper());
    QCOMPARE(p->CustomerId(), pickedId);
    QCOMPARE(p->EF_DescOggetto->Text(), QStringLiteral("Impianto antincendio l'officina"));
    QCOMPARE(p->EF_NumGiorniScadenza->Text(), QStringLiteral("15"));
    QCOMPARE(p->EF_NotePreventivo->Text(), QStringLiteral("Prezzi IVA esclusa"));
    // Switches the quote to a fixed date, which makes the date field the one that is saved.
    p->TS_ScadenzaFissaPreventivo->click();
    const QDate expiry(QDate::currentDate().year(), 12, 31);
    p->EF_DataScadenza->SetAsDate(expiry);
    // An empty note is stored as NULL, not as an empty string.
    p->EF_NotePreventivo->SetText(QString());
    QTest::mouseClick(p->PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(current(w, "idPreventivo"), first);
    row = s->callForRows(ProcCall("DatiPreventivo", {ProcArg::id(first)}));
    QCOMPARE(row.value(0, "flScadenzaFissa").toInt(), 1);
    QCOMPARE(row.value(0, "dtScadenza").toDateTime().date(), expiry);
    // A fixed date zeroes the days instead of keeping 15 beside it.
    QCOMPARE(row.value(0, "nuGGScadDalBlocco").toInt(), 0);
    QVERIFY(row.value(0, "txNotePreventivo").isNull());
    QCOMPARE(row.value(0, "idCliente").toString(), pickedId);
    QCOMPARE(row.value(0, "txUtenteMod").toString(), QStringLiteral("ADMIN"));
    // Changing a quote leaves the rule for new quotes alone.
    QVERIFY(!w.NewQuoteFixedExpiry());

    // A quote the filters no longer show, after its change and after its creation.
    w.PAN_Filters->EF_Find_DescPreventivo->SetText(QStringLiteral("seconda"));
    extract(w);
    QCOMPARE(listedObjects(w), QStringList{"Seconda offerta"});
    QVERIFY(choose(w, "Modifica"));
    p->EF_DescOggetto->SetText(QStringLiteral("Terza offerta"));
    QTest::mouseClick(p->PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{hidden("Il preventivo modificato")});
    // The quote is saved and then left out, so the list is empty.
    QCOMPARE(w.ListRows().rowCount(), 0);
    messages.clear();
    QVERIFY(choose(w, "Nuovo preventivo"));
    p->EF_DescOggetto->SetText(QStringLiteral("Quarta offerta"));
    QTest::mouseClick(p->PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{hidden("Il preventivo inserito")});
    messages.clear();
    // Both quotes hidden by the filter were written anyway.
    QCOMPARE(s->query("SELECT idPreventivo FROM Preventivi").rowCount(), 3);

    // "Annulla" writes nothing; closing with the page open asks first.
    QVERIFY(choose(w, "Nuovo preventivo"));
    p->EF_DescOggetto->SetText(QStringLiteral("Mai salvata"));
    QTest::mouseClick(p->PB_Annulla_Input, Qt::LeftButton);
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENNone);
    // Cancelling returns to the filters and grid without a save.
    QVERIFY(!p->isVisible() && w.PAN_Filters->isVisible());
    QCOMPARE(s->query("SELECT idPreventivo FROM Preventivi").rowCount(), 3);
    QVERIFY(choose(w, "Nuovo preventivo"));
    // The close prompt gets "no", so close() returns false and the window keeps its open
    // operation.
    messages.answer = false;
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(messages.texts(), QStringList{"Confermi l'annullamento dell'operazione in corso ?"});
    messages.answer = true;
    // With "yes" the operation is dropped and nothing is written.
    QVERIFY(w.close());
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENNone);
    QCOMPARE(s->query("SELECT idPreventivo FROM Preventivi").rowCount(), 3);
    Q_UNUSED(second);
}

// The entries the menu offers for each kind of quote, and the refusals of a blocked quote,
// a revision and a quote without main products.
void TestQuotesWindow::menuAndRefusals()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertProducts(*s);
    // Designated initialisers must follow Quote's field order. Quote 1 is open with a folder and
    // two lines, 2 is blocked at 30 days, 3 is a second revision, 4 has no lines, and 5 puts an
    // accessory first.
    insertQuote(*s, {.n = 1, .object = "Aperto", .lines = 2, .folder = "2026-0001"});
    insertQuote(*s, {.n = 2, .object = "Bloccato", .blocked = true, .days = 30, .lines = 1});
    insertQuote(*s, {.n = 3, .object = "Revisione", .revision = 2, .lines = 1});
    insertQuote(*s, {.n = 4, .object = "Senza prodotti"});
    insertQuote(*s, {.n = 5, .object = "Accessorio primo", .lines = 2, .accessoryFirst = true});
    prepare();
    MessageRecorder messages;
    TGESTIONE_PREVENTIVI w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    extract(w);
    // All five are of this year, so the default filters list them all.
    QCOMPARE(w.ListRows().rowCount(), 5);

    // Without the windows registered their entries are not offered.
    select(w, 1);
    const QStringList common = {"Nuovo preventivo",
                                "Modifica",
                                "Duplica preventivo",
                                "-",
                                "Elimina preventivo",
                                "-",
                                "Disattiva preventivo",
                                "-",
                                "Blocca preventivo",
                                "Crea nuova revisione",
                                "-",
                                "Info supplementari"};
    QStringList menu = captions(w);
    // Trailing separators are trimmed so only the entries themselves are compared.
    while (!menu.isEmpty() && menu.last() == "-")
        menu.removeLast();
    QCOMPARE(menu, common);

    // Indexed by the integer value of each kind.
    QList<OpenedChild> opened(3);
    for (QuoteChild kind : {QuoteChild::Dettagli, QuoteChild::Layout, QuoteChild::Folder})
        TGESTIONE_PREVENTIVI::registerChildFactory(
            kind, [&opened, kind](Session &, const QuoteChildRequest &r) -> QWidget * {
                OpenedChild &o = opened[int(kind)];
                ++o.made;
                o.request = r;
                return nullptr;
            });
    menu = captions(w);
    // Once registered, the three child entries and a separator lead the menu.
    QCOMPARE(menu.mid(0, 4),
             (QStringList{"Dettaglio prodotti del preventivo",
                          "Imposta Layout al preventivo",
                          "Gestione cartella del preventivo",
                          "-"}));
    // Quote 1 is revision 1, so there is no revision to undo.
    QVERIFY(!menu.contains("Annulla revisione"));
    QVERIFY(choose(w, "Gestione cartella del preventivo"));
    QCOMPARE(opened[int(QuoteChild::Folder)].made, 1);
    const QuoteChildRequest &folder = opened[int(QuoteChild::Folder)].request;
    QCOMPARE(folder.idPreventivo, idOf(1));
    QCOMPARE(folder.txNomeFolder, QStringLiteral("2026-0001"));
    // The number travels as text and the revision as an int.
    QCOMPARE(folder.nuPreventivo, QStringLiteral("1"));
    QCOMPARE(folder.nuRevisione, 1);
    QVERIFY(!folder.flBloccato);
    QVERIFY(choose(w, "Dettaglio prodotti del preventivo"));
    // The request carries the selected quote's object.
    QCOMPARE(opened[int(QuoteChild::Dettagli)].request.txDescOggetto, QStringLiteral("Aperto"));
    QVERIFY(choose(w, "Imposta Layout al preventivo"));
    QCOMPARE(opened[int(QuoteChild::Layout)].made, 1);
    // Only a blocked quote is revised.
    QVERIFY(choose(w, "Crea nuova revisione"));
    QCOMPARE(messages.texts(),
             QStringList{"Per creare una revisione, il preventivo deve essere bloccato."});
    messages.clear();

    // No folder yet: no folder entry.
    select(w, 4);
    QVERIFY(!captions(w).contains("Gestione cartella del preventivo"));

    // A blocked quote refuses every change of itself, but is laid out and revised.
    select(w, 2);
    menu = captions(w);
    QVERIFY(menu.contains("Sblocca preventivo") && !menu.contains("Blocca preventivo"));
    // Each entry that would change a blocked quote, paired with its refusal.
    const std::pair<const char *, const char *> refusals[] = {
        {"Modifica", "Il preventivo è bloccato, non è possibile modificarlo."},
        {"Disattiva preventivo", "Il preventivo è bloccato, non è possibile disattivarlo."},
        {"Elimina preventivo", "Impossibile eliminare un preventivo bloccato."},
        {"Dettaglio prodotti del preventivo",
         "Il preventivo è bloccato, non è possibile modificarne la struttura."},
    };
    for (const auto &[entry, refusal] : refusals) {
        QVERIFY(choose(w, QString::fromUtf8(entry)));
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(refusal)});
        messages.clear();
    }
    // No refusal opens an operation or a window; the details count is still 1 from quote 1.
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENNone);
    QCOMPARE(opened[int(QuoteChild::Dettagli)].made, 1);
    // The layout reads the quote without changing it, so it opens on a blocked quote and the
    // request says it is blocked.
    QVERIFY(choose(w, "Imposta Layout al preventivo"));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(opened[int(QuoteChild::Layout)].made, 2);
    QVERIFY(opened[int(QuoteChild::Layout)].request.flBloccato);

    // A revision is undone, not deleted.
    select(w, 3);
    QVERIFY(captions(w).contains("Annulla revisione"));
    QVERIFY(choose(w, "Elimina preventivo"));
    QCOMPARE(messages.texts(),
             QStringList{"Impossibile eliminare una revisione, effettuare un annullamento."});
    messages.clear();

    // The layout needs a main product, and one in first place.
    const QString tail = QStringLiteral("\n\nModificare il dettaglio per poter continuare.");
    select(w, 4);
    // Quote 4 has no lines at all.
    QVERIFY(choose(w, "Imposta Layout al preventivo"));
    QCOMPARE(messages.texts(),
             QStringList{"Nessun prodotto del preventivo è impostato come principale" + tail});
    messages.clear();
    select(w, 5);
    // Quote 5 has a main product, but in second place.
    QVERIFY(choose(w, "Imposta Layout al preventivo"));
    QCOMPARE(messages.texts(),
             QStringList{"Il primo prodotto deve essere un \"prodotto principale\", non può "
                         "essere un accessorio / servizio / documentazione." +
                         tail});
    messages.clear();
    // Still 2: neither refusal called the factory.
    QCOMPARE(opened[int(QuoteChild::Layout)].made, 2);

    // The audit columns in the record zoom; the list gets its columns back after it.
    QVERIFY(choose(w, "Info supplementari"));
    // While the zoom is open, the list swaps its columns: the number is hidden and the audit
    // columns are shown.
    QWidget *zoom = w.DG_Preventivi->ZoomWindow;
    QVERIFY(zoom);
    QCOMPARE(zoom->windowTitle(), QStringLiteral("Informazioni aggiuntive preventivo selezionato"));
    QVERIFY(!w.ListRows().fieldByName("txNuPreventivo")->visible);
    QVERIFY(w.ListRows().fieldByName("txUtenteBlocco")->visible);
    // Destroying the zoom is enough to restore the list's columns.
    delete zoom;
    QVERIFY(w.ListRows().fieldByName("txNuPreventivo")->visible);
    QVERIFY(!w.ListRows().fieldByName("txUtenteBlocco")->visible);

    // The developer's queries.
    Shell().developerMode = true;
    QCOMPARE(captions(w).last(), QStringLiteral("Copia Id in clipboard"));
    QVERIFY(choose(w, "Copia Id in clipboard"));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        "SELECT a.*\n FROM Preventivi a\n WHERE a.idPreventivo = '" + idOf(5) + "'\n"));
    QCOMPARE(messages.texts(), QStringList{"Ok ! Query Copiata."});
}

// Cloning, deactivation, deletion, blocking and revisions against the procedures, each
// followed by the list read again on the quote it concerns.
void TestQuotesWindow::stateBlockAndRevisions()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertProducts(*s);
    // Quote 1 counts 30 days from its blocking; quote 2 has a fixed date.
    insertQuote(*s, {.n = 1, .object = "Trenta giorni", .days = 30, .lines = 1});
    insertQuote(*s, {.n = 2, .object = "Data fissa", .fixedExpiry = true, .lines = 1});
    prepare();
    MessageRecorder messages;
    TGESTIONE_PREVENTIVI w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    extract(w);
    QCOMPARE(w.ListRows().rowCount(), 2);

    // Duplicate: the copy is selected.
    select(w, 1);
    QVERIFY(choose(w, "Duplica preventivo"));
    // The recorder answers the question with its default, which lets the duplication go ahead.
    QCOMPARE(messages.texts(), QStringList{"Confermi duplicazione del Preventivo selezionato ?"});
    messages.clear();
    QCOMPARE(w.ListRows().rowCount(), 3);
    // The copy is a new row with a new id and becomes the current row.
    const QString copy = current(w, "idPreventivo");
    QVERIFY(copy != idOf(1) && copy != idOf(2));
    QCOMPARE(current(w, "txDescOggetto"), QStringLiteral("Trenta giorni"));

    // Deactivated while inactive quotes are not listed; reactivated once they are.
    QVERIFY(choose(w, "Disattiva preventivo"));
    QCOMPARE(messages.texts(), QStringList{hidden("Il preventivo disattivato")});
    messages.clear();
    QVERIFY(!w.ListRows().locate("idPreventivo", copy));
    // Including inactive quotes brings the copy back, where the menu offers reactivation.
    w.PAN_Filters->CK_Find_IncludiNonAttivi->setChecked(true);
    extract(w);
    QVERIFY(w.ListRows().locate("idPreventivo", copy));
    w.DG_Preventivi->GotoRow(w.ListRows().currentRow());
    QVERIFY(captions(w).contains("Riattiva preventivo"));
    QVERIFY(choose(w, "Riattiva preventivo"));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(current(w, "idPreventivo"), copy);
    // Reactivation clears the cancellation time, and the quote stays current.
    QVERIFY(w.ListRows().fieldValue("dtCanc").isNull());

    // Deleted: asked first, then gone, a neighbour selected.
    messages.answer = false;
    QVERIFY(choose(w, "Elimina preventivo"));
    QCOMPARE(w.ListRows().rowCount(), 3);
    messages.answer = true;
    messages.clear();
    QVERIFY(choose(w, "Elimina preventivo"));
    QCOMPARE(messages.texts(),
             QStringList{"Confermi eliminazione definitiva del preventivo selezionato ?"});
    messages.clear();
    QCOMPARE(w.ListRows().rowCount(), 2);
    QVERIFY(!w.ListRows().locate("idPreventivo", copy));
    // Removed from the table as well, not only from the list.
    QCOMPARE(s->query("SELECT 1 FROM Preventivi WHERE idPreventivo = ?", {copy}).rowCount(), 0);

    // Blocking a quote counted in days sets and shows its expiry; unblocking removes it.
    select(w, 1);
    QVERIFY(choose(w, "Blocca preventivo"));
    // The expected date is today plus the quote's 30 days, in the format the message uses.
    const QString expiry = QDate::currentDate().addDays(30).toString("dd/MM/yyyy");
    QCOMPARE(messages.texts(),
             QStringList{"Blocco preventivo completato.\n\nLa data di scadenza del preventivo è "
                         "stata impostata a 30 giorni a partire da oggi.\n\nNuova data scadenza " +
                         expiry + "."});
    messages.clear();
    QCOMPARE(current(w, "idPreventivo"), idOf(1));
    QCOMPARE(current(w, "flBloccato").toInt(), 1);
    QVERIFY(choose(w, "Sblocca preventivo"));
    QCOMPARE(messages.texts(),
             QStringList{"Sblocco preventivo completato.\n\nLa data di scadenza è stata rimossa, "
                         "sarà impostata a 30 giorni a partire dal prossimo blocco."});
    messages.clear();
    // Unblocking clears the flag and the computed expiry together.
    QCOMPARE(current(w, "flBloccato").toInt(), 0);
    QVERIFY(w.ListRows().fieldValue("dtScadenza").isNull());
    // A fixed date: blocked without a word.
    select(w, 2);
    // A fixed date needs no expiry computed, so there is no message.
    QVERIFY(choose(w, "Blocca preventivo"));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(current(w, "flBloccato").toInt(), 1);

    // A revision of the blocked quote, selected; undone, the previous one comes back.
    QVERIFY(choose(w, "Crea nuova revisione"));
    // Two messages: the confirmation, then the outcome.
    QCOMPARE(messages.texts(),
             (QStringList{"Confermi creazione nuova revisione del preventivo selezionato ?",
                          "Revisione effettuata."}));
    messages.clear();
    const QString revision = current(w, "idPreventivo");
    QVERIFY(revision != idOf(2));
    // The revision keeps the quote number and raises the revision.
    QCOMPARE(current(w, "nuRevisione").toInt(), 2);
    QCOMPARE(current(w, "nuPreventivo").toInt(), 2);
    QVERIFY(choose(w, "Annulla revisione"));
    QCOMPARE(messages.texts(),
             (QStringList{"Confermi l'annullamento ? Non sarà più possibile recuperare "
                          "l'attuale revisione.",
                          "Annullamento revisione effettuato."}));
    messages.clear();
    // Compared after toUpper, so the letter case of the id as read back does not matter.
    QCOMPARE(current(w, "idPreventivo").toUpper(), idOf(2));
    // Undoing deletes the revision's row.
    QCOMPARE(s->query("SELECT 1 FROM Preventivi WHERE idPreventivo = ?", {revision}).rowCount(), 0);

    // Blocked quotes left out: a quote blocked now disappears with a warning.
    w.PAN_Filters->CK_Find_IncludiBloccati->setChecked(false);
    extract(w);
    select(w, 1);
    QVERIFY(choose(w, "Blocca preventivo"));
    // The last of the messages, after the blocking summary, is the hidden-quote warning.
    QCOMPARE(messages.texts().last(), hidden("Il preventivo bloccato"));
    QVERIFY(!w.ListRows().locate("idPreventivo", idOf(1)));
}

// The windows opened on a quote: one of each kind, brought to the front when open, and the
// quote read again when it closes.
void TestQuotesWindow::childWindows()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertProducts(*s);
    insertQuote(*s, {.n = 1, .object = "Prima", .lines = 1});
    insertQuote(*s, {.n = 2, .object = "Seconda", .lines = 1});
    prepare();
    MessageRecorder messages;
    // made counts factory calls. The QPointer becomes null once the widget is deleted.
    int made = 0;
    QPointer<QWidget> child;
    // A real window that deletes itself on close, so closing it exercises the reread.
    TGESTIONE_PREVENTIVI::registerChildFactory(
        QuoteChild::Dettagli, [&](Session &, const QuoteChildRequest &r) -> QWidget * {
            ++made;
            child = new QWidget;
            child->setWindowTitle(r.txNuPreventivo);
            child->setAttribute(Qt::WA_DeleteOnClose);
            return child;
        });
    TGESTIONE_PREVENTIVI w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    extract(w);
    select(w, 1);
    QVERIFY(choose(w, "Dettaglio prodotti del preventivo"));
    QCOMPARE(made, 1);
    QVERIFY(child && child->isVisible());
    // The name is set on the returned widget by the list window, not by the factory.
    QCOMPARE(child->objectName(), QStringLiteral("DETTAGLI_PREVENTIVO"));
    select(w, 2);
    QVERIFY(choose(w, "Dettaglio prodotti del preventivo"));
    // Still 1: the open details window is reused instead of creating a second one for quote 2.
    QCOMPARE(made, 1);

    // The lines changed the quote meanwhile; closing them shows the change, on that quote.
    s->execute("UPDATE Preventivi SET txDescOggetto = 'Prima, rivista' WHERE idPreventivo = ?",
               {idOf(1)});
    child->close();
    // WA_DeleteOnClose deletes through the event loop, so the check waits until the pointer
    // clears.
    QTRY_VERIFY(!child);
    // The reread lands on the quote of the closed window, although quote 2 was selected last.
    QCOMPARE(current(w, "idPreventivo"), idOf(1));
    QCOMPARE(current(w, "txDescOggetto"), QStringLiteral("Prima, rivista"));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

// A refused save keeps the page and what was typed, and leaves nothing behind.
void TestQuotesWindow::failedSaveKeepsPage()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    prepare();
    MessageRecorder messages;
    TGESTIONE_PREVENTIVI w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // SQLite syntax; it aborts every insert into the quote table.
    s->execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON Preventivi BEGIN SELECT "
               "RAISE(ABORT, 'insert refused'); END");
    QVERIFY(choose(w, "Nuovo preventivo"));
    w.PAN_Input->EF_DescOggetto->SetText(QStringLiteral("Da salvare"));
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    // Exactly one message, starting with the creation error and its code.
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith("Errore creazione nuovo preventivo (ERR.M03)."),
             qPrintable(messages.texts().first()));
    messages.clear();
    QVERIFY(w.PAN_Input->isVisible());
    QCOMPARE(w.CurrentOp(), TGESTIONE_PREVENTIVI::TGENCurrentOp::coGENInsert);
    QCOMPARE(w.PAN_Input->EF_DescOggetto->Text(), QStringLiteral("Da salvare"));

    // The numbering refused after the row was written: the row goes with it.
    s->execute("DROP TRIGGER refuse_insert");
    // The insert now succeeds, and the later step that sets the quote number fails instead.
    s->execute("CREATE TRIGGER refuse_number BEFORE UPDATE OF nuPreventivo ON Preventivi "
               "BEGIN SELECT RAISE(ABORT, 'number refused'); END");
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith(
                 "Errore attribuzione numero e data preventivo (ERR.M05)."),
             qPrintable(messages.texts().first()));
    messages.clear();
    QVERIFY(w.PAN_Input->isVisible());
    // No row remains, so the inserted row was removed when the numbering failed.
    QCOMPARE(s->query("SELECT idPreventivo FROM Preventivi").rowCount(), 0);

    // Once the database accepts it, the same page saves the quote.
    s->execute("DROP TRIGGER refuse_number");
    // The page kept its text through both failures, so the same click now saves.
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(w.ListRows().rowCount(), 1);
    QCOMPARE(current(w, "txDescOggetto"), QStringLiteral("Da salvare"));
}

// "Preventivi" in the main window opens the list once; a second press brings it back.
void TestQuotesWindow::functionButtonOpensTheList()
{
    // A program folder with a prepared database and the machine file that the session reads its
    // connection from.
    TempProgramFolder folder;
    QVERIFY(folder.prepareDatabase());
    Session session(QStringLiteral("DBCONMain"));
    session.configure(
        ConnectionSettings::fromSettings(folder.machineFile(), QStringLiteral("QuovantaDB")));
    // No splash delay, and an end-of-application handler that does nothing, so the main window
    // neither waits nor ends the run.
    TPGM_SPLASH::setCloseDelayMs(0);
    TMAINFORM::setEndApplicationHandler([](int) {});
    RegisterWindows(session);
    // Runs on every exit from the test, failed checks included, and removes what RegisterWindows
    // installed.
    const auto unregister = qScopeGuard([] {
        for (const QString &form : {TMAINFORM::FormClienti,
                                    TMAINFORM::FormSocieta,
                                    TMAINFORM::FormProdotti,
                                    TMAINFORM::FormPreventivi})
            TMAINFORM::unregisterChildFactory(form);
        TVEKGrid::PrintHandler() = nullptr;
    });
    MessageRecorder messages;
    TMAINFORM frame(session);
    // Logs in as ADMIN through command-line arguments, as the program itself would.
    QVERIFY(frame.FormCreate({QStringLiteral("quovanta"),
                              QStringLiteral("-u"),
                              QStringLiteral("ADMIN"),
                              QStringLiteral("-pwd"),
                              QStringLiteral("admin1")}));
    auto *button = FindChild<QToolButton>(&frame, "PB_GestionePreventivi");
    QTest::mouseClick(button, Qt::LeftButton);
    // The first press opens exactly one child, the quote list.
    QCOMPARE(frame.openChildWindows().size(), 1);
    auto *w = qobject_cast<TGESTIONE_PREVENTIVI *>(frame.openChildWindows().first());
    QVERIFY(w && w->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    // A second press opens no second list.
    QCOMPARE(frame.openChildWindows().size(), 1);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

void TestQuotesWindow::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    // The pictures are written only when a folder is given.
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoData(*s);
    server::loadDemoQuotes(*s);
    prepare();
    MessageRecorder messages;
    TGESTIONE_PREVENTIVI w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // A fixed size makes the pictures the same from run to run.
    w.resize(1200, 640);
    w.show();
    // Waits until the window is exposed so grab() paints real content.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // All years, inactive quotes included, so the picture shows a varied list.
    QTest::mouseClick(w.PAN_Filters->CK_Find_AllAnni, Qt::LeftButton);
    w.PAN_Filters->CK_Find_IncludiNonAttivi->setChecked(true);
    extract(w);
    QVERIFY(w.ListRows().rowCount() > 5);
    w.DG_Preventivi->GotoRow(2);
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quotes_list.png"))));
    // Finds the first quote with a customer that is neither blocked nor inactive, so "Modifica"
    // opens the page instead of a refusal. If none matches, the last row stays selected.
    for (int r = 0; r < w.ListRows().rowCount(); ++r) {
        w.DG_Preventivi->GotoRow(r);
        if (!w.ListRows().fieldValue("idCliente").isNull() &&
            w.ListRows().fieldValue("flBloccato").toInt() == 0 &&
            w.ListRows().fieldValue("dtCanc").isNull())
            break;
    }
    QVERIFY(choose(w, "Modifica"));
    // Lets the page lay out before it is grabbed.
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quotes_header.png"))));
    // Cancels so the window closes with nothing written and no prompt.
    QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

QTEST_MAIN(TestQuotesWindow)
#include "tst_quoteswindow.moc"
