#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace qv {

// The pocket calculator of the number pop-up. Digits are appended to the text the operator
// typed (so "1 , 0 5" gives 1,05); an operation key first carries out the pending one.
class TVEKCalculator : public QFrame
{
    Q_OBJECT

public:
    enum class Operation { None, Add, Subtract, Multiply, Divide };

    explicit TVEKCalculator(QWidget *parent = nullptr);

    double Value() const { return m_value; }
    void SetValue(double value);
    int Decimals() const { return m_decimals; }
    void SetDecimals(int decimals) { m_decimals = decimals; }
    // Ready for a new calculation starting from value: nothing pending, the next digit
    // starts a new number.
    void Start(double value);
    Operation PendingOperation() const { return m_operation; }

    // Raised by "=" with the result in Value().
    std::function<void()> OnCalculate;

    // Keys by their caption: "0".."9", ",", "±", "+", "-", "*", "/", "%", "C", "←", "=".
    void Press(const QString &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_display = nullptr;
    QLabel *m_operationSign = nullptr;
    double m_value = 0;
    double m_parked = 0;
    int m_decimals = 2;
    Operation m_operation = Operation::None;
    bool m_commaPending = false;
    QString m_entry; // the number as typed, "," decimals, no thousands separators

    void appendDigit(QChar digit);
    void carryOut();
    void setOperation(Operation operation, const QString &sign);
    void setFromResult(double value);
    void clear();
    void back();
    void showValue();
};

} // namespace qv
