// The type-analysis step of the pipeline: cast simplification, the values
// of single-assignment temporaries (with the addresses they fold into),
// then the type analysis, and the indexed accesses into variables.
#include <memory>

#include "decompiler/IndexedAccess.h"
#include "decompiler/Proc.h"
#include "decompiler/TypeAnalyzer.h"

void Proc::AnalyzeTypes()
{
    // The analyzer and its records go also when a step throws.
    std::unique_ptr<TypeAnalyzer> analyzer(new TypeAnalyzer(this));
    analyzer->SimplifyCasts();
    // Constants put into their uses may fold into addresses.
    if (ComputeFrame())
        AddressesToSymbols();
    // Marked first: an analysis that throws may have typed some already.
    NoteTypedVariables();
    analyzer->Run();
    // What the types leave as "*(T *)(&v + i * n)" reads as v's elements.
    IndexVariableAccesses(*this);
}
