#pragma once

#include "VekPanel.h"

#include <QDate>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QTime>

#include <functional>

class QLabel;
class QToolButton;

namespace qv {

class TVEKCalculator;
class TVEKCalendar;

enum class TVEKTemplate { tpVEKString, tpVEKNumeric, tpVEKDate, tpVEKTime, tpVEKShortTime };

enum TVEKInputBehaviour {
    ibAllowAll = 0x01,
    ibAllowAlpha = 0x02,
    ibAllowSpace = 0x04,
    ibAllowNumeric = 0x08,
    ibAllowCharsTab = 0x10,
    ibExcludeCharsTab = 0x20,
};
using TVEKInputBehaviours = int; // a set of TVEKInputBehaviour flags

// ---- Value rules of the typed edit, usable without a widget -----------------------------
// A number as the operator writes it: optional sign, digits, "," decimals, no thousands
// separators (strip them first). *ok false for anything else, empty text included.
double ParseEditNumber(const QString &text, bool *ok);
// "010224", "1.2.99", "1/2/2024" become "dd/mm/yyyy"; *ok false when it is no real date.
QString NormalizeDate(const QString &text, bool *ok);
// "1230" -> "12:30:00", "9" -> "09:00:00", "1:2:3" -> "01:02:03".
QString NormalizeTime(const QString &text, bool *ok);
// "0930" -> "09:30", "9" -> "09:00", "9:5" -> "09:05".
QString NormalizeShortTime(const QString &text, bool *ok);

// The typed single-line edit. Its value text (Text) is kept apart from what it displays:
// a number shows thousands separators while not focused, the value text never has them.
// A wrong value is replaced (number) or emptied (date, time), never refused, and marked
// with ErrorColor.
class TVEKEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TVEKEdit(QWidget *parent = nullptr);

    TVEKTemplate Template() const { return m_template; }
    // A change of kind clears MinValue and MaxValue, sets alignment, keystroke filter and
    // maximum length for the template, and puts in a neutral value (empty text, 0, today,
    // now).
    void SetTemplate(TVEKTemplate value);
    bool AllowNothing() const { return m_allowNothing; }
    void SetAllowNothing(bool on) { m_allowNothing = on; }
    QString CharactersTable() const { return m_charactersTable; }
    void SetCharactersTable(const QString &table) { m_charactersTable = table.trimmed(); }
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    int Decimals() const { return m_decimals; }
    void SetDecimals(int decimals);
    QColor ErrorColor() const { return m_errorColor; }
    void SetErrorColor(const QColor &color);
    bool ErrorFlag() const { return m_errorFlag; }
    void SetErrorFlag(bool on);
    QString ErrorMess() const { return m_errorMess; }
    void SetErrorMess(const QString &text) { m_errorMess = text; }
    bool IfErrFocused() const { return m_ifErrFocused; }
    void SetIfErrFocused(bool on) { m_ifErrFocused = on; }
    TVEKInputBehaviours InputBehaviours() const { return m_behaviours; }
    void SetInputBehaviours(TVEKInputBehaviours behaviours) { m_behaviours = behaviours; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length); // 0: no limit
    QString MinValue() const { return m_minValue; }
    QString MaxValue() const { return m_maxValue; }
    // Normalised by the template; a text that does not validate keeps the previous limit.
    void SetMinValue(const QString &text);
    void SetMaxValue(const QString &text);
    bool NumericFormatted() const { return m_numericFormatted; }
    void SetNumericFormatted(bool on);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    // Kept for the windows that set it; the edit stays single-line (Enter is not a
    // character).
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on) { m_wordWrap = on; }
    QString TagString() const { return m_tagString; }
    void SetTagString(const QString &text) { m_tagString = text; }

    // The value text, and writing it with validation and normalisation.
    QString Text() const { return m_value; }
    void SetText(const QString &text);

    // Conversions of the value text; *ok false (and 0 / invalid) when it does not convert:
    // test IsEmpty first.
    double AsFloat(bool *ok = nullptr);
    qint64 AsInteger(bool *ok = nullptr);
    QDate AsDate(bool *ok = nullptr) const;
    QTime AsTime(bool *ok = nullptr) const;
    void SetAsFloat(double value);
    void SetAsInteger(qint64 value);
    void SetAsDate(const QDate &value);
    void SetAsTime(const QTime &value);

    // Number: true unless the value is a valid number other than 0; others: blank text.
    bool IsEmpty() const;
    bool IsNumeric() const;
    int LengthText() const { return int(m_value.size()); }
    // Statement literals for the rendered statement text (logs and the debug panel); the
    // statements themselves bind values.
    QString AsSqlString() const;
    QString AsSqlStringEx() const; // dates as 'yyyymmdd'
    double ConvertEditTextAsFloat(const QString &text) const;
    void ClearField();
    void ResetProperties();
    // What the control paints its background with now (Color or ErrorColor).
    QColor CurrentColor() const { return m_shownColor; }
    // Paste following the template's rules (the clipboard is left as it was).
    void Paste();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TVEKTemplate m_template = TVEKTemplate::tpVEKString;
    bool m_allowNothing = false;
    QString m_charactersTable;
    QColor m_color = Qt::white;
    QColor m_errorColor = Qt::red;
    QColor m_shownColor;
    int m_decimals = 2;
    bool m_errorFlag = false;
    QString m_errorMess;
    bool m_ifErrFocused = false;
    TVEKInputBehaviours m_behaviours = ibAllowAll;
    int m_maxLength = 0;
    QString m_minValue;
    QString m_maxValue;
    bool m_numericFormatted = true;
    bool m_wordWrap = false;
    QString m_tagString;
    QString m_value;
    bool m_showingValue = false; // the edit itself is writing what it shows

    void applyValue(const QString &text);
    // Shows a text the value text already accounts for (formatted or plain).
    void showText(const QString &display);
    void applyTemplateProperties();
    bool inRange(const QString &valueText) const;
    QString normalizeLimit(const QString &text, bool *ok) const;
    bool acceptsCharacter(QChar c) const;
    void showColor();
};

enum class TVEKCaptionPosition { cpVEKAbove, cpVEKLeft };
enum class TVEKCaptionStyle { csVEKNormal, csVEKAddLink, csVEKRemoveLink };

// Where a pop-up of size `size` goes for an edit at `edit` (global coordinates): at the
// edit's left edge, 2 pixels below it, or 2 pixels above it when it would leave `screen`.
QPoint PopupPosition(const QRect &edit, const QSize &size, const QRect &screen);

// The labelled edit every window field is made of: caption, typed edit and an optional
// "..." button that opens the calculator (number) or the calendar (date).
class TVEKLabelEdit : public QFrame
{
    Q_OBJECT

public:
    explicit TVEKLabelEdit(QWidget *parent = nullptr);

    TVEKEdit *Edit() const { return m_edit; }
    QLabel *Caption() const { return m_caption; }
    QToolButton *FButton() const { return m_button; }
    TVEKPanel *FPanelCaption() const { return m_panelCaption; }

    TVEKCaptionPosition CaptionPosition() const { return m_captionPosition; }
    void SetCaptionPosition(TVEKCaptionPosition position);
    QString CaptionString() const;
    void SetCaptionString(const QString &text);
    int CaptionHeight() const { return m_captionHeight; }
    void SetCaptionHeight(int height);
    int CaptionWidth() const { return m_captionWidth; }
    void SetCaptionWidth(int width);
    bool CaptionAutoSize() const { return m_captionAutoSize; }
    void SetCaptionAutoSize(bool on);
    void SetCaptionAlignment(Qt::Alignment alignment);
    void SetCaptionLayOut(TVEKPanel::Layout layout);
    void SetCaptionColor(const QColor &color);
    void SetCaptionFont(const QFont &font);
    void SetCaptionCursor(const QCursor &cursor);
    TVEKCaptionStyle CaptionStyle() const { return m_captionStyle; }
    void SetCaptionStyle(TVEKCaptionStyle style);
    bool CaptionTransparent() const { return m_captionTransparent; }
    void SetCaptionTransparent(bool on);
    bool ButtonVisible() const { return m_buttonVisible; }
    void SetButtonVisible(bool on);
    bool ButtonUserEvent() const { return m_buttonUserEvent; }
    void SetButtonUserEvent(bool on) { m_buttonUserEvent = on; }
    int EditHeight() const { return m_editHeight; }
    void SetEditHeight(int height);
    void SetEditWidth(int width);

    // Value operations, forwarded to the inner edit.
    TVEKTemplate Template() const { return m_edit->Template(); }
    void SetTemplate(TVEKTemplate value) { m_edit->SetTemplate(value); }
    QString Text() const { return m_edit->Text(); }
    void SetText(const QString &text) { m_edit->SetText(text); }
    bool IsEmpty() const { return m_edit->IsEmpty(); }
    bool IsNumeric() const { return m_edit->IsNumeric(); }
    QString AsSqlString() const { return m_edit->AsSqlString(); }
    QString AsSqlStringEx() const { return m_edit->AsSqlStringEx(); }
    double AsFloat(bool *ok = nullptr) { return m_edit->AsFloat(ok); }
    qint64 AsInteger(bool *ok = nullptr) { return m_edit->AsInteger(ok); }
    QDate AsDate(bool *ok = nullptr) const { return m_edit->AsDate(ok); }
    QTime AsTime(bool *ok = nullptr) const { return m_edit->AsTime(ok); }
    void SetAsFloat(double value) { m_edit->SetAsFloat(value); }
    void SetAsInteger(qint64 value) { m_edit->SetAsInteger(value); }
    void SetAsDate(const QDate &value) { m_edit->SetAsDate(value); }
    void SetAsTime(const QTime &value) { m_edit->SetAsTime(value); }
    int LengthText() const { return m_edit->LengthText(); }
    void ClearField() { m_edit->ClearField(); }
    double ConvertEditTextAsFloat(const QString &text) const
    {
        return m_edit->ConvertEditTextAsFloat(text);
    }
    bool Modified() const { return m_edit->isModified(); }
    void SetFocus() { m_edit->setFocus(Qt::OtherFocusReason); }
    void SetAllEnabled(bool on);

    // Calendar pop-up; icons (previous year, previous month, next month, next year)
    // replace the arrows of its buttons.
    void ShowCalendarForm(const QList<QIcon> &icons = {});
    void ShowCalculatorForm();
    // The open pop-up windows, null when closed.
    QWidget *CalculatorPopup() const { return m_calculatorPopup; }
    QWidget *CalendarPopup() const { return m_calendarPopup; }

    std::function<void()> OnButtonClick;
    std::function<void()> OnCaptionClick;
    std::function<void()> OnChange;
    // A date was picked in the calendar; leave accept true to let the edit take it.
    std::function<void(const QDate &date, bool &accept)> OnDateSelect;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TVEKEdit *m_edit = nullptr;
    QLabel *m_caption = nullptr;
    QToolButton *m_button = nullptr;
    TVEKPanel *m_panelCaption = nullptr;
    TVEKCaptionPosition m_captionPosition = TVEKCaptionPosition::cpVEKLeft;
    int m_captionHeight = 21;
    int m_captionWidth = 40;
    bool m_captionAutoSize = false;
    TVEKCaptionStyle m_captionStyle = TVEKCaptionStyle::csVEKNormal;
    bool m_captionTransparent = false;
    bool m_buttonVisible = false;
    bool m_buttonUserEvent = false;
    int m_editHeight = 21;
    QPointer<QWidget> m_calculatorPopup;
    QPointer<QWidget> m_calendarPopup;

    void buttonClicked();
    // Places caption, edit and button; adaptFrame makes the frame as high as its parts.
    void relayout(bool adaptFrame);
    QWidget *openPopup(QWidget *content, const QString &name);
};

} // namespace qv
