/*
 * Lays out the customer part of the quote search on the shared customer identity panel, putting
 * the province and the country into one grid cell beside the identity fields, and starts it reset.
 * Filter reads the identity fields into a QuoteCustomerFilter, and focusWithoutPlace hands the
 * focus to the FocusExtract callback.
 */
#include "QuoteCustomerFilterPanel.h"

#include <QGridLayout>

#include <LookupCombo.h>
#include <VekEdit.h>

namespace qv {

QuoteCustomerFilterPanel::QuoteCustomerFilterPanel(Session &session, QWidget *parent)
    : CustomerIdentityFilterPanel(session, 160, parent)
{
    setObjectName(QStringLiteral("PAN_Filters_Cliente"));
    setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    layOutIdentity(grid);
    grid->addWidget(SCB_Find_Provincia, 2, 2, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(EF_Find_Nazione, 2, 2, 1, 2, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    Reset();
}

void QuoteCustomerFilterPanel::focusWithoutPlace()
{
    // Without a callback the focus stays where it is.
    if (FocusExtract)
        FocusExtract();
}

void QuoteCustomerFilterPanel::Reset()
{
    clearIdentity();
    RG_Find_NazionalitaClick();
}

quotes::QuoteCustomerFilter QuoteCustomerFilterPanel::Filter() const
{
    quotes::QuoteCustomerFilter f;
    fillIdentity(f);
    return f;
}

} // namespace qv
