// Fuzz target: the input read as a project file and as a target
// environment file. No command is registered in this program, so the file
// block's "open" lines are looked up and refused, not run.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "shell/Project.h"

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
    return 0;
}
