// The dynamic-library wrapper over dlopen/dlsym.
#include "foundation/HostDLL.h"

#include <dlfcn.h>

HostDLL::HostDLL(const char *path, const char *symbolName) : path_(path)
{
    // dlerror is checked after dlsym instead of the returned address, so any error left over from
    // an earlier call is cleared first to keep it from failing this lookup.
    dlerror(); // clear a pending error
    handle_ = path ? dlopen(path, RTLD_NOW) : nullptr;
    if (!handle_)
        return;
    symbol_ = dlsym(handle_, symbolName ? symbolName : "");
    if (dlerror()) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

HostDLL::~HostDLL()
{
    if (handle_)
        dlclose(handle_);
}
