/*
 * Draws the demo product pictures and technical diagrams entirely in code with QPainter, so no
 * image files are needed. DrawDemoPicture maps a fixed 960 x 720 design onto the requested size,
 * paints the background and a floor shadow, sets a 3 px outline pen and hands the painter to one
 * drawing function per artwork. Those functions build their shapes from shared helpers:
 * cylinder-shaded parts, bolted flanges, and nameplates whose digits are drawn as seven-segment
 * bars rather than with a font. DrawDemoDiagram instead paints on white at DemoDiagramSize and
 * rescales the finished image when another size is requested. Its variant number shifts one
 * dimension of each diagram, so one diagram kind can appear in several forms.
 */
#include "DemoPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace qv::server {

namespace {

// Shared colours: outline is used for strokes and most digits, while steel and darkSteel are used
// for metal parts such as flanges, bolts and plates.
const QColor outline(40, 46, 54);
const QColor steel(150, 158, 166);
const QColor darkSteel(88, 95, 104);

// Light on top, shadow below (horizontal cylinder) or light on the left (vertical).
QBrush cylinder(const QRectF &r, const QColor &c, bool vertical = false)
{
    // The gradient runs across the short side of the part. For a horizontal part it goes from
    // r.top() to r.bottom(); for a vertical one it goes from r.left() to r.right(). For example, a
    // part from y 560 to 600 has its highlight near y 570.
    QLinearGradient g(vertical ? QPointF(r.left(), 0) : QPointF(0, r.top()),
                      vertical ? QPointF(r.right(), 0) : QPointF(0, r.bottom()));
    // Four stops: a darkened edge, a highlight at a quarter of the way, the base colour past the
    // middle, and a deeper shadow at the far edge.
    g.setColorAt(0.0, c.darker(130));
    g.setColorAt(0.25, c.lighter(150));
    g.setColorAt(0.55, c);
    g.setColorAt(1.0, c.darker(170));
    return g;
}

// The shape is outlined with whatever pen the caller has set, which is normally the 3 px outline
// pen from DrawDemoPicture. One radius is used for both corner axes.
void part(QPainter &p, const QRectF &r, const QColor &c, bool vertical = false, qreal radius = 6)
{
    p.setBrush(cylinder(r, c, vertical));
    p.drawRoundedRect(r, radius, radius);
}

// Seven segments per digit, as on an instrument: readable without any font.
void drawDigits(QPainter &p, const QRectF &box, const QString &digits, const QColor &colour)
{
    // Bit s of each mask switches on bars[s], so the bit order must match the a to g order of the
    // bars array below.
    static const int segments[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // Returning here avoids dividing the box width by a digit count of zero.
    if (digits.isEmpty())
        return;
    // Each character gets an equal-width cell, and the bar thickness is 14% of the smaller cell
    // side. For example, a 120 x 60 box with 3 digits gives w = 40 and t = 5.6. Each digit uses
    // 70% of its cell and leaves a 15% margin on the left.
    const qreal w = box.width() / digits.size();
    const qreal h = box.height();
    const qreal t = qMin(w, h) * 0.14;
    // Saving and restoring keeps NoPen and the digit brush from leaking into the caller's outline
    // pen.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < digits.size(); ++i) {
        const QChar ch = digits.at(i);
        // A '-' lights only bit 6, the middle bar g. Any character other than a digit or '-' gets
        // mask 0 and leaves its cell blank.
        const int mask = ch.isDigit() ? segments[ch.digitValue()] : ch == u'-' ? 0x40 : 0;
        const qreal x = box.left() + i * w + w * 0.15;
        const qreal dw = w * 0.7;
        const qreal y = box.top();
        // Each of the four vertical bars is h/2 - 1.5t tall. This leaves a t/2 gap on either side
        // of the middle bar, which is centred on h/2.
        const QRectF bars[] = {
            {x + t, y, dw - 2 * t, t},                           // a
            {x + dw - t, y + t, t, h / 2 - 1.5 * t},             // b
            {x + dw - t, y + h / 2 + t / 2, t, h / 2 - 1.5 * t}, // c
            {x + t, y + h - t, dw - 2 * t, t},                   // d
            {x, y + h / 2 + t / 2, t, h / 2 - 1.5 * t},          // e
            {x, y + t, t, h / 2 - 1.5 * t},                      // f
            {x + t, y + h / 2 - t / 2, dw - 2 * t, t},           // g
        };
        for (int s = 0; s < 7; ++s)
            if (mask & (1 << s))
                p.drawRoundedRect(bars[s], t / 3, t / 3);
    }
    p.restore();
}

// The digits are inset 10% from the sides and 20% from the top and bottom of the plate. For
// example, a 150 x 70 plate gets a 120 x 42 digit box.
void nameplate(QPainter &p, const QRectF &r, const QString &digits)
{
    p.setBrush(QColor(245, 245, 240));
    p.drawRoundedRect(r, 4, 4);
    drawDigits(p,
               r.adjusted(r.width() * 0.1, r.height() * 0.2, -r.width() * 0.1, -r.height() * 0.2),
               digits,
               QColor(30, 30, 30));
}

// The three bolt heads sit at 1/6, 1/2 and 5/6 along the long axis chosen by vertical. The d value
// is passed as the ellipse radii, so each bolt's radius is 35% of the short side. For example, a
// vertical 40 x 140 flange gets bolts 23.3, 70 and 116.7 down from its top, each with radius 14.
void flange(QPainter &p, const QRectF &r, bool vertical)
{
    part(p, r, steel, vertical, 3);
    // Bolt heads along the flange.
    p.save();
    p.setBrush(darkSteel);
    const int bolts = 3;
    for (int i = 0; i < bolts; ++i) {
        const qreal f = (i + 0.5) / bolts;
        const QPointF c = vertical ? QPointF(r.center().x(), r.top() + r.height() * f)
                                   : QPointF(r.left() + r.width() * f, r.center().y());
        const qreal d = qMin(r.width(), r.height()) * 0.35;
        p.drawEllipse(c, d, d);
    }
    p.restore();
}

// Shapes are painted in order, so later parts cover earlier ones. The bracket is drawn before the
// volute, and the flanges are drawn over the volute.
void monoblockPump(QPainter &p, const QColor &c, const QString &digits)
{
    part(p, {120, 560, 720, 40}, darkSteel, false, 4); // base plate
    // Motor with cooling fins.
    const QRectF motor(430, 270, 380, 260);
    part(p, motor, c, false, 24);
    p.save();
    // Eight fins are drawn with a 5 px darker pen, from x 470 to 750 in steps of 40. They stay
    // inside the motor's 430 to 810 span.
    p.setPen(QPen(c.darker(160), 5));
    for (int i = 0; i < 8; ++i)
        p.drawLine(QPointF(470 + i * 40, 285), QPointF(470 + i * 40, 515));
    p.restore();
    part(p, {800, 300, 40, 200}, c.darker(130), false, 12); // fan cover
    part(p, {560, 210, 130, 62}, c.darker(115), false, 6);  // terminal box
    nameplate(p, {600, 380, 150, 70}, digits);
    part(p, {380, 330, 60, 140}, steel, false, 4); // bracket
    // Volute casing with its suction eye.
    QRadialGradient volute(QPointF(250, 400), 170, QPointF(200, 340));
    volute.setColorAt(0, c.lighter(150));
    volute.setColorAt(1, c.darker(150));
    p.setBrush(volute);
    p.drawEllipse(QPointF(260, 400), 150, 150);
    p.setBrush(c.darker(180));
    // The dark 55-unit disc at the casing centre is the suction eye.
    p.drawEllipse(QPointF(260, 400), 55, 55);
    flange(p, {90, 330, 40, 140}, true); // suction
    part(p, {130, 360, 70, 80}, c, false, 2);
    part(p, {280, 200, 80, 80}, c, true, 2); // discharge neck
    flange(p, {250, 170, 140, 36}, false);
    part(p, {180, 545, 170, 20}, darkSteel, false, 3); // foot
}

void submersiblePump(QPainter &p, const QColor &c, const QString &digits)
{
    // The vertical shading on the motor body puts its light on the left.
    part(p, {330, 120, 300, 430}, c, true, 40); // motor body
    p.save();
    p.setPen(QPen(outline, 14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Arc angles are given in 1/16 degree, so 0 to 180 * 16 draws the upper half of the ellipse.
    // NoBrush keeps the arc from being filled.
    p.drawArc(QRectF(400, 40, 160, 150), 0, 180 * 16); // lifting handle
    p.setPen(QPen(QColor(20, 20, 20), 12, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable(QPointF(600, 150));
    cable.cubicTo(700, 120, 760, 220, 820, 140);
    p.drawPath(cable);
    p.restore();
    nameplate(p, {395, 250, 170, 80}, digits);
    part(p, {300, 540, 360, 70}, c.darker(140), false, 10); // pump foot
    part(p, {640, 555, 150, 50}, c.darker(120), false, 4);  // discharge
    flange(p, {780, 530, 36, 100}, true);
    p.save();
    p.setBrush(darkSteel);
    // Six strainer slots are drawn 50 units apart, starting at x 340.
    for (int i = 0; i < 6; ++i) // strainer slots
        p.drawRoundedRect(QRectF(340 + i * 50, 620, 30, 40), 6, 6);
    p.restore();
}

void verticalPump(QPainter &p, const QColor &c, const QString &digits)
{
    part(p, {380, 60, 200, 230}, c, true, 18); // motor on top
    nameplate(p, {420, 140, 120, 60}, digits);
    part(p, {430, 290, 100, 40}, steel, true, 4); // lantern
    const QRectF stack(400, 330, 160, 260);
    part(p, stack, QColor(190, 198, 206), true, 10); // stainless stages
    p.save();
    p.setPen(QPen(darkSteel, 4));
    // Five lines at multiples of height / 6 split the stack into six stages.
    for (int i = 1; i < 6; ++i)
        p.drawLine(QPointF(stack.left(), stack.top() + i * stack.height() / 6),
                   QPointF(stack.right(), stack.top() + i * stack.height() / 6));
    p.restore();
    part(p, {300, 590, 360, 70}, c.darker(130), false, 8); // base with ports
    flange(p, {230, 585, 70, 80}, true);
    flange(p, {660, 585, 70, 80}, true);
    part(p, {260, 660, 440, 24}, darkSteel, false, 4);
}

// The 120-high pipe is centred on y 400, and both 200-tall flanges span 300 to 500, so they are
// centred on it too.
void pipeWithFlanges(QPainter &p, const QColor &c)
{
    part(p, {110, 340, 740, 120}, c, false, 6);
    flange(p, {90, 300, 46, 200}, true);
    flange(p, {824, 300, 46, 200}, true);
}

void leverValve(QPainter &p, const QColor &c, const QString &digits)
{
    pipeWithFlanges(p, c);
    QRadialGradient body(QPointF(480, 400), 170, QPointF(430, 340));
    body.setColorAt(0, c.lighter(150));
    body.setColorAt(1, c.darker(150));
    p.setBrush(body);
    p.drawEllipse(QPointF(480, 400), 170, 130);
    nameplate(p, {410, 370, 140, 60}, digits);
    part(p, {455, 200, 50, 80}, steel, true, 4); // stem
    p.save();
    // The lever is drawn in coordinates whose origin is the top of the stem. rotate(-8) tilts it
    // counter-clockwise on screen, so its free end rises. The pivot cap is drawn after restore()
    // so it covers the lever's root.
    p.translate(480, 200);
    p.rotate(-8);
    part(p, {-40, -40, 420, 44}, QColor(200, 40, 40), false, 20); // lever
    p.restore();
    p.setBrush(darkSteel);
    p.drawEllipse(QPointF(480, 182), 26, 26);
}

void handwheelValve(QPainter &p, const QColor &c, const QString &digits)
{
    // This repeats the pipeWithFlanges layout 90 units lower, so the taller body and bonnet fit
    // above it.
    part(p, {110, 430, 740, 120}, c, false, 6);
    flange(p, {90, 390, 46, 200}, true);
    flange(p, {824, 390, 46, 200}, true);
    part(p, {330, 360, 300, 260}, c, true, 40); // body
    nameplate(p, {410, 450, 140, 60}, digits);
    part(p, {380, 250, 200, 120}, c.darker(115), true, 12); // bonnet
    part(p, {465, 110, 30, 150}, steel, true, 4);           // stem
    // Handwheel seen from the side.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 40, 40), 18, Qt::SolidLine, Qt::RoundCap));
    // The rim is a thick-pen ellipse with no brush, so the inside stays see-through. A line
    // through it stands for the spoke.
    p.drawEllipse(QRectF(330, 70, 300, 70));
    p.setPen(QPen(QColor(160, 30, 30), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(340, 105), QPointF(620, 105));
    p.restore();
}

// FlatCap makes each stroke end exactly at its path ends, and RoundJoin rounds the corners of bent
// paths.
QPen pipePen(const QColor &c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
}

// The pipe is drawn in three passes over the same path. First comes an outline 8 units wider, then
// the body colour, then a highlight a quarter of the width, shifted up by 20% of the width. For
// example, width 160 gives a 168 outline and a 40-wide highlight raised by 32.
void strokedPipe(QPainter &p, const QPainterPath &path, const QColor &c, qreal width)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(pipePen(outline, width + 8));
    p.drawPath(path);
    p.setPen(pipePen(c, width));
    p.drawPath(path);
    p.setPen(pipePen(c.lighter(160), width * 0.25));
    p.translate(0, -width * 0.2);
    p.drawPath(path);
    p.restore();
}

void elbow(QPainter &p, const QColor &c, const QString &digits)
{
    // The arc's rectangle is centred on (300, 420) with radius 200, so 90 degrees starts exactly
    // at the current point (300, 220). Sweeping -90 ends at (500, 420), and the path then
    // continues straight down to 500, 640.
    QPainterPath path(QPointF(140, 220));
    path.lineTo(300, 220);
    path.arcTo(QRectF(100, 220, 400, 400), 90, -90);
    path.lineTo(500, 640);
    strokedPipe(p, path, c, 160);
    part(p, {120, 120, 36, 200}, steel, true, 3);
    part(p, {400, 620, 200, 36}, steel, false, 3);
    nameplate(p, {640, 140, 200, 90}, digits);
}

void tee(QPainter &p, const QColor &c, const QString &digits)
{
    QPainterPath run(QPointF(130, 420));
    run.lineTo(830, 420);
    QPainterPath branch(QPointF(480, 420));
    branch.lineTo(480, 150);
    // The branch is stroked before the run, so the run covers the branch's lower end where they
    // meet at (480, 420).
    strokedPipe(p, branch, c, 150);
    strokedPipe(p, run, c, 170);
    part(p, {110, 320, 30, 200}, steel, true, 3);
    part(p, {820, 320, 30, 200}, steel, true, 3);
    part(p, {380, 130, 200, 30}, steel, false, 3);
    nameplate(p, {640, 150, 190, 86}, digits);
}

void reducer(QPainter &p, const QColor &c, const QString &digits)
{
    // The outline is a closed polygon. The large end is 320 tall (y 250 to 570), the taper runs
    // from x 420 to 620, and the small end is 160 tall (y 330 to 490), with both ends centred on y
    // 410.
    QPainterPath body;
    body.moveTo(180, 250);
    body.lineTo(420, 250);
    body.lineTo(620, 330);
    body.lineTo(800, 330);
    body.lineTo(800, 490);
    body.lineTo(620, 490);
    body.lineTo(420, 570);
    body.lineTo(180, 570);
    body.closeSubpath();
    // The gradient is built on the bounding rectangle, so the shading spans the full height of the
    // large end.
    p.setBrush(cylinder(QRectF(180, 250, 620, 320), c));
    p.drawPath(body);
    part(p, {150, 230, 40, 360}, steel, true, 3);
    part(p, {790, 310, 34, 200}, steel, true, 3);
    nameplate(p, {250, 370, 160, 76}, digits);
}

void sleeve(QPainter &p, const QColor &c, const QString &digits)
{
    const QRectF r(200, 260, 560, 280);
    part(p, r, c, false, 10);
    p.save();
    p.setPen(QPen(c.darker(150), 4));
    // Nine slanted thread lines per end are spaced 12 units apart, each leaning 8 units between
    // its top and bottom.
    for (int i = 0; i < 9; ++i) { // threads at both ends
        p.drawLine(QPointF(r.left() + 12 + i * 12, r.top() + 10),
                   QPointF(r.left() + 4 + i * 12, r.bottom() - 10));
        p.drawLine(QPointF(r.right() - 12 - i * 12, r.top() + 10),
                   QPointF(r.right() - 4 - i * 12, r.bottom() - 10));
    }
    p.restore();
    part(p, {400, 240, 160, 320}, c.darker(110), false, 4); // hexagon seen from the side
    nameplate(p, {410, 360, 140, 70}, digits);
}

void gauge(QPainter &p, const QColor &c, const QString &digits)
{
    part(p, {440, 540, 80, 120}, QColor(201, 162, 39), true, 4); // brass connection
    QRadialGradient ring(QPointF(480, 330), 250, QPointF(420, 250));
    ring.setColorAt(0, c.lighter(160));
    ring.setColorAt(1, c.darker(150));
    p.setBrush(ring);
    p.drawEllipse(QPointF(480, 330), 240, 240);
    p.setBrush(QColor(250, 250, 247));
    p.drawEllipse(QPointF(480, 330), 205, 205);
    p.save();
    p.translate(480, 330);
    // There are 21 ticks over 270 degrees, one every 13.5. Ticks where i % 5 == 0 (0, 5, 10, 15
    // and 20) are longer and thicker, and ticks 17 to 20 are red. Each tick is drawn straight up
    // from the centre before its own rotation, and the save/restore undoes that rotation.
    for (int i = 0; i <= 20; ++i) { // scale from -135° to +135°
        p.save();
        p.rotate(-135 + i * 13.5);
        p.setPen(QPen(i > 16 ? QColor(200, 30, 30) : outline, i % 5 == 0 ? 7 : 3));
        p.drawLine(QPointF(0, -190), QPointF(0, i % 5 == 0 ? -155 : -170));
        p.restore();
    }
    // This rotation is applied on top of the translation to the dial centre, so the needle points
    // 35 degrees clockwise from straight up. The following restore() undoes both.
    p.rotate(35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawPolygon(
        QPolygonF({QPointF(-8, 20), QPointF(8, 20), QPointF(2, -170), QPointF(-2, -170)}));
    p.restore();
    p.setBrush(outline);
    p.drawEllipse(QPointF(480, 330), 18, 18);
    drawDigits(p, {420, 410, 120, 60}, digits, outline);
}

void gasket(QPainter &p, const QColor &c, const QString &digits)
{
    QPainterPath ring;
    ring.addEllipse(QPointF(480, 370), 270, 270);
    ring.addEllipse(QPointF(480, 370), 130, 130);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        ring.addEllipse(QPointF(480 + 200 * std::cos(a), 370 + 200 * std::sin(a)), 24, 24);
    }
    // With OddEvenFill, the inner disc and the eight bolt circles become holes in the outer disc.
    // The bolt holes span radius 176 to 224, which lies inside the 130 to 270 ring, so they do not
    // overlap the centre hole.
    ring.setFillRule(Qt::OddEvenFill);
    QRadialGradient g(QPointF(480, 370), 280, QPointF(420, 300));
    g.setColorAt(0, c.lighter(140));
    g.setColorAt(1, c.darker(140));
    p.setBrush(g);
    p.drawPath(ring);
    drawDigits(p, {420, 335, 120, 70}, digits, outline);
}

void controlPanel(QPainter &p, const QColor &c, const QString &digits)
{
    part(p, {250, 90, 460, 560}, QColor(225, 228, 232), true, 12);
    p.setBrush(QColor(60, 70, 80));
    p.drawRoundedRect(QRectF(310, 150, 340, 140), 6, 6); // display
    drawDigits(p, {360, 180, 240, 80}, digits, QColor(120, 230, 140));
    const QColor lamps[] = {QColor(40, 180, 60), QColor(230, 170, 20), QColor(210, 40, 40)};
    // The three lamps are spaced 120 apart, at x 360, 480 and 600.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lamps[i]);
        p.drawEllipse(QPointF(360 + i * 120, 350), 26, 26);
    }
    p.setBrush(c);
    p.drawEllipse(QPointF(480, 500), 80, 80); // main switch
    p.setBrush(c.darker(150));
    p.drawRoundedRect(QRectF(465, 430, 30, 140), 8, 8);
    part(p, {420, 650, 120, 40}, darkSteel, false, 4); // cable gland
}

void floatSwitch(QPainter &p, const QColor &c, const QString &digits)
{
    p.save();
    p.setPen(QPen(QColor(25, 25, 25), 14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath cable(QPointF(180, 120));
    // The cable ends at (480, 300), which lies inside the float ellipse drawn next. Its end is
    // therefore hidden under the float.
    cable.cubicTo(260, 420, 420, 160, 480, 300);
    p.drawPath(cable);
    p.restore();
    QRadialGradient g(QPointF(520, 430), 260, QPointF(450, 340));
    g.setColorAt(0, c.lighter(150));
    g.setColorAt(1, c.darker(160));
    p.setBrush(g);
    p.drawEllipse(QPointF(540, 440), 230, 150);
    drawDigits(p, {470, 400, 140, 70}, digits, QColor(250, 250, 250));
}

void manual(QPainter &p, const QColor &c, const QString &digits)
{
    // The pages are drawn from the largest offset down, so nearer pages overlap farther ones. The
    // cover is painted last at offset zero.
    for (int i = 3; i >= 1; --i) { // pages behind the cover
        p.setBrush(QColor(250, 250, 246));
        p.drawRoundedRect(QRectF(250 + i * 14, 80 + i * 10, 440, 580), 6, 6);
    }
    p.setBrush(cylinder(QRectF(250, 80, 440, 580), c, true));
    p.drawRoundedRect(QRectF(250, 80, 440, 580), 8, 8);
    p.setBrush(QColor(250, 250, 246));
    p.drawRoundedRect(QRectF(300, 140, 340, 230), 6, 6);
    p.save();
    p.setPen(QPen(QColor(150, 160, 170), 8, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(330, 420 + i * 40), QPointF(i == 3 ? 520 : 610, 420 + i * 40));
    p.restore();
    // A small pump symbol on the cover: circle with its outlet.
    p.setBrush(c.darker(140));
    p.drawEllipse(QPointF(400, 270), 70, 70);
    p.drawRect(QRectF(390, 170, 70, 40));
    drawDigits(p, {500, 220, 120, 90}, digits, outline);
}

} // namespace

QImage
DrawDemoPicture(DemoArtwork artwork, const QColor &colour, const QString &digits, const QSize &size)
{
    // An RGB32 image starts with undefined pixels. The fillRect below covers the whole image,
    // because the scaled 960 x 720 design rectangle matches the image size exactly.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 960 x 720 design.
    p.scale(size.width() / 960.0, size.height() / 720.0);
    // A plain background: a gradient would double the time PNG takes to encode it.
    p.fillRect(QRectF(0, 0, 960, 720), QColor(238, 241, 245));
    p.setPen(Qt::NoPen);
    // The shadow is black with alpha 28, so it only slightly darkens the background.
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(QPointF(480, 670), 400, 36); // floor shadow
    // This pen is the outline used by every later shape that does not set its own pen.
    p.setPen(QPen(outline, 3));
    // A DemoArtwork value not listed in the switch leaves only the background and the shadow.
    switch (artwork) {
    case DemoArtwork::MonoblockPump:
        monoblockPump(p, colour, digits);
        break;
    case DemoArtwork::SubmersiblePump:
        submersiblePump(p, colour, digits);
        break;
    case DemoArtwork::VerticalPump:
        verticalPump(p, colour, digits);
        break;
    case DemoArtwork::LeverValve:
        leverValve(p, colour, digits);
        break;
    case DemoArtwork::HandwheelValve:
        handwheelValve(p, colour, digits);
        break;
    case DemoArtwork::Elbow:
        elbow(p, colour, digits);
        break;
    case DemoArtwork::Tee:
        tee(p, colour, digits);
        break;
    case DemoArtwork::Reducer:
        reducer(p, colour, digits);
        break;
    case DemoArtwork::Sleeve:
        sleeve(p, colour, digits);
        break;
    case DemoArtwork::Gauge:
        gauge(p, colour, digits);
        break;
    case DemoArtwork::Gasket:
        gasket(p, colour, digits);
        break;
    case DemoArtwork::ControlPanel:
        controlPanel(p, colour, digits);
        break;
    case DemoArtwork::FloatSwitch:
        floatSwitch(p, colour, digits);
        break;
    case DemoArtwork::Manual:
        manual(p, colour, digits);
        break;
    }
    // end() finishes painting before the image is returned.
    p.end();
    return image;
}

namespace {

void dimensionLine(QPainter &p, const QPointF &a, const QPointF &b)
{
    p.drawLine(a, b);
    const QLineF line(a, b);
    // Both ends get two 9-unit wings at ±25 degrees around the direction pointing back into the
    // line. At a that direction is the line's own angle; at b it is the angle plus 180.
    for (const auto &[tip, angle] :
         {std::pair{a, line.angle()}, std::pair{b, line.angle() + 180}}) {
        QLineF wing = QLineF::fromPolar(9, angle + 25);
        wing.translate(tip);
        p.drawLine(wing);
        wing = QLineF::fromPolar(9, angle - 25);
        wing.translate(tip);
        p.drawLine(wing);
    }
}

void performanceCurve(QPainter &p, int variant)
{
    const QRectF plot(60, 30, 540, 310);
    p.setPen(QPen(QColor(215, 222, 230), 1));
    // Nine vertical grid lines split the plot into tenths. Only the first five passes also draw
    // horizontal lines, which split it into sixths.
    for (int i = 1; i < 10; ++i) {
        p.drawLine(QPointF(plot.left() + plot.width() * i / 10, plot.top()),
                   QPointF(plot.left() + plot.width() * i / 10, plot.bottom()));
        if (i < 6)
            p.drawLine(QPointF(plot.left(), plot.top() + plot.height() * i / 6),
                       QPointF(plot.right(), plot.top() + plot.height() * i / 6));
    }
    p.setPen(QPen(outline, 2));
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    // Head falls with the square of the flow; efficiency peaks at the best point.
    const qreal shutoff = 0.78 + (variant % 5) * 0.04;
    QPainterPath head, efficiency;
    for (int i = 0; i <= 100; ++i) {
        const qreal q = i / 100.0;
        const QPointF h(plot.left() + q * plot.width(),
                        plot.bottom() - plot.height() * shutoff * (1 - 0.72 * q * q));
        const QPointF e(plot.left() + q * plot.width(),
                        plot.bottom() - plot.height() * 0.62 * std::sin(q * 3.14159 * 0.92));
        i == 0 ? head.moveTo(h) : head.lineTo(h);
        i == 0 ? efficiency.moveTo(e) : efficiency.lineTo(e);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(31, 95, 168), 4));
    p.drawPath(head);
    p.setPen(QPen(QColor(224, 123, 0), 3, Qt::DashLine));
    p.drawPath(efficiency);
    // The best point is marked on the head curve at 55% flow, near the efficiency peak.
    const QPointF best(plot.left() + plot.width() * 0.55,
                       plot.bottom() - plot.height() * shutoff * (1 - 0.72 * 0.55 * 0.55));
    p.setPen(QPen(outline, 2));
    p.setBrush(QColor(178, 34, 34));
    p.drawEllipse(best, 7, 7);
}

void dimensionDrawing(QPainter &p, int variant)
{
    // The length is 300, 330, 360 or 390, chosen by variant % 4. The motor takes 55% of it and the
    // casing 45%. For example, variant 1 gives a motor from x 90 to 271.5 and a casing ending at x
    // 420.
    const qreal length = 300 + (variant % 4) * 30;
    p.setBrush(QColor(236, 240, 244));
    p.setPen(QPen(outline, 2));
    const QRectF motor(90, 110, length * 0.55, 150);
    const QRectF body(motor.right(), 90, length * 0.45, 190);
    p.drawRect(motor);
    p.drawEllipse(body);
    p.drawRect(QRectF(60, 290, length + 60, 22));           // base plate
    p.drawRect(QRectF(body.center().x() - 25, 40, 50, 50)); // delivery flange
    p.setPen(QPen(outline, 1, Qt::DashDotLine));
    p.drawLine(QPointF(40, motor.center().y()), QPointF(body.right() + 40, motor.center().y()));
    p.setPen(QPen(QColor(31, 95, 168), 2));
    // The overall dimension runs from 60 to length + 120, which matches the base plate width of
    // length + 60.
    dimensionLine(p, QPointF(60, 350), QPointF(120 + length, 350));
    dimensionLine(p, QPointF(body.right() + 60, 40), QPointF(body.right() + 60, 312));
    dimensionLine(p, QPointF(body.center().x() - 25, 22), QPointF(body.center().x() + 25, 22));
}

void valveSection(QPainter &p, int variant)
{
    // The bore half-height is 70 to 106 (variant % 4), and the flanges, body and ball all scale
    // with it. For example, bore 70 gives 140-tall flanges, a 200-tall body, a ball of radius 88,
    // and a white passage 70 high and 200 wide.
    const qreal bore = 70 + (variant % 4) * 12;
    const QPointF c(320, 220);
    p.setPen(QPen(outline, 2));
    p.setBrush(QColor(201, 162, 39));
    p.drawRect(QRectF(c.x() - 210, c.y() - bore, 70, 2 * bore)); // inlet flange
    p.drawRect(QRectF(c.x() + 140, c.y() - bore, 70, 2 * bore)); // outlet flange
    p.drawRoundedRect(QRectF(c.x() - 150, c.y() - bore - 30, 300, 2 * bore + 60), 40, 40);
    p.setBrush(QColor(184, 194, 204));
    p.drawEllipse(c, bore + 18, bore + 18); // ball
    p.setBrush(Qt::white);
    p.drawRect(QRectF(c.x() - bore - 30, c.y() - bore / 2, 2 * bore + 60, bore)); // bore
    p.setBrush(QColor(88, 95, 104));
    p.drawRect(QRectF(c.x() - 12, c.y() - bore - 110, 24, 80)); // stem
    p.setBrush(QColor(178, 34, 34));
    p.drawRoundedRect(QRectF(c.x() - 12, c.y() - bore - 130, 220, 24), 10, 10); // lever
    p.setPen(QPen(outline, 1, Qt::DashDotLine));
    p.drawLine(QPointF(40, c.y()), QPointF(600, c.y()));
}

void installationScheme(QPainter &p, int variant)
{
    // The water level is 190, 215 or 240 (variant % 3). The water fills from that level down to
    // 358, inset 2 units inside the tank. For example, level 215 gives water 143 high.
    const qreal level = 190 + (variant % 3) * 25;
    p.setPen(QPen(outline, 2));
    p.setBrush(QColor(236, 240, 244));
    p.drawRect(QRectF(60, 120, 240, 240)); // tank
    p.setBrush(QColor(120, 170, 220));
    p.drawRect(QRectF(62, level, 236, 358 - level)); // water
    p.setBrush(QColor(46, 125, 50));
    p.drawRoundedRect(QRectF(150, 260, 60, 90), 10, 10); // pump
    p.setBrush(QColor(224, 123, 0));
    // The float sits on the water line, and the dashed line drawn last links it to the control
    // panel.
    p.drawEllipse(QPointF(250, level), 12, 12); // float
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(88, 95, 104), 10, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(
        QPolygonF({QPointF(180, 260), QPointF(180, 80), QPointF(560, 80), QPointF(560, 300)}));
    p.setPen(QPen(outline, 2));
    p.setBrush(QColor(31, 95, 168));
    p.drawRect(QRectF(440, 200, 100, 140)); // control panel
    p.setPen(QPen(outline, 1, Qt::DashLine));
    p.drawLine(QPointF(250, level), QPointF(440, 240));
}

} // namespace

QImage DrawDemoDiagram(DemoDiagram diagram, int variant, const QSize &size)
{
    // The diagram is always painted at DemoDiagramSize, which the drawing coordinates rely on. It
    // is filled white first because RGB32 pixels start undefined.
    QImage image(DemoDiagramSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        switch (diagram) {
        case DemoDiagram::PerformanceCurve:
            performanceCurve(p, variant);
            break;
        case DemoDiagram::DimensionDrawing:
            dimensionDrawing(p, variant);
            break;
        case DemoDiagram::ValveSection:
            valveSection(p, variant);
            break;
        case DemoDiagram::InstallationScheme:
            installationScheme(p, variant);
            break;
        }
    }
    // Any other size is smoothly rescaled with the aspect ratio ignored, so a different proportion
    // distorts the diagram.
    return size == DemoDiagramSize
               ? image
               : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace qv::server
