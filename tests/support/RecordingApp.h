// The recording host: an application object whose views keep the text they
// receive, so tests and the test driver can show what a command wrote.
#pragma once

#include <string>
#include <vector>

#include "shell/QuarnApp.h"

class BaseView;

// What one view received since it was last cleared.
struct ViewRecord {
    std::string spec;  // "type:title" the view was made for
    std::string text;  // the text written into the view, in order
    std::string ops;   // other view operations, one per line
    int refreshCount = 0;

    bool Empty() const { return text.empty() && ops.empty(); }
    void Clear()
    {
        text.clear();
        ops.clear();
        refreshCount = 0;
    }
};

// Makes recording views for every view type word the engine uses ("html",
// "htxt", "dis", "hd", "dec", "tree", "prj", "list", "text", "cmd"); other
// words give none after "Unknown view type!". Views are named by their
// title, so the registry hands a title's view back to later commands. The
// application object owns its views.
class RecordingApp : public QuarnApp {
public:
    RecordingApp() = default;
    ~RecordingApp() override;

    BaseView *CreateView(const char *type, const char *name) override;
    void CloseView(BaseView *view) override;
    void SetStatus(int field, const char *text) override;
    void AddMessage(const char *first, const char *second, const char *third) override;

    // Makes a view of that type named `name` (for a host's own command view,
    // "cmd:CommandView"), labelled `spec`; none for an unknown type.
    BaseView *MakeView(const char *type, const char *name, const char *spec);

    // The records of the views made so far, in the order they were made.
    const std::vector<ViewRecord *> &Records() const { return records_; }
    // The record of the view made for `spec`, or none.
    ViewRecord *RecordOf(const char *spec) const;
    // Status texts and messages since the last ClearRecords, one per line.
    const std::string &Status() const { return status_; }
    // Forgets what every view and the status received.
    void ClearRecords();
    // The visible line count of every hypertext view, made or to be made
    // (the engine's page length: "hd" and "dis" pages); 0 at first.
    void SetVisibleLines(int count);

private:
    std::vector<BaseView *> views_;
    std::vector<ViewRecord *> records_;
    std::string status_;
    int visibleLines_ = 0;
};
