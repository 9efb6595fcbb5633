// CompilerInfo: the base compiler model.
#include "processors/CompilerInfo.h"

CompilerInfo::~CompilerInfo() {}

bool CompilerInfo::FindNextProcStart(Address &, BinaryFile *) { return false; }

bool CompilerInfo::AnalyzeEntry(Address, BinaryFile *) { return false; }

// An input of length 0 empties the output just as one without a buffer does; any other text is
// copied unchanged.
void CompilerInfo::Demangle(const String &in, String &out)
{
    if (in.HasBuffer() && in.Length() > 0)
        out.Assign(in.Text());
    else
        out.Clear();
}
