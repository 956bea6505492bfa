// Libraries loaded at run time, for the portable Linux build (KESTREL_PORTABLE_LINUX).
//
// That build links no desktop library it cannot be sure of: libX11, libXext and libudev are opened
// with dlopen when first needed, through small forwarding files (ui/x11/XlibLoader.cpp,
// device/hid/linux/UdevLoader.cpp) that define the library's functions under their own names and
// pass each call on. The rest of the program calls Xlib and libudev as usual and does not know.
// A library that is missing makes its functions return "nothing" (a null pointer, 0); the callers
// check what the library offers before they depend on it and say what is missing.
#pragma once

#include <string>
#include <type_traits>

namespace sys {

class CSharedLibrary {
public:
    // Opens `soname` (for example "libX11.so.6"); a failure is kept in Problem().
    explicit CSharedLibrary(const char* soname);
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    // Why the library could not be opened: "libX11.so.6 cannot be loaded (...)"; empty when loaded.
    const std::string& Problem() const { return m_problem; }
    // The address of a function of the library, nullptr when the library or the function is missing.
    void* Symbol(const char* name) const;

private:
    void* m_handle = nullptr;
    std::string m_problem;
};

// The result of a forwarded function whose library is missing.
template <typename R>
R MissingResult() {
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

} // namespace sys

// Defines the C function `name` with the library's own signature (the library's header, included
// before, makes the compiler check it): it looks the real one up in `library` (an expression
// giving a sys::CSharedLibrary&) on its first call and forwards every call to it.
#define KESTREL_FORWARD(library, ret, name, params, args)                                                  \
    extern "C" ret name params {                                                                           \
        using Function = ret(*) params;                                                                    \
        static const Function function = reinterpret_cast<Function>((library).Symbol(#name));              \
        if (function == nullptr) {                                                                         \
            return sys::MissingResult<ret>();                                                              \
        }                                                                                                  \
        return function args;                                                                              \
    }
