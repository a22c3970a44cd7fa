#pragma once

#include <QDate>
#include <QFrame>
#include <QIcon>
#include <QPointer>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class CalendarGrid;

// The month calendar of the date pop-up (single date; the multi-date list is not built).
class TVEKCalendar : public QFrame
{
    Q_OBJECT

public:
    explicit TVEKCalendar(QWidget *parent = nullptr);

    QDate CalendarDate() const { return m_date; }
    void SetCalendarDate(const QDate &date);
    int Day() const { return m_date.day(); }
    int Month() const { return m_date.month(); }
    int Year() const { return m_date.year(); }
    bool SelectOnSingleClick() const { return m_singleClick; }
    void SetSelectOnSingleClick(bool on) { m_singleClick = on; }
    // First day of the week, 1 Monday to 7 Sunday.
    int StartOfWeek() const { return m_startOfWeek; }
    void SetStartOfWeek(int day);
    bool CalendarEnabled() const { return isEnabled(); }
    void SetCalendarEnabled(bool on) { setEnabled(on); }
    bool IsSelectingMonth() const { return m_monthList != nullptr; }

    void PrevMonth();
    void NextMonth();
    void PrevYear();
    void NextYear();
    // Shows the current month (the chosen day becomes today).
    void ShowToday();
    // Opens the list of twelve months under the month label.
    void ShowMonthList();

    // The pictures of the four arrow buttons: previous year, previous month, next month,
    // next year. Null icons keep the text arrows.
    void SetButtonIcons(const QList<QIcon> &icons);

    // Raised when a day is chosen (single or double click as SelectOnSingleClick says).
    std::function<void()> OnSelect;

    // Cell of a day of the shown month in grid coordinates (an empty rectangle for a day
    // the month does not have): what a click on it means.
    QRect DayRect(int day) const;
    QWidget *Grid() const;

private:
    friend class CalendarGrid;
    QDate m_date;
    bool m_singleClick = false;
    int m_startOfWeek = 1;
    QLabel *m_monthLabel = nullptr;
    QLabel *m_todayText = nullptr;
    CalendarGrid *m_grid = nullptr;
    QPointer<QWidget> m_monthList;
    QList<QPushButton *> m_arrows;

    void moveTo(int year, int month, int day);
    void refresh();
    void dayClicked(int day, bool doubleClick);
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Italian month name as the label shows it, e.g. "febbraio".
QString MonthName(int month);

} // namespace qv
