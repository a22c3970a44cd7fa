/*
 * Builds row filters as immutable trees of shared Node objects through where, all, any and the
 * operators; the empty filter has a null root and matches every row. Combine flattens nested
 * groups of the same kind, so composed filters stay shallow. bind resolves the tree against a
 * field list into a Bound tree, with names turned into column indices and compare values
 * converted, and returns a predicate that Evaluate runs on each row's cells. describe prints the
 * unbound tree as SQL-like text.
 */
#include "Filter.h"

#include "DataSet.h"
#include "FieldValue.h"

#include <QDateTime>

#include <vector>

namespace qv {

struct Filter::Node
{
    // Compare uses field, op and value; IsNull and NotNull use only field; And, Or and Not use
    // only children.
    enum class Kind { Compare, IsNull, NotNull, And, Or, Not };
    Kind kind = Kind::Compare;
    QString field;
    Op op = Op::Equal;
    QVariant value;
    QList<std::shared_ptr<const Node>> children; // Not holds one; none = matches nothing
};

namespace {

using Node = Filter::Node;
using Kind = Node::Kind;

// The filter after names are resolved and values converted: evaluated once per row.
struct Bound
{
    // Bound mirrors Node, but field is an index into the bound field list, so the cells handed to
    // Evaluate must be in that same order.
    Kind kind = Kind::Compare;
    int field = -1; // -1: unknown field or unconvertible value, never matches
    FieldType type = FieldType::String;
    Filter::Op op = Filter::Op::Equal;
    QVariant value;    // in the field type
    QString valueText; // for the text operators
    std::vector<Bound> children;
};

bool IsTextOp(Filter::Op op)
{
    return op == Filter::Op::Contains || op == Filter::Op::StartsWith || op == Filter::Op::EndsWith;
}

// Binds recursively. error keeps only the first unknown field name, because later ones see it
// non-empty. A null node binds to an Or with no children, which Evaluate treats as false.
Bound BindNode(const Node *node, const QList<FieldDef> &fields, QString *error)
{
    Bound b;
    if (!node) {
        b.kind = Kind::Or; // an OR of nothing is false
        return b;
    }
    b.kind = node->kind;
    b.op = node->op;
    if (node->kind == Kind::And || node->kind == Kind::Or || node->kind == Kind::Not) {
        for (const auto &child : node->children)
            b.children.push_back(BindNode(child.get(), fields, error));
        if (node->kind == Kind::Not && b.children.empty())
            b.children.push_back(BindNode(nullptr, fields, error));
        return b;
    }
    // Lookup ignores case and stops at the first match, so of two fields differing only in case
    // the earlier one wins.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(node->field, Qt::CaseInsensitive) == 0) {
            b.field = i;
            b.type = fields.at(i).type;
            break;
        }
    }
    if (b.field < 0) {
        if (error && error->isEmpty())
            *error = QStringLiteral("Campo inesistente: %1").arg(node->field);
        return b;
    }
    // IsNull and NotNull need only the field index.
    if (node->kind != Kind::Compare)
        return b;
    // Text operators keep the value as plain text and never convert it, so Contains "12" on an
    // Integer field tests the cell's text.
    if (IsTextOp(node->op))
        b.valueText = node->value.toString();
    if (!IsTextOp(node->op)) {
        bool ok = false;
        // Other operators convert the value once here rather than per row; a failed conversion
        // disables the node without recording an error, so errorFor stays empty for it.
        b.value = detail::ToFieldType(node->value, b.type, &ok);
        if (!ok)
            b.field = -1; // a value of the wrong kind matches nothing rather than failing
    }
    return b;
}

// Dates are rendered day-first, so Contains "/2024" matches a date by its year; other types use
// toString.
QString CellText(const QVariant &cell, FieldType type)
{
    switch (type) {
    case FieldType::Date:
        return cell.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::DateTime:
        return cell.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return cell.toString();
    }
}

// And stops at the first false child and Or at the first true one; with no children And is true
// and Or is false.
bool Evaluate(const Bound &b, const QVariant *cells)
{
    switch (b.kind) {
    case Kind::And:
        for (const Bound &child : b.children)
            if (!Evaluate(child, cells))
                return false;
        return true;
    case Kind::Or:
        for (const Bound &child : b.children)
            if (Evaluate(child, cells))
                return true;
        return false;
    case Kind::Not:
        return !Evaluate(b.children.front(), cells);
    case Kind::IsNull:
        // An unknown field makes both null tests false.
        return b.field >= 0 && IsNullValue(cells[b.field]);
    case Kind::NotNull:
        return b.field >= 0 && !IsNullValue(cells[b.field]);
    case Kind::Compare:
        break;
    }
    if (b.field < 0)
        return false;
    const QVariant &cell = cells[b.field];
    // As in SQL, a null cell satisfies no comparison.
    if (IsNullValue(cell))
        return false;
    if (IsTextOp(b.op)) {
        const QString text = CellText(cell, b.type);
        switch (b.op) {
        case Filter::Op::Contains:
            return text.contains(b.valueText, Qt::CaseInsensitive);
        case Filter::Op::StartsWith:
            return text.startsWith(b.valueText, Qt::CaseInsensitive);
        default:
            return text.endsWith(b.valueText, Qt::CaseInsensitive);
        }
    }
    // A cell that never converted to its field type compares as text.
    int c = 0;
    // A cell held in another type, as NormalizeCell leaves it when conversion fails, is converted
    // again; if that still fails, the row satisfies no ordering operator.
    if (cell.metaType() != MetaTypeOf(b.type)) {
        bool ok = false;
        const QVariant typed = detail::ToFieldType(cell, b.type, &ok);
        if (!ok)
            return false;
        c = detail::CompareCells(typed, b.value, b.type);
    } else {
        c = detail::CompareCells(cell, b.value, b.type);
    }
    // c is the cell against the value, so Less holds when the cell sorts below the value.
    switch (b.op) {
    case Filter::Op::Equal:
        return c == 0;
    case Filter::Op::NotEqual:
        return c != 0;
    case Filter::Op::Less:
        return c < 0;
    case Filter::Op::LessOrEqual:
        return c <= 0;
    case Filter::Op::Greater:
        return c > 0;
    case Filter::Op::GreaterOrEqual:
        return c >= 0;
    default:
        return false;
    }
}

QString OpText(Filter::Op op)
{
    switch (op) {
    case Filter::Op::Equal:
        return QStringLiteral("=");
    case Filter::Op::NotEqual:
        return QStringLiteral("<>");
    case Filter::Op::Less:
        return QStringLiteral("<");
    case Filter::Op::LessOrEqual:
        return QStringLiteral("<=");
    case Filter::Op::Greater:
        return QStringLiteral(">");
    case Filter::Op::GreaterOrEqual:
        return QStringLiteral(">=");
    case Filter::Op::Contains:
        return QStringLiteral("CONTAINS");
    case Filter::Op::StartsWith:
        return QStringLiteral("STARTSWITH");
    case Filter::Op::EndsWith:
        return QStringLiteral("ENDSWITH");
    }
    return QString();
}

QString ValueText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        // Texts are quoted with apostrophes doubled, so O'Hara prints as 'O''Hara'; flags print as
        // 1 or 0 and dates in ISO form.
        return u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return v.toString();
    }
}

// A null node prints FALSE, and And or Or children that are groups themselves get parentheses, as
// in a = 1 AND (b = 2 OR c = 3).
QString Describe(const Node *node)
{
    if (!node)
        return QStringLiteral("FALSE");
    switch (node->kind) {
    case Kind::IsNull:
        return node->field + QStringLiteral(" = NULL");
    case Kind::NotNull:
        return node->field + QStringLiteral(" <> NULL");
    case Kind::Compare:
        return node->field + u' ' + OpText(node->op) + u' ' + ValueText(node->value);
    case Kind::Not:
        return QStringLiteral("NOT (%1)")
            .arg(Describe(node->children.isEmpty() ? nullptr : node->children.front().get()));
    case Kind::And:
    case Kind::Or: {
        QStringList parts;
        for (const auto &child : node->children) {
            const bool group = child->kind == Kind::And || child->kind == Kind::Or;
            const QString text = Describe(child.get());
            parts << (group ? u'(' + text + u')' : text);
        }
        return parts.join(node->kind == Kind::And ? QStringLiteral(" AND ")
                                                  : QStringLiteral(" OR "));
    }
    }
    return QString();
}

// Empty parts are skipped and a part of the same kind is spliced in child by child. No parts left
// gives the empty filter, and a single part is returned as it is. rootOf reads the private root on
// Combine's behalf.
std::shared_ptr<const Node> Combine(Kind kind,
                                    const QList<Filter> &parts,
                                    std::shared_ptr<const Node> (*rootOf)(const Filter &))
{
    auto node = std::make_shared<Node>();
    node->kind = kind;
    for (const Filter &part : parts) {
        if (part.isEmpty())
            continue;
        const auto root = rootOf(part);
        // Flattening keeps describe() readable: "a AND b AND c".
        if (root->kind == kind)
            node->children += root->children;
        else
            node->children << root;
    }
    if (node->children.isEmpty())
        return nullptr;
    if (node->children.size() == 1)
        return node->children.front();
    return node;
}

} // namespace

Filter::Filter() = default;

Filter::Filter(std::shared_ptr<const Node> root)
    : m_root(std::move(root))
{}

Filter Filter::where(const QString &field, Op op, const QVariant &value)
{
    auto node = std::make_shared<Node>();
    node->field = field;
    // Equal or NotEqual with a null value become null tests; the other operators keep a null value
    // as an ordinary Compare.
    if (IsNullValue(value) && (op == Op::Equal || op == Op::NotEqual)) {
        node->kind = op == Op::Equal ? Kind::IsNull : Kind::NotNull;
    } else {
        node->kind = Kind::Compare;
        node->op = op;
        node->value = value;
    }
    return Filter(node);
}

Filter Filter::isNull(const QString &field)
{
    return where(field, Op::Equal, QVariant());
}

Filter Filter::notNull(const QString &field)
{
    return where(field, Op::NotEqual, QVariant());
}

Filter Filter::all(const QList<Filter> &parts)
{
    return Filter(Combine(Kind::And, parts, [](const Filter &f) { return f.m_root; }));
}

Filter Filter::any(const QList<Filter> &parts)
{
    return Filter(Combine(Kind::Or, parts, [](const Filter &f) { return f.m_root; }));
}

Filter Filter::operator&&(const Filter &other) const
{
    return all({*this, other});
}

Filter Filter::operator||(const Filter &other) const
{
    return any({*this, other});
}

Filter Filter::operator!() const
{
    // NOT of the empty filter matches nothing.
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    if (m_root)
        node->children << m_root;
    return Filter(node);
}

bool Filter::isEmpty() const
{
    return !m_root;
}

Filter::Predicate Filter::bind(const QList<FieldDef> &fields, QString *errorText) const
{
    // The empty filter binds to a predicate that accepts every row.
    if (!m_root)
        return [](const QVariant *) {
            return true;
        };
    QString error;
    // Held through shared_ptr, so every copy of the returned predicate shares one bound tree
    // instead of copying it.
    auto bound = std::make_shared<Bound>(BindNode(m_root.get(), fields, &error));
    if (errorText)
        *errorText = error;
    return [bound](const QVariant *cells) {
        return Evaluate(*bound, cells);
    };
}

bool Filter::matches(const DataSet &dataSet, int storeRow) const
{
    if (!m_root)
        return true;
    // A row with no cells matches nothing. The filter is bound anew on each call, whereas bind()
    // resolves it once for many rows.
    const QVariant *cells = dataSet.cellsOf(static_cast<RowId>(storeRow));
    if (!cells)
        return false;
    return bind(dataSet.fields())(cells);
}

QString Filter::errorFor(const DataSet &dataSet) const
{
    QString error;
    // The predicate is discarded; only the first unknown-field message is kept.
    bind(dataSet.fields(), &error);
    return error;
}

QString Filter::describe() const
{
    return m_root ? Describe(m_root.get()) : QString();
}

} // namespace qv
