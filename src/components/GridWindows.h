#pragma once

// The grid's own small windows: find, multi-column sort, record zoom and zoom of chosen
// fields. Each is a child of its grid (found there by objectName) and frees itself on close.

#include <QDialog>
#include <QPointer>

#include <DataSet.h>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QToolButton;

namespace qv {

class DataSetModel;
class TVEKGrid;

// Field types the find and sort windows offer.
bool IsSearchableType(FieldType type);

class TVEKGRIDFINDFORM : public QDialog
{
    Q_OBJECT
public:
    explicit TVEKGRIDFINDFORM(TVEKGrid *grid);
    ~TVEKGRIDFINDFORM() override;

    QLabel *LBText;
    QLineEdit *EFText;
    QToolButton *PBTexts; // the "..." button of EFText
    QComboBox *CBTexts;
    QComboBox *CBFields;
    QListWidget *LBFields;
    QComboBox *CBFindType;
    QPushButton *PBFind;
    QPushButton *PBCancel;

    // "Trova successivo".
    void FindNext();
    int matchCount() const { return int(m_matches.size()); }

protected:
    void done(int result) override;

private:
    void chooseField(int index);
    void buildMatches();
    bool resultIsCurrent() const;

    QPointer<TVEKGrid> m_grid;
    // The current result: matching rows in the grid's order, and where the search stands.
    std::vector<RowId> m_matches;
    bool m_hasResult = false;
    int m_position = -1;
    quint64 m_version = 0;
    QString m_sortText;
    QString m_lastText;
    QString m_lastField;
    int m_lastFindType = -1;
    QString m_fieldName;
    FieldType m_fieldType = FieldType::String;
};

class TVEKGRIDSORTFORM : public QDialog
{
    Q_OBJECT
public:
    explicit TVEKGRIDSORTFORM(TVEKGrid *grid);

    QComboBox *CB_Fields[5];
    QComboBox *CB_Sort[5];
    QListWidget *LB_Fields;
    QPushButton *PB_Sort;
    QPushButton *PB_Cancel;
    QPushButton *PB_Reset;

    // The sort text the rows as chosen give ("a ASC, b DESC"); empty when none is chosen.
    QString SortText() const;

private:
    void reset();
    void sort();

    QPointer<TVEKGrid> m_grid;
};

class TVEKZOOMRECORD : public QDialog
{
    Q_OBJECT
public:
    explicit TVEKZOOMRECORD(TVEKGrid *grid);
    ~TVEKZOOMRECORD() override;

    QTableView *DG_Record;
    QPushButton *PB_End;
    DataSet &records() { return m_records; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void rowChanged();
    void fitToWorkArea();

    DataSet m_records;
    DataSetModel *m_model;
    // More rows than the work area holds: the whole window, frame included, is kept as
    // high as the work area, which is only known once the window system framed it.
    bool m_fillWorkArea = false;
};

class TVEKZOOMGRIDEX : public QDialog
{
    Q_OBJECT
public:
    TVEKZOOMGRIDEX(TVEKGrid *grid, const QString &title, int width, int maxWidth, int height);
};

} // namespace qv
