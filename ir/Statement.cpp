// Statement::Print: the C-like text of a statement and of the lists nested
// in it.
//
//   kStmtAssembly    asm("TEXT");         (the instruction decoded again)
//   kStmtExpression  EXPR;
//   kStmtLabel       Ln:                  (not indented)
//   kStmtGoto        goto Ln;
//   kStmtReturn      return EXPR; / return;
//   kStmtIf          if(C) { ... } else { ... }
//   kStmtDoWhile     do { ... } while(C);
//   kStmtWhile       while(C) { ... }
//   kStmtFor         for(I; C; S) { ... }
//   kStmtSwitch      switch(V) { ... }
//   kStmtCase        case V:              (its body one level deeper)
//   kStmtBreak       break;
//   kStmtContinue    continue;
//   kStmtBlock       { ... }              (the closing brace not indented)
//   kStmtNone        nothing
//   kStmtComment     // TEXT              (not indented)
//
// Nested lists are walked with an explicit stack, so deeply nested code
// prints without recursion; a statement met again inside its own body
// prints nothing there.
#include "ir/Statement.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "foundation/NumberText.h"
#include "foundation/String.h"
#include "foundation/TStream.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ir/PrintSwitches.h"
#include "ir/ProcContext.h"
#include "ir/StatementList.h"
#include "ir/StatementWalk.h"
#include "ir/Statistics.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"

namespace {

// A text sink that appends to a std::string.
class StringSink : public TStream {
public:
    // Keeps only a reference, so the string must outlive the sink.
    explicit StringSink(std::string &out) : out_(out) {}
    TStream &Assign(const char *text) override
    {
        out_.assign(text);
        return *this;
    }
    TStream &Append(const char *text) override
    {
        out_ += text;
        return *this;
    }

private:
    std::string &out_;
};

// The text of the instruction at `address`, decoded afresh from the file
// of the current procedure; empty when no section of the file holds it.
std::string InstructionText(Address address)
{
    // Reads through the file and processor of the current procedure context rather than through
    // anything kept in the statement.
    ProcContext &context = CurrentProcContext();
    BinaryFile *file = context.file;
    Processor *cpu = context.GetProcessor();
    if (!file || !cpu)
        return std::string();
    Section *section = file->FindSectionByAddress(address);
    // Fails, giving empty text, when no section holds the address or the seek to its file offset
    // fails.
    if (!section || !section->ContainsAddress(address) || !file->Seek(section->FileOffsetOf(address)))
        return std::string();
    Instruction insn;
    insn.address = address;
    insn.mode = cpu->pointerSize == 8 ? 64 : 32;
    // Clamps the read to between 1 and Instruction::kByteCount bytes, so the bytes buffer cannot
    // overrun and a processor reporting 0 still has one byte read.
    int length = std::min(std::max(cpu->GetMaxInsnLength(), 1), static_cast<int>(Instruction::kByteCount));
    file->Read(insn.bytes, static_cast<uint32_t>(length));
    cpu->DecodeInsn(insn);
    // Ends the text at its last byte, so building the std::string stops inside the buffer even
    // when the decoder filled it.
    insn.text[Instruction::kTextSize - 1] = '\0';
    return insn.text;
}

// The work stack of the statement printer, kept from one statement to the
// next; a printer leaves it empty. A printer that finds it taken (printing
// inside another printer of the thread) uses a stack of its own.
struct StatementPrinterStack {
    // kStatement expands a statement, kList prints a list from `index` on, kIndented writes
    // indentation and `text`, kText writes `text` alone, kWhileTail closes a do-while, and kLeave
    // ends a statement's open mark.
    struct Item {
        enum What { kStatement, kList, kIndented, kText, kWhileTail, kLeave } what;
        const Statement *statement;
        const StatementList *list;
        int index;
        int level;
        const char *text;
    };
    std::vector<Item> items;
    bool busy = false;
};

// One stack per thread, so printers on different threads never share it; `busy` marks that the
// stack is taken.
thread_local StatementPrinterStack tStatementPrinterStack;

class StatementPrinter {
public:
    // The first printer on the thread takes the shared stack, and a printer started while it runs
    // uses own_. This works because own_ is declared before stack_ and so exists when stack_ binds
    // to it.
    explicit StatementPrinter(std::string &out)
        : out_(out), shared_(!tStatementPrinterStack.busy),
          stack_(shared_ ? tStatementPrinterStack.items : own_)
    {
        if (shared_)
            tStatementPrinterStack.busy = true;
    }
    ~StatementPrinter()
    {
        if (!shared_)
            return;
        // Empties the shared stack but keeps its capacity for the next printer, then frees it for
        // that printer.
        stack_.clear();
        tStatementPrinterStack.busy = false;
    }
    StatementPrinter(const StatementPrinter &) = delete;
    StatementPrinter &operator=(const StatementPrinter &) = delete;

    // The stack is last-in-first-out, so every group of pushes is made in the reverse of the order
    // it prints in.
    void Run(const Statement *statement, int level)
    {
        Push({Item::kStatement, statement, nullptr, 0, level, nullptr});
        while (!stack_.empty()) {
            // The item is copied before pop_back, because Expand pushes onto the same vector and
            // could move its storage.
            Item item = stack_.back();
            stack_.pop_back();
            switch (item.what) {
            case Item::kStatement:
                if (item.statement)
                    Expand(*item.statement, item.level);
                break;
            case Item::kList:
                if (item.list && item.index < item.list->Count()) {
                    // The rest of the list is pushed below the current statement. For list [a, b],
                    // a and everything a pushes print before b.
                    Push({Item::kList, nullptr, item.list, item.index + 1, item.level, nullptr});
                    Push({Item::kStatement, item.list->At(item.index), nullptr, 0, item.level, nullptr});
                }
                break;
            case Item::kIndented:
                StatementList::PrintIndent(out_, item.level);
                out_ += item.text;
                break;
            case Item::kText:
                out_ += item.text;
                break;
            case Item::kWhileTail:
                StatementList::PrintIndent(out_, item.level);
                out_ += "} while(";
                // The condition is read from the do-while statement itself, after its body has
                // printed.
                Tree(item.statement->expr);
                out_ += ");\n";
                break;
            case Item::kLeave:
                // kLeave is pushed first by Expand, so it pops only after the statement's whole
                // body. From then on the same statement can print again where another list shares
                // it; only its reappearance inside its own body is suppressed.
                open_.Erase(item.statement);
                break;
            }
        }
    }

private:
    using Item = StatementPrinterStack::Item;

    void Push(const Item &item) { stack_.push_back(item); }
    void PushList(const StatementList *list, int level)
    {
        if (list)
            Push({Item::kList, nullptr, list, 0, level, nullptr});
    }
    void PushIndented(const char *text, int level) { Push({Item::kIndented, nullptr, nullptr, 0, level, text}); }

    void Tree(const ExprTree *tree)
    {
        // A missing tree prints nothing, which leaves an empty clause such as "for(; C; )".
        if (!tree)
            return;
        // Without the liveness notes the tree's text is the root's.
        if (!gShowLiveness) {
            ExprNode::Print(tree->root, out_);
            return;
        }
        StringSink sink(out_);
        // With liveness notes the whole tree prints through its own Print, which needs a TStream,
        // hence the sink over out_.
        tree->Print(sink);
    }
    static bool HasRoot(const ExprTree *tree) { return tree && tree->root; }

    void Indent(int level) { StatementList::PrintIndent(out_, level); }

    void Expand(const Statement &s, int level)
    {
        // The address prefix comes before any indentation, so it starts the line.
        if (gStatementAddresses) {
            String text;
            s.address.ToString(text);
            out_ += "L";
            out_ += text.Text();
            out_ += ":\t";
        }
        // Nested lists go one level deeper until kMaxIndent. At level 63 the body also prints at
        // 63.
        int inner = level < StatementList::kMaxIndent ? level + 1 : level;
        char number[32];
        switch (s.kind) {
        case kStmtAssembly:
        case kStmtExpression: {
            if (!HasRoot(s.expr))
                return;
            const ExprNode *root = s.expr->root;
            // An untranslated instruction inside a translated one (a SPARC
            // delay slot) is kept as its assembly text too.
            if (s.kind == kStmtExpression && root->kind != kExprAssembly) {
                Indent(level);
                Tree(s.expr);
                out_ += ";\n";
                return;
            }
            // An assembly node carries its own instruction address; an assembly statement without
            // one uses the statement's address.
            Address at = root->kind == kExprAssembly ? Address(root->payload.address) : s.address;
            Indent(level);
            out_ += "asm(\"";
            out_ += InstructionText(at);
            out_ += "\");\n";
            return;
        }
        case kStmtLabel: {
            // Labels start at column 0: 'L' and the signed label number, written straight after it
            // into the 32-byte buffer.
            number[0] = 'L';
            char *end = WriteSigned(number + 1, ExprTree::LabelNumber(s.expr));
            out_.append(number, static_cast<size_t>(end - number));
            out_ += ":\n";
            // The count is only kept when the current procedure has statistics.
            if (Statistics *stats = CurrentProcContext().stats)
                CountOne(stats->labels);
            return;
        }
        case kStmtGoto: {
            Indent(level);
            char *end = WriteSigned(number, ExprTree::LabelNumber(s.expr));
            out_ += "goto L";
            out_.append(number, static_cast<size_t>(end - number));
            out_ += ";\n";
            return;
        }
        case kStmtReturn:
            Indent(level);
            if (HasRoot(s.expr)) {
                out_ += "return ";
                Tree(s.expr);
                out_ += ";\n";
            } else {
                out_ += "return;\n";
            }
            return;
        case kStmtBreak:
            Indent(level);
            out_ += "break;\n";
            return;
        case kStmtContinue:
            Indent(level);
            out_ += "continue;\n";
            return;
        case kStmtComment:
            // A comment statement without text prints nothing.
            if (s.comment) {
                out_ += "// ";
                out_ += s.comment;
                out_ += "\n";
            }
            return;
        case kStmtIf:
        case kStmtDoWhile:
        case kStmtWhile:
        case kStmtFor:
        case kStmtSwitch:
        case kStmtCase:
        case kStmtBlock:
            break;
        // kStmtNone and any kind not listed print nothing.
        default:
            return;
        }

        // Statements with nested lists: the head now, the rest in order
        // from the stack.
        if (!open_.Insert(&s))
            return;
        // Pushed before everything else of this statement, so it pops last.
        Push({Item::kLeave, &s, nullptr, 0, level, nullptr});
        Indent(level);
        switch (s.kind) {
        case kStmtIf:
            out_ += "if(";
            Tree(s.expr);
            out_ += ") {\n";
            // Pushed in the reverse of printing order: closing brace, else list, "} else {", then
            // body. The body therefore pops first and the closing brace last.
            PushIndented("}\n", level);
            // An empty else list prints no else branch at all.
            if (s.elseList && !s.elseList->IsEmpty()) {
                PushList(s.elseList, inner);
                PushIndented("} else {\n", level);
            }
            PushList(s.body, inner);
            break;
        case kStmtDoWhile:
            out_ += "do {\n";
            // The tail goes below the body, so "} while(C);" follows the body's last line.
            Push({Item::kWhileTail, &s, nullptr, 0, level, nullptr});
            PushList(s.body, inner);
            break;
        case kStmtWhile:
            out_ += "while(";
            Tree(s.expr);
            out_ += ") {\n";
            PushIndented("}\n", level);
            PushList(s.body, inner);
            break;
        case kStmtFor:
            out_ += "for(";
            Tree(s.init);
            out_ += "; ";
            Tree(s.expr);
            out_ += "; ";
            Tree(s.step);
            out_ += ") {\n";
            PushIndented("}\n", level);
            PushList(s.body, inner);
            break;
        case kStmtSwitch:
            out_ += "switch(";
            Tree(s.expr);
            out_ += ") {\n";
            PushIndented("}\n", level);
            PushList(s.body, inner);
            break;
        case kStmtCase:
            out_ += "case ";
            Tree(s.expr);
            out_ += ":\n";
            // A case has no closing text; its body is simply one level deeper.
            PushList(s.body, inner);
            break;
        case kStmtBlock:
            out_ += "{\n";
            Push({Item::kText, nullptr, nullptr, 0, level, "}\n"});
            // An empty block prints "{" and "}" with nothing between.
            if (s.body && !s.body->IsEmpty())
                PushList(s.body, inner);
            break;
        }
    }

    std::string &out_;
    // When false the printer uses own_, and the destructor leaves the thread's stack alone.
    const bool shared_; // the stack is the thread's
    std::vector<Item> own_;
    std::vector<Item> &stack_;
    // Holds only statements whose bodies are still on the stack, so it is empty again when Run
    // returns.
    NodeSet open_; // statements whose lists are being printed
};

} // namespace

void Statement::Print(std::string &out, int level) const
{
    // A temporary printer per call, so the thread's stack is released before Print returns.
    StatementPrinter(out).Run(this, level);
}

void Statement::Print(TStream &out, int level) const
{
    std::string text;
    // The whole statement is built in a string and handed to the stream in one Append.
    Print(text, level);
    out.Append(text.c_str());
}

void StatementList::Print(TStream &out, int level) const
{
    std::string text;
    for (int i = 0; i < Count(); ++i)
        if (Statement *statement = At(i))
            statement->Print(text, level);
    out.Append(text.c_str());
}

void Statement::SwapBranches()
{
    std::swap(body, elseList);
    // Only the root is negated, in place; without a tree a null root is passed.
    ExprNode::NegateCondition(expr ? expr->root : nullptr);
}

int Statement::LabelOf(const Statement *statement)
{
    // A label or goto is identified by the label number carried in its expression tree.
    if (!statement || (statement->kind != kStmtLabel && statement->kind != kStmtGoto))
        return -1;
    return ExprTree::LabelNumber(statement->expr);
}

bool Statement::IsGotoToLabel(const Statement *go, const Statement *other)
{
    if (!go || go->kind != kStmtGoto || !other)
        return false;
    int number = LabelOf(go);
    // Requires a number of at least 0, so two statements that both give -1 never count as a match.
    return number >= 0 && number == LabelOf(other);
}

bool Statement::IsGotoTo(const Statement *go, int blockNumber)
{
    // A negative blockNumber matches nothing, even a goto whose LabelOf is -1.
    return go && go->kind == kStmtGoto && blockNumber >= 0 && LabelOf(go) == blockNumber;
}

void Statement::Simplify()
{
    Statement *self = this;
    // The statement itself is the single top entry, so it and every statement nested in it are
    // visited. Labels, gotos, cases and comments are left unfolded.
    ForEachNestedStatement(&self, 1, [](Statement *s) {
        auto fold = [](ExprTree *tree) {
            if (tree && tree->root)
                ExprNode::FoldDerefOfAddressIn(tree->root);
        };
        switch (s->kind) {
        case kStmtExpression:
        case kStmtReturn:
        case kStmtIf:
        case kStmtDoWhile:
        case kStmtWhile:
        case kStmtSwitch:
            fold(s->expr);
            break;
        case kStmtFor:
            fold(s->expr);
            fold(s->init);
            fold(s->step);
            break;
        default:
            break;
        }
    });
}

void Statement::ForEachNested(Statement *const *top, int count, const std::function<void(Statement *)> &visit)
{
    // Wraps the std::function for callers that do not include StatementWalk.h.
    ForEachNestedStatement(top, count, visit);
}
