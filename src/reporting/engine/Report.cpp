#include "Report.h"

#include "Layout.h"
#include "PdfFinish.h"
#include "Picture.h"
#include "ReportDefinition.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <Routines.h>
#include <XmlInput.h>
#include <atomic>
#include <thread>

namespace qv::report {

namespace {
// Shared cap of 64 MiB: a report file larger than this is refused before it is read, and a picture
// beside the report that is larger is left out of a saved file.
constexpr qint64 MaxReportFileBytes = 64 * 1024 * 1024;
// 1: the report file, pictures and data sets each as base64 text. 2: the report file as
// text, every distinct picture once, the data sets as elements naming their pictures.
constexpr int WithDataVersion = 2;

// The report file goes in as text when it is UTF-8, as it is read back; any other encoding
// would be changed by that, so such a file goes in as base64.
bool TravelsAsText(const QByteArray &source)
{
    // The whole file is decoded only to learn whether it is valid UTF-8; a single bad byte sends
    // it as base64.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(source);
    if (utf8.hasError())
        return false;
    QXmlStreamReader xml(source);
    // The first token is the document start, which carries the declared encoding; a file with no
    // declaration counts as UTF-8. A file that declares any other encoding goes as base64 even
    // when its bytes are valid UTF-8.
    xml.readNext();
    const QStringView encoding = xml.documentEncoding();
    return encoding.isEmpty() || encoding.compare(u"utf-8", Qt::CaseInsensitive) == 0;
}
} // namespace

std::shared_ptr<const ReportDefinition> loadReport(const QString &path, QString *errorText)
{
    QFile file(path);
    // A missing path and a folder get the same message as a file that cannot be opened.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = QStringLiteral("Percorso Report Errato:\n") + path;
        return nullptr;
    }
    // Checked before readAll, so an oversized file is never read into memory.
    if (file.size() > MaxReportFileBytes) {
        if (errorText)
            *errorText = QStringLiteral("Il report \"%1\" è troppo grande.").arg(path);
        return nullptr;
    }
    QString error;
    // The file's folder becomes the base for names the definition refers to, such as the pictures
    // saveWithData looks for beside the report.
    auto def = parseReport(file.readAll(), QFileInfo(path).absolutePath(), &error);
    if (!def) {
        if (errorText)
            *errorText =
                QStringLiteral("File \"%1\", %2").arg(QDir::toNativeSeparators(path), error);
        return nullptr;
    }
    def->path = QFileInfo(path).absoluteFilePath();
    return def;
}

std::shared_ptr<const ReportDefinition>
parseReportData(const QByteArray &xml, const QString &baseDir, QString *errorText)
{
    return parseReport(xml, baseDir, errorText);
}

// Setters replace whole values (setMainData makes a new DataSet), so a document from an earlier
// run keeps the sets it was given, shared by pointer.
struct ReportJob::Private
{
    std::shared_ptr<const ReportDefinition> definition;
    std::shared_ptr<DataSet> mainData;
    QHash<QString, std::shared_ptr<DataSet>> subData;
    std::vector<QVariant> parameters;
    std::vector<Expression> formulas;
    // Keyed by definition index. Only formulas changed through setFormula appear here, so a saved
    // file carries no definition defaults.
    QHash<int, QString> formulaTexts; // formulas set by name, kept for saving
};

ReportJob::ReportJob(std::shared_ptr<const ReportDefinition> definition)
    : d(new Private)
{
    d->definition = std::move(definition);
    // A null definition becomes an empty one, so every member below can dereference it.
    if (!d->definition)
        d->definition = std::make_shared<ReportDefinition>();
    // parameters and formulas start at the definition's values and keep its size and order;
    // setParameter and setFormula index them with the definition's own indexes.
    for (const ParameterDef &p : d->definition->parameters)
        d->parameters.push_back(p.value);
    for (const FormulaDef &f : d->definition->formulas)
        d->formulas.push_back(f.expr);
}

ReportJob::~ReportJob() = default;

void ReportJob::setMainData(const DataSet &rows)
{
    d->mainData = std::make_shared<DataSet>(rows);
}

bool ReportJob::setSubReportData(const QString &name, const DataSet &rows)
{
    const SectionDef *sub = d->definition->subReport(name);
    if (!sub)
        return false;
    // Stored under the definition's own name in lower case, whatever case the caller used, which
    // is the key run() looks up; a second call replaces the first.
    d->subData.insert(sub->name.toLower(), std::make_shared<DataSet>(rows));
    return true;
}

bool ReportJob::setParameter(const QString &name, const QVariant &value)
{
    const int i = d->definition->parameterIndex(name);
    if (i < 0)
        return false;
    // The value is converted to the parameter's declared type here, so a text value read from a
    // saved file takes that type too.
    d->parameters[size_t(i)] = convertParameter(d->definition->parameters[size_t(i)].type, value);
    return true;
}

bool ReportJob::setFormula(const QString &name, const QString &text)
{
    const int i = d->definition->formulaIndex(name);
    if (i < 0)
        return false;
    Expression e = Expression::parse(text);
    // For a string formula, text that is not a valid expression is parsed again as a quoted
    // literal, so plain text such as a title prints as written. The raw text is kept, so reloading
    // takes the same path.
    if (!e.isValid() && d->definition->formulas[size_t(i)].type == u"string")
        e = Expression::parse(Expression::quoted(text));
    d->formulas[size_t(i)] = e;
    d->formulaTexts.insert(i, text);
    return true;
}

std::shared_ptr<RenderedDocument> ReportJob::run()
{
    LayoutInput in;
    in.definition = d->definition;
    in.mainData = d->mainData;
    in.subData = d->subData;
    in.parameters = d->parameters;
    in.formulas = d->formulas;
    // A sort the data set refuses becomes a warning on the document; the run goes on with the rows
    // in their current order.
    auto apply = [](const std::shared_ptr<DataSet> &data,
                    const QString &sort,
                    const QString &owner,
                    QStringList *problems) {
        // in.mainData shares the job's DataSet, so the sort is also set on the job's own rows.
        if (data && !sort.isEmpty() && !data->setSort(sort))
            *problems << QStringLiteral("%1: ordinamento non valido \"%2\"").arg(owner, sort);
    };
    QStringList problems;
    apply(in.mainData, d->definition->main.sort, QStringLiteral("Report"), &problems);
    // A sub-report without data gives a null pointer, which apply passes over.
    for (const auto &sub : d->definition->subReports)
        apply(in.subData.value(sub->name.toLower()),
              sub->sort,
              QStringLiteral("Sotto-report \"%1\"").arg(sub->name),
              &problems);
    in.warnings = problems;
    auto doc = createDocument(std::move(in));
    doc->layoutMore(1);
    return doc;
}

// ---- The report saved with its data ---------------------------------------------------

bool ReportJob::saveWithData(const QString &path, QString *errorText) const
{
    const ReportDefinition &def = *d->definition;
    // Pictures first, each once however many rows and files show it.
    XmlBlobPool pictures;
    QList<std::pair<QString, QString>> files; // name, picture id
    // Collects picture file names from every band item of the main report and of each sub-report;
    // the set keeps each name once.
    auto collect = [&](const SectionDef &s, QSet<QString> *names) {
        for (const BandDef &b : s.bands)
            for (const ItemDef &i : b.items)
                if (i.kind == ItemKind::Picture && !i.file.isEmpty())
                    names->insert(i.file);
    };
    QSet<QString> names;
    collect(def.main, &names);
    for (const auto &s : def.subReports)
        collect(*s, &names);
    // Pictures beside the report travel inside the file, so it opens anywhere.
    for (const QString &name : names) {
        // Bytes already embedded, as in a job loaded with data, take precedence over the disk.
        QByteArray bytes = def.embeddedFiles.value(name);
        if (bytes.isEmpty() && !def.baseDir.isEmpty()) {
            // A name is read from disk only when it stays inside the report's folder: it has no
            // '..', is not absolute, and its resolved path starts with the resolved folder plus a
            // slash. With base /r, img/logo.png resolving to /r/img/logo.png is read; a missing
            // file resolves to an empty path and fails the prefix test.
            const QString cleaned = QDir::cleanPath(name);
            const QString base = QFileInfo(def.baseDir).canonicalFilePath();
            const QString target =
                QFileInfo(QDir(def.baseDir).filePath(cleaned)).canonicalFilePath();
            if (!name.contains(QLatin1StringView("..")) && !QDir::isAbsolutePath(cleaned) &&
                !base.isEmpty() && target.startsWith(base + u'/')) {
                QFile f(target);
                if (f.size() <= MaxReportFileBytes && f.open(QIODevice::ReadOnly))
                    bytes = f.readAll();
            }
        }
        // A name for which no bytes were found gets no file element.
        if (!bytes.isEmpty())
            files.append({name, pictures.add(bytes)});
    }
    // The data sets add the pictures their rows hold to the same pool, so a picture that is also a
    // file is stored once.
    if (d->mainData)
        d->mainData->addBlobsTo(pictures);
    for (auto it = d->subData.cbegin(); it != d->subData.cend(); ++it)
        it.value()->addBlobsTo(pictures);

    QByteArray out;
    // The pictures are most of the file: room for them at once rather than by regrowing.
    qsizetype pictureBytes = 0;
    for (const auto &entry : pictures.entries())
        pictureBytes += entry.second.size();
    // Base64 turns 3 bytes into 4: 30 MB of pictures reserves 40 MB, plus 1 MiB for the rest of
    // the file.
    out.reserve(pictureBytes / 3 * 4 + 1024 * 1024);
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&device);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("reportWithData"));
    w.writeAttribute(QStringLiteral("version"), QString::number(WithDataVersion));
    w.writeStartElement(QStringLiteral("definition"));
    if (TravelsAsText(def.source)) {
        w.writeCDATA(QString::fromUtf8(def.source));
    } else {
        w.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
        w.writeCharacters(QString::fromLatin1(def.source.toBase64()));
    }
    w.writeEndElement();
    // Pictures are written before any file or data element, because the reader resolves a picture
    // reference only against pictures it has already read.
    for (const auto &[id, bytes] : pictures.entries()) {
        w.writeStartElement(QStringLiteral("picture"));
        w.writeAttribute(QStringLiteral("id"), id);
        // Base64 needs no escaping: written to the device as it is, past the writer, which
        // would otherwise widen it to UTF-16, scan it and narrow it again (tens of MB). In a
        // CDATA section the reader takes it in about half the time of plain text.
        w.writeCharacters(QString());
        device.write("<![CDATA[");
        device.write(bytes.toBase64());
        device.write("]]>");
        w.writeEndElement();
    }
    for (const auto &[name, id] : files) {
        w.writeEmptyElement(QStringLiteral("file"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeAttribute(QStringLiteral("picture"), id);
    }
    auto writeData = [&](const QString &name, const DataSet &data) {
        w.writeStartElement(QStringLiteral("data"));
        w.writeAttribute(QStringLiteral("name"), name);
        data.writeXml(w, &pictures);
        w.writeEndElement();
    };
    // The main data set is written with an empty name, which loadWithData treats as the main
    // report's.
    if (d->mainData)
        writeData(QString(), *d->mainData);
    for (auto it = d->subData.cbegin(); it != d->subData.cend(); ++it)
        writeData(def.subReport(it.key())->name, *it.value());
    // Every parameter is written, whether or not it was changed. Doubles with 17 significant
    // digits read back to the same value, dates use ISO format and booleans are written as 1 or 0.
    for (size_t i = 0; i < def.parameters.size(); ++i) {
        const QVariant &v = d->parameters[i];
        w.writeStartElement(QStringLiteral("parameter"));
        w.writeAttribute(QStringLiteral("name"), def.parameters[i].name);
        if (!v.isValid() || v.isNull())
            w.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
        else if (v.typeId() == QMetaType::Double)
            w.writeCharacters(QString::number(v.toDouble(), 'g', 17));
        else if (v.typeId() == QMetaType::QDate)
            w.writeCharacters(v.toDate().toString(Qt::ISODate));
        else if (v.typeId() == QMetaType::Bool)
            w.writeCharacters(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        else
            w.writeCharacters(v.toString());
        w.writeEndElement();
    }
    for (auto it = d->formulaTexts.cbegin(); it != d->formulaTexts.cend(); ++it) {
        w.writeStartElement(QStringLiteral("formula"));
        w.writeAttribute(QStringLiteral("name"), def.formulas[size_t(it.key())].name);
        w.writeCharacters(it.value());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    device.close();
    // The file is built whole in memory and only then written, in one atomic step.
    return WriteFileAtomically(path, out, errorText);
}

std::unique_ptr<ReportJob> ReportJob::loadWithData(const QString &path, QString *errorText)
{
    // Returns nullptr, which converts to the empty unique_ptr that every failure path returns.
    auto failWith = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return nullptr;
    };
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("Percorso Report Errato:\n") + path);
    // Every fault below is in the file's contents: the message names the file.
    const QString shown = QDir::toNativeSeparators(path);
    // Streamed from the file: with its pictures it is tens of megabytes.
    XmlCdataLifter lifted(&file);
    QXmlStreamReader r(&lifted);
    const auto xmlFault = [&](const XmlPosition &at, const QString &message) {
        return failWith(
            QStringLiteral("File \"%1\", riga %2, colonna %3: %4")
                .arg(shown, QString::number(at.line), QString::number(at.column), message));
    };
    const auto faultHere = [&](const QString &message) {
        return xmlFault(PositionOf(r), message);
    };
    XmlPosition at;
    if (!ReadRootElement(r, &at) && r.hasError())
        return xmlFault(at, r.errorString());
    if (!r.isStartElement() || r.name() != u"reportWithData")
        return failWith(QStringLiteral("\"%1\" non è un report con dati.").arg(shown));
    // Files of every earlier version are read as they were written.
    const int version = r.attributes().value(QLatin1StringView("version")).toInt();
    // A missing or non-numeric attribute gives 0 from toInt and is refused here as well.
    if (version < 1 || version > WithDataVersion)
        return failWith(
            QStringLiteral("Versione del report con dati \"%1\" non supportata.").arg(shown));
    std::shared_ptr<ReportDefinition> def;
    QHash<QString, QByteArray> files;
    XmlBlobPool pictures;
    std::unique_ptr<ReportJob> job;
    QList<QPair<QString, QByteArray>> dataXml; // version 1
    QList<QPair<QString, DataSet>> dataSets;   // version 2
    QList<QPair<QString, QVariant>> parameters;
    QList<QPair<QString, QString>> formulas;
    // Version 1 base64 is decoded leniently and always succeeds; version 2 goes through
    // ReadBase64ElementText, which can refuse the text.
    const auto readBase64 = [&](QByteArray *bytes) {
        if (version == 1) {
            *bytes = QByteArray::fromBase64(ReadElementText(r).toLatin1());
            return true;
        }
        std::optional<QByteArray> decoded = ReadBase64ElementText(r);
        if (decoded)
            *bytes = std::move(*decoded);
        return decoded.has_value();
    };
    // Children of the root may come in any order, except that a version 2 picture must come before
    // the file or data elements that name it.
    while (r.readNextStartElement()) {
        const QXmlStreamAttributes attributes = r.attributes();
        const QString name = attributes.value(QLatin1StringView("name")).toString();
        const bool isNull = attributes.value(QLatin1StringView("null")) == u"1";
        const QStringView tag = r.name();
        if (tag == u"definition") {
            QByteArray source;
            // Version 1 always stores the definition as base64; version 2 does so only when the
            // element is marked.
            if (version == 1 || attributes.value(QLatin1StringView("enc")) == u"base64") {
                if (!readBase64(&source))
                    return faultHere(QStringLiteral("definizione non valida"));
            } else {
                source = ReadElementText(r).toUtf8();
            }
            // XML errors break out of the loop and are reported after it, with their position.
            if (r.hasError())
                break;
            QString error;
            // There is no base folder, so the definition reaches its pictures only through the
            // embedded files set after the loop.
            def = parseReport(source, QString(), &error);
            if (!def)
                return failWith(QStringLiteral("Report con dati \"%1\" non valido: definizione, %2")
                                    .arg(shown, error));
        } else if (tag == u"picture" && version >= 2) {
            const QString id = attributes.value(QLatin1StringView("id")).toString();
            QByteArray bytes;
            if (!readBase64(&bytes)) {
                if (r.hasError())
                    break;
                return faultHere(QStringLiteral("immagine \"%1\" non valida").arg(id));
            }
            // Ids must be present and unique within the file.
            if (id.isEmpty() || !pictures.insert(id, bytes))
                return faultHere(QStringLiteral("immagine senza numero o ripetuta"));
        } else if (tag == u"file") {
            const QStringView picture = attributes.value(QLatin1StringView("picture"));
            // A version 2 file names a picture by id; any other file element carries its bytes
            // inline as base64.
            if (version >= 2 && !picture.isEmpty()) {
                const QByteArray *bytes = pictures.find(picture);
                if (!bytes)
                    return faultHere(QStringLiteral("riferimento non valido: \"%1\"").arg(picture));
                files.insert(name, *bytes);
                // The element is empty; skipping it consumes its end tag so the loop moves on.
                r.skipCurrentElement();
            } else {
                QByteArray bytes;
                if (!readBase64(&bytes)) {
                    if (r.hasError())
                        break;
                    return faultHere(QStringLiteral("immagine \"%1\" non valida").arg(name));
                }
                files.insert(name, bytes);
            }
        } else if (tag == u"data" && version == 1) {
            // Version 1 data are kept as decoded XML bytes and parsed after the loop, then
            // appended after any version 2 sets.
            dataXml.append({name, QByteArray::fromBase64(ReadElementText(r).toLatin1())});
        } else if (tag == u"data") {
            // A version 2 data element holds exactly one child, the data set; a missing child or a
            // second one is an error.
            if (!r.readNextStartElement()) {
                if (r.hasError())
                    break;
                return faultHere(QStringLiteral("dati \"%1\" mancanti").arg(name));
            }
            QString error;
            std::optional<DataSet> set = DataSet::readXml(r, &pictures, &error);
            if (!set)
                return failWith(QStringLiteral("Report con dati \"%1\": dati \"%2\" non validi: %3")
                                    .arg(shown, name, error));
            dataSets.append({name, std::move(*set)});
            if (r.readNextStartElement())
                return faultHere(QStringLiteral("elemento <%1> inatteso").arg(r.name()));
        } else if (tag == u"parameter") {
            const QString text = ReadElementText(r);
            // Kept as text, or as null when marked; setParameter converts it to the declared type
            // later.
            parameters.append({name, isNull ? QVariant() : QVariant(text)});
        } else if (tag == u"formula") {
            formulas.append({name, ReadElementText(r)});
        } else {
            // Unknown elements, and pictures in a version 1 file, are skipped whole.
            r.skipCurrentElement();
        }
    }
    if (r.hasError())
        return xmlFault(PositionOf(r), r.errorString());
    if (!def)
        return failWith(QStringLiteral("Report con dati \"%1\" senza definizione.").arg(shown));
    // saveWithData tries these bytes first, so a reloaded job saves its pictures without touching
    // the disk.
    def->embeddedFiles = files;
    def->path = QFileInfo(path).absoluteFilePath();
    job = std::make_unique<ReportJob>(def);
    for (const auto &[name, xml] : dataXml) {
        QString error;
        std::optional<DataSet> set = DataSet::fromXml(xml, &error);
        if (!set)
            return failWith(QStringLiteral("Report con dati \"%1\": dati \"%2\" non validi: %3")
                                .arg(shown, name, error));
        dataSets.append({name, std::move(*set)});
    }
    dataXml.clear();
    // Names the definition does not know are dropped without error, because the setters return
    // false; the same holds for parameters and formulas below.
    for (const auto &[name, set] : dataSets) {
        if (name.isEmpty())
            job->setMainData(set);
        else
            job->setSubReportData(name, set);
    }
    for (const auto &[name, value] : parameters)
        job->setParameter(name, value);
    for (const auto &[name, text] : formulas)
        job->setFormula(name, text);
    return job;
}

// ---- PDF ---------------------------------------------------------------------------------
// QPdfWriter draws the pages; it would decode every picture and store it again as a JPEG of
// its own (lossy twice, larger, refused beyond 65,500 pixels a side). So each picture is
// painted as a tiny stand-in, and qpdf then puts the prepared picture in the stand-in's
// image object: a JPEG's own bytes when it needs no change, lossless samples for the rest.

namespace {

// Gives each placed picture a 3 x 1 image: the start mark, the picture's index in the middle pixel
// as 24 bits with red highest, and the end mark. finishPdf reads the index back, so index 300 is
// drawn as (0, 1, 44).
class StandIns : public PictureStandIns
{
public:
    explicit StandIns(const std::vector<PlacedPicture> &placed)
    {
        for (size_t i = 0; i < placed.size(); ++i) {
            // Keyed by the picture's address; placedPictures lists each picture once, so index i
            // also names prepared[i].
            m_index.insert(placed[i].picture.get(), int(i));
            QImage image(3, 1, QImage::Format_RGB32);
            image.setPixel(0, 0, StandInMark);
            image.setPixel(1, 0, qRgb(int(i >> 16) & 0xFF, int(i >> 8) & 0xFF, int(i) & 0xFF));
            image.setPixel(2, 0, StandInEnd);
            m_images.push_back(image);
        }
    }
    QImage standIn(const std::shared_ptr<const Picture> &picture) override
    {
        const int i = m_index.value(picture.get(), -1);
        return i < 0 ? QImage() : m_images[size_t(i)];
    }

private:
    QHash<const Picture *, int> m_index;
    std::vector<QImage> m_images;
};

} // namespace

bool exportPdf(RenderedDocument &document,
               const QString &path,
               const PdfOptions &options,
               QString *errorText)
{
    auto failWith = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    // Everything is laid out first, so the page count and the list of placed pictures are
    // complete.
    document.layoutAll();
    // A document that is not PdfPaintable is painted the way it paints itself, and no pictures are
    // prepared.
    auto *paintable = dynamic_cast<const PdfPaintable *>(&document);
    const std::vector<PlacedPicture> placed =
        paintable ? paintable->placedPictures() : std::vector<PlacedPicture>();
    StandIns standIns(placed);

    // Pictures are prepared on a second thread while the pages are drawn; the drawing
    // thread joins in when it is done.
    std::vector<PdfImage> prepared(placed.size());
    std::atomic<size_t> next{0};
    // Both threads take the next index from the shared counter until it passes the end, so each
    // picture is prepared once and each slot of the presized vector is written by only one thread.
    // With 3 pictures the worker may take 0 and 1, the drawing thread 2, and both stop at 3.
    auto prepare = [&] {
        for (size_t i = next++; i < placed.size(); i = next++)
            prepared[i] = placed[i].picture->pdfImage(placed[i].box, options.archive);
    };
    QByteArray drawn;
    bool painted = false;
    {
        // Declared first in the block, so it is destroyed, and joined, after the painter, writer
        // and buffer; prepared is full when the block ends, even if painting failed.
        std::jthread worker;
        if (!placed.empty())
            worker = std::jthread(prepare);
        QBuffer buffer(&drawn);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Quovanta %1").arg(VersionText()));
        writer.setTitle(options.title);
        if (options.archive)
            writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        // At 1200 dots per inch the painter is scaled by 1200 / 72, about 16.7, so pages are
        // painted in points.
        writer.setResolution(1200);
        // With zero margins the painter's origin is the corner of the page.
        auto fullPage = [&](int page) {
            const QPageLayout l = document.pageLayout(page);
            return QPageLayout(l.pageSize(), l.orientation(), QMarginsF());
        };
        writer.setPageLayout(fullPage(0));
        QPainter painter;
        if (painter.begin(&writer)) {
            const qreal scale = writer.resolution() / 72.0;
            for (int page = 0; page < document.pageCount(); ++page) {
                // Each page's size and orientation are set before the page starts, so pages can
                // differ from one another.
                if (page > 0) {
                    writer.setPageLayout(fullPage(page));
                    writer.newPage();
                }
                painter.save();
                painter.scale(scale, scale);
                if (paintable)
                    paintable->paintPage(painter, page, standIns);
                else
                    document.paintPage(painter, page);
                painter.restore();
            }
            // Only a successful end counts; a painter that never began leaves painted false.
            painted = painter.end();
        }
        // The drawing thread then prepares any pictures the worker has not yet taken.
        prepare();
    }
    if (!painted)
        return failWith(QStringLiteral("Impossibile creare il PDF \"%1\".").arg(path));
    QByteArray finished;
    QString error;
    if (!finishPdf(drawn, prepared, &finished, &error))
        return failWith(QStringLiteral("Impossibile creare il PDF \"%1\": %2").arg(path, error));
    // The drawn bytes are freed before the write, since only the finished copy is needed.
    drawn.clear();
    // Written in one go, so a full disk or a refused folder is told by its cause and the
    // old file stays whole.
    QString why;
    if (!WriteFileAtomically(path, finished, &why))
        return failWith(why);
    return true;
}

} // namespace qv::report
