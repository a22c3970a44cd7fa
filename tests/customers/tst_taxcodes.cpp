// Check characters of the Italian tax codes and VAT numbers.

#include <QTest>

#include <TaxCodes.h>

using namespace qv;

// Lets TaxCodeStatus be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(qv::TaxCodeStatus)

class TestTaxCodes : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the code, its status and the check character the code computes. That
    // character is empty where no check could be made: wrong length, wrong character or empty.
    void partitaIva_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<TaxCodeStatus>("status");
        QTest::addColumn<QString>("expected");
        // Published numbers of public bodies and the demo firm.
        QTest::newRow("revenue agency") << "06363391001" << TaxCodeStatus::Valid << "1";
        QTest::newRow("demo firm") << "04127331082" << TaxCodeStatus::Valid << "2";
        QTest::newRow("check digit 0") << "02834120160" << TaxCodeStatus::Valid << "0";
        // Surrounding blanks are trimmed before checking.
        QTest::newRow("blanks around") << " 06363391001 " << TaxCodeStatus::Valid << "1";
        QTest::newRow("wrong check") << "06363391002" << TaxCodeStatus::WrongCheck << "1";
        // The wrong check for the swapped digits is detected, with its own expected character.
        QTest::newRow("two digits swapped") << "06363390101" << TaxCodeStatus::WrongCheck << "2";
        QTest::newRow("ten digits") << "0636339100" << TaxCodeStatus::WrongLength << "";
        QTest::newRow("twelve digits") << "063633910011" << TaxCodeStatus::WrongLength << "";
        QTest::newRow("letter") << "0636339100A" << TaxCodeStatus::WrongCharacter << "";
        // A country prefix counts as a wrong character, not as a wrong length.
        QTest::newRow("country prefix") << "IT06363391001" << TaxCodeStatus::WrongCharacter << "";
        QTest::newRow("empty") << "" << TaxCodeStatus::Empty << "";
        // Blanks alone count as empty.
        QTest::newRow("blank") << "   " << TaxCodeStatus::Empty << "";
    }
    void partitaIva()
    {
        QFETCH(QString, code);
        QFETCH(TaxCodeStatus, status);
        QFETCH(QString, expected);
        const TaxCodeCheck check = CheckPartitaIva(code);
        QCOMPARE(check.status, status);
        // A null expected character becomes an empty string, to match the rows that expect none.
        QCOMPARE(check.expected.isNull() ? QString() : QString(check.expected), expected);
        // A warning text comes back exactly when the check is not acceptable.
        QCOMPARE(PartitaIvaWarning(code).isEmpty(), check.acceptable());
    }

    // Both 16-character personal codes and 11-digit firm codes are accepted. A firm code is
    // checked with its own check digit.
    void codiceFiscale_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<TaxCodeStatus>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("person") << "RSSMRA85T10A562S" << TaxCodeStatus::Valid << "S";
        QTest::newRow("lower case") << "rssmra85t10a562s" << TaxCodeStatus::Valid << "S";
        QTest::newRow("woman, day + 40") << "VRDLGU71E41F205E" << TaxCodeStatus::Valid << "E";
        // Homonym: the last digit of the place code replaced by its letter (2 -> N).
        QTest::newRow("homonym") << "RSSMRA85T10A56NH" << TaxCodeStatus::Valid << "H";
        QTest::newRow("firm, 11 digits") << "04127331082" << TaxCodeStatus::Valid << "2";
        QTest::newRow("firm, wrong digit") << "04127331083" << TaxCodeStatus::WrongCheck << "2";
        QTest::newRow("wrong check letter")
            << "RSSMRA85T10A562T" << TaxCodeStatus::WrongCheck << "S";
        QTest::newRow("one character changed")
            << "RSSMRA85T10A563S" << TaxCodeStatus::WrongCheck << "U";
        QTest::newRow("fifteen characters")
            << "RSSMRA85T10A562" << TaxCodeStatus::WrongLength << "";
        QTest::newRow("digit where a letter goes")
            << "RSSMR185T10A562S" << TaxCodeStatus::WrongCharacter << "";
        // An unknown month letter is a wrong character, even with the right length.
        QTest::newRow("no such month letter")
            << "RSSMRA85F10A562S" << TaxCodeStatus::WrongCharacter << "";
        // The hyphen is refused as a character before any check letter is computed.
        QTest::newRow("punctuation") << "RSS-MRA85T10A562" << TaxCodeStatus::WrongCharacter << "";
        QTest::newRow("empty") << "" << TaxCodeStatus::Empty << "";
    }
    void codiceFiscale()
    {
        QFETCH(QString, code);
        QFETCH(TaxCodeStatus, status);
        QFETCH(QString, expected);
        const TaxCodeCheck check = CheckCodiceFiscale(code);
        QCOMPARE(check.status, status);
        QCOMPARE(check.expected.isNull() ? QString() : QString(check.expected), expected);
        QCOMPARE(CodiceFiscaleWarning(code).isEmpty(), check.acceptable());
    }

    // The exact wording: a wrong check quotes the code and the expected character, while a wrong
    // length quotes only the code. Both end with the confirmation question.
    void warningsNameTheCodeAndTheExpectedCharacter()
    {
        QCOMPARE(PartitaIvaWarning(QStringLiteral("06363391002")),
                 QString::fromUtf8("La partita IVA \"06363391002\" ha un carattere di controllo "
                                   "errato (atteso \"1\").\n\nConfermi il valore inserito ?"));
        QCOMPARE(CodiceFiscaleWarning(QStringLiteral("RSSMRA85T10A562")),
                 QString::fromUtf8("Il codice fiscale \"RSSMRA85T10A562\" non ha la lunghezza "
                                   "prevista.\n\nConfermi il valore inserito ?"));
    }
};

QTEST_GUILESS_MAIN(TestTaxCodes)
#include "tst_taxcodes.moc"
