#pragma once

// The row store shared by a data set and its clones, and one view's order over it.
// Internal to the data library.

#include "DataSet.h"

#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace qv {

// Large cell arrays ask the kernel for huge pages: filling a 100,000-row result otherwise
// spends more time faulting in fresh 4 KB pages than copying values.
template<class T> struct CellAllocator
{
    using value_type = T;
    static constexpr size_t HugePage = size_t(2) << 20;
    static constexpr size_t Threshold = size_t(4) << 20;

    CellAllocator() = default;
    template<class U> CellAllocator(const CellAllocator<U> &) {}

    static bool isLarge(size_t n) { return n * sizeof(T) >= Threshold; }

    T *allocate(size_t n)
    {
#ifdef Q_OS_LINUX
        if (isLarge(n)) {
            const size_t bytes = (n * sizeof(T) + HugePage - 1) / HugePage * HugePage;
            void *p = std::aligned_alloc(HugePage, bytes);
            if (!p)
                throw std::bad_alloc();
            madvise(p, bytes, MADV_HUGEPAGE); // only a hint: ignored where unsupported
            return static_cast<T *>(p);
        }
#endif
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n)
    {
#ifdef Q_OS_LINUX
        if (isLarge(n)) {
            std::free(p);
            return;
        }
#endif
        ::operator delete(p);
    }
    friend bool operator==(const CellAllocator &, const CellAllocator &)
    {
        return true;
    }
};

enum class RowSlot : quint8 { Unchanged, Inserted, Modified, Removed };

// Rows are kept row-major in one vector of cells (fieldCount per row) so that a 100,000 x 12
// result costs one allocation plus the texts themselves. A row's RowId is firstId + its slot;
// removed rows keep their slot (emptied) so ids never move.
struct DataSet::Store
{
    QList<FieldDef> fields;
    std::vector<QVariant, CellAllocator<QVariant>> cells;
    std::vector<RowSlot> states;
    RowId firstId = 0;
    int liveRows = 0;
    quint64 version = 1; // bumped by every change of rows or values: views resync lazily
    bool trackChanges = false;
    std::unordered_map<RowId, std::vector<QVariant>> originals; // Modified rows only
    QList<DataSet::DeletedRow> deleted;

    int fieldCount() const { return int(fields.size()); }
    bool isLive(RowId id) const
    {
        const qint64 slot = qint64(id) - qint64(firstId);
        return slot >= 0 && slot < qint64(states.size()) &&
               states[size_t(slot)] != RowSlot::Removed;
    }
    size_t slotOf(RowId id) const { return size_t(id - firstId); }
    QVariant *row(RowId id) { return cells.data() + slotOf(id) * size_t(fieldCount()); }
    const QVariant *row(RowId id) const { return cells.data() + slotOf(id) * size_t(fieldCount()); }

    // Drops emptied slots when no live row is left, so fields may change again.
    void compactIfEmpty()
    {
        if (liveRows == 0 && !states.empty()) {
            firstId += RowId(states.size());
            states.clear();
            cells.clear();
            originals.clear();
        }
    }
};

struct DataSet::View
{
    std::vector<RowId> order; // live rows in view order
    QList<SortKey> sort;
    QString sortText; // as given to setSort
    Filter filter;
    int current = -1;
    bool eof = false;
    quint64 version = 0; // store version the order reflects
};

} // namespace qv
