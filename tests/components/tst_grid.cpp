// The list grid: model, columns, the user-menu protocol, title sorting with record-number
// colours, the find, sort and zoom windows and the export.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <DataSetModel.h>
#include <FindChild.h>
#include <GridExport.h>
#include <GridWindows.h>
#include <MessageRecorder.h>
#include <Messages.h>
#include <VekGrid.h>
#include <optional>

using namespace qv;

namespace {

FieldDef Field(const QString &name, FieldType type, const QString &label = {}, bool visible = true)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.displayLabel = label;
    f.visible = visible;
    if (type == FieldType::Float)
        f.displayFormat = QStringLiteral("#,##0.00");
    return f;
}

// A small customer-like list: code, name, city, quantity, price, date, flag, hidden id.
DataSet SampleData()
{
    // Eight fields, of which only idCliente is created hidden. Rows are appended out of code
    // order, with C05 first, so any sort by txCodice reorders them.
    DataSet ds({Field("txCodice", FieldType::String, "Codice"),
                Field("txNome", FieldType::String, "Ragione sociale"),
                Field("txCitta", FieldType::String, "Città"),
                Field("nuQta", FieldType::Integer, "Qta"),
                Field("vlPrezzo", FieldType::Float, "Prezzo"),
                Field("dtData", FieldType::Date, "Data"),
                Field("flAttivo", FieldType::Bool, "Attivo"),
                Field("idCliente", FieldType::Guid, "Id", false)});
    const auto add = [&](const char *code,
                         const QString &name,
                         const QString &city,
                         int qty,
                         double price,
                         QDate date,
                         bool active) {
        // Values are in field order; the Guid is the code in braces, e.g. "{C05}".
        ds.appendRow({QString::fromLatin1(code),
                      name,
                      city,
                      qty,
                      price,
                      date,
                      active,
                      QStringLiteral("{%1}").arg(QString::fromLatin1(code))});
    };
    // The values are chosen to test edge cases: an apostrophe in the city, "%", "*" and "#" in
    // names, an accented "È", two rows each for the price 1234.5 and the date 29/02/2024, and a
    // lower-case "l'aquilana" that starts like "L'Aquila".
    add("C05", "Rossi & Figli", "L'Aquila", 5, 1234.5, QDate(2024, 2, 29), true);
    add("C02", "Bianchi", "Milano", 2, 10, QDate(2023, 1, 10), true);
    add("C04", "Sconto 50%", "Torino", 4, 99.99, QDate(2024, 5, 1), false);
    add("C01", "Èrre *stella*", "L'Aquila", 1, 1234.5, QDate(2022, 12, 31), true);
    add("C03", "Verdi #1", "Roma", 3, 0.5, QDate(2024, 2, 29), false);
    add("C06", "Neri", "l'aquilana", 6, 7, QDate(2021, 3, 3), true);
    return ds;
}

// A list window as the program's windows are written: it fills the user menu before each
// popup and dispatches on the chosen entry's caption.
class ListWindowFixture : public QWidget
{
public:
    explicit ListWindowFixture(DataSet &data)
    {
        DG_Lista = new TVEKGrid(this);
        DG_Lista->setObjectName(QStringLiteral("DG_Lista"));
        DG_Lista->resize(700, 300);
        resize(720, 320);
        DG_Lista->SetDataSet(&data);
        // Runs before every popup and rebuilds the user menu through beforePopup().
        DG_Lista->OnBeforePopUpMenu = [this](TVEKGrid *grid) {
            beforePopup(grid);
        };
        DG_Lista->OnUserMenuSelect = [this](TVEKGrid *grid) {
            TVEKGridMenu *node = grid->GridMenuSelected();
            chosen << (node ? node->Caption : QStringLiteral("<none>"));
            chosenTags << (node ? node->TagString : QString());
        };
    }

    // Empties both the tree and the flat caption list first, so entries do not pile up from one
    // popup to the next. The steps run in a fixed order: add the entries, drop "Vuoto", count the
    // call, then build the popup with SetPopUpMenu.
    void beforePopup(TVEKGrid *grid)
    {
        grid->ShowStandardMenu = true;
        grid->ShowUserMenu = true;
        grid->UserMenuPosition = umpVEKTop;
        grid->GridMenu->Clear();
        grid->UserMenu.clear();
        AddGridMenuEntry(
            grid->GridMenu, QStringLiteral("Nuovo cliente"), Qt::blue, -1, nullptr, true);
        grid->GridMenu->AppendSeparator();
        AddGridMenuEntry(grid->GridMenu, QStringLiteral("Stampe"));
        // The lookup is made with "&stampe" and still finds "Stampe"; the tests rely on captions
        // matching with the ampersand and letter case ignored.
        TVEKGridMenu *prints = grid->FindMenu(QStringLiteral("&stampe"));
        AddGridMenuEntry(prints, QStringLiteral("Elenco"))->TagString = QStringLiteral("LIST");
        AddGridMenuEntry(prints, QStringLiteral("Scheda cliente"))->TagString =
            QStringLiteral("CARD");
        AddGridMenuEntry(grid->GridMenu, QStringLiteral("Vuoto"));
        // "Vuoto" has no children, so it is dropped before numbering. That leaves five user
        // actions, MNUUser00 to MNUUser04.
        grid->RemoveIfHasNoChildren(QStringLiteral("Vuoto"));
        // duplicateCaptionIsRefused uses this to add a top-level entry that clashes with a
        // standard one.
        if (!extraCaption.isEmpty())
            AddGridMenuEntry(grid->GridMenu, extraCaption);
        // Counts the rebuilds; the tests compare it with the number of right clicks.
        ++popups;
        grid->SetPopUpMenu();
    }

    TVEKGrid *DG_Lista;
    QStringList chosen;
    QStringList chosenTags;
    QString extraCaption;
    int popups = 0;
};

// The usual CSV reading: quoted fields with doubled quotes, delimiters and line breaks inside.
QList<QStringList> ParseCsv(const QString &text, QChar delimiter)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a doubled quote gives one quote character and a single quote ends the
        // quoting. Anything else, including delimiters and CR LF, is kept, so "a""b" yields a"b.
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == delimiter) {
            row << field;
            field.clear();
            any = true;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            // Cleared so that a CR LF at the very end of the text adds no empty row.
            any = false;
            ++i;
        } else {
            field += c;
            any = true;
        }
    }
    // Adds the last row if anything followed the last row end: "x;y" with no CR LF gives {x, y},
    // and "a;" gives {a, ""}.
    if (any || !field.isEmpty())
        rows << (row << field);
    return rows;
}

// Centre of the cell in viewport coordinates, which is what a mouse click on the viewport needs.
QPoint CellCentre(TVEKGrid *grid, int row, int column)
{
    return grid->visualRect(grid->dataModel()->index(row, column)).center();
}

QAction *ActionNamed(QMenu *menu, const QString &name)
{
    // findChild searches all descendants, so actions of sub-menus are found too; a null menu gives
    // null.
    return menu ? menu->findChild<QAction *>(name) : nullptr;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelPassesTheTester();
    void columnsFromSortedColumns_data();
    void columnsFromSortedColumns();
    void userMenuProtocolEndToEnd();
    void duplicateCaptionIsRefused();
    void noPopupWithoutEntries();
    void standardEntriesFollowTheColumn_data();
    void standardEntriesFollowTheColumn();
    void titleClickSortsAndKeepsRecordColours();
    void findStepsAndWraps_data();
    void findStepsAndWraps();
    void findWithoutMatchLeavesRow();
    void sortWindowBuildsSortText_data();
    void sortWindowBuildsSortText();
    void exportRoundTrip();
    void exportOfEmptySetAndBadPath();
    void recordZoomCopiesValue();
    void recordZoomOfManyColumnsFillsWorkArea();
    void zoomOfChosenFieldsSkipsHiddenAndAbsent();
    void shrinkFitsTheWidestText();
    void gallery();

private:
    // Created anew in init() and dropped in cleanup(), so each test function counts only the
    // requests it caused itself.
    std::optional<test::MessageRecorder> m_recorder;
};

void TestGrid::init()
{
    m_recorder.emplace();
}

void TestGrid::cleanup()
{
    m_recorder.reset();
}

void TestGrid::modelPassesTheTester()
{
    DataSet ds = SampleData();
    DataSetModel model;
    // The tester is attached before the data set, so it also checks the signals sent when the set
    // is attached.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataSet(&ds);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.columnCount(), 8);
    // Column 4 uses the Float format, giving "1.234,50", and column 5 shows the date as
    // dd/MM/yyyy.
    QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("1.234,50"));
    QCOMPARE(model.data(model.index(0, 5)).toString(), QStringLiteral("29/02/2024"));
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Città"));
    ds.setSort(QStringLiteral("txCodice DESC"));
    // After the sort changes, syncing reports a change and C06 comes first in descending code
    // order.
    QVERIFY(model.syncWithDataSet());
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("C06"));
    ds.appendRow({QStringLiteral("C07")});
    QVERIFY(model.syncWithDataSet());
    QCOMPARE(model.rowCount(), 7);
    // A second sync with nothing changed returns false.
    QVERIFY(!model.syncWithDataSet());
    // Maps view column 1 to field 0, so row 6, column 1 shows the code C07 of the appended row.
    model.setColumns({1, 0});
    QCOMPARE(model.data(model.index(6, 1)).toString(), QStringLiteral("C07"));
    ds.clearRows();
    model.refresh();
    QCOMPARE(model.rowCount(), 0);
    model.setDataSet(nullptr);
    // With no data set the model has zero columns.
    QCOMPARE(model.columnCount(), 0);
}

void TestGrid::columnsFromSortedColumns_data()
{
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<bool>("ex");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("hidden");
    // Fields that are not listed follow in field order; the hidden idCliente is left out.
    QTest::newRow("listed first, then the other visible fields")
        << QStringList{"txNome", "dtData"} << false
        << QStringList{"txNome", "dtData", "txCodice", "txCitta", "nuQta", "vlPrezzo", "flAttivo"}
        << QStringList{};
    // Names are matched with spaces trimmed and case ignored (" TXCODICE "), unknown names are
    // skipped, and "*STOP*" ends the list with nothing added after it.
    QTest::newRow("*STOP* keeps only the listed, unknown skipped")
        << QStringList{"nuQta", "nonEsiste", " TXCODICE ", "*STOP*"} << false
        << QStringList{"nuQta", "txCodice"} << QStringList{};
    QTest::newRow("hidden field listed: shown by the plain variant")
        << QStringList{"idCliente", "*STOP*"} << false << QStringList{"idCliente"} << QStringList{};
    QTest::newRow("hidden field listed: hidden by the Ex variant")
        << QStringList{"idCliente", "txNome", "*STOP*"} << true
        << QStringList{"idCliente", "txNome"} << QStringList{"idCliente"};
}

void TestGrid::columnsFromSortedColumns()
{
    QFETCH(QStringList, sorted);
    QFETCH(bool, ex);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, hidden);
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.SortedColumns = sorted;
    // The plain variant shows a listed hidden field; the Ex variant keeps it hidden.
    ex ? grid.PaintSortedColumnsEx() : grid.PaintSortedColumns();
    QStringList names;
    QStringList hiddenNames;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        names << grid.ColumnFieldName(c);
        if (grid.isColumnHidden(c))
            hiddenNames << grid.ColumnFieldName(c);
    }
    QCOMPARE(names, expected);
    QCOMPARE(hiddenNames, hidden);
    // The lookup must ignore the leading space and the case: for {"nuQta", "txCodice"}, "
    // TXCODICE" must give 1.
    QCOMPARE(grid.ColumnByFieldName(QStringLiteral(" ") + expected.last().toUpper()),
             int(expected.size()) - 1);
    QCOMPARE(grid.ColumnByFieldName(QStringLiteral("nonEsiste")), -1);
}

void TestGrid::userMenuProtocolEndToEnd()
{
    DataSet ds = SampleData();
    ListWindowFixture window(ds);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TVEKGrid *grid = window.findChild<TVEKGrid *>(QStringLiteral("DG_Lista"));
    QVERIFY(grid);

    // A right click on row 1, column 2 sets ColumnIndex and runs the popup hook exactly once.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, CellCentre(grid, 1, 2));
    QCOMPARE(window.popups, 1);
    QCOMPARE(grid->ColumnIndex, 2);
    GridPopup *popup = grid->findChild<GridPopup *>(QStringLiteral("POPMOpzioni"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());

    // Depth first, parent before children; "Vuoto" was removed before numbering.
    const QList<QPair<QString, QString>> expected{{"MNUUser00", "Nuovo cliente"},
                                                  {"MNUUser01", "-"},
                                                  {"MNUUser02", "Stampe"},
                                                  {"MNUUser03", "Elenco"},
                                                  {"MNUUser04", "Scheda cliente"}};
    for (int i = 0; i < expected.size(); ++i) {
        QAction *action = ActionNamed(popup, expected[i].first);
        QVERIFY2(action, qPrintable(expected[i].first));
        // Each user action carries 10000 plus its sequence number, and the separator takes a
        // number too, so "Elenco" is MNUUser03 with data 10003.
        QCOMPARE(action->data().toInt(), 10000 + i);
        if (expected[i].second == QLatin1String("-"))
            QVERIFY(action->isSeparator());
        else
            QCOMPARE(action->text(), expected[i].second);
    }
    // There are only five entries, so no sixth action exists.
    QVERIFY(!ActionNamed(popup, QStringLiteral("MNUUser05")));
    QVERIFY(ActionNamed(popup, QStringLiteral("MNUUser02"))->menu());
    // The tag lookup ignores case: "card" finds the "CARD" entry, whose Tag is 4.
    QCOMPARE(grid->FindMenuByTagString(QStringLiteral("card"))->Tag, 4);
    // User entries first, then the separator, then the standard entries.
    const QList<QAction *> top = popup->actions();
    // Top-level order: "Nuovo cliente" (0), separator (1), "Stampe" (2), then MNUSepUser (3) and
    // the first standard entry (4); items of the sub-menu are not top-level actions.
    QCOMPARE(top.at(3)->objectName(), QStringLiteral("MNUSepUser"));
    QCOMPARE(top.at(4)->objectName(), QStringLiteral("MNUAddRow"));

    // Nothing counts as selected until an action is triggered.
    QCOMPARE(grid->GridMenuSelected(), nullptr);
    // Triggering sets the selected index and calls OnUserMenuSelect, which records the caption and
    // tag.
    ActionNamed(popup, QStringLiteral("MNUUser04"))->trigger();
    QCOMPARE(grid->UserMenuSelectedIndex, 4);
    QCOMPARE(window.chosen, QStringList{QStringLiteral("Scheda cliente")});
    QCOMPARE(window.chosenTags, QStringList{QStringLiteral("CARD")});
    popup->close();

    // The next popup is built afresh and numbered again.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, CellCentre(grid, 0, 0));
    // The second right click runs the hook again, and numbering starts over, so MNUUser00 is again
    // "Nuovo cliente".
    QCOMPARE(window.popups, 2);
    popup = grid->PopupMenu();
    ActionNamed(popup, QStringLiteral("MNUUser00"))->trigger();
    QCOMPARE(window.chosen.last(), QStringLiteral("Nuovo cliente"));
    popup->close();
}

void TestGrid::duplicateCaptionIsRefused()
{
    DataSet ds = SampleData();
    ListWindowFixture window(ds);
    // "&zoom" clashes with a standard entry once the ampersand and case are ignored. PopupAt
    // returns null, exactly one Error message names "ZOOM" in upper case, and no popup exists.
    window.extraCaption = QStringLiteral("&zoom");
    TVEKGrid *grid = window.DG_Lista;
    QVERIFY(!grid->PopupAt(CellCentre(grid, 0, 0)));
    QCOMPARE(m_recorder->requests.size(), 1);
    QCOMPARE(m_recorder->requests[0].kind, MessageKind::Error);
    QCOMPARE(m_recorder->requests[0].text, QStringLiteral("Menu Opzioni Duplicato:\r\n\r\nZOOM"));
    QVERIFY(!grid->PopupMenu());
    // The same caption inside a sub-menu is no duplicate of a top-level entry.
    m_recorder->clear();
    window.extraCaption.clear();
    // beforePopup already calls SetPopUpMenu, so after "Zoom" is added under "Stampe" the popup is
    // built again to include it. Duplicates are checked per level, so this passes.
    grid->OnBeforePopUpMenu = [&](TVEKGrid *g) {
        window.beforePopup(g);
        AddGridMenuEntry(g->FindMenu(QStringLiteral("Stampe")), QStringLiteral("Zoom"));
        g->SetPopUpMenu();
    };
    QVERIFY(grid->PopupAt(CellCentre(grid, 0, 0)));
    QVERIFY(m_recorder->requests.isEmpty());
    grid->PopupMenu()->close();
}

void TestGrid::noPopupWithoutEntries()
{
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.ShowStandardMenu = false;
    grid.ShowUserMenu = true;
    // With the standard menu off and no user entries, building still succeeds but no popup is
    // created.
    QVERIFY(grid.SetPopUpMenu());
    QVERIFY(!grid.PopupMenu());
    // The flat list of captions is the other way to give user entries.
    grid.UserMenu = QStringList{QStringLiteral("Uno"), QStringLiteral("Due")};
    QVERIFY(grid.SetPopUpMenu());
    QVERIFY(grid.PopupMenu());
    QCOMPARE(grid.PopupMenu()->actions().size(), 2);
    QCOMPARE(grid.GridMenu->GetItem(1)->Caption, QStringLiteral("Due"));
}

void TestGrid::standardEntriesFollowTheColumn_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("overColumn");
    QTest::addColumn<QString>("quoted");
    // Titles of up to 20 characters are quoted whole. A 21-character title keeps 17 characters
    // plus "...", so it is still 20 characters inside the quotes.
    QTest::newRow("20 characters whole")
        << QString(20, u'a') << true << u'"' + QString(20, u'a') + u'"';
    QTest::newRow("21 characters cut")
        << QString(21, u'b') << true << u'"' + QString(17, u'b') + QStringLiteral("...\"");
    // x = 1900 lies past the two columns of the 2000 px grid, so ColumnIndex is -1 and the quoted
    // title is empty.
    QTest::newRow("beyond the last column") << QStringLiteral("Codice") << false << QString();
}

void TestGrid::standardEntriesFollowTheColumn()
{
    QFETCH(QString, title);
    QFETCH(bool, overColumn);
    QFETCH(QString, quoted);
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.resize(2000, 300);
    grid.SetDataSet(&ds);
    grid.SortedColumns = QStringList{"txCodice", "txNome", "*STOP*"};
    grid.PaintSortedColumns();
    grid.SetColumnTitle(0, title);
    grid.Sortable = true;
    grid.SetShowIndicator(true);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QPoint pos = overColumn ? CellCentre(&grid, 0, 0) : QPoint(1900, 10);
    GridPopup *popup = grid.PopupAt(pos);
    QVERIFY(popup);
    QCOMPARE(grid.ColumnIndex, overColumn ? 0 : -1);
    QCOMPARE(TVEKGrid::QuotedTitle(grid.ColumnTitle(grid.ColumnIndex)), quoted);
    QAction *sort = ActionNamed(popup, QStringLiteral("MNUSort"));
    // Sort, its separator and the layout entry show only over a column; Find always shows; add
    // row, print and save columns stay hidden in this setup.
    QCOMPARE(sort->isVisible(), overColumn);
    QCOMPARE(ActionNamed(popup, QStringLiteral("MNUSep2"))->isVisible(), overColumn);
    QCOMPARE(ActionNamed(popup, QStringLiteral("MNULayout"))->isVisible(), overColumn);
    QVERIFY(ActionNamed(popup, QStringLiteral("MNUFind"))->isVisible());
    QVERIFY(!ActionNamed(popup, QStringLiteral("MNUAddRow"))->isVisible());
    QVERIFY(!ActionNamed(popup, QStringLiteral("MNUPrint"))->isVisible());
    QVERIFY(!ActionNamed(popup, QStringLiteral("MNUSaveColumns"))->isVisible());
    if (overColumn) {
        QCOMPARE(ActionNamed(popup, QStringLiteral("MNUSortAsc"))->text(),
                 QStringLiteral("[A..Z]   ") + quoted);
        QCOMPARE(ActionNamed(popup, QStringLiteral("MNUHideCol"))->text(),
                 QStringLiteral("Nascondi ") + quoted);
        // Descending sort sets "txCodice DESC"; hiding the column and then showing all columns
        // brings it back.
        ActionNamed(popup, QStringLiteral("MNUSortDesc"))->trigger();
        QCOMPARE(ds.sortText(), QStringLiteral("txCodice DESC"));
        ActionNamed(popup, QStringLiteral("MNUHideCol"))->trigger();
        QVERIFY(grid.isColumnHidden(0));
        ActionNamed(popup, QStringLiteral("MNUShowCols"))->trigger();
        QVERIFY(!grid.isColumnHidden(0));
    }
    popup->close();
}

void TestGrid::titleClickSortsAndKeepsRecordColours()
{
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.resize(800, 300);
    grid.SetDataSet(&ds);
    grid.SortedColumns = QStringList{"txCodice", "txNome", "nuQta", "*STOP*"};
    grid.PaintSortedColumns();
    // Listed in upper case, yet it still blocks title sorting of nuQta (column 2), as the click
    // further down shows.
    grid.NoArrowColums = QStringList{QStringLiteral("NUQTA")};
    grid.OnDrawColumnCell = [](TVEKGrid *, GridDrawCell &cell) {
        // The colour is taken from the record number, not from the row's position in the view.
        cell.BrushColor = RecordRowColor(cell.RecNo());
    };
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    const auto clickTitle = [&](int column) {
        // Clicks 10 px inside the section, at half the header height.
        const QPoint pos(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pos);
    };
    const auto codes = [&] {
        QStringList list;
        for (int r = 0; r < ds.rowCount(); ++r)
            list << ds.value(r, 0).toString();
        return list;
    };

    clickTitle(1);
    QCOMPARE(ds.sortText(), QStringLiteral("txNome ASC"));
    QCOMPARE(grid.LastTitleSortField(), QStringLiteral("txNome"));
    // Accents do not split the order: "Èrre" sorts with the E's.
    QCOMPARE(codes(), (QStringList{"C02", "C01", "C06", "C05", "C04", "C03"}));
    bool down = false;
    bool up = false;
    QVERIFY(grid.sortTriangleFor(1, &down, &up));
    QVERIFY(up && !down);
    // After the sort, the first row becomes current.
    QCOMPARE(ds.currentRow(), 0);

    // Record-number colours right after the sort: odd records white, even F0F0F0.
    const QImage shot = grid.viewport()->grab().toImage();
    // Row r of the view is record r+1 after the sort, sampled 3 px left of its right edge and 2 px
    // below its top; row 0, the current row, is not sampled.
    for (int row = 1; row < 6; ++row) {
        const QRect r = grid.visualRect(grid.dataModel()->index(row, 0));
        const QColor seen = shot.pixelColor(r.right() - 3, r.top() + 2);
        QCOMPARE(seen, RecordRowColor(row + 1));
    }

    // Clicking the same title again switches to DESC, so Verdi (C03) comes first.
    clickTitle(1);
    QCOMPARE(ds.sortText(), QStringLiteral("txNome DESC"));
    QVERIFY(grid.sortTriangleFor(1, &down, &up));
    QVERIFY(down && !up);
    QCOMPARE(codes().first(), QStringLiteral("C03"));

    clickTitle(2); // listed in NoArrowColums
    QCOMPARE(ds.sortText(), QStringLiteral("txNome DESC"));

    // A sort text set by the window without a direction shows both triangles.
    ds.setSort(QStringLiteral("txNome"));
    // A sort text with no direction shows both triangles.
    QVERIFY(grid.sortTriangleFor(1, &down, &up));
    QVERIFY(down && up);
    // The caption "NO_TRIANGOLO" turns the triangles off.
    grid.SideBarCaption = QStringLiteral("NO_TRIANGOLO");
    QVERIFY(!grid.sortTriangleFor(1, &down, &up));

    // With title sorting turned off, a click leaves the sort text as it was.
    grid.AllowSortOnTitleColumn = false;
    clickTitle(0);
    QCOMPARE(ds.sortText(), QStringLiteral("txNome"));
}

void TestGrid::findStepsAndWraps_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("comparison");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes"); // expected matches in grid order (by txCodice)
    // What a comparison index means depends on the field type. For texts, 0 is starts-with
    // ignoring case (so "l'aquilana" matches), 1 matches anywhere and 2 is equal ignoring case.
    // For numbers, 0 is equal and 2 is greater; for dates, 1 is less.
    QTest::newRow("apostrophe, starts with")
        << "txCitta" << 0 << "L'Aquila" << QStringList{"C01", "C05", "C06"};
    QTest::newRow("percent is a character") << "txNome" << 1 << "50%" << QStringList{"C04"};
    QTest::newRow("asterisk is a character") << "txNome" << 1 << "*stella*" << QStringList{"C01"};
    QTest::newRow("hash is a character") << "txNome" << 1 << "#1" << QStringList{"C03"};
    QTest::newRow("equal without case")
        << "txCitta" << 2 << "l'AQUILA" << QStringList{"C01", "C05"};
    QTest::newRow("number as typed") << "vlPrezzo" << 0 << "1.234,50" << QStringList{"C01", "C05"};
    // Qta greater than 4 matches C05 (5) and C06 (6).
    QTest::newRow("number greater") << "nuQta" << 2 << "4" << QStringList{"C05", "C06"};
    QTest::newRow("date equal") << "dtData" << 0 << "29/02/2024" << QStringList{"C03", "C05"};
    // Dates before 1/1/2023 match C01 (31/12/2022) and C06 (2021); the date is accepted without
    // leading zeros.
    QTest::newRow("date less") << "dtData" << 1 << "1/1/2023" << QStringList{"C01", "C06"};
}

void TestGrid::findStepsAndWraps()
{
    QFETCH(QString, field);
    QFETCH(int, comparison);
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.SortedColumns =
        QStringList{"txCodice", "txNome", "txCitta", "nuQta", "vlPrezzo", "dtData", "flAttivo"};
    grid.PaintSortedColumns();
    // The rows are ordered by code, so the matches are visited in the listed code order.
    grid.ApplySortText(QStringLiteral("txCodice"));
    // The search history starts with "vecchio"; the texts searched in this test are added to it
    // and checked at the end.
    grid.ItemsToFind = QStringList{QStringLiteral("vecchio")};
    grid.ColumnIndex = grid.ColumnByFieldName(field);
    TVEKGRIDFINDFORM *form = grid.Find();
    QVERIFY(form);
    auto *fields = form->findChild<QComboBox *>(QStringLiteral("CBFields"));
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("EFText"));
    auto *findType = form->findChild<QComboBox *>(QStringLiteral("CBFindType"));
    auto *next = form->findChild<QPushButton *>(QStringLiteral("PBFind"));
    QVERIFY(fields && edit && findType && next);
    // Flags are not searchable and the hidden id is not a column.
    QCOMPARE(fields->count(), 6);
    QCOMPARE(fields->currentText(), grid.ColumnTitle(grid.ColumnIndex));
    findType->setCurrentIndex(comparison);
    QTest::keyClicks(edit, text);

    QStringList visited;
    // One click per match plus one more that must wrap back to the first; three matches give C01,
    // C05, C06, C01.
    for (int i = 0; i < codes.size() + 1; ++i) {
        next->click();
        visited << ds.fieldValue(QStringLiteral("txCodice")).toString();
        // At each step the grid's current row follows the data set's current row.
        QCOMPARE(grid.currentIndex().row(), ds.currentRow());
    }
    QCOMPARE(visited, codes + QStringList{codes.first()}); // wraps to the first match
    QVERIFY(m_recorder->requests.isEmpty());

    // A different text starts over from its own first match.
    if (codes.size() > 1) {
        // After the wrap, one more click moves to the second match.
        next->click();
        QCOMPARE(ds.fieldValue(QStringLiteral("txCodice")).toString(), codes.at(1));
        edit->setText(QStringLiteral("Bianchi"));
        form->CBFields->setCurrentIndex(1);
        findType->setCurrentIndex(0);
        edit->setText(QStringLiteral("Bianchi"));
        next->click();
        QCOMPARE(ds.fieldValue(QStringLiteral("txCodice")).toString(), QStringLiteral("C02"));
        // "Bianchi" equals exactly one name.
        QCOMPARE(form->matchCount(), 1);
        edit->setText(text);
        form->CBFields->setCurrentIndex(
            form->CBFields->findText(grid.ColumnTitle(grid.ColumnByFieldName(field))));
        findType->setCurrentIndex(comparison);
        edit->setText(text);
        next->click();
        QCOMPARE(ds.fieldValue(QStringLiteral("txCodice")).toString(), codes.first());
    }
    // The match count equals the number of expected matches.
    QCOMPARE(form->matchCount(), int(codes.size()));
    test::FindChild<QPushButton>(form, QStringLiteral("PBCancel"))->click();
    // Cancel closes the form; the check waits until it is no longer a child of the grid.
    QTRY_VERIFY(!grid.findChild<TVEKGRIDFINDFORM *>());
    // Each text is added once, in the order first searched: searching the test text again after
    // "Bianchi" neither adds nor moves it, giving {vecchio, text, Bianchi}.
    QStringList history{QStringLiteral("vecchio"), text};
    if (codes.size() > 1)
        history.insert(2, QStringLiteral("Bianchi"));
    QCOMPARE(grid.ItemsToFind, history);
}

void TestGrid::findWithoutMatchLeavesRow()
{
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.GotoRow(2);
    grid.ColumnIndex = 1;
    TVEKGRIDFINDFORM *form = grid.Find();
    // With no text, Find shows no message.
    form->PBFind->click(); // nothing typed: nothing happens
    QVERIFY(m_recorder->requests.isEmpty());
    form->EFText->setText(QStringLiteral("'; DROP TABLE x; --"));
    // Quotes and semicolons are matched as plain text: nothing matches, one message is shown, and
    // the current row stays at 2.
    form->PBFind->click();
    QCOMPARE(m_recorder->requests.size(), 1);
    QCOMPARE(m_recorder->requests[0].text, QStringLiteral("Nessun Elemento Trovato."));
    QCOMPARE(ds.currentRow(), 2);
    // A number field given a text that is no number finds nothing rather than failing.
    form->CBFields->setCurrentIndex(form->CBFields->findText(QStringLiteral("Qta")));
    // For the number field Qta the first comparison is "Uguale"; "abc" is no number and gives the
    // same not-found message, making two in all.
    QCOMPARE(form->CBFindType->itemText(0), QStringLiteral("Uguale"));
    form->EFText->setText(QStringLiteral("abc"));
    form->PBFind->click();
    QCOMPARE(m_recorder->requests.size(), 2);
    form->close();
}

void TestGrid::sortWindowBuildsSortText_data()
{
    QTest::addColumn<QList<int>>("fieldRows"); // chosen line of CB_Fields_1..5 (0 = none)
    QTest::addColumn<QList<int>>("orderRows"); // chosen line of CB_Sort_1..5
    QTest::addColumn<QString>("expected");
    QTest::newRow("two rows") << QList<int>{3, 1, 0, 0, 0} << QList<int>{1, 0, 0, 0, 0}
                              << "txCitta DESC, txCodice ASC";
    QTest::newRow("only the third row")
        << QList<int>{0, 0, 4, 0, 0} << QList<int>{0, 0, 1, 0, 0} << "nuQta DESC";
    QTest::newRow("no order chosen sorts ascending")
        << QList<int>{2, 0, 0, 0, 6} << QList<int>{-1, 0, 0, 0, -1} << "txNome ASC, dtData ASC";
    QTest::newRow("nothing chosen") << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 1, 0, 0, 0} << "";
}

void TestGrid::sortWindowBuildsSortText()
{
    QFETCH(QList<int>, fieldRows);
    QFETCH(QList<int>, orderRows);
    QFETCH(QString, expected);
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    // Row 3 is C01, the fourth row appended.
    grid.GotoRow(3); // C01
    auto *form = qobject_cast<TVEKGRIDSORTFORM *>(grid.SortMultiple());
    QVERIFY(form);
    // The empty line plus the six searchable columns; the flag is left out.
    QCOMPARE(form->CB_Fields[0]->count(), 7); // empty line + the six searchable columns
    for (int i = 0; i < 5; ++i) {
        form->findChild<QComboBox *>(QStringLiteral("CB_Fields_%1").arg(i + 1))
            ->setCurrentIndex(fieldRows[i]);
        form->findChild<QComboBox *>(QStringLiteral("CB_Sort_%1").arg(i + 1))
            ->setCurrentIndex(orderRows[i]);
    }
    QCOMPARE(form->SortText(), expected);
    test::FindChild<QPushButton>(form, QStringLiteral("PB_Sort"))->click();
    QCOMPARE(ds.sortText(), expected);
    // The current record stays current.
    QCOMPARE(ds.fieldValue(QStringLiteral("txCodice")).toString(), QStringLiteral("C01"));

    auto *again = qobject_cast<TVEKGRIDSORTFORM *>(grid.SortMultiple());
    again->CB_Fields[1]->setCurrentIndex(2);
    // Reset empties the choices, and Cancel leaves the sort applied before unchanged.
    again->PB_Reset->click();
    QCOMPARE(again->SortText(), QString());
    again->PB_Cancel->click();
    QCOMPARE(ds.sortText(), expected);
}

void TestGrid::exportRoundTrip()
{
    // The label "Nome; completo" contains the delimiter, and " Note " has spaces around it, which
    // the header trims to "Note".
    DataSet ds({Field("txNome", FieldType::String, "Nome; completo"),
                Field("nuQta", FieldType::Integer, "Qta"),
                Field("vlPrezzo", FieldType::Float, "Prezzo"),
                Field("dtData", FieldType::Date, "Data"),
                Field("txNote", FieldType::String, " Note ")});
    ds.appendRow({QStringLiteral("Società \"Alfa\"; srl"),
                  3,
                  1234.5,
                  QDate(2024, 2, 29),
                  QStringLiteral("riga uno\r\nriga due")});
    // Null values are exported as empty fields.
    ds.appendRow({QStringLiteral("Però, è così"), QVariant(), -0.25, QVariant(), QString()});
    ds.appendRow(
        {QStringLiteral("'apostrofo' e % e #"), 0, 7, QDate(2020, 1, 1), QStringLiteral("a\nb")});
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    QTemporaryDir dir;
    grid.ExportFileName = dir.filePath(QStringLiteral("export.txt"));
    QVERIFY(grid.ExportGrid());
    QFile file(grid.ExportFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with the UTF-8 byte order mark and ends with CR LF; mid(3) removes the mark
    // before parsing.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> rows = ParseCsv(QString::fromUtf8(bytes.mid(3)), u';');
    const QList<QStringList> expected{
        {"Nome; completo", "Qta", "Prezzo", "Data", "Note"},
        {"Società \"Alfa\"; srl", "3", "1234,5", "29/02/2024", "riga uno\r\nriga due"},
        {"Però, è così", "", "-0,25", "", ""},
        {"'apostrofo' e % e #", "0", "7", "01/01/2020", "a\nb"}};
    QCOMPARE(rows, expected);
    // Texts are quoted, numbers are not.
    QVERIFY(bytes.contains(QStringLiteral("\"Però, è così\";;-0,25;").toUtf8()));

    // Another delimiter, and hidden columns are left out.
    grid.ExportDelimiter = QStringLiteral(",");
    // Hiding column 4 drops txNote, leaving four fields; the comma in "Però, è così" survives
    // because the text is quoted.
    grid.HideColumn(4);
    QVERIFY(grid.ExportGrid());
    QFile again(grid.ExportFileName);
    QVERIFY(again.open(QIODevice::ReadOnly));
    const QList<QStringList> commaRows = ParseCsv(QString::fromUtf8(again.readAll().mid(3)), u',');
    QCOMPARE(commaRows.size(), 4);
    QCOMPARE(commaRows[2], (QStringList{"Però, è così", "", "-0,25", ""}));
}

void TestGrid::exportOfEmptySetAndBadPath()
{
    DataSet ds({Field("txNome", FieldType::String)});
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vuoto.txt"));
    // The menu path: the chosen name, the export, the message.
    TVEKGrid::ExportFileChooser() = [&](QWidget *) {
        return path;
    };
    // Export asks the chooser for a name, stores it in ExportFileName, writes the file and shows
    // the result message; an empty set gives a file of zero bytes.
    grid.Export();
    QCOMPARE(grid.ExportFileName, path);
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(m_recorder->requests.size(), 1);
    QCOMPARE(m_recorder->requests[0].text, QStringLiteral("Esportazione Completata."));

    ds.appendRow({QStringLiteral("x")});
    // The folder "manca" does not exist, so writing fails: an Error message is shown and no file
    // is created.
    const QString bad = dir.filePath(QStringLiteral("manca/export.txt"));
    TVEKGrid::ExportFileChooser() = [&](QWidget *) {
        return bad;
    };
    grid.Refresh();
    grid.Export();
    QCOMPARE(m_recorder->requests.size(), 2);
    QCOMPARE(m_recorder->requests[1].kind, MessageKind::Error);
    QCOMPARE(m_recorder->requests[1].text,
             QStringLiteral("Esportazione Fallita !!! (Probabile File In Uso)"));
    QVERIFY(!QFile::exists(bad));
    // The chooser belongs to the class, not to this grid, and the earlier lambdas capture locals
    // by reference, so it is reset before the test returns.
    TVEKGrid::ExportFileChooser() = [](QWidget *) {
        return QString();
    };
}

void TestGrid::recordZoomCopiesValue()
{
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.GotoRow(0);
    // The zoom shows one row per grid column with a "Valore" column; row 4 is vlPrezzo, shown in
    // its display format.
    auto *zoom = qobject_cast<TVEKZOOMRECORD *>(grid.ZoomGrid());
    QVERIFY(zoom);
    QCOMPARE(zoom->windowTitle(), QStringLiteral("Zoom"));
    auto *table = zoom->findChild<QTableView *>(QStringLiteral("DG_Record"));
    QVERIFY(table);
    QCOMPARE(table->model()->rowCount(), grid.ColumnCount());
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Valore"));
    QCOMPARE(table->model()->index(4, 1).data().toString(), QStringLiteral("1.234,50"));

    table->setCurrentIndex(table->model()->index(1, 0));
    // The tool tip is the value with one space on each side.
    QCOMPARE(table->toolTip(), QStringLiteral(" Rossi & Figli "));
    QApplication::clipboard()->clear();
    // Ctrl+Insert and Ctrl+C both copy the current row's value without the spaces.
    QTest::keyClick(table, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Rossi & Figli"));
    table->setCurrentIndex(table->model()->index(2, 0));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("L'Aquila"));

    // The guarded pointer becomes null once Escape has closed and deleted the window.
    QPointer<TVEKZOOMRECORD> guard(zoom);
    QTest::keyClick(table, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
}

// More columns than the work area holds in rows: the whole window, frame included, is as
// high as the work area and starts at its top.
void TestGrid::recordZoomOfManyColumnsFillsWorkArea()
{
    QList<FieldDef> fields;
    QVariantList values;
    for (int i = 0; i < 120; ++i) {
        fields << Field(QStringLiteral("tx%1").arg(i), FieldType::String);
        values << QStringLiteral("valore %1").arg(i);
    }
    DataSet ds(fields);
    ds.appendRow(values);
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.GotoRow(0);
    auto *zoom = qobject_cast<TVEKZOOMRECORD *>(grid.ZoomGrid());
    QVERIFY(zoom);
    const QRect work = zoom->screen()->availableGeometry();
    // Makes sure the rows really are taller than the work area; otherwise the case would not be
    // tested.
    QVERIFY(zoom->DG_Record->verticalHeader()->defaultSectionSize() * 123 > work.height());
    // Without a frame, the frame height would be no different from the client height and the
    // checks below would prove nothing.
    QVERIFY2(zoom->frameGeometry().height() > zoom->height(), "the platform draws no frame");
    QCOMPARE(zoom->frameGeometry().height(), work.height());
    QCOMPARE(zoom->frameGeometry().topLeft(), work.topLeft());
    // The maximum height is held at the current height.
    QCOMPARE(zoom->maximumHeight(), zoom->height());
    zoom->close();
}

void TestGrid::zoomOfChosenFieldsSkipsHiddenAndAbsent()
{
    DataSet ds = SampleData();
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.GotoRow(1);
    // The hidden idCliente and the unknown nonEsiste are skipped, leaving two edits named "EF_"
    // plus the field name.
    grid.SortedColumns = QStringList{"txNome", "idCliente", "nonEsiste", "vlPrezzo"};
    // The minimum width comes out as 300, and with only two fields the height stays below 600.
    QWidget *zoom = grid.ZoomGridEx(QStringLiteral("Informazioni"), 300, 500, 600);
    QVERIFY(zoom);
    QCOMPARE(zoom->windowTitle(), QStringLiteral("Informazioni"));
    const QList<QLineEdit *> edits = zoom->findChildren<QLineEdit *>();
    QCOMPARE(edits.size(), 2);
    QCOMPARE(test::FindChild<QLineEdit>(zoom, QStringLiteral("EF_txNome"))->text(),
             QStringLiteral("Bianchi"));
    // Two decimals, from the Float display format.
    QCOMPARE(test::FindChild<QLineEdit>(zoom, QStringLiteral("EF_vlPrezzo"))->text(),
             QStringLiteral("10,00"));
    // Few fields: the window shrinks to them.
    QVERIFY(zoom->height() < 600);
    QCOMPARE(zoom->minimumWidth(), 300);
    zoom->close();
}

// Renders the grid and its popup to PNG files for a reviewer when QV_GALLERY_DIR is set.
// Many short values and, far down a long list, the widest of each column; a column already
// narrower than its texts is never widened.
void TestGrid::shrinkFitsTheWidestText()
{
    FieldDef name = Field("txNome", FieldType::String, "Nome");
    name.displayWidth = 80;
    FieldDef price = Field("vlPrezzo", FieldType::Float, "Prezzo");
    price.displayWidth = 40;
    FieldDef code = Field("txCodice", FieldType::String, "Codice cliente");
    code.displayWidth = 40;
    DataSet ds({name, price, code});
    // 3000 rows, each 7th name null and the others "AB 0" to "AB 9". The widest name (row 2500)
    // and price (row 2700) sit far down, so the shrink must go past the first rows.
    for (int r = 0; r < 3000; ++r)
        ds.appendRow({r % 7 == 0 ? QVariant() : QVariant(QStringLiteral("AB %1").arg(r % 10)),
                      1.5,
                      QStringLiteral("C1")});
    const QString widestName = QStringLiteral("OFFICINE MECCANICHE RIUNITE");
    ds.setValue(2500, 0, widestName);
    ds.setValue(2700, 1, 1234567.5);
    TVEKGrid grid;
    grid.SetDataSet(&ds);
    grid.ShrinkColumnsWidth();
    const QFontMetrics fm(grid.font());
    // The width is the widest text plus 25 px; a name 200 px wide gives 225.
    QCOMPARE(grid.columnWidth(0), fm.horizontalAdvance(widestName) + 25);
    // The price is measured as displayed, formatted by CellDisplayText.
    QCOMPARE(grid.columnWidth(1),
             fm.horizontalAdvance(CellDisplayText(ds.field(1), 1234567.5)) + 25);
    // Values narrower than the title: the title decides.
    QCOMPARE(grid.columnWidth(2), fm.horizontalAdvance(QStringLiteral("Codice cliente")) + 25);

    // A column made narrower than its texts stays at 30 after another shrink, because the shrink
    // only narrows.
    grid.setColumnWidth(0, 30);
    grid.ShrinkColumnsWidth();
    QCOMPARE(grid.columnWidth(0), 30);
}

void TestGrid::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    DataSet ds = SampleData();
    ListWindowFixture window(ds);
    TVEKGrid *grid = window.DG_Lista;
    grid->SetShowIndicator(true);
    grid->SetRowSelect(true);
    grid->OnDrawColumnCell = [](TVEKGrid *, GridDrawCell &cell) {
        cell.BrushColor = RecordRowColor(cell.RecNo());
        // Inactive rows are drawn in red; null flags are left alone.
        if (!cell.Value.isNull() && cell.FieldName == QLatin1String("flAttivo") &&
            !cell.Value.toBool())
            cell.FontColor = Qt::red;
    };
    grid->Sortable = true;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Sorts by name, then makes row 2 current before the grab.
    grid->TitleClick(1);
    grid->GotoRow(2);
    QVERIFY(grid->grab().save(QDir(folder).filePath(QStringLiteral("grid.png"))));
    GridPopup *popup = grid->PopupAt(CellCentre(grid, 2, 1));
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(popup->grab().save(QDir(folder).filePath(QStringLiteral("grid_popup.png"))));
    // The sort sub-menu is a GridPopup child named MNUSort.
    auto *sort = popup->findChild<GridPopup *>(QStringLiteral("MNUSort"));
    QVERIFY(sort);
    // It opens at the popup's top-right corner in screen coordinates.
    sort->popup(popup->mapToGlobal(QPoint(popup->width(), 0)));
    QTRY_VERIFY(sort->isVisible());
    QVERIFY(sort->grab().save(QDir(folder).filePath(QStringLiteral("grid_popup_sort.png"))));
    popup->close();
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
