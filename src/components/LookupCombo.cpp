#include "LookupCombo.h"

#include "LookupTable.h"
#include "VekEdit.h"
#include "VekPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace qv {

namespace {

// The text a line edit would hold after the key, and where its caret would be.
struct WouldBe
{
    QString text;
    int caret = 0;
};

// Simulates the key on a copy of the text: a selection is replaced by the typed text or removed by
// backspace; otherwise the character goes in at the caret. E.g. "AB" with "B" selected and X typed
// gives {"AX", 2}; backspace at caret 2 with no selection gives {"A", 1}; backspace at caret 0
// leaves the text as it is, with caret 0.
WouldBe TextAfterKey(const QLineEdit *edit, QKeyEvent *event, const QString &typed)
{
    QString text = edit->text();
    int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int length = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    if (event->key() == Qt::Key_Backspace) {
        if (length > 0) {
            text.remove(start, length);
        } else if (start > 0) {
            text.remove(start - 1, 1);
            --start;
        }
        return {text, start};
    }
    text.replace(start, length, typed);
    return {text, start + int(typed.size())};
}

// The key filter both fields of the combo share: a printable character (letters
// upper-cased, as codes and descriptions are) or backspace gives the text the field would
// hold; any other key is left to the field.
std::optional<WouldBe> TypedAhead(const QLineEdit *edit, QKeyEvent *event)
{
    QString typed = event->text();
    const bool backspace = event->key() == Qt::Key_Backspace;
    // Refuses multi-character text, the empty text of keys such as arrows or bare modifiers, and
    // control characters, so the field handles those itself.
    if (!backspace && (typed.size() != 1 || !typed.at(0).isPrint()))
        return std::nullopt;
    // Only ASCII a to z are raised; other letters pass unchanged.
    if (typed.size() == 1 && typed.at(0) >= u'a' && typed.at(0) <= u'z')
        typed = typed.toUpper();
    return TextAfterKey(edit, event, typed);
}

} // namespace

// Both line edits and the combo itself are filtered by eventFilter. The combo has no completer and
// inserts nothing, so only listKey completes text and typed text never becomes a new item. The
// widget stays disabled until Active(true) succeeds.
TKSBComboBox::TKSBComboBox(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    m_panel = new TVEKPanel(this);
    m_panel->setObjectName(QStringLiteral("FPanel"));
    m_panel->SetTransparent(true);
    m_panel->hide();

    m_edt = new TVEKLabelEdit(this);
    m_edt->setObjectName(QStringLiteral("edt"));
    m_edt->SetCaptionString(QStringLiteral("Cod"));
    m_edt->SetCaptionWidth(70);
    m_edt->SetCaptionAlignment(Qt::AlignRight);
    m_edt->Edit()->SetAllowNothing(true);
    m_edt->Edit()->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_edt->Edit()->installEventFilter(this);
    m_edt->OnCaptionClick = [this] {
        if (OnCaptionClick)
            OnCaptionClick();
    };
    // The edit's colour before any error is kept as the colour updateColor restores.
    m_normalColor = m_edt->Edit()->Color();

    m_cbx = new QComboBox(this);
    m_cbx->setObjectName(QStringLiteral("cbx"));
    m_cbx->setEditable(true);
    m_cbx->setInsertPolicy(QComboBox::NoInsert);
    m_cbx->setCompleter(nullptr);
    m_cbx->setCursor(Qt::PointingHandCursor);
    m_cbx->lineEdit()->installEventFilter(this);
    m_cbx->installEventFilter(this);
    // activated comes from a user choice in the list, not from setCurrentIndex, so chooseLine
    // handles only picks made by the user.
    connect(m_cbx, &QComboBox::activated, this, &TKSBComboBox::chooseLine);

    // textEdited comes from user editing only, not from SetText, so text that reaches the edit
    // unfiltered is looked up at once; an unknown code beeps and clears.
    connect(m_edt->Edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_qry)
            showCode(text);
    });

    relayout();
    setEnabled(false);
}

TKSBComboBox::~TKSBComboBox() = default;

void TKSBComboBox::SetAllowNothing(bool on)
{
    m_allowNothing = on;
    updateColor();
}

void TKSBComboBox::SetCodiceBlank(bool on)
{
    m_codiceBlank = on;
    TVEKEdit *edit = m_edt->Edit();
    // Spaces become typeable in the code only when blank codes are kept; cleanCode then stops
    // trimming as well.
    edit->SetInputBehaviours(on ? edit->InputBehaviours() | ibAllowSpace
                                : edit->InputBehaviours() & ~ibAllowSpace);
}

void TKSBComboBox::SetComboWidth(int width)
{
    m_comboWidth = width;
    // A width of 0 or less is stored but leaves the popup's earlier minimum width in place.
    if (width > 0)
        m_cbx->view()->setMinimumWidth(width);
}

void TKSBComboBox::SetEditWidth(int width)
{
    m_editWidth = qMax(0, width);
    relayout();
}

void TKSBComboBox::SetDescWidth(int width)
{
    m_descWidth = qMax(0, width);
    relayout();
}

void TKSBComboBox::SetCaptionString(const QString &text)
{
    m_edt->SetCaptionString(text);
    relayout();
}

void TKSBComboBox::SetCaptionWidth(int width)
{
    m_edt->SetCaptionWidth(width);
    relayout();
}

void TKSBComboBox::SetTransparent(bool on)
{
    m_transparent = on;
    m_panel->setVisible(on);
    m_panel->lower();
    m_edt->SetCaptionTransparent(on);
    relayout();
}

void TKSBComboBox::relayout()
{
    // The code field is the caption plus the edit; a width of 0 hides the code.
    const bool hasCode = m_editWidth > 0;
    // With the caption width of 70 set in the constructor and the default edit width 38, the code
    // takes 70 + 2 + 38 = 110 pixels, the list starts at 115 and the minimum width is 115 + 200 =
    // 315 with the default description width.
    const int codeWidth = hasCode ? m_edt->CaptionWidth() + 2 + m_editWidth : 0;
    // Both fields share one height: the combo's hint, but never below 21.
    const int height = qMax(m_cbx->sizeHint().height(), 21);
    m_edt->setVisible(hasCode);
    m_edt->setEnabled(hasCode);
    m_edt->SetEditHeight(height);
    m_edt->setGeometry(0, 0, codeWidth, height);
    const int listLeft = hasCode ? codeWidth + 5 : 0;
    m_cbx->setGeometry(listLeft, 0, m_descWidth, height);
    m_panel->setGeometry(rect());
    setMinimumSize(listLeft + m_descWidth, height);
}

void TKSBComboBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The back panel always covers the whole frame.
    m_panel->setGeometry(rect());
}

QString TKSBComboBox::cleanCode(const QString &code) const
{
    // Codes are trimmed unless blank codes are kept, so " A1 " matches "A1" only in the trimming
    // mode.
    return m_codiceBlank ? code : code.trimmed();
}

QString TKSBComboBox::codeOfRow(int row) const
{
    return cleanCode(m_qry->value(row, QStringLiteral("Codice")).toString());
}

void TKSBComboBox::Reset()
{
    // Drops the filter and starts an empty data set; Active(true) then sees no fields and asks
    // RowsLoader for rows.
    m_filter = Filter();
    m_filtered = false;
    m_qry = std::make_unique<DataSet>();
    if (parentWidget()) {
        m_edt->Edit()->setFont(parentWidget()->font());
        m_cbx->setFont(parentWidget()->font());
    }
}

void TKSBComboBox::applyFilter()
{
    if (!m_qry)
        return;
    // The filter is applied only while Filtered is on; with it off, any filter on the rows is
    // cleared.
    if (m_filtered)
        m_qry->setFilter(m_filter);
    else
        m_qry->clearFilter();
}

void TKSBComboBox::SetFilter(const Filter &filter)
{
    m_filter = filter;
    applyFilter();
}

void TKSBComboBox::SetFiltered(bool on)
{
    m_filtered = on;
    // Without rows only the flag is stored; the next successful Active(true) applies it.
    if (!m_qry)
        return;
    applyFilter();
    fillList();
    // A single row left by the filter is chosen at once when a choice is required; otherwise both
    // fields empty, since the earlier choice may no longer be in the list.
    if (m_qry->rowCount() == 1 && !m_allowNothing)
        showCode(codeOfRow(0));
    else
        ClearField();
}

bool TKSBComboBox::Active(bool on, QString *errorText)
{
    bool ok = true;
    if (on) {
        // An existing file wins over RowsLoader; a failed load leaves errorText to LoadLookupTable
        // and makes the call fail.
        if (!m_fileName.isEmpty() && QFileInfo::exists(m_fileName)) {
            std::optional<DataSet> rows = LoadLookupTable(m_fileName, errorText);
            if (rows)
                m_qry = std::make_unique<DataSet>(std::move(*rows));
            else
                ok = false;
        } else {
            if (!m_qry)
                Reset();
            // Rows are fetched only when the data set has no columns yet, so rows already present
            // are kept and RowsLoader is not called again.
            if (m_qry->fieldCount() == 0) {
                std::optional<DataSet> rows;
                if (RowsLoader)
                    rows = RowsLoader(errorText);
                else if (errorText)
                    *errorText = QStringLiteral("File non trovato: ") + m_fileName;
                if (rows) {
                    m_qry = std::make_unique<DataSet>(std::move(*rows));
                    if (!m_fileName.isEmpty())
                        m_qry->saveToXml(m_fileName, nullptr);
                } else {
                    ok = false;
                }
            }
        }
        // Both columns are required: codeOfRow and fillList read them by name.
        if (ok && (m_qry->fieldIndex(QStringLiteral("Codice")) < 0 ||
                   m_qry->fieldIndex(QStringLiteral("Descrizione")) < 0)) {
            if (errorText)
                *errorText = QStringLiteral("Colonne Codice e Descrizione mancanti");
            ok = false;
        }
        if (ok) {
            applyFilter();
            fillList();
        } else {
            // On any failure the rows are dropped, so qry() is null and key handling stops.
            m_qry.reset();
        }
    } else {
        m_qry.reset();
        m_cbx->clear();
    }
    m_edt->Edit()->SetText(QString());
    m_cbx->setCurrentIndex(m_cbx->count() > 0 ? 0 : -1);
    m_cbx->setEditText(QString());
    setEnabled(on && ok);
    updateColor();
    return ok;
}

void TKSBComboBox::fillList()
{
    m_cbx->clear();
    if (!m_qry)
        return;
    QStringList lines{QString()};
    const int description = m_qry->fieldIndex(QStringLiteral("Descrizione"));
    for (int row = 0; row < m_qry->rowCount(); ++row)
        lines.append(m_qry->value(row, description).toString().trimmed());
    m_cbx->addItems(lines);
    m_cbx->setCurrentIndex(0);
}

QString TKSBComboBox::Text() const
{
    return cleanCode(m_edt->Edit()->Text());
}

void TKSBComboBox::SetText(const QString &code)
{
    if (m_qry)
        showCode(code);
}

bool TKSBComboBox::IsSelect() const
{
    // A choice counts as made when the cleaned code is not empty; the list's text plays no part.
    return !Text().isEmpty();
}

void TKSBComboBox::ClearField()
{
    m_edt->Edit()->SetText(QString());
    m_cbx->setCurrentIndex(m_cbx->count() > 0 ? 0 : -1);
    m_cbx->setEditText(QString());
    updateColor();
}

void TKSBComboBox::ReLoad()
{
    ClearField();
    fillList();
}

void TKSBComboBox::Sincronizza()
{
    // Follows a current row moved by other code on the data set; with no current row the fields
    // are left alone.
    if (m_qry && m_qry->currentRow() >= 0)
        showCode(codeOfRow(m_qry->currentRow()));
}

void TKSBComboBox::SyncDataSet()
{
    if (!m_qry)
        return;
    const QString code = m_edt->Edit()->Text();
    // The first row whose Codice equals the edit's text becomes current; with no match the current
    // row stays where it was.
    for (int row = 0; row < m_qry->rowCount(); ++row) {
        if (m_qry->value(row, QStringLiteral("Codice")).toString() == code) {
            m_qry->setCurrentRow(row);
            return;
        }
    }
}

void TKSBComboBox::DoSelect()
{
    // OnSelect runs before the baselines are taken, so changes a handler makes to the fields
    // become the new baselines that later focus-outs compare against.
    if (OnSelect)
        OnSelect();
    m_selectFromCB = false;
    m_enteredListText = m_cbx->currentText();
    m_enteredCode = m_edt->Edit()->Text();
}

void TKSBComboBox::AutoResizeComboWidth()
{
    const QFontMetrics metrics(m_cbx->font());
    int widest = 0;
    for (int i = 0; i < m_cbx->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(m_cbx->itemText(i)));
    // 30 pixels are added beyond the widest line; only the popup's minimum width changes, not the
    // combo's own width.
    SetComboWidth(widest + 30);
}

void TKSBComboBox::showCode(const QString &code)
{
    const QString wanted = cleanCode(code);
    // An empty code, or no rows, clears the choice without a beep.
    if (wanted.isEmpty() || !m_qry) {
        ClearField();
        return;
    }
    for (int row = 0; row < m_qry->rowCount(); ++row) {
        if (codeOfRow(row) == wanted) {
            m_qry->setCurrentRow(row);
            m_cbx->setCurrentIndex(row + 1);
            m_edt->Edit()->SetText(codeOfRow(row));
            updateColor();
            return;
        }
    }
    // An unknown code beeps and clears both fields.
    QApplication::beep();
    ClearField();
}

void TKSBComboBox::chooseLine(int line)
{
    if (!m_qry)
        return;
    if (line > 0 && line - 1 < m_qry->rowCount()) {
        m_qry->setCurrentRow(line - 1);
        m_edt->Edit()->SetText(codeOfRow(line - 1));
    } else {
        m_edt->Edit()->SetText(QString());
    }
    // A pick counts as a select only when the list text differs from the one at focus-in or at the
    // last select. m_selectFromCB is true only while OnSelect runs from here, as DoSelect clears
    // it afterwards.
    if (m_cbx->currentText() != m_enteredListText) {
        m_selectFromCB = true;
        DoSelect();
    }
    updateColor();
}

bool TKSBComboBox::codeKey(QKeyEvent *event)
{
    QLineEdit *edit = m_edt->Edit();
    const std::optional<WouldBe> typed = TypedAhead(edit, event);
    if (!typed)
        return false;
    const WouldBe &next = *typed;
    // The list goes to its blank line and the key is left to the edit; textEdited then runs
    // showCode with an empty code, which clears both fields.
    if (next.text.isEmpty()) {
        m_cbx->setCurrentIndex(0);
        return false; // handled normally: the field empties
    }
    // Caret 0 with text left means backspace removed the first character, e.g. with "A" selected
    // in "AB10"; the whole choice is then dropped.
    if (next.caret <= 0) {
        ClearField();
        return true;
    }
    // Only text before the caret counts. With codes "AB10" and "AC20", typing a in an empty field
    // gives prefix "A" and picks "AB10", the first row in order; the tail "B10" is selected
    // backwards to the caret so the next key replaces it, and typing c then gives prefix "AC" and
    // picks "AC20".
    const QString prefix = next.text.left(next.caret);
    for (int row = 0; m_qry && row < m_qry->rowCount(); ++row) {
        const QString code = codeOfRow(row);
        if (code.startsWith(prefix)) {
            m_qry->setCurrentRow(row);
            m_cbx->setCurrentIndex(row + 1);
            edit->setText(code);
            m_edt->Edit()->SetText(code);
            edit->setSelection(int(code.size()), next.caret - int(code.size()));
            updateColor();
            return true;
        }
    }
    // No code starts with the prefix: beep and swallow the key, so the field keeps its last code.
    QApplication::beep();
    return true;
}

bool TKSBComboBox::listKey(QKeyEvent *event)
{
    QLineEdit *edit = m_cbx->lineEdit();
    const std::optional<WouldBe> typed = TypedAhead(edit, event);
    if (!typed)
        return false;
    const WouldBe &next = *typed;
    if (next.caret <= 0) {
        ClearField();
        return true;
    }
    const QString prefix = next.text.left(next.caret);
    for (int line = 1; line < m_cbx->count(); ++line) {
        const QString text = m_cbx->itemText(line);
        if (text.startsWith(prefix)) {
            m_cbx->setCurrentIndex(line);
            m_qry->setCurrentRow(line - 1);
            m_edt->Edit()->SetText(codeOfRow(line - 1));
            // With ShowListEditing, the popup opens on the first completion.
            if (m_showListEditing && !m_cbx->view()->isVisible())
                m_cbx->showPopup();
            edit->setSelection(int(text.size()), next.caret - int(text.size()));
            updateColor();
            return true;
        }
    }
    // With new values allowed, an unmatched key goes to the combo's line edit as ordinary text
    // while the code field keeps its last code.
    if (m_allowNewValue) {
        if (m_showListEditing)
            m_cbx->hidePopup();
        updateColor();
        return false;
    }
    QApplication::beep();
    return true;
}

bool TKSBComboBox::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *code = m_edt->Edit();
    if (watched == code) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A read-only code or no rows leave keys to the edit itself.
            if (m_qry && !code->isReadOnly())
                return codeKey(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::FocusIn:
            // Baseline for deciding on focus-out whether the code changed.
            m_enteredCode = code->text();
            break;
        case QEvent::FocusOut: {
            // Runs before the edit applies its own text, so read the display.
            const QString now = cleanCode(code->text());
            if (now.isEmpty())
                m_cbx->setCurrentIndex(0);
            // An emptied code, or a hidden code field, only marks the change; DoSelect is then
            // left to the list's focus-out or to leaving the whole widget below. A changed visible
            // code selects at once.
            if (now.isEmpty() || !m_edt->isVisible()) {
                m_codeChanged = now != cleanCode(m_enteredCode);
                m_enteredCode = now;
            } else if (now != cleanCode(m_enteredCode)) {
                m_enteredCode = now;
                DoSelect();
            }
            // Focus left the widget entirely with an emptied code pending, so the list's focus-out
            // will not come: select now.
            if (!isAncestorOf(QApplication::focusWidget()) && m_codeChanged && now.isEmpty()) {
                m_codeChanged = false;
                DoSelect();
            }
            updateColor();
            break;
        }
        default:
            break;
        }
    } else if (watched == m_cbx->lineEdit() || watched == m_cbx) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // The combo box has the focus and hands keys to its line edit without passing
            // filters, so both are watched; a key handled here never reaches the other.
            if (m_qry)
                return listKey(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::FocusIn:
            if (watched != m_cbx)
                break;
            // While a code change is pending, the earlier list text stays the baseline.
            if (!m_codeChanged)
                m_enteredListText = m_cbx->currentText();
            break;
        case QEvent::FocusOut:
            // Ignored while the popup is open, while OnSelect runs from chooseLine, and for the
            // line edit's own focus events.
            if (watched != m_cbx || m_selectFromCB || m_cbx->view()->isVisible())
                break;
            // Checked in order: a list emptied by the user clears the code and selects; else a
            // pending code change selects; else a changed list text selects.
            if (m_cbx->currentText().isEmpty() && !Text().isEmpty()) {
                m_edt->Edit()->SetText(QString());
                DoSelect();
            } else if (m_codeChanged) {
                m_codeChanged = false;
                DoSelect();
            } else if (m_cbx->currentText() != m_enteredListText) {
                DoSelect();
            }
            updateColor();
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TKSBComboBox::updateColor()
{
    // A required choice not yet made shows the code field's error colour on both fields.
    const QColor color = m_allowNothing || IsSelect() ? m_normalColor : m_edt->Edit()->ErrorColor();
    QPalette colours = m_cbx->palette();
    colours.setColor(QPalette::Base, color);
    m_cbx->setPalette(colours);
    m_cbx->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; }").arg(color.name()));
    m_edt->Edit()->SetColor(color);
    // Tab reaches the list only while the code is hidden or empty; once a code is chosen the list
    // takes focus by click only.
    const bool tabStop = !m_edt->isVisible() || Text().isEmpty();
    m_cbx->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace qv
