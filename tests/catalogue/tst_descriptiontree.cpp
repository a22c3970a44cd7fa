// The description tree without a display: building it from the rows the database returns,
// what each node reads and offers, and where a moving node may go.

#include <QTest>

#include <DataSet.h>
#include <DescriptionNode.h>
#include <DescriptionRules.h>
#include <algorithm>

using namespace qv;
using Kind = TCurrentNodeTipologia;

namespace {

// One fixture node. The fields a to d become nuOrderA to nuOrderD, and an empty parent means the
// top id passed to fixtureRows.
struct Row
{
    const char *id;
    const char *parent;
    int nuTipologia;
    int a, b, c, d;
    const char *desc = "";
};

// The product's id, used both for the root node and as the parent of the top-level fixture rows.
const QString kProduct = QStringLiteral("P");

// A product with a sheet, a paragraph whose first sub-paragraph holds a text, a picture
// and a table, whose second holds the most pictures allowed, and a paragraph with a web
// link. Appended out of order: the tree must order them by their keys.
DataSet fixtureRows(const QString &top = kProduct)
{
    // appendRow below passes its values in exactly this column order, so adding or moving a column
    // means changing both lists.
    const QList<FieldDef> fields = {
        {"idNodo"},
        {"idParent"},
        {"idSezione"},
        {"nuTipologia", FieldType::Integer},
        {"flAttivo", FieldType::Bool},
        {"flVisible", FieldType::Bool},
        {"flCanInsertBeforeAfter", FieldType::Bool},
        {"flCanAdd", FieldType::Bool},
        {"flNodoEspanso", FieldType::Bool},
        {"nuOrderA", FieldType::Integer},
        {"nuOrderB", FieldType::Integer},
        {"nuOrderC", FieldType::Integer},
        {"nuOrderD", FieldType::Integer},
        {"txDescNodo"},
        {"txDescNodoB"},
        {"txDescNodoC"},
        {"nuQuantita", FieldType::Integer},
        {"flTestoInElenco", FieldType::Bool},
        {"flExistsImgNodo", FieldType::Bool},
        {"imgNodo", FieldType::Blob},
    };
    // The tests use these nuTipologia codes: 10 sheet, 20 sheet item, 30 paragraph, 40
    // sub-paragraph, 50 text, 60 picture, 70 web link, 80 table and 90 table item. The keys
    // (a,b,c,d) give the order. S1 (1,0,0,0) precedes C1 (2,0,0,0) and C2 (3,0,0,0). Under X1
    // (2,1,0,0) come T1, I1 and G1 with c 1, 2 and 3, and GV1 (2,1,3,1) sits under G1.
    const Row rows[] = {
        {"L1", "X3", 70, 3, 1, 1, 0},
        {"GV1", "G1", 90, 2, 1, 3, 1},
        {"C2", "", 30, 3, 0, 0, 0},
        {"I3", "X2", 60, 2, 2, 2, 0},
        {"X1", "C1", 40, 2, 1, 0, 0},
        {"V2", "S1", 20, 1, 2, 0, 0},
        {"T1", "X1", 50, 2, 1, 1, 0},
        {"S1", "", 10, 1, 0, 0, 0},
        {"I1", "X1", 60, 2, 1, 2, 0},
        {"G1", "X1", 80, 2, 1, 3, 0},
        {"V1", "S1", 20, 1, 1, 0, 0},
        {"C1", "", 30, 2, 0, 0, 0},
        {"X2", "C1", 40, 2, 2, 0, 0},
        {"I2", "X2", 60, 2, 2, 1, 0},
        {"I4", "X2", 60, 2, 2, 3, 0},
        {"X3", "C2", 40, 3, 1, 0, 0},
    };
    DataSet set(fields);
    for (const Row &r : rows) {
        // An empty parent becomes top, so fixtureRows("LINE") hangs S1, C1 and C2 under LINE
        // instead of P.
        const QString parent = *r.parent ? QString::fromLatin1(r.parent) : top;
        // Each row is active, visible and expanded, and may take an insertion before or after it
        // but no append. idSezione repeats the id, the quantity is 0, flExistsImgNodo is true and
        // imgNodo is empty.
        set.appendRow({r.id,      parent,    r.id, r.nuTipologia, true, true,      true,
                       false,     true,      r.a,  r.b,           r.c,  r.d,       r.desc,
                       QString(), QString(), 0,    false,         true, QVariant()});
    }
    return set;
}

int rowOf(const DataSet &rows, const QString &id)
{
    // Linear search by idNodo that returns -1 when the id is absent; applyChange checks for that,
    // other callers pass the result on as is.
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.value(row, "idNodo").toString() == id)
            return row;
    }
    return -1;
}

// "X3.idParent=gone" changes a value; "+V1>C2" adds a second row with the id V1 under C2.
void applyChange(DataSet &rows, const QString &change)
{
    // An empty change leaves the fixture as built, for data rows that test the unchanged rows.
    if (change.isEmpty())
        return;
    if (change.startsWith(u'+')) {
        const QStringList parts = change.mid(1).split(u'>');
        // The added row is a sheet item (code 20) with keys 3 and 1, and only the first eleven
        // columns are given. Its id repeats one already present, for the duplicate-id case.
        rows.appendRow({parts[0], parts[1], parts[0], 20, true, true, true, false, true, 3, 1});
        return;
    }
    // For "X3.idParent=gone", dot is 2 and eq is 11. The row of X3 therefore gets column mid(3,
    // 8), which is idParent, set to the text gone.
    const qsizetype dot = change.indexOf(u'.');
    const qsizetype eq = change.indexOf(u'=');
    const int row = rowOf(rows, change.left(dot));
    // QVERIFY2 marks the test failed but returns only from this helper, so the calling test goes
    // on with the unchanged rows.
    QVERIFY2(row >= 0, qPrintable(change));
    rows.setValue(row, change.mid(dot + 1, eq - dot - 1), change.mid(eq + 1));
}

// The tree as "P(S1(V1,V2),C1(…))": ids in drawn order, children in brackets.
QString shape(const DescriptionTree &tree, int index = 0)
{
    // Node 0 is the root. Leaves print their bare id, and inner nodes list their children in
    // brackets in the tree's order.
    QString text = tree.node(index).sIdNodo;
    const QList<int> &children = tree.childrenOf(index);
    if (children.isEmpty())
        return text;
    QStringList parts;
    for (int child : children)
        parts << shape(tree, child);
    return text + u'(' + parts.join(u',') + u')';
}

// Menu entries as "a / b | c": " | " where the menu draws a separator.
QString menuText(const QList<NodeMenuItem> &items)
{
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Only neighbouring items are compared, so a group that reappears later is again preceded
        // by " | ".
        if (i > 0)
            text += items[i].group == items[i - 1].group ? QStringLiteral(" / ")
                                                         : QStringLiteral(" | ");
        text += items[i].caption;
    }
    return text;
}

DescriptionRoot productRoot()
{
    // Product mode with id P, code ABC and description Pompa. The final true becomes the root's
    // bAttivo, as quoteLineTree's false shows.
    return {
        DescriptionMode::Product, kProduct, QStringLiteral("ABC"), QStringLiteral("Pompa"), true};
}

// The fixture as the tree must draw it: every row kept, children sorted by their keys.
const QString kFullShape =
    QStringLiteral("P(S1(V1,V2),C1(X1(T1,I1,G1(GV1)),X2(I2,I3,I4)),C2(X3(L1)))");

} // namespace

class TestDescriptionTree : public QObject
{
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void recordsAndRoot();
    void quoteLineTree();
    void captions_data();
    void captions();
    void look();
    void menu_data();
    void menu();
    void moveTargetFor_data();
    void moveTargetFor();
    void markMoveTargets_data();
    void markMoveTargets();
    void imageLimit();
    void markForCopy();
    void placement_data();
    void placement();
    void expandedState();
};

void TestDescriptionTree::build_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("rows in key order") << QString() << kFullShape;
    // Hiding C1 drops X1, X2 and everything under them, even though their own rows stay visible.
    QTest::newRow("invisible paragraph hides its subtree") << "C1.flVisible=0"
                                                           << "P(S1(V1,V2),C2(X3(L1)))";
    // X1's parent is not in the tree, so X1 and its content T1, I1, G1 and GV1 vanish while X2
    // stays.
    QTest::newRow("missing parent drops the subtree") << "X1.idParent=gone"
                                                      << "P(S1(V1,V2),C1(X2(I2,I3,I4)),C2(X3(L1)))";
    QTest::newRow("unknown kind drops the subtree")
        << "X2.nuTipologia=42"
        << "P(S1(V1,V2),C1(X1(T1,I1,G1(GV1))),C2(X3(L1)))";
    // The added V1 under C2 comes after the first V1 and only the first is kept, so the shape is
    // unchanged.
    QTest::newRow("repeated id is kept once") << "+V1>C2" << kFullShape;
    // GV1's key (0,1,3,1) now sorts before its parent G1 (2,1,3,0), and such a child is dropped.
    QTest::newRow("a child ordered before its parent is dropped")
        << "GV1.nuOrderA=0"
        << "P(S1(V1,V2),C1(X1(T1,I1,G1),X2(I2,I3,I4)),C2(X3(L1)))";
    // L1 names itself as parent and is dropped, leaving X3 a leaf.
    QTest::newRow("a row naming itself as parent is dropped")
        << "L1.idParent=L1"
        << "P(S1(V1,V2),C1(X1(T1,I1,G1(GV1)),X2(I2,I3,I4)),C2(X3))";
}

void TestDescriptionTree::build()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    // Every data row starts from a fresh fixture, so changes never carry over from one row to the
    // next.
    DataSet rows = fixtureRows();
    applyChange(rows, change);
    QCOMPARE(shape(DescriptionTree::Build(rows, productRoot())), expected);
}

void TestDescriptionTree::recordsAndRoot()
{
    DataSet rows = fixtureRows();
    const int sub = rowOf(rows, "X2");
    // X2 gets quantity 3, inactive, collapsed and a description, and I2 gets a picture blob, so
    // each of these columns can be seen reaching its node.
    rows.setValue(sub, "nuQuantita", 3);
    rows.setValue(sub, "flAttivo", false);
    rows.setValue(sub, "flNodoEspanso", false);
    rows.setValue(sub, "txDescNodo", "Pompa");
    rows.setValue(rowOf(rows, "I2"), "imgNodo", QByteArray("BM.."));

    const DescriptionTree tree = DescriptionTree::Build(rows, productRoot());
    // The caller's rows keep their own order.
    QCOMPARE(rows.value(0, "idNodo").toString(), QStringLiteral("L1"));

    // The root comes from DescriptionRoot, not from a row. Its id, parent and section are all P,
    // its kind is product, its code is 0 and it may take appends. Its caption is the description
    // followed by the code in brackets.
    const TQVTDettProd &root = tree.node(0);
    QCOMPARE(root.sIdNodo, kProduct);
    QCOMPARE(root.sIdParent, kProduct);
    QCOMPARE(root.sIdSezione, kProduct);
    QCOMPARE(root.xTipoNode, Kind::cnProdotto);
    QCOMPARE(root.iNuTipologia, 0);
    QVERIFY(root.bCanAdd);
    QCOMPARE(NodeCaption(tree, 0), QStringLiteral("Pompa (ABC)"));

    // Code 40 maps to cnParte, the sub-paragraph kind, and the fixture's flCanAdd false reaches
    // bCanAdd.
    const TQVTDettProd &x2 = tree.node(*tree.find("X2"));
    QCOMPARE(x2.xTipoNode, Kind::cnParte);
    QCOMPARE(x2.iNuTipologia, 40);
    QCOMPARE(x2.sIdParent, QStringLiteral("C1"));
    QCOMPARE(x2.iNuQuantita, 3);
    QVERIFY(!x2.bAttivo);
    QVERIFY(!x2.bNodoEspanso);
    QVERIFY(x2.bCanInsertBeforeAfter);
    QVERIFY(!x2.bCanAdd);
    QCOMPARE(x2.iNuOrderA, 2);
    QCOMPARE(x2.iNuOrderB, 2);
    // The blob is passed through unchanged, while bExistsImgNodo comes from the fixture's true,
    // not from the blob.
    QCOMPARE(tree.node(*tree.find("I2")).imgNodo, QByteArray("BM.."));
    QVERIFY(tree.node(*tree.find("I2")).bExistsImgNodo);

    // Keyboard moves go to the siblings beside a node, never across parents.
    const int x1 = *tree.find("X1");
    // X1 and X2 are the only children of C1. So X1 has X2 next and nothing before, X2 has nothing
    // after, and the root has no siblings.
    QCOMPARE(tree.nextSibling(x1), tree.find("X2"));
    QVERIFY(!tree.previousSibling(x1));
    QVERIFY(!tree.nextSibling(*tree.find("X2")));
    QVERIFY(!tree.previousSibling(0));

    // copyFromOther carries the description over. clear then restores the defaults a new node has:
    // empty id, active, expanded, no append and kind product. CreateObject likewise starts with
    // order 0.
    TQVTDettProd copy;
    copy.copyFromOther(x2);
    QCOMPARE(copy.sDescNodo, QStringLiteral("Pompa"));
    copy.clear();
    QVERIFY(copy.sIdNodo.isEmpty() && copy.bAttivo && copy.bNodoEspanso && !copy.bCanAdd);
    QCOMPARE(copy.xTipoNode, Kind::cnProdotto);
    QCOMPARE(TQVTDettProd::CreateObject()->iNuOrderA, 0);

    // A blank code leaves the description alone.
    DescriptionRoot blank = productRoot();
    // A code of spaces counts as blank, so RootCaption shows the description without the bracketed
    // code.
    blank.sCod = QStringLiteral("   ");
    QCOMPARE(RootCaption(blank), QStringLiteral("Pompa"));
}

void TestDescriptionTree::quoteLineTree()
{
    // The line's copy hangs its sheets and paragraphs under the line, not the product.
    DataSet rows = fixtureRows(QStringLiteral("LINE"));
    // C2 now names P, which is not in this tree, so C2 and its subtree drop out.
    applyChange(rows, "C2.idParent=P");
    // QuoteLine mode with the final false gives an inactive root whose parent is its own id.
    const DescriptionRoot line{DescriptionMode::QuoteLine,
                               QStringLiteral("LINE"),
                               QStringLiteral("ABC"),
                               QStringLiteral("Pompa"),
                               false};
    const DescriptionTree tree = DescriptionTree::Build(rows, line);
    QCOMPARE(shape(tree), QStringLiteral("LINE(S1(V1,V2),C1(X1(T1,I1,G1(GV1)),X2(I2,I3,I4)))"));
    QCOMPARE(tree.mode(), DescriptionMode::QuoteLine);
    QVERIFY(!tree.node(0).bAttivo);
    QCOMPARE(tree.node(0).sIdParent, QStringLiteral("LINE"));
}

// Each caption starts with one order key and a dot: A for sheets and paragraphs, B for sheet items
// and sub-paragraphs, C for texts, pictures, links and tables, and D for table items. In line mode
// a sheet item shows D.
void TestDescriptionTree::captions_data()
{
    QTest::addColumn<bool>("lineMode");
    QTest::addColumn<int>("nuTipologia");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("descB");
    QTest::addColumn<QString>("descC");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("flag"); // bulleted for texts, picture present for images
    QTest::addColumn<QString>("expected");
    // Order keys are A 1, B 2, C 3, D 4 throughout.
    const QString none;
    // The sheet description is trimmed, so " Dati " shows as Dati; a blank one shows the untitled
    // marker instead.
    QTest::newRow("sheet") << false << 10 << " Dati " << none << none << 0 << false << "1. Dati";
    QTest::newRow("sheet untitled")
        << false << 10 << "  " << none << none << 0 << false << "1. (Scheda senza titolo)";
    QTest::newRow("sheet item") << false << 20 << "Peso"
                                << "12" << none << 0 << false << "2. Peso";
    QTest::newRow("sheet item empty") << false << 20 << "" << none << none << 0 << false << "2. ";
    QTest::newRow("paragraph empty")
        << false << 30 << "" << none << none << 0 << false << "1. (Paragrafo senza descrizione)";
    // A non-zero quantity puts N° and the number before the description. With quantity 0 the
    // caption is just the key and the description.
    QTest::newRow("sub-paragraph with quantity")
        << false << 40 << "Pompa" << none << none << 3 << false << "2.  N° 3 Pompa";
    QTest::newRow("sub-paragraph without quantity")
        << false << 40 << "Pompa" << none << none << 0 << false << "2. Pompa";
    // Product mode prints 1234 ungrouped, while the line-mode row below groups it as 1.234.
    QTest::newRow("sub-paragraph empty")
        << false << 40 << "" << none << none << 1234 << false << "2.  N° 1234 (senza descrizione)";
    QTest::newRow("bulleted text")
        << false << 50 << "Acciaio" << none << none << 0 << true << "3. -- Acciaio";
    QTest::newRow("text missing") << false << 50 << "" << none << none << 0 << false
                                  << "3. (testo mancante)";
    QTest::newRow("image without picture") << false << 60 << "" << none << none << 0 << false
                                           << "3. (immagine non presente) - (senza didascalia)";
    QTest::newRow("image with picture")
        << false << 60 << "Vista" << none << none << 0 << true << "3. Vista";
    QTest::newRow("web link missing")
        << false << 70 << "" << none << none << 0 << false << "3. (link web mancante)";
    QTest::newRow("table") << false << 80 << "Misure"
                           << "Voce"
                           << "Valore" << 0 << false
                           << "3. Misure  ---  Intestazioni:  Voce  -->  Valore";
    QTest::newRow("table untitled")
        << false << 80 << ""
        << ""
        << " " << 0 << false
        << "3. (senza descrizione)  ---  Intestazioni:  (nessun titolo voce)  -->  (nessun "
           "titolo valore)";
    // Both texts are trimmed, so " Peso " and " 12 kg" appear as Peso and 12 kg inside the quotes.
    QTest::newRow("table item") << false << 90 << " Peso "
                                << " 12 kg" << none << 0 << false
                                << "4. Voce: \"Peso\"  -->  Valore: \"12 kg\"";
    // In line mode a sheet item shows its value from the B description, in the table item's
    // format.
    QTest::newRow("line sheet item shows the value")
        << true << 20 << "Peso"
        << "12" << none << 0 << false << "4. Voce: \"Peso\"  -->  Valore: \"12\"";
    QTest::newRow("line paragraph empty")
        << true << 30 << "" << none << none << 0 << false << "1. (paragrafo senza descrizione)";
    QTest::newRow("line quantity grouped")
        << true << 40 << "Pompa" << none << none << 1234 << false << "2.  N° 1.234 Pompa";
    // Line mode leaves out the missing-picture note that product mode puts before the caption.
    QTest::newRow("line image names no missing picture")
        << true << 60 << "" << none << none << 0 << false << "3. (senza didascalia)";
}

void TestDescriptionTree::captions()
{
    QFETCH(bool, lineMode);
    QFETCH(int, nuTipologia);
    TQVTDettProd node;
    node.iNuTipologia = nuTipologia;
    // The kind is dereferenced without a check, so only codes that KindOfNuTipologia knows may
    // appear in the data. One flag column feeds both bTestoInElenco and bExistsImgNodo.
    node.xTipoNode = *KindOfNuTipologia(nuTipologia);
    node.iNuOrderA = 1;
    node.iNuOrderB = 2;
    node.iNuOrderC = 3;
    node.iNuOrderD = 4;
    QFETCH(QString, desc);
    QFETCH(QString, descB);
    QFETCH(QString, descC);
    QFETCH(int, quantity);
    QFETCH(bool, flag);
    node.sDescNodo = desc;
    node.sDescNodoB = descB;
    node.sDescNodoC = descC;
    node.iNuQuantita = quantity;
    node.bTestoInElenco = flag;
    node.bExistsImgNodo = flag;
    QTEST(NodeCaption(node, lineMode ? DescriptionMode::QuoteLine : DescriptionMode::Product),
          "expected");
}

void TestDescriptionTree::look()
{
    TQVTDettProd node;
    // A default node is the root kind and active, giving image 0; inactive it takes 1. An inactive
    // cnComponente is image 7 and drawn disabled, and an active cnParteVoceTabella is 18.
    QCOMPARE(NodeImageIndex(node), 0); // root
    node.bAttivo = false;
    QCOMPARE(NodeImageIndex(node), 1);
    node.xTipoNode = Kind::cnComponente;
    QCOMPARE(NodeImageIndex(node), 7);
    QVERIFY(IsDrawnDisabled(node));
    node.xTipoNode = Kind::cnParteVoceTabella;
    node.bAttivo = true;
    QCOMPARE(NodeImageIndex(node), 18);
    QVERIFY(!IsDrawnDisabled(node));

    // Silver means the node offers neither append nor insertion, so either flag alone clears it.
    QVERIFY(IsDrawnSilver(node));
    node.bCanAdd = true;
    QVERIFY(!IsDrawnSilver(node));
    node.bCanAdd = false;
    node.bCanInsertBeforeAfter = true;
    QVERIFY(!IsDrawnSilver(node));

    const Kind folding[] = {
        Kind::cnScheda, Kind::cnComponente, Kind::cnParte, Kind::cnParteTabella};
    // The loop walks every kind from cnProdotto to cnParteVoceTabella by integer, so it relies on
    // contiguous enum values. Only the four kinds listed in folding may expand or collapse.
    for (int k = int(Kind::cnProdotto); k <= int(Kind::cnParteVoceTabella); ++k) {
        const Kind kind = Kind(k);
        QCOMPARE(CanExpandCollapse(kind),
                 std::find(std::begin(folding), std::end(folding), kind) != std::end(folding));
    }
    // The expected colours are fixed RGB values, so changing a kind's font colour means changing
    // them here too.
    QCOMPARE(NodeFont(Kind::cnParte).color, qRgb(55, 110, 161));
    QCOMPARE(NodeFont(Kind::cnProdotto).color, qRgb(92, 191, 217));
}

void TestDescriptionTree::menu_data()
{
    QTest::addColumn<bool>("lineMode");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("moving"); // id of the node being moved, when a move runs
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("expected");

    const QString none;
    // Menu groups reused by many rows below, written with the separators menuText produces.
    const QString content = QStringLiteral("Aggiungi un testo / Aggiungi un'immagine / Aggiungi "
                                           "un link web / Aggiungi una tabella");
    const QString subHere =
        QStringLiteral("Aggiungi un sottoparagrafo / Inserisci un sottoparagrafo qui");
    const QString addTop = QStringLiteral("Aggiungi una scheda | Aggiungi un paragrafo");
    const QString edit = QStringLiteral("Modifica / Elimina");

    QTest::newRow("root") << false << none << none << false << "P" << addTop;
    QTest::newRow("sheet")
        << false << none << none << false << "S1"
        << "Aggiungi una voce alla scheda | Aggiungi una scheda / Inserisci una scheda qui | "
           "Aggiungi un paragrafo / Inserisci un paragrafo qui | " +
               edit +
               " | Disabilita la scheda | Seleziona per spostamento / Copia in altro "
               "prodotto";
    QTest::newRow("sheet item")
        << false << none << none << false << "V2"
        << "Aggiungi una voce alla scheda | " + addTop + " | " + edit +
               " | Disabilita la voce della scheda | Seleziona per spostamento";
    QTest::newRow("disabled paragraph")
        << false << "C1.flAttivo=0" << none << false << "C1"
        << "Aggiungi un sottoparagrafo | Aggiungi una scheda / Inserisci una scheda qui | "
           "Aggiungi un paragrafo / Inserisci un paragrafo qui | " +
               edit +
               " | Abilita il paragrafo | Seleziona per spostamento / Copia in altro "
               "prodotto";
    // X1 is first under C1, so it has no previous sub-paragraph to merge into; X2, in the next
    // row, gains the merge entry.
    QTest::newRow("first sub-paragraph cannot merge")
        << false << none << none << false << "X1"
        << content + " | " + subHere + " | " + addTop + " | " + edit +
               " | Disabilita il sottoparagrafo | Seleziona per spostamento";
    QTest::newRow("second sub-paragraph merges")
        << false << none << none << false << "X2"
        << content + " | " + subHere + " / Unisci il sottoparagrafo al precedente | " + addTop +
               " | " + edit + " | Disabilita il sottoparagrafo | Seleziona per spostamento";
    QTest::newRow("image") << false << none << none << false << "I1"
                           << content + " | " + subHere + " | " + addTop + " | " + edit +
                                  " | Disabilita l'immagine | Seleziona per spostamento";
    QTest::newRow("table") << false << none << none << false << "G1"
                           << "Aggiungi una voce alla tabella | " + content + " | " + subHere +
                                  " | " + addTop + " | " + edit +
                                  " | Disabilita la tabella | Seleziona per spostamento";
    QTest::newRow("table item")
        << false << none << none << false << "GV1"
        << "Aggiungi una voce alla tabella | " + addTop + " | " + edit +
               " | Disabilita la voce della tabella | Seleziona per spostamento";

    // During a move only the places the moving node may take are offered.
    QTest::newRow("moving paragraph: root appends") << false << none << "C1" << false << "P"
                                                    << "Aggiungi a | Annulla spostamento";
    QTest::newRow("moving paragraph: beside a sheet")
        << false << none << "C1" << false << "S1"
        << "Inserisci prima della scheda / Inserisci dopo la scheda | Annulla spostamento";
    QTest::newRow("moving node itself") << false << none << "C1" << false << "C1"
                                        << "Annulla spostamento";
    // A picture belongs in a sub-paragraph, so the root offers only cancelling.
    QTest::newRow("moving picture: root cannot hold it") << false << none << "I1" << false << "P"
                                                         << "Annulla spostamento";
    QTest::newRow("moving picture: into another sub-paragraph")
        << false << none << "I1" << false << "X3"
        << "Aggiungi al sottoparagrafo | Annulla spostamento";
    QTest::newRow("moving picture: not into its own sub-paragraph")
        << false << none << "I1" << false << "X1"
        << "Annulla spostamento";
    // X2 already holds I2, I3 and I4, the most pictures allowed. So neither X2 nor a place beside
    // its pictures is offered to I1.
    QTest::newRow("moving picture: not into a full sub-paragraph")
        << false << none << "I1" << false << "X2"
        << "Annulla spostamento";
    QTest::newRow("moving picture: not beside pictures of a full sub-paragraph")
        << false << none << "I1" << false << "I3"
        << "Annulla spostamento";
    QTest::newRow("moving picture: beside a text")
        << false << none << "I1" << false << "T1"
        << "Inserisci prima del testo / Inserisci dopo il testo | Annulla spostamento";
    // I2 already sits in X2, so moving it within X2 keeps the count at three and is allowed.
    QTest::newRow("moving picture within a full sub-paragraph")
        << false << none << "I2" << false << "I4"
        << "Inserisci prima dell'immagine / Inserisci dopo l'immagine | Annulla spostamento";
    // GV1 is already in G1, so its own table offers nothing.
    QTest::newRow("moving table item: its own table takes nothing")
        << false << none << "GV1" << false << "G1"
        << "Annulla spostamento";

    // The quote line's copy: state, its own values, and ids for administrators.
    QTest::newRow("line root") << true << none << none << true << "P" << QString();
    // In line mode only state and values are offered. Administrators also get the id copy for
    // sub-paragraphs and pictures but not for a text, and the root offers nothing.
    QTest::newRow("line sheet item")
        << true << none << none << false << "V1"
        << "Disabilita la voce della scheda | Modifica i valori della scheda";
    QTest::newRow("line sub-paragraph, administrator")
        << true << none << none << true << "X1"
        << "Disabilita il sottoparagrafo | Modifica la quantità | Copia Id in Clipboard";
    QTest::newRow("line sub-paragraph") << true << none << none << false << "X1"
                                        << "Disabilita il sottoparagrafo | Modifica la quantità";
    QTest::newRow("line disabled image, administrator")
        << true << "I1.flAttivo=0" << none << true << "I1"
        << "Abilita l'immagine | Copia Id in Clipboard";
    QTest::newRow("line text, administrator") << true << none << none << true << "T1"
                                              << "Disabilita il testo";
}

void TestDescriptionTree::menu()
{
    QFETCH(bool, lineMode);
    QFETCH(QString, change);
    QFETCH(QString, moving);
    QFETCH(bool, administrator);
    QFETCH(QString, node);

    // When a node is moving, its targets are marked in the rows before building, and the same node
    // goes both to Build and to the menu context.
    DataSet rows = fixtureRows();
    applyChange(rows, change);
    DescriptionRoot root = productRoot();
    root.mode = lineMode ? DescriptionMode::QuoteLine : DescriptionMode::Product;
    std::optional<TQVTDettProd> movingNode;
    if (!moving.isEmpty()) {
        movingNode = NodeFromRow(rows, rowOf(rows, moving));
        QVERIFY(MarkMoveTargets(rows, *movingNode));
    }
    const DescriptionTree tree =
        DescriptionTree::Build(rows, root, movingNode ? &*movingNode : nullptr);
    const std::optional<int> index = tree.find(node);
    QVERIFY(index);
    NodeMenuContext context;
    context.moving = movingNode ? &*movingNode : nullptr;
    context.bAdministrator = administrator;
    QTEST(menuText(NodeMenuItems(tree, *index, context)), "expected");
}

void TestDescriptionTree::moveTargetFor_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("moving");
    QTest::addColumn<bool>("ownParent");
    QTest::addColumn<bool>("leadsToTable");
    QTest::addColumn<bool>("parentVisible");
    QTest::addColumn<QString>("expected"); // "-" hidden, V visible, I beside, A append

    // Each case gives the kind of the node offered, the kind of the moving node, whether the node
    // is already the moving node's parent, whether it leads to a table, and whether its parent is
    // visible.
    const struct
    {
        const char *name;
        int row, moving;
        bool ownParent, leadsToTable, parentVisible;
        const char *expected;
    } cases[] = {
        {"sheet by sheet", 10, 10, false, false, true, "VI"},
        {"sheet by paragraph", 10, 30, false, false, true, "VI"},
        {"sheet takes a sheet item", 10, 20, false, false, true, "VA"},
        {"sheet keeps its own item", 10, 20, true, false, true, "V"},
        {"sheet by text", 10, 50, false, false, true, "-"},
        {"sheet item by sheet item", 20, 20, false, false, true, "VI"},
        {"sheet item by paragraph", 20, 30, false, false, true, "-"},
        {"paragraph by sheet", 30, 10, false, false, true, "VI"},
        {"paragraph takes a sub-paragraph", 30, 40, false, false, true, "VA"},
        {"paragraph keeps its own sub-paragraph", 30, 40, true, false, true, "V"},
        {"paragraph by picture", 30, 60, false, false, true, "V"},
        {"paragraph with a table by table item", 30, 90, false, true, true, "V"},
        {"paragraph without a table by table item", 30, 90, false, false, true, "-"},
        {"paragraph by sheet item", 30, 20, false, false, true, "-"},
        {"sub-paragraph by sub-paragraph", 40, 40, false, false, true, "VI"},
        {"sub-paragraph takes a table", 40, 80, false, false, true, "VA"},
        {"sub-paragraph keeps its own web link", 40, 70, true, false, true, "V"},
        {"sub-paragraph with a table by table item", 40, 90, false, true, true, "V"},
        {"sub-paragraph under a hidden paragraph", 40, 90, false, true, false, "-"},
        {"sub-paragraph by sheet", 40, 10, false, false, true, "-"},
        {"text by table", 50, 80, false, false, true, "VI"},
        {"web link by text", 70, 50, false, false, true, "VI"},
        {"picture by sub-paragraph", 60, 40, false, false, true, "-"},
        {"table by paragraph", 80, 30, false, false, true, "V"},
        {"table by sub-paragraph", 80, 40, false, false, true, "V"},
        {"table by web link", 80, 70, false, false, true, "VI"},
        {"table takes a table item", 80, 90, false, false, true, "VA"},
        {"table keeps its own item", 80, 90, true, false, true, "V"},
        {"table item by table item", 90, 90, false, false, true, "VI"},
        {"table item by text", 90, 50, false, false, true, "-"},
    };
    for (const auto &c : cases) {
        QTest::newRow(c.name) << c.row << c.moving << c.ownParent << c.leadsToTable
                              << c.parentVisible << QString::fromLatin1(c.expected);
    }
}

void TestDescriptionTree::moveTargetFor()
{
    QFETCH(int, row);
    QFETCH(int, moving);
    QFETCH(bool, ownParent);
    QFETCH(bool, leadsToTable);
    QFETCH(bool, parentVisible);
    const MoveTargetFlags flags = MoveTargetFor(*KindOfNuTipologia(row),
                                                *KindOfNuTipologia(moving),
                                                ownParent,
                                                leadsToTable,
                                                parentVisible);
    QString text = flags.bVisible ? QStringLiteral("V") : QStringLiteral("-");
    if (flags.bCanInsertBeforeAfter)
        text += u'I';
    if (flags.bCanAdd)
        text += u'A';
    QTEST(text, "expected");
}

void TestDescriptionTree::markMoveTargets_data()
{
    QTest::addColumn<QString>("moving");
    QTest::addColumn<QString>("expected");
    // Moving C1 shows only the top level, since sheets and paragraphs are its possible neighbours
    // and nothing below them can take a paragraph.
    QTest::newRow("paragraph") << "C1"
                               << "P(S1,C1,C2)";
    QTest::newRow("sheet item") << "V1"
                                << "P(S1(V1,V2))";
    // A table item can land only in a table, so only the path P, C1, X1, G1 stays.
    QTest::newRow("table item: only paths to tables") << "GV1"
                                                      << "P(C1(X1(G1(GV1))))";
    QTest::newRow("picture") << "I1"
                             << "P(C1(X1(T1,I1,G1),X2(I2,I3,I4)),C2(X3(L1)))";
    // Moving X3 keeps the paragraphs, the sub-paragraphs and G1, since a table stays visible to a
    // moving sub-paragraph; texts, pictures and links are hidden.
    QTest::newRow("sub-paragraph") << "X3"
                                   << "P(C1(X1(G1),X2),C2(X3))";
}

void TestDescriptionTree::markMoveTargets()
{
    QFETCH(QString, moving);
    DataSet rows = fixtureRows();
    // The moving node is read from its row before marking changes the flags in the rows.
    const TQVTDettProd node = *NodeFromRow(rows, rowOf(rows, moving));
    QVERIFY(MarkMoveTargets(rows, node));
    const DescriptionTree tree = DescriptionTree::Build(rows, productRoot(), &node);
    QTEST(shape(tree), "expected");
    const TQVTDettProd &self = tree.node(*tree.find(moving));
    // The moving node itself offers neither append nor insertion.
    QVERIFY(!self.bCanAdd && !self.bCanInsertBeforeAfter);

    // Cancelling shows everything again with nothing offering "append".
    QVERIFY(ClearMoveTargets(rows));
    // After clearing, the full shape returns, and each non-root node allows insertion but not
    // append, as in the fixture.
    const DescriptionTree back = DescriptionTree::Build(rows, productRoot());
    QCOMPARE(shape(back), kFullShape);
    for (int i = 1; i < back.count(); ++i)
        QVERIFY(back.node(i).bCanInsertBeforeAfter && !back.node(i).bCanAdd);

    // Without the flag columns, marking and clearing both report false.
    DataSet bare(QList<FieldDef>{{"idNodo"}, {"idParent"}, {"nuTipologia", FieldType::Integer}});
    QVERIFY(!MarkMoveTargets(bare, node));
    QVERIFY(!ClearMoveTargets(bare));
}

void TestDescriptionTree::imageLimit()
{
    DataSet rows = fixtureRows();
    const DescriptionTree tree = DescriptionTree::Build(rows, productRoot());
    // SubParagraphOf returns the sub-paragraph for itself or for content directly under it, and
    // nothing for a table item or a paragraph.
    QCOMPARE(SubParagraphOf(tree, *tree.find("X1")), tree.find("X1"));
    QCOMPARE(SubParagraphOf(tree, *tree.find("G1")), tree.find("X1"));
    QVERIFY(!SubParagraphOf(tree, *tree.find("GV1")));
    QVERIFY(!SubParagraphOf(tree, *tree.find("C1")));

    // X2 holds three pictures and so reaches the limit, while X1 holds only one.
    QVERIFY(ImageLimitReached(rows, "X2"));
    QVERIFY(!ImageLimitReached(rows, "X1"));
    // A hidden picture still takes its place.
    rows.setValue(rowOf(rows, "I1"), "flVisible", false);
    // I1 is hidden but still counted, so X1 still holds one picture.
    QCOMPARE(CountImagesOf(rows, "X1"), 1);
    QCOMPARE(ImageLimitMessage(),
             QStringLiteral("Impossibile continuare, hai raggiunto il\nmassimo numero di immagini "
                            "per sottoparagrafo.\n\nInserire prima un nuovo sottoparagrafo."));

    // Merging three pictures after one would make four.
    QVERIFY(MergeExceedsImageLimit(tree, *tree.find("X2"), rows));
    // Merging X2 into X1 would make 1 + 3 = 4 pictures, over the limit; once I4 moves to X3 it is
    // 1 + 2 = 3, which is allowed. The count comes from rows, so the tree built earlier still
    // serves. X1 has nothing before it to merge into.
    applyChange(rows, "I4.idParent=X3");
    QVERIFY(!MergeExceedsImageLimit(tree, *tree.find("X2"), rows));
    QVERIFY(!MergeExceedsImageLimit(tree, *tree.find("X1"), rows));
}

void TestDescriptionTree::markForCopy()
{
    const DataSet rows = fixtureRows();
    TQVTDettProd paragraph = *NodeFromRow(rows, rowOf(rows, "C1"));
    paragraph.sDescNodo = QStringLiteral(" Motore ");
    // The description comes out trimmed from " Motore ", and a sub-paragraph yields no pending
    // node.
    const std::optional<PendingNode> pending = PendingNodeFrom(paragraph, kProduct);
    QVERIFY(pending);
    QCOMPARE(pending->sIdNodo, QStringLiteral("C1"));
    QCOMPARE(pending->sIdProdotto, kProduct);
    QCOMPARE(pending->sDescNodo, QStringLiteral("Motore"));
    QVERIFY(pending->IsParagraph());
    QVERIFY(!PendingNodeFrom(*NodeFromRow(rows, rowOf(rows, "X1")), kProduct));
    QCOMPARE(CopyMarkedMessage(Kind::cnScheda),
             QStringLiteral("Seleziona il prodotto dove duplicare la scheda selezionata."));
    QCOMPARE(CopyMarkedMessage(Kind::cnComponente),
             QStringLiteral("Seleziona il prodotto dove duplicare il paragrafo selezionato."));
    QCOMPARE(DeleteConfirmText(Kind::cnParteImmagine),
             QStringLiteral("Confermi la cancellazione dell'immagine selezionata ?\n\n(attenzione, "
                            "è irreversibile, eventualmente utilizzare in alternativa la modifica "
                            "dello stato da attivo a disattivo)"));
}

void TestDescriptionTree::placement_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("expected"); // nuTipologia parent column=position [ref,order,sub]
    // Append entries give position 0 in the named column. Insert entries also give the reference
    // node, the order and the sub-order.
    const auto row =
        [](const char *name, NodeMenuEntry entry, const char *node, const char *expected) {
            QTest::newRow(name) << int(entry) << QString::fromLatin1(node)
                                << QString::fromUtf8(expected);
        };
    row("sheet appended from a table item",
        NodeMenuEntry::AddSheet,
        "GV1",
        "10 P nuOrdineNelProdotto=0");
    row("paragraph appended from the root",
        NodeMenuEntry::AddParagraph,
        "P",
        "30 P nuOrdineNelProdotto=0");
    // C2 has key a 3, so a sheet inserted there takes position 3 in nuOrdineNelProdotto, just as
    // S1 gives 1.
    row("sheet inserted at a paragraph",
        NodeMenuEntry::InsertSheetHere,
        "C2",
        "10 P nuOrdineNelProdotto=3 [P,3,0]");
    row("paragraph inserted at a sheet",
        NodeMenuEntry::InsertParagraphHere,
        "S1",
        "30 P nuOrdineNelProdotto=1 [P,1,0]");
    row("no insertion at a sheet item", NodeMenuEntry::InsertSheetHere, "V1", "none");
    row("sub-paragraph appended from a table",
        NodeMenuEntry::AddSubParagraph,
        "G1",
        "40 C1 nuOrdineParteComp=0");
    row("sub-paragraph appended to a paragraph",
        NodeMenuEntry::AddSubParagraph,
        "C2",
        "40 C2 nuOrdineParteComp=0");
    row("sub-paragraph inserted at a sub-paragraph",
        NodeMenuEntry::InsertSubParagraphHere,
        "X2",
        "40 C1 nuOrdineParteComp=2 [C1,2,0]");
    // I1 has keys b 2 and c 2 under X1. The new sub-paragraph takes position 2 in C1 with X1 as
    // reference and sub-order 2, splitting X1 after the picture.
    row("sub-paragraph inserted at a picture splits after it",
        NodeMenuEntry::InsertSubParagraphHere,
        "I1",
        "40 C1 nuOrdineParteComp=2 [X1,2,2]");
    row("no sub-paragraph under a sheet", NodeMenuEntry::AddSubParagraph, "S1", "none");
    row("picture into the current sub-paragraph",
        NodeMenuEntry::AddImage,
        "X3",
        "60 X3 nuOrdineParte=0");
    row("table beside a web link", NodeMenuEntry::AddTable, "L1", "80 X3 nuOrdineParte=0");
    row("no text under a paragraph", NodeMenuEntry::AddText, "C1", "none");
    // Sheet and table items have no position column, hence the empty name before =0.
    row("sheet item from another item", NodeMenuEntry::AddSheetItem, "V2", "20 S1 =0");
    row("table item into the table", NodeMenuEntry::AddTableItem, "G1", "90 G1 =0");
    row("deleting creates nothing", NodeMenuEntry::Delete, "T1", "none");
}

void TestDescriptionTree::placement()
{
    QFETCH(int, entry);
    QFETCH(QString, node);
    const DescriptionTree tree = DescriptionTree::Build(fixtureRows(), productRoot());
    const std::optional<NewNodePlacement> p =
        PlacementFor(tree, *tree.find(node), NodeMenuEntry(entry));
    QString text = QStringLiteral("none");
    if (p) {
        // A placement's code must always agree with its kind.
        QCOMPARE(p->iNuTipologia, NuTipologiaOf(p->xTipoNode));
        // The two-string arg fills %2 and %3 together, and the numbers fill %1 and %4.
        text = QStringLiteral("%1 %2 %3=%4")
                   .arg(p->iNuTipologia)
                   .arg(p->sIdParent, p->sPositionColumn)
                   .arg(p->iPosition);
        if (p->bBetween)
            text +=
                QStringLiteral(" [%1,%2,%3]").arg(p->sIdReference).arg(p->iOrder).arg(p->iSubOrder);
    }
    QTEST(text, "expected");
}

void TestDescriptionTree::expandedState()
{
    // A closed paragraph stays closed across a move's refresh, which returns every node open.
    DataSet rows = fixtureRows();
    // Setting C1 closed returns true, while an unknown id leaves the rows alone and returns false.
    QVERIFY(SetNodeExpanded(rows, "C1", false));
    QVERIFY(!SetNodeExpanded(rows, "gone", false));
    // Every fixture row is expanded, so only C1 is listed.
    const QStringList parked = CollapsedNodeIds(rows);
    QCOMPARE(parked, QStringList{"C1"});

    DataSet refreshed = fixtureRows();
    // The refreshed rows come back all expanded. Reapplying the parked ids closes C1 again while
    // C2 stays open.
    ApplyCollapsed(refreshed, parked);
    const DescriptionTree tree = DescriptionTree::Build(refreshed, productRoot());
    QVERIFY(!tree.node(*tree.find("C1")).bNodoEspanso);
    QVERIFY(tree.node(*tree.find("C2")).bNodoEspanso);
}

QTEST_GUILESS_MAIN(TestDescriptionTree)
#include "tst_descriptiontree.moc"
