#pragma once

// Pictures as the engine keeps them: the bytes as given, checked once when first met,
// decoded only when something is painted, and prepared for a PDF so that a JPEG goes in
// unchanged and a picture far larger than its box is reduced first.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <future>
#include <memory>
#include <mutex>

namespace qv::report {

// A picture as a PDF image stream holds it.
struct PdfImage
{
    QByteArray data; // JPEG bytes (dct) or zlib-compressed 8-bit samples
    bool dct = false;
    bool keptAsIs = false; // data are the picture's own bytes
    int width = 0;
    int height = 0;
    int components = 3; // 1 grey, 3 RGB
    QByteArray alpha;   // zlib-compressed 8-bit alpha, empty when opaque
    QString errorText;  // set when the picture could not be prepared
};

class Picture
{
public:
    // Side and pixel bounds checked before anything is decoded.
    static constexpr int MaxSide = 30000;
    static constexpr qint64 MaxPixels = 40'000'000;
    // Pictures are reduced for a PDF when they carry more than twice the pixels per inch
    // that the box needs at this resolution.
    static constexpr qreal TargetDpi = 300;

    // nullptr and a reason when the bytes are not a picture or exceed the bounds. Only the
    // header is read here; the whole picture is decoded once, on a worker thread, from the
    // first call of prepareFor(), problem() or pdfImage() on, so that layout goes on meanwhile.
    static std::shared_ptr<const Picture> load(const QByteArray &bytes, QString *errorText);
    // Starts that check knowing the box (points) the picture is placed in: a JPEG that a PDF
    // needs reduced is then reduced by the same decoding, and pdfImage() for a box of the
    // same needs takes the result. Later calls change nothing.
    void prepareFor(const QSizeF &box) const { startCheck(box); }
    // Waits for that check: empty when the picture is readable, else why not (a truncated or
    // damaged file counts as unreadable).
    QString problem() const;

    QSize size() const { return m_size; }
    bool isJpeg() const { return m_jpeg; }

    // Decoded for painting at about the given pixel size (never larger than the picture);
    // recently used decodings are kept within a fixed memory budget.
    QImage image(const QSize &wanted) const;
    // The picture as it goes into a PDF in a box of this size (points). archive: PDF/A-1,
    // where transparency is not allowed and is flattened on white.
    PdfImage pdfImage(const QSizeF &box, bool archive) const;

    struct Private;
    struct Prepared;

private:
    void startCheck(const QSizeF &box) const;
    void helpWithCheck() const;

    QByteArray m_bytes;
    QSize m_size;
    bool m_jpeg = false;        // decodable by the JPEG library
    bool m_passThrough = false; // 8-bit grey or YCbCr JPEG a PDF reader takes as it is
    bool m_alpha = false;
    quint64 m_serial = 0;
    mutable std::once_flag m_checkStarted;
    mutable std::shared_future<QString> m_check;
    // Written by the check before it reports, read only after waiting for it.
    std::shared_ptr<Prepared> m_prepared;
};

} // namespace qv::report
