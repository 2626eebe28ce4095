/*
 * Opens a shared library once, in the constructor, and looks names up in its handle afterwards.
 */
#include "core/SystemLibrary.h"

#include <dlfcn.h>

namespace quorvello {

SystemLibrary::SystemLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (handle_)
        return;
    // dlerror clears its message on being read, so it is called once.
    const char* reason = ::dlerror();
    failure_ = reason ? reason : std::string(soname) + ": cannot be opened";
}

void* SystemLibrary::address(const char* name) const
{
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

} // namespace quorvello
