/*
 * Exercises the INI helpers that read and write single keys of a settings file. IniReadString and
 * IniWriteString take a section, a key, a value or default and a path, while IniReadFlag,
 * IniReadInt and IniWriteFlag work on the SETTINGS section of the given file. Each test gets a
 * fresh temporary folder from init(). Tests that need exact input write raw bytes with writeRaw,
 * and exact results are checked afterwards with contents(). The cases cover defaults for missing
 * files and keys, keys and sections matched without case, and rewrites that keep foreign lines and
 * line ends. They also cover refusals that leave the file byte for byte unchanged and put a cause
 * into the optional error text.
 */
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <FileAccess.h>
#include <Settings.h>

using namespace qv;

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingFileReadsDefaults();
    void writeCreatesFileAndReadsBack();
    void keysIgnoreCase();
    void flags_data();
    void flags();
    void numbers_data();
    void numbers();
    void writeKeepsOtherKeysAndSections();
    void twoFilesStaySeparate();
    void unwritableTargetIsLeftUntouched();
    void unreadableFileIsReportedAndNeverWritten();
    void writeFailureNamesItsCause_data();
    void writeFailureNamesItsCause();
    void malformedLinesAreIgnoredAndKept();
    void valuesAreStoredVerbatim();

private:
    // Every file a test touches lives in the current temporary folder, so tests never see each
    // other's files.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Returns the file's raw bytes, or an empty array when it cannot be opened, so a missing or
    // unreadable file compares equal to empty content.
    static QByteArray contents(const QString &file);
    // Writes the bytes exactly as given, with no line-end translation, so a test controls CR LF
    // ends and malformed lines precisely.
    static void writeRaw(const QString &file, const QByteArray &data);

    // Replaced in init() before each test function and each data row; replacing it lets the
    // previous QTemporaryDir remove its own folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QByteArray TestSettings::contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSettings::writeRaw(const QString &file, const QByteArray &data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A folder that could not be created would make every path() meaningless, so the test stops
    // here.
    QVERIFY(m_dir->isValid());
}

void TestSettings::missingFileReadsDefaults()
{
    const QString file = path(QStringLiteral("QuovantaWin.INI"));
    // Reading a key from a file that does not exist gives back the caller's default unchanged, for
    // text, flags and numbers alike.
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("ServerName"), FailExists, file),
             FailExists);
    QCOMPARE(IniReadFlag(file, QStringLiteral("FullScreen"), false), false);
    QCOMPARE(IniReadInt(file, QStringLiteral("FrmLogon_IndexDB"), 3), 3);
    QVERIFY(!QFile::exists(file)); // reading never creates the file
}

void TestSettings::writeCreatesFileAndReadsBack()
{
    const QString file = path(QStringLiteral("QuovantaWin_ROSSI.ini"));
    // Writing to a missing file creates it. The expected bytes show the section spelt SETTINGS,
    // lines ending with a bare LF, and the backslashes of the value stored unescaped.
    QVERIFY(IniWriteString(SettingsSection,
                           QStringLiteral("General_PrevsPath"),
                           QStringLiteral("C:\\Preventivi\\"),
                           file));
    QVERIFY(QFile::exists(file));
    QCOMPARE(contents(file), QByteArray("[SETTINGS]\nGeneral_PrevsPath=C:\\Preventivi\\\n"));
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("General_PrevsPath"), QString(), file),
             QStringLiteral("C:\\Preventivi\\"));
}

void TestSettings::keysIgnoreCase()
{
    const QString file = path(QStringLiteral("a.ini"));
    // The section and key are stored in a different case and with CR LF ends, to show that
    // matching ignores case for both.
    writeRaw(file, "[settings]\r\nFrmGesCli_CodCliente=C001\r\n");
    QCOMPARE(
        IniReadString(SettingsSection, QStringLiteral("FRMGESCLI_CODCLIENTE"), FailExists, file),
        QStringLiteral("C001"));
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("frmgescli_codcliente"), QStringLiteral("C002"), file));
    // The key keeps its spelling and the file its line ends; no second entry appears.
    QCOMPARE(contents(file), QByteArray("[settings]\r\nFrmGesCli_CodCliente=C002\r\n"));
}

void TestSettings::flags_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    // Only the exact upper-case text SI reads as true; every other stored text, even lower-case
    // si, reads as false whatever the default, and the default applies only when the key is
    // absent.
    QTest::newRow("SI") << QByteArray("SI") << false << true;
    QTest::newRow("lower case si is no") << QByteArray("si") << true << false;
    QTest::newRow("NO") << QByteArray("NO") << true << false;
    QTest::newRow("other text is no") << QByteArray("YES") << true << false;
    QTest::newRow("missing takes default yes") << QByteArray() << true << true;
    QTest::newRow("missing takes default no") << QByteArray() << false << false;
}

void TestSettings::flags()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    const QString file = path(QStringLiteral("flags.ini"));
    // A null stored value writes the section with no FullScreen line at all, which is how the
    // missing-key rows are built.
    writeRaw(file,
             stored.isNull() ? QByteArray("[SETTINGS]\n")
                             : "[SETTINGS]\nFullScreen=" + stored + "\n");
    QCOMPARE(IniReadFlag(file, QStringLiteral("FullScreen"), defaultValue), expected);

    // Writing the opposite flag and reading it back with the old result as default proves that the
    // stored value, not the default, is returned.
    QVERIFY(IniWriteFlag(file, QStringLiteral("FullScreen"), !expected));
    QCOMPARE(IniReadFlag(file, QStringLiteral("FullScreen"), expected), !expected);
}

void TestSettings::numbers_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    // Only a whole decimal integer that fits an int is accepted. 99999999999 is above 2147483647,
    // and a leading blank, a fraction or empty text all yield the default 0 that numbers() passes.
    QTest::newRow("index") << QByteArray("7") << 7;
    QTest::newRow("signed") << QByteArray("-2") << -2;
    QTest::newRow("decimal falls back") << QByteArray("1.5") << 0;
    QTest::newRow("text falls back") << QByteArray("abc") << 0;
    QTest::newRow("blank falls back") << QByteArray(" 3") << 0;
    QTest::newRow("empty falls back") << QByteArray("") << 0;
    QTest::newRow("too large falls back") << QByteArray("99999999999") << 0;
}

void TestSettings::numbers()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    const QString file = path(QStringLiteral("n.ini"));
    writeRaw(file, "[SETTINGS]\nFrmLogon_IndexDB=" + stored + "\n");
    QCOMPARE(IniReadInt(file, QStringLiteral("FrmLogon_IndexDB"), 0), expected);
}

void TestSettings::writeKeepsOtherKeysAndSections()
{
    const QString file = path(QStringLiteral("m.ini"));
    // The file has a comment line, the same key in another section, blank lines between sections
    // and a trailing section, and all of these must survive the two writes.
    writeRaw(file,
             "; machine settings\n"
             "[OTHER]\nServerName=elsewhere\n\n"
             "[SETTINGS]\nServerName=srv01\nFullScreen=SI\n\n"
             "[LAST]\nX=1\n");
    // A key not yet in the section is added after its last key and before the blank line that ends
    // it. An existing key is rewritten on its own line, as the expected bytes below show.
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("FrmLogon_IndexDB"), QStringLiteral("2"), file));
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("ServerName"), QStringLiteral("srv02"), file));
    QCOMPARE(contents(file),
             QByteArray("; machine settings\n"
                        "[OTHER]\nServerName=elsewhere\n\n"
                        "[SETTINGS]\nServerName=srv02\nFullScreen=SI\nFrmLogon_IndexDB=2\n\n"
                        "[LAST]\nX=1\n"));
    // The ServerName of the OTHER section keeps its value, so a write only touches the named
    // section.
    QCOMPARE(IniReadString(QStringLiteral("OTHER"), QStringLiteral("ServerName"), QString(), file),
             QStringLiteral("elsewhere"));

    // A new section goes at the end, after a blank line.
    QVERIFY(IniWriteString(QStringLiteral("NEW"), QStringLiteral("K"), QStringLiteral("v"), file));
    QVERIFY(contents(file).endsWith("[LAST]\nX=1\n\n[NEW]\nK=v\n"));
}

void TestSettings::twoFilesStaySeparate()
{
    const QString rossi = path(QStringLiteral("QuovantaWin_ROSSI.ini"));
    const QString bianchi = path(QStringLiteral("QuovantaWin_BIANCHI.ini"));
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("FrmGesProd_CodProdotto"), QStringLiteral("A1"), rossi));
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("FrmGesProd_CodProdotto"), QStringLiteral("B2"), bianchi));
    QCOMPARE(
        IniReadString(SettingsSection, QStringLiteral("FrmGesProd_CodProdotto"), FailExists, rossi),
        QStringLiteral("A1"));
    QCOMPARE(IniReadString(
                 SettingsSection, QStringLiteral("FrmGesProd_CodProdotto"), FailExists, bianchi),
             QStringLiteral("B2"));
}

void TestSettings::unwritableTargetIsLeftUntouched()
{
    const QString file = path(QStringLiteral("ro.ini"));
    const QByteArray before("[SETTINGS]\nServerName=srv01\n");
    writeRaw(file, before);
    // Removing the owner's write permission makes the file read-only; the write must then fail,
    // report a cause and leave the bytes unchanged.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser));
    QString error;
    QVERIFY(!IniWriteString(
        SettingsSection, QStringLiteral("ServerName"), QStringLiteral("x"), file, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(contents(file), before);
    // Write permission comes back, so that the later refusals below fail for their own reasons and
    // not for this one.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));

    // A folder in the way and a missing parent folder fail the same way.
    QVERIFY(
        !IniWriteString(SettingsSection, QStringLiteral("K"), QStringLiteral("v"), m_dir->path()));
    QVERIFY(!IniWriteString(SettingsSection,
                            QStringLiteral("K"),
                            QStringLiteral("v"),
                            path(QStringLiteral("missing/x.ini"))));
    // A value that would break the one-line format is refused, not half written.
    QVERIFY(!IniWriteString(
        SettingsSection, QStringLiteral("ServerName"), QStringLiteral("a\nB=c"), file));
    // Comparing again after the value with an embedded line break shows that none of the refused
    // writes changed the file.
    QCOMPARE(contents(file), before);
}

void TestSettings::unreadableFileIsReportedAndNeverWritten()
{
    const QString file = path(QStringLiteral("QuovantaWin.INI"));
    const QByteArray before("[SETTINGS]\nDBEngine=POSTGRESQL\nServerName=dbserver:5432\n"
                            "DBUser=quovanta\nFullScreen=SI\n");
    writeRaw(file, before);
    QString error;
    // A readable file passes the check with an empty error, and a missing file passes too, since
    // reading it only yields defaults.
    QVERIFY(CheckSettingsFile(file, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(CheckSettingsFile(path(QStringLiteral("missing.ini")), &error));

    // A folder where the file should be cannot be read by anyone, root included.
    const QString folder = path(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(folder));
    // A folder at the path fails the check with a message naming a folder, and reading a key from
    // it returns the default while filling the error.
    QVERIFY(!CheckSettingsFile(folder, &error));
    QVERIFY2(error.contains(QStringLiteral("cartella")), qPrintable(error));
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("K"), FailExists, folder, &error),
             FailExists);
    QVERIFY(!error.isEmpty());

    // The permission part runs only when the helper reports that file permissions are enforced for
    // the running user; otherwise the test is skipped here.
    test::FilePermissionsEnforced enforced;
    if (!enforced.active())
        QSKIP("file permissions cannot be enforced for this user");
    // With only write permission left, the file is unreadable but still writable, so the refused
    // write below is refused because of the failed read, not by the file system.
    QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    QVERIFY(!CheckSettingsFile(file, &error));
    QVERIFY2(error.contains(QStringLiteral("permesso negato")), qPrintable(error));
    // The message carries the path in native separators, so the user can find the file.
    QVERIFY(error.contains(QDir::toNativeSeparators(file)));
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("ServerName"), FailExists, file, &error),
             FailExists);
    QVERIFY(!error.isEmpty());
    // Writing one key must not replace the keys it could not read.
    QVERIFY(!IniWriteString(
        SettingsSection, QStringLiteral("FrmLogon_IndexDB"), QStringLiteral("1"), file, &error));
    QVERIFY2(error.contains(QStringLiteral("leggere")), qPrintable(error));
    // Read permission is restored before comparing, since contents() would otherwise read nothing
    // and hide whether the bytes changed.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(contents(file), before);
}

void TestSettings::writeFailureNamesItsCause_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("cause");
    // Each row pairs a way for the write to fail with the Italian words its error message must
    // contain.
    QTest::newRow("folder is a file") << "under a file"
                                      << "non esiste";
    QTest::newRow("folder refuses writing") << "read-only folder"
                                            << "permesso negato";
    QTest::newRow("another program holds the lock") << "locked"
                                                    << "bloccato";
}

void TestSettings::writeFailureNamesItsCause()
{
    QFETCH(QString, situation);
    QFETCH(QString, cause);
    QString file = path(QStringLiteral("x.ini"));
    std::unique_ptr<test::FilePermissionsEnforced> enforced;
    // The lock object exists in every row, but only the locked row takes it; it is released when
    // the test returns.
    QLockFile held(file + QStringLiteral(".lock"));
    if (situation == u"under a file") {
        writeRaw(path(QStringLiteral("plain")), "x");
        // The parent of the target is now a regular file, so the folder the write needs cannot
        // exist.
        file = path(QStringLiteral("plain/x.ini"));
    } else if (situation == u"read-only folder") {
        enforced = std::make_unique<test::FilePermissionsEnforced>();
        if (!enforced->active())
            QSKIP("file permissions cannot be enforced for this user");
        // Read and execute without write on the temporary folder lets the file be looked up but
        // not created.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(held.tryLock(0)); // the write waits a few seconds for it, then gives up
    }
    QString error;
    const bool written =
        IniWriteString(SettingsSection, QStringLiteral("K"), QStringLiteral("v"), file, &error);
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QVERIFY2(error.contains(cause), qPrintable(error));
    // Whatever the cause, the message names the target in native separators.
    QVERIFY(error.contains(QDir::toNativeSeparators(file)));
}

void TestSettings::malformedLinesAreIgnoredAndKept()
{
    const QString file = path(QStringLiteral("bad.ini"));
    // A line before any section, a header without its closing bracket, a line without an equals
    // sign, one with an empty key and non-UTF-8 bytes are all skipped when reading, yet kept on
    // rewrite.
    const QByteArray raw("garbage before any section\n"
                         "[SETTINGS\n"
                         "[SETTINGS]\n"
                         "no equals sign\n"
                         "=value without key\n"
                         "\xff\xfe binary\n"
                         "Key=ok\n");
    writeRaw(file, raw);
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("Key"), FailExists, file),
             QStringLiteral("ok"));
    // A line without an equals sign is not a key, so looking it up by its whole text gives the
    // default.
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("no equals sign"), FailExists, file),
             FailExists);
    QVERIFY(IniWriteString(SettingsSection, QStringLiteral("Key"), QStringLiteral("new"), file));
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("Key"), FailExists, file),
             QStringLiteral("new"));
    const QByteArray after = contents(file);
    QVERIFY(after.contains("garbage before any section\n"));
    QVERIFY(after.contains("no equals sign\n"));
}

void TestSettings::valuesAreStoredVerbatim()
{
    const QString file = path(QStringLiteral("v.ini"));
    // The value mixes quotes, a non-ASCII letter, a semicolon, an equals sign, a comma, a
    // backslash, a %1 placeholder and a trailing blank, any of which an escaping or trimming
    // writer would alter.
    const QString tricky = QStringLiteral("\"perché\"; a=b, c\\d %1 ");
    QVERIFY(
        IniWriteString(SettingsSection, QStringLiteral("FrmGesCli_Denominazione"), tricky, file));
    QCOMPARE(
        IniReadString(SettingsSection, QStringLiteral("FrmGesCli_Denominazione"), QString(), file),
        tricky);
    // The file holds the UTF-8 bytes of the value unchanged, not an escaped form.
    QVERIFY(contents(file).contains(tricky.toUtf8()));
    // An empty value can be written and reads back as empty text.
    QVERIFY(IniWriteString(SettingsSection, QStringLiteral("Empty"), QString(), file));
    QCOMPARE(IniReadString(SettingsSection, QStringLiteral("Empty"), FailExists, file), QString());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
