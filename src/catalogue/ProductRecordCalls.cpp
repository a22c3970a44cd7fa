/*
 * Builds the stored-procedure calls of the product input page, each a procedure name with its
 * arguments in the order the procedure takes them, together with the operator's sentences, the
 * page placement rule and the documentation cover. Nothing here keeps state except the cover,
 * which is drawn on the first request and then returned by reference to every later caller.
 */
#include "ProductRecordCalls.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace qv::catalogue {

ProcCall productRowCall(const QString &id)
{
    return ProcCall(QStringLiteral("DatiProdotto"), {ProcArg::id(id)});
}

ProcCall coverRowCall(const QString &id)
{
    return ProcCall(QStringLiteral("DatiImagesProdotto"), {ProcArg::id(id)});
}

ProcCall previewRowCall(const QString &id)
{
    return ProcCall(QStringLiteral("DatiImagesProdottoPreview"), {ProcArg::id(id)});
}

ProcCall productCodeCheckCall(const QString &code, const QString &id, const QString &operatorName)
{
    return ProcCall(QStringLiteral("CheckCodProdotto"),
                    {ProcArg::text(code), ProcArg::id(id), ProcArg::text(operatorName)});
}

ProcCall refreshInOpenQuotesCall(const QString &id, const QString &operatorName)
{
    return ProcCall(QStringLiteral("RefreshProdottoInDettagliPrev"),
                    {ProcArg::id(id), ProcArg::text(operatorName)});
}

ProcCall supplierListCall()
{
    return ProcCall(QStringLiteral("EstraiFornitori"));
}

QString StoredProductCode(const QString &typed)
{
    return typed.trimmed();
}

QString ProductKindsMessage()
{
    return QStringLiteral("Il prodotto può essere:\n\n"
                          "\"normale\" (nessuna selezione),\n"
                          "\"accessorio\" (relativa selezione),\n"
                          "\"documentazione\" (relativa selezione).\n\n"
                          "Non è possibile effettuare più di una selezione.");
}

QString DuplicateCodeQuestion(const QString &otherDescription)
{
    return QStringLiteral("Codice già utilizzato con il prodotto:\n\n\"") +
           otherDescription.trimmed() + QStringLiteral("\"\n\nVuoi continuare ?");
}

// Worked example: a 1000 by 800 area and a page designed at 900 by 600 give 900 by 680 (85 % of
// 800 is 680) placed at 50, 60. An 800 by 600 area with a 900 by 500 page gives 900 by 510, and
// the left offset of -50 is held at 0.
QRect InputPagePlacement(const QSize &clientArea, const QSize &designedSize)
{
    const QSize size(qMax(designedSize.width(), qRound(clientArea.width() * 0.85)),
                     qMax(designedSize.height(), qRound(clientArea.height() * 0.85)));
    const QPoint topLeft(qMax(0, (clientArea.width() - size.width()) / 2),
                         qMax(0, (clientArea.height() - size.height()) / 2));
    return QRect(topLeft, size);
}

namespace {

// A stack of two sheets with a folded corner and lines of text: the stand-in cover of a
// documentation. Shapes only, no lettering, so the picture does not depend on the fonts of
// the workstation that saves it.
QImage drawDocumentationPicture()
{
    const QSize size(600, 800);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(55, 110, 161);
    const QColor paper(250, 250, 250);

    // Draws one sheet as an outline with its top right corner cut off. The back sheet is tinted
    // and gets nothing more, while the front sheet adds the folded triangle, a heading bar and the
    // text lines.
    auto sheet = [&](const QRectF &r, bool front) {
        const qreal fold = r.width() * 0.22;
        QPainterPath outline;
        outline.moveTo(r.topLeft());
        outline.lineTo(r.right() - fold, r.top());
        outline.lineTo(r.right(), r.top() + fold);
        outline.lineTo(r.bottomRight());
        outline.lineTo(r.bottomLeft());
        outline.closeSubpath();
        p.setPen(QPen(accent, 6));
        p.setBrush(front ? paper : QColor(225, 233, 242));
        p.drawPath(outline);
        if (!front)
            return;
        QPainterPath corner;
        corner.moveTo(r.right() - fold, r.top());
        corner.lineTo(r.right() - fold, r.top() + fold);
        corner.lineTo(r.right(), r.top() + fold);
        corner.closeSubpath();
        p.setBrush(QColor(200, 216, 232));
        p.drawPath(corner);
        // Heading, then paragraphs of ragged lines.
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        const qreal left = r.left() + 40;
        p.drawRoundedRect(QRectF(left, r.top() + 60, r.width() * 0.45, 26), 6, 6);
        p.setBrush(QColor(150, 170, 190));
        qreal y = r.top() + fold + 50;
        // Each entry is a line width relative to 0.78, which spans the full writing width
        // r.width() - 80 (340 px for these 420 px sheets), so 0.40 draws about 174 px. A zero
        // draws nothing and only advances 24 px, which leaves a gap between paragraphs.
        const qreal widths[] = {
            0.78, 0.70, 0.74, 0.52, 0.0, 0.76, 0.68, 0.72, 0.40, 0.0, 0.74, 0.77, 0.60};
        for (qreal w : widths) {
            if (w > 0)
                p.drawRoundedRect(QRectF(left, y, (r.width() - 80) * w / 0.78, 12), 4, 4);
            y += w > 0 ? 30 : 24;
        }
    };
    // The back sheet is drawn first, so the front one, shifted 40 left and 60 down, covers it and
    // only the back sheet's top and right edges show.
    sheet(QRectF(110, 50, 420, 620), false);
    sheet(QRectF(70, 110, 420, 620), true);
    p.end();
    return image;
}

} // namespace

const StoredPicture &DocumentationCover()
{
    // As a function-local static, the picture is drawn and converted on the first call only, so
    // every caller gets the same object.
    static const StoredPicture cover = StoredPictureFromImage(drawDocumentationPicture());
    return cover;
}

} // namespace qv::catalogue
