/*
 * A month-view date picker. A header holds year and month arrows and a clickable month label, a
 * private grid widget paints and hit-tests the 7 x 7 day cells, and a footer holds the today
 * labels. The grid holds no date of its own: each paint and hit test reads Year(), Month(),
 * CalendarDate() and StartOfWeek() back from the calendar. Every change of m_date goes through a
 * setter, moveTo, ShowToday or dayClicked and ends in refresh(), which relabels and schedules a
 * repaint. Clicks on the labels and on the month pop-up list arrive through eventFilter.
 */
#include "Calendar.h"

#include "Gradient.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <Routines.h>

namespace qv {

namespace {

const QLocale &Italian()
{
    // The locale is built once, on first use, and shared by the month and day names.
    static const QLocale locale(QLocale::Italian, QLocale::Italy);
    return locale;
}

// One row of day names plus six week rows, which fits the longest spread. A 31-day month starting
// in the last column ends at index 36, which is row 1 + 36 / 7 = 6.
constexpr int GridRows = 7;
constexpr int GridColumns = 7;

} // namespace

QString MonthName(int month)
{
    // The stand-alone form is used because the name appears without a day, and it is lower-cased.
    return Italian().standaloneMonthName(month, QLocale::LongFormat).toLower();
}

// The 7 x 7 day grid: day names on the first row, the days of the shown month below.
class CalendarGrid : public QWidget
{
public:
    explicit CalendarGrid(TVEKCalendar *calendar)
        : QWidget(calendar)
        , m_calendar(calendar)
    {
        setObjectName(QStringLiteral("Grid"));
        setMouseTracking(false);
    }

    QRect cellRect(int row, int column) const
    {
        // Edges are computed as multiply-then-divide from the full width, so the cells cover it
        // without gaps and widths may differ by one pixel. With a width of 181, column 0 spans 0
        // to 25 and column 1 spans 25 to 51.
        const int x0 = column * width() / GridColumns;
        const int x1 = (column + 1) * width() / GridColumns;
        const int y0 = row * height() / GridRows;
        const int y1 = (row + 1) * height() / GridRows;
        return QRect(x0, y0, x1 - x0, y1 - y0);
    }

    // Position of the first day of the month within the week row.
    int firstColumn() const
    {
        const QDate first(m_calendar->Year(), m_calendar->Month(), 1);
        // dayOfWeek counts Monday as 1 and Sunday as 7. With a Monday start and a month beginning
        // on Wednesday, (3 - 1 + 7) % 7 gives column 2.
        return (first.dayOfWeek() - m_calendar->StartOfWeek() + 7) % 7;
    }

    QRect dayRect(int day) const
    {
        // Out-of-month days get an empty rectangle, which contains no point, so dayAt never
        // matches them.
        if (day < 1 || day > m_calendar->CalendarDate().daysInMonth())
            return {};
        const int index = firstColumn() + day - 1;
        return cellRect(1 + index / GridColumns, index % GridColumns);
    }

    int dayAt(const QPoint &point) const
    {
        const int days = m_calendar->CalendarDate().daysInMonth();
        // A linear scan of at most 31 cells. It returns 0 for the day-name row and for empty
        // cells.
        for (int day = 1; day <= days; ++day) {
            if (dayRect(day).contains(point))
                return day;
        }
        return 0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QColor fixed = ColorFromBGR(0xA16E37);
        QFont bold = font();
        bold.setBold(true);
        QFont names = bold;
        names.setPointSize(qMax(6, font().pointSize() - 1));
        for (int column = 0; column < GridColumns; ++column) {
            // This maps a column to a weekday number starting from StartOfWeek. With a Sunday
            // start (7), column 0 gives 7 and column 1 gives (6 + 1) % 7 + 1 = 1.
            const int weekday = (m_calendar->StartOfWeek() - 1 + column) % 7 + 1;
            const QRect cell = cellRect(0, column);
            painter.fillRect(cell, fixed);
            painter.setPen(Qt::white);
            painter.setFont(bold);
            painter.drawText(
                cell, Qt::AlignCenter, Italian().dayName(weekday, QLocale::ShortFormat));
        }
        const QDate shown = m_calendar->CalendarDate();
        const QDate today = QDate::currentDate();
        for (int day = 1; day <= shown.daysInMonth(); ++day) {
            const QRect cell = dayRect(day);
            const bool chosen = day == shown.day();
            // Shrinking by one pixel leaves a white seam between cells.
            painter.fillRect(cell.adjusted(0, 0, -1, -1),
                             chosen ? QColor(Qt::yellow) : QColor(Qt::white));
            painter.setFont(chosen ? bold : font());
            painter.setPen(chosen ? QColor(Qt::red) : QColor(Qt::black));
            painter.drawText(cell, Qt::AlignCenter, QString::number(day));
            // The green ring marks today only when the shown month contains it. Antialiasing is
            // switched on just for the ellipse.
            if (QDate(shown.year(), shown.month(), day) == today) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(QColor(0, 160, 0), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(cell.adjusted(2, 1, -3, -2));
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
        }
        painter.setPen(QColor(0xC0, 0xC0, 0xC0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A double click also delivers a press first, so dayClicked runs with false and then with
        // true.
        if (const int day = dayAt(event->position().toPoint()))
            m_calendar->dayClicked(day, false);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (const int day = dayAt(event->position().toPoint()))
            m_calendar->dayClicked(day, true);
    }

private:
    TVEKCalendar *m_calendar;
};

TVEKCalendar::TVEKCalendar(QWidget *parent)
    : QFrame(parent)
    , m_date(QDate::currentDate())
{
    setObjectName(QStringLiteral("TVEKCalendar"));
    setFixedSize(185, 178);
    setAutoFillBackground(true);
    // Seven day columns in 185 pixels: the toolkit's small dialog font, as the pop-up had.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    auto *header = new QHBoxLayout;
    header->setSpacing(1);
    auto arrow = [this](const char *name, const char *caption, const QString &hint) {
        auto *button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(22, 20);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; min-width: 0px; }"));
        // The arrows are stored in creation order (previous year, previous month, next month, next
        // year), and SetButtonIcons indexes icons by that order.
        m_arrows.append(button);
        return button;
    };
    QPushButton *prevYear = arrow("PBPrevYear", "\u00AB", QStringLiteral("Anno Precedente"));
    QPushButton *prevMonth = arrow("PBPrevMonth", "\u2039", QStringLiteral("Mese Precedente"));
    QPushButton *nextMonth = arrow("PBNextMonth", "\u203A", QStringLiteral("Mese Successivo"));
    QPushButton *nextYear = arrow("PBNextYear", "\u00BB", QStringLiteral("Anno Successivo"));
    m_monthLabel = new QLabel(this);
    m_monthLabel->setObjectName(QStringLiteral("SFMeseAnno"));
    m_monthLabel->setAlignment(Qt::AlignCenter);
    m_monthLabel->setCursor(Qt::PointingHandCursor);
    QFont bold = m_monthLabel->font();
    bold.setBold(true);
    m_monthLabel->setFont(bold);
    // The labels are not buttons; their left presses are caught by eventFilter.
    m_monthLabel->installEventFilter(this);
    header->addWidget(prevYear);
    header->addWidget(prevMonth);
    header->addWidget(m_monthLabel, 1);
    header->addWidget(nextMonth);
    header->addWidget(nextYear);
    column->addLayout(header);

    m_grid = new CalendarGrid(this);
    column->addWidget(m_grid, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(0);
    auto *today = new QLabel(QStringLiteral("Oggi"), this);
    today->setObjectName(QStringLiteral("SFOggi"));
    today->setFont(bold);
    today->setCursor(Qt::PointingHandCursor);
    today->installEventFilter(this);
    m_todayText = new QLabel(this);
    m_todayText->setObjectName(QStringLiteral("SFOggiData"));
    m_todayText->setCursor(Qt::PointingHandCursor);
    m_todayText->installEventFilter(this);
    footer->addWidget(today);
    footer->addWidget(m_todayText, 1);
    column->addLayout(footer);

    connect(prevYear, &QPushButton::clicked, this, &TVEKCalendar::PrevYear);
    connect(prevMonth, &QPushButton::clicked, this, &TVEKCalendar::PrevMonth);
    connect(nextMonth, &QPushButton::clicked, this, &TVEKCalendar::NextMonth);
    connect(nextYear, &QPushButton::clicked, this, &TVEKCalendar::NextYear);
    refresh();
}

QWidget *TVEKCalendar::Grid() const
{
    return m_grid;
}

QRect TVEKCalendar::DayRect(int day) const
{
    return m_grid->dayRect(day);
}

void TVEKCalendar::SetCalendarDate(const QDate &date)
{
    // An invalid date is ignored but still triggers a refresh.
    if (date.isValid())
        m_date = date;
    refresh();
}

void TVEKCalendar::SetStartOfWeek(int day)
{
    // Out-of-range values are clamped rather than rejected: 0 becomes Monday and 9 becomes Sunday.
    m_startOfWeek = qBound(1, day, 7);
    refresh();
}

void TVEKCalendar::SetButtonIcons(const QList<QIcon> &icons)
{
    for (int i = 0; i < m_arrows.size() && i < icons.size(); ++i) {
        // Null icons keep the text caption, and icons beyond the four arrows are ignored. The text
        // is cleared so a set icon shows alone.
        if (icons.at(i).isNull())
            continue;
        m_arrows.at(i)->setIcon(icons.at(i));
        m_arrows.at(i)->setText(QString());
    }
}

void TVEKCalendar::moveTo(int year, int month, int day)
{
    // The day number survives a move only as far as the new month is long (31 January
    // goes to the last day of February).
    const QDate first(year, month, 1);
    // An invalid target month leaves the date unchanged and skips the refresh.
    if (!first.isValid())
        return;
    m_date = QDate(year, month, qMin(day, first.daysInMonth()));
    refresh();
}

void TVEKCalendar::PrevMonth()
{
    const QDate target = m_date.addMonths(-1);
    moveTo(target.year(), target.month(), m_date.day());
}

void TVEKCalendar::NextMonth()
{
    // Stepping from the first of the month keeps the step to exactly one month; moveTo then clamps
    // the original day. 31 January lands on the last day of February.
    const QDate target = QDate(m_date.year(), m_date.month(), 1).addMonths(1);
    moveTo(target.year(), target.month(), m_date.day());
}

void TVEKCalendar::PrevYear()
{
    // 29 February lands on 28 February in a year without a leap day, through the clamp in moveTo.
    moveTo(m_date.year() - 1, m_date.month(), m_date.day());
}

void TVEKCalendar::NextYear()
{
    moveTo(m_date.year() + 1, m_date.month(), m_date.day());
}

void TVEKCalendar::ShowToday()
{
    m_date = QDate::currentDate();
    refresh();
}

void TVEKCalendar::refresh()
{
    m_monthLabel->setText(MonthName(m_date.month()) + u' ' + QString::number(m_date.year()));
    // Today's text is rebuilt on every refresh, so it follows the system date while the widget
    // stays open.
    m_todayText->setText(QStringLiteral(": ") + DateText(QDate::currentDate()));
    m_grid->update();
}

void TVEKCalendar::dayClicked(int day, bool doubleClick)
{
    m_date = QDate(m_date.year(), m_date.month(), day);
    refresh();
    // A single click only moves the selection unless m_singleClick is set; a double click always
    // raises OnSelect.
    if ((m_singleClick || doubleClick) && OnSelect)
        OnSelect();
}

void TVEKCalendar::ShowMonthList()
{
    // While a list is open, a second call does nothing.
    if (m_monthList)
        return;
    auto *list = new QListWidget(this);
    list->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->setObjectName(QStringLiteral("MonthList"));
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid black; }"
                                       "QListWidget::item:hover, QListWidget::item:selected "
                                       "{ background: maroon; color: yellow; }"));
    const QDate first(m_date.year(), m_date.month(), 1);
    // Twelve entries run from five months before to six after the shown month, and row 5 is the
    // shown month itself.
    for (int offset = -5; offset <= 6; ++offset) {
        const QDate month = first.addMonths(offset);
        auto *item =
            new QListWidgetItem(MonthName(month.month()) + u' ' + QString::number(month.year()));
        item->setData(Qt::UserRole, month);
        list->addItem(item);
    }
    list->setCurrentRow(5);
    // Mouse tracking plus itemEntered makes the hovered row the selected one, which the style
    // sheet colours.
    connect(list, &QListWidget::itemEntered, list, [list](QListWidgetItem *item) {
        list->setCurrentItem(item);
    });
    connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *item) {
        const QDate month = item->data(Qt::UserRole).toDate();
        list->close();
        // Picking a month keeps the current day number, clamped to the new month's length.
        moveTo(month.year(), month.month(), m_date.day());
    });
    list->installEventFilter(this);
    const int rowHeight = list->sizeHintForRow(0);
    list->resize(m_monthLabel->width() + 20, rowHeight * 12 + 4);
    // The list is a top-level pop-up, so it is placed in global coordinates, 10 pixels left of the
    // label and just below it.
    const QPoint below = m_monthLabel->mapToGlobal(QPoint(-10, m_monthLabel->height()));
    list->move(below);
    m_monthList = list;
    list->show();
}

bool TVEKCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_monthList.data()) {
        // Moving the mouse out of the list closes it. Returning false lets the list still handle
        // every event.
        if (event->type() == QEvent::Leave)
            m_monthList->close();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_monthLabel) {
            ShowMonthList();
            return true;
        }
        // Any other watched object, here the two today labels, jumps to the current date. Left
        // presses are consumed, and other events go to the base filter.
        ShowToday(); // "Oggi" or today's date
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace qv
