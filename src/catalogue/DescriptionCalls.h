#pragma once

// The procedure calls of the product description window: the one place where their
// arguments are put together. No widgets and no database here.

#include "DescriptionNode.h"

#include <ProcCall.h>

namespace qv::catalogue {

// EstraiAllDettagliProdotto id, 0, 0, 0, 0, 0, images: the tree rows and preview rows.
ProcCall descriptionLoadCall(const QString &idProdotto, bool images);
// ChangeStateNodo id, 0, node, nuTipologia, images, operator.
ProcCall nodeStateCall(const QString &idProdotto,
                       const TQVTDettProd &node,
                       bool images,
                       const QString &operatorName);
// DeleteNodo id, node, parent, nuTipologia, images, operator.
ProcCall nodeDeleteCall(const QString &idProdotto,
                        const TQVTDettProd &node,
                        bool images,
                        const QString &operatorName);
// MergeParte id, paragraph, sub-paragraph, its nuOrderB, images, operator.
ProcCall subParagraphMergeCall(const QString &idProdotto,
                               const TQVTDettProd &subParagraph,
                               bool images,
                               const QString &operatorName);
// AppendNodoProdotto id, moving node, parent, nuTipologia, target, images, operator.
ProcCall nodeAppendCall(const QString &idProdotto,
                        const TQVTDettProd &moving,
                        const TQVTDettProd &target,
                        bool images,
                        const QString &operatorName);
// InsertAfterBeforeNodoProdotto after, id, moving node, parent, nuTipologia, target node,
// parent, nuTipologia, images, operator.
ProcCall nodeInsertBesideCall(bool after,
                              const QString &idProdotto,
                              const TQVTDettProd &moving,
                              const TQVTDettProd &target,
                              bool images,
                              const QString &operatorName);
// CreaTempTabTesto: the session's empty table of the lines of a bulleted list.
ProcCall bulletLinesTableCall();
// SplitElencoPuntato id, text, sub-paragraph, order, count, images, operator.
ProcCall bulletSplitCall(const QString &idProdotto,
                         const QString &idText,
                         const QString &idSubParagraph,
                         int order,
                         int count,
                         bool images,
                         const QString &operatorName);

} // namespace qv::catalogue
