// The product input page offscreen, on both engines: a new product with its cover and
// reduced copy, changing and viewing it, the code and kind rules, loading and refusing
// pictures, a save that fails or meets a change made elsewhere, the page's placement, and
// the gallery picture.

#include "../customers/LayoutFaults.h"
#include "UiFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>

#include <DebugLog.h>
#include <PictureView.h>
#include <ProductInputPage.h>
#include <ProductRecordCalls.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>

using namespace qv;
using namespace qv::test;

namespace {

// Drives the product input page offscreen on each database engine, through its public widgets and
// Start calls, and checks both the screen and the rows written to Prodotti, Images, Images_Preview
// and the quote lines. Each test prepares a migrated database with three suppliers and logs on
// ADMIN. A MessageRecorder captures, and answers, the messages the page shows. The page's file
// dialog is swapped for a lambda that returns a chosen path. Pictures are drawn in memory, encoded
// and written to a fresh temporary folder, which init() makes the program folder.
const QString defaultSupplier = QStringLiteral("{F0000000-0000-0000-0000-000000000001}");
const QString otherSupplier = QStringLiteral("{F0000000-0000-0000-0000-000000000002}");
const QString retiredSupplier = QStringLiteral("{F0000000-0000-0000-0000-000000000003}");

// Two active suppliers (the default one sorts first although its name does not) and one
// that is no longer active.
void insertSuppliers(Session &s)
{
    const struct
    {
        QString id;
        const char *name;
        int active;
        int isDefault;
    } rows[] = {{otherSupplier, "ALFA FORNITURE", 1, 0},
                {defaultSupplier, "ZETA COSTRUZIONI", 1, 1},
                {retiredSupplier, "BETA CESSATA", 0, 0}};
    for (const auto &r : rows)
        s.execute(QStringLiteral("INSERT INTO Fornitori (idFornitore, txDescFornitore, "
                                 "flAttivo, flDefault) VALUES (?, ?, ?, ?)"),
                  {r.id, QString::fromLatin1(r.name), r.active, r.isDefault});
}

// Draws a two-colour gradient with a white ellipse 40 pixels inside the edges. Format_RGB32 leaves
// no alpha, so a picture that is encoded and then decoded can be compared pixel for pixel.
QImage gradientPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(55, 110, 161));
    g.setColorAt(1, QColor(240, 200, 90));
    p.fillRect(image.rect(), g);
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(40, 40, -40, -40));
    return image;
}

// Encodes the image in memory with Qt's image writer. If the format cannot be written, the result
// is an empty array.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Returns an empty string when the file cannot be opened or is written only in part. Callers then
// pass that empty path on to load().
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Compares the first bytes with the standard PNG file signature. This tells a stored PNG apart
// from the BMP bytes it was loaded from.
bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

} // namespace

class TestProductInputPage : public QObject
{
    Q_OBJECT
private:
    // Recreated in init() and destroyed in cleanup(), so each test function gets its own folder
    // for pictures and user settings.
    std::unique_ptr<QTemporaryDir> m_folder;

    // A fresh database with the schema and the suppliers, the operator logged on.
    std::unique_ptr<Session> prepare(const TestDb &db)
    {
        // The session belongs to the caller. The page under test keeps a reference to *s, so s
        // must outlive the page.
        auto s = db.newSession(QStringLiteral("ADMIN"));
        server::migrate(*s);
        insertSuppliers(*s);
        return s;
    }
    QString file(const QString &name) const { return m_folder->filePath(name); }

    static void type(TVEKLabelEdit *edit, const QString &text)
    {
        // Selecting everything and deleting it first means the typed keys replace the old text. An
        // empty text clears the field.
        edit->Edit()->selectAll();
        edit->Edit()->del();
        QTest::keyClicks(edit->Edit(), text);
    }
    // As the operator's click: nothing happens on a disabled button.
    static void click(QAbstractButton *button) { button->click(); }
    // "Cerca" with the dialog answering path; returns the folder the dialog was opened in.
    static QString load(ProductInputPage &page, const QString &path)
    {
        // Captures the folder the page proposed to the dialog, so tests can check where the dialog
        // starts.
        QString asked;
        // The lambda captures asked by reference and stays installed on the page after load()
        // returns. It is only called from inside click() below.
        page.ChoosePictureFile = [&](const QString &title, const QString &folder) {
            asked = folder;
            // Any other title gets an empty answer, as if the dialog had been cancelled.
            return title == QLatin1String("Seleziona immagine di copertina del prodotto")
                       ? path
                       : QString();
        };
        click(page.PB_CaricaImmagine);
        return asked;
    }
    static DataSet productRow(Session &s, const QString &id)
    {
        return s.query(QStringLiteral("SELECT * FROM Prodotti WHERE idProdotto = ?"), {id});
    }
    static QByteArray picture(Session &s, const char *table, const char *column, const QString &id)
    {
        // The table and column names are put into the SQL text, while the id is bound. A missing
        // row gives an empty QVariant, and its byte array is null.
        return s
            .query(QStringLiteral("SELECT %1 FROM %2 WHERE idImage = ?")
                       .arg(QLatin1String(column), QLatin1String(table)),
                   {id})
            .value(0, 0)
            .toByteArray();
    }
    static int count(Session &s, const char *table)
    {
        return s.query(QStringLiteral("SELECT * FROM ") + QLatin1String(table)).rowCount();
    }

private slots:
    void initTestCase()
    {
        // The application style and the server procedures are set up once for the whole run. The
        // per-test state is reset in init().
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        SetProgramFolder(m_folder->path());
        // The shell state is global, so it is reset before each test and the operator name and
        // settings file are set again.
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = file(QStringLiteral("QuovantaWin_ADMIN.ini"));
    }
    void cleanup()
    {
        // The program folder is cleared before the temporary directory is deleted, so it never
        // points at a removed folder.
        SetProgramFolder(QString());
        m_folder.reset();
    }

    void createEditAndView_data() { TestDb::addEngineColumn(); }
    void createEditAndView();
    void codeRules_data() { TestDb::addEngineColumn(); }
    void codeRules();
    void kindRules_data() { TestDb::addEngineColumn(); }
    void kindRules();
    void pictures();
    void failedSaveRollsBack_data() { TestDb::addEngineColumn(); }
    void failedSaveRollsBack();
    void changedElsewhere_data() { TestDb::addEngineColumn(); }
    void changedElsewhere();
    void placement_data();
    void placement();
    void layoutFits();
    void gallery();
};

void TestProductInputPage::createEditAndView()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.show();
    QSignalSpy saved(&page, &ProductInputPage::Saved);
    QSignalSpy cancelled(&page, &ProductInputPage::Cancelled);
    // The supplier list is read when the page is built. A retired supplier is left out, so only
    // two entries remain.
    QVERIFY(page.SuppliersLoaded());
    QCOMPARE(page.DCB_Fornitore->count(), 2); // active suppliers only, the default first
    QCOMPARE(page.DCB_Fornitore->itemText(0), QStringLiteral("ZETA COSTRUZIONI"));

    // New: a fresh id, the default supplier, active, no kind, no cover.
    QVERIFY(page.StartNew());
    QVERIFY(page.IsOpen());
    // A new product gets its id before anything is saved. The id is 38 characters long: a
    // 36-character GUID plus its braces.
    const QString id = page.LastId();
    QCOMPARE(id.size(), 38);
    QCOMPARE(page.PAN_Desc_TipoOperazione->text(), QStringLiteral("Nuovo prodotto"));
    QVERIFY(page.CK_ProdottoAttivo->isChecked());
    QVERIFY(!page.CK_Accessorio->isChecked() && !page.CK_Documentazione->isChecked());
    QVERIFY(page.CK_Documentazione->isEnabled());
    QVERIFY(page.IMG_Copertina->IsEmpty());
    type(page.EF_CodProdotto, QStringLiteral("pv-200/a"));
    // The code field turns what is typed into upper case, so pv-200/a is shown as PV-200/A.
    QCOMPARE(page.EF_CodProdotto->Text(), QStringLiteral("PV-200/A"));
    type(page.EF_DescProdotto, QStringLiteral("Pompa volumetrica 200 l/min"));
    const QByteArray cover = encoded(gradientPicture({1200, 600}), "PNG");
    // A non-empty folder shows that the dialog was reached. The size check below shows that the
    // picture was decoded.
    QVERIFY(!load(page, writeFile(file("cover.png"), cover)).isEmpty());
    QCOMPARE(page.IMG_Copertina->Picture().size(), QSize(1200, 600));
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(saved.size(), 1);
    // The Saved signal carries the id and true for a new product, and false for a changed one at
    // the second save.
    QCOMPARE(saved.at(0), (QVariantList{id, true}));
    QVERIFY(!page.IsOpen());

    DataSet row = productRow(*s, id);
    QCOMPARE(row.rowCount(), 1);
    // The picture rows share the product's id through idImage.
    QCOMPARE(row.value(0, "idImage").toString(), id);
    QCOMPARE(row.value(0, "txCodProdotto").toString(), QStringLiteral("PV-200/A"));
    QCOMPARE(row.value(0, "txDescProdotto").toString(),
             QStringLiteral("Pompa volumetrica 200 l/min"));
    QCOMPARE(row.value(0, "idFornitore").toString(), defaultSupplier);
    QCOMPARE(row.value(0, "flProdottoAttivo").toInt(), 1);
    QCOMPARE(row.value(0, "flAccessorio").toInt(), 0);
    QCOMPARE(row.value(0, "flDocumentazione").toInt(), 0);
    QCOMPARE(row.value(0, "txUtenteIn").toString(), QStringLiteral("ADMIN"));
    QVERIFY(!row.value(0, "dtIn").isNull());
    // The PNG is stored as loaded; the reduced copy keeps the proportions.
    QCOMPARE(picture(*s, "Images", "imgImage", id), cover);
    // The 1200×600 cover is stored reduced as 907 by 454. The height is 600·907/1200 = 453.5,
    // rounded to 454, so the 2:1 ratio is kept.
    QCOMPARE(DecodeStoredPicture(picture(*s, "Images_Preview", "imgPreview", id)).size(),
             QSize(907, 454));

    // Change: the row's values on the page; the kind documentation is fixed by now. A line
    // of an open quote takes the new kind in the same save.
    s->execute("INSERT INTO Preventivi (idPreventivo, flBloccato) VALUES ('{Q1}', 0)");
    s->execute("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, nuOrdinamento, "
               "idProdotto, flAccessorio, flServizio) VALUES ('{D1}', '{Q1}', 1, ?, 0, 0)",
               {id});
    QVERIFY(page.StartExisting(id, false));
    QCOMPARE(page.PAN_Desc_TipoOperazione->text(), QStringLiteral("Modifica prodotto "));
    QCOMPARE(page.EF_CodProdotto->Text(), QStringLiteral("PV-200/A"));
    QCOMPARE(page.DCB_Fornitore->currentData().toString(), defaultSupplier);
    QCOMPARE(page.IMG_Copertina->Picture().size(), QSize(1200, 600));
    // Once the product is saved, the documentation box is disabled in change mode, while Ok stays
    // enabled.
    QVERIFY(!page.CK_Documentazione->isEnabled());
    QVERIFY(page.PB_Ok_Input->isEnabled());
    type(page.EF_DescProdotto, QStringLiteral("Pompa volumetrica 250 l/min"));
    // Index 1 is ALFA FORNITURE, the second active supplier, which is checked as otherSupplier
    // below.
    page.DCB_Fornitore->setCurrentIndex(1);
    // Clicking the checkboxes toggles them from their loaded states, active 1 and accessory 0.
    // This gives 0 and 1 in the row.
    click(page.CK_ProdottoAttivo);
    click(page.CK_Accessorio);
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.at(1), (QVariantList{id, false}));
    row = productRow(*s, id);
    QCOMPARE(row.value(0, "txDescProdotto").toString(),
             QStringLiteral("Pompa volumetrica 250 l/min"));
    QCOMPARE(row.value(0, "idFornitore").toString(), otherSupplier);
    QCOMPARE(row.value(0, "flProdottoAttivo").toInt(), 0);
    QCOMPARE(row.value(0, "flAccessorio").toInt(), 1);
    QCOMPARE(row.value(0, "txUtenteMod").toString(), QStringLiteral("ADMIN"));
    QCOMPARE(s->query("SELECT flAccessorio FROM Preventivo_Dettaglio").value(0, 0).toInt(), 1);
    // The picture was not touched, so the stored bytes are still the original PNG.
    QCOMPARE(picture(*s, "Images", "imgImage", id), cover); // untouched

    // Viewing: nothing can be changed or saved, the picture can still be copied.
    QVERIFY(page.StartExisting(id, true));
    QCOMPARE(page.PAN_Desc_TipoOperazione->text(), QStringLiteral("Visualizza prodotto "));
    // Every control that could change the product must be disabled in view mode. The object name
    // shows which one failed.
    for (QWidget *w : std::initializer_list<QWidget *>{page.PB_Ok_Input,
                                                       page.PB_CaricaImmagine,
                                                       page.PB_EliminaImmagine,
                                                       page.PB_IncollaImmagine,
                                                       page.CK_ProdottoAttivo,
                                                       page.CK_Accessorio,
                                                       page.CK_Documentazione,
                                                       page.DCB_Fornitore})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(page.EF_CodProdotto->Edit()->isReadOnly());
    QVERIFY(page.EF_DescProdotto->Edit()->isReadOnly());
    QVERIFY(page.PB_CopiaImmagine->isEnabled());
    // The clipboard is emptied first, so the size check proves that the copy button put the
    // picture there.
    QGuiApplication::clipboard()->clear();
    click(page.PB_CopiaImmagine);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(1200, 600));
    click(page.PB_Annulla_Input);
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!page.IsOpen());
    // Cancelling emits Cancelled only, so the save count stays at 2.
    QCOMPARE(saved.size(), 2);

    // A product whose supplier was retired keeps it when saved.
    s->execute(QStringLiteral("UPDATE Prodotti SET idFornitore = ? WHERE idProdotto = ?"),
               {retiredSupplier, id});
    QVERIFY(page.StartExisting(id, false));
    QCOMPARE(page.DCB_Fornitore->currentData().toString(), retiredSupplier);
    click(page.PB_Ok_Input);
    QCOMPARE(productRow(*s, id).value(0, "idFornitore").toString(), retiredSupplier);
    // ... and a new product starts from the active ones again.
    QVERIFY(page.StartNew());
    QCOMPARE(page.DCB_Fornitore->count(), 2);
    QVERIFY(messages.texts().isEmpty());
}

// In the debug log, the code check appears as an EXEC CheckCodProdotto line. Capturing that log
// lets the test tell whether the server was asked at all.
void TestProductInputPage::codeRules()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    QStringList statements;
    // The administrator flag is what routes statements to the sink. The scope guard below removes
    // the sink and the flag even when a check fails early.
    Shell().administrator = true; // statements reach the debug log
    SetDebugLogSink([&](const QString &line) { statements << line; });
    const auto restore = qScopeGuard([] {
        SetDebugLogSink(nullptr);
        Shell().administrator = false;
    });
    ProductInputPage page(*s);
    page.show();

    // No code, or blanks only: stored as null without asking the server.
    for (const QString &code : {QString(), QStringLiteral("   ")}) {
        QVERIFY(page.StartNew());
        type(page.EF_CodProdotto, code);
        type(page.EF_DescProdotto, QStringLiteral("Senza codice"));
        click(page.PB_Ok_Input);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
        QVERIFY(productRow(*s, page.LastId()).value(0, "txCodProdotto").isNull());
    }
    QVERIFY(!statements.join('\n').contains("CheckCodProdotto"));

    QVERIFY(page.StartNew());
    type(page.EF_CodProdotto, QStringLiteral("X1"));
    type(page.EF_DescProdotto, QStringLiteral("Primo con X1"));
    click(page.PB_Ok_Input);
    // The check receives the code, the new product's own id and the operator. The id lets the
    // server leave the product itself out of the search for duplicates.
    QVERIFY(statements.join('\n').contains("EXEC CheckCodProdotto 'X1', '" + page.LastId() +
                                           "', 'ADMIN'"));
    QVERIFY(messages.texts().isEmpty());

    // The same code again: asked, naming the other product; "No" writes nothing.
    QVERIFY(page.StartNew());
    type(page.EF_CodProdotto, QStringLiteral("X1"));
    type(page.EF_DescProdotto, QStringLiteral("Secondo con X1"));
    const int before = count(*s, "Prodotti");
    // The recorder answers No to the duplicate question. Nothing is inserted, and the page stays
    // open for another try.
    messages.answer = false;
    click(page.PB_Ok_Input);
    QCOMPARE(messages.texts(),
             QStringList{"Codice già utilizzato con il prodotto:\n\n\"Primo con X1\"\n\n"
                         "Vuoi continuare ?"});
    QCOMPARE(count(*s, "Prodotti"), before);
    QVERIFY(page.IsOpen());
    QVERIFY(page.PB_Ok_Input->isEnabled());
    // "Si" saves the duplicate.
    messages.clear();
    messages.answer = true;
    click(page.PB_Ok_Input);
    // With Yes, the same question is asked once more and counted here, and the second X1 product
    // is saved.
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(!page.IsOpen());
    QCOMPARE(s->query("SELECT * FROM Prodotti WHERE txCodProdotto = 'X1'").rowCount(), 2);

    messages.clear();

    // No description: refused before anything else.
    QVERIFY(page.StartNew());
    type(page.EF_CodProdotto, QStringLiteral("X1"));
    click(page.PB_Ok_Input);
    QCOMPARE(messages.texts(), QStringList{"La descrizione del prodotto è obbligatoria."});
    QVERIFY(page.IsOpen());
    QVERIFY(page.PB_Ok_Input->isEnabled());
}

void TestProductInputPage::kindRules()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.show();
    const QList<QPushButton *> pictureButtons = {page.PB_CaricaImmagine,
                                                 page.PB_EliminaImmagine,
                                                 page.PB_IncollaImmagine,
                                                 page.PB_CopiaImmagine};

    // Documentation: the fixed picture in place of the cover, no accessory, no picture buttons.
    QVERIFY(page.StartNew());
    type(page.EF_DescProdotto, QStringLiteral("Manuale d'uso"));
    click(page.CK_Accessorio);
    QVERIFY(page.CK_Accessorio->isChecked());
    click(page.CK_Documentazione);
    QVERIFY(page.IMG_Documentazione->isVisible());
    QVERIFY(!page.IMG_Copertina->isVisible());
    QVERIFY(!page.CK_Accessorio->isChecked() && !page.CK_Accessorio->isEnabled());
    for (QPushButton *b : pictureButtons)
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    click(page.CK_Documentazione);
    QVERIFY(page.IMG_Copertina->isVisible() && !page.IMG_Documentazione->isVisible());
    QVERIFY(page.CK_Accessorio->isEnabled());
    for (QPushButton *b : pictureButtons)
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));

    // Saved as documentation: the fixed picture and its copy, whatever the view held.
    QVERIFY(
        !load(page, writeFile(file("c.png"), encoded(gradientPicture({50, 40}), "PNG"))).isEmpty());
    click(page.CK_Documentazione);
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    const QString manual = page.LastId();
    QCOMPARE(productRow(*s, manual).value(0, "flDocumentazione").toInt(), 1);
    // Both picture rows get the bytes of DocumentationCover() unchanged. The preview is not
    // reduced, because the picture is already within the preview size.
    QCOMPARE(picture(*s, "Images", "imgImage", manual), catalogue::DocumentationCover().bytes);
    QCOMPARE(picture(*s, "Images_Preview", "imgPreview", manual),
             catalogue::DocumentationCover().bytes); // within the reduced size already

    // Reopened, it stays a documentation.
    QVERIFY(page.StartExisting(manual, false));
    QVERIFY(page.CK_Documentazione->isChecked() && !page.CK_Documentazione->isEnabled());
    QVERIFY(!page.CK_Accessorio->isEnabled());
    QVERIFY(page.IMG_Documentazione->isVisible());
    // A reopened documentation shows the fixed picture, and the cover view stays empty.
    QVERIFY(page.IMG_Copertina->IsEmpty());

    // A row carrying both flags (written by something else) is refused, naming the kinds.
    s->execute(QStringLiteral("UPDATE Prodotti SET flAccessorio = 1, txDescProdotto = 'Doppio' "
                              "WHERE idProdotto = ?"),
               {manual});
    QVERIFY(page.StartExisting(manual, false));
    // setChecked is used instead of click because the box is disabled, and a click would do
    // nothing.
    page.CK_Accessorio->setChecked(true); // the rule hid it; the row still holds it
    click(page.PB_Ok_Input);
    QCOMPARE(messages.texts(),
             QStringList{"Il prodotto può essere:\n\n"
                         "\"normale\" (nessuna selezione),\n"
                         "\"accessorio\" (relativa selezione),\n"
                         "\"documentazione\" (relativa selezione).\n\n"
                         "Non è possibile effettuare più di una selezione."});
    QVERIFY(page.IsOpen());
    // The refused save writes nothing, so the modification user is still null.
    QVERIFY(productRow(*s, manual).value(0, "txUtenteMod").isNull());
}

// Pictures from files and the clipboard; the database side is the same on both engines.
void TestProductInputPage::pictures()
{
    // SQLite only, since the picture handling under test happens in the page rather than on the
    // server.
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.show();
    QVERIFY(page.StartNew());
    type(page.EF_DescProdotto, QStringLiteral("Con immagini"));

    // The dialog starts in the program folder, then where the last picture came from.
    QDir(m_folder->path()).mkdir("foto");
    const QImage bmpImage = gradientPicture({300, 200});
    const QString bmp = writeFile(file("foto/cover.bmp"), encoded(bmpImage, "BMP"));
    // On the first load the dialog opens in the program folder. The second load opens where the
    // BMP was found, which shows that the page remembers the last folder.
    QCOMPARE(QDir(load(page, bmp)).absolutePath(), QDir(m_folder->path()).absolutePath());
    QCOMPARE(load(page, bmp), QFileInfo(bmp).absolutePath());
    QVERIFY(messages.texts().isEmpty());
    const QImage shown = page.IMG_Copertina->Picture();
    QCOMPARE(shown.size(), QSize(300, 200));

    // Refusals leave the view as it was.
    const QByteArray png = encoded(gradientPicture({400, 300}), "PNG");
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    } refused[] = {
        {"truncated.png", png.left(png.size() / 2), nullptr},
        {"notes.png", "not a picture at all", nullptr},
        {"missing.png",
         QByteArray(),
         "L'immagine con il nome impostato non esiste nel percorso "
         "selezionato...."},
    };
    for (const auto &r : refused) {
        const QString path = file(QLatin1String(r.name));
        // Empty bytes mean the file is not written, which is how the missing case is made.
        if (!r.bytes.isEmpty())
            writeFile(path, r.bytes);
        messages.clear();
        load(page, path);
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.at(0).kind, MessageKind::Error);
        if (r.message)
            QCOMPARE(messages.texts().at(0), QString::fromUtf8(r.message));
        // After each refusal the page must still show the BMP loaded earlier.
        QCOMPARE(page.IMG_Copertina->Picture(), shown);
    }
    messages.clear();

    // A BMP is stored as PNG, the same picture.
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    const QString id = page.LastId();
    const QByteArray stored = picture(*s, "Images", "imgImage", id);
    QVERIFY(isPng(stored));
    // Both sides are converted to RGB32 first, so the check compares pixels and not image formats.
    QCOMPARE(DecodeStoredPicture(stored).convertToFormat(QImage::Format_RGB32),
             bmpImage.convertToFormat(QImage::Format_RGB32));
    // A 300×200 picture is stored as its preview unchanged.
    QCOMPARE(DecodeStoredPicture(picture(*s, "Images_Preview", "imgPreview", id)).size(),
             QSize(300, 200)); // small enough already

    // Pasted from the clipboard, copied back; removed, both rows lose their picture.
    QVERIFY(page.StartExisting(id, false));
    const QImage pasted = gradientPicture({800, 900});
    QGuiApplication::clipboard()->setImage(pasted);
    click(page.PB_IncollaImmagine);
    QCOMPARE(page.IMG_Copertina->Picture().size(), QSize(800, 900));
    QGuiApplication::clipboard()->clear();
    click(page.PB_CopiaImmagine);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(800, 900));
    click(page.PB_Ok_Input);
    // The 800×900 preview is not reduced, although it is taller than the 600-pixel height of the
    // first cover that was reduced.
    QCOMPARE(DecodeStoredPicture(picture(*s, "Images_Preview", "imgPreview", id)).size(),
             QSize(800, 900)); // copied unchanged
    QVERIFY(page.StartExisting(id, false));
    click(page.PB_EliminaImmagine);
    QVERIFY(page.IMG_Copertina->IsEmpty());
    click(page.PB_Ok_Input);
    // After the cover is removed and the product saved, both columns read back as null.
    QVERIFY(picture(*s, "Images", "imgImage", id).isNull());
    QVERIFY(picture(*s, "Images_Preview", "imgPreview", id).isNull());

    // A stored cover that cannot be shown here is kept when the product is saved.
    const QByteArray damaged("\x89PNG\r\n\x1a\n damaged");
    s->execute("UPDATE Images SET imgImage = ? WHERE idImage = ?", {damaged, id});
    QVERIFY(page.StartExisting(id, false));
    QVERIFY(page.IMG_Copertina->IsEmpty());
    type(page.EF_DescProdotto, QStringLiteral("Con immagine illeggibile"));
    click(page.PB_Ok_Input);
    QCOMPARE(picture(*s, "Images", "imgImage", id), damaged);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

// The preview row cannot be written, or the open quotes cannot take a change: what was
// already posted is undone, the page stays open, and once the fault is gone it saves.
void TestProductInputPage::failedSaveRollsBack()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.show();
    QVERIFY(page.StartNew());
    const QString id = page.LastId();
    type(page.EF_DescProdotto, QStringLiteral("Non salvato"));
    load(page, writeFile(file("c.png"), encoded(gradientPicture({1000, 100}), "PNG")));
    {
        // A second session, closed at the end of the block, puts a preview row under the new
        // product's id first. Writing the page's own preview row then fails, partway through the
        // save.
        auto other = db.newSession(QStringLiteral("OTHER"));
        other->execute("INSERT INTO Images_Preview (idImage) VALUES (?)", {id});
    }
    click(page.PB_Ok_Input);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().at(0).startsWith("Errore creazione nuovo prodotto (ERR.F03)."),
             qPrintable(messages.texts().at(0)));
    // Neither the product row nor the full-size picture row survives, so the rows written before
    // the failure are undone.
    QCOMPARE(productRow(*s, id).rowCount(), 0);
    QCOMPARE(count(*s, "Images"), 0);
    QVERIFY(page.IsOpen());
    QVERIFY(page.PB_Ok_Input->isEnabled());

    messages.clear();
    // Once the conflicting row is gone, the same page saves. The 1000×100 cover is reduced to 907
    // by 91: 100·907/1000 = 90.7, rounded to 91.
    s->execute("DELETE FROM Images_Preview WHERE idImage = ?", {id});
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(productRow(*s, id).rowCount(), 1);
    QCOMPARE(DecodeStoredPicture(picture(*s, "Images_Preview", "imgPreview", id)).size(),
             QSize(907, 91));

    // A change whose open quotes cannot take it: the product and its cover stay as they were.
    s->execute("INSERT INTO Preventivi (idPreventivo, flBloccato) VALUES ('{Q1}', 0)");
    s->execute("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, nuOrdinamento, "
               "idProdotto, flAccessorio, flServizio) VALUES ('{D1}', '{Q1}', 1, ?, 0, 0)",
               {id});
    // Each engine gets its own way to make every update of a quote line raise an error: a RAISE
    // trigger in SQLite, and a plpgsql function with a trigger on the other engine.
    if (engine == Engine::SQLite) {
        s->execute("CREATE TRIGGER lines_locked BEFORE UPDATE ON Preventivo_Dettaglio "
                   "BEGIN SELECT RAISE(ABORT, 'righe bloccate'); END");
    } else {
        s->execute("CREATE FUNCTION lines_locked() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$ BEGIN RAISE EXCEPTION 'righe bloccate'; END $$");
        s->execute("CREATE TRIGGER lines_locked BEFORE UPDATE ON Preventivo_Dettaglio "
                   "FOR EACH ROW EXECUTE FUNCTION lines_locked()");
    }
    const QByteArray cover = picture(*s, "Images", "imgImage", id);
    QVERIFY(page.StartExisting(id, false));
    type(page.EF_DescProdotto, QStringLiteral("Cambiato"));
    // The accessory change is what makes the save update the open quote line, and so reach the
    // trigger. Removing the picture checks that the cover is rolled back too.
    click(page.CK_Accessorio);
    click(page.PB_EliminaImmagine);
    click(page.PB_Ok_Input);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().at(0).startsWith(
                 "Errore aggiornamento prodotto nei preventivi aperti (ERR.F06)."),
             qPrintable(messages.texts().at(0)));
    QCOMPARE(productRow(*s, id).value(0, "txDescProdotto").toString(),
             QStringLiteral("Non salvato"));
    QCOMPARE(productRow(*s, id).value(0, "flAccessorio").toInt(), 0);
    QCOMPARE(picture(*s, "Images", "imgImage", id), cover);
    QVERIFY(page.IsOpen());
    QVERIFY(page.PB_Ok_Input->isEnabled());
    // The undone attempt left the rows as they were read, so the retry is not taken for a
    // change made elsewhere.
    messages.clear();
    // Each engine needs its own syntax to drop the trigger.
    s->execute(engine == Engine::SQLite ? "DROP TRIGGER lines_locked"
                                        : "DROP TRIGGER lines_locked ON Preventivo_Dettaglio");
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(productRow(*s, id).value(0, "txDescProdotto").toString(), QStringLiteral("Cambiato"));
    QVERIFY(picture(*s, "Images", "imgImage", id).isNull());
    // The retry writes the description, removes the cover and updates the quote line. So the new
    // accessory flag reaches the quote line once the trigger is gone.
    QCOMPARE(s->query("SELECT flAccessorio FROM Preventivo_Dettaglio").value(0, 0).toInt(), 1);
}

// Another workstation changed the product while it was on the page: nothing is
// overwritten, and the operator may reload what is stored now.
void TestProductInputPage::changedElsewhere()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.show();
    QVERIFY(page.StartNew());
    type(page.EF_DescProdotto, QStringLiteral("Valvola"));
    click(page.PB_Ok_Input);
    const QString id = page.LastId();

    QVERIFY(page.StartExisting(id, false));
    type(page.EF_DescProdotto, QStringLiteral("Valvola di qui"));
    {
        // The other session changes the row after the page has read it. The page's save is then
        // expected to notice the change and ask before overwriting.
        auto other = db.newSession(QStringLiteral("OTHER"));
        other->execute("UPDATE Prodotti SET txDescProdotto = 'Valvola di là' WHERE idProdotto = ?",
                       {id});
    }
    // Answering No keeps the other workstation's description, and the page stays open with the
    // operator's text.
    messages.answer = false;
    click(page.PB_Ok_Input);
    QCOMPARE(messages.requests.size(), 1);
    QVERIFY(messages.texts().at(0).contains("modificato da un'altra postazione"));
    QCOMPARE(productRow(*s, id).value(0, "txDescProdotto").toString(),
             QStringLiteral("Valvola di là"));
    QVERIFY(page.IsOpen());
    // Asked again, the operator reloads and sees the other change.
    messages.clear();
    // Answering Yes reloads the row, which replaces the operator's text with the stored one. The
    // next save then goes through without a question.
    messages.answer = true;
    click(page.PB_Ok_Input);
    QCOMPARE(page.EF_DescProdotto->Text(), QStringLiteral("Valvola di là"));
    messages.clear();
    type(page.EF_DescProdotto, QStringLiteral("Valvola ora"));
    click(page.PB_Ok_Input);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(productRow(*s, id).value(0, "txDescProdotto").toString(),
             QStringLiteral("Valvola ora"));
}

void TestProductInputPage::placement_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("expected");
    // Each expected rectangle fits the client area. In the large case it is 85% of the area,
    // centred: 1600 gives 1360 wide at x 120, and 1000 gives 850 high at y 75. The size never
    // drops below DesignedSize: in the wide case the height stays at the designed height, centred
    // 5 pixels down. A client smaller than the design gets the designed size at the origin.
    const QSize d = ProductInputPage::DesignedSize;
    QTest::newRow("large") << QSize(1600, 1000) << QRect(120, 75, 1360, 850);
    QTest::newRow("designed wins") << d << QRect(QPoint(0, 0), d);
    QTest::newRow("wide only") << QSize(2000, d.height() + 10) << QRect(150, 5, 1700, d.height());
    QTest::newRow("too small") << QSize(400, 300) << QRect(QPoint(0, 0), d);
}

void TestProductInputPage::placement()
{
    QFETCH(QSize, client);
    QFETCH(QRect, expected);
    QCOMPARE(ProductInputPage::PlacementIn(client), expected);
}

// At its designed size nothing overlaps or is cut, with the cover or the documentation
// picture in place.
void TestProductInputPage::layoutFits()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.resize(ProductInputPage::DesignedSize);
    page.show();
    // The geometry check needs the window to be exposed first, so the layout has been done at the
    // designed size.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.StartNew());
    QCOMPARE(LayoutFaults(&page), QStringList());
    // The check is repeated with the documentation picture in place of the cover, since the two
    // views swap places.
    click(page.CK_Documentazione);
    QCOMPARE(LayoutFaults(&page), QStringList());
}

void TestProductInputPage::gallery()
{
    // Runs only when QV_GALLERY_DIR is set. The test writes two screenshots there, one of a saved
    // product opened for change and one of a new documentation.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = prepare(db);
    MessageRecorder messages;
    ProductInputPage page(*s);
    page.resize(ProductInputPage::DesignedSize);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.StartNew());
    type(page.EF_CodProdotto, QStringLiteral("PV-200/A"));
    type(page.EF_DescProdotto, QStringLiteral("Pompa volumetrica a ingranaggi 200 l/min"));
    load(page, writeFile(file("cover.png"), encoded(gradientPicture({1200, 800}), "PNG")));
    click(page.PB_Ok_Input);
    QVERIFY(page.StartExisting(page.LastId(), false));
    QVERIFY(page.grab().save(QDir(folder).filePath(QStringLiteral("product_input.png"))));
    QVERIFY(page.StartNew());
    click(page.CK_Documentazione);
    QVERIFY(page.grab().save(QDir(folder).filePath(QStringLiteral("product_input_doc.png"))));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

QTEST_MAIN(TestProductInputPage)
#include "tst_productinputpage.moc"
