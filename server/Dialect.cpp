/*
 * Builds SQL fragments and column types for SQLite and PostgreSQL, choosing by isSQLite(), and
 * tidies query results so both engines look alike to the windows. A process-wide name table maps
 * each lowercased column name to its canonical spelling. It is filled once from the schema and the
 * result-only names, and canonicalColumnName and registerColumnNames share it under one mutex. On
 * SQLite connections prepareConnection registers qv_fold, which ciLike and ciEquals call when
 * built with sqlite3, so it must run on each connection before those fragments are executed.
 * normalizeResult restores name spelling for PostgreSQL, which folds unquoted identifiers to lower
 * case, and turns SQLite's ISO text date-times into QDateTime values.
 */
#include "Dialect.h"

#include "migrations/Migrations.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QVarLengthArray>
#include <QVariant>

#include <Routines.h>

#ifdef QV_HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace qv::server {

namespace {

// Names the procedures return without a table column behind them (the contract's
// computed and joined columns); the schema's own columns are added from the schema.
const char *const resultOnlyNames[] = {"Codice",
                                       "Descrizione",
                                       "TMNOW",
                                       "txSmartPhone",
                                       "dtUltPreventivo",
                                       "dtMaxOperation",
                                       "txDescCliente",
                                       "flMancaCopertina",
                                       "flProdottiLinked",
                                       "dtUltPreventivoAperto",
                                       "nuPreventiviAperti",
                                       "nuPreventiviChiusi",
                                       "dtMaxOperazListini",
                                       "OkCodice",
                                       "flOk",
                                       "ErrMess",
                                       "idNodo",
                                       "idParent",
                                       "idSezione",
                                       "nuTipologia",
                                       "flAttivo",
                                       "flVisible",
                                       "flCanInsertBeforeAfter",
                                       "flCanAdd",
                                       "flNodoEspanso",
                                       "nuOrderA",
                                       "nuOrderB",
                                       "nuOrderC",
                                       "nuOrderD",
                                       "txDescNodo",
                                       "txDescNodoB",
                                       "txDescNodoC",
                                       "nuQuantita",
                                       "flTestoInElenco",
                                       "flExistsImgNodo",
                                       "imgNodo",
                                       "imgNodo1",
                                       "imgNodo2",
                                       "flPanorama",
                                       "flImgSquare",
                                       "flImgHoriz",
                                       "flImgVert",
                                       "flImgSMALLSquare",
                                       "flImgSMALLHoriz",
                                       "flImgSMALLVert",
                                       "nuQuantitaListino",
                                       "flUsedInPrev",
                                       "flSchedeProdotto",
                                       "flSchedeListinoProdotto",
                                       "flQtaPartiProdotto",
                                       "flQtaPartiListinoProdotto",
                                       "txStato",
                                       "txProdotto",
                                       "idProdCollegato",
                                       "flImportaInPrev",
                                       "txScadenza",
                                       "txDescMaxOperation",
                                       "flOkProdottiPrincipali",
                                       "flOkPrimoProdottoPrincipale",
                                       "txCodCliente",
                                       "txDenominazione",
                                       "LastId",
                                       "txCodProdotto",
                                       "txDescProdotto",
                                       "imgCopertina",
                                       "flDocumentazione",
                                       "flCopertinaVisible",
                                       "OkImportiProdotti",
                                       "StatoOp",
                                       "flHorizontal",
                                       "flVertical",
                                       "flSquare",
                                       "flPanorama1",
                                       "flHorizontal1",
                                       "flVertical1",
                                       "flSquare1",
                                       "flPanorama2",
                                       "flHorizontal2",
                                       "flVertical2",
                                       "flSquare2",
                                       "dtScadenza",
                                       "nuGGScadDalBlocco",
                                       "flScadenzaFissa"};

// Maps a lowercased name to its canonical spelling; filled records that the one-time filling has
// run, and mutex guards both fields.
struct NameTable
{
    QMutex mutex;
    QHash<QString, QString> byLower;
    bool filled = false;
};

// A function-local static, so it is built on first call, and C++ makes that first construction
// thread-safe.
NameTable &names()
{
    static NameTable table;
    return table;
}

// The caller must hold t.mutex. Schema columns go in first, and a later table's spelling
// overwrites an earlier one for the same lowercased name. Result-only names are added only where
// no schema column claims the name.
void fillNames(NameTable &t)
{
    if (t.filled)
        return;
    t.filled = true;
    for (const TableSchema &table : baseSchema())
        for (const ColumnSchema &c : table.columns)
            t.byLower.insert(c.name.toLower(), c.name);
    // A table column keeps its spelling when a result spells it differently
    // (txSmartphone in Clienti, txSmartPhone in the customer list).
    for (const char *name : resultOnlyNames) {
        const QString n = QString::fromLatin1(name);
        if (!t.byLower.contains(n.toLower()))
            t.byLower.insert(n.toLower(), n);
    }
}

// A name counts as a date-time column when "dt" is followed by an upper-case letter: dtScadenza
// qualifies, while "dt" (too short) and "dtx" do not.
bool isDateTimeColumn(const QString &name)
{
    return name.size() > 2 && name.startsWith(QLatin1String("dt")) && name.at(2).isUpper();
}

#ifdef QV_HAVE_SQLITE3
// qv_fold(text): Unicode case folding, so that "CITTÀ" matches "città" on SQLite too
// (its own lower() and LIKE fold ASCII letters only).
void sqliteFold(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // A NULL or malformed argument gives NULL, and NULL LIKE anything is not true, so such rows
    // never match a search.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // Most texts are plain ASCII, where folding is lowering: done on the bytes, without
    // the two conversions that cost most of a search over a long list.
    QVarLengthArray<char, 256> lowered(bytes);
    bool ascii = true;
    // The loop stops at the first byte of 0x80 or above; the partly lowered buffer is then
    // discarded and the Unicode path is taken.
    for (int i = 0; i < bytes && ascii; ++i) {
        const uchar c = uchar(text[i]);
        ascii = c < 0x80;
        lowered[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    if (ascii) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because lowered is
        // released when the function returns.
        sqlite3_result_text(context, lowered.constData(), bytes, SQLITE_TRANSIENT);
        return;
    }
    // Full Unicode case folding through QString, so "CITTÀ" and "città" fold to the same text.
    const QByteArray folded = QString::fromUtf8(text, bytes).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}
#endif

} // namespace

// SQLite receives its affinity names, PostgreSQL exact types. Id is varchar(38) because a braced
// GUID from newGuid is 38 characters: 32 hex digits, 4 dashes and 2 braces. A Text column of size
// 50 becomes varchar(50), and a size of zero or less becomes text.
QString Dialect::columnType(ColumnKind kind, int size) const
{
    const bool lite = isSQLite();
    switch (kind) {
    case ColumnKind::Id:
        return lite ? QStringLiteral("TEXT") : QStringLiteral("varchar(38)");
    case ColumnKind::Text:
        if (lite)
            return QStringLiteral("TEXT");
        return size > 0 ? QStringLiteral("varchar(%1)").arg(size) : QStringLiteral("text");
    case ColumnKind::Integer:
        return lite ? QStringLiteral("INTEGER") : QStringLiteral("integer");
    case ColumnKind::Real:
    case ColumnKind::Amount:
        return lite ? QStringLiteral("REAL") : QStringLiteral("numeric(18,2)");
    case ColumnKind::Flag:
        return lite ? QStringLiteral("INTEGER") : QStringLiteral("smallint");
    case ColumnKind::DateTime:
        return lite ? QStringLiteral("TEXT") : QStringLiteral("timestamp(3)");
    case ColumnKind::Picture:
        return lite ? QStringLiteral("BLOB") : QStringLiteral("bytea");
    }
    // Reached only for a value outside the listed enumerators, which gives an empty type.
    return QString();
}

// On SQLite, strftime's %f yields seconds with three decimals, so the text matches dateTimeValue's
// format and compares in order with the values it binds.
QString Dialect::now() const
{
    return isSQLite() ? QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')")
                      : QStringLiteral("localtimestamp(3)");
}

// The SQLite form joins 4, 2, 2, 2 and 6 random bytes as upper-case hex, giving the 8-4-4-4-12
// layout inside braces. The PostgreSQL form braces and upper-cases gen_random_uuid(), so both
// engines produce the same shape.
QString Dialect::newGuid() const
{
    if (isSQLite()) {
        return QStringLiteral(
            "('{' || upper(hex(randomblob(4))) || '-' || upper(hex(randomblob(2))) || '-' || "
            "upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(2))) || '-' || "
            "upper(hex(randomblob(6))) || '}')");
    }
    return QStringLiteral("('{' || upper(gen_random_uuid()::text) || '}')");
}

QString Dialect::concat(const QStringList &parts) const
{
    // Both engines use the standard operator; kept here so that a third engine has one
    // place to change.
    return parts.join(QStringLiteral(" || "));
}

// The pattern is a bound parameter and is expected to be escaped for the backslash ESCAPE clause,
// for example by containsPattern or startsWithPattern. Without the sqlite3 build, SQLite's lower()
// folds ASCII letters only.
QString Dialect::ciLike(const QString &column) const
{
#ifdef QV_HAVE_SQLITE3
    if (isSQLite())
        return QStringLiteral("qv_fold(%1) LIKE qv_fold(?) ESCAPE '\\'").arg(column);
#else
    if (isSQLite())
        return QStringLiteral("lower(%1) LIKE lower(?) ESCAPE '\\'").arg(column);
#endif
    return QStringLiteral("%1 ILIKE ? ESCAPE '\\'").arg(column);
}

// Equality needs no wildcard escaping; on SQLite without sqlite3 it falls through to lower(),
// which folds ASCII letters only.
QString Dialect::ciEquals(const QString &column) const
{
#ifdef QV_HAVE_SQLITE3
    if (isSQLite())
        return QStringLiteral("qv_fold(%1) = qv_fold(?)").arg(column);
#endif
    return QStringLiteral("lower(%1) = lower(?)").arg(column);
}

QString Dialect::escapeLike(const QString &text)
{
    return EscapeLikePattern(text);
}

// Wraps the escaped text in % on both sides so ciLike matches it anywhere in the column;
// startsWithPattern anchors it at the start instead.
QString Dialect::containsPattern(const QString &text)
{
    return u'%' + escapeLike(text) + u'%';
}

QString Dialect::startsWithPattern(const QString &text)
{
    return escapeLike(text) + u'%';
}

// Produces one placeholder per column. ON CONFLICT without a target skips a row that clashes on
// any unique constraint, which is how insertDemoRows skips taken keys.
QString Dialect::insertOrIgnore(const QString &table, const QStringList &columns) const
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Every column not named as a key is overwritten from the incoming row; keys are matched
// case-insensitively. Columns {id, name} with key {id} give "ON CONFLICT (id) DO UPDATE SET name =
// excluded.name". If every column is a key, DO NOTHING is used, since DO UPDATE SET needs at least
// one assignment.
QString Dialect::upsert(const QString &table,
                        const QStringList &columns,
                        const QStringList &keyColumns) const
{
    QStringList marks;
    QStringList sets;
    for (const QString &c : columns) {
        marks << QStringLiteral("?");
        if (!keyColumns.contains(c, Qt::CaseInsensitive))
            sets << QStringLiteral("%1 = excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                      .arg(table,
                           columns.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")),
                           keyColumns.join(QStringLiteral(", ")));
    sql += sets.isEmpty() ? QStringLiteral("DO NOTHING")
                          : QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    return sql;
}

// An invalid date-time binds as a null string, so the column receives NULL. The fixed-width
// year-to-millisecond text sorts chronologically as plain text on SQLite.
QVariant Dialect::dateTimeValue(const QDateTime &value)
{
    if (!value.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// SQLite is searched by comparing lowered names. PostgreSQL's information_schema holds unquoted
// names in lower case, so only the argument is lowered.
bool Dialect::tableExists(Session &session, const QString &table) const
{
    const DataSet rows =
        isSQLite()
            ? session.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND lower(name) = lower(?)"),
                            {table})
            : session.query(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                           "WHERE table_schema = current_schema() AND "
                                           "table_name = lower(?)"),
                            {table});
    return rows.rowCount() > 0;
}

// SQLite functions belong to a single connection, so this must run for each opened connection. It
// returns silently when the driver handle is not a sqlite3 pointer. SQLITE_DETERMINISTIC lets
// SQLite treat equal inputs as giving equal results.
void Dialect::prepareConnection(QSqlDatabase db) const
{
#ifdef QV_HAVE_SQLITE3
    if (!isSQLite() || !db.isOpen() || !db.driver())
        return;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *raw = *static_cast<sqlite3 *const *>(handle.constData());
    if (raw) {
        sqlite3_create_function_v2(raw,
                                   "qv_fold",
                                   1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr,
                                   &sqliteFold,
                                   nullptr,
                                   nullptr,
                                   nullptr);
    }
#else
    Q_UNUSED(db);
#endif
}

// Returns the known spelling for any letter case of the name, or the name unchanged when it is
// unknown.
QString canonicalColumnName(const QString &name)
{
    NameTable &t = names();
    QMutexLocker lock(&t.mutex);
    fillNames(t);
    return t.byLower.value(name.toLower(), name);
}

// Adds only names not yet known, so a schema spelling or an earlier registration is never
// replaced.
void registerColumnNames(const QStringList &list)
{
    NameTable &t = names();
    QMutexLocker lock(&t.mutex);
    fillNames(t);
    for (const QString &n : list)
        if (!t.byLower.contains(n.toLower()))
            t.byLower.insert(n.toLower(), n);
}

// On SQLite, names are not canonicalized, so the dt-prefix test sees them as the query spelled
// them. Only string values are converted; text that parses neither way becomes an invalid
// QVariant, and values of other types are left as they are.
void normalizeResult(DataSet &rows, Engine engine)
{
    for (int f = 0; f < rows.fieldCount(); ++f) {
        FieldDef &def = rows.field(f);
        if (engine == Engine::PostgreSQL)
            def.name = canonicalColumnName(def.name);
        if (engine != Engine::SQLite || !isDateTimeColumn(def.name))
            continue;
        // SQLite keeps date-times as ISO text; the windows format and compare them as
        // date-times, as they come from PostgreSQL.
        def.type = FieldType::DateTime;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QVariant v = rows.value(r, f);
            if (v.typeId() == QMetaType::QString) {
                const QString text = v.toString();
                // Tries the millisecond form first, as written by now() and dateTimeValue, then
                // plain ISO without milliseconds.
                QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
                if (!dt.isValid())
                    dt = QDateTime::fromString(text, Qt::ISODate);
                rows.setValue(r, f, dt.isValid() ? QVariant(dt) : QVariant());
            }
        }
    }
}

} // namespace qv::server
