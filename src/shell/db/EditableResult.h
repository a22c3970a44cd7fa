#pragma once

// Way 3 of running a statement: the rows of a procedure or a SELECT over one table are
// read into a tracked data set, edited in memory, and posted back to that table with
// optimistic locking: a row changed or removed by someone else since it was read makes
// post() throw DbError(ConcurrentEdit) and writes nothing. Every column read from the
// table takes part in the check, pictures included, and compares exactly with what was
// read (PostgreSQL's numeric and timestamp values by the server's own text).

#include "Session.h"

#include <QDateTime>
#include <QHash>

namespace qv {

class EditableResult
{
public:
    // table and keyField name the one underlying table and its key column.
    static EditableResult fromQuery(Session &session,
                                    const QString &table,
                                    const QString &keyField,
                                    const QString &sql,
                                    const QVariantList &params = {});
    // The procedure must be registered as editable (ProcedureRegistry::editableTable).
    static EditableResult fromProcedure(Session &session, const ProcCall &call);

    DataSet &rows();
    const QString &table() const;
    const QString &keyField() const;

    // Writes inserted, changed and deleted rows, setting txUtenteIn/dtIn on new rows and
    // txUtenteMod/dtMod on changed rows when the table has those columns. Runs inside the
    // session's transaction when one is open, else in its own.
    void post();
    // The time the next posts write into dtIn/dtMod; invalid (the default) means the
    // workstation's clock at each post. A window whose audit times are the server's reads
    // them first (Session::ReadServerTime).
    void setAuditTime(const QDateTime &time) { m_auditTime = time; }

private:
    EditableResult(Session &session,
                   QString table,
                   QString keyField,
                   DataSet rows,
                   const QList<detail::ServerTexts> &read);
    Session *m_session;
    QString m_table;
    QString m_keyField;
    DataSet m_rows;
    QDateTime m_auditTime;
    // Server texts of the rows as last read or written, by the text of their key (per
    // field of m_rows; null where the value is exact).
    QHash<QString, QStringList> m_serverTexts;
};

} // namespace qv
