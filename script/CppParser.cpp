// The C++ front end: declarations and functions at file scope, top-level statements and
// blocks as the main program, C operators and statements.
#include <algorithm>

#include "ParserBase.h"

namespace quillon::script {

using namespace ast;

namespace {

// C's binary operators and their precedences; the unary ones take only the operand that
// follows them.
constexpr BinaryOperator kBinary[] = {
    {"||", Op::OrElse, 1},
    {"&&", Op::AndThen, 2},
    {"|", Op::BitOr, 3},
    {"^", Op::BitXor, 4},
    {"&", Op::BitAnd, 5},
    {"==", Op::Eq, 6}, {"!=", Op::Ne, 6},
    {"<", Op::Lt, 7}, {">", Op::Gt, 7}, {"<=", Op::Le, 7}, {">=", Op::Ge, 7},
    {"<<", Op::Shl, 8}, {">>", Op::Shr, 8},
    {"+", Op::Add, 9}, {"-", Op::Sub, 9},
    {"*", Op::Mul, 10}, {"/", Op::DivNatural, 10}, {"%", Op::Mod, 10},
};
// Precedence 11 is above every level in kBinary, whose highest is 10 for * / %.
constexpr PrefixOperator kPrefix[] = {
    {"!", Op::LogNot, 11, 11}, {"-", Op::Neg, 11, 11}, {"+", Op::Plus, 11, 11}, {"~", Op::BitNot, 11, 11},
};
constexpr OperatorTable kOperators{kBinary, kPrefix};

// These six are the only assignment forms simple() accepts; all of them are statements, never
// expressions.
constexpr AssignOperator kAssign[] = {
    {"=", AssignOp::Set}, {"+=", AssignOp::Add}, {"-=", AssignOp::Sub}, {"*=", AssignOp::Mul}, {"/=", AssignOp::Div},
    {"%=", AssignOp::Mod},
};

class CppParser : public ParserBase {
public:
    // The whole source is lexed before parsing starts. extraTypes adds caller-supplied names that
    // isTypeName treats as type names.
    CppParser(std::string_view src, const std::vector<std::string>& extraTypes)
        : ParserBase(lexCpp(src), kOperators, Indexing::Brackets), extra_(extraTypes) {}

    // program = {function | declaration ';' | statement}   (the statements are the main program)
    Program program() {
        Program prog;
        prog.stringBase = 0;
        prog.resultByName = false;
        // Top-level statements that are neither functions nor declarations collect in this one
        // block, in source order.
        prog.main = stmt(StmtKind::Block, pos());
        while (!atEnd()) {
            // The function test must come first, because a function also passes
            // isDeclarationStart: "int f(" and "int x;" begin alike, and only the '(' after the
            // name tells them apart.
            if (isTypeStart() && isFunctionAhead()) {
                prog.routines.push_back(function());
            } else if (isDeclarationStart()) {
                declaration(prog.globals);
                expectP(";");
            } else {
                // Statements may appear before, between and after functions, and all of them join
                // main.
                prog.main->body.push_back(statement());
            }
        }
        return prog;
    }

private:
    bool isTypeName(const Token& t) const {
        if (t.kind != Tok::Ident) return false;
        if (t.kwFlags & Keyword::TypeName) return true;
        // Keyword type names are checked first. extra_ is then searched by exact match on the
        // token's lower field.
        return !extra_.empty() && std::find(extra_.begin(), extra_.end(), t.lower) != extra_.end();
    }

    // "const int" also starts a type, so a const-qualified return type still reaches
    // isFunctionAhead.
    bool isTypeStart() const { return isTypeName(cur()) || (isKw(Kw::Const) && isTypeName(ahead(1))); }

    // type [&] name ( ...  at file scope
    bool isFunctionAhead() const {
        size_t k = isKw(Kw::Const) ? 1 : 0;
        // The first type name is skipped without a check, since isTypeStart already checked it.
        // For "const unsigned int * f (": k=1 passes const, k=2 passes unsigned, the loop passes
        // int to k=3, the '*' moves k to 4, and ahead(4)=f followed by '(' gives true.
        ++k;
        while (ahead(k).kind == Tok::Ident && isTypeName(ahead(k))) ++k;  // unsigned int
        if (ahead(k).kind == Tok::Punct && (ahead(k).text == "&" || ahead(k).text == "*")) ++k;
        return ahead(k).kind == Tok::Ident && ahead(k + 1).kind == Tok::Punct && ahead(k + 1).text == "(";
    }

    bool isDeclarationStart() const {
        // A leading const always counts as a declaration; if no type follows, type() reports the
        // error.
        if (isKw(Kw::Const)) return true;
        if (!isTypeName(cur())) return false;
        size_t k = 1;
        while (isTypeName(ahead(k))) ++k;
        // For "unsigned int n", k passes both type names and lands on n. When the first token is
        // not a type name, as in "x = 1", statement() falls through to simple().
        return ahead(k).kind == Tok::Ident;
    }

    // type = typename {typename}   (unsigned int; `unsigned` alone is int)
    TypeSpec type() {
        TypeSpec t;
        t.pos = pos();
        std::string name;
        while (isTypeName(cur())) {
            // signed and unsigned only default the name to int. A later type name replaces it, and
            // an earlier one is kept: "unsigned long" gives long, "unsigned" alone gives int, and
            // "long unsigned" stays long.
            if (isKw(Kw::Unsigned) || isKw(Kw::Signed)) { if (name.empty()) name = "int"; }
            else name = cur().text;
            advance();
        }
        // This is reached when no type name was consumed, for example "const" followed by an
        // identifier that is not a type.
        if (name.empty()) expected("Type");
        t.name = name;
        return t;
    }

    static bool isVoid(const TypeSpec& t) {
        std::string low = t.name;
        // The void test ignores case, so "VOID" from an extra type list also counts.
        for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
        return low == "void";
    }

    // declaration = ['const'] type declarator {',' declarator}
    // declarator = name ['[' expr ']'] ['=' initializer]
    void declaration(std::vector<VarDecl>& out) {
        // The const flag applies to every declarator in the list.
        bool isConst = acceptKw(Kw::Const);
        TypeSpec t = type();
        if (isVoid(t)) fail("Variables cannot be void", t.pos);
        do {
            VarDecl v;
            v.pos = pos();
            v.isConst = isConst;
            v.name = expectIdent();
            v.type.name = t.name;
            v.type.pos = t.pos;
            // For int a[5] the bounds become the literal 0 and the expression 5 - 1. The size
            // expression is kept as written, not folded: a[N+1] gets the high bound (N+1) - 1.
            if (acceptP("[")) {
                // int a[5]: indexes 0..4
                Pos bp = pos();
                ExprPtr n = expr();
                expectP("]");
                TypeSpec elem;
                elem.name = t.name;
                elem.pos = t.pos;
                // The declarator's type is rebuilt as an array whose element carries the scalar
                // name.
                v.type = TypeSpec{};
                v.type.isArray = true;
                v.type.pos = t.pos;
                v.type.low = lit(Value(int64_t(0)), bp);
                v.type.high = binary(Op::Sub, std::move(n), lit(Value(int64_t(1)), bp), bp);
                v.type.elem = std::make_unique<TypeSpec>(std::move(elem));
            }
            if (acceptP("=")) v.init = initializer();
            // Each const declarator needs its own initializer: "const int a = 1, b;" fails at b.
            if (isConst && !v.init) expected("'='");
            out.push_back(std::move(v));
        } while (acceptP(","));
    }

    // initializer = '{' [expr {',' expr}] '}' | expr
    ExprPtr initializer() {
        if (isP("{")) {
            Pos p = pos();
            advance();
            auto e = std::make_unique<Expr>(ExprKind::ArrayCtor, p);
            // A brace list becomes an ArrayCtor whose elements are parsed with expr, up to the
            // closing brace.
            listUntil(e->args, "}", [&] { return expr(); });
            return e;
        }
        return expr();
    }

    // function = ['const'] type ['&' | '*'] name '(' [param {',' param} | 'void'] ')' block
    // param = ['const'] type ['&'] name ['[' ']'] ['=' expr]
    std::unique_ptr<Routine> function() {
        auto r = std::make_unique<Routine>();
        // A const on the return type is accepted and dropped, and so are the & or * after it.
        acceptKw(Kw::Const);
        r->result = type();
        r->isFunction = !isVoid(r->result);
        // A void function gets isFunction false and an empty result type.
        if (!r->isFunction) r->result = TypeSpec{};
        acceptP("&");
        acceptP("*");
        r->pos = pos();
        r->name = expectIdent();
        expectP("(");
        // Both "()" and "(void)" mean no parameters; void counts only when ')' follows it
        // directly.
        if (!isP(")") && !(isKw(Kw::Void) && ahead(1).kind == Tok::Punct && ahead(1).text == ")")) {
            do {
                Param p;
                acceptKw(Kw::Const);
                if (!isTypeName(cur())) expected("Type");
                p.type = type();
                // Only & marks a reference parameter; a '*' here fails at expectIdent.
                if (acceptP("&")) p.byRef = true;
                p.pos = pos();
                p.name = expectIdent();
                // "int a[]" gives an array parameter with no bounds. A size inside the brackets
                // fails at expectP("]").
                if (acceptP("[")) {
                    expectP("]");
                    TypeSpec elem = std::move(p.type);
                    p.type = TypeSpec{};
                    p.type.isArray = true;
                    p.type.elem = std::make_unique<TypeSpec>(std::move(elem));
                }
                if (acceptP("=")) p.def = expr();
                r->params.push_back(std::move(p));
            } while (acceptP(","));
        } else {
            acceptKw(Kw::Void);
        }
        expectP(")");
        // A body is required, so a prototype such as "int f();" is rejected here.
        if (!isP("{")) expected("'{'");
        r->body = block();
        return r;
    }

    // block = '{' {statement} '}'
    StmtPtr block() {
        Depth d(*this);
        auto b = stmt(StmtKind::Block, pos());
        expectP("{");
        while (!isP("}")) {
            // Reaching the End token inside a block reports the missing '}'.
            if (atEnd()) expected("'}'");
            b->body.push_back(statement());
        }
        advance();
        return b;
    }

    // localDeclaration = declaration, as a statement: one Local per declarator
    StmtPtr localDeclaration() {
        Pos p = pos();
        std::vector<VarDecl> decls;
        declaration(decls);
        auto list = stmt(StmtKind::Block, p);
        // The wrapper does not open a scope of its own. "int a, b;" yields two Local statements,
        // and a single declarator is returned unwrapped.
        list->newScope = false;
        for (auto& d : decls) {
            auto s = stmt(StmtKind::Local, d.pos);
            s->decl = std::make_unique<VarDecl>(std::move(d));
            list->body.push_back(std::move(s));
        }
        if (list->body.size() == 1) return std::move(list->body[0]);
        return list;
    }

    // statement = block | ';' | ifStatement | whileStatement | doStatement | forStatement
    //           | switchStatement | tryStatement
    //           | 'break' ';' | 'continue' ';' | 'return' [expr] ';'
    //           | localDeclaration ';' | simple ';'
    StmtPtr statement() {
        Depth d(*this);
        Pos p = pos();
        if (isP("{")) return block();
        // A lone ';' becomes an empty block.
        if (acceptP(";")) return stmt(StmtKind::Block, p);
        if (acceptKw(Kw::If)) return ifStatement(p);
        if (acceptKw(Kw::While)) return whileStatement(p);
        if (acceptKw(Kw::Do)) return doStatement(p);
        if (acceptKw(Kw::For)) return forStatement(p);
        if (acceptKw(Kw::Switch)) return switchStatement(p);
        if (acceptKw(Kw::Break)) { expectP(";"); return stmt(StmtKind::Break, p); }
        if (acceptKw(Kw::Continue)) { expectP(";"); return stmt(StmtKind::Continue, p); }
        if (acceptKw(Kw::Return)) {
            auto s = stmt(StmtKind::Exit, p);
            // The returned value is optional, and nothing here compares it with the function's
            // void-ness.
            if (!isP(";")) s->value = expr();
            expectP(";");
            return s;
        }
        if (acceptKw(Kw::Try)) return tryStatement(p);
        // Declarations are tried only after every keyword statement, and before simple(), which
        // would reject a statement that starts with a type name.
        if (isDeclarationStart()) {
            StmtPtr s = localDeclaration();
            expectP(";");
            return s;
        }
        StmtPtr s = simple();
        expectP(";");
        return s;
    }

    // condition = '(' expr ')'
    ExprPtr condition() {
        expectP("(");
        ExprPtr e = expr();
        expectP(")");
        return e;
    }

    // ifStatement = 'if' '(' expr ')' statement ['else' statement]
    StmtPtr ifStatement(Pos p) {
        auto s = stmt(StmtKind::If, p);
        s->cond = condition();
        s->body.push_back(statement());
        if (acceptKw(Kw::Else)) s->elseBody = statement();
        return s;
    }

    // whileStatement = 'while' '(' expr ')' statement
    StmtPtr whileStatement(Pos p) {
        auto s = stmt(StmtKind::While, p);
        s->cond = condition();
        s->body.push_back(statement());
        return s;
    }

    // doStatement = 'do' statement 'while' '(' expr ')' ';'
    StmtPtr doStatement(Pos p) {
        auto s = stmt(StmtKind::DoLoop, p);
        s->body.push_back(statement());
        expectKw(Kw::While, "while");
        s->value = condition();
        expectP(";");
        s->postUntil = false;
        return s;
    }

    // forStatement = 'for' '(' [localDeclaration | simpleList] ';' [expr] ';' [simpleList] ')' statement
    StmtPtr forStatement(Pos p) {
        auto s = stmt(StmtKind::CFor, p);
        expectP("(");
        if (!isP(";")) {
            // The init part is either one declaration, such as "int i = 0, j = 9", or a comma list
            // of simple statements, such as "i = 0, j = 9".
            if (isDeclarationStart()) s->init.push_back(localDeclaration());
            else simpleList(s->init);
        }
        expectP(";");
        // A missing condition stays null, as in for (;;).
        if (!isP(";")) s->cond = expr();
        expectP(";");
        if (!isP(")")) simpleList(s->stepStmts);
        expectP(")");
        s->body.push_back(statement());
        return s;
    }

    // tryStatement = 'try' block ('catch' ['(' ... ')'] block ['finally' block] | 'finally' block)
    StmtPtr tryStatement(Pos p) {
        auto s = stmt(StmtKind::Try, p);
        if (!isP("{")) expected("'{'");
        s->body.push_back(block());
        if (acceptKw(Kw::Catch)) {
            if (acceptP("(")) {
                // the caught object is not named in this language: skip what is written
                int depth = 1;
                while (depth > 0 && !atEnd()) {
                    if (isP("(")) ++depth;
                    else if (isP(")")) --depth;
                    advance();
                }
            }
            if (!isP("{")) expected("'{'");
            s->handler = block();
            // With both clauses, the inner Try keeps body and handler, and an outer Try puts the
            // finally block around it, so the cleanup follows the handler as well.
            if (acceptKw(Kw::Finally)) {
                // try {} catch {} finally {}: the handler inside, the cleanup around it
                auto outer = stmt(StmtKind::Try, p);
                outer->body.push_back(std::move(s));
                if (!isP("{")) expected("'{'");
                outer->finallyBody = block();
                return outer;
            }
        } else if (acceptKw(Kw::Finally)) {
            if (!isP("{")) expected("'{'");
            s->finallyBody = block();
        } else {
            // A try needs a catch or a finally; neither is an error.
            expected("'catch'");
        }
        return s;
    }

    // simpleList = simple {',' simple}
    void simpleList(std::vector<StmtPtr>& out) {
        do out.push_back(simple()); while (acceptP(","));
    }

    // simple = ('++' | '--') postfix | postfix ('++' | '--')
    //        | postfix ('=' | '+=' | '-=' | '*=' | '/=' | '%=') initializer | postfix
    StmtPtr simple() {
        Pos p = pos();
        if (isP("++") || isP("--")) {
            // The step is read before advance(), because isP inspects the current token.
            const int64_t step = isP("++") ? 1 : -1;
            advance();
            return incr(postfix(), step, p);
        }
        // Apart from prefix ++ and --, a simple statement must begin where isName holds, so "5;"
        // is rejected with a "Statement" error.
        if (!isName()) expected("Statement");
        ExprPtr target = postfix();
        if (isP("++") || isP("--")) {
            const int64_t step = isP("++") ? 1 : -1;
            advance();
            return incr(std::move(target), step, p);
        }
        // When no assignment operator follows, the target stands alone as an expression statement,
        // as in a call "f(x);". The right side uses initializer, so "a = {1, 2, 3};" is accepted.
        if (StmtPtr s = acceptAssignment(kAssign, target, p, [&] { return initializer(); })) return s;
        return exprStatement(std::move(target), p);
    }

    // target += step, as ++ and -- write it
    static StmtPtr incr(ExprPtr target, int64_t step, Pos p) {
        auto s = stmt(StmtKind::Incr, p);
        s->target = std::move(target);
        // x-- is stored as Incr with step -1; a prefix ++x gives the same statement as x++.
        s->step = lit(Value(step), p);
        return s;
    }

    // switchStatement = 'switch' '(' expr ')' '{' {('case' expr | 'default') ':' {statement}} '}'
    StmtPtr switchStatement(Pos p) {
        auto s = stmt(StmtKind::Case, p);
        // Fall-through is marked on the Case, so each arm runs on into the next unless it breaks.
        s->fallThrough = true;
        s->value = condition();
        expectP("{");
        while (!isP("}")) {
            if (atEnd()) expected("'}'");
            CaseArm arm;
            arm.pos = pos();
            if (acceptKw(Kw::Default)) {
                arm.isElse = true;
            } else if (acceptKw(Kw::Case)) {
                CaseArm::Label l;
                // A case takes one expression, so "case 1: case 2:" gives two arms, the first with
                // an empty body.
                l.low = expr();
                arm.labels.push_back(std::move(l));
            } else {
                expected("'case'");
            }
            expectP(":");
            auto body = stmt(StmtKind::Block, pos());
            // An arm's body gathers statements up to the next case, default or closing brace.
            while (!isKw(Kw::Case) && !isKw(Kw::Default) && !isP("}")) {
                if (atEnd()) expected("'}'");
                body->body.push_back(statement());
            }
            arm.body = std::move(body);
            s->arms.push_back(std::move(arm));
        }
        advance();
        return s;
    }

public:
    // expr = binaryExpr(1) ['?' expr ':' expr], over kOperators
    ExprPtr expr() override {
        Depth d(*this);
        Pos p = pos();
        ExprPtr c = binaryExpr(1);
        // The condition is parsed at level 1, so it takes in || and everything tighter. Both
        // branches recurse into expr, so "a ? b : c ? d : e" nests the second ternary in c.
        if (acceptP("?")) {
            auto e = std::make_unique<Expr>(ExprKind::Ternary, p);
            e->a = std::move(c);
            e->b = expr();
            expectP(":");
            e->c = expr();
            return e;
        }
        return c;
    }

private:
    // operand = postfix   (x++ and x-- are statements, never operands)
    ExprPtr operand() override {
        // A prefix ++ or -- inside an expression is rejected with a message naming the operator.
        if (isP("++") || isP("--")) fail("'" + cur().text + "' is only allowed as a statement", pos());
        return postfix();
    }

    // postfix = (literal | nameOrCall | '(' expr ')' | arrayCtor) {index}
    ExprPtr postfix() {
        ExprPtr e = acceptLiteral();
        if (!e) {
            const Token& t = cur();
            if (t.kind == Tok::Ident) {
                // Reserved words and type names cannot start an expression, so a cast written as
                // int(x) is rejected.
                if (t.isReserved() || isTypeName(t)) expected("Expression");
                e = nameOrCall();
            } else if (acceptP("(")) {
                e = expr();
                expectP(")");
            } else if (isP("[")) {
                e = arrayCtor();
            } else {
                expected("Expression");
            }
        }
        e = indexes(std::move(e));
        if (isP("++") || isP("--")) {
            // x++ inside an expression: only the statement form exists
            if (ahead(1).kind != Tok::Punct || (ahead(1).text != ";" && ahead(1).text != ")" && ahead(1).text != ","))
                fail("'" + cur().text + "' is only allowed as a statement", pos());
        }
        return e;
    }

    std::vector<std::string> extra_;
};

}  // namespace

// Each call builds a new parser over its own token list, so no state carries over between calls.
Program parseCpp(std::string_view src, const std::vector<std::string>& extraTypes) {
    CppParser p(src, extraTypes);
    return p.program();
}

}  // namespace quillon::script
