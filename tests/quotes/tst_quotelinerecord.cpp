// The quote line record and the pricing rules without widgets or database: picture shape,
// line kinds, quantity texts, the discount relations and limits, and the calls' statements.

#include <QBuffer>
#include <QTest>

#include <DataSet.h>
#include <QuoteLineCalls.h>
#include <QuoteLinePricing.h>
#include <QuoteLineRecord.h>
#include <Routines.h>
#include <cmath>

using namespace qv;

// Registers ProcCall as a metatype so calls_data can put call objects into a QTest column and
// calls can QFETCH them back.
Q_DECLARE_METATYPE(qv::ProcCall)

class TestQuoteLineRecord : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every slot; the expected texts below use a comma for decimals and a dot for
    // thousands ("2,50", "1.500", "50,00"), so they depend on these format settings being applied
    // first.
    void initTestCase() { ApplyFormatSettings(); }

    // The aspect is the shorter side over the longer one, as a percent, whichever way round the
    // picture is. 400x300 and 300x400 both give 300/400 = 75, and exactly 75 counts as square.
    // 400x299 gives 74.75 and is horizontal, and 200x400 gives 50 and is vertical. With no picture
    // the aspect is 0 and no shape flag is set.
    void aspectRatio_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QString>("shape");
        QTest::newRow("400x300 square") << 400 << 300 << 75.0 << "square";
        QTest::newRow("400x299 horizontal") << 400 << 299 << 74.75 << "horizontal";
        QTest::newRow("300x400 square") << 300 << 400 << 75.0 << "square";
        QTest::newRow("200x400 vertical") << 200 << 400 << 50.0 << "vertical";
        QTest::newRow("none") << 0 << 0 << 0.0 << "";
    }
    void aspectRatio()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, aspect);
        QFETCH(QString, shape);
        TQVTDettPrev line;
        line.bNoImage = false;
        if (w > 0)
            line.oImage = QImage(w, h, QImage::Format_RGB32);
        // The stale vertical flag shows that calcAspectRatio resets all three shape flags, not
        // just the one it sets; in the "none" row all three must end false.
        line.bImageVertical = true; // left from an earlier picture
        line.calcAspectRatio();
        QCOMPARE(line.rAspect, aspect);
        QCOMPARE(line.bImageSquare, shape == "square");
        QCOMPARE(line.bImageHorizontal, shape == "horizontal");
        QCOMPARE(line.bImageVertical, shape == "vertical");
        QVERIFY(!line.bNoImage);
    }

    void clearAndCopy()
    {
        // A new line from CreateObject starts with quantity 1, active, and with no picture.
        auto line = TQVTDettPrev::CreateObject();
        QCOMPARE(line->rQuantita, 1.0);
        QVERIFY(line->bAttivo && line->bNoImage && line->oImage.isNull());
        TQVTDettPrev other;
        other.sIdPreventivoDet = "{L}";
        other.rImporto = 12.5;
        other.oImage = QImage(10, 20, QImage::Format_RGB32);
        other.bNoImage = false;
        // The shape is computed on the source before copying: the 10x20 picture gives 50 and
        // vertical, and the check after copyFromOther expects that flag to come across with the
        // picture.
        other.calcAspectRatio();
        line->copyFromOther(other);
        QCOMPARE(line->sIdPreventivoDet, QStringLiteral("{L}"));
        QCOMPARE(line->oImage.size(), QSize(10, 20));
        QVERIFY(line->bImageVertical && !line->bNoImage);
        // clear brings the line back to the same no-picture state a new object has.
        line->clear();
        QVERIFY(line->sIdPreventivoDet.isEmpty() && line->oImage.isNull() && line->bNoImage);
    }

    // SetKind's precedence as the rows show it: with no flags the line is main; service wins over
    // accessory; documentation alone makes the line an accessory; bDocumentazione keeps the
    // documentation flag whatever kind results.
    void kinds_data()
    {
        QTest::addColumn<bool>("acc");
        QTest::addColumn<bool>("serv");
        QTest::addColumn<bool>("doc");
        QTest::addColumn<QString>("kind");
        QTest::newRow("main") << false << false << false << "main";
        QTest::newRow("accessory") << true << false << false << "accessory";
        QTest::newRow("accessory and service is a service") << true << true << false << "service";
        QTest::newRow("documentation is of the accessory kind")
            << false << false << true << "accessory";
        QTest::newRow("documentation marked as service") << false << true << true << "service";
    }
    void kinds()
    {
        QFETCH(bool, acc);
        QFETCH(bool, serv);
        QFETCH(bool, doc);
        QFETCH(QString, kind);
        TQVTDettPrev line;
        line.SetKind(acc, serv, doc);
        QCOMPARE(line.bProdottoPrincipale, kind == "main");
        QCOMPARE(line.bAccessorio, kind == "accessory");
        QCOMPARE(line.bServizio, kind == "service");
        QCOMPARE(line.bDocumentazione, doc);
    }

    void texts()
    {
        // A whole quantity has no decimals, a fractional one has two, and thousands are grouped.
        QCOMPARE(QuantityText(2), QStringLiteral("2"));
        QCOMPARE(QuantityText(2.5), QStringLiteral("2,50"));
        QCOMPARE(QuantityText(1500), QStringLiteral("1.500"));
        QCOMPARE(LineCounterText(3, 1), QStringLiteral("N° prodotti: 3\nN° Listini: 1"));
        TQVTDettPrev line;
        // The price cell reads "..." with nothing set. A documentation line reads
        // "(Documentazione)". Once bHasAmount is set, the amount text wins even on a documentation
        // line.
        QCOMPARE(PriceCellText(line), QStringLiteral("..."));
        line.SetKind(false, false, true);
        QCOMPARE(PriceCellText(line), QStringLiteral("(Documentazione)"));
        line.bHasAmount = true;
        QCOMPARE(PriceCellText(line), QStringLiteral("Listino prodotto presente"));
    }

    // Rows as the server answers them, in any order: placed by position, kinds derived,
    // an amount without a list kept, one picture decoded for every line of its product.
    void linesFromRows()
    {
        // Each appendRow below gives its values by position, in the order of these columns.
        DataSet rows({{"idPreventivoDet", FieldType::String},
                      {"nuOrdinamento", FieldType::Integer},
                      {"idProdotto", FieldType::String},
                      {"txDescProdotto", FieldType::String},
                      {"imgCopertina", FieldType::Blob},
                      {"idProdListino", FieldType::String},
                      {"vlListino", FieldType::Float},
                      {"vlImporto", FieldType::Float},
                      {"nuQuantita", FieldType::Float},
                      {"flAccessorio", FieldType::Integer},
                      {"flServizio", FieldType::Integer},
                      {"flDocumentazione", FieldType::Integer},
                      {"flProdottoAttivo", FieldType::Integer}});
        QImage picture(40, 10, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        // Row C comes first but has position 3. It has no list and no list amount, only an amount
        // of 40, and it is documentation.
        rows.appendRow({"C", 3, "P1", "Terza", png, QVariant(), QVariant(), 40.0, 2.5, 0, 0, 1, 1});
        // Row A has position 1, a list of 100 and an amount of 85, and flProdottoAttivo 0, so
        // bAttivo must be false. It shares product P1 and the same PNG with C.
        rows.appendRow({"A", 1, "P1", "Prima", png, "L1", 100.0, 85.0, 1.0, 0, 0, 0, 0});
        // Row B has no picture and sets both accessory and service, so it must come out as a
        // service line that shows the placeholder.
        rows.appendRow({"B",
                        2,
                        "P2",
                        "Seconda",
                        QVariant(),
                        QVariant(),
                        QVariant(),
                        QVariant(),
                        1.0,
                        1,
                        1,
                        0,
                        1});
        // Lines without a usable picture get this 8x8 image, which is how line B's image size is
        // checked.
        const QImage placeholder(8, 8, QImage::Format_RGB32);
        const QList<TQVTDettPrev> lines = QuoteLinesFromRows(rows, placeholder);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].sIdPreventivoDet, QStringLiteral("A"));
        QCOMPARE(lines[2].sIdPreventivoDet, QStringLiteral("C"));
        QVERIFY(lines[0].bProdottoPrincipale && !lines[0].bAttivo);
        QCOMPARE(lines[0].rListino, 100.0);
        QCOMPARE(lines[0].rImporto, 85.0);
        // lines[0] is horizontal because of the 40x10 PNG (10/40 = 25), even though oImage stays
        // null, so the shape is taken from the bytes without keeping the decoded image.
        QVERIFY(lines[0].bImageHorizontal && !lines[0].bNoImage);
        QVERIFY(lines[1].bServizio && lines[1].bNoImage);
        QCOMPARE(lines[1].oImage.size(), placeholder.size());
        QCOMPARE(PriceCellText(lines[1]), QStringLiteral("..."));
        QVERIFY(lines[2].bAccessorio && lines[2].bDocumentazione);
        QCOMPARE(lines[2].rImporto, 40.0);
        QCOMPARE(PriceCellText(lines[2]), QStringLiteral("Listino prodotto presente"));
        QCOMPARE(lines[2].rQuantita, 2.5);
        // Read once for both lines of the product, decoded only when drawn.
        QCOMPARE(lines[0].oImageBytes.constData(), lines[2].oImageBytes.constData());
        QVERIFY(lines[0].oImage.isNull());
        QCOMPARE(DecodeLinePicture(lines[0].oImageBytes).size(), QSize(40, 10));
        // A large picture is decoded at the size a cell needs, its shape the stored one's.
        QImage large(1200, 899, QImage::Format_RGB32);
        large.fill(Qt::blue);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            large.save(&buffer, "JPG");
        }
        // Only the width is asserted: the 1200-wide JPEG is decoded down to 240.
        QCOMPARE(DecodeLinePicture(jpeg).size().width(), 240);
        // DataSet row 0 is row C, which was appended first; after ordering by position it is
        // lines[2], hence .at(2).
        rows.setValue(0, "imgCopertina", jpeg);
        const TQVTDettPrev third = QuoteLinesFromRows(rows, placeholder).at(2);
        QVERIFY(third.bImageHorizontal); // 899 / 1200 is below three quarters
        // Bytes that are no picture get the placeholder.
        rows.setValue(0, "imgCopertina", QByteArray("not a picture"));
        QVERIFY(QuoteLinesFromRows(rows, placeholder).at(2).bNoImage);
    }

    void relations()
    {
        // The discount value is list minus amount (100 - 85 = 15). The percent is value/list*100,
        // rounded to two decimals, so 10/30 gives 33.33. It is returned as an optional so that a
        // list of amount 0 can yield no percent.
        QCOMPARE(DiscountValue(100, 85), 15.0);
        QCOMPARE(*DiscountPercent(100, 15), 15.0);
        QCOMPARE(DiscountValueFromPercent(100, 12.5), 12.5);
        QCOMPARE(DiscountValueFromPercent(30, 33.33), 10.0); // 9.999 rounded
        QCOMPARE(*DiscountPercent(30, 10), 33.33);
        // A list of amount 0 has no percent: no division, no inf or nan.
        QVERIFY(!DiscountPercent(0, 5).has_value());
        QCOMPARE(DiscountValueFromPercent(0, 50), 0.0);
    }

    void limits_data()
    {
        // A negative value in maxPercent or maxValue leaves that limit unset in DiscountLimits
        // (see limits).
        QTest::addColumn<double>("maxPercent"); // negative: none
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<double>("list");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("refusal");
        const QString perc = "Impossibile impostare importo, la % di sconto non deve essere "
                             "superiore a 10%.";
        // The check is strictly "above": 100 - 90 = 10 % passes, and 89.99 gives 10.01 % and is
        // refused.
        QTest::newRow("percent limit reached exactly") << 10.0 << -1.0 << 100.0 << 90.0 << "";
        QTest::newRow("percent limit exceeded by one cent")
            << 10.0 << -1.0 << 100.0 << 89.99 << perc;
        // 100 - 87 = 13 % is above 12.5, and the message shows the limit as "12,5%", not "12,50%".
        QTest::newRow("fractional percent limit in plain form")
            << 12.5 << -1.0 << 100.0 << 87.0
            << "Impossibile impostare importo, la % di sconto non deve essere superiore a 12,5%.";
        QTest::newRow("value limit reached exactly") << -1.0 << 50.0 << 1000.0 << 950.0 << "";
        QTest::newRow("value limit exceeded by one cent")
            << -1.0 << 50.0 << 1000.0 << 949.99
            << "Impossibile impostare importo, il valore applicato di sconto non deve essere "
               "superiore a 50,00.";
        // 10000 - 8000 = 2000 is above 1500, and the value limit is shown with thousands and two
        // decimals.
        QTest::newRow("value limit shown with thousands")
            << -1.0 << 1500.0 << 10000.0 << 8000.0
            << "Impossibile impostare importo, il valore applicato di sconto non deve essere "
               "superiore a 1.500,00.";
        // An amount above the list gives a negative value (-20), which trips neither limit.
        QTest::newRow("amount above the list") << 10.0 << 5.0 << 100.0 << 120.0 << "";
        QTest::newRow("no limits") << -1.0 << -1.0 << 100.0 << 1.0 << "";
        QTest::newRow("zero list amount, no discount") << 10.0 << -1.0 << 0.0 << 0.0 << "";
        // With a list of 0 the value is 0 - 25 = -25 and there is no percent; this is not refused.
        QTest::newRow("zero list amount, a price above it") << 10.0 << -1.0 << 0.0 << 25.0 << "";
        // Here the value is 0 - (-5) = 5, a discount on a free list, yet the negative-amount
        // message is returned, so that check comes before the zero-list one.
        QTest::newRow("zero list amount, a negative price")
            << -1.0 << -1.0 << 0.0 << -5.0
            << "Impossibile impostare importo, l'importo del prodotto non può essere negativo.";
        QTest::newRow("negative amount")
            << -1.0 << -1.0 << 100.0 << -1.0
            << "Impossibile impostare importo, l'importo del prodotto non può essere negativo.";
    }
    void limits()
    {
        QFETCH(double, maxPercent);
        QFETCH(double, maxValue);
        QFETCH(double, list);
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        DiscountLimits limits;
        if (maxPercent >= 0)
            limits.maxPercent = maxPercent;
        if (maxValue >= 0)
            limits.maxValue = maxValue;
        // The value and the percent are derived here and passed in; DiscountRefusal judges them as
        // given.
        const double value = DiscountValue(list, amount);
        QCOMPARE(DiscountRefusal(limits, list, amount, value, DiscountPercent(list, value)),
                 refusal);
    }

    void zeroListDiscountRefused()
    {
        // Any discount on a free list is refused, whatever the limits say.
        DiscountLimits generous{100.0, 1000.0};
        // Value 5 is passed directly with amount 0 and no percent; limits of 100 % and 1000 would
        // allow it, so the refusal can only come from the list being 0.
        QCOMPARE(DiscountRefusal(generous, 0, 0, 5, std::nullopt),
                 QStringLiteral("Impossibile impostare importo, il listino ha importo 0 e non "
                                "ammette sconti."));
    }

    void calls_data()
    {
        QTest::addColumn<ProcCall>("call");
        QTest::addColumn<QString>("text");
        // execText puts string arguments in single quotes, writes integers bare, and doubles an
        // apostrophe inside a string.
        QTest::newRow("lines") << quoteLinesCall("{Q}") << "EXEC EstraiProdottiInPreventivo '{Q}'";
        QTest::newRow("move") << moveQuoteLineCall("{Q}", "{L}", 3, 1, "ADMIN")
                              << "EXEC MovePreventivoDettaglio '{Q}', '{L}', 3, 1, 'ADMIN'";
        QTest::newRow("remove") << deleteQuoteLineCall("{Q}", "{L}", 2, "O'NEIL")
                                << "EXEC DelPreventivoDettaglio '{Q}', '{L}', 2, 'O''NEIL'";
        QTest::newRow("row") << quoteLineRowCall("{L}") << "EXEC DatiPreventivoDet '{L}'";
        QTest::newRow("lists") << productPriceListsCall("{P}")
                               << "EXEC EstraiListinoProdotto '{P}'";
        QTest::newRow("change of list") << changeOfPriceListCall("{L}", "{K}", "ADMIN")
                                        << "EXEC UpdateChangeOfListino '{L}', '{K}', 'ADMIN'";
        // A null QString becomes the empty text '', not NULL.
        QTest::newRow("no list is an empty text")
            << changeOfPriceListCall("{L}", QString(), "ADMIN")
            << "EXEC UpdateChangeOfListino '{L}', '', 'ADMIN'";
    }
    void calls()
    {
        QFETCH(ProcCall, call);
        QFETCH(QString, text);
        QCOMPARE(call.execText(), text);
    }
};

// Runs under a core application without widgets; the record and pricing code is tested on its own.
QTEST_GUILESS_MAIN(TestQuoteLineRecord)
#include "tst_quotelinerecord.moc"
