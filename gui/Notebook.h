// Notebook: the tabbed container of engine views; each page is the window
// of one registered view, and the notebook owns the views it registers.
#pragma once

#include <vector>

#include <wx/aui/auibook.h>
#include <wx/bitmap.h>
#include <wx/string.h>

class BaseView;

// An AUI notebook with a registry of the views whose windows are its
// pages. Pages can be dragged into any order, so a view's page is always
// found by its window, never by its place in the registry. A page the user
// closes deletes its view (which leaves the engine's view registry); a
// view marked with KeepOpen refuses to be closed by the user.
class Notebook : public wxAuiNotebook {
public:
    // Identifier -1, position (0, 0), size 430 x 200, the given style; the
    // name is not used.
    Notebook(wxWindow *parent, const char *name, long style);
    // Deletes every page, then every registered view, each once.
    ~Notebook() override;

    // Adds the view's window as a new last page with the caption and
    // selects it; true when the view is already registered (nothing then
    // changes). False when the view has no window or the toolkit refuses
    // the page.
    virtual bool AddPage(BaseView *view, const char *caption, const char *name, bool select,
                         const wxBitmap &bitmap);
    // The first registered view whose page name equals `name` byte for
    // byte, or none.
    virtual BaseView *FindPage(const char *name);
    // Brings the view's page to the front unless it is there already or
    // the view is not registered.
    virtual void SelectPage(BaseView *view);
    // Deletes the view's page (destroying its window) and forgets the
    // view, which is not deleted; false when it is not registered.
    virtual bool RemovePage(BaseView *view);

    // The user may not close this view's page.
    void KeepOpen(BaseView *view);

    // The registry, in the order the views were added.
    int Count() const { return static_cast<int>(entries_.size()); }
    BaseView *ViewAt(int index) const;
    const wxString &NameAt(int index) const;
    bool Holds(const BaseView *view) const { return IndexOf(view) >= 0; }
    // The page index of the view's window, or -1.
    int PageOf(const BaseView *view) const;

private:
    struct Entry {
        BaseView *view;
        wxString name;
    };

    int IndexOf(const BaseView *view) const;
    int IndexOfWindow(const wxWindow *window) const;

    void OnPageChanging(wxAuiNotebookEvent &event);
    void OnPageChanged(wxAuiNotebookEvent &event);
    void OnPageClose(wxAuiNotebookEvent &event);
    void OnPageClosed(wxAuiNotebookEvent &event);

    std::vector<Entry> entries_;         // registered views and page names
    std::vector<BaseView *> keptOpen_;   // pages the user may not close
    BaseView *closing_ = nullptr;        // the view whose page is being closed

    wxDECLARE_EVENT_TABLE();
};
