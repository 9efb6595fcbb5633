// A view type for the GUI tests: its window is a text control that keeps
// what is written to the view; every view counts its destructions.
#pragma once

#include <functional>
#include <string>

#include <wx/textctrl.h>

#include "shell/BaseView.h"

class TestView : public BaseView {
public:
    TestView(const char *name, wxWindow *parent);
    ~TestView() override;

    TestView &Assign(const char *text) override;
    TestView &Append(const char *text) override;

    // The window's text as engine bytes ("" when it is gone).
    std::string Text() const;
    wxTextCtrl *Window() const { return text_; }

    // Views destroyed so far, and by name.
    static int destroyed;
    static std::string destroyedNames;
    // Run by the destructor, when set (the view is still whole then).
    std::function<void(TestView *)> onDestroy;

private:
    friend class TestViewWindow;
    wxTextCtrl *text_ = nullptr;
};
