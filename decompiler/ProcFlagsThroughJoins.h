// A branch on a flags register set by one compare in another block, with
// the compare's operands unchanged on every path to it, reads a copy of
// the compare (a step of building the intermediate code).
#pragma once

class Proc;

void CompareThroughJoins(Proc &proc);
