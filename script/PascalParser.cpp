// The Pascal front end: `program`, `var` / `const` sections, procedures and functions,
// and a main `begin ... end.` block.
#include "ParserBase.h"

namespace quillon::script {

using namespace ast;

namespace {

class PascalParser : public ParserBase {
public:
    explicit PascalParser(std::string_view src) : ParserBase(lexPascal(src)) {}

    Program program() {
        Program prog;
        prog.stringBase = 1;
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
        if (!isKw(Kw::Begin)) expected("'begin'");
        prog.main = block();
        if (!acceptP(".")) expected("'.'");
        if (!atEnd()) expected("end of file");
        return prog;
    }

    std::unique_ptr<Routine> header() {
        auto r = std::make_unique<Routine>();
        r->pos = pos();
        if (acceptKw(Kw::Function)) r->isFunction = true;
        else if (!acceptKw(Kw::Procedure)) expected("'procedure'");
        r->name = expectIdent();
        if (acceptP("(")) {
            if (!isP(")")) {
                do params(r->params); while (acceptP(";"));
            }
            expectP(")");
        }
        if (r->isFunction && acceptP(":")) r->result = type();
        return r;
    }

    void endOfDeclaration() {
        acceptP(";");
        if (!atEnd()) expected("end of declaration");
    }

private:
    void params(std::vector<Param>& out) {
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
        TypeSpec ts;
        if (acceptP(":")) ts = type();
        ExprPtr def;
        if (acceptP("=")) def = expr();
        for (size_t k = 0; k < group.size(); ++k) {
            group[k].type = copyType(ts);
            if (def && k + 1 == group.size()) group[k].def = std::move(def);
            out.push_back(std::move(group[k]));
        }
    }

    // Bounds of static arrays are constant expressions: copy by re-parsing is not possible,
    // so copies of a TypeSpec share literal bounds only (the compiler folds them first).
    static TypeSpec copyType(const TypeSpec& t) {
        TypeSpec c;
        c.name = t.name;
        c.isArray = t.isArray;
        c.pos = t.pos;
        if (t.low) c.low = cloneConst(*t.low);
        if (t.high) c.high = cloneConst(*t.high);
        if (t.elem) c.elem = std::make_unique<TypeSpec>(copyType(*t.elem));
        return c;
    }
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

    TypeSpec type() {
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
                if (acceptKw(Kw::Const)) t.elem = std::make_unique<TypeSpec>();
                else t.elem = std::make_unique<TypeSpec>(type());
            }
            return t;
        }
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
            if (init && group.size() > 1) fail("Only one variable may have an initial value", group[1].pos);
            for (auto& v : group) {
                v.type = copyType(ts);
                if (init) v.init = std::move(init);
                out.push_back(std::move(v));
            }
            expectP(";");
        } while (isName());
    }

    void constSection(std::vector<VarDecl>& out) {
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

    std::unique_ptr<Routine> routine() {
        auto r = header();
        expectP(";");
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
        expectP(";");
        return r;
    }

    StmtPtr block() {
        Depth d(*this);
        auto b = stmt(StmtKind::Block, pos());
        expectKw(Kw::Begin, "begin");
        statements(b->body, {Kw::End}, "end");
        expectKw(Kw::End, "end");
        return b;
    }

    // Statements separated by ';' up to one of the closing words (not consumed).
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
            if (!acceptP(";")) expected("';'");
        }
    }

    StmtPtr single() {
        // a statement where one is expected (then / do / else); an empty one is allowed
        if (isP(";") || isKw(Kw::End) || isKw(Kw::Else) || isKw(Kw::Until) || isKw(Kw::Except) || isKw(Kw::Finally))
            return stmt(StmtKind::Block, pos());
        return statement();
    }

    StmtPtr statement() {
        Depth d(*this);
        Pos p = pos();
        if (isKw(Kw::Begin)) return block();
        if (acceptKw(Kw::If)) {
            auto s = stmt(StmtKind::If, p);
            s->cond = expr();
            expectKw(Kw::Then, "then");
            s->body.push_back(single());
            if (acceptKw(Kw::Else)) s->elseBody = single();
            return s;
        }
        if (acceptKw(Kw::While)) {
            auto s = stmt(StmtKind::While, p);
            s->cond = expr();
            expectKw(Kw::Do, "do");
            s->body.push_back(single());
            return s;
        }
        if (acceptKw(Kw::Repeat)) {
            auto s = stmt(StmtKind::Repeat, p);
            statements(s->body, {Kw::Until}, "until");
            expectKw(Kw::Until, "until");
            s->cond = expr();
            return s;
        }
        if (acceptKw(Kw::For)) {
            auto s = stmt(StmtKind::For, p);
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
        if (acceptKw(Kw::Case)) return caseStatement(p);
        if (acceptKw(Kw::Try)) {
            auto s = stmt(StmtKind::Try, p);
            auto body = stmt(StmtKind::Block, pos());
            statements(body->body, {Kw::Except, Kw::Finally}, "except");
            s->body.push_back(std::move(body));
            if (acceptKw(Kw::Except)) {
                s->handler = stmt(StmtKind::Block, pos());
                statements(s->handler->body, {Kw::End}, "end");
            } else if (acceptKw(Kw::Finally)) {
                s->finallyBody = stmt(StmtKind::Block, pos());
                statements(s->finallyBody->body, {Kw::End}, "end");
            } else {
                expected("'except'");
            }
            expectKw(Kw::End, "end");
            return s;
        }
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
        if (!isName()) expected("Statement");
        ExprPtr target = designator();
        static const std::pair<const char*, AssignOp> assigns[] = {
            {":=", AssignOp::Set}, {"+=", AssignOp::Add}, {"-=", AssignOp::Sub}, {"*=", AssignOp::Mul}, {"/=", AssignOp::Div}};
        for (auto& [tok, op] : assigns) {
            if (acceptP(tok)) {
                auto s = stmt(StmtKind::Assign, p);
                s->assignOp = op;
                s->target = std::move(target);
                s->value = expr();
                return s;
            }
        }
        if (isP("=")) expected("':='");
        auto s = stmt(StmtKind::Expr, p);
        s->value = std::move(target);
        return s;
    }

    StmtPtr caseStatement(Pos p) {
        auto s = stmt(StmtKind::Case, p);
        s->value = expr();
        expectKw(Kw::Of, "of");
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
        if (acceptKw(Kw::Else) || acceptKw(Kw::Otherwise)) {
            CaseArm arm;
            arm.pos = pos();
            arm.isElse = true;
            arm.body = stmt(StmtKind::Block, pos());
            statements(arm.body->body, {Kw::End}, "end");
            s->arms.push_back(std::move(arm));
        }
        expectKw(Kw::End, "end");
        return s;
    }

    // name followed by calls and indexes
    ExprPtr designator() {
        Pos p = pos();
        std::string name = expectIdent();
        ExprPtr e;
        if (isP("(")) {
            e = std::make_unique<Expr>(ExprKind::Call, p);
            e->name = name;
            e->parens = true;
            advance();
            listUntil(e->args, ")", [&] { return expr(); });
        } else {
            e = std::make_unique<Expr>(ExprKind::Name, p);
            e->name = name;
        }
        while (isP("[")) {
            Pos ip = pos();
            advance();
            auto ix = std::make_unique<Expr>(ExprKind::Index, ip);
            ix->a = std::move(e);
            do ix->args.push_back(expr()); while (acceptP(","));
            expectP("]");
            e = std::move(ix);
        }
        return e;
    }

public:
    ExprPtr expr() {
        Depth d(*this);
        ExprPtr a = simple();
        int chain = 0;
        while (true) {
            Pos p = pos();
            Op op;
            if (isP("=")) op = Op::Eq;
            else if (isP("<>")) op = Op::Ne;
            else if (isP("<")) op = Op::Lt;
            else if (isP(">")) op = Op::Gt;
            else if (isP("<=")) op = Op::Le;
            else if (isP(">=")) op = Op::Ge;
            else if (isKw(Kw::In)) op = Op::In;
            else return a;
            advance();
            chainStep(chain);
            a = binary(op, std::move(a), simple(), p);
        }
    }

private:
    ExprPtr simple() {
        ExprPtr a = term();
        int chain = 0;
        while (true) {
            Pos p = pos();
            Op op;
            if (isP("+")) op = Op::Add;
            else if (isP("-")) op = Op::Sub;
            else if (isKw(Kw::Or)) op = Op::Or;
            else if (isKw(Kw::Xor)) op = Op::Xor;
            else return a;
            advance();
            chainStep(chain);
            a = binary(op, std::move(a), term(), p);
        }
    }

    ExprPtr term() {
        ExprPtr a = factor();
        int chain = 0;
        while (true) {
            Pos p = pos();
            Op op;
            if (isP("*")) op = Op::Mul;
            else if (isP("/")) op = Op::DivReal;
            else if (isKw(Kw::Div)) op = Op::DivInt;
            else if (isKw(Kw::Mod)) op = Op::Mod;
            else if (isKw(Kw::And)) op = Op::And;
            else if (isKw(Kw::Shl)) op = Op::Shl;
            else if (isKw(Kw::Shr)) op = Op::Shr;
            else return a;
            advance();
            chainStep(chain);
            a = binary(op, std::move(a), factor(), p);
        }
    }

    ExprPtr factor() {
        Depth d(*this);
        Pos p = pos();
        if (acceptKw(Kw::Not)) return unary(Op::Not, factor(), p);
        if (acceptP("-")) return unary(Op::Neg, factor(), p);
        if (acceptP("+")) return unary(Op::Plus, factor(), p);
        const Token& t = cur();
        if (ExprPtr e = acceptLiteral()) return e;
        if (t.kind == Tok::Ident) {
            if (t.isReserved()) expected("Expression");
            return designator();
        }
        if (acceptP("(")) {
            ExprPtr e = expr();
            expectP(")");
            return indexes(std::move(e));
        }
        if (acceptP("[")) {
            auto e = std::make_unique<Expr>(ExprKind::ArrayCtor, p);
            listUntil(e->args, "]", [&] { return expr(); });
            return indexes(std::move(e));
        }
        expected("Expression");
    }

    ExprPtr indexes(ExprPtr e) {
        while (isP("[")) {
            Pos ip = pos();
            advance();
            auto ix = std::make_unique<Expr>(ExprKind::Index, ip);
            ix->a = std::move(e);
            do ix->args.push_back(expr()); while (acceptP(","));
            expectP("]");
            e = std::move(ix);
        }
        return e;
    }
};

}  // namespace

Program parsePascal(std::string_view src) {
    PascalParser p(src);
    return p.program();
}

std::unique_ptr<Routine> parseDeclaration(std::string_view text) {
    PascalParser p(text);
    auto r = p.header();
    p.endOfDeclaration();
    return r;
}

}  // namespace quillon::script
