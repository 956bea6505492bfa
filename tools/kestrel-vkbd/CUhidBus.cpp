// /dev/uhid: one struct uhid_event per read and per write (linux/uhid.h).
#include "tools/kestrel-vkbd/CUhidBus.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vkbd {
namespace {

// Every identity other than Ap is named boot-mode.
const char* NameOf(sim::Identity identity) {
    return identity == sim::Identity::Ap ? "application-mode" : "boot-mode";
}

// Formats a value as four uppercase hex digits, for example 0x1A2B as "1A2B". The 8-byte buffer
// has room for the digits and the terminator.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Each line is flushed at once, so the messages appear immediately even when stdout is a pipe.
void Say(const std::string& line) {
    std::fputs(("kestrel-vkbd: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

// Maps the errno of the failed open to advice for the user. ENOENT, ENODEV and ENXIO point to the
// uhid module, and EACCES and EPERM point to permissions. On success, the new bus owns the
// descriptor.
CUhidBus::OpenResult CUhidBus::Open(const std::string& path, const DescriptorShape& shape, bool keyboardNoise) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENODEV || error == ENXIO) {
            return {nullptr, path + " does not exist: load the uhid module (sudo modprobe uhid)"};
        }
        if (error == EACCES || error == EPERM) {
            return {nullptr, "cannot open " + path +
                                 ": permission denied (run as root, or give this user read and write access to " +
                                 path + ")"};
        }
        return {nullptr, "cannot open " + path + ": " + std::strerror(error)};
    }
    return {std::unique_ptr<CUhidBus>(new CUhidBus(fd, shape, keyboardNoise)), {}};
}

// Noise is turned on only when the shape has a keyboard collection, since without one there is no
// key report to send.
CUhidBus::CUhidBus(int fd, const DescriptorShape& shape, bool keyboardNoise)
    : m_fd(fd), m_shape(shape), m_keyboardNoise(keyboardNoise && shape.keyboardCollection) {}

// The device is destroyed under the lock before the descriptor is closed, so the unplug message is
// still printed.
CUhidBus::~CUhidBus() {
    {
        std::lock_guard lock(m_lock);
        DestroyLocked();
    }
    ::close(m_fd);  // closing destroys a device that is still there, too
}

// Succeeds only when the whole event was written in one write. A short write or an error is
// reported through Say and returns false. Only Plug acts on the result.
bool CUhidBus::SendLocked(const void* event, size_t size, const char* what) {
    const ssize_t written = ::write(m_fd, event, size);
    if (written == static_cast<ssize_t>(size)) {
        return true;
    }
    Say(std::string("writing ") + what + " to uhid failed: " + (written < 0 ? std::strerror(errno) : "short write"));
    return false;
}

// Does nothing when no device exists. m_present is cleared even if the destroy write fails, so
// later Deliver calls for that identity are dropped.
void CUhidBus::DestroyLocked() {
    if (!m_present) {
        return;
    }
    uhid_event event{};
    event.type = UHID_DESTROY;
    SendLocked(&event, sizeof event, "UHID_DESTROY");
    Say(std::string(NameOf(*m_present)) + " device unplugged");
    m_present.reset();
}

DescriptorShape CUhidBus::ShapeOf(sim::Identity identity) const {
    DescriptorShape shape = m_shape;
    if (identity == sim::Identity::Iap) {
        shape.keyboardCollection = false;
    }
    return shape;
}

// The create event is built before the lock is taken. It is allocated on the heap because
// uhid_event is large: its union holds a full report buffer.
void CUhidBus::Plug(sim::Identity identity, uint16_t vendorId, uint16_t productId) {
    const std::vector<uint8_t> descriptor = BuildReportDescriptor(ShapeOf(identity));

    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = UHID_CREATE2;
    uhid_create2_req& create = event->u.create2;
    const std::string name =
        identity == sim::Identity::Ap ? "Kestrel virtual keyboard" : "Kestrel virtual keyboard (boot mode)";
    // snprintf truncates the name to the fixed field and always terminates it.
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "%s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(create.phys), sizeof create.phys, "kestrel-vkbd");
    // rd_size is a 16-bit field, and the descriptors BuildReportDescriptor produces fit in it.
    create.rd_size = static_cast<uint16_t>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = vendorId;
    create.product = productId;
    create.version = 0x0100;
    create.country = 0;
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);

    std::lock_guard lock(m_lock);
    // Any existing device is destroyed first, so plugging the other identity, or the same one
    // again, re-creates the device. m_present is set only when the create event was fully written.
    DestroyLocked();
    if (SendLocked(event.get(), sizeof *event, "UHID_CREATE2")) {
        m_present = identity;
        Say(std::string(NameOf(identity)) + " device " + Hex4(vendorId) + ":" + Hex4(productId) + " plugged");
    }
}

// An unplug for an identity that is not the present one is ignored, so a late unplug cannot remove
// the device of the newer identity.
void CUhidBus::Unplug(sim::Identity identity) {
    std::lock_guard lock(m_lock);
    if (m_present == identity) {
        DestroyLocked();
    }
}

// Data longer than the input2 buffer is cut to its capacity.
void CUhidBus::InputLocked(std::span<const uint8_t> data) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    const size_t size = std::min(data.size(), sizeof event.u.input2.data);
    std::copy_n(data.begin(), size, event.u.input2.data);
    event.u.input2.size = static_cast<uint16_t>(size);
    SendLocked(&event, sizeof event, "UHID_INPUT2");
}

void CUhidBus::Deliver(sim::Identity identity, std::span<const uint8_t> report) {
    std::lock_guard lock(m_lock);
    if (m_present != identity) {
        return;  // an answer on its way while the identity went: a real bus loses it too
    }
    const DescriptorShape shape = ShapeOf(identity);
    // The idle key report is the keyboard report id followed by 8 zero bytes, 9 bytes in all, and
    // it is sent before every answer.
    if (m_keyboardNoise && shape.keyboardCollection) {
        // No key pressed: the kernel's keyboard handling takes it and types nothing.
        std::vector<uint8_t> keys(1 + kKeyboardReportBytes, 0);
        keys[0] = shape.KeyboardReportId();
        InputLocked(keys);
    }
    std::vector<uint8_t> data;
    data.reserve(1 + kVendorReportBytes);
    // The vendor id byte goes first only when reports are numbered. The answer is then cut or
    // zero-padded to 64 bytes. For example, id 2 and a 10-byte answer give 1 + 10 + 54 = 65 bytes.
    if (shape.vendorReportId != 0) {
        data.push_back(shape.vendorReportId);
    }
    const size_t size = std::min<size_t>(report.size(), kVendorReportBytes);
    data.insert(data.end(), report.begin(), report.begin() + static_cast<std::ptrdiff_t>(size));
    data.resize(data.size() + (kVendorReportBytes - size), 0);
    InputLocked(data);
}

// Polls both descriptors with no time-out. When both are ready, the stop descriptor is checked
// first, so stopping wins over pending uhid events. The stop descriptor is never read, so it stays
// readable after Run returns.
bool CUhidBus::Run(sim::Keyboard& keyboard, int stopFd) {
    auto event = std::make_unique<uhid_event>();
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Say(std::string("poll failed: ") + std::strerror(errno));
            return false;
        }
        if (fds[1].revents != 0) {
            return true;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        // Each read takes exactly one uhid_event into the reused heap buffer.
        const ssize_t got = ::read(m_fd, event.get(), sizeof *event);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            Say(std::string("reading uhid failed: ") + std::strerror(errno));
            return false;
        }
        switch (event->type) {
        case UHID_OUTPUT: {
            const uhid_output_req& output = event->u.output;
            // Only output reports reach the keyboard; feature reports sent as output are dropped.
            if (output.rtype != UHID_OUTPUT_REPORT) {
                break;
            }
            // m_present is copied under the lock, and the lock is released before HandleRequest.
            // This way, a call from the keyboard back into Plug, Unplug or Deliver on this thread
            // can take the lock.
            std::optional<sim::Identity> identity;
            {
                std::lock_guard lock(m_lock);
                identity = m_present;
            }
            if (!identity) {
                break;
            }
            // The report as written to hidraw: its report id (0 without numbered reports) first.
            // The keyboard judges the id as a real one would.
            const std::span<const uint8_t> report(output.data, std::min<size_t>(output.size, sizeof output.data));
            if (!report.empty()) {
                keyboard.HandleRequest(*identity, report[0], report.subspan(1));
            }
            break;
        }
        case UHID_GET_REPORT: {
            // No feature or input report is served on request: refuse at once rather than let the
            // kernel wait for its time-out.
            const uint32_t id = event->u.get_report.id;
            std::memset(event.get(), 0, sizeof *event);
            event->type = UHID_GET_REPORT_REPLY;
            event->u.get_report_reply.id = id;
            event->u.get_report_reply.err = EIO;
            std::lock_guard lock(m_lock);
            SendLocked(event.get(), sizeof *event, "UHID_GET_REPORT_REPLY");
            break;
        }
        case UHID_SET_REPORT: {
            // The same handling as for get-report: the id is kept across the memset and the
            // request is refused with EIO.
            const uint32_t id = event->u.set_report.id;
            std::memset(event.get(), 0, sizeof *event);
            event->type = UHID_SET_REPORT_REPLY;
            event->u.set_report_reply.id = id;
            event->u.set_report_reply.err = EIO;
            std::lock_guard lock(m_lock);
            SendLocked(event.get(), sizeof *event, "UHID_SET_REPORT_REPLY");
            break;
        }
        default:
            break;  // start, stop, open, close: nothing to do
        }
    }
}

} // namespace vkbd
