// The workspace's services: status fields and the timer, the debug options
// file, the recent projects, the welcome page and loading declaration files.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "binfile/BinaryFile.h"
#include "binfile/DeclParser.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/ProcList.h"
#include "foundation/HypertextText.h"
#include "foundation/IniFile.h"
#include "foundation/RegularFile.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "shell/BaseView.h"
#include "shell/FileLogView.h"
#include "shell/QuarnApp.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/ViewList.h"
#include "shell/Workspace.h"

namespace {

uint32_t NowSeconds()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint32_t>(now.tv_sec);
}

// snprintf into a buffer of 512 characters, as the status texts are made.
template <typename... Args>
void Format512(char (&buffer)[512], const char *format, Args... args)
{
    std::snprintf(buffer, sizeof buffer, format, args...);
}

// The status is refreshed after every address the walk takes, and most
// refreshes show the numbers of the one before: each text is kept with
// the numbers it shows and made again only when one of them changes.
// (Per thread: nothing but the numbers decides the text.)
const char *ElapsedText(uint32_t seconds)
{
    thread_local char text[512];
    thread_local uint32_t shown = 0;
    thread_local bool made = false;
    if (!made || seconds != shown) {
        Format512(text, "Elapsed time: %d sec.", static_cast<int>(seconds));
        shown = seconds;
        made = true;
    }
    return text;
}

const char *CountersText(int procs, int labels, int branches, int coveredKb, int sizeKb)
{
    thread_local char text[512];
    thread_local int shown[5];
    thread_local bool made = false;
    const int counters[5] = {procs, labels, branches, coveredKb, sizeKb};
    if (!made || std::memcmp(counters, shown, sizeof counters) != 0) {
        Format512(text, "%d Procs, %d Labels, %d Branches, %d / %d kB covered", procs, labels, branches, coveredKb,
                  sizeKb);
        std::memcpy(shown, counters, sizeof counters);
        made = true;
    }
    return text;
}

} // namespace

void Workspace::StartTimer() { startTime = NowSeconds(); }

uint32_t Workspace::ElapsedSeconds() const { return NowSeconds() - startTime; }

void Workspace::ShowElapsed(const char *message)
{
    AppSetStatus(2, message ? message : "");
    AppSetStatus(3, ElapsedText(ElapsedSeconds()));
}

void Workspace::ShowAnalysisStatus(const char *message)
{
    if (message)
        AppSetStatus(1, message);
    int procs = 0;
    // The label and branch counts come from the code walker of the file
    // analysis.
    const int labels = project ? project->fileAnalyzer.walker.LabelCount() : 0;
    const int branches = project ? project->fileAnalyzer.walker.BranchCount() : 0;
    uint32_t size = 0;
    uint32_t covered = 0;
    if (BinaryFile *main = project ? project->MainFile() : nullptr) {
        if (const ProcList *list = main->symbols.Procs())
            procs = list->Count();
        for (int i = 0; i < main->SectionCount(); ++i) {
            const Section *section = main->SectionAt(i);
            if (!section || !(section->flags & kSectExecute))
                continue;
            size += section->size;
            covered += section->CoveredBytes();
        }
        // The walk writes the code maps of the file-map regions where the
        // file has them (they are found first by address): their decoded
        // bytes count too.
        for (int i = 0; i < main->fileMap.Count(); ++i) {
            const Section *region = main->fileMap.At(i);
            if (region && (region->flags & kSectExecute) && main->sections.IndexOf(const_cast<Section *>(region)) < 0)
                covered += region->CoveredBytes();
        }
    }
    AppSetStatus(2, CountersText(procs, labels, branches, static_cast<int>(covered / 1024),
                                 static_cast<int>(size / 1024)));
    AppSetStatus(3, ElapsedText(ElapsedSeconds()));
}

void Workspace::SetProjectState(int) {}

bool Workspace::GetDebugOption(const char *key, String &value)
{
    // The file is looked at on every query, so that a change takes effect
    // at once, but read again only when it changed: a decompilation asks
    // once or twice per procedure, and a missing file then costs one look.
    // A file changed in the last two seconds is read every time: within
    // one tick of the file system's clock a further change may leave the
    // change time as it was.
    const char *path = debugOptionsPath.Text();
    struct stat info;
    if (!path || !*path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        debugOptions_.reset();
        return false;
    }
    DebugOptionsStamp stamp;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    stamp.changeSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    stamp.changeNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    if (!debugOptions_ || !debugOptionsSettled_ || !(stamp == debugOptionsStamp_) ||
        std::strcmp(debugOptionsReadPath_.Text(), path) != 0) {
        std::unique_ptr<IniFile> file(new IniFile);
        if (!file->Read(path)) {
            debugOptions_.reset();
            return false;
        }
        debugOptions_ = std::move(file);
        debugOptionsStamp_ = stamp;
        debugOptionsReadPath_.Assign(path);
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        debugOptionsSettled_ = static_cast<int64_t>(now.tv_sec) - stamp.changeSeconds >= 2;
    }
    if (!debugOptions_->FindSection("info"))
        return false;
    return debugOptions_->GetString(key, value);
}

int32_t Workspace::GetDebugInt(const char *key)
{
    String value;
    if (!GetDebugOption(key, value))
        return 0;
    return static_cast<int32_t>(std::atoi(value.Text()));
}

void Workspace::OpenTraceLog()
{
    String path;
    if (!GetDebugOption("trace", path) || !project)
        return;
    project->SetTraceLog(new FileLogView(path.Text()));
}

void Workspace::GetConfigDir(String &result)
{
    const char *dir = std::getenv("HOME");
    if (!dir)
        dir = std::getenv("USERPROFILE");
    result.Assign(dir ? dir : "C:\\Temp");
}

void Workspace::LoadRecentProjects()
{
    String path;
    GetConfigDir(path);
    path.Append("/zavQuarn.ini");
    int32_t count = 0;
    if (!settings.Read(path.Text()) || !settings.FindSection("ZavQuarn") || !settings.GetInt("OldProjects", count))
        return;
    if (count > kRecentProjects)
        count = kRecentProjects;
    if (count < 0)
        count = 0;
    for (int i = count; i < kRecentProjects; ++i) {
        delete recentProjects[i];
        recentProjects[i] = nullptr;
    }
    recentProjectCount = count;
    for (int i = 0; i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "project%d", i + 1);
        String *text = new String("");
        settings.GetString(key, *text);
        delete recentProjects[i];
        recentProjects[i] = text;
    }
}

void Workspace::SaveRecentProjects()
{
    settings.WriteSection("ZavQuarn");
    settings.WriteInt("OldProjects", recentProjectCount);
    for (int i = 0; i < recentProjectCount; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "project%d", i + 1);
        settings.WriteString(key, recentProjects[i] ? *recentProjects[i] : String(""));
    }
}

void Workspace::AddRecentProject(const char *path)
{
    const char *text = path ? path : "";
    for (int i = 0; i < recentProjectCount; ++i)
        if (recentProjects[i] && *recentProjects[i] == text)
            return;
    if (recentProjectCount >= kRecentProjects) {
        String *oldest = recentProjects[0];
        for (int i = 1; i < kRecentProjects; ++i)
            recentProjects[i - 1] = recentProjects[i];
        if (!oldest)
            oldest = new String;
        oldest->Assign(text);
        recentProjects[kRecentProjects - 1] = oldest;
        return;
    }
    recentProjects[recentProjectCount++] = new String(text);
}

void Workspace::WriteWelcomePage(TStream &stream)
{
    stream.Append("<html><title>Zav Quarn 4.0 (alpha 2)</title>\n");
    stream.Append("<body bgcolor=\"#ffffff\" text=\"#000000\">\n");
    stream.Append("<h1>Zav Quarn 4.0</h1>  Build ");
    stream.Append(buildDate.Text());
    stream.Append("<p><hr>\n");
    stream.Append("<blockquote><blockquote><p><p><p>\n");
    stream.Append("<h3>Welcome to ZavQuarn 4.0</h3>\n");
    stream.Append("<br>");
    if (recentProjectCount > 0) {
        stream.Append("You recently worked on the following projects:\n");
        stream.Append("<blockquote>\n");
        for (int i = 0; i < recentProjectCount; ++i) {
            const char *path = recentProjects[i] ? recentProjects[i]->Text() : "";
            const char *word = std::strstr(path, ".zpj") ? "load-project" : "open";
            // The path as HTML text, in the link's target and as its text:
            // the page shows it as it is, and a click runs the command on
            // exactly that path.
            String escaped;
            AppendHtmlEscaped(escaped, path);
            const char *shown = escaped.Text() ? escaped.Text() : "";
            char buffer[512];
            const int n = std::snprintf(buffer, sizeof buffer, "<a href=\"%s %s\">%s</a><br>\n", word, shown, shown);
            // A path too long for the line is left out rather than shown
            // as a cut link that would run a different command.
            if (n < 0 || n >= static_cast<int>(sizeof buffer))
                continue;
            stream.Append(buffer);
        }
        stream.Append("</blockquote>\n");
    }
    stream.Append("</blockquote></blockquote>\n");
    stream.Append("<hr>\n<blockquote><blockquote>");
    stream.Append("Type <a href=\"help\">help</a> at the command line for a list of available commands.\n");
    stream.Append("</blockquote></blockquote></body></html>\n");
}

void Workspace::ShowWelcome()
{
    String page("");
    WriteWelcomePage(page);
    BaseView *view = AppOpenView("html", "Welcome");
    if (!view)
        return;
    RegisterView(view);
    view->Assign(page.Text());
    if (TextView *text = ViewCast<TextView>(view))
        text->End();
    // Not taken by the registry and kept by nobody: the rule at GetView.
    AdoptUnheldView(view);
}

BinaryFile *Workspace::LoadDeclFile(const char *path, Processor *processor, const BinaryFile *target)
{
    FileOpenResult opened;
    FILE *file = OpenRegularFile(path, "rb", &opened);
    if (!file) {
        AppSetStatus(0, opened == FileOpenResult::NotRegular ? "Not a regular file" : "File not found");
        return nullptr;
    }
    BinaryFile *declarations = new BinaryFile(path);
    declarations->processor = processor;
    ParseDeclFile(file, *declarations);
    std::fclose(file);
    // The files name the conventions of 32-bit x86 ("_cdecl",
    // "__stdcall"); x86_64 has one convention per system, which its
    // compilers use whatever such a name says: a function read for it
    // without a convention it knows is called by the target's.
    if (target && processor && processor->name == "x86_64")
        if (CallingConvention *standard = processor->GetDefaultCallingConvention(target))
            for (Function *function : declarations->symbols.functions)
                if (function && !function->convention)
                    function->convention = standard;
    declarations->symbols.AssignParameterLocations();
    return declarations;
}
