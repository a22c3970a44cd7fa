// The customer register offscreen: filters and their statement, creating, changing,
// deactivating and reactivating customers with the row selected again afterwards, the
// rules on bad input, a change by another workstation, and the gallery picture.

#include "LayoutFaults.h"
#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QToolButton>

#include <CustomerFilterPanel.h>
#include <CustomerInputPage.h>
#include <CustomersWindow.h>
#include <DebugLog.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <LookupCombo.h>
#include <MainWindow.h>
#include <RegisterWindows.h>
#include <Server.h>
#include <Settings.h>
#include <SplashWindow.h>
#include <Style.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

class TestCustomersWindow : public QObject
{
    Q_OBJECT
private:
    // Recreated by init for each test function and released by cleanup, so every test starts from
    // a freshly prepared database folder.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Connection used by each window under test. Cleanup resets it before the folder, so it is
    // released before the folder that holds its files.
    std::unique_ptr<Session> m_session;

    // Replaces the whole content of the edit inside the TVEKLabelEdit child with this name by real
    // key clicks, so the widget's own input handling runs, such as upper-casing a code. An empty
    // text just clears the field.
    static void type(QWidget *w, const char *name, const QString &text)
    {
        TVEKEdit *edit = FindChild<TVEKLabelEdit>(w, name)->Edit();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    // A real left click on the named button, radio or check box, so the same signals fire as when
    // the operator presses it.
    static void click(QWidget *w, const char *name)
    {
        QTest::mouseClick(FindChild<QAbstractButton>(w, name), Qt::LeftButton);
    }
    // Chooses a user-menu entry on the current row, as the operator does.
    static bool choose(TGESTIONE_CLIENTI &w, const QString &caption)
    {
        return ChooseInGridMenu(w.DG_Clienti, caption, CurrentRowPoint(w.DG_Clienti));
    }
    // The user-menu entries as the grid shows them. A separator appears as "-", as the expected
    // lists below show.
    static QStringList captions(TGESTIONE_CLIENTI &w) { return GridMenuCaptions(w.DG_Clienti); }
    // Reads a field of the list's current row. Callers rely on the list moving its current row
    // onto the customer just saved or reactivated.
    static QString current(TGESTIONE_CLIENTI &w, const char *field)
    {
        return w.ListRows().fieldValue(QString::fromLatin1(field)).toString();
    }
    // Every listed name, in list order, so a test can compare the exact result of a filter.
    static QStringList listed(TGESTIONE_CLIENTI &w)
    {
        QStringList names;
        for (int r = 0; r < w.ListRows().rowCount(); ++r)
            names << w.ListRows().value(r, "txDenominazione").toString();
        return names;
    }

private slots:
    // Applied once before any test function, so widgets and layouts use the program's own style.
    void initTestCase() { ApplyApplicationStyle(*qApp); }
    // Each test gets a new folder with its database, a session logged in as ADMIN with the demo
    // customers loaded, and the shell pointed at ADMIN's own settings file, where the window's
    // filters are stored.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->prepareDatabase());
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
        m_session->configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                              QStringLiteral("QuovantaDB")));
        m_session->setOperatorName(QStringLiteral("ADMIN"));
        server::loadDemoCustomers(*m_session);
        // The shell carries the same operator. Its settings file is the one the filter test later
        // reads back with IniReadString.
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_folder->userFile(QStringLiteral("ADMIN"));
    }
    // The session is released before the folder whose database it uses.
    void cleanup()
    {
        m_session.reset();
        m_folder.reset();
    }

    void filtersAndSettings();
    void createEditAndState();
    void badInput();
    void changedElsewhere();
    void failedSaveLeavesNothing();
    void developerMenu();
    void layoutFits();
    void functionButtonOpensOneWindow();
    void gallery();
};

// Three windows in turn: the first sets filters and checks the lists and the statement sent. The
// second must open with those filters. The third reads a settings file that holds a single key.
void TestCustomersWindow::filtersAndSettings()
{
    MessageRecorder messages;
    QStringList statements;
    // The flag and the sink are both undone at the end of this function. Otherwise later tests
    // would keep logging into a dead lambda.
    Shell().administrator = true; // statements reach the debug log
    SetDebugLogSink([&](const QString &line) { statements << line; });
    {
        TGESTIONE_CLIENTI w(*m_session);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("GESTIONE_CLIENTI"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Gestione anagrafiche clienti"));
        // Nothing is read until Estrai is pressed.
        QCOMPARE(w.ListRows().rowCount(), 0); // the short form only
        CustomerFilterPanel *f = w.PAN_Filters;
        QVERIFY(f->SCB_Find_Provincia->isVisible());
        QVERIFY(!f->EF_Find_Nazione->isVisible());

        // Typed wildcards match themselves.
        type(&w, "EF_Find_Denominazione", "100%");
        // With "%" taken literally, only the one name that really contains "100%" comes back, and
        // the status bar counts it.
        click(&w, "PB_EstraiElenco");
        QCOMPARE(listed(w), QStringList{"MECCANOTECNICA 100% ITALIANA S.R.L."});
        QCOMPARE(FindChild<QLabel>(&w, "SF_Status")->text(), QStringLiteral(" N° Clienti: 1 "));
        // "_" is also literal: of all names, only the one with a real underscore matches "e_t",
        // regardless of case.
        type(&w, "EF_Find_Denominazione", "e_t");
        click(&w, "PB_EstraiElenco");
        QCOMPARE(listed(w), QStringList{"ESSE_TI IMPIANTI S.R.L."});
        // An apostrophe, from the start of the name.
        type(&w, "EF_Find_Denominazione", "l'art");
        // The second entry of the name group matches from the start of the name. The traced
        // statement shows the typed apostrophe doubled and "%" appended.
        click(&w, "RG_Find_Denominazione_1");
        click(&w, "PB_EstraiElenco");
        QCOMPARE(listed(w), QStringList{"L'ARTIGIANA METALLI S.N.C."});
        // This check relies on the administrator flag set above, which routes statements to the
        // sink.
        QVERIFY(statements.join('\n').contains("EXEC EstraiClienti 1, null, 'l''art%', null"));

        // Nationality switches the place control; every nationality sends no place.
        click(&w, "RG_Find_Nazionalita_1");
        QVERIFY(!f->SCB_Find_Provincia->isVisible());
        QVERIFY(f->EF_Find_Nazione->isVisible());
        click(&w, "RG_Find_Nazionalita_2");
        QVERIFY(!f->SCB_Find_Provincia->isVisible() && !f->EF_Find_Nazione->isVisible());
        // With the name cleared and deactivated customers included, the whole demo register of 45
        // rows comes back.
        type(&w, "EF_Find_Denominazione", "");
        FindChild<QCheckBox>(&w, "CK_Find_IncludiCancellati")->setChecked(true);
        click(&w, "PB_EstraiElenco");
        QCOMPARE(w.ListRows().rowCount(), 45);
        // Most recent first: the first row has the latest activity.
        const QDateTime first = w.ListRows().value(0, "dtMaxOperation").toDateTime();
        for (int r = 1; r < w.ListRows().rowCount(); ++r)
            QVERIFY(w.ListRows().value(r, "dtMaxOperation").toDateTime() <= first);

        // The check box caption follows the slider: singular wording for 1, plural with the number
        // for 5.
        auto *months = FindChild<QSlider>(&w, "TKB_Find_PreventiviMesiN");
        months->setValue(1);
        QCOMPARE(FindChild<QCheckBox>(&w, "CK_Find_PreventiviMesiN")->text(),
                 QStringLiteral("Con preventivi nell'ultimo mese"));
        months->setValue(5);
        QCOMPARE(FindChild<QCheckBox>(&w, "CK_Find_PreventiviMesiN")->text(),
                 QStringLiteral("Con preventivi negli ultimi 5 mesi"));
        // Typed in lower case, the code field stores it in upper case.
        type(&w, "EF_Find_CodCliente", "c00001");
        QCOMPARE(f->EF_Find_CodCliente->Text(), QStringLiteral("C00001")); // upper case
        click(&w, "PB_EstraiElenco");
        QCOMPARE(w.ListRows().rowCount(), 10);
        // Closing and destroying this window is what the next block relies on to find the filters
        // saved.
        w.close();
    }
    // The next window opens with the saved filters.
    {
        TGESTIONE_CLIENTI w(*m_session);
        CustomerFilterPanel *f = w.PAN_Filters;
        QCOMPARE(f->EF_Find_CodCliente->Text(), QStringLiteral("C00001"));
        // The indexes echo the radio entries clicked above: 1 for the name match and 2 for
        // nationality.
        QCOMPARE(f->RG_Find_Denominazione->ItemIndex(), 1);
        QCOMPARE(f->RG_Find_Nazionalita->ItemIndex(), 2);
        QVERIFY(f->CK_Find_IncludiCancellati->isChecked());
        QCOMPARE(f->TKB_Find_PreventiviMesiN->value(), 5);
        // The keys other workstations' files already hold.
        const QString file = Shell().userSettingsFile;
        // Both keys are read as plain strings, in the form other workstations' files already hold.
        // The months key reads "NO", and the months check box was never ticked in the first
        // window.
        QCOMPARE(IniReadString(SettingsSection, "FrmGesCli_FindDenominazione", {}, file), "1");
        QCOMPARE(IniReadString(SettingsSection, "FrmGesCli_PrevMesiN", {}, file), "NO");
        // Resetting gives an empty code, the first radio entries, most-recent ordering ticked,
        // deactivated customers excluded, and the months filter off with the slider at 3.
        click(&w, "PB_AzzeraFiltri");
        QVERIFY(f->EF_Find_CodCliente->Text().isEmpty());
        QCOMPARE(f->RG_Find_Denominazione->ItemIndex(), 0);
        QCOMPARE(f->RG_Find_Nazionalita->ItemIndex(), 0);
        QVERIFY(f->CK_Find_OrdinaRecenti->isChecked());
        QVERIFY(!f->CK_Find_IncludiCancellati->isChecked());
        QVERIFY(!f->CK_Find_PreventiviMesiN->isChecked());
        QCOMPARE(f->TKB_Find_PreventiviMesiN->value(), 3);
    }
    // A file with the first key only: the others read as their usual defaults.
    Shell().userSettingsFile = m_folder->userFile(QStringLiteral("ALTRO"));
    // Only the code key exists, holding an empty value. The missing keys fall back to defaults
    // that differ from the reset above: deactivated customers included, and the months filter
    // ticked at 1.
    QVERIFY(IniWriteString(SettingsSection, "FrmGesCli_CodCliente", "", Shell().userSettingsFile));
    {
        TGESTIONE_CLIENTI w(*m_session);
        CustomerFilterPanel *f = w.PAN_Filters;
        QCOMPARE(f->RG_Find_Denominazione->ItemIndex(), 0);
        QCOMPARE(f->RG_Find_Nazionalita->ItemIndex(), 0);
        QVERIFY(f->CK_Find_OrdinaRecenti->isChecked());
        QVERIFY(f->CK_Find_IncludiCancellati->isChecked());
        QVERIFY(f->CK_Find_PreventiviMesiN->isChecked());
        QCOMPARE(f->TKB_Find_PreventiviMesiN->value(), 1);
    }
    SetDebugLogSink(nullptr);
    Shell().administrator = false;
    // Fails with the recorded texts if any message box came up during the whole test.
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

// One new customer goes through insert, a change into a foreign customer, deactivation and
// reactivation. After each step the test checks the list row and the data stored by the
// DatiCliente procedure.
void TestCustomersWindow::createEditAndState()
{
    MessageRecorder messages;
    TGESTIONE_CLIENTI w(*m_session);
    w.show();
    click(&w, "PB_EstraiElenco");
    // The count under the default filters, to compare with after the insert.
    const int before = w.ListRows().rowCount();
    // "-" is a separator. Disattiva is offered on an active row; Riattiva replaces it later on a
    // deactivated one.
    QCOMPARE(captions(w),
             (QStringList{"Nuovo cliente", "Modifica", "Disattiva", "-", "Info supplementari"}));

    // New customer: saved with its code, the list read again on it.
    QVERIFY(choose(w, "Nuovo cliente"));
    // Insert mode shows the input page in place of the filter panel, with a caption naming the
    // operation.
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENInsert);
    QVERIFY(w.PAN_Input->isVisible());
    QVERIFY(!w.PAN_Filters->isVisible());
    QCOMPARE(FindChild<QLabel>(&w, "PAN_Desc_TipoOperazione")->text(),
             QStringLiteral("Nuovo Cliente"));
    type(&w, "EF_Denominazione", "Nuova Officina S.r.l.");
    type(&w, "EF_PartitaIVA", "09067901505");
    type(&w, "EF_EmailPEC", "PEC@Officina.IT");
    // The province is set directly on the lookup combo rather than typed.
    w.PAN_Input->SCB_Provincia->SetText(QStringLiteral("BG"));
    // Saving returns to coGENNone, hides the page and reads the list again, with the current row
    // on the new customer.
    click(&w, "PB_Ok_Input");
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENNone);
    QVERIFY(!w.PAN_Input->isVisible());
    QCOMPARE(w.ListRows().rowCount(), before + 1);
    QCOMPARE(current(w, "txDenominazione"), QStringLiteral("Nuova Officina S.r.l."));
    QCOMPARE(current(w, "txCodCliente"), QStringLiteral("C000046"));
    QCOMPARE(current(w, "txProvincia"), QStringLiteral("BG"));
    const QString id = current(w, "idCliente");
    // Read back from the database: the PEC address is lower-cased, the nation defaults to Italia
    // for an Italian customer, and the inserting operator is ADMIN.
    DataSet row = m_session->callForRows(ProcCall("DatiCliente", {ProcArg::id(id)}));
    QCOMPARE(row.value(0, "txEmailPEC").toString(), QStringLiteral("pec@officina.it"));
    QCOMPARE(row.value(0, "txNazione").toString(), QStringLiteral("Italia"));
    QCOMPARE(row.value(0, "txUtenteIn").toString(), QStringLiteral("ADMIN"));

    // Change it into a foreign customer: no province is kept.
    QVERIFY(choose(w, "Modifica"));
    // In modify mode the caption carries the customer's code, and the page is filled from the
    // stored row.
    QCOMPARE(FindChild<QLabel>(&w, "PAN_Desc_TipoOperazione")->text(),
             QStringLiteral("Modifica Cliente: C000046"));
    QCOMPARE(w.PAN_Input->EF_PartitaIVA->Text(), QStringLiteral("09067901505"));
    QCOMPARE(w.PAN_Input->SCB_Provincia->Text(), QStringLiteral("BG"));
    // The second nationality entry marks the customer foreign and shows the nation edit.
    click(&w, "RG_Nazionalita_1");
    QVERIFY(w.PAN_Input->IsForeign());
    QVERIFY(w.PAN_Input->EF_Nazione->isVisible());
    type(&w, "EF_Nazione", "Svizzera");
    type(&w, "EF_Telefono", "+41 52 000");
    click(&w, "PB_Ok_Input");
    // Foreign now, so the Italian filter no longer lists it.
    QCOMPARE(messages.texts(),
             QStringList{"Il cliente modificato non è visibile con i filtri applicati.\n\n"
                         "Cambiare le impostazioni."});
    messages.clear();
    // The saved customer is missing from the list read under the Italian filter, yet the database
    // holds it as foreign, with the province cleared.
    QVERIFY(!w.ListRows().locate("idCliente", id));
    row = m_session->callForRows(ProcCall("DatiCliente", {ProcArg::id(id)}));
    QCOMPARE(row.value(0, "flEstero").toInt(), 1);
    QCOMPARE(row.value(0, "txNazione").toString(), QStringLiteral("Svizzera"));
    QVERIFY(row.value(0, "txProvincia").isNull());
    QCOMPARE(row.value(0, "txUtenteMod").toString(), QStringLiteral("ADMIN"));

    // Deactivated while inactive customers are not listed: it disappears, with a warning.
    click(&w, "RG_Find_Nazionalita_2");
    click(&w, "PB_EstraiElenco");
    QVERIFY(w.ListRows().locate("idCliente", id));
    // locate moves only the data's current row. GotoRow brings the grid onto it, so the menu acts
    // on that customer.
    w.DG_Clienti->GotoRow(w.ListRows().currentRow());
    QVERIFY(choose(w, "Disattiva"));
    QCOMPARE(messages.texts(),
             QStringList{"Il cliente disattivato non è visibile con i filtri applicati.\n\n"
                         "Cambiare le impostazioni."});
    QVERIFY(!w.ListRows().locate("idCliente", id));
    messages.clear();

    // With deactivated customers included the row shows again, and its menu offers Riattiva.
    FindChild<QCheckBox>(&w, "CK_Find_IncludiCancellati")->setChecked(true);
    click(&w, "PB_EstraiElenco");
    QVERIFY(w.ListRows().locate("idCliente", id));
    w.DG_Clienti->GotoRow(w.ListRows().currentRow());
    QVERIFY(captions(w).contains("Riattiva"));
    // Reactivation gives no message, keeps the current row on the same customer and clears dtCanc.
    QVERIFY(choose(w, "Riattiva"));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(current(w, "idCliente"), id);
    QVERIFY(w.ListRows().fieldValue("dtCanc").isNull());
}

// Each refusal must leave the input page open in insert mode and add no row to Clienti.
void TestCustomersWindow::badInput()
{
    MessageRecorder messages;
    TGESTIONE_CLIENTI w(*m_session);
    w.show();
    // Counted straight from the table, so a refused save is seen to add nothing.
    const int before = m_session->query("SELECT idCliente FROM Clienti").rowCount();
    QVERIFY(choose(w, "Nuovo cliente"));

    // No name: refused, naming the field; the page stays.
    click(&w, "PB_Ok_Input");
    QCOMPARE(messages.texts(), QStringList{"Indicare la Ragione Sociale del cliente."});
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENInsert);
    messages.clear();

    // Over-long paste is cut to the field's limit.
    QGuiApplication::clipboard()->setText(QString(300, QChar('X')));
    w.PAN_Input->EF_Denominazione->Edit()->Paste();
    QCOMPARE(w.PAN_Input->EF_Denominazione->Text().size(), 200);
    // Typing replaces the pasted text, since the helper selects everything first.
    type(&w, "EF_Denominazione", "Codici Sbagliati S.r.l.");

    // A wrong check digit is a warning the operator may decline ...
    type(&w, "EF_PartitaIVA", "09067901506");
    // Answering No to the question keeps the page in insert mode and writes nothing.
    messages.answer = false;
    click(&w, "PB_Ok_Input");
    QCOMPARE(messages.requests.size(), 1);
    QCOMPARE(messages.requests.at(0).kind, MessageKind::Question);
    QVERIFY(messages.texts().at(0).contains("Partita IVA", Qt::CaseInsensitive));
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENInsert);
    QCOMPARE(m_session->query("SELECT idCliente FROM Clienti").rowCount(), before);
    // ... or confirm.
    messages.clear();
    // Answering Yes saves the number exactly as typed.
    messages.answer = true;
    click(&w, "PB_Ok_Input");
    QCOMPARE(messages.requests.size(), 1);
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENNone);
    QCOMPARE(current(w, "txPartitaIVA"), QStringLiteral("09067901506"));

    // Closing during an edit asks first.
    QVERIFY(choose(w, "Modifica"));
    messages.clear();
    messages.answer = false;
    QVERIFY(!w.close());
    QCOMPARE(messages.texts(), QStringList{"Confermi l'annullamento dell'operazione in corso ?"});
    click(&w, "PB_Annulla_Input");
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENNone);
}

// Another workstation changed the customer while it was on the input page: nothing is
// overwritten, and the operator may reload.
void TestCustomersWindow::changedElsewhere()
{
    MessageRecorder messages;
    TGESTIONE_CLIENTI w(*m_session);
    w.show();
    // A name part that matches exactly one demo customer.
    type(&w, "EF_Find_Denominazione", "rulli");
    click(&w, "PB_EstraiElenco");
    QCOMPARE(w.ListRows().rowCount(), 1);
    const QString id = current(w, "idCliente");
    QVERIFY(choose(w, "Modifica"));
    type(&w, "EF_Telefono", "049 111");

    // A second session on the same settings, under its own connection name, changes the telephone
    // behind the window.
    Session other(QStringLiteral("other"));
    other.configure(m_session->settings());
    other.execute("UPDATE Clienti SET txTelefono = '049 999' WHERE idCliente = ?", {id});

    // The question offers a reload. Answering Yes keeps modify mode and replaces the typed "049
    // 111" with the stored value, so nothing is overwritten.
    messages.answer = true;
    click(&w, "PB_Ok_Input");
    QCOMPARE(messages.requests.size(), 1);
    QVERIFY(messages.texts().at(0).contains("modificato da un'altra postazione"));
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENModify);
    // Reloaded: the page shows what the other workstation stored.
    QCOMPARE(w.PAN_Input->EF_Telefono->Text(), QStringLiteral("049 999"));
    QCOMPARE(m_session->query("SELECT txTelefono FROM Clienti WHERE idCliente = ?", {id})
                 .value(0, 0)
                 .toString(),
             QStringLiteral("049 999"));
    // Saving again now works.
    messages.clear();
    // After the reload the save goes through and the list row shows the new number.
    type(&w, "EF_Telefono", "049 222");
    click(&w, "PB_Ok_Input");
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(current(w, "txTelefono"), QStringLiteral("049 222"));
}

// The code cannot be assigned: the whole save is undone, no customer without code.
void TestCustomersWindow::failedSaveLeavesNothing()
{
    MessageRecorder messages;
    // With C000045 moved away, the next save fails with ERR.C03. The page stays in insert mode,
    // and no row without a code remains.
    m_session->execute("UPDATE Clienti SET txCodCliente = 'C999999' WHERE txCodCliente = "
                       "'C000045'");
    TGESTIONE_CLIENTI w(*m_session);
    w.show();
    QVERIFY(choose(w, "Nuovo cliente"));
    type(&w, "EF_Denominazione", "Senza Codice S.r.l.");
    click(&w, "PB_Ok_Input");
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().at(0).startsWith("Errore recupero nuovo codice cliente (ERR.C03)."),
             qPrintable(messages.texts().at(0)));
    QCOMPARE(w.CurrentOp(), TGESTIONE_CLIENTI::TGENCurrentOp::coGENInsert);
    QCOMPARE(
        m_session->query("SELECT idCliente FROM Clienti WHERE txCodCliente IS NULL").rowCount(), 0);
    // Once codes are available again, the same page saves.
    messages.clear();
    // With the code put back, pressing Ok on the same page saves, and the customer gets C000046.
    m_session->execute("UPDATE Clienti SET txCodCliente = 'C000045' WHERE txCodCliente = "
                       "'C999999'");
    click(&w, "PB_Ok_Input");
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(m_session
                 ->query("SELECT txCodCliente FROM Clienti WHERE txDenominazione = "
                         "'Senza Codice S.r.l.'")
                 .value(0, 0)
                 .toString(),
             QStringLiteral("C000046"));
}

// Developer mode adds an entry that copies a query for the current customer.
void TestCustomersWindow::developerMenu()
{
    MessageRecorder messages;
    Shell().developerMode = true;
    TGESTIONE_CLIENTI w(*m_session);
    w.show();
    QCOMPARE(captions(w), QStringList{"Nuovo cliente"}); // nothing listed yet
    click(&w, "PB_EstraiElenco");
    // mid(3) skips the first three entries. The rest is Info supplementari, then another separator
    // and the developer entry.
    QCOMPARE(captions(w).mid(3),
             (QStringList{"-", "Info supplementari", "-", "Copia Id in clipboard"}));
    const QString id = current(w, "idCliente");
    QVERIFY(choose(w, "Copia Id in clipboard"));
    // Reset before the checks, because a failing QCOMPARE returns at once and would leave the mode
    // on for later tests.
    Shell().developerMode = false;
    QCOMPARE(messages.texts(), QStringList{"Ok ! Query Copiata."});
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        "SELECT a.*\n FROM Clienti a\n WHERE a.idCliente = '" + id + "'\n"));
}

// At 1100 by 640, LayoutFaults must find nothing wrong in the filter panel or in the input page
// opened through Modifica.
void TestCustomersWindow::layoutFits()
{
    MessageRecorder messages;
    TGESTIONE_CLIENTI w(*m_session);
    w.resize(1100, 640);
    w.show();
    // Waits until the window is shown, so geometry is settled before the panels are checked.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(LayoutFaults(w.PAN_Filters), QStringList());
    click(&w, "PB_EstraiElenco");
    QVERIFY(choose(w, "Modifica"));
    QCOMPARE(LayoutFaults(w.PAN_Input), QStringList());
    click(&w, "PB_Annulla_Input");
}

// The frame's "Clienti" button opens the register once: a second press brings the same
// window to the front instead of opening another.
void TestCustomersWindow::functionButtonOpensOneWindow()
{
    // Full demo data, no splash delay and an end handler that does nothing, so the frame can start
    // and close inside the test.
    server::loadDemoData(*m_session);
    TPGM_SPLASH::setCloseDelayMs(0);
    TMAINFORM::setEndApplicationHandler([](int) {});
    RegisterWindows(*m_session);
    // Runs when the function returns, even after a failed check. It removes the factories and the
    // print handler that RegisterWindows set, so they do not carry into other tests.
    const auto unregister = qScopeGuard([] {
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormClienti);
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormSocieta);
        TVEKGrid::PrintHandler() = nullptr;
    });
    MessageRecorder messages;
    TMAINFORM frame(*m_session);
    // Logs in as ADMIN with command-line style arguments, as at program start.
    QVERIFY(frame.FormCreate({QStringLiteral("quovanta"),
                              QStringLiteral("-u"),
                              QStringLiteral("ADMIN"),
                              QStringLiteral("-pwd"),
                              QStringLiteral("admin1")}));
    auto *button = FindChild<QToolButton>(&frame, "PB_GestioneClienti");
    QVERIFY(!button->isHidden());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(frame.openChildWindows().size(), 1);
    auto *w = qobject_cast<TGESTIONE_CLIENTI *>(frame.openChildWindows().first());
    QVERIFY(w);
    QCOMPARE(w->objectName(), TMAINFORM::FormClienti);
    QVERIFY(w->isVisible());
    click(w, "PB_EstraiElenco");
    QVERIFY(w->ListRows().rowCount() > 0); // the prepared customers are there

    // Another window on top, then the button again.
    QTest::mouseClick(FindChild<QToolButton>(&frame, "PB_ManSocieta"), Qt::LeftButton);
    QCOMPARE(frame.openChildWindows().size(), 2);
    QMdiArea *area = frame.mdiArea();
    // After the second window opens, the customers window is no longer on top of the stacking
    // order.
    QVERIFY(area->subWindowList(QMdiArea::StackingOrder).last()->widget() != w);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(frame.openChildWindows().size(), 2);
    // Still a single customers window, now the topmost one.
    QCOMPARE(frame.findChildren<TGESTIONE_CLIENTI *>().size(), 1);
    QCOMPARE(area->subWindowList(QMdiArea::StackingOrder).last()->widget(), w);
    QVERIFY(messages.texts().isEmpty());
}

void TestCustomersWindow::gallery()
{
    // Skipped unless the environment variable names a folder. The two pictures are written there.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    MessageRecorder messages;
    TGESTIONE_CLIENTI w(*m_session);
    w.resize(1100, 640);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    FindChild<QCheckBox>(&w, "CK_Find_IncludiCancellati")->setChecked(true);
    click(&w, "PB_EstraiElenco");
    // The third row is selected in the list picture.
    w.DG_Clienti->GotoRow(2);
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("customers_list.png"))));
    QVERIFY(choose(w, "Modifica"));
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("customers_input.png"))));
    click(&w, "PB_Annulla_Input");
}

QTEST_MAIN(TestCustomersWindow)
#include "tst_customerswindow.moc"
