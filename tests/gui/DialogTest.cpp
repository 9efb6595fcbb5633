// The dialogs: the options dialog and the optimisation level, the trace
// dialog and the "trace" lines the frame runs, the file-area and generic
// forms; and the "text" view type, which has no window.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "decompiler/DecompileSettings.h"
#include "gui/GenericDialog.h"
#include "gui/GenericFileAreaDialog.h"
#include "gui/MainFrame.h"
#include "gui/Notebook.h"
#include "gui/OptionsDialog.h"
#include "gui/TextEditor.h"
#include "gui/TextStyles.h"
#include "gui/TraceDialog.h"
#include "gui/WxText.h"
#include "foundation/Trace.h"
#include "shell/Project.h"
#include "shell/QuarnApp.h"
#include "shell/Workspace.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Runs "Options" with the level at `start`; on the dialog, `choose` >= 0
// picks that level and confirms, -1 cancels. What the dialog showed
// selected, and the level afterwards.
std::pair<std::string, int32_t> RunOptions(int32_t start, int choose)
{
    // The level is set before the menu is sent so that the dialog opens with it selected; what it
    // shows for levels outside 0 to 9 is checked below.
    gOptLevel = start;
    std::string shown;
    // The action is armed before the menu is sent because the menu handler blocks in the dialog's
    // modal loop. The support timer runs the action from inside that loop. `shown` is captured by
    // reference, which holds because this function waits for SendMenu to return.
    OnNextModal([&shown, choose](wxDialog *dialog) {
        OptionsDialog *options = dynamic_cast<OptionsDialog *>(dialog);
        // Any other modal dialog is cancelled so that its loop ends and the test goes on.
        if (!options) {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        shown = FromWx(options->LevelBox()->GetStringSelection());
        // The index is the level itself: entry 8 is "8 - type analysis", so choosing 6 leaves
        // gOptLevel at 6.
        if (choose >= 0)
            options->LevelBox()->SetSelection(choose);
        options->EndModal(choose >= 0 ? wxID_OK : wxID_CANCEL);
    });
    // SendMenu returns only once the dialog has ended, so the result and ModalActionRan are read
    // after the action has run.
    SendMenu(MainFrame::kIdOptions);
    EXPECT_TRUE(ModalActionRan());
    return {shown, gOptLevel};
}

TEST(OptionsDialog, ChoosesTheLevel)
{
    // Level 9 shows "9 - unused expression removal"; choosing entry 6 and confirming gives level
    // 6.
    EXPECT_EQ(std::make_pair(std::string("9 - unused expression removal"), 6), RunOptions(9, 6));
    EXPECT_EQ(std::make_pair(std::string("6 - n/a"), 6), RunOptions(6, -1)) << "Cancel changes nothing";
    // Level 42 shows entry 0, and confirming entry 0 sets the level to 0.
    EXPECT_EQ(std::make_pair(std::string("0 - microcode"), 0), RunOptions(42, 0)) << "outside 0 to 9";
    // Level -3 also shows entry 0, but Cancel leaves the out-of-range level at -3.
    EXPECT_EQ(std::make_pair(std::string("0 - microcode"), -3), RunOptions(-3, -1));
    // The level is put back to 9 for the tests that follow.
    gOptLevel = 9;

    // This dialog is built without being shown, to check its title, its ten entries and its
    // labels.
    OptionsDialog dialog(&Frame(), "Options");
    EXPECT_EQ("Options", FromWx(dialog.GetTitle()));
    ASSERT_EQ(10u, dialog.LevelBox()->GetCount());
    EXPECT_EQ(" Analysis Level ", FromWx(dialog.LevelBox()->GetLabel()));
    EXPECT_EQ("8 - type analysis", FromWx(dialog.LevelBox()->GetString(8)));
    // AddRadioButton with no parent still returns a button.
    EXPECT_NE(nullptr, dialog.AddRadioButton(nullptr, "extra"));
}

// Runs "T&race"; on the dialog, `act` sees it and ends it.
void RunTrace(const std::function<void(TraceDialog *)> &act)
{
    // Same pattern as RunOptions: `act` must end the dialog itself, and any other dialog is
    // cancelled.
    OnNextModal([act](wxDialog *dialog) {
        TraceDialog *trace = dynamic_cast<TraceDialog *>(dialog);
        if (!trace) {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        act(trace);
    });
    SendMenu(MainFrame::kIdTrace);
    EXPECT_TRUE(ModalActionRan());
}

// Chooses the trace box's entry as a click does (the choice event).
void Choose(TraceDialog *trace, int choice)
{
    // wxRadioBox::SetSelection sends no event, so one is built and processed by hand. That runs
    // the dialog's handler, which enables or disables the file field and the browse button.
    trace->TraceBox()->SetSelection(choice);
    wxCommandEvent event(wxEVT_RADIOBOX, TraceDialog::kTraceBoxId);
    event.SetInt(choice);
    event.SetEventObject(trace->TraceBox());
    trace->TraceBox()->ProcessWindowEvent(event);
}

TEST(TraceDialog, SwitchesTheTraceLog)
{
    // "trace" with no name switches tracing off, so the test starts from off whatever earlier
    // tests did.
    gWorkspace.ExecuteInCommandView(String("trace"));
    ASSERT_FALSE(IsTracing());
    const std::string log = std::string(std::getenv("HOME")) + "/gui-trace.log";

    // Off: "&Disabled", the file field and the browse button disabled;
    // choosing "&Enabled" enables both at once. Cancel runs nothing.
    RunTrace([](TraceDialog *trace) {
        EXPECT_EQ(0, trace->TraceBox()->GetSelection());
        EXPECT_FALSE(trace->FileField()->IsEnabled());
        EXPECT_FALSE(trace->BrowseButton()->IsEnabled());
        Choose(trace, 1);
        EXPECT_TRUE(trace->FileField()->IsEnabled());
        EXPECT_TRUE(trace->BrowseButton()->IsEnabled());
        trace->FileField()->SetValue(wxString::FromAscii("edited"));
        trace->EndModal(wxID_CANCEL);
    });
    // After Cancel, tracing stays off and the edited name does not reach gTraceFile.
    EXPECT_FALSE(IsTracing());
    EXPECT_STRNE("edited", gTraceFile.Text());

    // "&Enabled" with a name runs "trace NAME".
    RunTrace([&log](TraceDialog *trace) {
        Choose(trace, 1);
        trace->FileField()->SetValue(ToWx(log.c_str()));
        trace->EndModal(wxID_OK);
    });
    // OK with "&Enabled" starts tracing into the typed file.
    EXPECT_TRUE(IsTracing());
    EXPECT_EQ(log, gTraceFile.Text());

    // On: the dialog opens at "&Enabled" with the name; "&Disabled" runs
    // "trace", and the edited name is lost.
    RunTrace([&log](TraceDialog *trace) {
        EXPECT_EQ(1, trace->TraceBox()->GetSelection());
        EXPECT_TRUE(trace->FileField()->IsEnabled());
        EXPECT_EQ(log, FromWx(trace->FileField()->GetValue()));
        trace->FileField()->SetValue(wxString::FromAscii("lost"));
        Choose(trace, 0);
        EXPECT_FALSE(trace->FileField()->IsEnabled());
        trace->EndModal(wxID_OK);
    });
    // "&Disabled" with OK stops tracing, and gTraceFile keeps the earlier log name, not "lost".
    EXPECT_FALSE(IsTracing());
    EXPECT_EQ(log, gTraceFile.Text());
}

TEST(TraceDialog, RunAnswersAndEmptyName)
{
    // The name is copied so that the table's expected text stays fixed while gTraceFile changes
    // during the runs.
    const String kept(gTraceFile.Text());
    struct Case {
        int choice, end;
        const char *field;
        int result;
        const char *traceFile; // after the run
    } cases[] = {
        {1, wxID_CANCEL, "x", -1, kept.Text()},
        {0, wxID_OK, "y", 0, kept.Text()},
        {1, wxID_OK, "", 1, ""},
    };
    // Cancel makes Run return -1 and leaves the name alone. "&Disabled" with OK returns 0 and
    // keeps the name. "&Enabled" with OK and an empty field returns 1 and empties the name.
    for (const Case &c : cases) {
        TraceDialog dialog(&Frame(), "Trace");
        EXPECT_EQ("Trace", FromWx(dialog.GetTitle()));
        OnNextModal([&c](wxDialog *shown) {
            // The only modal dialog here is the one Run shows, so the cast assumes it.
            TraceDialog *trace = static_cast<TraceDialog *>(shown);
            trace->TraceBox()->SetSelection(c.choice);
            trace->FileField()->SetValue(ToWx(c.field));
            trace->EndModal(c.end);
        });
        EXPECT_EQ(c.result, dialog.Run()) << c.field;
        EXPECT_STREQ(c.traceFile, gTraceFile.Text()) << c.field;
    }
    // The trace file name is put back after the empty-name case.
    gTraceFile.Assign(kept.Text());
}

TEST(FileAreaDialog, EmptyFormChangesNothing)
{
    // OK and Cancel each get the same checks: an empty form does nothing either way.
    for (int end : {wxID_OK, wxID_CANCEL}) {
        bool checked = false;
        OnNextModal([&checked, end](wxDialog *dialog) {
            GenericFileAreaDialog *area = dynamic_cast<GenericFileAreaDialog *>(dialog);
            ASSERT_NE(nullptr, area);
            EXPECT_EQ("Define File Area", FromWx(area->GetTitle()));
            // The form has four text fields; Field(4), one past the last, is null.
            for (int i = 0; i < 4; ++i) {
                ASSERT_NE(nullptr, area->Field(i)) << i;
                EXPECT_TRUE(area->Field(i)->IsEmpty()) << i;
            }
            EXPECT_EQ(nullptr, area->Field(4));
            int boxes = 0;
            for (wxWindow *child : area->GetChildren())
                if (wxCheckBox *box = dynamic_cast<wxCheckBox *>(child)) {
                    ++boxes;
                    EXPECT_FALSE(box->GetValue());
                }
            EXPECT_EQ(4, boxes);
            EXPECT_NE(nullptr, wxWindow::FindWindowById(wxID_OK, area));
            // Text typed before the dialog is deleted must not show up on the next run of the
            // menu.
            area->Field(0)->SetValue(wxString::FromAscii("typed"));
            checked = true;
            area->EndModal(end);
        });
        // The top-level window count taken before the menu is compared after it, to show that the
        // menu handler deletes the dialog.
        const int topLevels = static_cast<int>(wxTopLevelWindows.size());
        SendMenu(MainFrame::kIdDefineFileArea);
        EXPECT_TRUE(checked);
        EXPECT_EQ(topLevels, static_cast<int>(wxTopLevelWindows.size())) << "the dialog is deleted";
    }

    // Shown again, the fields are emptied first; an empty holder is left
    // alone.
    FileAreaDialogHolder holder;
    // DeleteOwned on an empty holder does nothing, and ShowModal on it returns false without
    // showing anything.
    GenericFileAreaDialog::DeleteOwned(holder);
    EXPECT_FALSE(GenericFileAreaDialog::ShowModal(holder));
    GenericFileAreaDialog::Build(holder, &Frame());
    ASSERT_NE(nullptr, holder.dialog);
    // Text left in field 2 before showing must be gone once the dialog is shown.
    holder.dialog->Field(2)->SetValue(wxString::FromAscii("left over"));
    OnNextModal([](wxDialog *dialog) {
        EXPECT_TRUE(static_cast<GenericFileAreaDialog *>(dialog)->Field(2)->IsEmpty());
        dialog->EndModal(wxID_OK);
    });
    EXPECT_TRUE(GenericFileAreaDialog::ShowModal(holder));
    // DeleteOwned deletes the dialog and sets the holder's pointer back to null.
    GenericFileAreaDialog::DeleteOwned(holder);
    EXPECT_EQ(nullptr, holder.dialog);
}

TEST(GenericDialog, FieldsShowTheirValues)
{
    String name("main"), none;
    // The list ends at the entry whose label is null. The three fields cover a String with text,
    // an empty String and no String at all.
    GenericDialogField fields[] = {
        {"Name:", &name, nullptr},
        {"Empty:", &none, nullptr},
        {"No value:", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    GenericDialogHolder holder;
    GenericDialog::Build(holder, &Frame(), "Form", fields);
    ASSERT_NE(nullptr, holder.dialog);
    EXPECT_EQ("Form", FromWx(holder.dialog->GetTitle()));
    EXPECT_EQ("Form", FromWx(holder.dialog->GetName()));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, fields[i].control) << fields[i].label;
    // Stale text is replaced on showing: the first field shows "main", and the other two show
    // nothing.
    fields[1].control->SetValue(wxString::FromAscii("stale"));
    OnNextModal([](wxDialog *dialog) { dialog->EndModal(wxID_CANCEL); });
    EXPECT_FALSE(GenericDialog::ShowModal(holder));
    EXPECT_EQ("main", FromWx(fields[0].control->GetValue()));
    EXPECT_EQ("", FromWx(fields[1].control->GetValue()));
    EXPECT_EQ("", FromWx(fields[2].control->GetValue()));
    fields[0].control->SetValue(wxString::FromAscii("changed"));
    // Editing a control does not write back into the String it was built from.
    EXPECT_STREQ("main", name.Text()) << "nothing is copied back";

    // A list that ends at once: only the buttons.
    GenericDialogField empty[] = {{nullptr, nullptr, nullptr}};
    // The same holder is built again with a list that ends at once, leaving only the buttons, so
    // no text control is counted.
    GenericDialog::Build(holder, &Frame(), "Buttons", empty);
    int texts = 0;
    for (wxWindow *child : holder.dialog->GetChildren())
        texts += dynamic_cast<wxTextCtrl *>(child) != nullptr;
    EXPECT_EQ(0, texts);
    OnNextModal([](wxDialog *dialog) { dialog->EndModal(wxID_OK); });
    EXPECT_TRUE(GenericDialog::ShowModal(holder));
    GenericDialog::DeleteOwned(holder);
    EXPECT_EQ(nullptr, holder.dialog);
}

TEST(TextView, HasNoPageAndDropsWhatIsWritten)
{
    const size_t pages = Frame().MainNotebook()->GetPageCount();
    // A "text" view has no window and adds no notebook page.
    BaseView *view = gApp->OpenView("text", "Notes");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(nullptr, view->GetWindow());
    EXPECT_EQ(pages, Frame().MainNotebook()->GetPageCount());
    EXPECT_FALSE(Frame().MainNotebook()->Holds(view));
    TextEditorView *text = dynamic_cast<TextEditorView *>(view);
    ASSERT_NE(nullptr, text);
    *text << "line\n" << 'c';
    text->Append("more");
    text->WriteString(String("string"));
    text->WriteString(String());
    EXPECT_EQ(pages, Frame().MainNotebook()->GetPageCount());
    // The view is in no notebook, so the test deletes it itself.
    delete view;
}

TEST(TextEditor, MeasuresItsFont)
{
    // The editor is a child of its own frame, and deleting the frame deletes the editor with it.
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, wxString::FromAscii("editor"));
    TextEditor *editor = new TextEditor(frame);
    EXPECT_GT(editor->CharWidth(), 0);
    EXPECT_GT(editor->LineHeight(), 0);
    EXPECT_EQ(wxFONTWEIGHT_BOLD, TextEditor::EditorFont().GetWeight());
    EXPECT_EQ(wxFONTFAMILY_TELETYPE, TextEditor::EditorFont().GetFamily());
    EXPECT_EQ(wxColour(0, 0, 0), editor->TextColour());
    EXPECT_EQ(wxColour(255, 255, 255), editor->BackgroundColour());
    // Style n takes its text colour from attribute colour n, here 7.
    EXPECT_EQ(GetAttributeColour(7), editor->Style(7).GetTextColour());
    delete frame;
}

} // namespace
