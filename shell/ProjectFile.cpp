// The project file (".zpj"): writing the file block, the sections and the
// generated jump-table section; reading it back in two passes.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/SymbolTable.h"
#include "foundation/CharClass.h"
#include "foundation/RegularFile.h"
#include "shell/Project.h"
#include "shell/Workspace.h"

FILE *OpenProjectFile(const char *path)
{
    return OpenRegularFile(path, "rb");
}

bool ReadTextLine(String &line, FILE *file)
{
    std::string text;
    bool any = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            const int next = std::fgetc(file);
            if (next != '\n' && next != EOF)
                std::ungetc(next, file);
            break;
        }
        text += static_cast<char>(c);
    }
    if (!any)
        return false;
    line.Assign(text.c_str());
    return true;
}

namespace {

bool HasLineBreak(const char *text) { return std::strpbrk(text ? text : "", "\r\n") != nullptr; }

// The first text of the project that cannot be written as one line of a
// project file, or none.
const char *FirstUnwritable(const Project &project)
{
    for (BinaryFile *file : project.files)
        if (HasLineBreak(file->path.Text()))
            return file->path.Text();
    for (CommandSection *section : project.sections) {
        if (HasLineBreak(section->name.Text()))
            return section->name.Text();
        for (String *line : section->lines)
            if (HasLineBreak(line->Text()))
                return line->Text();
    }
    return nullptr;
}

// Writes the file's jump tables; `written` gets each line written.
void WriteJumpTables(FILE *out, BinaryFile *file, std::set<std::string> &written)
{
    IndirectJumpTable &table = file->symbols.indirectJumps;
    for (AddrLocation *entry = table.First(); entry; entry = table.Next(entry)) {
        const IndirectJump *jump = static_cast<const IndirectJump *>(entry->data);
        // Call destinations come back from their "CallDest" lines.
        if (!jump || jump->callDest)
            continue;
        // A count the user gave never hides targets a longer read found.
        const int32_t count = jump->countGiven && jump->entriesRead > jump->entryCount ? jump->entriesRead
                                                                                         : jump->entryCount;
        String jumpText, tableText, line;
        jump->jump.ToString(jumpText);
        jump->table.ToString(tableText);
        line.Printf("jumptbls -z -j %s -t %s -m %s -n %d -f %s", jumpText.Text(), tableText.Text(),
                    JumpTableFormatName(jump), count, file->path.Text());
        std::fprintf(out, "     %s\n", line.Text());
        written.insert(line.Text());
    }
}

} // namespace

bool Project::Write(const char *path, String *error)
{
    // A line break inside a path or line would turn the rest of it into a
    // line of its own, to be run when the project is loaded.
    if (HasLineBreak(path) || FirstUnwritable(*this)) {
        if (error)
            error->Assign("A path or command line holds a line break; the project file is not written.\n");
        return false;
    }
    FileOpenResult opened;
    FILE *out = OpenRegularFile(path, "wb", &opened);
    if (!out) {
        if (error) {
            error->Assign("");
            if (opened == FileOpenResult::NotRegular) {
                error->Append(path);
                error->Append(": not a regular file\n");
            }
            error->Append("Cannot create file ");
            error->Append(path ? path : "");
            error->Append("\n");
        }
        return false;
    }
    // Corrections are kept even when no file could be reopened; only a
    // project without files and sections gives an empty file.
    if (!files.IsEmpty() || !sections.IsEmpty()) {
        if (!files.IsEmpty()) {
            std::fputs("Files {\n", out);
            std::fprintf(out, "open -z %s\n", files.At(0)->path.Text());
            for (int i = 1; i < files.Count(); ++i)
                std::fprintf(out, "#  %s\n", files.At(i)->path.Text());
            std::fputs("}\n\n", out);
        }
        std::fputs("Patches {\n", out);
        for (CommandSection *section : sections) {
            // The stored jump tables are written in the generated group
            // below; writing them here as well would double them at every
            // save.
            if (section->name == "JumpTables")
                continue;
            std::fprintf(out, "  At %s {\n", section->name.Text());
            for (String *line : section->lines)
                std::fprintf(out, "    %s\n", line->Text());
            std::fputs("  }\n", out);
        }
        std::fputs("  At JumpTables {\n", out);
        std::set<std::string> written;
        for (BinaryFile *file : files)
            WriteJumpTables(out, file, written);
        // A stored jump table that was replayed is in its file's table and
        // written above. One that was not, or whose replay failed, is kept
        // as it was read: loading and saving never loses a correction. A
        // stored line the tables gave already (a call destination that
        // "add-proc-dest" entered again) is not written twice, so that
        // saving and loading never grows the section.
        if (const CommandSection *stored = FindSection("JumpTables"))
            for (int i = 0; i < stored->lines.Count(); ++i)
                if (!stored->WasReplayed(i) && written.insert(stored->lines.At(i)->Text()).second)
                    std::fprintf(out, "     %s\n", stored->lines.At(i)->Text());
        std::fputs("  }\n\n", out);
        std::fputs("}\n\n", out);
    }
    const bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        if (error) {
            error->Assign("Cannot write file ");
            error->Append(path);
            error->Append("\n");
        }
        return false;
    }
    return true;
}

bool Project::Save(String *error) { return Write(filePath.Text(), error); }

bool Project::Read(const char *path)
{
    FILE *in = OpenProjectFile(path);
    if (!in)
        return false;
    String line;

    // First pass: the sections of every "Patches {" block.
    while (ReadTextLine(line, in)) {
        if (line != "Patches {")
            continue;
        String sectionName;
        bool inGroup = false;
        while (ReadTextLine(line, in)) {
            const char *text = line.Text();
            if (line == "}")
                break;
            if (inGroup) {
                if (line == "  }") {
                    inGroup = false;
                    continue;
                }
                while (*text == ' ')
                    ++text;
                AddPatch(sectionName.Text(), text);
                continue;
            }
            if (!std::strncmp(text, "  At ", 5)) {
                const char *start = text + 5;
                const char *end = std::strchr(start, ' ');
                sectionName.Assign(std::string(start, end ? end : start + std::strlen(start)).c_str());
                inGroup = true;
            }
        }
    }

    // The project file path, before the file lines may name another one.
    String ownPath(path);
    filePath.Assign(ownPath.Text());

    // Second pass: the lines of every "Files {" block.
    std::rewind(in);
    GrowableArray<String *> fileLines;
    while (ReadTextLine(line, in)) {
        if (line == "JumpTables {") {
            // Not a form the writer makes: its lines are skipped up to
            // its closing brace.
            while (ReadTextLine(line, in) && line != "}") {
            }
            continue;
        }
        if (line != "Files {")
            continue;
        while (ReadTextLine(line, in) && line != "}") {
            String *copy = new String(line.Text());
            if (!fileLines.Append(copy))
                delete copy;
        }
    }
    std::fclose(in);

    // The lines run after the file is closed: a line that reads or writes
    // project files finds it free.
    for (String *fileLine : fileLines) {
        const char *text = SkipBlanks(fileLine->Text());
        std::string runLine;
        if (PrepareReplayLine(text, true, runLine))
            gWorkspace.ExecuteInCommandView(String(runLine.c_str()));
    }
    fileLines.DeleteAll();
    return true;
}
