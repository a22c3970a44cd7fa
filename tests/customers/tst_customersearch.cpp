// The customer picker offscreen, driven as a quote window will drive it: shown modally,
// the chosen row read back when the result is Accepted, Cancel for every other way out.

#include "LayoutFaults.h"
#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <CustomerFilterPanel.h>
#include <CustomerSearchWindow.h>
#include <Settings.h>
#include <Style.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

namespace {

struct Picked
{
    int result = QDialog::Rejected;
    QString id;
    QString description;
};

// What a quote window does: only active customers, the picker modal, the row read at once.
Picked PickCustomer(Session &session, const std::function<void(TRICERCA_CLIENTE &)> &operate)
{
    TRICERCA_CLIENTE picker(session);
    picker.PAN_Filters->CK_Find_IncludiCancellati->setChecked(false);
    picker.PAN_Filters->CK_Find_IncludiCancellati->setEnabled(false);
    QTimer::singleShot(0, &picker, [&] { operate(picker); });
    Picked picked;
    picked.result = picker.exec();
    if (picked.result == QDialog::Accepted) {
        picked.id = picker.DST_GRID_Clienti().fieldValue("idCliente").toString();
        picked.description = picker.DST_GRID_Clienti().fieldValue("txDescCliente").toString();
    }
    return picked;
}

} // namespace

class TestCustomerSearch : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Session> m_session;

private slots:
    void initTestCase() { ApplyApplicationStyle(*qApp); }
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->prepareDatabase());
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
        m_session->configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                              QStringLiteral("QuovantaDB")));
        server::loadDemoCustomers(*m_session);
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_folder->userFile(QStringLiteral("ADMIN"));
    }
    void cleanup()
    {
        m_session.reset();
        m_folder.reset();
    }
    void choosesARow();
    void emptyListOrCloseBoxGiveCancel();
    void callerKeepsInactiveOut();
    void filtersFitSmallScreen();
    void gallery();
};

void TestCustomerSearch::choosesARow()
{
    MessageRecorder messages;
    const Picked picked = PickCustomer(*m_session, [](TRICERCA_CLIENTE &w) {
        QCOMPARE(w.objectName(), QStringLiteral("RICERCA_CLIENTE"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ricerca cliente"));
        // "Azzera filtri" of the picker switches the months filter on.
        QVERIFY(w.PAN_Filters->CK_Find_PreventiviMesiN->isChecked());
        w.PAN_Filters->CK_Find_PreventiviMesiN->setChecked(false);
        QTest::keyClicks(FindChild<TVEKLabelEdit>(&w, "EF_Find_Denominazione")->Edit(),
                         "artigiana");
        QTest::mouseClick(FindChild<QPushButton>(&w, "PB_EstraiElenco"), Qt::LeftButton);
        QCOMPARE(w.DST_GRID_Clienti().rowCount(), 1);
        QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Select"), Qt::LeftButton);
    });
    QCOMPARE(picked.result, int(QDialog::Accepted));
    QCOMPARE(picked.id, QStringLiteral("{7C3A51E0-2D4B-4E6F-8A10-000000000003}"));
    QCOMPARE(picked.description, QStringLiteral("C000003 - L'ARTIGIANA METALLI S.N.C."));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

void TestCustomerSearch::emptyListOrCloseBoxGiveCancel()
{
    MessageRecorder messages;
    TRICERCA_CLIENTE w(*m_session);
    w.show();
    // The list opens empty: choosing does nothing.
    QCOMPARE(w.DST_GRID_Clienti().rowCount(), 0);
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Select"), Qt::LeftButton);
    QVERIFY(w.isVisible());
    QVERIFY(!w.Selected());
    // A highlighted row and the close box: still Cancel.
    w.PAN_Filters->CK_Find_PreventiviMesiN->setChecked(false);
    w.PB_EstraiElencoClick();
    QVERIFY(w.DST_GRID_Clienti().rowCount() > 0);
    w.DG_Clienti->GotoRow(1);
    QVERIFY(w.close());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.Selected());
}

void TestCustomerSearch::callerKeepsInactiveOut()
{
    MessageRecorder messages;
    // An earlier search saved "Includi non attivi" on.
    QVERIFY(IniWriteString(SettingsSection, "FrmFindCli_CodCliente", "", Shell().userSettingsFile));
    QVERIFY(IniWriteFlag(Shell().userSettingsFile, "FrmFindCli_IncludiCancellati", true));
    QVERIFY(IniWriteFlag(Shell().userSettingsFile, "FrmFindCli_PrevMesiN", false));
    QVERIFY(
        IniWriteString(SettingsSection, "FrmFindCli_Nazionalita", "2", Shell().userSettingsFile));
    int listed = 0;
    bool inactiveSeen = false;
    PickCustomer(*m_session, [&](TRICERCA_CLIENTE &w) {
        w.PB_EstraiElencoClick();
        listed = w.DST_GRID_Clienti().rowCount();
        for (int r = 0; r < listed; ++r)
            inactiveSeen |= !w.DST_GRID_Clienti().value(r, "dtCanc").isNull();
        w.reject();
    });
    QCOMPARE(listed, 40); // 45 demo customers, 5 of them inactive
    QVERIFY(!inactiveSeen);
    // The caller's choice is not written back over the operator's own.
    QVERIFY(IniReadFlag(Shell().userSettingsFile, "FrmFindCli_IncludiCancellati", false));
}

void TestCustomerSearch::filtersFitSmallScreen()
{
    // The offscreen screen is 800x600: the whole filter panel has to fit a dialog that size.
    MessageRecorder messages;
    TRICERCA_CLIENTE w(*m_session);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.width() <= w.screen()->availableGeometry().width());
    QCOMPARE(LayoutFaults(w.PAN_Filters), QStringList());
    // The longest months caption must fit too.
    w.PAN_Filters->TKB_Find_PreventiviMesiN->setValue(6);
    QCoreApplication::processEvents();
    QCOMPARE(LayoutFaults(w.PAN_Filters), QStringList());
}

void TestCustomerSearch::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    MessageRecorder messages;
    TRICERCA_CLIENTE w(*m_session);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(1100, 600);
    w.PAN_Filters->CK_Find_PreventiviMesiN->setChecked(false);
    w.PB_EstraiElencoClick();
    w.DG_Clienti->GotoRow(3);
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("customer_search.png"))));
}

QTEST_MAIN(TestCustomerSearch)
#include "tst_customersearch.moc"
