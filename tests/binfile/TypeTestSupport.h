// Builders of small type graphs for the type tests; the graph owns every
// type and member it makes.
#pragma once

#include "binfile/Type.h"

#include <memory>
#include <vector>

// Each Type and Member sits in its own unique_ptr, so the raw pointers handed out stay valid while
// the vectors grow, until the graph is destroyed.
class TypeGraph {
public:
    // Fields not set here keep Type's zero defaults; callers assign dims, dimCount or a cyclic
    // target afterwards.
    Type *Make(uint32_t kind, const char *name = "", uint16_t size = 0, Type *target = nullptr)
    {
        types_.push_back(std::make_unique<Type>());
        Type *t = types_.back().get();
        t->kind = kind;
        t->name = name;
        t->size = size;
        t->target = target;
        return t;
    }
    Member *NewMember(const char *name, uint32_t offset, Type *type)
    {
        members_.push_back(std::make_unique<Member>());
        Member *m = members_.back().get();
        m->name = name;
        m->offset = offset;
        m->type = type;
        return m;
    }
    Member *AddMember(Type *to, const char *name, uint32_t offset, Type *type)
    {
        Member *m = NewMember(name, offset, type);
        to->AddMember(m);
        return m;
    }
    // A base is stored as an unnamed Member: the offset is where the base starts, and the type may
    // be null.
    Member *AddBase(Type *to, uint32_t offset, Type *type)
    {
        Member *m = NewMember("", offset, type);
        to->bases.Append(m);
        return m;
    }

private:
    std::vector<std::unique_ptr<Type>> types_;
    std::vector<std::unique_ptr<Member>> members_;
};
