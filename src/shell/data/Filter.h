#pragma once

// Typed row predicates for data-set filters. Built from values, never parsed from
// pasted expression text, so an apostrophe or a "%" in a value is just a character.

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace qv {

class DataSet;
struct FieldDef;

class Filter
{
public:
    enum class Op {
        Equal,    // nulls: Equal with a null value is "is null"
        NotEqual, // NotEqual with a null value is "is not null"
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Contains,   // text, case-insensitive
        StartsWith, // text, case-insensitive
        EndsWith    // text, case-insensitive
    };

    Filter(); // empty: matches every row

    static Filter where(const QString &field, Op op, const QVariant &value);
    static Filter isNull(const QString &field);
    static Filter notNull(const QString &field);
    static Filter all(const QList<Filter> &parts); // AND
    static Filter any(const QList<Filter> &parts); // OR
    Filter operator&&(const Filter &other) const;
    Filter operator||(const Filter &other) const;
    Filter operator!() const;

    bool isEmpty() const;
    // Field names are resolved case-insensitively; an unknown field makes the filter
    // invalid (matches nothing) and is reported by errorFor(). A value that does not
    // convert to its field's type matches nothing. As in SQL, a null cell satisfies no
    // comparison (only isNull). storeRow is the row's RowId.
    bool matches(const DataSet &dataSet, int storeRow) const;
    QString errorFor(const DataSet &dataSet) const; // empty when every field exists
    QString describe() const;                       // readable text for logs and tests

    // The filter resolved against a field list once (names looked up, compared values
    // converted to the field types), for scans over many rows. The predicate takes one
    // row's cells in field order. An unknown field gives a predicate that is always false
    // and the message in errorText.
    using Predicate = std::function<bool(const QVariant *cells)>;
    Predicate bind(const QList<FieldDef> &fields, QString *errorText = nullptr) const;

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
    explicit Filter(std::shared_ptr<const Node> root);
};

} // namespace qv
