// The node editing panel offscreen over the real description procedures, on both engines:
// each page's save for a new and a changed node with the rows and places it leaves, the item
// grids, failures that leave nothing behind, formatted texts that come in from outside
// (older RTF, pasted or stored HTML naming files and addresses), pictures that are refused,
// the web link dialog, and the gallery pictures of the panel.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QToolButton>

#include <Dialect.h>
#include <LinkDialog.h>
#include <NodeEditPanel.h>
#include <PictureView.h>
#include <RichTextEditor.h>
#include <Server.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>

using namespace qv;
using namespace qv::test;

namespace {

// Builds a fixed, braced GUID-shaped key from a number, zero-padded to twelve digits in the last
// group. For example, idOf(45) gives "{00000000-0000-0000-0000-000000000045}". Every row inserted
// below and every expectation names its keys this way, so failing comparisons stay readable.
QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

// This is the key of the single product all tests work on. It also serves as that product's
// idImage and as the reference key of the placement that inserts between nodes.
const QString product = idOf(1);

// Inserts one row from a column-to-value map, with one positional marker per value. Column names
// and values both come from the same QVariantMap, whose keys() and values() follow key order, so
// each value lines up with its column. Table and column names are pasted into the SQL text, so
// only literal names belong here.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Returns the first column of the first row, for single-value checks. Callers test isNull() on it
// to see whether the column was stored as NULL.
QVariant scalar(Session &s, const QString &sql, const QVariantList &params = {})
{
    return s.query(sql, params).value(0, 0);
}

// A product with a sheet of two items, then a paragraph whose sub-paragraph holds a text
// and a table of one item.
void insertDescription(Session &s)
{
    // The product row itself. The sheet and the paragraph below hang off it with
    // nuOrdineNelProdotto 1 and 2, so a node appended to the product is expected at 3.
    insert(s,
           "Prodotti",
           {{"idProdotto", product},
            {"idImage", product},
            {"txCodProdotto", "PCM-032"},
            {"txDescProdotto", "Elettropompa"}});
    insert(s,
           "Prod_Schede",
           {{"idSchedaProdotto", idOf(10)},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Dati tecnici"},
            {"flSchedaProdottoAttiva", 1}});
    // Two items of the sheet: idOf(11) "Portata" at order 1 and idOf(12) "Prevalenza" at order 2.
    for (int i : {1, 2})
        insert(s,
               "Prod_Schede_Voci",
               {{"idVoceScheda", idOf(10 + i)},
                {"idSchedaProdotto", idOf(10)},
                {"nuOrdineVoceScheda", i},
                {"txDescVoceScheda", i == 1 ? "Portata" : "Prevalenza"},
                {"flVoceSchedaAttiva", 1}});
    insert(s,
           "Prod_Componenti",
           {{"idCompProdotto", idOf(30)},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 2},
            {"txDescCompProdotto", "Corpo pompa"},
            {"flCompProdottoAttivo", 1},
            {"flCompProdottoRiepilogo", 0}});
    // The sub-paragraph idOf(40) of paragraph idOf(30), with quantity 2. The text and table below
    // take orders 1 and 2 under it, so a node appended here is expected at 3.
    insert(s,
           "Prod_Comp_Parti",
           {{"idParteComp", idOf(40)},
            {"idCompProdotto", idOf(30)},
            {"nuOrdineParteComp", 1},
            {"txDescParteComp", "Girante"},
            {"nuQuantitaParte", 2},
            {"flParteCompAttiva", 1},
            {"flParteCompImportante", 0}});
    // The formatted column holds an RTF body and the plain column holds its words. The tests
    // expect the panel to show the plain column and to treat this as a text of an older database.
    insert(s,
           "Prod_Comp_Parte_Txt",
           {{"idTxtParte", idOf(41)},
            {"idParteComp", idOf(40)},
            {"nuOrdineParte", 1},
            {"txDescTxtParteRtf",
             "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs26 Girante in \\b acciaio\\b0\\par "
             "inox}"},
            {"txDescTxtParte", "Girante in acciaio\ninox"},
            {"flTestoInElenco", 0},
            {"flTxtParteAttiva", 1}});
    // A table with column titles "Parte" and "Materiale", whose single item idOf(45) follows.
    insert(s,
           "Prod_Comp_Parte_Tab",
           {{"idTabParte", idOf(44)},
            {"idParteComp", idOf(40)},
            {"nuOrdineParte", 2},
            {"txDescTabParte", "Materiali"},
            {"txDescColVoce", "Parte"},
            {"txDescColValore", "Materiale"},
            {"flTabParteAttiva", 1}});
    insert(s,
           "Prod_Comp_Parte_Tab_Voci",
           {{"idTabVoce", idOf(45)},
            {"idTabParte", idOf(44)},
            {"nuOrdineVoceTab", 1},
            {"txDescColVoce", "Corpo"},
            {"txDescColValore", "Ghisa"},
            {"flVoceTabAttiva", 1}});
}

// Appends a node of the given kind at the end of the parent's children, ordered by the named
// column. iPosition, bBetween, sIdReference and iOrder keep NewNodePlacement's defaults; the one
// placement that inserts between nodes sets them by hand.
NewNodePlacement appended(TCurrentNodeTipologia kind, const QString &parent, const char *column)
{
    NewNodePlacement p;
    p.xTipoNode = kind;
    p.iNuTipologia = NuTipologiaOf(kind);
    p.sIdParent = parent;
    p.sPositionColumn = QString::fromLatin1(column);
    return p;
}

// The node handed to StartChange. It holds the kind, the kind's number from NuTipologiaOf, the
// node's own key and its parent's key.
TQVTDettProd nodeOf(TCurrentNodeTipologia kind, const QString &id, const QString &parent)
{
    TQVTDettProd n;
    n.xTipoNode = kind;
    n.iNuTipologia = NuTipologiaOf(kind);
    n.sIdNodo = id;
    n.sIdParent = parent;
    return n;
}

// Children of a parent in their order.
QStringList ordered(Session &s,
                    const char *table,
                    const char *key,
                    const char *parent,
                    const char *order,
                    const QString &id)
{
    // Lists the child keys of one parent, sorted by the order column. Table, key, parent and order
    // names are spliced into the SQL and only the parent key is bound. Tests compare this list to
    // check both where a new node landed and how the others were renumbered.
    const DataSet rows = s.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                                     .arg(QString::fromLatin1(key),
                                          QString::fromLatin1(table),
                                          QString::fromLatin1(parent),
                                          QString::fromLatin1(order)),
                                 {id});
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}

// Reads the texts of one grid column from top to bottom. Column 1 holds the item description and
// column 0 the running number the grid shows. A row with no item in that cell would dereference
// null.
QStringList itemTexts(QTableWidget *grid, int column = 1)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->item(r, column)->text();
    return out;
}

// Fills a cell the way the operator would. Any persistent editor on the cell is closed first so it
// cannot write its own text back over the new one. The cell is then made current, so later button
// clicks and the active checkbox act on this row.
void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->closePersistentEditor(grid->item(row, column));
    grid->setCurrentCell(row, column);
    grid->item(row, column)->setText(text);
}

// The stamp UpdateChangesProdotto leaves on the product.
QString stampOf(Session &s)
{
    // A product that was never stamped reads back as an empty string, and the web link checks rely
    // on that.
    return scalar(s, "SELECT txUtenteMod FROM Prodotti WHERE idProdotto = ?", {product}).toString();
}

// Makes every UPDATE of Prodotti fail, so a save breaks at the step that stamps the product.
// SQLite raises the error from the trigger body itself. PostgreSQL needs a plpgsql trigger
// function first and then a row trigger that calls it. Both engines use the same trigger name so
// the drop below finds it.
void failOnProductStamp(Session &s)
{
    if (s.engine() == Engine::SQLite) {
        s.execute("CREATE TRIGGER qv_test_fail BEFORE UPDATE ON Prodotti BEGIN "
                  "SELECT RAISE(ABORT, 'guasto simulato'); END");
        return;
    }
    s.execute("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$");
    s.execute("CREATE TRIGGER qv_test_fail BEFORE UPDATE ON Prodotti FOR EACH ROW EXECUTE "
              "FUNCTION qv_test_fail()");
}

// Removes the trigger made above. PostgreSQL's DROP TRIGGER must name its table and SQLite's must
// not. On PostgreSQL the trigger function is left in the test database.
void dropProductStampFailure(Session &s)
{
    if (s.engine() == Engine::SQLite)
        s.execute("DROP TRIGGER qv_test_fail");
    else
        s.execute("DROP TRIGGER qv_test_fail ON Prodotti");
}

// Writes a solid-colour picture of the given size into the temporary folder, with QImage choosing
// PNG from the ".png" name. The path is returned whether or not saving succeeded.
QString writePicture(const QTemporaryDir &dir, const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 110, 160));
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Computes the CRC-32 that PNG chunks carry. It starts from all ones, folds each byte in bit by
// bit with the reflected polynomial, and inverts the result at the end. The mask 0u - (crc & 1u)
// is all ones when the low bit is set and zero otherwise, so the polynomial is applied without a
// branch.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header declares a picture far beyond what is ever stored.
QByteArray enormousPngHeader()
{
    // The chunk type is written first because the PNG CRC covers the type and the data but not the
    // length.
    QByteArray ihdr("IHDR");
    // Appends a 32-bit value most significant byte first, which is how PNG stores integers.
    auto be32 = [](QByteArray &out, quint32 v) {
        for (int shift : {24, 16, 8, 0})
            out.append(char((v >> shift) & 0xff));
    };
    // Width and height are 60000 each. With 8-bit RGB that declares 60000 × 60000 × 3 bytes, about
    // 10.8 GB of pixels.
    be32(ihdr, 60000);
    be32(ihdr, 60000);
    // Writes bit depth 8 and colour type 2 (truecolour), then compression, filter and interlace 0,
    // completing the 13-byte IHDR body.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    // The eight-byte PNG signature, with its length given explicitly so exactly those bytes are
    // taken.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    be32(png, 13);
    png.append(ihdr);
    be32(png, crc32(ihdr));
    // The file holds only the signature and the header chunk, with no image data and no end chunk.
    // Its size can therefore be read, but the picture can never be decoded.
    return png;
}

// Returns true when any fragment of any block carries an image format, meaning the document would
// show a picture. It is used to prove that img tags from pasted or stored HTML were dropped.
bool hasImageFragment(const QTextDocument &doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

} // namespace

// Every slot that has a _data twin runs once per engine row; the slots without one run once.
class TestNodeEditPanel : public QObject
{
    Q_OBJECT
private:
    // Holds the per-operator settings file, so no test touches real user settings. The folder goes
    // away with the test object.
    QTemporaryDir m_dir;

    // Resets the shell state the panel reads, then sets operator LUCIA, the administrator flag,
    // and a settings file inside m_dir. Removing that file means each test starts without settings
    // saved by an earlier test. It is called before each panel is built, and again mid-test to
    // switch to administrator.
    void prepare(bool administrator = false)
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("LUCIA");
        Shell().administrator = administrator;
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_LUCIA.ini"));
        QFile::remove(Shell().userSettingsFile);
    }

private slots:
    // Runs once before all tests. It applies the application style and registers the server
    // procedures that the panel's saves call.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    // addEngineColumn supplies the engine column that QFETCH(Engine, engine) reads, so the test
    // body runs against each engine in turn.
    void nodePages_data() { TestDb::addEngineColumn(); }
    void nodePages();
    void itemGrids_data() { TestDb::addEngineColumn(); }
    void itemGrids();
    void textsAndPictures_data() { TestDb::addEngineColumn(); }
    void textsAndPictures();
    void bulletedList_data() { TestDb::addEngineColumn(); }
    void bulletedList();
    void normaliseTexts_data() { TestDb::addEngineColumn(); }
    void normaliseTexts();
    void failedSaveKeepsNothing_data() { TestDb::addEngineColumn(); }
    void failedSaveKeepsNothing();
    void webLinks_data() { TestDb::addEngineColumn(); }
    void webLinks();
    // Works only on ReducedRichText, TRichTextEdit and the RTF helpers, with no database, so it
    // runs once.
    void reducedRichText();
    void webAddresses_data();
    void webAddresses();
    // Writes screenshots only when QV_GALLERY_DIR is set, and only on SQLite.
    void gallery();
};

// Paragraph, sub-paragraph and table pages: new rows placed by the database, changes
// written to the row, the product stamped each time.
void TestNodeEditPanel::nodePages()
{
    // Each engine row gets a fresh database. The session user LUCIA is the value the txUtenteIn
    // and txUtenteMod columns are expected to hold.
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    prepare();
    MessageRecorder messages;
    // The panel is never shown in this test; its pages are driven through their widgets and the Ok
    // button.
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    QStringList saved;
    // Saved carries the key of each node written, so after a StartNew saved.last() is the new
    // node's key.
    connect(&panel, &NodeEditPanel::Saved, &panel, [&](const QString &id) { saved << id; });

    // The controls the window and the operator's scripts find by name.
    QCOMPARE(panel.objectName(), QStringLiteral("PAN_Edit"));
    // Each name must resolve to a child widget of the panel, and QVERIFY2 reports any name that is
    // missing.
    for (const char *name : {"PAN_Desc_TipoOperazione",
                             "TSH_Scheda",
                             "EF_DescSchedaNodo",
                             "CK_SchedaNodoAttiva",
                             "TSH_SchedaVoci",
                             "SG_Scheda",
                             "CK_VoceSchedaNodoAttiva",
                             "TSH_Componente",
                             "EF_DescComponenteNodo",
                             "CK_ComponenteNodoAttivo",
                             "CK_ComponenteNodoRiepilogo",
                             "TSH_Parte",
                             "EF_DescParteNodo",
                             "EF_NuQtaParteNodo",
                             "CK_ParteNodoAttiva",
                             "CK_ParteNodoImportante",
                             "TSH_Parte_Txt",
                             "RE_ParteTxt",
                             "CK_TestoNodoAttivo",
                             "CK_TestoNodoInElenco",
                             "TSH_Parte_Img",
                             "IMG_ImageNodo",
                             "EF_DescImageNodo",
                             "CK_ImageNodoAttiva",
                             "TSH_Parte_Tab",
                             "EF_DescTabellaNodo",
                             "EF_DescTitoloVoceNodo",
                             "EF_DescTitoloValoreNodo",
                             "CK_TabellaNodoAttiva",
                             "TSH_Parte_TabVoci",
                             "SG_Tabella",
                             "CK_VoceTabellaNodoAttiva",
                             "PB_Ok_Input",
                             "PB_Annulla_Input"})
        QVERIFY2(panel.findChild<QWidget *>(QString::fromLatin1(name)), name);

    // A new paragraph appended after the sheet and the paragraph.
    QVERIFY(panel.StartNew(
        TCurrentNodeTipologia::cnComponente,
        appended(TCurrentNodeTipologia::cnComponente, product, "nuOrdineNelProdotto")));
    // The new-paragraph page opens with active checked and summary unchecked.
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Nuovo paragrafo"));
    QCOMPARE(panel.PC_Nodo->currentWidget(), panel.TSH_Componente);
    QVERIFY(panel.CK_ComponenteNodoAttivo->isChecked() &&
            !panel.CK_ComponenteNodoRiepilogo->isChecked());
    panel.EF_DescComponenteNodo->SetText(QStringLiteral("Accessori"));
    panel.CK_ComponenteNodoRiepilogo->setChecked(true);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QVERIFY(!panel.IsOpen());
    QCOMPARE(saved.size(), 1);
    const QString paragraph = saved.last();
    // The new paragraph follows idOf(30). The sheet held order 1 and idOf(30) held order 2, so the
    // new row takes 3.
    QCOMPARE(
        ordered(
            *s, "Prod_Componenti", "idCompProdotto", "idProdotto", "nuOrdineNelProdotto", product),
        (QStringList{idOf(30), paragraph}));
    QCOMPARE(scalar(*s,
                    "SELECT nuOrdineNelProdotto FROM Prod_Componenti WHERE idCompProdotto = ?",
                    {paragraph})
                 .toInt(),
             3);
    QCOMPARE(scalar(*s,
                    "SELECT flCompProdottoRiepilogo FROM Prod_Componenti WHERE idCompProdotto = ?",
                    {paragraph})
                 .toInt(),
             1);
    // A new row records the session's user as its creator, and the product stamp carries the same
    // user.
    QCOMPARE(
        scalar(*s, "SELECT txUtenteIn FROM Prod_Componenti WHERE idCompProdotto = ?", {paragraph})
            .toString(),
        QStringLiteral("LUCIA"));
    QCOMPARE(stampOf(*s), QStringLiteral("LUCIA"));

    // A paragraph inserted here, before the existing one: the others move down.
    NewNodePlacement here =
        appended(TCurrentNodeTipologia::cnComponente, product, "nuOrdineNelProdotto");
    // This places the new paragraph between nodes at position 2, referenced to the product with
    // order 2. The new paragraph takes order 2 and idOf(30) moves from 2 to 3.
    here.iPosition = 2;
    here.bBetween = true;
    here.sIdReference = product;
    here.iOrder = 2;
    QVERIFY(panel.StartNew(TCurrentNodeTipologia::cnComponente, here));
    panel.EF_DescComponenteNodo->SetText(QStringLiteral("Premessa"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(scalar(*s,
                    "SELECT nuOrdineNelProdotto FROM Prod_Componenti WHERE idCompProdotto = ?",
                    {saved.last()})
                 .toInt(),
             2);
    QCOMPARE(scalar(*s,
                    "SELECT nuOrdineNelProdotto FROM Prod_Componenti WHERE idCompProdotto = ?",
                    {idOf(30)})
                 .toInt(),
             3);

    // The sub-paragraph changed: a quantity of 0 stores none, an empty description null.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParte, idOf(40), idOf(30))));
    // StartChange fills the page from the row, so the quantity shows the 2 written by
    // insertDescription.
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Modifica parte"));
    QCOMPARE(panel.EF_NuQtaParteNodo->Text(), QStringLiteral("2"));
    // A quantity of "0" is expected back as NULL rather than 0, and the cleared description as
    // NULL rather than an empty string.
    panel.EF_NuQtaParteNodo->SetText(QStringLiteral("0"));
    panel.EF_DescParteNodo->SetText(QString());
    panel.CK_ParteNodoImportante->setChecked(true);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    const DataSet part = s->query("SELECT nuQuantitaParte, txDescParteComp, flParteCompImportante, "
                                  "txUtenteMod FROM Prod_Comp_Parti WHERE idParteComp = ?",
                                  {idOf(40)});
    QVERIFY(part.value(0, 0).isNull());
    QVERIFY(part.value(0, 1).isNull());
    QCOMPARE(part.value(0, 2).toInt(), 1);
    QCOMPARE(part.value(0, 3).toString(), QStringLiteral("LUCIA"));
    // A changed node reports its own key through Saved.
    QCOMPARE(saved.last(), idOf(40));

    // A new sub-paragraph appended to the paragraph.
    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnParte,
                       appended(TCurrentNodeTipologia::cnParte, idOf(30), "nuOrdineParteComp")));
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Aggiungi sottoparagrafo"));
    panel.EF_DescParteNodo->SetText(QStringLiteral("Tenuta"));
    panel.EF_NuQtaParteNodo->SetText(QStringLiteral("4"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    // The new sub-paragraph lands after idOf(40) and keeps the typed quantity 4.
    QCOMPARE(
        ordered(
            *s, "Prod_Comp_Parti", "idParteComp", "idCompProdotto", "nuOrdineParteComp", idOf(30)),
        (QStringList{idOf(40), saved.last()}));
    QCOMPARE(scalar(*s,
                    "SELECT nuQuantitaParte FROM Prod_Comp_Parti WHERE idParteComp = ?",
                    {saved.last()})
                 .toInt(),
             4);

    // The table header changed; empty titles are stored as null.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteTabella, idOf(44), idOf(40))));
    // The table page reads its column titles from the row. Clearing the value title is expected to
    // store NULL, and unchecking active stores 0.
    QCOMPARE(panel.EF_DescTitoloVoceNodo->Text(), QStringLiteral("Parte"));
    panel.EF_DescTitoloValoreNodo->SetText(QString());
    panel.CK_TabellaNodoAttiva->setChecked(false);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY(scalar(*s,
                   "SELECT txDescColValore FROM Prod_Comp_Parte_Tab WHERE idTabParte = ?",
                   {idOf(44)})
                .isNull());
    QCOMPARE(scalar(*s,
                    "SELECT flTabParteAttiva FROM Prod_Comp_Parte_Tab WHERE idTabParte = ?",
                    {idOf(44)})
                 .toInt(),
             0);

    // "Annulla" writes nothing.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnComponente, idOf(30), product)));
    // The page shows the stored description before it is edited.
    QCOMPARE(panel.EF_DescComponenteNodo->Text(), QStringLiteral("Corpo pompa"));
    panel.EF_DescComponenteNodo->SetText(QStringLiteral("Cambiato"));
    // Annulla closes the panel, and the edited description never reaches the row.
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);
    QVERIFY(!panel.IsOpen());
    QCOMPARE(scalar(*s,
                    "SELECT txDescCompProdotto FROM Prod_Componenti WHERE idCompProdotto = ?",
                    {idOf(30)})
                 .toString(),
             QStringLiteral("Corpo pompa"));
    // No message at all came up during the whole test.
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
}

// New sheets and tables open their items at once; items are added, changed, moved in order
// and deleted together, with the last blank row left out.
void TestNodeEditPanel::itemGrids()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    prepare();
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    // The panel is shown so the grids' cell editors become visible widgets, which typeAndEnter
    // below looks for.
    panel.resize(500, 500);
    panel.show();
    QStringList saved;
    connect(&panel, &NodeEditPanel::Saved, &panel, [&](const QString &id) { saved << id; });

    // The sheet's description is required.
    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnScheda,
                       appended(TCurrentNodeTipologia::cnScheda, product, "nuOrdineNelProdotto")));
    // Ok with an empty description only warns. The panel stays open and Ok stays enabled.
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"Descrizione scheda obbligatoria."});
    QVERIFY(panel.IsOpen() && panel.PB_Ok_Input->isEnabled());
    messages.clear();
    panel.EF_DescSchedaNodo->SetText(QStringLiteral("Motore"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    // This is the new sheet's key. The panel stays open on the sheet's items instead of closing.
    const QString sheet = saved.last();

    // Its grid opened with the first item the database gave it.
    QVERIFY(panel.IsOpen());
    QCOMPARE(panel.PC_Nodo->currentWidget(), panel.TSH_SchedaVoci);
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Gestione voci della scheda"));
    // The database has already given the new sheet one item, which the grid shows as its single
    // row.
    QCOMPARE(panel.SG_Scheda->rowCount(), 1);
    setCell(panel.SG_Scheda, 0, 1, QStringLiteral("Potenza"));
    QTest::mouseClick(panel.PB_Scheda_Aggiungi, Qt::LeftButton);
    // A blank row in the middle, which is kept on save.
    setCell(panel.SG_Scheda, 1, 1, QString());
    QTest::mouseClick(panel.PB_Scheda_Aggiungi, Qt::LeftButton);
    setCell(panel.SG_Scheda, 2, 1, QStringLiteral("Giri"));
    // click() on the checkbox clears active for the current row, which setCell made row 2
    // ("Giri"). Its stored flag is checked as 0 below.
    panel.CK_VoceSchedaNodoAttiva->click();
    QTest::mouseClick(panel.PB_Scheda_Aggiungi, Qt::LeftButton); // left blank at the end
    // Column 0 numbers all four rows, the trailing blank one included.
    QCOMPARE(itemTexts(panel.SG_Scheda, 0), (QStringList{"1", "2", "3", "4"}));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(saved.last(), sheet);
    DataSet items = s->query("SELECT txDescVoceScheda, flVoceSchedaAttiva FROM Prod_Schede_Voci "
                             "WHERE idSchedaProdotto = ? ORDER BY nuOrdineVoceScheda",
                             {sheet});
    // Three items are stored. The trailing blank row is left out, while the blank middle one is
    // kept.
    QCOMPARE(items.rowCount(), 3);
    QCOMPARE(items.value(0, 0).toString(), QStringLiteral("Potenza"));
    QCOMPARE(items.value(1, 0).toString(), QString()); // a blank row in the middle is kept
    QCOMPARE(items.value(2, 0).toString(), QStringLiteral("Giri"));
    QCOMPARE(items.value(2, 1).toInt(), 0);

    // An existing item: its row selected; deleting rows and leaving keeps every item.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnVoceScheda, idOf(12), idOf(10))));
    // Opening an existing item shows every item of its sheet and selects that item's row. idOf(12)
    // is second, so row 1 is selected.
    QCOMPARE(itemTexts(panel.SG_Scheda), (QStringList{"Portata", "Prevalenza"}));
    QCOMPARE(panel.SG_Scheda->currentRow(), 1);
    // The first delete removes the selected row. The second would leave no item, so it is refused
    // with the message and "Portata" stays.
    QTest::mouseClick(panel.PB_Scheda_Elimina, Qt::LeftButton);
    QTest::mouseClick(panel.PB_Scheda_Elimina, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{"Almeno una voce deve essere presente.\n\nCancellazione non effettuata."});
    messages.clear();
    QCOMPARE(itemTexts(panel.SG_Scheda), QStringList{"Portata"});
    // Annulla discards the grid's deletion, and both items keep their orders.
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);
    QCOMPARE(ordered(*s,
                     "Prod_Schede_Voci",
                     "idVoceScheda",
                     "idSchedaProdotto",
                     "nuOrdineVoceScheda",
                     idOf(10)),
             (QStringList{idOf(11), idOf(12)}));

    // Moved: the order is saved.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnVoceScheda, idOf(11), idOf(10))));
    // Moves row 0 to row 1. The numbers in column 0 are rewritten as 1, 2, and the current row
    // follows the moved item.
    panel.MoveItemRow(0, 1);
    QCOMPARE(itemTexts(panel.SG_Scheda), (QStringList{"Prevalenza", "Portata"}));
    QCOMPARE(itemTexts(panel.SG_Scheda, 0), (QStringList{"1", "2"}));
    QCOMPARE(panel.SG_Scheda->currentRow(), 1);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(ordered(*s,
                     "Prod_Schede_Voci",
                     "idVoceScheda",
                     "idSchedaProdotto",
                     "nuOrdineVoceScheda",
                     idOf(10)),
             (QStringList{idOf(12), idOf(11)}));

    // Deleted for good with "Ok"; the one left renumbered.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnVoceScheda, idOf(11), idOf(10))));
    // After the move idOf(11) is second, so its row 1 is selected and then deleted.
    QCOMPARE(panel.SG_Scheda->currentRow(), 1);
    QTest::mouseClick(panel.PB_Scheda_Elimina, Qt::LeftButton);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(ordered(*s,
                     "Prod_Schede_Voci",
                     "idVoceScheda",
                     "idSchedaProdotto",
                     "nuOrdineVoceScheda",
                     idOf(10)),
             QStringList{idOf(12)});
    // On save the remaining item is renumbered from 2 to 1.
    QCOMPARE(scalar(*s,
                    "SELECT nuOrdineVoceScheda FROM Prod_Schede_Voci WHERE idVoceScheda = ?",
                    {idOf(12)})
                 .toInt(),
             1);

    // A new table opens its grid; a new item of an existing table comes as a new row.
    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnParteTabella,
                       appended(TCurrentNodeTipologia::cnParteTabella, idOf(40), "nuOrdineParte")));
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Nuova intestazione tabella"));
    panel.EF_DescTabellaNodo->SetText(QStringLiteral("Dimensioni"));
    // The new table lands after idOf(44) under the sub-paragraph, and its item grid opens with one
    // row.
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    const QString table = saved.last();
    QCOMPARE(
        ordered(*s, "Prod_Comp_Parte_Tab", "idTabParte", "idParteComp", "nuOrdineParte", idOf(40)),
        (QStringList{idOf(44), table}));
    QCOMPARE(panel.PC_Nodo->currentWidget(), panel.TSH_Parte_TabVoci);
    QCOMPARE(panel.SG_Tabella->rowCount(), 1);
    setCell(panel.SG_Tabella, 0, 1, QStringLiteral("Altezza"));
    // Both cells of that row are filled, and the value cell ends up in the item row's
    // txDescColValore.
    setCell(panel.SG_Tabella, 0, 2, QStringLiteral("120 mm"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(scalar(*s,
                    "SELECT txDescColValore FROM Prod_Comp_Parte_Tab_Voci WHERE idTabParte = ?",
                    {table})
                 .toString(),
             QStringLiteral("120 mm"));

    // A new item of the existing table idOf(44), with no order column given. The grid opens with
    // the existing item plus a blank row, and the blank row is selected.
    QVERIFY(panel.StartNew(TCurrentNodeTipologia::cnParteVoceTabella,
                           appended(TCurrentNodeTipologia::cnParteVoceTabella, idOf(44), "")));
    QCOMPARE(itemTexts(panel.SG_Tabella), (QStringList{"Corpo", QString()}));
    QCOMPARE(panel.SG_Tabella->currentRow(), 1);
    // Typed with Enter: the item, then its value, then a new row.
    const auto typeAndEnter = [&](const QString &text) {
        QCoreApplication::processEvents();
        QLineEdit *editor = nullptr;
        // If several editors are visible, the last one found is used.
        for (QLineEdit *e : panel.SG_Tabella->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        QVERIFY(editor && editor->isVisible());
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    typeAndEnter(QStringLiteral("Girante"));
    // Return in the item column moves to the value column of the same row.
    QCOMPARE(panel.SG_Tabella->currentColumn(), 2);
    typeAndEnter(QStringLiteral("Bronzo"));
    // Return in the value column adds a new row and moves into it.
    QCOMPARE(panel.SG_Tabella->rowCount(), 3);
    QCOMPARE(panel.SG_Tabella->currentRow(), 2);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    // "Corpo" and "Girante" are stored, and the third, blank row is left out.
    QCOMPARE(s->query("SELECT txDescColVoce FROM Prod_Comp_Parte_Tab_Voci WHERE idTabParte = ? "
                      "ORDER BY nuOrdineVoceTab",
                      {idOf(44)})
                 .rowCount(),
             2);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
}

// Formatted texts and pictures through their pages.
void TestNodeEditPanel::textsAndPictures()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    prepare();
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    QStringList saved;
    connect(&panel, &NodeEditPanel::Saved, &panel, [&](const QString &id) { saved << id; });

    // A text of an older database is shown as its words, with the notice.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteTesto, idOf(41), idOf(40))));
    // SF_TestoPrecedente is the notice for an older text. isVisibleTo(&panel) checks it even
    // though the panel itself is never shown.
    QVERIFY(panel.SF_TestoPrecedente->isVisibleTo(&panel));
    // The editor shows the plain column, not the RTF.
    QCOMPARE(panel.RE_ParteTxt->toPlainText(), QStringLiteral("Girante in acciaio\ninox"));
    // Saved again, it becomes HTML beside its plain text.
    panel.RE_ParteTxt->selectAll();
    // Bold is applied over all the text. On save the formatted column becomes HTML containing
    // font-weight:700, while the plain column keeps the same words.
    QTest::mouseClick(panel.PB_Grassetto, Qt::LeftButton);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    DataSet text = s->query(
        "SELECT txDescTxtParteRtf, txDescTxtParte FROM Prod_Comp_Parte_Txt WHERE idTxtParte = ?",
        {idOf(41)});
    QVERIFY(text.value(0, 0).toString().contains("font-weight:700"));
    QCOMPARE(text.value(0, 1).toString(), QStringLiteral("Girante in acciaio\ninox"));
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteTesto, idOf(41), idOf(40))));
    // Reopened, the text is now HTML, so the notice stays hidden.
    QVERIFY(!panel.SF_TestoPrecedente->isVisibleTo(&panel));
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);

    // A new text with a list, placed after the table; pasted HTML brings no picture.
    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnParteTesto,
                       appended(TCurrentNodeTipologia::cnParteTesto, idOf(40), "nuOrdineParte")));
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Nuovo testo"));
    // The clipboard takes ownership of this QMimeData. It carries HTML with an img naming a local
    // file, plus a plain text version.
    auto *pasted = new QMimeData;
    pasted->setHtml("<p>Uno <img src=\"file:///etc/passwd\"><b>due</b></p><ul><li>tre</li></ul>");
    pasted->setText("Uno due tre");
    QApplication::clipboard()->setMimeData(pasted);
    panel.RE_ParteTxt->paste();
    QVERIFY(panel.RE_ParteTxt->toPlainText().startsWith("Uno due"));
    // The pasted document has no image fragment, so the picture was dropped before it was
    // inserted.
    QVERIFY(!hasImageFragment(*panel.RE_ParteTxt->document()));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    // The sub-paragraph now has two texts: idOf(41) and the new one.
    QCOMPARE(
        ordered(*s, "Prod_Comp_Parte_Txt", "idTxtParte", "idParteComp", "nuOrdineParte", idOf(40))
            .size(),
        2);
    const QString html =
        scalar(*s,
               "SELECT txDescTxtParteRtf FROM Prod_Comp_Parte_Txt WHERE idTxtParte = ?",
               {saved.last()})
            .toString();
    // The stored HTML keeps the list but neither the img tag nor the file name.
    QVERIFY(html.contains("<li") && !html.contains("img") && !html.contains("passwd"));
    // The editor never had to refuse a resource request during the paste and the save.
    QCOMPARE(panel.RE_ParteTxt->RefusedResourceRequests(), 0);

    // Pictures: too large, corrupt and truncated files are refused and nothing is stored.
    QTemporaryDir dir;
    // 2000×1000 is larger than the reduced copy keeps. The checks below show that 300×200 is small
    // enough to be its own reduced copy.
    const QString big = writePicture(dir, "grande.png", QSize(2000, 1000));
    const QString small = writePicture(dir, "piccola.png", QSize(300, 200));
    QFile corrupt(dir.filePath("rotta.png"));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    // A real PNG signature followed by other bytes, so the format is recognised but decoding
    // fails.
    corrupt.write("\x89PNG\r\n\x1a\nnon un'immagine");
    corrupt.close();
    QFile enormous(dir.filePath("enorme.png"));
    QVERIFY(enormous.open(QIODevice::WriteOnly));
    enormous.write(enormousPngHeader());
    enormous.close();
    QFile whole(big);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bigBytes = whole.readAll();
    QFile truncated(dir.filePath("tagliata.png"));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    // The first half of a valid PNG, so the header is readable but the image data is cut short.
    truncated.write(bigBytes.left(bigBytes.size() / 2));
    truncated.close();

    QString chosen;
    // ChoosePictureFile stands in for the file dialog and returns whatever chosen holds at the
    // moment of the click.
    panel.ChoosePictureFile = [&](const QString &, const QString &) {
        return chosen;
    };
    QVERIFY(panel.StartNew(
        TCurrentNodeTipologia::cnParteImmagine,
        appended(TCurrentNodeTipologia::cnParteImmagine, idOf(40), "nuOrdineParte")));
    QCOMPARE(panel.PAN_Desc_TipoOperazione->text(), QStringLiteral("Nuova immagine"));
    // Each bad file gives exactly one message and leaves the picture control empty.
    for (const QString &bad :
         {dir.filePath("rotta.png"), dir.filePath("enorme.png"), dir.filePath("tagliata.png")}) {
        messages.clear();
        chosen = bad;
        QTest::mouseClick(panel.PB_CercaImmagine, Qt::LeftButton);
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(panel.IMG_ImageNodo->IsEmpty());
    }
    messages.clear();
    // A path that does not exist gets its own message.
    chosen = dir.filePath("manca.png");
    QTest::mouseClick(panel.PB_CercaImmagine, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{"L'immagine con il nome impostato non esiste nel percorso selezionato."});
    messages.clear();

    chosen = big;
    QTest::mouseClick(panel.PB_CercaImmagine, Qt::LeftButton);
    // The big picture is accepted at full size.
    QCOMPARE(panel.IMG_ImageNodo->Picture().size(), QSize(2000, 1000));
    panel.EF_DescImageNodo->SetText(QStringLiteral("Sezione"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    const QString image = saved.last();
    // The picture row reuses the node's own key as its idImage.
    QCOMPARE(scalar(*s, "SELECT idImage FROM Prod_Comp_Parte_Img WHERE idImgParte = ?", {image})
                 .toString(),
             image);
    const QImage stored = DecodeStoredPicture(
        scalar(*s, "SELECT imgImage FROM Images WHERE idImage = ?", {image}).toByteArray());
    const QImage reduced = DecodeStoredPicture(
        scalar(*s, "SELECT imgPreview FROM Images_Preview WHERE idImage = ?", {image})
            .toByteArray());
    QCOMPARE(stored.size(), QSize(2000, 1000));
    // The stored picture keeps 2000×1000, and the reduced copy is 454×227, keeping the same 2:1
    // ratio.
    QCOMPARE(reduced.size(), QSize(454, 227));

    // Changed to a small picture, which is its own reduced copy; then removed.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteImmagine, image, idOf(40))));
    // Reopened, the control shows the full stored picture, not the reduced copy.
    QCOMPARE(panel.IMG_ImageNodo->Picture().size(), QSize(2000, 1000));
    chosen = small;
    QTest::mouseClick(panel.PB_CercaImmagine, Qt::LeftButton);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    // The 300×200 replacement is stored byte for byte as its own reduced copy.
    QCOMPARE(scalar(*s, "SELECT imgPreview FROM Images_Preview WHERE idImage = ?", {image})
                 .toByteArray(),
             scalar(*s, "SELECT imgImage FROM Images WHERE idImage = ?", {image}).toByteArray());
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteImmagine, image, idOf(40))));
    // Removing the picture and saving sets both blobs to NULL for the same idImage.
    QTest::mouseClick(panel.PB_RimuoviImmagine, Qt::LeftButton);
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY(scalar(*s, "SELECT imgImage FROM Images WHERE idImage = ?", {image}).isNull());
    QVERIFY(
        scalar(*s, "SELECT imgPreview FROM Images_Preview WHERE idImage = ?", {image}).isNull());
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
}

// A text of five lines, two of them empty, becomes three bulleted texts in its place; a "no"
// leaves it as it was.
void TestNodeEditPanel::bulletedList()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    prepare();
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    QStringList saved;
    connect(&panel, &NodeEditPanel::Saved, &panel, [&](const QString &id) { saved << id; });

    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteTesto, idOf(41), idOf(40))));
    // Five lines, two of which are empty or only blanks, and one padded with spaces.
    panel.RE_ParteTxt->setPlainText(
        QStringLiteral("Corpo in ghisa\n\n  Girante inox  \n \nTenuta meccanica"));
    // onMessage records the editor's wrap mode while the question is up. The initial value is a
    // different mode, so the check below proves the handler ran.
    QTextEdit::LineWrapMode duringQuestion = QTextEdit::WidgetWidth;
    messages.onMessage = [&](const MessageRequest &) {
        duringQuestion = panel.RE_ParteTxt->lineWrapMode();
    };
    messages.answer = false;
    // With no, the editor returns to widget-width wrapping, the panel stays open and nothing is
    // written.
    QTest::mouseClick(panel.PB_TrasformaElenco, Qt::LeftButton);
    // While the question is shown, the editor displays its text without wrapping.
    QCOMPARE(duringQuestion, QTextEdit::NoWrap);
    QCOMPARE(panel.RE_ParteTxt->lineWrapMode(), QTextEdit::WidgetWidth);
    QVERIFY(panel.IsOpen());
    QCOMPARE(
        ordered(*s, "Prod_Comp_Parte_Txt", "idTxtParte", "idParteComp", "nuOrdineParte", idOf(40)),
        QStringList{idOf(41)});

    messages.answer = true;
    // With yes there are two messages, the question and a "Nota bene:" notice, and the panel
    // closes.
    QTest::mouseClick(panel.PB_TrasformaElenco, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(messages.texts().last().startsWith("Nota bene:"));
    QVERIFY(!panel.IsOpen());
    const QStringList texts =
        ordered(*s, "Prod_Comp_Parte_Txt", "idTxtParte", "idParteComp", "nuOrdineParte", idOf(40));
    // The three non-blank lines become three texts in idOf(41)'s place. Saved reports only the
    // first of them.
    QCOMPARE(texts.size(), 3);
    QCOMPARE(saved, QStringList{texts.first()});
    const DataSet rows = s->query("SELECT txDescTxtParte, flTestoInElenco FROM Prod_Comp_Parte_Txt "
                                  "WHERE idParteComp = ? ORDER BY nuOrdineParte",
                                  {idOf(40)});
    // Lines are trimmed, so "  Girante inox  " is stored as "Girante inox". The third text carries
    // the in-list flag 1.
    QCOMPARE(rows.value(1, 0).toString(), QStringLiteral("Girante inox"));
    QCOMPARE(rows.value(2, 1).toInt(), 1);
    // The table that followed the text still follows the list.
    QCOMPARE(
        scalar(*s, "SELECT nuOrdineParte FROM Prod_Comp_Parte_Tab WHERE idTabParte = ?", {idOf(44)})
            .toInt(),
        4);
}

// The administrators' normalisation: older RTF becomes HTML, alignment, size and colour go
// back to the house style, the other formats stay.
void TestNodeEditPanel::normaliseTexts()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    // A second text idOf(42) at order 3. Its HTML is centred, red and 30pt around a bold word, and
    // its plain column holds words that do not match.
    insert(*s,
           "Prod_Comp_Parte_Txt",
           {{"idTxtParte", idOf(42)},
            {"idParteComp", idOf(40)},
            {"nuOrdineParte", 3},
            {"txDescTxtParteRtf",
             "<p align=center><span style=\"color:#ff0000;font-size:30pt\"><b>Nota</b> "
             "bene</span></p>"},
            {"txDescTxtParte", "vecchio"},
            {"flTestoInElenco", 0},
            {"flTxtParteAttiva", 1}});
    prepare();
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    // The panel is shown so isVisible reflects the patch button's real state.
    panel.show();
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteTesto, idOf(41), idOf(40))));
    // A non-administrator neither sees the patch button nor can run NormaliseFormattedTexts, which
    // returns false without showing any message.
    QVERIFY(!panel.PB_Patch01->isVisible());
    QVERIFY(!panel.NormaliseFormattedTexts());
    QVERIFY(messages.texts().isEmpty());
    panel.PB_Annulla_Input->click();

    // Switches the shared shell state to administrator. The same panel then shows the button when
    // the page opens again.
    prepare(true);
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteTesto, idOf(41), idOf(40))));
    QVERIFY(panel.PB_Patch01->isVisible());
    // The patch goes over the formatted texts and ends with "Patch terminata."
    panel.PB_Patch01->click();
    QCOMPARE(messages.texts(), QStringList{"Patch terminata."});
    // Rows are ordered by nuOrdineParte across all texts: row 0 is idOf(41) at order 1 and row 1
    // is idOf(42) at order 3.
    const DataSet rows =
        s->query("SELECT txDescTxtParteRtf, txDescTxtParte FROM Prod_Comp_Parte_Txt "
                 "ORDER BY nuOrdineParte");
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Girante in acciaio\ninox"));
    // The RTF of idOf(41) became HTML, and its plain column kept the same words.
    QVERIFY(!rows.value(0, 0).toString().contains("rtf"));
    // The plain column of idOf(42) is rebuilt from its HTML and replaces "vecchio".
    QCOMPARE(rows.value(1, 1).toString(), QStringLiteral("Nota bene"));
    QTextDocument doc;
    doc.setHtml(rows.value(1, 0).toString());
    // The centring is gone and the block is left-aligned.
    QCOMPARE(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QTextCursor c(&doc);
    // QTextCursor::charFormat gives the format of the character before the position, so position 2
    // reads the "o" of "Nota". Bold survives, the colour is gone and the size drops below 20pt.
    c.setPosition(2);
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(!c.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(c.charFormat().fontPointSize() < 20);
}

// A save that fails at any step leaves no row behind and keeps the panel open with what was
// typed; the next "Ok" succeeds.
void TestNodeEditPanel::failedSaveKeepsNothing()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    prepare();
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    int savedCount = 0;
    // Counts Saved emissions only; a failed save must not emit.
    connect(&panel, &NodeEditPanel::Saved, &panel, [&] { ++savedCount; });

    // From here on every product stamp fails, so each save aborts at its last step.
    failOnProductStamp(*s);
    QVERIFY(panel.StartNew(
        TCurrentNodeTipologia::cnComponente,
        appended(TCurrentNodeTipologia::cnComponente, product, "nuOrdineNelProdotto")));
    panel.EF_DescComponenteNodo->SetText(QStringLiteral("Accessori"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    // There is one message, starting with the procedure's error text and code.
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(
        messages.texts().first().startsWith("Errore aggiornamento modifica prodotto (ERR.G26)."));
    // Only idOf(30) remains, so the paragraph row written before the stamp failed was rolled back.
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prod_Componenti").toInt(), 1);
    QVERIFY(panel.IsOpen() && panel.PB_Ok_Input->isEnabled());
    // The panel keeps what was typed so the operator can press Ok again.
    QCOMPARE(panel.EF_DescComponenteNodo->Text(), QStringLiteral("Accessori"));
    QCOMPARE(savedCount, 0);

    // Item changes go back too.
    messages.clear();
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);
    // idOf(11) is first, so its row 0 is deleted. A new row "Nuova" is then added, and Ok fails at
    // the stamp.
    QVERIFY(panel.StartChange(nodeOf(TCurrentNodeTipologia::cnVoceScheda, idOf(11), idOf(10))));
    QTest::mouseClick(panel.PB_Scheda_Elimina, Qt::LeftButton);
    QTest::mouseClick(panel.PB_Scheda_Aggiungi, Qt::LeftButton);
    setCell(panel.SG_Scheda, 1, 1, QStringLiteral("Nuova"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    // Both the deletion and the new item were undone, and the orders are unchanged.
    QCOMPARE(ordered(*s,
                     "Prod_Schede_Voci",
                     "idVoceScheda",
                     "idSchedaProdotto",
                     "nuOrdineVoceScheda",
                     idOf(10)),
             (QStringList{idOf(11), idOf(12)}));
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);

    // A placement the database refuses: a picture under a sub-paragraph that does not exist.
    messages.clear();
    // The stamp fault is removed, so this time the refusal comes from the placement itself:
    // idOf(99) has no row.
    dropProductStampFailure(*s);
    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnParteTesto,
                       appended(TCurrentNodeTipologia::cnParteTesto, idOf(99), "nuOrdineParte")));
    panel.RE_ParteTxt->setPlainText(QStringLiteral("Testo"));
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    // The message is the text-creation error, and only idOf(41) remains among the texts.
    QVERIFY(messages.texts().first().startsWith("Errore creazione nuovo testo (ERR.G15)."));
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prod_Comp_Parte_Txt").toInt(), 1);
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);

    // With the fault gone the same "Ok" goes through.
    QVERIFY(panel.StartNew(
        TCurrentNodeTipologia::cnComponente,
        appended(TCurrentNodeTipologia::cnComponente, product, "nuOrdineNelProdotto")));
    // With both faults gone, the same kind of save succeeds. It adds the second paragraph and is
    // the only Saved emission.
    panel.EF_DescComponenteNodo->SetText(QStringLiteral("Accessori"));
    messages.clear();
    QTest::mouseClick(panel.PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prod_Componenti").toInt(), 2);
    QCOMPARE(savedCount, 1);
}

// Web links through their dialog: saved without stamping the product; a refused address
// keeps the dialog on it.
void TestNodeEditPanel::webLinks()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    prepare();
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    QStringList saved;
    connect(&panel, &NodeEditPanel::Saved, &panel, [&](const QString &id) { saved << id; });

    QStringList titles;
    QList<int> resultsAfterRefusal;
    QStringList addressesShown;
    bool checkedForNew = false;
    int runs = 0;
    // RunLinkDialog stands in for running the dialog; it gets the dialog as the panel filled it
    // and returns its result. On the first run (new link) it records the active checkbox, enters
    // an ftp address that Ok refuses, then an https one. On the second run (change) it enters a
    // new http address.
    panel.RunLinkDialog = [&](TDETTPROD_URL &d, const QString &) -> int {
        ++runs;
        titles << d.PAN_Desc_TipoOperazione->text();
        addressesShown << d.EF_UrlNodo->Text();
        if (runs == 1) {
            checkedForNew = d.CK_LinkWebNodoAttivo->isChecked();
            d.EF_DescUrlNodo->SetText(QStringLiteral("Scheda tecnica"));
            d.EF_UrlNodo->SetText(QStringLiteral("ftp://example.com/scheda.pdf"));
            d.PB_Ok_Input->click();
            // Ok on a refused address leaves the dialog's result at 0, so the dialog would stay
            // open on it.
            resultsAfterRefusal << d.result();
            d.EF_UrlNodo->SetText(QStringLiteral("https://example.com/scheda.pdf"));
        } else {
            d.EF_UrlNodo->SetText(QStringLiteral("http://example.com/nuova"));
        }
        d.PB_Ok_Input->click();
        return d.result();
    };
    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnParteLinkWeb,
                       appended(TCurrentNodeTipologia::cnParteLinkWeb, idOf(40), "nuOrdineParte")));
    // There is only one message overall, for the refused ftp address.
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(messages.texts().first(), InvalidWebAddressMessage());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(
        ordered(*s, "Prod_Comp_Parte_Url", "idUrlParte", "idParteComp", "nuOrdineParte", idOf(40)),
        QStringList{saved.last()});
    // The link is appended after the text at 1 and the table at 2, so it takes order 3.
    QCOMPARE(scalar(*s,
                    "SELECT nuOrdineParte FROM Prod_Comp_Parte_Url WHERE idUrlParte = ?",
                    {saved.last()})
                 .toInt(),
             3);
    // Saving a web link does not stamp the product, whose stamp stays empty.
    QVERIFY(stampOf(*s).isEmpty());

    QVERIFY(
        panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteLinkWeb, saved.last(), idOf(40))));
    QCOMPARE(titles, (QStringList{"Nuovo link web", "Modifica link web"}));
    // The new-link dialog starts with an empty address, and the change dialog shows the stored
    // https one.
    QCOMPARE(addressesShown, (QStringList{QString(), "https://example.com/scheda.pdf"}));
    QCOMPARE(resultsAfterRefusal, QList<int>{0});
    QVERIFY(checkedForNew);
    QCOMPARE(scalar(*s,
                    "SELECT txUrlParte FROM Prod_Comp_Parte_Url WHERE idUrlParte = ?",
                    {saved.last()})
                 .toString(),
             QStringLiteral("http://example.com/nuova"));
    // The link row itself records who changed it.
    QCOMPARE(scalar(*s,
                    "SELECT txUtenteMod FROM Prod_Comp_Parte_Url WHERE idUrlParte = ?",
                    {saved.last()})
                 .toString(),
             QStringLiteral("LUCIA"));
    QVERIFY(stampOf(*s).isEmpty());
    QVERIFY(!panel.IsOpen());

    // The dialog's own checks, and its browser button.
    TDETTPROD_URL dialog;
    messages.clear();
    // Ok with nothing filled asks for the description. With only the description filled it asks
    // for the address.
    dialog.PB_Ok_Input->click();
    dialog.EF_DescUrlNodo->SetText(QStringLiteral("Sito"));
    dialog.PB_Ok_Input->click();
    QCOMPARE(messages.texts(),
             (QStringList{"La descrizione del link web è obbligatoria.",
                          "Il link web è obbligatorio."}));
    QList<QUrl> opened;
    // SetBrowserOpener swaps the browser launch for a recorder. It is reset to nullptr afterwards
    // because it is set on the class, not on this dialog.
    TDETTPROD_URL::SetBrowserOpener([&](const QUrl &url) { opened << url; });
    // The javascript: address never reaches the opener; only the https one does.
    dialog.EF_UrlNodo->SetText(QStringLiteral("javascript:alert(1)"));
    dialog.PB_ParteUrl_Naviga->click();
    dialog.EF_UrlNodo->SetText(QStringLiteral("https://example.com/a"));
    dialog.PB_ParteUrl_Naviga->click();
    TDETTPROD_URL::SetBrowserOpener(nullptr);
    QCOMPARE(opened, QList<QUrl>{QUrl("https://example.com/a")});
}

// HTML from outside keeps only the supported formats and never names a resource.
void TestNodeEditPanel::reducedRichText()
{
    // The input has a stylesheet link, alignment, bold, italic and underline, and a span with
    // colour, size and font family. It also has two images, an anchor, an ordered list and a
    // table.
    const QString reduced = ReducedRichText(
        "<html><head><link rel=stylesheet href=\"http://example.com/s.css\"></head><body>"
        "<p align=\"center\"><b>Forte</b> <i>corsivo</i> <u>sotto</u> "
        "<span style=\"color:#c00000; font-size:20pt; font-family:Comic Sans MS\">rosso</span>"
        "<img src=\"file:///etc/passwd\"><img src=\"https://example.com/x.png\">"
        "<a href=\"https://example.com\">collegamento</a></p>"
        "<ol><li>uno</li><li>due</li></ol><table><tr><td>cella</td></tr></table></body></html>");
    // None of the resource names, link targets or the font family survive the reduction.
    for (const char *absent : {"img", "passwd", "example.com", "href", "Comic"})
        QVERIFY2(!reduced.contains(QLatin1String(absent)), absent);
    QTextDocument doc;
    doc.setHtml(reduced);
    // The images vanish without a trace, so "rosso" runs into the anchor's words "collegamento".
    // The list items and the table cell become lines of their own.
    QCOMPARE(doc.toPlainText(),
             QStringLiteral("Forte corsivo sotto rossocollegamento\nuno\ndue\ncella\n"));
    // Centre alignment is kept.
    QCOMPARE(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QTextCursor c(&doc);
    c.setPosition(2);
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    // Position 23 reads the character before it, the "s" of "rosso" (characters 20 to 24), which
    // keeps colour #c00000 and 20pt.
    c.setPosition(23);
    QCOMPARE(c.charFormat().foreground().color(), QColor(0xc0, 0, 0));
    QCOMPARE(c.charFormat().fontPointSize(), 20.0);
    // The second block is the first list item, with decimal numbering from the ol element.
    QTextBlock list = doc.begin().next();
    QVERIFY(list.textList());
    QCOMPARE(list.textList()->format().style(), QTextListFormat::ListDecimal);

    // Stored text naming files gets the same treatment, and the control fetches nothing.
    TRichTextEdit edit;
    edit.resize(300, 200);
    // SetStoredText applies the same reduction to stored HTML and returns true when it accepts the
    // text.
    QVERIFY(edit.SetStoredText("<p>a<img src=\"file:///etc/passwd\" width=50 height=50></p>"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // grab() forces a paint, which would ask for any resource. No image fragment appears and no
    // request had to be refused.
    edit.grab();
    QVERIFY(!hasImageFragment(*edit.document()));
    QCOMPARE(edit.RefusedResourceRequests(), 0);
    // Plain text whose words look like an older format only when they start with it.
    QVERIFY(!IsLegacyRtf("vedi {\\rtf"));
    // RtfPlainText drops the colour table and the \* group, and turns \'e0 into à, escaped braces
    // into literal braces, and \par into a newline.
    QCOMPARE(RtfPlainText("{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}{\\*\\gen x}Prezzo \\'e0 "
                          "\\{1\\}\\par fine}"),
             QStringLiteral("Prezzo à {1}\nfine"));
}

void TestNodeEditPanel::webAddresses_data()
{
    // Only http and https addresses with a host pass, and blanks around the address are trimmed.
    // The last row is 20 + 200 = 220 characters long and is refused.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("https") << "https://www.example.com/page?x=1" << true;
    QTest::newRow("http with port") << "http://example.com:8080/" << true;
    QTest::newRow("blanks around") << "  https://example.com  " << true;
    QTest::newRow("ftp") << "ftp://example.com/file" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("no scheme") << "www.example.com" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("too long") << "https://example.com/" + QString(200, 'a') << false;
}

void TestNodeEditPanel::webAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    // Checks IsValidWebAddress directly, the same check whose refusal produces
    // InvalidWebAddressMessage in the link test.
    QCOMPARE(IsValidWebAddress(address), valid);
}

void TestNodeEditPanel::gallery()
{
    // With no folder set, the test is skipped rather than failed.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QVERIFY(QDir().mkpath(folder));
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("LUCIA"));
    server::migrate(*s);
    insertDescription(*s);
    // Runs as administrator.
    prepare(true);
    MessageRecorder messages;
    NodeEditPanel panel(*s);
    panel.SetProduct(product);
    panel.resize(620, 560);

    QVERIFY(
        panel.StartNew(TCurrentNodeTipologia::cnParteTesto,
                       appended(TCurrentNodeTipologia::cnParteTesto, idOf(40), "nuOrdineParte")));
    // The text passes through ReducedRichText first, as pasted HTML would.
    panel.RE_ParteTxt->setHtml(ReducedRichText(
        "<p><b>Girante</b> in acciaio inox <span style=\"color:#376ea1\">AISI 316</span>, "
        "equilibrata dinamicamente.</p><ul><li>Portata fino a 5 m³/h</li>"
        "<li><i>Temperatura massima</i> 40 °C</li></ul><p align=center>"
        "<span style=\"font-size:16pt\">Garanzia 2 anni</span></p>"));
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.grab().save(QDir(folder).filePath("node-edit-text.png")));
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);

    QTemporaryDir dir;
    // A drawn 640×400 picture, a blue disc with a white centre on light grey, saved as PNG for the
    // picture page.
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(QColor(0xf2, 0xf2, 0xf2));
    {
        QPainter p(&picture);
        p.setBrush(QColor(0x37, 0x6e, 0xa1));
        p.drawEllipse(QPoint(320, 200), 150, 150);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(320, 200), 40, 40);
    }
    const QString path = dir.filePath("girante.png");
    QVERIFY(picture.save(path));
    panel.ChoosePictureFile = [&](const QString &, const QString &) {
        return path;
    };
    QVERIFY(panel.StartNew(
        TCurrentNodeTipologia::cnParteImmagine,
        appended(TCurrentNodeTipologia::cnParteImmagine, idOf(40), "nuOrdineParte")));
    QTest::mouseClick(panel.PB_CercaImmagine, Qt::LeftButton);
    panel.EF_DescImageNodo->SetText(QStringLiteral("Sezione della girante"));
    // The panel is shown only now, before its exposure is awaited and the page is captured.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.grab().save(QDir(folder).filePath("node-edit-image.png")));
    QTest::mouseClick(panel.PB_Annulla_Input, Qt::LeftButton);

    QVERIFY(
        panel.StartChange(nodeOf(TCurrentNodeTipologia::cnParteVoceTabella, idOf(45), idOf(44))));
    // Adds a row to idOf(44)'s grid, fills both cells, clears active for that row, then selects
    // row 0 before the capture.
    QTest::mouseClick(panel.PB_Tabella_Aggiungi, Qt::LeftButton);
    setCell(panel.SG_Tabella, 1, 1, QStringLiteral("Girante"));
    setCell(
        panel.SG_Tabella, 1, 2, QStringLiteral("Acciaio inox AISI 316, equilibrata dinamicamente"));
    panel.CK_VoceTabellaNodoAttiva->click();
    panel.SG_Tabella->setCurrentCell(0, 1);
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.grab().save(QDir(folder).filePath("node-edit-table-items.png")));
    // The three captures must come up without any message.
    QVERIFY(messages.texts().isEmpty());
}

// QTEST_MAIN builds the application object and runs every private slot, with each _data slot
// feeding its test.
QTEST_MAIN(TestNodeEditPanel)
#include "tst_nodeeditpanel.moc"
