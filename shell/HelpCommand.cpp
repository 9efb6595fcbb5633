// The "help" command.
#include "shell/HelpCommand.h"

#include "shell/CommandTable.h"
#include "shell/OptionReader.h"
#include "shell/TextView.h"
#include "shell/ViewCast.h"
#include "shell/Workspace.h"

bool HelpCommand::Execute(char *arguments, Workspace &workspace)
{
    // Without a text view (a plain caller's stream) there is no page to
    // write: the view operations do nothing.
    TextView *view = ViewCast<TextView>(workspace.output);
    if (!view)
        return true;
    RegisterCommands();
    // "-v", also with more letters after it; any other argument is ignored.
    const bool machine = OptionReader(arguments).TakeOption("v") != 0;
    if (machine) {
        for (CommandListNode *node = gCommandList; node; node = node->next) {
            const Command *command = node->command;
            view->Write("command:");
            view->Write(command->name.Text());
            view->Write("\nview:");
            view->Write(command->viewSpec.Text());
            view->Write("\nhelp:");
            view->Write(command->help.Text());
            view->Write("\n");
        }
        view->End();
        return true;
    }
    view->Begin();
    view->Write("<table>");
    for (CommandListNode *node = gCommandList; node; node = node->next) {
        const Command *command = node->command;
        view->Write("<tr><td>");
        view->Write(command->name.Text());
        view->Write("</td><td>");
        view->Write(command->help.Text());
        view->Write("</td></tr>\n");
    }
    view->WriteLine("</table>\n");
    view->End();
    return true;
}
