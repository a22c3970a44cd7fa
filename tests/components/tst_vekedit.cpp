// The typed edit and the labelled edit: normalisation, ranges, keystrokes, paste, values
// for statements, layout and the two pop-ups.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <Calculator.h>
#include <Calendar.h>
#include <FindChild.h>
#include <LookupCombo.h>
#include <MessageRecorder.h>
#include <Messages.h>
#include <Routines.h>
#include <VekEdit.h>
#include <VekPanel.h>

using namespace qv;

// Registering the template enum lets QTest data columns and QFETCH carry it.
Q_DECLARE_METATYPE(qv::TVEKTemplate)

namespace {

// A window with the edit under test and a second field to move the focus to.
struct Form
{
    // The window owns both the edit under test and the second field; they are created as its
    // children in the constructor.
    QWidget window;
    TVEKEdit *edit;
    QLineEdit *other;

    explicit Form(TVEKTemplate kind)
    {
        auto *column = new QVBoxLayout(&window);
        edit = new TVEKEdit(&window);
        edit->setObjectName(QStringLiteral("EF_Test"));
        other = new QLineEdit(&window);
        column->addWidget(edit);
        column->addWidget(other);
        edit->SetTemplate(kind);
        window.show();
        window.activateWindow();
        // Key clicks and focus moves in the tests need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // Types into the field as an operator would and leaves it.
    void type(const QString &keys)
    {
        // Selecting everything and deleting it drops whatever is shown first, such as the 0,00 of
        // a numeric edit. Moving the focus to other afterwards triggers the edit's normalisation
        // and check on leaving.
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, keys);
        other->setFocus(Qt::TabFocusReason);
    }
};

} // namespace

class TstVekEdit : public QObject
{
    Q_OBJECT

private slots:
    void normalisesTypedValue_data();
    void normalisesTypedValue();
    void numberShowsGroupedAndEditsPlain();
    void rangeReplacesNumber_data();
    void rangeReplacesNumber();
    void dateRangeEmpties();
    void isEmptyAndConversions();
    void keystrokeFilter_data();
    void keystrokeFilter();
    void pasteFollowsTemplate_data();
    void pasteFollowsTemplate();
    void pasteCleansBeforeCutting();
    void sqlLiterals();
    void errorMessageOnLeaving();
    void clearFieldAndTemplateChange();
    void labelledLayout();
    void calculatorPopup();
    void calendarPopup();
    void popupPlacement_data();
    void popupPlacement();
    void componentsAreFoundByTheirOwnType();
};

void TstVekEdit::normalisesTypedValue_data()
{
    QTest::addColumn<TVEKTemplate>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("error");

    // Six digits read as ddmmyy and eight as ddmmyyyy. Two-digit years up to 29 become 20xx and
    // from 30 become 19xx, so 29 gives 2029 and 30 gives 1930. Impossible days such as 31 April or
    // 29 February 2023 give an empty value with the error flag.
    const auto date = TVEKTemplate::tpVEKDate;
    QTest::newRow("ddmmyy") << date << "010224"
                            << "01/02/2024" << false;
    QTest::newRow("dots, short year 99") << date << "1.2.99"
                                         << "01/02/1999" << false;
    QTest::newRow("ddmmyyyy") << date << "01022024"
                              << "01/02/2024" << false;
    QTest::newRow("padding") << date << "1/2/2024"
                             << "01/02/2024" << false;
    QTest::newRow("year 29 is 2029") << date << "01/02/29"
                                     << "01/02/2029" << false;
    QTest::newRow("year 30 is 1930") << date << "01/02/30"
                                     << "01/02/1930" << false;
    QTest::newRow("31 April") << date << "31/04/2024"
                              << "" << true;
    QTest::newRow("29 Feb leap") << date << "29/02/2024"
                                 << "29/02/2024" << false;
    QTest::newRow("29 Feb 2023") << date << "29/02/2023"
                                 << "" << true;
    QTest::newRow("month 13") << date << "01/13/2024"
                              << "" << true;
    // Input with no slash or two slashes is accepted, but a single slash is refused.
    QTest::newRow("one slash") << date << "01/022024"
                               << "" << true;
    // The empty date passes only because the test turns on AllowNothing when the typed text is
    // empty.
    QTest::newRow("empty date allowed") << date << ""
                                        << "" << false;

    // In a full time, digits are read in pairs from the left and a lone digit is the hour, so
    // "1230" gives 12:30:00 and "9" gives 09:00:00. A single colon is refused, and 2400 is out of
    // range.
    const auto time = TVEKTemplate::tpVEKTime;
    QTest::newRow("time hhmm") << time << "1230"
                               << "12:30:00" << false;
    QTest::newRow("time h") << time << "9"
                            << "09:00:00" << false;
    QTest::newRow("time hhmmss") << time << "123456"
                                 << "12:34:56" << false;
    QTest::newRow("time padded parts") << time << "1:2:3"
                                       << "01:02:03" << false;
    QTest::newRow("time one colon") << time << "12:30"
                                    << "" << true;
    QTest::newRow("time 24h") << time << "2400"
                              << "" << true;

    // In a short time a dot works as a separator and the part after it is padded minutes, so "9.5"
    // gives 09:05. Minutes of 60 are refused.
    const auto shortTime = TVEKTemplate::tpVEKShortTime;
    QTest::newRow("short 0930") << shortTime << "0930"
                                << "09:30" << false;
    QTest::newRow("short 9") << shortTime << "9"
                             << "09:00" << false;
    QTest::newRow("short dots") << shortTime << "9.5"
                                << "09:05" << false;
    QTest::newRow("short minutes 60") << shortTime << "1060"
                                      << "" << true;

    // A dot is read as the decimal comma and the value text keeps two decimals. -0,005 rounds to
    // -0,01, away from zero. A lone comma gives "0" with the error flag.
    const auto number = TVEKTemplate::tpVEKNumeric;
    QTest::newRow("number with dot") << number << "1234.5"
                                     << "1234,50" << false;
    QTest::newRow("number negative") << number << "-0,005"
                                     << "-0,01" << false;
    QTest::newRow("number comma only") << number << ","
                                       << "0" << true;
}

void TstVekEdit::normalisesTypedValue()
{
    QFETCH(TVEKTemplate, kind);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(bool, error);

    Form form(kind);
    // Only the empty row gets AllowNothing; every other row keeps the edit's default.
    form.edit->SetAllowNothing(typed.isEmpty());
    form.type(typed);
    QCOMPARE(form.edit->Text(), value);
    QCOMPARE(form.edit->ErrorFlag(), error);
    QCOMPARE(form.edit->CurrentColor(), error ? form.edit->ErrorColor() : form.edit->Color());
}

void TstVekEdit::numberShowsGroupedAndEditsPlain()
{
    Form form(TVEKTemplate::tpVEKNumeric);
    // Without focus, text() shows the grouped form 1.234,50 while Text() and the SQL literal keep
    // the plain 1234,50. Taking the focus shows the plain form with all of it selected.
    form.type(QStringLiteral("1234.5"));
    QCOMPARE(form.edit->text(), QStringLiteral("1.234,50"));
    QCOMPARE(form.edit->Text(), QStringLiteral("1234,50"));
    QCOMPARE(form.edit->AsSqlString(), QStringLiteral("'1234,50'"));
    form.edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.edit->text(), QStringLiteral("1234,50"));
    QCOMPARE(form.edit->selectedText(), QStringLiteral("1234,50"));

    // With formatting off, leaving the edit keeps the plain form.
    form.edit->SetNumericFormatted(false);
    form.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.edit->text(), QStringLiteral("1234,50"));
}

void TstVekEdit::rangeReplacesNumber_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("error");
    // With a minimum of 1 and a maximum of 300, an out-of-range number is replaced by the minimum,
    // shown as "1", with no error. Text that is not a number, or empty text, also becomes 1 but
    // sets the error. 300 is in range and shown with two decimals.
    QTest::newRow("above maximum") << "500"
                                   << "1" << false;
    QTest::newRow("below minimum") << "0,5"
                                   << "1" << false;
    QTest::newRow("in range") << "300"
                              << "300,00" << false;
    QTest::newRow("not a number") << "abc"
                                  << "1" << true;
    QTest::newRow("empty") << ""
                           << "1" << true;
}

void TstVekEdit::rangeReplacesNumber()
{
    QFETCH(QString, written);
    QFETCH(QString, shown);
    QFETCH(bool, error);

    TVEKEdit edit;
    edit.SetTemplate(TVEKTemplate::tpVEKNumeric);
    edit.SetMinValue(QStringLiteral("1"));
    edit.SetMaxValue(QStringLiteral("300"));
    edit.SetText(written);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.ErrorFlag(), error);
    QCOMPARE(edit.CurrentColor(), error ? edit.ErrorColor() : edit.Color());

    // Without a minimum the replacement is 0.
    edit.SetMinValue(QString());
    // With no minimum, a bad value is replaced by 0.
    edit.SetText(QStringLiteral("abc"));
    QCOMPARE(edit.Text(), QStringLiteral("0"));
}

void TstVekEdit::dateRangeEmpties()
{
    TVEKEdit edit;
    edit.SetTemplate(TVEKTemplate::tpVEKDate);
    // Limits are normalised like typed dates, so 1.1.24 becomes 01/01/2024. Unlike a number, an
    // out-of-range date empties the field and sets no error.
    edit.SetMinValue(QStringLiteral("1.1.24"));
    edit.SetMaxValue(QStringLiteral("31/12/2024"));
    QCOMPARE(edit.MinValue(), QStringLiteral("01/01/2024"));
    edit.SetMinValue(QStringLiteral("31/02/2024")); // not a date: the limit stays
    QCOMPARE(edit.MinValue(), QStringLiteral("01/01/2024"));
    edit.SetText(QStringLiteral("15/06/2024"));
    QCOMPARE(edit.Text(), QStringLiteral("15/06/2024"));
    edit.SetText(QStringLiteral("01/01/2025"));
    QCOMPARE(edit.Text(), QString());
    QVERIFY(!edit.ErrorFlag());
}

void TstVekEdit::isEmptyAndConversions()
{
    TVEKEdit edit;
    edit.SetTemplate(TVEKTemplate::tpVEKNumeric);
    // In a numeric edit, zero counts as empty.
    edit.SetText(QStringLiteral("0"));
    QVERIFY(edit.IsEmpty());
    QVERIFY(edit.IsNumeric());
    edit.SetText(QStringLiteral("0,5"));
    QVERIFY(!edit.IsEmpty());
    QCOMPARE(edit.AsFloat(), 0.5);
    bool ok = true;
    edit.AsInteger(&ok);
    // With zero decimals, SetAsFloat rounds 1234567.4 to 1234567 and shows it grouped.
    // ConvertEditTextAsFloat reads grouped display text and gives 0 for anything it cannot parse.
    QVERIFY(!ok); // a value text with decimals is no integer
    edit.SetDecimals(0);
    edit.SetAsFloat(1234567.4);
    QCOMPARE(edit.text(), QStringLiteral("1.234.567"));
    QCOMPARE(edit.AsInteger(&ok), 1234567);
    QVERIFY(ok);
    QCOMPARE(edit.ConvertEditTextAsFloat(QStringLiteral("1.234,5")), 1234.5);
    QCOMPARE(edit.ConvertEditTextAsFloat(QStringLiteral("x")), 0.0);

    edit.SetTemplate(TVEKTemplate::tpVEKDate);
    edit.SetAllowNothing(true);
    edit.SetText(QString());
    QVERIFY(edit.IsEmpty());
    // On an empty date, AsDate reports failure through ok.
    edit.AsDate(&ok);
    QVERIFY(!ok);
    edit.SetAsDate(QDate(2020, 9, 27));
    QCOMPARE(edit.Text(), QStringLiteral("27/09/2020"));
    QCOMPARE(edit.AsDate(), QDate(2020, 9, 27));

    edit.SetTemplate(TVEKTemplate::tpVEKShortTime);
    // A short time drops the seconds: 07:05:09 shows as 07:05, and AsTime gives 7:05 with zero
    // seconds.
    edit.SetAsTime(QTime(7, 5, 9));
    QCOMPARE(edit.Text(), QStringLiteral("07:05"));
    QCOMPARE(edit.AsTime(), QTime(7, 5));

    edit.SetTemplate(TVEKTemplate::tpVEKString);
    // A string of blanks only counts as empty.
    edit.SetText(QStringLiteral("   "));
    QVERIFY(edit.IsEmpty());
}

void TstVekEdit::keystrokeFilter_data()
{
    QTest::addColumn<TVEKTemplate>("kind");
    QTest::addColumn<int>("behaviours");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // A behaviours value of -1 keeps the template's own keystroke rules. Here the second comma,
    // the second minus and the letter are dropped, so "1,,2--a" shows "1,2-".
    QTest::newRow("number: second comma and minus") << TVEKTemplate::tpVEKNumeric << -1 << ""
                                                    << "1,,2--a"
                                                    << "1,2-";
    // A dot becomes the decimal comma only while there is no comma yet; the later dot is dropped,
    // giving 3,51.
    QTest::newRow("number: dot becomes comma") << TVEKTemplate::tpVEKNumeric << -1 << ""
                                               << "3.5.1"
                                               << "3,51";
    // The third slash and the letter are dropped, so "1/2/2/4x" shows "1/2/24".
    QTest::newRow("date: third slash") << TVEKTemplate::tpVEKDate << -1 << ""
                                       << "1/2/2/4x"
                                       << "1/2/24";
    QTest::newRow("time: third colon") << TVEKTemplate::tpVEKTime << -1 << ""
                                       << "1:2:3:"
                                       << "1:2:3";
    QTest::newRow("short time: second colon") << TVEKTemplate::tpVEKShortTime << -1 << ""
                                              << "9:3:0"
                                              << "9:30";
    // With ibExcludeCharsTab, the table lists characters to refuse among otherwise allowed input.
    // With ibAllowCharsTab, the table adds characters: "-" is admitted and "_" is still dropped.
    QTest::newRow("string: excluded characters")
        << TVEKTemplate::tpVEKString << (ibAllowAll | ibExcludeCharsTab) << "'%"
        << "a'b%c"
        << "abc";
    QTest::newRow("string: letters only") << TVEKTemplate::tpVEKString << int(ibAllowAlpha) << ""
                                          << "a1 b"
                                          << "ab";
    QTest::newRow("string: table admits symbols")
        << TVEKTemplate::tpVEKString << (ibAllowAlpha | ibAllowCharsTab) << "-"
        << "a-b_c"
        << "a-bc";
}

void TstVekEdit::keystrokeFilter()
{
    QFETCH(TVEKTemplate, kind);
    QFETCH(int, behaviours);
    QFETCH(QString, table);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    Form form(kind);
    // Only rows with behaviours of zero or more replace the template's rules and set the
    // characters table.
    if (behaviours >= 0) {
        form.edit->SetInputBehaviours(behaviours);
        form.edit->SetCharactersTable(table);
    }
    form.edit->setFocus(Qt::TabFocusReason);
    // Clearing first keeps the numeric 0,00 out of the typed result.
    form.edit->clear();
    QTest::keyClicks(form.edit, typed);
    QCOMPARE(form.edit->text(), shown);
    // The focus never leaves the edit, so no normalisation runs and the value text equals what was
    // typed.
    QCOMPARE(form.edit->Text(), shown);
}

void TstVekEdit::pasteFollowsTemplate_data()
{
    QTest::addColumn<TVEKTemplate>("kind");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("shown");
    // A paste is taken whole, and only if it is valid for the template. 12a, 31 April and 25:00
    // leave the field empty, while the grouped 1.234,5 goes in as plain 1234,5.
    QTest::newRow("number: text refused") << TVEKTemplate::tpVEKNumeric << "12a"
                                          << "";
    QTest::newRow("number: grouped accepted") << TVEKTemplate::tpVEKNumeric << "1.234,5"
                                              << "1234,5";
    QTest::newRow("date: wrong refused") << TVEKTemplate::tpVEKDate << "31/04/2024"
                                         << "";
    QTest::newRow("date: right accepted") << TVEKTemplate::tpVEKDate << "01/02/2024"
                                          << "01/02/2024";
    QTest::newRow("short time: wrong refused") << TVEKTemplate::tpVEKShortTime << "25:00"
                                               << "";
}

void TstVekEdit::pasteFollowsTemplate()
{
    QFETCH(TVEKTemplate, kind);
    QFETCH(QString, clipboard);
    QFETCH(QString, shown);

    Form form(kind);
    form.edit->setFocus(Qt::TabFocusReason);
    form.edit->clear();
    QApplication::clipboard()->setText(clipboard);
    QTest::keyClick(form.edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.edit->text(), shown);
    // Pasting leaves the clipboard as it was.
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
}

// A validator that drops characters sees the whole pasted text before the length limit
// cuts it, so a formatted code keeps all its digits.
void TstVekEdit::pasteCleansBeforeCutting()
{
    struct DigitsOnly : QValidator
    {
        State validate(QString &input, int &pos) const override
        {
            // The validator removes every non-digit, moves the cursor back within the shortened
            // text, and always accepts.
            input.remove(QRegularExpression(QStringLiteral("[^0-9]")));
            pos = qMin(pos, int(input.size()));
            return Acceptable;
        }
    };
    TVEKEdit edit;
    // The clipboard holds 19 characters with 13 digits. Cleaning first gives 13 digits, then the
    // cut keeps 11: 06363391001. Cutting first would keep "IT 0636-339", only seven digits.
    edit.SetMaxLength(11);
    auto *digits = new DigitsOnly;
    // Giving the validator the edit as parent makes the edit own it and free it.
    digits->setParent(&edit);
    edit.setValidator(digits);
    QApplication::clipboard()->setText(QStringLiteral("IT 0636-3391-001 99"));
    edit.Paste();
    QCOMPARE(edit.Text(), QStringLiteral("06363391001"));
}

void TstVekEdit::sqlLiterals()
{
    TVEKEdit edit;
    edit.SetAllowNothing(true);
    edit.SetText(QStringLiteral("L'Aquila"));
    // Single quotes are doubled inside the quoted literal. For a date, AsSqlString keeps
    // dd/mm/yyyy while AsSqlStringEx gives yyyymmdd, and an empty value gives ''.
    QCOMPARE(edit.AsSqlString(), QStringLiteral("'L''Aquila'"));
    edit.SetText(QStringLiteral("dell'anno"));
    QCOMPARE(edit.AsSqlStringEx(), QStringLiteral("'dell''anno'"));
    edit.SetTemplate(TVEKTemplate::tpVEKDate);
    edit.SetText(QStringLiteral("27/09/2020"));
    QCOMPARE(edit.AsSqlString(), QStringLiteral("'27/09/2020'"));
    QCOMPARE(edit.AsSqlStringEx(), QStringLiteral("'20200927'"));
    edit.SetText(QString());
    QCOMPARE(edit.AsSqlStringEx(), QStringLiteral("''"));
}

void TstVekEdit::errorMessageOnLeaving()
{
    // The recorder collects the messages the edit asks to show, for texts() and requests to check.
    test::MessageRecorder shown;
    Form form(TVEKTemplate::tpVEKDate);
    form.edit->SetErrorMess(QStringLiteral("Data non valida"));
    // SetIfErrFocused sends the focus back to the edit after a wrong value. QTRY_VERIFY waits
    // because the focus returns after the leave event.
    form.edit->SetIfErrFocused(true);
    form.type(QStringLiteral("31/04/2024"));
    QCOMPARE(shown.texts(), QStringList{QStringLiteral("Data non valida")});
    QTRY_VERIFY(form.edit->hasFocus());
    // Already marked wrong: leaving again says nothing more but still keeps the focus.
    form.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(shown.requests.size(), 1);
    QTRY_VERIFY(form.edit->hasFocus());
}

void TstVekEdit::clearFieldAndTemplateChange()
{
    TVEKEdit edit;
    edit.SetTemplate(TVEKTemplate::tpVEKNumeric);
    // Setting the numeric template alone shows 0,00 aligned right.
    QCOMPARE(edit.text(), QStringLiteral("0,00"));
    QCOMPARE(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    edit.SetMinValue(QStringLiteral("5"));
    edit.SetTemplate(TVEKTemplate::tpVEKDate);
    // Changing the template drops the old minimum. A date edit without AllowNothing is filled with
    // today's date and limited to 10 characters, and ClearField refills today until AllowNothing
    // is set.
    QVERIFY(edit.MinValue().isEmpty());
    QCOMPARE(edit.Text(), DateText(QDate::currentDate()));
    QCOMPARE(edit.maxLength(), 10);
    edit.SetText(QStringLiteral("01/01/2000"));
    edit.ClearField();
    QCOMPARE(edit.Text(), DateText(QDate::currentDate()));
    edit.SetAllowNothing(true);
    edit.ClearField();
    QCOMPARE(edit.Text(), QString());

    // Changes made through the plain line edit reach the value text; the edit's own
    // grouped display does not.
    edit.SetText(QStringLiteral("02/03/2026"));
    edit.clear();
    QCOMPARE(edit.Text(), QString());
    edit.SetTemplate(TVEKTemplate::tpVEKNumeric);
    edit.SetText(QStringLiteral("1234,5"));
    QCOMPARE(edit.text(), QStringLiteral("1.234,50"));
    QCOMPARE(edit.Text(), QStringLiteral("1234,50"));
    // The cast calls QLineEdit's own setText rather than the edit's, and the value text still
    // follows as "77" with no normalisation.
    static_cast<QLineEdit &>(edit).setText(QStringLiteral("77"));
    QCOMPARE(edit.Text(), QStringLiteral("77"));
    edit.clear();
    QCOMPARE(edit.Text(), QString());
    QVERIFY(edit.IsEmpty());
}

void TstVekEdit::labelledLayout()
{
    QWidget window;
    auto *field = new TVEKLabelEdit(&window);
    field->setObjectName(QStringLiteral("EF_Campo"));
    field->resize(200, 21);
    field->SetCaptionString(QStringLiteral("Descrizione"));
    field->SetCaptionWidth(60);
    window.show();
    auto *edit = field->findChild<TVEKEdit *>(QStringLiteral("Edit"));
    auto *caption = field->findChild<QLabel *>(QStringLiteral("Caption"));
    auto *button = field->findChild<QToolButton *>(QStringLiteral("FButton"));
    QVERIFY(edit && caption && button);
    // The inner edit of a labelled field defaults to AllowNothing and to the same error colour as
    // the lookup combo.
    QVERIFY(edit->AllowNothing());
    QCOMPARE(edit->ErrorColor(), QColor(0xC0, 0xDC, 0xC0));
    // With a caption width of 60, the edit starts 2 pixels further, at 62, and fills the remaining
    // 200 - 62 = 138.
    QCOMPARE(edit->geometry(), QRect(62, 0, 138, 21));
    QCOMPARE(caption->geometry(), QRect(0, 0, 60, 21));

    field->SetButtonVisible(true);
    // The 15-pixel button takes the right edge at 200 - 15 = 185, which narrows the edit to 185 -
    // 62 = 123. Having no focus keeps it out of tab order.
    QCOMPARE(button->geometry(), QRect(185, 0, 15, 21));
    QCOMPARE(edit->width(), 123);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    field->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    // A caption above doubles the height to 42: the caption fills the top row, and the edit sits
    // below it, still leaving the button's column.
    QCOMPARE(field->height(), 42);
    QCOMPARE(caption->geometry(), QRect(0, 0, 200, 21));
    QCOMPARE(edit->geometry(), QRect(0, 21, 185, 21));

    field->SetCaptionStyle(TVEKCaptionStyle::csVEKAddLink);
    // The link style makes the caption bold and underlined with a pointing cursor; removing the
    // link takes the bold and underline away.
    QVERIFY(caption->font().bold() && caption->font().underline());
    QCOMPARE(caption->cursor().shape(), Qt::PointingHandCursor);
    field->SetCaptionStyle(TVEKCaptionStyle::csVEKRemoveLink);
    QVERIFY(!caption->font().bold() && !caption->font().underline());

    int clicks = 0;
    field->OnCaptionClick = [&] {
        ++clicks;
    };
    QTest::mouseClick(caption, Qt::LeftButton);
    QCOMPARE(clicks, 1);

    // A string field's button raises the window's own handler.
    int buttonClicks = 0;
    field->OnButtonClick = [&] {
        ++buttonClicks;
    };
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(buttonClicks, 1);
}

void TstVekEdit::calculatorPopup()
{
    QWidget window;
    auto *field = new TVEKLabelEdit(&window);
    field->resize(200, 21);
    // On a numeric field, the button opens a calculator seeded with the field's value, 12.
    // Pressing +, 3 and = writes 15 back as 15,00, and the popup then closes; QTRY waits for that.
    field->SetTemplate(TVEKTemplate::tpVEKNumeric);
    field->SetButtonVisible(true);
    field->SetText(QStringLiteral("12"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(field->FButton(), Qt::LeftButton);
    QWidget *popup = field->CalculatorPopup();
    QVERIFY(popup && popup->isVisible());
    QCOMPARE(popup->objectName(), QStringLiteral("PopupCalculator"));
    auto *calculator = popup->findChild<TVEKCalculator *>();
    QCOMPARE(calculator->Value(), 12.0);
    for (const char *name : {"PB_Add", "PB_3", "PB_Equal"})
        QTest::mouseClick(test::FindChild<QPushButton>(calculator, QLatin1String(name)),
                          Qt::LeftButton);
    QCOMPARE(field->Text(), QStringLiteral("15,00"));
    QTRY_VERIFY(!field->CalculatorPopup());

    // From the keyboard: Enter presses "=".
    field->ShowCalculatorForm();
    calculator = field->CalculatorPopup()->findChild<TVEKCalculator *>();
    // Typing *2 and Enter on 15 gives 30,00.
    QTest::keyClicks(calculator, QStringLiteral("*2"));
    QTest::keyClick(calculator, Qt::Key_Return);
    QCOMPARE(field->Text(), QStringLiteral("30,00"));
    QTRY_VERIFY(!field->CalculatorPopup());

    // Read-only fields open nothing.
    field->Edit()->SetReadOnly(true);
    QTest::mouseClick(field->FButton(), Qt::LeftButton);
    QVERIFY(!field->CalculatorPopup());
}

void TstVekEdit::calendarPopup()
{
    QWidget window;
    auto *field = new TVEKLabelEdit(&window);
    field->resize(200, 21);
    field->SetTemplate(TVEKTemplate::tpVEKDate);
    field->SetButtonVisible(true);
    field->SetText(QStringLiteral("10/03/2024"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QDate offered;
    // OnDateSelect receives the clicked date and may refuse it. Day 13 is refused, so the text
    // keeps 10/03/2024, but the popup still closes.
    field->OnDateSelect = [&](const QDate &date, bool &accept) {
        offered = date;
        accept = date.day() != 13; // a window may refuse a date
    };
    QTest::mouseClick(field->FButton(), Qt::LeftButton);
    auto *calendar = field->CalendarPopup()->findChild<TVEKCalendar *>();
    // The calendar opens on the field's own date.
    QCOMPARE(calendar->CalendarDate(), QDate(2024, 3, 10));
    // DayRect gives the cell of a day of the shown month, and the click lands on its centre within
    // the grid.
    QTest::mouseClick(calendar->Grid(), Qt::LeftButton, {}, calendar->DayRect(13).center());
    QCOMPARE(offered, QDate(2024, 3, 13));
    QCOMPARE(field->Text(), QStringLiteral("10/03/2024"));
    QTRY_VERIFY(!field->CalendarPopup());

    field->ShowCalendarForm();
    calendar = field->CalendarPopup()->findChild<TVEKCalendar *>();
    QTest::mouseClick(calendar->Grid(), Qt::LeftButton, {}, calendar->DayRect(21).center());
    // Day 21 is accepted and written in the field's date form.
    QCOMPARE(field->Text(), QStringLiteral("21/03/2024"));
}

void TstVekEdit::popupPlacement_data()
{
    QTest::addColumn<QRect>("edit");
    QTest::addColumn<QPoint>("expected");
    // The screen rectangle is not used by the rows; popupPlacement passes the same 800x600 screen
    // itself.
    const QRect screen(0, 0, 800, 600);
    Q_UNUSED(screen);
    // With room below, the popup goes 2 pixels under the edit: 100 + 21 + 2 = 123. At y 500,
    // placing it below would need 523 + 180 = 703 > 600, so it goes above at 500 - 2 - 180 = 318.
    QTest::newRow("room below") << QRect(100, 100, 120, 21) << QPoint(100, 123);
    QTest::newRow("no room below") << QRect(100, 500, 120, 21) << QPoint(100, 500 - 2 - 180);
}

void TstVekEdit::popupPlacement()
{
    QFETCH(QRect, edit);
    QFETCH(QPoint, expected);
    QCOMPARE(PopupPosition(edit, QSize(187, 180), QRect(0, 0, 800, 600)), expected);
}

// A lookup by type must not answer with a plain control of the component's base class:
// windows and tests find components by name and type, and a wrong hit would be used as
// the component.
void TstVekEdit::componentsAreFoundByTheirOwnType()
{
    // Plain widgets given component-style names must not match a component type, before or after
    // real components exist.
    QWidget window;
    (new QFrame(&window))->setObjectName(QStringLiteral("EF_Frame"));
    (new QLineEdit(&window))->setObjectName(QStringLiteral("EF_Line"));
    (new QLabel(&window))->setObjectName(QStringLiteral("SF_Label"));
    QVERIFY(!window.findChild<TVEKLabelEdit *>(QStringLiteral("EF_Frame")));
    QVERIFY(!window.findChild<TVEKEdit *>(QStringLiteral("EF_Line")));
    QVERIFY(!window.findChild<TVEKCalculator *>());
    QVERIFY(!window.findChild<TVEKCalendar *>());
    QVERIFY(!window.findChild<TVEKPanel *>());
    QVERIFY(!window.findChild<TKSBComboBox *>());

    auto *labelled = new TVEKLabelEdit(&window);
    labelled->setObjectName(QStringLiteral("EF_Labelled"));
    auto *combo = new TKSBComboBox(&window);
    combo->setObjectName(QStringLiteral("CB_Combo"));
    auto *calculator = new TVEKCalculator(&window);
    auto *calendar = new TVEKCalendar(&window);
    auto *panel = new TVEKPanel(&window);
    panel->setObjectName(QStringLiteral("PAN_Panel"));
    QCOMPARE(window.findChild<TVEKLabelEdit *>(QStringLiteral("EF_Labelled")), labelled);
    QCOMPARE(window.findChild<TKSBComboBox *>(QStringLiteral("CB_Combo")), combo);
    QCOMPARE(window.findChild<TVEKCalculator *>(), calculator);
    QCOMPARE(window.findChild<TVEKCalendar *>(), calendar);
    QCOMPARE(window.findChild<TVEKPanel *>(QStringLiteral("PAN_Panel")), panel);
    // The window search reaches the labelled field's inner edit. The combo also holds a TVEKEdit
    // named Edit, so this match relies on the labelled field being added to the window first.
    QCOMPARE(window.findChild<TVEKEdit *>(QStringLiteral("Edit")), labelled->Edit());
    QVERIFY(!window.findChild<TVEKLabelEdit *>(QStringLiteral("EF_Frame")));
}

QTEST_MAIN(TstVekEdit)
#include "tst_vekedit.moc"
