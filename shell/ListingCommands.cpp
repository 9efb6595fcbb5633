// The disassembly listing and file map commands ("dis", "targetmap",
// "filemap").
#include "shell/ListingCommands.h"

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "shell/HtmlView.h"
#include "shell/Hypertext.h"
#include "shell/Project.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

namespace {

// The view operations of the maps, on a plain stream when the output is
// not a text view: the text goes there as it is.
void BeginPage(TStream *out)
{
    if (TextView *view = ViewCast<TextView>(out))
        view->Begin();
}

void EndPage(TStream *out)
{
    if (TextView *view = ViewCast<TextView>(out))
        view->End();
}

void WriteText(TStream *out, const char *text)
{
    if (TextView *view = ViewCast<TextView>(out))
        view->Write(text);
    else
        *out << text;
}

void WriteLineText(TStream *out, const char *text)
{
    if (TextView *view = ViewCast<TextView>(out)) {
        view->WriteLine(text);
    } else {
        *out << text;
        *out << "\n";
    }
}

// The flag letters of a section or region: information, read, write,
// execute.
void AppendFlagLetters(String &line, uint32_t flags)
{
    const char letters[5] = {
        (flags & kSectInfo) ? 'I' : '-',
        (flags & kSectRead) ? 'R' : '-',
        (flags & kSectWrite) ? 'W' : '-',
        (flags & kSectExecute) ? 'X' : '-',
        '\0',
    };
    line.Append(letters);
}

// A name read from the file: "@" doubled so it cannot make or break a
// link and, written as plain text into an HTML page, its markup
// characters escaped. As the visible text of a link it is escaped by the
// hypertext-to-HTML pass itself.
void AppendName(String &line, const char *name, bool html)
{
    if (!html) {
        AppendHypertextName(line, name);
        return;
    }
    String escaped;
    AppendHtmlEscaped(escaped, name);
    AppendHypertextName(line, escaped.Text());
}

// The name, as the link "@command@name@" when the section has a view
// command.
void AppendNameOrLink(String &line, const Section &section, bool html)
{
    if (section.viewCommand.IsEmpty()) {
        AppendName(line, section.name.Text(), html);
        return;
    }
    line.Append("@");
    AppendHypertextName(line, section.viewCommand.Text());
    line.Append("@");
    AppendHypertextName(line, section.name.Text());
    line.Append("@");
}

String AddressText(Address address)
{
    String text;
    address.ToString(text);
    return text;
}

} // namespace

bool DisasmCommand::Execute(char *, Workspace &workspace) { return NotAvailable(workspace); }

bool TargetMapCommand::Execute(char *, Workspace &workspace)
{
    TStream *out = workspace.output;
    BeginPage(out);
    WriteLineText(out, "Memory Allocation (Segments) Map");
    WriteLineText(out, "");
    for (BinaryFile *file : workspace.project->files) {
        if (!file)
            continue;
        String heading("File '");
        AppendHypertextName(heading, file->path.Text());
        heading.Append("':\n\n");
        WriteText(out, heading.Text());
        for (int i = 0; i < file->SectionCount(); ++i) {
            const Section *section = file->SectionAt(i);
            if (!section)
                continue;
            String line;
            line.Printf("%3d:   @hd -o 0x%X@%08X@   %08X    %s    ", i, section->fileOffset, section->fileOffset,
                        section->size, AddressText(section->start).Text());
            AppendFlagLetters(line, section->flags);
            line.Append("   ");
            AppendNameOrLink(line, *section, false);
            WriteLineText(out, line.Text());
        }
        WriteText(out, "\n\n");
    }
    return true;
}

bool FileMapCommand::Execute(char *, Workspace &workspace)
{
    TStream *out = workspace.output;
    const bool html = ViewCast<HtmlView>(out) != nullptr;
    BeginPage(out);
    BinaryFile *file = workspace.activeFile;
    if (!file) {
        WriteLineText(out, "No active binary file.");
        WriteLineText(out, "Open a binary file before using this command.");
        EndPage(out);
        return false;
    }
    WriteLineText(out, "Memory Allocation (Segments) Map");
    WriteLineText(out, "");
    for (int i = 0; i < file->SectionCount(); ++i) {
        const Section *section = file->SectionAt(i);
        if (!section)
            continue;
        const Address end = section->start + static_cast<int64_t>(section->size);
        String line;
        line.Printf("%3d:   %08X   %08X    %s-%s    ", i, section->fileOffset, section->size,
                    AddressText(section->start).Text(), AddressText(end).Text());
        AppendFlagLetters(line, section->flags);
        line.Append("   ");
        AppendName(line, section->name.Text(), html);
        WriteLineText(out, line.Text());
    }

    if (file->fileMap.Count() == 0) {
        file->BuildFileMap();
        workspace.project->RunSection("FileMap");
        // A replayed line may have closed the file under us.
        if (workspace.activeFile != file) {
            EndPage(out);
            return false;
        }
    }

    WriteLineText(out, "");
    WriteLineText(out, "File Map");
    WriteLineText(out, "");
    WriteLineText(out, "Idx    Offset     Size            Address Range        Flags    Name");
    WriteLineText(out, "----   --------   --------    ---------------------    -----    --------------------");
    for (int j = 0; j < file->fileMap.Count(); ++j) {
        const Section *region = file->fileMap.At(j);
        if (!region)
            continue;
        const String start = AddressText(region->start);
        const String end = AddressText(region->start + static_cast<int64_t>(region->size));
        String line;
        if ((region->flags & kSectExecute) && !(region->flags & kSectInfo))
            line.Printf("%3d:   @hd -o 0x%x@%08X@   %08X    @dis -a %s@%s@-%s    ", j, region->fileOffset,
                        region->fileOffset, region->size, start.Text(), start.Text(), end.Text());
        else
            line.Printf("%3d:   @hd -o 0x%x@%08X@   %08X    %s-%s    ", j, region->fileOffset, region->fileOffset,
                        region->size, start.Text(), end.Text());
        AppendFlagLetters(line, region->flags);
        line.Append("     ");
        AppendNameOrLink(line, *region, html);
        WriteLineText(out, line.Text());
    }
    EndPage(out);
    return true;
}
