/*
 * Tests the in-memory DataSet: sorting by a sort text, filtering with Filter expressions, cursor
 * moves and bookmarks, clones that share rows but keep their own sort and filter, change tracking,
 * the row copy helpers, and XML save and load. Most tests start from Products(), seven rows whose
 * ids follow insertion order. They check the visible order through Ids(), which reads nuId row by
 * row in the current view. The XML part also feeds malformed and hostile input to the loader, and
 * compares what QXmlStreamReader reports with and without XmlCdataLifter in front of it.
 * CopySlots() is application-wide state, so the copy test clears it again through
 * ApplyFormatSettings.
 */
#include "DataSet.h"
#include "Filter.h"
#include "Routines.h"
#include "XmlInput.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <HostileXml.h>

using namespace qv;

// Registers Filter as a metatype so it can be a column of data-driven tests.
Q_DECLARE_METATYPE(qv::Filter)

namespace {

FieldDef Field(const QString &name, FieldType type)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    return f;
}

// Every date falls in one month, so ordering depends only on day and hour; the hour defaults to
// midnight.
QDateTime At(int day, int hour = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0));
}

// Products as the product list holds them: ids 1..7 in insertion order.
DataSet Products()
{
    DataSet d({Field("nuId", FieldType::Integer),
               Field("txDescProdotto", FieldType::String),
               Field("dtMaxOperation", FieldType::DateTime),
               Field("nuPrezzo", FieldType::Float),
               Field("flAccessorio", FieldType::Bool),
               Field("flDocumentazione", FieldType::Bool),
               Field("txCodListino", FieldType::String),
               Field("dtCanc", FieldType::Date)});
    const QVariant null;
    // The rows are built for ties and edge cases. Ids 1 and 4 share a date, 3 and 6 share a day at
    // different hours, 2 and 5 have no date, 1 and 5 differ only in case, and 5 has no price; the
    // list texts hold an apostrophe, %, *, #, an empty text and a null.
    d.appendRow({1, "pompa", At(3), 10.0, false, false, "L'estate", null});
    d.appendRow({2, "Àncora", null, 9.5, true, false, "50% sconto", QDate(2026, 1, 2)});
    d.appendRow({3, "Zeta", At(5), 100.0, false, true, "prezzo*base", null});
    d.appendRow({4, "albero", At(3), 2.0, false, false, "codice #1", null});
    d.appendRow({5, "Pompa", null, null, false, false, "l'ESTATE", null});
    d.appendRow({6, "bullone", At(5, 9), 9.0, true, true, "", null});
    d.appendRow({7, "anello", At(1), 1e6, false, false, null, null});
    return d;
}

QList<int> Ids(const DataSet &d)
{
    QList<int> ids;
    for (int r = 0; r < d.rowCount(); ++r)
        ids << d.value(r, "nuId").toInt();
    return ids;
}

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT

private slots:
    void sortTexts_data();
    void sortTexts();
    void sortLongSharedPrefixes();
    void clonesShareRowsNotView();
    void bookmarksAndNavigation();
    void filters_data();
    void filters();
    void countWhereKeepsFilter();
    void deleteWhere();
    void copyDataSetRows();
    void copyRecordEditCopiesOnlyDifferences();
    void changeTracking();
    void xmlRoundTrip();
    void xmlMalformed_data();
    void xmlMalformed();
    void xmlDoctypeRefused_data();
    void xmlDoctypeRefused();
    void xmlLiftedCdataReadsAsInTheFile_data();
    void xmlLiftedCdataReadsAsInTheFile();
};

void TestDataSet::sortTexts_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("ids");

    // Accents and case do not split words; ties keep insertion order.
    QTest::newRow("text") << "txDescProdotto" << true << QList<int>{4, 2, 7, 6, 1, 5, 3};
    // Nulls are the lowest value: last when descending; equal dates keep insertion order.
    QTest::newRow("date desc") << "dtMaxOperation DESC" << true << QList<int>{6, 3, 1, 4, 7, 2, 5};
    // Ascending, the dateless rows 2 and 5 come first, and the equal dates of 1 and 4 stay in
    // insertion order rather than being reversed.
    QTest::newRow("date asc") << "dtMaxOperation" << true << QList<int>{2, 5, 7, 1, 4, 3, 6};
    // With the date descending and the text ascending, the tie on day 3 is settled by text: albero
    // (4) comes before pompa (1).
    QTest::newRow("two keys") << "dtMaxOperation desc , txDescProdotto ASC" << true
                              << QList<int>{6, 3, 4, 1, 7, 2, 5};
    // Prices sort by value with the missing price of 5 first: 2.0, 9.0, 9.5, 10, 100, 1e6.
    QTest::newRow("numbers by value") << "nuPrezzo" << true << QList<int>{5, 4, 6, 2, 1, 3, 7};
    // Accessories 2 and 6 come first, then the rest by text: albero, anello, pompa, Pompa, Zeta.
    QTest::newRow("flags then text")
        << "flAccessorio DESC, txDescProdotto" << true << QList<int>{2, 6, 4, 7, 1, 5, 3};
    QTest::newRow("empty restores insertion") << "" << true << QList<int>{1, 2, 3, 4, 5, 6, 7};
    // Each invalid text is rejected as a whole, and the previous nuId DESC order, ids 7 down to 1,
    // stays.
    QTest::newRow("unknown field") << "txNonEsiste" << false << QList<int>{7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("bad keyword") << "nuPrezzo DOWN" << false << QList<int>{7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("empty part") << "nuPrezzo, , nuId" << false << QList<int>{7, 6, 5, 4, 3, 2, 1};
}

void TestDataSet::sortTexts()
{
    QFETCH(QString, sort);
    QFETCH(bool, ok);
    QFETCH(QList<int>, ids);
    DataSet d = Products();
    QVERIFY(d.setSort("nuId DESC")); // a failed sort must leave this order alone
    // A failing setSort returns false and keeps both the previous order and its text. A successful
    // one stores the text trimmed but otherwise as given, so desc and ASC in the two-key row come
    // back unchanged.
    QCOMPARE(d.setSort(sort), ok);
    QCOMPARE(Ids(d), ids);
    // The grid draws its sort triangles from the text read back.
    QCOMPARE(d.sortText(), ok ? sort.trimmed() : QString("nuId DESC"));
}

// Texts sharing long prefixes, differing only in case, or containing NUL characters, with
// a second key: the order must equal a plain stable sort on the lower-cased texts.
void TestDataSet::sortLongSharedPrefixes()
{
    DataSet d({Field("tx", FieldType::String), Field("nu", FieldType::Integer)});
    // A fixed seed makes the 3000 rows the same on every run.
    QRandomGenerator random(7);
    const QString alphabet = QStringLiteral("aAbB");
    struct Row
    {
        QString key;
        int nu;
        int index;
    };
    QList<Row> rows;
    for (int i = 0; i < 3000; ++i) {
        // Texts start with up to 29 a characters, so many share long prefixes; a few letters from
        // aAbB then add differences of case only.
        QString text = QString(random.bounded(30), u'a');
        for (int j = 0; j < random.bounded(8); ++j)
            text += alphabet.at(random.bounded(4));
        // Every 97th text ends with a NUL character, which must take part in the comparison like
        // any other character.
        if (i % 97 == 0)
            text += QChar(0);
        const int nu = random.bounded(3);
        // Every 50th row stores a null, and its expected key is a null QString, which the
        // comparator below treats as the lowest value.
        const QVariant value = i % 50 == 0 ? QVariant() : QVariant(text);
        d.appendRow({value, nu});
        rows << Row{i % 50 == 0 ? QString() : text.toLower(), nu, i};
    }
    // Each sort is checked against std::stable_sort on the lower-cased texts, so ties must keep
    // insertion order in both directions.
    for (const QString sort : {"tx, nu", "tx DESC, nu", "tx", "tx DESC"}) {
        const bool descending = sort.contains("DESC");
        const bool byNu = sort.contains("nu");
        QList<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const Row &a, const Row &b) {
            // Nulls (the empty keys here) are the lowest value; the second key is ascending.
            const bool na = rows.at(a.index).key.isNull();
            const bool nb = rows.at(b.index).key.isNull();
            int c = na != nb ? (na ? -1 : 1) : QString::compare(a.key, b.key);
            if (descending)
                c = -c;
            // Descending reverses only the text comparison. On equal texts, nu breaks the tie
            // ascending when it is a sort key; otherwise insertion order stands.
            return c != 0 ? c < 0 : byNu && a.nu < b.nu;
        });
        QVERIFY(d.setSort(sort));
        for (int r = 0; r < d.rowCount(); ++r)
            QCOMPARE(int(d.rowId(r)), expected.at(r).index);
    }
}

void TestDataSet::clonesShareRowsNotView()
{
    DataSet original = Products();
    DataSet view = original.clone();
    // The clone's view hides accessories and sorts by text descending; on the pompa/Pompa tie
    // insertion order keeps 1 before 5, giving 3, 1, 5, 7, 4.
    view.setSort("txDescProdotto DESC");
    view.setFilter(Filter::where("flAccessorio", Filter::Op::Equal, false));
    QCOMPARE(Ids(original), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(Ids(view), (QList<int>{3, 1, 5, 7, 4}));

    // An edit through the clone is seen by the original; a new row in the original
    // reaches the clone in its own sort order and filter.
    view.setValue(0, "txDescProdotto", "Zeta modificato");
    // Row 0 of the view is id 3, which is row 2 of the unsorted original.
    QCOMPARE(original.value(2, "txDescProdotto").toString(), QString("Zeta modificato"));
    original.appendRow({8, "zz ultimo", QVariant(), 1.0, false, false});
    original.appendRow({9, "escluso", QVariant(), 1.0, true, false});
    // Id 8 enters the view first because zz ultimo sorts highest when descending, and id 9 is an
    // accessory and stays filtered out.
    QCOMPARE(Ids(view), (QList<int>{8, 3, 1, 5, 7, 4}));
    QCOMPARE(original.rowCount(), 9);

    // A copy shares nothing.
    DataSet copy = original;
    copy.setValue(0, "txDescProdotto", "solo nella copia");
    // The copy's row 0 is id 1 because the original has no sort of its own.
    QCOMPARE(original.value(0, "txDescProdotto").toString(), QString("pompa"));
}

void TestDataSet::bookmarksAndNavigation()
{
    DataSet d = Products();
    // The lookup matches ZETA against Zeta without case and makes id 3 the current row, which the
    // bookmark then records.
    QVERIFY(d.locate("txDescProdotto", "ZETA"));
    const RowId mark = d.bookmark();
    // Sorted by price descending the rows are 7, 3, 1, 2, 6, 4, 5. Removing row 0 drops id 7, and
    // the date filter then hides 2 and 5, leaving 3, 1, 6, 4.
    d.setSort("nuPrezzo DESC");
    d.removeRow(0); // another row (id 7)
    d.setFilter(Filter::notNull("dtMaxOperation"));
    QVERIFY(d.gotoBookmark(mark));
    QCOMPARE(d.fieldValue("nuId").toInt(), 3);

    // The current row follows its record through re-sorts caused by another view.
    DataSet other = d.clone();
    // rowOf maps the bookmark to id 3's row in the clone. Dropping its price to 0.5 re-sorts d as
    // well, to 1, 6, 4, 3, so the current row moves from first to last while staying on id 3.
    other.setValue(*other.rowOf(mark), "nuPrezzo", 0.5);
    QCOMPARE(d.fieldValue("nuId").toInt(), 3);
    QCOMPARE(d.currentRow(), d.rowCount() - 1);

    // Once the row is removed, both the bookmark and the lookup fail.
    d.removeRow(d.currentRow());
    QVERIFY(!d.gotoBookmark(mark));
    QVERIFY(!d.locate("txDescProdotto", "Zeta"));

    QList<int> walked;
    // first, next and eof walk the rows in view order, the same order Ids reads.
    for (d.first(); !d.eof(); d.next())
        walked << d.fieldValue("nuId").toInt();
    QCOMPARE(walked, Ids(d));
    // With no row passing the filter, first returns false, eof is true and there is no current row
    // (-1).
    d.setFilter(Filter::where("nuId", Filter::Op::Greater, 100));
    QVERIFY(!d.first());
    QVERIFY(d.eof());
    QCOMPARE(d.currentRow(), -1);
}

void TestDataSet::filters_data()
{
    using Op = Filter::Op;
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("fieldsKnown");

    // The flags compare equal to the integer 0 as false; the rows with neither flag set are 1, 4,
    // 5 and 7.
    QTest::newRow("flags") << (Filter::where("flAccessorio", Op::Equal, 0) &&
                               Filter::where("flDocumentazione", Op::Equal, 0))
                           << QList<int>{1, 4, 5, 7} << true;
    QTest::newRow("is null") << Filter::isNull("dtCanc") << QList<int>{1, 3, 4, 5, 6, 7} << true;
    // Contains ignores case and treats the apostrophe as plain text, matching both L'estate and
    // l'ESTATE.
    QTest::newRow("apostrophe, no case")
        << Filter::where("txCodListino", Op::Contains, "l'estate") << QList<int>{1, 5} << true;
    // The characters %, * and # match only themselves, never as wildcards.
    QTest::newRow("percent is a character")
        << Filter::where("txCodListino", Op::Contains, "%") << QList<int>{2} << true;
    QTest::newRow("star is a character")
        << Filter::where("txCodListino", Op::Contains, "*") << QList<int>{3} << true;
    QTest::newRow("hash is a character")
        << Filter::where("txCodListino", Op::StartsWith, "codice #") << QList<int>{4} << true;
    QTest::newRow("quote injection stays text")
        << Filter::where("txCodListino", Op::Equal, "' OR 1=1 --") << QList<int>{} << true;
    QTest::newRow("equal text without case")
        << Filter::where("txDescProdotto", Op::Equal, "POMPA") << QList<int>{1, 5} << true;
    // The text 9,5 is read as the number 9.5 with a decimal comma. Only prices strictly above it
    // pass, so 2 (9.5) and 6 (9.0) are left out.
    QTest::newRow("number from text")
        << Filter::where("nuPrezzo", Op::Greater, "9,5") << QList<int>{1, 3, 7} << true;
    // Id 5 has no price and fails even NotEqual, so only it and id 1 are dropped.
    QTest::newRow("null cell fails comparisons")
        << Filter::where("nuPrezzo", Op::NotEqual, 10) << QList<int>{2, 3, 4, 6, 7} << true;
    // A QDate bound compares against date-time cells: day 3 at midnight passes, while day 1 and
    // the dateless rows do not.
    QTest::newRow("date range") << Filter::where(
                                       "dtMaxOperation", Op::GreaterOrEqual, QDate(2026, 12, 3))
                                << QList<int>{1, 3, 4, 6} << true;
    // Ids below 3 give 1 and 2, and NOT notNull adds the dateless 2 and 5.
    QTest::newRow("or and not") << (Filter::where("nuId", Op::Less, 3) ||
                                    !Filter::notNull("dtMaxOperation"))
                                << QList<int>{1, 2, 5} << true;
    QTest::newRow("value of the wrong kind")
        << Filter::where("nuId", Op::Equal, "abc") << QList<int>{} << true;
    // An unknown field matches no row and is the only row here that errorFor reports.
    QTest::newRow("unknown field")
        << Filter::where("txNonEsiste", Op::Equal, 1) << QList<int>{} << false;
    QTest::newRow("empty") << Filter() << QList<int>{1, 2, 3, 4, 5, 6, 7} << true;
}

void TestDataSet::filters()
{
    QFETCH(Filter, filter);
    QFETCH(QList<int>, ids);
    QFETCH(bool, fieldsKnown);
    DataSet d = Products();
    d.setFilter(filter);
    QCOMPARE(Ids(d), ids);
    QCOMPARE(filter.errorFor(d).isEmpty(), fieldsKnown);
    QCOMPARE(d.filter().describe(), filter.describe());
    // CountWhere, run with the same filter, must count as many rows as the view shows.
    QCOMPARE(CountWhere(d, filter), int(ids.size()));
}

void TestDataSet::countWhereKeepsFilter()
{
    DataSet d = Products();
    d.setFilter(Filter::where("txCodListino", Filter::Op::Contains, "estate"));
    d.setSort("txDescProdotto");
    // CountWhere counts over all rows regardless of the active filter. The accessories are ids 2
    // and 6 and neither passes the estate filter, so counting within it would give 0.
    QCOMPARE(CountWhere(d, Filter::where("flAccessorio", Filter::Op::Equal, true)), 2);
    // Afterwards the data set's own filter, sort and visible rows are as they were before the
    // count.
    QCOMPARE(d.filter().describe(), QString("txCodListino CONTAINS 'estate'"));
    QCOMPARE(Ids(d), (QList<int>{1, 5}));
}

void TestDataSet::deleteWhere()
{
    DataSet d = Products();
    DataSet view = d.clone();
    view.setFilter(Filter::where("flAccessorio", Filter::Op::Equal, false));
    d.setTrackChanges(true);
    // StartsWith p ignores case and removes pompa (1) and Pompa (5); the clone's view loses them
    // too, since the rows are shared.
    QCOMPARE(DeleteWhere(d, Filter::where("txDescProdotto", Filter::Op::StartsWith, "p")), 2);
    QCOMPARE(Ids(d), (QList<int>{2, 3, 4, 6, 7}));
    QCOMPARE(Ids(view), (QList<int>{3, 4, 7}));
    QCOMPARE(d.deletedRows().size(), 2);
    // Deleted rows are recorded in row order, so the second entry holds the values of id 5 as
    // read.
    QCOMPARE(d.deletedRows().at(1).originalValues.at(0).toInt(), 5);
    // No match deletes nothing and returns 0.
    QCOMPARE(DeleteWhere(d, Filter::where("nuId", Filter::Op::Equal, 99)), 0);
}

void TestDataSet::copyDataSetRows()
{
    DataSet source = Products();
    source.field(1).displayLabel = "Descrizione";
    source.field(3).displayFormat = "#,##0.00";
    source.setSort("nuId DESC");

    DataSet target;
    // Copies the fields with their display settings but no rows.
    CopyDataSetStructure(target, source);
    QCOMPARE(target.fieldCount(), source.fieldCount());
    QCOMPARE(target.field(1).label(), QString("Descrizione"));
    QCOMPARE(target.rowCount(), 0);

    // The quote layout skips rows and marks the copies through the application-wide slots.
    QList<int> testedRows;
    // rowTest runs once per source row in sort order, and a true result skips the row, so
    // accessories 6 and 2 are left out.
    CopySlots().rowTest = [&](const DataSet &s, int row, const DataSet &) {
        testedRows << row;
        return s.value(row, "flAccessorio").toBool();
    };
    // afterCopy runs on each copied row in the target, so id 1, at target row 4, gets the text
    // copiato 1.
    CopySlots().afterCopy = [](DataSet &t, int row) {
        t.setValue(row, "txCodListino", QString("copiato %1").arg(t.value(row, "nuId").toInt()));
    };
    CopyDataSetRows(source, target, false);
    QCOMPARE(testedRows, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(Ids(target), (QList<int>{7, 5, 4, 3, 1}));
    QCOMPARE(target.value(4, "txCodListino").toString(), QString("copiato 1"));
    // After copying, the target's current row is its first row, and the source keeps all seven
    // rows.
    QCOMPARE(target.currentRow(), 0);
    QCOMPARE(source.rowCount(), 7);

    // Move mode takes the copied rows out of the source; afterCopy is for copies only.
    DataSet moved;
    CopyDataSetStructure(moved, source);
    // Both slots are still set here; the untouched null list text of id 7 shows that afterCopy is
    // not called in move mode.
    CopyDataSetRows(source, moved, true);
    QCOMPARE(Ids(moved), (QList<int>{7, 5, 4, 3, 1}));
    QCOMPARE(moved.value(0, "txCodListino"), QVariant());
    // Only the skipped rows 6 and 2 remain in the source, still sorted by nuId descending.
    QCOMPARE(Ids(source), (QList<int>{6, 2}));
    QCOMPARE(source.currentRow(), 0);

    // ApplyFormatSettings clears both application-wide slots, so later tests copy without them.
    ApplyFormatSettings();
    QVERIFY(!CopySlots().rowTest);
    QVERIFY(!CopySlots().afterCopy);
}

void TestDataSet::copyRecordEditCopiesOnlyDifferences()
{
    // The target has fewer fields, in another order and case, one of them read-only.
    DataSet target({Field("TXDESCPRODOTTO", FieldType::String),
                    Field("nuPrezzo", FieldType::Float),
                    Field("nuId", FieldType::Integer),
                    Field("txNota", FieldType::String)});
    // The read-only nuId field is left out of every copy below.
    target.field(2).readOnly = true;
    DataSet source = Products();
    source.field(1).displayWidth = 30;
    source.field(3).displayFormat = "0.000";

    source.first();
    // Fields are matched by name, ignoring case and position, and display width and format come
    // from the matching source fields. With false, a new target row is appended.
    CopyRecord(source, target, false);
    QCOMPARE(target.rowCount(), 1);
    QCOMPARE(target.fieldValue("txDescProdotto").toString(), QString("pompa"));
    QCOMPARE(target.fieldValue("nuId"), QVariant()); // read-only: not copied
    QCOMPARE(target.field(0).displayWidth, 30);
    QCOMPARE(target.field(1).displayFormat, QString("0.000"));

    target.setTrackChanges(true);
    // In edit mode an unchanged source leaves the row Unchanged, so equal values are not written.
    CopyRecord(source, target, true); // same values: nothing written
    QCOMPARE(target.rowState(0), RowState::Unchanged);

    source.next();
    target.setFieldValue("txNota", "resta");
    target.acceptChanges();
    // Moving to id 2 changes two fields. txNota has no source field and keeps its value, and the
    // original price stays the accepted 10.0.
    CopyRecord(source, target, true);
    QCOMPARE(target.rowState(0), RowState::Modified);
    QCOMPARE(target.fieldValue("txDescProdotto").toString(), QString("Àncora"));
    QCOMPARE(target.fieldValue("nuPrezzo").toDouble(), 9.5);
    QCOMPARE(target.originalValue(0, 1).toDouble(), 10.0);
    QCOMPARE(target.fieldValue("txNota").toString(), QString("resta"));

    // MoveRecord appends the current source row to the target, removes it from the source and
    // makes the following row current.
    MoveRecord(source, target, false);
    QCOMPARE(target.rowCount(), 2);
    QCOMPARE(source.rowCount(), 6);
    QCOMPARE(source.fieldValue("nuId").toInt(), 3); // the next row becomes current
}

void TestDataSet::changeTracking()
{
    DataSet d = Products();
    d.setTrackChanges(true);
    // Two edits of the same cell keep the value first read, 10.0, as the original.
    d.setValue(0, "nuPrezzo", 11.0);
    d.setValue(0, "nuPrezzo", 12.0);
    // appendRow returns the new row's index: 7 for id 8 and 8 for id 9. After row 1 (id 2) is
    // removed, id 8 moves to index 6, which is added - 1.
    const int added = d.appendRow({8, "nuovo"});
    const int gone = d.appendRow({9, "effimero"});
    d.removeRow(gone);
    d.removeRow(1);

    QCOMPARE(d.rowState(0), RowState::Modified);
    QCOMPARE(d.originalValue(0, 3).toDouble(), 10.0);
    QCOMPARE(d.rowState(added - 1), RowState::Inserted);
    QCOMPARE(d.originalValue(added - 1, 0), QVariant());
    QCOMPARE(d.rowState(1), RowState::Unchanged);
    QCOMPARE(d.deletedRows().size(), 1); // the row inserted then removed leaves no trace
    QCOMPARE(d.deletedRows().front().originalValues.at(1).toString(), QString("Àncora"));

    d.removeRow(0); // a modified row goes with its values as read
    // The deleted-row list grows in removal order, so id 1 is its second entry.
    QCOMPARE(d.deletedRows().at(1).originalValues.at(3).toDouble(), 10.0);

    // acceptChanges empties the deleted list and marks every row Unchanged.
    d.acceptChanges();
    QVERIFY(d.deletedRows().isEmpty());
    for (int r = 0; r < d.rowCount(); ++r)
        QCOMPARE(d.rowState(r), RowState::Unchanged);
}

void TestDataSet::xmlRoundTrip()
{
    // The field definitions set each display and schema property that the round trip compares
    // below.
    FieldDef label = Field("txNome", FieldType::String);
    label.displayLabel = "Città";
    label.displayWidth = 25;
    label.visible = false;
    label.alignment = Qt::AlignRight | Qt::AlignVCenter;
    label.required = true;
    label.size = 50;
    FieldDef flag = Field("flAttivo", FieldType::Bool);
    flag.trueText = "Sì";
    flag.falseText = "No";
    FieldDef money = Field("nuImporto", FieldType::Currency);
    money.displayFormat = "#,##0.00";
    money.precision = 2;
    DataSet d({label,
               flag,
               money,
               Field("nuQta", FieldType::Integer),
               Field("nuReale", FieldType::Float),
               Field("dtData", FieldType::Date),
               Field("dtIn", FieldType::DateTime),
               Field("dtOra", FieldType::Time),
               Field("blFoto", FieldType::Blob),
               Field("idRiga", FieldType::Guid)});
    // The explicit size keeps the bytes after the leading NUL, which would otherwise end the text.
    const QByteArray blob("\x00\x01\xff<&>\"", 8);
    const QDateTime stamp(QDate(2026, 12, 13), QTime(10, 11, 12, 345));
    // The first row mixes markup characters, quotes and non-ASCII text with values whose exact
    // form must survive, such as 0.1 + 0.2 and milliseconds in times.
    d.appendRow({"Forlì «è» & <tag> 'x'",
                 true,
                 1234.56,
                 -7,
                 0.1 + 0.2,
                 QDate(2026, 2, 28),
                 stamp,
                 QTime(23, 59, 58, 7),
                 blob,
                 NewGuidText()});
    // The second row holds empty text, zeros, a tiny negative number, an early date, a UTC time
    // and an empty blob.
    d.appendRow({"",
                 false,
                 0,
                 0,
                 -1e-300,
                 QDate(1900, 1, 1),
                 stamp.toUTC(),
                 QTime(0, 0),
                 QByteArray(""),
                 "{x}"});
    // The third row is all null; its text is a null QString variant, which reads back as an
    // invalid value.
    d.appendRow({QVariant(QMetaType::fromType<QString>()),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant()});
    // This row gives only a text, holding CR LF, a tab, a control character and trailing blanks.
    d.appendRow({QString("righe\r\nTab\tcontrollo\x01 fine  ")});
    d.appendRow({0});
    d.removeRow(4); // removed rows are not saved

    QTemporaryDir dir;
    const QString path = dir.filePath("lookup.xml");
    QString error;
    QVERIFY2(d.saveToXml(path, &error), qPrintable(error));
    const std::optional<DataSet> back = DataSet::loadFromXml(path, &error);
    QVERIFY2(back, qPrintable(error));

    QCOMPARE(back->fieldCount(), d.fieldCount());
    for (int f = 0; f < d.fieldCount(); ++f) {
        const FieldDef &a = d.field(f);
        const FieldDef &b = back->field(f);
        QCOMPARE(b.name, a.name);
        QCOMPARE(b.type, a.type);
        QCOMPARE(b.displayLabel, a.displayLabel);
        QCOMPARE(b.displayWidth, a.displayWidth);
        QCOMPARE(b.visible, a.visible);
        QCOMPARE(b.alignment, a.alignment);
        QCOMPARE(b.displayFormat, a.displayFormat);
        QCOMPARE(b.trueText, a.trueText);
        QCOMPARE(b.required, a.required);
        QCOMPARE(b.size, a.size);
        QCOMPARE(b.precision, a.precision);
    }
    QCOMPARE(back->rowCount(), 4);
    for (int r = 0; r < d.rowCount(); ++r) {
        for (int f = 0; f < d.fieldCount(); ++f) {
            const QVariant a = d.value(r, f);
            const QVariant b = back->value(r, f);
            // Values must match in type too, so a date must not come back as text, nor a number as
            // a string.
            QVERIFY2(a.metaType() == b.metaType() && a == b,
                     qPrintable(QString("row %1 field %2: %3 / %4")
                                    .arg(r)
                                    .arg(f)
                                    .arg(a.toString(), b.toString())));
        }
    }
    QVERIFY(!back->value(1, 0).isNull()); // empty text stays empty, not null
    QCOMPARE(back->value(1, 0).toString(), QString(""));
    QVERIFY(!back->value(2, 0).isValid());
    // The UTC time spec of the stored date-time is kept.
    QCOMPARE(back->value(1, "dtIn").toDateTime().timeSpec(), Qt::UTC);

    // Saving into a folder that does not exist fails and fills the error.
    QVERIFY(!d.saveToXml(dir.filePath("manca/lookup.xml"), &error));
    QVERIFY(!error.isEmpty());
}

void TestDataSet::xmlMalformed_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("where");

    const QByteArray head = "<?xml version=\"1.0\"?>\n<dataset version=\"1\">\n"
                            "<fields><field name=\"n\" type=\"integer\"/></fields>\n";
    QTest::newRow("unclosed") << head + "<rows><r><v>1</v></r>\n"
                              << "Riga 5,";
    QTest::newRow("not a number") << head + "<rows>\n<r><v>1x</v></r></rows></dataset>"
                                  << "Riga 5,";
    QTest::newRow("too many values") << head + "<rows><r><v>1</v><v>2</v></r></rows></dataset>"
                                     << "Riga 4,";
    QTest::newRow("newer version") << QByteArray("<dataset version=\"2\"/>") << "Riga 1,";
    QTest::newRow("unknown type")
        << QByteArray("<dataset version=\"1\">\n<fields>\n<field name=\"a\" type=\"x\"/>")
        << "Riga 3,";
    QTest::newRow("not xml") << QByteArray("\x00\xff garbage", 10) << "Riga 1,";
    // Blobs are decoded as the reader hands their text over, as strictly as before.
    const QByteArray blobs = "<dataset version=\"1\">\n<fields><field name=\"b\" type=\"blob\"/>"
                             "</fields>\n<rows>\n";
    // Each text is a malformed base64 value: bad padding, a blank inside, missing padding, padding
    // in the middle or non-ASCII bytes.
    for (const char *text : {"QQ=A", "QQ=", "Q Q==", "QUJDRA=", "QQ==QQ==", "\xc3\xa0QQ=="})
        QTest::newRow(text) << blobs + "<r><v>" + text + "</v></r></rows></dataset>"
                            << "Riga 4,";
    QTest::newRow("element in a blob") << blobs + "<r><v>QQ<b/>==</v></r></rows></dataset>"
                                       << "Riga 4,";
    // A reference to a picture kept elsewhere only means something inside a report file.
    QTest::newRow("reference") << blobs + "<r><v ref=\"1\"/></r></rows></dataset>"
                               << "Riga 4,";
    QTest::newRow("empty") << QByteArray() << "Riga 1,";
    // Found by the fuzzer: in UTF-7 "+200" read as a lone surrogate, which no save keeps.
    QTest::newRow("UTF-7") << "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n" + head.mid(22) +
                                  "<rows><r><v>+200</v></r></rows></dataset>"
                           << "Riga 1,";
}

void TestDataSet::xmlMalformed()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, where);
    QString error;
    // Every malformed input is refused with an error that starts with the expected line and also
    // names a column.
    QVERIFY(!DataSet::fromXml(xml, &error));
    QVERIFY2(error.startsWith(where), qPrintable(error));
    QVERIFY(error.contains("colonna"));
}

// A data set handed over as a file (the render command's data, a lookup table) may come from
// anyone: its DTD is refused where it starts, in memory and from the file by name.
void TestDataSet::xmlDoctypeRefused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    test::addHostileXmlRows("<dataset version=\"1\"><fields><field name=\"t\" type=\"string\"/>"
                            "</fields><rows><r><v>%1</v></r></rows></dataset>");
}

void TestDataSet::xmlDoctypeRefused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QString error;
    // Parsing from memory must refuse the input with the row's expected message, ignoring case.
    QVERIFY(!DataSet::fromXml(xml, &error));
    QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dati.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    // Loading the same bytes from a file must refuse them as well, starting the message with the
    // native file path and the line.
    QVERIFY(!DataSet::loadFromXml(path, &error));
    QVERIFY2(
        error.startsWith(QStringLiteral("File \"%1\", riga ").arg(QDir::toNativeSeparators(path))),
        qPrintable(error));
    QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
}

// Every token as the reader reports it, with its text and position; through the lifter with
// the texts it took out put back.
static QStringList xmlTokens(const QByteArray &xml, bool lifted)
{
    // Both runs read the same bytes; the lifter is built in either case but only read from when
    // lifted is true.
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    XmlCdataLifter lifter(&buffer);
    QXmlStreamReader r(lifted ? static_cast<QIODevice *>(&lifter) : &buffer);
    QStringList tokens;
    while (!r.atEnd()) {
        r.readNext();
        QString text = r.text().toString();
        // When the lifter took a section out for this token, its bytes, read as Latin-1, replace
        // the text the reader saw.
        if (std::optional<QByteArray> taken = lifted ? lifter.take(r) : std::nullopt)
            text = QString::fromLatin1(*taken);
        const XmlPosition at = PositionOf(r);
        // Each token is recorded by type, line, column, text length and hash, so the lists compare
        // positions and content without holding the long texts.
        tokens << QStringLiteral("%1 %2:%3 %4 %5")
                      .arg(r.tokenString())
                      .arg(at.line)
                      .arg(at.column)
                      .arg(text.size())
                      .arg(QString::number(qHash(text), 16));
    }
    // The final error text is compared too, so an error must read the same with and without the
    // lifter.
    tokens << r.errorString();
    return tokens;
}

void TestDataSet::xmlLiftedCdataReadsAsInTheFile_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("liftedCount");
    // A 3204-character section made of one repeated group plus padding.
    const QByteArray b = QByteArray("QUJD").repeated(800) + "QQ==";
    const QByteArray cdata = "<![CDATA[" + b + "]]>";
    // All three sections in element content are lifted, including the two in a row between text.
    QTest::newRow("in content") << "<a><v>" + cdata + "</v>\n<v>x" + cdata + cdata + "y</v></a>"
                                << 3;
    // A section inside a comment, a processing instruction or an attribute value is plain text
    // there, so only the one in element content counts.
    QTest::newRow("in comments, instructions and attributes")
        << "<a><!-- " + cdata + " --><?pi " + cdata + " ?><v t=\"x>" + cdata + "\" u='>]]>'>" +
               cdata + "</v></a>"
        << 1;
    QTest::newRow("markup in an attribute")
        << "<a><v t=\"" + cdata + "\">" + cdata + "</v></a>" << 1;
    // A 4-character section, one ending in a blank and the section <![CDATA[!]]> are left as they
    // are; only the last, plain one is lifted.
    QTest::newRow("short, blanks, the stand-in itself")
        << "<a><![CDATA[QUJD]]><![CDATA[" + b + " ]]><![CDATA[!]]>" + cdata + "</a>" << 1;
    QTest::newRow("byte order mark, CR LF, wide characters, error after on the line")
        << "\xEF\xBB\xBF<a>\xC3\xA8\xF0\x9F\x98\x80\r\n<v>" + cdata + cdata + "</v>\r\n<v>" +
               cdata + "</w></a>"
        << 3;
    // A declared non-UTF-8 encoding and a DOCTYPE turn lifting off, while a declared UTF-8 allows
    // it.
    QTest::newRow("other encoding")
        << "<?xml version=\"1.0\" encoding='ISO-8859-1'?><a>\xE8<v>" + cdata + "</v></a>" << 0;
    QTest::newRow("declared UTF-8")
        << "<?xml version='1.0' encoding=\"utf-8\"?><a>" + cdata + "</a>" << 1;
    QTest::newRow("DOCTYPE") << "<!DOCTYPE a><a>" + cdata + "</a>" << 0;
    // A 1,500,000-byte comment and a 2,800,000-character section put the lifted sections far into
    // the input.
    QTest::newRow("across the reading buffer")
        << "<a><!-- " + QByteArray(1500000, 'x') + " -->" + "<![CDATA[" +
               QByteArray("QUJD").repeated(700000) + "]]>" + cdata + "</a>"
        << 2;
    // A section without its closing ]]> is not lifted.
    QTest::newRow("unterminated") << "<a><v>" + cdata.chopped(3) << 0;
}

// Long base64 sections are taken out of the reader's way; what the reader reports, and
// where, must stay as it is in the file.
void TestDataSet::xmlLiftedCdataReadsAsInTheFile()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, liftedCount);
    const QStringList plain = xmlTokens(xml, false);
    const QStringList lifted = xmlTokens(xml, true);
    // The token lists must be identical, so lifting changes nothing the reader reports.
    QCOMPARE(lifted, plain);
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    XmlCdataLifter lifter(&buffer);
    // Reading the lifter directly gives the bytes it hands on, and the count of extra
    // <![CDATA[!]]> sequences in them equals the number of sections taken out.
    const QByteArray seen = lifter.readAll();
    QCOMPARE(int(seen.count("<![CDATA[!]]>") - xml.count("<![CDATA[!]]>")), liftedCount);
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
