// ServerApp: the server application object, whose views and status texts
// become tagged lines for the line server's client.
#pragma once

#include "shell/QuarnApp.h"

// Made for the "-s" option. Its views send through gAppServer; with no
// client connected their output goes nowhere.
class ServerApp : public QuarnApp {
public:
    // Removes every "-e" and "-h" argument together with the argument after
    // it (a last one alone) from the list in place, initialises the
    // workspace with the shortened list and becomes gApp.
    ServerApp(int count, char **vector);

    // Serves clients on gAppServer at this object's port; true only if the
    // server ever stops.
    bool Run() override;
    BaseView *OpenView(const char *type, const char *name) override;
    // A socket view for "html", "htxt", "tree", "list", "text" and "cmd",
    // named `name`; none for any other word ("Unknown view type!").
    BaseView *CreateView(const char *type, const char *name) override;
    // Sends "status: %d," with the field, the text and "\n".
    void SetStatus(int field, const char *text) override;

    // The argument count left after the option pairs were removed.
    int ArgumentCount() const { return argumentCount_; }

    int port = 5000; // TCP port Run serves on

private:
    int argumentCount_ = 0;
};

// Removes the "-e" and "-h" option pairs from the list in place (see
// ServerApp) and returns the new count. When `position` is given, it is
// an index into the old list and becomes the index, in the new list, of
// the first argument kept from that index on.
int RemoveServerOptionPairs(int count, char **vector, int *position = nullptr);
