// Gradient fill, panel caption, calculator and calendar.

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <Calculator.h>
#include <Calendar.h>
#include <FindChild.h>
#include <Gradient.h>
#include <Routines.h>
#include <VekPanel.h>

using namespace qv;

Q_DECLARE_METATYPE(qv::GradientKind)

class TstVekPanel : public QObject
{
    Q_OBJECT

private slots:
    // Each *_data slot fills the rows for the slot of the same name, and QTest runs that slot once
    // per row.
    void gradientEndsExact_data();
    void gradientEndsExact();
    void gradientEmptyRectDrawsNothing();
    void captionShrinksAndCuts();
    void calculator_data();
    void calculator();
    void calculatorKeys();
    void calendarNavigationKeepsDay_data();
    void calendarNavigationKeepsDay();
    void calendarMonthGridAndClicks();
    void calendarToday();
    void calendarMonthList();
};

// The columns that vary are kind, which picks the direction the colour runs, and rect, the area
// painted inside a 60x40 image.
void TstVekPanel::gradientEndsExact_data()
{
    QTest::addColumn<GradientKind>("kind");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("horizontal") << GradientKind::Horizontal << QRect(5, 3, 37, 11);
    QTest::newRow("vertical") << GradientKind::Vertical << QRect(2, 4, 9, 23);
    // A one-pixel-wide horizontal gradient has one line, so its first and last pixels are the same
    // and only the starting colour can be expected there.
    QTest::newRow("one column") << GradientKind::Horizontal << QRect(0, 0, 1, 5);
}

void TstVekPanel::gradientEndsExact()
{
    // For a horizontal kind each column is one colour line, so lines counts columns and across
    // counts the pixels down each column; vertical swaps the two.
    QFETCH(GradientKind, kind);
    QFETCH(QRect, rect);
    const QColor from = ColorFromBGR(0xA16E37);
    const QColor to = ColorFromBGR(0xF2F2F2);
    // ColorFromBGR takes the lowest byte as red: 0xA16E37 gives red 0x37 = 55, green 0x6E = 110,
    // blue 0xA1 = 161.
    QCOMPARE(from, QColor(55, 110, 161));

    // The image is larger than every rect in the data, so the pixel just past the bottom-right
    // corner exists: for (5,3,37,11) right is 41 and bottom is 13, so (42,14) is checked.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter lives in its own block so it ends, and painting completes, before any pixel
        // is read.
        QPainter painter(&image);
        PaintGradient(painter, rect, from, to, kind);
    }
    const bool horizontal = kind == GradientKind::Horizontal;
    const int lines = horizontal ? rect.width() : rect.height();
    const int across = horizontal ? rect.height() : rect.width();
    // Walks every pixel of the first and last colour lines, so both ends must match the two
    // colours exactly, with no rounding step short of `to`.
    for (int i = 0; i < across; ++i) {
        const QPoint first =
            horizontal ? QPoint(rect.left(), rect.top() + i) : QPoint(rect.left() + i, rect.top());
        const QPoint last = horizontal ? QPoint(rect.right(), rect.top() + i)
                                       : QPoint(rect.left() + i, rect.bottom());
        QCOMPARE(image.pixelColor(first), from);
        // With a single line, first and last are the same pixel, which already holds `from`.
        if (lines > 1)
            QCOMPARE(image.pixelColor(last), to);
    }
    // Nothing outside the rectangle.
    QCOMPARE(image.pixelColor(rect.right() + 1, rect.bottom() + 1), QColor(Qt::black));
    // Lines in between go one way only, channel by channel.
    if (lines > 2) {
        // Needs more than two lines, otherwise the centre falls on an end line: for width 2, (left
        // + right) / 2 equals left. The `to` colour is higher than `from` in red and blue, so a
        // middle pixel must lie strictly between them in both.
        const QPoint middle = horizontal ? QPoint(rect.center().x(), rect.top())
                                         : QPoint(rect.left(), rect.center().y());
        const QColor c = image.pixelColor(middle);
        QVERIFY(c.red() > from.red() && c.red() < to.red());
        QVERIFY(c.blue() > from.blue() && c.blue() < to.blue());
    }
}

// Each kind is first asked to fill a zero-width rect, then the whole image. The check is that the
// empty call returns and the following full fill still puts red, the `from` colour, at the
// top-left corner, for all five kinds.
void TstVekPanel::gradientEmptyRectDrawsNothing()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    // One painter serves every pass; each full fill covers the whole image, so the corner check
    // sees only the current kind.
    QPainter painter(&image);
    for (auto kind : {GradientKind::Horizontal,
                      GradientKind::Vertical,
                      GradientKind::Diagonal,
                      GradientKind::Rectangle,
                      GradientKind::Ellipse}) {
        PaintGradient(painter, QRect(2, 2, 0, 5), Qt::red, Qt::blue, kind);
        PaintGradient(painter, QRect(0, 0, 10, 10), Qt::red, Qt::blue, kind);
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
    }
}

void TstVekPanel::captionShrinksAndCuts()
{
    // The caption is vertical in a 30x40 panel, so its length is measured against the 40-pixel
    // height. Auto size shrinks the font to 7 points, and the text is then cut and ends in "...".
    TVEKPanel panel;
    panel.resize(30, 40);
    panel.SetCaptionVertical(true);
    panel.SetCaptionAutoSize(true);
    panel.SetCaption(QStringLiteral("Elenco dei preventivi aperti"));
    const auto caption = panel.PaintedCaption();
    QVERIFY2(caption.text.endsWith(QStringLiteral("...")), qPrintable(caption.text));
    // More than the three dots, so at least one character of the caption is kept.
    QVERIFY(caption.text.size() > 4);
    QCOMPARE(caption.font.pointSize(), 7);
    // The cut text plus 8 pixels must still fit the 40-pixel height.
    QVERIFY(QFontMetrics(caption.font).horizontalAdvance(caption.text) + 8 <= 40);

    // Horizontal: the width counts; a caption that fits stays whole.
    panel.SetCaptionVertical(false);
    // Once horizontal, 400 pixels of width fit the whole caption, and it is drawn at 8 points,
    // unshrunk.
    panel.resize(400, 20);
    QCOMPARE(panel.PaintedCaption().text, QStringLiteral("Elenco dei preventivi aperti"));
    QCOMPARE(panel.PaintedCaption().font.pointSize(), 8);

    // Worn down to one character: nothing is drawn.
    panel.resize(9, 20);
    QVERIFY(panel.PaintedCaption().text.isEmpty());
    // grab() runs the panel's painting with the empty caption; a non-null pixmap shows that
    // painting went through.
    QVERIFY(!panel.grab().isNull());
}

void TstVekPanel::calculator_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("display");
    // Keys are typed one character per button. The display uses a comma for decimals, dots for
    // thousands and a trailing space.
    QTest::newRow("12 + 3 =") << "12+3=" << 15.0 << "15 ";
    // A percent after "+" takes that percent of the first operand: 10% of 200 is 20, and "=" gives
    // 220.
    QTest::newRow("200 + 10 % =") << "200+10%=" << 220.0 << "220 ";
    // Dividing by zero shows 0 rather than failing.
    QTest::newRow("5 / 0 =") << "5/0=" << 0.0 << "0 ";
    // Pressing "+" after 2*3 works out 6 first, so the result is 6 + 4 = 10, not 2 * 7.
    QTest::newRow("chain 2 * 3 + 4 =") << "2*3+4=" << 10.0 << "10 ";
    QTest::newRow("7 - 10 =") << "7-10=" << -3.0 << "-3 ";
    QTest::newRow("typed zero kept 1,05") << "1,05" << 1.05 << "1,05 ";
    // The second comma is ignored, so 1,2,3 reads as 1,23.
    QTest::newRow("second comma ignored") << "1,2,3" << 1.23 << "1,23 ";
    QTest::newRow("thousands shown") << "1234567,5" << 1234567.5 << "1.234.567,5 ";
    QTest::newRow("plus minus") << "45\u00B1" << -45.0 << "-45 ";
    QTest::newRow("back") << "123\u2190" << 12.0 << "12 ";
    QTest::newRow("back on one digit clears") << "7\u2190" << 0.0 << "0 ";
    QTest::newRow("clear") << "12C3" << 3.0 << "3 ";
    // A percent with no pending operation leaves 50 unchanged.
    QTest::newRow("percent without operation") << "50%" << 50.0 << "50 ";
    QTest::newRow("10 / 4 =") << "10/4=" << 2.5 << "2,5 ";
}

void TstVekPanel::calculator()
{
    QFETCH(QString, keys);
    QFETCH(double, value);
    QFETCH(QString, display);

    TVEKCalculator calculator;
    const QHash<QChar, QString> names{
        {u',', "PB_Comma"},
        {u'\u00B1', "PB_PlusMinus"},
        {u'/', "PB_Div"},
        {u'*', "PB_Mul"},
        {u'-', "PB_Sub"},
        {u'+', "PB_Add"},
        {u'%', "PB_Percent"},
        {u'C', "PB_Clear"},
        {u'\u2190', "PB_Back"},
        {u'=', "PB_Equal"},
    };
    // OnCalculate must fire once per "=". In "2*3+4=" the evaluation that happens at "+" does not
    // count, so the total is 1.
    int calculated = 0;
    calculator.OnCalculate = [&] {
        ++calculated;
    };
    for (QChar key : keys) {
        // Digit buttons are named "PB_" plus the digit; any other key is looked up in names, which
        // gives an empty name for unknown keys.
        const QString name = key.isDigit() ? QStringLiteral("PB_") + key : names.value(key);
        auto *button = calculator.findChild<QPushButton *>(name);
        // QVERIFY2 stops the row and prints the name when no button carries it.
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(calculator.Value(), value);
    QCOMPARE(test::FindChild<QLabel>(&calculator, QStringLiteral("SF_Numeric"))->text(), display);
    QCOMPARE(calculated, int(keys.count(u'=')));
    // After "=", the pending-operation label is cleared.
    if (keys.endsWith(u'='))
        QVERIFY(
            test::FindChild<QLabel>(&calculator, QStringLiteral("SF_Operation"))->text().isEmpty());
}

void TstVekPanel::calculatorKeys()
{
    TVEKCalculator calculator;
    // Start(8) seeds the value with 8, then the keyboard is used instead of buttons.
    calculator.Start(8);
    QTest::keyClicks(&calculator, QStringLiteral("*2"));
    QCOMPARE(test::FindChild<QLabel>(&calculator, QStringLiteral("SF_Operation"))->text(),
             QStringLiteral("*"));
    // The keypad period types the decimal separator, so the second operand becomes 2,5 and Enter
    // gives 8 * 2.5 = 20.
    QTest::keyClick(&calculator, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(&calculator, Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(&calculator, Qt::Key_Enter);
    QCOMPARE(calculator.Value(), 20.0);
    // Delete clears the value back to 0.
    QTest::keyClick(&calculator, Qt::Key_Delete);
    QCOMPARE(calculator.Value(), 0.0);
}

void TstVekPanel::calendarNavigationKeepsDay_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<QString>("label");
    // Moving by month or year keeps the day but limits it to the target month's length: 31 January
    // 2024 goes to 29 February, a leap year, and 29 February 2024 plus a year goes to 28 February
    // 2025.
    QTest::newRow("31 Jan -> Feb leap")
        << QDate(2024, 1, 31) << "PBNextMonth" << QDate(2024, 2, 29) << "febbraio 2024";
    QTest::newRow("31 Mar -> Feb")
        << QDate(2023, 3, 31) << "PBPrevMonth" << QDate(2023, 2, 28) << "febbraio 2023";
    QTest::newRow("Dec -> Jan") << QDate(2023, 12, 15) << "PBNextMonth" << QDate(2024, 1, 15)
                                << "gennaio 2024";
    QTest::newRow("29 Feb -> next year")
        << QDate(2024, 2, 29) << "PBNextYear" << QDate(2025, 2, 28) << "febbraio 2025";
    QTest::newRow("previous year")
        << QDate(2024, 7, 4) << "PBPrevYear" << QDate(2023, 7, 4) << "luglio 2023";
}

void TstVekPanel::calendarNavigationKeepsDay()
{
    QFETCH(QDate, start);
    QFETCH(QString, button);
    QFETCH(QDate, expected);
    QFETCH(QString, label);

    TVEKCalendar calendar;
    // Clicking the named navigation button must move the date and rewrite the month-year label in
    // Italian.
    calendar.SetCalendarDate(start);
    QTest::mouseClick(test::FindChild<QPushButton>(&calendar, button), Qt::LeftButton);
    QCOMPARE(calendar.CalendarDate(), expected);
    QCOMPARE(test::FindChild<QLabel>(&calendar, QStringLiteral("SFMeseAnno"))->text(), label);
}

void TstVekPanel::calendarMonthGridAndClicks()
{
    TVEKCalendar calendar;
    calendar.show();
    calendar.SetCalendarDate(QDate(2024, 2, 10));
    // February 2024 has 29 days, so day 30 has no cell and its rect is empty.
    QVERIFY(!calendar.DayRect(29).isEmpty());
    QVERIFY(calendar.DayRect(30).isEmpty());
    // 1 February 2024 is a Thursday, 5 February the first Monday: weeks start on Monday.
    QCOMPARE(calendar.DayRect(5).x(), 0);
    // Days 1 and 29 are both Thursdays, 28 days apart, so they share a column.
    QCOMPARE(calendar.DayRect(1).x(), calendar.DayRect(29).x());
    QCOMPARE(calendar.DayRect(5).y(), calendar.DayRect(1).y() + calendar.DayRect(1).height());
    // Day 1, a Thursday, sits to the right of column 0 and left of day 3, a Saturday.
    QVERIFY(calendar.DayRect(1).x() > 0 && calendar.DayRect(1).x() < calendar.DayRect(3).x());
    // Day 4 is a Sunday, so its cell ends exactly at the grid's right edge.
    QCOMPARE(calendar.DayRect(4).right() + 1, calendar.Grid()->width());

    int selected = 0;
    calendar.OnSelect = [&] {
        ++selected;
    };
    // A single click on day 20 moves the date but does not report a selection.
    QTest::mouseClick(calendar.Grid(), Qt::LeftButton, {}, calendar.DayRect(20).center());
    QCOMPARE(calendar.CalendarDate(), QDate(2024, 2, 20));
    QCOMPARE(selected, 0); // a double click reports without SelectOnSingleClick
    // A double click on day 21 both moves the date and calls OnSelect once.
    QTest::mouseDClick(calendar.Grid(), Qt::LeftButton, {}, calendar.DayRect(21).center());
    QCOMPARE(selected, 1);
    // A blank cell chooses nothing.
    QTest::mouseClick(calendar.Grid(),
                      Qt::LeftButton,
                      {},
                      calendar.DayRect(1).center() - QPoint(calendar.DayRect(1).width(), 0));
    QCOMPARE(calendar.CalendarDate(), QDate(2024, 2, 21));
}

void TstVekPanel::calendarToday()
{
    TVEKCalendar calendar;
    // The date is set far from today, so clicking "Oggi" must move both month and year.
    calendar.SetCalendarDate(QDate(2001, 5, 5));
    const QDate today = QDate::currentDate();
    QCOMPARE(test::FindChild<QLabel>(&calendar, QStringLiteral("SFOggi"))->text(),
             QStringLiteral("Oggi"));
    QCOMPARE(test::FindChild<QLabel>(&calendar, QStringLiteral("SFOggiData"))->text(),
             QStringLiteral(": ") + DateText(today));
    QTest::mouseClick(test::FindChild<QLabel>(&calendar, QStringLiteral("SFOggi")), Qt::LeftButton);
    QCOMPARE(calendar.Month(), today.month());
    QCOMPARE(calendar.Year(), today.year());
}

void TstVekPanel::calendarMonthList()
{
    TVEKCalendar calendar;
    calendar.show();
    // The window must be exposed so the list's item rects are valid for clicks.
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.SetCalendarDate(QDate(2024, 3, 31));
    QTest::mouseClick(test::FindChild<QLabel>(&calendar, QStringLiteral("SFMeseAnno")),
                      Qt::LeftButton);
    QVERIFY(calendar.IsSelectingMonth());
    auto *list = calendar.findChild<QListWidget *>(QStringLiteral("MonthList"));
    QVERIFY(list);
    // The list holds twelve months around the current one: five before (ottobre 2023 at index 0),
    // March 2024 at index 5, and six after (settembre 2024 at index 11).
    QCOMPARE(list->count(), 12);
    QCOMPARE(list->item(0)->text(), QStringLiteral("ottobre 2023"));
    QCOMPARE(list->item(5)->text(), QStringLiteral("marzo 2024"));
    QCOMPARE(list->item(11)->text(), QStringLiteral("settembre 2024"));
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(6)).center());
    // Index 6 is April 2024. Day 31 is limited to April's 30 days.
    QCOMPARE(calendar.CalendarDate(), QDate(2024, 4, 30));
    // QTRY_VERIFY processes events while it retries, so the list may close after the click
    // returns.
    QTRY_VERIFY(!calendar.IsSelectingMonth());
}

// QTEST_MAIN creates a full application because the tests build widgets. The moc include compiles
// the Q_OBJECT class declared in this file.
QTEST_MAIN(TstVekPanel)
#include "tst_vekpanel.moc"
