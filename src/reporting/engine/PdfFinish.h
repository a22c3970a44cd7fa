#pragma once

// Internal to the engine: the step after QPdfWriter. Its pictures are stand-ins (3 x 1
// pixels: a mark, the picture's index, an end mark); qpdf puts the prepared pictures in
// their place and gives the font dictionaries their subset tags. Kept apart because qpdf's
// headers are only known to build as C++17 with every compiler in use.

#include "Picture.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <vector>

namespace qv::report {

inline constexpr QRgb StandInMark = 0xFF515670;
inline constexpr QRgb StandInEnd = 0xFF696321;

// prepared[i]: the picture whose stand-in carries index i.
bool finishPdf(const QByteArray &drawn,
               const std::vector<PdfImage> &prepared,
               QByteArray *out,
               QString *errorText);

} // namespace qv::report
