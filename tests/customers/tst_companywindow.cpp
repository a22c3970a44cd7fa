// The company window offscreen: view only, creation of the first record, changes with and
// without the administrator flag, the Italian and foreign rules, the check-character
// warning, and a change from another workstation reported without overwriting it.

#include "UiFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>

#include <CompanyWindow.h>
#include <LookupCombo.h>
#include <MainWindow.h>
#include <RegisterWindows.h>
#include <SplashWindow.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

// Each test starts from a new database in a temporary program folder, built in init and dropped in
// cleanup, so no stored rows pass from one test to the next. The test then loads the demo firm or
// leaves the table empty, sets the operator's rights through logOn, and drives the window by the
// object names of its children.
class TestCompanyWindow : public QObject
{
    Q_OBJECT

private:
    // Built in init before the session that reads this folder's machine file; cleanup resets the
    // session first and this folder after it.
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Session> m_session;

    // Returns the inner edit of the labelled edit with this object name, and passes the caller's
    // source location on to FindChild.
    static TVEKEdit *
    edit(QWidget *w, const char *name, std::source_location where = std::source_location::current())
    {
        return FindChild<TVEKLabelEdit>(w, name, where)->Edit();
    }
    // Calls QAbstractButton::click directly, so the window does not have to be shown; a disabled
    // button ignores the call.
    static void click(QWidget *w, const char *name) { FindChild<QPushButton>(w, name)->click(); }
    // Writes the operator name, rights and administrator flag into the shared Shell state and
    // gives the session the same name. Every test calls it before it builds the window, and the
    // name set here is the one later read back as the last modifier.
    void logOn(QList<Permission> permissions, bool administrator)
    {
        Shell().operatorName = QStringLiteral("ROSSI");
        Shell().permissions = permissions;
        Shell().administrator = administrator;
        m_session->setOperatorName(Shell().operatorName);
    }
    // Tests that skip this start with an empty Societa table, and the modify button then begins an
    // insert instead of a change.
    void loadDemo() { server::loadDemoData(*m_session); }
    // Reads the table straight from the database, so the checks see what was committed rather than
    // what the window shows.
    DataSet stored() { return m_session->query(QStringLiteral("SELECT * FROM Societa")); }

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->prepareDatabase());
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
        m_session->configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                              QStringLiteral("QuovantaDB")));
    }
    void cleanup()
    {
        m_session.reset();
        m_folder.reset();
    }

    // Holding only the view right, the operator sees the demo firm, but every field and both
    // combos are locked and the modify, OK and cancel buttons stay hidden.
    void viewOnlyWithoutChangePermission()
    {
        loadDemo();
        logOn({Permission::CompanyView}, false);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        QCOMPARE(w.objectName(), QStringLiteral("MAN_SOCIETA"));
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Società"));
        auto *pages = FindChild<QTabWidget>(&w, "TAB_Societa");
        QCOMPARE(pages->tabText(pages->indexOf(FindChild<QWidget>(&w, "TSH_Dettaglio"))),
                 QString::fromUtf8("Dettaglio Società"));
        QCOMPARE(edit(&w, "EF_RagSoc")->Text(),
                 QStringLiteral("Officine Meccaniche Brianza S.p.A."));
        QCOMPARE(edit(&w, "EF_PartitaIVA")->Text(), QStringLiteral("04127331082"));
        QCOMPARE(FindChild<TKSBComboBox>(&w, "SCB_CodProvincia")->Text(), QStringLiteral("MB"));
        // QVERIFY2 prints the name of any edit that turns out to be writable.
        for (const char *name : {"EF_RagSoc",
                                 "EF_Indirizzo",
                                 "EF_Cap",
                                 "EF_CodiceFiscale",
                                 "EF_PartitaIVA",
                                 "EF_SitoWeb"})
            QVERIFY2(edit(&w, name)->isReadOnly(), name);
        QVERIFY(!FindChild<TKSBComboBox>(&w, "SCB_CodProvincia")->isEnabled());
        QVERIFY(!FindChild<QCheckBox>(&w, "CK_Estero")->isEnabled());
        QVERIFY(FindChild<QPushButton>(&w, "PB_ModifySocieta")->isHidden());
        QVERIFY(FindChild<QPushButton>(&w, "PB_Ok")->isHidden());
        QVERIFY(FindChild<QPushButton>(&w, "PB_Annulla")->isHidden());
        // No message may be raised just by loading the record.
        QVERIFY(messages.texts().isEmpty());
    }

    // No demo data here, so the modify button starts an insert, and the identity fields are open
    // even without the administrator flag.
    void firstCompanyIsCreatedByAnyChanger()
    {
        logOn({Permission::CompanyChange}, false);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        QVERIFY(!FindChild<QPushButton>(&w, "PB_ModifySocieta")->isHidden());
        click(&w, "PB_ModifySocieta");
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENInsert);
        QVERIFY(!FindChild<QPushButton>(&w, "PB_ModifySocieta")->isEnabled());
        QVERIFY(!FindChild<QPushButton>(&w, "PB_Ok")->isHidden());
        // Nobody is locked out of the identity of a firm that does not exist yet.
        QVERIFY(!edit(&w, "EF_RagSoc")->isReadOnly());
        QVERIFY(!edit(&w, "EF_PartitaIVA")->isReadOnly());

        // An empty form is refused with one message only, the one for the company name, so
        // validation stops at the first missing field.
        click(&w, "PB_Ok");
        QCOMPARE(messages.texts(), QStringList{"Ragione sociale obbligatoria"});
        // Over-long pastes are cut to the field's limit, codes keep only what they may hold.
        QGuiApplication::clipboard()->setText(QString(300, u'x'));
        edit(&w, "EF_RagSoc")->Paste();
        // 300 pasted characters are cut to 250.
        QCOMPARE(edit(&w, "EF_RagSoc")->Text().size(), 250);
        QGuiApplication::clipboard()->setText(QStringLiteral("it 0636-3391001 / 99"));
        edit(&w, "EF_PartitaIVA")->Paste();
        // Only the digits of the pasted text are kept, in order, up to 11: "0636", "3391001" and
        // "99" give 13 digits, and the last two no longer fit.
        QCOMPARE(edit(&w, "EF_PartitaIVA")->Text(), QStringLiteral("06363391001"));
        // Both fields are emptied and the name is typed again, so the next OK gets past the name
        // check and stops at the missing codes.
        edit(&w, "EF_PartitaIVA")->SetText(QString());
        edit(&w, "EF_RagSoc")->SetText(QString());
        QTest::keyClicks(edit(&w, "EF_RagSoc"), QStringLiteral("Torneria Lariana S.r.l."));
        messages.clear();
        click(&w, "PB_Ok");
        QCOMPARE(messages.texts(), QStringList{"Codice fiscale o partita IVA obbligatoria"});
        // Nothing is written while validation fails.
        QCOMPARE(stored().rowCount(), 0);

        // keyClicks types one character at a time: the space and the X are refused, and the final
        // 9 would be a twelfth digit.
        QTest::keyClicks(edit(&w, "EF_PartitaIVA"), QStringLiteral("0636 3391001X9"));
        QCOMPARE(edit(&w, "EF_PartitaIVA")->Text(), QStringLiteral("06363391001")); // 11 digits
        QTest::keyClicks(edit(&w, "EF_Cap"), QStringLiteral("239001"));
        // The postcode takes five digits; the sixth one typed is refused.
        QCOMPARE(edit(&w, "EF_Cap")->Text(), QStringLiteral("23900"));
        FindChild<TKSBComboBox>(&w, "SCB_CodProvincia")->SetText(QStringLiteral("LC"));
        messages.clear();
        click(&w, "PB_Ok");
        QCOMPARE(messages.texts(), QStringList{});
        // A successful save returns the window to no operation.
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENNone);
        const DataSet rows = stored();
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.value(0, "txRagioneSociale").toString(),
                 QStringLiteral("Torneria Lariana S.r.l."));
        QCOMPARE(rows.value(0, "txCodProvincia").toString(), QStringLiteral("LC"));
        QCOMPARE(rows.value(0, "txCap").toString(), QStringLiteral("23900"));
        // Fields left blank are stored as NULL, not as empty text.
        QVERIFY(rows.value(0, "txIndirizzo").isNull());
        QVERIFY(rows.value(0, "txDescNazioneEstera").isNull());
        // The key is made by the save, not typed; only its length of 38 characters is checked.
        QCOMPARE(rows.value(0, "idSocieta").toString().size(), 38);
        QVERIFY(edit(&w, "EF_RagSoc")->isReadOnly()); // back to view
    }

    // Runs the next test twice: once for a plain operator and once with the administrator flag.
    void changeKeepsTheIdentityOfAStoredFirm_data()
    {
        QTest::addColumn<bool>("administrator");
        QTest::newRow("operator") << false;
        QTest::newRow("administrator") << true;
    }
    // On a stored firm, name, tax code and VAT number can be edited only with the administrator
    // flag, while the address and the province are open in both rows.
    void changeKeepsTheIdentityOfAStoredFirm()
    {
        QFETCH(bool, administrator);
        loadDemo();
        logOn({Permission::CompanyChange}, administrator);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        click(&w, "PB_ModifySocieta");
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENModify);
        for (const char *name : {"EF_RagSoc", "EF_CodiceFiscale", "EF_PartitaIVA"})
            QVERIFY2(edit(&w, name)->isReadOnly() == !administrator, name);
        QVERIFY(!edit(&w, "EF_Indirizzo")->isReadOnly());
        QVERIFY(FindChild<TKSBComboBox>(&w, "SCB_CodProvincia")->isEnabled());

        // keyClicks inserts at the cursor, so the demo address is cleared first, or the new text
        // would be added to it.
        edit(&w, "EF_Indirizzo")->clear();
        QTest::keyClicks(edit(&w, "EF_Indirizzo"), QStringLiteral("Viale Lombardia 7"));
        click(&w, "PB_Ok");
        QCOMPARE(messages.texts(), QStringList{});
        const DataSet rows = stored();
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.value(0, "txIndirizzo").toString(), QStringLiteral("Viale Lombardia 7"));
        // The VAT number was not touched and is written back unchanged.
        QCOMPARE(rows.value(0, "txPartitaIVA").toString(), QStringLiteral("04127331082"));
        QCOMPARE(rows.value(0, "txUtenteMod").toString(), QStringLiteral("ROSSI"));
        QCOMPARE(edit(&w, "EF_Indirizzo")->Text(), QStringLiteral("Viale Lombardia 7"));
    }

    // The administrator flag keeps the codes editable here, so the foreign checkbox can be tested
    // alone: foreign shows the country and hides the province, allows 50 characters and aligns the
    // postcode left, and going back to Italian empties the codes.
    void foreignAndItalianRules()
    {
        loadDemo();
        logOn({Permission::CompanyChange, Permission::CompanyView}, true);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        click(&w, "PB_ModifySocieta");
        auto *estero = FindChild<QCheckBox>(&w, "CK_Estero");
        auto *country = FindChild<TVEKLabelEdit>(&w, "EF_NazioneEstera");
        auto *province = FindChild<TKSBComboBox>(&w, "SCB_CodProvincia");
        QVERIFY(country->isHidden());
        QCOMPARE(edit(&w, "EF_CodiceFiscale")->maxLength(), 16);
        QCOMPARE(edit(&w, "EF_Cap")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

        estero->click();
        QVERIFY(!country->isHidden());
        QVERIFY(province->isHidden());
        QCOMPARE(edit(&w, "EF_Cap")->maxLength(), 50);
        QCOMPARE(edit(&w, "EF_PartitaIVA")->maxLength(), 50);
        QCOMPARE(edit(&w, "EF_Cap")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        // Going foreign keeps the Italian VAT number already in the field.
        QCOMPARE(edit(&w, "EF_PartitaIVA")->Text(), QStringLiteral("04127331082")); // kept
        edit(&w, "EF_PartitaIVA")->clear();
        QTest::keyClicks(edit(&w, "EF_PartitaIVA"), QStringLiteral("che-123.456.789"));
        // A foreign VAT number keeps its letters and punctuation, and the letters are turned to
        // upper case.
        QCOMPARE(edit(&w, "EF_PartitaIVA")->Text(), QStringLiteral("CHE-123.456.789"));

        click(&w, "PB_Ok");
        // A foreign firm without a country is refused, and the window stays in modify.
        QCOMPARE(messages.texts(), QStringList{"Nazione estera obbligatoria"});
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENModify);

        // Back to Italian: the codes written for abroad go.
        estero->click();
        QVERIFY(country->isHidden());
        QVERIFY(!province->isHidden());
        for (const char *name : {"EF_Cap", "EF_CodiceFiscale", "EF_PartitaIVA"})
            QVERIFY2(edit(&w, name)->Text().isEmpty(), name);
        QCOMPARE(edit(&w, "EF_PartitaIVA")->maxLength(), 11);
        QTest::keyClicks(edit(&w, "EF_CodiceFiscale"), QStringLiteral("rss-mra85t10a562s"));
        // The hyphen is dropped and the letters are made upper case, which leaves the 16
        // characters that the Italian limit allows.
        QCOMPARE(edit(&w, "EF_CodiceFiscale")->Text(), QStringLiteral("RSSMRA85T10A562S"));

        // Foreign again: the VAT number emptied by the switch to Italian is stored as NULL, and so
        // is the hidden province.
        estero->click();
        QTest::keyClicks(country->Edit(), QStringLiteral("Svizzera"));
        messages.clear();
        click(&w, "PB_Ok");
        QCOMPARE(messages.texts(), QStringList{});
        const DataSet rows = stored();
        QCOMPARE(rows.value(0, "flEstero").toInt(), 1);
        QCOMPARE(rows.value(0, "txDescNazioneEstera").toString(), QStringLiteral("Svizzera"));
        QVERIFY(rows.value(0, "txCodProvincia").isNull());
        QVERIFY(rows.value(0, "txPartitaIVA").isNull());
    }

    // The demo VAT number with its last digit changed: the save asks a question that names the
    // check character it expected, and the answer decides whether the change is stored.
    void wrongCheckCharacterWarnsAndMayBeKept()
    {
        loadDemo();
        logOn({Permission::CompanyChange}, true);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        click(&w, "PB_ModifySocieta");
        edit(&w, "EF_PartitaIVA")->clear();
        QTest::keyClicks(edit(&w, "EF_PartitaIVA"), QStringLiteral("04127331083"));

        messages.answer = false; // the operator goes back to correct it
        click(&w, "PB_Ok");
        // The question is asked once; answering no leaves the window in modify and the stored
        // number as it was.
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.first().kind, MessageKind::Question);
        QVERIFY2(messages.texts().first().contains(QStringLiteral("(atteso \"2\")")),
                 qPrintable(messages.texts().first()));
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENModify);
        QCOMPARE(stored().value(0, "txPartitaIVA").toString(), QStringLiteral("04127331082"));

        messages.clear();
        messages.answer = true; // an old register's code is kept on purpose
        click(&w, "PB_Ok");
        // Answering yes gets the same single question, after which the changed number is stored
        // and the window leaves modify.
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENNone);
        QCOMPARE(stored().value(0, "txPartitaIVA").toString(), QStringLiteral("04127331083"));

        // Once stored, an untouched code is not questioned at every change.
        click(&w, "PB_ModifySocieta");
        messages.clear();
        click(&w, "PB_Ok");
        QCOMPARE(messages.texts(), QStringList{});
    }

    // After the window has entered modify, a second session changes the phone numbers. The save is
    // then refused with an error, and neither that change nor the fax typed here overwrites the
    // other.
    void changeFromAnotherWorkstationIsNotOverwritten()
    {
        loadDemo();
        logOn({Permission::CompanyChange}, true);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        click(&w, "PB_ModifySocieta");
        {
            // A session with its own connection name, so the update goes through a second
            // connection; it is destroyed at the end of the block, before the save.
            Session other(QStringLiteral("ui_test_other"));
            other.configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                             QStringLiteral("QuovantaDB")));
            other.execute(QStringLiteral("UPDATE Societa SET txTelefoni = '039 7777777'"));
        }
        edit(&w, "EF_Fax")->clear();
        QTest::keyClicks(edit(&w, "EF_Fax"), QStringLiteral("039 0000000"));
        click(&w, "PB_Ok");
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.first().kind, MessageKind::Error);
        QVERIFY2(messages.texts().first().startsWith(
                     QString::fromUtf8("Errore memorizzazione società: \nIl record è stato "
                                       "modificato")),
                 qPrintable(messages.texts().first()));
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENModify);
        DataSet rows = stored();
        QCOMPARE(rows.value(0, "txTelefoni").toString(), QStringLiteral("039 7777777"));
        // The fax still holds its demo value, because the typed one was never written.
        QCOMPARE(rows.value(0, "txFax").toString(), QStringLiteral("039 2315499"));

        // A second try is refused the same way; "Annulla" shows the other's record.
        messages.clear();
        click(&w, "PB_Ok");
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(stored().value(0, "txFax").toString(), QStringLiteral("039 2315499"));
        messages.clear();
        // Cancelling asks for confirmation. Once the window is out of modify, the form shows the
        // phone number that the other session stored.
        click(&w, "PB_Annulla");
        QCOMPARE(messages.texts(),
                 QStringList{"Confermi l'annullamento dell'operazione in corso ?"});
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENNone);
        QCOMPARE(edit(&w, "EF_Telefoni")->Text(), QStringLiteral("039 7777777"));
    }

    // An insert starts on an empty table, and then the demo firm is stored by loadDemo, as if by
    // another workstation. The save is refused with an error, the table keeps its one demo row,
    // and the window stays in insert.
    void firstCompanyCreatedElsewhereIsNotDoubled()
    {
        logOn({Permission::CompanyChange}, false);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        click(&w, "PB_ModifySocieta");
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENInsert);
        loadDemo(); // another workstation stores the firm meanwhile
        QTest::keyClicks(edit(&w, "EF_RagSoc"), QStringLiteral("Doppione S.r.l."));
        QTest::keyClicks(edit(&w, "EF_PartitaIVA"), QStringLiteral("06363391001"));
        click(&w, "PB_Ok");
        QCOMPARE(messages.requests.size(), 1);
        QVERIFY2(messages.texts().first().startsWith(
                     QString::fromUtf8("Errore memorizzazione società: \nLa società è stata "
                                       "creata nel frattempo")),
                 qPrintable(messages.texts().first()));
        const DataSet rows = stored();
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.value(0, "txRagioneSociale").toString(),
                 QStringLiteral("Officine Meccaniche Brianza S.p.A."));
        QCOMPARE(w.currentOp(), TMAN_SOCIETA::TGENCurrentOp::coGENInsert);
    }

    // The window is shown here because the test checks whether it closes. With nothing in progress
    // the exit button closes it at once. During a change, both the exit button and close ask
    // first, and a no answer keeps the window open.
    void leavingAnEditAsksFirst()
    {
        loadDemo();
        logOn({Permission::CompanyChange}, false);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        click(&w, "PB_Esci"); // nothing in progress: closes without a question
        QVERIFY(messages.texts().isEmpty());
        QVERIFY(!w.isVisible());

        w.show();
        click(&w, "PB_ModifySocieta");
        messages.answer = false;
        click(&w, "PB_Esci");
        QCOMPARE(messages.texts(),
                 QStringList{"Confermi l'annullamento dell'operazione in corso ?"});
        QVERIFY(w.isVisible());
        w.close(); // the frame's close button asks too
        // One question from the exit button and one from close make two.
        QCOMPARE(messages.texts().size(), 2);
        QVERIFY(w.isVisible());
        messages.answer = true;
        click(&w, "PB_Esci");
        QCOMPARE(messages.texts().size(), 3);
        QVERIFY(!w.isVisible());
    }

    // Goes through the main frame: windows are registered, the operator logs on with command-line
    // arguments, and the toolbar button opens one company window that shows the demo firm with
    // modify available.
    void functionButtonOpensTheWindow()
    {
        loadDemo();
        // With a zero splash delay and an end handler that does nothing, the log-on path neither
        // waits nor ends the run.
        TPGM_SPLASH::setCloseDelayMs(0);
        TMAINFORM::setEndApplicationHandler([](int) {});
        RegisterWindows(*m_session);
        // Runs however the test returns, a failed check included, so the registered factory and
        // the grid print handler do not remain for later tests.
        const auto unregister = qScopeGuard([] {
            TMAINFORM::unregisterChildFactory(TMAINFORM::FormSocieta);
            TVEKGrid::PrintHandler() = nullptr;
        });
        MessageRecorder messages;
        TMAINFORM frame(*m_session);
        QVERIFY(frame.FormCreate({QStringLiteral("quovanta"),
                                  QStringLiteral("-u"),
                                  QStringLiteral("ADMIN"),
                                  QStringLiteral("-pwd"),
                                  QStringLiteral("admin1")}));
        QVERIFY(!FindChild<QWidget>(&frame, QStringLiteral("PAN_ManSocieta"))->isHidden());
        QTest::mouseClick(FindChild<QToolButton>(&frame, QStringLiteral("PB_ManSocieta")),
                          Qt::LeftButton);
        // One click opens exactly one child window.
        QCOMPARE(frame.openChildWindows().size(), 1);
        auto *w = qobject_cast<TMAN_SOCIETA *>(frame.openChildWindows().first());
        QVERIFY(w);
        QCOMPARE(w->objectName(), TMAINFORM::FormSocieta);
        QCOMPARE(edit(w, "EF_RagSoc")->Text(),
                 QStringLiteral("Officine Meccaniche Brianza S.p.A."));
        QVERIFY(!FindChild<QPushButton>(w, "PB_ModifySocieta")->isHidden());
        QVERIFY(messages.texts().isEmpty());
    }

    // The window with the demo firm, for a reviewer, when QV_GALLERY_DIR is set.
    void gallery()
    {
        // Without the variable the test is skipped, so normal runs write no images.
        const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
        if (folder.isEmpty())
            QSKIP("QV_GALLERY_DIR not set");
        loadDemo();
        logOn({Permission::CompanyChange}, false);
        MessageRecorder messages;
        TMAN_SOCIETA w(*m_session);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Two images: the view state first, then the modify state.
        QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("man_societa.png"))));
        click(&w, "PB_ModifySocieta");
        QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("man_societa_modifica.png"))));
        QVERIFY(messages.texts().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestCompanyWindow)
#include "tst_companywindow.moc"
