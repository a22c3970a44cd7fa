/*
 * Builds the typed arguments of a procedure call and renders each as the literal that
 * ProcCall::execText joins into the "EXEC" text. It also gives procedure bodies typed access to
 * argument values. Invalid dates and date-times become Null arguments. Typed digits stay text
 * until read: toInteger, toNumber and toFlag refuse a non-numeric text with DbError, while value()
 * falls back to binding the text.
 */
#include "ProcCall.h"

#include "DbError.h"

#include <QStringList>

#include <Routines.h>

namespace qv {

ProcArg ProcArg::text(const QString &value)
{
    return ProcArg(Kind::Text, value);
}

ProcArg ProcArg::id(const QString &guid)
{
    return ProcArg(Kind::Id, guid);
}

ProcArg ProcArg::integer(qint64 value)
{
    return ProcArg(Kind::Integer, value);
}

ProcArg ProcArg::number(double value)
{
    return ProcArg(Kind::Number, value);
}

ProcArg ProcArg::flag(bool value)
{
    // Flags are 0/1 integers in every table, so bind them as such.
    return ProcArg(Kind::Flag, value ? 1 : 0);
}

ProcArg ProcArg::date(const QDate &value)
{
    // An invalid date, such as a default-constructed QDate, becomes a Null argument, so it renders
    // as "null" and binds as a null value.
    if (!value.isValid())
        return null();
    return ProcArg(Kind::Date8, value);
}

ProcArg ProcArg::dateTime(const QDateTime &v)
{
    if (!v.isValid())
        return null();
    return ProcArg(Kind::DateTime, v);
}

ProcArg ProcArg::typed(const QString &digits)
{
    return ProcArg(Kind::Typed, digits);
}

ProcArg ProcArg::null()
{
    return ProcArg(Kind::Null, QVariant());
}

ProcArg ProcArg::textOrNull(const QString &value)
{
    return value.isEmpty() ? null() : text(value);
}

ProcArg ProcArg::idOrNull(const QString &guid)
{
    return guid.isEmpty() ? null() : id(guid);
}

QString ProcArg::sqlText() const
{
    switch (m_kind) {
    case Kind::Text:
    case Kind::Id:
        return QuoteSql(m_value.toString(), true);
    case Kind::Integer:
        return QString::number(m_value.toLongLong());
    case Kind::Number:
        return SqlNumberText(m_value.toDouble());
    case Kind::Flag:
        return m_value.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Date8:
        return QuoteSql(m_value.toDate().toString(QStringLiteral("yyyyMMdd")), true);
    case Kind::DateTime:
        return SqlDateTimeText(m_value.toDateTime());
    case Kind::Typed:
        // Typed digits appear unquoted and untrimmed, exactly as entered.
        return m_value.toString();
    case Kind::Null:
        break;
    }
    // Null falls out of the switch to the unquoted literal null.
    return QStringLiteral("null");
}

QString ProcArg::toText() const
{
    return isNull() ? QString() : m_value.toString();
}

qint64 ProcArg::toInteger() const
{
    if (isNull())
        return 0;
    if (m_kind == Kind::Typed) {
        bool ok = false;
        // Trimming lets " 42 " read as 42; an empty or non-numeric text fails the conversion and
        // is refused.
        const qint64 v = m_value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(
                DbError::Kind::Refused,
                QStringLiteral("Valore numerico non valido: \"%1\".").arg(m_value.toString()));
        return v;
    }
    if (m_kind == Kind::Number)
        return qRound64(m_value.toDouble());
    return m_value.toLongLong();
}

double ProcArg::toNumber() const
{
    if (isNull())
        return 0.0;
    if (m_kind == Kind::Typed) {
        bool ok = false;
        const double v = m_value.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw DbError(
                DbError::Kind::Refused,
                QStringLiteral("Valore numerico non valido: \"%1\".").arg(m_value.toString()));
        return v;
    }
    return m_value.toDouble();
}

bool ProcArg::toFlag() const
{
    if (isNull())
        return false;
    // Typed digits go through toInteger, so "0" gives false, "7" gives true and a non-numeric text
    // throws.
    if (m_kind == Kind::Typed)
        return toInteger() != 0;
    return m_value.toInt() != 0;
}

QString ProcCall::execText() const
{
    QString text = QStringLiteral("EXEC ") + m_name;
    // Without arguments there is no trailing space: a call named P renders as "EXEC P".
    if (m_args.isEmpty())
        return text;
    QStringList parts;
    parts.reserve(m_args.size());
    for (const ProcArg &arg : m_args)
        parts << arg.sqlText();
    return text + QLatin1Char(' ') + parts.join(QStringLiteral(", "));
}

} // namespace qv

namespace qv {

QVariant ProcArg::value() const
{
    if (m_kind != Kind::Typed)
        return m_value;
    const QString digits = m_value.toString().trimmed();
    bool ok = false;
    // The integer parse comes first so that "12" binds as qint64 12. "1.5" binds as the double
    // 1.5, and any other text binds as the original, untrimmed string.
    const qint64 i = digits.toLongLong(&ok);
    if (ok)
        return i;
    const double d = digits.toDouble(&ok);
    if (ok)
        return d;
    return m_value;
}

} // namespace qv
