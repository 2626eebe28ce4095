#pragma once

#include <string>

// A shared library of the system that few runs need, opened with dlopen when it is first used instead of by the
// loader at every start: the command-line roles, which agents start on every hook, then map only what they use.
// Its functions are found by name and typed by the declarations of the library's own headers, so a call through
// them is checked as a linked call would be. An opened library stays for the rest of the process's life, as a
// linked one would: nothing found in it is ever left dangling, not even by code that runs at exit.
namespace quorvello {

class SystemLibrary {
public:
    // Opens the library by the name the loader knows it by (its SONAME, which the build passes on). A library that
    // cannot be opened leaves this empty, with the loader's reason.
    explicit SystemLibrary(const char* soname);

    explicit operator bool() const { return handle_ != nullptr; }
    // Why the library could not be opened, as the loader says it.
    const std::string& failure() const { return failure_; }

    // The library's function or variable of that name, typed as its header declares it (`decltype(::name)`);
    // null when the library or the name is missing.
    template <typename Declared>
    Declared* find(const char* name) const
    {
        return reinterpret_cast<Declared*>(address(name));
    }

private:
    void* address(const char* name) const;

    void* handle_;
    std::string failure_;
};

} // namespace quorvello

// A member of a struct that holds an open SystemLibrary as its member `library`: the library's function or variable
// `name`, typed as its header declares it, null when missing. A name that the header renames by a macro (ICU adds
// its version to each) is found by the name the macro gives.
#define QUORVELLO_SYSTEM_SYMBOL_NAME(name) #name
#define QUORVELLO_SYSTEM_SYMBOL(name) \
    decltype(::name)* name = library.find<decltype(::name)>(QUORVELLO_SYSTEM_SYMBOL_NAME(name))
