#include "QuoteProductPicker.h"

namespace qv {

TQuoteProductPicker::TQuoteProductPicker(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Prodotti"));
}

void TQuoteProductPicker::Start(const QString &idPreventivo)
{
    m_idPreventivo = idPreventivo;
}

void TQuoteProductPicker::SetLastPriceList(const QString &idProdListino)
{
    m_lastIdProdListino = idProdListino;
}

} // namespace qv
