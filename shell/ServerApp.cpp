// The server application object.
#include "shell/ServerApp.h"

#include <string>

#include "shell/SocketServer.h"
#include "shell/ViewTypeTable.h"
#include "shell/Workspace.h"

int RemoveServerOptionPairs(int count, char **vector, int *position)
{
    if (!vector || count <= 1) {
        return count;
    }
    int kept = 1;
    int keptBefore = 1; // kept arguments whose old index is below *position
    for (int i = 1; i < count;) {
        const char *argument = vector[i];
        if (argument && argument[0] == '-' && (argument[1] == 'e' || argument[1] == 'h')) {
            i += 2; // the option and the argument after it, if any
            continue;
        }
        if (position && i < *position)
            ++keptBefore;
        vector[kept++] = vector[i++];
    }
    if (position)
        *position = *position <= 0 ? 0 : keptBefore;
    // The places past the new count still hold old arguments; end the list
    // where it now ends.
    if (kept < count)
        vector[kept] = nullptr;
    return kept;
}

ServerApp::ServerApp(int count, char **vector)
{
    engineViews = true;
    argumentCount_ = RemoveServerOptionPairs(count, vector);
    gWorkspace.Init(argumentCount_, vector);
    gApp = this;
}

bool ServerApp::Run()
{
    gAppServer.port = port;
    gAppServer.Serve();
    return true;
}

BaseView *ServerApp::OpenView(const char *type, const char *name) { return CreateView(type, name); }

BaseView *ServerApp::CreateView(const char *type, const char *name)
{
    return MakeHostView(ViewHost::Server, type, name);
}

void ServerApp::SetStatus(int field, const char *text)
{
    std::string line = "status: " + std::to_string(field) + "," + (text ? text : "") + "\n";
    gAppServer.SendBytes(line.data(), line.size());
}
