// Demo layouts of the quote document: the full one (cover, descriptions with their
// pictures, summary at the end) and the compact one (summary first, descriptions without
// pictures), with the picture boxes their report files are drawn for and a miniature of
// their first pages as the sample the layout window shows. Rows already present are left
// alone, so an edited layout keeps its changes when the demo is loaded again.

#include "Dialect.h"
#include "Server.h"

#include <QDateTime>
#include <QFile>

#include <DataSet.h>

// Qt resources of a static library are registered by name, outside any namespace.
static void initDemoLayoutResources()
{
    Q_INIT_RESOURCE(demolayouts);
}

namespace qv::server {

namespace {

struct DemoLayout
{
    const char *id;
    const char *code;
    const char *description;
    const char *report;
    int order;
    // Per row kind: square, horizontal, its panorama, vertical, its panorama (w, h in mm).
    QList<std::pair<int, QList<double>>> boxes;
};

const QList<DemoLayout> &demoLayouts()
{
    static const QList<DemoLayout> list = {
        {"{6A41C0B2-7D3E-4B58-9F21-0C5E8A7D3101}",
         "COMPLETO",
         "Completo: copertina, descrizioni e immagini, riepilogo finale",
         "prevcompleto",
         1,
         {{0, {110, 110, 150, 100, 174, 87, 100, 150, 75, 150}},
          {5, {70, 70, 96, 64, 120, 60, 60, 90, 48, 96}},
          {60, {60, 60, 90, 60, 120, 60, 56, 84, 45, 90}},
          {61, {55, 55, 55, 37, 55, 28, 37, 55, 28, 55}}}},
        {"{6A41C0B2-7D3E-4B58-9F21-0C5E8A7D3102}",
         "COMPATTO",
         "Compatto: riepilogo in apertura, descrizioni senza immagini",
         "prevcompatto",
         2,
         {{5, {32, 32, 40, 27, 40, 20, 21, 32, 16, 32}}}},
    };
    return list;
}

QVariant samplePicture(const QString &code)
{
    QFile file(QStringLiteral(":/demo/layout_%1.png").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return QVariant(QMetaType(QMetaType::QByteArray));
    return file.readAll();
}

} // namespace

void loadDemoLayouts(Session &session)
{
    initDemoLayoutResources();
    Session::Use use(session);
    const QVariant now = Dialect::dateTimeValue(QDateTime::currentDateTime());
    for (const DemoLayout &layout : demoLayouts()) {
        const QString code = QString::fromLatin1(layout.code);
        if (session.query(QStringLiteral("SELECT 1 FROM Rpt_Layout WHERE txCodLayout = ?"), {code})
                .rowCount() > 0)
            continue;
        const QString id = QString::fromLatin1(layout.id);
        session.execute(QStringLiteral("INSERT INTO Rpt_Layout (idLayout, txCodLayout, "
                                       "txDescLayout, txNomeReport, imgLayout, nuOrdineLayout, "
                                       "flLayoutAttivo, txUtenteIn, dtIn) VALUES (?, ?, ?, ?, ?, "
                                       "?, 1, ?, ?)"),
                        {id,
                         code,
                         QString::fromUtf8(layout.description),
                         QString::fromLatin1(layout.report),
                         samplePicture(code),
                         layout.order,
                         QStringLiteral("SISTEMA"),
                         now});
        for (const auto &[kind, sizes] : layout.boxes) {
            QVariantList values{id, kind};
            for (double mm : sizes)
                values << mm;
            session.execute(QStringLiteral("INSERT INTO Rpt_Layout_Img (idLayout, nuTipologia, "
                                           "IMGWidthS, IMGHeightS, IMGWidthH, IMGHeightH, "
                                           "IMGWidthHP, IMGHeightHP, IMGWidthV, IMGHeightV, "
                                           "IMGWidthVP, IMGHeightVP) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                           "?, ?, ?, ?, ?)"),
                            values);
        }
    }
}

} // namespace qv::server
