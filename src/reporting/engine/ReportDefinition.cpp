/*
 * Turns the XML of a report file into a ReportDefinition by recursive descent over a
 * QXmlStreamReader. run() checks the <report> root and its version, sets the default page and
 * font, reads the main section with its groups, bands, items, parameters, formulas and
 * sub-reports, and then checks sub-report references once every sub-report is known. Any problem
 * throws a ParseError from fail(), which only parseReport catches, so it returns nullptr with a
 * "riga L, colonna C: …" message instead of a half-filled definition. The case-insensitive lookups
 * and convertParameter are shared with the parser and with callers.
 */
#include "ReportDefinition.h"

#include <QDate>
#include <QSet>
#include <QXmlStreamReader>

#include <XmlInput.h>
#include <functional>

namespace qv::report {

namespace {

// Highest format version this parser accepts; run() refuses any file that declares a larger one.
constexpr int FormatVersion = 1;
// 72 points per inch divided by 25.4 mm per inch, about 2.835, so mm() turns 10 mm into about
// 28.35 points.
constexpr qreal PointsPerMm = 72.0 / 25.4;

// Thrown by fail() with the complete message. Any depth of the parse can abort without returning a
// status, because parseReport alone catches it.
struct ParseError
{
    QString text;
};

// Single-use parser that writes everything it reads into the definition it references.
class ReportParser
{
public:
    // Keeps a reference to def, so the definition must outlive the parser. The reader is built
    // over the given bytes.
    ReportParser(const QByteArray &xml, ReportDefinition &def)
        : m_xml(xml)
        , m_def(def)
    {}

    void run()
    {
        XmlPosition at;
        // Only a reader error is reported at the position ReadRootElement gave. Any other false
        // result falls through to the <report> check below.
        if (!ReadRootElement(m_xml, &at) && m_xml.hasError())
            fail(m_xml.errorString(), at.line, at.column);
        if (!m_xml.isStartElement() || m_xml.name() != u"report")
            fail(QStringLiteral("il file non è un report (manca <report>)"));
        checkAttributes({"version", "name"});
        bool ok = false;
        // A missing or non-numeric version leaves ok false, and "0" fails the range test, so each
        // of them is rejected.
        const int version = m_xml.attributes().value(QLatin1StringView("version")).toInt(&ok);
        if (!ok || version < 1)
            fail(QStringLiteral("versione del report mancante o non valida"));
        if (version > FormatVersion)
            fail(QStringLiteral("versione %1 del report non supportata (al massimo %2)")
                     .arg(version)
                     .arg(FormatVersion));
        m_def.version = version;
        m_def.main.name = m_xml.attributes().value(QLatin1StringView("name")).toString();
        // The defaults are set before the section is read so that <page> and <font> children can
        // replace them.
        m_def.page = QPageLayout(QPageSize(QPageSize::A4),
                                 QPageLayout::Portrait,
                                 QMarginsF(15, 15, 15, 15),
                                 QPageLayout::Millimeter);
        // Items take their font from m_def.font at the moment they are read, so a <font> placed
        // after some bands does not change the items already read.
        m_def.font = QFont(QStringLiteral("DejaVu Sans"));
        m_def.font.setPointSizeF(10);
        readSection(m_def.main, true);
        // Runs after the whole tree is read, because a sub-report item may name a sub-report that
        // is declared later in the file.
        checkReferences();
    }

private:
    QXmlStreamReader m_xml;
    ReportDefinition &m_def;
    // Lower-cased names of the sub-reports read so far, used to refuse duplicates regardless of
    // case.
    QSet<QString> m_subNames;

    // Without an explicit position it reports the reader's current line and column. It never
    // returns, so callers need no code after it.
    [[noreturn]] void fail(const QString &message, qint64 line = -1, qint64 column = -1)
    {
        if (line < 0) {
            line = m_xml.lineNumber();
            column = m_xml.columnNumber();
        }
        throw ParseError{
            QStringLiteral("riga %1, colonna %2: %3").arg(line).arg(column).arg(message)};
    }
    // Turns a pending reader error, such as malformed XML or a premature end, into a ParseError.
    void checkXml()
    {
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }
    // Moves to the next start element at this level; false at the end of the parent.
    bool nextElement()
    {
        // Comments and processing instructions are skipped. Non-whitespace text fails. The
        // consumed end tag makes the caller's loop stop exactly at the parent's end.
        while (!m_xml.atEnd()) {
            const auto t = m_xml.readNext();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
            if (t == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(QStringLiteral("testo inatteso"));
        }
        // The stream ran out without this parent's end tag; reader errors found on the way are
        // reported here.
        checkXml();
        return false;
    }
    // Each attribute must appear in allowed, and an empty list means the element takes none. For
    // example, bold on <font> fails, because only family and size are allowed there, even though
    // readFont would read it.
    void checkAttributes(std::initializer_list<const char *> allowed)
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            bool known = false;
            for (const char *name : allowed)
                known = known || a.name() == QLatin1StringView(name);
            if (!known)
                fail(QStringLiteral("attributo sconosciuto \"%1\" in <%2>")
                         .arg(a.name().toString(), m_xml.name().toString()));
        }
    }
    // A missing attribute gives an empty string, so callers use has() when empty and absent must
    // be told apart.
    QString attr(const char *name) const
    {
        return m_xml.attributes().value(QLatin1StringView(name)).toString();
    }
    bool has(const char *name) const
    {
        return m_xml.attributes().hasAttribute(QLatin1StringView(name));
    }
    // A missing attribute returns fallback unconverted. Otherwise the value must be finite and
    // within ±10000 mm: "25.4" gives 72 points, and "nan" or "20000" fail.
    qreal mm(const char *name, qreal fallback = 0)
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < -10000 || v > 10000)
            fail(QStringLiteral("misura non valida in %1=\"%2\"")
                     .arg(QLatin1StringView(name), attr(name)));
        return v * PointsPerMm;
    }
    // Missing or empty means false. Only "1", "true", "0" and "false" are accepted, compared with
    // case, so "yes" or "True" fail.
    bool flag(const char *name)
    {
        const QString v = attr(name);
        if (v.isEmpty() || v == u"0" || v == u"false")
            return false;
        if (v == u"1" || v == u"true")
            return true;
        fail(QStringLiteral("valore non valido in %1=\"%2\" (1 o 0)")
                 .arg(QLatin1StringView(name), v));
    }
    // Line and column come from the caller because reading the text has already moved the reader
    // past the start tag.
    Expression expression(const QString &text, const QString &owner, qint64 line, qint64 column)
    {
        Expression e = Expression::parse(text);
        if (!e.isValid())
            fail(QStringLiteral("%1: %2").arg(owner, e.errorText()), line, column);
        return e;
    }
    QString readText()
    {
        // A child element inside the text raises a reader error, which checkXml reports. The
        // reader is left on the end tag, so the enclosing nextElement loop continues normally.
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkXml();
        return t;
    }

    // page, font, parameter, formula and subreport are accepted only in the main section. Inside a
    // sub-report they reach the unknown-element branch, so every sub-report is declared at the top
    // level.
    void readSection(SectionDef &section, bool isMain)
    {
        while (nextElement()) {
            const auto name = m_xml.name();
            if (isMain && name == u"page") {
                readPage();
            } else if (isMain && name == u"font") {
                checkAttributes({"family", "size"});
                // Uses the current report font as the base, so several <font> elements add to one
                // another.
                m_def.font = readFont(m_def.font);
                skipEmpty();
            } else if (isMain && name == u"parameter") {
                readParameter();
            } else if (isMain && name == u"formula") {
                readFormula();
            } else if (name == u"group") {
                checkAttributes({"name", "fields", "repeat-header", "keep-together"});
                GroupDef g;
                g.name = attr("name");
                // Empty parts are dropped before trimming: "code, data," gives code and data.
                g.fields = attr("fields").split(u',', Qt::SkipEmptyParts);
                for (QString &f : g.fields)
                    f = f.trimmed();
                if (g.name.isEmpty() || g.fields.isEmpty())
                    fail(QStringLiteral("<group> vuole name e fields"));
                g.repeatHeader = flag("repeat-header");
                g.keepTogether = flag("keep-together");
                // Group names must be unique within the section, compared without case.
                for (const GroupDef &other : section.groups)
                    if (other.name.compare(g.name, Qt::CaseInsensitive) == 0)
                        fail(QStringLiteral("gruppo \"%1\" ripetuto").arg(g.name));
                // Bands refer to groups by their position in this list, which is why groups must
                // come before the bands that use them.
                section.groups.push_back(g);
                skipEmpty();
            } else if (name == u"band") {
                readBand(section);
            } else if (name == u"sort") {
                checkAttributes({});
                // A later <sort> replaces an earlier one.
                section.sort = readText().trimmed();
            } else if (isMain && name == u"subreport") {
                checkAttributes({"name", "sort"});
                auto sub = std::make_shared<SectionDef>();
                sub->name = attr("name");
                sub->sort = attr("sort");
                if (sub->name.isEmpty())
                    fail(QStringLiteral("<subreport> senza nome"));
                // The set stores lower-cased names, so "Righe" and "righe" count as the same
                // sub-report.
                if (m_subNames.contains(sub->name.toLower()))
                    fail(QStringLiteral("sotto-report \"%1\" ripetuto").arg(sub->name));
                m_subNames.insert(sub->name.toLower());
                readSection(*sub, false);
                // Added only after its body is read, so references to it are resolved later by
                // checkReferences.
                m_def.subReports.push_back(sub);
            } else {
                fail(QStringLiteral("elemento sconosciuto <%1>").arg(name.toString()));
            }
        }
        checkXml();
    }
    // Requires an element with no children; whitespace is allowed. It consumes the end tag so the
    // caller's loop stays in step.
    void skipEmpty()
    {
        if (nextElement())
            fail(QStringLiteral("elemento inatteso <%1>").arg(m_xml.name().toString()));
        checkXml();
    }
    // Explicit width and height take precedence over size, and A4 is used when neither is given.
    void readPage()
    {
        checkAttributes({"size", "orientation", "width", "height", "margins"});
        QPageSize size(QPageSize::A4);
        const QString s = attr("size");
        if (has("width") || has("height")) {
            // mm() returns points, so dividing by PointsPerMm gives back millimetres for the range
            // check. If only one of the two is given, the other is 0 and fails the lower bound of
            // 10.
            const qreal w = mm("width") / PointsPerMm, h = mm("height") / PointsPerMm;
            if (w < 10 || h < 10 || w > 5000 || h > 5000)
                fail(QStringLiteral("dimensioni della pagina non valide"));
            size = QPageSize(QSizeF(w, h), QPageSize::Millimeter);
        } else if (s.compare(u"A3", Qt::CaseInsensitive) == 0) {
            size = QPageSize(QPageSize::A3);
        } else if (s.compare(u"A5", Qt::CaseInsensitive) == 0) {
            size = QPageSize(QPageSize::A5);
        } else if (s.compare(u"Letter", Qt::CaseInsensitive) == 0) {
            size = QPageSize(QPageSize::Letter);
        } else if (!s.isEmpty() && s.compare(u"A4", Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("formato di pagina sconosciuto \"%1\"").arg(s));
        }
        const QString o = attr("orientation");
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        if (o == u"landscape")
            orientation = QPageLayout::Landscape;
        else if (!o.isEmpty() && o != u"portrait")
            fail(QStringLiteral("orientamento sconosciuto \"%1\"").arg(o));
        // Margins are plain millimetres, not points. "10" sets all four sides, "10 20 10 20" is
        // left, top, right, bottom, and two or three values fail.
        QMarginsF margins(15, 15, 15, 15);
        if (has("margins")) {
            const QStringList parts = attr("margins").split(u' ', Qt::SkipEmptyParts);
            QList<double> v;
            for (const QString &p : parts) {
                bool ok = false;
                v << p.toDouble(&ok);
                if (!ok || v.last() < 0 || v.last() > 200)
                    fail(QStringLiteral("margini non validi"));
            }
            if (v.size() == 1)
                margins = QMarginsF(v[0], v[0], v[0], v[0]);
            else if (v.size() == 4)
                margins = QMarginsF(v[0], v[1], v[2], v[3]);
            else
                fail(QStringLiteral("margini: uno o quattro valori (sinistro alto destro basso)"));
        }
        m_def.page = QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
        // The size in millimetres already reflects the orientation. On A4 portrait, 210 mm wide,
        // left plus right must stay below 205, so 103 and 102 fail.
        const QSizeF full = m_def.page.fullRect(QPageLayout::Millimeter).size();
        if (margins.left() + margins.right() >= full.width() - 5 ||
            margins.top() + margins.bottom() >= full.height() - 5)
            fail(QStringLiteral("i margini non lasciano spazio sulla pagina"));
        skipEmpty();
    }
    QFont readFont(const QFont &base)
    {
        // Copies the base font and changes only the attributes that are present.
        QFont f = base;
        if (has("family"))
            f.setFamily(attr("family"));
        if (has("size")) {
            bool ok = false;
            const double size = attr("size").toDouble(&ok);
            if (!ok || size < 1 || size > 500)
                fail(QStringLiteral("dimensione del carattere non valida"));
            f.setPointSizeF(size);
        }
        if (has("bold"))
            f.setBold(flag("bold"));
        if (has("italic"))
            f.setItalic(flag("italic"));
        if (has("underline"))
            f.setUnderline(flag("underline"));
        return f;
    }
    // A missing attribute returns fallback. A present value that QColor::fromString cannot read
    // fails instead of being ignored.
    QColor color(const char *name, const QColor &fallback)
    {
        if (!has(name))
            return fallback;
        const QColor c = QColor::fromString(attr(name));
        if (!c.isValid())
            fail(QStringLiteral("colore non valido \"%1\"").arg(attr(name)));
        return c;
    }
    // Empty text is never an error here, whatever the conversion returns for it.
    QVariant typedValue(const QString &type, const QString &text)
    {
        const QVariant v = convertParameter(type, text);
        if (!text.isEmpty() && !v.isValid())
            fail(QStringLiteral("valore \"%1\" non valido per il tipo %2").arg(text, type));
        return v;
    }
    void checkType(const QString &type, bool allowAny)
    {
        static const QStringList types = {QStringLiteral("string"),
                                          QStringLiteral("number"),
                                          QStringLiteral("bool"),
                                          QStringLiteral("date")};
        // "any" is allowed only when allowAny is set, which readFormula does and readParameter
        // does not.
        if (!types.contains(type) && !(allowAny && type == u"any"))
            fail(QStringLiteral("tipo sconosciuto \"%1\"").arg(type));
    }
    void readParameter()
    {
        checkAttributes({"name", "type"});
        ParameterDef p;
        p.name = attr("name");
        // The type defaults to string. Names are unique without case, through parameterIndex.
        p.type = has("type") ? attr("type") : QStringLiteral("string");
        checkType(p.type, false);
        if (p.name.isEmpty() || m_def.parameterIndex(p.name) >= 0)
            fail(QStringLiteral("parametro senza nome o ripetuto"));
        p.value = typedValue(p.type, readText());
        m_def.parameters.push_back(p);
    }
    void readFormula()
    {
        checkAttributes({"name", "type"});
        // Captured before readText moves the reader, so expression errors point at the <formula>
        // start tag.
        const qint64 line = m_xml.lineNumber(), column = m_xml.columnNumber();
        FormulaDef f;
        f.name = attr("name");
        f.type = has("type") ? attr("type") : QStringLiteral("any");
        checkType(f.type, true);
        if (f.name.isEmpty() || m_def.formulaIndex(f.name) >= 0)
            fail(QStringLiteral("formula senza nome o ripetuta"));
        f.expr = expression(readText(), QStringLiteral("formula \"%1\"").arg(f.name), line, column);
        m_def.formulas.push_back(f);
    }
    void readBand(SectionDef &section)
    {
        checkAttributes({"kind",
                         "group",
                         "name",
                         "height",
                         "condition",
                         "keep-together",
                         "keep-with-next",
                         "page-break-before",
                         "page-break-after"});
        static const std::pair<const char *, BandKind> kinds[] = {
            {"report-header", BandKind::ReportHeader},
            {"page-header", BandKind::PageHeader},
            {"group-header", BandKind::GroupHeader},
            {"detail", BandKind::Detail},
            {"group-footer", BandKind::GroupFooter},
            {"page-footer", BandKind::PageFooter},
            {"report-footer", BandKind::ReportFooter}};
        BandDef band;
        band.line = int(m_xml.lineNumber());
        const qint64 column = m_xml.columnNumber();
        const QString kind = attr("kind");
        bool found = false;
        // The match is exact and case-sensitive; a missing kind gives empty text and fails below.
        for (const auto &[n, k] : kinds)
            if (kind == QLatin1StringView(n)) {
                band.kind = k;
                found = true;
            }
        if (!found)
            fail(QStringLiteral("tipo di banda sconosciuto \"%1\"").arg(kind));
        // The section is a sub-report exactly when it is not the definition's main section object.
        if (&section != &m_def.main &&
            (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter))
            fail(QStringLiteral("un sotto-report non ha intestazione o piè di pagina"));
        // The default name "kind (riga N)" is used in error messages and makes bands without a
        // name distinguishable.
        band.name =
            has("name") ? attr("name") : QStringLiteral("%1 (riga %2)").arg(kind).arg(band.line);
        if (band.kind == BandKind::GroupHeader || band.kind == BandKind::GroupFooter) {
            // Matching ignores case. When no group matches, band.group keeps the BandDef default,
            // which the check below requires to be negative.
            const QString g = attr("group");
            for (size_t i = 0; i < section.groups.size(); ++i)
                if (section.groups[i].name.compare(g, Qt::CaseInsensitive) == 0)
                    band.group = int(i);
            if (band.group < 0)
                fail(QStringLiteral(
                         "gruppo sconosciuto \"%1\" (i gruppi si dichiarano prima delle bande)")
                         .arg(g));
        }
        // A missing height gives 0.
        band.height = mm("height");
        if (band.height < 0)
            fail(QStringLiteral("altezza negativa"));
        // The attribute is optional, so an absent condition reaches Expression::parse as empty
        // text.
        band.condition = expression(
            attr("condition"), QStringLiteral("banda \"%1\"").arg(band.name), band.line, column);
        band.keepTogether = flag("keep-together");
        band.keepWithNext = flag("keep-with-next");
        band.pageBreakBefore = flag("page-break-before");
        band.pageBreakAfter = flag("page-break-after");
        // Every child element up to </band> is read as an item.
        while (nextElement())
            band.items.push_back(readItem(band));
        checkXml();
        section.bands.push_back(std::move(band));
    }
    ItemDef readItem(const BandDef &band)
    {
        static const std::pair<const char *, ItemKind> kinds[] = {
            {"text", ItemKind::Text},
            {"field", ItemKind::Field},
            {"formula", ItemKind::Formula},
            {"richtext", ItemKind::RichText},
            {"picture", ItemKind::Picture},
            {"line", ItemKind::Line},
            {"box", ItemKind::Box},
            {"pagenumber", ItemKind::PageNumber},
            {"subreport", ItemKind::SubReport}};
        ItemDef item;
        item.line = int(m_xml.lineNumber());
        const qint64 column = m_xml.columnNumber();
        bool found = false;
        for (const auto &[n, k] : kinds)
            if (m_xml.name() == QLatin1StringView(n)) {
                item.kind = k;
                found = true;
            }
        if (!found)
            fail(QStringLiteral("elemento sconosciuto <%1> in una banda")
                     .arg(m_xml.name().toString()));
        const QString tag = m_xml.name().toString();
        item.name =
            has("name") ? attr("name") : QStringLiteral("%1 (riga %2)").arg(tag).arg(item.line);
        const QString owner = QStringLiteral("elemento \"%1\"").arg(item.name);
        // Each kind has its own attribute list. Attributes in the default list pass the check for
        // every other kind, even where that kind does not use them.
        switch (item.kind) {
        case ItemKind::Line:
            checkAttributes({"name", "x1", "y1", "x2", "y2", "width", "color", "condition"});
            // The rectangle is built from the two endpoints exactly as given; no ordering of them
            // is checked.
            item.rect = QRectF(QPointF(mm("x1"), mm("y1")), QPointF(mm("x2"), mm("y2")));
            break;
        case ItemKind::SubReport:
            checkAttributes({"name", "report", "x", "y", "w", "link", "condition"});
            // The sub-report rectangle has height 0; only x, y and w are read.
            item.rect = QRectF(mm("x"), mm("y"), mm("w"), 0);
            item.subReport = attr("report");
            // Pairs are sub=main, separated by semicolons and trimmed: "code=code; year = year"
            // gives two links, while "a=b=c" or "a=" fail.
            for (const QString &pair : attr("link").split(u';', Qt::SkipEmptyParts)) {
                const QStringList sides = pair.split(u'=');
                if (sides.size() != 2 || sides[0].trimmed().isEmpty() ||
                    sides[1].trimmed().isEmpty())
                    fail(QStringLiteral(
                             "collegamento non valido \"%1\" (campo_sotto=campo_principale)")
                             .arg(pair));
                item.links.append({sides[0].trimmed(), sides[1].trimmed()});
            }
            break;
        default:
            checkAttributes({"name",  "x",      "y",         "w",         "h",       "family",
                             "size",  "bold",   "italic",    "underline", "color",   "fill",
                             "align", "valign", "grow",      "field",     "formula", "file",
                             "fit",   "width",  "condition", "format"});
            item.rect = QRectF(mm("x"), mm("y"), mm("w"), mm("h"));
            if (item.rect.width() < 0 || item.rect.height() < 0)
                fail(QStringLiteral("larghezza o altezza negativa"));
            break;
        }
        // Built from the report font as read so far, then changed by this item's own font
        // attributes.
        item.font = readFont(m_def.font);
        item.color = color("color", Qt::black);
        item.fill = color("fill", QColor());
        if (has("width")) {
            // The check is on points after conversion, so the limit is about 35 mm: width="40"
            // gives about 113 points and fails.
            item.lineWidth = mm("width");
            if (item.lineWidth < 0 || item.lineWidth > 100)
                fail(QStringLiteral("spessore non valido"));
        }
        item.condition = expression(attr("condition"), owner, item.line, column);
        item.field = attr("field");
        item.file = attr("file");
        item.formula = attr("formula");
        // grow defaults to true only for rich text.
        item.grow = has("grow") ? flag("grow") : item.kind == ItemKind::RichText;
        Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignTop;
        const QString a = attr("align"), va = attr("valign");
        if (a == u"center")
            h = Qt::AlignHCenter;
        else if (a == u"right")
            h = Qt::AlignRight;
        else if (a == u"justify")
            h = Qt::AlignJustify;
        else if (!a.isEmpty() && a != u"left")
            fail(QStringLiteral("allineamento sconosciuto \"%1\"").arg(a));
        if (va == u"middle")
            v = Qt::AlignVCenter;
        else if (va == u"bottom")
            v = Qt::AlignBottom;
        else if (!va.isEmpty() && va != u"top")
            fail(QStringLiteral("allineamento sconosciuto \"%1\"").arg(va));
        item.align = h | v;
        // "stretch" and "none" set item.fit. Empty or "contain" leave its initial value, and
        // anything else fails.
        const QString fit = attr("fit");
        if (fit == u"stretch")
            item.fit = PictureFit::Stretch;
        else if (fit == u"none")
            item.fit = PictureFit::None;
        else if (!fit.isEmpty() && fit != u"contain")
            fail(QStringLiteral("adattamento sconosciuto \"%1\"").arg(fit));

        // For fields and formulas format is a count of decimals from 0 to 10. For page numbers the
        // same attribute is the template read below.
        const QString format = attr("format");
        if (!format.isEmpty() && (item.kind == ItemKind::Field || item.kind == ItemKind::Formula)) {
            bool ok = false;
            item.decimals = format.toInt(&ok);
            if (!ok || item.decimals < 0 || item.decimals > 10)
                fail(QStringLiteral("format: numero di decimali da 0 a 10"));
        }
        // Only text, formula and rich text items have a body. Every other kind must be an empty
        // element.
        QString body;
        if (item.kind == ItemKind::Text || item.kind == ItemKind::Formula ||
            item.kind == ItemKind::RichText)
            body = readText();
        else
            skipEmpty();
        switch (item.kind) {
        case ItemKind::Text:
            item.text = body;
            break;
        case ItemKind::Field:
            if (item.field.isEmpty())
                fail(QStringLiteral("<field> senza field"), item.line, column);
            break;
        case ItemKind::Formula:
            // Exactly one of the formula attribute and a body expression must be present; both or
            // neither fail.
            if (item.formula.isEmpty() == body.trimmed().isEmpty())
                fail(QStringLiteral("<formula> vuole l'attributo formula oppure un'espressione"),
                     item.line,
                     column);
            if (item.formula.isEmpty())
                item.expr = expression(body, owner, item.line, column);
            break;
        case ItemKind::RichText:
            item.text = body;
            break;
        case ItemKind::Picture:
            // A picture needs exactly one source: a field or a file, never both.
            if (item.field.isEmpty() == item.file.isEmpty())
                fail(QStringLiteral("<picture> vuole field oppure file"), item.line, column);
            break;
        case ItemKind::PageNumber:
            // The default template uses the {page} and {pages} placeholders.
            item.text = format.isEmpty() ? QStringLiteral("Pagina {page} di {pages}") : format;
            break;
        default:
            break;
        }
        Q_UNUSED(band);
        return item;
    }
    // Depth-first walk with the chain of lower-cased sub-report names passed by value, so each
    // branch keeps its own path. When A contains B and B contains A, the chain is a, b when A is
    // met again, and the walk fails. Reaching the same sub-report from two sibling items is
    // allowed. Column 1 is reported because items keep only their line.
    void checkReferences()
    {
        // Every sub-report item names a sub-report; sub-reports may nest but not in a circle.
        std::function<void(const SectionDef &, QStringList)> visit = [&](const SectionDef &s,
                                                                         QStringList chain) {
            for (const BandDef &b : s.bands)
                for (const ItemDef &i : b.items) {
                    if (i.kind != ItemKind::SubReport)
                        continue;
                    const SectionDef *sub = m_def.subReport(i.subReport);
                    if (!sub)
                        fail(QStringLiteral("sotto-report sconosciuto \"%1\"").arg(i.subReport),
                             i.line,
                             1);
                    if (chain.contains(sub->name.toLower()))
                        fail(QStringLiteral("il sotto-report \"%1\" contiene se stesso")
                                 .arg(sub->name),
                             i.line,
                             1);
                    visit(*sub, chain + QStringList{sub->name.toLower()});
                }
        };
        visit(m_def.main, {});
    }
};

} // namespace

// Linear search ignoring case, first match. The returned pointer is owned by the definition's
// subReports.
const SectionDef *ReportDefinition::subReport(const QString &name) const
{
    for (const auto &s : subReports)
        if (s->name.compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

// Position in declaration order, or -1; readParameter uses it to refuse duplicate names.
int ReportDefinition::parameterIndex(const QString &name) const
{
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Position in declaration order, or -1; readFormula uses it to refuse duplicate names.
int ReportDefinition::formulaIndex(const QString &name) const
{
    for (size_t i = 0; i < formulas.size(); ++i)
        if (formulas[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Invalid or null input gives an invalid QVariant for every type, and an unreadable value gives
// the same.
QVariant convertParameter(const QString &type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (type == u"number") {
        if (value.typeId() == QMetaType::QString) {
            QString t = value.toString().trimmed();
            bool ok = false;
            // "1.5" parses directly as 1.5. "1.234,5" fails, loses its dots to become "1234,5",
            // then turns its comma into a point and gives 1234.5.
            double d = t.toDouble(&ok); // C notation first, then the program's "1.234,5"
            if (!ok) {
                t.remove(u'.');
                t.replace(u',', u'.');
                d = t.toDouble(&ok);
            }
            return ok ? QVariant(d) : QVariant();
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    if (type == u"bool") {
        if (value.typeId() == QMetaType::Bool)
            return value;
        // Compared in upper case, so "si", "S", "true" and "1" are true. "no", "n", "false", "0"
        // and empty text are false, and anything else gives an invalid QVariant.
        const QString t = value.toString().trimmed().toUpper();
        if (t == u"SI" || t == u"1" || t == u"TRUE" || t == u"S")
            return true;
        if (t == u"NO" || t == u"0" || t == u"FALSE" || t == u"N" || t.isEmpty())
            return false;
        return QVariant();
    }
    if (type == u"date") {
        if (value.typeId() == QMetaType::QDate)
            return value;
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDate();
        const QString t = value.toString().trimmed();
        // The ISO form yyyy-MM-dd is tried first, then day/month/year separated by slashes.
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    // string, any and any other type fall through here: a bool becomes "SI" or "NO", and
    // everything else becomes its text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("SI") : QStringLiteral("NO");
    return value.toString();
}

// The raw bytes and baseDir are stored in the definition before parsing. Only ParseError is
// caught, and on failure the definition is dropped and errorText is filled when given.
std::shared_ptr<ReportDefinition>
parseReport(const QByteArray &xml, const QString &baseDir, QString *errorText)
{
    auto def = std::make_shared<ReportDefinition>();
    def->baseDir = baseDir;
    def->source = xml;
    try {
        ReportParser parser(xml, *def);
        parser.run();
    } catch (const ParseError &e) {
        if (errorText)
            *errorText = e.text;
        return nullptr;
    }
    return def;
}

} // namespace qv::report
