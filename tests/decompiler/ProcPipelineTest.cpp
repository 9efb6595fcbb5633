// The step tables of the procedure pipeline: which steps each level runs
// and in what order, and the steps of the intermediate-code build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompiler/ProcPipeline.h"

namespace {

std::vector<std::string> Names(const std::vector<const char *> &names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

// Each level adds to the one below: idioms, symbols and call results at
// 1; the propagation of temporaries, frame references and returns at 2;
// the expression propagation and folding at 3; the call parameters at 4
// (if statements and local variables after them); simplification and
// structuring at 5; the type analysis from 6. Addresses become symbols
// after the level's last propagation or call parameters.
TEST(PipelineSteps, EachLevelRunsItsStepsInOrder)
{
    const std::vector<std::string> level0 = {"CreateIfStatements", "TempsToLocalVars"};
    const std::vector<std::string> level1 = {"TranslateIdioms",    "LocationsToSymbols", "AssignCallResults",
                                             "AddressesToSymbols", "CreateIfStatements", "TempsToLocalVars"};
    const std::vector<std::string> level2 = {
        "TranslateIdioms",    "LocationsToSymbols", "AssignCallResults", "PropagateTemps",
        "RemoveFrameReferences", "DuplicateReturns", "AddressesToSymbols", "CreateIfStatements",
        "TempsToLocalVars"};
    const std::vector<std::string> level3 = {
        "TranslateIdioms",    "LocationsToSymbols",   "AssignCallResults",  "PropagateTemps",
        "RemoveFrameReferences", "DuplicateReturns",  "PropagateExpressions", "FoldConstants",
        "AddressesToSymbols", "CreateIfStatements",   "TempsToLocalVars"};
    const std::vector<std::string> level4 = {
        "TranslateIdioms",       "LocationsToSymbols",  "AssignCallResults",       "PropagateTemps",
        "RemoveFrameReferences", "DuplicateReturns",    "PropagateExpressions",    "FoldConstants",
        "PropagateIntoCalls",    "RemoveStackPointerNoise", "ForwardStubArguments", "JoinWideArguments",
        "AddressesToSymbols",    "AssignHiddenResults", "FloatResultsToTemps",     "PairResultsToTemps",
        "JoinWordPairStores",    "CreateIfStatements",
        "TempsToLocalVars",      "ReturnHiddenResult",  "JoinStructArguments", "NarrowStackConstantArguments"};
    const std::vector<std::string> level5 = {
        "TranslateIdioms",       "LocationsToSymbols",  "AssignCallResults",       "PropagateTemps",
        "RemoveFrameReferences", "DuplicateReturns",    "PropagateExpressions",    "FoldConstants",
        "PropagateIntoCalls",    "RemoveStackPointerNoise", "ForwardStubArguments", "JoinWideArguments",
        "AddressesToSymbols",    "AssignHiddenResults", "FloatResultsToTemps",     "PairResultsToTemps",
        "JoinWordPairStores",    "CreateIfStatements",
        "SimplifyStatements",    "StructureStatements", "TempsToLocalVars",        "ReturnHiddenResult",
        "JoinStructArguments", "NarrowStackConstantArguments"};
    std::vector<std::string> level6 = level5;
    level6.pop_back();
    level6.pop_back();
    level6.pop_back();
    for (const char *name : {"SimplifyCasts", "ComputeFrame", "RunTypeAnalyzer", "FoldFloatConstants",
                             "IndexVariableAccesses", "ReturnHiddenResult", "JoinStructArguments", "NarrowStackConstantArguments"})
        level6.push_back(name);

    const struct {
        int32_t level;
        const std::vector<std::string> &steps;
    } cases[] = {
        {INT32_MIN, level0}, {-1, level0}, {0, level0}, {1, level1}, {2, level2}, {3, level3},
        {4, level4},         {5, level5},  {6, level6}, {8, level6}, {9, level6}, {INT32_MAX, level6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Names(PipelineStepNames(c.level)), c.steps) << "level " << c.level;
}

// The calling-convention inference builds the same code without the
// intervals, which only the structuring and the renaming read.
TEST(PipelineSteps, BuildRunsItsStepsInOrder)
{
    const std::vector<std::string> build = {
        "FreeAnalysis",         "ForgetTypedVariables", "ResetVariables",      "SweepVariables",
        "BuildBlocks",          "TranslateInstructions", "BuildStatements",    "MarkMemoryReferences",
        "SplitSequences",       "SetFlagsFromResults",  "CompareThroughJoins", "ResolveBranchTargets",
        "TailJumpsToCalls",     "SelectsFromBranches",  "ComputeIntervals"};
    EXPECT_EQ(Names(BuildStepNames(false)), build);
    std::vector<std::string> inferring = build;
    inferring.pop_back();
    EXPECT_EQ(Names(BuildStepNames(true)), inferring);
}

} // namespace
