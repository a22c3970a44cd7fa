/*
 * Turns a report definition and its data into pages of drawing primitives, then paints those pages
 * or reads their text back. The constructor flattens the main report, and each sub-report nested
 * under its host band, into one list of band instances in document order. It also records each run
 * of rows and where its groups start, so totals can be computed. Paging is lazy: each step()
 * measures the next instance into pieces relative to the band top, then places, splits or defers
 * them according to decideFit. Page headers and footers are measured against the main report's row
 * nearest the page. The part of a band cut off at a page end is kept pending and resumed first on
 * the next page, below any repeated group headers; pictures, link indexes and total columns are
 * cached across pages.
 */
#include "Layout.h"

#include "Picture.h"
#include "Totals.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <Routines.h>
#include <algorithm>

namespace qv::report {

namespace {

// Tolerance in points for comparing positions and heights, so rounding in text layout does not
// move a band to the next page or make a split miss by a hair.
constexpr qreal Eps = 0.01;
// Upper bound on the size of a picture file read from the report folder; pictureFromFile checks it
// before the file is opened.
constexpr int MaxPictureMegabytes = 256;
// Cap on the distinct warnings warn() records; after the cap one closing note is appended and
// nothing more is added.
constexpr int MaxWarnings = 200;

// Text is measured on this 72 dpi device so that one layout unit is one point whatever
// the screen, printer or PDF resolution is.
QPaintDevice *measureDevice()
{
    // Built once on first use; 72 / 0.0254 is about 2834.6 dots per meter, rounded to 2835, which
    // the device reports as 72 dpi.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(qRound(72 / 0.0254));
        img.setDotsPerMeterY(qRound(72 / 0.0254));
        return img;
    }();
    return &device;
}

// Every font used for measuring and drawing passes through here, with hinting off so glyph widths
// are not snapped to the pixel grid of the tiny 72 dpi measuring image.
QFont layoutFont(QFont f)
{
    f.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: a PDF reader gives back a ligature glyph as one character ("ﬁ"), and the
    // text of a document must read and search as it was written.
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
    return f;
}

// Rich text never loads anything it names: pictures and style sheets would reach files.
// A picture gets an empty one, since Qt's image handler reads the name as a file path when
// it is handed nothing.
class SealedTextDocument : public QTextDocument
{
protected:
    // The URL is ignored: image resources get a shared 1x1 transparent image and every other
    // resource gets an empty string, so nothing named in the HTML is ever read.
    QVariant loadResource(int type, const QUrl &) override
    {
        static const QImage blank = [] {
            QImage img(1, 1, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            return img;
        }();
        return type == QTextDocument::ImageResource ? QVariant(blank) : QVariant(QString());
    }
};

// A link in rich text becomes a live link in a PDF. Only web and mail addresses stay links;
// any other (file:, javascript:, a relative name a viewer resolves beside the document) is
// left as plain text. Kept addresses are written fully encoded, so nothing in them can close
// the PDF string they are written into.
void keepSafeLinks(QTextDocument &doc)
{
    // Changes are collected first and applied after the walk, because setCharFormat rewrites the
    // fragments the walk is iterating over.
    struct Change
    {
        int from, to;
        QTextCharFormat format;
        QString href; // empty: no longer a link
    };
    std::vector<Change> changes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // A fragment counts as a link when it is marked as an anchor or merely carries an href
            // property; both kinds are checked.
            if (!cf.isAnchor() && !cf.hasProperty(QTextFormat::AnchorHref))
                continue;
            const QString href = cf.anchorHref();
            // StrictMode makes QUrl reject malformed input instead of correcting it, so a kept
            // link is one that parsed exactly as written.
            const QUrl url(href, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            QString safe;
            // Leading or trailing whitespace rejects the link; http and https need a host and
            // mailto needs a non-empty path, which holds the address.
            if (url.isValid() && href == href.trimmed() &&
                (((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) ||
                 (scheme == u"mailto" && !url.path().isEmpty())))
                safe = QString::fromLatin1(url.toEncoded())
                           .replace(u'(', QStringLiteral("%28"))
                           .replace(u')', QStringLiteral("%29"))
                           .replace(u'\\', QStringLiteral("%5C"));
            if (safe.isEmpty() || safe != href)
                changes.push_back({f.position(), f.position() + f.length(), cf, safe});
        }
    for (const Change &c : changes) {
        // The cursor selects exactly the fragment [from, to) and setCharFormat replaces its whole
        // format with the stored one, adjusted.
        QTextCursor cursor(&doc);
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        QTextCharFormat cf = c.format;
        if (c.href.isEmpty()) {
            cf.setAnchor(false);
            cf.clearProperty(QTextFormat::AnchorHref);
        } else {
            cf.setAnchor(true);
            cf.setAnchorHref(c.href);
        }
        cursor.setCharFormat(cf);
    }
}

// One drawing operation on a finished page, in points on the page; which fields matter depends on
// kind (Line uses the rect's top-left and bottom-right as its two ends, Rich draws a vertical
// slice of doc starting at docOffset).
struct Prim
{
    enum Kind : quint8 { Text, WrappedText, Rich, Line, Rect, Picture, PageNumber };
    Kind kind = Text;
    QRectF rect;
    QString text;
    QFont font;
    QColor color;
    QColor fill;
    // Pen width for lines and box borders; a box draws no border when this is 0.
    qreal width = 0;
    // Qt alignment flags for text kinds.
    int align = 0;
    std::shared_ptr<QTextDocument> doc; // rich text: the slice [docOffset, +height]
    qreal docOffset = 0;
    // Shared by every prim that shows the same decoded content.
    std::shared_ptr<const qv::report::Picture> picture;
};

// The primitives of one page in placement order, which is also the order they are painted in.
struct Page
{
    std::vector<Prim> prims;
};

// A primitive of a measured band, positioned relative to the band's top.
struct Piece
{
    // Atom pieces move whole to the next page, Clip pieces (lines and boxes) can be cut at any
    // height, and Lines pieces (growing rich text) are cut only at one of their line bottoms.
    enum Split : quint8 { Atom, Clip, Lines };
    Prim prim;
    Split split = Atom;
    std::vector<qreal> lineBottoms; // Lines: bottoms of the text lines, from the piece top
};

// A measured band: its height is at least the designed band height, and canSplit is set only when
// a growing item produced a piece that can be divided.
struct Measured
{
    std::vector<Piece> pieces;
    qreal height = 0;
    bool canSplit = false;
};

// One printing of one band for one row. parent is the index of the instance whose band holds the
// sub-report item host, or -1 in the main report; x is the sub-report's horizontal offset.
struct Instance
{
    const BandDef *band = nullptr;
    const SectionDef *section = nullptr;
    const DataSet *data = nullptr;
    // -1 when the report has no rows.
    int row = -1;
    qreal x = 0;
    int parent = -1;
    const ItemDef *host = nullptr;
    // Instance indices of repeatable group headers still open here; they are printed again at the
    // top of a continuation page.
    std::vector<int> openHeaders; // repeatable group headers in force
    // Totals: the run of rows the band belongs to, the position of its row in the run and
    // how many rows of the run are printed up to and including this band.
    int run = -1;
    int pos = 0;
    int done = 0;
};

// The rows one report or one sub-report prints in one place, with where its groups start.
struct Run
{
    const SectionDef *section = nullptr;
    const DataSet *data = nullptr;
    std::vector<int> rows;                    // -1: the report has no rows
    std::vector<std::vector<int>> groupStart; // per group level, positions where groups start
};

// The document built by createDocument: pages are produced on demand by layoutMore or layoutAll,
// and each page's primitives are fixed once closePage stores it.
class LayoutDocument : public RenderedDocument, public PdfPaintable
{
public:
    // m_def refers into m_in, so m_in must stay declared before m_def to be initialized first.
    explicit LayoutDocument(LayoutInput input)
        : m_in(std::move(input))
        , m_def(*m_in.definition)
    {
        // Only the main section's page header and footer bands print on pages; sub-report page
        // bands are not collected.
        m_layout = m_def.page;
        m_content = m_layout.paintRectPoints();
        for (const BandDef &b : m_def.main.bands) {
            if (b.kind == BandKind::PageHeader)
                m_pageHeaders.push_back(&b);
            if (b.kind == BandKind::PageFooter)
                m_pageFooters.push_back(&b);
        }
        // The main report gets all its rows, or a single -1 row when it has none.
        flatten(m_def.main,
                m_in.mainData.get(),
                allRows(m_in.mainData.get(), true),
                0,
                -1,
                nullptr,
                {});
        // Sized after flattening, because the instance list never changes from here on.
        m_suppressed.assign(m_instances.size(), 0);
        // Warnings handed in with the input go through warn so they are deduplicated and count
        // toward the cap.
        for (const QString &w : m_in.warnings)
            warn(w);
        checkFonts();
    }

    int pageCount() const override { return int(m_pages.size()); }
    bool isFinal() const override { return m_final; }
    // Runs steps until at least max(1, pages) new pages exist or layout ends; a single step may
    // add no page, so the loop checks the page count each time. Returns whether more remains.
    bool layoutMore(int pages) override
    {
        const size_t target = m_pages.size() + size_t(qMax(1, pages));
        while (!m_final && m_pages.size() < target)
            step();
        return !m_final;
    }
    void layoutAll() override
    {
        while (!m_final)
            step();
    }
    // Every page shares the definition's page layout.
    QPageLayout pageLayout(int) const override { return m_layout; }
    void paintPage(QPainter &painter, int page) const override { paint(painter, page, nullptr); }
    void paintPage(QPainter &painter, int page, PictureStandIns &standIns) const override
    {
        paint(painter, page, &standIns);
    }
    std::vector<PlacedPicture> placedPictures() const override;
    void paint(QPainter &painter, int page, PictureStandIns *standIns) const;
    QStringList warnings() const override { return m_warnings; }
    QStringList pageText(int page) const override;

private:
    LayoutInput m_in;
    const ReportDefinition &m_def;
    QPageLayout m_layout;
    QRectF m_content;
    std::vector<const BandDef *> m_pageHeaders, m_pageFooters;
    std::vector<Instance> m_instances;
    // One flag per instance, set when step skips it; the children of a skipped instance are
    // skipped too, and a skipped header is not repeated.
    std::vector<char> m_suppressed;
    // Pairs of host instance index and sub-report item whose own condition left the sub-report out
    // for that printing.
    QSet<QPair<int, const ItemDef *>> m_hostSuppressed;
    std::vector<Page> m_pages;
    QStringList m_warnings;
    QSet<QString> m_warningSet;
    // Set once every instance is placed and the last page is closed; step does nothing useful
    // after that.
    bool m_final = false;

    // Paging state.
    size_t m_next = 0;
    bool m_pageOpen = false;
    Page m_page;
    // m_y is where the next band starts, in page points.
    qreal m_y = 0;
    // Top of the page footer area; the body must end above it.
    qreal m_limit = 0;
    // Where the body starts, below the page header and any repeated group headers; a page counts
    // as empty while m_y is at this value.
    qreal m_bodyTop = 0;
    // Index of the last instance placed, even in part; page footers and page totals read their
    // context from it.
    int m_lastPlaced = -1;
    std::vector<Piece> m_pending; // rest of a band split at the end of the previous page
    int m_pendingInstance = -1;
    qreal m_pendingX = 0;

    // Link indexes of sub-report data: key = data + link fields.
    QHash<QString, QHash<QString, std::vector<int>>> m_linkIndex;
    // Pictures decoded once per distinct content and shared by every page.
    QHash<const void *, std::shared_ptr<const Picture>> m_picByData;
    // Keyed by the bytes themselves (shared, not copied): equal content is found by a fast
    // hash and confirmed byte for byte.
    QHash<QByteArray, std::shared_ptr<const Picture>> m_picByContent;
    // Failed lookups are stored as null too, so a missing file warns only once.
    QHash<QString, std::shared_ptr<const Picture>> m_picByFile;
    QHash<const Picture *, QString> m_pictureOwners; // the item that first used each
    // Nesting depth of formula evaluation, used to stop circular references.
    int m_formulaDepth = 0;
    // Totals.
    std::vector<Run> m_runs;
    struct ColumnOrError
    {
        std::shared_ptr<const TotalColumn> column;
        QString error;
    };
    // Keyed by the aggregate call and the run index; a failed column is cached with its error so
    // it is evaluated only once.
    QHash<QPair<const void *, int>, ColumnOrError> m_columns;
    int m_pageStartDone = 0; // main report rows printed before the current page

    // Duplicate texts are ignored. When the 200th warning arrives a closing note is appended,
    // which makes the list longer than the cap and stops all further additions.
    void warn(const QString &text)
    {
        if (m_warnings.size() >= MaxWarnings || m_warningSet.contains(text))
            return;
        m_warningSet.insert(text);
        m_warnings << text;
        if (m_warnings.size() == MaxWarnings)
            m_warnings << QStringLiteral("Altri avvisi tralasciati.");
    }

    // A family that is not installed would be replaced silently by whatever the system
    // picks; the author hears about it instead.
    void checkFonts()
    {
        // Families are compared case-insensitively; each missing family is reported once, naming
        // the family QFontInfo actually resolves to.
        const QStringList installed = QFontDatabase::families();
        QSet<QString> known;
        for (const QString &f : installed)
            known.insert(f.toLower());
        QSet<QString> reported;
        auto check = [&](const QFont &font, const QString &owner) {
            const QString family = font.family();
            if (family.isEmpty() || known.contains(family.toLower()) ||
                reported.contains(family.toLower()))
                return;
            reported.insert(family.toLower());
            warn(QStringLiteral("%1: carattere \"%2\" non installato, stampato con \"%3\"")
                     .arg(owner, family, QFontInfo(font).family()));
        };
        // The report's default font is checked first, then each item's font in the main report and
        // in every sub-report.
        check(m_def.font, QStringLiteral("Report"));
        auto visit = [&](const SectionDef &s) {
            for (const BandDef &b : s.bands)
                for (const ItemDef &i : b.items)
                    check(i.font,
                          QStringLiteral("Elemento \"%1\" (banda \"%2\")").arg(i.name, b.name));
        };
        visit(m_def.main);
        for (const auto &sub : m_def.subReports)
            visit(*sub);
    }

    // ---- Stage 1: the band instances in document order --------------------------------

    static std::vector<int> allRows(const DataSet *data, bool mainReport)
    {
        std::vector<int> rows;
        if (data)
            for (int r = 0; r < data->rowCount(); ++r)
                rows.push_back(r);
        if (rows.empty() && mainReport)
            rows.push_back(-1); // headers and footers still print without rows
        return rows;
    }

    // Appends one instance. Then, for each sub-report item of the band, the sub-report is
    // flattened right after it, so its bands follow their host in document order and see the same
    // open headers.
    void emitBand(const BandDef &band,
                  const SectionDef &section,
                  const DataSet *data,
                  int row,
                  qreal x,
                  int parent,
                  const ItemDef *host,
                  const std::vector<int> &open,
                  int run,
                  int pos,
                  int done)
    {
        Instance inst;
        inst.run = run;
        inst.pos = pos;
        inst.done = done;
        inst.band = &band;
        inst.section = &section;
        inst.data = data;
        inst.row = row;
        inst.x = x;
        inst.parent = parent;
        inst.host = host;
        inst.openHeaders = open;
        // The index is taken before the push, so it is this band's position and becomes the parent
        // of the sub-report's instances.
        const int index = int(m_instances.size());
        m_instances.push_back(std::move(inst));
        for (const ItemDef &item : band.items) {
            if (item.kind != ItemKind::SubReport)
                continue;
            const SectionDef *sub = m_def.subReport(item.subReport);
            // Sub-report data is looked up by the lower-cased section name; a sub-report without
            // data prints nothing.
            const std::shared_ptr<DataSet> subData = m_in.subData.value(sub->name.toLower());
            if (!subData)
                continue;
            flatten(*sub,
                    subData.get(),
                    linkedRows(item, *subData, data, row),
                    x + item.rect.x(),
                    index,
                    &item,
                    open);
        }
    }

    // Child rows whose link fields show the same display text as the parent row's fields. For
    // example, links (order, id) with parent id 7 yield the child rows whose order field displays
    // "7". The index is built once per child dataset and field list and reused for every parent
    // row.
    std::vector<int>
    linkedRows(const ItemDef &item, const DataSet &child, const DataSet *parent, int row)
    {
        if (item.links.isEmpty())
            return allRows(&child, false);
        QString indexKey = QString::number(quintptr(&child));
        QString key;
        for (const auto &[childField, parentField] : item.links) {
            if (child.fieldIndex(childField) < 0 || !parent ||
                parent->fieldIndex(parentField) < 0) {
                warn(QStringLiteral("Sotto-report \"%1\": campo di collegamento sconosciuto \"%2\"")
                         .arg(item.subReport,
                              child.fieldIndex(childField) < 0 ? childField : parentField));
                // An unknown link field warns and yields no rows, so the sub-report prints nothing
                // for this band.
                return {};
            }
            indexKey += u'|' + childField.toLower();
            // Each value is followed by a \x1f separator, so the texts of adjacent fields cannot
            // run together; a -1 parent row contributes an empty value.
            key += DisplayText(row >= 0 ? parent->value(row, parentField) : QVariant()) + u'\x1f';
        }
        auto it = m_linkIndex.find(indexKey);
        if (it == m_linkIndex.end()) {
            QHash<QString, std::vector<int>> index;
            QList<int> columns;
            for (const auto &link : item.links)
                columns << child.fieldIndex(link.first);
            for (int r = 0; r < child.rowCount(); ++r) {
                QString k;
                for (int c : columns)
                    k += DisplayText(child.value(r, c)) + u'\x1f';
                index[k].push_back(r);
            }
            it = m_linkIndex.insert(indexKey, std::move(index));
        }
        // A key with no matching rows gives an empty list.
        return it->value(key);
    }

    // Emits the instances of one report or sub-report. The break level is the shallowest group
    // whose fields changed from the previous row; footers close from the deepest level up to it
    // and headers reopen from it downward. For groups [country, city], rows (IT, Rome) then (IT,
    // Milan) break at level 1: the city footer prints for Rome, then a city header for Milan.
    void flatten(const SectionDef &s,
                 const DataSet *data,
                 const std::vector<int> &rows,
                 qreal x,
                 int parent,
                 const ItemDef *host,
                 std::vector<int> open)
    {
        // Nothing is printed, and no run is recorded, for an empty row list.
        if (rows.empty())
            return;
        const int groupCount = int(s.groups.size());
        // Every instance emitted below records this run index, which totals use to find their
        // rows.
        const int run = int(m_runs.size());
        m_runs.push_back({&s, data, rows, std::vector<std::vector<int>>(size_t(groupCount))});
        auto bands =
            [&](BandKind kind, int group, int pos, int done, std::vector<int> &openHeaders) {
                const int row = rows[size_t(pos)];
                for (const BandDef &b : s.bands) {
                    if (b.kind != kind || b.group != group)
                        continue;
                    emitBand(b, s, data, row, x, parent, host, openHeaders, run, pos, done);
                    // A repeatable header is added to the list after it is emitted, so it appears
                    // in the open headers of later bands but not in its own.
                    if (kind == BandKind::GroupHeader && s.groups[size_t(group)].repeatHeader)
                        openHeaders.push_back(int(m_instances.size()) - 1);
                }
            };
        // Unknown group fields are warned about and dropped; a group left with no fields never
        // breaks after the first row.
        std::vector<std::vector<int>> groupFields(static_cast<size_t>(groupCount));
        for (int g = 0; g < groupCount; ++g)
            for (const QString &f : s.groups[size_t(g)].fields) {
                const int c = data ? data->fieldIndex(f) : -1;
                if (c < 0)
                    warn(QStringLiteral("Gruppo \"%1\": campo sconosciuto \"%2\"")
                             .arg(s.groups[size_t(g)].name, f));
                else
                    groupFields[size_t(g)].push_back(c);
            }
        // Headers in force per group level, to pop when the group closes.
        std::vector<size_t> openAtLevel(static_cast<size_t>(groupCount), 0);
        bands(BandKind::ReportHeader, -1, 0, 0, open);
        for (size_t i = 0; i < rows.size(); ++i) {
            const int row = rows[i];
            int breakLevel = groupCount;
            if (i == 0) {
                breakLevel = 0;
            } else {
                for (int g = 0; g < groupCount && breakLevel == groupCount; ++g)
                    for (int c : groupFields[size_t(g)])
                        if (data->value(rows[i - 1], c) != data->value(row, c)) {
                            breakLevel = g;
                            break;
                        }
                for (int g = groupCount - 1; g >= breakLevel; --g) {
                    open.resize(openAtLevel[size_t(g)]);
                    // A footer reads the previous row (pos i - 1) with done = i, so its running
                    // totals cover rows 0 to i - 1.
                    bands(BandKind::GroupFooter, g, int(i) - 1, int(i), open);
                }
            }
            for (int g = breakLevel; g < groupCount; ++g) {
                // Positions are pushed in increasing i, which keeps every groupStart list sorted.
                m_runs[size_t(run)].groupStart[size_t(g)].push_back(int(i));
                openAtLevel[size_t(g)] = open.size();
                bands(BandKind::GroupHeader, g, int(i), int(i), open);
            }
            // A detail band counts its own row as done.
            bands(BandKind::Detail, -1, int(i), int(i) + 1, open);
        }
        // Closing: every level's footer, then the report footer, all on the last row with the full
        // count done.
        const int last = int(rows.size()) - 1;
        for (int g = groupCount - 1; g >= 0; --g) {
            open.resize(openAtLevel[size_t(g)]);
            bands(BandKind::GroupFooter, g, last, last + 1, open);
        }
        bands(BandKind::ReportFooter, -1, last, last + 1, open);
    }

    // ---- Expressions -------------------------------------------------------------------

    ExprContext context(const Instance &inst)
    {
        const DataSet *data = inst.data;
        const int row = inst.row;
        ExprContext ctx = rowContext(data, row);
        ctx.formula = [this, &inst](const QString &name, QVariant *v, QString *error) {
            return formula(name, context(inst), v, error);
        };
        ctx.aggregate = [this, &inst](const AggregateCall &call, QVariant *v, QString *error) {
            return aggregate(inst, call, v, error);
        };
        return ctx;
    }

    // The context of one row on its own: what the argument of a total reads.
    ExprContext rowContext(const DataSet *data, int row)
    {
        ExprContext ctx;
        ctx.field = [data, row](const QString &name, QVariant *v) {
            const int c = data ? data->fieldIndex(name) : -1;
            if (c < 0)
                return false;
            *v = row >= 0 ? data->value(row, c) : QVariant();
            return true;
        };
        ctx.parameter = [this](const QString &name, QVariant *v) {
            const int i = m_def.parameterIndex(name);
            if (i < 0)
                return false;
            *v = m_in.parameters[size_t(i)];
            return true;
        };
        ctx.formula = [this, data, row](const QString &name, QVariant *v, QString *error) {
            return formula(name, rowContext(data, row), v, error);
        };
        ctx.aggregate = [](const AggregateCall &call, QVariant *, QString *error) {
            *error = QStringLiteral("%1: un totale non può contenerne un altro").arg(call.function);
            return false;
        };
        // The page being built is the one after those already closed.
        ctx.pageNumber = int(m_pages.size()) + 1;
        return ctx;
    }

    // Returns false with error untouched for an unknown name, so callers can tell "no such
    // formula" from a failed one. Nesting deeper than 32 is reported as a circular reference.
    bool formula(const QString &name, const ExprContext &ctx, QVariant *v, QString *error)
    {
        const int i = m_def.formulaIndex(name);
        if (i < 0)
            return false;
        if (m_formulaDepth > 32) {
            *error = QStringLiteral("formula \"%1\": riferimento circolare").arg(name);
            return false;
        }
        ++m_formulaDepth;
        QString inner;
        const bool ok = m_in.formulas[size_t(i)].evaluate(ctx, v, &inner);
        --m_formulaDepth;
        if (!ok)
            *error =
                QStringLiteral("formula \"%1\": %2").arg(m_def.formulas[size_t(i)].name, inner);
        return ok;
    }

    // ---- Totals ----------------------------------------------------------------------------

    // The argument of a total evaluated once on each row of a run, kept for every band
    // that reads it. An error on any row is the total's error.
    const TotalColumn *column(const AggregateCall &call, int run, QString *error)
    {
        const QPair<const void *, int> key(call.key, run);
        auto it = m_columns.find(key);
        if (it == m_columns.end()) {
            const Run &r = m_runs[size_t(run)];
            std::vector<QVariant> values;
            values.reserve(r.rows.size());
            QString failure;
            for (int row : r.rows) {
                QVariant v;
                if (row >= 0 && !call.argument.evaluate(rowContext(r.data, row), &v, &failure))
                    break;
                values.push_back(v);
            }
            it = m_columns.insert(
                key,
                failure.isEmpty()
                    ? ColumnOrError{std::make_shared<TotalColumn>(std::move(values)), {}}
                    : ColumnOrError{nullptr, failure});
        }
        *error = it->error;
        return it->column.get();
    }

    // Which rows of which run a total covers, as positions [from, to).
    bool aggregateRange(
        const Instance &inst, const QString &scope, int *run, int *from, int *to, QString *error)
    {
        const bool pageBand = inst.band && (inst.band->kind == BandKind::PageHeader ||
                                            inst.band->kind == BandKind::PageFooter);
        *run = inst.run;
        // Page bands get run 0, or -1 when no run exists at all.
        if (*run < 0 || *run >= int(m_runs.size())) {
            *error = QStringLiteral("nessuna riga");
            return false;
        }
        const Run &r = m_runs[size_t(*run)];
        const int count = int(r.rows.size());
        // Clamped so a position past the run's end still maps to its last row.
        const int pos = qBound(0, inst.pos, count - 1);
        QString s = scope;
        if (s.isEmpty())
            s = inst.band && inst.band->group >= 0
                    ? r.section->groups[size_t(inst.band->group)].name
                    : QStringLiteral("report");
        if (s.compare(u"report", Qt::CaseInsensitive) == 0) {
            *from = 0;
            *to = count;
        } else if (s.compare(u"running", Qt::CaseInsensitive) == 0) {
            *from = 0;
            *to = qBound(0, inst.done, count);
        } else if (s.compare(u"page", Qt::CaseInsensitive) == 0) {
            if (!pageBand) {
                *error = QStringLiteral("\"page\" vale solo nell'intestazione e nel piè di pagina");
                return false;
            }
            *from = qBound(0, m_pageStartDone, count);
            *to = qBound(*from, inst.done, count);
        } else {
            int level = -1;
            // The loop does not stop at a match, so when two groups share a name the later one is
            // used.
            for (size_t g = 0; g < r.section->groups.size(); ++g)
                if (r.section->groups[g].name.compare(s, Qt::CaseInsensitive) == 0)
                    level = int(g);
            if (level < 0) {
                *error = QStringLiteral("gruppo sconosciuto \"%1\"").arg(s);
                return false;
            }
            const std::vector<int> &starts = r.groupStart[size_t(level)];
            auto after = std::upper_bound(starts.begin(), starts.end(), pos);
            *from = after == starts.begin() ? 0 : *(after - 1);
            *to = after == starts.end() ? count : *after;
        }
        return true;
    }

    // Resolves the row range, builds or fetches the column, then computes the function over
    // positions [from, to); an error at any stage comes back through error.
    bool aggregate(const Instance &inst, const AggregateCall &call, QVariant *out, QString *error)
    {
        int run = -1, from = 0, to = 0;
        if (!aggregateRange(inst, call.scope, &run, &from, &to, error))
            return false;
        const TotalColumn *c = column(call, run, error);
        return c && c->compute(call.function, from, to, out, error);
    }

    // True when the condition says to leave the owner out; a failing condition warns and
    // leaves it in.
    bool suppressedBy(const Expression &condition, const QString &owner, const Instance &inst)
    {
        if (condition.isEmpty())
            return false;
        QVariant v;
        QString error;
        if (!condition.evaluate(context(inst), &v, &error)) {
            warn(QStringLiteral("%1, condizione: %2").arg(owner, error));
            return false;
        }
        return TruthOf(v);
    }

    // ---- Measuring a band ----------------------------------------------------------------

    std::shared_ptr<const Picture> decode(const QByteArray &bytes, const QString &owner)
    {
        QString error;
        auto picture = Picture::load(bytes, &error);
        if (!picture)
            warn(QStringLiteral("%1: %2, non stampata").arg(owner, error));
        else
            m_pictureOwners.insert(picture.get(), owner);
        return picture;
    }

    // The buffer-address cache is checked first, then the content cache; a failed decode is cached
    // as null under both, so the same bad bytes warn only once.
    std::shared_ptr<const Picture> pictureFromBytes(const QByteArray &bytes, const QString &owner)
    {
        if (auto it = m_picByData.constFind(bytes.constData()); it != m_picByData.cend())
            return *it;
        std::shared_ptr<const Picture> image;
        if (auto it = m_picByContent.constFind(bytes); it != m_picByContent.cend())
            image = *it;
        else
            m_picByContent.insert(bytes, image = decode(bytes, owner));
        m_picByData.insert(bytes.constData(), image);
        return image;
    }

    // Embedded files named in the definition take precedence over the disk. A disk file must
    // resolve inside the report folder and be no larger than 256 MB. The result, including null,
    // is cached by name.
    std::shared_ptr<const Picture> pictureFromFile(const QString &name, const QString &owner)
    {
        if (auto it = m_picByFile.constFind(name); it != m_picByFile.cend())
            return *it;
        std::shared_ptr<const Picture> image;
        if (m_def.embeddedFiles.contains(name)) {
            image = decode(m_def.embeddedFiles.value(name), owner);
        } else {
            QString error;
            const QString path = resolvePictureFile(name, &error);
            if (path.isEmpty()) {
                warn(QStringLiteral("%1: %2").arg(owner, error));
            } else {
                QFile f(path);
                if (f.size() > qint64(MaxPictureMegabytes) * 1024 * 1024 ||
                    !f.open(QIODevice::ReadOnly))
                    warn(QStringLiteral("%1: impossibile leggere \"%2\"").arg(owner, name));
                else
                    image = decode(f.readAll(), owner);
            }
        }
        m_picByFile.insert(name, image);
        return image;
    }

public:
    // The file must lie inside the report's folder, also after following links.
    QString resolvePictureFile(const QString &name, QString *error) const
    {
        const QString cleaned = QDir::cleanPath(QString(name).replace(u'\\', u'/'));
        if (m_def.baseDir.isEmpty() || name.isEmpty() || QDir::isAbsolutePath(cleaned) ||
            cleaned.startsWith(u"..") || name.contains(QLatin1StringView("..")) ||
            cleaned.contains(u':')) {
            *error =
                QStringLiteral("il file \"%1\" deve stare nella cartella del report").arg(name);
            return {};
        }
        // canonicalFilePath follows symbolic links and returns empty for a path that does not
        // exist, so a link pointing outside the folder is caught by the prefix test below.
        const QString base = QFileInfo(m_def.baseDir).canonicalFilePath();
        const QString target = QFileInfo(QDir(m_def.baseDir).filePath(cleaned)).canonicalFilePath();
        if (target.isEmpty()) {
            *error = QStringLiteral("file \"%1\" non trovato").arg(name);
            return {};
        }
        // The target must lie strictly below base followed by a slash; base/img/a.png passes,
        // while base itself or a sibling folder whose name begins with base's does not.
        if (base.isEmpty() || !target.startsWith(base + u'/')) {
            *error =
                QStringLiteral("il file \"%1\" deve stare nella cartella del report").arg(name);
            return {};
        }
        return target;
    }

private:
    // Text items return their literal text; fields read the instance's row; formulas run either a
    // named formula or the item's inline expression. Failures warn, set ok to false and show
    // "#ERR". Numeric results with decimals >= 0 go through FormatNumber, everything else through
    // DisplayText, and other kinds give an empty string.
    QString itemText(const ItemDef &item, const QString &owner, const Instance &inst, bool *ok)
    {
        const DataSet *data = inst.data;
        const int row = inst.row;
        *ok = true;
        QVariant v;
        QString error;
        switch (item.kind) {
        case ItemKind::Text:
            return item.text;
        case ItemKind::Field: {
            const int c = data ? data->fieldIndex(item.field) : -1;
            if (c < 0) {
                warn(QStringLiteral("%1: campo sconosciuto \"%2\"").arg(owner, item.field));
                *ok = false;
                return QStringLiteral("#ERR");
            }
            v = row >= 0 ? data->value(row, c) : QVariant();
            break;
        }
        case ItemKind::Formula: {
            bool evaluated;
            if (!item.formula.isEmpty()) {
                ExprContext ctx = context(inst);
                // The named formula is called through the instance context, so it can use totals.
                evaluated = ctx.formula(item.formula, &v, &error);
                if (!evaluated && error.isEmpty())
                    error = QStringLiteral("formula sconosciuta \"%1\"").arg(item.formula);
            } else {
                evaluated = item.expr.evaluate(context(inst), &v, &error);
            }
            if (!evaluated) {
                warn(QStringLiteral("%1: %2").arg(owner, error));
                *ok = false;
                return QStringLiteral("#ERR");
            }
            break;
        }
        default:
            return {};
        }
        if (item.decimals >= 0 &&
            (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
             v.typeId() == QMetaType::Int))
            return FormatNumber(item.decimals, v.toDouble());
        return DisplayText(v);
    }

    // Lines of a growing text, each a piece of its own so a page can end between them.
    void textLines(const ItemDef &item,
                   const QString &text,
                   const QRectF &rect,
                   std::vector<Piece> &out,
                   qreal *height)
    {
        const QFont font = layoutFont(item.font);
        QString t = text;
        t.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(t, font, measureDevice());
        QTextOption option;
        // A word longer than the width is broken mid-word instead of overflowing.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            line.setPosition(QPointF(0, y));
            Piece p;
            p.prim.kind = Prim::Text;
            p.prim.rect = QRectF(rect.x(), rect.y() + y, rect.width(), line.height());
            p.prim.text = t.mid(line.textStart(), line.textLength());
            p.prim.text.remove(QChar::LineSeparator);
            while (p.prim.text.endsWith(u' '))
                p.prim.text.chop(1);
            p.prim.font = font;
            p.prim.color = item.color;
            // Each line is drawn on its own, so justified text falls back to left alignment; the
            // vertical part of the alignment is always top.
            p.prim.align = int((item.align & Qt::AlignHorizontal_Mask) == Qt::AlignJustify
                                   ? Qt::AlignLeft
                                   : (item.align & Qt::AlignHorizontal_Mask)) |
                           Qt::AlignTop;
            y += line.height();
            if (!p.prim.text.isEmpty())
                out.push_back(std::move(p));
        }
        layout.endLayout();
        *height = y;
    }

    // Turns the band's items into pieces relative to the band top. Sub-report items and items
    // whose condition fails are skipped. Each remaining item records its natural height; growing
    // items then push down the items below them and may make the band taller.
    Measured measure(const Instance &inst)
    {
        Measured m;
        const BandDef &band = *inst.band;
        struct Placed
        {
            const ItemDef *item;
            std::vector<Piece> pieces;
            qreal natural;
        };
        std::vector<Placed> placed;
        for (const ItemDef &item : band.items) {
            if (item.kind == ItemKind::SubReport)
                continue;
            const QString owner =
                QStringLiteral("Elemento \"%1\" (banda \"%2\")").arg(item.name, band.name);
            if (suppressedBy(item.condition, owner, inst))
                continue;
            Placed pl{&item, {}, item.rect.height()};
            const QRectF r = item.rect;
            switch (item.kind) {
            case ItemKind::Text:
            case ItemKind::Field:
            case ItemKind::Formula: {
                bool ok = true;
                QString text = itemText(item, owner, inst, &ok);
                // A field or formula that gave an empty value without error and has no fill
                // produces no piece, but is still recorded with its designed height.
                if (item.kind != ItemKind::Text && ok && !item.fill.isValid() && text.isEmpty())
                    break;
                // The fill box is pushed first so the text is painted over it; as a Clip piece it
                // can be cut at a page end.
                if (item.fill.isValid()) {
                    Piece box;
                    box.prim.kind = Prim::Rect;
                    box.prim.rect = r;
                    box.prim.fill = item.fill;
                    box.split = Piece::Clip;
                    pl.pieces.push_back(box);
                }
                if (item.grow) {
                    qreal h = 0;
                    textLines(item, text, r, pl.pieces, &h);
                    pl.natural = qMax(r.height(), h);
                    // pieces.front() is the fill box, stretched to cover every line of the grown
                    // text.
                    if (item.fill.isValid())
                        pl.pieces.front().prim.rect.setHeight(pl.natural);
                } else {
                    // A fixed item is one piece, wrapped and clipped to its rect when painted.
                    Piece p;
                    p.prim.kind = Prim::WrappedText;
                    p.prim.rect = r;
                    p.prim.text = text;
                    p.prim.font = layoutFont(item.font);
                    p.prim.color = item.color;
                    p.prim.align = int(item.align);
                    pl.pieces.push_back(std::move(p));
                }
                break;
            }
            case ItemKind::RichText: {
                QString html = item.text;
                // A field, when named, replaces the item's own text with the row's value; an
                // unknown field warns and drops the item.
                if (!item.field.isEmpty()) {
                    const int c = inst.data ? inst.data->fieldIndex(item.field) : -1;
                    if (c < 0) {
                        warn(QStringLiteral("%1: campo sconosciuto \"%2\"").arg(owner, item.field));
                        break;
                    }
                    html = inst.row >= 0 ? DisplayText(inst.data->value(inst.row, c)) : QString();
                }
                if (html.trimmed().isEmpty())
                    break;
                auto doc = std::make_shared<SealedTextDocument>();
                // Measured on the 72 dpi device with no margin, so document coordinates are points
                // starting at the item's top-left corner.
                doc->documentLayout()->setPaintDevice(measureDevice());
                doc->setDefaultFont(layoutFont(item.font));
                doc->setDocumentMargin(0);
                if (Qt::mightBeRichText(html)) {
                    doc->setHtml(html);
                    keepSafeLinks(*doc);
                } else
                    doc->setPlainText(html);
                doc->setTextWidth(r.width());
                const qreal h = doc->documentLayout()->documentSize().height();
                Piece p;
                p.prim.kind = Prim::Rich;
                // A growing item takes the document's full height and splits at its lines; a fixed
                // one keeps its designed height, moves whole and is clipped to it when painted.
                p.prim.rect = QRectF(r.x(), r.y(), r.width(), item.grow ? h : r.height());
                p.prim.doc = doc;
                p.split = item.grow ? Piece::Lines : Piece::Atom;
                if (item.grow) {
                    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
                        const QRectF br = doc->documentLayout()->blockBoundingRect(b);
                        const QTextLayout *tl = b.layout();
                        for (int i = 0; tl && i < tl->lineCount(); ++i) {
                            const QTextLine line = tl->lineAt(i);
                            p.lineBottoms.push_back(br.top() + line.y() + line.height());
                        }
                    }
                    // Sorted ascending, because splitAt keeps the last bottom that fits and so
                    // needs the lowest-to-highest order to get the lowest cut point that fits.
                    std::sort(p.lineBottoms.begin(), p.lineBottoms.end());
                    pl.natural = qMax(r.height(), h);
                }
                pl.pieces.push_back(std::move(p));
                break;
            }
            case ItemKind::Picture: {
                std::shared_ptr<const Picture> image;
                // A file name takes precedence over a field; a null, invalid or empty field value
                // prints nothing.
                if (!item.file.isEmpty()) {
                    image = pictureFromFile(item.file, owner);
                } else {
                    const int c = inst.data ? inst.data->fieldIndex(item.field) : -1;
                    if (c < 0) {
                        warn(QStringLiteral("%1: campo sconosciuto \"%2\"").arg(owner, item.field));
                        break;
                    }
                    const QVariant v = inst.row >= 0 ? inst.data->value(inst.row, c) : QVariant();
                    if (v.isValid() && !v.isNull()) {
                        const QByteArray bytes = v.toByteArray();
                        if (!bytes.isEmpty())
                            image = pictureFromBytes(bytes, owner);
                    }
                }
                if (!image)
                    break;
                QRectF target = r;
                // Contain scales the picture to fit inside the box while keeping its aspect, then
                // aligns it: a 200x100 image in a 50x50 box becomes 50x25, and AlignVCenter moves
                // it down by 12.5. Any other fit fills the whole box.
                if (item.fit == PictureFit::Contain) {
                    QSizeF s = QSizeF(image->size()).scaled(r.size(), Qt::KeepAspectRatio);
                    target = QRectF(r.x(), r.y(), s.width(), s.height());
                    if (item.align & Qt::AlignHCenter)
                        target.moveLeft(r.x() + (r.width() - s.width()) / 2);
                    else if (item.align & Qt::AlignRight)
                        target.moveLeft(r.right() - s.width());
                    if (item.align & Qt::AlignVCenter)
                        target.moveTop(r.y() + (r.height() - s.height()) / 2);
                    else if (item.align & Qt::AlignBottom)
                        target.moveTop(r.bottom() - s.height());
                } else if (item.fit == PictureFit::None) {
                    // One pixel = one point, cut at the box.
                    target = QRectF(r.topLeft(),
                                    QSizeF(qMin<qreal>(qreal(image->size().width()), r.width()),
                                           qMin<qreal>(qreal(image->size().height()), r.height())));
                }
                // The first box a picture is placed in is the one it is prepared for.
                image->prepareFor(target.size());
                // Pictures are Atom pieces: a page never cuts one.
                Piece p;
                p.prim.kind = Prim::Picture;
                p.prim.rect = target;
                p.prim.picture = image;
                pl.pieces.push_back(std::move(p));
                break;
            }
            case ItemKind::Line: {
                Piece p;
                p.prim.kind = Prim::Line;
                p.prim.rect = r; // top-left to bottom-right are the two ends
                p.prim.color = item.color;
                p.prim.width = item.lineWidth;
                p.split = Piece::Clip;
                pl.pieces.push_back(std::move(p));
                break;
            }
            case ItemKind::Box: {
                Piece p;
                p.prim.kind = Prim::Rect;
                p.prim.rect = r;
                p.prim.color = item.color;
                p.prim.fill = item.fill;
                p.prim.width = item.lineWidth;
                p.split = Piece::Clip;
                pl.pieces.push_back(std::move(p));
                break;
            }
            case ItemKind::PageNumber: {
                Piece p;
                p.prim.kind = Prim::PageNumber;
                p.prim.rect = r;
                p.prim.text = item.text;
                p.prim.font = layoutFont(item.font);
                p.prim.color = item.color;
                p.prim.align = int(item.align);
                pl.pieces.push_back(std::move(p));
                break;
            }
            case ItemKind::SubReport:
                break;
            }
            placed.push_back(std::move(pl));
        }
        // A growing item pushes down the items that start below its designed bottom; the band
        // grows only as far as something passes its bottom.
        std::vector<qreal> shift(placed.size(), 0);
        for (size_t j = 0; j < placed.size(); ++j) {
            // Normalized so a line drawn bottom-to-top is compared by its real upper edge.
            const QRectF rj = placed[j].item->rect.normalized();
            for (size_t i = 0; i < placed.size(); ++i) {
                const QRectF ri = placed[i].item->rect;
                const qreal growth = placed[i].natural - ri.height();
                if (i != j && growth > Eps && ri.bottom() <= rj.top() + Eps)
                    shift[j] = qMax(shift[j], growth); // one level of pushing is enough here
            }
        }
        // The band height starts at the designed height and extends to the lowest piece bottom;
        // for a line, the lower of its two ends counts.
        qreal height = band.height;
        for (size_t i = 0; i < placed.size(); ++i) {
            for (Piece &p : placed[i].pieces) {
                p.prim.rect.translate(0, shift[i]);
                // A band can split only when a growing item yields a Clip or Lines piece, or Text
                // line pieces.
                if (p.split != Piece::Atom || p.prim.kind == Prim::Text)
                    m.canSplit = m.canSplit || placed[i].item->grow;
                height =
                    qMax(height,
                         p.prim.kind == Prim::Line ? qMax(p.prim.rect.top(), p.prim.rect.bottom())
                                                   : p.prim.rect.bottom());
                m.pieces.push_back(std::move(p));
            }
        }
        m.height = height;
        return m;
    }

    // ---- Stage 2: pages ------------------------------------------------------------------

    void place(std::vector<Piece> &pieces, qreal x)
    {
        // Moves pieces from band coordinates to the page: across by the content left edge plus x,
        // down by m_y. Each prim is moved out of its piece, so the pieces must not be used again.
        for (Piece &p : pieces) {
            p.prim.rect.translate(m_content.left() + x, m_y);
            m_page.prims.push_back(std::move(p.prim));
        }
    }

    // Measures each page band whose condition keeps it, using ctx as its instance; with paint set
    // it also places the band at m_y and advances. The total height is returned either way.
    qreal
    pageBandsHeight(const std::vector<const BandDef *> &bands, const Instance &ctx, bool paint)
    {
        qreal total = 0;
        for (const BandDef *b : bands) {
            // Each band gets a copy of ctx, since context() holds a reference to the instance for
            // as long as the band is measured.
            Instance inst = ctx;
            inst.band = b;
            inst.section = &m_def.main;
            if (suppressedBy(b->condition, QStringLiteral("Banda \"%1\"").arg(b->name), inst))
                continue;
            Measured m = measure(inst);
            if (paint) {
                place(m.pieces, 0);
                m_y += m.height;
            }
            total += m.height;
        }
        return total;
    }

    // The main report's band an instance belongs to (itself, or the band holding its
    // sub-report); -1 for none.
    int mainAncestor(int instanceIndex) const
    {
        for (int i = instanceIndex; i >= 0 && i < int(m_instances.size());
             i = m_instances[size_t(i)].parent)
            if (m_instances[size_t(i)].parent < 0)
                return i;
        return -1;
    }

    // Rows of the main report printed up to the last band placed.
    int mainRowsDone() const
    {
        const int i = mainAncestor(m_lastPlaced);
        return i < 0 ? 0 : m_instances[size_t(i)].done;
    }

    Instance mainContext(int instanceIndex) const
    {
        // Page headers and footers read the main report's row nearest to the page; their
        // running totals count what is printed so far.
        Instance ctx;
        ctx.data = m_in.mainData.get();
        ctx.row = -1;
        ctx.run = m_runs.empty() ? -1 : 0;
        if (const int i = mainAncestor(instanceIndex); i >= 0) {
            ctx.row = m_instances[size_t(i)].row;
            ctx.pos = m_instances[size_t(i)].pos;
        }
        ctx.done = mainRowsDone();
        return ctx;
    }

    // Starts a page. The page header is placed at the content top, and the footer height measured
    // with the same context sets m_limit. When repeatHeaders is set, the open repeatable group
    // headers of the instance about to print are placed again, stopping at the first one that no
    // longer fits.
    void openPage(bool repeatHeaders)
    {
        m_page = Page();
        m_pageOpen = true;
        m_y = m_content.top();
        // Captured before anything prints, so "page" totals start from the rows already done on
        // earlier pages.
        m_pageStartDone = mainRowsDone();
        const int at =
            m_pendingInstance >= 0 ? m_pendingInstance : int(qMin(m_next, m_instances.size() - 1));
        const Instance ctx = mainContext(m_instances.empty() ? -1 : at);
        pageBandsHeight(m_pageHeaders, ctx, true);
        m_limit = m_content.bottom() - pageBandsHeight(m_pageFooters, ctx, false);
        m_bodyTop = m_y;
        if (repeatHeaders && at >= 0 && at < int(m_instances.size())) {
            for (int h : m_instances[size_t(at)].openHeaders) {
                // An instance that is itself a header is not printed above itself, and a header
                // skipped by its condition is not repeated.
                if (h == at || m_suppressed[size_t(h)])
                    continue;
                Measured m = measure(m_instances[size_t(h)]);
                if (m_y + m.height > m_limit)
                    break;
                place(m.pieces, m_instances[size_t(h)].x);
                m_y += m.height;
            }
        }
        m_bodyTop = m_y;
    }

    // Pictures are checked on a worker while the layout goes on; a page is final only once
    // the pictures on it are known to be readable.
    void dropUnreadablePictures(Page &page)
    {
        auto unreadable = [this](const Prim &p) {
            if (p.kind != Prim::Picture)
                return false;
            const QString problem = p.picture->problem();
            if (problem.isEmpty())
                return false;
            warn(QStringLiteral("%1: %2, non stampata")
                     .arg(m_pictureOwners.value(p.picture.get()), problem));
            return true;
        };
        page.prims.erase(std::remove_if(page.prims.begin(), page.prims.end(), unreadable),
                         page.prims.end());
    }

    // Closes the page. Footers are measured again with the context of the last placed band, so
    // their running and page totals include this page's rows. They are then placed from content
    // bottom minus their height, so they sit flush with the bottom edge.
    void closePage()
    {
        const Instance ctx = mainContext(m_lastPlaced);
        const qreal footer = pageBandsHeight(m_pageFooters, ctx, false);
        m_y = m_content.bottom() - footer;
        pageBandsHeight(m_pageFooters, ctx, true);
        dropUnreadablePictures(m_page);
        m_pages.push_back(std::move(m_page));
        m_page = Page();
        m_pageOpen = false;
    }

    // Splits pieces at most at cut: what fits stays in `pieces`, the rest (moved up to start
    // at 0) goes to rest. Returns the height used, 0 when nothing could be kept.
    static qreal splitAt(std::vector<Piece> &pieces, qreal cut, std::vector<Piece> &rest)
    {
        for (int round = 0; round < 1000; ++round) {
            qreal newCut = cut;
            for (const Piece &p : pieces) {
                const qreal top = p.prim.rect.top(), bottom = p.prim.rect.bottom();
                if (p.split == Piece::Clip || bottom <= newCut + Eps || top >= newCut - Eps)
                    continue;
                if (p.split == Piece::Lines) {
                    qreal best = 0;
                    for (qreal lb : p.lineBottoms)
                        if (top + lb <= newCut + Eps)
                            best = lb;
                    newCut = qMin(newCut, top + best);
                } else {
                    newCut = qMin(newCut, top);
                }
            }
            if (newCut >= cut - Eps)
                break;
            cut = newCut;
        }
        // When nothing can stay, pieces and rest are left unchanged and 0 is returned.
        if (cut <= Eps)
            return 0;
        std::vector<Piece> keep;
        for (Piece &p : pieces) {
            QRectF &r = p.prim.rect;
            // Normalized so a line rising to the right is sorted by its true upper and lower ends.
            const qreal top = qMin(r.top(), r.bottom()), bottom = qMax(r.top(), r.bottom());
            if (bottom <= cut + Eps) {
                keep.push_back(std::move(p));
            } else if (top >= cut - Eps) {
                // Pieces entirely below the cut move to rest, shifted up so the next page starts
                // them at 0.
                r.translate(0, -cut);
                rest.push_back(std::move(p));
            } else if (p.split == Piece::Lines) {
                Piece tail = p;
                const qreal used = cut - r.top();
                p.prim.rect.setHeight(used);
                tail.prim.docOffset += used;
                tail.prim.rect = QRectF(r.x(), 0, r.width(), bottom - cut);
                tail.lineBottoms.clear();
                for (qreal lb : p.lineBottoms)
                    if (lb > used + Eps)
                        tail.lineBottoms.push_back(lb - used);
                keep.push_back(std::move(p));
                rest.push_back(std::move(tail));
            } else {
                // Lines and boxes are cut in two; each part keeps its own edge.
                Piece tail = p;
                if (p.prim.kind == Prim::Line) {
                    const QLineF l(r.topLeft(), r.bottomRight());
                    // Splits the line where it crosses the cut. The line (0,0)-(10,20) cut at 10
                    // gives t 0.5: the kept part is (0,0)-(5,10) and the tail is (5,0)-(10,10). A
                    // straddling line is never horizontal, so the divisor is not 0.
                    const qreal t = (cut - l.y1()) / (l.y2() - l.y1());
                    const QPointF at = l.pointAt(t);
                    const bool downward = l.y1() <= l.y2();
                    const QPointF upper = downward ? l.p1() : l.p2();
                    const QPointF lower = downward ? l.p2() : l.p1();
                    p.prim.rect = QRectF(upper, at);
                    tail.prim.rect = QRectF(at - QPointF(0, cut), lower - QPointF(0, cut));
                } else {
                    // A box keeps its top edge on this page and continues from 0 on the next with
                    // the remaining height.
                    p.prim.rect.setBottom(cut);
                    tail.prim.rect = QRectF(r.x(), 0, r.width(), bottom - cut);
                }
                keep.push_back(std::move(p));
                rest.push_back(std::move(tail));
            }
        }
        pieces = std::move(keep);
        return cut;
    }

    // An instance is left out when its parent was left out, when its host sub-report item was
    // suppressed on that parent, or when its own band condition says so.
    bool instanceSuppressed(size_t index)
    {
        const Instance &inst = m_instances[index];
        if (inst.parent >= 0 && (m_suppressed[size_t(inst.parent)] ||
                                 m_hostSuppressed.contains({inst.parent, inst.host})))
            return true;
        return suppressedBy(
            inst.band->condition, QStringLiteral("Banda \"%1\"").arg(inst.band->name), inst);
    }

    // Places what fits of a measured band; leaves the rest pending.
    void placeMeasured(Measured &m, int index, qreal x, bool keepTogether)
    {
        const qreal available = m_limit - m_y;
        const bool pageEmpty = m_y <= m_bodyTop + Eps;
        const Fit fit = decideFit(
            m.height, available, m_limit - m_bodyTop, pageEmpty, keepTogether, m.canSplit);
        if (fit == Fit::NextPage) {
            m_pending = std::move(m.pieces);
            m_pendingInstance = index;
            m_pendingX = x;
            m_pendingHeight = m.height;
            m_pendingSplit = m.canSplit;
            m_pendingKeep = keepTogether;
            closePage();
            return;
        }
        if (fit == Fit::Split) {
            std::vector<Piece> rest;
            qreal used = splitAt(m.pieces, available, rest);
            // Nothing could be kept on a page that already holds bands: the whole band waits for
            // the next page, where it will be first.
            if (used <= 0 && !pageEmpty) {
                m_pending = std::move(m.pieces);
                m_pendingInstance = index;
                m_pendingX = x;
                m_pendingHeight = m.height;
                m_pendingSplit = m.canSplit;
                m_pendingKeep = keepTogether;
                closePage();
                return;
            }
            if (used <= 0 && available <= Eps) {
                // Page header and footer leave no room at all: print over the footer rather
                // than push the band on from page to page for ever.
                for (Piece &p : rest)
                    m.pieces.push_back(std::move(p));
                rest.clear();
                used = m.height;
            } else if (used <= 0) {
                // Not even one line fits an empty page: what starts on it is cut at the footer.
                std::vector<Piece> keep;
                for (Piece &p : m.pieces) {
                    if (p.prim.rect.top() < available - Eps) {
                        keep.push_back(std::move(p));
                    } else {
                        p.prim.rect.translate(0, -available);
                        rest.push_back(std::move(p));
                    }
                }
                m.pieces = std::move(keep);
                used = available;
            }
            place(m.pieces, x);
            m_y += used;
            m_lastPlaced = index;
            m_pending = std::move(rest);
            m_pendingInstance = index;
            m_pendingX = x;
            // The pending part is what was not used, and it may split again but is no longer kept
            // together, so it continues at the top of the next page.
            m_pendingHeight = m.height - used;
            m_pendingSplit = true;
            m_pendingKeep = false;
            // When every piece fitted, nothing is pending, but the page still closes because the
            // band reached the limit.
            if (m_pending.empty())
                m_pendingInstance = -1;
            closePage();
            return;
        }
        place(m.pieces, x);
        m_y += m.height;
        m_lastPlaced = index;
        m_pendingInstance = -1;
        m_pending.clear();
        if (index >= 0 && m_instances[size_t(index)].band->pageBreakAfter)
            closePage();
    }

    // Height and flags of the pending remainder, handed back to placeMeasured when step resumes
    // it.
    qreal m_pendingHeight = 0;
    bool m_pendingSplit = false;
    bool m_pendingKeep = false;

    // A band marked to stay with the next one, and a group header whose group says so.
    bool keepsWithNext(size_t index) const
    {
        const Instance &inst = m_instances[index];
        return inst.band->keepWithNext ||
               (inst.band->kind == BandKind::GroupHeader &&
                inst.section->groups[size_t(inst.band->group)].keepTogether);
    }

    // Whether a measured band would put anything on the page in `room` below what is placed.
    bool startsIn(const Measured &m, qreal room, bool keepTogether) const
    {
        const Fit fit =
            decideFit(m.height, room, m_limit - m_bodyTop, false, keepTogether, m.canSplit);
        if (fit != Fit::Split)
            return fit == Fit::Place;
        std::vector<Piece> pieces = m.pieces, rest;
        return splitAt(pieces, room, rest) > Eps;
    }

    // True when the band at index, placed here, would be left alone at the bottom of the page
    // while on a fresh page it would share the page with what follows it. The following
    // bands are measured as they will print (grown), keep-with-next bands in a chain
    // together.
    bool endsPageAlone(size_t index, const Measured &m)
    {
        const qreal fullPage = m_limit - m_bodyTop;
        qreal need = m.height;
        if (m_y + need > m_limit + Eps)
            return false; // does not fit itself: the usual decision moves or splits it
        for (size_t j = index + 1; j < m_instances.size(); ++j) {
            // This looks ahead: band conditions of later instances are evaluated now, with the
            // current page number.
            if (instanceSuppressed(j))
                continue;
            const Instance &next = m_instances[j];
            if (next.band->pageBreakBefore)
                return false;
            const Measured n = measure(next);
            // A band that measures to nothing is skipped, and its sub-report's bands that follow
            // are examined instead.
            if (n.pieces.empty() && n.height <= Eps)
                continue; // a band only holding a sub-report: what counts is what it prints
            if (keepsWithNext(j)) {
                need += n.height;
                if (need > fullPage + Eps)
                    return false; // the chain does not fit any page: no use moving it
                continue;
            }
            if (startsIn(n, m_limit - m_y - need, next.band->keepTogether))
                return false;
            return startsIn(n, fullPage - need, next.band->keepTogether);
        }
        return false;
    }

    // Does one unit of work per call: resume a pending band, finish the document, skip a
    // suppressed instance, close the page before a page-break-before band, or measure and place
    // the next band. At the end a page is opened if none exists, so the document always has at
    // least one page.
    void step()
    {
        if (m_pendingInstance >= 0) {
            if (!m_pageOpen)
                openPage(true);
            Measured m;
            m.pieces = std::move(m_pending);
            m.height = m_pendingHeight;
            m.canSplit = m_pendingSplit;
            const int index = m_pendingInstance;
            m_pendingInstance = -1;
            placeMeasured(m, index, m_pendingX, m_pendingKeep);
            return;
        }
        if (m_next >= m_instances.size()) {
            // A closed page with nothing after it needs no further page.
            if (m_pageOpen || m_pages.empty()) {
                if (!m_pageOpen)
                    openPage(false);
                closePage();
            }
            m_final = true;
            return;
        }
        const size_t index = m_next;
        const Instance &inst = m_instances[index];
        if (instanceSuppressed(index)) {
            m_suppressed[index] = 1;
            ++m_next;
            return;
        }
        if (!m_pageOpen)
            openPage(!m_pages.empty());
        // Page-break-before acts only when the body already holds something; m_next is not
        // advanced, so the same band is tried again on the new page.
        if (inst.band->pageBreakBefore && m_y > m_bodyTop + Eps) {
            closePage();
            return;
        }
        ++m_next;
        // Sub-report conditions are decided when the host band is reached, before its child
        // instances, which follow right after it, are looked at.
        for (const ItemDef &item : inst.band->items)
            if (item.kind == ItemKind::SubReport &&
                suppressedBy(
                    item.condition, QStringLiteral("Sotto-report \"%1\"").arg(item.name), inst))
                m_hostSuppressed.insert({int(index), &item});
        Measured m = measure(inst);
        if (keepsWithNext(index) && m_y > m_bodyTop + Eps && endsPageAlone(index, m)) {
            // Never the last thing on a page: it goes on with what follows it.
            m_pending = std::move(m.pieces);
            m_pendingInstance = int(index);
            m_pendingX = inst.x;
            m_pendingHeight = m.height;
            m_pendingSplit = m.canSplit;
            m_pendingKeep = inst.band->keepTogether;
            closePage();
            return;
        }
        placeMeasured(m, int(index), inst.x, inst.band->keepTogether);
    }
};

// One entry per distinct picture across the pages laid out so far; its box is the largest width
// and the largest height it is drawn at, so sizes of 40x10 and 20x30 give 40x30.
std::vector<PlacedPicture> LayoutDocument::placedPictures() const
{
    std::vector<PlacedPicture> out;
    QHash<const Picture *, size_t> index;
    for (const Page &page : m_pages)
        for (const Prim &p : page.prims) {
            if (p.kind != Prim::Picture)
                continue;
            auto it = index.constFind(p.picture.get());
            if (it == index.cend()) {
                index.insert(p.picture.get(), out.size());
                out.push_back({p.picture, p.rect.size()});
            } else {
                QSizeF &box = out[*it].box;
                box = box.expandedTo(p.rect.size());
            }
        }
    return out;
}

// Draws one page in points; an out-of-range page draws nothing. The painter's state is saved and
// restored around the whole page.
void LayoutDocument::paint(QPainter &painter, int page, PictureStandIns *standIns) const
{
    if (page < 0 || page >= int(m_pages.size()))
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    // With no device the scale is 1; on a 300 dpi device a 10 pt font is set to 10 * 72 / 300 =
    // 2.4 pt.
    const qreal dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // Fonts are sized for the device, the painter maps points: undo the device's scale.
    auto deviceFont = [dpi](QFont f) {
        f.setPointSizeF(f.pointSizeF() * 72.0 / dpi);
        return f;
    };
    const int pages = int(m_pages.size());
    for (const Prim &p : m_pages[size_t(page)].prims) {
        switch (p.kind) {
        case Prim::Text:
        case Prim::WrappedText:
        case Prim::PageNumber: {
            painter.setFont(deviceFont(p.font));
            painter.setPen(p.color);
            QString text = p.text;
            // {page} is the 1-based page and {pages} the number of pages laid out at the time of
            // painting.
            if (p.kind == Prim::PageNumber)
                text.replace(QLatin1StringView("{page}"), QString::number(page + 1))
                    .replace(QLatin1StringView("{pages}"), QString::number(pages));
            int flags = p.align;
            if (p.kind != Prim::Text)
                flags |= Qt::TextWordWrap;
            // Text lines were broken during measuring, so they are drawn unclipped; wrapped text
            // and page numbers wrap and are clipped to their rect.
            if (p.kind == Prim::Text) {
                painter.drawText(p.rect, flags | Qt::TextDontClip, text);
            } else {
                painter.save();
                painter.setClipRect(p.rect, Qt::IntersectClip);
                painter.drawText(p.rect, flags, text);
                painter.restore();
            }
            break;
        }
        case Prim::Rich: {
            painter.save();
            // Shifted so document height docOffset lands at the rect top, and clipped to the slice
            // so lines belonging to other pages stay hidden.
            painter.translate(p.rect.left(), p.rect.top() - p.docOffset);
            const QRectF clip(0, p.docOffset, p.rect.width(), p.rect.height());
            painter.setClipRect(clip, Qt::IntersectClip);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = clip;
            p.doc->documentLayout()->draw(&painter, ctx);
            painter.restore();
            break;
        }
        case Prim::Line:
            // Flat caps end exactly at the endpoints, so the two halves of a split line meet
            // without overlapping.
            painter.setPen(QPen(p.color, p.width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(p.rect.topLeft(), p.rect.bottomRight());
            break;
        case Prim::Rect:
            // A border is drawn only with a positive width and a valid color; the brush is reset
            // afterwards so later prims are not filled.
            painter.setPen(p.width > 0 && p.color.isValid() ? QPen(p.color, p.width)
                                                            : QPen(Qt::NoPen));
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(p.rect);
            painter.setBrush(Qt::NoBrush);
            break;
        case Prim::Picture:
            if (standIns) {
                // Drawn lossless so that the writer keeps the stand-in's pixels readable.
                painter.save();
                painter.setRenderHint(QPainter::LosslessImageRendering);
                painter.drawImage(p.rect, standIns->standIn(p.picture));
                painter.restore();
            } else {
                // Asks the picture for an image at the target's size in device pixels, at least
                // 1x1.
                const QSize wanted =
                    painter.combinedTransform().mapRect(p.rect).size().toSize().expandedTo(
                        QSize(1, 1));
                painter.drawImage(p.rect, p.picture->image(wanted));
            }
            break;
        }
    }
    painter.restore();
}

// Text of one page in paint order, with page-number placeholders filled in; an out-of-range page
// gives an empty list.
QStringList LayoutDocument::pageText(int page) const
{
    QStringList out;
    if (page < 0 || page >= int(m_pages.size()))
        return out;
    for (const Prim &p : m_pages[size_t(page)].prims) {
        if (p.kind == Prim::Text || p.kind == Prim::WrappedText) {
            out << p.text;
        } else if (p.kind == Prim::PageNumber) {
            out << QString(p.text)
                       .replace(QLatin1StringView("{page}"), QString::number(page + 1))
                       .replace(QLatin1StringView("{pages}"), QString::number(m_pages.size()));
        } else if (p.kind == Prim::Rich) {
            // The lines of the slice shown on this page.
            const qreal from = p.docOffset - Eps, to = p.docOffset + p.rect.height() + Eps;
            for (QTextBlock b = p.doc->begin(); b.isValid(); b = b.next()) {
                const QRectF br = p.doc->documentLayout()->blockBoundingRect(b);
                const QTextLayout *tl = b.layout();
                for (int i = 0; tl && i < tl->lineCount(); ++i) {
                    const QTextLine line = tl->lineAt(i);
                    const qreal top = br.top() + line.y();
                    if (top >= from && top + line.height() <= to)
                        out << b.text().mid(line.textStart(), line.textLength()).trimmed();
                }
            }
        }
    }
    return out;
}

} // namespace

// Place when the band fits. A splittable band that is not kept together, or is taller than a whole
// page, splits, though a kept-together band first moves off a non-empty page. Otherwise a
// non-empty page sends it to the next page. Example: height 300, room 100, full page 600,
// splittable and kept together gives NextPage; on the new page, with room 600, it gives Place.
Fit decideFit(
    qreal height, qreal available, qreal fullPage, bool pageEmpty, bool keepTogether, bool canSplit)
{
    if (height <= available + Eps)
        return Fit::Place;
    if (canSplit && (!keepTogether || height > fullPage + Eps))
        return keepTogether && !pageEmpty ? Fit::NextPage : Fit::Split;
    if (!pageEmpty)
        return Fit::NextPage;
    // Alone on an empty page and still too tall: whatever does not fit is cut at the footer.
    return canSplit ? Fit::Split : Fit::Place;
}

// The returned document has no pages yet; the constructor has only flattened the instances and
// checked fonts, and pages come from layoutMore or layoutAll.
std::shared_ptr<RenderedDocument> createDocument(LayoutInput input)
{
    return std::make_shared<LayoutDocument>(std::move(input));
}

} // namespace qv::report
