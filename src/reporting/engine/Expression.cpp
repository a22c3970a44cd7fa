/*
 * Parses report formula text into a tree of shared, read-only ExprNode objects and evaluates that
 * tree against an ExprContext. Parser is a recursive-descent parser with one method per precedence
 * level, from or down to primary. It records only the first error and its offset, and it checks
 * function names, argument counts and total scopes before anything runs. Expression::parse runs a
 * Parser once and keeps the root; evaluate builds an Evaluator for each call, which walks the tree
 * and pulls fields, parameters, formulas and totals through the context callbacks. A total's
 * argument subtree is handed to the context through ofNode, and the node's address serves as its
 * key.
 */
#include "Expression.h"

#include <QDate>
#include <QDateTime>

#include <FieldValue.h>
#include <Routines.h>
#include <cmath>
#include <vector>

namespace qv::report {

// ---- Syntax tree -------------------------------------------------------------------------

enum class Op {
    Literal,
    Field,
    Parameter,
    Formula,
    Call,
    Neg,
    Not,
    And,
    Or,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Join,
    // The comparison operators must stay last and together, because eval sends every op at or
    // after Eq to compare().
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
};

// One tree node; which members matter depends on op. Literals use value (an invalid QVariant is
// null), field, parameter, formula and call nodes use name, and operators and calls keep their
// operands in args in order.
struct ExprNode
{
    Op op = Op::Literal;
    QVariant value; // literal
    QString name;   // field, parameter, formula, function
    // The 1-based column of the token that produced the node, used as "posizione N" in evaluation
    // messages.
    int position = 0;
    std::vector<std::shared_ptr<const ExprNode>> args;
};

namespace {

using NodePtr = std::shared_ptr<const ExprNode>;
constexpr int MaxDepth = 100; // deep nesting is refused before it can exhaust the stack

// Functions: name, minimum and maximum argument count.
struct FunctionInfo
{
    const char *name;
    int minArgs;
    int maxArgs;
};
// Names are matched case-insensitively at parse time. The spelling in this table is what a call
// node stores, so the evaluator compares names exactly. For the totals, the optional second
// argument is the scope.
constexpr FunctionInfo Functions[] = {
    {"FormatNumber", 1, 2}, {"FormatDate", 1, 1}, {"IsNull", 1, 1}, {"IIf", 3, 3},
    {"Left", 2, 2},         {"Right", 2, 2},      {"Mid", 2, 3},    {"Trim", 1, 1},
    {"Upper", 1, 1},        {"Lower", 1, 1},      {"Len", 1, 1},    {"ToText", 1, 2},
    {"ToNumber", 1, 1},     {"PageNumber", 0, 0}, {"Round", 1, 2},  {"Sum", 1, 2},
    {"Count", 1, 2},        {"Avg", 1, 2},        {"Min", 1, 2},    {"Max", 1, 2},
};

// Case-sensitive, so callers pass the table spelling, never the user's text.
bool isAggregate(QStringView name)
{
    return name == u"Sum" || name == u"Count" || name == u"Avg" || name == u"Min" || name == u"Max";
}

// Linear scan returning a pointer into the static table, so the pointer stays valid for the
// program's lifetime; e.g. "left" finds the "Left" entry.
const FunctionInfo *findFunction(const QString &name)
{
    for (const FunctionInfo &f : Functions)
        if (name.compare(QLatin1StringView(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Accepts only QString, unlike isText further down, which also accepts QChar; it is used on
// literal scope arguments, which the string reader always stores as QString.
bool isTextValue(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Single-use: holds a cursor into the text and the first error. Each parse method skips leading
// blanks itself and returns nullptr after a failure, and callers stop as soon as they see nullptr
// or failed().
class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
    {}

    // Parses the whole text as one or-expression, then refuses anything left over; e.g. "1 2"
    // parses 1 and then fails at the 2, quoting up to ten characters of the rest.
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (n && !failed()) {
            skipBlanks();
            if (m_pos < m_text.size())
                fail(QStringLiteral("testo inatteso \"%1\"").arg(m_text.mid(m_pos, 10)));
        }
        return failed() ? nullptr : n;
    }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Turns the 0-based offset into the 1-based column used everywhere else.
    int errorPos() const { return m_errorPos + 1; }

private:
    QString m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_inAggregate = 0;
    QString m_error;
    qsizetype m_errorPos = 0;

    // Keeps only the first message and its offset, so failures raised while the recursion unwinds
    // do not overwrite the real cause.
    void fail(const QString &message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorPos = m_pos;
        }
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    // Matches a keyword case-insensitively without consuming it, and only as a whole word: "order"
    // does not match "or" because the following 'd' is a name character.
    bool peekWord(QLatin1StringView word)
    {
        skipBlanks();
        const qsizetype end = m_pos + word.size();
        if (end > m_text.size())
            return false;
        if (QStringView(m_text).mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        return end == m_text.size() ||
               !(m_text.at(end).isLetterOrNumber() || m_text.at(end) == u'_');
    }
    bool acceptWord(QLatin1StringView word)
    {
        if (!peekWord(word))
            return false;
        m_pos += word.size();
        return true;
    }
    // Consumes an exact symbol after blanks. Because it matches prefixes, callers must try longer
    // symbols before shorter ones that start them.
    bool accept(QLatin1StringView symbol)
    {
        skipBlanks();
        if (QStringView(m_text).mid(m_pos).startsWith(symbol)) {
            m_pos += symbol.size();
            return true;
        }
        return false;
    }
    // pos is the 0-based offset captured before the operator; nodes store it 1-based.
    NodePtr make(Op op, int pos, std::vector<NodePtr> args)
    {
        auto n = std::make_shared<ExprNode>();
        n->op = op;
        n->position = pos + 1;
        n->args = std::move(args);
        return n;
    }
    // Counts nesting in RAII style so every return path undoes the increment. Only parseOr, prefix
    // not and unary minus use it; together they cover parentheses, call arguments and chains of
    // prefixes.
    struct DepthGuard
    {
        Parser *p;
        explicit DepthGuard(Parser *parser)
            : p(parser)
        {
            ++p->m_depth;
        }
        ~DepthGuard() { --p->m_depth; }
    };

    // The lowest precedence level. Both "or" and "||" build left-associative Or nodes, so "a or b
    // or c" becomes ((a or b) or c).
    NodePtr parseOr()
    {
        DepthGuard guard(this);
        if (m_depth > MaxDepth) {
            fail(QStringLiteral("espressione troppo annidata"));
            return nullptr;
        }
        NodePtr left = parseAnd();
        while (left && !failed()) {
            const int pos = int(m_pos);
            if (!acceptWord(QLatin1StringView("or")) && !accept(QLatin1StringView("||")))
                break;
            NodePtr right = parseAnd();
            if (!right)
                return nullptr;
            left = make(Op::Or, pos, {left, right});
        }
        return left;
    }
    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (left && !failed()) {
            const int pos = int(m_pos);
            if (!acceptWord(QLatin1StringView("and")) && !accept(QLatin1StringView("&&")))
                break;
            NodePtr right = parseNot();
            if (!right)
                return nullptr;
            left = make(Op::And, pos, {left, right});
        }
        return left;
    }
    // Prefix not binds looser than comparisons, so "not a = b" negates the whole comparison. It
    // recurses for repeated prefixes, so "not not x" nests two Not nodes under one depth count
    // each.
    NodePtr parseNot()
    {
        const int pos = int(m_pos);
        if (acceptWord(QLatin1StringView("not")) ||
            (peekSymbolNot() && accept(QLatin1StringView("!")))) {
            DepthGuard guard(this);
            if (m_depth > MaxDepth) {
                fail(QStringLiteral("espressione troppo annidata"));
                return nullptr;
            }
            NodePtr inner = parseNot();
            return inner ? make(Op::Not, pos, {inner}) : nullptr;
        }
        return parseComparison();
    }
    // Tells a prefix '!' apart from the start of "!=", so "a != b" is left for parseComparison.
    bool peekSymbolNot()
    {
        skipBlanks();
        return m_pos < m_text.size() && m_text.at(m_pos) == u'!' &&
               !(m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'=');
    }
    // Non-associative: at most one comparison operator is taken. "a < b < c" therefore leaves "<
    // c" unconsumed, and parseAll reports it as unexpected text.
    NodePtr parseComparison()
    {
        NodePtr left = parseJoin();
        if (!left || failed())
            return left;
        // Two-character symbols come first so "<=" is not read as "<" followed by "=", and "==" is
        // not read as "=" followed by a stray "=".
        static const std::pair<const char *, Op> ops[] = {{"==", Op::Eq},
                                                          {"<>", Op::Ne},
                                                          {"!=", Op::Ne},
                                                          {"<=", Op::Le},
                                                          {">=", Op::Ge},
                                                          {"=", Op::Eq},
                                                          {"<", Op::Lt},
                                                          {">", Op::Gt}};
        const int pos = int(m_pos);
        for (const auto &[symbol, op] : ops) {
            if (accept(QLatin1StringView(symbol))) {
                NodePtr right = parseJoin();
                return right ? make(op, pos, {left, right}) : nullptr;
            }
        }
        return left;
    }
    // Text join binds looser than + and - but tighter than comparisons, so "a & b + 1" joins a
    // with the sum b + 1.
    NodePtr parseJoin()
    {
        NodePtr left = parseAdditive();
        while (left && !failed()) {
            const int pos = int(m_pos);
            skipBlanks();
            // A "&&" is the logical and, so the loop stops here and leaves it for parseAnd.
            if (m_pos + 1 < m_text.size() && m_text.at(m_pos) == u'&' &&
                m_text.at(m_pos + 1) == u'&')
                break;
            if (!accept(QLatin1StringView("&")))
                break;
            NodePtr right = parseAdditive();
            if (!right)
                return nullptr;
            left = make(Op::Join, pos, {left, right});
        }
        return left;
    }
    // Left-associative, so "10 - 3 - 2" builds (10 - 3) - 2, which evaluates to 5.
    NodePtr parseAdditive()
    {
        NodePtr left = parseMultiplicative();
        while (left && !failed()) {
            const int pos = int(m_pos);
            Op op;
            if (accept(QLatin1StringView("+")))
                op = Op::Add;
            else if (accept(QLatin1StringView("-")))
                op = Op::Sub;
            else
                break;
            NodePtr right = parseMultiplicative();
            if (!right)
                return nullptr;
            left = make(op, pos, {left, right});
        }
        return left;
    }
    NodePtr parseMultiplicative()
    {
        NodePtr left = parseUnary();
        while (left && !failed()) {
            const int pos = int(m_pos);
            Op op;
            if (accept(QLatin1StringView("*")))
                op = Op::Mul;
            else if (accept(QLatin1StringView("/")))
                op = Op::Div;
            else if (accept(QLatin1StringView("%")) || acceptWord(QLatin1StringView("mod")))
                op = Op::Mod;
            else
                break;
            NodePtr right = parseUnary();
            if (!right)
                return nullptr;
            left = make(op, pos, {left, right});
        }
        return left;
    }
    // Unary minus binds tighter than * and /, so "-2 * 3" is (-2) * 3. A unary plus is consumed
    // without building any node.
    NodePtr parseUnary()
    {
        const int pos = int(m_pos);
        if (accept(QLatin1StringView("-"))) {
            DepthGuard guard(this);
            if (m_depth > MaxDepth) {
                fail(QStringLiteral("espressione troppo annidata"));
                return nullptr;
            }
            NodePtr inner = parseUnary();
            return inner ? make(Op::Neg, pos, {inner}) : nullptr;
        }
        if (accept(QLatin1StringView("+")))
            return parseUnary();
        return parsePrimary();
    }
    // Reads letters, digits and underscores. It may return empty text, which callers treat as an
    // error wherever a name is required.
    QString readName()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() &&
               (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }
    NodePtr parsePrimary()
    {
        skipBlanks();
        const int pos = int(m_pos);
        if (m_pos >= m_text.size()) {
            fail(QStringLiteral("espressione incompleta"));
            return nullptr;
        }
        const QChar c = m_text.at(m_pos);
        // Parentheses build no node of their own; the inner node is returned as it is.
        if (c == u'(') {
            ++m_pos;
            NodePtr inner = parseOr();
            if (!inner)
                return nullptr;
            if (!accept(QLatin1StringView(")"))) {
                fail(QStringLiteral("manca \")\""));
                return nullptr;
            }
            return inner;
        }
        // Strings may use either quote character, and the same character doubled inside stands for
        // one, so 'it''s' reads as it's. An unclosed string reports its error at the opening
        // quote.
        if (c == u'"' || c == u'\'') {
            ++m_pos;
            QString s;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    m_pos = pos;
                    fail(QStringLiteral("testo non chiuso"));
                    return nullptr;
                }
                const QChar ch = m_text.at(m_pos++);
                if (ch == c) {
                    if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
                        s += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                s += ch;
            }
            auto n = std::make_shared<ExprNode>();
            n->value = s;
            n->position = pos + 1;
            return n;
        }
        if (c.isDigit() ||
            (c == u'.' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1).isDigit())) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() &&
                   (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.'))
                ++m_pos;
            if (m_pos < m_text.size() && (m_text.at(m_pos) == u'e' || m_text.at(m_pos) == u'E')) {
                qsizetype p = m_pos + 1;
                if (p < m_text.size() && (m_text.at(p) == u'+' || m_text.at(p) == u'-'))
                    ++p;
                if (p < m_text.size() && m_text.at(p).isDigit()) {
                    m_pos = p;
                    while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                        ++m_pos;
                }
            }
            bool ok = false;
            const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok) {
                m_pos = start;
                fail(QStringLiteral("numero non valido"));
                return nullptr;
            }
            auto n = std::make_shared<ExprNode>();
            n->value = v;
            n->position = pos + 1;
            return n;
        }
        // The prefixes ?name, @name and {name} select parameter, formula and field. Inside braces
        // a leading ? or @ overrides the kind, so {?x} is a parameter. A braced name must be
        // followed directly by the closing }.
        if (c == u'?' || c == u'@' || c == u'{') {
            ++m_pos;
            Op op = c == u'?' ? Op::Parameter : c == u'@' ? Op::Formula : Op::Field;
            bool braced = c == u'{';
            if (braced && m_pos < m_text.size() && m_text.at(m_pos) == u'?') {
                op = Op::Parameter;
                ++m_pos;
            } else if (braced && m_pos < m_text.size() && m_text.at(m_pos) == u'@') {
                op = Op::Formula;
                ++m_pos;
            }
            const QString name = readName();
            if (name.isEmpty()) {
                fail(QStringLiteral("manca il nome"));
                return nullptr;
            }
            if (braced && !accept(QLatin1StringView("}"))) {
                fail(QStringLiteral("manca \"}\""));
                return nullptr;
            }
            auto n = std::make_shared<ExprNode>();
            n->op = op;
            n->name = name;
            n->position = pos + 1;
            return n;
        }
        // Bare words true, false and null are literals in any case, and null leaves value invalid.
        // A word followed by '(' is a call, and any other word is a field name.
        if (c.isLetter() || c == u'_') {
            const QString name = readName();
            if (name.compare(u"true", Qt::CaseInsensitive) == 0 ||
                name.compare(u"false", Qt::CaseInsensitive) == 0 ||
                name.compare(u"null", Qt::CaseInsensitive) == 0) {
                auto n = std::make_shared<ExprNode>();
                if (name.compare(u"null", Qt::CaseInsensitive) != 0)
                    n->value = name.compare(u"true", Qt::CaseInsensitive) == 0;
                n->position = pos + 1;
                return n;
            }
            // Blanks between the name and '(' are allowed, because accept skips them.
            if (accept(QLatin1StringView("("))) {
                const FunctionInfo *f = findFunction(name);
                if (!f) {
                    m_pos = pos;
                    fail(QStringLiteral("funzione sconosciuta \"%1\"").arg(name));
                    return nullptr;
                }
                // m_inAggregate counts the totals that are still open, so one nested in another's
                // arguments, e.g. Sum(Max(x)), is refused at the inner call.
                const bool aggregate = isAggregate(QString::fromLatin1(f->name));
                if (aggregate && m_inAggregate > 0) {
                    m_pos = pos;
                    fail(QStringLiteral("un totale non può contenerne un altro"));
                    return nullptr;
                }
                m_inAggregate += aggregate ? 1 : 0;
                std::vector<NodePtr> args;
                if (!accept(QLatin1StringView(")"))) {
                    for (;;) {
                        NodePtr a = parseOr();
                        if (!a)
                            return nullptr;
                        args.push_back(a);
                        if (accept(QLatin1StringView(")")))
                            break;
                        if (!accept(QLatin1StringView(","))) {
                            fail(QStringLiteral("manca \",\" o \")\""));
                            return nullptr;
                        }
                    }
                }
                m_inAggregate -= aggregate ? 1 : 0;
                // The count is checked only after all arguments have been parsed, and the error is
                // moved back to the function name.
                if (int(args.size()) < f->minArgs || int(args.size()) > f->maxArgs) {
                    m_pos = pos;
                    fail(QStringLiteral("numero di argomenti errato per %1")
                             .arg(QLatin1StringView(f->name)));
                    return nullptr;
                }
                // The rows a total covers are fixed by the report file, never computed.
                if (aggregate && args.size() == 2 &&
                    (args[1]->op != Op::Literal || !isTextValue(args[1]->value))) {
                    m_pos = args[1]->position - 1;
                    fail(QStringLiteral("%1: il secondo argomento è un nome di gruppo, "
                                        "\"report\", \"running\" o \"page\" tra virgolette")
                             .arg(QLatin1StringView(f->name)));
                    return nullptr;
                }
                auto n = std::make_shared<ExprNode>();
                n->op = Op::Call;
                // The table spelling is stored whatever case the text used, which is what the
                // evaluator's exact comparisons rely on.
                n->name = QLatin1StringView(f->name);
                n->position = pos + 1;
                n->args = std::move(args);
                return n;
            }
            auto n = std::make_shared<ExprNode>();
            n->op = Op::Field;
            n->name = name;
            n->position = pos + 1;
            return n;
        }
        fail(QStringLiteral("carattere inatteso \"%1\"").arg(c));
        return nullptr;
    }
};

// ---- Evaluation ------------------------------------------------------------------------

bool isText(const QVariant &v)
{
    // Counts a single QChar as text as well as QString.
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

// Gives the name of a value's type for messages. The order of the checks decides the name, and
// anything not recognised is called binary.
QString typeName(const QVariant &v)
{
    if (IsNullValue(v))
        return QStringLiteral("nullo");
    if (IsNumberValue(v))
        return QStringLiteral("numero");
    if (isText(v))
        return QStringLiteral("testo");
    if (v.typeId() == QMetaType::Bool)
        return QStringLiteral("logico");
    if (IsDateValue(v))
        return QStringLiteral("data");
    return QStringLiteral("binario");
}

// Created for each evaluate() call. It borrows the context by reference, so it must not outlive
// it. error holds the first failure's message, and false is passed straight up the recursion.
class Evaluator
{
public:
    explicit Evaluator(const ExprContext &ctx)
        : m_ctx(ctx)
    {}
    QString error;

    // Evaluates a node recursively and returns false with error set on failure. A leaf treats an
    // unset callback the same as an unknown name.
    bool eval(const ExprNode &n, QVariant *out)
    {
        switch (n.op) {
        case Op::Literal:
            *out = n.value;
            return true;
        case Op::Field:
            if (!m_ctx.field || !m_ctx.field(n.name, out))
                return fail(n, QStringLiteral("campo sconosciuto \"%1\"").arg(n.name));
            return true;
        case Op::Parameter:
            if (!m_ctx.parameter || !m_ctx.parameter(n.name, out))
                return fail(n, QStringLiteral("parametro sconosciuto \"%1\"").arg(n.name));
            return true;
        case Op::Formula: {
            QString inner;
            if (!m_ctx.formula) {
                return fail(n, QStringLiteral("formula sconosciuta \"%1\"").arg(n.name));
            }
            // A formula's own message is passed up unchanged, since it describes the failure
            // inside that formula. Only a bare false gets the generic message positioned at this
            // node.
            if (!m_ctx.formula(n.name, out, &inner)) {
                error = inner.isEmpty() ? QStringLiteral("posizione %1: formula sconosciuta \"%2\"")
                                              .arg(n.position)
                                              .arg(n.name)
                                        : inner;
                return false;
            }
            return true;
        }
        case Op::Call:
            return call(n, out);
        // Negating null gives null; any other non-number is a type error.
        case Op::Neg: {
            QVariant a;
            if (!eval(*n.args[0], &a))
                return false;
            if (IsNullValue(a)) {
                *out = QVariant();
                return true;
            }
            if (!IsNumberValue(a))
                return typeError(n, a);
            *out = -a.toDouble();
            return true;
        }
        // Not works on truth values, so any operand type is accepted and the result is always
        // bool.
        case Op::Not: {
            QVariant a;
            if (!eval(*n.args[0], &a))
                return false;
            *out = !TruthOf(a);
            return true;
        }
        // Short-circuit: the right operand is evaluated only when the left one does not decide, so
        // errors in a skipped right side are never raised. The result is always bool, e.g. 5 or x
        // gives true, not 5.
        case Op::And:
        case Op::Or: {
            QVariant a;
            if (!eval(*n.args[0], &a))
                return false;
            const bool left = TruthOf(a);
            if (n.op == Op::And ? !left : left) {
                *out = left;
                return true;
            }
            QVariant b;
            if (!eval(*n.args[1], &b))
                return false;
            *out = TruthOf(b);
            return true;
        }
        default:
            break;
        }
        // All remaining ops are binary, and both operands are evaluated, left first, before any
        // type is looked at.
        QVariant a, b;
        if (!eval(*n.args[0], &a) || !eval(*n.args[1], &b))
            return false;
        // & converts both sides through DisplayText, so it never fails on type and a null side
        // adds nothing.
        if (n.op == Op::Join) {
            *out = DisplayText(a) + DisplayText(b);
            return true;
        }
        if (n.op >= Op::Eq)
            return compare(n, a, b, out);
        // + joins text only when neither side is a number; e.g. "a" + "b" gives "ab", while "a" +
        // 1 falls through to the type error on "a".
        if (n.op == Op::Add && (isText(a) || isText(b)) && !IsNumberValue(a) && !IsNumberValue(b)) {
            *out = DisplayText(a) + DisplayText(b);
            return true;
        }
        // Arithmetic with a null operand gives null, e.g. 3 * null is null rather than an error.
        if (IsNullValue(a) || IsNullValue(b)) {
            *out = QVariant();
            return true;
        }
        if (!IsNumberValue(a))
            return typeError(n, a);
        if (!IsNumberValue(b))
            return typeError(n, b);
        const double x = a.toDouble(), y = b.toDouble();
        switch (n.op) {
        case Op::Add:
            *out = x + y;
            break;
        case Op::Sub:
            *out = x - y;
            break;
        case Op::Mul:
            *out = x * y;
            break;
        case Op::Div:
        case Op::Mod:
            // A zero divisor fails for both / and mod, and is checked before dividing.
            if (y == 0)
                return fail(n, QStringLiteral("divisione per zero"));
            *out = n.op == Op::Div ? x / y : std::fmod(x, y);
            break;
        default:
            break;
        }
        // A result that is not finite, e.g. 1e308 * 10, fails instead of being returned.
        if (!std::isfinite(out->toDouble()))
            return fail(n, QStringLiteral("risultato fuori dai limiti"));
        return true;
    }

private:
    const ExprContext &m_ctx;

    bool fail(const ExprNode &n, const QString &message)
    {
        error = QStringLiteral("posizione %1: %2").arg(n.position).arg(message);
        return false;
    }
    bool typeError(const ExprNode &n, const QVariant &v)
    {
        return fail(n, QStringLiteral("tipo errato (%1)").arg(typeName(v)));
    }
    // Compares only like with like: numbers, text (case-sensitive), bools (false sorts before
    // true) or dates. Mixed types such as 1 = "1" fail instead of being converted.
    bool compare(const ExprNode &n, const QVariant &a, const QVariant &b, QVariant *out)
    {
        if (IsNullValue(a) || IsNullValue(b)) {
            // Null equals only null; any ordering with a null is false.
            const bool both = IsNullValue(a) && IsNullValue(b);
            *out = n.op == Op::Eq ? both : n.op == Op::Ne ? !both : false;
            return true;
        }
        int c = 0;
        if (IsNumberValue(a) && IsNumberValue(b)) {
            const double x = a.toDouble(), y = b.toDouble();
            c = x < y ? -1 : x > y ? 1 : 0;
        } else if (isText(a) && isText(b)) {
            c = a.toString().compare(b.toString());
        } else if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool) {
            c = int(a.toBool()) - int(b.toBool());
        } else if (IsDateValue(a) && IsDateValue(b)) {
            // Both sides are converted to QDateTime, so a QDate can be compared with a QDateTime.
            const QDateTime x = a.toDateTime(), y = b.toDateTime();
            c = x < y ? -1 : x > y ? 1 : 0;
        } else {
            return fail(n,
                        QStringLiteral("confronto tra tipi diversi (%1, %2)")
                            .arg(typeName(a), typeName(b)));
        }
        bool r = false;
        switch (n.op) {
        case Op::Eq:
            r = c == 0;
            break;
        case Op::Ne:
            r = c != 0;
            break;
        case Op::Lt:
            r = c < 0;
            break;
        case Op::Le:
            r = c <= 0;
            break;
        case Op::Gt:
            r = c > 0;
            break;
        case Op::Ge:
            r = c >= 0;
            break;
        default:
            break;
        }
        *out = r;
        return true;
    }
    // On failure the message is positioned at the offending argument rather than at the call.
    bool number(const ExprNode &n, int index, std::vector<QVariant> &v, double *x)
    {
        if (!IsNumberValue(v[index]))
            return fail(*n.args[index],
                        QStringLiteral("%1 vuole un numero (%2)").arg(n.name, typeName(v[index])));
        *x = v[index].toDouble();
        return true;
    }
    // IIf, PageNumber and totals are handled before any argument is evaluated. IIf evaluates only
    // the chosen branch, so IIf(x = 0, 0, 1 / x) never divides by zero.
    bool call(const ExprNode &n, QVariant *out)
    {
        const QString &f = n.name;
        if (f == u"IIf") {
            QVariant c;
            if (!eval(*n.args[0], &c))
                return false;
            return eval(*n.args[TruthOf(c) ? 1 : 2], out);
        }
        if (f == u"PageNumber") {
            *out = m_ctx.pageNumber > 0 ? QVariant(double(m_ctx.pageNumber)) : QVariant();
            return true;
        }
        // A total does not evaluate its argument here. It hands the argument subtree and this
        // node's address to the context, which evaluates the argument row by row. The key stays
        // the same across evaluations of the same parsed expression for as long as the expression
        // lives.
        if (isAggregate(f)) {
            if (!m_ctx.aggregate)
                return fail(
                    n, QStringLiteral("%1: i totali si usano nelle bande di un report").arg(f));
            AggregateCall c;
            c.function = f;
            // The scope is the literal text that was checked at parse time, or empty for the
            // band's own rows.
            c.scope = n.args.size() == 2 ? n.args[1]->value.toString() : QString();
            c.argument = Expression::ofNode(n.args[0]);
            c.key = &n;
            QString message;
            if (!m_ctx.aggregate(c, out, &message))
                return fail(n, message);
            return true;
        }
        std::vector<QVariant> v(n.args.size());
        for (size_t i = 0; i < n.args.size(); ++i)
            if (!eval(*n.args[i], &v[i]))
                return false;
        if (f == u"IsNull") {
            *out = IsNullValue(v[0]);
            return true;
        }
        if (f == u"ToText") {
            // ToText(number, decimals) formats with the decimal count clamped to 0..15 and
            // truncated, so 2.7 becomes 2. Every other case uses DisplayText and ignores a second
            // argument.
            if (v.size() == 2 && IsNumberValue(v[0])) {
                double d;
                if (!number(n, 1, v, &d))
                    return false;
                *out = FormatNumber(int(qBound(0.0, d, 15.0)), v[0].toDouble());
            } else {
                *out = DisplayText(v[0]);
            }
            return true;
        }
        if (f == u"FormatNumber") {
            if (IsNullValue(v[0])) {
                *out = QString();
                return true;
            }
            // Decimals default to 2, and a null value formats as empty text.
            double x = 0, d = 2;
            if (!number(n, 0, v, &x) || (v.size() == 2 && !number(n, 1, v, &d)))
                return false;
            *out = FormatNumber(int(qBound(0.0, d, 15.0)), x);
            return true;
        }
        if (f == u"FormatDate") {
            if (IsNullValue(v[0]))
                *out = QString();
            else if (IsDateValue(v[0]))
                *out = DateText(v[0].toDate());
            else
                return fail(n,
                            QStringLiteral("FormatDate vuole una data (%1)").arg(typeName(v[0])));
            return true;
        }
        if (f == u"Round") {
            if (IsNullValue(v[0])) {
                *out = QVariant();
                return true;
            }
            // Decimals default to 0, and a null value stays null.
            double x = 0, d = 0;
            if (!number(n, 0, v, &x) || (v.size() == 2 && !number(n, 1, v, &d)))
                return false;
            *out = RoundDecimals(int(qBound(0.0, d, 15.0)), x);
            return true;
        }
        // Text is read with a comma as the decimal separator, and dots are dropped as thousands
        // separators, so "1.234,5" gives 1234.5. Because dots are removed first, "3.5" reads as
        // 35.
        if (f == u"ToNumber") {
            if (IsNullValue(v[0]) || IsNumberValue(v[0])) {
                *out = IsNullValue(v[0]) ? QVariant() : QVariant(v[0].toDouble());
                return true;
            }
            QString t = v[0].toString().trimmed();
            t.remove(u'.');
            t.replace(u',', u'.');
            bool ok = false;
            const double x = t.toDouble(&ok);
            if (!ok)
                return fail(n, QStringLiteral("\"%1\" non è un numero").arg(v[0].toString()));
            *out = x;
            return true;
        }
        // Text functions: null reads as empty text.
        const QString s = IsNullValue(v[0]) ? QString() : DisplayText(v[0]);
        if (f == u"Trim") {
            *out = s.trimmed();
            return true;
        }
        if (f == u"Upper") {
            *out = s.toUpper();
            return true;
        }
        if (f == u"Lower") {
            *out = s.toLower();
            return true;
        }
        if (f == u"Len") {
            *out = double(s.size());
            return true;
        }
        // Only Left, Right and Mid remain, and each takes a count or start as argument 1; b stays
        // -1 when Mid has no third argument.
        double a = 0, b = -1;
        if (!number(n, 1, v, &a))
            return false;
        // The count is clamped to ±1e9 before the int conversion so it stays in range; counts of
        // zero or less give empty text, e.g. Left("abc", -5).
        const int na = int(qBound(-1e9, a, 1e9));
        if (f == u"Left") {
            *out = na <= 0 ? QString() : s.left(na);
            return true;
        }
        if (f == u"Right") {
            *out = na <= 0 ? QString() : s.right(na);
            return true;
        }
        if (f == u"Mid") {
            if (v.size() == 3 && !number(n, 2, v, &b))
                return false;
            // The start is raised to at least 1, and the length is clamped to 0..1e9 or passed as
            // -1 when absent; e.g. Mid("report", 0, 3) passes start 1 and length 3 to SubText.
            const int nb = v.size() == 3 ? int(qBound(0.0, b, 1e9)) : -1;
            *out = SubText(s, qMax(1, na), nb);
            return true;
        }
        // Reached for a table name that has no branch above.
        return fail(n, QStringLiteral("funzione sconosciuta \"%1\"").arg(f));
    }
};

} // namespace

// Blank text gives a valid expression whose root is a bare literal node, so it evaluates to null.
// On a parse error the root stays null, and the message is prefixed with the 1-based column.
Expression Expression::parse(const QString &text)
{
    Expression e;
    e.m_text = text;
    if (text.trimmed().isEmpty()) {
        auto n = std::make_shared<ExprNode>(); // empty expression = null
        e.m_root = n;
        return e;
    }
    Parser p(text);
    NodePtr root = p.parseAll();
    if (!root || p.failed()) {
        e.m_error = QStringLiteral("posizione %1: %2").arg(p.errorPos()).arg(p.error());
        e.m_errorPos = p.errorPos();
        return e;
    }
    e.m_root = root;
    return e;
}

// A null root means parsing failed, so the stored parse message is returned. result is left
// untouched on any failure, and both result and error may be null.
bool Expression::evaluate(const ExprContext &context, QVariant *result, QString *error) const
{
    if (!m_root) {
        if (error)
            *error = m_error;
        return false;
    }
    Evaluator ev(context);
    QVariant v;
    if (!ev.eval(*m_root, &v)) {
        if (error)
            *error = ev.error;
        return false;
    }
    if (result)
        *result = v;
    return true;
}

// Wraps a shared subtree with no text or error of its own, so isEmpty() is true for it even though
// it evaluates normally.
Expression Expression::ofNode(std::shared_ptr<const ExprNode> node)
{
    Expression e;
    e.m_root = std::move(node);
    return e;
}

// The reverse of the parser's string reading: the text He said "hi" becomes "He said ""hi""",
// which parses back to the same text.
QString Expression::quoted(const QString &text)
{
    QString t = text;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// Dates, times and flags go through the shared text routines, and binary data shows as nothing.
// Whole numbers below 1e15 in magnitude print as plain integers, e.g. 42.0 shows as 42; any other
// number uses FormatNumber with 2 decimals, e.g. 2.5.
QString DisplayText(const QVariant &value)
{
    if (IsNullValue(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("SI") : QStringLiteral("NO");
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A datetime at exactly midnight shows as the date alone.
        return dt.time() == QTime(0, 0) ? DateText(dt) : DateText(dt) + u' ' + TimeText(dt);
    }
    case QMetaType::QTime:
        return TimeText(value.toTime());
    case QMetaType::QByteArray:
        return QString();
    default:
        break;
    }
    if (IsNumberValue(value)) {
        const double x = value.toDouble();
        if (x == std::floor(x) && std::abs(x) < 1e15)
            return QString::number(qint64(x));
        return FormatNumber(2, x);
    }
    return value.toString();
}

// After trimming, text is false when it is empty, "0", or "no" or "false" in any case, so " No "
// is false and "yes" is true. Any other non-null type, such as a date, is true.
bool TruthOf(const QVariant &value)
{
    if (IsNullValue(value))
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (IsNumberValue(value))
        return value.toDouble() != 0;
    if (isText(value)) {
        const QString s = value.toString().trimmed();
        return !s.isEmpty() && s != u"0" && s.compare(u"NO", Qt::CaseInsensitive) != 0 &&
               s.compare(u"false", Qt::CaseInsensitive) != 0;
    }
    return true;
}

} // namespace qv::report
