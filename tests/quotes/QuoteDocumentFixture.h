/*
 * Fills a test database with one quote whose document exercises each kind of row. It first lays
 * down the shared catalogue through insertQuoteCatalogue, then adds the firm and customer rows and
 * six drawn PNG pictures. Next come the pump's sheet and its description component, whose parts
 * carry texts, pictures, a table and a link, all keyed by ids from docIdOf. Only after that does
 * it create quote 1 with insertQuote, attach the customer and a note, and add two lines whose
 * amounts are then overwritten to show discounts. Rows refer to each other only through these ids,
 * so a changed group or number must change in every row that refers to it.
 */
#pragma once

// A quote whose document shows every kind of row: the firm and the customer, a pump with
// its picture, a sheet with a list value, a paragraph with a plain text, a panorama
// picture, a bulleted list, a row of three pictures, a table and a web link; a discounted
// amount and an accessory line. Pictures are drawn here in known proportions.

#include "QuoteFixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace qv::test {

// A picture of the given size: a coloured field with a darker frame and a white disc, so
// that a fitted copy shows where it was placed and how it was cut.
inline QByteArray drawnPicture(QSize size, const QColor &colour)
{
    // RGB32 carries no alpha, so the encoded PNG is opaque, and fill paints the whole field before
    // the frame and disc go on top.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame's pen width scales with the picture's width but never drops below 2 px: 600 wide
    // gives 10, 300 gives 5, and 200 gives 3.
    painter.setPen(QPen(colour.darker(160), qMax(2, size.width() / 60)));
    // The frame is inset from the image's edges so that its stroke is not cut off at the border.
    painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
    painter.setBrush(Qt::white);
    // The disc's diameter is half the shorter side: 600 × 400 gives 200, 300 × 500 gives 150.
    const int d = qMin(size.width(), size.height()) / 2;
    // Shifting the square by the centre minus half the diameter centres the disc. For 600 × 400
    // the rect's centre is (299, 199), so the disc starts at (199, 99).
    painter.drawEllipse(QRect(0, 0, d, d).translated(image.rect().center() - QPoint(d / 2, d / 2)));
    // Painting is finished before the image is encoded, so the PNG holds the complete drawing.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes the PNG straight into the returned byte array, which is what the imgImage
    // column receives.
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the group zero-padded to 8 digits in the first field and n padded to 12 in the last, so
// docIdOf(80, 3) gives {00000080-0000-0000-0000-000000000003}. The groups used here (60 to 90)
// keep each table's ids apart from each other and from quoteIdOf's, whose first field is all
// zeros.
inline QString docIdOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QLatin1Char('0'))
        .arg(n, 12, 10, QLatin1Char('0'));
}

// Quote 1 (numbered by the server) for customer 70: line 101 pump PC-100 × 2 at 100,00 €
// less 10 %, line 102 the accessory valve VS-1 at 1.000,00 € less 50 €.
inline QString insertDocumentQuote(Session &s)
{
    // Products 1 and 2 and list 11 must exist before the image updates, sheet values and lines
    // below refer to them.
    insertQuoteCatalogue(s);
    insertRow(s,
              QStringLiteral("Societa"),
              {{"idSocieta", docIdOf(60, 1)},
               {"txRagioneSociale", "Idraulica Padana S.r.l."},
               {"txIndirizzo", "Via Emilia 120"},
               {"txCap", "41121"},
               {"txLocalita", "Modena"},
               {"txCodProvincia", "MO"},
               {"txPartitaIVA", "01234567897"},
               {"txCodiceFiscale", "01234567897"},
               {"txTelefoni", "059 123456"},
               {"txEmail", "info@idraulicapadana.it"},
               {"txSitoWeb", "www.idraulicapadana.it"}});
    // The customer's id, group 70, is set later as the quote's idCliente.
    insertRow(s,
              QStringLiteral("Clienti"),
              {{"idCliente", docIdOf(70, 1)},
               {"txCodCliente", "C0001"},
               {"txDenominazione", "Acquedotti del Frignano S.p.A."},
               {"txIndirizzo", "Via Giardini 45"},
               {"txCap", "41026"},
               {"txLocalita", "Pavullo nel Frignano"},
               {"txProvincia", "MO"},
               {"txPartitaIVA", "09876543210"}});

    // Pictures: the pump 600 × 400 (horizontal), the valve 300 × 500 (vertical), a
    // panorama 800 × 320 and a row of a square, a tall panorama and a near-square.
    struct Picture
    {
        int n;
        QSize size;
        QColor colour;
    };
    // Numbers 1 to 6 become image ids in group 80. Pictures 1 and 2 go to the pump and the valve,
    // and 3 to 6 go to the description's parts.
    const Picture pictures[] = {{1, {600, 400}, QColor(0x2f, 0x6f, 0xb0)},
                                {2, {300, 500}, QColor(0xb0, 0x5a, 0x2f)},
                                {3, {800, 320}, QColor(0x3a, 0x9a, 0x5a)},
                                {4, {300, 300}, QColor(0x8a, 0x3a, 0x9a)},
                                {5, {200, 400}, QColor(0x9a, 0x8a, 0x2a)},
                                {6, {400, 320}, QColor(0x2a, 0x8a, 0x9a)}};
    for (const Picture &p : pictures)
        insertRow(s,
                  QStringLiteral("Images"),
                  {{"idImage", docIdOf(80, p.n)}, {"imgImage", drawnPicture(p.size, p.colour)}});
    s.execute(QStringLiteral("UPDATE Prodotti SET idImage = ? WHERE idProdotto = ?"),
              {docIdOf(80, 1), quoteIdOf(1)});
    s.execute(QStringLiteral("UPDATE Prodotti SET idImage = ? WHERE idProdotto = ?"),
              {docIdOf(80, 2), quoteIdOf(2)});

    // The pump's description.
    insertRow(s,
              QStringLiteral("Prod_Schede"),
              {{"idSchedaProdotto", docIdOf(81, 1)},
               {"idProdotto", quoteIdOf(1)},
               {"nuOrdineNelProdotto", 1},
               {"txDescSchedaProdotto", "Dati tecnici"}});
    // Each pair is a sheet entry's label and its value.
    const std::pair<const char *, const char *> items[] = {{"Portata massima", "12 m³/h"},
                                                           {"Prevalenza massima", "48 m"}};
    // Each pass writes entry i + 1 (group 82) and then its value (group 83), both under sheet
    // 81/1. The value also names list 11, so the values belong to that list.
    for (int i = 0; i < 2; ++i) {
        insertRow(s,
                  QStringLiteral("Prod_Schede_Voci"),
                  {{"idVoceScheda", docIdOf(82, i + 1)},
                   {"idSchedaProdotto", docIdOf(81, 1)},
                   {"nuOrdineVoceScheda", i + 1},
                   {"txDescVoceScheda", QString::fromUtf8(items[i].first)}});
        insertRow(s,
                  QStringLiteral("Prod_List_Scheda_Valori"),
                  {{"idListSchedaValore", docIdOf(83, i + 1)},
                   {"idProdListino", quoteIdOf(11)},
                   {"idSchedaProdotto", docIdOf(81, 1)},
                   {"idVoceScheda", docIdOf(82, i + 1)},
                   {"txValoreVoceScheda", QString::fromUtf8(items[i].second)}});
    }
    // The description comes second in the product's order, after the sheet at 1, and is marked
    // with flCompProdottoRiepilogo.
    insertRow(s,
              QStringLiteral("Prod_Componenti"),
              {{"idCompProdotto", docIdOf(84, 1)},
               {"idProdotto", quoteIdOf(1)},
               {"nuOrdineNelProdotto", 2},
               {"txDescCompProdotto", "Descrizione"},
               {"flCompProdottoRiepilogo", 1}});
    // Parts 1 to 4 get ids in group 85, and the texts, pictures, table and link below attach to
    // them by that number.
    const char *parts[] = {"Caratteristiche", "Vantaggi", "Particolari", "Dimensioni"};
    for (int p = 0; p < 4; ++p)
        insertRow(s,
                  QStringLiteral("Prod_Comp_Parti"),
                  {{"idParteComp", docIdOf(85, p + 1)},
                   {"idCompProdotto", docIdOf(84, 1)},
                   {"nuOrdineParteComp", p + 1},
                   {"txDescParteComp", QString::fromUtf8(parts[p])},
                   {"nuQuantitaParte", 1}});
    struct Text
    {
        int n, part;
        const char *text;
        int inList;
    };
    // Text 1 is a plain paragraph in part 1 (flTestoInElenco 0). Texts 2 and 3 are list items in
    // part 2, and their order comes from n.
    const Text texts[] = {
        {1,
         1,
         "Corpo pompa e girante in acciaio inox AISI 316, tenuta meccanica in carburo di "
         "silicio.",
         0},
        {2, 2, "Consumi ridotti del 20 %", 1},
        {3, 2, "Manutenzione senza smontare le tubazioni", 1}};
    for (const Text &t : texts)
        insertRow(s,
                  QStringLiteral("Prod_Comp_Parte_Txt"),
                  {{"idTxtParte", docIdOf(86, t.n)},
                   {"idParteComp", docIdOf(85, t.part)},
                   {"nuOrdineParte", t.n},
                   {"txDescTxtParte", QString::fromUtf8(t.text)},
                   {"flTestoInElenco", t.inList}});
    // Picture 3 stands alone in part 1, and pictures 4 to 6 form the row in part 3. Order 10 +
    // picture gives 13 to 16, so in part 1 the panorama follows the paragraph at order 1.
    const std::pair<int, int> images[] = {{3, 1}, {4, 3}, {5, 3}, {6, 3}};
    for (const auto &[picture, part] : images)
        insertRow(s,
                  QStringLiteral("Prod_Comp_Parte_Img"),
                  {{"idImgParte", docIdOf(87, picture)},
                   {"idImage", docIdOf(80, picture)},
                   {"idParteComp", docIdOf(85, part)},
                   {"nuOrdineParte", 10 + picture},
                   {"txDescImgParte", QStringLiteral("Figura %1").arg(picture)}});
    // The table sits in part 4 at order 1, ahead of the link at order 2; its column headers are
    // Quota and mm.
    insertRow(s,
              QStringLiteral("Prod_Comp_Parte_Tab"),
              {{"idTabParte", docIdOf(88, 1)},
               {"idParteComp", docIdOf(85, 4)},
               {"nuOrdineParte", 1},
               {"txDescTabParte", "Ingombri"},
               {"txDescColVoce", "Quota"},
               {"txDescColValore", "mm"}});
    const std::pair<const char *, const char *> rows[] = {{"Lunghezza", "420"}, {"Altezza", "260"}};
    for (int i = 0; i < 2; ++i)
        insertRow(s,
                  QStringLiteral("Prod_Comp_Parte_Tab_Voci"),
                  {{"idTabVoce", docIdOf(89, i + 1)},
                   {"idTabParte", docIdOf(88, 1)},
                   {"nuOrdineVoceTab", i + 1},
                   {"txDescColVoce", QString::fromUtf8(rows[i].first)},
                   {"txDescColValore", QString::fromUtf8(rows[i].second)}});
    // The link shares part 4 with the table and follows it at order 2.
    insertRow(s,
              QStringLiteral("Prod_Comp_Parte_Url"),
              {{"idUrlParte", docIdOf(90, 1)},
               {"idParteComp", docIdOf(85, 4)},
               {"nuOrdineParte", 2},
               {"txDescUrlParte", "Scheda tecnica"},
               {"txUrlParte", "https://www.idraulicapadana.it/pc-100"}});

    // The quote is created only after its catalogue exists, and its number comes from the server
    // inside insertQuote.
    insertQuote(s, 1);
    s.execute(QStringLiteral("UPDATE Preventivi SET idCliente = ?, txNotePreventivo = ? WHERE "
                             "idPreventivo = ?"),
              {docIdOf(70, 1), QStringLiteral("Prezzi franco nostro stabilimento."), quoteIdOf(1)});
    insertLine(s, 1, 101, 1, 1, 11);
    insertLine(s, 1, 102, 2, 2, 21);
    // 90 is 100 less the full 10 % allowed by list 11, for 2 pieces.
    s.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET vlImporto = 90, nuQuantita = 2 "
                             "WHERE idPreventivoDet = ?"),
              {quoteIdOf(101)});
    // 950 is 1000 less 50, exactly the maximum discount value of list 21.
    s.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET vlImporto = 950 WHERE "
                             "idPreventivoDet = ?"),
              {quoteIdOf(102)});
    return quoteIdOf(1);
}

} // namespace qv::test
