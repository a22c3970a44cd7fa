/*
 * Computes for each table a digest that depends only on its content, so equal rows give equal
 * digests whichever engine holds them. Each value is first turned into canonical bytes by its
 * column kind: a single 'N' for null, otherwise 'V' plus an 8-byte big-endian length plus the
 * bytes. Each row is hashed with SHA-256 over its values in column order. The row digests are then
 * sorted and hashed again after the table name. tableDigest streams a SELECT of every column
 * through TableDigestBuilder, and databaseDigests repeats that for every table in copy order.
 */
#include "TableDigest.h"

#include "DatabaseCopy.h"
#include "Dialect.h"
#include "migrations/Migrations.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <DbError.h>
#include <algorithm>

namespace qv::server {

namespace {

// The length prefix keeps adjacent values from running together, so "ab","c" and "a","bc" hash
// differently. For example, "AB" becomes 'V', seven zero bytes, 0x02, 'A', 'B', which is 11 bytes.
// A null's single 'N' can never equal this form.
QByteArray lengthPrefixed(const QByteArray &bytes)
{
    QByteArray out(9, '\0');
    out[0] = 'V';
    qToBigEndian<quint64>(quint64(bytes.size()), out.data() + 1);
    return out + bytes;
}

// "12.345" -> "12.35", "-0.004" -> "0.00": on the decimal digits, so no binary rounding
// creeps in.
QString roundDecimalText(QString text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = plain.match(text);
    // Anything other than digits with an optional fraction returns empty, including "abc" and a
    // bare "." where both parts are empty. The caller then falls back to the raw text.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return {};
    QString whole = m.captured(1).isEmpty() ? QStringLiteral("0") : m.captured(1);
    QString fraction = m.captured(2);
    // Rounds half up, deciding only on the third decimal digit: "1.0049" rounds down to "1.00". In
    // "12.345" the digits "1234" become "1235", giving "12.35". In "9.995" the carry turns "999"
    // into "000" and prepends 1, giving "10.00".
    const bool roundUp = fraction.size() > 2 && fraction.at(2) >= u'5';
    fraction = fraction.left(2).leftJustified(2, u'0');
    QString digits = whole + fraction;
    if (roundUp) {
        int i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == u'9') {
            digits[i] = u'0';
            --i;
        }
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    whole = digits.left(digits.size() - 2);
    fraction = digits.right(2);
    // Leading zeros are dropped but one is kept: "007.5" becomes "7.50" and ".5" becomes "0.50".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // A value that rounds to zero loses its sign, so "-0.004" gives "0.00" and matches a stored
    // positive zero.
    const bool zero = whole == u"0" && fraction == u"00";
    return (negative && !zero ? QStringLiteral("-") : QString()) + whole + u'.' + fraction;
}

} // namespace

QString canonicalDecimal(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double: what the user typed.
        return roundDecimalText(
            QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers simply gain two decimals: 42 becomes "42.00".
        return roundDecimalText(value.toString());
    default: {
        QString text = value.toString().trimmed();
        bool isNumber = false;
        const double d = text.toDouble(&isNumber);
        if (!isNumber)
            return {};
        // Exponent forms ("1e-05") are rare in stored text; their value decides.
        if (text.contains(u'e', Qt::CaseInsensitive))
            text = QString::number(d, 'f', QLocale::FloatingPointShortest);
        return roundDecimalText(text);
    }
    }
}

QString canonicalDateTime(const QVariant &value)
{
    // A QDateTime is formatted without any time zone. A text value accepts either 'T' or a space
    // as the separator, and text that does not match is returned trimmed as it stands.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QString text = value.toString().trimmed();
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return text;
    // Milliseconds: what timestamp(3) keeps and the SQLite form writes.
    return m.captured(1) + u'T' + m.captured(2) + u'.' +
           m.captured(3).left(3).leftJustified(3, u'0');
}

QByteArray canonicalValue(ColumnKind kind, const QVariant &value)
{
    // Null is tested before the kind, so a null has the same bytes in every column kind.
    if (value.isNull())
        return QByteArray(1, 'N');
    switch (kind) {
    case ColumnKind::Id:
    case ColumnKind::Text:
        return lengthPrefixed(value.toString().toUtf8());
    case ColumnKind::Integer:
    case ColumnKind::Flag: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok)
            return lengthPrefixed(QByteArray::number(n));
        // A whole number stored as 2.0 by an older writer is still 2.
        const double d = value.toDouble(&ok);
        if (ok && d == double(qlonglong(d)))
            return lengthPrefixed(QByteArray::number(qlonglong(d)));
        return lengthPrefixed(value.toString().toUtf8());
    }
    case ColumnKind::Real:
    case ColumnKind::Amount: {
        // Real and Amount both compare at two decimals; text that is not a number is hashed as it
        // stands.
        const QString decimal = canonicalDecimal(value);
        return lengthPrefixed((decimal.isEmpty() ? value.toString() : decimal).toUtf8());
    }
    case ColumnKind::DateTime:
        return lengthPrefixed(canonicalDateTime(value).toUtf8());
    case ColumnKind::Picture:
        return lengthPrefixed(value.toByteArray());
    }
    // Fallback for a kind value outside the listed enumerators.
    return lengthPrefixed(value.toString().toUtf8());
}

QString selectAllStatement(const TableSchema &table, Engine engine)
{
    QStringList columns;
    for (const ColumnSchema &c : table.columns) {
        // On PostgreSQL the timestamp is converted to the text form canonicalDateTime produces, so
        // both engines hash the same characters. The select keeps the order of table.columns,
        // which addRow relies on when it reads values by index.
        if (engine == Engine::PostgreSQL && c.kind == ColumnKind::DateTime)
            columns
                << QStringLiteral("to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS') AS %1").arg(c.name);
        else
            columns << c.name;
    }
    return QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table.name);
}

TableDigestBuilder::TableDigestBuilder(const TableSchema &table)
    : m_table(table)
{}

void TableDigestBuilder::addRow(const QList<QVariant> &values)
{
    QCryptographicHash row(QCryptographicHash::Sha256);
    for (int i = 0; i < m_table.columns.size(); ++i)
        row.addData(canonicalValue(m_table.columns.at(i).kind, values.value(i)));
    m_rowDigests << row.result();
}

TableDigest TableDigestBuilder::result() const
{
    // Sorted digests instead of rows sorted by key: the engines order texts by different
    // collations, and the keys are unique anyway.
    QList<QByteArray> sorted = m_rowDigests;
    std::sort(sorted.begin(), sorted.end());
    QCryptographicHash all(QCryptographicHash::Sha256);
    // Hashing the table name first makes two tables with identical rows digest differently. An
    // empty table still gets a digest, over its name only, with a count of 0.
    all.addData(m_table.name.toUtf8());
    for (const QByteArray &d : sorted)
        all.addData(d);
    return {m_table.name, qint64(sorted.size()), all.result()};
}

TableDigest tableDigest(Session &session, const TableSchema &table)
{
    Session::Use use(session);
    QSqlQuery q(session.database());
    // Forward-only streams rows without caching them. HighPrecision makes PostgreSQL numerics
    // arrive as text, so they take the decimal-text path instead of being rounded through a
    // double.
    q.setForwardOnly(true);
    if (session.engine() == Engine::PostgreSQL)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(selectAllStatement(table, session.engine())))
        session.raise(q.lastError());
    TableDigestBuilder builder(table);
    QList<QVariant> values(table.columns.size());
    while (q.next()) {
        for (int i = 0; i < values.size(); ++i)
            values[i] = q.value(i);
        builder.addRow(values);
    }
    // An error met while fetching ends the loop just as the last row does, so it is checked here
    // after the loop.
    if (q.lastError().isValid())
        session.raise(q.lastError());
    return builder.result();
}

TableDigest tableDigest(Session &session, const QString &table)
{
    // The name must match a known table exactly; any other name is refused before any statement
    // runs.
    for (const TableSchema *t : tablesInCopyOrder())
        if (t->name == table)
            return tableDigest(session, *t);
    throw DbError(DbError::Kind::Refused, QStringLiteral("Tabella sconosciuta: %1").arg(table));
}

QList<TableDigest> databaseDigests(Session &session)
{
    QList<TableDigest> out;
    // Runs one full-table query per table, in copy order, so the digests come back in the same
    // order on both engines.
    for (const TableSchema *table : tablesInCopyOrder())
        out << tableDigest(session, *table);
    return out;
}

} // namespace qv::server
