/*
 * Writes one product under a fixed id and a tree of description nodes beneath it, all in one
 * transaction that is committed only at the end. A single counter numbers every node id, so the
 * ids differ from one another and come out the same on every run. Sheets and paragraphs share one
 * order sequence within the product, while items and contents count from 1 within their parent.
 * Each drawing node's id is also its picture key in Images and Images_Preview, whose bytes cycle
 * through eight demo diagrams encoded once. The session must already hold the tables.
 */
#pragma once

// One large product description for the benchmarks of the description and of the product
// sheet: sheets with items, paragraphs whose sub-paragraphs hold texts, drawings, tables and
// links, about 300 nodes and 40 pictures in all, written straight into the tables.

#include <QImage>

#include <DemoPictures.h>
#include <Session.h>
#include <StoredPicture.h>

namespace qv::bench {

// The product's id, also used as its idImage; its last group is all zeros, which nodeId never
// yields because the node counter starts at 1.
inline const QString product = QStringLiteral("{BE000000-0000-4000-8000-000000000000}");

inline QString nodeId(int n)
{
    // Pads n to twelve decimal digits as the last group, so 7 gives
    // {BE000000-0000-4000-8000-000000000007}.
    return QStringLiteral("{BE000000-0000-4000-8000-%1}").arg(n, 12, 10, QChar(u'0'));
}

// Returns the number of nodes written.
inline int seedLargeDescription(Session &s)
{
    Session::Use use(s);
    // Every insert below goes into this one transaction, and commit() at the end closes it.
    ScopedTransaction t(s);
    s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, idImage, txCodProdotto, "
                             "txDescProdotto) VALUES (?, ?, 'BENCH', 'Gruppo di pompaggio')"),
              {product, product});
    // n numbers node ids across the whole tree, while nodes counts only the rows written through
    // add(); the Images and Images_Preview rows go through s.execute and are not counted.
    int n = 0, nodes = 0;
    auto add = [&](const QString &sql, const QVariantList &values) {
        s.execute(sql, values);
        ++nodes;
    };
    // Sheets take the order values 1 and 2, and the ten paragraphs take 3 to 12.
    int top = 0;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QString id = nodeId(++n);
        add(QStringLiteral("INSERT INTO Prod_Schede (idSchedaProdotto, idProdotto, "
                           "nuOrdineNelProdotto, txDescSchedaProdotto) VALUES (?, ?, ?, ?)"),
            {id, product, ++top, QStringLiteral("Scheda %1").arg(sheet + 1)});
        for (int i = 1; i <= 15; ++i)
            add(QStringLiteral("INSERT INTO Prod_Schede_Voci (idVoceScheda, idSchedaProdotto, "
                               "nuOrdineVoceScheda, txDescVoceScheda) VALUES (?, ?, ?, ?)"),
                {nodeId(++n),
                 id,
                 i,
                 QStringLiteral("Valore tecnico %1: %2 bar").arg(i).arg(i * 2)});
    }
    // Each of the eight diagrams is drawn once and stored twice: at full size, and scaled to fit
    // 454 x 454 with its aspect kept. Its first argument repeats every four indexes.
    QList<QByteArray> full, small;
    for (int v = 0; v < 8; ++v) {
        const QImage image = server::DrawDemoDiagram(server::DemoDiagram(v % 4), v);
        full << StoredPictureFromImage(image).bytes;
        small << StoredPictureFromImage(image.scaled(454, 454, Qt::KeepAspectRatio)).bytes;
    }
    int pictures = 0, links = 0;
    for (int paragraph = 0; paragraph < 10; ++paragraph) {
        const QString id = nodeId(++n);
        add(QStringLiteral("INSERT INTO Prod_Componenti (idCompProdotto, idProdotto, "
                           "nuOrdineNelProdotto, txDescCompProdotto) VALUES (?, ?, ?, ?)"),
            {id, product, ++top, QStringLiteral("Paragrafo %1").arg(paragraph + 1)});
        for (int p = 1; p <= 4; ++p) {
            const QString part = nodeId(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parti (idParteComp, idCompProdotto, "
                               "nuOrdineParteComp, txDescParteComp) VALUES (?, ?, ?, ?)"),
                {part, id, p, QStringLiteral("Sottoparagrafo %1").arg(p)});
            // Orders the contents within one sub-paragraph: the text is 1, the drawing 2, the
            // table 3 and the link 4 when there is one.
            int c = 0;
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Txt (idTxtParte, idParteComp, "
                               "nuOrdineParte, txDescTxtParteRtf, txDescTxtParte) VALUES (?, ?, ?, "
                               "?, ?)"),
                {nodeId(++n),
                 part,
                 ++c,
                 QStringLiteral("<p>Testo <b>descrittivo</b> del sottoparagrafo.</p>"),
                 QStringLiteral("Testo descrittivo del sottoparagrafo.")});
            // This id serves as the node's key, its idImage and the key of both picture rows
            // below.
            const QString image = nodeId(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Img (idImgParte, idImage, idParteComp, "
                               "nuOrdineParte, txDescImgParte) VALUES (?, ?, ?, ?, 'Disegno')"),
                {image, image, part, ++c});
            // Forty drawings share the eight encodings, so drawing k uses encoding k % 8.
            s.execute(QStringLiteral("INSERT INTO Images (idImage, imgImage) VALUES (?, ?)"),
                      {image, full.at(pictures % full.size())});
            s.execute(
                QStringLiteral("INSERT INTO Images_Preview (idImage, imgPreview) VALUES (?, ?)"),
                {image, small.at(pictures % small.size())});
            ++pictures;
            const QString table = nodeId(++n);
            add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Tab (idTabParte, idParteComp, "
                               "nuOrdineParte, txDescTabParte, txDescColVoce, txDescColValore) "
                               "VALUES (?, ?, ?, 'Dati', 'Voce', 'Valore')"),
                {table, part, ++c});
            for (int i = 1; i <= 2; ++i)
                add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Tab_Voci (idTabVoce, idTabParte, "
                                   "nuOrdineVoceTab, txDescColVoce, txDescColValore) VALUES (?, ?, "
                                   "?, 'Voce', 'Valore')"),
                    {nodeId(++n), table, i});
            // Only the first 18 sub-paragraphs get a link: all four of paragraphs 1 to 4 and the
            // first two of paragraph 5.
            if (links < 18) {
                ++links;
                add(QStringLiteral("INSERT INTO Prod_Comp_Parte_Url (idUrlParte, idParteComp, "
                                   "nuOrdineParte, txDescUrlParte, txUrlParte) VALUES (?, ?, ?, "
                                   "'Scheda', 'https://www.ombrianza.it/scheda.pdf')"),
                    {nodeId(++n), part, ++c});
            }
        }
    }
    t.commit();
    // With these counts the result is 300: 32 sheet nodes, plus 10 paragraphs, plus 40
    // sub-paragraphs of 6 nodes each, plus 18 links.
    return nodes;
}

} // namespace qv::bench
