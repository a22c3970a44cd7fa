#pragma once

// Conversions between cell values and field types, shared by the data set, its filters
// and its XML form. Internal to the data library.

#include "DataSet.h"

#include <QDateTime>
#include <QMetaType>
#include <QVariant>

namespace qv::detail {

// Typed nulls coming from SQL drivers count as null, like an invalid variant.
inline bool IsNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QMetaType MetaTypeOf(FieldType type);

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
