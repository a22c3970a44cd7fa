#pragma once

// The header page of the quote list: customer, object, expiry rule and note of one quote,
// new or changed. The page holds the fields; the window opens the row, saves and closes.

#include <QDate>
#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class DataSet;
class Session;
class TVEKLabelEdit;

class QuoteInputPage : public QFrame
{
    Q_OBJECT
public:
    // Designed size; the page may grow by 20 % in each direction.
    static constexpr QSize DesignedSize{560, 260};

    explicit QuoteInputPage(Session &session, QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    // A new quote: every field empty, the expiry rule as the defaults say.
    void ClearForNew(bool fixedExpiry, int days);
    // A quote to change: the customer's description as the list shows it, the rest from
    // the header row (row 0 of header).
    void Fill(const QString &txDescCliente, const DataSet &header);
    // The fields into row 0 of header, each empty one as NULL.
    void Store(DataSet &header) const;

    QString CustomerId() const { return m_idCliente; }
    bool FixedExpiry() const;
    int Days() const;
    bool ObjectEmpty() const;

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TVEKLabelEdit *EF_DescCliente = nullptr;
    QPushButton *PB_RicercaCliente = nullptr;
    TVEKLabelEdit *EF_DescOggetto = nullptr;
    QCheckBox *TS_ScadenzaFissaPreventivo = nullptr;
    TVEKLabelEdit *EF_DataScadenza = nullptr;
    QToolButton *PB_DataScadenza = nullptr;
    TVEKLabelEdit *EF_NumGiorniScadenza = nullptr;
    TVEKLabelEdit *EF_NotePreventivo = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

private:
    void PB_RicercaClienteClick();
    void TS_ScadenzaFissaPreventivoClick();
    void SetFixedExpiry(bool fixed);
    void SetCustomer(const QString &id, const QString &description);

    Session &m_session;
    QString m_idCliente; // rides with EF_DescCliente
};

} // namespace qv
