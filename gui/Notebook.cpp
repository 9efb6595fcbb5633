// The tabbed container of engine views.
#include "gui/Notebook.h"

#include <algorithm>

#include "gui/WxText.h"
#include "shell/BaseView.h"

namespace {

// A null view gives a null window; otherwise the view's own GetWindow result is taken as the
// wxWindow that serves as its page. The const_cast lets the const lookups below call GetWindow.
wxWindow *WindowOf(const BaseView *view)
{
    return view ? static_cast<wxWindow *>(const_cast<BaseView *>(view)->GetWindow()) : nullptr;
}

} // namespace

// All four page events from any notebook id come here. The changing and changed handlers only
// skip, so the toolkit's default handling runs.
wxBEGIN_EVENT_TABLE(Notebook, wxAuiNotebook)
    EVT_AUINOTEBOOK_PAGE_CHANGING(wxID_ANY, Notebook::OnPageChanging)
    EVT_AUINOTEBOOK_PAGE_CHANGED(wxID_ANY, Notebook::OnPageChanged)
    EVT_AUINOTEBOOK_PAGE_CLOSE(wxID_ANY, Notebook::OnPageClose)
    EVT_AUINOTEBOOK_PAGE_CLOSED(wxID_ANY, Notebook::OnPageClosed)
wxEND_EVENT_TABLE()

Notebook::Notebook(wxWindow *parent, const char *, long style)
    : wxAuiNotebook(parent, wxID_ANY, wxPoint(0, 0), wxSize(430, 200), style)
{
}

Notebook::~Notebook()
{
    // The registry is emptied before any view is deleted: a view's
    // destructor may call back into RemovePage, which then finds nothing.
    std::vector<Entry> entries;
    entries.swap(entries_);
    keptOpen_.clear();
    closing_ = nullptr;
    // The base class's DeletePage destroys each page window, so every window is gone before the
    // loop below deletes the views.
    while (GetPageCount() > 0)
        wxAuiNotebook::DeletePage(0);
    for (Entry &entry : entries)
        delete entry.view;
}

// The select flag is ignored: the page is always added selected.
bool Notebook::AddPage(BaseView *view, const char *caption, const char *name, bool,
                       const wxBitmap &bitmap)
{
    if (!view)
        return false;
    // A view registered twice keeps its one page and entry.
    if (IndexOf(view) >= 0)
        return true;
    wxWindow *window = WindowOf(view);
    if (!window)
        return false;
    if (!wxAuiNotebook::AddPage(window, ToWx(caption), true, bitmap))
        return false;
    // The entry is added only after the toolkit accepted the page, so a refused page leaves
    // nothing registered.
    entries_.push_back(Entry{view, ToWx(name)});
    return true;
}

BaseView *Notebook::FindPage(const char *name)
{
    const wxString wanted = ToWx(name);
    for (const Entry &entry : entries_)
        if (entry.name == wanted)
            return entry.view;
    return nullptr;
}

void Notebook::SelectPage(BaseView *view)
{
    if (IndexOf(view) < 0)
        return;
    const int page = PageOf(view);
    // A view whose window is no longer a page, or whose page is already in front, leaves the
    // selection as it is.
    if (page < 0 || page == GetSelection())
        return;
    SetSelection(static_cast<size_t>(page));
}

bool Notebook::RemovePage(BaseView *view)
{
    const int index = IndexOf(view);
    if (index < 0)
        return false;
    // The page index is found before the entry is erased. The view is dropped from keptOpen_ and
    // closing_ too, so no stale pointer to it stays behind.
    const int page = PageOf(view);
    entries_.erase(entries_.begin() + index);
    keptOpen_.erase(std::remove(keptOpen_.begin(), keptOpen_.end(), view), keptOpen_.end());
    if (closing_ == view)
        closing_ = nullptr;
    // A registered view without a page is still forgotten, and the call returns true.
    if (page >= 0)
        wxAuiNotebook::DeletePage(static_cast<size_t>(page));
    return true;
}

void Notebook::KeepOpen(BaseView *view)
{
    // Null and repeated views are ignored. The view need not be registered yet.
    if (view && std::find(keptOpen_.begin(), keptOpen_.end(), view) == keptOpen_.end())
        keptOpen_.push_back(view);
}

BaseView *Notebook::ViewAt(int index) const
{
    return index >= 0 && index < Count() ? entries_[index].view : nullptr;
}

const wxString &Notebook::NameAt(int index) const
{
    static const wxString none;
    // Out of range, the result refers to a static empty string, so the returned reference is
    // always valid.
    return index >= 0 && index < Count() ? entries_[index].name : none;
}

int Notebook::PageOf(const BaseView *view) const
{
    wxWindow *window = WindowOf(view);
    if (!window)
        return -1;
    const int page = GetPageIndex(window);
    return page == wxNOT_FOUND ? -1 : page;
}

int Notebook::IndexOf(const BaseView *view) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].view == view)
            return static_cast<int>(i);
    return -1;
}

// Used by the close event, which names a page rather than a view.
int Notebook::IndexOfWindow(const wxWindow *window) const
{
    if (!window)
        return -1;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (WindowOf(entries_[i].view) == window)
            return static_cast<int>(i);
    return -1;
}

void Notebook::OnPageChanging(wxAuiNotebookEvent &event) { event.Skip(); }

void Notebook::OnPageChanged(wxAuiNotebookEvent &event) { event.Skip(); }

void Notebook::OnPageClose(wxAuiNotebookEvent &event)
{
    // The event's index is the page's place now, after any drags.
    const int page = event.GetSelection();
    // An index beyond the pages gives no window and no view. The page then closes, and
    // OnPageClosed deletes nothing.
    wxWindow *window = page >= 0 && static_cast<size_t>(page) < GetPageCount()
                           ? GetPage(static_cast<size_t>(page))
                           : nullptr;
    const int index = IndexOfWindow(window);
    BaseView *view = index >= 0 ? entries_[index].view : nullptr;
    if (view && std::find(keptOpen_.begin(), keptOpen_.end(), view) != keptOpen_.end()) {
        event.Veto();
        return;
    }
    // Remembered because the page's window is gone by the time OnPageClosed runs, so it can no
    // longer be matched there.
    closing_ = view;
    event.Skip();
}

void Notebook::OnPageClosed(wxAuiNotebookEvent &event)
{
    // The page and its window are gone. Forget the view whose page was
    // closed and delete it, so that nothing writes to the dead window
    // again; its destructor takes it out of the engine's registry.
    BaseView *view = closing_;
    closing_ = nullptr;
    const int index = IndexOf(view);
    // A null or already removed view has no entry, so nothing is deleted.
    if (index >= 0) {
        entries_.erase(entries_.begin() + index);
        delete view;
    }
    event.Skip();
}
