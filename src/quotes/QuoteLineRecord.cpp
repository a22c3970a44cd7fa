/*
 * Builds quote line records and derives what they show: kind, picture shape, cell texts and
 * quantity text. QuoteLinesFromRows reads an answer's rows by column name into lines sorted by
 * position. Rows with identical picture bytes share one stored entry, and only the picture's size
 * is read at that point. calcAspectRatio classifies the shape from that size, and
 * DecodeLinePicture decodes the picture later, when the line is drawn.
 */
#include "QuoteLineRecord.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QLocale>

#include <DataSet.h>
#include <Routines.h>
#include <StoredPicture.h>

namespace qv {

std::unique_ptr<TQVTDettPrev> TQVTDettPrev::CreateObject()
{
    auto record = std::make_unique<TQVTDettPrev>();
    record->clear();
    return record;
}

void TQVTDettPrev::clear()
{
    *this = TQVTDettPrev();
}

void TQVTDettPrev::copyFromOther(const TQVTDettPrev &xOther)
{
    if (this != &xOther)
        *this = xOther;
}

void TQVTDettPrev::calcAspectRatio()
{
    rAspect = 0;
    bImageHorizontal = bImageSquare = bImageVertical = false;
    // The size read from the stored bytes comes first, so the shape is known before the picture is
    // decoded.
    const QSize size = oImageSourceSize.isValid() ? oImageSourceSize : oImage.size();
    if (size.isEmpty())
        return;
    const double w = size.width();
    const double h = size.height();
    // Short side over long side in percent: 400 x 300 gives 75 and counts as square, 400 x 200
    // gives 50 and, being wider than tall, horizontal.
    rAspect = h < w ? h * 100 / w : w * 100 / h;
    if (rAspect >= 75)
        bImageSquare = true;
    else if (w > h)
        bImageHorizontal = true;
    else
        bImageVertical = true;
}

void TQVTDettPrev::SetKind(bool flAccessorio, bool flServizio, bool flDocumentazione)
{
    bDocumentazione = flDocumentazione;
    bServizio = flServizio;
    // A service is never an accessory, even with the accessory flag set; documentation without the
    // service flag always is one.
    bAccessorio = (flAccessorio || flDocumentazione) && !flServizio;
    bProdottoPrincipale = !bAccessorio && !bServizio;
}

QString PriceCellText(const TQVTDettPrev &line)
{
    // Being priced wins over kind, so a documentation line with a price list shows the priced
    // text.
    if (line.IsPriced())
        return PricedCellText;
    if (line.bDocumentazione)
        return QStringLiteral("(Documentazione)");
    return QStringLiteral("...");
}

QString QuantityText(double quantity)
{
    if (quantity == std::floor(quantity))
        return FormatNumber(0, quantity);
    return FormatNumber(2, quantity);
}

QString LineCounterText(int lines, int priced)
{
    return QStringLiteral("N° prodotti: ") + FormatNumber(0, lines) + QLatin1Char('\n') +
           QStringLiteral("N° Listini: ") + FormatNumber(0, priced);
}

QImage DecodeLinePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize source = reader.size();
    // JPEG pictures decode directly at the reduced size, which is most of the cost saved.
    if (source.isValid() && qMax(source.width(), source.height()) > LinePictureSide)
        reader.setScaledSize(source.scaled(LinePictureSide, LinePictureSide, Qt::KeepAspectRatio));
    // A 1200 x 800 source is read at 240 x 160; a 200 x 150 one is read whole. A null result, from
    // bytes the reader cannot decode, falls back to DecodeStoredPicture.
    QImage image = reader.read();
    return image.isNull() ? DecodeStoredPicture(bytes) : image;
}

namespace {

// The size from the picture's header, without decoding it.
QSize pictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // An invalid size the reader can still read means the format gives no size in its header, so
    // the picture is decoded once to measure it; unreadable bytes return the invalid size.
    if (size.isValid() || !reader.canRead())
        return size;
    return reader.read().size();
}

bool flagOf(const DataSet &rows, int row, int field)
{
    // A column missing from the answer has a negative index and reads as an unset flag.
    return field >= 0 && rows.value(row, field).toInt() != 0;
}

} // namespace

QList<TQVTDettPrev> QuoteLinesFromRows(const DataSet &rows, const QImage &placeholder)
{
    // Each index is negative when the answer lacks that column, and every read below checks it, so
    // a missing column gives an empty text, 0, null or an unset flag instead of failing.
    const int fId = rows.fieldIndex(QStringLiteral("idPreventivoDet"));
    const int fPos = rows.fieldIndex(QStringLiteral("nuOrdinamento"));
    const int fProd = rows.fieldIndex(QStringLiteral("idProdotto"));
    const int fCod = rows.fieldIndex(QStringLiteral("txCodProdotto"));
    const int fDesc = rows.fieldIndex(QStringLiteral("txDescProdotto"));
    const int fImg = rows.fieldIndex(QStringLiteral("imgCopertina"));
    const int fList = rows.fieldIndex(QStringLiteral("idProdListino"));
    const int fCodList = rows.fieldIndex(QStringLiteral("txCodListino"));
    const int fDescList = rows.fieldIndex(QStringLiteral("txDescListino"));
    const int fVlList = rows.fieldIndex(QStringLiteral("vlListino"));
    const int fMaxPerc = rows.fieldIndex(QStringLiteral("nuMaxPercSconto"));
    const int fMaxVal = rows.fieldIndex(QStringLiteral("vlMaxSconto"));
    const int fImporto = rows.fieldIndex(QStringLiteral("vlImporto"));
    const int fQta = rows.fieldIndex(QStringLiteral("nuQuantita"));
    const int fAcc = rows.fieldIndex(QStringLiteral("flAccessorio"));
    const int fServ = rows.fieldIndex(QStringLiteral("flServizio"));
    const int fDoc = rows.fieldIndex(QStringLiteral("flDocumentazione"));
    const int fInFondo = rows.fieldIndex(QStringLiteral("flDocInFondo"));
    const int fAttivo = rows.fieldIndex(QStringLiteral("flProdottoAttivo"));
    auto text = [&rows](int row, int field) {
        return field >= 0 ? rows.value(row, field).toString() : QString();
    };
    auto number = [&rows](int row, int field) {
        return field >= 0 ? rows.value(row, field).toDouble() : 0.0;
    };
    auto isNull = [&rows](int row, int field) {
        return field < 0 || !rows.value(row, field).isValid() || rows.value(row, field).isNull();
    };

    // One product appears on many lines: its cover is kept once, decoded when drawn.
    QHash<QByteArray, std::pair<QByteArray, QSize>> pictures;
    QList<std::pair<qint64, TQVTDettPrev>> ordered;
    ordered.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        TQVTDettPrev line;
        line.sIdPreventivoDet = text(r, fId);
        line.sIdProdotto = text(r, fProd);
        line.sCodProdotto = text(r, fCod);
        line.sDescProdotto = text(r, fDesc);
        // Without a price list, only a non-null amount counts, and bHasAmount marks the line
        // priced. With a list, the amount and list values are read as they are, a null one as 0.
        if (isNull(r, fList)) {
            if (!isNull(r, fImporto)) {
                line.rImporto = number(r, fImporto);
                line.bHasAmount = true;
            }
        } else {
            line.sIdProdListino = text(r, fList);
            line.sCodListino = text(r, fCodList);
            line.sDescListino = text(r, fDescList);
            line.rImporto = number(r, fImporto);
            line.rListino = number(r, fVlList);
            line.rMaxPercSconto = number(r, fMaxPerc);
            line.rMaxSconto = number(r, fMaxVal);
        }
        const QByteArray bytes = fImg >= 0 ? rows.value(r, fImg).toByteArray() : QByteArray();
        std::pair<QByteArray, QSize> picture;
        // Equal bytes find the same hash entry, so the rows of one product share one copy and one
        // header read.
        if (!bytes.isEmpty()) {
            auto it = pictures.constFind(bytes);
            if (it == pictures.constEnd())
                it = pictures.insert(bytes, {bytes, pictureSize(bytes)});
            picture = *it;
        }
        // An empty size covers both no bytes and bytes whose size could not be read; such a line
        // keeps the placeholder and no bytes.
        line.bNoImage = picture.second.isEmpty();
        if (line.bNoImage) {
            line.oImage = placeholder;
        } else {
            line.oImageBytes = picture.first;
            line.oImageSourceSize = picture.second;
        }
        line.calcAspectRatio();
        // A missing or null quantity counts as 1, and a missing or null active flag as active.
        line.rQuantita = isNull(r, fQta) ? 1.0 : number(r, fQta);
        line.SetKind(flagOf(rows, r, fAcc), flagOf(rows, r, fServ), flagOf(rows, r, fDoc));
        line.bDocInFondo = flagOf(rows, r, fInFondo);
        line.bAttivo = isNull(r, fAttivo) || flagOf(rows, r, fAttivo);
        // Without the position column, the read order is the position; the stable sort keeps rows
        // with equal positions in read order.
        const qint64 position = fPos >= 0 ? rows.value(r, fPos).toLongLong() : r + 1;
        ordered.append({position, std::move(line)});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        return a.first < b.first;
    });
    QList<TQVTDettPrev> lines;
    lines.reserve(ordered.size());
    for (auto &entry : ordered)
        lines.append(std::move(entry.second));
    return lines;
}

} // namespace qv
