#include "PriceListWindow.h"

#include "PriceListCalls.h"
#include "PriceListPages.h"
#include "PriceListPictures.h"
#include "ProductsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

const QString className = QStringLiteral("TPRODOTTO_LISTINO");
const QColor accent(55, 110, 161);
const QString keyUsedInPrev = QStringLiteral("FrmProdListino_UsedInPrev");
const QString keyIncludiCancellati = QStringLiteral("FrmProdListino_IncludiCancellati");
const QString notVisibleTail = QStringLiteral(" non è visibile con i filtri applicati.\n\n"
                                              "Cambiare le impostazioni.");

struct Column
{
    const char *field;
    const char *title;
    int width;
    Qt::Alignment alignment;
    const char *format;
};

const Column columns[] = {
    {"flUsedInPrev", "(P)", 3, Qt::AlignCenter, ""},
    {"flSchedeProdotto", "(S)", 3, Qt::AlignCenter, ""},
    {"flQtaPartiProdotto", "(Q)", 3, Qt::AlignCenter, ""},
    {"txCodListino", "Codice", 20, Qt::AlignCenter, ""},
    {"txDescListino", "Descrizione", 50, Qt::AlignLeft | Qt::AlignVCenter, ""},
    {"vlListino", "Listino", 15, Qt::AlignRight | Qt::AlignVCenter, "#,##0.00"},
    {"nuMaxPercSconto", "Max s.c. (%)", 14, Qt::AlignCenter, "##0.00%"},
    {"vlMaxSconto", "Max s.c.", 15, Qt::AlignRight | Qt::AlignVCenter, "#,##0.00"},
    {"dtMod", "Modificato il", 20, Qt::AlignCenter, ""},
    {"txUtenteMod", "Da", 20, Qt::AlignCenter, ""},
    {"dtIn", "Inserito il", 20, Qt::AlignCenter, ""},
    {"txUtenteIn", "Da", 20, Qt::AlignCenter, ""},
    {"dtCanc", "Eliminato il", 20, Qt::AlignCenter, ""},
    {"txUtenteCanc", "Da", 20, Qt::AlignCenter, ""},
};

const QStringList infoFields = {QStringLiteral("txDescListino"),
                                QStringLiteral("txUtenteMod"),
                                QStringLiteral("dtMod"),
                                QStringLiteral("txUtenteIn"),
                                QStringLiteral("dtIn"),
                                QStringLiteral("txUtenteCanc"),
                                QStringLiteral("dtCanc")};

QStringList visibleFields(bool documentation)
{
    QStringList fields = {QStringLiteral("flUsedInPrev"),
                          QStringLiteral("flSchedeProdotto"),
                          QStringLiteral("flQtaPartiProdotto"),
                          QStringLiteral("txCodListino"),
                          QStringLiteral("txDescListino")};
    if (!documentation)
        fields << QStringLiteral("vlListino");
    return fields;
}

bool isFlagColumn(const QString &field)
{
    return field.compare(QLatin1String("flUsedInPrev"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("flSchedeProdotto"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("flQtaPartiProdotto"), Qt::CaseInsensitive) == 0;
}

// The picture of a flag column, or -1 for none.
int flagPicture(const DataSet &rows, int row, const QString &field)
{
    auto flag = [&](const char *name) {
        return rows.value(row, QString::fromLatin1(name)).toInt() != 0;
    };
    if (field.compare(QLatin1String("flUsedInPrev"), Qt::CaseInsensitive) == 0)
        return flag("flUsedInPrev") ? PicUsatoInPreventivi : -1;
    if (field.compare(QLatin1String("flSchedeProdotto"), Qt::CaseInsensitive) == 0)
        return !flag("flSchedeProdotto")         ? -1
               : flag("flSchedeListinoProdotto") ? PicSchedeValorizzate
                                                 : PicSchedeNonValorizzate;
    if (field.compare(QLatin1String("flQtaPartiProdotto"), Qt::CaseInsensitive) == 0)
        return !flag("flQtaPartiProdotto")         ? -1
               : flag("flQtaPartiListinoProdotto") ? PicQuantitaVariate
                                                   : PicQuantitaInvariate;
    return -1;
}

std::optional<double> numberOf(TVEKLabelEdit *edit)
{
    if (edit->Text().trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = edit->AsFloat(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

QVariant numberOrNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

TVEKLabelEdit *numberEdit(const char *name, const char *caption, QWidget *parent)
{
    auto *edit = MakeLabelEdit(QString::fromLatin1(name), QString::fromUtf8(caption), 0, parent);
    edit->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    edit->SetTemplate(TVEKTemplate::tpVEKNumeric);
    edit->Edit()->SetDecimals(2);
    edit->Edit()->SetAllowNothing(true);
    edit->SetText(QString());
    return edit;
}

QLabel *legendLabel(const QString &name, const QString &text, int picture, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto *icon = new QLabel(box);
    icon->setPixmap(PriceListPictures().at(picture).scaled(
        16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *label = NamedControl<QLabel>(name, text, box);
    row->addWidget(icon);
    row->addWidget(label);
    return label;
}

} // namespace

TPRODOTTO_LISTINO::TPRODOTTO_LISTINO(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PRODOTTO_LISTINO"));
    setWindowTitle(QStringLiteral("Listino del prodotto"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 480);

    // ---- Filters
    PAN_Filters = NamedControl<QFrame>(QStringLiteral("PAN_Filters"), this);
    EF_Find_DescListino = MakeLabelEdit(QStringLiteral("EF_Find_DescListino"),
                                        QStringLiteral("Cerca descrizione"),
                                        200,
                                        PAN_Filters);
    RG_Find_DescListino =
        new TRadioGroup(QStringLiteral("RG_Find_DescListino"),
                        QString(),
                        {QStringLiteral("contiene"), QStringLiteral("inizia con")},
                        PAN_Filters);
    RG_Find_DescListino->SetItemIndex(0);
    EF_Find_CodListino = MakeLabelEdit(
        QStringLiteral("EF_Find_CodListino"), QStringLiteral("Cerca codice"), 200, PAN_Filters);
    CK_Find_UsedInPrev = NamedControl<QCheckBox>(QStringLiteral("CK_Find_UsedInPrev"),
                                                 QStringLiteral("Utilizzati in preventivi"),
                                                 PAN_Filters);
    CK_Find_IncludiCancellati = NamedControl<QCheckBox>(QStringLiteral("CK_Find_IncludiCancellati"),
                                                        QStringLiteral("Includi non attivi"),
                                                        PAN_Filters);
    FitCaption(EF_Find_DescListino, 220);
    FitCaption(EF_Find_CodListino, 140);
    auto *filters = new QHBoxLayout(PAN_Filters);
    filters->setContentsMargins(4, 2, 4, 2);
    filters->addWidget(EF_Find_DescListino);
    filters->addWidget(RG_Find_DescListino);
    filters->addWidget(EF_Find_CodListino);
    auto *checks = new QVBoxLayout;
    checks->addWidget(CK_Find_UsedInPrev);
    checks->addWidget(CK_Find_IncludiCancellati);
    filters->addLayout(checks);
    filters->addStretch();

    PAN_Separator = NamedControl<QFrame>(QStringLiteral("PAN_Separator"), this);
    PAN_Separator->setFrameShape(QFrame::HLine);

    // ---- Grid with its legend and count
    PAN_Grid = NamedControl<QFrame>(QStringLiteral("PAN_Grid"), this);
    DG_Listini = NamedControl<TVEKGrid>(QStringLiteral("DG_Listini"), PAN_Grid);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Grid);
    auto *legend = new QGridLayout;
    legend->setContentsMargins(4, 0, 4, 0);
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_UsatoInPreventivi"),
                                  QStringLiteral(" (P) Listino utilizzato in preventivi "),
                                  PicUsatoInPreventivi,
                                  PAN_Grid)
                          ->parentWidget(),
                      0,
                      0,
                      Qt::AlignLeft);
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_SchedeValorizzate"),
                                  QStringLiteral(" (S) Listino con schede prodotto valorizzate "),
                                  PicSchedeValorizzate,
                                  PAN_Grid)
                          ->parentWidget(),
                      0,
                      1,
                      Qt::AlignLeft);
    legend->addWidget(
        legendLabel(QStringLiteral("SF_Legend_SchedeNonValorizzate"),
                    QStringLiteral(" (S) Listino con nessuna scheda prodotto valorizzata "),
                    PicSchedeNonValorizzate,
                    PAN_Grid)
            ->parentWidget(),
        1,
        1,
        Qt::AlignLeft);
    legend->addWidget(
        legendLabel(QStringLiteral("SF_Legend_QuantitaVariate"),
                    QStringLiteral(" (Q) Listino con quantità sottoparagrafi variate "),
                    PicQuantitaVariate,
                    PAN_Grid)
            ->parentWidget(),
        0,
        2,
        Qt::AlignLeft);
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_QuantitaInvariate"),
                                  QStringLiteral(" (Q) Listino con quantità paragrafi invariate "),
                                  PicQuantitaInvariate,
                                  PAN_Grid)
                          ->parentWidget(),
                      1,
                      2,
                      Qt::AlignLeft);
    legend->setColumnStretch(3, 1);
    auto *gridLayout = new QVBoxLayout(PAN_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(SF_Status);
    gridLayout->addWidget(DG_Listini, 1);
    gridLayout->addLayout(legend);

    // ---- Input panel
    PAN_Input = NamedControl<QFrame>(QStringLiteral("PAN_Input"), this);
    PAN_Input->setFrameShape(QFrame::StyledPanel);
    PAN_Desc_TipoOperazione =
        NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), PAN_Input);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    QFont title = PAN_Desc_TipoOperazione->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    PAN_Desc_TipoOperazione->setFont(title);
    PAN_Desc_TipoOperazione->setStyleSheet(
        QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));
    PAN_Desc_TipoOperazione->setFixedHeight(34);
    EF_CodListino =
        MakeLabelEdit(QStringLiteral("EF_CodListino"), QStringLiteral("Codice"), 100, PAN_Input);
    EF_CodListino->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    ForceCase(EF_CodListino, true);
    EF_DescListino = MakeLabelEdit(
        QStringLiteral("EF_DescListino"), QStringLiteral("Descrizione"), 200, PAN_Input);
    EF_DescListino->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    EF_Listino = numberEdit("EF_Listino", "Listino", PAN_Input);
    EF_Listino->setMaximumWidth(240);
    GB_Sconto = NamedControl<QGroupBox>(
        QStringLiteral("GB_Sconto"), QStringLiteral(" Sconto commerciale (s.c.) "), PAN_Input);
    EF_MaxScontoVal = numberEdit("EF_MaxScontoVal", "Max valore", GB_Sconto);
    EF_MaxScontoPerc = numberEdit("EF_MaxScontoPerc", "Max %", GB_Sconto);
    auto *discount = new QHBoxLayout(GB_Sconto);
    discount->addWidget(EF_MaxScontoVal);
    discount->addWidget(EF_MaxScontoPerc);
    discount->addStretch();
    PB_Ok_Input =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input"), QStringLiteral("Ok"), PAN_Input);
    PB_Annulla_Input = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input"), QStringLiteral("Annulla"), PAN_Input);
    auto *input = new QVBoxLayout(PAN_Input);
    input->addWidget(PAN_Desc_TipoOperazione);
    input->addWidget(EF_CodListino);
    input->addWidget(EF_DescListino);
    input->addWidget(EF_Listino);
    input->addWidget(GB_Sconto);
    input->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    input->addLayout(buttons);
    PAN_Input->hide();

    PAN_DatiSchede = new PriceListSheetsPage(session, this);
    PAN_DatiSchede->hide();
    PAN_DatiParti = new PriceListPartsPage(session, this);
    PAN_DatiParti->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Filters);
    layout->addWidget(PAN_Separator);
    layout->addWidget(PAN_Grid, 1);

    DG_Listini->SetRowSelect(true);
    DG_Listini->Sortable = true;
    DG_Listini->ShowStandardMenu = false;
    DG_Listini->ShowUserMenu = true;
    DG_Listini->UserMenuPosition = umpVEKTop;
    DG_Listini->BackGroundColor = QColor(0xC0, 0xC0, 0xC0);
    DG_Listini->BackGroundColorTo = QColor(0xF5, 0xF5, 0xF5);
    DG_Listini->SideBarCaption = QStringLiteral(" ");
    DG_Listini->SideBarColor = accent;
    DG_Listini->SideBarColorTo = accent;
    DG_Listini->SelBackColor = Qt::white;
    DG_Listini->SelBackColorTo = Qt::white;
    DG_Listini->SelForeColor = Qt::black;
    DG_Listini->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        cell.FontColor = Qt::black;
        cell.BrushColor = RecordRowColor(cell.RecNo());
        if (cell.Row < 0 || cell.Row >= DST_Listini.rowCount())
            return;
        if (!DST_Listini.value(cell.Row, QStringLiteral("dtCanc")).isNull()) {
            cell.FontColor = Qt::red;
            cell.Font.setBold(true);
        }
        // The flag's digit would only compete with its picture.
        if (isFlagColumn(cell.FieldName)) {
            if (cell.Selected)
                cell.BrushColor = cell.FontColor;
            cell.FontColor = cell.BrushColor;
        }
    };
    DG_Listini->OnDrawImageCell = [this](TVEKGrid *, GridDrawCell &cell) {
        if (cell.Row < 0 || cell.Row >= DST_Listini.rowCount() || !cell.Canvas)
            return;
        const int picture = flagPicture(DST_Listini, cell.Row, cell.FieldName);
        if (picture < 0)
            return;
        const int side = qMin(24, cell.Rect.height() - 2);
        cell.Canvas->save();
        cell.Canvas->setClipRect(cell.Rect);
        cell.Canvas->drawPixmap(QRect(cell.Rect.left() + 2, cell.Rect.top() + 1, side, side),
                                PriceListPictures().at(picture));
        cell.Canvas->restore();
    };
    DG_Listini->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ListiniBeforePopUpMenu();
    };
    DG_Listini->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ListiniUserMenuSelect();
    };

    connect(EF_Find_DescListino->Edit(), &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(EF_Find_CodListino->Edit(), &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    RG_Find_DescListino->OnClick = [this] {
        ApplyFilter();
    };
    connect(CK_Find_UsedInPrev, &QCheckBox::clicked, this, [this] { CK_FindClick(); });
    connect(CK_Find_IncludiCancellati, &QCheckBox::clicked, this, [this] { CK_FindClick(); });
    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { PB_Annulla_InputClick(); });
    connect(EF_Listino->Edit(), &QLineEdit::textChanged, this, [this] { EF_ListinoChange(); });
    connect(PAN_DatiSchede, &PriceListSheetsPage::Closed, this, &TPRODOTTO_LISTINO::PageClosed);
    connect(PAN_DatiParti, &PriceListPartsPage::Closed, this, &TPRODOTTO_LISTINO::PageClosed);

    LoadFilterSettings();
}

TPRODOTTO_LISTINO::~TPRODOTTO_LISTINO()
{
    DG_Listini->SetDataSet(nullptr);
}

void TPRODOTTO_LISTINO::Start(const QString &sIdProdottoLista,
                              const QString &sDescProdottoLista,
                              bool bProdDocumentazione)
{
    sIdProdotto = sIdProdottoLista;
    sDescProdotto = sDescProdottoLista;
    bDocumentazione = bProdDocumentazione;
    m_started = true;
    setWindowTitle(QStringLiteral("Listino del prodotto: \"") + sDescProdotto +
                   QStringLiteral("\""));
    // A documentation product has no price: its amount and limits are never shown.
    EF_Listino->setVisible(!bDocumentazione);
    GB_Sconto->setVisible(!bDocumentazione);
    EstraiElencoGrid();
}

void TPRODOTTO_LISTINO::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (auto *main = qobject_cast<QMainWindow *>(window());
        main && static_cast<QWidget *>(main) != this) {
        const QWidget *functions = main->findChild<QWidget *>(QStringLiteral("PAN_Funzioni"));
        const int side = functions ? functions->width() : 0;
        const int bottom = Shell().debugPanelHeight;
        QWidget *client = main->centralWidget() ? main->centralWidget() : main;
        QWidget *frame = parentWidget() ? parentWidget() : this;
        frame->resize(qMax(frame->minimumWidth(), qRound(0.6 * (client->width() - side))),
                      qMax(frame->minimumHeight(), qRound(0.8 * (client->height() - bottom))));
        CentreChildWindow(this, main, side, bottom);
    }
    FocusControl(EF_Find_DescListino->Edit());
}

void TPRODOTTO_LISTINO::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize area = size();
    PAN_Input->setGeometry(
        QRect(QPoint(qRound(area.width() * 0.075), qRound(area.height() * 0.075)),
              QSize(qRound(area.width() * 0.85), qRound(area.height() * 0.85))));
    PAN_DatiSchede->setGeometry(rect().adjusted(4, 4, -4, -4));
    PAN_DatiParti->setGeometry(rect().adjusted(4, 4, -4, -4));
}

void TPRODOTTO_LISTINO::closeEvent(QCloseEvent *event)
{
    // The product list shows when a product's lists were last touched.
    if (bChanges) {
        if (auto *list = qobject_cast<TGESTIONE_PRODOTTI *>(
                FindOpenForm(QStringLiteral("GESTIONE_PRODOTTI"))))
            list->ReselectAndExtract(sIdProdotto);
        bChanges = false;
    }
    event->accept();
}

// ---- Filters ---------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::LoadFilterSettings()
{
    const QString file = Shell().userSettingsFile;
    auto read = [&file](const QString &key, const QString &fallback) {
        if (file.isEmpty())
            return fallback == QLatin1String("SI");
        return IniReadString(SettingsSection, key, fallback, file).trimmed().toUpper() ==
               QLatin1String("SI");
    };
    CK_Find_UsedInPrev->setChecked(read(keyUsedInPrev, QStringLiteral("NO")));
    CK_Find_IncludiCancellati->setChecked(read(keyIncludiCancellati, QStringLiteral("SI")));
}

void TPRODOTTO_LISTINO::SaveFilterSettings() const
{
    const QString file = Shell().userSettingsFile;
    if (file.isEmpty())
        return;
    auto yesNo = [](bool on) {
        return on ? QStringLiteral("SI") : QStringLiteral("NO");
    };
    IniWriteString(SettingsSection, keyUsedInPrev, yesNo(CK_Find_UsedInPrev->isChecked()), file);
    IniWriteString(
        SettingsSection, keyIncludiCancellati, yesNo(CK_Find_IncludiCancellati->isChecked()), file);
}

void TPRODOTTO_LISTINO::CK_FindClick()
{
    SaveFilterSettings();
    if (!DG_Listini->HasOpenDataSet())
        return;
    ApplyFilter();
    FocusControl(EF_Find_DescListino->Edit());
}

void TPRODOTTO_LISTINO::ApplyFilter()
{
    if (!DG_Listini->HasOpenDataSet())
        return;
    PriceListFilter filter;
    filter.description = EF_Find_DescListino->Text();
    filter.descriptionStartsWith = RG_Find_DescListino->ItemIndex() == 1;
    filter.code = EF_Find_CodListino->Text();
    filter.usedInQuotes = CK_Find_UsedInPrev->isChecked();
    filter.includeInactive = CK_Find_IncludiCancellati->isChecked();
    const QString id = CurrentId();
    DST_Listini.setFilter(PriceListRowFilter(filter));
    DG_Listini->Refresh();
    if (HasRows())
        DG_Listini->GotoRow(!id.isEmpty() && DST_Listini.locate(QStringLiteral("idProdListino"), id)
                                ? DST_Listini.currentRow()
                                : 0);
    SF_Status->setText(PriceListCountText(DST_Listini.rowCount()));
}

// ---- List ------------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::SetupGrid()
{
    QStringList sorted;
    for (const Column &c : columns) {
        FieldDef *def = DST_Listini.fieldByName(QString::fromLatin1(c.field));
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        def->alignment = c.alignment;
        def->displayFormat = QString::fromLatin1(c.format);
        const bool amount = def->name.compare(QLatin1String("vlListino"), Qt::CaseInsensitive) == 0;
        const bool limit =
            def->name.compare(QLatin1String("nuMaxPercSconto"), Qt::CaseInsensitive) == 0 ||
            def->name.compare(QLatin1String("vlMaxSconto"), Qt::CaseInsensitive) == 0;
        if (!limit && !(amount && bDocumentazione))
            sorted << def->name;
    }
    ShowOnlyFields(DST_Listini, visibleFields(bDocumentazione));
    sorted << QStringLiteral("*STOP*");
    DG_Listini->SetDataSet(&DST_Listini);
    DG_Listini->SortedColumns = sorted;
    DG_Listini->PaintSortedColumnsEx();
}

bool TPRODOTTO_LISTINO::EstraiElencoGrid()
{
    bool visible = true;
    Progress::ShowWait();
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    const bool wasOpen = DG_Listini->HasOpenDataSet();
    const QString sort = wasOpen ? DST_Listini.sortText() : QString();
    const int descColumn =
        wasOpen ? DG_Listini->ColumnByFieldName(QStringLiteral("txDescListino")) : -1;
    const int descWidth = descColumn >= 0 ? DG_Listini->columnWidth(descColumn) : -1;
    const QString pending = sLastId;
    sLastId.clear();
    DataSet rows;
    try {
        const ProcCall call = priceListsCall(sIdProdotto);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("EstraiElencoGrid"), call.execText());
        rows = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("EstraiElencoGrid"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione elenco listini"), QStringLiteral("H12"), e);
        return visible;
    }
    DG_Listini->SetDataSet(nullptr);
    DST_Listini = DataSet();
    CopyDataSetStructure(DST_Listini, rows);
    CopyDataSetRows(rows, DST_Listini, false);
    if (!sort.isEmpty())
        DST_Listini.setSort(sort);
    SetupGrid();
    ApplyFilter();
    if (HasRows()) {
        if (!pending.isEmpty()) {
            if (DST_Listini.locate(QStringLiteral("idProdListino"), pending)) {
                DG_Listini->GotoRow(DST_Listini.currentRow());
            } else {
                visible = false;
                DG_Listini->GotoRow(0);
            }
        }
        if (descWidth > 0) {
            const int column = DG_Listini->ColumnByFieldName(QStringLiteral("txDescListino"));
            if (column >= 0)
                DG_Listini->setColumnWidth(column, descWidth);
        }
    } else if (!pending.isEmpty()) {
        visible = false;
    }
    return visible;
}

QString TPRODOTTO_LISTINO::CurrentId() const
{
    return HasRows() ? DST_Listini.fieldValue(QStringLiteral("idProdListino")).toString()
                     : QString();
}

void TPRODOTTO_LISTINO::WarnHidden(const QString &what)
{
    ShowWarningMessage(QStringLiteral("Il listino ") + what + notVisibleTail);
}

// ---- Menu ------------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::DG_ListiniBeforePopUpMenu()
{
    TVEKGridMenu *menu = DG_Listini->GridMenu;
    menu->Clear();
    DG_Listini->UserMenu.clear();
    const QList<QPixmap> &pictures = PriceListPictures();
    auto entry = [&](const QString &caption, int picture = -1) {
        AddGridMenuEntry(menu, caption, Qt::black, picture, &pictures);
    };
    entry(QStringLiteral("Nuovo listino"));
    if (HasRows()) {
        entry(QStringLiteral("Modifica"));
        entry(QStringLiteral("Duplica listino"));
        menu->AppendSeparator();
        if (DST_Listini.fieldValue(QStringLiteral("flSchedeProdotto")).toInt() != 0) {
            AddGridMenuEntry(menu,
                             QStringLiteral("Gestione valori delle schede del prodotto"),
                             accent,
                             PicSchedeValorizzate,
                             &pictures,
                             true);
            menu->AppendSeparator();
        }
        if (DST_Listini.fieldValue(QStringLiteral("flQtaPartiProdotto")).toInt() != 0) {
            AddGridMenuEntry(menu,
                             QStringLiteral("Gestione quantità presenti nei sottoparagrafi del "
                                            "prodotto"),
                             accent,
                             PicQuantitaVariate,
                             &pictures,
                             true);
            menu->AppendSeparator();
        }
        entry(DST_Listini.fieldValue(QStringLiteral("dtCanc")).isNull()
                  ? QStringLiteral("Disattiva listino")
                  : QStringLiteral("Riattiva listino"));
        menu->AppendSeparator();
        entry(QStringLiteral("Elimina listino"));
        menu->AppendSeparator();
        entry(QStringLiteral("Info supplementari"), PicInformazioni);
        if (Shell().developerMode) {
            menu->AppendSeparator();
            AddGridMenuEntry(menu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Listini->SetPopUpMenu();
}

void TPRODOTTO_LISTINO::DG_ListiniUserMenuSelect()
{
    TVEKGridMenu *node = DG_Listini->GridMenuSelected();
    if (!node)
        return;
    const QString caption = node->Caption;
    auto is = [&caption](const char *text) {
        return caption == QString::fromUtf8(text);
    };
    if (is("Nuovo listino"))
        NuovoListino();
    else if (!HasRows())
        return;
    else if (is("Modifica"))
        ModificaListino();
    else if (is("Duplica listino"))
        DuplicaListino();
    else if (is("Gestione valori delle schede del prodotto"))
        GestioneSchede();
    else if (is("Gestione quantità presenti nei sottoparagrafi del prodotto"))
        GestioneQuantita();
    else if (is("Disattiva listino"))
        CambiaStato(false);
    else if (is("Riattiva listino"))
        CambiaStato(true);
    else if (is("Elimina listino"))
        EliminaListino();
    else if (is("Info supplementari"))
        InfoSupplementari();
    else if (is("Copia Id in clipboard"))
        CopiaIdInClipboard();
}

// ---- Operations on the selected list ---------------------------------------------------------

void TPRODOTTO_LISTINO::DuplicaListino()
{
    const QString id = CurrentId();
    if (id.isEmpty() ||
        !AskYesNo(QStringLiteral("Confermi duplicazione del listino selezionato ?")))
        return;
    const QString newId = NewGuidText();
    Progress::Show(QStringLiteral("Duplicazione listino in corso..."), this);
    try {
        const ProcCall call = clonePriceListCall(id, newId, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("DuplicaListino"), call.execText());
        m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("DuplicaListino"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore duplicazione listino"), QStringLiteral("H05"), e);
        return;
    }
    Progress::Hide();
    bChanges = true;
    sLastId = newId;
    if (!EstraiElencoGrid())
        WarnHidden(QStringLiteral("duplicato"));
}

void TPRODOTTO_LISTINO::CambiaStato(bool active)
{
    const QString id = CurrentId();
    Progress::Show(QStringLiteral("Cambio stato listino in corso..."), this);
    try {
        const ProcCall call = priceListStateCall(id, active, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("CambiaStato"), call.execText());
        m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("CambiaStato"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore cambio stato listino"), QStringLiteral("H01"), e);
        return;
    }
    Progress::Hide();
    bChanges = true;
    sLastId = id;
    if (!EstraiElencoGrid())
        WarnHidden(active ? QStringLiteral("riattivato") : QStringLiteral("disattivato"));
}

void TPRODOTTO_LISTINO::EliminaListino()
{
    const QString id = CurrentId();
    if (!AskYesNo(QStringLiteral("Confermi eliminazione definitiva del listino selezionato ?")))
        return;
    // The row that takes the deleted one's place, in the order shown: the next, or the one
    // before at the end, or none when it was the only one.
    const int row = DST_Listini.currentRow();
    const int next = row + 1 < DST_Listini.rowCount() ? row + 1 : row - 1;
    const QString nextId = next >= 0 && next != row
                               ? DST_Listini.value(next, QStringLiteral("idProdListino")).toString()
                               : QString();
    Progress::Show(QStringLiteral("Rimozione listino in corso..."), this);
    DataSet answer;
    try {
        const ProcCall call = deletePriceListCall(id, Shell().administrator, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("EliminaListino"), call.execText());
        answer = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("EliminaListino"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore rimozione listino"), QStringLiteral("H10"), e);
        return;
    }
    Progress::Hide();
    // A missing answer row is no permission to go on as if the list were gone.
    if (answer.rowCount() == 0 || answer.value(0, QStringLiteral("flOk")).toInt() == 0) {
        ShowErrorMessage(answer.rowCount() > 0
                             ? answer.value(0, QStringLiteral("ErrMess")).toString()
                             : QStringLiteral("Errore rimozione listino (ERR.H10)."));
        return;
    }
    bChanges = true;
    sLastId = nextId;
    EstraiElencoGrid();
}

void TPRODOTTO_LISTINO::InfoSupplementari()
{
    ShowOnlyFields(DST_Listini, infoFields);
    DG_Listini->PaintSortedColumns();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget *zoom =
        DG_Listini->ZoomGridEx(QStringLiteral("Informazioni aggiuntive listino selezionato"),
                               400,
                               qRound(area.width() * 0.7),
                               qRound(area.height() * 0.7));
    auto restore = [this] {
        ShowOnlyFields(DST_Listini, visibleFields(bDocumentazione));
        DG_Listini->PaintSortedColumnsEx();
    };
    if (zoom)
        connect(zoom, &QObject::destroyed, this, restore);
    else
        restore();
}

void TPRODOTTO_LISTINO::CopiaIdInClipboard()
{
    CopyToClipboard(PriceListIdQueries(CurrentId()));
    ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
}

void TPRODOTTO_LISTINO::GestioneSchede()
{
    const QString id = CurrentId();
    sLastId = id;
    if (!PAN_DatiSchede->Open(
            sIdProdotto, id, DST_Listini.fieldValue(QStringLiteral("txDescListino")).toString()))
        return;
    HideListPage();
    PAN_DatiSchede->show();
    PAN_DatiSchede->raise();
}

void TPRODOTTO_LISTINO::GestioneQuantita()
{
    const QString id = CurrentId();
    sLastId = id;
    if (!PAN_DatiParti->Open(sIdProdotto,
                             sDescProdotto,
                             id,
                             DST_Listini.fieldValue(QStringLiteral("txDescListino")).toString()))
        return;
    HideListPage();
    PAN_DatiParti->show();
    PAN_DatiParti->raise();
}

void TPRODOTTO_LISTINO::PageClosed(bool changed)
{
    ShowListPage();
    if (changed) {
        bChanges = true;
        EstraiElencoGrid();
    } else {
        sLastId.clear();
    }
    FocusControl(DG_Listini);
}

// ---- Input panel -----------------------------------------------------------------------------

void TPRODOTTO_LISTINO::NuovoListino()
{
    const QString id = NewGuidText();
    try {
        DST_Listino = std::make_unique<EditableResult>(
            EditableResult::fromProcedure(m_session, priceListRowCall(id)));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore creazione nuovo listino"), QStringLiteral("H02"), e);
        return;
    }
    xTipoOp = TGENCurrentOp::coGENInsert;
    sLastId = id;
    PAN_Desc_TipoOperazione->setText(QStringLiteral("Nuovo Listino"));
    EF_CodListino->SetText(QString());
    EF_DescListino->SetText(QString());
    EF_Listino->SetText(QStringLiteral("0"));
    EF_MaxScontoVal->SetText(QString());
    EF_MaxScontoPerc->SetText(QString());
    EF_ListinoChange();
    HideListPage();
    PAN_Input->show();
    PAN_Input->raise();
    FocusControl(EF_CodListino->Edit());
}

void TPRODOTTO_LISTINO::ModificaListino()
{
    const QString id = CurrentId();
    try {
        DST_Listino = std::make_unique<EditableResult>(
            EditableResult::fromProcedure(m_session, priceListRowCall(id)));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore modifica listino"), QStringLiteral("H03"), e);
        return;
    }
    DataSet &row = DST_Listino->rows();
    if (row.rowCount() == 0) {
        DST_Listino.reset();
        ShowErrorMessage(QStringLiteral("Il listino non esiste più."));
        sLastId.clear();
        EstraiElencoGrid();
        return;
    }
    xTipoOp = TGENCurrentOp::coGENModify;
    sLastId = id;
    PAN_Desc_TipoOperazione->setText(QStringLiteral("Modifica Listino"));
    auto text = [&row](const char *field) {
        return row.value(0, QString::fromLatin1(field)).toString();
    };
    auto number = [&row](const char *field) {
        const QVariant v = row.value(0, QString::fromLatin1(field));
        return v.isNull() ? QString() : FormatNumber(2, v.toDouble());
    };
    EF_CodListino->SetText(text("txCodListino"));
    EF_DescListino->SetText(text("txDescListino"));
    EF_Listino->SetText(number("vlListino"));
    EF_MaxScontoVal->SetText(number("vlMaxSconto"));
    EF_MaxScontoPerc->SetText(number("nuMaxPercSconto"));
    EF_ListinoChange();
    HideListPage();
    PAN_Input->show();
    PAN_Input->raise();
    FocusControl(EF_CodListino->Edit());
}

// A discount on nothing cannot be granted and a percent of nothing means nothing: on a zero
// amount both limits stay empty and closed (the save stores a value limit of 0), so no
// percent is ever worked out of a zero amount.
void TPRODOTTO_LISTINO::EF_ListinoChange()
{
    if (bDocumentazione)
        return;
    const QString shown = EF_Listino->Edit()->text().trimmed();
    bool ok = false;
    const double amount =
        shown.isEmpty() ? 1 : ParseEditNumber(QString(shown).remove(QLatin1Char('.')), &ok);
    const bool zero = ok && RoundDecimals(2, amount) == 0;
    if (zero) {
        EF_MaxScontoVal->SetText(QString());
        EF_MaxScontoPerc->SetText(QString());
    }
    EF_MaxScontoVal->setEnabled(!zero);
    EF_MaxScontoPerc->setEnabled(!zero);
}

void TPRODOTTO_LISTINO::PB_Annulla_InputClick()
{
    DST_Listino.reset();
    xTipoOp = TGENCurrentOp::coGENNone;
    sLastId.clear();
    ShowListPage();
    FocusControl(DG_Listini);
}

void TPRODOTTO_LISTINO::PB_Ok_InputClick()
{
    if (xTipoOp == TGENCurrentOp::coGENNone || !DST_Listino)
        return;
    const PriceListAmounts typed{
        numberOf(EF_Listino), numberOf(EF_MaxScontoVal), numberOf(EF_MaxScontoPerc)};
    const AmountCheck check = CheckPriceListAmounts(typed, bDocumentazione);
    if (!check.ok()) {
        ShowErrorMessage(check.message);
        FocusControl(check.field == AmountField::MaxValue     ? EF_MaxScontoVal->Edit()
                     : check.field == AmountField::MaxPercent ? EF_MaxScontoPerc->Edit()
                                                              : EF_Listino->Edit());
        return;
    }
    PB_Ok_Input->setEnabled(false);
    const auto enable = qScopeGuard([this] { PB_Ok_Input->setEnabled(true); });
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    if (!SalvaListino())
        return;
    DST_Listino.reset();
    xTipoOp = TGENCurrentOp::coGENNone;
    bChanges = true;
    ShowListPage();
    if (!EstraiElencoGrid())
        WarnHidden(inserting ? QStringLiteral("inserito") : QStringLiteral("modificato"));
    FocusControl(DG_Listini);
}

// Written on a copy of the row set: after a failure the transaction is undone and the row
// set is still as it was read, so the next attempt inserts again or is checked against
// what the panel showed.
bool TPRODOTTO_LISTINO::SalvaListino()
{
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    const QString id = sLastId;
    const PriceListAmounts stored = StoredPriceListAmounts(
        {numberOf(EF_Listino), numberOf(EF_MaxScontoVal), numberOf(EF_MaxScontoPerc)},
        bDocumentazione);
    EditableResult result = *DST_Listino;
    bool refreshing = false;
    try {
        ScopedTransaction transaction(m_session);
        DataSet &row = result.rows();
        if (inserting) {
            if (row.rowCount() == 0)
                row.appendRow();
            row.setValue(0, QStringLiteral("idProdListino"), id);
            row.setValue(0, QStringLiteral("idProdotto"), sIdProdotto);
        }
        const QString code = EF_CodListino->Text().trimmed().toUpper();
        const QString description = EF_DescListino->Text().trimmed();
        row.setValue(0, QStringLiteral("txCodListino"), code.isEmpty() ? nullText() : code);
        row.setValue(0,
                     QStringLiteral("txDescListino"),
                     description.isEmpty() ? nullText() : QVariant(description));
        row.setValue(0, QStringLiteral("vlListino"), stored.amount.value_or(0));
        row.setValue(0, QStringLiteral("vlMaxSconto"), numberOrNull(stored.maxValue));
        row.setValue(0, QStringLiteral("nuMaxPercSconto"), numberOrNull(stored.maxPercent));
        const QDateTime start = DebugLogStatement(
            className, QStringLiteral("SalvaListino"), priceListRowCall(id).execText());
        result.post();
        DebugLogTiming(start, className, QStringLiteral("SalvaListino"));

        refreshing = true;
        Progress::Show(
            QStringLiteral("Aggiornamento listino prodotto nei preventivi aperti in corso..."),
            this);
        const ProcCall refresh = refreshPriceListCall(id, Shell().operatorName);
        const QDateTime begin =
            DebugLogStatement(className, QStringLiteral("RefreshProdListino"), refresh.execText());
        m_session.call(refresh);
        DebugLogTiming(begin, className, QStringLiteral("RefreshProdListino"));
        transaction.commit();
        Progress::Hide();
        return true;
    } catch (const DbError &e) {
        if (refreshing)
            ShowDbError(
                QStringLiteral("Errore aggiornamento listino prodotto nei preventivi aperti"),
                QStringLiteral("H08"),
                e);
        else
            ShowDbError(inserting ? QStringLiteral("Errore creazione nuovo listino")
                                  : QStringLiteral("Errore modifica listino"),
                        inserting ? QStringLiteral("H02") : QStringLiteral("H03"),
                        e);
    }
    return false;
}

// ---- Pages -----------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::HideListPage()
{
    PAN_Filters->hide();
    PAN_Separator->hide();
    PAN_Grid->hide();
}

void TPRODOTTO_LISTINO::ShowListPage()
{
    PAN_Input->hide();
    PAN_DatiSchede->hide();
    PAN_DatiParti->hide();
    PAN_Filters->show();
    PAN_Separator->show();
    PAN_Grid->show();
    Progress::Hide();
}

} // namespace qv
