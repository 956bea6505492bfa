# The portable Linux updater (KESTREL_PORTABLE_LINUX=ON): one file that starts on any current
# x86-64 Linux desktop, whatever its distribution. It needs glibc 2.34 or newer and nothing else
# from the machine at start: the C++ runtime and the picture and font libraries (libjpeg-turbo,
# FreeType, fontconfig with libpng, zlib, expat and brotli) are linked statically; libX11 and
# libXext are loaded when the window mode starts, libudev when the first keyboard is looked for
# (sys/linux/SharedLibrary.h). This build makes the programs only (no tests).
option(KESTREL_PORTABLE_LINUX "Build the portable Linux updater (static runtime, X11 and udev loaded at run time)" OFF)

if(NOT KESTREL_PORTABLE_LINUX)
    function(kestrel_portable_executable target)
    endfunction()
    return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    message(FATAL_ERROR "KESTREL_PORTABLE_LINUX is for Linux builds only")
endif()
set(KESTREL_TESTS OFF)

# kestrel_static_pkg(name module...): the INTERFACE target name linking the modules' static
# archives (lib*.a, in the order pkg-config --static gives), glibc's own libraries dynamically.
function(kestrel_static_pkg name)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${name}_PC REQUIRED ${ARGN})
    set(libs "")
    foreach(lib IN LISTS ${name}_PC_STATIC_LIBRARIES)
        if(lib MATCHES "^(m|dl|pthread|rt|c)$")
            list(APPEND libs ${lib})
        else()
            find_library(archive NAMES lib${lib}.a HINTS ${${name}_PC_STATIC_LIBRARY_DIRS} NO_CACHE)
            if(NOT archive)
                message(FATAL_ERROR "the portable build needs lib${lib}.a (scripts/setup.sh installs it)")
            endif()
            list(APPEND libs ${archive})
            unset(archive)
        endif()
    endforeach()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${${name}_PC_STATIC_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${libs})
endfunction()

# The C library functions that glibc versions after 2.34 introduced or re-versioned, replaced by
# sys/linux/GlibcCompat.cpp; the portable stage of scripts/test.sh checks the result with objdump.
set(KESTREL_GLIBC_WRAPPED hypotf arc4random arc4random_buf _dl_find_object)
add_library(kestrel_glibc_compat OBJECT ${PROJECT_SOURCE_DIR}/sys/linux/GlibcCompat.cpp)
kestrel_warnings(kestrel_glibc_compat)

# kestrel_portable_executable(target): links the C++ runtime statically and the replacements.
function(kestrel_portable_executable target)
    target_link_libraries(${target} PRIVATE kestrel_glibc_compat)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    foreach(name IN LISTS KESTREL_GLIBC_WRAPPED)
        target_link_options(${target} PRIVATE -Wl,--wrap=${name})
    endforeach()
endfunction()
