// Proc: the C text of a procedure (prototype, declarations, blocks in
// printing order), the declaration line of a variable, the printing order
// of the blocks, and the trace dumps of the pipeline.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Module.h"
#include "binfile/Type.h"
#include "binfile/VariablePlaces.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/DecompileSettings.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "ir/ExprNode.h"
#include "foundation/HypertextText.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "foundation/TStream.h"
#include "ircore/Location.h"
#include "ir/PrintSwitches.h"
#include "ir/ProjectServices.h"
#include "processors/Processor.h"
#include "processors/Register.h"

namespace {

// Columns a declaration is padded to before its location comments.
constexpr int kDeclWidth = 40;

// The processor whose register names declarations show: the main file's.
Processor *DeclProcessor(const BinaryFile *own)
{
    ProjectServices *services = GetProjectServices();
    const BinaryFile *main = services ? services->MainFile() : nullptr;
    if (main && main->processor)
        return main->processor;
    return own ? own->processor : nullptr;
}

// While a procedure prints its blocks: the types its parameters and
// declared locals give the registers (by root register) and temporaries
// they live in, answered through the procedure's context.
class DeclaredPlaces {
public:
    explicit DeclaredPlaces(Proc &proc) : context_(proc.Context())
    {
        Processor *cpu = proc.file ? proc.file->processor : nullptr;
        auto note = [&](const Variable *variable) {
            const VarLocation *first =
                variable && variable->type && !variable->locations.IsEmpty() ? variable->locations.Items()[0] : nullptr;
            const Location *place = first ? first->location : nullptr;
            if (place && place->kind == kLocRegister)
                registers_.emplace_back(Root(cpu, place->reg), variable->type);
            else if (place && place->kind == kLocTemp)
                temps_.emplace_back(place->value, variable->type);
        };
        for (const Variable *param : proc.Params())
            note(param);
        for (const Variable *local : proc.Analysis().declaredLocals)
            note(local);
        if (registers_.empty() && temps_.empty())
            return;
        saved_ = context_.declaredType;
        context_.declaredType = [this, cpu](const Location &place) -> const Type * {
            if (place.kind == kLocRegister) {
                const int root = Root(cpu, place.reg);
                for (const auto &entry : registers_)
                    if (entry.first == root)
                        return entry.second;
            } else if (place.kind == kLocTemp) {
                for (const auto &entry : temps_)
                    if (entry.first == place.value)
                        return entry.second;
            }
            return nullptr;
        };
        installed_ = true;
    }
    ~DeclaredPlaces()
    {
        if (installed_)
            context_.declaredType = saved_;
    }
    DeclaredPlaces(const DeclaredPlaces &) = delete;
    DeclaredPlaces &operator=(const DeclaredPlaces &) = delete;

private:
    static int Root(Processor *cpu, int reg)
    {
        const int root = cpu ? cpu->GetRootRegister(reg) : reg;
        return root >= 0 ? root : reg;
    }

    ProcContext &context_;
    std::function<const Type *(const Location &)> saved_;
    std::vector<std::pair<int, const Type *>> registers_;
    std::vector<std::pair<int64_t, const Type *>> temps_;
    bool installed_ = false;
};

// Counts steps of TraceStep over the program's life.
int gTraceStepCounter = 0;

} // namespace

void PrepareOutput(Proc &proc, ProcAnalysis &analysis)
{
    ProcScope scope(&proc);
    // A declared parameter kept in a frame slot is in the locals but is
    // declared by the prototype. A register or frame-slot local that no
    // statement names (a saved register, or the slot it was saved in,
    // once the prologue and epilogue went) is not declared.
    std::unordered_set<const Symbol *> named;
    std::vector<uint8_t> namedRegisters;
    Processor *cpu = proc.file ? proc.file->processor : nullptr;
    auto rootOf = [cpu](int reg) {
        const int root = cpu ? cpu->GetRootRegister(reg) : reg;
        return root >= 0 ? root : reg;
    };
    // (The trace dumps of the pipeline show every local.)
    const bool statementsKnown = !analysis.blocks.IsEmpty() && !gListOrder;
    if (statementsKnown)
        ForEachExpression(proc, [&](ExprNode *tree) {
            ExprNode::VisitPreOrder(tree, [&](ExprNode *node) {
                if (node->kind == kExprSymbol && node->payload.symbol) {
                    named.insert(node->payload.symbol);
                } else if (ExprNode::IsRegister(node)) {
                    const int root = rootOf(ExprNode::RegisterNumber(node));
                    if (root >= 0 && root < (1 << 16)) {
                        if (static_cast<size_t>(root) >= namedRegisters.size())
                            namedRegisters.resize(static_cast<size_t>(root) + 1, 0);
                        namedRegisters[static_cast<size_t>(root)] = 1;
                    }
                }
                return ExprNode::Walk::kDescend;
            });
            return tree;
        });
    auto unnamed = [&](const Variable *local) {
        const VarLocation *first = local && !local->locations.IsEmpty() ? local->locations.Items()[0] : nullptr;
        if (!statementsKnown || !first || !first->location)
            return false;
        if (first->location->kind == kLocFrame)
            return named.count(local) == 0;
        if (first->location->kind != kLocRegister)
            return false;
        const size_t root = static_cast<size_t>(rootOf(first->location->reg));
        return root >= namedRegisters.size() || !namedRegisters[root];
    };
    analysis.declaredLocals.RemoveAll();
    for (Variable *local : proc.Locals()) {
        if (proc.function && proc.function->parameters.IndexOf(local) >= 0)
            continue;
        if (unnamed(local))
            continue;
        analysis.declaredLocals.Append(local);
    }
    analysis.unnamedParams.RemoveAll();
    for (const Variable *param : proc.Params())
        if (unnamed(param))
            analysis.unnamedParams.Append(param);

    if (gListOrder) {
        analysis.outputBlocks.RemoveAll();
        analysis.outputBlocks.Reserve(analysis.blocks.Count());
        for (BasicBlock *block : analysis.blocks)
            analysis.outputBlocks.Append(block);
    } else {
        proc.OrderBlocks(analysis.outputBlocks);
    }
    proc.stats.blocks += analysis.outputBlocks.Count();
}

int Proc::Print(TStream &out)
{
    ProcScope scope(this);
    String address;
    Entry().ToString(address);
    String comment;
    comment.Printf("// addr = %s", address.Text());

    if (ranLevel < askedLevel)
        out.Printf("// Decompiled at level %d (level %d asked): the steps above level %d are not built yet\n",
                   ranLevel, askedLevel, ranLevel);
    if (gShowProcHeader)
        PrintHeaderComments(out);
    if (gShowFrameReport)
        PrintFrameReport(out);

    const Variable *hidden = function ? nullptr : HiddenResultParam();
    // Names from the file are hypertext: their "@" doubled.
    if (function) {
        if (function->sourceFile && function->declLine > 0) {
            comment.Append("  --  defined in '");
            AppendHypertextName(comment, function->sourceFile->path.Text());
            comment.Printf("' at line %d", static_cast<int>(function->declLine));
        }
        // The prototype's type links stay links; its names are escaped.
        String prototype;
        function->PrintPrototype(prototype, true, true);
        std::string text = prototype.Text();
        // A procedure described by the prototype of another name (the
        // decorated "_name" of "name") keeps its own name.
        const char *own = NameText();
        if (own && *own && std::strcmp(own, function->NameText()) != 0) {
            String from;
            String to;
            AppendHypertextName(from, function->NameText());
            AppendHypertextName(to, own);
            const std::string called = std::string(from.Text()) + "(";
            const size_t at = text.find(called);
            if (from.Text()[0] && at != std::string::npos)
                text.replace(at, called.size() - 1, to.Text());
        }
        out << text.c_str();
    } else {
        const char *own = NameText();
        if (own && *own) {
            String linked;
            AppendHypertextName(linked, own);
            out << linked.Text();
        } else {
            const char *text = address.Text();
            out << "L" << (std::strlen(text) > 2 ? text + 2 : "");
            comment = "";
        }
        out << "(";
        // A procedure that takes further arguments after its named ones
        // (va_start) ends its list with "...". The address of a structure
        // the procedure returns is no parameter of its callers' calls: it
        // is declared in the body.
        const bool further = variadic || variadicRegisters;
        GrowableArray<Variable *> shown;
        for (Variable *param : params)
            if (param != hidden && !SecondWordOf(param))
                shown.Append(param);
        if (shown.Count() > 0 || further) {
            out << "\n";
            for (int i = 0; i < shown.Count(); ++i)
                PrintVariableDecl(shown.Items()[i], out, "    ", i + 1 < shown.Count() || further ? "," : "", "\n");
            if (further)
                out << "    ...\n";
        }
        out << ")";
    }
    out << "\n{";
    if (!comment.IsEmpty())
        out << comment.Text();
    out << "\n";
    if (hidden && !function)
        PrintVariableDecl(hidden, out, "    ", ";", ", the address of the caller's buffer for the result\n");
    // The second word of an 8-byte parameter (a double or a long long in a
    // register pair or two stack words) is part of the first one's value:
    // its callers pass one argument there. The body may still name it;
    // where it does not, it is not declared.
    if (!function)
        for (Variable *param : params)
            if (const Variable *first = param != hidden && analysis_.unnamedParams.IndexOf(param) < 0
                                            ? SecondWordOf(param)
                                            : nullptr) {
                std::string name = first->NameText();
                const Location *low = FirstLocation(first);
                Processor *cpu = file ? file->processor : nullptr;
                if (const Register *reg = low && low->kind == kLocRegister && cpu ? cpu->GetRegister(low->reg) : nullptr)
                    name = std::string("__") + reg->name.Text();
                const std::string end = ", the second word of " + name + "\n";
                PrintVariableDecl(param, out, "    ", ";", end.c_str());
            }

    if (function) {
        GrowableArray<Symbol *> variables;
        function->CollectVariables(variables);
        for (Symbol *symbol : variables) {
            if (!symbol || symbol->kind != kSymVariable)
                continue;
            Variable *variable = static_cast<Variable *>(symbol);
            if (function->parameters.IndexOf(variable) >= 0 || locals.IndexOf(variable) >= 0)
                continue;
            PrintVariableDecl(variable, out, "    ", ";", "\n");
        }
        // The prototype is the function's: a stack slot above the frame
        // that none of its parameters names (PowerPC's link-register save
        // word) is used in the body all the same, so it is declared here.
        for (Variable *param : params) {
            const VarLocation *first = param && !param->locations.IsEmpty() ? param->locations.Items()[0] : nullptr;
            if (!first || !first->location || first->location->kind != kLocFrame ||
                function->parameters.IndexOf(param) >= 0 || locals.IndexOf(param) >= 0)
                continue;
            PrintVariableDecl(param, out, "    ", ";", "\n");
        }
    }
    for (Variable *local : analysis_.declaredLocals)
        PrintVariableDecl(local, out, "    ", ";", "\n");
    if (!analysis_.declaredLocals.IsEmpty())
        out << "\n";

    // The blocks read the registers and temporaries as declared above.
    DeclaredPlaces declared(*this);
    for (const BasicBlock *block : analysis_.outputBlocks) {
        String text;
        if (gBlockLabels)
            text.Printf("L%d:\n", block->number);
        block->Print(text, 1);
        out << text.Text();
    }
    out << "}\n\n";
    return 0;
}

const Variable *Proc::SecondWordOf(const Variable *param) const
{
    const Location *place = FirstLocation(param);
    Processor *cpu = file ? file->processor : nullptr;
    if (!place || !cpu || cpu->pointerSize != 4 || (place->kind != kLocRegister && place->kind != kLocFrame))
        return nullptr;
    for (const Variable *other : params) {
        const Location *low = other != param ? FirstLocation(other) : nullptr;
        if (!low || low->kind != place->kind)
            continue;
        if (low->kind == kLocRegister && place->reg == low->reg + 1 && low->reg < 32 &&
            (pairParams & (1u << low->reg)))
            return other;
        if (low->kind != kLocFrame || place->value != low->value + 4 || low->value < 0)
            continue;
        // 8 bytes by its slot, by its type (where the word after it has
        // none of its own), or handed on whole by this procedure's own
        // calls.
        const Type *type = Type::ResolveAlias(other->type);
        const bool typedWide = type && type->size == 8 && (type->kind == kTypeInteger || type->kind == kTypeFloat);
        const bool handedOn = low->value % 4 == 0 && low->value / 4 < 32 && (wideStackParams & (1u << (low->value / 4)));
        if (low->size == 8 || (typedWide && !param->type) || handedOn)
            return other;
    }
    return nullptr;
}

void Proc::PrintVariableDecl(const Variable *variable, TStream &out, const char *prefix, const char *suffix,
                             const char *lineEnd)
{
    if (!variable)
        return;
    String type;
    if (variable->type) {
        Type::Print(variable->type, type, false, false);
    } else {
        type = "_unknown_";
        CountOne(stats.unknownTypes);
    }
    std::string name = variable->NameText();
    const VarLocation *first = variable->locations.IsEmpty() ? nullptr : variable->locations.Items()[0];
    if (first && first->location && first->location->kind == kLocRegister) {
        Processor *cpu = DeclProcessor(file);
        if (const Register *reg = cpu ? cpu->GetRegister(first->location->reg) : nullptr)
            name = std::string("__") + reg->name.Text();
    }
    // A pointer to a function declares its name inside the type: the
    // type printed "int(*)()*" gives "int(*f)()", "int(*)()**" gives
    // "int(**f)()".
    std::string declared = std::string(type.Text()) + " " + name;
    {
        std::string text = type.Text();
        size_t stars = 0;
        while (!text.empty() && (text.back() == '*' || text.back() == ' ')) {
            stars += text.back() == '*' ? 1 : 0;
            text.pop_back();
        }
        const size_t at = text.find("(*)");
        if (at != std::string::npos)
            declared = text.substr(0, at) + "(" + std::string(std::max<size_t>(stars, 1), '*') + name + ")" +
                       text.substr(at + 3);
    }
    // An array declares its element type before the name and its counts
    // after it: "int[8]" gives "int v[8]".
    if (variable->type && variable->type->kind == kTypeArray && variable->type->target) {
        String element;
        Type::Print(variable->type->target, element, false, false);
        const std::string text = type.Text();
        const size_t at = text.find('[');
        if (at != std::string::npos && text.compare(0, at, element.Text()) == 0)
            declared = std::string(element.Text()) + " " + name + text.substr(at);
    }
    std::string line = prefix ? prefix : "";
    line += declared;
    line += suffix ? suffix : "";
    // Padded by the text shown, then written as hypertext ("@" doubled).
    if (line.size() < static_cast<size_t>(kDeclWidth))
        line.append(static_cast<size_t>(kDeclWidth) - line.size(), ' ');
    std::string linked;
    AppendHypertextName(linked, line.c_str());
    out << linked.c_str();
    if (!lineEnd)
        return;
    for (const VarLocation *place : variable->locations) {
        if (!place || !place->location)
            continue;
        String text;
        place->location->Print(text);
        linked = "   // ";
        AppendHypertextName(linked, text.Text());
        out << linked.c_str();
    }
    out << lineEnd;
}

void Proc::OrderBlocks(GrowableArray<BasicBlock *> &list)
{
    list.RemoveAll();
    if (analysis_.blocks.IsEmpty())
        return;
    BasicBlock::ClearVisited(analysis_.blocks);
    // The exit block, where every return leads, comes last: reached from
    // the first return, it would stand before the blocks of the others
    // (a tail call's among them) and their code would follow the exit.
    BasicBlock *exit = analysis_.exitBlock != analysis_.blocks.Items()[0] ? analysis_.exitBlock : nullptr;
    bool exitReached = false;
    std::vector<BasicBlock *> stack{analysis_.blocks.Items()[0]};
    while (!stack.empty()) {
        BasicBlock *block = stack.back();
        stack.pop_back();
        if (!block || block->visited)
            continue;
        list.Append(block);
        block->visited = 1;
        for (BasicBlock *next : block->successors) {
            if (next && next == exit)
                exitReached = true;
            else if (next && !next->visited)
                stack.push_back(next);
        }
    }
    if (exitReached) {
        list.Append(exit);
        exit->visited = 1;
    }
}

void Proc::TraceDump(const char *heading)
{
    if (!IsTracing())
        return;
    SwitchScope labels(gBlockLabels, 1);
    SwitchScope order(gListOrder, 1);
    Trace(heading);
    String text;
    PrepareOutput(*this, analysis_);
    Print(text);
    Trace(text.Text());
}

void Proc::TraceStep(const char *text)
{
    const int step = gTraceStepCounter++;
    if (!IsTracing())
        return;
    String heading;
    heading.Printf("%d: %s", step, text ? text : "");
    TraceDump(heading.Text());
}
