// WxHtmlView: the window-backed HTML view, and HtmlWindow, its window. A
// page is collected between Begin (or Assign) and End and shown at End;
// clicking a link runs its command line in the command console.
#pragma once

#include <wx/html/htmlwin.h>

#include "foundation/String.h"
#include "shell/HtmlView.h"

class HtmlWindow;
class Workspace;
class wxWindow;

// The engine's HtmlView shown in an HtmlWindow. The raw sink (Assign,
// Append) collects the page; End shows it. The markup pass and the pre
// mode are the base's. The window belongs to the toolkit: once it is
// destroyed, the view collects and shows nothing.
class WxHtmlView : public HtmlView {
public:
    WxHtmlView(const char *name, wxWindow *parent);
    ~WxHtmlView() override;

    // The page becomes a copy of the text; pre mode off.
    WxHtmlView &Assign(const char *text) override;
    // Appends the text to the page as it is (no markup pass).
    WxHtmlView &Append(const char *text) override;
    // Remembers the workspace here and in the window, whose links then
    // run through it.
    void SetWorkspace(Workspace *workspace) override;
    // Ends the page and shows all of it.
    void End() override;

    HtmlWindow *Window() const { return htmlWindow_; }

private:
    friend class HtmlWindow;
    // Told by the window that it is being destroyed.
    void WindowGone() { htmlWindow_ = nullptr; window_ = nullptr; }

    HtmlWindow *htmlWindow_ = nullptr;
};

// The toolkit's HTML window showing one view's pages.
class HtmlWindow : public wxHtmlWindow {
public:
    HtmlWindow(WxHtmlView *owner, wxWindow *parent);
    ~HtmlWindow() override;

    // Runs the link's target as one command line in the command console
    // of the window's workspace (the global one when none was given). The
    // page does not change by itself.
    void OnLinkClicked(const wxHtmlLinkInfo &link) override;

    // The page collected so far (shown at the view's End).
    String pageText;
    Workspace *workspace = nullptr; // runs the links; none: the global one

private:
    friend class WxHtmlView;
    WxHtmlView *ownerView_ = nullptr; // the view that made it; none once it is gone
};
