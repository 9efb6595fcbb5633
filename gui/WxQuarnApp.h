// WxQuarnApp: the engine's application object in the graphical program;
// every hook forwards to the toolkit application object, MainApp.
#pragma once

#include "shell/QuarnApp.h"

class MainApp;

class WxQuarnApp : public QuarnApp {
public:
    // The window's pages keep what they show: those made from a file that
    // is no longer open are cleared.
    explicit WxQuarnApp(MainApp *app) : mainApp(app) { clearsStaleViews = true; }

    // The base's: false.
    bool Run() override;
    void LoadConfig() override;
    void SaveConfig() override;
    BaseView *OpenView(const char *type, const char *name) override;
    BaseView *CreateView(const char *type, const char *name) override;
    void CloseView(BaseView *view) override;
    bool AddView(BaseView *view) override;
    bool IsViewShown(const char *name) override;
    void ShowViewPage(BaseView *view) override;
    void SetStatus(int field, const char *text) override;
    void AddMessage(const char *first, const char *second, const char *third) override;

    // The MainApp; none once it is destroyed, after which every hook does
    // nothing (and makes no view).
    MainApp *mainApp;
};
