// The type-analysis step of the pipeline.
#include "decompiler/Proc.h"

void Proc::AnalyzeTypes() {}
