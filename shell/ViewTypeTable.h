// ViewTypeTable: the view class each of the engine's own application
// objects (quiet, console, server) makes for a view type word.
#pragma once

class BaseView;

// The engine's own application objects.
enum class ViewHost { Quiet, Console, Server };

// A new view of the type word `type` for that host: the server's socket
// views are named `name`, the others' views are unnamed. None, after
// "Unknown view type!", for a word the host has no view for.
BaseView *MakeHostView(ViewHost host, const char *type, const char *name);
