// ToolbarView: the engine-side half that the toolbar windows' views share:
// everything they are given to show goes to the hypertext view inside
// their window, and the page and paging commands are kept without their
// line-count option, here and in the inner view, so that a resize or a
// paging key shows a page as long as the window.
#pragma once

#include "foundation/String.h"
#include "gui/ToolbarPage.h"
#include "gui/ToolbarWindow.h"
#include "gui/WxHyperTextView.h"
#include "shell/HyperTextView.h"
#include "shell/Project.h"
#include "shell/Workspace.h"

// What a toolbar window tells its outer view.
class ToolbarViewLink {
public:
    // The window is being destroyed: the view shows nothing from now on.
    virtual void ToolbarWindowGone() = 0;

protected:
    ~ToolbarViewLink() = default;
};

// `Base` is the engine's view class of the window (a HyperTextView);
// `WindowType` the toolbar window the view makes, a ToolbarWindow whose
// constructor takes this view and the parent window.
template <class Base, class WindowType>
class ToolbarView : public Base, public ToolbarViewLink {
public:
    // The view, then its window under `parent`.
    ToolbarView(const char *name, wxWindow *parent) : Base(name ? name : "")
    {
        toolbarWindow_ = new WindowType(this, parent);
        this->window_ = toolbarWindow_;
    }
    // The window stays with the toolkit; it only forgets this view. The
    // window field stays, so that the page can still be found and closed.
    ~ToolbarView() override
    {
        if (toolbarWindow_)
            toolbarWindow_->ViewGone();
        toolbarWindow_ = nullptr;
    }

    void ToolbarWindowGone() override
    {
        toolbarWindow_ = nullptr;
        this->window_ = nullptr;
    }

    HyperTextView &Assign(const char *text) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->Assign(text);
        return *this;
    }
    // Appended text is markup too.
    HyperTextView &Append(const char *text) override
    {
        Write(text);
        return *this;
    }
    void Refresh() override
    {
        if (WxHyperTextView *inner = Inner())
            inner->Refresh();
        else
            Base::Refresh();
    }
    // The inner view is not entered with the workspace (it is in no
    // registry); its window runs links and keys through it.
    void SetWorkspace(Workspace *workspace) override
    {
        Base::SetWorkspace(workspace);
        if (WxHyperTextView *inner = Inner())
            if (inner->Window())
                inner->Window()->SetWorkspace(workspace);
    }
    void Begin() override
    {
        if (WxHyperTextView *inner = Inner())
            inner->Begin();
    }
    void Write(const char *text) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->Write(text);
    }
    void WriteLine(const char *text) override
    {
        if (WxHyperTextView *inner = Inner()) {
            inner->Write(text);
            inner->Write("\n");
        }
    }
    void Log(const char *text) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->Log(text);
    }

    // Stored stripped; parsed; the toolbar follows; the text area gets it.
    void SetPageCommand(const char *text) override
    {
        this->pageCommand_.Assign(StripLineOption(text));
        ParseCommandLine(this->pageCommand_.Text());
        UpdateToolbar();
        if (WxHyperTextView *inner = Inner())
            inner->SetPageCommand(this->pageCommand_.Text());
    }
    void SetPageDownCommand(const char *text) override
    {
        this->pageDownCommand_.Assign(StripLineOption(text));
        if (WxHyperTextView *inner = Inner())
            inner->SetPageDownCommand(this->pageDownCommand_.Text());
    }
    void SetPageUpCommand(const char *text) override
    {
        this->pageUpCommand_.Assign(StripLineOption(text));
        if (WxHyperTextView *inner = Inner())
            inner->SetPageUpCommand(this->pageUpCommand_.Text());
    }
    void SetLineDownCommand(const char *text) override
    {
        this->lineDownCommand_.Assign(StripLineOption(text));
        if (WxHyperTextView *inner = Inner())
            inner->SetLineDownCommand(this->lineDownCommand_.Text());
    }
    void SetLineUpCommand(const char *text) override
    {
        this->lineUpCommand_.Assign(StripLineOption(text));
        if (WxHyperTextView *inner = Inner())
            inner->SetLineUpCommand(this->lineUpCommand_.Text());
    }

    void WriteStyledLine(const char *text, const unsigned char *attributes) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->WriteStyledLine(text, attributes);
    }
    void ReplaceLine(int line, const char *text, const unsigned char *attributes) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->ReplaceLine(line, text, attributes);
    }
    void SetLineAttribute(int line, int attribute) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->SetLineAttribute(line, attribute);
    }
    void ScrollToLine(int line) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->ScrollToLine(line);
    }
    void SetVisibleLines(int count) override
    {
        if (WxHyperTextView *inner = Inner())
            inner->SetVisibleLines(count);
    }
    int GetVisibleLines() override
    {
        WxHyperTextView *inner = Inner();
        return inner ? inner->GetVisibleLines() : 0;
    }

    // The command without its line-count option, kept in the view.
    const char *StripLineOption(const char *text)
    {
        ::StripLineOption(text, strippedCommand_);
        return strippedCommand_.Text();
    }
    // Reads a page command into the page state; the hex-dump form unless
    // the view reads another.
    virtual void ParseCommandLine(const char *text)
    {
        ParsePageCommand(PageCommandForm::HexDump, text, MainFile(), page_);
    }

    const ToolbarPageState &Page() const { return page_; }
    ToolbarPageState &Page() { return page_; }
    // The view's window; none once the toolkit has destroyed it.
    WindowType *Window() const { return toolbarWindow_; }
    WxHyperTextView *Inner() const { return toolbarWindow_ ? toolbarWindow_->InnerView() : nullptr; }

protected:
    // Shows the parsed page in the window's toolbar.
    void UpdateToolbar()
    {
        if (toolbarWindow_)
            toolbarWindow_->UpdateToolbar();
    }
    // The main file of the workspace's project, or none.
    BinaryFile *MainFile() const
    {
        const Workspace *workspace = this->workspace_ ? this->workspace_ : &gWorkspace;
        return workspace->project ? workspace->project->MainFile() : nullptr;
    }

    ToolbarPageState page_;

private:
    WindowType *toolbarWindow_ = nullptr; // the toolkit's; none once gone
    String strippedCommand_;                 // the last stripped command
};
