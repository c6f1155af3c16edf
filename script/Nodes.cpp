/*
 * Runs the larger node operations: abort polling and the per-statement hook, array and string
 * indexing, calls to script routines and host functions, and counting loops, case statements and
 * try blocks. They share the Ctx. top and end bound the free part of a value stack, and base
 * points at the running routine's frame. cur is the statement used for error positions, and depth
 * counts nested calls. Errors travel as RuntimeError, and code that catches one calls placeError
 * with the Ctx before rethrowing.
 */
#include "Nodes.h"

#include <cmath>

namespace quillon::script {

// Takes its position from the current statement, or 0,0 when none is set.
void throwAbort(const Ctx& c) {
    throw RuntimeError("Script aborted", c.cur ? c.cur->line : 0, c.cur ? c.cur->col : 0, true);
}

// The abort flag is read before the hook and again after it, so an abort requested while the hook
// ran stops the script before this statement. A RuntimeError from the hook is placed and rethrown
// as is; any other std::exception becomes a RuntimeError at this statement's line and column.
void poll(Ctx& c, const StmtNode* s) {
    if (c.abort->load(std::memory_order_relaxed)) throwAbort(c);
    if (c.hook && *c.hook) {
        try {
            (*c.hook)(s->line, s->col);
        } catch (RuntimeError& e) {
            placeError(e, c);
            throw;
        } catch (const std::exception& e) {
            throw RuntimeError(e.what(), s->line, s->col);
        }
        if (c.abort->load(std::memory_order_relaxed)) throwAbort(c);
    }
}

// ---- indexing -------------------------------------------------------------------------

namespace {

// For example i = 5, lo = 0, hi = 3 gives "Index 5 out of bounds 0..3".
std::string boundsText(int64_t i, int64_t lo, int64_t hi) {
    return "Index " + std::to_string(i) + " out of bounds " + std::to_string(lo) + ".." + std::to_string(hi);
}

// Integers are used directly and arrays are rejected; any other value goes through toInt.
int64_t indexOf(const Value& idx) {
    if (idx.isInt()) return idx.rawInt();
    if (idx.isArray()) throw RuntimeError("Type mismatch: an array cannot be an index");
    return idx.toInt();
}

[[noreturn]] void notIndexable(const Value& v) {
    const char* what = v.isEmpty() ? "an unassigned value" : v.isNull() ? "Null" : "a value that is neither array nor string";
    throw RuntimeError(std::string("Cannot index ") + what);
}

}  // namespace

// The index is evaluated before the base. Asking the base for ref first reads the element in place
// without copying the whole array; only a base without storage, such as a call result, is
// evaluated into tmp. A reference value is followed one level to the variable it names.
Value IndexNode::eval(Ctx& c) const {
    Value idxv = index_->eval(c);
    int64_t i = indexOf(idxv);
    Value tmp;
    const Value* p = base_->ref(c);
    if (!p) {
        tmp = base_->eval(c);
        p = &tmp;
    }
    if (p->isRef()) p = p->rawRef();
    if (p->isArray()) {
        const ArrRep& a = p->rawArray();
        // Unsigned subtraction folds both bounds into one test: with low 1 and three items, i = 0
        // wraps to a huge k and fails, while i = 3 gives k = 2, the last item.
        uint64_t k = uint64_t(i - a.low);
        if (k >= a.items.size()) throw RuntimeError(boundsText(i, a.low, p->high()));
        return a.items[k];
    }
    if (p->isString()) {
        std::string_view s = p->rawString();
        // strBase_ is the index of the first character: with 1 and "abc", i = 1 gives "a", and the
        // range reported is 1..3.
        uint64_t k = uint64_t(i - strBase_);
        if (k >= s.size()) throw RuntimeError(boundsText(i, strBase_, int64_t(s.size()) - 1 + strBase_));
        return Value(s.substr(k, 1));
    }
    notIndexable(*p);
}

// Only an array element has a Value of its own to point at, so a string base is an error here;
// assign writes string characters by rebuilding the string instead.
Value* IndexNode::mutRef(Ctx& c) const {
    Value idxv = index_->eval(c);
    int64_t i = indexOf(idxv);
    Value* p = base_->mutRef(c);
    if (!p) throw RuntimeError("Left side cannot be assigned to");
    if (!p->isArray()) {
        if (p->isString()) throw RuntimeError("A character of a string is not an array");
        notIndexable(*p);
    }
    ArrRep& a = p->mutableArray();
    uint64_t k = uint64_t(i - a.low);
    if (k >= a.items.size()) throw RuntimeError(boundsText(i, a.low, a.low + int64_t(a.items.size()) - 1));
    return &a.items[k];
}

void IndexNode::assign(Ctx& c, Value v) const {
    Value idxv = index_->eval(c);
    int64_t i = indexOf(idxv);
    Value* p = base_->mutRef(c);
    if (!p) throw RuntimeError("Left side cannot be assigned to");
    if (p->isArray()) {
        ArrRep& a = p->mutableArray();
        uint64_t k = uint64_t(i - a.low);
        if (k >= a.items.size()) throw RuntimeError(boundsText(i, a.low, a.low + int64_t(a.items.size()) - 1));
        // The element is converted to the declared element type when the node has one.
        if (elem_) coerceFast(v, *elem_);
        a.items[k] = std::move(v);
        return;
    }
    if (p->isString()) {
        std::string s(p->rawString());
        uint64_t k = uint64_t(i - strBase_);
        if (k >= s.size()) throw RuntimeError(boundsText(i, strBase_, int64_t(s.size()) - 1 + strBase_));
        // An integer is stored as the byte char(v); any other value must convert to a string of
        // exactly one character, so "ab" or an empty string fails.
        std::string ch = v.isInt() ? std::string(1, char(v.rawInt())) : v.toString();
        if (ch.size() != 1) throw RuntimeError("Type mismatch: a character is expected");
        s[k] = ch[0];
        *p = Value(s);
        return;
    }
    notIndexable(*p);
}

// ---- calls ----------------------------------------------------------------------------

namespace {

// Two limits: the call depth counter, and the address of a local variable, which counts as too
// deep once it falls below stackLimit.
void checkDepth(Ctx& c) {
    char probe;
    if (c.depth >= Ctx::kMaxCallDepth || reinterpret_cast<uintptr_t>(&probe) < c.stackLimit)
        throw RuntimeError("Stack overflow: routine calls nested too deep");
}

}  // namespace

// Frame layout: slot 0 holds the result, slots 1 to the argument count hold the parameters, and
// the remaining slots start from r_->init. The frame is carved from c.top after checking there is
// room up to c.end. Restore's destructor empties the slots and resets top, base, cur and depth
// even when the body throws.
Value CallRoutineNode::eval(Ctx& c) const {
    checkDepth(c);
    const size_t n = r_->frameSize();
    if (size_t(c.end - c.top) < n) throw RuntimeError("Stack overflow: routine calls nested too deep");
    Value* frame = c.top;
    Value* callerBase = c.base;
    const StmtNode* callerCur = c.cur;
    c.top += n;
    ++c.depth;
    // Whatever happens, the frame is emptied and the caller's state comes back.
    struct Restore {
        Ctx& c;
        Value* frame;
        size_t n;
        Value* base;
        const StmtNode* cur;
        ~Restore() {
            for (size_t k = 0; k < n; ++k) frame[k] = Value();
            c.top = frame;
            c.base = base;
            c.cur = cur;
            --c.depth;
        }
    } restore{c, frame, n, callerBase, callerCur};

    bool writeBack = false;
    for (size_t k = 0; k < args_.size(); ++k) {
        const ArgNode& a = args_[k];
        Value& slot = frame[k + 1];
        if (a.byRef) {
            // A by-reference argument with storage becomes a reference to it, flattened so a
            // reference parameter passed on points at the original variable. An argument without
            // storage is copied instead and, through writeBack, assigned back after the call.
            if (Value* p = a.expr->ref(c)) {
                slot = Value::ref(p->isRef() ? p->rawRef() : p);
                continue;
            }
            writeBack = true;
        }
        // c.base still points at the caller's frame here, so argument expressions read the
        // caller's locals; the switch to the new frame happens only after every argument is in
        // place.
        slot = a.expr->eval(c);
        if (a.type) coerceFast(slot, *a.type);
    }
    for (size_t k = args_.size() + 1; k < n; ++k) frame[k] = r_->init[k];
    frame[0] = r_->init[0];
    c.base = frame;
    try {
        r_->body->exec(c);
    } catch (RuntimeError& e) {
        // Placed before Restore resets c.cur, so the position lies inside the called routine.
        placeError(e, c);
        throw;
    }
    Value result = std::move(frame[0]);
    // Restored before the write-back so the argument expressions assign into the caller's frame.
    c.base = callerBase;
    c.cur = callerCur;
    if (writeBack) {
        for (size_t k = 0; k < args_.size(); ++k) {
            const ArgNode& a = args_[k];
            // Slots still holding a reference were written through during the call and need no
            // copy.
            if (a.byRef && !frame[k + 1].isRef()) a.expr->assign(c, std::move(frame[k + 1]));
        }
    }
    return result;
}

// Functions marked runOnly are refused while c.compileTime is set. A native function gets a
// pointer and a count, a host function gets upper and the vector. Every exception leaves as a
// RuntimeError placed at the call.
Value CallFunctionNode::invoke(Ctx& c, std::vector<Value>& a) const {
    try {
        if (f_->runOnly && c.compileTime)
            throw RuntimeError(f_->name + " cannot be called from an initializer: initializers run once, while "
                                          "the rule compiles; call it in the rule's body");
        if (f_->native) return f_->native(c, a.data(), a.size());
        return f_->host(f_->upper, a);
    } catch (RuntimeError& e) {
        placeError(e, c);
        throw;
    } catch (const std::bad_alloc&) {
        RuntimeError e("Out of memory in " + f_->name);
        placeError(e, c);
        throw e;
    } catch (const std::exception& ex) {
        RuntimeError e(ex.what());
        placeError(e, c);
        throw e;
    } catch (...) {
        RuntimeError e("Unknown error in " + f_->name);
        placeError(e, c);
        throw e;
    }
}

// Reuses buf_ for the arguments unless an eval of this same node is already running, as in a
// recursive routine, when a local vector is used; Busy clears the vector and restores the flag on
// every exit.
Value CallFunctionNode::eval(Ctx& c) const {
    std::vector<Value> own;
    std::vector<Value>& a = busy_ ? own : buf_;
    struct Busy {
        bool& b;
        bool was;
        std::vector<Value>& a;
        ~Busy() { a.clear(); b = was; }
    } busy{busy_, busy_, a};
    busy_ = true;
    for (const ArgNode& arg : args_) {
        a.push_back(arg.expr->eval(c));
        if (arg.type) coerceFast(a.back(), *arg.type);
    }
    Value r = invoke(c, a);
    // By-reference arguments are assigned back from the vector, so changes the function made to
    // a[k] reach the caller's variables; a procedure's result is then replaced by an empty Value.
    for (size_t k = 0; k < args_.size(); ++k)
        if (args_[k].byRef) args_[k].expr->assign(c, std::move(a[k]));
    if (f_->isFunction) coerceFast(r, f_->result);
    else r = Value();
    return r;
}

// ---- statements -----------------------------------------------------------------------

Flow ForNode::exec(Ctx& c) const {
    Value from = from_->eval(c);
    Value to = to_->eval(c);
    // from, to and step are each evaluated once, in that order; without a step the default is -1
    // for downto and 1 otherwise.
    Value step = step_ ? step_->eval(c) : Value(int64_t(down_ ? -1 : 1));
    Value fn = from.toNumber(), tn = to.toNumber(), sn = step.toNumber();
    if (fn.isInt() && tn.isInt() && sn.isInt()) {
        int64_t i = fn.rawInt(), last = tn.rawInt(), st = sn.rawInt();
        if (st == 0) throw RuntimeError("For loop step is zero");
        while (st > 0 ? i <= last : i >= last) {
            loopPoll(c);
            var_->assign(c, Value(i));
            Flow f = runStmt(c, body_.get());
            if (f == Flow::Break) break;
            if (f == Flow::Exit) return f;
            // stop before the counter would pass the end (and never overflow)
            if (st > 0 ? last - i < st : i - last < -st) break;
            i += st;
        }
        return Flow::Normal;
    }
    // Reals: each pass recomputes the counter from k, and the end gets a tolerance of a billionth
    // of the step, so a bound missed only by rounding still gets its pass. A NaN bound fails the
    // comparison and ends the loop before any pass.
    double i = fn.toDouble(), last = tn.toDouble(), st = sn.toDouble();
    if (st == 0 || std::isnan(st)) throw RuntimeError("For loop step is zero");
    for (int64_t k = 0;; ++k) {
        double x = i + double(k) * st;  // no accumulated rounding
        if (st > 0 ? !(x <= last + std::fabs(st) * 1e-9) : !(x >= last - std::fabs(st) * 1e-9)) break;
        loopPoll(c);
        var_->assign(c, Value(x));
        Flow f = runStmt(c, body_.get());
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    }
    return Flow::Normal;
}

// Picks the first arm with a matching label: ranges are inclusive and single labels use
// compareValues. Labels are evaluated in order up to the first hit. Failing that it picks the else
// arm, and failing both, nothing runs. With fall-through, later arms keep running until one ends
// with a Break, which the switch consumes, or with another non-Normal flow, which is passed up.
Flow CaseNode::exec(Ctx& c) const {
    Value v = subject_->eval(c);
    size_t start = arms_.size();
    for (size_t k = 0; k < arms_.size() && start == arms_.size(); ++k) {
        for (const Label& l : arms_[k].labels) {
            Value lo = l.low->eval(c);
            bool hit;
            if (l.high) {
                Value hi = l.high->eval(c);
                hit = compareOp(Cmp::Ge, v, lo) && compareOp(Cmp::Le, v, hi);
            } else {
                hit = compareValues(v, lo) == 0;
            }
            if (hit) { start = k; break; }
        }
    }
    if (start == arms_.size()) {
        for (size_t k = 0; k < arms_.size(); ++k)
            if (arms_[k].isElse) { start = k; break; }
    }
    for (size_t k = start; k < arms_.size(); ++k) {
        Flow f = runStmt(c, arms_[k].body.get());
        if (f == Flow::Break && fall_) return Flow::Normal;  // C break leaves the switch
        if (f != Flow::Normal) return f;
        if (!fall_) break;
    }
    return Flow::Normal;
}

Flow TryNode::exec(Ctx& c) const {
    Flow f = Flow::Normal;
    // Finally form: on a RuntimeError the finally block runs and the error is rethrown; otherwise
    // a non-Normal flow from the finally block wins over the body's.
    if (finally_) {
        try {
            f = runStmt(c, body_.get());
        } catch (RuntimeError& e) {
            placeError(e, c);
            runStmt(c, finally_.get());
            throw;
        }
        Flow g = runStmt(c, finally_.get());
        return g != Flow::Normal ? g : f;
    }
    try {
        f = runStmt(c, body_.get());
    } catch (RuntimeError& e) {
        // An aborted error skips the handler, so a handler cannot swallow an abort.
        if (e.aborted()) throw;
        // The message stays on c.handled, innermost last, while the handler runs; Pop removes it
        // however the handler ends.
        c.handled.push_back(e.what());
        struct Pop {
            Ctx& c;
            ~Pop() { c.handled.pop_back(); }
        } pop{c};
        return runStmt(c, handler_.get());
    }
    return f;
}

}  // namespace quillon::script
