#pragma once

// The two panels the line detail window shows over its tree, one at a time: the values of
// one sheet as the line sets them, and the description and quantity of one sub-paragraph.
// They hold and check what the operator types; the window reads and writes.

#include <QFrame>
#include <QList>

#include <DataSet.h>
#include <PriceListPages.h>
#include <optional>

class QLabel;
class QPushButton;

namespace qv {

class TVEKLabelEdit;

class LineSheetValuesPage : public QFrame
{
    Q_OBJECT
public:
    explicit LineSheetValuesPage(QWidget *parent = nullptr);

    // Shows the items of a sheet (rows of EstraiPrevDetSchedaValori) under its title.
    void Fill(const QString &title, const DataSet &values);
    // Empties the grid and forgets the items.
    void Clear();
    // Closes an open in-place editor, keeping what was typed.
    void CommitEditor();
    int RowCount() const;
    const TQVTVoceScheda &Item(int row) const { return m_items.at(row); }
    // The value as shown when the page was filled, and as it stands now, both trimmed.
    QString ShownValue(int row) const { return m_shown.at(row); }
    QString Value(int row) const;

    QLabel *PAN_DescScheda = nullptr;
    TSheetValuesGrid *SG_Scheda = nullptr;
    QPushButton *PB_Ok_Input_Schede = nullptr;
    QPushButton *PB_Annulla_Input_Schede = nullptr;
    QPushButton *PB_PulisciRiga = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PB_PulisciRigaClick();
    void SizeColumns();

    QList<TQVTVoceScheda> m_items;
    QStringList m_shown;
};

class LinePartPanel : public QFrame
{
    Q_OBJECT
public:
    explicit LinePartPanel(QWidget *parent = nullptr);

    void Fill(const QString &description, qint64 quantity);
    QString Description() const;
    // The quantity typed: a whole number of at least 0 (an empty field is 0); nothing, with
    // the reason in *problem, otherwise.
    std::optional<qint64> Quantity(QString *problem);

    TVEKLabelEdit *EF_DescParteNodo = nullptr;
    TVEKLabelEdit *EF_NuQtaParteNodo = nullptr;
    QPushButton *PB_Ok_Input_Parte = nullptr;
    QPushButton *PB_Annulla_Input_Parte = nullptr;
};

} // namespace qv
