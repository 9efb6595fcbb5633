// The common base of the views.
#include "shell/BaseView.h"

#include "shell/ViewList.h"
#include "shell/Workspace.h"

BaseView::BaseView(const char *name) : name_(name) {}

// Each link is cleared before the call that uses it, so the view no longer refers to its registry
// or workspace while they act on it; the registry is left before the workspace is told.
BaseView::~BaseView()
{
    if (registry_) {
        ViewList *registry = registry_;
        registry_ = nullptr;
        registry->Remove(this);
    }
    if (workspace_) {
        Workspace *workspace = workspace_;
        workspace_ = nullptr;
        workspace->CloseView(this);
    }
}

void *BaseView::GetWindow() { return window_; }

const String &BaseView::GetName() const { return name_; }

// The engine's views have nothing to refresh, reset or clear; a host overrides these.
void BaseView::Refresh() {}

void BaseView::SetViewList(ViewList *registry) { registry_ = registry; }

void BaseView::Reset() {}

void BaseView::SetWorkspace(Workspace *workspace) { workspace_ = workspace; }

void BaseView::ClearContent() {}
