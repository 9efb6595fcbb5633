// The view-type table of the quiet, console and server application objects.
#include "shell/ViewTypeTable.h"

#include <cstring>

#include "foundation/ReportError.h"
#include "shell/DecompView.h"
#include "shell/SocketServer.h"
#include "shell/SocketViews.h"

namespace {

using MakeView = BaseView *(*)(const char *name);

// The engine's plain views, which keep no text, are unnamed.
template <class View>
BaseView *Plain(const char *)
{
    return new View("");
}

// The server's views send to the client of gAppServer.
template <class View>
BaseView *Socket(const char *name)
{
    return new View(name, &gAppServer);
}

// One type word and the view each host makes for it (none: the host has
// no view of that type).
struct ViewTypeRow {
    const char *type;
    MakeView quiet;
    MakeView console;
    MakeView server;
};

const ViewTypeRow kViewTypes[] = {
    {"html", Plain<HtmlView>, Plain<HtmlView>, Socket<SocketHtmlView>},
    {"htxt", Plain<HyperTextView>, Plain<HyperTextView>, Socket<SocketHyperTextView>},
    {"hd", nullptr, Plain<HyperTextView>, nullptr},
    {"dis", nullptr, Plain<HyperTextView>, nullptr},
    {"dec", nullptr, Plain<DecompView>, nullptr},
    {"tree", Plain<TreeView>, Plain<TreeView>, Socket<SocketTreeView>},
    {"list", Plain<ListView>, Plain<ListView>, Socket<SocketListView>},
    {"text", Plain<TextView>, Plain<TextView>, Socket<SocketTextView>},
    {"cmd", nullptr, nullptr, Socket<SocketTextView>},
};

} // namespace

BaseView *MakeHostView(ViewHost host, const char *type, const char *name)
{
    const char *t = type ? type : "";
    for (const ViewTypeRow &row : kViewTypes) {
        if (std::strcmp(row.type, t) != 0)
            continue;
        MakeView make = host == ViewHost::Quiet ? row.quiet : host == ViewHost::Console ? row.console : row.server;
        if (make)
            return make(name ? name : "");
        break;
    }
    ReportError("Unknown view type!");
    return nullptr;
}
