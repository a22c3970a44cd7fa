#pragma once

#include <QFrame>

#include <DataSet.h>
#include <Filter.h>
#include <functional>
#include <memory>

class QComboBox;

namespace qv {

class TVEKLabelEdit;
class TVEKPanel;

// Picks one row of a small code table (Codice, Descrizione) through two linked fields: the
// code with completion and the list of descriptions with completion. Created disabled:
// Active(true) loads the rows and enables it.
class TKSBComboBox : public QFrame
{
    Q_OBJECT

public:
    explicit TKSBComboBox(QWidget *parent = nullptr);
    ~TKSBComboBox() override;

    TVEKLabelEdit *edt() const { return m_edt; }
    QComboBox *cbx() const { return m_cbx; }
    TVEKPanel *FPanel() const { return m_panel; }
    // The rows (owned); null after Active(false) until Reset.
    DataSet *qry() const { return m_qry.get(); }

    bool AllowNothing() const { return m_allowNothing; }
    void SetAllowNothing(bool on);
    bool CodiceBlank() const { return m_codiceBlank; }
    void SetCodiceBlank(bool on);
    bool AllowNewValue() const { return m_allowNewValue; }
    void SetAllowNewValue(bool on) { m_allowNewValue = on; }
    bool ShowListEditing() const { return m_showListEditing; }
    void SetShowListEditing(bool on) { m_showListEditing = on; }
    int ComboWidth() const { return m_comboWidth; }
    void SetComboWidth(int width);
    int EditWidth() const { return m_editWidth; }
    void SetEditWidth(int width);
    int DescWidth() const { return m_descWidth; }
    void SetDescWidth(int width);
    void SetCaptionString(const QString &text);
    void SetCaptionWidth(int width);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);

    // Lookup file (a persisted data set); when it is missing the loader gives the rows and
    // they are saved to the file for the next time.
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &path) { m_fileName = path; }
    std::function<std::optional<DataSet>(QString *errorText)> RowsLoader;

    const Filter &GetFilter() const { return m_filter; }
    void SetFilter(const Filter &filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);

    QString Text() const;
    void SetText(const QString &code);
    bool IsSelect() const;
    bool SelectFromCB() const { return m_selectFromCB; }
    int RecordCount() const { return m_qry ? m_qry->rowCount() : 0; }

    void Reset();
    // true: load rows, filter, fill the list, enable; false: free the rows and disable.
    // False with errorText when the rows cannot be loaded.
    bool Active(bool on, QString *errorText = nullptr);
    void ClearField();
    void ReLoad();
    void Sincronizza();
    void SyncDataSet();
    void DoSelect();
    void AutoResizeComboWidth();

    std::function<void()> OnSelect;
    std::function<void()> OnCaptionClick;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TVEKLabelEdit *m_edt = nullptr;
    QComboBox *m_cbx = nullptr;
    TVEKPanel *m_panel = nullptr;
    std::unique_ptr<DataSet> m_qry;
    bool m_allowNothing = false;
    bool m_codiceBlank = false;
    bool m_allowNewValue = false;
    bool m_showListEditing = false;
    int m_comboWidth = 0;
    int m_editWidth = 38;
    int m_descWidth = 200;
    bool m_transparent = false;
    QString m_fileName;
    Filter m_filter;
    bool m_filtered = false;
    bool m_selectFromCB = false;
    bool m_codeChanged = false;
    QString m_enteredCode;
    QString m_enteredListText;
    QColor m_normalColor;

    QString codeOfRow(int row) const;
    QString cleanCode(const QString &code) const;
    void fillList();
    void showCode(const QString &code);
    void chooseLine(int line);
    bool codeKey(QKeyEvent *event);
    bool listKey(QKeyEvent *event);
    void updateColor();
    void relayout();
    void applyFilter();
};

} // namespace qv
