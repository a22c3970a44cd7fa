#include "ProductInputPage.h"

#include <Routines.h>

namespace qv {

ProductInputPage::ProductInputPage(Session &, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PAN_Input"));
}

bool ProductInputPage::StartNew()
{
    m_lastId = NewGuidText();
    m_open = true;
    return true;
}

bool ProductInputPage::StartExisting(const QString &idProdotto, bool)
{
    m_lastId = idProdotto;
    m_open = true;
    return true;
}

} // namespace qv
