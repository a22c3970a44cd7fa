#pragma once

// The in-memory data set: what every procedure result is copied into and what the grids
// show, sort, filter and count without the database. Rows live in a shared store so that
// clones see the same rows, each with its own order, filter and current row.

#include "Filter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace qv {

struct XmlPosition;

// The blob values of the data sets embedded in one file, kept there once each: rows name
// them by id. Pictures repeat from row to row (one product on many lines).
class XmlBlobPool
{
public:
    // Writing: the id of these bytes, added when new; equal bytes get the same id.
    QString add(const QByteArray &bytes);
    // Reading: a blob read from the file under its id; false when the id is already taken.
    bool insert(const QString &id, const QByteArray &bytes);
    const QByteArray *find(QStringView id) const;
    // In the order added.
    const QList<std::pair<QString, QByteArray>> &entries() const { return m_entries; }

private:
    QList<std::pair<QString, QByteArray>> m_entries;
    QHash<QString, qsizetype> m_byId;
    QHash<QByteArray, qsizetype> m_byBytes;
    QHash<const char *, qsizetype> m_byData; // the same shared bytes met again: no hashing
};

enum class FieldType { String, Integer, Float, Currency, Bool, Date, DateTime, Time, Blob, Guid };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    QString displayLabel; // shown as the grid column title; empty = name
    int displayWidth = 0; // in characters; 0 = default for the type
    bool visible = true;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString displayFormat; // e.g. "#,##0.00" for numbers, "dd/mm/yyyy" for dates
    QString trueText;      // texts of flag fields
    QString falseText;
    bool required = false;
    bool readOnly = false;
    bool calculated = false;
    int size = 0;      // text length limit, 0 = none
    int precision = 0; // decimals of numbers

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// Stable identity of a row inside its store; survives sorting, filtering and deletions
// of other rows. Used as bookmark.
using RowId = quint32;

// One sort key: "dtMaxOperation DESC, txDescProdotto" parses to two of these.
struct SortKey
{
    QString field;
    bool descending = false;
};
// Parses a sort text; unknown syntax yields an empty list and ok = false.
QList<SortKey> ParseSortText(const QString &text, bool *ok = nullptr);

enum class RowState { Unchanged, Inserted, Modified };

class DataSet
{
public:
    DataSet();
    explicit DataSet(QList<FieldDef> fields);
    // Copies share nothing: use clone() to share rows.
    DataSet(const DataSet &other);
    DataSet &operator=(const DataSet &other);
    DataSet(DataSet &&) noexcept;
    DataSet &operator=(DataSet &&) noexcept;
    ~DataSet();

    // A new view over the same rows (its own order, filter and current row), starting with
    // this view's sort, filter and current row. Edits through any view reach every view.
    DataSet clone() const;
    // Grows with every change of rows or values through any view of the store: a model over
    // the set compares it to know when to refresh.
    quint64 storeVersion() const;

    // ---- Structure -------------------------------------------------------------------
    const QList<FieldDef> &fields() const;
    int fieldCount() const;
    int fieldIndex(const QString &name) const; // case-insensitive; -1 when absent
    FieldDef &field(int index);
    const FieldDef &field(int index) const;
    FieldDef *fieldByName(const QString &name); // nullptr when absent
    void addField(const FieldDef &def);         // only while the set has no rows
    void ShowOnlyFields(const QStringList &names);

    // ---- Rows in view order (after sort and filter) ---------------------------------
    // A row appended or edited through this view stays where it is in this view until its
    // sort or filter is set again; other views place it by their own sort and filter when
    // next read. Values are stored as their field's type when they convert (integers as
    // qlonglong, dates as QDate...), nulls of any kind as an invalid QVariant.
    int rowCount() const;
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const;
    void setValue(int row, int field, const QVariant &value);
    void setValue(int row, const QString &field, const QVariant &value);
    RowId rowId(int row) const;
    std::optional<int> rowOf(RowId id) const; // position in this view, if visible

    // Appends a row (nulls, or the given values in field order) and returns its position.
    int appendRow(const QVariantList &values = {});
    void reserve(int rows);
    void removeRow(int row);
    void clearRows();

    // ---- Current row and bookmarks ---------------------------------------------------
    int currentRow() const; // -1 when empty
    void setCurrentRow(int row);
    bool first();
    bool next();
    bool eof() const;
    bool locate(const QString &field, const QVariant &value); // moves current row
    RowId bookmark() const;
    bool gotoBookmark(RowId id);
    // Shortcuts on the current row.
    QVariant fieldValue(const QString &field) const;
    void setFieldValue(const QString &field, const QVariant &value);

    // ---- Sort and filter -------------------------------------------------------------
    // Sort text as the windows write it: "dtMaxOperation DESC, txDescProdotto". Texts
    // compare without case or accents, numbers and dates by value; null is the lowest value
    // (first ascending, last descending). Stable. An empty text restores insertion order.
    // False, with the order untouched, for bad syntax or an unknown field.
    bool setSort(const QString &sortText);
    void setSort(const QList<SortKey> &keys); // unknown fields are ignored
    QString sortText() const;                 // the text last set (from keys: "a ASC, b DESC")
    void setFilter(const Filter &filter);     // empty filter = all rows; keeps the sort
    void clearFilter();
    const Filter &filter() const;

    // ---- Change tracking (for results that are posted back to their table) ---------
    // Off by default; kept by the store, so clones share it. Rows present when it is
    // switched on are Unchanged.
    void setTrackChanges(bool on);
    bool trackChanges() const;
    RowState rowState(int row) const;
    QVariant originalValue(int row, int field) const; // value when read (or null if inserted)
    struct DeletedRow
    {
        QVariantList originalValues;
    };
    QList<DeletedRow> deletedRows() const;
    void acceptChanges(); // after a successful post: everything becomes Unchanged

    // ---- XML persistence ---------------------------------------------------------------
    // Structure and rows (not the view); false and errorText on failure. Saves atomically.
    // Reading refuses a DOCTYPE; a fault is given by line and column, after the file's name
    // when there is one (fileName is only for the message).
    bool saveToXml(const QString &path, QString *errorText = nullptr) const;
    QByteArray toXml() const;
    static std::optional<DataSet> loadFromXml(const QString &path, QString *errorText = nullptr);
    static std::optional<DataSet> fromXml(const QByteArray &xml,
                                          QString *errorText = nullptr,
                                          const QString &fileName = QString());
    // The same as an element (<dataset>) of another XML file. Writing with a pool, each blob
    // value is written as a reference (<v ref="id"/>) to the pool, which must hold it
    // already (addBlobsTo); reading, such a reference is taken from the pool and refused
    // without one. The reader starts on the <dataset> start tag and ends on its end tag;
    // errorText gets "Riga L, colonna C: ...".
    void addBlobsTo(XmlBlobPool &pool) const;
    void writeXml(QXmlStreamWriter &xml, XmlBlobPool *pool = nullptr) const;
    static std::optional<DataSet>
    readXml(QXmlStreamReader &xml, const XmlBlobPool *pool, QString *errorText = nullptr);

private:
    friend class Filter;
    friend struct DataSetAccess; // the copy routines below
    struct Store;
    struct View;
    std::shared_ptr<Store> m_store;
    std::unique_ptr<View> m_view;
    void syncView() const;
    void rebuildView() const;
    const QVariant *cellsOf(RowId id) const; // nullptr for a removed or unknown row
    // Appends one row taking values[sourceOf[f]] (or values[f]) for each field f.
    int appendCells(const QVariant *values, qsizetype count, const int *sourceOf = nullptr);
    void removeIds(const std::vector<RowId> &ids);
    static std::optional<DataSet>
    readElement(QXmlStreamReader &xml, const XmlBlobPool *pool, QString *message, XmlPosition *at);
};

// ---- Copy helpers used to build the grids' in-memory copies ---------------------------

// Application-wide callback slots of CopyDataSetRows (cleared by ApplyFormatSettings).
// rowTest returns true for a source row that must be skipped.
struct DataSetCopySlots
{
    std::function<bool(const DataSet &source, int sourceRow, const DataSet &target)> rowTest;
    std::function<void(DataSet &target, int targetRow)> afterCopy;
};
DataSetCopySlots &CopySlots();
void ClearCopySlots();

// A new empty data set with a copy of each field definition of source.
void CopyDataSetStructure(DataSet &target, const DataSet &source, bool create = true);
// Copies the current row of source into target: a new row (edit false) or the current
// row (edit true); only fields present in both, matched by name.
void CopyRecord(const DataSet &source, DataSet &target, bool edit);
void MoveRecord(DataSet &source, DataSet &target, bool edit);
void CopyDataSetRows(DataSet &source, DataSet &target, bool move, bool quiet = true);
// Rows matching the filter; the data set's own filter is unchanged afterwards.
int CountWhere(const DataSet &dataSet, const Filter &filter);
// Deletes every row matching the filter.
int DeleteWhere(DataSet &dataSet, const Filter &filter);
// Same as the DataSet member, as the free routine the windows call.
void ShowOnlyFields(DataSet &dataSet, const QStringList &names);

} // namespace qv
