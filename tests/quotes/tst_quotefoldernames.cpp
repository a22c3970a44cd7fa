// The names a quote is filed under, and the names that must never become a folder: the
// padding of the number, the revisions' PDF names, and every kind of refused name, with the
// folder creation that refuses them below a temporary root.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QuoteFolderNames.h>
#include <Routines.h>

using namespace qv;
using namespace qv::quotefolder;

// Pure name rules and folder creation checked against a temporary directory, with no database.
class TestQuoteFolderNames : public QObject
{
    Q_OBJECT
private slots:
    void numberAndDigits_data();
    void numberAndDigits();
    void folderAndPdfNames_data();
    void folderAndPdfNames();
    void paths();
    void validNames_data();
    void validNames();
    void creationStaysInsideRoot();
};

void TestQuoteFolderNames::numberAndDigits_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("padded");
    // The rows show the rule: digits are the larger of the number's length and the setting, kept
    // between 3 and 10, and the number is trimmed before padding.
    QTest::newRow("padded to the setting") << "7" << 4 << 4 << "0007";
    QTest::newRow("five digits raise four") << "12345" << 4 << 5 << "12345";
    QTest::newRow("never below three") << "7" << 1 << 3 << "007";
    QTest::newRow("never above ten") << "7" << 12 << 10 << "0000000007";
    QTest::newRow("blanks around the number") << " 42 " << 4 << 4 << "0042";
}

void TestQuoteFolderNames::numberAndDigits()
{
    QFETCH(QString, number);
    QFETCH(int, setting);
    QFETCH(int, digits);
    QFETCH(QString, padded);
    // The digits found here are the ones passed to PaddedNumber, just as a caller would chain
    // them.
    QCOMPARE(DigitsFor(number, setting), digits);
    QCOMPARE(PaddedNumber(number, digits), padded);
}

void TestQuoteFolderNames::folderAndPdfNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("pdf");
    const QString alfa = QStringLiteral("0007_2024 (Alfa Srl) (Fornitura)");
    // Revision 1 and revision 0 both give a PDF named like the folder; from revision 2 on, " Rev.
    // n" follows the year.
    QTest::newRow("first revision") << "7" << 4 << 1 << alfa << alfa;
    QTest::newRow("no revision stored") << "7" << 4 << 0 << alfa << alfa;
    QTest::newRow("revision 2") << "7" << 4 << 2 << alfa
                                << "0007_2024 Rev. 2 (Alfa Srl) (Fornitura)";
    QTest::newRow("revision 3") << "7" << 4 << 3 << alfa
                                << "0007_2024 Rev. 3 (Alfa Srl) (Fornitura)";
    QTest::newRow("six digits") << "7" << 6 << 12 << "000007_2024 (Alfa Srl) (Fornitura)"
                                << "000007_2024 Rev. 12 (Alfa Srl) (Fornitura)";
}

void TestQuoteFolderNames::folderAndPdfNames()
{
    QFETCH(QString, number);
    QFETCH(int, digits);
    QFETCH(int, revision);
    QFETCH(QString, folder);
    QFETCH(QString, pdf);
    QCOMPARE(FolderName(number,
                        digits,
                        QStringLiteral("2024"),
                        QStringLiteral("Alfa Srl"),
                        QStringLiteral("Fornitura")),
             folder);
    // The PDF name is built from the folder name, so the padding it shows is the folder's.
    QCOMPARE(PdfName(folder, number, QStringLiteral("2024"), revision), pdf);
}

void TestQuoteFolderNames::paths()
{
    // A number longer than the digits keeps its last ones.
    QCOMPARE(PaddedNumber(QStringLiteral("123456"), 4), QStringLiteral("3456"));
    // The PDF of a later revision follows the digits of the folder it was filed in, not
    // today's setting.
    QCOMPARE(PdfName(QStringLiteral("00007_2024 (Alfa Srl) (Fornitura)"),
                     QStringLiteral("7"),
                     QStringLiteral("2024"),
                     2),
             QStringLiteral("00007_2024 Rev. 2 (Alfa Srl) (Fornitura)"));
    // Paths use the platform separator, so the expected strings are built with it.
    const QString sep = QDir::separator();
    // The separator is added only when it is missing; an empty root stays empty.
    QCOMPARE(WithTrailingSeparator(QStringLiteral("/srv/prev")), "/srv/prev" + sep);
    QCOMPARE(WithTrailingSeparator(QStringLiteral("/srv/prev/")), QStringLiteral("/srv/prev/"));
    QCOMPARE(WithTrailingSeparator(QString()), QString());
    // PdfPath joins root, folder and PDF name, adds ".pdf", and puts in the root's separator when
    // it is missing.
    QCOMPARE(PdfPath(QStringLiteral("/srv/prev/"), QStringLiteral("F"), QStringLiteral("F Rev. 2")),
             "/srv/prev/F" + sep + "F Rev. 2.pdf");
    QCOMPARE(PdfPath(QStringLiteral("/srv/prev"), QStringLiteral("F"), QStringLiteral("F")),
             "/srv/prev" + sep + "F" + sep + "F.pdf");
}

void TestQuoteFolderNames::validNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "0007_2024 (Alfa Srl) (Fornitura)" << true;
    QTest::newRow("accents and dots inside") << "0007_2024 (Società S.p.A.) (Più è)" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("slash") << "0007_2024 (A/B) (x)" << false;
    QTest::newRow("backslash") << "0007_2024 (A\\B) (x)" << false;
    // Refused: "..", even when it sits inside a name, a trailing dot or blank, control characters,
    // the reserved characters below, and device names in any case, with or without an extension.
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent inside") << "a..b" << false;
    QTest::newRow("trailing dot") << "0007_2024 (A) (x)." << false;
    QTest::newRow("trailing blank") << "0007_2024 (A) (x) " << false;
    QTest::newRow("line break") << "0007 (A)\n(x)" << false;
    QTest::newRow("tab") << "0007 (A)\t(x)" << false;
    QTest::newRow("delete") << QStringLiteral("0007 (A)") + QChar(0x7F) << false;
    // One row for each of the seven reserved characters, each placed in the middle of an otherwise
    // valid name.
    for (const char c : QByteArray("<>:\"|?*"))
        QTest::addRow("character %c", c)
            << QStringLiteral("0007 (A%1B) (x)").arg(QChar::fromLatin1(c)) << false;
    QTest::newRow("device CON") << "CON" << false;
    QTest::newRow("device nul with extension") << "nul.pdf" << false;
    QTest::newRow("device COM1") << "com1" << false;
    QTest::newRow("device LPT9") << "LPT9.txt" << false;
    // Only the exact device names are refused: COM10 and CONTO are allowed.
    QTest::newRow("not a device: COM10") << "COM10" << true;
    QTest::newRow("not a device: CONTO") << "CONTO" << true;
    // The longest folder name is accepted; one character past the file-name limit is refused.
    QTest::newRow("longest folder") << QString(MaxFolderNameLength, u'a') << true;
    QTest::newRow("longer than its column") << QString(MaxFileNameLength + 1, u'a') << false;
}

void TestQuoteFolderNames::validNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsValidName(name), valid);
}

void TestQuoteFolderNames::creationStaysInsideRoot()
{
    // A separate temporary directory gives a target that lies outside the root.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString root = WithTrailingSeparator(QDir(dir.path()).filePath(QStringLiteral("root")));
    QVERIFY(QDir().mkpath(root));
    QStringList reported;
    // Error reports are captured while the test runs, and the saved hooks are put back at the end
    // for the cases that follow.
    const MessageHooks saved = messageHooks();
    messageHooks().systemError = [&reported](const QString &text) {
        reported << text;
    };

    const QString good = QStringLiteral("0007_2024 (Alfa Srl) (Fornitura)");
    QVERIFY(CreateQuoteFolder(root, good));
    QVERIFY(QFileInfo(root + good).isDir());
    // A second call on an existing folder succeeds and reports nothing.
    QVERIFY(CreateQuoteFolder(root, good)); // an existing folder is reused
    QVERIFY(IsInsideRoot(root, FolderPath(root, good)));
    QVERIFY(reported.isEmpty());

    // Neither a way out of the root nor a nested folder is made, and the path is told.
    for (const QString &bad : {QStringLiteral("../fuori"),
                               QStringLiteral("0007 (A/B) (x)"),
                               QStringLiteral("0007 (A) (x)."),
                               QStringLiteral("AUX")}) {
        reported.clear();
        QVERIFY(!CreateQuoteFolder(root, bad));
        // Each refusal reports once, with the full path it would have made.
        QCOMPARE(reported,
                 QStringList{QStringLiteral("Attenzione !  Impossibile creare la cartella [%1].")
                                 .arg(root + bad)});
    }
    // Only the good folder exists under root, and nothing was made next to it, where "../fuori"
    // would have landed.
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{good});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("root")});

    // A link that leads out of the root is no quote folder.
    QVERIFY(QFile::link(elsewhere.path(), root + QStringLiteral("link")));
    reported.clear();
    // The link already exists but leads outside the root, so it is refused and reported once.
    QVERIFY(!CreateQuoteFolder(root, QStringLiteral("link")));
    QCOMPARE(reported.size(), 1);
    // A path that does not exist is not counted as inside the root.
    QVERIFY(!IsInsideRoot(root, root + QStringLiteral("missing")));
    messageHooks() = saved;
}

QTEST_GUILESS_MAIN(TestQuoteFolderNames)
#include "tst_quotefoldernames.moc"
