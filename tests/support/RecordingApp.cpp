// The recording host and its views.
#include "tests/support/RecordingApp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/ReportError.h"
#include "shell/DecompView.h"
#include "shell/DisasmView.h"
#include "shell/HexDumpView.h"
#include "shell/HtmlView.h"
#include "shell/HyperTextView.h"
#include "shell/ListView.h"
#include "shell/TextView.h"
#include "shell/TreeStream.h"
#include "shell/TreeView.h"

namespace {

// A null text records as empty.
std::string Safe(const char *text) { return text ? text : ""; }

// A text shown on one line: TABs and line ends written as \t, \n, \r.
std::string OneLine(const char *text)
{
    std::string out;
    // Backslashes are doubled so that an escaped TAB stays distinct from a literal backslash
    // followed by t; a null text gives an empty string.
    for (const char *p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// Each op becomes one line in the record's ops, in call order.
void Op(ViewRecord *record, const std::string &what) { record->ops += what + "\n"; }

// HTML view: records the raw HTML its sink receives.
class RecordingHtmlView : public HtmlView {
public:
    RecordingHtmlView(const char *name, ViewRecord *record) : HtmlView(name), record_(record) {}
    RecordingHtmlView &Assign(const char *text) override
    {
        // The base receives only Assign, and Append text goes to the record alone. Assign does not
        // reset the record's text, so the text holds everything sent until the record is cleared.
        HtmlView::Assign(text);
        record_->text += Safe(text);
        return *this;
    }
    RecordingHtmlView &Append(const char *text) override
    {
        record_->text += Safe(text);
        return *this;
    }
    void Log(const char *text) override { Op(record_, "Log " + OneLine(text)); }
    // Refreshes are counted and not written to ops.
    void Refresh() override { ++record_->refreshCount; }

private:
    ViewRecord *record_;
};

// Text view: records the text of its pages.
class RecordingTextView : public TextView {
public:
    RecordingTextView(const char *name, ViewRecord *record) : TextView(name), record_(record) {}
    RecordingTextView &Assign(const char *text) override
    {
        // Unlike the HTML view, nothing here reaches the base view; page text only adds to the
        // record.
        record_->text += Safe(text);
        return *this;
    }
    RecordingTextView &Append(const char *text) override
    {
        record_->text += Safe(text);
        return *this;
    }
    void Begin() override { Op(record_, "Begin"); }
    void End() override { Op(record_, "End"); }
    // WriteLine ends its text with a newline; Write does not.
    void WriteLine(const char *text) override { record_->text += Safe(text) + "\n"; }
    void Write(const char *text) override { record_->text += Safe(text); }
    void Log(const char *text) override { Op(record_, "Log " + OneLine(text)); }
    void Refresh() override { ++record_->refreshCount; }

private:
    ViewRecord *record_;
};

// Hypertext views: the text with its markup as written, and the
// navigation commands, menus and line operations as ops.
template <typename Base>
class RecordingHyperView : public Base {
public:
    RecordingHyperView(const char *name, ViewRecord *record) : Base(name), record_(record) {}
    RecordingHyperView &Assign(const char *text) override
    {
        record_->text += Safe(text);
        return *this;
    }
    RecordingHyperView &Append(const char *text) override
    {
        record_->text += Safe(text);
        return *this;
    }
    void Begin() override { Op(record_, "Begin"); }
    void End() override { Op(record_, "End"); }
    void Write(const char *text) override { record_->text += Safe(text); }
    void Log(const char *text) override { Op(record_, "Log " + OneLine(text)); }
    void Refresh() override { ++record_->refreshCount; }
    // Each navigation setter first passes the text to the base, so the view's own state still
    // changes, and then records the op.
    void SetPageCommand(const char *text) override { Base::SetPageCommand(text); Op(record_, "SetPageCommand " + OneLine(text)); }
    void SetPageDownCommand(const char *text) override { Base::SetPageDownCommand(text); Op(record_, "SetPageDownCommand " + OneLine(text)); }
    void SetPageUpCommand(const char *text) override { Base::SetPageUpCommand(text); Op(record_, "SetPageUpCommand " + OneLine(text)); }
    void SetLineDownCommand(const char *text) override { Base::SetLineDownCommand(text); Op(record_, "SetLineDownCommand " + OneLine(text)); }
    void SetLineUpCommand(const char *text) override { Base::SetLineUpCommand(text); Op(record_, "SetLineUpCommand " + OneLine(text)); }
    void SetContextMenu(const char *text) override { Base::SetContextMenu(text); Op(record_, "SetContextMenu " + OneLine(text)); }
    // Styles are ignored; only the text and its line end are kept.
    void WriteStyledLine(const char *text, const unsigned char *) override { record_->text += Safe(text) + "\n"; }
    void ReplaceLine(int line, const char *text, const unsigned char *) override
    {
        // Replacements go to ops and leave the recorded text as it was first written.
        Op(record_, "ReplaceLine " + std::to_string(line) + " " + OneLine(text));
    }
    void SetLineAttribute(int line, int attribute) override
    {
        Op(record_, "SetLineAttribute " + std::to_string(line) + " " + std::to_string(attribute));
    }
    void ScrollToLine(int line) override { Op(record_, "ScrollToLine " + std::to_string(line)); }

protected:
    ViewRecord *record_;
};

// Adds the procedure and disassembly commands of DecompView, each passed on to DecompView and
// recorded the same way.
class RecordingDecompView : public RecordingHyperView<DecompView> {
public:
    using RecordingHyperView<DecompView>::RecordingHyperView;
    void SetPrevProcCommand(const char *text) override { DecompView::SetPrevProcCommand(text); Op(record_, "SetPrevProcCommand " + OneLine(text)); }
    void SetNextProcCommand(const char *text) override { DecompView::SetNextProcCommand(text); Op(record_, "SetNextProcCommand " + OneLine(text)); }
    void SetDisasmCommand(const char *text) override { DecompView::SetDisasmCommand(text); Op(record_, "SetDisasmCommand " + OneLine(text)); }
};

// List view: the header and rows as lines.
class RecordingListView : public ListView {
public:
    RecordingListView(const char *name, ViewRecord *record) : ListView(name), record_(record) {}
    RecordingListView &Assign(const char *text) override
    {
        // Assign records the header and Append adds a row, each on its own prefixed line; SetRow
        // also names the row, as in "row 2: abc".
        record_->text += "header: " + OneLine(text) + "\n";
        return *this;
    }
    RecordingListView &Append(const char *text) override
    {
        record_->text += "row: " + OneLine(text) + "\n";
        return *this;
    }
    RecordingListView &SetRow(int row, const char *text) override
    {
        record_->text += "row " + std::to_string(row) + ": " + OneLine(text) + "\n";
        return *this;
    }
    // Clear is recorded as an op and leaves the rows already recorded in place.
    void Clear() override { Op(record_, "Clear"); }
    void SetMenu(const String &menu) override { ListView::SetMenu(menu); Op(record_, "SetMenu " + OneLine(menu.Text())); }
    void Refresh() override { ++record_->refreshCount; }

private:
    ViewRecord *record_;
};

void DumpTree(const TreeStream *node, int depth, std::string &out)
{
    // Nodes deeper than 64 levels are left out, which also bounds the recursion on a cyclic tree.
    if (depth > 64)
        return;
    // Each level adds two spaces of indent, then the label, then " -> command" when a command is
    // set, e.g. "  child -> open".
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + OneLine(node->label.Text());
    if (!node->command.IsEmpty())
        out += " -> " + OneLine(node->command.Text());
    out += "\n";
    for (const TreeStream *child : node->children) {
        // A null child ends the list, so any children after it are not written.
        if (!child)
            break;
        DumpTree(child, depth + 1, out);
    }
}

// Tree views: the whole tree, one node a line, each time one is set.
template <typename Base>
class RecordingTreeView : public Base {
public:
    RecordingTreeView(const char *name, ViewRecord *record) : Base(name), record_(record) {}
    void SetTree(TreeStream *tree) override
    {
        // this-> is needed because tree_ lives in the dependent base class.
        this->tree_ = tree;
        if (tree)
            DumpTree(tree, 0, record_->text);
        else
            Op(record_, "SetTree none");
    }
    // Rebuild and Reset only record ops; they do not dump the tree again.
    void Rebuild() override { Op(record_, "Rebuild"); }
    void Reset() override { Op(record_, "Reset"); }
    void Refresh() override { ++record_->refreshCount; }

private:
    ViewRecord *record_;
};

} // namespace

RecordingApp::~RecordingApp()
{
    // Each view leaves the registry as it goes.
    std::vector<BaseView *> views;
    // Deleting from a local copy means any removal from views_ during a delete cannot disturb this
    // loop.
    views.swap(views_);
    for (BaseView *view : views)
        delete view;
    // Records are freed after the views, which hold pointers to them until they are deleted.
    for (ViewRecord *record : records_)
        delete record;
}

BaseView *RecordingApp::MakeView(const char *type, const char *name, const char *spec)
{
    const std::string t = Safe(type);
    // The record is made first so that the view can be built with it; the app keeps both and frees
    // them in its destructor.
    ViewRecord *record = new ViewRecord;
    record->spec = Safe(spec);
    BaseView *view = nullptr;
    // Type names must match exactly; "text" and "cmd" both give a plain text view.
    if (t == "html")
        view = new RecordingHtmlView(name, record);
    else if (t == "htxt")
        view = new RecordingHyperView<HyperTextView>(name, record);
    else if (t == "dis")
        view = new RecordingHyperView<DisasmView>(name, record);
    else if (t == "hd")
        view = new RecordingHyperView<HexDumpView>(name, record);
    else if (t == "dec")
        view = new RecordingDecompView(name, record);
    else if (t == "tree")
        view = new RecordingTreeView<TreeView>(name, record);
    else if (t == "prj")
        view = new RecordingTreeView<ProjectView>(name, record);
    else if (t == "list")
        view = new RecordingListView(name, record);
    else if (t == "text" || t == "cmd")
        view = new RecordingTextView(name, record);
    if (!view) {
        // An unknown type frees the record, reports the error and registers nothing.
        delete record;
        ReportError("Unknown view type!");
        return nullptr;
    }
    // Views deriving from HyperTextView start with the app's current visible line count.
    if (HyperTextView *hyper = dynamic_cast<HyperTextView *>(view))
        hyper->SetVisibleLines(visibleLines_);
    views_.push_back(view);
    records_.push_back(record);
    return view;
}

void RecordingApp::SetVisibleLines(int count)
{
    // The count is kept for views made later and is also pushed to every hypertext view now
    // registered.
    visibleLines_ = count;
    for (BaseView *view : views_)
        if (HyperTextView *hyper = dynamic_cast<HyperTextView *>(view))
            hyper->SetVisibleLines(count);
}

BaseView *RecordingApp::CreateView(const char *type, const char *name)
{
    // The spec "type:name" is the key that RecordOf uses: CreateView("dis", "main") is recorded
    // under "dis:main", and a null name gives "dis:".
    std::string spec = Safe(type) + ":" + Safe(name);
    return MakeView(type, name, spec.c_str());
}

void RecordingApp::CloseView(BaseView *view)
{
    // This only unregisters the view. The view is not deleted here and its record stays in
    // records_, so RecordOf still finds it after the close.
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void RecordingApp::SetStatus(int field, const char *text)
{
    // Status and message lines share one text, in call order.
    status_ += "status " + std::to_string(field) + ": " + OneLine(text) + "\n";
}

void RecordingApp::AddMessage(const char *first, const char *second, const char *third)
{
    // The three parts are joined with " | ", and a null part shows as empty.
    status_ += "message: " + OneLine(first) + " | " + OneLine(second) + " | " + OneLine(third) + "\n";
}

ViewRecord *RecordingApp::RecordOf(const char *spec) const
{
    // When two views share a spec, the first record found wins; a null spec matches an empty spec.
    for (ViewRecord *record : records_)
        if (record->spec == Safe(spec))
            return record;
    return nullptr;
}

void RecordingApp::ClearRecords()
{
    // Records and views stay registered; each record is cleared and the status text is emptied.
    for (ViewRecord *record : records_)
        record->Clear();
    status_.clear();
}
