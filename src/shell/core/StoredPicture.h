#pragma once

// Pictures as the database keeps them: the compressed bytes (PNG, or JPEG exactly as loaded)
// with their pixel size. Loading is bounded and strict, so that a damaged or oversized file
// is refused with a sentence for the operator instead of reaching the database half-grey.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace qv {

struct StoredPicture
{
    QByteArray bytes;
    QSize size;
    bool isNull() const { return bytes.isEmpty(); }
};

inline constexpr int StoredPictureMaxSide = 30000;
inline constexpr qint64 StoredPictureMaxPixels = 40'000'000;
inline constexpr qint64 StoredPictureMaxFileBytes = 50LL * 1024 * 1024;
// The longer side of the reduced copy shown in previews.
inline constexpr int StoredPicturePreviewSide = 907;

// PNG and JPEG bytes are kept as they are; any other readable format becomes PNG.
// false with an Italian sentence in errorText when the data cannot be stored.
bool ReadStoredPicture(const QString &path, StoredPicture *out, QString *errorText);
bool StoredPictureFromBytes(const QByteArray &bytes, StoredPicture *out, QString *errorText);
StoredPicture StoredPictureFromImage(const QImage &image); // PNG
QImage DecodeStoredPicture(const QByteArray &bytes);       // null when unreadable
// The pixel size as the file declares it, without decoding; invalid when not a picture.
QSize StoredPictureSize(const QByteArray &bytes);
// Decoded no smaller than atLeast where the format allows it cheaply (a JPEG at 1/2, 1/4 or
// 1/8 of its size), else whole; checked as strictly as the whole decoding.
QImage DecodeStoredPicture(const QByteArray &bytes, QSize atLeast);
// The picture with its longer side brought down to longestSide (smooth, the proportions
// kept); a picture already within it is returned unchanged.
StoredPicture ReducedCopy(const StoredPicture &cover, int longestSide = StoredPicturePreviewSide);

} // namespace qv
