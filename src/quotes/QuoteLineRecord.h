#pragma once

// One line of a quote as the lines window carries it, and the rules that follow from the
// line's stored flags: its kind, the text of its price cell and how its quantity reads.
// No widgets: the window, the price-list page and the tests share it.

#include <QImage>
#include <QString>

#include <memory>

namespace qv {

class DataSet;

class TQVTDettPrev
{
public:
    QString sIdPreventivoDet;
    QString sIdProdotto;
    QString sCodProdotto;
    QString sDescProdotto;
    QString sIdProdListino;
    QString sCodListino;
    QString sDescListino;
    double rImporto = 0;
    double rListino = 0;
    double rMaxPercSconto = 0;
    double rMaxSconto = 0;
    double rQuantita = 1.0;
    bool bProdottoPrincipale = false;
    bool bAccessorio = false;
    bool bServizio = false;
    bool bDocumentazione = false;
    bool bDocInFondo = false;
    bool bAttivo = true;
    QImage oImage;
    double rAspect = 0;
    bool bImageHorizontal = false;
    bool bImageSquare = false;
    bool bImageVertical = false;
    bool bNoImage = true;
    // The stored picture, decoded only when the line is drawn (LinePicture), and its size,
    // which gives the shape without decoding it.
    QByteArray oImageBytes;
    QSize oImageSourceSize;
    // Not a field of the line itself: the line had an amount without a price list when it
    // was read, which still counts as priced.
    bool bHasAmount = false;

    static std::unique_ptr<TQVTDettPrev> CreateObject();
    void clear();
    void copyFromOther(const TQVTDettPrev &xOther);
    void calcAspectRatio();
    // The kind from the three stored flags: a service wins, documentation is always of the
    // accessory kind, anything else is a main product.
    void SetKind(bool flAccessorio, bool flServizio, bool flDocumentazione);

    bool HasPriceList() const { return !sIdProdListino.isEmpty(); }
    bool IsPriced() const { return HasPriceList() || bHasAmount; }
    // Quantity changes are offered for main products and accessories, never documentation.
    bool QuantityEditable() const { return !bServizio && !bDocumentazione; }
};

// "Listino prodotto presente", "(Documentazione)" or "...".
QString PriceCellText(const TQVTDettPrev &line);
inline const QString PricedCellText = QStringLiteral("Listino prodotto presente");
// "2" for a whole quantity, "2,50" otherwise.
QString QuantityText(double quantity);
// "N° prodotti: n" + line break + "N° Listini: m".
QString LineCounterText(int lines, int priced);

// The longest side of the pictures the lines show: a cell draws them at 100 pixels.
inline constexpr int LinePictureSide = 240;

// The picture of a line as drawn: oImage when it holds one, else the stored picture decoded
// straight to at most LinePictureSide (null when it cannot be read).
QImage DecodeLinePicture(const QByteArray &bytes);

// The lines of one answer of EstraiProdottiInPreventivo (or of a move or removal), in the
// order of their position. Each picture is kept once for all the lines of its product and
// only its size is read; a line without one (or with one that cannot be read) gets the
// placeholder.
QList<TQVTDettPrev> QuoteLinesFromRows(const DataSet &rows, const QImage &placeholder);

} // namespace qv
