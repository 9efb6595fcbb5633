// FrameVariable: a variable a procedure makes (a stack parameter or local,
// a register variable, the local of a temporary). It owns its name and its
// one storage place, so it outlives the procedure's pools. Only the
// procedure's ProcVariables makes and deletes one.
#pragma once

#include <memory>
#include <string>

#include "binfile/Symbol.h"
#include "foundation/NameTable.h"
#include "ircore/Location.h"

class ProcVariables;

class FrameVariable : public Variable {
public:
    FrameVariable(const FrameVariable &) = delete;
    FrameVariable &operator=(const FrameVariable &) = delete;

private:
    friend class ProcVariables;

    FrameVariable(const char *text, const Location &place)
        : text_(text ? text : ""), place_(new Location(place)), name_(new NameEntry(text_.c_str(), this))
    {
        name = name_.get();
        AddLocation(place_.get());
    }
    ~FrameVariable() override = default;

    const ProcVariables *owner_ = nullptr; // the container that made it
    bool listed_ = false;                  // mark of the owner's sweep
    std::string text_;                     // the text the name points to
    std::unique_ptr<Location> place_;
    std::unique_ptr<NameEntry> name_;
};
