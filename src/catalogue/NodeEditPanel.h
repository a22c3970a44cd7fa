#pragma once

// STAND-IN: a placeholder with the editing panel's interface only, so that the description
// window builds and its tests run before the real panel lands; it edits nothing. Replaced
// as a whole by the real panel.

#include "DescriptionNode.h"
#include "DescriptionRules.h"

#include <QFrame>

namespace qv {

class Session;

using NodePlacement = NewNodePlacement;

class NodeEditPanel : public QFrame
{
    Q_OBJECT
public:
    explicit NodeEditPanel(Session &session, QWidget *parent = nullptr);
    void SetProduct(const QString &idProdotto);
    bool StartNew(TCurrentNodeTipologia kind, const NodePlacement &placement);
    bool StartChange(const TQVTDettProd &node);
    bool IsOpen() const { return m_open; }

signals:
    void Saved(const QString &idNodo);
    void Cancelled();

private:
    Session &m_session;
    QString m_idProdotto;
    bool m_open = false;
};

} // namespace qv
