/*
 * Shows quote lines in a four-column table built from three parts: a model holding the lines, a
 * delegate painting the picture, description and price cells, and a view sizing columns and rows.
 * SetLines goes through the model, then runs FitColumns before FitRows, because each row's height
 * is measured against the description column's width. The model decodes a picture only when its
 * cell is first painted, and the delegate keeps scaled copies per size and background. Only the
 * model's selectable column takes selection. Dragging a row header is undone at once and reported
 * as LineDragged.
 */
#include "QuoteLinesGrid.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <Routines.h>

namespace qv {

namespace {

const QColor accent(0x37, 0x6E, 0xA1);
const QColor evenRow(0xF2, 0xF2, 0xF2);
const QColor purple(0x80, 0x00, 0x80);
const QColor grey(0x80, 0x80, 0x80);
constexpr int pictureWidth = 100;
constexpr int priceWidth = 200;
constexpr int positionWidth = 30;
constexpr int minPictureRow = 100;
const QMargins textMargins(4, 2, 4, 2);

QColor rowBackground(int row)
{
    // The first line is the grid's first data row, an odd one.
    return row % 2 == 0 ? QColor(Qt::white) : evenRow;
}

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

// The three parts of a price cell and the height they take for a width.
struct PriceBlock
{
    QString listText;
    QString listAmount;
    QString amount;
};

PriceBlock priceBlockOf(const TQVTDettPrev &line)
{
    PriceBlock block;
    block.listText = line.HasPriceList() ? line.sDescListino : QString();
    block.listAmount = line.HasPriceList() ? QStringLiteral("(Listino: ") +
                                                 FormatNumber(2, line.rListino) + QLatin1Char(')')
                                           : QStringLiteral("(Listino mancante)");
    block.amount = FormatNumber(2, line.rImporto);
    return block;
}

int wrappedHeight(const QFont &font, const QString &text, int width)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, qMax(1, width), 100000), Qt::TextWordWrap, text)
        .height();
}

// The height is the wrapped list text, one regular line for the list amount, then two bold lines:
// paint leaves the first bold line blank and puts the amount on the second. With a 20-pixel
// regular line, a 22-pixel bold line and list text on two lines: 40 + 20 + 22 + 22 = 104.
int priceBlockHeight(const QFont &font, const PriceBlock &block, int width)
{
    const QFontMetrics metrics(font);
    const int line = QFontMetrics(boldOf(font)).height();
    return wrappedHeight(font, block.listText, width) + metrics.height() + line + line;
}

class QuoteLineDelegate : public QStyledItemDelegate
{
public:
    explicit QuoteLineDelegate(QuoteLinesModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QImage &picture =
            index.column() == ColProdotto ? m_model->Picture(index.row()) : QImage();
        const TQVTDettPrev &line = m_model->Lines().at(index.row());
        const bool selected = option.state & QStyle::State_Selected;
        // A selected cell is painted black with white text rather than with the style's highlight.
        QColor background = selected ? QColor(Qt::black) : rowBackground(index.row());
        // Cells that cannot be selected on the page shown are still read as usual, never greyed.
        const QColor windowText = option.palette.color(QPalette::Active, QPalette::WindowText);
        QColor textColour = selected ? QColor(Qt::white) : windowText;
        QFont font = TQuoteLinesGrid::CellFont();
        const QRect cell = option.rect;
        const QRect inner = cell.marginsRemoved(textMargins);
        painter->save();
        switch (index.column()) {
        case ColProdotto: {
            painter->drawImage(cell.topLeft(), pictureFor(line, picture, cell.size(), background));
            break;
        }
        case ColDescrizione: {
            // An inactive line is grey and struck out whether selected or not. Otherwise main
            // products are bold, and when unselected, documentation is purple and other lines
            // blue.
            if (!line.bAttivo) {
                textColour = grey;
                font.setStrikeOut(true);
            } else if (!selected) {
                if (line.bProdottoPrincipale) {
                    font.setBold(true);
                } else if (line.bDocumentazione) {
                    textColour = purple;
                } else {
                    textColour = QColor(Qt::blue);
                }
            } else if (line.bProdottoPrincipale) {
                font.setBold(true);
            }
            painter->fillRect(cell, background);
            painter->setFont(font);
            painter->setPen(textColour);
            painter->drawText(
                inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, line.sDescProdotto);
            break;
        }
        case ColListino: {
            const QString kept = PriceCellText(line);
            // Documentation always fills the price cell with the accent colour, or black when
            // selected, and shows its text centred.
            if (line.bDocumentazione) {
                painter->fillRect(cell, selected ? QColor(Qt::black) : accent);
                painter->setFont(font);
                painter->setPen(Qt::white);
                painter->drawText(cell, Qt::AlignCenter | Qt::TextWordWrap, kept);
                break;
            }
            painter->fillRect(cell, background);
            painter->setPen(textColour);
            painter->setFont(font);
            // Any other text that is not the priced text, such as "...", is drawn as a single
            // centred line.
            if (kept != PricedCellText) {
                painter->drawText(cell, Qt::AlignCenter, kept);
                break;
            }
            const PriceBlock block = priceBlockOf(line);
            const int height = priceBlockHeight(font, block, inner.width());
            // The block is centred vertically; rowHeightFor makes the row at least the block's
            // height plus 2, so it fits.
            int top = cell.top() + (cell.height() - height) / 2;
            const int listHeight = wrappedHeight(font, block.listText, inner.width());
            painter->drawText(QRect(inner.left(), top, inner.width(), listHeight),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                              block.listText);
            top += listHeight;
            const int amountLine = QFontMetrics(font).height();
            painter->drawText(QRect(inner.left(), top, inner.width(), amountLine),
                              Qt::AlignCenter,
                              block.listAmount);
            const QFont bold = boldOf(font);
            const int boldLine = QFontMetrics(bold).height();
            top += amountLine + boldLine;
            painter->setFont(bold);
            painter->drawText(
                QRect(inner.left(), top, inner.width(), boldLine), Qt::AlignCenter, block.amount);
            break;
        }
        default:
            break;
        }
        painter->restore();
    }

private:
    // Pictures are scaled once per size and background, not at every paint.
    QImage pictureFor(const TQVTDettPrev &line,
                      const QImage &picture,
                      QSize size,
                      const QColor &background) const
    {
        // The key joins the picture's cache key, the cell size, the background name and whether it
        // is the placeholder, since each changes the result; a selected row's black background
        // makes a separate entry.
        const QString key = QString::number(picture.cacheKey()) + QLatin1Char('/') +
                            QString::number(size.width()) + QLatin1Char('x') +
                            QString::number(size.height()) + QLatin1Char('/') + background.name() +
                            (line.bNoImage ? u'p' : u'f');
        auto it = m_pictures.constFind(key);
        if (it != m_pictures.constEnd())
            return *it;
        // Past 2000 entries the whole cache is dropped rather than trimmed, and refilled as cells
        // are painted again.
        if (m_pictures.size() > 2000)
            m_pictures.clear();
        // The placeholder is placed as it is, and a real picture is fitted to the box, both drawn
        // over the row's background.
        const QImage box =
            line.bNoImage ? PlaceImageInBox(line.oImage, size.width(), 4, background, size.height())
                          : FitImageInBox(line.oImage, size.width(), 4, background, size.height());
        m_pictures.insert(key, box);
        return box;
    }

    QuoteLinesModel *m_model;
    mutable QHash<QString, QImage> m_pictures;
};

} // namespace

// ---- Model ------------------------------------------------------------------------------

void QuoteLinesModel::SetLines(QList<TQVTDettPrev> lines)
{
    // A reset rather than row changes, because the whole list is replaced; attached views drop
    // their current index.
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

const QImage &QuoteLinesModel::Picture(int row)
{
    TQVTDettPrev &line = m_lines[row];
    // Decoding happens on the first request only; a line that already holds oImage, including the
    // placeholder, is returned as it is.
    if (line.oImage.isNull() && !line.oImageBytes.isEmpty()) {
        const QImage decoded = DecodeLinePicture(line.oImageBytes);
        // Lines of one product hold the same bytes: they all take the one decoded picture.
        const char *shared = line.oImageBytes.constData();
        // Copies taken from one hash entry in QuoteLinesFromRows share the QByteArray's data, so
        // the same constData pointer finds every line of that product.
        for (TQVTDettPrev &other : m_lines)
            if (other.oImageBytes.constData() == shared)
                other.oImage = decoded;
        // Clearing this line's bytes stops it from being decoded again; its oImage stays null.
        if (decoded.isNull())
            line.oImageBytes.clear();
    }
    return line.oImage;
}

void QuoteLinesModel::LineChanged(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    // The row's cells from column 0 through the price column are repainted; row heights are not
    // refitted here.
    emit dataChanged(index(row, 0), index(row, ColListino));
}

int QuoteLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int QuoteLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant QuoteLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const TQVTDettPrev &line = m_lines.at(index.row());
    // Only display and accessible text are answered; painting and row sizes come from the delegate
    // and the grid instead.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case ColPosizione:
        // The position is the row number plus one, not a stored value, since the lines arrive
        // sorted by position.
        return index.row() + 1;
    case ColProdotto:
        return QStringLiteral("IMMAGINE");
    case ColDescrizione:
        return line.sDescProdotto;
    case ColListino:
        return PriceCellText(line);
    default:
        return {};
    }
}

QVariant QuoteLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The vertical header numbers rows from 1, matching the position of each line.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ColProdotto:
        return QStringLiteral("Prodotto");
    case ColDescrizione:
        return QStringLiteral("Descrizione");
    case ColListino:
        return QStringLiteral("Listino");
    default:
        return QString();
    }
}

Qt::ItemFlags QuoteLinesModel::flags(const QModelIndex &index) const
{
    // Only the column set as selectable is enabled; every other column, the picture included,
    // cannot be clicked or selected.
    if (!index.isValid() || index.column() != m_selectable)
        return Qt::NoItemFlags;
    // On the price column, a documentation line cannot be selected either.
    if (m_selectable == ColListino && m_lines.at(index.row()).bDocumentazione)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- Grid -------------------------------------------------------------------------------

QFont TQuoteLinesGrid::CellFont()
{
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPointSize(11);
    return font;
}

TQuoteLinesGrid::TQuoteLinesGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new QuoteLinesModel(this))
{
    setModel(m_model);
    setItemDelegate(new QuoteLineDelegate(m_model, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar is always on, so FitColumns can always subtract its width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(true);
    setFont(CellFont());
    setColumnHidden(ColPosizione, true);
    QHeaderView *rows = verticalHeader();
    // Rows can be dragged by their header; headerMoved undoes each drag and reports it.
    rows->setSectionsMovable(true);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setFixedWidth(positionWidth);
    rows->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    rows->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #376EA1; color: "
                                 "white; font-weight: bold; font-style: italic; border: 1px "
                                 "solid #2A5580; }"
                                 "QTableCornerButton::section { background-color: #376EA1; }"));
    connect(rows, &QHeaderView::sectionMoved, this, &TQuoteLinesGrid::headerMoved);
}

void TQuoteLinesGrid::SetLines(QList<TQVTDettPrev> lines)
{
    m_model->SetLines(std::move(lines));
    FitColumns();
    FitRows();
}

TQVTDettPrev *TQuoteLinesGrid::Line(int row)
{
    QList<TQVTDettPrev> &lines = m_model->Lines();
    return row >= 0 && row < lines.size() ? &lines[row] : nullptr;
}

int TQuoteLinesGrid::CurrentLineRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TQuoteLinesGrid::SelectLine(int row)
{
    if (row < 0 || row >= LineCount())
        return;
    // The current cell goes into the selectable column, because no other column can hold a
    // selection.
    const QModelIndex cell = m_model->index(row, m_model->SelectableColumn());
    setCurrentIndex(cell);
    scrollTo(cell);
}

void TQuoteLinesGrid::FitColumns()
{
    setColumnWidth(ColProdotto, pictureWidth);
    setColumnWidth(ColListino, priceWidth);
    const int lines = showGrid() ? 3 : 0;
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    // Example: an 800-pixel view with a 1-pixel frame, a 17-pixel scroll bar and grid lines gives
    // 800 - 2 - 30 - 100 - 200 - 17 - 3 = 448 for the description; the 30 is the row header's
    // fixed width. The description never drops under 60.
    const int free =
        width() - 2 * frameWidth() - positionWidth - pictureWidth - priceWidth - scrollBar - lines;
    setColumnWidth(ColDescrizione, qMax(60, free));
}

int TQuoteLinesGrid::rowHeightFor(const TQVTDettPrev &line) const
{
    const QFont font = CellFont();
    QFont descFont = font;
    descFont.setBold(line.bProdottoPrincipale);
    // A cell is drawn one grid line narrower than its column.
    const int gridLine = showGrid() ? 1 : 0;
    const int descWidth =
        columnWidth(ColDescrizione) - gridLine - textMargins.left() - textMargins.right();
    // The row is at least 100 pixels for the picture, then as tall as the wrapped description
    // (bold for main products, as painted) or the price block. Example: a description on 3 lines
    // of 20 pixels needs 60 + 2 + 2 + 2 = 66, so the row stays at 100.
    int height = minPictureRow;
    height = qMax(height,
                  wrappedHeight(descFont, line.sDescProdotto, descWidth) + textMargins.top() +
                      textMargins.bottom() + 2);
    // Documentation and unpriced lines draw a single line of text in the price cell, so only the
    // priced block can raise the row.
    if (!line.bDocumentazione && PriceCellText(line) == PricedCellText) {
        const int priceTextWidth = priceWidth - gridLine - textMargins.left() - textMargins.right();
        height = qMax(height, priceBlockHeight(font, priceBlockOf(line), priceTextWidth) + 2);
    }
    return height;
}

void TQuoteLinesGrid::FitRows()
{
    const QList<TQVTDettPrev> &lines = m_model->Lines();
    for (int r = 0; r < lines.size(); ++r)
        setRowHeight(r, rowHeightFor(lines.at(r)));
}

void TQuoteLinesGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    const int before = columnWidth(ColDescrizione);
    FitColumns();
    // Heights depend on the description column's width, so rows are refitted only when a resize
    // changed it.
    if (columnWidth(ColDescrizione) != before)
        FitRows();
}

void TQuoteLinesGrid::headerMoved(int /*logical*/, int oldVisual, int newVisual)
{
    // The guard skips the sectionMoved that the moveSection below raises itself.
    if (m_restoringOrder || oldVisual == newVisual)
        return;
    // The rows stay in position order: the move is the server's, which answers with the
    // lines renumbered and the grid is filled again from that.
    m_restoringOrder = true;
    verticalHeader()->moveSection(newVisual, oldVisual);
    m_restoringOrder = false;
    // Positions are sent counting from 1: dragging the first row to the third place emits
    // LineDragged(1, 3).
    emit LineDragged(oldVisual + 1, newVisual + 1);
}

} // namespace qv
