// The description procedures through the session, on both engines: the five sets of the
// reading (product and quote line, print mode, pictures on request), the editable node
// rows and the placing of new nodes, every structural change with its refusals, the
// bulleted list through the session's table, a long random walk of changes that keeps the
// tree sound after each step, and failures half way that leave the tree as it was.

#include <QRandomGenerator>
#include <QTest>

#include <Dialect.h>
#include <EditableResult.h>
#include <ProcCall.h>
#include <Routines.h>
#include <Server.h>
#include <StoredPicture.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

// Builds a braced identifier from a group number, padded to eight digits in the first block, and a
// node number padded to twelve in the last: idOf(1, 42) gives
// "{00000001-0000-0000-0000-000000000042}". The tests keep the groups apart: 1 for this product
// and its nodes, 2 for a second product, 3 for price lists, 4 for quotes, 5 for quote lines.
QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

// The root every tree in these tests hangs from, number 0 of group 1; insertFixture also uses it
// as the product's image id.
const QString product = idOf(1, 0);
// Operator name sent with every structural change and expected afterwards in the product's
// txUtenteMod.
const QString oper = QStringLiteral("LUCIA");

// Writes one row with plain SQL. QVariantMap keys() and values() follow the same sorted key order,
// so each column lines up with its parameter.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Returns the first column of the first row as a 64-bit integer, which is what the COUNT queries
// below need.
qint64 scalar(Session &s, const QString &sql, const QVariantList &params = {})
{
    return s.query(sql, params).value(0, 0).toLongLong();
}

// Table, key, parent column and order column of each kind.
struct KindTable
{
    // The kind number the procedures take: 10 sheet, 20 sheet item, 30 paragraph, 40
    // sub-paragraph, 50 text, 60 image, 70 link, 80 table, 90 table item.
    int kind;
    const char *table;
    const char *key;
    const char *parent;
    const char *order;
};
// One entry per kind. The parent column shows the holder: sheets and paragraphs sit under the
// product, items under a sheet, sub-paragraphs under a paragraph, texts, images, links and tables
// under a sub-paragraph, table items under a table.
const QList<KindTable> kindTables = {
    {10, "Prod_Schede", "idSchedaProdotto", "idProdotto", "nuOrdineNelProdotto"},
    {20, "Prod_Schede_Voci", "idVoceScheda", "idSchedaProdotto", "nuOrdineVoceScheda"},
    {30, "Prod_Componenti", "idCompProdotto", "idProdotto", "nuOrdineNelProdotto"},
    {40, "Prod_Comp_Parti", "idParteComp", "idCompProdotto", "nuOrdineParteComp"},
    {50, "Prod_Comp_Parte_Txt", "idTxtParte", "idParteComp", "nuOrdineParte"},
    {60, "Prod_Comp_Parte_Img", "idImgParte", "idParteComp", "nuOrdineParte"},
    {70, "Prod_Comp_Parte_Url", "idUrlParte", "idParteComp", "nuOrdineParte"},
    {80, "Prod_Comp_Parte_Tab", "idTabParte", "idParteComp", "nuOrdineParte"},
    {90, "Prod_Comp_Parte_Tab_Voci", "idTabVoce", "idTabParte", "nuOrdineVoceTab"},
};
// Linear lookup over the nine entries; an unknown kind ends the run through qFatal, which does not
// return, so the switch in addNode never sees one.
const KindTable &kindTable(int kind)
{
    for (const KindTable &k : kindTables)
        if (k.kind == kind)
            return k;
    qFatal("unknown kind %d", kind);
}

// A node row as a test writes it (placed by the caller, or by SetOrdineNewNodo).
void addNode(Session &s,
             int kind,
             const QString &id,
             const QString &parent,
             int order,
             const QString &desc = QString())
{
    const KindTable &k = kindTable(kind);
    // The caller's order goes straight into the order column; create passes 0 and leaves the real
    // place to SetOrdineNewNodo.
    QVariantMap values{{k.key, id}, {k.parent, parent}, {k.order, order}};
    switch (kind) {
    case 10:
        values["txDescSchedaProdotto"] = desc;
        break;
    case 20:
        values["txDescVoceScheda"] = desc;
        break;
    case 30:
        values["txDescCompProdotto"] = desc;
        break;
    case 40:
        values["txDescParteComp"] = desc;
        break;
    case 50:
        values["txDescTxtParte"] = desc;
        // The formatted text is the plain text wrapped in a paragraph tag.
        values["txDescTxtParteRtf"] = "<p>" + desc + "</p>";
        break;
    case 60:
        // An image node reuses its own id as its image id and stores one picture and one preview
        // with it, so every image node added here has exactly one of each, as treeFault counts.
        values["idImage"] = id;
        values["txDescImgParte"] = desc;
        insert(s, "Images", {{"idImage", id}, {"imgImage", QByteArray("png:") + id.toLatin1()}});
        insert(s, "Images_Preview", {{"idImage", id}, {"imgPreview", QByteArray("small")}});
        break;
    case 70:
        values["txDescUrlParte"] = desc;
        values["txUrlParte"] = "https://example.com/" + desc;
        break;
    case 80:
        // A table node carries the headers of its two columns, which the editing read shows as
        // txDescNodoB and txDescNodoC.
        values["txDescTabParte"] = desc;
        values["txDescColVoce"] = "Voce";
        values["txDescColValore"] = "Valore";
        break;
    case 90:
        // A table item stores its description as its first column and the same text plus " val" as
        // its second.
        values["txDescColVoce"] = desc;
        values["txDescColValore"] = desc + " val";
        break;
    }
    insert(s, k.table, values);
}

// The fixture: ids by number, group 1.
//  1 sheet S1 "Dati tecnici" (items 11, 12)
//  2 paragraph 30 "Corpo pompa": part 40 (text 41, image 42, link 43, table 44 with item 45),
//                                 part 50 (images 51, 52)
//  3 sheet S2 (item 61)
//  4 paragraph 70: part 80 (texts 81, 82)
void insertFixture(Session &s)
{
    // The product points at its own cover picture through idImage, stored just below; treeFault
    // counts this one picture on top of those of the image nodes.
    insert(s,
           "Prodotti",
           {{"idProdotto", product},
            {"idImage", product},
            {"txCodProdotto", "PCM-032"},
            {"txDescProdotto", "Elettropompa"}});
    insert(s, "Images", {{"idImage", product}, {"imgImage", QByteArray("cover")}});
    // n(i) is idOf(1, i), so the numbers in the table above are the last block of each id.
    const auto n = [](int i) {
        return idOf(1, i);
    };
    // The positions given are already 1..n in every sibling group, with sheets and paragraphs
    // sharing one numbering under the product: sheet 1 at 1, paragraph 30 at 2, sheet 3 at 3,
    // paragraph 70 at 4. The fixture holds 19 nodes, the count the first read checks.
    addNode(s, 10, n(1), product, 1, "Dati tecnici");
    addNode(s, 20, n(11), n(1), 1, "Portata");
    addNode(s, 20, n(12), n(1), 2, "Prevalenza");
    addNode(s, 30, n(30), product, 2, "Corpo pompa");
    addNode(s, 40, n(40), n(30), 1, "Girante");
    addNode(s, 50, n(41), n(40), 1, "Girante in acciaio");
    addNode(s, 60, n(42), n(40), 2, "Sezione");
    addNode(s, 70, n(43), n(40), 3, "scheda.pdf");
    addNode(s, 80, n(44), n(40), 4, "Materiali");
    addNode(s, 90, n(45), n(44), 1, "Corpo");
    addNode(s, 40, n(50), n(30), 2, "Tenuta");
    addNode(s, 60, n(51), n(50), 1, "Vista");
    addNode(s, 60, n(52), n(50), 2, "Pianta");
    addNode(s, 10, n(3), product, 3, "Motore");
    addNode(s, 20, n(61), n(3), 1, "Potenza");
    addNode(s, 30, n(70), product, 4, "Installazione");
    addNode(s, 40, n(80), n(70), 1, "Avvertenze");
    addNode(s, 50, n(81), n(80), 1, "Primo");
    addNode(s, 50, n(82), n(80), 2, "Secondo");
}

// The editing read of a product or, with line set, of a quote line. The three flags between print
// and images all take the value of all; with it set, the last three answer sets carry rows,
// otherwise they come back empty. images asks for picture bytes in imgNodo.
ProcCall readCall(
    const QString &id, bool line = false, bool print = false, bool all = false, bool images = false)
{
    return ProcCall("EstraiAllDettagliProdotto",
                    {ProcArg::id(id),
                     ProcArg::flag(line),
                     ProcArg::flag(print),
                     ProcArg::flag(all),
                     ProcArg::flag(all),
                     ProcArg::flag(all),
                     ProcArg::flag(images)});
}

struct Row
{
    // A kind of 0 marks a Row that find did not locate.
    QString id, parent;
    int kind = 0;
    // The four order columns nuOrderA to nuOrderD. Each node repeats its ancestors' keys and adds
    // its own, as treeFault checks: table item 45 under table 44 of sub-paragraph 40 in paragraph
    // 30 reads 2.1.4.1.
    int a = 0, b = 0, c = 0, d = 0;
    bool active = true;
    QString desc;
};

// Reads each row of a node set into a Row; flAttivo counts as active when it is not zero.
QList<Row> rowsOf(const DataSet &set)
{
    QList<Row> out;
    for (int r = 0; r < set.rowCount(); ++r)
        out << Row{set.value(r, "idNodo").toString(),
                   set.value(r, "idParent").toString(),
                   set.value(r, "nuTipologia").toInt(),
                   set.value(r, "nuOrderA").toInt(),
                   set.value(r, "nuOrderB").toInt(),
                   set.value(r, "nuOrderC").toInt(),
                   set.value(r, "nuOrderD").toInt(),
                   set.value(r, "flAttivo").toInt() != 0,
                   set.value(r, "txDescNodo").toString()};
    return out;
}

// Keeps only the first set of the editing read, the node tree in read order.
QList<Row> readTree(Session &s, const QString &id = product)
{
    return rowsOf(s.call(readCall(id)).at(0));
}

// Everything a change may touch, as text: the tree and the row count of every table.
QStringList snapshot(Session &s)
{
    QStringList out;
    for (const Row &r : readTree(s))
        out << QStringLiteral("%1 %2 %3 %4.%5.%6.%7 %8 %9")
                   .arg(r.id, r.parent)
                   .arg(r.kind)
                   .arg(r.a)
                   .arg(r.b)
                   .arg(r.c)
                   .arg(r.d)
                   .arg(r.active)
                   .arg(r.desc);
    // One statement for every table's row count: the random walk takes two per step.
    QStringList counts;
    // One SELECT per table of the base schema, each giving the table's name and row count, so a
    // change that leaves rows outside the tree still shows up in the comparison.
    for (const TableSchema &t : baseSchema())
        counts << QStringLiteral("SELECT '%1', COUNT(*) FROM %1").arg(t.name);
    const DataSet rows = s.query(counts.join(QStringLiteral(" UNION ALL ")));
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString() + u' ' + rows.value(r, 1).toString();
    return out;
}

// The kind a node's holder must have, with 0 standing for the product. Every kind not listed,
// including unknown ones such as 55, falls to 40.
int parentKindOf(int kind)
{
    switch (kind) {
    case 10:
    case 30:
        return 0;
    case 20:
        return 10;
    case 40:
        return 30;
    case 90:
        return 80;
    default:
        return 40;
    }
}

// The key of a row's own position, and how many of the ancestors' keys it repeats.
int ownKey(const Row &r)
{
    // Sheets and paragraphs number in A, sheet items and sub-paragraphs in B, table items in D,
    // and the contents of a sub-paragraph in C; sheet items also carry their key in D, which
    // treeFault requires to equal B.
    switch (r.kind) {
    case 10:
    case 30:
        return r.a;
    case 20:
    case 40:
        return r.b;
    case 90:
        return r.d;
    default:
        return r.c;
    }
}

// Kinds that share one numbering among siblings map to one value: texts, images, links and tables
// all map to 50, paragraphs map to 10 with the sheets, and the others stand alone. Kind 70 gives
// 50, 30 gives 10, 90 gives 90.
int siblingGroup(int kind)
{
    return kind >= 50 && kind <= 80 ? 50 : kind == 30 ? 10 : kind;
}

// Empty when the tree is sound; otherwise what is wrong. With `alone` the product is the
// only one in the database, and every stored node and picture must be in its tree.
QString treeFault(Session &s, const QString &root = product, bool alone = true)
{
    // Rows come in read order, which the checks below depend on.
    const QList<Row> rows = readTree(s, root);
    // The pointers point into rows, which stays unchanged for the whole function, so they stay
    // valid.
    QHash<QString, const Row *> seen;
    QHash<QString, QList<int>> positions; // parent + group -> own keys in order
    QHash<QString, int> images;
    for (const Row &r : rows) {
        const Row *parent = seen.value(r.parent);
        // A parent must appear earlier in the read, so the read has to list each holder before its
        // contents; only the root may be missing from seen.
        if (r.parent != root && !parent)
            return QStringLiteral("%1 comes before its parent or has none").arg(r.id);
        // The root counts as kind 0, so top-level rows must be sheets or paragraphs and every
        // other row needs a holder of its parent kind.
        if ((parent ? parent->kind : 0) != parentKindOf(r.kind))
            return QStringLiteral("%1 (kind %2) under the wrong kind").arg(r.id).arg(r.kind);
        if (parent) {
            // Every node repeats A; nodes held by a sub-paragraph or deeper also repeat B; table
            // items also repeat their table's C.
            if (r.a != parent->a || (parent->kind >= 40 && r.b != parent->b) ||
                (parent->kind == 80 && r.c != parent->c))
                return QStringLiteral("%1 does not repeat its parent's keys").arg(r.id);
        }
        if (r.kind == 20 && r.b != r.d)
            return QStringLiteral("sheet item %1: position differs in B and D").arg(r.id);
        // Own keys are gathered per holder and sibling group in read order, so the check below
        // also requires siblings to be listed by position.
        positions[r.parent + QString::number(siblingGroup(r.kind))] << ownKey(r);
        // Image nodes are counted per sub-paragraph, and a fourth one in the same sub-paragraph is
        // a fault.
        if (r.kind == 60 && ++images[r.parent] > 3)
            return QStringLiteral("more than three images in %1").arg(r.parent);
        seen.insert(r.id, &r);
    }
    // Each group must read exactly 1, 2, ..., n: keys 1, 2, 4 fail at the third place with "4 at
    // 3", and so would 2, 1.
    for (auto it = positions.cbegin(); it != positions.cend(); ++it)
        for (int i = 0; i < it.value().size(); ++i)
            if (it.value().at(i) != i + 1)
                return QStringLiteral("positions under %1 are not 1..n: %2 at %3")
                    .arg(it.key())
                    .arg(it.value().at(i))
                    .arg(i + 1);
    // Other products may share the tables, so the counts below only mean something when this
    // product is alone.
    if (!alone)
        return QString();
    // No rows the tree cannot reach, no lost pictures.
    qint64 stored = 0;
    // Rows stored across the nine node tables must equal the rows the read reaches, so a change
    // may not leave behind rows the tree has lost.
    for (const KindTable &k : kindTables)
        stored += scalar(s, QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.table));
    if (stored != rows.size())
        return QStringLiteral("%1 node rows stored, %2 in the tree").arg(stored).arg(rows.size());
    const qint64 pictures = scalar(s, "SELECT COUNT(*) FROM Images");
    const qint64 imageNodes = scalar(s, "SELECT COUNT(*) FROM Prod_Comp_Parte_Img");
    // Images holds one picture per image node plus the product cover, and previews exist only for
    // image nodes.
    if (pictures != imageNodes + 1 ||
        scalar(s, "SELECT COUNT(*) FROM Images_Preview") != imageNodes)
        return QStringLiteral("pictures out of step with the image nodes");
    return QString();
}

// Moves node to the end of target's children. The node is named with its current parent and kind,
// and every call in these tests passes false for the flag.
ProcCall appendCall(const Row &node, const QString &target)
{
    return ProcCall("AppendNodoProdotto",
                    {ProcArg::id(product),
                     ProcArg::id(node.id),
                     ProcArg::id(node.parent),
                     ProcArg::integer(node.kind),
                     ProcArg::id(target),
                     ProcArg::flag(false),
                     ProcArg::text(oper)});
}

// Moves node next to target, after it when after is true and before it otherwise; both are named
// with their current parent and kind.
ProcCall insertCall(bool after, const Row &node, const Row &target)
{
    return ProcCall("InsertAfterBeforeNodoProdotto",
                    {ProcArg::flag(after),
                     ProcArg::id(product),
                     ProcArg::id(node.id),
                     ProcArg::id(node.parent),
                     ProcArg::integer(node.kind),
                     ProcArg::id(target.id),
                     ProcArg::id(target.parent),
                     ProcArg::integer(target.kind),
                     ProcArg::flag(false),
                     ProcArg::text(oper)});
}

// Deletes node with everything below it; the answer's first set is the refreshed tree.
ProcCall deleteCall(const Row &node)
{
    return ProcCall("DeleteNodo",
                    {ProcArg::id(product),
                     ProcArg::id(node.id),
                     ProcArg::id(node.parent),
                     ProcArg::integer(node.kind),
                     ProcArg::flag(false),
                     ProcArg::text(oper)});
}

// Switches the active state of node and its subtree, so a second identical call switches it back.
// root is the product, or a quote line when line is set, in which case only the line's copy
// changes.
ProcCall stateCall(const QString &root, bool line, const Row &node)
{
    return ProcCall("ChangeStateNodo",
                    {ProcArg::id(root),
                     ProcArg::flag(line),
                     ProcArg::id(node.id),
                     ProcArg::integer(node.kind),
                     ProcArg::flag(false),
                     ProcArg::text(oper)});
}

// Merges part into the sub-paragraph before it. Its B position is sent along, and a position that
// no longer matches is refused, as is merging the first one.
ProcCall mergeCall(const Row &part)
{
    return ProcCall("MergeParte",
                    {ProcArg::id(product),
                     ProcArg::id(part.parent),
                     ProcArg::id(part.id),
                     ProcArg::integer(part.b),
                     ProcArg::flag(false),
                     ProcArg::text(oper)});
}

// Fills the session's table with the lines and converts the text, in one transaction.
void split(Session &s, const Row &text, const QStringList &lines)
{
    // Filling, posting and converting happen inside one transaction.
    ScopedTransaction t(s);
    EditableResult temp = EditableResult::fromProcedure(s, ProcCall("CreaTempTabTesto"));
    // Each row holds a new id, its index from 0 and the line twice, as plain and as formatted
    // text.
    for (int i = 0; i < lines.size(); ++i)
        temp.rows().appendRow({NewGuidText(), i, lines.at(i), lines.at(i)});
    temp.post();
    // text.c is the text's own position, 0 for a text not yet saved; the line count sent must
    // match the rows posted, since a mismatch is refused.
    s.call(ProcCall("SplitElencoPuntato",
                    {ProcArg::id(product),
                     ProcArg::id(text.id),
                     ProcArg::id(text.parent),
                     ProcArg::integer(text.c),
                     ProcArg::integer(lines.size()),
                     ProcArg::flag(false),
                     ProcArg::text(oper)}));
    t.commit();
}

// A new node of `kind` under `parent`, placed by SetOrdineNewNodo in one transaction.
void create(
    Session &s, int kind, const QString &id, const QString &parent, const QList<ProcArg> &at = {})
{
    // The row is written at order 0 and SetOrdineNewNodo then gives it its place, both inside one
    // transaction; nodeRowsAndPlacement expects a refused placement to leave no row behind.
    ScopedTransaction t(s);
    addNode(s, kind, id, parent, 0, QStringLiteral("nuovo"));
    ProcCall call(
        "SetOrdineNewNodo",
        {ProcArg::id(id), ProcArg::id(parent), ProcArg::integer(kind), ProcArg::text(oper)});
    // Extra arguments choose the place, a node or product and two numbers as nodeRowsAndPlacement
    // passes them; without them the new node goes last, as the new sheet shows there.
    for (const ProcArg &arg : at)
        call << arg;
    s.call(call);
    t.commit();
}

// A missing id gives a Row with kind 0 and no parent, which the tests use to show that a node is
// gone.
Row find(const QList<Row> &rows, const QString &id)
{
    for (const Row &r : rows)
        if (r.id == id)
            return r;
    return Row{id, QString(), 0};
}

// Children of parent in read order, so the list also gives their order.
QStringList idsOf(const QList<Row> &rows, const QString &parent)
{
    QStringList out;
    for (const Row &r : rows)
        if (r.parent == parent)
            out << r.id;
    return out;
}

// Makes the next update of a product row fail, on this database: every structural change
// stamps the product last, after all its own writes.
void failOnProductStamp(Session &s)
{
    // On SQLite a trigger aborts any update of Prodotti. The trigger stays until the test ends, so
    // every change made after it fails when it stamps the product.
    if (s.engine() == Engine::SQLite) {
        s.execute("CREATE TRIGGER qv_test_fail BEFORE UPDATE ON Prodotti BEGIN "
                  "SELECT RAISE(ABORT, 'guasto simulato'); END");
        return;
    }
    // PostgreSQL needs the trigger function created before the trigger that calls it.
    s.execute("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$");
    s.execute("CREATE TRIGGER qv_test_fail BEFORE UPDATE ON Prodotti FOR EACH ROW EXECUTE "
              "FUNCTION qv_test_fail()");
}

} // namespace

// Slots with engine-only data run once per engine; the two with their own _data combine the engine
// with a case number, and demoDescriptions runs on SQLite alone.
class TestDescription : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerProcedures(); }
    void readFiveSets_data() { test::TestDb::addEngineColumn(); }
    void readFiveSets();
    void quoteLineCopy_data() { test::TestDb::addEngineColumn(); }
    void quoteLineCopy();
    void movesDeletesStatesMerges_data() { test::TestDb::addEngineColumn(); }
    void movesDeletesStatesMerges();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void nodeRowsAndPlacement_data() { test::TestDb::addEngineColumn(); }
    void nodeRowsAndPlacement();
    void bulletedList_data() { test::TestDb::addEngineColumn(); }
    void bulletedList();
    void randomWalkKeepsTreeSound_data() { test::TestDb::addEngineColumn(); }
    void randomWalkKeepsTreeSound();
    void failureHalfWayChangesNothing_data();
    void failureHalfWayChangesNothing();
    void demoDescriptions();
};

void TestDescription::readFiveSets()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // A second product linked to this one and a price list of it, so the link and price-list sets
    // have a row when they are asked for.
    insert(*s, "Prodotti", {{"idProdotto", idOf(2, 0)}, {"txDescProdotto", "Valvola"}});
    insert(*s,
           "Prod_Collegati",
           {{"idProdotto", product}, {"idProdCollegato", idOf(2, 0)}, {"nuOrdineCollegamento", 1}});
    insert(*s,
           "Prod_Listini",
           {{"idProdListino", idOf(3, 1)}, {"idProdotto", product}, {"vlListino", 1200}});
    // The fixture itself passes treeFault before any answer is checked.
    QCOMPARE(treeFault(*s), QString());

    // Editing read: five sets, the last three empty; pictures only flagged.
    QList<DataSet> sets = s->call(readCall(product));
    QCOMPARE(sets.size(), 5);
    // All 19 fixture nodes come back in the tree set.
    QCOMPARE(sets.at(0).rowCount(), 19);
    QCOMPARE(sets.at(1).rowCount(), 4); // two sheets and two paragraphs
    // Without all, the last three sets carry no rows.
    for (int i = 2; i < 5; ++i)
        QCOMPARE(sets.at(i).rowCount(), 0);
    const DataSet &tree = sets.at(0);
    for (const char *column : {"idSezione",
                               "flVisible",
                               "flCanInsertBeforeAfter",
                               "flCanAdd",
                               "flNodoEspanso",
                               "txDescNodoB",
                               "txDescNodoC",
                               "nuQuantita",
                               "flTestoInElenco",
                               "flExistsImgNodo",
                               "imgNodo",
                               "flPanorama",
                               "flImgSquare",
                               "flImgHoriz",
                               "flImgVert"})
        QVERIFY2(tree.fieldIndex(column) >= 0, column);
    // Returns the row index of node n in a set, or -1 when it is absent.
    auto row = [&](const DataSet &set, int n) {
        for (int r = 0; r < set.rowCount(); ++r)
            if (set.value(r, "idNodo").toString() == idOf(1, n))
                return r;
        return -1;
    };
    const int table = row(tree, 44), image = row(tree, 42), item = row(tree, 45);
    // The table's row shows its two column headers in B and C.
    QCOMPARE(tree.value(table, "txDescNodoB").toString(), QString("Voce"));
    QCOMPARE(tree.value(table, "txDescNodoC").toString(), QString("Valore"));
    // The table item shows its second column in B.
    QCOMPARE(tree.value(item, "txDescNodoB").toString(), QString("Corpo val"));
    // idSezione names the paragraph a node lies in, here paragraph 30 for the table item three
    // levels below it.
    QCOMPARE(tree.value(item, "idSezione").toString(), idOf(1, 30));
    QCOMPARE(tree.value(image, "flExistsImgNodo").toInt(), 1);
    // The editing read flags that the image has a picture but does not send its bytes.
    QVERIFY(tree.value(image, "imgNodo").isNull());
    QCOMPARE(tree.value(image, "flVisible").toInt(), 1);
    QCOMPARE(tree.value(image, "flCanInsertBeforeAfter").toInt(), 1);
    // An image takes no children, so nothing may be added under it, while nodes may go before or
    // after it.
    QCOMPARE(tree.value(image, "flCanAdd").toInt(), 0);
    QCOMPARE(tree.value(image, "flNodoEspanso").toInt(), 1);
    // The window writes these in its copy.
    sets[0].setValue(image, "flNodoEspanso", 0);
    QCOMPARE(sets.at(0).value(image, "flNodoEspanso").toInt(), 0);

    // Sheet: everything asked, pictures included; an image without picture says so.
    s->execute("DELETE FROM Images WHERE idImage = ?", {idOf(1, 51)});
    // Print mode with all sets and the picture bytes asked for.
    sets = s->call(readCall(product, false, true, true, true));
    QCOMPARE(sets.at(0).value(row(sets.at(0), 42), "imgNodo").toByteArray(),
             QByteArray("png:") + idOf(1, 42).toLatin1());
    QCOMPARE(sets.at(0).value(row(sets.at(0), 51), "flExistsImgNodo").toInt(), 0);
    // Set 2 holds one row for the product, with its cover bytes.
    QCOMPARE(sets.at(2).rowCount(), 1);
    QCOMPARE(sets.at(2).value(0, "imgCopertina").toByteArray(), QByteArray("cover"));
    QVERIFY(sets.at(2).fieldIndex("flImgSMALLVert") >= 0);
    QCOMPARE(sets.at(3).value(0, "idProdCollegato").toString(), idOf(2, 0));
    // The second product was stored without a code, so its text begins with the separator.
    QCOMPARE(sets.at(3).value(0, "txProdotto").toString(), QString(" - Valvola"));
    // Set 4 lists the product's price list.
    QCOMPARE(sets.at(4).value(0, "idProdListino").toString(), idOf(3, 1));

    // Print mode leaves out disabled nodes with everything below them.
    s->execute("UPDATE Prod_Comp_Parti SET flParteCompAttiva = 0 WHERE idParteComp = ?",
               {idOf(1, 40)});
    // Sheet 3 is disabled as well.
    s->execute("UPDATE Prod_Schede SET flSchedaProdottoAttiva = 0 WHERE idSchedaProdotto = ?",
               {idOf(1, 3)});
    sets = s->call(readCall(product, false, true, true, false));
    // Disabling sub-paragraph 40 drops it, its four contents and the table item (6 rows), and
    // disabling sheet 3 drops it and its item (2 rows): 19 - 6 - 2 = 11.
    QCOMPARE(sets.at(0).rowCount(), 19 - 6 - 2);
    // Only three top-level nodes remain.
    QCOMPARE(sets.at(1).rowCount(), 3);
    QCOMPARE(row(sets.at(0), 45), -1);
    // The other sub-paragraph of the same paragraph stays.
    QVERIFY(row(sets.at(0), 50) >= 0);

    // Unknown product, wrong argument count.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(readCall(idOf(9, 9))));
    // One argument of the seven is refused.
    QVERIFY_THROWS_EXCEPTION(
        DbError, s->call(ProcCall("EstraiAllDettagliProdotto", {ProcArg::id(product)})));
}

void TestDescription::quoteLineCopy()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // A price list, a quote and one of its lines, each in its own id group.
    const QString list = idOf(3, 1), quote = idOf(4, 1), line = idOf(5, 1);
    insert(*s, "Prod_Listini", {{"idProdListino", list}, {"idProdotto", product}});
    // The price list's value for item 11, which the line shows because it has no value of its own
    // for that item.
    insert(*s,
           "Prod_List_Scheda_Valori",
           {{"idProdListino", list},
            {"idSchedaProdotto", idOf(1, 1)},
            {"idVoceScheda", idOf(1, 11)},
            {"txValoreVoceScheda", "12 m³/h"}});
    // Quantity 3 for sub-paragraph 40 on the price list, shown to the line as nuQuantita.
    insert(*s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", list}, {"idParteComp", idOf(1, 40)}, {"nuQuantitaParte", 3}});
    // The quote starts unblocked, so its line can be changed until the end of the test.
    insert(*s,
           "Preventivi",
           {{"idPreventivo", quote},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 1},
            {"nuRevisione", 1},
            {"flBloccato", 0}});
    // The line refers to the product and to the price list and is stored with flProdottoAttivo 0,
    // which set 2 reports back.
    insert(*s,
           "Preventivo_Dettaglio",
           {{"idPreventivoDet", line},
            {"idPreventivo", quote},
            {"nuOrdinamento", 1},
            {"idProdotto", product},
            {"idProdListino", list},
            {"flProdottoAttivo", 0}});
    // The line's own value for item 12, which takes precedence over the price list.
    insert(*s,
           "PrevDet_Scheda_Valori",
           {{"idPreventivoDet", line},
            {"idSchedaProdotto", idOf(1, 1)},
            {"idVoceScheda", idOf(1, 12)},
            {"txValoreVoceScheda", "32 m"}});

    // Read by the line's id with line set and pictures asked for.
    QList<DataSet> sets = s->call(readCall(line, true, false, false, true));
    QCOMPARE(sets.size(), 5);
    // Reads from sets by reference, so after each reassignment of sets it looks at the newest
    // answer.
    auto value = [&](int n, const char *column) {
        const DataSet &tree = sets.at(0);
        for (int r = 0; r < tree.rowCount(); ++r)
            if (tree.value(r, "idNodo").toString() == idOf(1, n))
                return tree.value(r, column);
        return QVariant();
    };
    // The line's read hangs the top-level nodes from the line rather than from the product.
    QCOMPARE(value(1, "idParent").toString(), line);
    QCOMPARE(value(11, "txDescNodoB").toString(), QString("12 m³/h")); // the list's value
    QCOMPARE(value(12, "txDescNodoB").toString(), QString("32 m"));    // the line's own
    QCOMPARE(value(40, "nuQuantita").toInt(), 3);
    QCOMPARE(value(42, "imgNodo").toByteArray(), QByteArray("png:") + idOf(1, 42).toLatin1());

    // Disabling a paragraph in the line switches it and its subtree in the line only.
    Row paragraph{idOf(1, 30), line, 30};
    // The state change answers with the line's refreshed five sets.
    sets = s->call(stateCall(line, true, paragraph));
    QCOMPARE(sets.size(), 5);
    QCOMPARE(value(30, "flAttivo").toInt(), 0);
    // The table item three levels under the paragraph switched with it, while sheet 1 did not.
    QCOMPARE(value(45, "flAttivo").toInt(), 0);
    QCOMPARE(value(1, "flAttivo").toInt(), 1);
    // The product's own paragraph row stays active.
    QCOMPARE(scalar(*s,
                    "SELECT flCompProdottoAttivo FROM Prod_Componenti WHERE idCompProdotto = ?",
                    {idOf(1, 30)}),
             1);
    // Every node of the product's own read is still active.
    const DataSet mine = s->call(readCall(product)).at(0);
    for (int r = 0; r < mine.rowCount(); ++r)
        QCOMPARE(mine.value(r, "flAttivo").toInt(), 1);
    // The line's print leaves the paragraph out; enabling it again brings back all of it.
    QCOMPARE(s->call(readCall(line, true, true, true, false)).at(0).rowCount(), 19 - 10);
    // The same call again switches the paragraph and its subtree back on.
    sets = s->call(stateCall(line, true, paragraph));
    QCOMPARE(value(45, "flAttivo").toInt(), 1);
    // The product and its price list for the line.
    sets = s->call(readCall(line, true, false, true, false));
    // For a line, set 2 carries the line's own product flag and id.
    QCOMPARE(sets.at(2).value(0, "flProdottoAttivo").toInt(), 0);
    QCOMPARE(sets.at(2).value(0, "idPreventivoDet").toString(), line);
    // The price list the line refers to.
    QCOMPARE(sets.at(4).rowCount(), 1);

    // A blocked quote's lines stay as printed; an unknown line is refused.
    s->execute("UPDATE Preventivi SET flBloccato = 1");
    // With the quote blocked, changes to its line are refused.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(stateCall(line, true, paragraph)));
    // An id with no line is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(readCall(idOf(5, 9), true)));
}

void TestDescription::movesDeletesStatesMerges()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    QList<Row> rows = readTree(*s);
    // Reads rows by reference, so it always looks at the latest answer assigned.
    auto node = [&](int n) {
        return find(rows, idOf(1, n));
    };

    // Moving a link into another sub-paragraph, before its first image: both sequences
    // renumbered, the answer is the refreshed tree.
    QList<DataSet> sets = s->call(insertCall(false, node(43), node(51)));
    // A structural change answers with two sets, the first being the refreshed tree.
    QCOMPARE(sets.size(), 2);
    rows = rowsOf(sets.at(0));
    // The link is now first in sub-paragraph 50, ahead of its two images, at positions 1, 2 and 3.
    QCOMPARE(idsOf(rows, idOf(1, 50)), (QStringList{idOf(1, 43), idOf(1, 51), idOf(1, 52)}));
    // In sub-paragraph 40 the table moves up from 4 to 3, closing the gap the link left.
    QCOMPARE(node(44).c, 3);
    QCOMPARE(treeFault(*s), QString());
    // The one product row is stamped with the operator.
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prodotti WHERE txUtenteMod = ?", {oper}), 1);

    // A paragraph after the last sheet, a sheet item appended to the other sheet, the
    // first sheet appended at the root (to the end).
    rows = rowsOf(s->call(insertCall(true, node(30), node(3))).at(0));
    // A price-list value for item 12 is stored after the first move, still naming sheet 1.
    insert(*s, "Prod_Listini", {{"idProdListino", idOf(3, 1)}, {"idProdotto", product}});
    insert(*s,
           "Prod_List_Scheda_Valori",
           {{"idProdListino", idOf(3, 1)},
            {"idSchedaProdotto", idOf(1, 1)},
            {"idVoceScheda", idOf(1, 12)},
            {"txValoreVoceScheda", "32 m"}});
    rows = rowsOf(s->call(appendCall(node(12), idOf(1, 3))).at(0));
    // The item's price-list value moves into the new sheet with it.
    QCOMPARE(
        s->query("SELECT idSchedaProdotto FROM Prod_List_Scheda_Valori").value(0, 0).toString(),
        idOf(1, 3));
    // After the paragraph move the top order is 1, 3, 30, 70; appending sheet 1 at the root puts
    // it last.
    rows = rowsOf(s->call(appendCall(node(1), product)).at(0));
    QCOMPARE(idsOf(rows, product), (QStringList{idOf(1, 3), idOf(1, 30), idOf(1, 70), idOf(1, 1)}));
    // Sheet 3 now holds its own item and then item 12.
    QCOMPARE(idsOf(rows, idOf(1, 3)), (QStringList{idOf(1, 61), idOf(1, 12)}));
    QCOMPARE(treeFault(*s), QString());

    // Disabling a paragraph disables its subtree; enabling brings it all back.
    rows = rowsOf(s->call(stateCall(product, false, node(30))).at(0));
    // The paragraph and every node under it are inactive.
    for (int n : {30, 40, 41, 45, 50, 52})
        QVERIFY(!node(n).active);
    // The other paragraph is untouched.
    QVERIFY(node(70).active);
    // The same call again re-enables all of it.
    rows = rowsOf(s->call(stateCall(product, false, node(30))).at(0));
    QVERIFY(node(45).active);

    // Merging the second sub-paragraph into the first fails on four images; after one
    // image goes, the parts merge in order and the sub-paragraph with its rows is gone.
    addNode(*s, 60, idOf(1, 53), idOf(1, 50), 4, "Dettaglio");
    // A quantity for sub-paragraph 50, which the merge has to remove along with it.
    insert(*s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", idOf(3, 1)}, {"idParteComp", idOf(1, 50)}, {"nuQuantitaParte", 1}});
    // Read again so node(53) and the current positions are known.
    rows = readTree(*s);
    const QStringList before = snapshot(*s);
    // Sub-paragraph 40 holds image 42 and sub-paragraph 50 three images, so the merge would put
    // four in one; the refusal leaves the snapshot unchanged.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(mergeCall(node(50))));
    QCOMPARE(snapshot(*s), before);
    // Deleting image 42 also removes its picture row.
    rows = rowsOf(s->call(deleteCall(node(42))).at(0));
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Images WHERE idImage = ?", {idOf(1, 42)}), 0);
    rows = rowsOf(s->call(mergeCall(node(50))).at(0));
    // The merged contents follow those already in sub-paragraph 40, in their own order.
    QCOMPARE(idsOf(rows, idOf(1, 40)),
             (QStringList{
                 idOf(1, 41), idOf(1, 44), idOf(1, 43), idOf(1, 51), idOf(1, 52), idOf(1, 53)}));
    // Sub-paragraph 50 is no longer in the tree.
    QCOMPARE(node(50).kind, 0);
    // Its quantity row went with it.
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prod_List_Parte_Quantita"), 0);
    QCOMPARE(treeFault(*s), QString());

    // Deleting a paragraph takes its subtree, pictures included, and closes the gap.
    rows = rowsOf(s->call(deleteCall(node(30))).at(0));
    QCOMPARE(idsOf(rows, product), (QStringList{idOf(1, 3), idOf(1, 70), idOf(1, 1)}));
    // The remaining top level reads 3, 70, 1, and treeFault confirms the positions run 1..n.
    QCOMPARE(node(3).a, 1);
    // Images 51 to 53 went with the paragraph, and image 42 was already deleted.
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Images"), 1); // the cover
    QCOMPARE(treeFault(*s), QString());
}

void TestDescription::refusalsChangeNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("which");
    // Each name's position is the index into calls in refusalsChangeNothing, so the two lists must
    // keep the same order.
    const QStringList cases = {
        "sheet item appended to the root",
        "sub-paragraph appended to its own paragraph",
        "text appended to a sheet",
        "fourth image appended to a sub-paragraph",
        "sheet item next to a sub-paragraph",
        "node next to itself",
        "image into a full sub-paragraph next to one of its images",
        "node named with a parent it no longer has",
        "node of another product",
        "wrong kind for the node",
        "first sub-paragraph merged",
        "merge with a stale position",
        "unknown kind",
    };
    // Thirteen cases on each engine, 26 rows named "case, engine".
    for (const auto &[name, engine] :
         {std::pair{"sqlite", Engine::SQLite}, std::pair{"postgresql", Engine::PostgreSQL}})
        for (int i = 0; i < cases.size(); ++i)
            QTest::addRow("%s, %s", qPrintable(cases.at(i)), name) << engine << i;
}

// The window offers none of these; the database refuses them all the same, untouched.
void TestDescription::refusalsChangeNothing()
{
    QFETCH(Engine, engine);
    QFETCH(int, which);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // A third image fills sub-paragraph 50.
    addNode(*s, 60, idOf(1, 53), idOf(1, 50), 3, "Terza");
    // Another product with a sheet of its own, the target of the cross-product case.
    insert(*s, "Prodotti", {{"idProdotto", idOf(2, 0)}, {"txDescProdotto", "Altro"}});
    addNode(*s, 10, idOf(2, 1), idOf(2, 0), 1, "Altrui");
    const QList<Row> rows = readTree(*s);
    auto node = [&](int n) {
        return find(rows, idOf(1, n));
    };
    // Text 41 is named with sub-paragraph 50 as its parent though it sits in 40.
    Row stale = node(41);
    stale.parent = idOf(1, 50);
    // Kind 70 is a link, but node 41 is a text.
    Row wrongKind = node(41);
    wrongKind.kind = 70;
    // 55 is no kind; parentKindOf would still give 40 for it.
    Row unknownKind = node(41);
    unknownKind.kind = 55;
    // Sub-paragraph 50 sits at B 2, so sending 3 makes the position stale.
    Row staleMerge = node(50);
    staleMerge.b = 3;
    // In the order of the case names: for example index 6 moves image 42 next to image 51, into a
    // sub-paragraph that already has three images.
    const QList<ProcCall> calls = {
        appendCall(node(11), product),
        appendCall(node(50), idOf(1, 30)),
        appendCall(node(41), idOf(1, 1)),
        appendCall(node(42), idOf(1, 50)),
        insertCall(true, node(11), node(40)),
        insertCall(false, node(41), node(41)),
        insertCall(true, node(42), node(51)),
        deleteCall(stale),
        insertCall(true, node(1), Row{idOf(2, 1), idOf(2, 0), 10}),
        deleteCall(wrongKind),
        mergeCall(node(40)),
        mergeCall(staleMerge),
        stateCall(product, false, unknownKind),
    };
    // Taken after the setup, so it covers the extra image and the other product.
    const QStringList before = snapshot(*s);
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(calls.at(which)));
    QCOMPARE(snapshot(*s), before);
    // A refusal leaves no transaction open on the session.
    QVERIFY(!s->inTransaction());
}

void TestDescription::nodeRowsAndPlacement()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // Each kind's editable row, with the columns the editors write.
    const QList<std::pair<int, int>> existing = {
        {10, 1}, {20, 1}, {30, 30}, {40, 40}, {50, 41}, {60, 42}, {70, 43}, {80, 44}, {90, 44}};
    // For kinds 20 and 90 the id given is the holder's, sheet 1 and table 44, and the editable set
    // holds its items: two for the sheet, one for the table.
    for (const auto &[kind, n] : existing) {
        EditableResult row = EditableResult::fromProcedure(
            *s, ProcCall("DatiNodo", {ProcArg::id(idOf(1, n)), ProcArg::integer(kind)}));
        // The editable row's table is that kind's own table.
        QCOMPARE(row.table(), QString::fromLatin1(kindTable(kind).table));
        QCOMPARE(row.rows().rowCount(), kind == 20 ? 2 : 1);
        // Both audit column pairs and the kind's order column are present.
        for (const char *c : {"txUtenteIn", "dtIn", "txUtenteMod", "dtMod", kindTable(kind).order})
            QVERIFY2(row.rows().fieldIndex(c) >= 0, c);
    }
    // 11 is no kind.
    QVERIFY_THROWS_EXCEPTION(
        DbError, s->call(ProcCall("DatiNodo", {ProcArg::id(idOf(1, 1)), ProcArg::integer(11)})));

    // The editor's save: a new paragraph inserted here (before the second sheet), posted
    // through its row and placed in the same transaction, with the product stamped.
    {
        ScopedTransaction t(*s);
        // An id not stored yet gives an empty editable set of the paragraph table.
        EditableResult row = EditableResult::fromProcedure(
            *s, ProcCall("DatiNodo", {ProcArg::id(idOf(1, 90)), ProcArg::integer(30)}));
        QCOMPARE(row.rows().rowCount(), 0);
        const int r = row.rows().appendRow();
        row.rows().setValue(r, "idCompProdotto", idOf(1, 90));
        row.rows().setValue(r, "idProdotto", product);
        // The editor writes position 3, the place the new paragraph is meant to take.
        row.rows().setValue(r, "nuOrdineNelProdotto", 3);
        row.rows().setValue(r, "txDescCompProdotto", "Accessori");
        row.rows().setValue(r, "flCompProdottoAttivo", 1);
        row.post();
        // The three extra arguments name the product, position 3 and 0, which place the paragraph
        // before the second sheet.
        s->call(ProcCall("SetOrdineNewNodo",
                         {ProcArg::id(idOf(1, 90)),
                          ProcArg::id(product),
                          ProcArg::integer(30),
                          ProcArg::text(oper),
                          ProcArg::id(product),
                          ProcArg::integer(3),
                          ProcArg::integer(0)}));
        // The product stamp goes in the same transaction as the post and the placement.
        s->call(ProcCall("UpdateChangesProdotto", {ProcArg::id(product), ProcArg::text(oper)}));
        t.commit();
    }
    QList<Row> rows = readTree(*s);
    // The new paragraph takes position 3, pushing sheet 3 and paragraph 70 one place down.
    QCOMPARE(idsOf(rows, product),
             (QStringList{idOf(1, 1), idOf(1, 30), idOf(1, 90), idOf(1, 3), idOf(1, 70)}));
    // The stamp wrote the operator on the product row.
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prodotti WHERE txUtenteMod = ?", {oper}), 1);

    // A new sheet and a new table come with their first, empty item.
    create(*s, 10, idOf(1, 91), product);
    // A new table in sub-paragraph 80.
    create(*s, 80, idOf(1, 92), idOf(1, 80));
    rows = readTree(*s);
    // With no place given, the new sheet goes last.
    QCOMPARE(idsOf(rows, product).last(), idOf(1, 91));
    QCOMPARE(idsOf(rows, idOf(1, 91)).size(), 1);
    QCOMPARE(idsOf(rows, idOf(1, 92)).size(), 1);
    // The table goes last in sub-paragraph 80, after its two texts.
    QCOMPARE(idsOf(rows, idOf(1, 80)).last(), idOf(1, 92));

    // A sub-paragraph inserted at the link of the first part splits it there.
    create(*s,
           40,
           idOf(1, 93),
           idOf(1, 30),
           {ProcArg::id(idOf(1, 40)), ProcArg::integer(2), ProcArg::integer(3)});
    rows = readTree(*s);
    // The new sub-paragraph comes second in paragraph 30, between 40 and 50.
    QCOMPARE(idsOf(rows, idOf(1, 30)), (QStringList{idOf(1, 40), idOf(1, 93), idOf(1, 50)}));
    // Sub-paragraph 40 keeps its text and image; the link at position 3 and everything after it
    // move to sub-paragraph 93.
    QCOMPARE(idsOf(rows, idOf(1, 40)), (QStringList{idOf(1, 41), idOf(1, 42)}));
    QCOMPARE(idsOf(rows, idOf(1, 93)), (QStringList{idOf(1, 43), idOf(1, 44)}));
    QCOMPARE(treeFault(*s), QString());

    // A third image fits, a fourth is refused and its row goes with the rollback.
    create(*s, 60, idOf(1, 94), idOf(1, 50));
    // Taken after the third image in sub-paragraph 50 is placed.
    const QStringList before = snapshot(*s);
    // The fourth image is refused, and the row addNode wrote in the same transaction is gone with
    // it.
    QVERIFY_THROWS_EXCEPTION(DbError, create(*s, 60, idOf(1, 95), idOf(1, 50)));
    QCOMPARE(snapshot(*s), before);
    // A parent that is not the row's, an unknown node, a bad count of arguments.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("SetOrdineNewNodo",
                                              {ProcArg::id(idOf(1, 41)),
                                               ProcArg::id(idOf(1, 50)),
                                               ProcArg::integer(50),
                                               ProcArg::text(oper)})));
    // An id stored in no node table is refused.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("SetOrdineNewNodo",
                                              {ProcArg::id(idOf(1, 99)),
                                               ProcArg::id(idOf(1, 50)),
                                               ProcArg::integer(50),
                                               ProcArg::text(oper)})));
    // An id with no product cannot be stamped.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("UpdateChangesProdotto", {ProcArg::id(idOf(9, 9)), ProcArg::text(oper)})));

    // The picture rows of a description image, editable.
    EditableResult picture = EditableResult::fromProcedure(
        *s, ProcCall("DatiImagesDettaglio", {ProcArg::id(idOf(1, 42))}));
    // The picture bytes of image 42 as the fixture stored them.
    QCOMPARE(picture.rows().value(0, "imgImage").toByteArray(),
             QByteArray("png:") + idOf(1, 42).toLatin1());
    // The new bytes go to the picture row only.
    picture.rows().setValue(0, "imgImage", QByteArray("new"));
    picture.post();
    // The preview is its own row and keeps its bytes.
    QCOMPARE(s->callForRows(ProcCall("DatiImagesDettaglioPreview", {ProcArg::id(idOf(1, 42))}))
                 .value(0, "imgPreview")
                 .toByteArray(),
             QByteArray("small"));
}

void TestDescription::bulletedList()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    QList<Row> rows = readTree(*s);

    // The first of two texts becomes three bulleted texts in its place, keeping the ids
    // the window gave, with markup that shows "<" as text.
    split(*s, find(rows, idOf(1, 81)), {"Portata < 5 m³/h", "Acqua pulita", "Max 40 °C"});
    rows = readTree(*s);
    // Sub-paragraph 80 now holds the three new texts and then text 82.
    const QStringList texts = idsOf(rows, idOf(1, 80));
    QCOMPARE(texts.size(), 4);
    // The untouched text stays last.
    QCOMPARE(texts.last(), idOf(1, 82));
    // The first new text takes the first line as its description.
    QCOMPARE(find(rows, texts.first()).desc, QString("Portata < 5 m³/h"));
    const DataSet first =
        s->callForRows(ProcCall("DatiNodo", {ProcArg::id(texts.first()), ProcArg::integer(50)}));
    // Each new text is marked as part of a list.
    QCOMPARE(first.value(0, "flTestoInElenco").toInt(), 1);
    // In the formatted text "<" is escaped as &lt;, while the plain description keeps it as typed.
    QCOMPARE(first.value(0, "txDescTxtParteRtf").toString(), QString("<p>Portata &lt; 5 m³/h</p>"));
    QCOMPARE(treeFault(*s), QString());

    // A text not saved yet: its lines go to the end. A count that does not match is refused.
    split(*s, Row{NewGuidText(), idOf(1, 80), 50, 0, 0, 0}, {"Uno", "Due"});
    // The 4 texts already there plus 2 new ones at the end make 6.
    QCOMPARE(idsOf(readTree(*s), idOf(1, 80)).size(), 6);
    const QStringList before = snapshot(*s);
    {
        // One row is posted but a count of 2 is sent; the block ends without a commit.
        ScopedTransaction t(*s);
        EditableResult temp = EditableResult::fromProcedure(*s, ProcCall("CreaTempTabTesto"));
        temp.rows().appendRow({NewGuidText(), 0, "Solo", "Solo"});
        temp.post();
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 s->call(ProcCall("SplitElencoPuntato",
                                                  {ProcArg::id(product),
                                                   ProcArg::id(idOf(1, 82)),
                                                   ProcArg::id(idOf(1, 80)),
                                                   ProcArg::integer(6),
                                                   ProcArg::integer(2),
                                                   ProcArg::flag(false),
                                                   ProcArg::text(oper)})));
    }
    // Neither the posted row nor any part of the conversion is left.
    QCOMPARE(snapshot(*s), before);
}

void TestDescription::randomWalkKeepsTreeSound()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    s->setKeepConnection(true);
    // A fixed seed, so a failing step happens again at the same place on the next run.
    QRandomGenerator random(20261213);
    int applied = 0, refused = 0, created = 0;
    // 300 steps, each working on the tree as read at its start.
    for (int step = 0; step < 300; ++step) {
        const QList<Row> rows = readTree(*s);
        // Draws uniformly among the rows that fit, or gives an empty Row when none do; the callers
        // treat an empty id as having nothing to work on.
        auto pick = [&](const std::function<bool(const Row &)> &fits) -> Row {
            QList<Row> candidates;
            for (const Row &r : rows)
                if (fits(r))
                    candidates << r;
            return candidates.isEmpty() ? Row{}
                                        : candidates.at(random.bounded(int(candidates.size())));
        };
        // Any node at all, so the calls below get fitting and unfitting nodes alike.
        const Row node = pick([](const Row &) { return true; });
        // 0 creates, 1 and 2 insert, 3 appends, 4 deletes, 5 switches state, 6 merges, 7 splits
        // and 8 appends under a wrong holder; an op 4 that loses its one-in-three draw falls
        // through to the state change.
        const int op = random.bounded(9);
        // Kept so a refused step can be compared with the tables before it.
        const QStringList before = snapshot(*s);
        QString what;
        try {
            if (op == 0 || node.id.isEmpty()) {
                // A new node under a random holder (or at the root).
                static const QList<int> kinds = {10, 20, 30, 40, 50, 60, 70, 80, 90};
                const int kind = kinds.at(random.bounded(int(kinds.size())));
                const int parentKind = parentKindOf(kind);
                const Row holder = pick([&](const Row &r) { return r.kind == parentKind; });
                // With no holder of the needed kind the step is skipped, checks included.
                if (parentKind != 0 && holder.id.isEmpty())
                    continue;
                what = QStringLiteral("create %1").arg(kind);
                // Sheets and paragraphs go straight under the product.
                create(*s, kind, NewGuidText(), parentKind == 0 ? product : holder.id);
                ++created;
            } else if (op <= 2) {
                // The target comes from the same sibling group and may be the node itself, which
                // is refused.
                const Row target = pick(
                    [&](const Row &r) { return siblingGroup(r.kind) == siblingGroup(node.kind); });
                what = QStringLiteral("insert %1 next to %2").arg(node.id, target.id);
                s->call(insertCall(random.bounded(2) == 1, node, target));
            } else if (op == 3) {
                const int parentKind = parentKindOf(node.kind);
                // A holder of the kind the node needs; top-level nodes, or a missing holder, fall
                // back to the product.
                const Row target = pick([&](const Row &r) { return r.kind == parentKind; });
                what = QStringLiteral("append %1 to %2").arg(node.id, target.id);
                s->call(
                    appendCall(node, parentKind == 0 || target.id.isEmpty() ? product : target.id));
            } else if (op == 4 && random.bounded(3) == 0) {
                what = QStringLiteral("delete %1").arg(node.id);
                s->call(deleteCall(node));
            } else if (op <= 5) {
                what = QStringLiteral("state %1").arg(node.id);
                s->call(stateCall(product, false, node));
            } else if (op == 6) {
                // Only a sub-paragraph that is not first in its paragraph can be merged.
                const Row part = pick([](const Row &r) { return r.kind == 40 && r.b > 1; });
                if (part.id.isEmpty())
                    continue;
                what = QStringLiteral("merge %1").arg(part.id);
                s->call(mergeCall(part));
            } else if (op == 7) {
                // The text becomes two list texts.
                const Row text = pick([](const Row &r) { return r.kind == 50; });
                if (text.id.isEmpty())
                    continue;
                what = QStringLiteral("split %1").arg(text.id);
                split(*s, text, {"a", "b"});
            } else {
                // A move the window would never offer: a node under a holder of another kind.
                const Row target =
                    pick([&](const Row &r) { return r.kind != parentKindOf(node.kind); });
                if (target.id.isEmpty())
                    continue;
                what = QStringLiteral("append %1 to %2 (wrong)").arg(node.id, target.id);
                s->call(appendCall(node, target.id));
            }
            // Counted only when the call returned without a DbError.
            ++applied;
        } catch (const DbError &) {
            ++refused;
            // A refused step must leave every table exactly as it was.
            QVERIFY2(snapshot(*s) == before,
                     qPrintable(QStringLiteral("step %1: %2 refused but "
                                               "changed the tree")
                                    .arg(step)
                                    .arg(what)));
        }
        // The tree must be sound after every step, applied or refused.
        const QString fault = treeFault(*s);
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, fault)));
        // No step may leave a transaction open, whether it succeeded or failed.
        QVERIFY(!s->inTransaction());
    }
    qInfo("random walk: %d applied (%d new nodes), %d refused", applied, created, refused);
    // Both paths must have been exercised enough for the walk to mean something.
    QVERIFY(applied > 100 && refused > 10);
}

void TestDescription::failureHalfWayChangesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("which");
    // Six changes, whose indices match the cases of the switch below.
    const QStringList cases = {"move", "append", "delete", "state", "merge", "split"};
    // Twelve rows, six per engine.
    for (const auto &[name, engine] :
         {std::pair{"sqlite", Engine::SQLite}, std::pair{"postgresql", Engine::PostgreSQL}})
        for (int i = 0; i < cases.size(); ++i)
            QTest::addRow("%s, %s", qPrintable(cases.at(i)), name) << engine << i;
}

// Each change writes its rows, then fails on its last write: nothing of it stays.
void TestDescription::failureHalfWayChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(int, which);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    const QList<Row> rows = readTree(*s);
    auto node = [&](int n) {
        return find(rows, idOf(1, n));
    };
    // Installed after the fixture, which only inserts rows, so loading is unaffected; every change
    // then fails when it stamps the product, after its own writes.
    failOnProductStamp(*s);
    const QStringList before = snapshot(*s);
    switch (which) {
    case 0:
        // Moves text 41 after text 82, in another paragraph.
        QVERIFY_THROWS_EXCEPTION(DbError, s->call(insertCall(true, node(41), node(82))));
        break;
    case 1:
        // Appends sub-paragraph 40 to paragraph 70.
        QVERIFY_THROWS_EXCEPTION(DbError, s->call(appendCall(node(40), idOf(1, 70))));
        break;
    case 2:
        // Deletes paragraph 30 with all it holds, pictures included.
        QVERIFY_THROWS_EXCEPTION(DbError, s->call(deleteCall(node(30))));
        break;
    case 3:
        // Switches paragraph 30 and its subtree off.
        QVERIFY_THROWS_EXCEPTION(DbError, s->call(stateCall(product, false, node(30))));
        break;
    case 4:
        // Merges sub-paragraph 50 into 40.
        QVERIFY_THROWS_EXCEPTION(DbError, s->call(mergeCall(node(50))));
        break;
    case 5:
        // The split fails inside the helper's own transaction, after the table rows are posted.
        QVERIFY_THROWS_EXCEPTION(DbError, split(*s, node(81), {"x", "y", "z"}));
        break;
    }
    // Nothing of the failed change stays, and no transaction is left open.
    QCOMPARE(snapshot(*s), before);
    QVERIFY(!s->inTransaction());
}

// Every demo product has a sound description; formatted texts carry their plain text
// beside them, and every drawing has a readable reduced copy within the preview side.
void TestDescription::demoDescriptions()
{
    // Runs on SQLite alone.
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    migrate(*s);
    loadDemoData(*s);
    const DataSet products = s->query("SELECT idProdotto FROM Prodotti");
    QVERIFY(products.rowCount() >= 55);
    for (int r = 0; r < products.rowCount(); ++r) {
        const QString id = products.value(r, 0).toString();
        // Every product has at least four nodes.
        QVERIFY2(readTree(*s, id).size() >= 4, qPrintable(id));
        // All products share the node tables, so only the tree's own rules are checked, not the
        // table counts.
        const QString fault = treeFault(*s, id, false);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // Every stored text, in all products.
    const DataSet texts = s->query("SELECT txDescTxtParteRtf, txDescTxtParte, flTestoInElenco FROM "
                                   "Prod_Comp_Parte_Txt");
    int bold = 0, bulleted = 0;
    for (int r = 0; r < texts.rowCount(); ++r) {
        const QString rich = texts.value(r, 0).toString();
        const QString plain = texts.value(r, 1).toString();
        // Formatted text starts with a paragraph tag, and the plain text carries neither asterisks
        // nor tags.
        QVERIFY(rich.startsWith("<p>") && !plain.contains('*') && !plain.contains('<'));
        // The bool counts as 1 when the text has bold markup.
        bold += rich.contains("<b>");
        bulleted += texts.value(r, 2).toInt();
    }
    QVERIFY(bold > 0 && bulleted > 0);
    // Only image nodes that have both a picture and a preview survive the two joins.
    const DataSet pictures =
        s->query("SELECT i.imgImage, v.imgPreview FROM Prod_Comp_Parte_Img n JOIN Images i ON "
                 "i.idImage = n.idImage JOIN Images_Preview v ON v.idImage = n.idImage");
    // As many joined rows as image nodes means no image node lacks either picture.
    QCOMPARE(pictures.rowCount(), scalar(*s, "SELECT COUNT(*) FROM Prod_Comp_Parte_Img"));
    QVERIFY(pictures.rowCount() > 30);
    // Only the first pair is decoded and measured.
    const QImage full = DecodeStoredPicture(pictures.value(0, 0).toByteArray());
    const QImage small = DecodeStoredPicture(pictures.value(0, 1).toByteArray());
    // The full picture is 640 by 400, and the longer side of the preview is 454.
    QCOMPARE(full.size(), QSize(640, 400));
    QCOMPARE(qMax(small.width(), small.height()), 454);
    // The demo data also holds table items and links.
    QVERIFY(scalar(*s, "SELECT COUNT(*) FROM Prod_Comp_Parte_Tab_Voci") > 0);
    QVERIFY(scalar(*s, "SELECT COUNT(*) FROM Prod_Comp_Parte_Url") > 0);
}

// Runs the slots with a non-GUI application object.
QTEST_GUILESS_MAIN(TestDescription)
#include "tst_description.moc"
