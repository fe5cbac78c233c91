// The shared library's own copy of a function that a test executable defines itself. The
// executable's definition replaces the library's at load time for every caller; a double that
// starts from the real answer and changes one thing calls the library's copy through this.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

template <typename F> F* library_copy(F* self) {
    Dl_info info{};
    void* next = nullptr;
    if (dladdr(reinterpret_cast<void*>(self), &info) != 0 && info.dli_sname != nullptr &&
        info.dli_saddr == reinterpret_cast<void*>(self)) {
        next = dlsym(RTLD_NEXT, info.dli_sname);
    }
    if (next == nullptr || next == reinterpret_cast<void*>(self)) {
        std::fprintf(stderr, "library_copy: no library copy of the replaced function\n");
        std::abort();
    }
    return reinterpret_cast<F*>(next);
}
