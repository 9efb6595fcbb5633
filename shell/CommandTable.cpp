// The command table. The commands are built here, in one function, so that
// their order never depends on the order in which the linker runs the
// static constructors of different files. Each new command goes to the
// head of gCommandList, so "help" lists them from the bottom of this table
// up ("pe-dump" first, "add-code-label" last).
#include "shell/CommandTable.h"

#include "shell/DecompileCommands.h"
#include "shell/DefinitionCommands.h"
#include "shell/DumpCommands.h"
#include "shell/HelpCommand.h"
#include "shell/HexDumpCommand.h"
#include "shell/ListingCommands.h"
#include "shell/ProcedureCommands.h"
#include "shell/ProjectCommands.h"
#include "shell/SymbolListCommands.h"

void RegisterCommands()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Function-level statics are built in the order written and destroyed
    // at exit in the reverse order.
    static AddCodeLabelCommand addCodeLabel("add-code-label", "Add a code label at the specified address.", "tree:Project");
    static AddProcCommand addProc("add-proc", "Add a procedure entry point.", "tree:Project");
    static AddProcDestCommand addProcDest("add-proc-dest", "Add a procedure call destination address.", "cmd:CommandView");
    static AddCommentCommand addComment("add-comment", "Add a comment.", "htxt:Disasm");

    static DisasmCommand dis("dis", "Disassemble the content of the file. Options: -a, -o, -no, -na, -nb, -m", "dis:Disasm");

    static FileOpenCommand open("open", "Open a file.", "tree:Project");
    static CloseCommand close("close", "Close current project.", "tree:Project");
    static UpdateProjectCommand updateProject("update-project", "Updates the project view.", "tree:Project");
    static TraceCommand trace("trace", "Trace progress of analysis.", "");
    static LoadProjectCommand loadProject("load-project", "Load a project file.", "tree:Project");
    static SaveProjectCommand saveProject("save-project", "Save project file.", "cmd:CommandView");
    static LoadTypesCommand loadTypes("load-types", "Load types from a file.", "tree:Project");
    static TargetMapCommand targetMap("targetmap", "Show the memory occupation of the program.", "htxt:TargetMap");
    static FileMapCommand fileMap("filemap", "Show the layout of a binary file.", "html:filemap");
    static DecompileCommand decompile("decompile", "Decompile current project to a file.", "");
    static DefineSegmentCommand defSegment("def-segment", "Define a file segment.", "tree:Project");
    static DefineCPUCommand defCpu("def-cpu", "Define the target CPU.", "");

    static DefineFuncCommand defFunc("def-func", "Define the prototype of a function.", "");

    static HexDumpCommand hd("hd", "Hexadecimal dump the content of the file.", "hd:HexDump");

    // "welcome-page" shares its help text with "type-tree".
    static WelcomeCommand welcomePage("welcome-page", "Show the type inheritance tree.", "html:Welcome");
    static SetOptLevelCommand setOptLevel("set-opt-level", "Set the optimization level used during decompilation.", "html:Welcome");

    static ShowProcsCommand showProcs("showprocs", "Show the list of detected procedures.", "list:Procedures");
    static ProcInfoCommand procInfo("procinfo", "Show information about a procedure.", "list:ProcInfo");
    static ZavCommand zav("zav", "Decompile a procedure.", "dec:Decompile");
    static ProcSetRangeCommand procRange("proc-range", "Set values for a procedure's data ranges.", "htxt:Decompile");

    static ShowSymbolsCommand showSyms("showsyms", "Show the list of known symbols.", "htxt:Symbols");
    static ShowCallTreeCommand callTree("calltree", "Show the procedures call tree.", "htxt:Call Tree");
    static StringsCommand strings("strings", "Show the list of detected strings.", "htxt:Strings");
    static ShowTypeTreeCommand typeTree("type-tree", "Show the type inheritance tree.", "htxt:Type Tree");
    static JumpTablesCommand jumpTables("jumptbls", "Show the list of indirect jumps.", "html:JumpTables");

    static HelpCommand help("help", "Print the list of commands.", "html:HelpView");

    static ELFDumpCommand elfDump("elf-dump", "Show the content of various ELF areas in the binary file.", "html:ELF Dump");

    static MacDumpCommand macDump("mac-dump", "Show the content of various MachO areas in the binary file.", "html:Mac Dump");

    static PEDumpCommand peDump("pe-dump", "Show the content of various PE COFF areas in the binary file.", "html:PE Dump");

    // Pages that stay when another file is opened.
    welcomePage.showsFile = false;
    setOptLevel.showsFile = false;
    help.showsFile = false;
}
