#pragma once

// Cover pictures of the demo catalogue, drawn here so that the demo needs no picture
// files: simple technical artwork of pumps, valves, fittings, accessories and manuals.
// Shapes only (no fonts), so they can be drawn by a program without a GUI; the same
// arguments always give the same pixels.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace qv::server {

enum class DemoArtwork {
    MonoblockPump,
    SubmersiblePump,
    VerticalPump,
    LeverValve,
    HandwheelValve,
    Elbow,
    Tee,
    Reducer,
    Sleeve,
    Gauge,
    Gasket,
    ControlPanel,
    FloatSwitch,
    Manual
};

// The size the demo covers are stored at: within the preview side, so that the reduced
// copy is the cover itself and loading the demo encodes each picture once.
inline constexpr QSize DemoPictureSize(720, 540);

// digits: up to four characters of "0123456789-", drawn on the nameplate. The drawing
// keeps its 4:3 proportions and is scaled to the size asked for.
QImage DrawDemoPicture(DemoArtwork artwork,
                       const QColor &colour,
                       const QString &digits,
                       const QSize &size = DemoPictureSize);

// Pictures of the demo descriptions: the technical drawings a catalogue page shows beside
// its texts. `variant` changes the proportions (a pump's curve, a valve's size), so that
// products of one family do not all show the same picture.
enum class DemoDiagram { PerformanceCurve, DimensionDrawing, ValveSection, InstallationScheme };

inline constexpr QSize DemoDiagramSize(640, 400);

QImage DrawDemoDiagram(DemoDiagram diagram, int variant, const QSize &size = DemoDiagramSize);

} // namespace qv::server
