/*
 * Implements the grid's find, sort, record zoom and field zoom dialogs. The find dialog lists the
 * visible searchable columns, keeps their column numbers in a hidden list parallel to the field
 * combo, and on a new query binds a Filter to the data set's fields, stores the matching row ids
 * once and then steps through them on each repeated press while the data set's store version and
 * sort text stay the same. The sort dialog turns five field and direction choices into a sort text
 * for ApplySortText. The record zoom copies the current row's titles and display texts into its
 * own two-field DataSet shown through DataSetModel and sizes itself to the work area; the field
 * zoom lays out read-only edits for the grid's SortedColumns.
 */
#include "GridWindows.h"

#include "DataSetModel.h"
#include "VekGrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <FieldValue.h>
#include <Messages.h>
#include <Routines.h>
#include <Style.h>
#include <WindowRoutines.h>

namespace qv {

bool IsSearchableType(FieldType type)
{
    return type == FieldType::String || IsNumberType(type) || IsDateType(type);
}

namespace {

enum class FindTemplate { Text, Number, Date };

// Number is checked before date; everything else, strings included, is compared as text.
FindTemplate TemplateOf(FieldType type)
{
    if (IsNumberType(type))
        return FindTemplate::Number;
    if (IsDateType(type))
        return FindTemplate::Date;
    return FindTemplate::Text;
}

// A number as typed in the program's format ("1.234,5") or with a plain decimal point.
std::optional<double> ParseTypedNumber(const QString &typed)
{
    QString text = typed.trimmed();
    bool ok = false;
    // With a decimal separator present all thousand separators go; e.g. if these are ',' and '.',
    // "1.234,5" becomes "1234,5" and then "1234.5".
    if (text.contains(DecimalSeparator)) {
        text.remove(ThousandSeparator);
        text.replace(DecimalSeparator, u'.');
    } else if (text.count(ThousandSeparator) > 1) {
        text.remove(ThousandSeparator);
    }
    // An empty or unreadable text gives no value.
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The visible searchable columns of a grid, in column order.
QList<int> SearchableColumns(const TVEKGrid *grid)
{
    QList<int> columns;
    const DataSet *ds = grid->dataSet();
    if (!ds)
        return columns;
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        const int f = grid->ColumnFieldIndex(c);
        // Columns bound to no field and hidden columns are skipped; so are calculated fields
        // below.
        if (f < 0 || grid->isColumnHidden(c))
            continue;
        const FieldDef &def = ds->field(f);
        if (def.calculated || !IsSearchableType(def.type))
            continue;
        columns << c;
    }
    return columns;
}

} // namespace

// ---- Find ------------------------------------------------------------------------------------

TVEKGRIDFINDFORM::TVEKGRIDFINDFORM(TVEKGrid *grid)
    : QDialog(grid)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("VEKGRIDFINDFORM"));
    setWindowTitle(QStringLiteral("Trova"));
    setAttribute(Qt::WA_DeleteOnClose);

    LBText = new QLabel(QStringLiteral("Trova :"), this);
    QFont bold = LBText->font();
    bold.setBold(true);
    LBText->setFont(bold);
    EFText = new QLineEdit(this);
    EFText->setObjectName(QStringLiteral("EFText"));
    PBTexts = new QToolButton(this);
    PBTexts->setObjectName(QStringLiteral("EFText_Button"));
    PBTexts->setText(QStringLiteral("..."));
    PBTexts->setFocusPolicy(Qt::NoFocus);
    CBTexts = new QComboBox(this);
    CBTexts->setObjectName(QStringLiteral("CBTexts"));
    CBTexts->setFocusPolicy(Qt::NoFocus);
    CBFields = new QComboBox(this);
    CBFields->setObjectName(QStringLiteral("CBFields"));
    // Item i holds, as text, the column number behind CBFields item i; chooseField reads it back.
    LBFields = new QListWidget(this);
    LBFields->setObjectName(QStringLiteral("LBFields"));
    LBFields->hide();
    CBFindType = new QComboBox(this);
    CBFindType->setObjectName(QStringLiteral("CBFindType"));
    PBFind = new QPushButton(QStringLiteral("Trova successivo"), this);
    PBFind->setObjectName(QStringLiteral("PBFind"));
    // The default button, so Enter in the edit runs FindNext.
    PBFind->setDefault(true);
    PBFind->setAutoDefault(true);
    PBCancel = new QPushButton(QStringLiteral("Annulla"), this);
    PBCancel->setObjectName(QStringLiteral("PBCancel"));
    PBCancel->setAutoDefault(false);

    auto *layout = new QGridLayout(this);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(EFText, 1);
    textRow->addWidget(PBTexts);
    layout->addWidget(LBText, 0, 0);
    layout->addLayout(textRow, 0, 1);
    layout->addWidget(CBTexts, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Cerca in:"), this), 2, 0);
    layout->addWidget(CBFields, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Confronta:"), this), 3, 0);
    layout->addWidget(CBFindType, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PBFind);
    buttons->addWidget(PBCancel);
    layout->addLayout(buttons, 4, 0, 1, 2);
    // The history list sits under the edit but only shows as the "..." button's drop-down.
    CBTexts->setFixedHeight(0);

    if (grid) {
        // The history comes from the grid; index -1 leaves no entry chosen.
        CBTexts->addItems(grid->ItemsToFind);
        CBTexts->setCurrentIndex(-1);
        int preselect = 0;
        const QList<int> columns = SearchableColumns(grid);
        for (int i = 0; i < columns.size(); ++i) {
            CBFields->addItem(grid->ColumnTitle(columns[i]));
            LBFields->addItem(QString::number(columns[i]));
            // The grid's current column is preselected when it is searchable, otherwise the first
            // column.
            if (columns[i] == grid->ColumnIndex)
                preselect = i;
        }
        CBFields->setCurrentIndex(columns.isEmpty() ? -1 : preselect);
        // Called directly because the currentIndexChanged connection is only made below; this sets
        // the field name and comparison list for the preselected column.
        chooseField(CBFields->currentIndex());
    }

    connect(CBFields, &QComboBox::currentIndexChanged, this, &TVEKGRIDFINDFORM::chooseField);
    connect(PBTexts, &QToolButton::clicked, CBTexts, &QComboBox::showPopup);
    connect(CBTexts, &QComboBox::activated, this, [this](int index) {
        EFText->setText(CBTexts->itemText(index));
        EFText->setFocus();
    });
    connect(PBFind, &QPushButton::clicked, this, &TVEKGRIDFINDFORM::FindNext);
    connect(PBCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVEKGRIDFINDFORM::~TVEKGRIDFINDFORM() = default;

// Writes the history back, texts added in this session included, for accept and reject alike.
void TVEKGRIDFINDFORM::done(int result)
{
    if (m_grid) {
        QStringList history;
        for (int i = 0; i < CBTexts->count(); ++i)
            history << CBTexts->itemText(i);
        m_grid->ItemsToFind = history;
    }
    QDialog::done(result);
}

void TVEKGRIDFINDFORM::chooseField(int index)
{
    // Cleared first so an invalid index leaves no field to search.
    m_fieldName.clear();
    CBFindType->clear();
    if (!m_grid || !m_grid->dataSet() || index < 0 || index >= LBFields->count())
        return;
    const int column = LBFields->item(index)->text().toInt();
    m_fieldName = m_grid->ColumnFieldName(column);
    m_fieldType = m_grid->dataSet()->field(m_grid->ColumnFieldIndex(column)).type;
    // The positions of these choices match the operator arrays in buildMatches.
    if (TemplateOf(m_fieldType) == FindTemplate::Text)
        CBFindType->addItems(
            {QStringLiteral("Inizia con"), QStringLiteral("Contiene"), QStringLiteral("Uguale")});
    else
        CBFindType->addItems(
            {QStringLiteral("Uguale"), QStringLiteral("Minore"), QStringLiteral("Maggiore")});
    CBFindType->setCurrentIndex(0);
    // The typed text is cleared because it may not suit the new field's type.
    EFText->clear();
}

bool TVEKGRIDFINDFORM::resultIsCurrent() const
{
    const DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    // A result is stale once the data set's store version or sort text differs from when it was
    // built, since rows may have changed or moved.
    return m_hasResult && ds && ds->storeVersion() == m_version && ds->sortText() == m_sortText;
}

void TVEKGRIDFINDFORM::buildMatches()
{
    m_matches.clear();
    // Set even on the early returns, so an empty result also counts as built.
    m_hasResult = true;
    m_position = 0;
    DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!ds)
        return;
    m_version = ds->storeVersion();
    m_sortText = ds->sortText();
    const int field = ds->fieldIndex(m_fieldName);
    if (field < 0)
        return;
    // The typed text is a value to compare, never part of an expression: an apostrophe,
    // "%", "*" or "#" is just a character of it.
    const QString text = EFText->text();
    const int kind = CBFindType->currentIndex();
    Filter filter;
    switch (TemplateOf(m_fieldType)) {
    case FindTemplate::Text: {
        const Filter::Op ops[] = {Filter::Op::StartsWith, Filter::Op::Contains, Filter::Op::Equal};
        // The clamp keeps an index of -1 or beyond 2 inside the three operators.
        filter = Filter::where(m_fieldName, ops[std::clamp(kind, 0, 2)], text);
        break;
    }
    case FindTemplate::Number: {
        const std::optional<double> number = ParseTypedNumber(text);
        // A number that cannot be read leaves no matches, and FindNext reports nothing found.
        if (!number)
            return;
        const Filter::Op ops[] = {Filter::Op::Equal, Filter::Op::Less, Filter::Op::Greater};
        filter = Filter::where(m_fieldName, ops[std::clamp(kind, 0, 2)], *number);
        break;
    }
    case FindTemplate::Date: {
        bool ok = false;
        const QDate date = ParseDate(text.trimmed(), &ok);
        if (!ok)
            return;
        const Filter::Op ops[] = {Filter::Op::Equal, Filter::Op::Less, Filter::Op::Greater};
        // A DateTime field is compared with the typed day at midnight.
        const QVariant value = m_fieldType == FieldType::DateTime
                                   ? QVariant(QDateTime(date, QTime(0, 0)))
                                   : QVariant(date);
        filter = Filter::where(m_fieldName, ops[std::clamp(kind, 0, 2)], value);
        break;
    }
    }
    const Filter::Predicate accept = filter.bind(ds->fields());
    // Only the searched cell is read per row; the rest of the row stays null.
    std::vector<QVariant> cells(size_t(ds->fieldCount()));
    const int rows = ds->rowCount();
    for (int r = 0; r < rows; ++r) {
        cells[size_t(field)] = ds->value(r, field);
        if (accept(cells.data()))
            m_matches.push_back(ds->rowId(r));
    }
}

void TVEKGRIDFINDFORM::FindNext()
{
    const QString text = EFText->text();
    if (text.isEmpty() || !m_grid || !m_grid->dataSet())
        return;
    const int findType = CBFindType->currentIndex();
    // Same text, field and comparison on a current result moves to the next match; anything else
    // starts a new search at position 0.
    if (text == m_lastText && m_fieldName == m_lastField && findType == m_lastFindType &&
        resultIsCurrent()) {
        ++m_position;
    } else {
        // The text joins the history only if no entry matches it exactly, case included.
        if (CBTexts->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            CBTexts->addItem(text);
        m_lastText = text;
        m_lastField = m_fieldName;
        m_lastFindType = findType;
        buildMatches();
    }
    if (!m_matches.empty()) {
        // Wraps round: with 3 matches a fourth press takes position 3 back to 0.
        if (m_position >= int(m_matches.size()))
            m_position = 0;
        const std::optional<int> row = m_grid->dataSet()->rowOf(m_matches[size_t(m_position)]);
        // A row that rowOf cannot find leaves the grid where it is.
        if (row)
            m_grid->GotoRow(*row);
    } else {
        ShowInfoMessage(QStringLiteral("Nessun Elemento Trovato."));
    }
    EFText->setFocus();
}

// ---- Sort -----------------------------------------------------------------------------------

TVEKGRIDSORTFORM::TVEKGRIDSORTFORM(TVEKGrid *grid)
    : QDialog(grid)
    , m_grid(grid)
{
    setObjectName(QStringLiteral("VEKGRIDSORTFORM"));
    setWindowTitle(QStringLiteral("Ordina Per ..."));
    setAttribute(Qt::WA_DeleteOnClose);
    LB_Fields = new QListWidget(this);
    LB_Fields->setObjectName(QStringLiteral("LB_Fields"));
    LB_Fields->hide();
    auto *layout = new QGridLayout(this);
    // The empty first entry means "no field" in every level, and keeps index i of a combo aligned
    // with item i of LB_Fields.
    QStringList titles{QString()};
    LB_Fields->addItem(QString());
    if (grid) {
        for (int c : SearchableColumns(grid)) {
            LB_Fields->addItem(grid->ColumnFieldName(c));
            titles << grid->ColumnTitle(c);
        }
    }
    for (int i = 0; i < 5; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("%1)").arg(i + 1), this), i, 0);
        CB_Fields[i] = new QComboBox(this);
        CB_Fields[i]->setObjectName(QStringLiteral("CB_Fields_%1").arg(i + 1));
        CB_Fields[i]->addItems(titles);
        CB_Sort[i] = new QComboBox(this);
        CB_Sort[i]->setObjectName(QStringLiteral("CB_Sort_%1").arg(i + 1));
        CB_Sort[i]->addItems({QStringLiteral("[ A .. Z ]"), QStringLiteral("[ Z .. A ]")});
        layout->addWidget(CB_Fields[i], i, 1);
        layout->addWidget(CB_Sort[i], i, 2);
    }
    PB_Sort = new QPushButton(QStringLiteral("Ordina"), this);
    PB_Sort->setObjectName(QStringLiteral("PB_Sort"));
    PB_Sort->setDefault(true);
    PB_Cancel = new QPushButton(QStringLiteral("Annulla"), this);
    PB_Cancel->setObjectName(QStringLiteral("PB_Cancel"));
    PB_Cancel->setAutoDefault(false);
    PB_Reset = new QPushButton(QStringLiteral("Azzera"), this);
    PB_Reset->setObjectName(QStringLiteral("PB_Reset"));
    PB_Reset->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PB_Reset);
    buttons->addStretch();
    buttons->addWidget(PB_Sort);
    buttons->addWidget(PB_Cancel);
    layout->addLayout(buttons, 5, 0, 1, 3);
    reset();
    connect(PB_Reset, &QPushButton::clicked, this, &TVEKGRIDSORTFORM::reset);
    connect(PB_Sort, &QPushButton::clicked, this, &TVEKGRIDSORTFORM::sort);
    connect(PB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TVEKGRIDSORTFORM::reset()
{
    for (int i = 0; i < 5; ++i) {
        CB_Fields[i]->setCurrentIndex(0);
        CB_Sort[i]->setCurrentIndex(0);
    }
}

QString TVEKGRIDSORTFORM::SortText() const
{
    QStringList parts;
    for (int i = 0; i < 5; ++i) {
        const int chosen = CB_Fields[i]->currentIndex();
        // Levels left on "no field" are skipped.
        if (chosen <= 0 || chosen >= LB_Fields->count())
            continue;
        const bool descending = CB_Sort[i]->currentText() == QLatin1String("[ Z .. A ]");
        // Field names, not titles, go into the text; e.g. Name ascending then Date descending
        // gives "Name ASC, Date DESC".
        parts << LB_Fields->item(chosen)->text() +
                     (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    return parts.join(QStringLiteral(", "));
}

void TVEKGRIDSORTFORM::sort()
{
    const QString text = SortText();
    // With nothing chosen the grid's order is left as it is, but the dialog still closes as
    // accepted.
    if (!text.isEmpty() && m_grid)
        m_grid->ApplySortText(text);
    accept();
}

// ---- Record zoom ----------------------------------------------------------------------------

namespace {

// The "Caption" cell of the selected row is drawn bold on info-tip yellow.
class ZoomDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QColor yellow(0xFF, 0xFF, 0xE1);
        // The value column is always yellow and bold.
        if (index.column() == 1) {
            painter->fillRect(opt.rect, yellow);
            opt.font.setBold(true);
            // The background brush is set too, so the base class paints the same yellow.
            opt.backgroundBrush = yellow;
        } else {
            painter->fillRect(opt.rect, Qt::white);
        }
        // The caption column only turns yellow and bold on the selected row.
        if ((opt.state & QStyle::State_Selected) && index.column() == 0) {
            painter->fillRect(opt.rect, yellow);
            opt.font.setBold(true);
        }
        // Clearing the selected state stops the style painting its highlight over these fills.
        opt.state &= ~QStyle::State_Selected;
        opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::WindowText));
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

} // namespace

TVEKZOOMRECORD::TVEKZOOMRECORD(TVEKGrid *grid)
    : QDialog(grid, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_records(QList<FieldDef>{[] {
                                    FieldDef f;
                                    f.name = QStringLiteral("Caption");
                                    f.displayLabel = QStringLiteral("Colonna");
                                    f.size = 255;
                                    return f;
                                }(),
                                [] {
                                    FieldDef f;
                                    f.name = QStringLiteral("Value");
                                    f.displayLabel = QStringLiteral("Valore");
                                    f.size = 255;
                                    return f;
                                }()})
{
    setObjectName(QStringLiteral("VEKZOOMRECORD"));
    setWindowTitle(QStringLiteral("Zoom"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(8));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Errors while reading the row leave the rows read so far.
    if (grid && grid->dataSet()) {
        const DataSet *ds = grid->dataSet();
        // Each grid column with a field becomes one row of title and display text from the current
        // row; hidden columns are listed too.
        const int row = ds->currentRow();
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const int f = grid->ColumnFieldIndex(c);
            if (f < 0)
                continue;
            m_records.appendRow(
                {grid->ColumnTitle(c), CellDisplayText(ds->field(f), ds->value(row, f))});
        }
    }
    m_records.first();

    PB_End = new QPushButton(this);
    PB_End->setObjectName(QStringLiteral("PB_End"));
    PB_End->setDefault(true);
    // One pixel in size and lowered beneath the table, it serves as the target of the keys the
    // event filter catches.
    PB_End->setGeometry(0, 0, 1, 1);
    DG_Record = new QTableView(this);
    DG_Record->setObjectName(QStringLiteral("DG_Record"));
    m_model = new DataSetModel(this);
    m_model->setDataSet(&m_records);
    DG_Record->setModel(m_model);
    DG_Record->setItemDelegate(new ZoomDelegate(DG_Record));
    DG_Record->setSelectionBehavior(QAbstractItemView::SelectRows);
    DG_Record->setSelectionMode(QAbstractItemView::SingleSelection);
    DG_Record->setCursor(Qt::PointingHandCursor);
    DG_Record->verticalHeader()->hide();
    DG_Record->setColumnWidth(0, 140);
    DG_Record->setColumnWidth(1, 190);
    DG_Record->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DG_Record);
    PB_End->lower();
    connect(PB_End, &QPushButton::clicked, this, &QDialog::accept);
    connect(DG_Record->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &TVEKZOOMRECORD::rowChanged);
    // Making the first row current triggers rowChanged, which sets the first tooltip.
    if (m_records.rowCount() > 0)
        DG_Record->setCurrentIndex(m_model->index(0, 0));

    // As high as the rows need, up to the work area; never wider or narrower than designed.
    const int width = 140 + 190 + 2 * DG_Record->frameWidth() + 20;
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Row height times rows plus 3; e.g. 10 rows at 30 pixels want 390.
    const int wanted =
        DG_Record->verticalHeader()->defaultSectionSize() * (m_records.rowCount() + 3);
    // Taller than the work area: the window takes the work area's height now and is refitted once
    // framed.
    m_fillWorkArea = wanted >= work.height();
    const int height = m_fillWorkArea ? work.height() : wanted;
    resize(width, height);
    setMinimumWidth(width);
    setMaximumWidth(width);
    setMaximumHeight(height);
    setMinimumHeight(height / 2);
    move(work.topLeft());
}

void TVEKZOOMRECORD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToWorkArea();
}

void TVEKZOOMRECORD::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // A window manager reports its frame after mapping the window, with a move.
    fitToWorkArea();
}

void TVEKZOOMRECORD::fitToWorkArea()
{
    if (!m_fillWorkArea || !isVisible() || !screen())
        return;
    const QRect work = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    // The window system's frame is the outer height minus the client height; with a 1040 work area
    // and a 30 pixel title bar the client gets 1010.
    const int decoration = frame.height() - geometry().height();
    const int height = work.height() - decoration;
    // Returns when already fitted, so the move below does not refit again and again through
    // moveEvent.
    if (height == geometry().height() && frame.topLeft() == work.topLeft())
        return;
    // The size limits bound the client area; they follow the outer height the window keeps.
    setMinimumHeight(0);
    setMaximumHeight(height);
    setMinimumHeight(work.height() / 2 - decoration);
    resize(this->width(), height);
    move(work.topLeft());
}

TVEKZOOMRECORD::~TVEKZOOMRECORD()
{
    // m_records is destroyed before the QWidget base deletes the child view and model, so the view
    // is detached from the model first.
    DG_Record->setModel(nullptr);
}

void TVEKZOOMRECORD::rowChanged()
{
    DG_Record->setToolTip(QString());
    const QModelIndex current = DG_Record->currentIndex();
    if (m_records.rowCount() > 0 && current.isValid()) {
        m_records.setCurrentRow(current.row());
        // The tooltip shows the current row's value, trimmed and padded with one space each side.
        DG_Record->setToolTip(u' ' + m_records.value(current.row(), 1).toString().trimmed() + u' ');
    }
}

bool TVEKZOOMRECORD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DG_Record && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Ctrl+C or Ctrl+Insert copies the current value; the key is consumed even when no row is
        // current.
        if (ctrl && (key->key() == Qt::Key_C || key->key() == Qt::Key_Insert)) {
            const QModelIndex current = DG_Record->currentIndex();
            if (current.isValid())
                CopyToClipboard(m_records.value(current.row(), 1).toString());
            return true;
        }
        // Escape, Return and Enter all close the window as accepted through PB_End.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            PB_End->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Zoom of chosen fields -----------------------------------------------------------------

TVEKZOOMGRIDEX::TVEKZOOMGRIDEX(
    TVEKGrid *grid, const QString &title, int width, int maxWidth, int height)
    : QDialog(grid, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("VEKZOOMGRIDEX"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    if (grid) {
        setFont(grid->font());
        setPalette(grid->palette());
    }
    resize(width, height);
    setMinimumWidth(width);
    // A maxWidth below width is raised to width.
    setMaximumWidth(std::max(width, maxWidth));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SB_Fields"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    const int captionHeight = QFontMetrics(font()).height(); // of "ALTEZZA TESTO"
    const int editHeight = captionHeight + 10;
    int position = 5;
    const DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (ds) {
        const int row = ds->currentRow();
        // Fields appear in the order of the grid's SortedColumns; names are trimmed, and unknown
        // or invisible fields are skipped.
        for (const QString &name : grid->SortedColumns) {
            const int f = ds->fieldIndex(name.trimmed());
            if (f < 0 || !ds->field(f).visible)
                continue;
            auto *caption = new QLabel(ds->field(f).label(), content);
            caption->setObjectName(QStringLiteral("LBL_") + ds->field(f).name);
            caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            auto *edit = new QLineEdit(CellDisplayText(ds->field(f), ds->value(row, f)), content);
            edit->setObjectName(QStringLiteral("EF_") + ds->field(f).name);
            edit->setReadOnly(true);
            edit->setAlignment(Qt::AlignCenter);
            // The edit width is the window width less 30, at least 50.
            const int w = std::max(50, width - 30);
            caption->setGeometry(10, position, w, captionHeight);
            edit->setGeometry(10, position + captionHeight, w, editHeight);
            // Each field takes a caption, an edit 10 taller and 5 pixels of gap; with a 13 pixel
            // font that is 41, so 3 fields end at 128.
            position += captionHeight + editHeight + 5;
        }
    }
    // The content's minimum height lets the scroll area scroll when the fields need more room than
    // the window has.
    content->setMinimumHeight(position);
    // Fewer fields than the given height holds: the window shrinks to the fields plus 50 and grows
    // no taller.
    if (position < height) {
        resize(width, position + 50);
        setMaximumHeight(position + 50);
    }
    // The window can then never be made shorter than it opens.
    setMinimumHeight(this->height());
    CenterOnWorkArea(this);
}

} // namespace qv
