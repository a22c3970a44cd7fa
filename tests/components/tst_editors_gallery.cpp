// Renders every data-entry component to a PNG in $QV_GALLERY_DIR so that a reviewer can
// look at them; without the variable there is nothing to do.

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <Calculator.h>
#include <Calendar.h>
#include <DataSet.h>
#include <Gradient.h>
#include <LookupCombo.h>
#include <VekEdit.h>
#include <VekPanel.h>

using namespace qv;

// Qt Test class whose one slot, render(), writes a PNG of each group of widgets into the folder
// named by QV_GALLERY_DIR; save() is the helper that shows and grabs a single widget.
class TstEditorsGallery : public QObject
{
    Q_OBJECT

private slots:
    void render();

private:
    // Output folder taken from QV_GALLERY_DIR in render(); save() builds every file path from it,
    // so render() must set it before the first save().
    QString m_folder;
    void save(QWidget *widget, const QString &name);
};

// Shows the widget and waits until it is exposed, so that the grab sees a painted window. A
// failing QVERIFY here only returns from save(): the test is marked failed, but render() goes on
// to the next group.
void TstEditorsGallery::save(QWidget *widget, const QString &name)
{
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    // The name gets ".png" appended, so "panels" becomes <folder>/panels.png; the same path is the
    // message shown when saving fails.
    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}

void TstEditorsGallery::render()
{
    m_folder = qEnvironmentVariable("QV_GALLERY_DIR");
    // Without the variable the test is skipped, not failed; mkpath also succeeds when the folder
    // already exists.
    if (m_folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QVERIFY(QDir().mkpath(m_folder));

    // Gradients, one strip per kind.
    {
        // Five strips, each 130 px wide, in one 650x80 image. Strip i is drawn in a 120x70
        // rectangle starting at x = i*130+5, so strip 0 covers 5..125 and strip 1 covers 135..255,
        // leaving 10 px of the white fill between strips.
        QImage image(5 * 130, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const GradientKind kinds[] = {GradientKind::Horizontal,
                                      GradientKind::Vertical,
                                      GradientKind::Diagonal,
                                      GradientKind::Rectangle,
                                      GradientKind::Ellipse};
        for (int i = 0; i < 5; ++i)
            PaintGradient(painter,
                          QRect(i * 130 + 5, 5, 120, 70),
                          ColorFromBGR(0xA16E37),
                          ColorFromBGR(0xF2F2F2),
                          kinds[i]);
        // The painter is ended before the image is saved, so all drawing is finished on the image.
        painter.end();
        QVERIFY(image.save(QDir(m_folder).filePath(QStringLiteral("gradients.png"))));
    }

    // Panels: horizontal caption with border, vertical auto-size caption cut with "...".
    {
        QWidget window;
        window.resize(330, 80);
        // The panels are children of the window, so they are destroyed with it when the block
        // ends.
        auto *panel = new TVEKPanel(&window);
        panel->setGeometry(5, 5, 260, 70);
        panel->SetColor(ColorFromBGR(0xA16E37));
        panel->SetColorTo(Qt::white);
        panel->SetBorderWidth(2);
        panel->SetBorderColor(ColorFromBGR(0xA16E37));
        panel->SetCaptionAlignment(Qt::AlignLeft);
        panel->SetCaptionLayOut(TVEKPanel::Layout::Top);
        panel->SetCaption(QStringLiteral("Filtri preventivi"));
        auto *side = new TVEKPanel(&window);
        side->setGeometry(275, 5, 30, 40);
        side->SetGradientFX(GradientKind::Vertical);
        side->SetColor(ColorFromBGR(0xA16E37));
        side->SetColorTo(ColorFromBGR(0xD9BF5C));
        side->SetCaptionVertical(true);
        side->SetCaptionAutoSize(true);
        side->SetCaption(QStringLiteral("Elenco dei preventivi aperti"));
        save(&window, QStringLiteral("panels"));
    }

    // Calendar and calculator as the pop-ups show them.
    {
        TVEKCalendar calendar;
        // Three days after today, so the chosen date is not the current date.
        calendar.SetCalendarDate(QDate::currentDate().addDays(3));
        save(&calendar, QStringLiteral("calendar"));
        TVEKCalculator calculator;
        // Starts from 1234.5 and presses "+", so the picture shows the calculator partway through
        // an operation.
        calculator.Start(1234.5);
        calculator.Press(QStringLiteral("+"));
        save(&calculator, QStringLiteral("calculator"));
    }

    // Labelled edits: caption at the left and above, a link caption, a wrong value.
    {
        QWidget window;
        window.resize(320, 190);
        // The four edits are stacked top to bottom in the order they are added further down.
        auto *column = new QVBoxLayout(&window);
        auto *name = new TVEKLabelEdit(&window);
        name->SetCaptionString(QStringLiteral("Ragione sociale"));
        name->SetCaptionWidth(100);
        name->SetText(QStringLiteral("Officine L'Aquila S.r.l."));
        auto *amount = new TVEKLabelEdit(&window);
        amount->SetCaptionString(QStringLiteral("Importo"));
        amount->SetCaptionWidth(100);
        amount->SetTemplate(TVEKTemplate::tpVEKNumeric);
        amount->SetButtonVisible(true);
        // The number is typed with a comma as the decimal mark.
        amount->SetText(QStringLiteral("1234,5"));
        auto *date = new TVEKLabelEdit(&window);
        date->SetCaptionString(QStringLiteral("Data preventivo"));
        date->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
        date->SetTemplate(TVEKTemplate::tpVEKDate);
        date->SetButtonVisible(true);
        date->SetCaptionStyle(TVEKCaptionStyle::csVEKAddLink);
        // The date is typed as six digits with no separators.
        date->SetText(QStringLiteral("010224"));
        auto *wrong = new TVEKLabelEdit(&window);
        wrong->SetCaptionString(QStringLiteral("Consegna"));
        wrong->SetCaptionWidth(100);
        wrong->SetTemplate(TVEKTemplate::tpVEKDate);
        wrong->Edit()->SetAllowNothing(false);
        // 31 April does not exist, so this field gets a date that is not valid.
        wrong->SetText(QStringLiteral("31/04/2024"));
        // The casts give the initializer list QWidget* as its element type.
        for (QWidget *field : {static_cast<QWidget *>(name),
                               static_cast<QWidget *>(amount),
                               static_cast<QWidget *>(date),
                               static_cast<QWidget *>(wrong)})
            column->addWidget(field);
        save(&window, QStringLiteral("labelled_edits"));
    }

    // Lookup combo with a chosen province.
    {
        // The temporary folder, together with the XML file in it, is removed when the block ends,
        // after the picture has been saved.
        QTemporaryDir dir;
        DataSet rows({{QStringLiteral("Codice"), FieldType::String},
                      {QStringLiteral("Descrizione"), FieldType::String}});
        rows.appendRow({QStringLiteral("AG"), QStringLiteral("Agrigento (Sicilia)")});
        rows.appendRow({QStringLiteral("AN"), QStringLiteral("Ancona (Marche)")});
        const QString path = dir.filePath(QStringLiteral("Tab_Province_Italiane.xml"));
        // Two province rows are written to an XML file, which the combo then loads by its file
        // name.
        QVERIFY(rows.saveToXml(path));
        QWidget window;
        window.resize(340, 40);
        auto *combo = new TKSBComboBox(&window);
        combo->move(5, 8);
        // Order used here: Reset, point the combo at the file, activate it (this must succeed),
        // then set the text "AN", which is the code of the second row.
        combo->Reset();
        combo->SetFileName(path);
        QVERIFY(combo->Active(true));
        combo->SetText(QStringLiteral("AN"));
        auto *empty = new TKSBComboBox(&window);
        empty->hide();
        save(&window, QStringLiteral("lookup_combo"));
    }
}

QTEST_MAIN(TstEditorsGallery)
#include "tst_editors_gallery.moc"
