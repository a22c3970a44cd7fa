#include "Picture.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>

#include <StrictJpeg.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace qv::report {

namespace {

constexpr int MaxPictureMegabytes = 256;
constexpr int DecodedCacheKilobytes = 96 * 1024;
constexpr int ReducedJpegQuality = 90;

std::atomic<quint64> nextSerial{1};

// Decodings for painting, shared by every picture, within a fixed budget.
QMutex cacheMutex;
QCache<quint64, QImage> &decodedCache()
{
    static QCache<quint64, QImage> cache(DecodedCacheKilobytes);
    return cache;
}

// ---- The JPEG library, with its errors and warnings caught ----------------------------------
// Qt's reader prints the library's warnings and hands back a half-grey picture for a
// truncated file; here any warning makes the decoding fail.

// zlib data as a FlateDecode stream holds it (qCompress puts the length in front).
QByteArray flate(const QByteArray &raw)
{
    return qCompress(raw, 6).mid(4);
}

QByteArray packedSamples(const QImage &image, int components)
{
    const qsizetype line = qsizetype(image.width()) * components;
    QByteArray out(line * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        memcpy(out.data() + line * y, image.constScanLine(y), size_t(line));
    return out;
}

QImage readWithQt(const QByteArray &bytes, const QSize &scaled, QString *errorText)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(MaxPictureMegabytes);
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        if (errorText)
            *errorText = reader.errorString();
        return {};
    }
    return image;
}

// How a picture goes into a PDF box: as it is, or reduced to the pixels the box needs.
struct PdfPlan
{
    bool reduce = false;
    QSize target;  // pixel size in the PDF
    int scale = 8; // eighths of the full size a JPEG is decoded at

    bool operator==(const PdfPlan &o) const
    {
        return reduce == o.reduce && target == o.target && scale == o.scale;
    }
};

PdfPlan planFor(const QSize &size, const QSizeF &box)
{
    const qreal needW = qMax<qreal>(1, box.width() / 72 * Picture::TargetDpi);
    const qreal needH = qMax<qreal>(1, box.height() / 72 * Picture::TargetDpi);
    // The factor that keeps both sides at the resolution the box needs.
    const qreal factor = qMax(needW / size.width(), needH / size.height());
    PdfPlan plan;
    plan.reduce = factor <= 0.5;
    plan.target = plan.reduce ? QSize(qMax(1, qRound(size.width() * factor)),
                                      qMax(1, qRound(size.height() * factor)))
                              : size;
    // The library scales by eighths while decoding, which costs less than decoding in full
    // and resampling; within 10 % of the target is close enough.
    plan.scale = plan.reduce ? qBound(1, int(std::ceil(factor * 0.9 * 8)), 8) : 8;
    return plan;
}

// A JPEG decoded at the plan's scale, brought to its target and encoded again. False with
// errorText when the decoding fails (the file is damaged); a failed encoding leaves
// out->data empty.
bool reduceJpeg(const QByteArray &bytes, const PdfPlan &plan, PdfImage *out, QString *errorText)
{
    QImage image;
    if (!DecodeJpeg(bytes, plan.scale, &image, errorText))
        return false;
    if (image.width() > plan.target.width() * 5 / 4 + 1)
        image = image.scaled(plan.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bool grey = image.format() == QImage::Format_Grayscale8;
    image = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    out->data = EncodeJpeg(image, ReducedJpegQuality);
    out->dct = true;
    out->components = grey ? 1 : 3;
    out->width = image.width();
    out->height = image.height();
    return true;
}

} // namespace

// A JPEG reduced for a PDF by the readability check itself.
struct Picture::Prepared
{
    std::optional<PdfPlan> plan;
    PdfImage pdf;
    std::atomic<bool> claimed{false};
    std::function<void()> work; // the check, until someone has claimed it
};

std::shared_ptr<const Picture> Picture::load(const QByteArray &bytes, QString *errorText)
{
    auto tooLarge = [errorText](QSize s) {
        *errorText =
            QStringLiteral("immagine troppo grande (%1 x %2)").arg(s.width()).arg(s.height());
        return nullptr;
    };
    auto unreadable = [](const QString &why) {
        return QStringLiteral("immagine non leggibile (%1)").arg(why);
    };
    auto picture = std::make_shared<Picture>();
    picture->m_bytes = bytes;
    picture->m_serial = nextSerial++;
    QString error;
    auto bounded = [](QSize s) {
        return s.width() <= MaxSide && s.height() <= MaxSide &&
               qint64(s.width()) * s.height() <= MaxPixels;
    };
    if (LooksLikeJpeg(bytes)) {
        JpegHeader h;
        if (!ReadJpegHeader(bytes, &h, &error)) {
            *errorText = unreadable(error);
            return nullptr;
        }
        picture->m_size = QSize(h.width, h.height);
        if (!bounded(picture->m_size))
            return tooLarge(picture->m_size);
        picture->m_jpeg = true;
        picture->m_passThrough =
            h.precision == 8 && !h.arithmetic &&
            ((h.components == 1 && h.greyscale) || (h.components == 3 && h.ycbcr));
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        picture->m_size = reader.size();
        if (picture->m_size.isValid() && !bounded(picture->m_size))
            return tooLarge(picture->m_size);
        if (!picture->m_size.isValid()) {
            // No size in the header: decoded here, since the layout needs it now.
            const QImage image = readWithQt(bytes, {}, &error);
            if (image.isNull()) {
                *errorText = unreadable(error);
                return nullptr;
            }
            if (!bounded(image.size()))
                return tooLarge(image.size());
            picture->m_size = image.size();
        }
    }
    picture->m_prepared = std::make_shared<Prepared>();
    return picture;
}

void Picture::startCheck(const QSizeF &box) const
{
    std::call_once(m_checkStarted, [this, box] {
        auto promise = std::make_shared<std::promise<QString>>();
        m_check = promise->get_future().share();
        // A JPEG that a PDF needs reduced is checked by the decoding that reduces it;
        // otherwise the whole file is decoded once (a JPEG at the smallest scale). Either
        // way damage anywhere shows.
        std::optional<PdfPlan> plan;
        if (m_jpeg && box.isValid() && !box.isEmpty())
            plan = planFor(m_size, box);
        if (plan && !plan->reduce)
            plan.reset();
        auto work = [promise,
                     bytes = m_bytes,
                     jpeg = m_jpeg,
                     serial = m_serial,
                     size = m_size,
                     plan,
                     prepared = m_prepared] {
            auto unreadable = [](const QString &why) {
                return QStringLiteral("immagine non leggibile (%1)").arg(why);
            };
            QString why;
            if (plan) {
                if (!reduceJpeg(bytes, *plan, &prepared->pdf, &why)) {
                    promise->set_value(unreadable(why));
                    return;
                }
                if (prepared->pdf.data.isEmpty())
                    prepared->pdf.errorText = QStringLiteral("conversione non riuscita");
                prepared->plan = plan;
            } else if (jpeg) {
                if (!DecodeJpeg(bytes, 1, nullptr, &why)) {
                    promise->set_value(unreadable(why));
                    return;
                }
            } else {
                QImage image = readWithQt(bytes, {}, &why);
                if (image.isNull() || image.size() != size) {
                    promise->set_value(unreadable(why));
                    return;
                }
                const int cost = int(image.sizeInBytes() / 1024) + 1;
                QMutexLocker lock(&cacheMutex);
                decodedCache().insert(serial << 4, new QImage(std::move(image)), cost);
            }
            promise->set_value(QString());
        };
        // Whoever comes first does the work: a pool thread, or a thread that needs the
        // answer before a pool thread is free (see helpWithCheck).
        m_prepared->work = work;
        QThreadPool::globalInstance()->start([prepared = m_prepared, work] {
            if (!prepared->claimed.exchange(true)) {
                work();
                prepared->work = {};
            }
        });
    });
}

void Picture::helpWithCheck() const
{
    if (!m_prepared->claimed.exchange(true)) {
        m_prepared->work();
        m_prepared->work = {}; // it holds this state: no cycle is left behind
    }
}

QString Picture::problem() const
{
    startCheck({});
    helpWithCheck();
    return m_check.get();
}

QImage Picture::image(const QSize &wanted) const
{
    int scale = 0; // full size through Qt
    if (m_jpeg) {
        const qreal need =
            qMax(qreal(wanted.width()) / m_size.width(), qreal(wanted.height()) / m_size.height());
        scale = qBound(1, int(std::ceil(need * 8 - 0.01)), 8);
    }
    const quint64 key = (m_serial << 4) | quint64(scale);
    {
        QMutexLocker lock(&cacheMutex);
        if (QImage *cached = decodedCache().object(key))
            return *cached;
    }
    QString error;
    QImage image;
    if (m_jpeg)
        DecodeJpeg(m_bytes, scale, &image, &error);
    else
        image = readWithQt(m_bytes, {}, &error);
    if (!image.isNull()) {
        QMutexLocker lock(&cacheMutex);
        decodedCache().insert(key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
    }
    return image;
}

PdfImage Picture::pdfImage(const QSizeF &box, bool archive) const
{
    PdfImage out;
    const PdfPlan plan = planFor(m_size, box);
    const bool reduce = plan.reduce;
    const QSize target = plan.target;
    if (m_jpeg && reduce) {
        startCheck(box);
        helpWithCheck();
        m_check.wait();
        if (m_prepared->plan == plan)
            return m_prepared->pdf;
    }
    if (m_passThrough && !reduce) {
        JpegHeader h;
        QString error;
        ReadJpegHeader(m_bytes, &h, &error);
        out.data = m_bytes;
        out.dct = true;
        out.keptAsIs = true;
        out.width = m_size.width();
        out.height = m_size.height();
        out.components = h.components;
        return out;
    }
    QString error;
    if (m_jpeg) {
        if (!reduceJpeg(m_bytes, plan, &out, &error))
            out.errorText = error;
        else if (out.data.isEmpty())
            out.errorText = QStringLiteral("conversione non riuscita");
        return out;
    }
    QImage image = readWithQt(m_bytes, reduce ? target : QSize(), &error);
    if (image.isNull()) {
        out.errorText = error;
        return out;
    }
    if (image.hasAlphaChannel()) {
        if (archive) {
            QImage flat(image.size(), QImage::Format_RGB888);
            flat.fill(Qt::white);
            QPainter(&flat).drawImage(0, 0, image);
            image = flat;
        } else {
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            QByteArray alpha(qsizetype(argb.width()) * argb.height(), Qt::Uninitialized);
            char *a = alpha.data();
            for (int y = 0; y < argb.height(); ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                for (int x = 0; x < argb.width(); ++x)
                    *a++ = char(qAlpha(line[x]));
            }
            out.alpha = flate(alpha);
        }
    }
    const bool grey = !image.hasAlphaChannel() && image.isGrayscale();
    image = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    out.components = grey ? 1 : 3;
    out.data = flate(packedSamples(image, out.components));
    if (out.data.isEmpty()) {
        out.errorText = QStringLiteral("conversione non riuscita");
        return out;
    }
    out.width = image.width();
    out.height = image.height();
    return out;
}

} // namespace qv::report
