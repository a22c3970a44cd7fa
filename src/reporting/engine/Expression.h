#pragma once

// The expression language of report formulas and conditions. Deliberately small: names of
// fields, parameters (?name) and formulas (@name), literals, arithmetic, comparison, logic,
// text joining and a fixed list of pure functions. There is no way to call anything else,
// so a report file can never run code or reach files or the network.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace qv::report {

struct ExprNode;
struct AggregateCall;

// What an expression reads while it is evaluated. Each lookup returns false for an unknown
// name; the evaluator turns that into a message.
struct ExprContext
{
    std::function<bool(const QString &name, QVariant *value)> field;
    std::function<bool(const QString &name, QVariant *value)> parameter;
    // Formulas evaluate other expressions; error receives their own message.
    std::function<bool(const QString &name, QVariant *value, QString *error)> formula;
    int pageNumber = 0; // 0 when not known (outside page headers and footers)
    // Totals (Sum, Count, Avg, Min, Max) over rows other than the current one: only the
    // layout knows which rows a band covers. Unset: a total is an error.
    std::function<bool(const AggregateCall &call, QVariant *value, QString *error)> aggregate;
};

class Expression
{
public:
    Expression() = default;
    // Parses text; on failure isValid() is false and errorText() says where ("posizione N").
    static Expression parse(const QString &text);

    bool isValid() const { return m_root != nullptr; }
    bool isEmpty() const { return m_text.trimmed().isEmpty(); }
    QString text() const { return m_text; }
    QString errorText() const { return m_error; }
    int errorPosition() const { return m_errorPos; } // 1-based column in the text

    // Evaluates; false and error set for an unknown name, a type error, a division by zero.
    // Values: invalid QVariant = null, double, QString, bool, QDate/QDateTime, QByteArray.
    bool evaluate(const ExprContext &context, QVariant *result, QString *error) const;

    // A literal text expression ("..." with inner quotes doubled).
    static QString quoted(const QString &text);
    // The argument of a total, evaluated row by row by whoever answers the call.
    static Expression ofNode(std::shared_ptr<const ExprNode> node);

private:
    std::shared_ptr<const ExprNode> m_root;
    QString m_text;
    QString m_error;
    int m_errorPos = 0;
};

// A total met while evaluating: its argument is evaluated on each row of the scope.
struct AggregateCall
{
    QString function;          // "Sum", "Count", "Avg", "Min", "Max"
    QString scope;             // empty (the band's own), a group name, "report", "running", "page"
    Expression argument;       // evaluated on each row
    const void *key = nullptr; // the same call gives the same key for as long as it lives
};

// Values as a report shows them: numbers the program's way (2 decimals when not whole),
// dates dd/mm/yyyy, flags "SI"/"NO"... used by field items and ToText.
QString DisplayText(const QVariant &value);
bool TruthOf(const QVariant &value); // conditions: null and "" and 0 are false

} // namespace qv::report
