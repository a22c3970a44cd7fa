#pragma once

// A call of a server procedure by name with typed arguments. The call renders the
// statement text "EXEC name arg, arg" for the debug log and for tests; the procedure
// itself always runs its SQL with bound parameters.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace qv {

class ProcArg
{
public:
    enum class Kind { Text, Id, Integer, Number, Flag, Date8, DateTime, Typed, Null };

    static ProcArg text(const QString &value);   // 'text' with inner ' doubled
    static ProcArg id(const QString &guid);      // same rendering as text
    static ProcArg integer(qint64 value);        // digits
    static ProcArg number(double value);         // SqlNumberText: "." decimals
    static ProcArg flag(bool value);             // 1 / 0
    static ProcArg date(const QDate &value);     // 'yyyymmdd'
    static ProcArg dateTime(const QDateTime &v); // 'yyyymmdd hh:nn:ss'
    // Digits typed by the operator, rendered unquoted as typed; the value is bound as a
    // number (an empty or non-numeric text is refused when the procedure runs).
    static ProcArg typed(const QString &digits);
    static ProcArg null();
    // Null when the text is empty, otherwise text(): the usual "missing value" rule.
    static ProcArg textOrNull(const QString &value);
    static ProcArg idOrNull(const QString &guid);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    // What is bound: typed digits become a number (the text itself when not numeric).
    QVariant value() const;
    QString sqlText() const; // how it appears in the EXEC text

    // Typed access for procedure bodies (a Null argument gives the empty/zero value).
    QString toText() const;
    qint64 toInteger() const;
    double toNumber() const;
    bool toFlag() const;

private:
    ProcArg(Kind kind, QVariant value)
        : m_kind(kind)
        , m_value(std::move(value))
    {}
    Kind m_kind;
    QVariant m_value;
};

class ProcCall
{
public:
    ProcCall() = default;
    ProcCall(QString name, QList<ProcArg> args = {})
        : m_name(std::move(name))
        , m_args(std::move(args))
    {}

    const QString &name() const { return m_name; }
    const QList<ProcArg> &args() const { return m_args; }
    ProcCall &operator<<(const ProcArg &arg)
    {
        m_args.append(arg);
        return *this;
    }
    // "EXEC " + name + " " + arguments joined by ", "; "EXEC " + name without arguments.
    QString execText() const;

private:
    QString m_name;
    QList<ProcArg> m_args;
};

} // namespace qv
