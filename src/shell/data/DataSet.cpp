/*
 * Holds a table of typed rows in memory, split into a Store and one View per DataSet. The Store
 * has the field definitions, all cells in one flat vector with one cell per field per row slot, a
 * state per slot and a version counter. The View has the visible order of row ids, the current
 * row, the sort and the filter. Every change raises the store's version, and a view that lags is
 * rebuilt lazily by syncView on its next read, so a clone sharing the store re-filters and
 * re-sorts only when next used. Row ids are firstId plus the slot, and removed rows keep their
 * slot marked Removed. With change tracking on, the store keeps modified rows' first values and
 * deleted rows' values until acceptChanges.
 */
#include "DataSet.h"

#include "DataSetStore.h"
#include "FieldValue.h"
#include "Routines.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace qv {

namespace {
Q_LOGGING_CATEGORY(lcData, "qv.data")
} // namespace

// Access for the copy routines, which work on the store directly to stay fast.
struct DataSetAccess
{
    // Exposes the private store, view and row routines to the free copy functions below; view()
    // resyncs the view before handing it out.
    static DataSet::Store &store(DataSet &d) { return *d.m_store; }
    static const DataSet::Store &store(const DataSet &d) { return *d.m_store; }
    static DataSet::View &view(const DataSet &d)
    {
        d.syncView();
        return *d.m_view;
    }
    static int appendCells(DataSet &d, const QVariant *values, qsizetype count, const int *sourceOf)
    {
        return d.appendCells(values, count, sourceOf);
    }
    static void removeIds(DataSet &d, const std::vector<RowId> &ids) { d.removeIds(ids); }
    static const QVariant *cells(const DataSet &d, RowId id) { return d.cellsOf(id); }
};

// ---- Sorting ------------------------------------------------------------------------------

QList<SortKey> ParseSortText(const QString &text, bool *ok)
{
    // Each comma-separated part is a field name with an optional ASC or DESC in any case: "Name
    // DESC, Id" gives Name descending, then Id ascending. A trailing comma, as in "Name,", fails,
    // while a blank text gives an empty list with ok set to true. On failure the list comes back
    // empty.
    QList<SortKey> keys;
    bool good = true;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString &part : text.split(u',')) {
        const QStringList words = part.trimmed().split(spaces, Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2) {
            // "a, , b" or "a b c" is not a sort text; an entirely empty text is fine.
            if (!(words.isEmpty() && text.trimmed().isEmpty()))
                good = false;
            continue;
        }
        SortKey key;
        key.field = words.front();
        if (words.size() == 2) {
            if (words.at(1).compare(u"DESC", Qt::CaseInsensitive) == 0)
                key.descending = true;
            else if (words.at(1).compare(u"ASC", Qt::CaseInsensitive) != 0)
                good = false;
        }
        keys << key;
    }
    if (!good)
        keys.clear();
    if (ok)
        *ok = good;
    return keys;
}

namespace {

// Accents do not split the order of Italian words ("è" sorts with "e"). The full Unicode
// decomposition is only paid for texts with letters beyond Latin-1.
QString FullTextSortKey(const QString &text)
{
    // Case folding comes before NFD, and the non-spacing marks left by the decomposition are then
    // dropped: "Ā" folds to "ā", decomposes to "a" plus a macron, and keys as "a".
    const QString decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    return stripped;
}

// Base letters of U+00C0..U+00FF in lower case; 0 where there is none (Æ, Ð, ×, Þ, ß...).
constexpr char16_t Latin1Base[64] = {
    u'a', u'a', u'a', u'a', u'a', u'a', 0,    u'c', u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',
    0,    u'n', u'o', u'o', u'o', u'o', u'o', 0,    u'o', u'u', u'u', u'u', u'u', u'y', 0,    0,
    u'a', u'a', u'a', u'a', u'a', u'a', 0,    u'c', u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',
    0,    u'n', u'o', u'o', u'o', u'o', u'o', 0,    u'o', u'u', u'u', u'u', u'u', u'y', 0,    u'y'};

// Works in three tiers by cost. The lower-case ASCII prefix is scanned first. ASCII capitals and
// Latin-1 letters are then mapped one code unit at a time. The first code unit from U+0100 up
// sends the whole text to FullTextSortKey. "Città" keys as "citta" without any decomposition.
QString TextSortKey(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *src = text.constData();
    qsizetype i = 0;
    // Texts already in lower-case ASCII are shared, not copied.
    while (i < n && src[i].unicode() < 0x80 && !(src[i] >= u'A' && src[i] <= u'Z'))
        ++i;
    if (i == n)
        return text;
    // Filled from i onward; the prefix scanned so far is copied unchanged.
    QString key(n, Qt::Uninitialized);
    QChar *dst = key.data();
    std::copy(src, src + i, dst);
    for (; i < n; ++i) {
        char16_t c = src[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        } else if (c >= 0xC0 && c <= 0xFF && Latin1Base[c - 0xC0]) {
            c = Latin1Base[c - 0xC0];
        } else if (c >= 0x100) {
            return FullTextSortKey(text);
        } else {
            c = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
        dst[i] = QChar(c);
    }
    return key;
}

// One sort key's values, extracted once before sorting.
struct KeyColumn
{
    // Holds the values of one key for the rows, in the order being sorted, in the vector that
    // matches kind; the other vectors stay empty.
    enum class Kind { Integer, Real, Text, Bytes } kind = Kind::Integer;
    bool descending = false;
    std::vector<quint8> isNull;
    std::vector<qint64> integers;
    std::vector<double> reals;
    std::vector<QString> texts;
    // The first twelve characters of each text packed in code-unit order: most comparisons
    // end here without touching the texts themselves, which are scattered on the heap.
    std::vector<std::array<quint64, 3>> prefixes;
    std::vector<QByteArray> bytes;

    static int comparePrefixes(const std::array<quint64, 3> &x, const std::array<quint64, 3> &y)
    {
        for (size_t i = 0; i < 3; ++i) {
            if (x[i] != y[i])
                return x[i] < y[i] ? -1 : 1;
        }
        return 0;
    }

    // Code-unit order of two texts whose prefixes are equal, so their first characters
    // (up to twelve) are too.
    static int compareTails(const QString &x, const QString &y)
    {
        const qsizetype common = std::min(x.size(), y.size());
        const char16_t *p = reinterpret_cast<const char16_t *>(x.constData());
        const char16_t *q = reinterpret_cast<const char16_t *>(y.constData());
        // Starts past the twelve units the packed prefixes already compared. When one text is a
        // prefix of the other, length decides: "abcdefghijklm" sorts before "abcdefghijklmn".
        for (qsizetype i = std::min<qsizetype>(common, 12); i < common; ++i) {
            if (p[i] != q[i])
                return p[i] < q[i] ? -1 : 1;
        }
        return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }

    // Packs four UTF-16 units per word, the first in the high bits, so comparing the three words
    // as integers follows code-unit order. Texts shorter than twelve units from offset are padded
    // with zeros: "ab" gives word 0 = 'a' << 48 | 'b' << 32, with words 1 and 2 zero.
    static std::array<quint64, 3> prefixOf(const QString &text, qsizetype offset = 0)
    {
        std::array<quint64, 3> p{0, 0, 0};
        const qsizetype n = std::clamp<qsizetype>(text.size() - offset, 0, 12);
        const QChar *c = text.constData() + offset;
        for (qsizetype i = 0; i < n; ++i)
            p[size_t(i / 4)] |= quint64(c[i].unicode()) << (16 * (3 - i % 4));
        return p;
    }

    // Nulls come before every value when ascending, and after them once descending reverses the
    // result. Two nulls tie, so later keys decide.
    int compare(size_t a, size_t b) const
    {
        const bool na = isNull[a];
        const bool nb = isNull[b];
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        switch (kind) {
        case Kind::Integer:
            return integers[a] < integers[b] ? -1 : (integers[b] < integers[a] ? 1 : 0);
        case Kind::Real:
            return reals[a] < reals[b] ? -1 : (reals[b] < reals[a] ? 1 : 0);
        case Kind::Text:
            if (const int c = comparePrefixes(prefixes[a], prefixes[b]))
                return c;
            return compareTails(texts[a], texts[b]);
        case Kind::Bytes:
            return bytes[a] < bytes[b] ? -1 : (bytes[b] < bytes[a] ? 1 : 0);
        }
        return 0;
    }
};

// A template only because the store's type is private to DataSet.
template<class Store>
KeyColumn
BuildKeyColumn(const Store &store, const std::vector<RowId> &order, int field, bool descending)
{
    KeyColumn key;
    key.descending = descending;
    const FieldType type = store.fields.at(field).type;
    const size_t n = order.size();
    key.isNull.assign(n, 0);
    // Values already stored with the field's metatype are read in place; others are converted
    // first.
    const QMetaType storedType = MetaTypeOf(type);
    switch (type) {
    case FieldType::String:
    case FieldType::Guid:
        key.kind = KeyColumn::Kind::Text;
        key.texts.resize(n);
        key.prefixes.resize(n);
        break;
    case FieldType::Float:
    case FieldType::Currency:
        key.kind = KeyColumn::Kind::Real;
        key.reals.resize(n);
        break;
    case FieldType::Blob:
        key.kind = KeyColumn::Kind::Bytes;
        key.bytes.resize(n);
        break;
    default:
        key.kind = KeyColumn::Kind::Integer;
        key.integers.resize(n);
        break;
    }
    for (size_t i = 0; i < n; ++i) {
        const QVariant &raw = store.row(order[i])[field];
        if (IsNullValue(raw)) {
            key.isNull[i] = 1;
            continue;
        }
        bool ok = true;
        QVariant converted;
        const bool typed = raw.metaType() == storedType;
        if (!typed)
            converted = detail::ToFieldType(raw, type, &ok);
        const QVariant &v = typed ? raw : converted;
        if (!ok) {
            key.isNull[i] = 1; // a value that never was of its field's type sorts as unknown
            continue;
        }
        switch (type) {
        case FieldType::String:
        case FieldType::Guid:
            // Texts are keyed through TextSortKey, so the sort ignores case, and accents on
            // Latin-1 and decomposable letters.
            key.texts[i] = TextSortKey(*static_cast<const QString *>(v.constData()));
            key.prefixes[i] = KeyColumn::prefixOf(key.texts[i]);
            break;
        case FieldType::Float:
        case FieldType::Currency:
            key.reals[i] = v.toDouble();
            break;
        case FieldType::Blob:
            key.bytes[i] = v.toByteArray();
            break;
        case FieldType::Integer:
            key.integers[i] = v.toLongLong();
            break;
        case FieldType::Bool:
            key.integers[i] = v.toBool() ? 1 : 0;
            break;
        case FieldType::Date:
            // Dates, date-times and times become integers, so they share the integer comparison.
            key.integers[i] = v.toDate().toJulianDay();
            break;
        case FieldType::DateTime:
            key.integers[i] = detail::DateTimeKey(v.toDateTime());
            break;
        case FieldType::Time:
            key.integers[i] = v.toTime().msecsSinceStartOfDay();
            break;
        }
    }
    return key;
}

// One row in the text sort: twelve characters of its key from some offset, packed.
struct TextItem
{
    std::array<quint64, 3> chunk;
    // The row's position in the key column, which is its original place; it is also the final
    // tie-break.
    quint32 index;
    quint16 isNull;
    quint16 rest; // characters left from the offset, capped at 13 ("more than twelve")
};

// Sorts items (all sharing their first `offset` characters) by the next twelve, then each
// run that still ties on more than twelve by the twelve after that: every level sorts a
// compact array and reads each text once, instead of chasing two pointers per comparison.
// Runs whose texts are entirely equal are left to `finish` for the remaining keys.
void SortTextItems(std::vector<TextItem> &items,
                   size_t lo,
                   size_t hi,
                   qsizetype offset,
                   const KeyColumn &lead,
                   std::vector<std::pair<size_t, size_t>> &finish)
{
    // At the top level, chunk and rest come from the prefixes already built; deeper levels repack
    // them from their offset.
    if (offset > 0) {
        for (size_t i = lo; i < hi; ++i) {
            const QString &text = lead.texts[items[i].index];
            items[i].chunk = KeyColumn::prefixOf(text, offset);
            items[i].rest = quint16(std::min<qsizetype>(text.size() - offset, 13));
        }
    }
    const bool descending = lead.descending;
    // Orders nulls first, then the chunk, then the remaining length, so among texts equal in these
    // twelve units the shorter sorts first. Descending flips all of this, but the index tie-break
    // stays ascending, so ties keep their original order.
    std::sort(items.begin() + qsizetype(lo),
              items.begin() + qsizetype(hi),
              [descending](const TextItem &x, const TextItem &y) {
                  int c = 0;
                  if (x.isNull != y.isNull)
                      c = x.isNull ? -1 : 1;
                  else if ((c = KeyColumn::comparePrefixes(x.chunk, y.chunk)) == 0 &&
                           x.rest != y.rest)
                      c = x.rest < y.rest ? -1 : 1;
                  if (c != 0)
                      return descending ? c > 0 : c < 0;
                  return x.index < y.index;
              });
    size_t start = lo;
    // Walks runs of equal items; i reaching hi closes the last run. Runs of one item need nothing
    // more.
    for (size_t i = lo + 1; i <= hi; ++i) {
        if (i < hi && items[i].isNull == items[start].isNull &&
            items[i].rest == items[start].rest &&
            KeyColumn::comparePrefixes(items[i].chunk, items[start].chunk) == 0)
            continue;
        if (i - start > 1) {
            // A run with more than twelve units left goes twelve units deeper: "ABCDEFGHIJKL1" and
            // "ABCDEFGHIJKL2" tie at offset 0 and are separated at offset 12. A run of nulls, or
            // of texts that ended within these units, holds equal texts and goes to finish for the
            // later keys.
            if (!items[start].isNull && items[start].rest > 12)
                SortTextItems(items, start, i, offset + 12, lead, finish);
            else
                finish.emplace_back(start, i);
        }
        start = i;
    }
}

// Positions 0..n-1 in sorted order. Ties keep their original order (the index is the last
// key), so the result is that of a stable sort while std::sort does the work.
std::vector<quint32> SortedPermutation(const std::vector<KeyColumn> &keys, size_t n)
{
    // Compares on all keys in turn, ending on the original position, so std::sort gives the result
    // of a stable sort.
    const auto full = [&keys](quint32 a, quint32 b) {
        for (const KeyColumn &key : keys) {
            const int c = key.compare(a, b);
            if (c != 0)
                return key.descending ? c > 0 : c < 0;
        }
        return a < b;
    };
    std::vector<quint32> perm(n);
    const KeyColumn &lead = keys.front();
    // A lead key that is not text is sorted with the full comparison directly.
    if (lead.kind != KeyColumn::Kind::Text) {
        std::iota(perm.begin(), perm.end(), 0u);
        std::sort(perm.begin(), perm.end(), full);
        return perm;
    }
    std::vector<TextItem> items(n);
    // Items are seeded from the lead key's nulls and packed prefixes, with rest being the text's
    // length capped at 13.
    for (size_t i = 0; i < n; ++i) {
        items[i] = TextItem{lead.prefixes[i],
                            quint32(i),
                            quint16(lead.isNull[i]),
                            quint16(std::min<qsizetype>(lead.texts[i].size(), 13))};
    }
    std::vector<std::pair<size_t, size_t>> finish;
    SortTextItems(items, 0, n, 0, lead, finish);
    for (size_t i = 0; i < n; ++i)
        perm[i] = items[i].index;
    // With one key, each finish run is already in original order through the index tie-break. With
    // more keys, each run is re-sorted by the full comparison, whose lead key ties within the run.
    if (keys.size() > 1) {
        for (const auto &[from, to] : finish)
            std::sort(perm.begin() + qsizetype(from), perm.begin() + qsizetype(to), full);
    }
    return perm;
}

// Field names match without regard to case. The first match wins, and -1 is returned when none
// matches.
int FieldIndexIn(const QList<FieldDef> &fields, QStringView name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------

DataSet::DataSet()
    : m_store(std::make_shared<Store>())
    , m_view(std::make_unique<View>())
{}

DataSet::DataSet(QList<FieldDef> fields)
    : DataSet()
{
    m_store->fields = std::move(fields);
}

// Copies both the store and the view, so the copy is independent of the original, unlike clone.
DataSet::DataSet(const DataSet &other)
    : m_store(std::make_shared<Store>(*other.m_store))
    , m_view(std::make_unique<View>(*other.m_view))
{}

DataSet &DataSet::operator=(const DataSet &other)
{
    if (this != &other) {
        m_store = std::make_shared<Store>(*other.m_store);
        m_view = std::make_unique<View>(*other.m_view);
    }
    return *this;
}

// A moved-from set is left empty but usable, as a moved-from QList would be.
DataSet::DataSet(DataSet &&other) noexcept
    : m_store(std::exchange(other.m_store, std::make_shared<Store>()))
    , m_view(std::exchange(other.m_view, std::make_unique<View>()))
{}

// Swaps, so other ends up holding this set's previous store and view.
DataSet &DataSet::operator=(DataSet &&other) noexcept
{
    std::swap(m_store, other.m_store);
    std::swap(m_view, other.m_view);
    return *this;
}
DataSet::~DataSet() = default;

// Shares the store and copies the view, so changes made through either set reach the other, while
// each keeps its own order, sort, filter and current row. syncView runs first, so the copied view
// is current and needs no rebuild.
DataSet DataSet::clone() const
{
    syncView();
    DataSet copy;
    copy.m_store = m_store;
    *copy.m_view = *m_view;
    return copy;
}

// Rises by one on every change to the fields, the rows or the values; an unchanged number means
// nothing changed.
quint64 DataSet::storeVersion() const
{
    return m_store->version;
}

// ---- View maintenance -----------------------------------------------------------------------

void DataSet::syncView() const
{
    if (m_view->version != m_store->version)
        rebuildView();
}

// Rebuilds the order from the store: live slots in slot order, then filtered, then sorted, and
// finally the current row restored.
void DataSet::rebuildView() const
{
    View &view = *m_view;
    const Store &store = *m_store;
    const bool hadCurrent = view.current >= 0 && view.current < int(view.order.size());
    // The current row is remembered by id before the order is replaced.
    const RowId currentId = hadCurrent ? view.order[size_t(view.current)] : 0;

    std::vector<RowId> order;
    order.reserve(size_t(store.liveRows));
    // The filter is bound to the field list once; the predicate then reads each row's cells
    // through a pointer.
    const Filter::Predicate accept = view.filter.bind(store.fields);
    const bool filtered = !view.filter.isEmpty();
    const int nf = store.fieldCount();
    for (size_t slot = 0; slot < store.states.size(); ++slot) {
        if (store.states[slot] == RowSlot::Removed)
            continue;
        // A slot's cells start at slot times the field count in the flat vector.
        if (filtered && !accept(store.cells.data() + slot * size_t(nf)))
            continue;
        order.push_back(store.firstId + RowId(slot));
    }

    // Keys naming no field are left out: setSort reports them, a stale view ignores them.
    std::vector<KeyColumn> keys;
    for (const SortKey &k : view.sort) {
        const int field = FieldIndexIn(store.fields, k.field);
        if (field >= 0)
            keys.push_back(BuildKeyColumn(store, order, field, k.descending));
    }
    if (!keys.empty()) {
        const std::vector<quint32> perm = SortedPermutation(keys, order.size());
        std::vector<RowId> sorted(order.size());
        for (size_t i = 0; i < perm.size(); ++i)
            sorted[i] = order[perm[i]];
        order.swap(sorted);
    }

    // The current row follows its record; when that is gone the position stays put.
    int current = -1;
    if (hadCurrent) {
        const auto it = std::find(order.begin(), order.end(), currentId);
        // If the record has left the view, the old position is kept, clamped to the new end:
        // current 5 with 3 rows left becomes 2, and with none left it becomes -1.
        current = it != order.end() ? int(it - order.begin())
                                    : std::min(view.current, int(order.size()) - 1);
    } else if (!order.empty()) {
        current = 0;
    }
    view.order.swap(order);
    view.current = current;
    // Marks the view as matching this store version, so syncView skips it until the next change.
    view.version = store.version;
}

const QVariant *DataSet::cellsOf(RowId id) const
{
    // Returns nullptr for a removed or unknown id.
    return m_store->isLive(id) ? m_store->row(id) : nullptr;
}

// ---- Structure ------------------------------------------------------------------------------

const QList<FieldDef> &DataSet::fields() const
{
    return m_store->fields;
}

int DataSet::fieldCount() const
{
    return m_store->fieldCount();
}

int DataSet::fieldIndex(const QString &name) const
{
    return FieldIndexIn(m_store->fields, name);
}

FieldDef &DataSet::field(int index)
{
    return m_store->fields[index];
}

const FieldDef &DataSet::field(int index) const
{
    return m_store->fields.at(index);
}

FieldDef *DataSet::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    return i >= 0 ? &m_store->fields[i] : nullptr;
}

void DataSet::addField(const FieldDef &def)
{
    Store &store = *m_store;
    // compactIfEmpty runs first, and the field is added only if no row slot remains after it,
    // since every slot holds exactly one cell per field.
    store.compactIfEmpty();
    if (!store.states.empty()) {
        qCWarning(lcData) << "addField: the data set already has rows;" << def.name << "not added";
        return;
    }
    store.fields << def;
    ++store.version;
}

void DataSet::ShowOnlyFields(const QStringList &names)
{
    // Only the visible flags change; the version does not move, so no view is rebuilt.
    for (FieldDef &def : m_store->fields)
        def.visible = names.contains(def.name, Qt::CaseInsensitive);
}

// ---- Rows -----------------------------------------------------------------------------------

int DataSet::rowCount() const
{
    syncView();
    return int(m_view->order.size());
}

QVariant DataSet::value(int row, int field) const
{
    syncView();
    // A row or field out of range reads as an invalid QVariant.
    if (row < 0 || row >= int(m_view->order.size()) || field < 0 || field >= fieldCount())
        return QVariant();
    return m_store->row(m_view->order[size_t(row)])[field];
}

QVariant DataSet::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

void DataSet::setValue(int row, int field, const QVariant &value)
{
    syncView();
    Store &store = *m_store;
    if (row < 0 || row >= int(m_view->order.size()) || field < 0 || field >= fieldCount()) {
        qCWarning(lcData) << "setValue: row" << row << "field" << field << "out of range";
        return;
    }
    const RowId id = m_view->order[size_t(row)];
    QVariant *cells = store.row(id);
    // The value is normalised to the field's type before it is stored.
    QVariant normalized = detail::NormalizeCell(value, store.fields.at(field).type);
    // Originals are saved only on the first change to an unchanged row. An inserted row stays
    // Inserted and gets no originals.
    if (store.trackChanges && store.states[store.slotOf(id)] == RowSlot::Unchanged) {
        store.originals.emplace(id, std::vector<QVariant>(cells, cells + fieldCount()));
        store.states[store.slotOf(id)] = RowSlot::Modified;
    }
    cells[field] = std::move(normalized);
    // The row stays where it is in this view; other views re-sort when next read.
    const bool inSync = m_view->version == store.version;
    ++store.version;
    if (inSync)
        m_view->version = store.version;
}

void DataSet::setValue(int row, const QString &field, const QVariant &value)
{
    const int index = fieldIndex(field);
    if (index < 0) {
        qCWarning(lcData) << "setValue: no field" << field;
        return;
    }
    setValue(row, index, value);
}

RowId DataSet::rowId(int row) const
{
    syncView();
    // ~0u marks a row outside the view.
    return row >= 0 && row < int(m_view->order.size()) ? m_view->order[size_t(row)] : RowId(~0u);
}

std::optional<int> DataSet::rowOf(RowId id) const
{
    syncView();
    // A linear search through the view's order.
    const auto it = std::find(m_view->order.begin(), m_view->order.end(), id);
    if (it == m_view->order.end())
        return std::nullopt;
    return int(it - m_view->order.begin());
}

// sourceOf maps each target field to an index in values; a null sourceOf means field f takes
// values[f]. An index below 0, or at or beyond count, leaves the cell null. With count 2 and
// sourceOf {1, -1, 0}, field 0 gets values[1], field 1 stays null and field 2 gets values[0].
int DataSet::appendCells(const QVariant *values, qsizetype count, const int *sourceOf)
{
    syncView();
    Store &store = *m_store;
    const int nf = store.fieldCount();
    // The new id follows the last slot, removed slots included.
    const RowId id = store.firstId + RowId(store.states.size());
    for (int f = 0; f < nf; ++f) {
        const int from = sourceOf ? sourceOf[f] : f;
        if (from < 0 || from >= count) {
            store.cells.emplace_back();
            continue;
        }
        const QVariant &v = values[from];
        const FieldType type = store.fields.at(f).type;
        // Values already of the field's type (the usual case) are shared, not converted.
        if (v.metaType() == MetaTypeOf(type) && !v.isNull())
            store.cells.emplace_back(v);
        else if (IsNullValue(v))
            store.cells.emplace_back();
        else
            store.cells.emplace_back(detail::NormalizeCell(v, type));
    }
    // With tracking off, a new row is simply Unchanged, so it never appears as an insertion.
    store.states.push_back(store.trackChanges ? RowSlot::Inserted : RowSlot::Unchanged);
    ++store.liveRows;
    // A new row goes to the end of the view that added it, whatever its sort or filter,
    // so that the operator sees it; other views place it when they next resync.
    const bool inSync = m_view->version == store.version;
    ++store.version;
    if (inSync) {
        m_view->order.push_back(id);
        m_view->version = store.version;
        // A new row ends any earlier end-of-data state.
        m_view->eof = false;
        return int(m_view->order.size()) - 1;
    }
    return *rowOf(id);
}

int DataSet::appendRow(const QVariantList &values)
{
    return appendCells(values.constData(), values.size());
}

void DataSet::reserve(int rows)
{
    // Only capacity grows. The view's order is reserved too, since appends extend it.
    if (rows <= 0)
        return;
    Store &store = *m_store;
    store.states.reserve(store.states.size() + size_t(rows));
    store.cells.reserve(store.cells.size() + size_t(rows) * size_t(store.fieldCount()));
    m_view->order.reserve(m_view->order.size() + size_t(rows));
}

void DataSet::removeIds(const std::vector<RowId> &ids)
{
    syncView();
    Store &store = *m_store;
    const int nf = store.fieldCount();
    int removed = 0;
    // Unknown or already removed ids are skipped, so an id listed twice is removed once.
    for (RowId id : ids) {
        if (!store.isLive(id))
            continue;
        const size_t slot = store.slotOf(id);
        QVariant *cells = store.row(id);
        // A deleted row that was not inserted under tracking is recorded with its original values:
        // the saved ones if it had been modified, its current cells otherwise. A row inserted
        // under tracking leaves no record.
        if (store.trackChanges && store.states[slot] != RowSlot::Inserted) {
            DeletedRow gone;
            const auto original = store.originals.find(id);
            if (original != store.originals.end())
                gone.originalValues =
                    QVariantList(original->second.begin(), original->second.end());
            else
                gone.originalValues = QVariantList(cells, cells + nf);
            store.deleted << gone;
        }
        store.originals.erase(id);
        store.states[slot] = RowSlot::Removed;
        // The cells are cleared so their values are released; the slot itself stays, so later ids
        // stay where they are.
        std::fill(cells, cells + nf, QVariant());
        --store.liveRows;
        ++removed;
    }
    if (removed == 0)
        return;
    const bool inSync = m_view->version == store.version;
    ++store.version;
    // A view in sync is trimmed in place rather than rebuilt, so it keeps its order as it is.
    if (inSync) {
        View &view = *m_view;
        const RowId currentId = view.current >= 0 && view.current < int(view.order.size())
                                    ? view.order[size_t(view.current)]
                                    : 0;
        // currentId is 0 when there is no current row, and currentGone is set only when there is
        // one.
        const bool currentGone = view.current >= 0 && !store.isLive(currentId);
        int newCurrent = -1;
        std::vector<RowId> kept;
        kept.reserve(view.order.size());
        for (size_t i = 0; i < view.order.size(); ++i) {
            if (!store.isLive(view.order[i]))
                continue;
            if (view.current >= 0 && view.order[i] == currentId && !currentGone)
                newCurrent = int(kept.size());
            // A removed current row passes the cursor to the row that followed it.
            if (currentGone && newCurrent < 0 && int(i) > view.current)
                newCurrent = int(kept.size());
            kept.push_back(view.order[i]);
        }
        // When no row followed it, the cursor goes to the new last row. With order A B C D,
        // removing B while on B moves the cursor to C, and removing D while on D leaves it on C.
        if (newCurrent < 0)
            newCurrent = kept.empty() ? -1 : int(kept.size()) - 1;
        view.order.swap(kept);
        view.current = newCurrent;
        view.version = store.version;
    }
    store.compactIfEmpty();
}

void DataSet::removeRow(int row)
{
    syncView();
    if (row < 0 || row >= int(m_view->order.size()))
        return;
    removeIds({m_view->order[size_t(row)]});
}

void DataSet::clearRows()
{
    syncView();
    // When a filter hides rows, the view's order does not hold every live row, so all live slots
    // are gathered instead. Either way every live row goes, hidden ones included.
    removeIds(m_view->order.size() == size_t(m_store->liveRows) ? m_view->order : [this] {
        std::vector<RowId> all;
        for (size_t s = 0; s < m_store->states.size(); ++s)
            if (m_store->states[s] != RowSlot::Removed)
                all.push_back(m_store->firstId + RowId(s));
        return all;
    }());
}

// ---- Current row and bookmarks --------------------------------------------------------------

int DataSet::currentRow() const
{
    syncView();
    return m_view->current;
}

void DataSet::setCurrentRow(int row)
{
    syncView();
    const int count = int(m_view->order.size());
    // Clamped: row 10 in a 3-row view gives 2, and any row in an empty view gives -1. eof is reset
    // either way.
    m_view->current = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    m_view->eof = false;
}

bool DataSet::first()
{
    syncView();
    const bool any = !m_view->order.empty();
    m_view->current = any ? 0 : -1;
    m_view->eof = !any;
    return any;
}

bool DataSet::next()
{
    syncView();
    // At the last row the cursor stays where it is and eof is set.
    if (m_view->current + 1 < int(m_view->order.size())) {
        ++m_view->current;
        return true;
    }
    m_view->eof = true;
    return false;
}

bool DataSet::eof() const
{
    syncView();
    // An empty view always reports eof.
    return m_view->eof || m_view->order.empty();
}

bool DataSet::locate(const QString &field, const QVariant &value)
{
    syncView();
    // Uses the equality rules of an Equal filter. The search runs from the view's first row and
    // stops at the first match; when nothing matches, the cursor is left untouched.
    const Filter::Predicate test = Filter::where(field, Filter::Op::Equal, value).bind(fields());
    for (size_t i = 0; i < m_view->order.size(); ++i) {
        if (test(m_store->row(m_view->order[i]))) {
            m_view->current = int(i);
            m_view->eof = false;
            return true;
        }
    }
    return false;
}

RowId DataSet::bookmark() const
{
    // Gives ~0u when there is no current row.
    return rowId(currentRow());
}

bool DataSet::gotoBookmark(RowId id)
{
    // Fails for a row that has been removed or filtered out of this view.
    const std::optional<int> row = rowOf(id);
    if (!row)
        return false;
    m_view->current = *row;
    m_view->eof = false;
    return true;
}

QVariant DataSet::fieldValue(const QString &field) const
{
    return value(currentRow(), field);
}

void DataSet::setFieldValue(const QString &field, const QVariant &value)
{
    setValue(currentRow(), field, value);
}

// ---- Sort and filter ------------------------------------------------------------------------

bool DataSet::setSort(const QString &sortText)
{
    // Nothing changes unless the text parses and every field it names exists.
    bool ok = false;
    const QList<SortKey> keys = ParseSortText(sortText, &ok);
    if (!ok)
        return false;
    for (const SortKey &key : keys) {
        if (fieldIndex(key.field) < 0)
            return false;
    }
    m_view->sort = keys;
    // The grid reads the text back to draw its triangles, so "x ASC" must stay "x ASC".
    m_view->sortText = sortText.trimmed();
    rebuildView();
    return true;
}

// Not checked: keys naming no field are dropped when the view is rebuilt, but they stay in
// sortText.
void DataSet::setSort(const QList<SortKey> &keys)
{
    QStringList parts;
    for (const SortKey &key : keys)
        parts << key.field + (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    m_view->sort = keys;
    m_view->sortText = parts.join(QStringLiteral(", "));
    rebuildView();
}

QString DataSet::sortText() const
{
    return m_view->sortText;
}

void DataSet::setFilter(const Filter &filter)
{
    // The view is rebuilt at once, with the current row restored by id.
    m_view->filter = filter;
    rebuildView();
}

void DataSet::clearFilter()
{
    setFilter(Filter());
}

const Filter &DataSet::filter() const
{
    return m_view->filter;
}

// ---- Change tracking ------------------------------------------------------------------------

void DataSet::setTrackChanges(bool on)
{
    // Affects only the changes made from now on; states and originals already kept are left as
    // they are.
    m_store->trackChanges = on;
}

bool DataSet::trackChanges() const
{
    return m_store->trackChanges;
}

RowState DataSet::rowState(int row) const
{
    syncView();
    // A row outside the view reads as Unchanged.
    if (row < 0 || row >= int(m_view->order.size()))
        return RowState::Unchanged;
    switch (m_store->states[m_store->slotOf(m_view->order[size_t(row)])]) {
    case RowSlot::Inserted:
        return RowState::Inserted;
    case RowSlot::Modified:
        return RowState::Modified;
    default:
        return RowState::Unchanged;
    }
}

QVariant DataSet::originalValue(int row, int field) const
{
    syncView();
    if (row < 0 || row >= int(m_view->order.size()) || field < 0 || field >= fieldCount())
        return QVariant();
    const RowId id = m_view->order[size_t(row)];
    switch (m_store->states[m_store->slotOf(id)]) {
    case RowSlot::Inserted:
        // An inserted row has no original values.
        return QVariant();
    case RowSlot::Modified:
        // A row turns Modified in setValue, which saves its originals at the same moment.
        return m_store->originals.at(id)[size_t(field)];
    default:
        return m_store->row(id)[field];
    }
}

QList<DataSet::DeletedRow> DataSet::deletedRows() const
{
    return m_store->deleted;
}

void DataSet::acceptChanges()
{
    Store &store = *m_store;
    for (RowSlot &slot : store.states) {
        // Removed slots stay Removed, so those rows stay out of every view; every other row
        // becomes Unchanged.
        if (slot != RowSlot::Removed)
            slot = RowSlot::Unchanged;
    }
    store.originals.clear();
    store.deleted.clear();
}

// ---- Copy helpers ---------------------------------------------------------------------------

DataSetCopySlots &CopySlots()
{
    // One set of hooks for the whole process, read by CopyDataSetRows.
    static DataSetCopySlots copySlots;
    return copySlots;
}

void ClearCopySlots()
{
    CopySlots() = DataSetCopySlots();
}

namespace {
// The core library sits below this one, so the data library puts its own clearing into
// ApplyFormatSettings. This file is linked into every program that copies data sets.
[[maybe_unused]] const bool copySlotsHookRegistered = [] {
    RegisterFormatSettingsHook(&ClearCopySlots);
    return true;
}();
} // namespace

void CopyDataSetStructure(DataSet &target, const DataSet &source, bool create)
{
    // Both forms give an empty set with the definitions: an in-memory set needs no
    // separate creation step.
    Q_UNUSED(create);
    // Replaces target entirely, discarding its rows, sort, filter and current row.
    target = DataSet(source.fields());
}

namespace {

// Target field -> source field, resolved once per copy rather than once per row.
struct FieldMap
{
    std::vector<int> sourceOf; // per target field, -1 when the source lacks it
    std::vector<int> copyFrom; // the same, -1 also where the target field cannot be changed
    int sourceCount = 0;
};

bool Writable(const FieldDef &def)
{
    return !def.readOnly && !def.calculated;
}

FieldMap MapFields(const DataSet &source, const DataSet &target)
{
    FieldMap map;
    map.sourceCount = source.fieldCount();
    map.sourceOf.resize(size_t(target.fieldCount()), -1);
    map.copyFrom.resize(size_t(target.fieldCount()), -1);
    for (int f = 0; f < target.fieldCount(); ++f) {
        const int s = source.fieldIndex(target.field(f).name);
        map.sourceOf[size_t(f)] = s;
        // Read-only and calculated target fields get no source, so appended rows leave them null
        // and edits skip them.
        map.copyFrom[size_t(f)] = Writable(target.field(f)) ? s : -1;
    }
    return map;
}

// The grid shows the copy as the source was set up to be shown.
void CopyFieldLooks(const DataSet &source, DataSet &target, const FieldMap &map)
{
    // Display settings follow the source field of the same name. The display format is copied only
    // for number and date fields, and the true and false texts only for Bool fields.
    for (int f = 0; f < target.fieldCount(); ++f) {
        const int s = map.sourceOf[size_t(f)];
        if (s < 0)
            continue;
        const FieldDef &from = source.field(s);
        FieldDef &to = target.field(f);
        to.visible = from.visible;
        to.displayLabel = from.displayLabel;
        to.displayWidth = from.displayWidth;
        if (IsNumberType(to.type) || IsDateType(to.type))
            to.displayFormat = from.displayFormat;
        if (to.type == FieldType::Bool) {
            to.trueText = from.trueText;
            to.falseText = from.falseText;
        }
    }
}

// Copies the cells of one source row into a new target row, or over the target's current
// row when edit is set (only values that differ as text).
void CopyMapped(const QVariant *from, DataSet &target, const FieldMap &map, bool edit)
{
    const int nf = target.fieldCount();
    // With edit set but no current row in the target, the record is appended instead.
    if (!edit || target.currentRow() < 0) {
        const int row =
            DataSetAccess::appendCells(target, from, map.sourceCount, map.copyFrom.data());
        target.setCurrentRow(row);
        return;
    }
    const int row = target.currentRow();
    for (int f = 0; f < nf; ++f) {
        const int s = map.copyFrom[size_t(f)];
        if (s < 0)
            continue;
        const QVariant &value = from[s];
        const QVariant current = target.value(row, f);
        const bool sourceNull = IsNullValue(value);
        const bool targetNull = IsNullValue(current);
        if (sourceNull && targetNull)
            continue;
        // Compared as text, so an integer 5 and a string "5" count as equal, and an unchanged
        // field does not mark the row Modified.
        if (sourceNull != targetNull || value.toString() != current.toString())
            target.setValue(row, f, value);
    }
}

} // namespace

void CopyRecord(const DataSet &source, DataSet &target, bool edit)
{
    const int row = source.currentRow();
    if (source.rowCount() == 0 || row < 0)
        return;
    // The field map is built for each call; CopyDataSetRows builds it once for all rows.
    const FieldMap map = MapFields(source, target);
    CopyFieldLooks(source, target, map);
    CopyMapped(DataSetAccess::cells(source, source.rowId(row)), target, map, edit);
}

void MoveRecord(DataSet &source, DataSet &target, bool edit)
{
    // The position is taken before the copy, and removeRow later uses it. CopyRecord only reads
    // source.
    const int row = source.currentRow();
    if (source.rowCount() == 0 || row < 0)
        return;
    CopyRecord(source, target, edit);
    source.removeRow(row);
}

void CopyDataSetRows(DataSet &source, DataSet &target, bool move, bool quiet)
{
    // Nothing is drawn from here: the grids follow the store when they are next painted.
    Q_UNUSED(quiet);
    // Copied, so a hook that changes the slots during the loop does not affect this copy.
    const DataSetCopySlots copySlots = CopySlots();
    const FieldMap map = MapFields(source, target);
    CopyFieldLooks(source, target, map);
    target.reserve(source.rowCount());

    std::vector<RowId> moved;
    const int count = source.rowCount();
    for (int row = 0; row < count; ++row) {
        // Made current, so the source's current row matches the row passed to rowTest.
        source.setCurrentRow(row);
        // A rowTest that returns true skips the row.
        if (copySlots.rowTest && copySlots.rowTest(source, row, target))
            continue;
        const QVariant *from = DataSetAccess::cells(source, source.rowId(row));
        const int targetRow =
            DataSetAccess::appendCells(target, from, map.sourceCount, map.copyFrom.data());
        if (move) {
            // Moving takes rows out as it goes and restarts from the first row; with the
            // rows already tested, that is the same as removing the moved ones at the end.
            moved.push_back(source.rowId(row));
        } else if (copySlots.afterCopy) {
            // afterCopy runs only when copying, not when moving, with the new target row made
            // current.
            target.setCurrentRow(targetRow);
            copySlots.afterCopy(target, targetRow);
        }
    }
    if (!moved.empty())
        DataSetAccess::removeIds(source, moved);
    // Both sets finish positioned on their first row.
    source.first();
    target.first();
}

int CountWhere(const DataSet &dataSet, const Filter &filter)
{
    // Works on the store, not the view: the view's filter and sort do not apply, and every live
    // row is tested.
    const auto &store = DataSetAccess::store(dataSet);
    const Filter::Predicate test = filter.bind(store.fields);
    const size_t nf = size_t(store.fieldCount());
    int count = 0;
    for (size_t slot = 0; slot < store.states.size(); ++slot) {
        if (store.states[slot] != RowSlot::Removed && test(store.cells.data() + slot * nf))
            ++count;
    }
    return count;
}

int DeleteWhere(DataSet &dataSet, const Filter &filter)
{
    const auto &store = DataSetAccess::store(dataSet);
    const Filter::Predicate test = filter.bind(store.fields);
    const size_t nf = size_t(store.fieldCount());
    std::vector<RowId> doomed;
    for (size_t slot = 0; slot < store.states.size(); ++slot) {
        if (store.states[slot] != RowSlot::Removed && test(store.cells.data() + slot * nf))
            doomed.push_back(store.firstId + RowId(slot));
    }
    // Removal goes through removeIds, so change tracking records the deleted rows and a view in
    // sync is trimmed in place.
    DataSetAccess::removeIds(dataSet, doomed);
    return int(doomed.size());
}

void ShowOnlyFields(DataSet &dataSet, const QStringList &names)
{
    dataSet.ShowOnlyFields(names);
}

} // namespace qv
