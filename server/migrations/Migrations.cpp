/*
 * Parses the first schema's table language into TableSchema values, renders one table at a time as
 * CREATE TABLE and CREATE INDEX statements for a Dialect, and lists the numbered migrations.
 * baseSchema parses schema001Text once into a static list, and parseSchema calls schemaTextError,
 * which aborts, at the first line it cannot read. applyBaseSchema, the first migration, executes
 * createStatements for each table in text order and then seeds the provinces. Tables therefore
 * come into being in the order the text lists them, with their indexes right after each CREATE
 * TABLE.
 */
#include "Migrations.h"

#include "Provinces.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace qv::server {

namespace {

// The line number is 1-based and the text printed is the line after comment stripping and
// trimming; aborting means the parser needs no error value or recovery path.
[[noreturn]] void schemaTextError(int line, const QString &text)
{
    std::fprintf(
        stderr, "schema text, line %d: cannot read \"%s\"\n", line, qPrintable(text.trimmed()));
    std::abort();
}

// Takes the text between the first '(' and the last ')' and splits it on commas, so "PRIMARY KEY
// (idA, idB)" gives {"idA", "idB"}; no parentheses, or ')' before '(', gives an empty list, while
// "()" gives one empty name.
QStringList parenList(const QString &text)
{
    const int open = text.indexOf(u'(');
    const int close = text.lastIndexOf(u')');
    if (open < 0 || close < open)
        return {};
    QStringList out;
    for (const QString &part : text.mid(open + 1, close - open - 1).split(u','))
        out << part.trimmed();
    return out;
}

// Tokens match exactly and case-sensitively; on an unknown token ok is false and the returned Text
// is only a placeholder the caller discards by aborting.
ColumnKind kindOf(const QString &token, bool *ok)
{
    *ok = true;
    if (token == u"id")
        return ColumnKind::Id;
    if (token == u"tx")
        return ColumnKind::Text;
    if (token == u"nu")
        return ColumnKind::Integer;
    if (token == u"real")
        return ColumnKind::Real;
    if (token == u"fl")
        return ColumnKind::Flag;
    if (token == u"dt")
        return ColumnKind::DateTime;
    if (token == u"vl")
        return ColumnKind::Amount;
    if (token == u"img")
        return ColumnKind::Picture;
    *ok = false;
    return ColumnKind::Text;
}

// The four columns go in at the point where AUDIT appears, so later column lines follow them, as
// dtCanc does in Clienti; names starting with "dt" become DateTime, the rest Text of size 50.
void addAudit(TableSchema &table)
{
    for (const char *name : {"txUtenteIn", "dtIn", "txUtenteMod", "dtMod"}) {
        ColumnSchema c;
        c.name = QString::fromLatin1(name);
        c.kind = c.name.startsWith(u"dt") ? ColumnKind::DateTime : ColumnKind::Text;
        c.size = c.kind == ColumnKind::Text ? 50 : 0;
        table.columns << c;
    }
}

// Each line is read on its own: a TABLE line opens a table and every other line applies to the
// last one opened, so the text order fixes both table order and column order.
QList<TableSchema> parseSchema(const QString &text)
{
    QList<TableSchema> tables;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // "--" starts a comment wherever it appears in the line, so no name or DEFAULT value can
        // contain it.
        const int comment = line.indexOf(QLatin1String("--"));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Only spaces separate tokens; runs of spaces for alignment are skipped, but a tab would
        // stay inside a token and make the line unreadable.
        const QStringList tokens = line.split(u' ', Qt::SkipEmptyParts);
        if (tokens.first() == u"TABLE") {
            if (tokens.size() != 2)
                schemaTextError(i + 1, line);
            tables.append(TableSchema{tokens.at(1), {}, {}, {}, {}});
            continue;
        }
        // A column or clause line before any TABLE line has no table to join and aborts.
        if (tables.isEmpty())
            schemaTextError(i + 1, line);
        TableSchema &table = tables.last();
        if (tokens.first() == u"AUDIT") {
            addAudit(table);
            continue;
        }
        // A second PRIMARY KEY line replaces the first, while UNIQUE and INDEX lines accumulate
        // one column list each.
        if (line.startsWith(QLatin1String("PRIMARY KEY"))) {
            table.primaryKey = parenList(line);
            continue;
        }
        if (line.startsWith(QLatin1String("UNIQUE ("))) {
            table.uniques << parenList(line);
            continue;
        }
        if (line.startsWith(QLatin1String("INDEX ("))) {
            table.indexes << parenList(line);
            continue;
        }
        if (tokens.size() < 2)
            schemaTextError(i + 1, line);
        ColumnSchema c;
        c.name = tokens.at(0);
        bool ok = false;
        c.kind = kindOf(tokens.at(1), &ok);
        if (!ok)
            schemaTextError(i + 1, line);
        // Set before the options are read, so a later "DEFAULT 1" overwrites it: "flAttivo fl
        // DEFAULT 1" ends with default "1".
        if (c.kind == ColumnKind::Flag)
            c.defaultValue = QStringLiteral("0");
        for (int t = 2; t < tokens.size(); ++t) {
            const QString &tok = tokens.at(t);
            bool isNumber = false;
            const int n = tok.toInt(&isNumber);
            // A size counts only as the third token of a Text column ("tx 200" gives 200); a
            // number anywhere else falls through and aborts, and a bare "tx" keeps size 0.
            if (isNumber && t == 2 && c.kind == ColumnKind::Text) {
                c.size = n;
            } else if (tok == u"PK") {
                c.primaryKey = true;
                c.notNull = true;
            } else if (tok == u"NOT" && t + 1 < tokens.size() && tokens.at(t + 1) == u"NULL") {
                c.notNull = true;
                ++t;
            } else if (tok == u"UNIQUE") {
                c.unique = true;
            } else if (tok == u"DEFAULT" && t + 1 < tokens.size()) {
                c.defaultValue = tokens.at(++t);
            } else if (tok == u"->" && t + 1 < tokens.size()) {
                const QStringList ref = tokens.at(++t).split(u'.');
                if (ref.size() != 2)
                    schemaTextError(i + 1, line);
                c.refTable = ref.at(0);
                c.refColumn = ref.at(1);
            } else if (tok == u"CASCADE") {
                c.onDelete = QStringLiteral("CASCADE");
            } else if (tok == u"SETNULL") {
                c.onDelete = QStringLiteral("SET NULL");
            } else {
                schemaTextError(i + 1, line);
            }
        }
        table.columns << c;
    }
    return tables;
}

// The length test counts characters, which equal bytes for ASCII names. A long name keeps 55
// characters, then '_' and a hash suffix of at most 7 digits, so it never exceeds 63 characters
// (55 + 1 + 7). Two long names sharing their first 55 characters stay apart unless their hashes
// agree modulo 10000000.
QString indexName(const QString &prefix, const QString &table, const QStringList &columns)
{
    // PostgreSQL keeps index names per schema and cuts them at 63 bytes.
    QString name = prefix + u'_' + table + u'_' + columns.join(u'_');
    if (name.size() > 63)
        name = name.left(55) + u'_' + QString::number(qHash(name) % 10000000u);
    return name;
}

// The provinces are loaded after every table exists, through the same session, so a failing insert
// fails this migration too.
void applyBaseSchema(Session &session)
{
    const Dialect dialect = Dialect::of(session);
    for (const TableSchema &table : baseSchema())
        for (const QString &sql : createStatements(table, dialect))
            session.execute(sql);
    seedProvinces(session);
}

} // namespace

// Matches names case-insensitively and returns the first hit, pointing into columns; the pointer
// is only good while that list is not changed.
const ColumnSchema *TableSchema::column(const QString &name) const
{
    for (const ColumnSchema &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// A function-local static, so the text is parsed on the first call and later calls return the same
// list.
const QList<TableSchema> &baseSchema()
{
    static const QList<TableSchema> tables = parseSchema(QString::fromUtf8(schema001Text()));
    return tables;
}

// Column definitions come first, then the composite PRIMARY KEY, UNIQUE and FOREIGN KEY clauses,
// all in one CREATE TABLE; the CREATE INDEX statements follow and must run after it.
QStringList createStatements(const TableSchema &table, const Dialect &dialect)
{
    QStringList defs;
    QStringList foreignKeys;
    QList<QStringList> autoIndexes;
    for (const ColumnSchema &c : table.columns) {
        QString def = c.name + u' ' + dialect.columnType(c.kind, c.size);
        if (c.primaryKey)
            def += QStringLiteral(" PRIMARY KEY");
        // Flag columns are always NOT NULL, whether or not the text says so.
        if (c.notNull || c.kind == ColumnKind::Flag)
            def += QStringLiteral(" NOT NULL");
        if (c.unique)
            def += QStringLiteral(" UNIQUE");
        // GUID and NOW become the dialect's expressions, NOW in parentheses; any other value, such
        // as "0", is written as it stands.
        if (c.defaultValue == u"GUID")
            def += QStringLiteral(" DEFAULT ") + dialect.newGuid();
        else if (c.defaultValue == u"NOW")
            def += QStringLiteral(" DEFAULT (") + dialect.now() + u')';
        else if (!c.defaultValue.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultValue;
        defs << def;
        if (!c.refTable.isEmpty()) {
            QString fk = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                             .arg(c.name, c.refTable, c.refColumn);
            if (!c.onDelete.isEmpty())
                fk += QStringLiteral(" ON DELETE ") + c.onDelete;
            foreignKeys << fk;
            // Neither engine indexes the referring side; deletes and joins need it.
            const bool leadsKey =
                (!table.primaryKey.isEmpty() && table.primaryKey.first().compare(c.name) == 0) ||
                c.primaryKey;
            bool leadsOther = false;
            for (const QStringList &u : table.uniques + table.indexes)
                leadsOther = leadsOther || (!u.isEmpty() && u.first() == c.name);
            if (!leadsKey && !leadsOther)
                autoIndexes << QStringList{c.name};
        }
    }
    if (!table.primaryKey.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QStringLiteral(", ")));
    for (const QStringList &u : table.uniques)
        defs << QStringLiteral("UNIQUE (%1)").arg(u.join(QStringLiteral(", ")));
    defs += foreignKeys;

    QStringList statements;
    statements << QStringLiteral("CREATE TABLE %1 (\n    %2\n)")
                      .arg(table.name, defs.join(QStringLiteral(",\n    ")));
    // Declared indexes come first in text order, then the automatic ones in column order; all of
    // them take the "IX" prefix.
    for (const QStringList &cols : table.indexes + autoIndexes) {
        statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                          .arg(indexName(QStringLiteral("IX"), table.name, cols),
                               table.name,
                               cols.join(QStringLiteral(", ")));
    }
    return statements;
}

// Built once, in version order; the versions run 1 to 4 without gaps.
const QList<Migration> &migrations()
{
    static const QList<Migration> list = {
        {1, QStringLiteral("Schema iniziale"), &applyBaseSchema},
        {2, QStringLiteral("Controlli su listini e prodotti collegati"), &applySchema002},
        {3,
         QStringLiteral("Controlli sui preventivi bloccati e sulla numerazione"),
         &applySchema003},
        {4, QStringLiteral("Indici per gli elenchi di prodotti e clienti"), &applySchema004},
    };
    return list;
}

void seedProvinces(Session &session)
{
    loadProvinces(session);
}

} // namespace qv::server
