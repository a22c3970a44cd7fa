/*
 * Edits the rows of a query or procedure result that belong to one table and writes them back.
 * fromQuery and fromProcedure check the names, run the read with the session capturing the
 * server's text of each value, and construct the result. The constructor matches that capture to
 * the rows and keeps it per key. post() works on a clone holding every row: in one transaction
 * (its own unless one is already open) it deletes, updates and inserts. Each delete and update is
 * guarded by an optimistic check that every table column still holds what was read. It fills audit
 * columns, reads written rows back, and only after success updates the kept texts and accepts the
 * changes.
 */
#include "EditableResult.h"

#include "ProcedureRegistry.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace qv {

namespace {

const QString ConcurrentEditText =
    QStringLiteral("Il record è stato modificato o cancellato da un altro utente.");

void checkIdentifier(const QString &name, const char *what)
{
    // Table and key names go into SQL text unescaped in places, so only plain identifiers are
    // allowed: letters, digits and underscores, not starting with a digit.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(
            DbError::Kind::Refused,
            QStringLiteral("Nome di %1 non valido: \"%2\".").arg(QLatin1String(what), name));
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are equal and a null differs from any value, whatever the types. Only non-null
    // values are compared with QVariant's ==.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QString keyText(const QVariant &key)
{
    // Server texts are kept under the key's string form, so the integer 5 and the string "5" share
    // one entry.
    return key.toString();
}

// The recorded read that produced these rows: same columns, same values row by row (a
// procedure may have read other things before or after its result).
const detail::ServerTexts *readOf(const DataSet &rows, const QList<detail::ServerTexts> &read)
{
    // Searches from the newest read back, so the last matching read wins.
    for (auto it = read.crbegin(); it != read.crend(); ++it) {
        const DataSet &candidate = it->rows;
        // A candidate must match in column count, row count, and one text list per row before any
        // value is compared.
        if (candidate.fieldCount() != rows.fieldCount() ||
            candidate.rowCount() != rows.rowCount() || it->texts.size() != rows.rowCount())
            continue;
        bool same = true;
        for (int f = 0; same && f < rows.fieldCount(); ++f)
            same = candidate.field(f).name.compare(rows.field(f).name, Qt::CaseInsensitive) == 0;
        for (int r = 0; same && r < rows.rowCount(); ++r)
            for (int f = 0; same && f < rows.fieldCount(); ++f)
                same = sameValue(candidate.value(r, f), rows.value(r, f));
        if (same)
            return &*it;
    }
    return nullptr;
}

bool anyText(const QStringList &texts)
{
    // Only rows with at least one captured text are kept, which keeps the map small.
    return std::any_of(texts.cbegin(), texts.cend(), [](const QString &t) { return !t.isNull(); });
}

// One column of the result that belongs to the table.
struct Column
{
    // An index into the result's fields, not into the table's record.
    int field = -1;  // index in the data set
    QString sqlName; // escaped name as the table spells it
    // True for a blob field or a byte-array table column. Such columns are checked by digest and
    // are not read back.
    bool picture = false;
    bool dateTime = false;
};

} // namespace

EditableResult::EditableResult(Session &session,
                               QString table,
                               QString keyField,
                               DataSet rows,
                               const QList<detail::ServerTexts> &read)
    : m_session(&session)
    , m_table(std::move(table))
    , m_keyField(std::move(keyField))
    , m_rows(std::move(rows))
{
    // Tracking changes lets post() find the deleted, modified and inserted rows.
    m_rows.setTrackChanges(true);
    const int key = m_rows.fieldIndex(m_keyField);
    // Without a key column, or with no matching read, no texts are kept, and post() compares plain
    // values.
    const detail::ServerTexts *texts = key < 0 ? nullptr : readOf(m_rows, read);
    if (!texts)
        return;
    for (int r = 0; r < m_rows.rowCount(); ++r) {
        // Each row's texts are indexed by field number and stored under its key.
        if (anyText(texts->texts.at(r)))
            m_serverTexts.insert(keyText(m_rows.value(r, key)), texts->texts.at(r));
    }
}

EditableResult EditableResult::fromQuery(Session &session,
                                         const QString &table,
                                         const QString &keyField,
                                         const QString &sql,
                                         const QVariantList &params)
{
    checkIdentifier(table, "tabella");
    checkIdentifier(keyField, "chiave");
    QList<detail::ServerTexts> read;
    // The capture is installed only for this one query. The scope guard puts the previous one back
    // even when the query throws.
    QList<detail::ServerTexts> *previous = session.setServerTextCapture(&read);
    const auto restore = qScopeGuard([&] { session.setServerTextCapture(previous); });
    DataSet rows = session.query(sql, params);
    return EditableResult(session, table, keyField, std::move(rows), read);
}

EditableResult EditableResult::fromProcedure(Session &session, const ProcCall &call)
{
    const ProcedureInfo *info = ProcedureRegistry::find(call.name());
    // A known procedure that names no editable table is refused before it runs.
    if (info && !info->editableFor &&
        (info->editableTable.isEmpty() || info->editableKey.isEmpty()))
        throw DbError(
            DbError::Kind::Refused,
            QStringLiteral("La procedura %1 non restituisce righe modificabili.").arg(call.name()));
    // An unknown name is refused by the call itself with its usual message.
    QList<detail::ServerTexts> read;
    QList<detail::ServerTexts> *previous = session.setServerTextCapture(&read);
    const auto restore = qScopeGuard([&] { session.setServerTextCapture(previous); });
    DataSet rows = session.callForRows(call);
    // Looked up again after the call, which is what refuses an unknown name.
    info = ProcedureRegistry::find(call.name());
    // editableFor derives table and key from the call's arguments; otherwise the registry's fixed
    // table and key apply.
    auto [table, key] = info->editableFor ? info->editableFor(call.args())
                                          : std::pair{info->editableTable, info->editableKey};
    if (table.isEmpty() || key.isEmpty())
        throw DbError(
            DbError::Kind::Refused,
            QStringLiteral("La procedura %1 non restituisce righe modificabili.").arg(call.name()));
    checkIdentifier(table, "tabella");
    checkIdentifier(key, "chiave");
    return EditableResult(session, table, key, std::move(rows), read);
}

DataSet &EditableResult::rows()
{
    return m_rows;
}

const QString &EditableResult::table() const
{
    return m_table;
}

const QString &EditableResult::keyField() const
{
    return m_keyField;
}

void EditableResult::post()
{
    Session &session = *m_session;
    Session::Use use(session);
    // Only result columns that the table also has are written or checked; table columns are
    // matched by name.
    const QSqlRecord record = session.tableRecord(m_table);
    const QSqlDriver *driver = session.database().driver();
    const bool sqlite = session.engine() == Engine::SQLite;

    auto escaped = [&](const QString &tableColumn) {
        return driver->escapeIdentifier(tableColumn, QSqlDriver::FieldName);
    };
    auto tableColumn = [&](const QString &name) -> QString {
        const int i = record.indexOf(name);
        return i < 0 ? QString() : record.fieldName(i);
    };

    // Every row, whatever the window's filter shows.
    DataSet all = m_rows.clone();
    all.clearFilter();

    QList<Column> columns;
    int keyColumn = -1;
    for (int f = 0; f < all.fieldCount(); ++f) {
        const int t = record.indexOf(all.field(f).name);
        if (t < 0)
            continue;
        Column c;
        c.field = f;
        c.sqlName = escaped(record.fieldName(t));
        c.picture = all.field(f).type == FieldType::Blob ||
                    record.field(t).metaType().id() == QMetaType::QByteArray;
        c.dateTime =
            all.field(f).type == FieldType::DateTime || all.field(f).type == FieldType::Date;
        if (all.field(f).name.compare(m_keyField, Qt::CaseInsensitive) == 0)
            keyColumn = int(columns.size());
        columns << c;
    }
    // The key must be a table column, since every statement finds its row by it.
    if (keyColumn < 0)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("La colonna chiave %1 non è tra le colonne di %2.")
                          .arg(m_keyField, m_table));
    const QString keySql = columns.at(keyColumn).sqlName;
    const QString tableSql = m_table;

    // The optimistic check: every column read from the table still holds what was read.
    auto check = [&](const Column &c,
                     const QVariant &original,
                     const QString &serverText,
                     QVariantList &params) {
        // A null picture falls through to the plain comparison below, which matches null to null.
        if (c.picture && !original.isNull()) {
            if (sqlite) {
                params << original;
                return c.sqlName + QStringLiteral(" = ?");
            }
            // A digest: the picture does not travel back to the server for every post.
            params << QString::fromLatin1(
                QCryptographicHash::hash(original.toByteArray(), QCryptographicHash::Sha256)
                    .toHex());
            return QStringLiteral("encode(sha256(%1), 'hex') = ?").arg(c.sqlName);
        }
        // When a server text was captured, the stored value is compared as the server prints it.
        // This avoids comparing values changed by conversion on the way to the client.
        if (!serverText.isNull() && !original.isNull()) {
            params << serverText;
            return QStringLiteral("CAST(%1 AS text) = ?").arg(c.sqlName);
        }
        params << original;
        // IS NOT DISTINCT FROM and SQLite's IS both treat two nulls as equal.
        if (!sqlite)
            return c.sqlName + QStringLiteral(" IS NOT DISTINCT FROM ?");
        // SQLite keeps date-times as text whose shape depends on who wrote it; compare
        // the instants instead.
        if (c.dateTime)
            return QStringLiteral("julianday(%1) IS julianday(?)").arg(c.sqlName);
        return c.sqlName + QStringLiteral(" IS ?");
    };
    auto whereClause = [&](const std::function<QVariant(int field)> &original,
                           QVariantList &params) {
        // Original values come from the caller, so the same clause serves deleted rows (their
        // saved values) and modified rows (original values).
        const QVariant key = original(columns.at(keyColumn).field);
        const auto found = m_serverTexts.constFind(keyText(key));
        const QStringList *texts = found == m_serverTexts.constEnd() ? nullptr : &found.value();
        QStringList conds;
        conds << keySql + QStringLiteral(" = ?");
        // Parameters are appended in the order of the placeholders: key first, then one or more
        // per checked column.
        params << key;
        for (int i = 0; i < columns.size(); ++i) {
            const Column &c = columns.at(i);
            if (i == keyColumn)
                continue;
            // Texts are indexed by field. A column with no text gets a null string and is compared
            // by value.
            conds << check(c, original(c.field), texts ? texts->value(c.field) : QString(), params);
        }
        return conds.join(QStringLiteral(" AND "));
    };

    // What the table holds now for a row just written: the defaults of an insert, the
    // values as the column stores them, and their server texts for the next check.
    // Pictures are left out: they are stored as given and may be large.
    QHash<QString, QStringList> newTexts;
    QStringList forgetTexts;
    // Rereads the non-picture columns of one row by key, after its insert or update. It puts the
    // stored values into the clone and collects their server texts.
    auto readBack = [&](int r) {
        QStringList names;
        QList<int> fields;
        for (const Column &c : std::as_const(columns)) {
            if (c.picture)
                continue;
            names << c.sqlName;
            fields << c.field;
        }
        const QVariant key = all.value(r, columns.at(keyColumn).field);
        QList<detail::ServerTexts> read;
        QList<detail::ServerTexts> *previous = session.setServerTextCapture(&read);
        const auto restore = qScopeGuard([&] { session.setServerTextCapture(previous); });
        const DataSet stored =
            session.runQuery(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                 .arg(names.join(QStringLiteral(", ")), tableSql, keySql),
                             {key},
                             false);
        // When the key finds no row, or more than one, nothing is changed.
        if (stored.rowCount() != 1)
            return;
        QStringList texts(all.fieldCount());
        // The texts are used only when the capture holds a single row matching this read.
        const bool haveTexts = !read.isEmpty() && read.last().texts.size() == 1;
        for (int i = 0; i < fields.size(); ++i) {
            all.setValue(r, fields.at(i), stored.value(0, i));
            if (haveTexts)
                texts[fields.at(i)] = read.last().texts.first().value(i);
        }
        if (anyText(texts))
            newTexts.insert(keyText(key), texts);
    };

    const QString opName = session.operatorName();
    // The workstation's time unless the caller gave one; ms precision.
    const QDateTime now = m_auditTime.isValid() ? m_auditTime : QDateTime::currentDateTime();
    // The table's own spelling of each audit column, or empty when the table lacks it. Audit
    // values are written only for columns that exist.
    const QString colUserIn = tableColumn(QStringLiteral("txUtenteIn"));
    const QString colDtIn = tableColumn(QStringLiteral("dtIn"));
    const QString colUserMod = tableColumn(QStringLiteral("txUtenteMod"));
    const QString colDtMod = tableColumn(QStringLiteral("dtMod"));
    // Audit columns changed in the rows are not written by an update. They get the operator and
    // the time instead.
    auto isAudit = [&](const QString &name) {
        return name.compare(QLatin1String("txUtenteIn"), Qt::CaseInsensitive) == 0 ||
               name.compare(QLatin1String("dtIn"), Qt::CaseInsensitive) == 0 ||
               name.compare(QLatin1String("txUtenteMod"), Qt::CaseInsensitive) == 0 ||
               name.compare(QLatin1String("dtMod"), Qt::CaseInsensitive) == 0;
    };

    // No row affected means the key was gone or a checked column had changed. Inserts are not
    // checked this way.
    auto expectOneRow = [&](int affected) {
        if (affected == 0)
            throw DbError(DbError::Kind::ConcurrentEdit, ConcurrentEditText);
    };

    // An open transaction is left to its owner: nothing here commits or rolls it back.
    const bool own = !session.inTransaction();
    if (own)
        session.beginTrans();
    try {
        // Deleted rows first, so a row can be removed and one with its values added.
        for (const DataSet::DeletedRow &row : all.deletedRows()) {
            QVariantList params;
            const QString where = whereClause(
                [&](int f) {
                    // A value missing from the saved originals counts as null.
                    return f < row.originalValues.size() ? row.originalValues.at(f) : QVariant();
                },
                params);
            expectOneRow(session.runExecute(
                QStringLiteral("DELETE FROM %1 WHERE %2").arg(tableSql, where), params, true));
            const int keyField = columns.at(keyColumn).field;
            // The deleted key's texts are dropped only after the whole post succeeds.
            forgetTexts << keyText(keyField < row.originalValues.size()
                                       ? row.originalValues.at(keyField)
                                       : QVariant());
        }

        for (int r = 0; r < all.rowCount(); ++r) {
            const RowState state = all.rowState(r);
            if (state == RowState::Modified) {
                QStringList sets;
                QVariantList params;
                for (const Column &c : std::as_const(columns)) {
                    if (isAudit(all.field(c.field).name))
                        continue;
                    const QVariant v = all.value(r, c.field);
                    // Only columns whose value differs from the original are written.
                    if (sameValue(v, all.originalValue(r, c.field)))
                        continue;
                    sets << c.sqlName + QStringLiteral(" = ?");
                    params << v;
                }
                // A row with no real change gets no update, no audit values and no read-back.
                if (sets.isEmpty())
                    continue;
                if (!colUserMod.isEmpty()) {
                    sets << escaped(colUserMod) + QStringLiteral(" = ?");
                    params << opName;
                    // The audit value is also set in the rows when the result has that column.
                    if (all.fieldIndex(colUserMod) >= 0)
                        all.setValue(r, colUserMod, opName);
                }
                if (!colDtMod.isEmpty()) {
                    sets << escaped(colDtMod) + QStringLiteral(" = ?");
                    params << now;
                    if (all.fieldIndex(colDtMod) >= 0)
                        all.setValue(r, colDtMod, now);
                }
                // The WHERE parameters follow the SET parameters, matching the order of the
                // placeholders.
                const QString where =
                    whereClause([&](int f) { return all.originalValue(r, f); }, params);
                expectOneRow(
                    session.runExecute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                           .arg(tableSql, sets.join(QStringLiteral(", ")), where),
                                       params,
                                       true));
                // Texts under the original key are dropped. readBack stores fresh ones under the
                // current key.
                forgetTexts << keyText(all.originalValue(r, columns.at(keyColumn).field));
                readBack(r);
            } else if (state == RowState::Inserted) {
                // A new row needs its key, since readBack and later checks find the row by it.
                if (all.value(r, columns.at(keyColumn).field).isNull())
                    throw DbError(DbError::Kind::Refused,
                                  QStringLiteral("Nuova riga di %1 senza chiave %2.")
                                      .arg(m_table, m_keyField));
                if (!colUserIn.isEmpty() && all.fieldIndex(colUserIn) >= 0)
                    all.setValue(r, colUserIn, opName);
                if (!colDtIn.isEmpty() && all.fieldIndex(colDtIn) >= 0)
                    all.setValue(r, colDtIn, now);
                QStringList names;
                QVariantList params;
                // Null columns are left out so the table's defaults apply.
                for (const Column &c : std::as_const(columns)) {
                    const QVariant v = all.value(r, c.field);
                    // Example: an insert with a null status column leaves it out, and the table's
                    // default for it applies.
                    if (v.isNull())
                        continue;
                    names << c.sqlName;
                    params << v;
                }
                // Audit columns that the table has but the result lacks are still written on
                // insert.
                if (!colUserIn.isEmpty() && all.fieldIndex(colUserIn) < 0) {
                    names << escaped(colUserIn);
                    params << opName;
                }
                if (!colDtIn.isEmpty() && all.fieldIndex(colDtIn) < 0) {
                    names << escaped(colDtIn);
                    params << now;
                }
                QStringList marks;
                for (int i = 0; i < names.size(); ++i)
                    marks << QStringLiteral("?");
                // An insert affects no existing row, so its count is not checked.
                session.runExecute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(tableSql,
                                            names.join(QStringLiteral(", ")),
                                            marks.join(QStringLiteral(", "))),
                                   params,
                                   true);
                readBack(r);
            }
        }
        if (own)
            session.commitTrans();
    } catch (...) {
        // The transaction is undone only when it was opened here. The error then goes on to the
        // caller.
        if (own)
            session.rollbackTrans();
        throw;
    }
    // Forgotten keys are removed first, then the new texts are inserted, so a key that was both
    // updated and read back ends with its new texts.
    for (const QString &key : std::as_const(forgetTexts))
        m_serverTexts.remove(key);
    m_serverTexts.insert(newTexts);
    // Once the changes are accepted, the next post() finds nothing pending.
    m_rows.acceptChanges();
}

} // namespace qv
