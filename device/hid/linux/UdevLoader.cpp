// The portable Linux build's libudev: libudev.so.1 is loaded on the first udev call, and each
// function the hidraw back-end calls is defined here under its own name and forwarded (see
// sys/linux/SharedLibrary.h). Without the library udev_new() gives no context, so no keyboard is
// listed or watched, and the program says once on standard error why. The simulated keyboard
// (KESTREL_HID=sim) never comes here.
#include <libudev.h>

#include <cstdio>
#include <mutex>

#include "sys/linux/SharedLibrary.h"

namespace {

sys::CSharedLibrary& Udev() {
    static sys::CSharedLibrary library("libudev.so.1");
    return library;
}

} // namespace

extern "C" struct udev* udev_new() {
    using Function = struct udev* (*)();
    static const Function function = reinterpret_cast<Function>(Udev().Symbol("udev_new"));
    if (function == nullptr) {
        static std::once_flag told;
        std::call_once(told, [] {
            const std::string& problem = Udev().IsLoaded() ? std::string("libudev.so.1 lacks udev_new") : Udev().Problem();
            std::fprintf(stderr, "kestrel: %s; without libudev no keyboard can be found\n", problem.c_str());
        });
        return nullptr;
    }
    return function();
}

// clang-format off
KESTREL_FORWARD(Udev(), struct udev*, udev_unref, (struct udev* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_enumerate*, udev_enumerate_new, (struct udev* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_enumerate*, udev_enumerate_unref, (struct udev_enumerate* a0), (a0))
KESTREL_FORWARD(Udev(), int, udev_enumerate_add_match_subsystem, (struct udev_enumerate* a0, const char* a1), (a0, a1))
KESTREL_FORWARD(Udev(), int, udev_enumerate_scan_devices, (struct udev_enumerate* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_list_entry*, udev_enumerate_get_list_entry, (struct udev_enumerate* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_list_entry*, udev_list_entry_get_next, (struct udev_list_entry* a0), (a0))
KESTREL_FORWARD(Udev(), const char*, udev_list_entry_get_name, (struct udev_list_entry* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_device*, udev_device_new_from_syspath, (struct udev* a0, const char* a1), (a0, a1))
KESTREL_FORWARD(Udev(), struct udev_device*, udev_device_new_from_subsystem_sysname, (struct udev* a0, const char* a1, const char* a2), (a0, a1, a2))
KESTREL_FORWARD(Udev(), struct udev_device*, udev_device_unref, (struct udev_device* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_device*, udev_device_get_parent_with_subsystem_devtype, (struct udev_device* a0, const char* a1, const char* a2), (a0, a1, a2))
KESTREL_FORWARD(Udev(), const char*, udev_device_get_action, (struct udev_device* a0), (a0))
KESTREL_FORWARD(Udev(), const char*, udev_device_get_devnode, (struct udev_device* a0), (a0))
KESTREL_FORWARD(Udev(), const char*, udev_device_get_syspath, (struct udev_device* a0), (a0))
KESTREL_FORWARD(Udev(), const char*, udev_device_get_property_value, (struct udev_device* a0, const char* a1), (a0, a1))
KESTREL_FORWARD(Udev(), struct udev_monitor*, udev_monitor_new_from_netlink, (struct udev* a0, const char* a1), (a0, a1))
KESTREL_FORWARD(Udev(), struct udev_monitor*, udev_monitor_unref, (struct udev_monitor* a0), (a0))
KESTREL_FORWARD(Udev(), int, udev_monitor_filter_add_match_subsystem_devtype, (struct udev_monitor* a0, const char* a1, const char* a2), (a0, a1, a2))
KESTREL_FORWARD(Udev(), int, udev_monitor_enable_receiving, (struct udev_monitor* a0), (a0))
KESTREL_FORWARD(Udev(), int, udev_monitor_get_fd, (struct udev_monitor* a0), (a0))
KESTREL_FORWARD(Udev(), struct udev_device*, udev_monitor_receive_device, (struct udev_monitor* a0), (a0))
// clang-format on
