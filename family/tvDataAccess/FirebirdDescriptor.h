// A descriptor (XSQLDA) of a statement's input or output variables, malloc'ed as the client
// library expects. It owns the descriptor and, once AllocateOutput ran, the buffers and
// null indicators its variables point at.
#pragma once

#include <ibase.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace tvda::firebird {

class Descriptor {
public:
    explicit Descriptor(short n = 1) { Resize(n); }
    // A fresh descriptor of room for `n` variables (at least 1); what was described is gone.
    void Resize(short n);
    XSQLDA* get() const { return da_.get(); }
    short count() const { return da_->sqld; }
    XSQLVAR& var(int i) const { return da_->sqlvar[i]; }

    // Gives every output variable a buffer and a null indicator. Types the dataset has no
    // reading for are asked for as text, which the server converts.
    void AllocateOutput();

private:
    struct FreeDa {
        void operator()(XSQLDA* p) const { std::free(p); }
    };
    std::unique_ptr<XSQLDA, FreeDa> da_;
    std::unique_ptr<char[]> data_;
    std::vector<short> indicators_;
};

}  // namespace tvda::firebird
