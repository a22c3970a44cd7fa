// The lookup combo over a small lookup file: code completion, list choice, filter.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <DataSet.h>
#include <HostileXml.h>
#include <LookupCombo.h>
#include <VekEdit.h>

using namespace qv;

namespace {

// The lookup file of the provinces as the data module writes it: Codice, Descrizione and
// the cancellation date that the company window filters on.
QString WriteProvinces(const QString &folder)
{
    // The rows keep blanks on purpose. Agrigento's description ends with a space and Verona's code
    // is "VR " with a trailing space; loadsFileIntoList and codiceBlankKeepsTrailingBlanks depend
    // on both. Only Forli has a cancellation date, so a dtCanc-is-null filter leaves five of the
    // six rows.
    DataSet rows({{QStringLiteral("Codice"), FieldType::String},
                  {QStringLiteral("Descrizione"), FieldType::String},
                  {QStringLiteral("dtCanc"), FieldType::Date}});
    rows.appendRow({QStringLiteral("AG"), QStringLiteral("Agrigento (Sicilia) "), QVariant()});
    rows.appendRow({QStringLiteral("AL"), QStringLiteral("Alessandria (Piemonte)"), QVariant()});
    rows.appendRow({QStringLiteral("AN"), QStringLiteral("Ancona (Marche)"), QVariant()});
    rows.appendRow({QStringLiteral("AQ"), QStringLiteral("L'Aquila (Abruzzo)"), QVariant()});
    rows.appendRow({QStringLiteral("FO"), QStringLiteral("Forli (Emilia)"), QDate(1992, 1, 1)});
    rows.appendRow({QStringLiteral("VR "), QStringLiteral("Verona (Veneto)"), QVariant()});
    const QString path = folder + QStringLiteral("/Tab_Province_Italiane.xml");
    QString error;
    // A failed save only warns and the path is still returned, so the failure surfaces later as
    // Active(true) failing in init.
    if (!rows.saveToXml(path, &error))
        qWarning() << error;
    return path;
}

} // namespace

// Each test gets a fresh window from init, and cleanup deletes it. m_dir lives as long as the test
// object, so every init writes the provinces file to the same path in one folder.
class TstLookupCombo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsFileIntoList();
    void typedCodeCompletes();
    void writtenCode();
    void emptyLineReportsSelection();
    void typingInListReportsOnLeaving();
    void filterLeavingOneRowChoosesIt();
    void codiceBlankKeepsTrailingBlanks();
    void missingFileIsAnError();
    void doctypeIsRefused_data();
    void doctypeIsRefused();

private:
    // Holds the provinces file and also the files written by missingFileIsAnError and
    // doctypeIsRefused.
    QTemporaryDir m_dir;
    // The window owns the combo and the spare line edit, so deleting it in cleanup deletes both;
    // m_combo then points at freed memory until the next init.
    QWidget *m_window = nullptr;
    TKSBComboBox *m_combo = nullptr;
    // Both helpers find the combo's inner children by object name: "Edit" is the code edit and
    // "cbx" is the description list. If either child is renamed, these return null and the first
    // use crashes.
    QLineEdit *code() const { return m_combo->findChild<TVEKEdit *>(QStringLiteral("Edit")); }
    QComboBox *list() const { return m_combo->findChild<QComboBox *>(QStringLiteral("cbx")); }
};

void TstLookupCombo::init()
{
    m_window = new QWidget;
    auto *column = new QVBoxLayout(m_window);
    m_combo = new TKSBComboBox(m_window);
    m_combo->setObjectName(QStringLiteral("SCB_Provincia"));
    column->addWidget(m_combo);
    // The spare line edit only gives typingInListReportsOnLeaving somewhere to move the focus to.
    column->addWidget(new QLineEdit(m_window));
    m_window->show();
    m_window->activateWindow();
    // Key clicks and focus changes reach the widgets only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The combo starts disabled and only a successful Active(true) enables it.
    QVERIFY(!m_combo->isEnabled());
    // The order matters: Reset, then SetFileName, then Active(true) reads the file, then
    // ClearField drops any choice so each test starts with nothing selected.
    m_combo->Reset();
    m_combo->SetFileName(WriteProvinces(m_dir.path()));
    QVERIFY(m_combo->Active(true));
    m_combo->ClearField();
}

void TstLookupCombo::cleanup()
{
    delete m_window;
}

void TstLookupCombo::loadsFileIntoList()
{
    QVERIFY(m_combo->isEnabled());
    // The file has six rows and the list one more, because index 0 is the blank line for "nothing
    // chosen". Item 1 shows Agrigento without the blank the file stores, so descriptions are
    // trimmed for display.
    QCOMPARE(m_combo->RecordCount(), 6);
    QCOMPARE(list()->count(), 7);
    QCOMPARE(list()->itemText(0), QString());
    QCOMPARE(list()->itemText(1), QStringLiteral("Agrigento (Sicilia)"));
    QVERIFY(!m_combo->IsSelect());
    // A required choice not yet made shows the error colour.
    QCOMPARE(m_combo->edt()->Edit()->CurrentColor(), QColor(0xC0, 0xDC, 0xC0));
}

void TstLookupCombo::typedCodeCompletes()
{
    code()->setFocus();
    // A single "A" completes to AG, the first code in file order starting with A. The lower-case
    // "n" typed next gives AN, so typed letters match the upper-case codes.
    QTest::keyClick(code(), Qt::Key_A, Qt::NoModifier);
    QCOMPARE(code()->text(), QStringLiteral("AG")); // the first code starting with A
    QTest::keyClicks(code(), QStringLiteral("n"));
    QCOMPARE(m_combo->Text(), QStringLiteral("AN"));
    QCOMPARE(list()->currentText(), QStringLiteral("Ancona (Marche)"));
    // Completing the code also moves the lookup's current record, not only the two displays.
    QCOMPARE(m_combo->qry()->fieldValue(QStringLiteral("Codice")).toString(), QStringLiteral("AN"));
    // Once a valid code is chosen, the edit goes back from the error colour to its normal colour.
    QCOMPARE(m_combo->edt()->Edit()->CurrentColor(), m_combo->edt()->Edit()->Color());

    // No code continues "AZ": nothing changes.
    code()->setCursorPosition(1);
    // setSelection(1, 1) selects the "N", so the "Z" would replace it and form "AZ".
    code()->setSelection(1, 1);
    QTest::keyClick(code(), Qt::Key_Z);
    QCOMPARE(m_combo->Text(), QStringLiteral("AN"));
    QCOMPARE(list()->currentText(), QStringLiteral("Ancona (Marche)"));

    // The list completes descriptions the same way, and the code follows.
    list()->lineEdit()->setFocus();
    // Selecting everything first makes the typed "L'" replace "Ancona (Marche)" instead of being
    // added to it.
    list()->lineEdit()->selectAll();
    QTest::keyClicks(list()->lineEdit(), QStringLiteral("L'"));
    QCOMPARE(list()->currentText(), QStringLiteral("L'Aquila (Abruzzo)"));
    QCOMPARE(m_combo->Text(), QStringLiteral("AQ"));
}

void TstLookupCombo::writtenCode()
{
    // A written code moves the list to its description. An unknown code such as ZZ empties both
    // the code and the list rather than keeping AL.
    m_combo->SetText(QStringLiteral("AL"));
    QCOMPARE(list()->currentText(), QStringLiteral("Alessandria (Piemonte)"));
    QVERIFY(m_combo->IsSelect());
    m_combo->SetText(QStringLiteral("ZZ"));
    QCOMPARE(m_combo->Text(), QString());
    QCOMPARE(list()->currentText(), QString());
}

void TstLookupCombo::emptyLineReportsSelection()
{
    int selections = 0;
    // The lambda captures selections by reference, which is only valid during this test, since
    // cleanup deletes the combo.
    m_combo->OnSelect = [&] {
        ++selections;
    };
    list()->setFocus();
    // Emitting activated stands for the operator picking the item. Index 2 is Alessandria because
    // index 0 is the blank line.
    list()->setCurrentIndex(2);
    emit list()->activated(2);
    QCOMPARE(m_combo->Text(), QStringLiteral("AL"));
    QCOMPARE(selections, 1);
    QVERIFY(!m_combo->SelectFromCB()); // cleared once reported
    list()->setCurrentIndex(0);
    // Picking the blank line at index 0 is reported too, and it empties the code.
    emit list()->activated(0);
    QCOMPARE(m_combo->Text(), QString());
    QCOMPARE(selections, 2);
}

void TstLookupCombo::typingInListReportsOnLeaving()
{
    int selections = 0;
    m_combo->OnSelect = [&] {
        ++selections;
    };
    list()->setFocus(Qt::TabFocusReason);
    // QTRY_VERIFY waits because the focus may arrive only after pending events are processed.
    QTRY_VERIFY(list()->hasFocus());
    // Letters go upper case and descriptions compare exactly: "a" finds Agrigento, "l" then
    // continues no description written "AL...".
    QTest::keyClicks(list(), QStringLiteral("a"));
    QCOMPARE(list()->currentText(), QStringLiteral("Agrigento (Sicilia)"));
    QCOMPARE(m_combo->Text(), QStringLiteral("AG"));
    QTest::keyClicks(list(), QStringLiteral("l"));
    QCOMPARE(list()->currentText(), QStringLiteral("Agrigento (Sicilia)"));
    // Typing in the list changes the choice but reports nothing; the single report comes when the
    // focus leaves the list.
    QCOMPARE(selections, 0);
    // An empty name with FindDirectChildrenOnly finds the window's spare line edit. It cannot find
    // the combo's inner line edits, which are grandchildren of the window.
    m_window->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly)->setFocus();
    QCOMPARE(selections, 1);
}

void TstLookupCombo::filterLeavingOneRowChoosesIt()
{
    // Built from typed values: the apostrophe is just a character of the description.
    m_combo->SetFilter(Filter::isNull(QStringLiteral("dtCanc")) &&
                       Filter::where(QStringLiteral("Descrizione"),
                                     Filter::Op::StartsWith,
                                     QStringLiteral("l'aq")));
    // SetFiltered(true) applies the filter. Only L'Aquila passes both conditions, and a filter
    // that leaves a single row makes that row the value.
    m_combo->SetFiltered(true);
    QCOMPARE(m_combo->RecordCount(), 1);
    QCOMPARE(m_combo->Text(), QStringLiteral("AQ"));

    m_combo->SetFilter(Filter::isNull(QStringLiteral("dtCanc")));
    m_combo->SetFiltered(true);
    // Only Forli is cancelled, so five rows remain and the list shows six with the blank line.
    // More than one row is left, so nothing is chosen.
    QCOMPARE(m_combo->RecordCount(), 5);
    QCOMPARE(list()->count(), 6);
    QCOMPARE(m_combo->Text(), QString());
    m_combo->SetText(QStringLiteral("FO")); // cancelled: filtered out
    QCOMPARE(m_combo->Text(), QString());

    // With AllowNothing the single row is not chosen for the operator.
    m_combo->SetAllowNothing(true);
    m_combo->SetFilter(
        Filter::where(QStringLiteral("Codice"), Filter::Op::Equal, QStringLiteral("AG")));
    // The filter on AG leaves exactly one row, yet the text stays empty because AllowNothing is
    // on.
    m_combo->SetFiltered(true);
    QCOMPARE(m_combo->Text(), QString());
}

void TstLookupCombo::codiceBlankKeepsTrailingBlanks()
{
    // By default codes are compared trimmed, so the written "VR" finds the stored "VR ".
    m_combo->SetText(QStringLiteral("VR"));
    QCOMPARE(m_combo->Text(), QStringLiteral("VR")); // trimmed on both sides by default
    // SetCodiceBlank lets the edit accept spaces and compares codes with their blanks, so "VR" no
    // longer matches and only "VR " does.
    m_combo->SetCodiceBlank(true);
    QVERIFY(m_combo->edt()->Edit()->InputBehaviours() & ibAllowSpace);
    m_combo->SetText(QStringLiteral("VR"));
    QCOMPARE(m_combo->Text(), QString());
    m_combo->SetText(QStringLiteral("VR "));
    QCOMPARE(m_combo->Text(), QStringLiteral("VR "));
    QCOMPARE(list()->currentText(), QStringLiteral("Verona (Veneto)"));
}

void TstLookupCombo::missingFileIsAnError()
{
    TKSBComboBox combo;
    combo.Reset();
    combo.SetFileName(m_dir.path() + QStringLiteral("/missing.xml"));
    QString error;
    // With no file and no loader, Active fails, fills the error text and leaves the combo
    // disabled.
    QVERIFY(!combo.Active(true, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!combo.isEnabled());

    // A loader standing for the database fills the rows and writes the file for next time.
    combo.RowsLoader = [&](QString *) {
        DataSet rows({{QStringLiteral("Codice"), FieldType::String},
                      {QStringLiteral("Descrizione"), FieldType::String}});
        rows.appendRow({QStringLiteral("MI"), QStringLiteral("Milano")});
        return std::optional<DataSet>(std::move(rows));
    };
    QVERIFY(combo.Active(true, &error));
    QCOMPARE(combo.RecordCount(), 1);
    // FileName still names missing.xml, which now exists.
    QVERIFY(QFile::exists(combo.FileName()));
}

void TstLookupCombo::doctypeIsRefused_data()
{
    // Each row pairs the file bytes with a text that the error must contain, compared without
    // regard to case.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    // The template's %1 sits in the Descrizione value of its only row; test::addHostileXmlRows
    // builds the data rows from it.
    test::addHostileXmlRows(
        "<dataset version=\"1\"><fields><field name=\"Codice\" type=\"string\"/>"
        "<field name=\"Descrizione\" type=\"string\"/></fields>"
        "<rows><r><v>MI</v><v>%1</v></r></rows></dataset>");
}

// A lookup file someone put a DTD in: refused by file, line and column, and left as it is
// (the rows are not fetched again over it).
void TstLookupCombo::doctypeIsRefused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("Tab_Ostile.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml);
    file.close();

    TKSBComboBox combo;
    combo.Reset();
    combo.SetFileName(path);
    bool loaderCalled = false;
    combo.RowsLoader = [&](QString *) {
        loaderCalled = true;
        return std::optional<DataSet>();
    };
    QString error;
    QVERIFY(!combo.Active(true, &error));
    // The error must start with the native form of the path followed by ", riga ", so the operator
    // can locate the fault in the file.
    QVERIFY2(
        error.startsWith(QStringLiteral("File \"%1\", riga ").arg(QDir::toNativeSeparators(path))),
        qPrintable(error));
    QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
    QVERIFY(!combo.isEnabled());
    // No rows are kept and the loader never runs, so a refused file is not replaced by fetched
    // rows.
    QCOMPARE(combo.RecordCount(), 0);
    QVERIFY(!loaderCalled);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's bytes are unchanged after the refusal.
    QCOMPARE(file.readAll(), xml);
}

QTEST_MAIN(TstLookupCombo)
#include "tst_lookupcombo.moc"
