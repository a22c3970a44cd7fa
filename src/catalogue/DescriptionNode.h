#pragma once

// The nodes of a product description (sheets, paragraphs and what they hold) and the tree
// the description windows draw from the tree rows the database returns. Holds no widgets:
// the product description window and the quote line window both build on it, and the
// rules for menus and moves (DescriptionRules.h) are tested on it without a display.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qv {

class DataSet;

// The kind of a node. The numbers are fixed: the node pictures are indexed by them and
// the quote windows share the enumeration.
enum class TCurrentNodeTipologia {
    cnPreventivo = 0,
    cnProdotto = 1,
    cnScheda = 2,
    cnVoceScheda = 3,
    cnComponente = 4,
    cnParte = 5,
    cnParteTesto = 6,
    cnParteImmagine = 7,
    cnParteLinkWeb = 8,
    cnParteTabella = 9,
    cnParteVoceTabella = 10,
};

// The number the database stores for a kind (10 sheet … 90 table item); 0 for the root
// and the quote kind, which have none.
int NuTipologiaOf(TCurrentNodeTipologia kind);
// The kind of a stored number; nothing for a number no node kind has.
std::optional<TCurrentNodeTipologia> KindOfNuTipologia(int nuTipologia);

// One node of the tree, copied from its tree row. The window keeps the record of the node
// under the menu and an owned copy of the node being moved.
struct TQVTDettProd
{
    QString sIdNodo;    // GUID text; for the root the product (or quote line) id
    QString sIdParent;  // for sheets and paragraphs, and for the root, the root id
    QString sIdSezione; // as the database gives it; for the root the root id
    qint32 iNuTipologia = 0;
    TCurrentNodeTipologia xTipoNode = TCurrentNodeTipologia::cnProdotto;
    bool bAttivo = true;
    bool bCanInsertBeforeAfter = false; // during a move: may take the moving node beside it
    bool bCanAdd = false;               // during a move: may take it as last child
    bool bNodoEspanso = true;
    qint32 iNuQuantita = 0;
    qint32 iNuOrderA = 0; // among the product's sheets and paragraphs
    qint32 iNuOrderB = 0; // sheet item in its sheet, sub-paragraph in its paragraph
    qint32 iNuOrderC = 0; // text, image, web link or table in its sub-paragraph
    qint32 iNuOrderD = 0; // table item in its table
    QString sDescNodo;
    QString sDescNodoB; // table: item column title; table item and line sheet item: value
    QString sDescNodoC; // table: value column title
    bool bTestoInElenco = false;
    bool bExistsImgNodo = false;
    QByteArray imgNodo; // empty unless the rows were read with pictures
    bool bPanorama = false;
    bool bImgSquare = false;
    bool bImgHoriz = false;
    bool bImgVert = false;

    void clear();
    void copyFromOther(const TQVTDettProd &other);
    static std::unique_ptr<TQVTDettProd> CreateObject();

    bool IsRoot() const { return xTipoNode == TCurrentNodeTipologia::cnProdotto; }
};

// Whose description the tree shows: a product (its own description window) or a quote
// line's copy of it. The captions differ between the two.
enum class DescriptionMode { Product, QuoteLine };

// What the root node is made of: it has no row of its own.
struct DescriptionRoot
{
    DescriptionMode mode = DescriptionMode::Product;
    QString sId;         // product id, or quote line id in line mode
    QString sCod;        // product code
    QString sDesc;       // product description
    bool bAttivo = true; // the product's active flag, or the line's printed flag
};

// The column names of the tree rows.
namespace TreeRowColumn {
inline constexpr char idNodo[] = "idNodo";
inline constexpr char idParent[] = "idParent";
inline constexpr char idSezione[] = "idSezione";
inline constexpr char nuTipologia[] = "nuTipologia";
inline constexpr char flAttivo[] = "flAttivo";
inline constexpr char flVisible[] = "flVisible";
inline constexpr char flCanInsertBeforeAfter[] = "flCanInsertBeforeAfter";
inline constexpr char flCanAdd[] = "flCanAdd";
inline constexpr char flNodoEspanso[] = "flNodoEspanso";
inline constexpr char nuOrderA[] = "nuOrderA";
inline constexpr char nuOrderB[] = "nuOrderB";
inline constexpr char nuOrderC[] = "nuOrderC";
inline constexpr char nuOrderD[] = "nuOrderD";
inline constexpr char txDescNodo[] = "txDescNodo";
inline constexpr char txDescNodoB[] = "txDescNodoB";
inline constexpr char txDescNodoC[] = "txDescNodoC";
inline constexpr char nuQuantita[] = "nuQuantita";
inline constexpr char flTestoInElenco[] = "flTestoInElenco";
inline constexpr char flExistsImgNodo[] = "flExistsImgNodo";
inline constexpr char imgNodo[] = "imgNodo";
inline constexpr char flPanorama[] = "flPanorama";
inline constexpr char flImgSquare[] = "flImgSquare";
inline constexpr char flImgHoriz[] = "flImgHoriz";
inline constexpr char flImgVert[] = "flImgVert";
} // namespace TreeRowColumn

// The sort that puts every parent row before its children and siblings in their order.
inline constexpr char TreeRowSort[] = "nuOrderA, nuOrderB, nuOrderC, nuOrderD";

// A record from the current row of a tree-row set; columns the set lacks keep their
// cleared value, so a set read without pictures or flags still converts. Nothing when the
// row's nuTipologia is no node kind.
std::optional<TQVTDettProd> NodeFromRow(const DataSet &rows, int row);

// The drawn tree: the root first, then every node after its parent, children in order.
// Nodes are addressed by their position (0 is the root); positions stay valid until the
// tree is built again.
class DescriptionTree
{
public:
    // Builds from the tree rows in their order keys (the caller's order is not changed).
    // A row that is not visible, whose kind is unknown, whose id is already in the tree or
    // whose parent is not (yet) in the tree is dropped, and with it its whole subtree.
    // While a move is running (moving given) the root takes the moving node only when it
    // can hold it: sheets and paragraphs.
    static DescriptionTree
    Build(const DataSet &rows, const DescriptionRoot &root, const TQVTDettProd *moving = nullptr);

    DescriptionMode mode() const { return m_mode; }
    int count() const { return int(m_nodes.size()); }
    const TQVTDettProd &node(int index) const { return m_nodes.at(index).record; }
    int parentOf(int index) const { return m_nodes.at(index).parent; } // -1 for the root
    const QList<int> &childrenOf(int index) const { return m_nodes.at(index).children; }
    std::optional<int> find(const QString &idNodo) const;
    // The siblings next to a node (keyboard moves), or nothing at either end.
    std::optional<int> previousSibling(int index) const;
    std::optional<int> nextSibling(int index) const;
    // The product code and description of the root, for its caption.
    const DescriptionRoot &root() const { return m_root; }

private:
    struct Entry
    {
        TQVTDettProd record;
        int parent = -1;
        QList<int> children;
    };
    DescriptionMode m_mode = DescriptionMode::Product;
    DescriptionRoot m_root;
    QList<Entry> m_nodes;
    QHash<QString, int> m_byId;
};

} // namespace qv
