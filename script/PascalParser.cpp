// The Pascal front end: `program`, `var` / `const` sections, procedures and functions,
// and a main `begin ... end.` block.
#include "ParserBase.h"

namespace quillon::script {

using namespace ast;

namespace {

// Relational operators bind loosest, then the additive ones, then the multiplicative ones;
// a sign or `not` takes only the operand that follows it.
constexpr BinaryOperator kBinary[] = {
    {"=", Op::Eq, 1},          {"<>", Op::Ne, 1},          {"<", Op::Lt, 1},         {">", Op::Gt, 1},
    {"<=", Op::Le, 1},         {">=", Op::Ge, 1},          {Kw::In, Op::In, 1},
    {"+", Op::Add, 2},         {"-", Op::Sub, 2},          {Kw::Or, Op::Or, 2},      {Kw::Xor, Op::Xor, 2},
    {"*", Op::Mul, 3},         {"/", Op::DivReal, 3},      {Kw::Div, Op::DivInt, 3}, {Kw::Mod, Op::Mod, 3},
    {Kw::And, Op::And, 3},     {Kw::Shl, Op::Shl, 3},      {Kw::Shr, Op::Shr, 3},
};
// Level 4 lets a prefix operator stand at any place. Operand precedence 4 is tighter than every
// binary row, so the operand takes no binary operator: -a*b is read as prefixExpr gives Neg(a),
// then binaryExpr(1) applies '*', giving (-a)*b. Likewise not a = b becomes (not a) = b.
constexpr PrefixOperator kPrefix[] = {
    {Kw::Not, Op::Not, 4, 4}, {"-", Op::Neg, 4, 4}, {"+", Op::Plus, 4, 4},
};
// ParserBase only keeps a reference to this table, which is valid because the table has static
// storage.
constexpr OperatorTable kOperators{kBinary, kPrefix};

// acceptAssignment tries these rows in order and takes the first that matches. Each operator is a
// single token from the lexer.
constexpr AssignOperator kAssign[] = {
    {":=", AssignOp::Set}, {"+=", AssignOp::Add}, {"-=", AssignOp::Sub}, {"*=", AssignOp::Mul}, {"/=", AssignOp::Div},
};

class PascalParser : public ParserBase {
public:
    // The whole text is lexed before parsing starts. With brackets-only indexing, a(i) parses as a
    // call, never as an index.
    explicit PascalParser(std::string_view src) : ParserBase(lexPascal(src), kOperators, Indexing::Brackets) {}

    // program = ['program' name ';'] ['uses' name {',' name} ';']
    //           {'var' varSection | 'const' constSection | routine} block '.'
    Program program() {
        Program prog;
        prog.stringBase = 1;
        // The program name and the uses list are checked and then discarded.
        if (acceptKw(Kw::Program)) {
            expectIdent();
            expectP(";");
        }
        if (acceptKw(Kw::Uses)) {
            do { expectIdent(); } while (acceptP(","));
            expectP(";");
        }
        while (true) {
            if (isKw(Kw::Var)) { advance(); varSection(prog.globals); }
            else if (isKw(Kw::Const)) { advance(); constSection(prog.globals); }
            else if (isKw(Kw::Procedure) || isKw(Kw::Function)) prog.routines.push_back(routine());
            else break;
        }
        // Declarations end at the first token that starts none of them. That token must then be
        // 'begin'.
        if (!isKw(Kw::Begin)) expected("'begin'");
        prog.main = block();
        if (!acceptP(".")) expected("'.'");
        // Nothing may follow the final '.'.
        if (!atEnd()) expected("end of file");
        return prog;
    }

    // header = ('procedure' | 'function') name ['(' params {';' params} ')'] [':' type]
    std::unique_ptr<Routine> header() {
        auto r = std::make_unique<Routine>();
        r->pos = pos();
        if (acceptKw(Kw::Function)) r->isFunction = true;
        else if (!acceptKw(Kw::Procedure)) expected("'procedure'");
        r->name = expectIdent();
        if (acceptP("(")) {
            // An empty list such as "()" is allowed. Parameter groups are separated by ';'.
            if (!isP(")")) {
                do params(r->params); while (acceptP(";"));
            }
            expectP(")");
        }
        // A result type is read only for a function. A function without ':' has no result type.
        // After a procedure, a ':' is left for the caller, which then fails on it.
        if (r->isFunction && acceptP(":")) r->result = type();
        return r;
    }

    // A declaration text ends after its header, with an optional ';'.
    void endOfDeclaration() {
        // One ';' is allowed; after it there must be end of text.
        acceptP(";");
        if (!atEnd()) expected("end of declaration");
    }

private:
    // params = ['var' | 'out' | 'const'] name {',' name} [':' type] ['=' expr]
    void params(std::vector<Param>& out) {
        // 'var' and 'out' both make the group by-reference. 'const' is accepted but passes by
        // value.
        bool byRef = false;
        if (acceptKw(Kw::Var) || acceptKw(Kw::Out)) byRef = true;
        else acceptKw(Kw::Const);
        std::vector<Param> group;
        do {
            Param p;
            p.pos = pos();
            p.name = expectIdent();
            p.byRef = byRef;
            group.push_back(std::move(p));
        } while (acceptP(","));
        // The type is optional, so an untyped group keeps a default TypeSpec.
        TypeSpec ts;
        if (acceptP(":")) ts = type();
        ExprPtr def;
        if (acceptP("=")) def = expr();
        for (size_t k = 0; k < group.size(); ++k) {
            // Each name gets its own copy of the type, because a TypeSpec owns its bound
            // expressions. Only the last name gets the default: in a, b: Integer = 1, only b has
            // the default 1.
            group[k].type = copyType(ts);
            if (def && k + 1 == group.size()) group[k].def = std::move(def);
            out.push_back(std::move(group[k]));
        }
    }

    // Bounds of static arrays are constant expressions: copy by re-parsing is not possible,
    // so copies of a TypeSpec share literal bounds only (the compiler folds them first).
    static TypeSpec copyType(const TypeSpec& t) {
        // Recurses through elem, so nested array types are copied at every level.
        TypeSpec c;
        c.name = t.name;
        c.isArray = t.isArray;
        c.pos = t.pos;
        if (t.low) c.low = cloneConst(*t.low);
        if (t.high) c.high = cloneConst(*t.high);
        if (t.elem) c.elem = std::make_unique<TypeSpec>(copyType(*t.elem));
        return c;
    }
    // Deep copy: every child and argument is cloned, giving the copy a tree of its own.
    static ExprPtr cloneConst(const Expr& e) {
        auto c = std::make_unique<Expr>(e.kind, e.pos);
        c->op = e.op;
        c->value = e.value;
        c->name = e.name;
        c->parens = e.parens;
        if (e.a) c->a = cloneConst(*e.a);
        if (e.b) c->b = cloneConst(*e.b);
        if (e.c) c->c = cloneConst(*e.c);
        for (auto& x : e.args) c->args.push_back(cloneConst(*x));
        return c;
    }

    // type = 'array' ['[' expr '..' expr {',' expr '..' expr} ']'] 'of' (type | 'const')
    //      | name ['[' expr ']']                     (string[20])
    TypeSpec type() {
        // The Depth guard counts nested array types against the nesting limit.
        Depth d(*this);
        TypeSpec t;
        t.pos = pos();
        if (acceptKw(Kw::Array)) {
            t.isArray = true;
            if (acceptP("[")) {
                // array[a..b, c..d] of T is an array of arrays
                std::vector<std::pair<ExprPtr, ExprPtr>> dims;
                do {
                    ExprPtr lo = expr();
                    expectP("..");
                    dims.emplace_back(std::move(lo), expr());
                } while (acceptP(","));
                expectP("]");
                expectKw(Kw::Of, "of");
                TypeSpec inner = type();
                // k runs from the last dimension down to 1, each pass wrapping the type built so
                // far. array[0..1, 0..2] of Integer becomes array 0..1 of (array 0..2 of Integer).
                // Dimension 0 goes on t itself.
                for (size_t k = dims.size(); k-- > 1;) {
                    TypeSpec a;
                    a.isArray = true;
                    a.pos = t.pos;
                    a.low = std::move(dims[k].first);
                    a.high = std::move(dims[k].second);
                    a.elem = std::make_unique<TypeSpec>(std::move(inner));
                    inner = std::move(a);
                }
                t.low = std::move(dims[0].first);
                t.high = std::move(dims[0].second);
                t.elem = std::make_unique<TypeSpec>(std::move(inner));
            } else {
                expectKw(Kw::Of, "of");
                // 'array of const' gets a default element type with no name.
                if (acceptKw(Kw::Const)) t.elem = std::make_unique<TypeSpec>();
                else t.elem = std::make_unique<TypeSpec>(type());
            }
            return t;
        }
        // This must be checked before expectIdent consumes the token.
        const bool isString = isKw(Kw::String);
        t.name = expectIdent();
        if (isP("[")) {
            // string[20]: the length limit is accepted and ignored
            if (!isString) expected("';'");
            advance();
            expr();
            expectP("]");
        }
        return t;
    }

    // varSection = (name {',' name} ':' type ['=' expr] ';')+
    void varSection(std::vector<VarDecl>& out) {
        do {
            std::vector<VarDecl> group;
            do {
                VarDecl v;
                v.pos = pos();
                v.name = expectIdent();
                group.push_back(std::move(v));
            } while (acceptP(","));
            expectP(":");
            TypeSpec ts = type();
            ExprPtr init;
            if (acceptP("=")) init = expr();
            // An initial value with a name list fails at the second name. This is why moving init
            // into the only variable below is enough.
            if (init && group.size() > 1) fail("Only one variable may have an initial value", group[1].pos);
            for (auto& v : group) {
                v.type = copyType(ts);
                if (init) v.init = std::move(init);
                out.push_back(std::move(v));
            }
            expectP(";");
        } while (isName());
    }

    // constSection = (name [':' type] '=' expr ';')+
    void constSection(std::vector<VarDecl>& out) {
        // Unlike in varSection, the type is optional and the value is required.
        do {
            VarDecl v;
            v.pos = pos();
            v.isConst = true;
            v.name = expectIdent();
            if (acceptP(":")) v.type = type();
            expectP("=");
            v.init = expr();
            expectP(";");
            out.push_back(std::move(v));
        } while (isName());
    }

    // routine = header ';' {'var' varSection | 'const' constSection} block ';'
    std::unique_ptr<Routine> routine() {
        auto r = header();
        expectP(";");
        // 'forward' is refused after its own ';' has been read, and the error points at the
        // routine header.
        if (acceptKw(Kw::Forward)) {
            expectP(";");
            fail("Forward declarations are not needed: routines may be used before their body", r->pos);
        }
        while (true) {
            if (acceptKw(Kw::Var)) varSection(r->locals);
            else if (acceptKw(Kw::Const)) constSection(r->locals);
            else break;
        }
        if (!isKw(Kw::Begin)) expected("'begin'");
        r->body = block();
        // The routine's 'end' must be followed by ';'.
        expectP(";");
        return r;
    }

    // block = 'begin' statements 'end'
    StmtPtr block() {
        Depth d(*this);
        auto b = stmt(StmtKind::Block, pos());
        expectKw(Kw::Begin, "begin");
        statements(b->body, {Kw::End}, "end");
        expectKw(Kw::End, "end");
        return b;
    }

    // statements = [statement] {';' [statement]}   up to one of `closers` (not consumed)
    void statements(std::vector<StmtPtr>& out, std::initializer_list<Kw> closers, const char* firstShown) {
        while (true) {
            bool closing = false;
            for (Kw c : closers)
                if (isKw(c)) closing = true;
            if (closing) return;
            if (acceptP(";")) continue;
            if (atEnd()) expected(std::string("'") + firstShown + "'");
            out.push_back(statement());
            bool closed = false;
            for (Kw c : closers)
                if (isKw(c)) closed = true;
            if (closed) return;
            // Two statements in a row must be separated by ';'.
            if (!acceptP(";")) expected("';'");
        }
    }

    // statementList = statements, as one block
    StmtPtr statementList(std::initializer_list<Kw> closers, const char* firstShown) {
        auto b = stmt(StmtKind::Block, pos());
        statements(b->body, closers, firstShown);
        return b;
    }

    // single = [statement]   where one statement is expected (then / do / else)
    StmtPtr single() {
        // Before a token that closes or separates, an empty Block stands for the missing
        // statement, as in "if x then else y". The token is not consumed.
        if (isP(";") || isKw(Kw::End) || isKw(Kw::Else) || isKw(Kw::Until) || isKw(Kw::Except) || isKw(Kw::Finally))
            return stmt(StmtKind::Block, pos());
        return statement();
    }

    // statement = block | ifStatement | whileStatement | repeatStatement | forStatement
    //           | caseStatement | tryStatement
    //           | 'break' | 'continue' | 'exit' ['(' [expr] ')']
    //           | designator [(':=' | '+=' | '-=' | '*=' | '/=') expr]
    StmtPtr statement() {
        Depth d(*this);
        Pos p = pos();
        if (isKw(Kw::Begin)) return block();
        if (acceptKw(Kw::If)) return ifStatement(p);
        if (acceptKw(Kw::While)) return whileStatement(p);
        if (acceptKw(Kw::Repeat)) return repeatStatement(p);
        if (acceptKw(Kw::For)) return forStatement(p);
        if (acceptKw(Kw::Case)) return caseStatement(p);
        if (acceptKw(Kw::Try)) return tryStatement(p);
        if (acceptKw(Kw::Break)) return stmt(StmtKind::Break, p);
        if (acceptKw(Kw::Continue)) return stmt(StmtKind::Continue, p);
        if (acceptKw(Kw::Exit)) {
            auto s = stmt(StmtKind::Exit, p);
            if (acceptP("(")) {
                if (!isP(")")) s->value = expr();
                expectP(")");
            }
            return s;
        }
        // Reserved words cannot start a statement, so one here reports "Statement expected".
        if (!isName()) expected("Statement");
        ExprPtr target = designator();
        if (StmtPtr s = acceptAssignment(kAssign, target, p, [&] { return expr(); })) return s;
        // '=' after a designator most likely meant assignment, so this reports "':=' expected"
        // instead of parsing a comparison.
        if (isP("=")) expected("':='");
        // Any designator without an operator, whether a call or a bare name, becomes an expression
        // statement.
        return exprStatement(std::move(target), p);
    }

    // ifStatement = 'if' expr 'then' single ['else' single]
    StmtPtr ifStatement(Pos p) {
        auto s = stmt(StmtKind::If, p);
        s->cond = expr();
        expectKw(Kw::Then, "then");
        s->body.push_back(single());
        // An inner if's single() consumes a following 'else' first, so each 'else' binds to the
        // nearest 'if'.
        if (acceptKw(Kw::Else)) s->elseBody = single();
        return s;
    }

    // whileStatement = 'while' expr 'do' single
    StmtPtr whileStatement(Pos p) {
        auto s = stmt(StmtKind::While, p);
        s->cond = expr();
        expectKw(Kw::Do, "do");
        s->body.push_back(single());
        return s;
    }

    // repeatStatement = 'repeat' statements 'until' expr
    StmtPtr repeatStatement(Pos p) {
        auto s = stmt(StmtKind::Repeat, p);
        // The body between repeat and until is a statement list, with no begin and end needed.
        statements(s->body, {Kw::Until}, "until");
        expectKw(Kw::Until, "until");
        s->cond = expr();
        return s;
    }

    // forStatement = 'for' name ':=' expr ('to' | 'downto') expr 'do' single
    StmtPtr forStatement(Pos p) {
        auto s = stmt(StmtKind::For, p);
        // The loop variable is a bare name; no index is parsed.
        auto v = std::make_unique<Expr>(ExprKind::Name, pos());
        v->name = expectIdent();
        s->target = std::move(v);
        expectP(":=");
        s->from = expr();
        if (acceptKw(Kw::DownTo)) s->downTo = true;
        else expectKw(Kw::To, "to");
        s->to = expr();
        expectKw(Kw::Do, "do");
        s->body.push_back(single());
        return s;
    }

    // tryStatement = 'try' statements ('except' | 'finally') statements 'end'
    StmtPtr tryStatement(Pos p) {
        auto s = stmt(StmtKind::Try, p);
        // The body runs up to 'except' or 'finally'. End of text there reports "'except'
        // expected".
        s->body.push_back(statementList({Kw::Except, Kw::Finally}, "except"));
        if (acceptKw(Kw::Except)) {
            s->handler = statementList({Kw::End}, "end");
        } else if (acceptKw(Kw::Finally)) {
            s->finallyBody = statementList({Kw::End}, "end");
        } else {
            expected("'except'");
        }
        expectKw(Kw::End, "end");
        return s;
    }

    // caseStatement = 'case' expr 'of' {arm ';'} [('else' | 'otherwise') statements] 'end'
    // arm = expr ['..' expr] {',' expr ['..' expr]} ':' single
    StmtPtr caseStatement(Pos p) {
        auto s = stmt(StmtKind::Case, p);
        s->value = expr();
        expectKw(Kw::Of, "of");
        // Arms are read up to 'end', 'else' or 'otherwise'. An arm without a trailing ';' ends the
        // arm list, so the next token must be one of those three.
        while (!isKw(Kw::End) && !isKw(Kw::Else) && !isKw(Kw::Otherwise)) {
            if (atEnd()) expected("'end'");
            CaseArm arm;
            arm.pos = pos();
            do {
                CaseArm::Label l;
                l.low = expr();
                if (acceptP("..")) l.high = expr();
                arm.labels.push_back(std::move(l));
            } while (acceptP(","));
            expectP(":");
            arm.body = single();
            s->arms.push_back(std::move(arm));
            if (!acceptP(";")) break;
        }
        // The else part is a full statement list, unlike a single arm.
        if (acceptKw(Kw::Else) || acceptKw(Kw::Otherwise)) {
            CaseArm arm;
            arm.pos = pos();
            arm.isElse = true;
            arm.body = statementList({Kw::End}, "end");
            s->arms.push_back(std::move(arm));
        }
        expectKw(Kw::End, "end");
        return s;
    }

    // operand = primary
    ExprPtr operand() override { return primary(); }
};

}  // namespace

// Parses a whole program text.
Program parsePascal(std::string_view src) {
    PascalParser p(src);
    return p.program();
}

// Parses a lone routine header with an optional ';'. Anything after that is an error.
std::unique_ptr<Routine> parseDeclaration(std::string_view text) {
    PascalParser p(text);
    auto r = p.header();
    p.endOfDeclaration();
    return r;
}

}  // namespace quillon::script
