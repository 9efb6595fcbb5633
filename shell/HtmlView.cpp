// The view of HTML pages.
#include "shell/HtmlView.h"

#include "foundation/String.h"
#include "shell/Hypertext.h"

HtmlView &HtmlView::Assign(const char *)
{
    preMode_ = false;
    return *this;
}

HtmlView &HtmlView::Append(const char *) { return *this; }

void HtmlView::Begin()
{
    // Assign runs first because it switches pre mode off; pre mode is switched on after it.
    Assign("<html><body><pre>\n");
    preMode_ = true;
}

void HtmlView::End() { Append("</pre></body></html>\n"); }

void HtmlView::WriteLine(const char *text)
{
    Write(text);
    // Inside the pre block a newline breaks the line, while outside it HTML needs <br>.
    Write(preMode_ ? "\n" : "<br>\n");
}

void HtmlView::Write(const char *text)
{
    String html;
    HypertextToHtml(text, html);
    Append(html.Text());
}

void HtmlView::Log(const char *) {}
