// CSharedLibrary (see SharedLibrary.h).
#include "sys/linux/SharedLibrary.h"

#include <dlfcn.h>

namespace sys {

CSharedLibrary::CSharedLibrary(const char* soname) : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) {
        const char* error = ::dlerror();
        m_problem = std::string(soname) + " cannot be loaded (" + (error != nullptr ? error : "not found") + ")";
    }
}

// The libraries stay loaded until the process ends: objects of theirs (an X connection, a udev
// context) may still be released by other static objects' destructors.
CSharedLibrary::~CSharedLibrary() = default;

void* CSharedLibrary::Symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

} // namespace sys
