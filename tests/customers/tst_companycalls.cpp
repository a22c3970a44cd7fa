// The company window's call and its save rules, without widgets or a database.

#include <QTest>

#include <CompanyCalls.h>

using namespace qv;

// Lets CompanyInput be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(qv::CompanyInput)

namespace {

// A complete Italian firm with a partita IVA and no codice fiscale. Each data row starts from it
// and changes only the fields under test.
CompanyInput italianFirm()
{
    CompanyInput in;
    in.ragioneSociale = QStringLiteral("Officine Rossi S.r.l.");
    in.indirizzo = QStringLiteral("Via Roma 1");
    in.localita = QStringLiteral("Lecco");
    in.cap = QStringLiteral("23900");
    in.codProvincia = QStringLiteral("LC");
    in.partitaIva = QStringLiteral("06363391001");
    return in;
}

// Linear search by column name. An absent column gives the non-null "<missing>" string, so a
// misspelled name fails both comparisons and isNull checks instead of passing as null.
QVariant valueOf(const QList<std::pair<QString, QVariant>> &values, const QString &column)
{
    for (const auto &[name, value] : values)
        if (name == column)
            return value;
    return QStringLiteral("<missing>");
}

} // namespace

class TestCompanyCalls : public QObject
{
    Q_OBJECT

private slots:
    void readCallText()
    {
        QCOMPARE(companyReadCall().execText(), QStringLiteral("EXEC DatiSocieta"));
    }

    void validation_data()
    {
        QTest::addColumn<CompanyInput>("input");
        // An empty message means the input is accepted, and the field is then -1.
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<int>("field");

        CompanyInput in = italianFirm();
        QTest::newRow("complete") << in << "" << -1;
        // A name of only spaces is refused as blank.
        in.ragioneSociale = QStringLiteral("   ");
        QTest::newRow("blank name")
            << in << "Ragione sociale obbligatoria" << int(CompanyField::RagioneSociale);
        in = italianFirm();
        in.partitaIva.clear();
        QTest::newRow("no codes") << in << "Codice fiscale o partita IVA obbligatoria"
                                  << int(CompanyField::CodiceFiscale);
        // A codice fiscale alone is enough; either code satisfies the rule.
        in.codiceFiscale = QStringLiteral("RSSMRA85T10A562S");
        QTest::newRow("tax code alone") << in << "" << -1;
        in = italianFirm();
        in.estero = true;
        QTest::newRow("foreign without country")
            << in << "Nazione estera obbligatoria" << int(CompanyField::NazioneEstera);
        // With both the country and the name missing, the name is reported, so it is checked
        // first.
        in.ragioneSociale.clear();
        QTest::newRow("name checked first")
            << in << "Ragione sociale obbligatoria" << int(CompanyField::RagioneSociale);
        in = italianFirm();
        in.estero = true;
        in.nazioneEstera = QStringLiteral("Svizzera");
        // A foreign firm with its country given still needs one of the two codes.
        in.partitaIva.clear();
        QTest::newRow("foreign without codes") << in << "Codice fiscale o partita IVA obbligatoria"
                                               << int(CompanyField::CodiceFiscale);
    }
    void validation()
    {
        QFETCH(CompanyInput, input);
        QFETCH(QString, message);
        QFETCH(int, field);
        const auto refusal = validateCompany(input);
        // A refusal must exist exactly when a message is expected, and it must name the same
        // field.
        QCOMPARE(refusal.has_value(), !message.isEmpty());
        if (refusal) {
            QCOMPARE(refusal->message, message);
            QCOMPARE(int(refusal->field), field);
        }
    }

    void columnValues()
    {
        CompanyInput in = italianFirm();
        // A country left on an Italian firm is still stored as null.
        in.nazioneEstera = QStringLiteral("left over");
        in.fax = QStringLiteral("  ");
        in.sitoWeb = QStringLiteral(" ");
        auto values = companyColumnValues(in);
        // Fourteen column and value pairs.
        QCOMPARE(values.size(), 14);
        QCOMPARE(valueOf(values, "txRagioneSociale"), QVariant(in.ragioneSociale));
        QCOMPARE(valueOf(values, "flEstero"), QVariant(0));
        QCOMPARE(valueOf(values, "txCodProvincia"), QVariant("LC"));
        QVERIFY(valueOf(values, "txDescNazioneEstera").isNull()); // Italian: no country
        QVERIFY(valueOf(values, "txFax").isNull());               // blank after trimming
        QCOMPARE(valueOf(values, "txSitoWeb"), QVariant(" "));    // only an empty one is null
        QVERIFY(valueOf(values, "txCodiceFiscale").isNull());
        QCOMPARE(valueOf(values, "txPartitaIVA"), QVariant("06363391001"));

        in.codProvincia.clear();
        QVERIFY(valueOf(companyColumnValues(in), "txCodProvincia").isNull());

        // Marking the firm foreign sets flEstero to 1 and drops the province even though one is
        // filled in.
        in.estero = true;
        in.codProvincia = QStringLiteral("LC");
        in.nazioneEstera = QStringLiteral("Svizzera");
        values = companyColumnValues(in);
        QCOMPARE(valueOf(values, "flEstero"), QVariant(1));
        QVERIFY(valueOf(values, "txCodProvincia").isNull()); // foreign: no province
        QCOMPARE(valueOf(values, "txDescNazioneEstera"), QVariant("Svizzera"));
    }
};

// No widgets are built, so a guiless application is enough.
QTEST_GUILESS_MAIN(TestCompanyCalls)
#include "tst_companycalls.moc"
