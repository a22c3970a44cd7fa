// STAND-IN for the node editing panel: see the header.

#include "NodeEditPanel.h"

namespace qv {

NodeEditPanel::NodeEditPanel(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Edit"));
    Q_UNUSED(m_session);
    connect(this, &NodeEditPanel::Saved, this, [this] { m_open = false; });
    connect(this, &NodeEditPanel::Cancelled, this, [this] { m_open = false; });
}

void NodeEditPanel::SetProduct(const QString &idProdotto)
{
    m_idProdotto = idProdotto;
}

bool NodeEditPanel::StartNew(TCurrentNodeTipologia kind, const NodePlacement &placement)
{
    Q_UNUSED(kind);
    Q_UNUSED(placement);
    m_open = true;
    return true;
}

bool NodeEditPanel::StartChange(const TQVTDettProd &node)
{
    Q_UNUSED(node);
    m_open = true;
    return true;
}

} // namespace qv
