// The quote's folder window offscreen over the real procedures, on both engines: the panels
// it starts with, choosing the root, the export that creates the folder, writes the PDF,
// stores the names and blocks the quote, its refusals and failures, the web link and the
// mail link on the clipboard, the quote list read again after a stored link, and the
// gallery pictures.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <DesktopServices.h>
#include <Dialect.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <QuoteFilterPanel.h>
#include <QuoteFolderDialog.h>
#include <QuoteFolderWindow.h>
#include <QuotesWindow.h>
#include <RegisterWindows.h>
#include <Server.h>
#include <Settings.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

namespace {

// Every helper addresses this one id: insertQuote writes it, requestOf sends it to the window and
// stored reads it back, so each test works on a single row of Preventivi.
const QString quoteId = QStringLiteral("{00000000-0000-0000-0000-000000000007}");
// The folder name the window builds for quote 7 of 2024 with four digits, customer "Alfa Srl" and
// object "Fornitura": the zero-padded number, "_", the year, then customer and object each in
// parentheses.
const QString alfaFolder = QStringLiteral("0007_2024 (Alfa Srl) (Fornitura)");

// One row of Preventivi as the tests need it; the defaults give quote 7, revision 1, not blocked,
// expiry counted 30 days from blocking. An empty folder or url leaves that column out of the
// insert, so it stays NULL.
struct Quote
{
    int number = 7;
    int revision = 1;
    bool blocked = false;
    bool fixedExpiry = false;
    int days = 30;
    QString folder;
    QString url;
};

// Builds the column map, then one "?" per column, and runs a parameterised INSERT; QVariantMap's
// keys() and values() walk the map in the same key order, so each column name lines up with its
// value.
void insertQuote(Session &s, const Quote &q)
{
    QVariantMap row{
        {"idPreventivo", quoteId},
        {"nuAnnoPreventivo", 2024},
        {"nuPreventivo", q.number},
        {"nuRevisione", q.revision},
        {"dtPreventivo", server::Dialect::dateTimeValue(QDateTime::currentDateTime())},
        {"txNuPreventivo", QStringLiteral("%1/2024 Rev. %2").arg(q.number).arg(q.revision)},
        {"txDescOggetto", "Fornitura"},
        {"flScadenzaFissa", q.fixedExpiry ? 1 : 0},
        {"nuGGScadDalBlocco", q.days},
        {"flBloccato", q.blocked ? 1 : 0},
    };
    // Only a fixed expiry gets a date, 9 March 2031, which is the "09/03/2031" that the fixed-date
    // notice in exportFileAndLink_data expects.
    if (q.fixedExpiry)
        row.insert("dtScadenza",
                   server::Dialect::dateTimeValue(QDateTime(QDate(2031, 3, 9), QTime())));
    // Left out rather than written empty, so tests can check these columns with isNull().
    if (!q.folder.isEmpty())
        row.insert("txNomeFolder", q.folder);
    if (!q.url.isEmpty())
        row.insert("txURLFilePDF", q.url);
    QStringList marks;
    for (qsizetype i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO Preventivi (%1) VALUES (%2)")
                  .arg(row.keys().join(", "), marks.join(", ")),
              row.values());
}

// The request the window's Start takes, built from the same Quote so window and row agree on
// number, revision, folder and link; the customer name travels only here, since insertQuote writes
// no customer column.
QuoteChildRequest requestOf(const Quote &q, const QString &customer = QStringLiteral("Alfa Srl"))
{
    QuoteChildRequest r;
    r.idPreventivo = quoteId;
    // Same text as the row's txNuPreventivo; for the defaults it is "7/2024 Rev. 1", which
    // arranging finds in the window title.
    r.txNuPreventivo = QStringLiteral("%1/2024 Rev. %2").arg(q.number).arg(q.revision);
    r.txDescOggetto = QStringLiteral("Fornitura");
    r.flBloccato = q.blocked;
    r.txDenominazione = customer;
    r.nuPreventivo = QString::number(q.number);
    r.nuAnnoPreventivo = QStringLiteral("2024");
    r.txNomeFolder = q.folder;
    r.txURLFilePDF = q.url;
    r.nuRevisione = q.revision;
    return r;
}

// Reads one column of the quote row; the field name is spliced into the SQL, so callers pass
// literal column names only. A NULL column comes back as a null QVariant, which the tests check
// with isNull().
QVariant stored(Session &s, const char *field)
{
    return s
        .query(QStringLiteral("SELECT %1 FROM Preventivi WHERE idPreventivo = ?")
                   .arg(QString::fromLatin1(field)),
               {quoteId})
        .value(0, 0);
}

// Lists the visible panels in this fixed order, so the expected lists in the tests must follow the
// same order; isVisibleTo(&w) judges each panel relative to the window.
QStringList visiblePanels(const TFOLDER_PREVENTIVO &w)
{
    QStringList out;
    for (QFrame *panel : {w.PAN_SelectFolder,
                          w.PAN_PercorsoFolder,
                          w.PAN_ExportPrev,
                          w.PAN_OperazioniFolder,
                          w.PAN_PrepareLinkForMail,
                          w.PAN_NomeFolder})
        if (panel->isVisibleTo(&w))
            out << panel->objectName();
    return out;
}

// A real mouse press and release through QTest; refusalsAndFailures uses QAbstractButton::click()
// instead where the button is hidden.
void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// A stand-in for the layout window's export: a small PDF at the path asked for.
struct FakeExport
{
    // Every path asked for is recorded before anything else, failed attempts included, so tests
    // count export attempts by its size.
    QStringList paths;
    bool succeed = true;
    // With succeed true and write false the export reports success yet leaves no file, the case
    // refusalsAndFailures uses to show the window checks the file itself.
    bool write = true;
    QString reason;
    // Runs after the path is recorded and before the PDF is written; refusalsAndFailures uses it
    // to delete the quote in the middle of an export.
    std::function<void()> before;

    // The lambdas capture this and the counter pointer, so the FakeExport and the int must outlive
    // the window that holds the context.
    QuoteFolderContext context(int *blocked)
    {
        QuoteFolderContext c;
        c.exportPdf = [this](const QString &path, QString *error) {
            paths << path;
            if (before)
                before();
            if (succeed && write) {
                QFile f(path);
                // A file that cannot be opened fails the export without setting the error text.
                if (!f.open(QIODevice::WriteOnly))
                    return false;
                // A few bytes with the PDF header and end marker, enough for the window to find a
                // non-empty file.
                f.write("%PDF-1.4\n%%EOF\n");
            }
            // The reason is handed back only on failure and only when the caller passed somewhere
            // to put it; an empty reason gives the bare error message.
            if (!succeed && error)
                *error = reason;
            return succeed;
        };
        c.quoteBlocked = [blocked] {
            ++*blocked;
        };
        return c;
    }
};

// Shown after a web link is stored; exportFileAndLink and listReadAgainAfterLink both expect it.
const QString storedNotice = QStringLiteral("Memorizzazione effettuata.");
// Shown whenever the clipboard does not hold an http or https address.
const QString noLinkText =
    QStringLiteral("Non è presente un link web valido negli appunti.\n\nRipetere l'operazione.");

} // namespace

class TestQuoteFolderWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the per-test settings file and the quotes root; it is removed with the test object.
    QTemporaryDir m_dir;
    QString m_root; // an existing root, without its trailing separator
    // Paths handed to the desktop's show-in-folder handler, in order, instead of opening a file
    // manager.
    QStringList m_shown;

    // Resets the shell state, deletes the settings file and recreates an empty root, then writes
    // the root setting with a trailing '/' only when withRoot, so without it the key is absent.
    // Windows are built after this call, so they see the new state. It also captures
    // show-in-folder calls and clears the clipboard so no link leaks between tests.
    void prepare(bool withRoot = true)
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        QFile::remove(Shell().userSettingsFile);
        m_root = m_dir.filePath(QStringLiteral("Preventivi"));
        QDir(m_root).removeRecursively();
        // A failing QVERIFY here returns from prepare only, and the calling test carries on.
        QVERIFY(QDir().mkpath(m_root));
        if (withRoot)
            QVERIFY(IniWriteString(SettingsSection,
                                   SettingsKey::General_PrevsPath,
                                   m_root + u'/',
                                   Shell().userSettingsFile));
        m_shown.clear();
        SetDesktopHandlers(
            {.showFileInFolder = [this](const QString &p) { m_shown << p; }, .openDocument = {}});
        QApplication::clipboard()->clear();
    }
    // Reads a key from this test's settings file; a missing key reads as an empty string.
    QString setting(const QString &key) const
    {
        return IniReadString(SettingsSection, key, QString(), Shell().userSettingsFile);
    }

private slots:
    // The style and the server procedures are set up once for all tests.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    // Undoes each hook a test may install, the desktop handlers, the folder dialog and the Folder
    // child factory, so none carries over to the next test.
    void cleanup()
    {
        SetDesktopHandlers({});
        SetFolderDialog(nullptr);
        TGESTIONE_PREVENTIVI::unregisterChildFactory(QuoteChild::Folder);
    }
    void arranging_data();
    void arranging();
    void chooseRoot();
    void exportFileAndLink_data();
    void exportFileAndLink();
    void folderNamePanel();
    void existingAndVanishedFolder();
    void refusalsAndFailures();
    void openFolder();
    void listReadAgainAfterLink();
    void gallery();
};

// Each row gives where the window is started from, whether a root is set, the quote's folder and
// link, and the panels expected. From the list only the operations panel shows, plus the mail
// panel with a link, whatever the root. From the layout the selection and path panels always show,
// export needs a root, operations needs a folder and mail needs a link.
void TestQuoteFolderWindow::arranging_data()
{
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<bool>("withRoot");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("panels");
    const QString url = QStringLiteral("https://files.example.com/q7.pdf");
    QTest::newRow("list") << true << true << alfaFolder << QString()
                          << QStringList{"PAN_OperazioniFolder"};
    QTest::newRow("list with link")
        << true << false << alfaFolder << url
        << QStringList{"PAN_OperazioniFolder", "PAN_PrepareLinkForMail"};
    QTest::newRow("layout without root")
        << false << false << QString() << url
        << QStringList{"PAN_SelectFolder", "PAN_PercorsoFolder", "PAN_PrepareLinkForMail"};
    QTest::newRow("layout, no folder yet")
        << false << true << QString() << QString()
        << QStringList{"PAN_SelectFolder", "PAN_PercorsoFolder", "PAN_ExportPrev"};
    QTest::newRow("layout, filed") << false << true << alfaFolder << url
                                   << QStringList{"PAN_SelectFolder",
                                                  "PAN_PercorsoFolder",
                                                  "PAN_ExportPrev",
                                                  "PAN_OperazioniFolder",
                                                  "PAN_PrepareLinkForMail"};
}

// Runs on SQLite only and without migrate, since the window here works from the request alone and
// nothing is read from or written to the quote table.
void TestQuoteFolderWindow::arranging()
{
    QFETCH(bool, fromList);
    QFETCH(bool, withRoot);
    QFETCH(QString, folder);
    QFETCH(QString, url);
    QFETCH(QStringList, panels);
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    prepare(withRoot);
    MessageRecorder messages;
    TFOLDER_PREVENTIVO w(*s, {});
    // Designated initialisers keep the Quote defaults, number 7 and revision 1, so the title below
    // reads "7/2024 Rev. 1".
    w.Start(fromList, requestOf({.folder = folder, .url = url}));
    w.show();
    QCOMPARE(visiblePanels(w), panels);
    QCOMPARE(w.windowTitle(),
             QStringLiteral("Gestione cartella del preventivo n° 7/2024 Rev. 1 : \"Fornitura\""));
    // With a root the label shows the setting as written, with its '/'; without one it shows the
    // prompt to set a path.
    QCOMPARE(w.SF_Path_Preventivi->text(),
             withRoot ? m_root + u'/' : QStringLiteral("Impostare un percorso."));
    // The window is as tall as its visible panels.
    int panelsHeight = 0;
    for (const QString &name : panels)
        panelsHeight += FindChild<QFrame>(&w, name)->height();
    // Allows up to 60 pixels over the sum of the visible panels' heights, so the window must
    // shrink when panels hide.
    QVERIFY2(w.height() >= panelsHeight && w.height() < panelsHeight + 60,
             qPrintable(QStringLiteral("%1 for %2").arg(w.height()).arg(panelsHeight)));
    if (!url.isEmpty())
        QVERIFY(w.WEB_LinkFile->text().contains(url));
    QVERIFY(messages.texts().isEmpty());
}

// The folder dialog is replaced by a lambda that records the caption, starting folder and accept
// label of each call and returns answer; an empty answer counts as a cancel.
void TestQuoteFolderWindow::chooseRoot()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    prepare(false);
    MessageRecorder messages;
    TFOLDER_PREVENTIVO w(*s, {});
    w.Start(false, requestOf({.folder = alfaFolder}));
    w.show();
    struct Asked
    {
        QString caption, folder, accept;
    };
    QList<Asked> asked;
    QString answer;
    SetFolderDialog(
        [&](QWidget *, const QString &caption, const QString &folder, const QString &accept) {
            asked << Asked{caption, folder, accept};
            return answer;
        });
    // Cancelled: nothing changes.
    click(w.PB_Imposta_Path_Preventivi);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].caption, QStringLiteral("Seleziona percorso della cartella dei preventivi"));
    QCOMPARE(asked[0].accept, QStringLiteral("Seleziona"));
    // Even with a folder on the request, no root means neither export nor operations shows.
    QCOMPARE(visiblePanels(w), (QStringList{"PAN_SelectFolder", "PAN_PercorsoFolder"}));
    QCOMPARE(setting(SettingsKey::General_PrevsPath), QString());

    // Chosen without the trailing separator: it gets one, is kept and opens the export.
    answer = m_root;
    click(w.PB_Imposta_Path_Preventivi);
    // The root as the window stores it: native separators and exactly one trailing separator, e.g.
    // ".../Preventivi" becomes ".../Preventivi/" on Unix and "...\Preventivi\" on Windows; it goes
    // to the label, the settings file and the shell state alike.
    const QString root = QDir::toNativeSeparators(m_root) + QDir::separator();
    QCOMPARE(w.SF_Path_Preventivi->text(), root);
    QCOMPARE(setting(SettingsKey::General_PrevsPath), root);
    QCOMPARE(Shell().quotesRootFolder, root);
    // With a root, the export panel appears and the folder on the request brings the operations
    // panel; the mail panel stays hidden because the request has no link.
    QCOMPARE(
        visiblePanels(w),
        (QStringList{
            "PAN_SelectFolder", "PAN_PercorsoFolder", "PAN_ExportPrev", "PAN_OperazioniFolder"}));
    // The next choice starts there, and a root chosen with its separator keeps just one.
    answer = root;
    click(w.PB_Imposta_Path_Preventivi);
    // The dialog opens at the root chosen before, and an answer already ending in a separator is
    // stored unchanged, not with two.
    QCOMPARE(asked.last().folder, root);
    QCOMPARE(setting(SettingsKey::General_PrevsPath), root);
    QVERIFY(messages.texts().isEmpty());
}

void TestQuoteFolderWindow::exportFileAndLink_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("fixedExpiry");
    QTest::addColumn<QString>("notice");
    // Today plus 30 days in dd/MM/yyyy, the expiry the window sets for a quote counted from
    // blocking.
    const QString days =
        QStringLiteral("Il preventivo esportato è stato bloccato.\n\nLa data di scadenza "
                       "del preventivo è stata impostata a 30 giorni a partire da oggi."
                       "\n\nNuova data scadenza ") +
        QDate::currentDate().addDays(30).toString(QStringLiteral("dd/MM/yyyy")) + u'.';
    // With a fixed date the notice still names the 30 days but gives the row's fixed date as the
    // new expiry.
    const QString fixed = QStringLiteral(
        "Il preventivo esportato è stato bloccato.\n\nData di scadenza attualmente impostata: 30 "
        "giorni a partire da oggi.\n\nNuova data scadenza 09/03/2031.");
    QTest::newRow("sqlite, days from blocking") << Engine::SQLite << false << days;
    QTest::newRow("sqlite, fixed date") << Engine::SQLite << true << fixed;
    QTest::newRow("postgresql, days from blocking") << Engine::PostgreSQL << false << days;
    QTest::newRow("postgresql, fixed date") << Engine::PostgreSQL << true << fixed;
}

// The whole life of a quote's folder: export with a new folder, names stored, quote
// blocked and told, the file shown; then the web link stored in the blocked quote and the
// mail link on the clipboard.
void TestQuoteFolderWindow::exportFileAndLink()
{
    QFETCH(Engine, engine);
    QFETCH(bool, fixedExpiry);
    QFETCH(QString, notice);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    // The schema is created here because this test inserts and reads a real quote row.
    server::migrate(*s);
    const Quote quote{.fixedExpiry = fixedExpiry};
    insertQuote(*s, quote);
    prepare();
    MessageRecorder messages;
    FakeExport exporter;
    int blocked = 0;
    TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
    // A customer with '&' shows the character carried into the folder name and escaped later in
    // the mail link's HTML.
    w.Start(false, requestOf(quote, QStringLiteral("Alfa & Figli")));
    w.show();

    click(w.PB_ExportPrev);
    // The first click only asks for confirmation; the recorder's answer lets it go on to the
    // folder-name panel, the only panel left visible.
    QCOMPARE(messages.texts(), QStringList{"Confermi esportazione del preventivo ?"});
    QCOMPARE(visiblePanels(w), QStringList{"PAN_NomeFolder"});
    messages.clear();
    // Ok makes the folder under the root, writes the PDF there named after the folder, stores
    // folder and file names, blocks the quote, tells the new expiry and shows the file.
    click(w.PB_Ok_Input);

    // Quote 7 padded to the four digits, "_2024", then customer and object; the '&' stays as it is
    // in the folder name.
    const QString folder = QStringLiteral("0007_2024 (Alfa & Figli) (Fornitura)");
    const QString pdf = m_root + u'/' + folder + u'/' + folder + QStringLiteral(".pdf");
    QCOMPARE(exporter.paths, QStringList{pdf});
    QVERIFY(QFileInfo(pdf).isFile());
    QCOMPARE(stored(*s, "txNomeFolder").toString(), folder);
    QCOMPARE(stored(*s, "txNomeFilePDF").toString(), folder);
    QCOMPARE(stored(*s, "flBloccato").toInt(), 1);
    QCOMPARE(messages.texts(), QStringList{notice});
    QCOMPARE(blocked, 1);
    QCOMPARE(m_shown, QStringList{pdf});
    // The settings file was empty, so the four digits used were also saved for next time.
    QCOMPARE(setting(QStringLiteral("FrmFolderPrev_NuDigits")), QStringLiteral("4"));
    // The name panel closes and the stored folder brings the operations panel; the mail panel
    // waits for a link.
    QCOMPARE(
        visiblePanels(w),
        (QStringList{
            "PAN_SelectFolder", "PAN_PercorsoFolder", "PAN_ExportPrev", "PAN_OperazioniFolder"}));
    messages.clear();

    // Blocked now: no second export.
    click(w.PB_ExportPrev);
    QCOMPARE(messages.texts(),
             QStringList{"Il preventivo è bloccato, non è possibile esportarlo."});
    QCOMPARE(exporter.paths.size(), 1);
    messages.clear();

    // The web link: only an http(s) address from the clipboard is stored, trimmed, and the
    // blocked quote takes it.
    for (const QString &notALink : {QString(),
                                    QStringLiteral("   "),
                                    QStringLiteral("ftp://files.example.com/q.pdf"),
                                    QStringLiteral("javascript:alert(1)"),
                                    QStringLiteral("vedi allegato")}) {
        QApplication::clipboard()->setText(notALink);
        click(w.PB_SalvaUrlFilePDF);
        QCOMPARE(messages.texts(), QStringList{noLinkText});
        messages.clear();
    }
    QVERIFY(stored(*s, "txURLFilePDF").isNull());
    // Changes() stays false while nothing is stored; the list uses it to decide whether to read
    // the quote again.
    QVERIFY(!w.Changes());
    QVERIFY(!w.PAN_PrepareLinkForMail->isVisibleTo(&w));
    const QString url = QStringLiteral("https://files.example.com/q?n=7&r=1");
    // Blanks and a newline around the address are trimmed before it is stored.
    QApplication::clipboard()->setText(QStringLiteral("  ") + url + QStringLiteral("\n"));
    click(w.PB_SalvaUrlFilePDF);
    QCOMPARE(messages.texts(), QStringList{storedNotice});
    QCOMPARE(stored(*s, "txURLFilePDF").toString(), url);
    QVERIFY(w.Changes());
    QVERIFY(w.PAN_PrepareLinkForMail->isVisibleTo(&w));
    messages.clear();

    // The mail link: the PDF's name linked to the address, both escaped, and the address as
    // plain text.
    click(w.PB_PrepareLink);
    QCOMPARE(messages.texts(),
             QStringList{"Puoi incollare il link al preventivo nella mail al cliente."});
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasHtml() && data->hasText());
    QCOMPARE(data->html(),
             QStringLiteral("<a href=\"https://files.example.com/q?n=7&amp;r=1\">0007_2024 "
                            "(Alfa &amp; Figli) (Fornitura)</a>"));
    QCOMPARE(data->text(), url);
    QVERIFY(!QFile::exists(QDir(ProgramFolder()).filePath(QStringLiteral("LINK_FILEPREV.html"))));
}

// The folder-name panel: digits from the setting, raised by a longer number, never below
// it; the preview follows; "Annulla" brings the panels back.
void TestQuoteFolderWindow::folderNamePanel()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    prepare();
    // Four digits are saved first, fewer than the five that quote 12345 needs.
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("FrmFolderPrev_NuDigits"), "4", Shell().userSettingsFile));
    MessageRecorder messages;
    FakeExport exporter;
    int blocked = 0;
    TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
    // The window is created before the row exists; the quote is only read once the export runs.
    const Quote quote{.number = 12345};
    insertQuote(*s, quote);
    w.Start(false, requestOf(quote));
    w.show();
    click(w.PB_ExportPrev);
    QCOMPARE(visiblePanels(w), QStringList{"PAN_NomeFolder"});
    // Opening the panel raises the digits to the number's five and saves them at once, before any
    // Ok.
    QCOMPARE(setting(QStringLiteral("FrmFolderPrev_NuDigits")), QStringLiteral("5"));
    QCOMPARE(w.UD_CifreNuPrev->value(), 5);
    QCOMPARE(w.EF_NumPreventivo->Text(), QStringLiteral("12345_2024"));
    QCOMPARE(w.SF_NomeFolder->text(), QStringLiteral("12345_2024 (Alfa Srl) (Fornitura)"));
    // Going under the number's length is refused: the spin box stays at 5.
    w.UD_CifreNuPrev->setValue(4);
    QCOMPARE(w.UD_CifreNuPrev->value(), 5);
    w.UD_CifreNuPrev->setValue(7);
    // Seven digits pad 12345 with two zeros, and the folder preview follows.
    QCOMPARE(w.EF_NumPreventivo->Text(), QStringLiteral("0012345_2024"));
    QCOMPARE(w.SF_NomeFolder->text(), QStringLiteral("0012345_2024 (Alfa Srl) (Fornitura)"));
    w.EF_DescOggetto->Edit()->selectAll();
    QTest::keyClicks(w.EF_DescOggetto->Edit(), QStringLiteral("Pompe"));
    // Editing the object or the customer rebuilds the preview at once.
    QCOMPARE(w.SF_NomeFolder->text(), QStringLiteral("0012345_2024 (Alfa Srl) (Pompe)"));
    w.EF_DescCliente->Edit()->selectAll();
    QTest::keyClicks(w.EF_DescCliente->Edit(), QStringLiteral("Beta"));
    QCOMPARE(w.SF_NomeFolder->text(), QStringLiteral("0012345_2024 (Beta) (Pompe)"));
    const int panelHeight = w.height();
    // Cancelling restores the earlier panels and the smaller height, and nothing is exported,
    // created or stored.
    click(w.PB_Annulla_Input);
    QCOMPARE(visiblePanels(w),
             (QStringList{"PAN_SelectFolder", "PAN_PercorsoFolder", "PAN_ExportPrev"}));
    QVERIFY(w.height() < panelHeight);
    QVERIFY(exporter.paths.isEmpty());
    QVERIFY(QDir(m_root).isEmpty());
    QVERIFY(stored(*s, "txNomeFolder").isNull());
    QCOMPARE(messages.texts(), QStringList{"Confermi esportazione del preventivo ?"});
    messages.clear();

    // Ok keeps the digits chosen.
    click(w.PB_ExportPrev);
    w.UD_CifreNuPrev->setValue(6);
    messages.answer = true;
    click(w.PB_Ok_Input);
    QCOMPARE(setting(QStringLiteral("FrmFolderPrev_NuDigits")), QStringLiteral("6"));
    // Six digits pad 12345 with one zero.
    QCOMPARE(w.NomeFolder(), QStringLiteral("012345_2024 (Alfa Srl) (Fornitura)"));
}

// Revision 3 of a filed quote goes into the folder it has; a folder gone from the disk is
// forgotten and the name asked again.
void TestQuoteFolderWindow::existingAndVanishedFolder()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    const Quote quote{.revision = 3, .folder = alfaFolder};
    insertQuote(*s, quote);
    prepare();
    MessageRecorder messages;
    FakeExport exporter;
    int blocked = 0;
    {
        TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
        w.Start(false, requestOf(quote));
        w.show();
        // The stored folder no longer exists: after confirmation the window warns, forgets the
        // name and asks for a new one with an empty name.
        click(w.PB_ExportPrev);
        QCOMPARE(messages.texts(),
                 (QStringList{"Confermi esportazione del preventivo ?",
                              "Il percorso della cartella del preventivo non è più valido, "
                              "reimpostarlo."}));
        QCOMPARE(visiblePanels(w), QStringList{"PAN_NomeFolder"});
        QVERIFY(w.NomeFolder().isEmpty());
        // This window is destroyed at the end of the block, before the second one is built.
        click(w.PB_Annulla_Input);
        // Nothing was stored: the quote keeps its folder until a new one is made.
        QCOMPARE(stored(*s, "txNomeFolder").toString(), alfaFolder);
    }
    messages.clear();
    // With the folder back on disk, the export goes straight into it without the name panel.
    QVERIFY(QDir(m_root).mkdir(alfaFolder));
    TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
    w.Start(false, requestOf(quote));
    w.show();
    click(w.PB_ExportPrev);
    // Revision 3 puts " Rev. 3" after the number in the file name, while revision 1 in
    // exportFileAndLink got no suffix.
    const QString pdf =
        m_root + u'/' + alfaFolder + QStringLiteral("/0007_2024 Rev. 3 (Alfa Srl) (Fornitura).pdf");
    QCOMPARE(exporter.paths, QStringList{pdf});
    QVERIFY(QFileInfo(pdf).isFile());
    // The file name is stored without its ".pdf".
    QCOMPARE(stored(*s, "txNomeFilePDF").toString(),
             QStringLiteral("0007_2024 Rev. 3 (Alfa Srl) (Fornitura)"));
    QCOMPARE(stored(*s, "flBloccato").toInt(), 1);
    QCOMPARE(blocked, 1);
    QCOMPARE(messages.texts().size(), 2); // the question and the notice
}

void TestQuoteFolderWindow::refusalsAndFailures()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    const Quote quote;
    insertQuote(*s, quote);
    MessageRecorder messages;
    FakeExport exporter;
    int blocked = 0;
    // The checks for an export that went wrong: no file name, not blocked, no block callback,
    // nothing shown; a failing QVERIFY returns from this lambda only.
    auto nothingStored = [&] {
        QVERIFY(stored(*s, "txNomeFilePDF").isNull());
        QCOMPARE(stored(*s, "flBloccato").toInt(), 0);
        QCOMPARE(blocked, 0);
        QVERIFY(m_shown.isEmpty());
    };

    // No root, and a declined confirmation.
    prepare(false);
    {
        TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
        w.Start(false, requestOf(quote));
        w.show();
        w.PB_ExportPrev->click(); // hidden without a root, and refused all the same
        QCOMPARE(messages.texts(),
                 QStringList{"Impostare prima il percorso della cartella di tutti i preventivi"});
    }
    prepare();
    messages.clear();
    TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
    w.Start(false, requestOf(quote));
    w.show();
    // A declined confirmation leaves the panels as they were, with no name panel.
    messages.answer = false;
    click(w.PB_ExportPrev);
    QCOMPARE(visiblePanels(w),
             (QStringList{"PAN_SelectFolder", "PAN_PercorsoFolder", "PAN_ExportPrev"}));
    messages.answer = true;
    messages.clear();

    // An object no folder may be named after: both messages, nothing made.
    click(w.PB_ExportPrev);
    w.EF_DescOggetto->Edit()->selectAll();
    // A '/' and a '"' in the object make a folder name that cannot be created.
    QTest::keyClicks(w.EF_DescOggetto->Edit(), QStringLiteral("Pompe 3/4\""));
    click(w.PB_Ok_Input);
    const QString badPath = m_root + QStringLiteral("/0007_2024 (Alfa Srl) (Pompe 3/4\")");
    QCOMPARE(messages.texts(),
             (QStringList{
                 "Confermi esportazione del preventivo ?",
                 QStringLiteral("Attenzione !  Impossibile creare la cartella [%1].").arg(badPath),
                 "Rimuovi eventuali caratteri speciali dalle descrizioni del cliente e "
                 "dell'oggetto."}));
    // The second message, the one with the path, is raised as a system error; the name panel stays
    // open so the descriptions can be fixed.
    QCOMPARE(messages.requests.at(1).kind, MessageKind::SystemError);
    QCOMPARE(visiblePanels(w), QStringList{"PAN_NomeFolder"});
    QVERIFY(QDir(m_root).isEmpty());
    QVERIFY(stored(*s, "txNomeFolder").isNull());
    messages.clear();

    // A failed export: its reason told, no file, nothing stored past the folder.
    const QString pdf = m_root + u'/' + alfaFolder + u'/' + alfaFolder + QStringLiteral(".pdf");
    // The folder is made and stored before the export, so a failed export leaves the folder name
    // in the row but no PDF, no file name and no block.
    exporter.succeed = false;
    exporter.reason = QStringLiteral("Spazio su disco esaurito.");
    w.EF_DescOggetto->Edit()->selectAll();
    QTest::keyClicks(w.EF_DescOggetto->Edit(), QStringLiteral("Fornitura"));
    click(w.PB_Ok_Input);
    QCOMPARE(messages.texts(),
             QStringList{"Errore esportazione preventivo\n\n(Spazio su disco esaurito.)"});
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(stored(*s, "txNomeFolder").toString(), alfaFolder);
    nothingStored();
    messages.clear();

    // An older PDF of that name does not make a failed export a success, nor does an
    // export that claims success without writing anything.
    {
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    exporter.reason.clear();
    // The folder now exists and is stored, so this click goes from the confirmation straight to
    // the export, as in existingAndVanishedFolder; an empty reason gives the message alone.
    click(w.PB_ExportPrev);
    QCOMPARE(
        messages.texts(),
        (QStringList{"Confermi esportazione del preventivo ?", "Errore esportazione preventivo"}));
    QVERIFY(QFile::remove(pdf));
    exporter.succeed = true;
    exporter.write = false;
    messages.clear();
    click(w.PB_ExportPrev);
    // last() because the confirmation comes first.
    QCOMPARE(messages.texts().last(), QStringLiteral("Errore esportazione preventivo"));
    nothingStored();
    messages.clear();

    // The quote removed meanwhile: the PDF stays written, the failure is told by its step.
    exporter.write = true;
    // Deletes the row after the path is recorded and before the PDF is written, so the file exists
    // but storing its name fails.
    exporter.before = [&] {
        s->execute(QStringLiteral("DELETE FROM Preventivi WHERE idPreventivo = ?"), {quoteId});
    };
    click(w.PB_ExportPrev);
    // The failure names its step and code, with the reason after a CR-LF blank line; the quote is
    // not reported as blocked.
    QCOMPARE(
        messages.texts(),
        (QStringList{"Confermi esportazione del preventivo ?",
                     "Errore memorizzazione nome file PDF (ERR.Y02).\r\n\r\n(Il preventivo non "
                     "esiste più.)"}));
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(blocked, 0);
    messages.clear();
    QApplication::clipboard()->setText(QStringLiteral("https://files.example.com/q7.pdf"));
    click(w.PB_SalvaUrlFilePDF);
    // Storing a link on the deleted quote fails with its own code, and Changes() stays false.
    QCOMPARE(
        messages.texts(),
        QStringList{"Errore memorizzazione link web al PDF (ERR.Y03).\r\n\r\n(Il preventivo non "
                    "esiste più.)"});
    QVERIFY(!w.Changes());
}

// "Apri cartella del preventivo " shows the stored PDF, and nothing outside the root.
void TestQuoteFolderWindow::openFolder()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    prepare();
    MessageRecorder messages;
    // Each call builds its own window from the list for revision 2 with the given PDF name, clicks
    // open and destroys it.
    auto open = [&](const QString &pdfName) {
        TFOLDER_PREVENTIVO w(*s, {});
        QuoteChildRequest request = requestOf({.revision = 2, .folder = alfaFolder});
        request.txNomeFilePDF = pdfName;
        w.Start(true, request);
        w.show();
        click(w.PB_OpenFolderPrev);
    };
    const QString folder = m_root + u'/' + alfaFolder + u'/';
    const QString revision2 = QStringLiteral("0007_2024 Rev. 2 (Alfa Srl) (Fornitura)");
    // The stored folder does not exist yet, so the window warns and shows nothing.
    open(revision2);
    QCOMPARE(messages.texts(),
             QStringList{"Il percorso della cartella del preventivo non è più valido, "
                         "reimpostarlo."});
    QVERIFY(m_shown.isEmpty());
    messages.clear();
    QVERIFY(QDir(m_root).mkdir(alfaFolder));
    // A plain name is shown as that name plus ".pdf" in the quote's folder.
    open(QStringLiteral("Offerta firmata"));
    // A name that climbs out of the folder is not used; the file shown is the one named from
    // number, revision, customer and object.
    open(QStringLiteral("../../segreti"));
    QCOMPARE(m_shown,
             (QStringList{folder + QStringLiteral("Offerta firmata.pdf"),
                          folder + revision2 + QStringLiteral(".pdf")}));
    QVERIFY(messages.texts().isEmpty());
    // Without a root the window asks for one before opening anything.
    prepare(false);
    open(revision2);
    QCOMPARE(messages.texts(),
             QStringList{"Impostare prima il percorso della cartella di tutti i preventivi"});
}

// Opened from the list, the window comes back closed; a stored link has the list read the
// quote again.
void TestQuoteFolderWindow::listReadAgainAfterLink()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertQuote(*s, {.blocked = true, .folder = alfaFolder});
    prepare();
    MessageRecorder messages;
    // The list window and its children are registered on this session, so the folder window can be
    // reached from the grid menu.
    RegisterWindows(*s);
    TGESTIONE_PREVENTIVI list(*s);
    // The list lives on the stack, so closing it must not delete it.
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.resize(1000, 600);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // All years and non-active quotes are included so the inserted quote is listed whatever its
    // year and state.
    QTest::mouseClick(list.PAN_Filters->CK_Find_AllAnni, Qt::LeftButton);
    list.PAN_Filters->CK_Find_IncludiNonAttivi->setChecked(true);
    QTest::mouseClick(list.PAN_Filters->PB_EstraiElenco, Qt::LeftButton);
    QVERIFY(list.ListRows().locate("idPreventivo", quoteId));
    QVERIFY(list.ListRows().fieldValue("txURLFilePDF").isNull());

    const QString url = QStringLiteral("https://files.example.com/q7.pdf");
    bool operated = false;
    // The zero-delay timer fires from the event loop that runs while the folder window is open,
    // which is why the window is found as the active modal widget; a failing check returns from
    // this lambda only, and operated shows it ran.
    QTimer::singleShot(0, &list, [&] {
        auto *w = qobject_cast<TFOLDER_PREVENTIVO *>(QApplication::activeModalWidget());
        QVERIFY(w);
        operated = true;
        // Opened from the list, with a folder and no link, only the operations panel shows.
        QCOMPARE(visiblePanels(*w), QStringList{"PAN_OperazioniFolder"});
        QApplication::clipboard()->setText(url);
        click(w->PB_SalvaUrlFilePDF);
        // The window is closed with reject(), yet the stored link alone has the list read the
        // quote again.
        w->reject();
    });
    QVERIFY(
        ChooseInGridMenu(list.DG_Preventivi, QStringLiteral("Gestione cartella del preventivo")));
    QVERIFY(operated);
    // QTRY_COMPARE waits for the reloaded row to show the new link.
    QTRY_COMPARE(list.ListRows().fieldValue("txURLFilePDF").toString(), url);
    QCOMPARE(messages.texts(), QStringList{storedNotice});
}

void TestQuoteFolderWindow::gallery()
{
    // Screenshots are taken only when a target folder is given in the environment.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    const Quote quote{.folder = alfaFolder,
                      .url = QStringLiteral("https://files.example.com/"
                                            "preventivi/0007_2024.pdf")};
    insertQuote(*s, quote);
    prepare();
    MessageRecorder messages;
    FakeExport exporter;
    int blocked = 0;
    {
        // The first picture: a filed quote with a link, so the panels of a filed quote are shown.
        TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
        w.Start(false, requestOf(quote));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_folder.png"))));
    }
    TFOLDER_PREVENTIVO w(*s, exporter.context(&blocked));
    // An empty Quote's request has no folder, so the export opens the name panel for the second
    // picture.
    w.Start(false, requestOf({}));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    click(w.PB_ExportPrev);
    // Pending events are handled so the panel is laid out before it is grabbed.
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_folder_name.png"))));
    click(w.PB_Annulla_Input);
}

// QTEST_MAIN creates the QApplication and runs the slots; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestQuoteFolderWindow)
#include "tst_quotefolderwindow.moc"
