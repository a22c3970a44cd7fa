/*
 * Converts cell values between QVariant and the field types. MetaTypeOf and FieldTypeOf map each
 * field type to its storage type and back. ToFieldType converts a value into a field's storage
 * type and reports success through ok. NormalizeCell uses ToFieldType but keeps the input when
 * conversion fails. CompareCells orders two cells three-way and reads both through the field
 * type's accessors, so it gives meaningful results on values already normalized. Text is parsed in
 * ISO form first and then in day-first forms.
 */
#include "FieldValue.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace qv::detail {

namespace {

// Dates typed by the operator use the program's "dd/mm/yyyy"; drivers and files use ISO.
QDate DateFromText(const QString &text)
{
    // Only the first ten characters are read, so "2024-03-05T10:30" yields 5 March 2024; ISO is
    // tried before the day-first form "05/03/2024".
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("dd/MM/yyyy"));
    return d;
}

QDateTime DateTimeFromText(const QString &text)
{
    QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    // A space at index 10 is turned into 'T' and parsed again, so "2024-03-05 10:30:00" is
    // accepted.
    if (t.size() > 10 && t.at(10) == u' ') {
        t[10] = u'T';
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
    }
    for (const auto *format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm"}) {
        dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    // A bare date counts only when the text is exactly ten characters long, and it then means
    // midnight; longer text that no format could read gives an invalid date-time, which
    // ToFieldType reports as failure.
    const QDate d = DateFromText(t);
    return d.isValid() && t.size() == 10 ? d.startOfDay() : QDateTime();
}

QTime TimeFromText(const QString &text)
{
    const QString t = text.trimmed();
    // Formats run from most to least precise, so "10:30" fails the first two and is read by HH:mm;
    // anything else gives an invalid time.
    for (const auto *format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return QTime();
}

bool IsTextVariant(const QVariant &v)
{
    // Only a QString variant counts as text; byte arrays and every other type take the non-text
    // branches in ToFieldType.
    return v.metaType().id() == QMetaType::QString;
}

} // namespace

} // namespace qv::detail

namespace qv {

// Guid shares QString and Currency shares double, so a stored value alone cannot tell those pairs
// apart; a value outside the enumerators falls back to QString.
QMetaType MetaTypeOf(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Guid:
        return QMetaType::fromType<QString>();
    case FieldType::Integer:
        return QMetaType::fromType<qlonglong>();
    case FieldType::Float:
    case FieldType::Currency:
        return QMetaType::fromType<double>();
    case FieldType::Bool:
        return QMetaType::fromType<bool>();
    case FieldType::Date:
        return QMetaType::fromType<QDate>();
    case FieldType::DateTime:
        return QMetaType::fromType<QDateTime>();
    case FieldType::Time:
        return QMetaType::fromType<QTime>();
    case FieldType::Blob:
        return QMetaType::fromType<QByteArray>();
    }
    return QMetaType::fromType<QString>();
}

FieldType FieldTypeOf(QMetaType type)
{
    // This never returns Guid or Currency, and any type not listed, QString included, becomes
    // String.
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

bool IsNumberType(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::Float || type == FieldType::Currency;
}

bool IsDateType(FieldType type)
{
    return type == FieldType::Date || type == FieldType::DateTime;
}

} // namespace qv

namespace qv::detail {

bool IsTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::Guid;
}

// Null input gives a null result with ok true, and a value already in the storage type comes back
// unchanged; otherwise each case converts and reports through done, which also blanks the result
// on failure.
QVariant ToFieldType(const QVariant &value, FieldType type, bool *ok)
{
    bool good = false;
    QVariant result;
    const auto done = [&](const QVariant &v, bool success) {
        good = success;
        result = success ? v : QVariant();
    };
    if (IsNullValue(value)) {
        if (ok)
            *ok = true;
        return QVariant();
    }
    if (value.metaType() == MetaTypeOf(type)) {
        if (ok)
            *ok = true;
        return value;
    }
    switch (type) {
    case FieldType::String:
    case FieldType::Guid:
        done(value.toString(), value.canConvert<QString>());
        break;
    case FieldType::Integer: {
        bool converted = false;
        qlonglong i = 0;
        if (IsTextVariant(value)) {
            // Text must be a whole integer after trimming: "12" converts, while "12.5" and "12abc"
            // fail.
            i = value.toString().trimmed().toLongLong(&converted);
        } else if (value.metaType().id() == QMetaType::Double ||
                   value.metaType().id() == QMetaType::Float) {
            const double d = value.toDouble();
            // A floating value converts only when it is finite and whole, so 3.0 gives 3 and 3.5
            // fails; the 9.0e18 bound lies below the qlonglong maximum (about 9.22e18), so the
            // cast cannot overflow.
            converted = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18;
            i = static_cast<qlonglong>(d);
        } else {
            i = value.toLongLong(&converted);
        }
        done(i, converted);
        break;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        bool converted = false;
        double d = 0;
        if (IsTextVariant(value)) {
            const QString t = value.toString().trimmed();
            d = t.toDouble(&converted);
            if (!converted)
                d = QLocale(QLocale::Italian).toDouble(t, &converted);
        } else {
            d = value.toDouble(&converted);
        }
        done(d, converted);
        break;
    }
    case FieldType::Bool: {
        if (IsTextVariant(value)) {
            const QString t = value.toString().trimmed().toLower();
            // Trimmed, lower-cased text; any word outside these two lists fails.
            if (t == u"1" || t == u"true" || t == u"si" || t == u"-1")
                done(true, true);
            else if (t == u"0" || t == u"false" || t == u"no")
                done(false, true);
            else
                done(QVariant(), false);
        } else {
            bool converted = false;
            const qlonglong i = value.toLongLong(&converted);
            // Non-text values go through toLongLong, so any nonzero number is true.
            done(i != 0, converted);
        }
        break;
    }
    case FieldType::Date: {
        QDate d;
        // Only a date-time (its date part) or text becomes a date; any other type leaves d invalid
        // and fails.
        if (value.metaType().id() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else if (IsTextVariant(value))
            d = DateFromText(value.toString());
        done(d, d.isValid());
        break;
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (value.metaType().id() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (IsTextVariant(value))
            dt = DateTimeFromText(value.toString());
        done(dt, dt.isValid());
        break;
    }
    case FieldType::Time: {
        QTime t;
        // Only a date-time (its time part) or text becomes a time; other types fail.
        if (value.metaType().id() == QMetaType::QDateTime)
            t = value.toDateTime().time();
        else if (IsTextVariant(value))
            t = TimeFromText(value.toString());
        done(t, t.isValid());
        break;
    }
    case FieldType::Blob:
        // Text always converts, as its UTF-8 bytes.
        if (IsTextVariant(value))
            done(value.toString().toUtf8(), true);
        else
            done(value.toByteArray(), value.canConvert<QByteArray>());
        break;
    }
    if (ok)
        *ok = good;
    return result;
}

// Unlike ToFieldType, a failed conversion returns the input itself: the text "abc" in an Integer
// field stays the QString "abc", so stored cells are not always in the storage type.
QVariant NormalizeCell(const QVariant &value, FieldType type)
{
    if (IsNullValue(value))
        return QVariant();
    if (value.metaType() == MetaTypeOf(type))
        return value;
    bool ok = false;
    QVariant converted = ToFieldType(value, type, &ok);
    return ok ? converted : value;
}

qint64 DateTimeKey(const QDateTime &value)
{
    // Non-local date-times order by epoch milliseconds. Local ones use the Julian day times
    // 86,400,000 plus milliseconds into the day, so 10:00:01 ranks 1000 above 10:00:00 on the same
    // date.
    if (value.timeSpec() != Qt::LocalTime)
        return value.toMSecsSinceEpoch();
    return value.date().toJulianDay() * qint64(86'400'000) + value.time().msecsSinceStartOfDay();
}

int CompareCells(const QVariant &a, const QVariant &b, FieldType type)
{
    const bool na = IsNullValue(a);
    const bool nb = IsNullValue(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const auto three = [](auto x, auto y) {
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    switch (type) {
    case FieldType::String:
    case FieldType::Guid:
        // Without case, "abc" and "ABC" compare equal.
        return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    case FieldType::Integer:
    case FieldType::Bool:
        // Bool orders as an integer, false (0) before true (1).
        return three(a.toLongLong(), b.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        return three(a.toDouble(), b.toDouble());
    case FieldType::Date:
        return three(a.toDate().toJulianDay(), b.toDate().toJulianDay());
    case FieldType::DateTime: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        // Mixed kinds of time cannot share wall-clock keys, so they fall back to epoch
        // milliseconds.
        if (x.timeSpec() != y.timeSpec())
            return three(x.toMSecsSinceEpoch(), y.toMSecsSinceEpoch());
        return three(DateTimeKey(x), DateTimeKey(y));
    }
    case FieldType::Time:
        return three(a.toTime().msecsSinceStartOfDay(), b.toTime().msecsSinceStartOfDay());
    case FieldType::Blob:
        return three(a.toByteArray(), b.toByteArray());
    }
    // Reached only for a type outside the enumerators, which compares as equal.
    return 0;
}

} // namespace qv::detail
