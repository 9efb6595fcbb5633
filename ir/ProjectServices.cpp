// The installed project services.
#include "ir/ProjectServices.h"

namespace {
// Null until SetProjectServices installs services, and again after it is called with null.
ProjectServices *gServices = nullptr;
}

ProjectServices::~ProjectServices() = default;

ProjectServices *GetProjectServices() { return gServices; }

ProjectServices *SetProjectServices(ProjectServices *services)
{
    ProjectServices *old = gServices;
    gServices = services;
    return old;
}
