#pragma once

// What kind of value a type holds, decided once for every layer: the session types a
// driver's columns with it, the expressions and totals tell numbers and dates with it, and
// the data set and the grid windows treat number and date fields alike through it.
//
// Below, in namespace detail, the conversions between cell values and field types that the
// data set, its filters and its XML form share; those are internal to the data library.

#include "DataSet.h"

#include <QDateTime>
#include <QMetaType>
#include <QVariant>

namespace qv {

// Typed nulls coming from SQL drivers count as null, like an invalid variant.
inline bool IsNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// The type a field of this type stores its values as.
QMetaType MetaTypeOf(FieldType type);

// The field type that holds values of this type: integers of any width, floating-point
// numbers, flags, dates, date-times, times and bytes; anything else is text.
FieldType FieldTypeOf(QMetaType type);

// Integers, floating-point numbers and currency.
bool IsNumberType(FieldType type);

// Dates and date-times; a time of day is no date.
bool IsDateType(FieldType type);

// The same questions asked of a value by its type (a typed null still has its type).
inline bool IsNumberValue(const QVariant &v)
{
    return IsNumberType(FieldTypeOf(v.metaType()));
}
inline bool IsDateValue(const QVariant &v)
{
    return IsDateType(FieldTypeOf(v.metaType()));
}

} // namespace qv

namespace qv::detail {

// The value as the field type stores it: integers as qlonglong, numbers as double, texts
// as QString and so on. ok is false when the value cannot be read as that type; the
// result is then a null variant.
QVariant ToFieldType(const QVariant &value, FieldType type, bool *ok = nullptr);

// What the store keeps: nulls as invalid variants, everything else converted to the field
// type when it can be, and otherwise kept as given so that nothing is lost.
QVariant NormalizeCell(const QVariant &value, FieldType type);

bool IsTextType(FieldType type);

// Orders date-times. Local times (what drivers return) order by their wall-clock reading,
// which avoids asking the time-zone database per value; a column is expected to hold one
// kind of time, as a query result does.
qint64 DateTimeKey(const QDateTime &value);

// Three-way comparison by field type (texts without case); nulls are the lowest value.
int CompareCells(const QVariant &a, const QVariant &b, FieldType type);

} // namespace qv::detail
