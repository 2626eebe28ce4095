#include "app/AppLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

namespace quorvello::AppLibrary {

std::filesystem::path of(const std::filesystem::path& executable)
{
    return executable.parent_path().parent_path() / "Frameworks" / "libQuorvelloApp.so";
}

int run(int argc, char** argv)
{
    std::error_code unknown;
    const auto library = of(std::filesystem::read_symlink("/proc/self/exe", unknown));
    // Loaded for the rest of the process's life: the app returns from it only to exit.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = handle ? reinterpret_cast<Entry*>(::dlsym(handle, entryName)) : nullptr;
    if (!entry) {
        // The loader's reason names the library.
        const char* reason = ::dlerror();
        std::fprintf(stderr, "Quorvello: cannot load the app: %s\n", reason ? reason : library.c_str());
        return 1;
    }
    return entry(argc, argv);
}

} // namespace quorvello::AppLibrary
