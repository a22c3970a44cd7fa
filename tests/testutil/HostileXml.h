#pragma once

// XML carrying a DOCTYPE, for the tests of every reader of XML from outside the program. Each
// case is a document whose DTD starts at line 2, column 1 (after the XML declaration); the
// reader must refuse it there, before an entity is expanded or an external one looked up.
// One more case references an entity with no DOCTYPE at all: an error too, never empty text.

#include <QByteArray>
#include <QString>
#include <QTest>

namespace qv::test {

// Rows with the columns "xml" (QByteArray) and "message" (QString, to find in the error
// without regard to case). body is the document after the DTD, %1 where it holds a text.
inline void addHostileXmlRows(const char *body)
{
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const auto document = [&](const QByteArray &doctype, const QByteArray &text) {
        return declaration + doctype + "\n" + QString::fromLatin1(body).arg(text).toUtf8();
    };
    const QString refused = QStringLiteral("riga 2, colonna 1: dichiarazione DOCTYPE non ammessa");

    // One entity of 1000 characters referenced 300 times: the quadratic blow-up in small.
    QTest::newRow("internal entity")
        << document("<!DOCTYPE r [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]>",
                    QByteArray("&e;").repeated(300))
        << refused;
    QTest::newRow("nested entities")
        << document("<!DOCTYPE r [\n<!ENTITY a \"ha\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;\">\n"
                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">\n<!ENTITY d \"&c;&c;&c;&c;&c;&c;\">\n]>",
                    "&d;&d;")
        << refused;
    QTest::newRow("external entity")
        << document("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>", "a&e;b")
        << refused;
    QTest::newRow("external DTD") << document("<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\">",
                                              "testo")
                                  << refused;
    QTest::newRow("DOCTYPE alone") << document("<!DOCTYPE r>", "testo") << refused;
    QTest::newRow("entity without DOCTYPE")
        << document(QByteArray(), "a&e;b") << QStringLiteral("Entity 'e' not declared");
}

} // namespace qv::test
