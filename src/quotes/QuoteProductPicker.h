#pragma once

#include <QWidget>

namespace qv {

class Session;

// The "Prodotti" page of the quote lines window: searches the catalogue and adds the chosen
// product, with its price list and any of its linked products, as new lines of the quote.
class TQuoteProductPicker : public QWidget
{
    Q_OBJECT

public:
    explicit TQuoteProductPicker(Session &session, QWidget *parent = nullptr);

    // Shows the page for one quote; called each time the page is switched on.
    void Start(const QString &idPreventivo);

    // The price list chosen last, on this page or on the price-list page: selected again
    // among the next product's price lists when it is one of them.
    void SetLastPriceList(const QString &idProdListino);
    QString LastPriceList() const { return m_lastIdProdListino; }

signals:
    // New lines were written; the window re-reads the lines and selects this one.
    void LinesAdded(const QString &idPreventivoDet);
    // The quantity input is open: the rest of the window must not be used meanwhile.
    void BusyChanged(bool busy);

private:
    Session &m_session;
    QString m_idPreventivo;
    QString m_lastIdProdListino;
};

} // namespace qv
