// Target environment files: reading one into the project's TargetTemplate.
#include "shell/TargetTemplate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/RegularFile.h"
#include "foundation/Trace.h"
#include "shell/Project.h"

// Reads a target environment file from the project's support directory into a fresh
// TargetTemplate, keeping the signature and type-declaration file paths it lists.
// IsContainedFileName screens each listed name before it is joined to that directory. The
// destructor deletes every path String the template's two arrays own.
TargetTemplate::~TargetTemplate()
{
    typeFiles.DeleteAll();
    signatureFiles.DeleteAll();
}

bool IsContainedFileName(const char *name)
{
    const char *p = name ? name : "";
    if (std::strchr(p, '\\'))
        return false;
    // A ':' as second character marks a drive prefix, so "C:x" is refused even with no separator
    // in it.
    if (p[0] && p[1] == ':')
        return false;
    // No component may be "..".
    const char *component = p;
    for (;;) {
        const char *end = std::strchr(component, '/');
        // Each component is measured up to the next "/": "a/../b" stops on ".." (length 2), while
        // "a/..b" passes because "..b" has length 3.
        const size_t length = end ? static_cast<size_t>(end - component) : std::strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        // The last component has no "/" behind it; getting here without a ".." means the whole
        // name passed, and an empty name passes too.
        if (!end)
            return true;
        component = end + 1;
    }
}

void Project::ReadEnvironment(const char *fileName)
{
    std::string path = supportPath.Text();
    path += "/";
    path += fileName ? fileName : "";
    String text;
    FILE *file = OpenRegularFile(path.c_str(), "rb");
    if (!file) {
        text.Printf("Environment file '%s' not found.\n", path.c_str());
        Trace(text.Text());
        return;
    }
    text.Printf("Reading environment file '%s'.\n", path.c_str());
    Trace(text.Text());

    // The old template goes before any line is read, so a file with no known lines leaves an empty
    // template; a missing file keeps the old one.
    delete target;
    target = new TargetTemplate;
    String line;
    while (ReadTextLine(line, file)) {
        const char *p = line.Text();
        // A NUL inside a line ends its text there, as everywhere else.
        if (p[0] == '#')
            continue;
        if (!std::strncmp(p, "Name: ", 6)) {
            target->name.Assign(p + 6);
        } else if (!std::strncmp(p, "Cpu: ", 5)) {
            target->cpu.Assign(p + 5);
        } else if (!std::strncmp(p, "OS: ", 4)) {
            target->os.Assign(p + 4);
        } else if (!std::strncmp(p, "Signature: ", 11) || !std::strncmp(p, "Type: ", 6)) {
            // Of the two prefixes matched here, only "Signature: " starts with 'S'.
            const bool signature = p[0] == 'S';
            const char *value = p + (signature ? 11 : 6);
            // A file name that would lead out of the support directory is
            // not taken.
            if (!IsContainedFileName(value)) {
                String refused;
                refused.Printf("Environment file '%s': '%s' leaves the support directory; ignored.\n",
                               path.c_str(), value);
                Trace(refused.Text());
                continue;
            }
            String *full = new String(supportPath.Text());
            // "Type: x.h" becomes the support path plus "/Prototypes/x.h"; a signature file sits
            // directly in the support directory.
            full->Append(signature ? "/" : "/Prototypes/");
            full->Append(value);
            GrowableArray<String *> &list = signature ? target->signatureFiles : target->typeFiles;
            // When the array does not take the path, nothing else owns it, so it is deleted here.
            if (!list.Append(full))
                delete full;
        }
    }
    std::fclose(file);
}
