// The HTML view and its window.
#include "gui/WxHtmlView.h"

#include "gui/WxText.h"
#include "shell/Workspace.h"

// --- WxHtmlView ---

WxHtmlView::WxHtmlView(const char *name, wxWindow *parent) : HtmlView(name)
{
    htmlWindow_ = new HtmlWindow(this, parent);
    window_ = htmlWindow_;
}

WxHtmlView::~WxHtmlView()
{
    // The window belongs to the toolkit; it only forgets this view. The
    // view keeps its window until the base has removed the page.
    if (htmlWindow_)
        htmlWindow_->ownerView_ = nullptr;
    htmlWindow_ = nullptr;
}

WxHtmlView &WxHtmlView::Assign(const char *text)
{
    HtmlView::Assign(text);
    if (htmlWindow_)
        htmlWindow_->pageText.Assign(text ? text : "");
    return *this;
}

WxHtmlView &WxHtmlView::Append(const char *text)
{
    if (htmlWindow_)
        htmlWindow_->pageText.Append(text ? text : "");
    return *this;
}

void WxHtmlView::SetWorkspace(Workspace *workspace)
{
    HtmlView::SetWorkspace(workspace);
    if (htmlWindow_)
        htmlWindow_->workspace = workspace;
}

void WxHtmlView::End()
{
    HtmlView::End();
    if (htmlWindow_)
        htmlWindow_->SetPage(ToWx(htmlWindow_->pageText));
}

// --- HtmlWindow ---

HtmlWindow::HtmlWindow(WxHtmlView *owner, wxWindow *parent)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                   wxString::FromAscii("htmlWindow")),
      ownerView_(owner)
{
}

HtmlWindow::~HtmlWindow()
{
    if (ownerView_)
        ownerView_->WindowGone();
    ownerView_ = nullptr;
}

void HtmlWindow::OnLinkClicked(const wxHtmlLinkInfo &link)
{
    // The toolkit hands over the href with its entities decoded: the
    // command line exactly as the page's link carries it, whole.
    const String line(FromWx(link.GetHref()).c_str());
    Workspace *runner = workspace ? workspace : &gWorkspace;
    runner->ExecuteInCommandView(line);
}
