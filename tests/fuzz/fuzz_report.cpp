// libFuzzer target for the two parsers that read outside input: report files and the
// expressions inside them. The first byte chooses the parser; expressions are also
// evaluated against a row, so the evaluator sees every tree the parser accepts.

#include <QDate>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <DataSet.h>
#include <Expression.h>
#include <Layout.h>
#include <ReportDefinition.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv); // fonts need it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        QString error;
        auto def = qv::report::parseReport(bytes, QString(), &error);
        if (!def && error.isEmpty())
            abort(); // a refusal must always say why
        if (def && (data[0] & 2)) {
            // Lay out what parsed, over a few rows, and paint it: no crash, no endless layout.
            qv::FieldDef a, b, t;
            a.name = QStringLiteral("a");
            a.type = qv::FieldType::Integer;
            b.name = QStringLiteral("b");
            t.name = QStringLiteral("t");
            qv::DataSet rows({a, b, t});
            for (int i = 0; i < 6; ++i)
                rows.appendRow({i / 2, QStringLiteral("g%1").arg(i / 3), QString(i * 40, u'w')});
            qv::report::ReportJob job(def);
            job.setMainData(rows);
            for (const auto &sub : def->subReports)
                job.setSubReportData(sub->name, rows);
            auto doc = job.run();
            for (int i = 0; i < 200 && doc->layoutMore(1); ++i) {
            }
            QImage page(60, 80, QImage::Format_RGB32);
            QPainter painter(&page);
            painter.scale(0.1, 0.1);
            for (int p = 0; p < doc->pageCount() && p < 3; ++p)
                doc->paintPage(painter, p);
        }
    } else {
        const qv::report::Expression e = qv::report::Expression::parse(QString::fromUtf8(bytes));
        if (!e.isValid() && e.errorText().isEmpty())
            abort();
        qv::report::ExprContext ctx;
        ctx.field = [](const QString &name, QVariant *v) {
            if (name.size() > 3)
                return false;
            *v = name.size() == 1   ? QVariant(3.5)
                 : name.size() == 2 ? QVariant(QStringLiteral("ab"))
                                    : QVariant(QDate(2026, 1, 2));
            return true;
        };
        ctx.parameter = ctx.field;
        QVariant v;
        QString error;
        e.evaluate(ctx, &v, &error);
        qv::report::DisplayText(v);
    }
    return 0;
}
