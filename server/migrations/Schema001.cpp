// The first schema: every table of the program, written once in a small table language
// that Migrations.cpp renders for each engine, so the SQLite and PostgreSQL schemas cannot
// drift apart. Later migrations change it with their own statements.
//
// Line forms inside a TABLE block:
//   <column> <kind> [size] [PK] [NOT NULL] [UNIQUE] [DEFAULT 0|1|GUID|NOW]
//            [-> <Table>.<column> [CASCADE|SETNULL]]
//   AUDIT                       txUtenteIn, dtIn, txUtenteMod, dtMod
//   PRIMARY KEY (<col>, …)      UNIQUE (<col>, …)      INDEX (<col>, …)
// Kinds: id, tx (size = limit, none = unbounded), nu, real, fl (0/1, DEFAULT 0 unless
// given), dt, vl, img. Foreign-key columns are indexed automatically.

#include "Migrations.h"

namespace qv::server {

const char *schema001Text()
{
    return R"(
TABLE qv_schema_version
  nuVersione            nu PK
  txDescrizione         tx 200
  dtApplicata           dt

-- Operators and permissions ------------------------------------------------------------
TABLE Tab_Operatori
  idOperatore           id PK
  txOperatore           tx 50 NOT NULL UNIQUE
  txPassword            tx 255
  flAdministrator       fl
  dtCanc                dt
  AUDIT

TABLE Tab_OperPerm
  idOperatore           id NOT NULL -> Tab_Operatori.idOperatore CASCADE
  nuCodPermesso         nu NOT NULL
  PRIMARY KEY (idOperatore, nuCodPermesso)

-- Lookup tables ----------------------------------------------------------------------------
TABLE Tab_Tipo_Articoli
  txCodTipoArt          tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Tipo_Gruppi
  txCodTipoGrupp        tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Tipo_Macchine
  txCodTipoMacc         tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Macchine
  txCodiceMacchina      tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_UM
  txCodUM               tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Formati_Disegno
  txCodDisegno          tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Finiture_Superficiali
  txCodFinitSuperf      tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Trattamenti_Termici
  txCodTrTermico        tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Province_Italiane
  txCodProvincia        tx 2 PK
  txDescProvincia       tx 100 NOT NULL
  txDescRegione         tx 100 NOT NULL
  dtCanc                dt
  AUDIT

TABLE Tab_Causali_Lavorazione
  txCodCauLav           tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Mod_Trasporto
  txCodTrasporto        tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Condiz_Pagamento
  txCodPagamento        tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Imballi
  txCodImballo          tx 20 PK
  txDescrizione         tx 200
  AUDIT

TABLE Tab_Rese
  txCodResa             tx 20 PK
  txDescrizione         tx 200
  AUDIT

-- Company, customers, suppliers ------------------------------------------------------------
TABLE Societa
  idSocieta             id PK
  txRagioneSociale      tx 250
  flEstero              fl
  txIndirizzo           tx 250
  txLocalita            tx 250
  txCap                 tx 50
  txCodProvincia        tx 2
  txDescNazioneEstera   tx 100
  txCodiceFiscale       tx 50
  txPartitaIVA          tx 50
  txCCIAA               tx 250
  txTelefoni            tx 250
  txFax                 tx 250
  txEmail               tx 250
  txSitoWeb             tx 250
  AUDIT

TABLE Clienti
  idCliente             id PK
  txCodCliente          tx 20 UNIQUE
  txPartitaIVA          tx 50
  txCodFiscale          tx 50
  txDenominazione       tx 200
  flEstero              fl
  txNazione             tx 50
  txProvincia           tx 2
  txCap                 tx 50
  txLocalita            tx 50
  txIndirizzo           tx 50
  txCodDestinatarioSDI  tx 50
  txRifAmmSDI           tx 50
  txReferente           tx 50
  txTelefono            tx 50
  txSmartphone          tx 50
  txFax                 tx 50
  txEmailCommerciale    tx 50
  txEmailPEC            tx 50
  txNote                tx 50
  AUDIT
  dtCanc                dt
  txUtenteCanc          tx 50
  INDEX (txDenominazione)
  INDEX (txPartitaIVA)
  INDEX (txCodFiscale)

TABLE Fornitori
  idFornitore           id PK
  txDescFornitore       tx 200
  flAttivo              fl DEFAULT 1
  flDefault             fl
  AUDIT

-- Catalogue ------------------------------------------------------------------------------
TABLE Prodotti
  idProdotto            id PK
  idImage               id
  txCodProdotto         tx 100
  idFornitore           id -> Fornitori.idFornitore
  txDescProdotto        tx 200 NOT NULL
  txTagProdotto         tx 200
  flProdottoAttivo      fl DEFAULT 1
  flAccessorio          fl
  flDocumentazione      fl
  AUDIT
  INDEX (txCodProdotto)

-- Full pictures: product covers (idImage = idProdotto) and description pictures
-- (idImage = idImgParte); the reduced copies live apart because a new product stores
-- both rows with the same id in one transaction.
TABLE Images
  idImage               id PK
  imgImage              img

TABLE Images_Preview
  idImage               id PK
  imgPreview            img

TABLE Prod_Schede
  idSchedaProdotto      id PK
  idProdotto            id NOT NULL -> Prodotti.idProdotto CASCADE
  nuOrdineNelProdotto   nu
  txDescSchedaProdotto  tx 200
  flSchedaProdottoAttiva fl DEFAULT 1
  AUDIT

TABLE Prod_Schede_Voci
  idVoceScheda          id PK
  idSchedaProdotto      id NOT NULL -> Prod_Schede.idSchedaProdotto CASCADE
  nuOrdineVoceScheda    nu
  txDescVoceScheda      tx 200
  flVoceSchedaAttiva    fl DEFAULT 1
  AUDIT

TABLE Prod_Componenti
  idCompProdotto        id PK
  idProdotto            id NOT NULL -> Prodotti.idProdotto CASCADE
  nuOrdineNelProdotto   nu
  txDescCompProdotto    tx 200
  flCompProdottoRiepilogo fl
  flCompProdottoAttivo  fl DEFAULT 1
  AUDIT

TABLE Prod_Comp_Parti
  idParteComp           id PK
  idCompProdotto        id NOT NULL -> Prod_Componenti.idCompProdotto CASCADE
  nuOrdineParteComp     nu
  txDescParteComp       tx 200
  nuQuantitaParte       nu
  flParteCompImportante fl
  flParteCompAttiva     fl DEFAULT 1
  AUDIT

TABLE Prod_Comp_Parte_Txt
  idTxtParte            id PK
  idParteComp           id NOT NULL -> Prod_Comp_Parti.idParteComp CASCADE
  nuOrdineParte         nu
  txDescTxtParteRtf     tx
  txDescTxtParte        tx
  flTestoInElenco       fl
  flTxtParteAttiva      fl DEFAULT 1
  AUDIT

TABLE Prod_Comp_Parte_Img
  idImgParte            id PK
  idImage               id
  idParteComp           id NOT NULL -> Prod_Comp_Parti.idParteComp CASCADE
  nuOrdineParte         nu
  txDescImgParte        tx 200
  flImgParteAttiva      fl DEFAULT 1
  AUDIT

TABLE Prod_Comp_Parte_Url
  idUrlParte            id PK
  idParteComp           id NOT NULL -> Prod_Comp_Parti.idParteComp CASCADE
  nuOrdineParte         nu
  txDescUrlParte        tx 200
  txUrlParte            tx 2000
  flUrlParteAttiva      fl DEFAULT 1
  AUDIT

TABLE Prod_Comp_Parte_Tab
  idTabParte            id PK
  idParteComp           id NOT NULL -> Prod_Comp_Parti.idParteComp CASCADE
  nuOrdineParte         nu
  txDescTabParte        tx 200
  txDescColVoce         tx 200
  txDescColValore       tx 200
  flTabParteAttiva      fl DEFAULT 1
  AUDIT

TABLE Prod_Comp_Parte_Tab_Voci
  idTabVoce             id PK
  idTabParte            id NOT NULL -> Prod_Comp_Parte_Tab.idTabParte CASCADE
  nuOrdineVoceTab       nu
  txDescColVoce         tx 200
  txDescColValore       tx 200
  flVoceTabAttiva       fl DEFAULT 1
  AUDIT

TABLE Prod_Listini
  idProdListino         id PK
  idProdotto            id NOT NULL -> Prodotti.idProdotto CASCADE
  txCodListino          tx 100
  txDescListino         tx 200
  vlListino             vl DEFAULT 0
  vlMaxSconto           vl
  nuMaxPercSconto       real
  AUDIT
  dtCanc                dt
  txUtenteCanc          tx 50

-- One row per item value of a price list; the surrogate key lets the window edit the
-- rows as an editable result (it inserts without a key).
TABLE Prod_List_Scheda_Valori
  idListSchedaValore    id PK DEFAULT GUID
  idProdListino         id NOT NULL -> Prod_Listini.idProdListino CASCADE
  idSchedaProdotto      id NOT NULL -> Prod_Schede.idSchedaProdotto CASCADE
  idVoceScheda          id NOT NULL -> Prod_Schede_Voci.idVoceScheda CASCADE
  txValoreVoceScheda    tx 200
  AUDIT
  UNIQUE (idProdListino, idVoceScheda)

TABLE Prod_List_Parte_Quantita
  idProdListino         id NOT NULL -> Prod_Listini.idProdListino CASCADE
  idParteComp           id NOT NULL -> Prod_Comp_Parti.idParteComp CASCADE
  txDescParteComp       tx 200
  nuQuantitaParte       nu
  txStato               tx 20
  AUDIT
  PRIMARY KEY (idProdListino, idParteComp)

TABLE Prod_Collegati
  idProdotto            id NOT NULL -> Prodotti.idProdotto CASCADE
  idProdCollegato       id NOT NULL -> Prodotti.idProdotto CASCADE
  nuOrdineCollegamento  nu NOT NULL
  flAccessorio          fl
  idProdListino         id -> Prod_Listini.idProdListino SETNULL
  nuQuantita            real DEFAULT 1
  AUDIT
  PRIMARY KEY (idProdotto, idProdCollegato)

-- Quotes ---------------------------------------------------------------------------------
TABLE Preventivi
  idPreventivo          id PK
  nuAnnoPreventivo      nu
  nuPreventivo          nu
  nuRevisione           nu
  dtPreventivo          dt
  txNuPreventivo        tx 50
  idCliente             id -> Clienti.idCliente
  txDescOggetto         tx 200
  flScadenzaFissa       fl
  dtScadenza            dt
  nuGGScadDalBlocco     nu DEFAULT 0
  txNotePreventivo      tx 2000
  flBloccato            fl
  dtBlocco              dt
  txUtenteBlocco        tx 50
  dtSblocco             dt
  txUtenteSblocco       tx 50
  dtCanc                dt
  txUtenteCanc          tx 50
  AUDIT
  txNomeFolder          tx 250
  txNomeFilePDF         tx 250
  txURLFilePDF          tx 2000
  UNIQUE (nuAnnoPreventivo, nuPreventivo, nuRevisione)
  INDEX (dtPreventivo)

TABLE Preventivo_Dettaglio
  idPreventivoDet       id PK
  idPreventivo          id NOT NULL -> Preventivi.idPreventivo CASCADE
  nuOrdinamento         nu NOT NULL
  idProdotto            id NOT NULL -> Prodotti.idProdotto
  idProdListino         id -> Prod_Listini.idProdListino SETNULL
  txCodListino          tx 100
  txDescListino         tx 200
  vlListino             vl
  nuMaxPercSconto       real
  vlMaxSconto           vl
  vlImporto             vl
  nuQuantita            real DEFAULT 1
  flAccessorio          fl
  flServizio            fl
  flDocInFondo          fl
  flProdottoAttivo      fl DEFAULT 1
  AUDIT

-- The quote line's own copy of the product description: one row per node whose state
-- or values the line changes.
TABLE PrevDet_Componenti
  idPreventivoDet       id NOT NULL -> Preventivo_Dettaglio.idPreventivoDet CASCADE
  idCompProdotto        id NOT NULL -> Prod_Componenti.idCompProdotto CASCADE
  flAttivo              fl DEFAULT 1
  AUDIT
  PRIMARY KEY (idPreventivoDet, idCompProdotto)

TABLE PrevDet_Comp_Parti
  idPreventivoDet       id NOT NULL -> Preventivo_Dettaglio.idPreventivoDet CASCADE
  idParteComp           id NOT NULL -> Prod_Comp_Parti.idParteComp CASCADE
  txDescParteComp       tx 200
  nuQuantitaParte       nu
  flAttivo              fl DEFAULT 1
  AUDIT
  PRIMARY KEY (idPreventivoDet, idParteComp)

TABLE PrevDet_Comp_Parte_Img
  idPreventivoDet       id NOT NULL -> Preventivo_Dettaglio.idPreventivoDet CASCADE
  idImgParte            id NOT NULL -> Prod_Comp_Parte_Img.idImgParte CASCADE
  flAttivo              fl DEFAULT 1
  AUDIT
  PRIMARY KEY (idPreventivoDet, idImgParte)

TABLE PrevDet_Scheda_Valori
  idPrevDetSchedaValore id PK DEFAULT GUID
  idPreventivoDet       id NOT NULL -> Preventivo_Dettaglio.idPreventivoDet CASCADE
  idSchedaProdotto      id NOT NULL -> Prod_Schede.idSchedaProdotto CASCADE
  idVoceScheda          id NOT NULL -> Prod_Schede_Voci.idVoceScheda CASCADE
  txValoreVoceScheda    tx 200
  AUDIT
  UNIQUE (idPreventivoDet, idVoceScheda)

-- Enabled state in the line copy of the node kinds without a table of their own above
-- (sheets, sheet items, texts, web links, tables, table items).
TABLE PrevDet_Nodi
  idPreventivoDet       id NOT NULL -> Preventivo_Dettaglio.idPreventivoDet CASCADE
  idNodo                id NOT NULL
  nuTipologia           nu NOT NULL
  flAttivo              fl DEFAULT 1
  AUDIT
  PRIMARY KEY (idPreventivoDet, idNodo)

TABLE Ordini
  idOrdine              id PK
  idPreventivo          id NOT NULL -> Preventivi.idPreventivo
  txNumeroOrdine        tx 50
  dtOrdine              dt
  txNoteOrdine          tx 2000
  AUDIT

-- Documents ------------------------------------------------------------------------------
TABLE Rpt_Layout
  idLayout              id PK
  txCodLayout           tx 20 NOT NULL UNIQUE
  txDescLayout          tx 200
  txNomeReport          tx 200
  imgLayout             img
  nuOrdineLayout        nu DEFAULT 0
  flLayoutAttivo        fl DEFAULT 1
  AUDIT

-- Picture box sizes in millimetres per layout and document row kind (0 = cover).
TABLE Rpt_Layout_Img
  idLayout              id NOT NULL -> Rpt_Layout.idLayout CASCADE
  nuTipologia           nu NOT NULL
  IMGWidthS             real
  IMGHeightS            real
  IMGWidthH             real
  IMGHeightH            real
  IMGWidthHP            real
  IMGHeightHP           real
  IMGWidthV             real
  IMGHeightV            real
  IMGWidthVP            real
  IMGHeightVP           real
  PRIMARY KEY (idLayout, nuTipologia)
)";
}

} // namespace qv::server
