// MainApp: the toolkit application object of ZavQuarn. It starts the
// window, keeps the last status text of each field and acts on the main
// frame for the engine's hooks.
#pragma once

#include <wx/app.h>

#include "foundation/String.h"

class BaseView;
class MainFrame;
class WxQuarnApp;

// While one lives, the engine's ShowViewPage hook leaves the pages where
// they are: a page drawn again for its new size is not brought to the
// front.
class PagesStayInPlace {
public:
    PagesStayInPlace() { ++depth_; }
    ~PagesStayInPlace() { --depth_; }
    PagesStayInPlace(const PagesStayInPlace &) = delete;
    PagesStayInPlace &operator=(const PagesStayInPlace &) = delete;
    static bool Active() { return depth_ > 0; }

private:
    static int depth_;
};

// While one lives, the window is repainted from inside a running command
// (the progress report of a long analysis): the handlers that would run
// commands or close the window leave that for later.
class RepaintingOnly {
public:
    RepaintingOnly() { ++depth_; }
    ~RepaintingOnly() { --depth_; }
    RepaintingOnly(const RepaintingOnly &) = delete;
    RepaintingOnly &operator=(const RepaintingOnly &) = delete;
    static bool Active() { return depth_ > 0; }

private:
    static int depth_;
};

class MainApp : public wxApp {
public:
    // Number of cached status fields; the status bar shows 0 to 3.
    static constexpr int kStatusFields = 5;

    // Makes the WxQuarnApp and makes it gApp.
    MainApp();
    // The WxQuarnApp stays gApp but no longer reaches this object.
    ~MainApp() override;

    // The windowed start: workspace, text styles, main frame, settings,
    // the welcome page and the default panes. The line-server mode is
    // chosen before the toolkit starts (see programs/ZavQuarn.cpp), and
    // the toolkit's own command-line parsing is not used: the program
    // takes arguments it does not know.
    bool OnInit() override;

    // Recent projects, then the window layout, from the settings file.
    void LoadConfig();
    // Writes the settings file HOME/zavQuarn.ini: the window layout, then
    // the recent projects. Nothing when it cannot be written.
    void SaveConfig();
    // Caches the text of fields 0 to 4 and shows fields 0 to 3 at once;
    // other field numbers are ignored. As the engine reports progress
    // this way during long commands, the window is also repainted
    // (MainFrame::RepaintWhileBusy).
    void SetStatus(int field, const char *text);
    // A notebook page for the view type, or none ("Unknown view type!").
    BaseView *OpenView(const char *type, const char *name);
    // A docked pane for the view type, or none ("Unknown view type!").
    BaseView *CreateView(const char *type, const char *name);
    // Removes a destroyed view's page from the centre notebook.
    void CloseView(BaseView *view);
    bool AddView(BaseView *view);
    bool IsViewShown(const char *name);
    // Brings the view's page to the front (the engine asks after a
    // command has written it), unless pages stay in place.
    void ShowViewPage(BaseView *view);
    void AddMessage(const char *first, const char *second, const char *third);

    // The text last set for a field ("" for none or outside 0 to 4).
    const char *StatusText(int field) const;
    // The main frame; none before OnInit and once it is destroyed.
    MainFrame *Frame() const { return frame_; }
    // Told by the frame's destructor; later hooks leave it alone.
    void FrameDestroyed(MainFrame *frame);

    // The process's own argument vector, given by main before the toolkit
    // starts; the workspace takes it unchanged (the toolkit's copy is
    // converted text). Without it the toolkit's copy is used.
    static void SetProcessArguments(int count, char **vector);

    WxQuarnApp *quarnApp; // the engine's application object; never deleted

private:
    String statusText_[kStatusFields];
    MainFrame *frame_ = nullptr;
};
