// Building expression trees in tests: a fixture with its own node and
// location pools installed as the current procedure, and short makers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"

class ExprTest : public ::testing::Test {
protected:
    ExprTest()
    {
        context.nodePool = &nodes;
        context.locPool = &locs;
    }

    ExprNode *N(uint32_t kind, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        ExprNode *n = context.NewNode(kind);
        n->left = l;
        n->right = r;
        return n;
    }
    ExprNode *C(int64_t value)
    {
        ExprNode *n = N(kExprConstant);
        n->payload.value = value;
        return n;
    }
    ExprNode *Loc(const Location &loc, uint32_t kind = kExprLocation)
    {
        ExprNode *n = N(kind);
        n->payload.location = context.NewLocation(loc);
        return n;
    }
    // A location node on the named place `name`.
    ExprNode *V(const char *name)
    {
        Location loc;
        loc.kind = kLocName;
        loc.name = name;
        return Loc(loc);
    }
    ExprNode *Reg(uint16_t number, uint32_t kind = kExprLocation)
    {
        Location loc;
        loc.kind = kLocRegister;
        loc.reg = number;
        return Loc(loc, kind);
    }
    ExprNode *Label(int number)
    {
        ExprNode *n = N(kExprLabel);
        n->payload.label = number;
        return n;
    }
    static std::string P(const ExprNode *node)
    {
        String s;
        ExprNode::Print(node, s);
        return s.Text();
    }

    // Destroyed in reverse: the scope first, then the context (which frees
    // the names of its locations), then the pools.
    PoolAllocator nodes{"test.nodes", sizeof(ExprNode)};
    PoolAllocator locs{"test.locs", sizeof(Location)};
    ProcContext context;
    ProcContextScope scope{&context};
};
