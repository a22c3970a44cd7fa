// Descriptions of the demo catalogue: for each product, by family, a sheet of technical
// values and of materials, paragraphs with formatted texts, bulleted lists, drawings,
// tables and links, as the office would have written them. Values derive from the
// product's place in the catalogue and its nameplate size, so every run writes the same.

#include "DemoRows.h"
#include "Dialect.h"

#include <QDateTime>
#include <QHash>

#include <StoredPicture.h>
#include <atomic>
#include <thread>
#include <vector>

namespace qv::server {

namespace {

// The longer side of a description picture's reduced copy (120 mm at print resolution).
constexpr int NodePreviewSide = 454;

// The encoded bytes of a drawing at full size and of its reduced copy, stored in Images and
// Images_Preview.
struct DrawnPicture
{
    QByteArray full;
    QByteArray preview;
};

// "*bold*" in the source becomes bold in the formatted text and disappears in the plain.
std::pair<QString, QString> richAndPlain(const QString &source)
{
    // Example: "a *b* c" gives rich "<p>a <b>b</b> c</p>" and plain "a b c". Each other character
    // is HTML-escaped on the rich side only.
    QString rich = QStringLiteral("<p>");
    QString plain;
    bool bold = false;
    for (const QChar c : source) {
        if (c == u'*') {
            rich += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
            bold = !bold;
            continue;
        }
        plain += c;
        rich += QString(c).toHtmlEscaped();
    }
    return {rich + QStringLiteral("</p>"), plain};
}

// Formats with the given decimals, drops trailing zeros and a bare point, and uses a comma as
// decimal mark. decimal(22.3) is "22,3", decimal(3.0) is "3" and decimal(0.75, 2) is "0,75". With
// 0 decimals no zero is stripped, so 40 stays "40".
QString decimal(double value, int decimals = 1)
{
    QString text = QString::number(value, 'f', decimals);
    if (decimals > 0)
        while (text.endsWith(u'0'))
            text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.replace(u'.', u',');
}

// Builds the description rows of one product in memory, keyed by table, without touching the
// database. loadDemoDescriptions merges them and inserts them later. Ids come from nextId and
// order numbers from position, so a product's rows come out the same on every run.
class DescriptionWriter
{
public:
    // entered is converted once to the stored date-time form and added to every audited row.
    DescriptionWriter(int productNumber, QString product, QDateTime entered)
        : m_number(productNumber)
        , m_product(std::move(product))
        , m_entered(Dialect::dateTimeValue(entered))
    {}

    // Adds a sheet row under the product, then one item row per entry, numbered 1, 2, … under the
    // sheet; returns the sheet's id.
    QString sheet(const QString &title, const QStringList &items)
    {
        const QString id = nextId();
        add(QStringLiteral("Prod_Schede"), {id, m_product, position(m_product), title, 1});
        for (const QString &item : items)
            add(QStringLiteral("Prod_Schede_Voci"), {nextId(), id, position(id), item, 1});
        return id;
    }

    // Sheets and paragraphs share the product's order counter. Two sheets followed by a paragraph
    // give the paragraph number 3.
    QString paragraph(const QString &title, bool summary = false)
    {
        const QString id = nextId();
        add(QStringLiteral("Prod_Componenti"),
            {id, m_product, position(m_product), title, summary ? 1 : 0, 1});
        return id;
    }

    // An empty title and a quantity of zero or less are stored as typed nulls rather than "" or 0.
    QString
    part(const QString &paragraph, const QString &title, int quantity = 0, bool important = false)
    {
        const QString id = nextId();
        add(QStringLiteral("Prod_Comp_Parti"),
            {id,
             paragraph,
             position(paragraph),
             title.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(title),
             quantity > 0 ? QVariant(quantity) : QVariant(QMetaType(QMetaType::Int)),
             important ? 1 : 0,
             1});
        return id;
    }

    void text(const QString &part, const QString &source, bool bulleted = false)
    {
        // The same source gives both the formatted and the plain column; bulleted marks the row as
        // a list item.
        const auto [rich, plain] = richAndPlain(source);
        add(QStringLiteral("Prod_Comp_Parte_Txt"),
            {nextId(), part, position(part), rich, plain, bulleted ? 1 : 0, 1});
    }

    void bullets(const QString &part, const QStringList &lines)
    {
        // Each line becomes its own bulleted text row, numbered in turn under the part.
        for (const QString &line : lines)
            text(part, line, true);
    }

    // One id serves as the part image's own id and as its idImage, which keys the full picture in
    // Images and the reduced one in Images_Preview. The two picture rows bypass add, so they carry
    // no author or date, matching their columns in tableColumns.
    void image(const QString &part, const QString &caption, const DrawnPicture &picture)
    {
        const QString id = nextId();
        add(QStringLiteral("Prod_Comp_Parte_Img"), {id, id, part, position(part), caption, 1});
        m_rows[QStringLiteral("Images")] << QVariantList{id, picture.full};
        m_rows[QStringLiteral("Images_Preview")] << QVariantList{id, picture.preview};
    }

    void link(const QString &part, const QString &title, const QString &url)
    {
        // A titled link row under the part, numbered with its other children.
        add(QStringLiteral("Prod_Comp_Parte_Url"), {nextId(), part, position(part), title, url, 1});
    }

    // Adds a table row under the part, then one row per item and value pair, numbered under the
    // table.
    void table(const QString &part,
               const QString &title,
               const QString &itemTitle,
               const QString &valueTitle,
               const QList<std::pair<QString, QString>> &items)
    {
        const QString id = nextId();
        add(QStringLiteral("Prod_Comp_Parte_Tab"),
            {id, part, position(part), title, itemTitle, valueTitle, 1});
        for (const auto &[item, value] : items)
            add(QStringLiteral("Prod_Comp_Parte_Tab_Voci"),
                {nextId(), id, position(id), item, value, 1});
    }

    const QHash<QString, QList<QVariantList>> &rows() const { return m_rows; }

private:
    // Audited tables get the office's author and date after their own columns.
    void add(const QString &table, QVariantList values)
    {
        // The author and date go last, matching the last two columns of every audited table in
        // tableColumns.
        values << QStringLiteral("ADMIN") << m_entered;
        m_rows[table] << values;
    }
    // Order numbers count from 1 for each parent id.
    int position(const QString &parent) { return ++m_positions[parent]; }
    // Example: product 7's third id carries 0007 in the group after the fixed prefix and
    // 000000000003 as its last group. The product number keeps ids of different products apart.
    QString nextId()
    {
        return QStringLiteral("{D35C%1-0000-4000-8000-%2}")
            .arg(m_number, 4, 10, QChar(u'0'))
            .arg(++m_sequence, 12, 10, QChar(u'0'));
    }

    int m_number;
    QString m_product;
    QVariant m_entered;
    int m_sequence = 0;
    // The last order number handed out under each parent id.
    QHash<QString, int> m_positions;
    // Rows per table, each value list in that table's column order from tableColumns.
    QHash<QString, QList<QVariantList>> m_rows;
};

// Lists the columns of each description table in the order DescriptionWriter adds values. The list
// order is also the insert order, with Images and Images_Preview ahead of Prod_Comp_Parte_Img,
// which refers to their id.
const QList<std::pair<QString, QStringList>> &tableColumns()
{
    static const QList<std::pair<QString, QStringList>> columns = [] {
        // Splits a space-separated list of column names.
        auto c = [](const char *names) {
            return QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts);
        };
        return QList<std::pair<QString, QStringList>>{
            {QStringLiteral("Prod_Schede"),
             c("idSchedaProdotto idProdotto nuOrdineNelProdotto txDescSchedaProdotto "
               "flSchedaProdottoAttiva txUtenteIn dtIn")},
            {QStringLiteral("Prod_Schede_Voci"),
             c("idVoceScheda idSchedaProdotto nuOrdineVoceScheda txDescVoceScheda "
               "flVoceSchedaAttiva txUtenteIn dtIn")},
            {QStringLiteral("Prod_Componenti"),
             c("idCompProdotto idProdotto nuOrdineNelProdotto txDescCompProdotto "
               "flCompProdottoRiepilogo flCompProdottoAttivo txUtenteIn dtIn")},
            {QStringLiteral("Prod_Comp_Parti"),
             c("idParteComp idCompProdotto nuOrdineParteComp txDescParteComp nuQuantitaParte "
               "flParteCompImportante flParteCompAttiva txUtenteIn dtIn")},
            {QStringLiteral("Prod_Comp_Parte_Txt"),
             c("idTxtParte idParteComp nuOrdineParte txDescTxtParteRtf txDescTxtParte "
               "flTestoInElenco flTxtParteAttiva txUtenteIn dtIn")},
            {QStringLiteral("Images"), c("idImage imgImage")},
            {QStringLiteral("Images_Preview"), c("idImage imgPreview")},
            {QStringLiteral("Prod_Comp_Parte_Img"),
             c("idImgParte idImage idParteComp nuOrdineParte txDescImgParte flImgParteAttiva "
               "txUtenteIn dtIn")},
            {QStringLiteral("Prod_Comp_Parte_Url"),
             c("idUrlParte idParteComp nuOrdineParte txDescUrlParte txUrlParte "
               "flUrlParteAttiva txUtenteIn dtIn")},
            {QStringLiteral("Prod_Comp_Parte_Tab"),
             c("idTabParte idParteComp nuOrdineParte txDescTabParte txDescColVoce "
               "txDescColValore flTabParteAttiva txUtenteIn dtIn")},
            {QStringLiteral("Prod_Comp_Parte_Tab_Voci"),
             c("idTabVoce idTabParte nuOrdineVoceTab txDescColVoce txDescColValore "
               "flVoceTabAttiva txUtenteIn dtIn")},
        };
    }();
    return columns;
}

// Encodes the full drawing, then a copy scaled with its proportions kept, so its longer side is
// NodePreviewSide.
DrawnPicture draw(DemoDiagram diagram, int variant)
{
    const QImage image = DrawDemoDiagram(diagram, variant);
    return {StoredPictureFromImage(image).bytes,
            StoredPictureFromImage(image.scaled(NodePreviewSide,
                                                NodePreviewSide,
                                                Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation))
                .bytes};
}

// The drawings the descriptions use, each drawn once. Drawing and encoding are most of
// the loading time and need no database, so they run on every core at once.
class Pictures
{
public:
    void drawAll()
    {
        // 5 + 4 + 4 + 3 gives 16 drawings. The counts match the n % 5, n % 4 and n % 3 used by the
        // describe functions, so get finds every drawing they ask for.
        const QList<std::pair<DemoDiagram, int>> used = {{DemoDiagram::PerformanceCurve, 5},
                                                         {DemoDiagram::DimensionDrawing, 4},
                                                         {DemoDiagram::ValveSection, 4},
                                                         {DemoDiagram::InstallationScheme, 3}};
        QList<std::pair<DemoDiagram, int>> jobs;
        for (const auto &[diagram, variants] : used)
            for (int v = 0; v < variants; ++v)
                jobs << std::pair{diagram, v};
        QList<DrawnPicture> drawn(jobs.size());
        // Each thread takes the next index from the atomic counter and writes only that slot of
        // drawn, so no job is drawn twice. A thread stops once the index it takes passes the last
        // job.
        std::atomic<qsizetype> next{0};
        auto work = [&] {
            for (qsizetype i = next++; i < jobs.size(); i = next++)
                drawn[i] = draw(jobs.at(i).first, jobs.at(i).second);
        };
        // hardware_concurrency may return 0; bounding it to 1..8 and keeping one for the calling
        // thread gives 0 to 7 helpers. Example: 4 cores give 3 helpers plus the caller.
        const unsigned helpers = qBound(1u, std::thread::hardware_concurrency(), 8u) - 1;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < helpers; ++t)
            threads.emplace_back(work);
        // The calling thread draws too, then joins every helper before drawn is read.
        work();
        for (std::thread &t : threads)
            t.join();
        // The hash is filled only after the join, from the calling thread alone.
        for (qsizetype i = 0; i < jobs.size(); ++i)
            m_drawn.insert(key(jobs.at(i).first, jobs.at(i).second), drawn.at(i));
    }

    // A drawing that drawAll did not make is drawn on the spot and kept for later calls.
    const DrawnPicture &get(DemoDiagram diagram, int variant)
    {
        auto it = m_drawn.find(key(diagram, variant));
        if (it == m_drawn.end())
            it = m_drawn.insert(key(diagram, variant), draw(diagram, variant));
        return *it;
    }

private:
    // Distinct for each pair as long as variants stay below 100.
    static int key(DemoDiagram diagram, int variant) { return int(diagram) * 100 + variant; }
    QHash<int, DrawnPicture> m_drawn;
};

QString sheetUrl(const DemoDescribedProduct &p)
{
    // The link is built from the lower-cased product code.
    return QStringLiteral("https://www.ombrianza.it/schede/%1.pdf").arg(p.code.toLower());
}

void describePump(DescriptionWriter &w, const DemoDescribedProduct &p, int n, Pictures &pictures)
{
    // The motor power is picked from these values by n % 8.
    static const double powers[] = {0.75, 1.1, 1.5, 2.2, 3.0, 4.0, 5.5, 7.5};
    const bool submersible = p.artwork == DemoArtwork::SubmersiblePump;
    const bool vertical = p.artwork == DemoArtwork::VerticalPump;
    // Example n = 3: flow 6 + 21 = 27, head 18 + 33 = 51, power 2.2, single-phase since only
    // powers above 2.2 are three-phase. For n = 5: flow 41, head 73, power 4.0, three-phase.
    const double flow = 6 + (n * 7) % 40;
    const double head = 18 + (n * 11) % 60;
    const double power = powers[n % 8];
    // Vertical pumps are rated 16 bar, the others 10.
    const int pressure = vertical ? 16 : 10;
    w.sheet(QStringLiteral("Dati tecnici"),
            {QStringLiteral("Portata massima: %1 m³/h").arg(decimal(flow)),
             QStringLiteral("Prevalenza massima: %1 m").arg(decimal(head)),
             QStringLiteral("Potenza nominale del motore: %1 kW").arg(decimal(power, 2)),
             QStringLiteral("Alimentazione: %1")
                 .arg(power > 2.2 ? QStringLiteral("trifase 400 V 50 Hz")
                                  : QStringLiteral("monofase 230 V 50 Hz")),
             QStringLiteral("Pressione massima di esercizio: %1 bar").arg(pressure),
             QStringLiteral("Temperatura del liquido: da -15 a %1 °C").arg(submersible ? 40 : 90),
             QStringLiteral("Grado di protezione: %1")
                 .arg(submersible ? QStringLiteral("IP68") : QStringLiteral("IP55"))});
    // A case-sensitive substring test on the description picks stainless steel for body and
    // impeller.
    const bool inox = p.description.contains(QStringLiteral("inox"));
    w.sheet(
        QStringLiteral("Materiali"),
        {QStringLiteral("Corpo pompa: %1")
             .arg(inox ? QStringLiteral("acciaio inox AISI 316")
                       : QStringLiteral("ghisa EN-GJL-250")),
         QStringLiteral("Girante: %1")
             .arg(inox ? QStringLiteral("acciaio inox AISI 316") : QStringLiteral("ottone CW617N")),
         QStringLiteral("Albero motore: acciaio inox AISI 420"),
         QStringLiteral("Tenuta meccanica: carbone / ceramica / NBR")});

    // The summary paragraph: text, bullets and the performance curve under one part, a dimension
    // drawing and its table under another.
    const QString description = w.paragraph(QStringLiteral("Descrizione"), true);
    const QString features = w.part(description, QStringLiteral("Caratteristiche"));
    w.text(features,
           QStringLiteral("%1 progettata per il *servizio continuo*, con motore asincrono "
                          "chiuso a ventilazione esterna e cuscinetti prelubrificati a vita. "
                          "Adatta al pompaggio di %2.")
               .arg(p.description,
                    submersible ? QStringLiteral("acque reflue e cariche con corpi solidi "
                                                 "in sospensione")
                                : QStringLiteral("acqua pulita o leggermente additivata, "
                                                 "priva di parti abrasive")));
    w.bullets(features,
              {QStringLiteral("Impianti di pressurizzazione e sollevamento"),
               QStringLiteral("Irrigazione e circolazione in impianti industriali"),
               QStringLiteral("Trasferimento di liquidi puliti da serbatoi e vasche")});
    w.image(features,
            QStringLiteral("Curva caratteristica portata / prevalenza"),
            pictures.get(DemoDiagram::PerformanceCurve, n % 5));
    const QString sizes = w.part(description, QStringLiteral("Dimensioni e pesi"));
    w.image(sizes,
            QStringLiteral("Disegno d'ingombro"),
            pictures.get(DemoDiagram::DimensionDrawing, n % 4));
    // Example n = 3: length 420 + 39 = 459 mm, height 459 / 2 + 40 = 269 mm by integer division,
    // weight 8 + 2.2 × 6.5 = 22.3 kg shown as "22,3". The suction DN is the nameplate digits plus
    // 15.
    const int length = 420 + (n * 13) % 260;
    w.table(sizes,
            QStringLiteral("Dimensioni d'ingombro"),
            QStringLiteral("Quota"),
            QStringLiteral("Valore"),
            {{QStringLiteral("A - lunghezza totale"), QStringLiteral("%1 mm").arg(length)},
             {QStringLiteral("H - altezza"), QStringLiteral("%1 mm").arg(length / 2 + 40)},
             {QStringLiteral("DN aspirazione"), QStringLiteral("%1").arg(p.digits.toInt() + 15)},
             {QStringLiteral("DN mandata"), p.digits},
             {QStringLiteral("Peso"), QStringLiteral("%1 kg").arg(decimal(8 + power * 6.5))}});

    const QString install = w.paragraph(QStringLiteral("Installazione e manutenzione"));
    // The warnings part is flagged important; submersible pumps also show their installation
    // scheme there.
    const QString warnings = w.part(install, QStringLiteral("Avvertenze"), 0, true);
    w.text(warnings,
           QStringLiteral("*Non far funzionare la pompa a secco.* Prima dell'avviamento "
                          "riempire completamente il corpo pompa e la tubazione di "
                          "aspirazione; verificare il senso di rotazione del motore."));
    if (submersible)
        w.image(warnings,
                QStringLiteral("Schema di installazione in vasca con galleggiante"),
                pictures.get(DemoDiagram::InstallationScheme, n % 3));
    // The supply part carries quantity 1 and ends with the data-sheet link.
    const QString supply = w.part(install, QStringLiteral("Fornitura"), 1);
    w.text(supply,
           QStringLiteral("Pompa completa di motore, collaudata idraulicamente, con manuale "
                          "di installazione e dichiarazione di conformità CE."));
    w.link(supply, QStringLiteral("Scheda tecnica in formato PDF"), sheetUrl(p));
}

void describeValve(DescriptionWriter &w, const DemoDescribedProduct &p, int n, Pictures &pictures)
{
    // toInt gives 0 when the digits are not a number.
    const int dn = p.digits.toInt();
    // Brass and wafer come from substrings of the description. For the connections brass is tested
    // before wafer, and flanged is the fallback.
    const bool brass = p.description.contains(QStringLiteral("ottone"));
    const bool wafer = p.description.contains(QStringLiteral("farfalla"));
    w.sheet(QStringLiteral("Dati tecnici"),
            {QStringLiteral("Diametro nominale: DN %1").arg(dn),
             QStringLiteral("Pressione nominale: PN %1").arg(brass ? 30 : 16),
             QStringLiteral("Temperatura di esercizio: da -10 a %1 °C").arg(brass ? 120 : 90),
             QStringLiteral("Attacchi: %1")
                 .arg(brass   ? QStringLiteral("filettati femmina UNI ISO 228")
                      : wafer ? QStringLiteral("wafer tra flange PN 10/16")
                              : QStringLiteral("flangiati UNI EN 1092-2")),
             QStringLiteral("Azionamento: %1")
                 .arg(p.artwork == DemoArtwork::HandwheelValve ? QStringLiteral("volantino")
                                                               : QStringLiteral("leva"))});
    const QString build = w.paragraph(QStringLiteral("Costruzione"), true);
    const QString materials = w.part(build, QStringLiteral("Materiali"));
    w.table(
        materials,
        QStringLiteral("Materiali dei componenti"),
        QStringLiteral("Componente"),
        QStringLiteral("Materiale"),
        {{QStringLiteral("Corpo"),
          brass ? QStringLiteral("ottone CW617N nichelato") : QStringLiteral("ghisa EN-GJS-400")},
         {QStringLiteral("Otturatore"),
          brass ? QStringLiteral("ottone cromato") : QStringLiteral("acciaio inox AISI 304")},
         {QStringLiteral("Guarnizioni"), QStringLiteral("PTFE / EPDM")},
         {QStringLiteral("Comando"), QStringLiteral("acciaio verniciato")}});
    const QString drawing = w.part(build, QStringLiteral("Sezione"));
    w.image(drawing,
            QStringLiteral("Sezione della valvola"),
            pictures.get(DemoDiagram::ValveSection, n % 4));
    w.text(drawing,
           QStringLiteral("Perdite di carico ridotte grazie al *passaggio totale*; "
                          "manovra di apertura e chiusura in un quarto di giro."));
    const QString use = w.paragraph(QStringLiteral("Impiego"));
    // Untitled, so the part's title is stored as null.
    const QString fields = w.part(use, QString());
    w.bullets(fields,
              {QStringLiteral("Acqua potabile e di processo"),
               QStringLiteral("Impianti di riscaldamento e raffrescamento"),
               QStringLiteral("Aria compressa e gas inerti")});
    w.link(fields, QStringLiteral("Certificato di prova in formato PDF"), sheetUrl(p));
}

void describeFitting(DescriptionWriter &w, const DemoDescribedProduct &p)
{
    // Four digits name two diameters, so "5040" becomes "50 x 40"; any other length is used as it
    // stands.
    const QString dn = p.digits.size() == 4
                           ? p.digits.left(2) + QStringLiteral(" x ") + p.digits.mid(2)
                           : p.digits;
    const bool inox = p.description.contains(QStringLiteral("inox"));
    w.sheet(QStringLiteral("Dati tecnici"),
            {QStringLiteral("Diametro nominale: DN %1").arg(dn),
             QStringLiteral("Materiale: %1")
                 .arg(inox ? QStringLiteral("acciaio inox AISI 316L")
                           : QStringLiteral("acciaio P235GH")),
             QStringLiteral("Norma di riferimento: UNI EN 10253"),
             QStringLiteral("Estremità: a saldare di testa")});
    const QString use = w.paragraph(QStringLiteral("Impiego"), true);
    const QString part = w.part(use, QString());
    w.text(part,
           QStringLiteral("Raccordo senza saldatura per tubazioni di impianti idraulici "
                          "e industriali; fornito *sabbiato e protetto* con vernice "
                          "antiruggine."));
    w.bullets(part,
              {QStringLiteral("Spessore serie normale"),
               QStringLiteral("Marcatura con diametro, materiale e colata")});
}

void describeAccessory(DescriptionWriter &w,
                       const DemoDescribedProduct &p,
                       int n,
                       Pictures &pictures)
{
    QStringList items;
    QString text;
    // Gauges, control panels and float switches get their own items and text. Every other artwork
    // is described as a pipe accessory.
    switch (p.artwork) {
    case DemoArtwork::Gauge:
        items = {QStringLiteral("Campo di misura: 0-%1 bar").arg(p.digits),
                 QStringLiteral("Diametro quadrante: 63 mm"),
                 QStringLiteral("Attacco: radiale 1/4\" gas"),
                 QStringLiteral("Classe di precisione: 1,6")};
        text = QStringLiteral("Manometro con cassa in *acciaio inox* e riempimento in glicerina, "
                              "che smorza le vibrazioni della lancetta.");
        break;
    case DemoArtwork::ControlPanel:
        items = {QStringLiteral("Tensione di alimentazione: %1 V").arg(p.digits),
                 QStringLiteral("Grado di protezione: IP55"),
                 QStringLiteral("Protezione contro la marcia a secco")};
        text = QStringLiteral("Quadro di comando e protezione per una elettropompa, con "
                              "*salvamotore* e spie di stato sul fronte.");
        break;
    case DemoArtwork::FloatSwitch:
        items = {QStringLiteral("Lunghezza cavo: %1 m").arg(p.digits),
                 QStringLiteral("Contatto: in scambio 10 A 250 V")};
        text = QStringLiteral("Interruttore di livello a galleggiante per il comando automatico "
                              "delle pompe sommerse.");
        break;
    default:
        items = {QStringLiteral("Diametro nominale: DN %1").arg(p.digits),
                 QStringLiteral("Materiale: %1")
                     .arg(p.artwork == DemoArtwork::Sleeve ? QStringLiteral("gomma EPDM")
                          : p.description.contains(QStringLiteral("ghisa"))
                              ? QStringLiteral("ghisa")
                              : QStringLiteral("acciaio zincato"))};
        text = QStringLiteral("Accessorio di completamento per l'installazione delle pompe e "
                              "delle valvole del catalogo.");
        break;
    }
    w.sheet(QStringLiteral("Caratteristiche"), items);
    const QString description = w.paragraph(QStringLiteral("Descrizione"));
    const QString part = w.part(description, QString(), 1);
    w.text(part, text);
    // Only float switches get a picture.
    if (p.artwork == DemoArtwork::FloatSwitch)
        w.image(part,
                QStringLiteral("Esempio di installazione"),
                pictures.get(DemoDiagram::InstallationScheme, n % 3));
}

void describeDocument(DescriptionWriter &w, const DemoDescribedProduct &p)
{
    const QString contents = w.paragraph(QStringLiteral("Contenuto del documento"), true);
    // The part's title is the product's own description.
    const QString part = w.part(contents, p.description);
    w.text(part,
           QStringLiteral("Documento fornito in lingua italiana, in formato cartaceo e "
                          "*elettronico*, allegato alla fornitura."));
    w.bullets(part,
              {QStringLiteral("Dati di identificazione del prodotto"),
               QStringLiteral("Norme e direttive di riferimento"),
               QStringLiteral("Istruzioni e avvertenze per l'operatore"),
               QStringLiteral("Firma del responsabile tecnico")});
    w.link(part, QStringLiteral("Versione elettronica"), sheetUrl(p));
}

} // namespace

// For each product not yet described, builds its rows with a DescriptionWriter and gathers all of
// them by table. Each table is then inserted in tableColumns order.
void loadDemoDescriptions(Session &session, const QList<DemoDescribedProduct> &products)
{
    Pictures pictures;
    bool drawn = false; // a second load draws nothing
    QHash<QString, QList<QVariantList>> rows;
    // Entries are dated 250 days before today at 9:30, and product n gets n days after that.
    const QDateTime entered(QDate::currentDate().addDays(-250), QTime(9, 30));
    // n counts from 1; it feeds the id group, the derived values and the picture variants.
    for (int n = 1; n <= products.size(); ++n) {
        const DemoDescribedProduct &p = products.at(n - 1);
        // A description written (or changed) by the office stays as it is.
        if (session
                .query(QStringLiteral("SELECT 1 FROM Prod_Schede WHERE idProdotto = ? UNION ALL "
                                      "SELECT 1 FROM Prod_Componenti WHERE idProdotto = ?"),
                       {p.id, p.id})
                .rowCount() > 0)
            continue;
        // The pictures are drawn at the first product that needs them, and only once.
        if (!drawn) {
            pictures.drawAll();
            drawn = true;
        }
        DescriptionWriter w(n, p.id, entered.addDays(n));
        // Documentation is tested first, then accessory, then the pump and valve artworks;
        // anything else is described as a fitting.
        if (p.documentation)
            describeDocument(w, p);
        else if (p.accessory)
            describeAccessory(w, p, n, pictures);
        else if (p.artwork == DemoArtwork::MonoblockPump ||
                 p.artwork == DemoArtwork::SubmersiblePump ||
                 p.artwork == DemoArtwork::VerticalPump)
            describePump(w, p, n, pictures);
        else if (p.artwork == DemoArtwork::LeverValve || p.artwork == DemoArtwork::HandwheelValve)
            describeValve(w, p, n, pictures);
        else
            describeFitting(w, p);
        // Each product's rows are appended after those of earlier products, table by table.
        for (auto it = w.rows().cbegin(); it != w.rows().cend(); ++it)
            rows[it.key()] += it.value();
    }
    // Parents before children; a few products per statement keep the pictures' batches small.
    for (const auto &[table, columns] : tableColumns()) {
        // A table no product wrote to gives an empty list, and no insert runs.
        const QList<QVariantList> &all = rows.value(table);
        // Picture tables go 8 rows per insertDemoRows call, the others 100.
        const int batch = table.startsWith(QStringLiteral("Images")) ? 8 : 100;
        for (qsizetype i = 0; i < all.size(); i += batch)
            insertDemoRows(session, table, columns, all.mid(i, batch));
    }
}

} // namespace qv::server
