#pragma once

// The customer part of the quote search, shown while the customer search is switched on:
// the customer fields of the customer search, laid out beside the quote filters.

#include "QuoteCalls.h"

#include <CustomerFilterPanel.h>
#include <functional>

namespace qv {

class QuoteCustomerFilterPanel : public CustomerIdentityFilterPanel
{
    Q_OBJECT
public:
    explicit QuoteCustomerFilterPanel(Session &session, QWidget *parent = nullptr);

    quotes::QuoteCustomerFilter Filter() const;
    // Empty fields, "contiene", "Italia" without a province, the province focused.
    void Reset();

    // Where the focus goes when the nationality is "Tutte": the quote search's extraction.
    std::function<void()> FocusExtract;

private:
    void focusWithoutPlace() override;
};

} // namespace qv
