// ZavQuarn, the graphical program: the main window, or with "-s" the
// engine's TCP line server instead.
#include <wx/app.h>

#include "gui/MainApp.h"
#include "gui/StartOptions.h"
#include "shell/ServerApp.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char **argv)
{
    // The server needs no display, and the toolkit would refuse to start
    // without one: the choice is made before it starts.
    if (WantsLineServer(argc, argv)) {
        ServerApp *server = new ServerApp(argc, argv);
        server->Run(); // serves until the process ends; exits 1 on a socket failure
        return 1;
    }
    MainApp::SetProcessArguments(argc, argv);
    return wxEntry(argc, argv);
}
