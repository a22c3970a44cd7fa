/*
 * Keeps at most one marked node in a function-local static optional, which Set replaces, Clear
 * empties and Get points into.
 */
#include "PendingNodeCopy.h"

namespace qv {

std::optional<PendingNode> &PendingNodeCopy::slot()
{
    static std::optional<PendingNode> pending;
    return pending;
}

void PendingNodeCopy::Set(const PendingNode &node)
{
    slot() = node;
}

void PendingNodeCopy::Clear()
{
    slot().reset();
}

bool PendingNodeCopy::IsFilled()
{
    return slot().has_value();
}

const PendingNode *PendingNodeCopy::Get()
{
    return slot() ? &*slot() : nullptr;
}

} // namespace qv
