// Draws the shell's pictures (splash, logon, function glyphs, icon) into PNG files.
// Run once after changing a drawing; the PNG files are kept beside it:
//   g++ -std=c++20 -fPIC make_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mk
//   QT_QPA_PLATFORM=offscreen /tmp/mk .

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Accent fills the main shapes of every picture. AccentDark draws outlines, the smaller gear and
// the captions. Changing either one recolours all files at the next run.
const QColor Accent(55, 110, 161);
const QColor AccentDark(35, 75, 115);

QImage canvas(int w, int h)
{
    // Premultiplied ARGB filled with transparent, so whatever a drawing leaves unpainted (such as
    // the corners outside a rounded rectangle) stays see-through in the PNG.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void save(const QImage &img, const QString &dir, const QString &name)
{
    // The name is joined to dir with QDir::filePath, so a relative dir resolves against the
    // working directory.
    img.save(QDir(dir).filePath(name), "PNG");
}

// A stylised quote sheet: a page with a header band and lines of text.
void drawSheet(QPainter &p, QRectF r, const QColor &band)
{
    // Every size is a share of r, so one drawing scales from the 150 by 200 sheet on the splash to
    // the 32 by 42 glyph. The pen is width/40 (3.75 px at 150) and the corner radius is width/20
    // (7.5 px).
    p.setPen(QPen(AccentDark, r.width() / 40));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, r.width() / 20, r.width() / 20);
    QRectF head(
        r.left() + r.width() * 0.1, r.top() + r.height() * 0.1, r.width() * 0.8, r.height() * 0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(head);
    p.setBrush(QColor(160, 160, 160));
    // Four grey lines start at 35, 49, 63 and 77 per cent of the height, each 5 per cent tall, and
    // the last is 0.45 wide instead of 0.8. At height 200 they start 70, 98, 126 and 154 px below
    // the top.
    for (int i = 0; i < 4; ++i) {
        const qreal y = r.top() + r.height() * (0.35 + i * 0.14);
        p.drawRect(QRectF(
            r.left() + r.width() * 0.1, y, r.width() * (i == 3 ? 0.45 : 0.8), r.height() * 0.05));
    }
}

void drawGear(QPainter &p, QPointF c, qreal radius, int teeth, const QColor &color)
{
    QPainterPath path;
    // The outline is 2·teeth steps of pi/teeth each, alternating between the full radius and 0.82
    // of it, so 12 teeth give 24 steps of 15 degrees. Each step is a chord at one radius, and the
    // lineTo at the next step's start draws the radial edge between the two radii.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth;
        const qreal a1 = ((i + 1) * M_PI) / teeth;
        const qreal rr = (i % 2 == 0) ? radius : radius * 0.82;
        // Only the first point starts the subpath; every later lineTo continues the same outline.
        if (i == 0)
            path.moveTo(c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr));
        path.lineTo(c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr));
        path.lineTo(c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr));
    }
    path.closeSubpath();
    // The hub circle is a second subpath. With OddEvenFill the area inside both is left unfilled,
    // giving a hole 0.35 of the radius across.
    path.addEllipse(c, radius * 0.35, radius * 0.35);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

QImage splashMain()
{
    QImage img = canvas(520, 400);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 400);
    g.setColorAt(0, QColor(235, 242, 250));
    g.setColorAt(1, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The gradient runs top to bottom over the full 400 px height, from pale blue to white, inside
    // corners of radius 18.
    p.drawRoundedRect(QRectF(0, 0, 520, 400), 18, 18);
    drawGear(p, QPointF(150, 190), 110, 12, Accent);
    drawGear(p, QPointF(300, 110), 60, 9, AccentDark);
    drawSheet(p, QRectF(300, 170, 150, 200), Accent);
    QFont f(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
    p.setFont(f);
    p.setPen(AccentDark);
    // The caption box spans x 0 to 300, so the text is centred under the large gear at x 150
    // rather than across the whole 520 px width.
    p.drawText(QRectF(0, 330, 300, 60), Qt::AlignCenter, QStringLiteral("Quovanta"));
    return img;
}

QImage splashMark()
{
    QImage img = canvas(200, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawRoundedRect(QRectF(0, 0, 200, 60), 10, 10);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14, QFont::Bold));
    p.drawText(QRectF(0, 0, 200, 60), Qt::AlignCenter, QStringLiteral("Preventivi"));
    return img;
}

QImage logonPicture()
{
    QImage img = canvas(120, 160);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A padlock.
    p.setPen(QPen(AccentDark, 12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so 0 to 180*16 is the upper half of the 64 by 80
    // ellipse centred at (60,60). The shackle's ends therefore meet y 60, and the two lines carry
    // them down to 72, below the body's top at 70.
    p.drawArc(QRectF(28, 20, 64, 80), 0, 180 * 16);
    p.drawLine(QPointF(28, 60), QPointF(28, 72));
    p.drawLine(QPointF(92, 60), QPointF(92, 72));
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawRoundedRect(QRectF(14, 70, 92, 76), 10, 10);
    p.setBrush(Qt::white);
    // The white circle and slot are painted over the filled body to form the keyhole.
    p.drawEllipse(QPointF(60, 100), 10, 10);
    p.drawRect(QRectF(56, 104, 8, 24));
    return img;
}

QImage glyphCustomers()
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The darker figure is painted first so the lighter one in front overlaps it. Each body is the
    // upper half of an ellipse, drawn as a pie from 0 to 180 degrees.
    p.setBrush(AccentDark);
    p.drawEllipse(QPointF(31, 14), 7, 7);
    p.drawPie(QRectF(18, 22, 26, 30), 0, 180 * 16);
    p.setBrush(Accent);
    p.drawEllipse(QPointF(18, 17), 8, 8);
    p.drawPie(QRectF(3, 26, 30, 34), 0, 180 * 16);
    return img;
}

QImage glyphProducts()
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawGear(p, QPointF(20, 26), 17, 10, Accent);
    drawGear(p, QPointF(38, 12), 10, 8, AccentDark);
    return img;
}

QImage glyphQuotes()
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawSheet(p, QRectF(8, 3, 32, 42), Accent);
    return img;
}

QImage glyphCompany()
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawRect(QRectF(6, 14, 22, 32));
    p.setBrush(AccentDark);
    p.drawRect(QRectF(28, 4, 16, 42));
    p.setBrush(Qt::white);
    // Windows are white rectangles. On the lower building they form two columns with rows at y 18,
    // 25, 32 and 39; on the tower one column at y 8, 17, 26 and 35. All of them fall inside the
    // walls.
    for (int row = 0; row < 4; ++row) {
        p.drawRect(QRectF(10, 18 + row * 7, 5, 4));
        p.drawRect(QRectF(19, 18 + row * 7, 5, 4));
        p.drawRect(QRectF(33, 8 + row * 9, 6, 5));
    }
    return img;
}

QImage appIcon()
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 30, QFont::Bold));
    p.drawText(QRectF(2, 2, 60, 60), Qt::AlignCenter, QStringLiteral("Q"));
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // A QGuiApplication must exist before fonts can draw the captions; the build command runs it
    // on the offscreen platform, so no display is needed.
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, decoded with the local 8-bit encoding, or the
    // working directory when none is given. Each picture is then drawn and saved under a fixed
    // name.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    save(splashMain(), dir, QStringLiteral("splash_main.png"));
    save(splashMark(), dir, QStringLiteral("splash_mark.png"));
    save(logonPicture(), dir, QStringLiteral("logon.png"));
    save(glyphCustomers(), dir, QStringLiteral("clienti.png"));
    save(glyphProducts(), dir, QStringLiteral("prodotti.png"));
    save(glyphQuotes(), dir, QStringLiteral("preventivi.png"));
    save(glyphCompany(), dir, QStringLiteral("societa.png"));
    save(appIcon(), dir, QStringLiteral("quovanta.png"));
    return 0;
}
