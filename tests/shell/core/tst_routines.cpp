/*
 * Exercises the shared helper routines directly with fixed inputs: rounding and number formatting
 * with a dot for thousands and a comma for decimals, text and numeric checks, statement literals,
 * date parsing, GUID text, file and folder helpers, the program folder, format hooks, and image
 * measuring, placing and scaling. filesAndFolders replaces messageHooks() to capture messages and
 * puts the saved hooks back at its end. programFolder sets and clears both the environment
 * variable and the override it reads, leaving the default in place afterwards.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <FileAccess.h>
#include <Routines.h>

using namespace qv;

class TestRoutines : public QObject
{
    Q_OBJECT

private slots:
    void roundDecimals_data();
    void roundDecimals();
    void roundToInt();
    void formatNumber_data();
    void formatNumber();
    void numericChecks_data();
    void numericChecks();
    void textRoutines();
    void statementLiterals();
    void datesAndTimes();
    void guidText();
    void fileTitle_data();
    void fileTitle();
    void filesAndFolders();
    void writeFailuresSayWhy();
    void programFolder();
    void versionText();
    void formatSettingsHooks();
    void imageOrientation_data();
    void imageOrientation();
    void fitImageInBox_data();
    void fitImageInBox();
    void scaleImageToBox();
    void mmToPixels();
};

void TestRoutines::roundDecimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // 2.125 is exact in binary, so it is a true half and rounds up to 2.13.
    QTest::newRow("half up") << 2 << 2.125 << 2.13;
    // The stored binary value decides, not its decimal spelling.
    QTest::newRow("stored below the half") << 2 << 1.005 << 1.0;
    // The rows about the double product expect the result to follow x times the power of ten in
    // double arithmetic. So 2.675 gives 2.68, while 1.005 and 0.285 round down.
    QTest::newRow("double product reaches the half") << 2 << 2.675 << 2.68;
    QTest::newRow("double product just above the half") << 2 << 2.345 << 2.35;
    QTest::newRow("double product just below the half") << 2 << 0.285 << 0.28;
    // Halves go away from zero in both directions: −2.5 gives −3 and 2.5 gives 3.
    QTest::newRow("negative half away from zero") << 0 << -2.5 << -3.0;
    QTest::newRow("negative below the half") << 0 << -2.4 << -2.0;
    QTest::newRow("positive half") << 0 << 2.5 << 3.0;
    QTest::newRow("zero decimals down") << 0 << 7.49 << 7.0;
    QTest::newRow("exact") << 3 << 1.25 << 1.25;
    QTest::newRow("zero") << 2 << 0.0 << 0.0;
}

void TestRoutines::roundDecimals()
{
    QFETCH(int, decimals);
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(RoundDecimals(decimals, x), expected);
}

void TestRoutines::roundToInt()
{
    QCOMPARE(RoundToInt(2.5), qint64(3));
    QCOMPARE(RoundToInt(-2.5), qint64(-3));
    // Values out of the qint64 range, and NaN, both give 0.
    QCOMPARE(RoundToInt(1e30), qint64(0));
    QCOMPARE(RoundToInt(std::numeric_limits<double>::quiet_NaN()), qint64(0));
    QCOMPARE(IntToReal(42), 42.0);
}

void TestRoutines::formatNumber_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // A dot separates thousands and a comma separates decimals, and the decimals are padded:
    // 1234.5 at two decimals gives 1.234,50.
    QTest::newRow("thousands and decimals") << 2 << 1234.5 << "1.234,50";
    QTest::newRow("millions no decimals") << 0 << 1234567.0 << "1.234.567";
    QTest::newRow("small") << 2 << 0.5 << "0,50";
    QTest::newRow("zero") << 2 << 0.0 << "0,00";
    QTest::newRow("negative") << 2 << -1234.5 << "-1.234,50";
    // −0.4 rounds to 0 and shows without a minus sign.
    QTest::newRow("negative rounds to zero") << 0 << -0.4 << "0";
    QTest::newRow("rounding on shown digits") << 2 << 2.345 << "2,35";
    // 999.999 rounds to 1000,00 first, and only then gets its thousands dot.
    QTest::newRow("carry into thousands") << 2 << 999.999 << "1.000,00";
    QTest::newRow("exactly three digits") << 0 << 999.0 << "999";
}

void TestRoutines::formatNumber()
{
    QFETCH(int, decimals);
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(FormatNumber(decimals, x), expected);
}

void TestRoutines::numericChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("integer");
    // IsNumericText checks characters only (digits, sign, dot), so "+-" passes. IsDigitsText
    // allows digits alone. IsIntegerText allows digits with an optional sign. All three reject
    // empty text, blanks, commas and letters.
    QTest::newRow("decimal") << "12.5" << true << false << false;
    QTest::newRow("empty") << "" << false << false << false;
    QTest::newRow("digits") << "0042" << true << true << true;
    QTest::newRow("signed") << "-7" << true << false << true;
    QTest::newRow("blank inside") << "1 2" << false << false << false;
    QTest::newRow("decimal comma") << "1,5" << false << false << false;
    QTest::newRow("letters") << "12a" << false << false << false;
    QTest::newRow("signs only") << "+-" << true << false << false;
}

void TestRoutines::numericChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(bool, digits);
    QFETCH(bool, integer);
    QCOMPARE(IsNumericText(text), numeric);
    QCOMPARE(IsDigitsText(text), digits);
    QCOMPARE(IsIntegerText(text), integer);
}

void TestRoutines::textRoutines()
{
    // SubText counts from 1, e.g. ("abcdef", 2, 3) gives "bcd". A start past the end gives empty
    // text, and a negative or too-long length takes the rest.
    QCOMPARE(SubText(QStringLiteral("abc"), 5, 2), QString());
    QCOMPARE(SubText(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    QCOMPARE(SubText(QStringLiteral("abcdef"), 4, -1), QStringLiteral("def"));
    QCOMPARE(SubText(QStringLiteral("abcdef"), 4, 99), QStringLiteral("def"));
    QCOMPARE(RightText(QStringLiteral("abcdef"), 2), QStringLiteral("ef"));
    QCOMPARE(RightText(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    QCOMPARE(LeftText(QStringLiteral("abcdef"), 2), QStringLiteral("ab"));

    QCOMPARE(CollapseBlanks(QStringLiteral("uno   due")), QStringLiteral("uno due"));
    // Each run of blanks shrinks to one blank, including at the ends.
    QCOMPARE(CollapseBlanks(QStringLiteral("  a  b ")), QStringLiteral(" a b "));

    // Occurrences do not overlap: "aa" is found twice in "aaaa". An empty pattern counts 0.
    QCOMPARE(CountOccurrences(QStringLiteral("aaaa"), QStringLiteral("aa")), 2);
    QCOMPARE(CountOccurrences(QStringLiteral("a;b;c"), QStringLiteral(";")), 2);
    QCOMPARE(CountOccurrences(QStringLiteral("abc"), QString()), 0);

    QCOMPARE(TextBefore(QStringLiteral("ab|cd|ef"), QStringLiteral("|")), QStringLiteral("ab"));
    // Without the separator, TextBefore returns the whole text.
    QCOMPARE(TextBefore(QStringLiteral("abc"), QStringLiteral("|")), QStringLiteral("abc"));
    QCOMPARE(RepeatText(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
    QCOMPARE(RepeatText(QStringLiteral("ab"), -1), QString());
    // Each new line is a CR LF pair.
    QCOMPARE(NewLines(2), QStringLiteral("\r\n\r\n"));
    // TextInList ignores case but needs the whole entry: "rossi" matches "ROSSI", while "ross"
    // does not.
    QVERIFY(
        TextInList(QStringLiteral("rossi"), {QStringLiteral("Bianchi"), QStringLiteral("ROSSI")}));
    QVERIFY(!TextInList(QStringLiteral("ross"), {QStringLiteral("ROSSI")}));
    QCOMPARE(BoolToDigit(true), QStringLiteral("1"));
    QCOMPARE(BoolToDigit(false), QStringLiteral("0"));
}

void TestRoutines::statementLiterals()
{
    // Apostrophes are doubled. The surrounding quotes are added unless the second argument is
    // false.
    QCOMPARE(QuoteSql(QStringLiteral("L'ARTIGIANA")), QStringLiteral("'L''ARTIGIANA'"));
    QCOMPARE(QuoteSql(QStringLiteral("L'ARTIGIANA"), false), QStringLiteral("L''ARTIGIANA"));
    QCOMPARE(SqlNumberText(1234.5), QStringLiteral("1234.5"));
    QCOMPARE(SqlNumberText(-0.25), QStringLiteral("-0.25"));
    QCOMPARE(SqlNumberText(1234567.0), QStringLiteral("1234567"));
    // Numbers use a dot and the shortest form, so 0.1 + 0.2 prints "0.3" and 1234567.0 has no
    // ".0".
    QCOMPARE(SqlNumberText(0.1 + 0.2), QStringLiteral("0.3"));
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 4));
    // Timestamps are quoted as yyyyMMdd hh:mm:ss. An invalid QDateTime becomes an unquoted null.
    QCOMPARE(SqlDateTimeText(when), QStringLiteral("'20260307 09:05:04'"));
    QCOMPARE(SqlDateTimeText(QDateTime()), QStringLiteral("null"));
}

void TestRoutines::datesAndTimes()
{
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9));
    QCOMPARE(DateText(when), QStringLiteral("07/03/2026"));
    QCOMPARE(TimeText(when), QStringLiteral("14:05:09"));
    QCOMPARE(TimestampText(when), QStringLiteral("20260307 14:05:09"));

    bool ok = false;
    QCOMPARE(ParseDate(QStringLiteral("07/03/2026"), &ok), QDate(2026, 3, 7));
    QVERIFY(ok);
    // One-digit day and month are accepted. An impossible date like 31/02 and ISO order both fail
    // with ok set to false.
    QCOMPARE(ParseDate(QStringLiteral("7/3/2026"), &ok), QDate(2026, 3, 7));
    QVERIFY(ok);
    QVERIFY(!ParseDate(QStringLiteral("31/02/2026"), &ok).isValid());
    QVERIFY(!ok);
    QVERIFY(!ParseDate(QStringLiteral("2026-03-07"), &ok).isValid());
    QVERIFY(!ok);
}

void TestRoutines::guidText()
{
    const QString a = NewGuidText();
    // 38 characters are 32 hex digits, 4 hyphens and 2 braces.
    QCOMPARE(a.size(), 38);
    static const QRegularExpression shape(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
    // Two calls must give different GUIDs.
    QVERIFY(a != NewGuidText());
}

void TestRoutines::fileTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // The folder is dropped after either kind of separator, and every extension goes too:
    // a.pdf.pdf becomes a. A path ending in a separator gives empty text.
    QTest::newRow("windows path") << "C:\\Prev\\P0001.pdf"
                                  << "P0001";
    QTest::newRow("unix path") << "/tmp/layout.rpt"
                               << "layout";
    QTest::newRow("extension repeated") << "/tmp/a.pdf.pdf"
                                        << "a";
    QTest::newRow("no extension") << "/tmp/README"
                                  << "README";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("folder only") << "/tmp/"
                                 << "";
}

void TestRoutines::fileTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(FileTitle(path), title);
}

void TestRoutines::filesAndFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The hooks are saved and restored at the end. Meanwhile, systemError records each message and
    // hideProgress counts its calls.
    MessageHooks saved = messageHooks();
    QStringList shown;
    int hidden = 0;
    messageHooks().systemError = [&](const QString &text) {
        shown << text;
    };
    messageHooks().hideProgress = [&] {
        ++hidden;
    };

    const QString folder = dir.filePath(QStringLiteral("Prev"));
    QVERIFY(ForceFolder(folder));
    // An existing folder, even with a trailing slash, counts as success and shows no message.
    QVERIFY(ForceFolder(folder + QStringLiteral("/"))); // already there
    QVERIFY(shown.isEmpty());

    // Only one level is created: a missing parent is an error with its message.
    const QString deep = dir.filePath(QStringLiteral("a/b"));
    QVERIFY(!ForceFolder(deep));
    QCOMPARE(shown,
             {QStringLiteral("Attenzione !  Impossibile creare la cartella [%1].").arg(deep)});
    // Progress is hidden once before the error message shows.
    QCOMPARE(hidden, 1);

    QFile f(folder + QStringLiteral("/P0001.pdf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // AnyFileMatches takes * and ? wildcards, and a backslash before the pattern works as a
    // separator.
    QVERIFY(AnyFileMatches(folder + QStringLiteral("/*.pdf")));
    QVERIFY(AnyFileMatches(folder + QStringLiteral("\\P000?.pdf")));
    QVERIFY(!AnyFileMatches(folder + QStringLiteral("/*.html")));
    QVERIFY(AnyFileMatches(f.fileName()));

    QVERIFY(DeleteFileChecked(f.fileName()));
    QVERIFY(!QFile::exists(f.fileName()));
    QVERIFY(DeleteFileChecked(f.fileName())); // absent is fine

    // A folder cannot be deleted as a file.
    shown.clear();
    // With true as second argument, the failure is silent. By default it shows its message.
    QVERIFY(!DeleteFileChecked(folder, true));
    QVERIFY(shown.isEmpty());
    QVERIFY(!DeleteFileChecked(folder));
    QCOMPARE(shown,
             {QStringLiteral("Attenzione !  Impossibile cancellare il file: %1.").arg(folder)});

    QString error;
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    // The write succeeds into an existing folder. It fails into a missing one, and the error text
    // says why.
    QVERIFY(WriteFileAtomically(target, "abc", &error));
    QVERIFY(!WriteFileAtomically(dir.filePath(QStringLiteral("missing/out.txt")), "abc", &error));
    QVERIFY(!error.isEmpty());

    messageHooks() = saved;
}

void TestRoutines::writeFailuresSayWhy()
{
    // A full disk: the system's device that refuses every write with "no space left".
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        // Both a 100-byte write and a 1 << 20 = 1048576-byte write on /dev/full must give the
        // disk-full cause.
        for (const qsizetype size : {qsizetype(100), qsizetype(1 << 20)}) {
            QFile full(QStringLiteral("/dev/full"));
            QVERIFY(full.open(QIODevice::WriteOnly));
            QString cause;
            QVERIFY(!WriteAllAndFlush(full, QByteArray(size, 'x'), &cause));
            QCOMPARE(cause, QStringLiteral("il disco è pieno"));
        }
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // A folder given as the target is refused, and the error says so.
    QVERIFY(!WriteFileAtomically(dir.path(), "abc", &error));
    QVERIFY2(error.contains(QStringLiteral("è una cartella")), qPrintable(error));

    const QString target = dir.filePath(QStringLiteral("out.txt"));
    QVERIFY(WriteFileAtomically(target, "old", &error));
    test::FilePermissionsEnforced enforced;
    // Without enforced permissions, the read-only check below would prove nothing, so the rest is
    // skipped.
    if (!enforced.active())
        QSKIP("file permissions cannot be enforced for this user");
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = WriteFileAtomically(target, "new", &error);
    // Permissions are restored before the checks, because a failing QVERIFY returns at once and
    // the temporary folder must still be writable to be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QVERIFY2(error.contains(QStringLiteral("permesso negato")), qPrintable(error));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The failed write left the earlier content "old" in place.
    QCOMPARE(f.readAll(), QByteArray("old"));
}

void TestRoutines::programFolder()
{
    QTemporaryDir dir;
    qputenv("QV_PROGRAM_FOLDER", dir.path().toUtf8());
    // ProgramFolder adds a trailing slash. PathFromExe turns backslashes into slashes below that
    // folder.
    QCOMPARE(ProgramFolder(), dir.path() + u'/');
    QCOMPARE(PathFromExe(QStringLiteral("Reports\\pdprw00")),
             dir.path() + QStringLiteral("/Reports/pdprw00"));
    // The override wins over the environment variable. Clearing it, and unsetting the variable,
    // falls back to the application's folder.
    SetProgramFolder(QStringLiteral("/opt/qv"));
    QCOMPARE(ProgramFolder(), QStringLiteral("/opt/qv/"));
    SetProgramFolder(QString());
    qunsetenv("QV_PROGRAM_FOLDER");
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath() + u'/');
}

void TestRoutines::versionText()
{
    QCOMPARE(VersionText(), QStringLiteral("%1.%2").arg(QV_VERSION_MAJOR).arg(QV_VERSION_MINOR));
}

void TestRoutines::formatSettingsHooks()
{
    int runs = 0;
    // The hook runs on each ApplyFormatSettings call, twice here. Afterwards the default QLocale
    // prints 1234.5 with no grouping.
    RegisterFormatSettingsHook([&runs] { ++runs; });
    ApplyFormatSettings();
    ApplyFormatSettings();
    QCOMPARE(runs, 2);
    QCOMPARE(QLocale().toString(1234.5), QStringLiteral("1234.5"));
}

// Makes a picture of one colour, red unless told otherwise, for the image tests.
static QImage solid(int w, int h, const QColor &color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

void TestRoutines::imageOrientation_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("aspect");
    QTest::addColumn<int>("orientation");
    // The aspect is the shorter side over the longer, in whole percent with the fraction dropped:
    // 290/400 is 72.5, so 72. At 75 a picture still counts as square (0), while at 72 it is wide
    // (1) or tall (2). A null image gives aspect 0 and orientation 3.
    QTest::newRow("aspect 75 is square") << solid(400, 300) << 75 << 0;
    QTest::newRow("wide") << solid(400, 290) << 72 << 1;
    QTest::newRow("tall") << solid(290, 400) << 72 << 2;
    QTest::newRow("square") << solid(50, 50) << 100 << 0;
    QTest::newRow("none") << QImage() << 0 << 3;
}

void TestRoutines::imageOrientation()
{
    QFETCH(QImage, image);
    QFETCH(int, aspect);
    QFETCH(int, orientation);
    QCOMPARE(ImageAspectPercent(image), aspect);
    QCOMPARE(ImageOrientation(image), orientation);
}

void TestRoutines::fitImageInBox_data()
{
    // A 100 x 50 picture in a 200 x 200 box becomes 200 x 100; the anchor decides where.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("top");
    QTest::newRow("top left") << 0 << 0;
    QTest::newRow("top centre") << 1 << 0;
    QTest::newRow("centre") << 4 << 50;
    QTest::newRow("bottom right") << 8 << 100;
}

void TestRoutines::fitImageInBox()
{
    QFETCH(int, anchor);
    QFETCH(int, top);
    const QImage out = FitImageInBox(solid(100, 50), 200, anchor, Qt::white, 200);
    QCOMPARE(out.size(), QSize(200, 200));
    // The scaled picture fills rows top to top + 99. Its middle row must be red, and the rows just
    // above and just below must be white.
    QCOMPARE(QColor(out.pixel(100, top + 50)), QColor(Qt::red));
    if (top > 0)
        QCOMPARE(QColor(out.pixel(100, top - 1)), QColor(Qt::white));
    if (top + 100 < 200)
        QCOMPARE(QColor(out.pixel(100, top + 100)), QColor(Qt::white));

    // Without scaling a small picture keeps its size: centre of a 10 x 10 in 21 x 21.
    const QImage placed = PlaceImageInBox(solid(10, 10), 21, 4, Qt::white, 21);
    QCOMPARE(QColor(placed.pixel(5, 5)), QColor(Qt::white));
    QCOMPARE(QColor(placed.pixel(6, 6)), QColor(Qt::red));
    QCOMPARE(QColor(placed.pixel(15, 15)), QColor(Qt::red));
    QCOMPARE(QColor(placed.pixel(16, 16)), QColor(Qt::white));
}

void TestRoutines::scaleImageToBox()
{
    // The aspect is kept and the box's tighter side decides. 400 × 300 in 907 gives height 300 ×
    // 907 / 400 = 680.25, so 680. 330 × 400 in 454 gives width 374.55, so 375. 10 × 10 is enlarged
    // to the 50 height.
    QCOMPARE(ScaleImageToBox(solid(400, 300), 907, 907).size(), QSize(907, 680));
    QCOMPARE(ScaleImageToBox(solid(330, 400), 454, 454).size(), QSize(375, 454));
    QCOMPARE(ScaleImageToBox(solid(10, 10), 100, 50).size(), QSize(50, 50));
    QVERIFY(ScaleImageToBox(QImage(), 100, 100).isNull());
}

void TestRoutines::mmToPixels()
{
    // 240 mm and 120 mm give 907 and 454, the box sides used in scaleImageToBox above.
    QCOMPARE(MmToPixels(240), 907);
    QCOMPARE(MmToPixels(120), 454);
    QCOMPARE(MmToPixels(0), 0);
}

QTEST_GUILESS_MAIN(TestRoutines)
#include "tst_routines.moc"
