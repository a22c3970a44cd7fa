/*
 * A keypad calculator widget that keeps the operand being typed both as text (m_entry) and as a
 * number (m_value), so digits extend the typed text while arithmetic uses the double. Button
 * clicks and keyboard keys both end in Press(), which dispatches by caption. An operation key
 * carries out any pending operation, parks the result in m_parked and waits for the second
 * operand. "=" finishes the operation and calls OnCalculate. Every path that changes the operand
 * rebuilds the display through showValue().
 */
#include "Calculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <Routines.h>
#include <cmath>

namespace qv {

namespace {

// The shortest text of a value: "," decimals, no thousands separators, no trailing zeros.
QString ShortText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // Ten fixed decimals, then trailing zeros and a bare point are stripped, so 1.05 becomes
    // "1.0500000000", then "1.05", then uses DecimalSeparator. Values below 1e-10 collapse to "0".
    QString text = QString::number(value, 'f', 10);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text.replace(u'.', DecimalSeparator);
}

double EntryValue(const QString &entry)
{
    QString text = entry;
    // The conversion works on '.' text, and a trailing point is dropped so that "3," still reads
    // as 3. Unparsable text such as "-" yields 0.
    text.replace(DecimalSeparator, u'.');
    if (text.endsWith(u'.'))
        text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

// Thousands separators on the whole part, decimals kept as typed.
QString GroupedEntry(const QString &entry)
{
    QString sign;
    QString text = entry;
    if (text.startsWith(u'-')) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype comma = text.indexOf(DecimalSeparator);
    QString whole = comma < 0 ? text : text.left(comma);
    const QString rest = comma < 0 ? QString() : text.mid(comma);
    // Separators are inserted from the right every three digits, and the loop stops before index 0
    // so none lead. For example "1234567" gets one at 4 and one at 1, giving 1 234 567 with
    // ThousandSeparator.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, ThousandSeparator);
    return sign + whole + rest;
}

} // namespace

TVEKCalculator::TVEKCalculator(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TVEKCalculator"));
    setFixedSize(126, 177);
    // The frame takes keyboard focus and each button refuses it, so typed keys keep reaching
    // keyPressEvent after a click.
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral(
        "QPushButton { padding: 0px; margin: 0px; font-weight: bold; min-width: 0px; }"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);

    m_operationSign = new QLabel(this);
    m_operationSign->setObjectName(QStringLiteral("SF_Operation"));
    m_operationSign->setAlignment(Qt::AlignCenter);
    m_operationSign->setFixedWidth(14);
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("SF_Numeric"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setStyleSheet(QStringLiteral(
        "QLabel { background: #404040; color: yellow; font-weight: bold; padding-right: 2px; }"));
    m_display->setMinimumHeight(22);
    grid->addWidget(m_operationSign, 0, 0);
    grid->addWidget(m_display, 0, 1, 1, 3);

    struct Key
    {
        const char *caption;
        const char *name;
        int row;
        int column;
    };
    static const Key keys[] = {
        {"C", "PB_Clear", 1, 0},
        {"\u2190", "PB_Back", 1, 1},
        {"%", "PB_Percent", 1, 2},
        {"/", "PB_Div", 1, 3},
        {"7", "PB_7", 2, 0},
        {"8", "PB_8", 2, 1},
        {"9", "PB_9", 2, 2},
        {"*", "PB_Mul", 2, 3},
        {"4", "PB_4", 3, 0},
        {"5", "PB_5", 3, 1},
        {"6", "PB_6", 3, 2},
        {"-", "PB_Sub", 3, 3},
        {"1", "PB_1", 4, 0},
        {"2", "PB_2", 4, 1},
        {"3", "PB_3", 4, 2},
        {"+", "PB_Add", 4, 3},
        {"0", "PB_0", 5, 0},
        {",", "PB_Comma", 5, 1},
        {"\u00B1", "PB_PlusMinus", 5, 2},
        {"=", "PB_Equal", 5, 3},
    };
    for (const Key &key : keys) {
        const QString caption = QString::fromUtf8(key.caption);
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(key.name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The caption is the key code: Press compares these exact strings, so a caption edited
        // here must be edited there too.
        connect(button, &QPushButton::clicked, this, [this, caption] { Press(caption); });
        grid->addWidget(button, key.row, key.column);
    }
    Start(0);
}

void TVEKCalculator::SetValue(double value)
{
    // Only the operand changes; a pending operation and the parked value are kept.
    setFromResult(value);
}

void TVEKCalculator::Start(double value)
{
    m_operation = Operation::None;
    m_operationSign->clear();
    m_parked = 0;
    m_commaPending = false;
    setFromResult(value);
}

void TVEKCalculator::setFromResult(double value)
{
    // Infinite or NaN results become 0. The entry is rebuilt from the value, so the next digit is
    // appended to the shown result's text unless it is "0".
    m_value = std::isfinite(value) ? value : 0;
    m_entry = ShortText(m_value);
    showValue();
}

void TVEKCalculator::showValue()
{
    // A pending comma shows as a trailing separator before any decimal digit exists, and the
    // trailing space keeps the text off the right edge.
    m_display->setText(GroupedEntry(m_entry) + (m_commaPending ? QString(DecimalSeparator) : "") +
                       u' ');
}

void TVEKCalculator::appendDigit(QChar digit)
{
    // The deferred separator is committed only now, so m_entry never ends in a separator after a
    // digit key.
    if (m_commaPending) {
        m_entry += DecimalSeparator;
        m_commaPending = false;
    }
    // This replaces a lone zero rather than extending it, so "0" then "5" gives "5" and "-0" then
    // "5" gives "-5".
    if (m_entry == QStringLiteral("0"))
        m_entry = digit;
    else if (m_entry == QStringLiteral("-0"))
        m_entry = QStringLiteral("-") + digit;
    else
        m_entry += digit;
    m_value = EntryValue(m_entry);
    showValue();
}

void TVEKCalculator::carryOut()
{
    double result = m_value;
    switch (m_operation) {
    case Operation::None:
        // With nothing pending the display, the operand and the sign label are left untouched.
        return;
    case Operation::Add:
        result = m_parked + m_value;
        break;
    case Operation::Subtract:
        result = m_parked - m_value;
        break;
    case Operation::Multiply:
        result = m_parked * m_value;
        break;
    case Operation::Divide:
        // Division by zero gives 0 instead of infinity.
        result = m_value == 0 ? 0 : m_parked / m_value;
        break;
    }
    m_operation = Operation::None;
    m_commaPending = false;
    setFromResult(result);
}

void TVEKCalculator::setOperation(Operation operation, const QString &sign)
{
    // Chained operations evaluate left to right: "2 + 3 *" shows 5 and parks 5. A second operation
    // key pressed at once carries out with a zero operand, so "5 + *" computes 5 + 0 and parks 5
    // for the multiplication.
    carryOut();
    m_parked = m_value;
    m_operation = operation;
    m_operationSign->setText(sign);
    // The display keeps the parked value until the next digit.
    m_value = 0;
    // showValue is not called, so the parked value stays on screen while m_entry is reset for the
    // next operand.
    m_entry = QStringLiteral("0");
    m_commaPending = false;
}

void TVEKCalculator::clear()
{
    m_commaPending = false;
    // Only the current operand is cleared; a pending operation and the parked value survive "C".
    setFromResult(0);
}

void TVEKCalculator::back()
{
    // Backspace first undoes a pending comma that has no digits yet.
    if (m_commaPending) {
        m_commaPending = false;
        showValue();
        return;
    }
    QString entry = m_entry;
    entry.chop(1);
    // A separator left at the end is removed with the digit, so "1,5" goes straight to "1".
    if (entry.endsWith(DecimalSeparator))
        entry.chop(1);
    // A lone "-", an empty string or a one-character entry falls back to 0. For example "-5"
    // becomes "-" and then clears.
    if (entry.isEmpty() || entry == QStringLiteral("-") || m_entry.size() <= 1) {
        clear();
        return;
    }
    m_entry = entry;
    m_value = EntryValue(m_entry);
    showValue();
}

void TVEKCalculator::Press(const QString &key)
{
    if (key.size() == 1 && key.at(0).isDigit()) {
        appendDigit(key.at(0));
    } else if (key == QStringLiteral(",")) {
        // At most one separator is allowed per operand.
        if (!m_entry.contains(DecimalSeparator) && !m_commaPending) {
            m_commaPending = true;
            showValue();
        }
    } else if (key == QStringLiteral("\u00B1")) {
        m_value = -m_value;
        m_entry = m_entry.startsWith(u'-') ? m_entry.mid(1) : QStringLiteral("-") + m_entry;
        showValue();
    } else if (key == QStringLiteral("C")) {
        clear();
    } else if (key == QStringLiteral("\u2190")) {
        back();
    } else if (key == QStringLiteral("+")) {
        setOperation(Operation::Add, key);
    } else if (key == QStringLiteral("-")) {
        setOperation(Operation::Subtract, key);
    } else if (key == QStringLiteral("*")) {
        setOperation(Operation::Multiply, key);
    } else if (key == QStringLiteral("/")) {
        setOperation(Operation::Divide, key);
    } else if (key == QStringLiteral("%")) {
        // Percent works only with a pending operation. It replaces the operand with that share of
        // the parked value, so 200 + 10 % gives 20 and "=" then gives 220.
        if (m_operation != Operation::None)
            setFromResult(m_parked / 100 * m_value);
    } else if (key == QStringLiteral("=")) {
        carryOut();
        m_operationSign->clear();
        // OnCalculate is raised even when nothing was pending.
        if (OnCalculate)
            OnCalculate();
    }
}

void TVEKCalculator::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Press(QStringLiteral("="));
        return;
    case Qt::Key_Backspace:
        Press(QStringLiteral("\u2190"));
        return;
    case Qt::Key_Delete:
        Press(QStringLiteral("C"));
        return;
    case Qt::Key_Period:
    // Both period and comma type the decimal separator. "±" has no keyboard key.
    case Qt::Key_Comma:
        Press(QStringLiteral(","));
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1 && (text.at(0).isDigit() || QStringLiteral("+-*/%").contains(text))) {
        Press(text);
        return;
    }
    // Unhandled keys go to the base class, which may pass them to the parent.
    QFrame::keyPressEvent(event);
}

} // namespace qv
