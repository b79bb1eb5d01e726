#pragma once

#include "store/recordset.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace store {

/// The five columns the program works with, in grid order.
inline const QStringList& stationColumns()
{
    static const QStringList names{QStringLiteral("nome"), QStringLiteral("posto"), QStringLiteral("rio"),
                                   QStringLiteral("area"), QStringLiteral("vazao")};
    return names;
}

/// One row of a selection: its rowid and the value of every column of the table.
struct Row {
    qint64 rowid = 0;
    QVector<QVariant> values;
};

/// The data source of the main window: opens the station database, selects one
/// station set and keeps its rows, walks them as a recordset, and writes changes back
/// by rowid, each write in a transaction of its own.
class DataSource : public QObject, public Recordset {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setDatabaseName(const QString& path);
    QString databaseName() const { return m_path; }

    /// Makes the record source the set query for a set name; takes effect at refresh().
    void setRecordSource(const QString& setName);
    QString recordSource() const { return m_setName; }

    /// Opens the database when needed and runs the set query. Throws DataError with
    /// the path and the reason when the file, the table or a column is missing or the
    /// query fails; the previous rows stay when it fails.
    void refresh();

    int recordCount() const override { return int(m_rows.size()); }
    bool bof() const override { return m_rows.isEmpty() || m_position < 0; }
    bool eof() const override { return m_rows.isEmpty() || m_position >= m_rows.size(); }
    void moveFirst() override;
    void moveNext() override;
    QVariant field(const QString& name) const override;

    /// Current record index, -1 before the first, recordCount() past the last.
    int position() const { return m_position; }
    void setPosition(int row);

    /// Every column of the table, in the table's order.
    const QStringList& columns() const { return m_columns; }
    /// The index of a column in columns(), its name compared as SQLite does (ASCII
    /// letters in either case); -1 when there is none.
    int columnIndex(const QString& name) const;
    const Row& row(int i) const { return m_rows.at(i); }

    /// Stores a new row; values are keyed by column name (missing ones stay NULL).
    /// Appends it to the selection and returns its index. Throws DataError.
    int insertRow(const QVariantMap& values);
    /// Writes changed values of an existing row. Throws DataError.
    void updateRow(int index, const QVariantMap& changes);
    /// Deletes rows by index, all or none. Throws DataError.
    void deleteRows(QList<int> indices);

    /// One change of an existing row in writeBatch(): its index and the new values.
    struct RowUpdate {
        int index = -1;
        QVariantMap changes;
    };
    /// Writes updates, deletions and new rows in one transaction, all or nothing. An
    /// updated or deleted row must still hold, in the file, the values last read for
    /// it; otherwise nothing is written and DataError says another program changed
    /// it. New rows are appended; returns their indices (after the deleted rows are
    /// gone). Throws DataError.
    QVector<int> writeBatch(const QVector<RowUpdate>& updates, QList<int> deletes, const QVector<QVariantMap>& inserts);
    /// The index of the row with this rowid in the selection, or -1.
    int indexOfRowid(qint64 rowid) const;
    /// The distinct set names in the file, sorted, read through the index on nome;
    /// read again only when the file changed since the last call. Throws DataError.
    QStringList setNames();

    /// The connection, for callers that need a raw query (tests, tools).
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }

Q_SIGNALS:
    /// The selection was replaced by refresh().
    void refreshed();
    void positionChanged(int row);

private:
    void open();
    void begin(QSqlDatabase& db, const QString& what);
    void commit(QSqlDatabase& db, const QString& what);
    [[noreturn]] void fail(const QString& what, const QSqlError& error);

    QString m_connection;
    QString m_path;
    QString m_setName;
    QStringList m_columns;
    QVector<Row> m_rows;
    int m_position = -1;
    bool m_reopen = false; ///< the connection must be opened afresh before its next use
    QString m_namesStamp;  ///< what the file was like when m_names was read
    QStringList m_names;
};

} // namespace store
