// Fuzz target: the input read as a project file and as a target
// environment file. The file block's "open -z" lines run as "open" runs
// them: they open files into the workspace's project, which is cleared
// after each input, so that files (and the descriptors they hold) do not
// pile up from one input to the next.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "shell/Project.h"
#include "shell/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::TempFile input(data, size, "input.zse");
    Project project;
    project.SetPath(fuzz::TempFile::Directory().c_str());
    project.Read(input.Path());
    for (int i = 0; i < project.sections.Count(); ++i)
        project.FindSection(project.sections.At(i)->name.Text());
    project.ReadEnvironment("input.zse");
    project.Clear();
    gWorkspace.project->Clear();
    gWorkspace.activeFile = nullptr;
    return 0;
}
