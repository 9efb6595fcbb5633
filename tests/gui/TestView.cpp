// The GUI tests' view type.
#include "tests/gui/TestView.h"

#include "gui/WxText.h"

int TestView::destroyed = 0;
std::string TestView::destroyedNames;

// The window forgets nothing about its view; the view learns when its
// window goes.
class TestViewWindow : public wxTextCtrl {
public:
    TestViewWindow(TestView *view, wxWindow *parent)
        : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE),
          view_(view)
    {
    }
    // Runs when the toolkit destroys the control first: it nulls the view's pointers so Assign,
    // Append and Text find no window and do nothing or return an empty string.
    ~TestViewWindow() override
    {
        if (view_) {
            view_->text_ = nullptr;
            view_->window_ = nullptr;
        }
    }
    TestView *view_;
};

TestView::TestView(const char *name, wxWindow *parent) : BaseView(name)
{
    TestViewWindow *window = new TestViewWindow(this, parent);
    text_ = window;
    window_ = window;
}

TestView::~TestView()
{
    if (onDestroy)
        onDestroy(this);
    // Counted after onDestroy runs, so the callback sees the totals from before this view.
    ++destroyed;
    destroyedNames += GetName().Text();
    destroyedNames += ';';
    // When the view goes first, it unhooks itself from its window, so the window's destructor
    // later writes into no freed view.
    if (text_)
        static_cast<TestViewWindow *>(text_)->view_ = nullptr;
}

TestView &TestView::Assign(const char *text)
{
    if (text_)
        text_->ChangeValue(ToWx(text));
    return *this;
}

TestView &TestView::Append(const char *text)
{
    if (text_)
        text_->AppendText(ToWx(text));
    return *this;
}

std::string TestView::Text() const { return text_ ? FromWx(text_->GetValue()) : std::string(); }
