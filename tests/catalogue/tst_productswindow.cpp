// The product list offscreen, over a small catalogue answered by stand-in procedures: the
// filters and their statement, the menu for each kind, state, mode and pending copy,
// duplicate, delete, state changes with the row selected again, failures, the windows opened
// from the list, and the gallery picture.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <DebugLog.h>
#include <FormControls.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <MainWindow.h>
#include <PendingNodeCopy.h>
#include <ProcedureRegistry.h>
#include <ProductFilterPanel.h>
#include <ProductInputPage.h>
#include <ProductsWindow.h>
#include <RegisterWindows.h>
#include <SplashWindow.h>
#include <Style.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

using namespace qv;
using namespace qv::test;

namespace {

struct FakeProduct
{
    QString id;
    QString code;
    QString desc;
    // When false, matches drops the item unless the include-inactive argument (position 5) is set.
    bool active = true;
    // An item with neither accessory nor documentation set counts as a normal product for the kind
    // filters.
    bool accessory = false;
    bool documentation = false;
    // Shown as flMancaCopertina.
    bool noCover = false;
    // Shown as flProdottiLinked.
    bool linked = false;
    // Written as nuPreventiviChiusi. It makes the item pass the blocked-quote filter (argument 6)
    // and makes a delete without the override flag fail.
    bool inBlockedQuote = false;
    // Written as dtMod, dtIn and dtMaxOperation, so it sets the most-recent-first order.
    QDateTime lastOperation;
};

// Builds a braced 38-character identifier whose last group is n in 12 zero-padded decimal digits.
// For example, idOf(2) ends in "-000000000002}". The duplicate test checks the generated id
// against this same length.
QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

// The catalogue the stand-in procedures answer from, and what they were asked.
struct FakeCatalogue
{
    // Searched in list order, so rows come out in this order before the window sorts them.
    QList<FakeProduct> products;
    // The EXEC text of every wrapped call, in the order made, including calls that were then made
    // to fail.
    QStringList calls;
    // One-shot: the next wrapped call throws and clears the flag.
    bool failNext = false;

    // Called from init, so every test starts from the same five items and an empty call log.
    void reset()
    {
        // Each item's last operation is a day offset from this base. This gives the recent order
        // PMP-100 (+5), GRN-1 (+4), VLV-20 (+3), OLD-7 (+2), MAN-PMP (+1).
        const QDateTime base(QDate(2026, 3, 1), QTime(9, 0));
        products = {
            {idOf(1),
             "PMP-100",
             "Pompa centrifuga inox",
             true,
             false,
             false,
             false,
             true,
             false,
             base.addDays(5)},
            {idOf(2),
             "VLV-20",
             "Valvola di ritegno",
             true,
             false,
             false,
             true,
             false,
             true,
             base.addDays(3)},
            {idOf(3),
             "GRN-1",
             "Guarnizione per pompa",
             true,
             true,
             false,
             false,
             false,
             false,
             base.addDays(4)},
            {idOf(4),
             "MAN-PMP",
             "Manuale pompa centrifuga",
             true,
             false,
             true,
             false,
             false,
             false,
             base.addDays(1)},
            {idOf(5),
             "OLD-7",
             "Pompa vecchio modello",
             false,
             false,
             false,
             true,
             false,
             false,
             base.addDays(2)},
        };
        calls.clear();
        failNext = false;
    }
    // Returns a pointer into products, or null for an unknown id. The pointer is only good until
    // the list is changed.
    FakeProduct *find(const QString &id)
    {
        for (FakeProduct &p : products)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    // Clears the flag before throwing, so only one call fails however many follow.
    void failIfAsked()
    {
        if (failNext) {
            failNext = false;
            // Refused DbError, which the window turns into its own error message.
            throw DbError(DbError::Kind::Refused, QStringLiteral("server down for the test"));
        }
    }
};

// Function-local static shared by the procedure bodies and the tests; init resets it before each
// test.
FakeCatalogue &fakes()
{
    static FakeCatalogue c;
    return c;
}

// Column layout of the product list. The order of these 17 fields must match the value order in
// appendProduct, which fills them by position.
DataSet listShape()
{
    QList<FieldDef> fields;
    auto add = [&](const char *name, FieldType type) {
        FieldDef def;
        def.name = QString::fromLatin1(name);
        def.type = type;
        fields << def;
    };
    add("idProdotto", FieldType::String);
    add("txCodProdotto", FieldType::String);
    add("txDescProdotto", FieldType::String);
    for (const char *flag : {"flProdottoAttivo",
                             "flAccessorio",
                             "flDocumentazione",
                             "flMancaCopertina",
                             "flProdottiLinked"})
        add(flag, FieldType::Integer);
    // Left null in every row; each item has zero open quotes.
    add("dtUltPreventivoAperto", FieldType::DateTime);
    add("nuPreventiviAperti", FieldType::Integer);
    add("nuPreventiviChiusi", FieldType::Integer);
    add("dtMod", FieldType::DateTime);
    add("txUtenteMod", FieldType::String);
    add("dtIn", FieldType::DateTime);
    add("txUtenteIn", FieldType::String);
    add("dtMaxOperazListini", FieldType::DateTime);
    add("dtMaxOperation", FieldType::DateTime);
    return DataSet(fields);
}

// Values in listShape's order. QVariant() leaves dtUltPreventivoAperto and dtMaxOperazListini
// null, and the trailing values repeat lastOperation and the operator name "ADMIN".
void appendProduct(DataSet &rows, const FakeProduct &p)
{
    rows.appendRow({p.id,
                    p.code,
                    p.desc,
                    int(p.active),
                    int(p.accessory),
                    int(p.documentation),
                    int(p.noCover),
                    int(p.linked),
                    QVariant(),
                    0,
                    int(p.inBlockedQuote),
                    p.lastOperation,
                    QStringLiteral("ADMIN"),
                    p.lastOperation,
                    QStringLiteral("ADMIN"),
                    QVariant(),
                    p.lastOperation});
}

// Applies the extraction arguments by position: 2 is a code substring, 3 holds description words,
// 4 chooses any-word versus all-words, 5 includes inactive items, 6 keeps only blocked-quote
// items, and 9 to 11 pick products, accessories and documentation. Positions 7 and 8 are not
// looked at.
bool matches(const FakeProduct &p, const QList<ProcArg> &a)
{
    const QString code = a.at(2).toText();
    // A case-insensitive substring test. With "PMP", both PMP-100 and MAN-PMP pass.
    if (!code.isEmpty() && !p.code.contains(code, Qt::CaseInsensitive))
        return false;
    // A null description argument means no description filter at all, as opposed to an empty word
    // list.
    if (!a.at(3).isNull()) {
        // SkipEmptyParts drops the blanks around " pompa centrifuga ", leaving two words. An empty
        // word would be contained in every description.
        const QStringList words = a.at(3).toText().split(' ', Qt::SkipEmptyParts);
        const bool any = a.at(4).toInteger() == 1;
        int found = 0;
        for (const QString &w : words)
            found += p.desc.contains(w, Qt::CaseInsensitive);
        // Any-word mode fails only when no word is found; all-words mode fails when any word is
        // missing. Both words occur in "Manuale pompa centrifuga", so MAN-PMP passes in either
        // mode.
        if (any ? found == 0 : found < words.size())
            return false;
    }
    if (!p.active && !a.at(5).toFlag())
        return false;
    if (a.at(6).toFlag() && !p.inBlockedQuote)
        return false;
    // An item marked as both accessory and documentation would pass on either of those two flags.
    const bool normal = !p.accessory && !p.documentation;
    return (normal && a.at(9).toFlag()) || (p.accessory && a.at(10).toFlag()) ||
           (p.documentation && a.at(11).toFlag());
}

void registerFakes()
{
    auto add = [](const char *name, int minArgs, int maxArgs, ProcedureBody body) {
        ProcedureInfo info;
        info.name = QString::fromLatin1(name);
        info.minArgs = minArgs;
        info.maxArgs = maxArgs;
        // name points at a string literal, so capturing the pointer stays valid for every later
        // call.
        info.body = [name, body](ProcContext &ctx) {
            fakes().calls << ProcCall(QString::fromLatin1(name), ctx.args).execText();
            fakes().failIfAsked();
            return body(ctx);
        };
        ProcedureRegistry::add(info);
    };
    // Argument 0 equal to 0 returns only the columns, which is the "EXEC EstraiProdotti 0" made at
    // window creation. Exactly two arguments look one item up by the id in argument 1. Anything
    // else goes through matches.
    add("EstraiProdotti", 1, 12, [](ProcContext &ctx) {
        DataSet rows = listShape();
        const QList<ProcArg> &a = ctx.args;
        if (a.at(0).toInteger() == 0)
            return QList<DataSet>{rows};
        for (const FakeProduct &p : fakes().products)
            if (a.size() == 2 ? p.id == a.at(1).toText() : matches(p, a))
                appendProduct(rows, p);
        return QList<DataSet>{rows};
    });
    // Argument 0 is the id and argument 1 the new active flag. An unknown id is ignored, and no
    // data set is returned.
    add("ChangeStatoProdotto", 3, 3, [](ProcContext &ctx) {
        if (FakeProduct *p = fakes().find(ctx.args.at(0).toText()))
            p->active = ctx.args.at(1).toFlag();
        return QList<DataSet>{};
    });
    // Copies every field of the item named by argument 0 under the new id from argument 1.
    // Argument 2, the price-list choice, only shows up in the logged call.
    add("CloneProdotto", 4, 4, [](ProcContext &ctx) {
        FakeProduct copy = *fakes().find(ctx.args.at(0).toText());
        copy.id = ctx.args.at(1).toText();
        // The current time makes the copy the most recent item, ahead of the base-dated ones.
        copy.lastOperation = QDateTime::currentDateTime();
        copy.inBlockedQuote = false; // a new product is in no quote yet
        fakes().products << copy;
        return QList<DataSet>{};
    });
    // Answers a one-row set of flOk and ErrMess. A product in a blocked quote is refused unless
    // argument 1 is set; otherwise every row with that id is removed.
    add("DeleteProdotto", 3, 3, [](ProcContext &ctx) {
        DataSet answer(QList<FieldDef>{FieldDef{QStringLiteral("flOk"), FieldType::Integer},
                                       FieldDef{QStringLiteral("ErrMess"), FieldType::String}});
        const QString id = ctx.args.at(0).toText();
        if (fakes().find(id)->inBlockedQuote && !ctx.args.at(1).toFlag()) {
            answer.appendRow({0, QStringLiteral("Prodotto usato in preventivi bloccati.")});
        } else {
            fakes().products.removeIf([&id](const FakeProduct &p) { return p.id == id; });
            answer.appendRow({1, QString()});
        }
        return QList<DataSet>{answer};
    });
    // Does nothing beyond the wrapper, so the test sees only the logged call or the injected
    // failure.
    add("CopiaNodoInAltroProdotto", 4, 4, [](ProcContext &) { return QList<DataSet>{}; });
}

} // namespace

class TestProductsWindow : public QObject
{
    Q_OBJECT
private:
    // A fresh program folder and database for each test, built in init.
    std::unique_ptr<TempProgramFolder> m_folder;
    // Reset before m_folder in cleanup, so the connection closes before its folder goes.
    std::unique_ptr<Session> m_session;

    // The default argument captures the caller's source location and passes it on to FindChild.
    template<typename T>
    static T *child(QWidget *w,
                    const char *name,
                    std::source_location where = std::source_location::current())
    {
        return FindChild<T>(w, QString::fromLatin1(name), where);
    }
    // Clears the field with selectAll and del, then types key by key, so the edit's own key
    // handling applies. That is how "pmp" ends up as "PMP". Passing empty text only clears the
    // field.
    static void type(QWidget *w, const char *name, const QString &text)
    {
        TVEKEdit *edit = child<TVEKLabelEdit>(w, name)->Edit();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    static void click(QWidget *w, const char *name)
    {
        QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
    }
    static QStringList captions(TGESTIONE_PRODOTTI &w) { return GridMenuCaptions(w.DG_Prodotti); }
    static bool choose(TGESTIONE_PRODOTTI &w, const QString &caption)
    {
        return ChooseInGridMenu(w.DG_Prodotti, caption);
    }
    // locate moves the data set's current row, and GotoRow then moves the grid to the same row. A
    // QVERIFY failure here returns only from this helper, but it still fails the test.
    static void selectCode(TGESTIONE_PRODOTTI &w, const QString &code)
    {
        QVERIFY(w.ListRows().locate("txCodProdotto", code));
        w.DG_Prodotti->GotoRow(w.ListRows().currentRow());
    }
    static QString currentCode(TGESTIONE_PRODOTTI &w)
    {
        return w.ListRows().fieldValue("txCodProdotto").toString();
    }
    // Codes in the data set's current row order, which is the window's sort.
    static QStringList codes(TGESTIONE_PRODOTTI &w)
    {
        QStringList out;
        for (int r = 0; r < w.ListRows().rowCount(); ++r)
            out << w.ListRows().value(r, "txCodProdotto").toString();
        return out;
    }
    // A window with every filter open, sorted by description.
    std::unique_ptr<TGESTIONE_PRODOTTI> openAll()
    {
        auto w = std::make_unique<TGESTIONE_PRODOTTI>(*m_session);
        // The unique_ptr owns the window, so closing it must not delete it as well.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        w->PAN_Filters->CK_Find_OrdinaRecenti->setChecked(false);
        w->PAN_Filters->CK_Find_IncludiNonAttivi->setChecked(true);
        click(w.get(), "PB_EstraiElenco");
        return w;
    }

private slots:
    void initTestCase() { ApplyApplicationStyle(*qApp); }
    // A new database and settings file per test. The saved filters therefore start empty, and the
    // child factories are removed so that menus show only what a test registers.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->prepareDatabase());
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
        m_session->configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                              QStringLiteral("QuovantaDB")));
        registerFakes();
        fakes().reset();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_folder->userFile(QStringLiteral("ADMIN"));
        PendingNodeCopy::Clear();
        for (ProductChild kind : {ProductChild::Dettagli,
                                  ProductChild::Collegati,
                                  ProductChild::Listini,
                                  ProductChild::Anteprima})
            TGESTIONE_PRODOTTI::unregisterChildFactory(kind);
    }
    // Tests change the developer and administrator flags, so they are put back here for the next
    // test.
    void cleanup()
    {
        m_session.reset();
        m_folder.reset();
        Shell().developerMode = false;
        Shell().administrator = false;
    }

    void filtersAndSettings();
    void failedExtraction();
    void menuByRow_data();
    void menuByRow();
    void infoZoom();
    void duplicate();
    void stateChangeReselects();
    void deleteRefusedAndAllowed();
    void pendingNodeCopy();
    void childWindows();
    void openedFromTheFrame();
};

void TestProductsWindow::filtersAndSettings()
{
    // Collects every message the window shows; at the end this test expects none.
    MessageRecorder messages;
    {
        // The window lives in this scope so it is destroyed before the settings file is read
        // below.
        TGESTIONE_PRODOTTI w(*m_session);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("GESTIONE_PRODOTTI"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Gestione prodotti"));
        // Creation asks only for the columns; nothing is extracted until asked.
        QCOMPARE(fakes().calls, QStringList{"EXEC EstraiProdotti 0"});
        QCOMPARE(w.ListRows().rowCount(), 0);
        // No saved filters: as "Azzera filtri".
        ProductFilterPanel *f = w.PAN_Filters;
        QVERIFY(f->CK_Find_OrdinaRecenti->isChecked() && f->CK_Find_Documentazioni->isChecked());
        QVERIFY(!f->CK_Find_IncludiNonAttivi->isChecked());
        QCOMPARE(f->TKB_Find_PreventiviApertiMesiN->value(), 1);

        type(&w, "EF_Find_CodProdotto", "pmp");
        // The code field shows the typed text in upper case.
        QCOMPARE(f->EF_Find_CodProdotto->Text(), QStringLiteral("PMP"));
        type(&w, "EF_Find_DescProdotto", "  pompa   centrifuga ");
        auto *months = child<QSlider>(&w, "TKB_Find_PreventiviApertiMesiN");
        // 7 is past the month choices, and the caption switches to the wording for every open
        // quote up to today.
        months->setValue(7);
        QCOMPARE(f->CK_Find_PreventiviApertiMesiN->text(),
                 QStringLiteral("Utilizzati in tutti i preventivi aperti fino ad oggi"));
        click(&w, "PB_EstraiElenco");
        // Runs of blanks become one blank, in the field too; not trimmed.
        QCOMPARE(f->EF_Find_DescProdotto->Text(), QStringLiteral(" pompa centrifuga "));
        // Twelve arguments; the code and the collapsed description go through as typed, with the
        // blanks at each end kept.
        QCOMPARE(fakes().calls.last(),
                 QStringLiteral("EXEC EstraiProdotti 1, null, 'PMP', ' pompa centrifuga ', 0, "
                                "0, 0, 0, 0, 1, 1, 1"));
        // Both items match code and words. PMP-100 (+5 days) comes before MAN-PMP (+1 day).
        QCOMPARE(codes(w), (QStringList{"PMP-100", "MAN-PMP"})); // most recent first
        QCOMPARE(w.PAN_Status->isVisible(), true);
        // The status line counts the kinds separately: PMP-100 is a product and MAN-PMP a
        // documentation item.
        QCOMPARE(w.SF_Status->text(), QStringLiteral(" N° prodotti: 1, documentazioni: 1 "));
        QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.DG_Prodotti));

        // Sorted by description, with the inactive item and only accessories and products.
        type(&w, "EF_Find_CodProdotto", "");
        type(&w, "EF_Find_DescProdotto", "");
        f->CK_Find_OrdinaRecenti->setChecked(false);
        f->CK_Find_IncludiNonAttivi->setChecked(true);
        f->CK_Find_Documentazioni->setChecked(false);
        months->setValue(3);
        // Picks the second description-search choice, saved below as "1".
        click(&w, "RG_Find_DescProdotto_1");
        click(&w, "PB_EstraiElenco");
        // Documentation is off, so MAN-PMP is gone. Sorting by description puts Guarnizione, Pompa
        // centrifuga, Pompa vecchio and Valvola in that order.
        QCOMPARE(codes(w), (QStringList{"GRN-1", "PMP-100", "OLD-7", "VLV-20"}));
        // OLD-7 is inactive but still counts among the three products; GRN-1 is the one accessory.
        QCOMPARE(w.SF_Status->text(), QStringLiteral(" N° prodotti: 3, accessori: 1 "));

        // Nothing found.
        type(&w, "EF_Find_CodProdotto", "ZZZ");
        click(&w, "PB_EstraiElenco");
        QCOMPARE(w.ListRows().rowCount(), 0);
        // The status panel is hidden when nothing is found, yet its text still names the kinds
        // searched.
        QVERIFY(!w.PAN_Status->isVisible());
        QCOMPARE(w.SF_Status->text(),
                 QStringLiteral(" Nessun prodotto, accessorio, documentazione. "));
    }
    // The keys operators' files already hold.
    const std::pair<const char *, const char *> saved[] = {
        {"FrmGesProd_CodProdotto", "ZZZ"},
        {"FrmGesProd_DescProdotto", ""},
        {"FrmGesProd_FindDescProdotto", "1"},
        {"FrmGesProd_OrdinaRecenti", "NO"},
        {"FrmGesProd_IncludiNonAttivi", "SI"},
        {"FrmGesProd_PreventiviChiusi", "NO"},
        {"FrmGesProd_PrevApertiMesiN", "NO"},
        {"FrmGesProd_MesiN", "3"},
        {"FrmGesProd_EstraiProdotti", "SI"},
        {"FrmGesProd_EstraiAccessori", "SI"},
        {"FrmGesProd_EstraiDocumentazioni", "NO"},
    };
    // Each key holds the last filters used: code "ZZZ", an empty description, and "SI"/"NO" for
    // each check box.
    for (const auto &[key, value] : saved)
        QCOMPARE(IniReadString(SettingsSection, key, FailExists, Shell().userSettingsFile),
                 QString::fromLatin1(value));

    // The next window opens with the saved filters; "Azzera filtri" resets the boxes only.
    {
        // Never shown; the filters are read at creation.
        TGESTIONE_PRODOTTI w(*m_session);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        ProductFilterPanel *f = w.PAN_Filters;
        QCOMPARE(f->EF_Find_CodProdotto->Text(), QStringLiteral("ZZZ"));
        QCOMPARE(f->RG_Find_DescProdotto->ItemIndex(), 1);
        QVERIFY(!f->CK_Find_OrdinaRecenti->isChecked());
        QVERIFY(f->CK_Find_IncludiNonAttivi->isChecked());
        QVERIFY(!f->CK_Find_Documentazioni->isChecked());
        QCOMPARE(f->TKB_Find_PreventiviApertiMesiN->value(), 3);
        QCOMPARE(f->CK_Find_PreventiviApertiMesiN->text(),
                 QStringLiteral("Utilizzati in preventivi aperti negli ultimi 3 mesi"));
        f->CK_Find_PreventiviChiusi->setChecked(true);
        // Only the check boxes go back to their defaults; the code text, the description choice
        // and the month slider keep their values.
        click(&w, "PB_AzzeraFiltri");
        QVERIFY(f->CK_Find_OrdinaRecenti->isChecked() && f->CK_Find_Prodotti->isChecked() &&
                f->CK_Find_Accessori->isChecked() && f->CK_Find_Documentazioni->isChecked());
        QVERIFY(!f->CK_Find_IncludiNonAttivi->isChecked() &&
                !f->CK_Find_PreventiviChiusi->isChecked() &&
                !f->CK_Find_PreventiviApertiMesiN->isChecked());
        QCOMPARE(f->EF_Find_CodProdotto->Text(), QStringLiteral("ZZZ"));
        QCOMPARE(f->RG_Find_DescProdotto->ItemIndex(), 1);
        QCOMPARE(f->TKB_Find_PreventiviApertiMesiN->value(), 3);
    }
    QVERIFY(messages.texts().isEmpty());
}

void TestProductsWindow::failedExtraction()
{
    MessageRecorder messages;
    auto w = openAll();
    QCOMPARE(w->ListRows().rowCount(), 5);
    // The next extraction throws. The window reports it and empties the list.
    fakes().failNext = true;
    click(w.get(), "PB_EstraiElenco");
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith(
        "Errore estrazione elenco prodotti (ERR.F08).\r\n\r\n("));
    // The list is empty and behaves so: only "Nuovo prodotto".
    QCOMPARE(w->ListRows().rowCount(), 0);
    // With no rows, the menu keeps only the item that needs no selection.
    QCOMPARE(captions(*w), QStringList{"Nuovo prodotto"});

    // Without suppliers the page has said why, and the list reads nothing more.
    const ProcedureInfo suppliers = *ProcedureRegistry::find("EstraiFornitori");
    ProcedureInfo failing = suppliers;
    failing.body = [](ProcContext &) -> QList<DataSet> {
        throw DbError(DbError::Kind::Refused, QStringLiteral("no suppliers for the test"));
    };
    ProcedureRegistry::add(failing);
    messages.clear();
    fakes().calls.clear();
    {
        TGESTIONE_PRODOTTI noSuppliers(*m_session);
        noSuppliers.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(messages.texts().value(0).startsWith("Errore lettura dati fornitori (ERR.F11)."));
        // Supplier data is read before the column query. When it fails, no product procedure is
        // called at all.
        QVERIFY(fakes().calls.isEmpty());
    }
    ProcedureRegistry::add(suppliers);

    // Without the columns at creation the program cannot go on.
    int exitCode = -1;
    // Records the exit code instead of quitting the test program; it is unset again right after
    // creation.
    SetApplicationExit([&exitCode](int code) { exitCode = code; });
    // This time the column query at creation is the call that fails.
    fakes().failNext = true;
    messages.clear();
    TGESTIONE_PRODOTTI broken(*m_session);
    broken.setAttribute(Qt::WA_DeleteOnClose, false);
    SetApplicationExit(nullptr);
    // Losing the columns ends the program with code 1 after the connection message.
    QCOMPARE(exitCode, 1);
    QVERIFY(messages.texts().value(0).startsWith(
        "Errore comunicazione con server dati, programma terminato.\r\n\r\n("));
}

void TestProductsWindow::menuByRow_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("developer");
    QTest::addColumn<QStringList>("expected");
    // These two items appear only because menuByRow registers a factory for every child kind.
    const QStringList head = {"Dettagli del prodotto", "Prodotti collegati"};
    const QStringList tail = {"Nuovo prodotto",
                              "Modifica",
                              "Duplica prodotto",
                              "-",
                              "Disattiva prodotto",
                              "-",
                              "Elimina prodotto",
                              "-",
                              "Info supplementari",
                              "-",
                              "Anteprima stampa prodotto"};
    // A normal product and an accessory get the same menu.
    QTest::newRow("product") << "PMP-100" << false
                             << head + QStringList{"Listini del prodotto", "-"} + tail;
    QTest::newRow("accessory") << "GRN-1" << false
                               << head + QStringList{"Listini del prodotto", "-"} + tail;
    // Documentation has no price lists.
    QTest::newRow("documentation") << "MAN-PMP" << false << head + QStringList{"-"} + tail;
    QStringList inactive = head + QStringList{"Listini del prodotto", "-"} + tail;
    // An inactive item offers reactivation in place of deactivation; nothing else in the menu
    // changes.
    inactive.replace(inactive.indexOf("Disattiva prodotto"), "Riattiva prodotto");
    QTest::newRow("inactive") << "OLD-7" << false << inactive;
    QTest::newRow("developer") << "PMP-100" << true
                               << head + QStringList{"Listini del prodotto", "-"} + tail +
                                      QStringList{"-", "Copia Id in clipboard"};
}

void TestProductsWindow::menuByRow()
{
    QFETCH(QString, code);
    QFETCH(bool, developer);
    QFETCH(QStringList, expected);
    // Only registration matters for the menu, so the factory builds nothing.
    auto factory = [](Session &, const ProductChildRequest &) -> QWidget * {
        return nullptr;
    };
    for (ProductChild kind : {ProductChild::Dettagli,
                              ProductChild::Collegati,
                              ProductChild::Listini,
                              ProductChild::Anteprima})
        TGESTIONE_PRODOTTI::registerChildFactory(kind, factory);
    Shell().developerMode = developer;
    MessageRecorder messages;
    auto w = openAll();
    selectCode(*w, code);
    QCOMPARE(captions(*w), expected);
    if (developer) {
        QVERIFY(choose(*w, "Copia Id in clipboard"));
        // The clipboard gets a query text whose WHERE line names PMP-100, which is idOf(1).
        QVERIFY(QApplication::clipboard()->text().contains(" WHERE a.idProdotto = '" + idOf(1) +
                                                           "'\n"));
        QCOMPARE(messages.texts(), QStringList{"Ok ! Query Copiata."});
    }
}

void TestProductsWindow::infoZoom()
{
    MessageRecorder messages;
    auto w = openAll();
    // Bold documentation rows keep their whole description in the shrunk column.
    QFont bold = w->DG_Prodotti->font();
    bold.setBold(true);
    const int desc = w->DG_Prodotti->ColumnByFieldName("txDescProdotto");
    // The description column must be wider than the longest documentation description drawn in
    // bold.
    QVERIFY(w->DG_Prodotti->columnWidth(desc) >
            QFontMetrics(bold).horizontalAdvance("Manuale pompa centrifuga"));
    selectCode(*w, "VLV-20");
    QVERIFY(choose(*w, "Info supplementari"));
    // The grid's zoom window is set by choosing "Info supplementari".
    QWidget *zoom = w->DG_Prodotti->ZoomWindow;
    QVERIFY(zoom);
    QCOMPARE(zoom->windowTitle(), QStringLiteral("Informazioni aggiuntive preventivo selezionato"));
    auto shown = [&w] {
        QStringList fields;
        for (const FieldDef &def : w->ListRows().fields())
            if (def.visible)
                fields << def.name;
        return fields;
    };
    // While the zoom is open, the list's visible fields are the information set.
    QCOMPARE(shown(),
             (QStringList{"txCodProdotto",
                          "txDescProdotto",
                          "dtUltPreventivoAperto",
                          "nuPreventiviAperti",
                          "nuPreventiviChiusi",
                          "dtMod",
                          "txUtenteMod",
                          "dtIn",
                          "txUtenteIn"}));
    // Closed and deleted here by the test. After that, the list's own visible fields come back.
    zoom->close();
    delete zoom;
    QCOMPARE(shown(),
             (QStringList{"txCodProdotto",
                          "txDescProdotto",
                          "flMancaCopertina",
                          "flProdottiLinked",
                          "dtUltPreventivoAperto",
                          "dtMod",
                          "dtIn",
                          "dtMaxOperazListini"}));
}

void TestProductsWindow::duplicate()
{
    MessageRecorder messages;
    auto w = openAll();
    selectCode(*w, "VLV-20");
    // "No" to the first question changes nothing.
    messages.answer = false;
    QVERIFY(choose(*w, "Duplica prodotto"));
    QCOMPARE(w->ListRows().rowCount(), 5);

    // Yes, and no to the price lists: the copy is selected.
    int question = 0;
    messages.answer = true;
    auto *recorder = &messages;
    // Runs before each answer is read. question becomes 1 and the answer is yes to duplicating,
    // then 2 and the answer is no to the price lists, so the call carries 0.
    messages.onMessage = [&question, recorder](const MessageRequest &) {
        recorder->answer = ++question < 2;
    };
    QVERIFY(choose(*w, "Duplica prodotto"));
    const QString cloneCall = fakes().calls.filter("CloneProdotto").value(0);
    QVERIFY(cloneCall.startsWith("EXEC CloneProdotto '" + idOf(2) + "', '{"));
    QVERIFY(cloneCall.endsWith("', 0, 'ADMIN'"));
    QCOMPARE(w->ListRows().rowCount(), 6);
    // Splitting "EXEC CloneProdotto 'src', 'new', 0, 'ADMIN'" on quotes puts the new id in section
    // 3.
    const QString newId = cloneCall.section('\'', 3, 3);
    // Same 38-character braced form as idOf.
    QCOMPARE(newId.size(), 38);
    QCOMPARE(w->ListRows().fieldValue("idProdotto").toString(), newId);
    // The refused attempt left its question too, before the two questions of the second attempt.
    QCOMPARE(messages.texts(),
             (QStringList{"Confermi duplicazione del prodotto selezionato ?",
                          "Confermi duplicazione del prodotto selezionato ?",
                          "Vuoi duplicare anche gli eventuali listini presenti ?"}));

    // Only items of blocked quotes listed: a fresh copy is in none, so it is hidden; warned,
    // and the grid on its first row.
    messages.onMessage = nullptr;
    messages.answer = true;
    messages.clear();
    // Only items in blocked quotes: VLV-20 alone. Its copy has inBlockedQuote cleared, so the new
    // extraction cannot show it.
    w->PAN_Filters->CK_Find_PreventiviChiusi->setChecked(true);
    click(w.get(), "PB_EstraiElenco");
    QCOMPARE(codes(*w), QStringList{"VLV-20"});
    QVERIFY(choose(*w, "Duplica prodotto"));
    QCOMPARE(messages.texts().last(),
             QStringLiteral("Il prodotto duplicato non è visibile con i filtri applicati.\n\n"
                            "Cambiare le impostazioni."));
    QCOMPARE(w->ListRows().currentRow(), 0);
    // The refused first attempt never reached the server, so there are only two clone calls.
    QCOMPARE(fakes().calls.filter("CloneProdotto").size(), 2);
    // With the answer always yes, the price lists are copied too.
    QVERIFY(fakes().calls.filter("CloneProdotto").last().endsWith("', 1, 'ADMIN'"));
}

void TestProductsWindow::stateChangeReselects()
{
    MessageRecorder messages;
    auto w = openAll();
    selectCode(*w, "VLV-20");
    QVERIFY(choose(*w, "Disattiva prodotto"));
    // After the state change the list is extracted again with the same filters; this is the last
    // logged call.
    QCOMPARE(fakes().calls.last(),
             "EXEC EstraiProdotti 1, null, null, null, null, 1, 0, 0, 1, 1, 1, 1");
    QVERIFY(fakes().calls.contains("EXEC ChangeStatoProdotto '" + idOf(2) + "', 0, 'ADMIN'"));
    // The changed product is found again and stays selected, now with the inactive flag.
    QCOMPARE(currentCode(*w), QStringLiteral("VLV-20"));
    QCOMPARE(w->ListRows().fieldValue("flProdottoAttivo").toInt(), 0);
    QVERIFY(choose(*w, "Riattiva prodotto"));
    QCOMPARE(currentCode(*w), QStringLiteral("VLV-20"));
    QVERIFY(messages.texts().isEmpty());

    // Without inactive items the deactivated product disappears: warned.
    w->PAN_Filters->CK_Find_IncludiNonAttivi->setChecked(false);
    // Without inactive items, deactivating VLV-20 will drop it from the new extraction.
    click(w.get(), "PB_EstraiElenco");
    selectCode(*w, "VLV-20");
    QVERIFY(choose(*w, "Disattiva prodotto"));
    QCOMPARE(messages.texts(),
             QStringList{"Il prodotto disattivato non è visibile con i filtri applicati.\n\n"
                         "Cambiare le impostazioni."});
    // The product is gone from the list, so the grid falls back to the first row after the
    // warning.
    QCOMPARE(w->ListRows().currentRow(), 0);

    // A failure keeps the list as it was.
    messages.clear();
    selectCode(*w, "PMP-100");
    fakes().failNext = true;
    QVERIFY(choose(*w, "Disattiva prodotto"));
    QVERIFY(
        messages.texts().value(0).startsWith("Errore cambio stato prodotto (ERR.F02).\r\n\r\n("));
    QCOMPARE(currentCode(*w), QStringLiteral("PMP-100"));
    QVERIFY(fakes().find(idOf(1))->active);
}

void TestProductsWindow::deleteRefusedAndAllowed()
{
    MessageRecorder messages;
    auto w = openAll();
    // Description order with every item, which puts VLV-20, the blocked-quote item, last.
    QCOMPARE(codes(*w), (QStringList{"GRN-1", "MAN-PMP", "PMP-100", "OLD-7", "VLV-20"}));

    // Refused: the server's sentence as it comes, nothing else happens.
    selectCode(*w, "VLV-20");
    QVERIFY(choose(*w, "Elimina prodotto"));
    QVERIFY(fakes().calls.contains("EXEC DeleteProdotto '" + idOf(2) + "', 0, 'ADMIN'"));
    // The refusal shows the server's ErrMess text as it comes, and the rows stay as they were.
    QCOMPARE(messages.texts().last(), QStringLiteral("Prodotto usato in preventivi bloccati."));
    QCOMPARE(w->ListRows().rowCount(), 5);

    // An administrator may; the last row gives way to the one before it.
    Shell().administrator = true;
    messages.clear();
    QVERIFY(choose(*w, "Elimina prodotto"));
    QCOMPARE(messages.texts(),
             QStringList{"Confermi eliminazione definitiva del prodotto selezionato ?"});
    QCOMPARE(codes(*w), (QStringList{"GRN-1", "MAN-PMP", "PMP-100", "OLD-7"}));
    // VLV-20 was the last row, so the selection moves back to OLD-7.
    QCOMPARE(currentCode(*w), QStringLiteral("OLD-7"));

    // In the middle the next row takes its place.
    selectCode(*w, "MAN-PMP");
    QVERIFY(choose(*w, "Elimina prodotto"));
    // MAN-PMP sat between GRN-1 and PMP-100, so PMP-100 moves up to be selected.
    QCOMPARE(currentCode(*w), QStringLiteral("PMP-100"));

    // "No" keeps the product.
    messages.answer = false;
    QVERIFY(choose(*w, "Elimina prodotto"));
    // GRN-1, PMP-100 and OLD-7 remain.
    QCOMPARE(w->ListRows().rowCount(), 3);

    // The only row: nothing left to select, no warning.
    messages.answer = true;
    messages.clear();
    // Leaves GRN-1 as the only row, which the grid selects after extraction.
    type(w.get(), "EF_Find_CodProdotto", "GRN");
    click(w.get(), "PB_EstraiElenco");
    QVERIFY(choose(*w, "Elimina prodotto"));
    QCOMPARE(w->ListRows().rowCount(), 0);
    QCOMPARE(messages.texts(),
             QStringList{"Confermi eliminazione definitiva del prodotto selezionato ?"});
}

void TestProductsWindow::pendingNodeCopy()
{
    MessageRecorder messages;
    // A mark holds the node id, a kind number, the source product and a caption.
    PendingNodeCopy::Set({idOf(70), 10, idOf(1), "Scheda tecnica"});
    auto w = openAll();
    // Opening the list forgets a mark made before.
    QVERIFY(!PendingNodeCopy::IsFilled());
    // Kind 10 gives the "scheda" wording and kind 30 the "paragrafo" wording; while a mark is set,
    // the whole menu is replaced by these items.
    const std::pair<int, QStringList> kinds[] = {
        {10, {"Aggiungi la scheda selezionata", "-", "Annulla copia in corso della scheda"}},
        {30, {"Aggiungi il paragrafo selezionato", "-", "Annulla copia in corso del paragrafo"}},
    };
    for (const auto &[kind, menu] : kinds) {
        PendingNodeCopy::Set({idOf(70 + kind), kind, idOf(1), "Nodo"});
        QCOMPARE(captions(*w), menu);
    }

    // Cancelled: empty again, the normal menu is back.
    QVERIFY(choose(*w, "Annulla copia in corso del paragrafo"));
    QVERIFY(!PendingNodeCopy::IsFilled());
    QCOMPARE(messages.texts().last(), QStringLiteral("Operazione annullata."));
    QVERIFY(captions(*w).contains("Nuovo prodotto"));

    // A failed copy keeps the mark; a successful one empties it.
    PendingNodeCopy::Set({idOf(80), 10, idOf(1), "Scheda"});
    selectCode(*w, "VLV-20");
    // The copy call fails after the confirmation, and the mark must stay set.
    fakes().failNext = true;
    messages.clear();
    QVERIFY(choose(*w, "Aggiungi la scheda selezionata"));
    QCOMPARE(messages.texts().value(0),
             QStringLiteral("Confermi la copia della scheda nel prodotto selezionato ?"));
    QVERIFY(
        messages.texts().value(1).startsWith("Errore copia in altro prodotto (ERR.F12).\r\n\r\n("));
    QVERIFY(PendingNodeCopy::IsFilled());
    messages.clear();
    QVERIFY(choose(*w, "Aggiungi la scheda selezionata"));
    // The arguments are the marked node, its kind, the selected product (VLV-20 is idOf(2)) and
    // the operator.
    QCOMPARE(fakes().calls.last(),
             "EXEC CopiaNodoInAltroProdotto '" + idOf(80) + "', 10, '" + idOf(2) + "', 'ADMIN'");
    QCOMPARE(messages.texts().last(), QStringLiteral("Scheda aggiunta al prodotto correttamente."));
    QVERIFY(!PendingNodeCopy::IsFilled());

    // With an empty grid the mark is not offered.
    PendingNodeCopy::Set({idOf(81), 30, idOf(1), "Paragrafo"});
    type(w.get(), "EF_Find_CodProdotto", "ZZZ");
    click(w.get(), "PB_EstraiElenco");
    // An empty grid offers only a new product, even with a mark set. The mark is then cleared by
    // hand.
    QCOMPARE(captions(*w), QStringList{"Nuovo prodotto"});
    PendingNodeCopy::Clear();
}

void TestProductsWindow::childWindows()
{
    MessageRecorder messages;
    QList<ProductChildRequest> requests;
    // Records every request and opens a plain widget for it.
    auto factory = [&requests](Session &, const ProductChildRequest &r) -> QWidget * {
        requests << r;
        return new QWidget;
    };
    TGESTIONE_PRODOTTI::registerChildFactory(ProductChild::Listini, factory);
    auto w = openAll();
    // Only the registered window is offered; no separator is left dangling.
    selectCode(*w, "PMP-100");
    const QStringList menu = captions(*w);
    QCOMPARE(menu.mid(0, 3), (QStringList{"Listini del prodotto", "-", "Nuovo prodotto"}));
    QVERIFY(!menu.contains("Dettagli del prodotto"));
    QVERIFY(!menu.contains("Prodotti collegati"));
    QVERIFY(!menu.contains("Anteprima stampa prodotto"));

    QVERIFY(choose(*w, "Listini del prodotto"));
    QCOMPARE(requests.size(), 1);
    // The request is filled from the selected row's id, description and documentation flag.
    QCOMPARE(requests[0].idProdotto, idOf(1));
    QCOMPARE(requests[0].txDescProdotto, QStringLiteral("Pompa centrifuga inox"));
    QVERIFY(!requests[0].flDocumentazione);
    QWidget *opened = FindOpenForm(TGESTIONE_PRODOTTI::ChildFormName(ProductChild::Listini));
    QVERIFY(opened);
    // At most one: a second choice, on another product, brings the open one forward.
    selectCode(*w, "VLV-20");
    QVERIFY(choose(*w, "Listini del prodotto"));
    // The open price-list window is brought forward instead of building a second one, so the
    // factory is not called again.
    QCOMPARE(requests.size(), 1);
    opened->close();
}

void TestProductsWindow::openedFromTheFrame()
{
    // No splash wait, and a no-op end handler, so the frame cannot end the test program.
    TPGM_SPLASH::setCloseDelayMs(0);
    TMAINFORM::setEndApplicationHandler([](int) {});
    // Registers the frame's child windows; the guard below removes them again and clears the grid
    // print handler, also when a check returns early.
    RegisterWindows(*m_session);
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Dettagli, [](Session &, const ProductChildRequest &r) -> QWidget * {
            auto *details = new QWidget;
            details->setWindowTitle(r.txCodProdotto);
            return details;
        });
    const auto unregister = qScopeGuard([] {
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormSocieta);
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormClienti);
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormProdotti);
        TVEKGrid::PrintHandler() = nullptr;
    });
    MessageRecorder messages;
    TMAINFORM frame(*m_session);
    // Logs in as ADMIN with the same arguments a command line would give.
    QVERIFY(frame.FormCreate({"quovanta", "-u", "ADMIN", "-pwd", "admin1"}));
    auto *button = FindChild<QToolButton>(&frame, QStringLiteral("PB_GestioneProdotti"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton); // brought to the front, not opened twice
    // The second click brought the existing list forward, so one child window is open.
    QCOMPARE(frame.openChildWindows().size(), 1);
    auto *w = qobject_cast<TGESTIONE_PRODOTTI *>(frame.openChildWindows().first());
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("GESTIONE_PRODOTTI"));
    // The list sits in a container whose minimum width is taken from its first size.
    QVERIFY(w->parentWidget()->minimumWidth() > 0); // its first size is its least

    // A window opened from the list joins the frame under its form name.
    click(w, "PB_EstraiElenco");
    QVERIFY(choose(*w, "Dettagli del prodotto"));
    // The details window joins the frame's child windows beside the list.
    QCOMPARE(frame.openChildWindows().size(), 2);
    QWidget *details = FindOpenForm(QStringLiteral("DETTAGLI_PRODOTTO"));
    QVERIFY(details);
    // The factory titled the window with the code from the request, which shows that it was built
    // from the selected row.
    QCOMPARE(details->windowTitle(), currentCode(*w));
    QVERIFY(messages.texts().isEmpty());
}

// The moc output is included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestProductsWindow)
#include "tst_productswindow.moc"
