// TestVariable: a variable a test holds by itself. The engine's variables
// belong to a symbol table, a function or a procedure, so Variable's own
// destructor is not public.
#pragma once

#include "binfile/Symbol.h"

class TestVariable : public Variable {
public:
    using Variable::Variable;
    ~TestVariable() override = default;
};
