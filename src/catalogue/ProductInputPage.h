#pragma once

// Placeholder of the product input page: only the interface the product list uses, so the
// list builds and can be tried before the page itself is merged. It opens nothing.

#include <QFrame>
#include <QSize>

namespace qv {

class Session;

class ProductInputPage : public QFrame
{
    Q_OBJECT
public:
    static constexpr QSize DesignedSize{800, 600};
    explicit ProductInputPage(Session &session, QWidget *parent = nullptr);

    void SetQuoteMode(bool fromPreventivi) { m_quoteMode = fromPreventivi; }
    bool StartNew();
    bool StartExisting(const QString &idProdotto, bool readOnly);
    bool IsOpen() const { return m_open; }
    QString LastId() const { return m_lastId; }

signals:
    void Saved(const QString &idProdotto, bool wasNew);
    void Cancelled();

private:
    bool m_quoteMode = false;
    bool m_open = false;
    QString m_lastId;
};

} // namespace qv
