// The Basic front end: line-oriented statements closed by keywords, Sub and Function,
// Dim and Const; top-level statements form the main program, and top-level Dim and Const
// (wherever they stand outside routines) declare program-level names.
#include "ParserBase.h"

namespace quillon::script {

using namespace ast;

namespace {

// From loosest to tightest: Xor; Or; And; Not; comparisons; &; + -; Mod; \; * /; a sign;
// ^. Not takes a comparison and what binds tighter, a sign takes a power. The exponent of
// ^ is a single operand that may carry one minus sign (2 ^ -1): the second row for '-'.
constexpr BinaryOperator kBinary[] = {
    {Kw::Xor, Op::Xor, 1},
    {Kw::Or, Op::Or, 2}, {Kw::OrElse, Op::OrElse, 2},
    {Kw::And, Op::And, 3}, {Kw::AndAlso, Op::AndThen, 3},
    {"=", Op::Eq, 5}, {"<>", Op::Ne, 5}, {"<=", Op::Le, 5}, {">=", Op::Ge, 5}, {"<", Op::Lt, 5}, {">", Op::Gt, 5},
    {"&", Op::Concat, 6},
    {"+", Op::Add, 7}, {"-", Op::Sub, 7},
    {Kw::Mod, Op::Mod, 8},
    {"\\", Op::DivInt, 9},
    {"*", Op::Mul, 10}, {"/", Op::DivReal, 10},
    {"^", Op::Pow, 12},
};
constexpr PrefixOperator kPrefix[] = {
    {Kw::Not, Op::Not, 4, 4},
    {"-", Op::Neg, 11, 11}, {"+", Op::Plus, 11, 11},
    {"-", Op::Neg, 13, 14},
};
constexpr OperatorTable kOperators{kBinary, kPrefix};

constexpr AssignOperator kAssign[] = {
    {"=", AssignOp::Set}, {"+=", AssignOp::Add}, {"-=", AssignOp::Sub}, {"*=", AssignOp::Mul}, {"/=", AssignOp::Div},
};

class BasicParser : public ParserBase {
public:
    explicit BasicParser(std::string_view src) : ParserBase(lexBasic(src), kOperators, Indexing::BracketsOrParens) {}

    // program = {eos} {['Public' | 'Private'] (routine | statement eos) {eos}}
    // eos = end of line | ':'
    Program program() {
        prog_.stringBase = 1;
        prog_.basicNames = true;
        prog_.main = stmt(StmtKind::Block, pos());
        skipNewlines();
        while (!atEnd()) {
            acceptKw(Kw::Public) || acceptKw(Kw::Private);
            if (isKw(Kw::Sub) || isKw(Kw::Function)) {
                prog_.routines.push_back(routine());
            } else {
                if (StmtPtr s = statement()) prog_.main->body.push_back(std::move(s));
                endOfStatement();
            }
            skipNewlines();
        }
        return std::move(prog_);
    }

private:
    bool atEos() const { return cur().kind == Tok::Newline || atEnd(); }
    bool atLineEnd() const { return (cur().kind == Tok::Newline && cur().text == "\n") || atEnd(); }
    void skipNewlines() {
        while (cur().kind == Tok::Newline) advance();
    }
    void endOfStatement() {
        if (cur().kind == Tok::Newline) advance();
        else if (!atEnd()) expected("End of statement");
    }

    bool isEnd(Kw what) const { return isKw(Kw::End) && isKwAt(1, what); }
    void expectEnd(Kw what, const char* shown) {
        if (!isEnd(what)) expected(std::string("'") + shown + "'");
        advance();
        advance();
    }

    // block = {statement eos}   up to a closing keyword (not consumed)
    template <class Closer>
    StmtPtr block(Closer closes, const char* closerName) {
        Depth d(*this);
        auto b = stmt(StmtKind::Block, pos());
        while (true) {
            skipNewlines();
            if (closes()) return b;
            if (atEnd() || isKw(Kw::End) || isKw(Kw::Next) || isKw(Kw::Loop) || isKw(Kw::Wend))
                expected(std::string("'") + closerName + "'");
            if (StmtPtr s = statement()) b->body.push_back(std::move(s));
            if (!atEos() && !closes()) expected("End of statement");
        }
    }

    // routine = ('Sub' | 'Function') name ['(' [param {',' param}] ')'] ['As' typeName]
    //           block 'End' ('Sub' | 'Function')
    std::unique_ptr<Routine> routine() {
        auto r = std::make_unique<Routine>();
        r->isFunction = isKw(Kw::Function);
        advance();
        r->pos = pos();
        r->name = expectIdent();
        if (acceptP("(")) {
            if (!isP(")")) {
                do r->params.push_back(param()); while (acceptP(","));
            }
            expectP(")");
        }
        if (r->isFunction && acceptKw(Kw::As)) r->result = typeName();
        bool saved = inRoutine_;
        inRoutine_ = true;
        const Kw endWord = r->isFunction ? Kw::Function : Kw::Sub;
        r->body = block([&] { return isEnd(endWord); }, r->isFunction ? "End Function" : "End Sub");
        expectEnd(endWord, r->isFunction ? "End Function" : "End Sub");
        inRoutine_ = saved;
        return r;
    }

    // param = ['Optional'] ['ByRef' | 'ByVal'] ['Optional'] name ['(' ')'] ['As' typeName] ['=' expr]
    Param param() {
        Param p;
        bool optional = acceptKw(Kw::Optional);
        if (acceptKw(Kw::ByRef)) p.byRef = true;
        else acceptKw(Kw::ByVal);
        if (!optional) optional = acceptKw(Kw::Optional);
        p.pos = pos();
        p.name = expectIdent();
        bool array = false;
        if (acceptP("(")) {
            expectP(")");
            array = true;
        }
        if (acceptKw(Kw::As)) p.type = typeName();
        if (array) {
            TypeSpec elem = std::move(p.type);
            p.type = TypeSpec{};
            p.type.isArray = true;
            p.type.elem = std::make_unique<TypeSpec>(std::move(elem));
        }
        if (acceptP("=")) p.def = expr();
        else if (optional) p.def = lit(Value(), p.pos);
        return p;
    }

    // typeName = ['New'] name
    TypeSpec typeName() {
        TypeSpec t;
        t.pos = pos();
        acceptKw(Kw::New);
        t.name = expectIdent();
        return t;
    }

    // declaration = name ['(' [expr ['To' expr]] ')'] ['As' typeName] ['=' expr] {',' ...}
    // after Dim or Const: program-level names outside routines, local statements inside.
    StmtPtr declaration(bool isConst) {
        Pos p = pos();
        auto list = stmt(StmtKind::Block, p);
        list->newScope = false;
        do {
            VarDecl v;
            v.pos = pos();
            v.isConst = isConst;
            v.name = expectIdent();
            if (!isConst && acceptP("(")) {
                // Dim a(5): 0..5;  Dim a(1 To 5);  Dim a(): dynamic
                v.type.isArray = true;
                v.type.pos = v.pos;
                if (!isP(")")) {
                    ExprPtr first = expr();
                    if (acceptKw(Kw::To)) {
                        v.type.low = std::move(first);
                        v.type.high = expr();
                    } else {
                        v.type.low = lit(Value(int64_t(0)), v.pos);
                        v.type.high = std::move(first);
                    }
                }
                expectP(")");
                v.type.elem = std::make_unique<TypeSpec>();
                if (acceptKw(Kw::As)) *v.type.elem = typeName();
            } else if (acceptKw(Kw::As)) {
                v.type = typeName();
            }
            if (acceptP("=")) v.init = expr();
            if (isConst && !v.init) expected("'='");
            if (!inRoutine_) {
                prog_.globals.push_back(std::move(v));
            } else {
                auto s = stmt(StmtKind::Local, v.pos);
                s->decl = std::make_unique<VarDecl>(std::move(v));
                list->body.push_back(std::move(s));
            }
        } while (acceptP(","));
        if (list->body.empty()) return nullptr;
        if (list->body.size() == 1) return std::move(list->body[0]);
        return list;
    }

    // statement = 'Dim' declaration | 'Const' declaration | ifStatement | forStatement
    //           | whileStatement | doStatement | selectStatement | tryStatement
    //           | 'Exit' ('For' | 'Do' | 'While' | 'Sub' | 'Function')
    //           | 'Continue' ('For' | 'Do' | 'While') | 'Return' [expr]
    //           | 'Call' designator | simpleStatement
    StmtPtr statement() {
        Depth d(*this);
        Pos p = pos();
        if (acceptKw(Kw::Dim)) return declaration(false);
        if (acceptKw(Kw::Const)) return declaration(true);
        if (acceptKw(Kw::If)) return ifStatement(p);
        if (acceptKw(Kw::For)) return forStatement(p);
        if (acceptKw(Kw::While)) return whileStatement(p);
        if (acceptKw(Kw::Do)) return doStatement(p);
        if (acceptKw(Kw::Select)) return selectStatement(p);
        if (acceptKw(Kw::Exit)) {
            if (acceptKw(Kw::For) || acceptKw(Kw::Do) || acceptKw(Kw::While)) return stmt(StmtKind::Break, p);
            if (acceptKw(Kw::Sub) || acceptKw(Kw::Function)) return stmt(StmtKind::Exit, p);
            expected("'For', 'Do', 'Sub' or 'Function'");
        }
        if (acceptKw(Kw::Continue)) {
            if (acceptKw(Kw::For) || acceptKw(Kw::Do) || acceptKw(Kw::While)) return stmt(StmtKind::Continue, p);
            expected("'For', 'Do' or 'While'");
        }
        if (acceptKw(Kw::Return)) {
            auto s = stmt(StmtKind::Exit, p);
            if (!atEos() && !isKw(Kw::Else)) s->value = expr();
            return s;
        }
        if (acceptKw(Kw::Try)) return tryStatement(p);
        if (acceptKw(Kw::Call)) return exprStatement(designator(), p);
        return simpleStatement(p);
    }

    // forStatement = 'For' name '=' expr 'To' expr ['Step' expr] block 'Next' [name]
    StmtPtr forStatement(Pos p) {
        if (isKw(Kw::Each)) fail("For Each is not supported; use For i = 0 To High(a)", pos());
        auto s = stmt(StmtKind::For, p);
        auto v = std::make_unique<Expr>(ExprKind::Name, pos());
        v->name = expectIdent();
        s->target = std::move(v);
        expectP("=");
        s->from = expr();
        expectKw(Kw::To, "To");
        s->to = expr();
        if (acceptKw(Kw::Step)) s->step = expr();
        s->body.push_back(block([&] { return isKw(Kw::Next); }, "Next"));
        advance();
        if (isName()) advance();  // Next i
        return s;
    }

    // whileStatement = 'While' expr block ('Wend' | 'End' 'While')
    StmtPtr whileStatement(Pos p) {
        auto s = stmt(StmtKind::While, p);
        s->cond = expr();
        s->body.push_back(block([&] { return isKw(Kw::Wend) || isEnd(Kw::While); }, "Wend"));
        if (acceptKw(Kw::Wend)) {} else expectEnd(Kw::While, "End While");
        return s;
    }

    // doStatement = 'Do' [('While' | 'Until') expr] block 'Loop' [('While' | 'Until') expr]
    StmtPtr doStatement(Pos p) {
        auto s = stmt(StmtKind::DoLoop, p);
        if (isKw(Kw::While) || isKw(Kw::Until)) {
            s->preUntil = isKw(Kw::Until);
            advance();
            s->cond = expr();
        }
        s->body.push_back(block([&] { return isKw(Kw::Loop); }, "Loop"));
        advance();
        if (isKw(Kw::While) || isKw(Kw::Until)) {
            s->postUntil = isKw(Kw::Until);
            advance();
            s->value = expr();
        }
        return s;
    }

    // simpleStatement = ['Set' | 'Let'] designator
    //                   [('=' | '+=' | '-=' | '*=' | '/=' | '&=') expr | expr {',' expr}]
    StmtPtr simpleStatement(Pos p) {
        acceptKw(Kw::Set) || acceptKw(Kw::Let);
        if (!isName()) expected("Statement");
        size_t start = i_;
        ExprPtr target = designator();
        if (target->kind == ExprKind::Call && !atEos() && !isKw(Kw::Else) && cur().kind == Tok::Punct &&
            cur().text != "=" && cur().text.back() != '=') {
            // p (a + b) * 2: the parentheses belong to the first argument
            i_ = start;
            target = std::make_unique<Expr>(ExprKind::Name, pos());
            target->name = cur().text;
            advance();
        }
        if (StmtPtr s = acceptAssignment(kAssign, target, p, [&] { return expr(); })) return s;
        if (acceptP("&=")) {
            auto s = stmt(StmtKind::Assign, p);
            s->value = binary(Op::Concat, cloneName(*target), expr(), p);
            s->target = std::move(target);
            return s;
        }
        if (!atEos() && !isKw(Kw::Else) && target->kind == ExprKind::Name) {
            // p a, b: a call without parentheses
            auto call = std::make_unique<Expr>(ExprKind::Call, target->pos);
            call->name = target->name;
            do call->args.push_back(expr()); while (acceptP(","));
            target = std::move(call);
        }
        return exprStatement(std::move(target), p);
    }

    // x &= y needs x twice; only simple names are supported there
    ExprPtr cloneName(const Expr& e) {
        if (e.kind != ExprKind::Name) fail("'&=' needs a variable name", e.pos);
        auto c = std::make_unique<Expr>(ExprKind::Name, e.pos);
        c->name = e.name;
        return c;
    }

    // ifStatement = 'If' expr 'Then' (lineStatements ['Else' lineStatements] ['End' 'If']
    //                                 | eos block {'ElseIf' ...} ['Else' block] 'End' 'If')
    StmtPtr ifStatement(Pos p) {
        auto s = stmt(StmtKind::If, p);
        s->cond = expr();
        expectKw(Kw::Then, "Then");
        if (cur().kind != Tok::Newline && !atEnd()) {
            // one-line form: If c Then s1 : s2 Else s3
            s->body.push_back(lineStatements(true));
            if (acceptKw(Kw::Else)) s->elseBody = lineStatements(false);
            if (isEnd(Kw::If)) { advance(); advance(); }
            return s;
        }
        s->body.push_back(block([&] { return isKw(Kw::ElseIf) || isKw(Kw::Else) || isEnd(Kw::If); }, "End If"));
        if (isKw(Kw::ElseIf)) {
            Pos ep = pos();
            advance();
            s->elseBody = ifStatement(ep);  // consumes the End If
            return s;
        }
        if (acceptKw(Kw::Else)) s->elseBody = block([&] { return isEnd(Kw::If); }, "End If");
        expectEnd(Kw::If, "End If");
        return s;
    }

    // lineStatements = statement {':' statement}   to the end of the line (or an Else)
    StmtPtr lineStatements(bool stopAtElse) {
        auto b = stmt(StmtKind::Block, pos());
        while (true) {
            if (StmtPtr st = statement()) b->body.push_back(std::move(st));
            if (stopAtElse && isKw(Kw::Else)) break;
            if (atLineEnd() || isEnd(Kw::If)) break;
            if (cur().kind == Tok::Newline) { advance(); if (stopAtElse && isKw(Kw::Else)) break; continue; }
            expected("End of statement");
        }
        return b;
    }

    // selectStatement = 'Select' 'Case' expr {eos}
    //                   {'Case' ('Else' | expr ['To' expr] {',' expr ['To' expr]}) block} 'End' 'Select'
    StmtPtr selectStatement(Pos p) {
        expectKw(Kw::Case, "Case");
        auto s = stmt(StmtKind::Case, p);
        s->value = expr();
        skipNewlines();
        while (!isEnd(Kw::Select)) {
            if (atEnd()) expected("'End Select'");
            CaseArm arm;
            arm.pos = pos();
            expectKw(Kw::Case, "Case");
            if (acceptKw(Kw::Else)) {
                arm.isElse = true;
            } else {
                do {
                    CaseArm::Label l;
                    l.low = expr();
                    if (acceptKw(Kw::To)) l.high = expr();
                    arm.labels.push_back(std::move(l));
                } while (acceptP(","));
            }
            arm.body = block([&] { return isKw(Kw::Case) || isEnd(Kw::Select); }, "End Select");
            s->arms.push_back(std::move(arm));
        }
        advance();
        advance();
        return s;
    }

    // tryStatement = 'Try' block ['Catch' [name ['As' name]] block] ['Finally' block] 'End' 'Try'
    StmtPtr tryStatement(Pos p) {
        auto s = stmt(StmtKind::Try, p);
        auto closes = [&] { return isKw(Kw::Catch) || isKw(Kw::Finally) || isEnd(Kw::Try); };
        s->body.push_back(block(closes, "End Try"));
        bool any = false;
        if (acceptKw(Kw::Catch)) {
            any = true;
            if (isName()) {
                advance();  // the caught object is not named in this language
                if (acceptKw(Kw::As)) expectIdent();
            }
            s->handler = block(closes, "End Try");
        }
        if (acceptKw(Kw::Finally)) {
            auto fin = block([&] { return isEnd(Kw::Try); }, "End Try");
            if (any) {
                auto outer = stmt(StmtKind::Try, p);
                outer->body.push_back(std::move(s));
                outer->finallyBody = std::move(fin);
                s = std::move(outer);
            } else {
                s->finallyBody = std::move(fin);
            }
            any = true;
        }
        if (!any) expected("'Catch'");
        expectEnd(Kw::Try, "End Try");
        return s;
    }

    // operand = primary
    ExprPtr operand() override { return primary(); }

    Program prog_;
    bool inRoutine_ = false;
};

}  // namespace

Program parseBasic(std::string_view src) {
    BasicParser p(src);
    return p.program();
}

}  // namespace quillon::script
