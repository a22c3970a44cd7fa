/*
 * Exercises the window helpers against real Qt widgets. They cover finding and raising MDI forms
 * by object name, arithmetic for placing panels and child windows, focus, tab pages, clipboard
 * text and images, copying and loading rich text, scrolling a tree, and creating named controls
 * and looking them up. Each slot builds its widgets on the stack, so Qt's parent ownership deletes
 * the children when the slot returns. Where geometry, focus or scrolling matter, the case first
 * shows the window and waits for it to be exposed or active. QTEST_MAIN supplies the QApplication
 * that the clipboard and widget calls need.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>

#include <FindChild.h>
#include <WindowRoutines.h>

using namespace qv;

class TestWindowRoutines : public QObject
{
    Q_OBJECT

private slots:
    void findOpenFormIgnoresCase();
    void placementUsesTruncatingDivision();
    void childWindowLimitsAndCentre();
    void focusIgnoresControlsThatCannotTakeIt();
    void showPageHighlightsTab();
    void clipboardTextAndImages();
    void richText();
    void centerSelectedNode();
    void namedControlsAndTheirLookup();
};

void TestWindowRoutines::findOpenFormIgnoresCase()
{
    QMainWindow main;
    main.setObjectName(QStringLiteral("MAIN"));
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("GESTIONE_CLIENTI"));
    area->addSubWindow(form);
    main.show();

    // Names are compared without case. Both an MDI form and the top-level window itself are found,
    // and an empty name matches nothing.
    QCOMPARE(FindOpenForm(QStringLiteral("gestione_clienti")), form);
    QVERIFY(IsFormOpen(QStringLiteral("Gestione_Clienti")));
    QCOMPARE(FindOpenForm(QStringLiteral("main")), &main);
    QVERIFY(!IsFormOpen(QStringLiteral("GESTIONE_PREVENTIVI")));
    QVERIFY(!IsFormOpen(QString()));

    auto *other = new QWidget;
    other->setObjectName(QStringLiteral("GESTIONE_PRODOTTI"));
    QMdiSubWindow *otherSub = area->addSubWindow(other);
    otherSub->show();
    QMdiSubWindow *formSub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    // Showing a second sub-window and minimising the form leaves the form inactive and minimised,
    // so BringFormToFront has to restore it and activate its QMdiSubWindow.
    formSub->showMinimized();
    BringFormToFront(form);
    QCOMPARE(area->activeSubWindow(), formSub);
    QVERIFY(!formSub->isMinimized());
}

void TestWindowRoutines::placementUsesTruncatingDivision()
{
    QWidget window;
    window.resize(301, 201);
    auto *panel = new QWidget(&window);
    panel->resize(100, 50);
    CenterPanel(panel, &window, 10);
    // Worked: x = (301-100)/2 = 100 and y = 10 + (201-50-10)/2 = 10 + 70 = 80. The offset is taken
    // off the height before halving and then added back.
    QCOMPARE(panel->pos(), QPoint((301 - 100) / 2, 10 + (201 - 50 - 10) / 2));
    QCOMPARE(panel->pos(), QPoint(100, 80));

    // A panel larger than the window: the division truncates toward zero (-1, not -2).
    panel->resize(304, 204);
    CenterPanelIn(panel, &window);
    QCOMPARE(panel->pos(), QPoint(-1, -1));
}

void TestWindowRoutines::childWindowLimitsAndCentre()
{
    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1000, 700);
    main.show();
    // Waiting for exposure lets the layout give the MDI area its final size before area->size() is
    // read.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto *child = new QWidget;
    QMdiSubWindow *sub = area->addSubWindow(child);
    sub->resize(400, 300);
    sub->show();

    const QSize client = area->size();
    LimitChildSize(child, &main, 150, 40);
    // The child's current size becomes its minimum. The maximum is the MDI area's size less the
    // two margins: for example, a 900x600 area with margins 150 and 40 gives 750x560.
    QCOMPARE(sub->minimumSize(), QSize(400, 300));
    QCOMPARE(sub->maximumSize(), QSize(client.width() - 150, client.height() - 40));

    CentreChildWindow(child, &main, 150, 40);
    // The margins are subtracted along with the window's size before halving. With a 900x600 area
    // the sub-window lands at ((900-400-150)/2, (600-300-40)/2) = (175, 130).
    QCOMPARE(sub->pos(),
             QPoint((client.width() - 400 - 150) / 2, (client.height() - 300 - 40) / 2));
}

void TestWindowRoutines::focusIgnoresControlsThatCannotTakeIt()
{
    QWidget window;
    auto *a = new QLineEdit(&window);
    auto *b = new QLineEdit(&window);
    b->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes only take effect in the active window, so the case waits for activation before
    // any FocusControl call.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FocusControl(a);
    QTRY_VERIFY(a->hasFocus());
    b->setEnabled(false);
    FocusControl(b);
    // A disabled target, a null pointer and a call with false as the second argument each leave
    // the focus on a.
    QVERIFY(a->hasFocus());
    FocusControl(nullptr);
    b->setEnabled(true);
    FocusControl(b, false);
    QVERIFY(a->hasFocus());
}

void TestWindowRoutines::showPageHighlightsTab()
{
    QTabWidget pages;
    auto *first = new QWidget;
    auto *second = new QWidget;
    pages.addTab(first, QStringLiteral("Uno"));
    pages.addTab(second, QStringLiteral("Due"));
    ShowPage(&pages, second);
    QCOMPARE(pages.currentWidget(), second);
    // The page shown through ShowPage gets this exact tab text colour. Showing another page by
    // index takes that colour off again, and no override cursor is left set afterwards.
    QCOMPARE(pages.tabBar()->tabTextColor(1), QColor(55, 110, 161));
    ShowPage(&pages, 0);
    QCOMPARE(pages.currentIndex(), 0);
    QVERIFY(pages.tabBar()->tabTextColor(1) != QColor(55, 110, 161));
    QVERIFY(!QApplication::overrideCursor());
}

void TestWindowRoutines::clipboardTextAndImages()
{
    CopyToClipboard(QStringLiteral("P0001"));
    QCOMPARE(PasteText(), QStringLiteral("P0001"));

    QLabel empty;
    // A label without a pixmap has nothing to copy, so CopyImage returns false.
    QVERIFY(!CopyImage(&empty));
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QLabel box;
    box.setPixmap(QPixmap::fromImage(red));
    QVERIFY(CopyImage(&box));
    QLabel target;
    QVERIFY(PasteImage(&target));
    QCOMPARE(target.pixmap().size(), QSize(20, 10));

    QApplication::clipboard()->setText(QStringLiteral("solo testo"));
    QImage image;
    // This overload fills a QImage. With only text on the clipboard it returns false and leaves
    // the image null.
    QVERIFY(!PasteImage(image));
    QVERIFY(image.isNull());
}

void TestWindowRoutines::richText()
{
    QTextEdit from;
    from.setHtml(QStringLiteral("<p>Prima <b>riga</b></p><p>Seconda riga</p>"));
    QTextEdit to;
    to.setPlainText(QStringLiteral("vecchio"));
    CopyRichSelection(&from, &to); // nothing selected: to is only cleared
    QVERIFY(to.toPlainText().isEmpty());

    QTextCursor cursor(from.document());
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::MoveAnchor);
    // NextWord followed by EndOfWord with KeepAnchor selects the second word, the bold one, so the
    // copy must keep its bold format.
    cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    from.setTextCursor(cursor);
    CopyRichSelection(&from, &to);
    QCOMPARE(to.toPlainText(), QStringLiteral("riga"));
    QVERIFY(to.document()->firstBlock().begin().fragment().charFormat().font().bold());

    // The line index counts from zero. true returns plain text and false returns HTML that keeps
    // the formatting, -1 gives HTML containing the last line, and an index past the end gives an
    // empty string.
    QCOMPARE(RichTextOfLine(&from, 1, true), QStringLiteral("Seconda riga"));
    QVERIFY(RichTextOfLine(&from, 0, false).contains(QStringLiteral("font-weight")));
    QVERIFY(RichTextOfLine(&from, -1, false).contains(QStringLiteral("Seconda riga")));
    QVERIFY(RichTextOfLine(&from, 5, true).isEmpty());

    QTextEdit edit;
    LoadRichText(QStringLiteral("<p>Uno <i>due</i></p>"), &edit);
    QCOMPARE(edit.toPlainText(), QStringLiteral("Uno due"));
    QVERIFY(!edit.textCursor().hasSelection());
    // Every fragment of the loaded text, the italic one included, must carry a font size of 13
    // points.
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().fontPointSize(), 13.0);
    }
}

void TestWindowRoutines::centerSelectedNode()
{
    QStandardItemModel model;
    // 200 rows are far taller than the 300-pixel view, so row 120 starts out of sight and has to
    // be scrolled to.
    for (int i = 0; i < 200; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("Nodo %1").arg(i)));
    QTreeView tree;
    tree.setModel(&model);
    tree.resize(200, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex target = model.index(120, 0);
    tree.setCurrentIndex(target);
    CenterSelectedNode(&tree);
    const QRect rect = tree.visualRect(target);
    const int middle = tree.viewport()->height() / 2;
    // One row height of slack is allowed, because the centre of a row cannot always fall exactly
    // on the viewport's middle.
    QVERIFY2(qAbs(rect.center().y() - middle) <= rect.height(),
             qPrintable(QStringLiteral("%1 vs %2").arg(rect.center().y()).arg(middle)));
}

// A control is found by type and name; a missing one fails the test instead of handing a
// null pointer to the next line.
void TestWindowRoutines::namedControlsAndTheirLookup()
{
    QWidget window;
    window.setObjectName(QStringLiteral("WINDOW"));
    // NamedControl creates the control under the window with that object name and initial text,
    // which is what lets FindChild find it by type and name.
    auto *edit = NamedControl<QLineEdit>(QStringLiteral("EF_Nome"), QStringLiteral("x"), &window);
    QCOMPARE(edit->parent(), &window);
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QCOMPARE(test::FindChild<QLineEdit>(&window, QStringLiteral("EF_Nome")), edit);

    QEXPECT_FAIL("", "a missing control fails the test", Continue);
    QLabel *missing = test::FindChild<QLabel>(&window, QStringLiteral("EF_Nome"));
    QVERIFY(missing);
    QVERIFY(missing != window.findChild<QLabel *>(QStringLiteral("EF_Nome")));
    missing->setText(QStringLiteral("usable"));
}

QTEST_MAIN(TestWindowRoutines)
#include "tst_windowroutines.moc"
