// What the three parsers share: the token cursor and error reporting, the precedence
// climbing that reads a syntax's operator table, and the operand pieces every syntax writes
// alike (designators, indexes, array constructors, assignments). A parser owns its tokens;
// its operator table is a static table of its syntax, only referred to.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Parser.h"

namespace quillon::script {

// An operator's token: punctuation by its text, or a keyword by its kind.
struct OperatorToken {
    constexpr OperatorToken(const char* p) : punct(p) {}
    constexpr OperatorToken(Kw k) : kw(k) {}
    const char* punct = nullptr;
    Kw kw = Kw::None;
};

// A binary operator of a syntax: all are left-associative; a higher `prec` binds tighter,
// the loosest is 1.
struct BinaryOperator {
    OperatorToken token;
    ast::Op op;
    int prec;
};

// A prefix operator: it may stand where operators of precedence up to `level` are parsed,
// and takes as operand what binds at least as tight as `operandPrec`. A syntax may list one
// token twice with different levels (Basic: the sign of an exponent takes less than a sign
// elsewhere); the first row whose level allows the place wins.
struct PrefixOperator {
    OperatorToken token;
    ast::Op op;
    int level;
    int operandPrec;
};

// The operators of one syntax: what the precedence climbing in ParserBase reads.
struct OperatorTable {
    std::span<const BinaryOperator> binary;
    std::span<const PrefixOperator> prefix;
};

// An assignment operator of a syntax (:=, =, +=, ...) and what it does.
struct AssignOperator {
    const char* punct;
    ast::AssignOp op;
};

class ParserBase {
public:
    // Deepest nesting of statements and expressions a parser accepts; beyond it the text is
    // refused with an error instead of exhausting the stack of the thread that compiles.
    static constexpr int kMaxDepth = 200;

protected:
    // How a syntax indexes: a[i] in all, a(i) also in Basic.
    enum class Indexing { Brackets, BracketsOrParens };

    ParserBase(std::vector<Token> toks, const OperatorTable& operators, Indexing indexing)
        : t_(std::move(toks)), operators_(operators), indexing_(indexing) {}
    virtual ~ParserBase() = default;

    // expr = binaryExpr(1)   (C++ adds its conditional operator)
    virtual ast::ExprPtr expr() {
        Depth d(*this);
        return binaryExpr(1);
    }
    // The syntax's operand: what the operator table does not cover (primary, for Pascal
    // and Basic).
    virtual ast::ExprPtr operand() = 0;

    const Token& cur() const { return t_[i_]; }
    const Token& ahead(size_t n) const { return t_[std::min(i_ + n, t_.size() - 1)]; }
    ast::Pos pos() const { return cur().pos; }
    void advance() { if (i_ + 1 < t_.size()) ++i_; }
    bool atEnd() const { return cur().kind == Tok::End; }

    bool isKw(Kw kw) const { return cur().kw == kw; }
    bool isKwAt(size_t n, Kw kw) const { return ahead(n).kw == kw; }
    // A word that may stand as a name here: an identifier, or a keyword that is not reserved.
    bool isName() const { return cur().kind == Tok::Ident && !cur().isReserved(); }
    bool isP(const char* p) const { return cur().kind == Tok::Punct && cur().text == p; }
    bool acceptKw(Kw kw) { if (isKw(kw)) { advance(); return true; } return false; }
    bool acceptP(const char* p) { if (isP(p)) { advance(); return true; } return false; }

    static std::string describe(const Token& t) {
        switch (t.kind) {
        case Tok::End: return "end of file";
        case Tok::Newline: return "end of line";
        case Tok::Str: return "string constant";
        default: return "'" + t.text + "'";
        }
    }
    [[noreturn]] void fail(const std::string& text, ast::Pos p) const { throw CompileError{text, p}; }
    [[noreturn]] void expected(const std::string& what) const {
        fail(what + " expected but " + describe(cur()) + " found", pos());
    }
    void expectP(const char* p) { if (!acceptP(p)) expected(std::string("'") + p + "'"); }
    void expectKw(Kw kw, const char* shown) { if (!acceptKw(kw)) expected(std::string("'") + shown + "'"); }
    std::string expectIdent() {
        if (cur().kind != Tok::Ident) expected("Identifier");
        std::string s = cur().text;
        advance();
        return s;
    }

    // Counts nesting while a construct is parsed.
    struct Depth {
        explicit Depth(ParserBase& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth) p_.fail("Nesting too deep", p_.pos());
        }
        ~Depth() { --p_.depth_; }
        ParserBase& p_;
    };

    // One more operand in a chain of left-associative operators: the chain makes the tree
    // as deep as it is long, so it counts against the same limit as nesting.
    void chainStep(int& chain) {
        if (++chain + depth_ > kMaxDepth) fail("Expression too complex", pos());
    }

    // Precedence climbing over the syntax's operator table, for operators that bind at
    // least as tight as `minPrec`:
    //   binaryExpr(m) = prefixExpr(m) { binop binaryExpr(prec(binop) + 1) }   prec(binop) >= m
    //   prefixExpr(m) = prefixop binaryExpr(operandPrec(prefixop)) | operand  level(prefixop) >= m
    // A run of operators of one precedence makes the tree as deep as it is long, so it
    // counts against the nesting limit (chainStep).
    ast::ExprPtr binaryExpr(int minPrec) {
        ast::ExprPtr a = prefixExpr(minPrec);
        int chain = 0, chainPrec = 0;
        while (const BinaryOperator* o = binaryAt(minPrec)) {
            ast::Pos p = pos();
            advance();
            // Within one loop precedences only fall (tighter ones went to the right
            // operand), so a change of precedence starts a new run.
            if (o->prec != chainPrec) {
                chainPrec = o->prec;
                chain = 0;
            }
            chainStep(chain);
            a = binary(o->op, std::move(a), binaryExpr(o->prec + 1), p);
        }
        return a;
    }

    ast::ExprPtr prefixExpr(int minPrec) {
        Depth d(*this);
        for (const PrefixOperator& o : operators_.prefix) {
            if (o.level >= minPrec && isOperator(o.token)) {
                ast::Pos p = pos();
                advance();
                return unary(o.op, binaryExpr(o.operandPrec), p);
            }
        }
        return operand();
    }

    bool isOperator(const OperatorToken& t) const { return t.punct != nullptr ? isP(t.punct) : isKw(t.kw); }

    const BinaryOperator* binaryAt(int minPrec) const {
        for (const BinaryOperator& o : operators_.binary)
            if (o.prec >= minPrec && isOperator(o.token)) return &o;
        return nullptr;
    }

    // primary = literal | designator | '(' expr ')' {index} | arrayCtor {index}
    ast::ExprPtr primary() {
        const Token& t = cur();
        if (ast::ExprPtr e = acceptLiteral()) return e;
        if (t.kind == Tok::Ident) {
            if (t.isReserved()) expected("Expression");
            return designator();
        }
        if (acceptP("(")) {
            ast::ExprPtr e = expr();
            expectP(")");
            return indexes(std::move(e));
        }
        if (isP("[")) return indexes(arrayCtor());
        expected("Expression");
    }

    // designator = nameOrCall {index}
    ast::ExprPtr designator() { return indexes(nameOrCall()); }

    // nameOrCall = name ['(' [expr {',' expr}] ')']
    ast::ExprPtr nameOrCall() {
        ast::Pos p = pos();
        std::string name = expectIdent();
        auto e = std::make_unique<ast::Expr>(isP("(") ? ast::ExprKind::Call : ast::ExprKind::Name, p);
        e->name = std::move(name);
        if (e->kind == ast::ExprKind::Call) {
            e->parens = true;
            advance();
            listUntil(e->args, ")", [&] { return expr(); });
        }
        return e;
    }

    // index = '[' expr {',' expr} ']' | '(' expr {',' expr} ')'   (the second in Basic)
    ast::ExprPtr indexes(ast::ExprPtr e) {
        while (isP("[") || (indexing_ == Indexing::BracketsOrParens && isP("("))) {
            const char* closer = isP("[") ? "]" : ")";
            auto ix = std::make_unique<ast::Expr>(ast::ExprKind::Index, pos());
            advance();
            ix->a = std::move(e);
            do ix->args.push_back(expr()); while (acceptP(","));
            expectP(closer);
            e = std::move(ix);
        }
        return e;
    }

    // arrayCtor = '[' [expr {',' expr}] ']'
    ast::ExprPtr arrayCtor() {
        auto e = std::make_unique<ast::Expr>(ast::ExprKind::ArrayCtor, pos());
        expectP("[");
        listUntil(e->args, "]", [&] { return expr(); });
        return e;
    }

    // assignment = target assignop value, when an operator of `ops` stands at the cursor
    // (consumed with the value); null otherwise, with `target` untouched.
    template <typename ParseValue>
    ast::StmtPtr acceptAssignment(std::span<const AssignOperator> ops, ast::ExprPtr& target, ast::Pos p,
                                  ParseValue&& parseValue) {
        for (const AssignOperator& o : ops) {
            if (acceptP(o.punct)) {
                auto s = stmt(ast::StmtKind::Assign, p);
                s->assignOp = o.op;
                s->target = std::move(target);
                s->value = parseValue();
                return s;
            }
        }
        return nullptr;
    }

    // An expression (a call) as a statement.
    static ast::StmtPtr exprStatement(ast::ExprPtr e, ast::Pos p) {
        auto s = stmt(ast::StmtKind::Expr, p);
        s->value = std::move(e);
        return s;
    }

    // Comma-separated items up to `closer`, which is consumed (the opener already was); an
    // empty list is allowed. Argument lists and array constructors of every syntax use it.
    template <typename ParseItem>
    void listUntil(std::vector<ast::ExprPtr>& out, const char* closer, ParseItem&& parseItem) {
        if (!isP(closer)) {
            do out.push_back(parseItem()); while (acceptP(","));
        }
        expectP(closer);
    }

    // A number or string literal at the cursor, consumed; null when there is none.
    ast::ExprPtr acceptLiteral() {
        const Token& t = cur();
        if (t.kind != Tok::Int && t.kind != Tok::Float && t.kind != Tok::Str) return nullptr;
        ast::ExprPtr e = t.kind == Tok::Str ? lit(Value(t.text), t.pos) : lit(t.value, t.pos);
        advance();
        return e;
    }

    static ast::ExprPtr lit(Value v, ast::Pos p) {
        auto e = std::make_unique<ast::Expr>(ast::ExprKind::Literal, p);
        e->value = std::move(v);
        return e;
    }
    static ast::ExprPtr binary(ast::Op op, ast::ExprPtr a, ast::ExprPtr b, ast::Pos p) {
        auto e = std::make_unique<ast::Expr>(ast::ExprKind::Binary, p);
        e->op = op;
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }
    static ast::ExprPtr unary(ast::Op op, ast::ExprPtr a, ast::Pos p) {
        auto e = std::make_unique<ast::Expr>(ast::ExprKind::Unary, p);
        e->op = op;
        e->a = std::move(a);
        return e;
    }
    static ast::StmtPtr stmt(ast::StmtKind k, ast::Pos p) { return std::make_unique<ast::Stmt>(k, p); }

    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;
    const OperatorTable& operators_;
    Indexing indexing_;
};

}  // namespace quillon::script
