#pragma once

// The one sheet or paragraph an operator marked in a description tree for copying into
// another product. Application-wide: the mark survives closing the description window, and
// the product list consumes it. Holds no widgets so that any window may fill or read it.

#include <QString>

#include <optional>

namespace qv {

struct PendingNode
{
    QString sIdNodo;      // id of the marked node
    int iNuTipologia = 0; // 10 sheet, 30 paragraph
    QString sIdProdotto;  // product the node belongs to
    QString sDescNodo;    // what the operator sees of it

    bool IsParagraph() const { return iNuTipologia == 30; }
};

class PendingNodeCopy
{
public:
    static void Set(const PendingNode &node);
    static void Clear();
    static bool IsFilled();
    // The marked node, or nullptr when nothing is pending.
    static const PendingNode *Get();

private:
    static std::optional<PendingNode> &slot();
};

} // namespace qv
