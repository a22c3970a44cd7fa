/*
 * Builds, without running them, the stored procedure calls the product description window issues
 * against its tree, each as a ProcCall holding a procedure name and a list of arguments. Every
 * builder takes the product id plus fields read from TQVTDettProd records (ids, parent ids,
 * nuTipologia numbers, order positions), and most end with the images flag and the operator name.
 * The argument lists follow the orders given in the header, so a change to a procedure's
 * parameters must be matched here and in the header comment together.
 */
#include "DescriptionCalls.h"

namespace qv::catalogue {

ProcCall descriptionLoadCall(const QString &idProdotto, bool images)
{
    // The five zero integers between the id and the images flag are the same on every load; only
    // the product id and the images flag change from one call to the next.
    return ProcCall(QStringLiteral("EstraiAllDettagliProdotto"),
                    {ProcArg::id(idProdotto),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::integer(0),
                     ProcArg::flag(images)});
}

ProcCall nodeStateCall(const QString &idProdotto,
                       const TQVTDettProd &node,
                       bool images,
                       const QString &operatorName)
{
    // The node is named by its id and its stored nuTipologia number rather than its kind; a root
    // record from DescriptionTree::Build keeps nuTipologia 0, which no node kind has.
    return ProcCall(QStringLiteral("ChangeStateNodo"),
                    {ProcArg::id(idProdotto),
                     ProcArg::integer(0),
                     ProcArg::id(node.sIdNodo),
                     ProcArg::integer(node.iNuTipologia),
                     ProcArg::flag(images),
                     ProcArg::text(operatorName)});
}

ProcCall nodeDeleteCall(const QString &idProdotto,
                        const TQVTDettProd &node,
                        bool images,
                        const QString &operatorName)
{
    // The parent id is taken from the record as it was read, so the record must come from the
    // current tree rows and not from an older read.
    return ProcCall(QStringLiteral("DeleteNodo"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(node.sIdNodo),
                     ProcArg::id(node.sIdParent),
                     ProcArg::integer(node.iNuTipologia),
                     ProcArg::flag(images),
                     ProcArg::text(operatorName)});
}

ProcCall subParagraphMergeCall(const QString &idProdotto,
                               const TQVTDettProd &subParagraph,
                               bool images,
                               const QString &operatorName)
{
    // The sub-paragraph's parent, its paragraph, goes before the sub-paragraph itself, followed by
    // the sub-paragraph's position within that paragraph (iNuOrderB).
    return ProcCall(QStringLiteral("MergeParte"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(subParagraph.sIdParent),
                     ProcArg::id(subParagraph.sIdNodo),
                     ProcArg::integer(subParagraph.iNuOrderB),
                     ProcArg::flag(images),
                     ProcArg::text(operatorName)});
}

ProcCall nodeAppendCall(const QString &idProdotto,
                        const TQVTDettProd &moving,
                        const TQVTDettProd &target,
                        bool images,
                        const QString &operatorName)
{
    // Only the target's id is sent, while the moving node also sends its current parent and
    // number; the target is the node that takes the moving one as its last child.
    return ProcCall(QStringLiteral("AppendNodoProdotto"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(moving.sIdNodo),
                     ProcArg::id(moving.sIdParent),
                     ProcArg::integer(moving.iNuTipologia),
                     ProcArg::id(target.sIdNodo),
                     ProcArg::flag(images),
                     ProcArg::text(operatorName)});
}

ProcCall nodeInsertBesideCall(bool after,
                              const QString &idProdotto,
                              const TQVTDettProd &moving,
                              const TQVTDettProd &target,
                              bool images,
                              const QString &operatorName)
{
    // The after flag leads the list, ahead of the product id; both the moving node and the target
    // send their id, parent and nuTipologia.
    return ProcCall(QStringLiteral("InsertAfterBeforeNodoProdotto"),
                    {ProcArg::flag(after),
                     ProcArg::id(idProdotto),
                     ProcArg::id(moving.sIdNodo),
                     ProcArg::id(moving.sIdParent),
                     ProcArg::integer(moving.iNuTipologia),
                     ProcArg::id(target.sIdNodo),
                     ProcArg::id(target.sIdParent),
                     ProcArg::integer(target.iNuTipologia),
                     ProcArg::flag(images),
                     ProcArg::text(operatorName)});
}

ProcCall bulletLinesTableCall()
{
    // Takes no arguments: the split call below carries none of the list's lines, only ids and
    // counts.
    return ProcCall(QStringLiteral("CreaTempTabTesto"));
}

ProcCall bulletSplitCall(const QString &idProdotto,
                         const QString &idText,
                         const QString &idSubParagraph,
                         int order,
                         int count,
                         bool images,
                         const QString &operatorName)
{
    // The order and count values are passed exactly as given, with no range check in this builder.
    return ProcCall(QStringLiteral("SplitElencoPuntato"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(idText),
                     ProcArg::id(idSubParagraph),
                     ProcArg::integer(order),
                     ProcArg::integer(count),
                     ProcArg::flag(images),
                     ProcArg::text(operatorName)});
}

} // namespace qv::catalogue
