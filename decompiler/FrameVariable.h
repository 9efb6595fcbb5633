// FrameVariable: a variable the calling-convention inference or the frame
// step makes (a stack parameter or local, a register variable). It owns
// its name and its one storage place, so it outlives the procedure's
// pools; the procedure that made it owns it.
#pragma once

#include <memory>
#include <string>

#include "binfile/Symbol.h"
#include "foundation/NameTable.h"
#include "ircore/Location.h"

class FrameVariable : public Variable {
public:
    FrameVariable(const char *text, const Location &place)
        : text_(text ? text : ""), place_(new Location(place)), name_(new NameEntry(text_.c_str(), this))
    {
        name = name_.get();
        AddLocation(place_.get());
    }
    FrameVariable(const FrameVariable &) = delete;
    FrameVariable &operator=(const FrameVariable &) = delete;

private:
    std::string text_; // the text the name points to
    std::unique_ptr<Location> place_;
    std::unique_ptr<NameEntry> name_;
};
