/*
 * Implements a line edit that keeps a value text apart from what it shows, and a frame that puts a
 * caption and an optional button beside it. Every template (string, number, date, time, short
 * time) routes input through applyValue, which normalises with the free functions above it, checks
 * the min and max limits, stores m_value and shows a display text under m_showingValue so the
 * textChanged handler leaves m_value alone. Typing is filtered per character, paste is checked as
 * a whole, and leaving the field re-applies the shown text and may report or refocus on error. The
 * frame lays out its parts and opens calculator or calendar popups beside the edit.
 */
#include "VekEdit.h"

#include "Calculator.h"
#include "Calendar.h"
#include "Gradient.h"
#include "VekPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include <Messages.h>
#include <Routines.h>

namespace qv {

namespace {

QString WithoutThousands(const QString &text)
{
    QString out = text;
    out.remove(ThousandSeparator);
    return out;
}

// Pads a single character to two, "5" to "05"; empty or longer parts come back as they are, so
// later length checks catch them.
QString Pad2(const QString &part)
{
    return part.size() == 1 ? QStringLiteral("0") + part : part;
}

bool AllDigits(const QString &text)
{
    return IsDigitsText(text);
}

// Accepts only full "HH:mm:ss" or "HH:mm" texts, chosen by length; any other length yields a null
// QTime.
QTime ParseTimeValue(const QString &text)
{
    if (text.size() == 8)
        return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    if (text.size() == 5)
        return QTime::fromString(text, QStringLiteral("HH:mm"));
    return {};
}

QDate ParseDateValue(const QString &text)
{
    return text.size() == 10 ? QDate::fromString(text, QStringLiteral("dd/MM/yyyy")) : QDate();
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

// ---- Value rules ------------------------------------------------------------------------

double ParseEditNumber(const QString &text, bool *ok)
{
    // The pattern takes only a comma as decimal mark and no thousand separators, so callers strip
    // those first: "12,5", ",5", "-3," and "+7" pass; "1.5", "" and "1,2,3" fail and give 0.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)$"));
    const QString t = text.trimmed();
    const bool valid = pattern.match(t).hasMatch();
    if (ok)
        *ok = valid;
    if (!valid)
        return 0;
    QString c = t;
    c.replace(DecimalSeparator, u'.');
    if (c.endsWith(u'.'))
        c.chop(1);
    return c.toDouble();
}

QString NormalizeDate(const QString &input, bool *ok)
{
    QString text = input.trimmed();
    text.replace(u'.', u'/');
    const int slashes = int(text.count(u'/'));
    // Exactly one slash, or more than two, is never a date; no slash is allowed for packed digits.
    bool valid = !text.isEmpty() && slashes != 1 && slashes <= 2;
    if (slashes == 2) {
        const QStringList parts = text.split(u'/');
        // Day and month are padded: "1/2/24" becomes "01/02/24".
        text = Pad2(parts.at(0)) + u'/' + Pad2(parts.at(1)) + u'/' + parts.at(2);
    }
    auto century = [](const QString &yy) {
        // Two-digit years below 30 go to the 2000s, the rest to the 1900s: "29" gives 2029, "30"
        // gives 1930.
        return (yy.toInt() < 30 ? QStringLiteral("20") : QStringLiteral("19")) + yy;
    };
    // Packed digits ddMMyy or ddMMyyyy: "311299" becomes "31/12/1999"; slash-free texts of other
    // lengths stay as they are and fail the shape check.
    if (valid && slashes == 0 && (text.size() == 6 || text.size() == 8) && AllDigits(text)) {
        const QString year = text.mid(4);
        text =
            text.left(2) + u'/' + text.mid(2, 2) + u'/' + (year.size() == 2 ? century(year) : year);
    } else if (valid && slashes == 2 && text.size() == 8) {
        // An 8-character date such as "01/02/24" gets its century: "01/02/2024".
        text = text.left(6) + century(text.mid(6));
    }
    if (valid) {
        // Checked by parts so that the message of the day limits is ours, not the parser's.
        valid = text.size() == 10 && text.at(2) == u'/' && text.at(5) == u'/' &&
                AllDigits(text.left(2)) && AllDigits(text.mid(3, 2)) && AllDigits(text.mid(6, 4));
    }
    if (valid) {
        const int day = text.left(2).toInt();
        const int month = text.mid(3, 2).toInt();
        const int year = text.mid(6, 4).toInt();
        // Day limits come from the month's own length: "29/02/2024" passes, "29/02/2023" fails as
        // February 2023 has 28 days.
        valid = month >= 1 && month <= 12 && day >= 1 && year >= 1 &&
                day <= QDate(year, month, 1).daysInMonth();
    }
    if (ok)
        *ok = valid;
    // Failure returns an empty text; callers that need to know check ok.
    return valid ? text : QString();
}

static QString normalizeClock(const QString &input, bool withSeconds, bool *ok)
{
    QString text = input.trimmed();
    // Dots act as colons, so "9.30" reads as "9:30".
    text.replace(u'.', u':');
    const int colons = int(text.count(u':'));
    const int parts = withSeconds ? 3 : 2;
    QStringList pieces;
    bool valid = false;
    // Separated input must have exactly parts - 1 colons: "9:30" is refused for a full time, which
    // needs two.
    if (colons == parts - 1) {
        pieces = text.split(u':');
        for (QString &piece : pieces)
            piece = Pad2(piece);
        valid = true;
    } else if (colons == 0 && !text.isEmpty() && text.size() <= parts * 2 && AllDigits(text)) {
        valid = true;
        if (text.size() <= 2)
            pieces = {Pad2(text)};
        else if (text.size() == 4)
            pieces = {text.left(2), text.mid(2, 2)};
        else if (text.size() == 6)
            pieces = {text.left(2), text.mid(2, 2), text.mid(4, 2)};
        else
            valid = false;
        while (valid && pieces.size() < parts)
            pieces.append(QStringLiteral("00"));
    }
    // Every piece must now be exactly two digits, so "123:00" or ":30" fail.
    for (const QString &piece : std::as_const(pieces))
        valid = valid && piece.size() == 2 && AllDigits(piece);
    if (valid) {
        // Hours 0 to 23, minutes and seconds 0 to 59.
        valid = pieces.at(0).toInt() < 24 && pieces.at(1).toInt() < 60 &&
                (!withSeconds || pieces.at(2).toInt() < 60);
    }
    if (ok)
        *ok = valid;
    return valid ? pieces.join(u':') : QString();
}

QString NormalizeTime(const QString &text, bool *ok)
{
    return normalizeClock(text, true, ok);
}

QString NormalizeShortTime(const QString &text, bool *ok)
{
    return normalizeClock(text, false, ok);
}

// ---- TVEKEdit ---------------------------------------------------------------------------

TVEKEdit::TVEKEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(false); // dropped text would bypass the paste rules
    // Any change of the shown text not made by the edit itself (typing, but also clear(),
    // undo or a plain QLineEdit::setText) becomes the value text.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_showingValue)
            m_value = text;
    });
    showColor();
}

void TVEKEdit::SetColor(const QColor &color)
{
    m_color = color;
    showColor();
}

void TVEKEdit::SetErrorColor(const QColor &color)
{
    m_errorColor = color;
    showColor();
}

void TVEKEdit::SetErrorFlag(bool on)
{
    m_errorFlag = on;
    showColor();
}

void TVEKEdit::SetDecimals(int decimals)
{
    m_decimals = qMax(0, decimals);
    // A new decimal count reformats a non-empty number at once.
    if (m_template == TVEKTemplate::tpVEKNumeric && !m_value.isEmpty())
        applyValue(m_value);
}

void TVEKEdit::SetNumericFormatted(bool on)
{
    m_numericFormatted = on;
    if (m_template == TVEKTemplate::tpVEKNumeric && !m_value.isEmpty())
        applyValue(m_value);
}

void TVEKEdit::SetMaxLength(int length)
{
    m_maxLength = qMax(0, length);
    // 0 means no limit, which QLineEdit expresses as its largest length 32767.
    setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

void TVEKEdit::showColor()
{
    const QColor wanted = m_errorFlag ? m_errorColor : m_color;
    // Re-polishing on every value would be slow in windows with many fields.
    if (wanted == m_shownColor)
        return;
    m_shownColor = wanted;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, m_shownColor);
    setPalette(colours);
    // The application style sheet paints edits itself, so the colour must be said there too.
    setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(m_shownColor.name()));
}

void TVEKEdit::SetText(const QString &text)
{
    applyValue(text);
}

// Normalises a limit the way applyValue normalises values, so inRange compares like with like; a
// numeric limit keeps its own text minus thousand separators and spaces, with ok telling whether
// it parses.
QString TVEKEdit::normalizeLimit(const QString &text, bool *ok) const
{
    switch (m_template) {
    case TVEKTemplate::tpVEKString:
        *ok = true;
        return text;
    case TVEKTemplate::tpVEKNumeric:
        ParseEditNumber(WithoutThousands(text), ok);
        return WithoutThousands(text).trimmed();
    case TVEKTemplate::tpVEKDate:
        return NormalizeDate(text, ok);
    case TVEKTemplate::tpVEKTime:
        return NormalizeTime(text, ok);
    case TVEKTemplate::tpVEKShortTime:
        return NormalizeShortTime(text, ok);
    }
    *ok = false;
    return {};
}

void TVEKEdit::SetMinValue(const QString &text)
{
    // An empty text removes the limit; an invalid one is ignored and the previous limit stays.
    if (text.isEmpty()) {
        m_minValue.clear();
        return;
    }
    bool ok = false;
    const QString limit = normalizeLimit(text, &ok);
    if (ok)
        m_minValue = limit;
}

void TVEKEdit::SetMaxValue(const QString &text)
{
    if (text.isEmpty()) {
        m_maxValue.clear();
        return;
    }
    bool ok = false;
    const QString limit = normalizeLimit(text, &ok);
    if (ok)
        m_maxValue = limit;
}

bool TVEKEdit::inRange(const QString &valueText) const
{
    // -1, 0, 1 like a comparison; the limits are already normalised for the template.
    auto compare = [this](const QString &a, const QString &b) -> int {
        switch (m_template) {
        case TVEKTemplate::tpVEKString:
            // Strings compare by code units and case, so "a" is above "Z".
            return QString::compare(a, b, Qt::CaseSensitive);
        case TVEKTemplate::tpVEKNumeric: {
            const double x = ParseEditNumber(WithoutThousands(a), nullptr);
            const double y = ParseEditNumber(WithoutThousands(b), nullptr);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case TVEKTemplate::tpVEKDate: {
            const QDate x = ParseDateValue(a);
            const QDate y = ParseDateValue(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case TVEKTemplate::tpVEKTime:
        case TVEKTemplate::tpVEKShortTime: {
            const QTime x = ParseTimeValue(a);
            const QTime y = ParseTimeValue(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        }
        return 0;
    };
    // An empty limit means no bound; both bounds are inclusive.
    if (!m_minValue.isEmpty() && compare(valueText, m_minValue) < 0)
        return false;
    if (!m_maxValue.isEmpty() && compare(valueText, m_maxValue) > 0)
        return false;
    return true;
}

void TVEKEdit::applyValue(const QString &text)
{
    // Every path sets m_errorFlag afresh; showColor at the end paints it.
    m_errorFlag = false;
    QString display;
    switch (m_template) {
    case TVEKTemplate::tpVEKString: {
        // An empty string is an error only when a value is required.
        m_errorFlag = text.isEmpty() && !m_allowNothing;
        // Blanks around a string survive only when both AllowAll and AllowSpace are set; otherwise
        // the value is trimmed.
        const bool keepBlanks = (m_behaviours & ibAllowAll) && (m_behaviours & ibAllowSpace);
        m_value = keepBlanks ? text : text.trimmed();
        display = m_value;
        break;
    }
    case TVEKTemplate::tpVEKNumeric: {
        const QString plain = WithoutThousands(text).trimmed();
        bool valid = false;
        const double number = ParseEditNumber(plain, &valid);
        // An invalid number keeps the error flag even when it is replaced below.
        m_errorFlag = !valid;
        if (!valid || !inRange(plain)) {
            // A blank with AllowNothing empties the value without error; any other failure stores
            // the minimum limit, or "0" when there is none.
            if (m_allowNothing && plain.isEmpty()) {
                m_value.clear();
                m_errorFlag = false;
            } else {
                // A valid number out of range is replaced silently: the flag stays clear.
                m_value = m_minValue.isEmpty() ? QStringLiteral("0") : m_minValue;
            }
            display = m_value;
        } else {
            // m_value never holds thousand separators; the display has them only when
            // NumericFormatted is on.
            display = FormatNumber(m_decimals, number);
            if (!m_numericFormatted)
                display = WithoutThousands(display);
            m_value = WithoutThousands(display);
        }
        break;
    }
    case TVEKTemplate::tpVEKDate:
    case TVEKTemplate::tpVEKTime:
    case TVEKTemplate::tpVEKShortTime: {
        bool valid = false;
        const QString normal = m_template == TVEKTemplate::tpVEKDate ? NormalizeDate(text, &valid)
                               : m_template == TVEKTemplate::tpVEKTime
                                   ? NormalizeTime(text, &valid)
                                   : NormalizeShortTime(text, &valid);
        m_errorFlag = !valid;
        // A date or time that is invalid or outside the limits empties the value; a valid one out
        // of range clears with no error flag, and a blank with AllowNothing is no error either.
        if (!valid || !inRange(normal)) {
            m_value.clear();
            if (m_allowNothing && text.trimmed().isEmpty())
                m_errorFlag = false;
        } else {
            m_value = normal;
        }
        display = m_value;
        break;
    }
    }
    showText(display);
    showColor();
}

void TVEKEdit::showText(const QString &display)
{
    // m_showingValue is true only during setText, so the textChanged handler keeps m_value;
    // otherwise a formatted display would become the value.
    const QScopedValueRollback showing(m_showingValue, true);
    QLineEdit::setText(display);
}

void TVEKEdit::applyTemplateProperties()
{
    switch (m_template) {
    case TVEKTemplate::tpVEKString:
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Each template's defaults: the character table lists the extra separators it may type,
        // and the maximum lengths 10, 8 and 5 match dd/MM/yyyy, HH:mm:ss and HH:mm.
        m_behaviours = ibAllowAll;
        m_charactersTable.clear();
        SetMaxLength(0);
        break;
    case TVEKTemplate::tpVEKNumeric:
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_behaviours = ibAllowNumeric | ibAllowCharsTab;
        m_charactersTable = QStringLiteral(",-");
        SetMaxLength(0);
        break;
    case TVEKTemplate::tpVEKDate:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_behaviours = ibAllowNumeric | ibAllowCharsTab;
        m_charactersTable = QStringLiteral("/");
        SetMaxLength(10);
        break;
    case TVEKTemplate::tpVEKTime:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_behaviours = ibAllowNumeric | ibAllowCharsTab;
        m_charactersTable = QStringLiteral(":");
        SetMaxLength(8);
        break;
    case TVEKTemplate::tpVEKShortTime:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_behaviours = ibAllowNumeric | ibAllowCharsTab;
        m_charactersTable = QStringLiteral(":");
        SetMaxLength(5);
        break;
    }
}

void TVEKEdit::SetTemplate(TVEKTemplate value)
{
    // Limits are normalised for one template, so they are dropped only on a real change; setting
    // the same template again keeps them.
    if (value != m_template) {
        m_minValue.clear();
        m_maxValue.clear();
    }
    m_template = value;
    applyTemplateProperties();
    // The value is reset on every call, even for the same template: empty, 0, today or the current
    // time.
    switch (m_template) {
    case TVEKTemplate::tpVEKString:
        applyValue(QString());
        break;
    case TVEKTemplate::tpVEKNumeric:
        applyValue(QStringLiteral("0"));
        break;
    case TVEKTemplate::tpVEKDate:
        applyValue(DateText(QDate::currentDate()));
        break;
    case TVEKTemplate::tpVEKTime:
        applyValue(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        break;
    case TVEKTemplate::tpVEKShortTime:
        applyValue(QTime::currentTime().toString(QStringLiteral("HH:mm")));
        break;
    }
}

void TVEKEdit::ResetProperties()
{
    const TVEKInputBehaviours behaviours = m_behaviours;
    const QString table = m_charactersTable;
    const int length = m_maxLength;
    applyTemplateProperties();
    // Loaded settings win over the template's defaults.
    m_behaviours = behaviours;
    m_charactersTable = table;
    SetMaxLength(length);
    applyValue(m_value);
}

double TVEKEdit::AsFloat(bool *ok)
{
    // Re-applies the value first so the result follows the current template, decimals and limits;
    // hence these two getters are not const.
    applyValue(m_value);
    return ParseEditNumber(WithoutThousands(m_value), ok);
}

qint64 TVEKEdit::AsInteger(bool *ok)
{
    applyValue(m_value);
    bool converted = false;
    // toLongLong takes integer text only, so a value with a decimal part gives 0 with ok false.
    const qint64 value = WithoutThousands(m_value).trimmed().toLongLong(&converted);
    if (ok)
        *ok = converted;
    return converted ? value : 0;
}

QDate TVEKEdit::AsDate(bool *ok) const
{
    // The date and time getters read m_value as stored, without re-applying it.
    const QDate date = ParseDateValue(m_value);
    if (ok)
        *ok = date.isValid();
    return date;
}

QTime TVEKEdit::AsTime(bool *ok) const
{
    const QTime time = ParseTimeValue(m_value);
    if (ok)
        *ok = time.isValid();
    return time;
}

void TVEKEdit::SetAsFloat(double value)
{
    // Formatted with the current decimals, then checked and shown like typed input.
    applyValue(FormatNumber(m_decimals, value));
}

void TVEKEdit::SetAsInteger(qint64 value)
{
    applyValue(QString::number(value));
}

void TVEKEdit::SetAsDate(const QDate &value)
{
    applyValue(value.isValid() ? DateText(value) : QString());
}

void TVEKEdit::SetAsTime(const QTime &value)
{
    const QString format = m_template == TVEKTemplate::tpVEKShortTime ? QStringLiteral("HH:mm")
                                                                      : QStringLiteral("HH:mm:ss");
    // Seconds are dropped for a short time; an invalid QTime empties the field.
    applyValue(value.isValid() ? value.toString(format) : QString());
}

bool TVEKEdit::IsEmpty() const
{
    if (m_template == TVEKTemplate::tpVEKNumeric) {
        bool ok = false;
        const double value = ParseEditNumber(WithoutThousands(m_value), &ok);
        // A number counts as empty when it does not parse or equals zero, so "0" and "0,00" are
        // both empty.
        return !(ok && value != 0);
    }
    return m_value.trimmed().isEmpty();
}

bool TVEKEdit::IsNumeric() const
{
    bool ok = false;
    ParseEditNumber(WithoutThousands(m_value), &ok);
    return !m_value.isEmpty() && ok;
}

QString TVEKEdit::AsSqlString() const
{
    return QuoteSql(m_value);
}

QString TVEKEdit::AsSqlStringEx() const
{
    if (m_template != TVEKTemplate::tpVEKDate)
        return AsSqlString();
    // Reorders dd/MM/yyyy into 'yyyyMMdd' between quotes; 7, 4 and 1 are the one-based positions
    // of year, month and day in the stored text.
    return u'\'' + SubText(m_value, 7, 4) + SubText(m_value, 4, 2) + SubText(m_value, 1, 2) + u'\'';
}

double TVEKEdit::ConvertEditTextAsFloat(const QString &text) const
{
    bool ok = false;
    const double value = ParseEditNumber(WithoutThousands(text), &ok);
    return ok ? value : 0;
}

void TVEKEdit::ClearField()
{
    // With AllowNothing the field always empties; otherwise it gets the template's default value
    // as SetTemplate gives it.
    if (m_allowNothing) {
        applyValue(QString());
        return;
    }
    switch (m_template) {
    case TVEKTemplate::tpVEKString:
        applyValue(QString());
        break;
    case TVEKTemplate::tpVEKNumeric:
        applyValue(QStringLiteral("0"));
        break;
    case TVEKTemplate::tpVEKDate:
        applyValue(DateText(QDate::currentDate()));
        break;
    case TVEKTemplate::tpVEKTime:
        applyValue(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        break;
    case TVEKTemplate::tpVEKShortTime:
        applyValue(QTime::currentTime().toString(QStringLiteral("HH:mm")));
        break;
    }
}

bool TVEKEdit::acceptsCharacter(QChar c) const
{
    const QString &table = m_charactersTable;
    const bool letter = IsAsciiLetter(c);
    const bool digit = c >= u'0' && c <= u'9';
    const bool space = c == u' ';
    // Rules run in order and the first that decides wins: excluded table characters are refused;
    // letters or digits listed in the table pass when the table is allowed; without AllowAll each
    // class needs its own flag, and anything else needs AllowCharsTab.
    if ((m_behaviours & ibExcludeCharsTab) && !table.isEmpty() && table.contains(c))
        return false;
    if ((letter || digit) && table.contains(c) && (m_behaviours & ibAllowCharsTab))
        return true;
    if (!(m_behaviours & ibAllowAll)) {
        if (letter && !(m_behaviours & ibAllowAlpha))
            return false;
        if (digit && !(m_behaviours & ibAllowNumeric))
            return false;
        if (space && !(m_behaviours & ibAllowSpace))
            return false;
        if (!letter && !digit && !space && !(m_behaviours & ibAllowCharsTab))
            return false;
    }
    // In a string with a table, punctuation must also be listed in the table.
    if ((m_behaviours & ibAllowCharsTab) && !table.isEmpty() &&
        m_template == TVEKTemplate::tpVEKString && !letter && !digit && !space &&
        !table.contains(c)) {
        return false;
    }
    const QString shown = text();
    // Separators may not be typed more often than the format holds them, counted over the whole
    // shown text: one decimal mark and one minus in a number, two slashes in a date, two colons in
    // a time, one in a short time.
    switch (m_template) {
    case TVEKTemplate::tpVEKNumeric:
        if (c == DecimalSeparator && shown.contains(DecimalSeparator))
            return false;
        if (c == u'-' && shown.contains(u'-'))
            return false;
        break;
    case TVEKTemplate::tpVEKDate:
        if (c == u'/' && shown.count(u'/') >= 2)
            return false;
        break;
    case TVEKTemplate::tpVEKTime:
        if (c == u':' && shown.count(u':') >= 2)
            return false;
        break;
    case TVEKTemplate::tpVEKShortTime:
        if (c == u':' && shown.contains(u':'))
            return false;
        break;
    case TVEKTemplate::tpVEKString:
        break;
    }
    return true;
}

void TVEKEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    const QString typed = event->text();
    // Read-only fields, control characters, multi-character text and Ctrl or Alt chords go to
    // QLineEdit unfiltered, so shortcuts keep working.
    if (isReadOnly() || typed.size() != 1 || typed.at(0).category() == QChar::Other_Control ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QChar c = typed.at(0);
    // In numbers both ',' and '.' type the decimal separator.
    if (m_template == TVEKTemplate::tpVEKNumeric && (c == u',' || c == u'.'))
        c = DecimalSeparator;
    // A refused character is dropped without a sound.
    if (!acceptsCharacter(c))
        return;
    if (c == typed.at(0)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A changed character goes through a new key event carrying the replacement text, since
    // QLineEdit inserts the event's text.
    QKeyEvent replaced(QEvent::KeyPress, Qt::Key_Comma, event->modifiers(), QString(c));
    QLineEdit::keyPressEvent(&replaced);
}

void TVEKEdit::Paste()
{
    if (isReadOnly())
        return;
    QString pasted = QGuiApplication::clipboard()->text();
    bool ok = true;
    // Strings lose excluded table characters; other templates only check the paste with their
    // parser and insert it trimmed but not normalised, leaving formatting to applyValue on
    // focus-out.
    switch (m_template) {
    case TVEKTemplate::tpVEKString:
        if (m_behaviours & ibExcludeCharsTab) {
            for (QChar c : std::as_const(m_charactersTable))
                pasted.remove(c);
        }
        break;
    case TVEKTemplate::tpVEKNumeric:
        pasted = WithoutThousands(pasted).trimmed();
        ParseEditNumber(pasted, &ok);
        break;
    case TVEKTemplate::tpVEKDate:
        NormalizeDate(pasted, &ok);
        pasted = pasted.trimmed();
        break;
    case TVEKTemplate::tpVEKTime:
        NormalizeTime(pasted, &ok);
        pasted = pasted.trimmed();
        break;
    case TVEKTemplate::tpVEKShortTime:
        NormalizeShortTime(pasted, &ok);
        pasted = pasted.trimmed();
        break;
    }
    // A validator that drops characters must see the whole pasted text: the line edit cuts
    // it to the maximum length first, which would lose the tail of a formatted code.
    if (const QValidator *v = validator(); v && ok) {
        int pos = int(pasted.size());
        v->validate(pasted, pos);
    }
    // An invalid or empty paste inserts nothing.
    if (!ok || pasted.isEmpty())
        return;
    insert(pasted);
    m_value = text();
}

void TVEKEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QStringLiteral("edit-paste")) {
            // Dropping every connection of the menu's paste action sends it through Paste, with
            // the same checks as the keyboard shortcut.
            action->disconnect();
            connect(action, &QAction::triggered, this, &TVEKEdit::Paste);
        }
    }
    // popup() does not block, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TVEKEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Focus back from a popup or a window switch keeps the shown text as it is.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Focus shows the stored value, e.g. a number without thousand separators, all selected for
    // overtyping.
    showText(m_value);
    selectAll();
}

void TVEKEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or another window taking the focus for a moment is not leaving the field.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (isReadOnly())
        return;
    // Taken before applyValue resets the flag: the message shows only when the field turns wrong,
    // not again for a field already shown in error colour.
    const bool alreadyWrong = m_shownColor == m_errorColor && m_errorFlag;
    applyValue(text());
    if (!m_errorFlag)
        return;
    if (!m_errorMess.isEmpty() && !alreadyWrong)
        ShowErrorMessage(m_errorMess);
    if (m_ifErrFocused)
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

// ---- TVEKLabelEdit ----------------------------------------------------------------------

QPoint PopupPosition(const QRect &edit, const QSize &size, const QRect &screen)
{
    // Two pixels below the edit; QRect::bottom() is the last row, hence + 1. An edit from y 480 to
    // 499 with a 200 high popup and a screen ending at 767 gives below 502 and end 702, so it
    // opens below; an edit from 600 to 619 would end at 822 and opens above, at 600 - 2 - 200 =
    // 398.
    const int below = edit.bottom() + 1 + 2;
    if (below + size.height() <= screen.bottom() + 1)
        return {edit.left(), below};
    return {edit.left(), edit.top() - 2 - size.height()};
}

TVEKLabelEdit::TVEKLabelEdit(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_caption = new QLabel(QStringLiteral("Caption"), this);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->installEventFilter(this);

    m_panelCaption = new TVEKPanel(this);
    m_panelCaption->setObjectName(QStringLiteral("FPanelCaption"));
    m_panelCaption->SetTransparent(true);
    m_panelCaption->SetCaptionAlignment(Qt::AlignLeft);
    m_panelCaption->hide();
    m_panelCaption->installEventFilter(this);

    m_edit = new TVEKEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit"));
    // The inner edit allows nothing and shows numbers with two decimals and thousand separators
    // unless set otherwise.
    m_edit->SetAllowNothing(true);
    m_edit->SetDecimals(2);
    m_edit->SetErrorColor(ColorFromBGR(0xC0DCC0));
    m_edit->SetNumericFormatted(true);
    // OnChange fires for every text change of the edit, including those made by applyValue.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange();
    });

    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("FButton"));
    m_button->setText(QStringLiteral("..."));
    // The button never takes focus, so clicking it leaves the focus in the edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, &TVEKLabelEdit::buttonClicked);
    m_button->installEventFilter(this);

    relayout(true);
}

QString TVEKLabelEdit::CaptionString() const
{
    return m_caption->text();
}

void TVEKLabelEdit::SetCaptionString(const QString &text)
{
    m_caption->setText(text);
    m_panelCaption->SetCaption(text);
    relayout(true);
}

void TVEKLabelEdit::SetCaptionPosition(TVEKCaptionPosition position)
{
    m_captionPosition = position;
    relayout(true);
}

void TVEKLabelEdit::SetCaptionHeight(int height)
{
    m_captionHeight = qMax(0, height);
    relayout(true);
}

void TVEKLabelEdit::SetCaptionWidth(int width)
{
    m_captionWidth = qMax(0, width);
    relayout(true);
}

void TVEKLabelEdit::SetCaptionAutoSize(bool on)
{
    m_captionAutoSize = on;
    relayout(true);
}

void TVEKLabelEdit::SetCaptionAlignment(Qt::Alignment alignment)
{
    // Only the horizontal part is taken; the label stays vertically centred.
    m_caption->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    m_panelCaption->SetCaptionAlignment(alignment);
}

void TVEKLabelEdit::SetCaptionLayOut(TVEKPanel::Layout layout)
{
    const Qt::Alignment vertical = layout == TVEKPanel::Layout::Top      ? Qt::AlignTop
                                   : layout == TVEKPanel::Layout::Bottom ? Qt::AlignBottom
                                                                         : Qt::AlignVCenter;
    // The layout sets only the vertical part; the horizontal alignment is kept.
    m_caption->setAlignment((m_caption->alignment() & Qt::AlignHorizontal_Mask) | vertical);
    m_panelCaption->SetCaptionLayOut(layout);
}

void TVEKLabelEdit::SetCaptionColor(const QColor &color)
{
    QPalette colours = m_caption->palette();
    colours.setColor(QPalette::WindowText, color);
    m_caption->setPalette(colours);
    m_panelCaption->setPalette(colours);
}

void TVEKLabelEdit::SetCaptionFont(const QFont &font)
{
    m_caption->setFont(font);
    m_panelCaption->setFont(font);
    relayout(true);
}

void TVEKLabelEdit::SetCaptionCursor(const QCursor &cursor)
{
    m_caption->setCursor(cursor);
    m_panelCaption->setCursor(cursor);
}

void TVEKLabelEdit::SetCaptionStyle(TVEKCaptionStyle style)
{
    m_captionStyle = style;
    // Normal style leaves font, cursor and colour as they are; the link style makes the caption
    // bold, underlined and highlight-coloured with a hand cursor, and any other style sets them
    // back to plain.
    if (style == TVEKCaptionStyle::csVEKNormal)
        return;
    const bool link = style == TVEKCaptionStyle::csVEKAddLink;
    SetCaptionCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFont font = m_caption->font();
    font.setBold(link);
    font.setUnderline(link);
    SetCaptionFont(font);
    SetCaptionColor(palette().color(link ? QPalette::Highlight : QPalette::WindowText));
}

void TVEKLabelEdit::SetCaptionTransparent(bool on)
{
    m_captionTransparent = on;
    // The panel copies the label's text, font and cursor before the two swap visibility, so the
    // caption looks the same.
    m_panelCaption->SetCaption(m_caption->text());
    m_panelCaption->setFont(m_caption->font());
    m_panelCaption->setCursor(m_caption->cursor());
    m_panelCaption->setVisible(on);
    m_caption->setVisible(!on);
    relayout(true);
}

void TVEKLabelEdit::SetButtonVisible(bool on)
{
    m_buttonVisible = on;
    m_button->setVisible(on);
    relayout(true);
}

void TVEKLabelEdit::SetEditHeight(int height)
{
    m_editHeight = qMax(1, height);
    relayout(true);
}

void TVEKLabelEdit::SetEditWidth(int width)
{
    // The frame adapts to the edit: the edit's width plus what stands beside it.
    const int buttonWidth = m_buttonVisible ? 15 : 0;
    // For a left caption of width 70 and a visible button, SetEditWidth(100) makes the frame 72 +
    // 100 + 15 = 187 wide, and relayout then gives the edit exactly 100.
    const int captionWidth =
        m_captionPosition == TVEKCaptionPosition::cpVEKLeft ? m_captionWidth + 2 : 0;
    resize(captionWidth + width + buttonWidth, height());
}

void TVEKLabelEdit::SetAllEnabled(bool on)
{
    m_caption->setEnabled(on);
    m_edit->setEnabled(on);
    m_button->setEnabled(on);
    setEnabled(on);
}

QSize TVEKLabelEdit::sizeHint() const
{
    const bool above = m_captionPosition == TVEKCaptionPosition::cpVEKAbove;
    const int captionWidth = above ? 0 : m_captionWidth + 2;
    // 120 is the edit width assumed for the hint; the caption adds its width plus the 2 pixel gap
    // unless it stands above.
    return {captionWidth + 120 + (m_buttonVisible ? 15 : 0),
            above ? m_captionHeight + m_editHeight : m_editHeight};
}

void TVEKLabelEdit::relayout(bool adaptFrame)
{
    const bool above = m_captionPosition == TVEKCaptionPosition::cpVEKAbove;
    if (adaptFrame) {
        // Only the height is adapted; resize re-enters through resizeEvent, which calls
        // relayout(false), so there is no loop.
        const int wanted = above ? m_captionHeight + m_editHeight : m_editHeight;
        if (height() != wanted)
            resize(width(), wanted); // comes back through resizeEvent
        updateGeometry();
    }
    const int buttonWidth = m_buttonVisible ? 15 : 0;
    // The visible caption widget is the one laid out.
    QWidget *caption = m_captionTransparent ? static_cast<QWidget *>(m_panelCaption) : m_caption;
    if (above) {
        // Above: the caption takes the top m_captionHeight pixels across the full width, and the
        // edit and button share the rest, each at least 1 pixel.
        const int editHeight = qMax(1, height() - m_captionHeight);
        caption->setGeometry(0, 0, width(), m_captionHeight);
        m_edit->setGeometry(0, m_captionHeight, qMax(1, width() - buttonWidth), editHeight);
        m_button->setGeometry(width() - buttonWidth, m_captionHeight, buttonWidth, editHeight);
    } else {
        if (m_captionAutoSize) {
            // Taken once from the text: later changes of the text keep the width.
            m_captionWidth = QFontMetrics(m_caption->font()).horizontalAdvance(m_caption->text());
            m_captionAutoSize = false;
        }
        caption->setGeometry(0, 0, m_captionWidth, height());
        const int left = m_captionWidth + 2;
        m_edit->setGeometry(left, 0, qMax(1, width() - left - buttonWidth), height());
        m_button->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
    }
}

void TVEKLabelEdit::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // relayout(false) only places the children here; it never resizes the frame.
    relayout(false);
}

bool TVEKLabelEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A release on either caption widget counts as a caption click; the event still goes on to the
    // widget.
    if ((watched == m_caption || watched == m_panelCaption) &&
        event->type() == QEvent::MouseButtonRelease) {
        if (OnCaptionClick)
            OnCaptionClick();
    } else if (watched == m_button && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press on the button released outside it sends focus to the edit, as clicked does not
        // fire then.
        if (!m_button->rect().contains(mouse->position().toPoint()))
            m_edit->setFocus(Qt::OtherFocusReason);
    }
    return QFrame::eventFilter(watched, event);
}

void TVEKLabelEdit::buttonClicked()
{
    if (!m_buttonVisible)
        return;
    // Numeric and date fields open the built-in calculator or calendar unless m_buttonUserEvent is
    // set or the edit is read-only; all other cases call OnButtonClick or just focus the edit.
    if (!m_buttonUserEvent && !m_edit->isReadOnly()) {
        if (m_edit->Template() == TVEKTemplate::tpVEKNumeric) {
            ShowCalculatorForm();
            return;
        }
        if (m_edit->Template() == TVEKTemplate::tpVEKDate) {
            ShowCalendarForm();
            return;
        }
    }
    if (OnButtonClick)
        OnButtonClick();
    else
        m_edit->setFocus(Qt::OtherFocusReason);
}

QWidget *TVEKLabelEdit::openPopup(QWidget *content, const QString &name)
{
    // A Qt::Popup closes on a click outside it, and with WA_DeleteOnClose it is deleted then,
    // taking the content with it.
    auto *popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(name);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid black; }").arg(name));
    content->setParent(popup);
    content->move(1, 1);
    popup->resize(content->width() + 2, content->height() + 2);
    const QRect edit(m_edit->mapToGlobal(QPoint(0, 0)), m_edit->size());
    QScreen *screen = m_edit->screen() ? m_edit->screen() : QGuiApplication::primaryScreen();
    // Falls back to the primary screen, then to a fixed 1024 x 768 area when no screen is known.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    popup->move(PopupPosition(edit, popup->size(), available));
    popup->show();
    content->setFocus(Qt::PopupFocusReason);
    return popup;
}

void TVEKLabelEdit::ShowCalculatorForm()
{
    // While m_calculatorPopup holds a popup, another click opens no second one.
    if (m_calculatorPopup)
        return;
    auto *calculator = new TVEKCalculator;
    // An empty or wrong field starts from 0, which is also the calculator's own start.
    calculator->Start(m_edit->IsNumeric() ? ConvertEditTextAsFloat(m_edit->Text()) : 0);
    calculator->SetDecimals(m_edit->Decimals());
    QWidget *popup = openPopup(calculator, QStringLiteral("PopupCalculator"));
    m_calculatorPopup = popup;
    // Confirming writes the result through SetAsFloat, so the edit's decimals and limits apply,
    // then closes the popup and returns focus to the edit.
    calculator->OnCalculate = [this, calculator, popup] {
        m_edit->SetAsFloat(calculator->Value());
        popup->close();
        m_edit->setFocus(Qt::OtherFocusReason);
    };
}

void TVEKLabelEdit::ShowCalendarForm(const QList<QIcon> &icons)
{
    if (m_calendarPopup)
        return;
    auto *calendar = new TVEKCalendar;
    calendar->SetSelectOnSingleClick(true);
    calendar->SetButtonIcons(icons);
    bool ok = false;
    const QDate current = m_edit->AsDate(&ok);
    // Starts from the field's date; an empty or wrong field starts at today only when a value is
    // required.
    if (ok)
        calendar->SetCalendarDate(current);
    else if (!m_edit->AllowNothing())
        calendar->SetCalendarDate(QDate::currentDate());
    QWidget *popup = openPopup(calendar, QStringLiteral("PopupCalendar"));
    m_calendarPopup = popup;
    calendar->OnSelect = [this, calendar, popup] {
        bool accept = true;
        const QDate date = calendar->CalendarDate();
        // OnDateSelect may veto the date by clearing accept; the popup closes either way.
        if (OnDateSelect)
            OnDateSelect(date, accept);
        if (accept)
            m_edit->SetText(DateText(date));
        popup->close();
        m_edit->setFocus(Qt::OtherFocusReason);
    };
}

} // namespace qv
