// The simulated HID bus (see SimHidBackend.h).
#include "device/hid/sim/SimHidBackend.h"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include "sys/Clock.h"

namespace hid {

// The report queue of one open connection; the bus fills it, the read thread drains it.
struct SimHidBackend::Channel {
    // Guards the queue and both flags; `changed` is notified whenever any of them changes, and
    // that is what Read waits on.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> reports;
    bool gone = false;
    bool cancelled = false;
};

// One open connection to one plug of a port: the generation ties it to that plug, and the bus is
// held weakly so a connection left after the bus is destroyed fails its writes without keeping the
// bus alive.
class SimHidBackend::Connection final : public HidConnection {
public:
    Connection(std::weak_ptr<SimHidBackend> bus, sim::Identity identity, uint64_t generation,
               std::shared_ptr<Channel> channel)
        : m_bus(std::move(bus)), m_identity(identity), m_generation(generation), m_channel(std::move(channel)) {}

    // The device's read thread.
    HidReadResult Read(std::span<uint8_t> buffer, uint32_t timeoutMs) override {
        std::unique_lock lock(m_channel->lock);
        const auto ready = [this] { return m_channel->cancelled || m_channel->gone || !m_channel->reports.empty(); };
        // wait_until returns false only if, at the deadline, nothing is queued and neither flag is
        // set.
        if (!m_channel->changed.wait_until(lock, sys::RealDeadline(timeoutMs), ready)) {
            return {HidReadStatus::TimedOut, 0};
        }
        // Cancel wins over queued reports. Gone is reported only once the queue is empty, so
        // reports delivered before an unplug are still read.
        if (m_channel->cancelled) {
            return {HidReadStatus::Cancelled, 0};
        }
        if (m_channel->reports.empty()) {
            return {HidReadStatus::Gone, 0};
        }
        const std::vector<uint8_t> report = std::move(m_channel->reports.front());
        m_channel->reports.pop_front();
        // A report longer than the buffer is cut to fit and its remainder is dropped: a 65-byte
        // report read into a 64-byte buffer returns 64.
        const size_t length = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), length, buffer.begin());
        return {HidReadStatus::Report, length};
    }

    bool Write(std::span<const uint8_t> report) override {
        // Once the bus is destroyed the lock yields nullptr and every write returns false.
        auto bus = m_bus.lock();
        return bus && bus->HandleWrite(m_identity, m_generation, report);
    }

    void Cancel() override {
        std::lock_guard lock(m_channel->lock);
        // The flag is never cleared, so every later Read returns Cancelled at once.
        m_channel->cancelled = true;
        m_channel->changed.notify_all();
    }

private:
    const std::weak_ptr<SimHidBackend> m_bus;
    const sim::Identity m_identity;
    const uint64_t m_generation;
    const std::shared_ptr<Channel> m_channel;
};

class SimHidBackend::WatchHandle final : public HidWatch {
public:
    WatchHandle(std::shared_ptr<SimHidBackend> bus, HidEventSink& sink) : m_bus(std::move(bus)), m_sink(sink) {}
    // The handle owns a reference to the bus, so the bus is still alive when the sink is removed
    // here.
    ~WatchHandle() override { m_bus->RemoveSink(&m_sink); }

private:
    const std::shared_ptr<SimHidBackend> m_bus;
    HidEventSink& m_sink;
};

std::shared_ptr<SimHidBackend> SimHidBackend::Create(sim::Config config) {
    sys::SetTimeScale(config.timeScale);
    // The bus must be owned by a shared_ptr, because Open uses weak_from_this and Watch uses
    // shared_from_this.
    std::shared_ptr<SimHidBackend> bus(new SimHidBackend(std::move(config)));
    bus->ConnectKeyboard();
    return bus;
}

SimHidBackend::SimHidBackend(sim::Config config) : m_keyboard(std::move(config)) {}

SimHidBackend::~SimHidBackend() {
    m_keyboard.Disconnect();
}

void SimHidBackend::ConnectKeyboard() {
    m_keyboard.Connect(*this);
}

void SimHidBackend::DisconnectKeyboard() {
    m_keyboard.Disconnect();
}

std::vector<HidInterfaceInfo> SimHidBackend::Enumerate() {
    std::lock_guard lock(m_lock);
    std::vector<HidInterfaceInfo> present;
    for (const Port& port : m_ports) {
        if (port.plugged) {
            present.push_back(port.info);
        }
    }
    return present;
}

HidOpenResult SimHidBackend::Open(const HidInterfaceInfo& interface, uint32_t) {
    std::lock_guard lock(m_lock);
    // Port 0 is the AP identity and port 1 the IAP identity, matching the choice below. Each path
    // carries the plug's generation, so a path from an earlier plug matches nothing after a
    // re-plug.
    for (size_t i = 0; i < 2; ++i) {
        Port& port = m_ports[i];
        if (!port.plugged || port.info.path != interface.path) {
            continue;
        }
        // The fault is checked only for a path that matches a plugged port; an unknown path still
        // gives NotFound.
        if (m_keyboard.GetConfig().Has(sim::Fault::NoPermission)) {
            return HidOpenResult{nullptr, HidOpenError::PermissionDenied};  // as a node without the udev rule
        }
        auto channel = std::make_shared<Channel>();
        // Drops channels whose connections are gone, so repeated opens do not grow the list.
        std::erase_if(port.channels, [](const std::weak_ptr<Channel>& c) { return c.expired(); });
        port.channels.push_back(channel);
        const sim::Identity identity = i == 0 ? sim::Identity::Ap : sim::Identity::Iap;
        return HidOpenResult{std::make_unique<Connection>(weak_from_this(), identity, port.generation, channel), {}};
    }
    return HidOpenResult{nullptr, HidOpenError::NotFound};
}

std::unique_ptr<HidWatch> SimHidBackend::Watch(HidEventSink& sink) {
    std::lock_guard lock(m_lock);
    m_sinks.push_back(&sink);
    return std::make_unique<WatchHandle>(shared_from_this(), sink);
}

void SimHidBackend::RemoveSink(HidEventSink* sink) {
    std::lock_guard lock(m_lock);
    std::erase(m_sinks, sink);
}

void SimHidBackend::InjectPower(bool suspend) {
    std::lock_guard lock(m_lock);
    // Each sink runs with m_lock held, so a sink must not call back into a bus method that takes
    // it.
    for (HidEventSink* sink : m_sinks) {
        suspend ? sink->OnSuspend() : sink->OnResume();
    }
}

bool SimHidBackend::HandleWrite(sim::Identity identity, uint64_t generation, std::span<const uint8_t> report) {
    {
        std::lock_guard lock(m_lock);
        const Port& port = PortOf(identity);
        // A connection from an earlier plug carries an older generation and is refused even while
        // the port is plugged again.
        if (!port.plugged || port.generation != generation) {
            return false;  // written to an interface that has gone
        }
    }
    // Only whole reports are accepted. The first byte goes to the keyboard as the report id and
    // the rest as the payload.
    if (report.size() != kReportLength) {
        return false;
    }
    // Outside the lock: the keyboard may answer (Deliver) or switch identity from inside.
    m_keyboard.HandleRequest(identity, report[0], report.subspan(1));
    return true;
}

void SimHidBackend::Plug(sim::Identity identity, uint16_t vendorId, uint16_t productId) {
    std::lock_guard lock(m_lock);
    Port& port = PortOf(identity);
    port.plugged = true;
    // A fresh generation gives the interface a new path and invalidates every connection from the
    // previous plug. Clearing the channels stops those connections from receiving reports.
    port.generation = m_nextGeneration++;
    port.channels.clear();
    HidInterfaceInfo& info = port.info;
    info = HidInterfaceInfo{};
    // For example, generation 3 on the AP port gives "sim/ap/3".
    info.path = std::string("sim/") + (identity == sim::Identity::Ap ? "ap/" : "iap/") + std::to_string(port.generation);
    info.vendorId = vendorId;
    info.productId = productId;
    info.usagePage = kUsagePage;
    info.usage = kUsage;
    info.inputReportLength = kReportLength;
    info.outputReportLength = kReportLength;
    info.outputReportId = m_keyboard.GetConfig().reportId;
    info.hasOutputItem = true;
    for (HidEventSink* sink : m_sinks) {
        sink->OnArrival({info});
    }
}

void SimHidBackend::Unplug(sim::Identity identity) {
    std::lock_guard lock(m_lock);
    Port& port = PortOf(identity);
    // A second unplug returns here, so sinks never see two removals for one plug.
    if (!port.plugged) {
        return;
    }
    port.plugged = false;
    // Live readers wake and see Gone once they have drained what is already queued.
    for (const auto& weak : port.channels) {
        if (auto channel = weak.lock()) {
            std::lock_guard channelLock(channel->lock);
            channel->gone = true;
            channel->changed.notify_all();
        }
    }
    port.channels.clear();
    for (HidEventSink* sink : m_sinks) {
        sink->OnRemoval(port.info.path);
    }
}

void SimHidBackend::Deliver(sim::Identity identity, std::span<const uint8_t> report) {
    // Deliver prepends the configured report id, whereas InjectReport passes its bytes through
    // unchanged.
    std::vector<uint8_t> withId(report.size() + 1, 0);  // the declared report id, then the data
    withId[0] = m_keyboard.GetConfig().reportId;
    std::copy(report.begin(), report.end(), withId.begin() + 1);
    std::lock_guard lock(m_lock);
    DeliverLocked(PortOf(identity), std::move(withId));
}

void SimHidBackend::InjectReport(sim::Identity identity, std::vector<uint8_t> report) {
    std::lock_guard lock(m_lock);
    DeliverLocked(PortOf(identity), std::move(report));
}

void SimHidBackend::DeliverLocked(Port& port, std::vector<uint8_t> report) {
    // With the port unplugged, the report is dropped without notice.
    if (!port.plugged) {
        return;  // an answer racing the identity's unplug
    }
    for (const auto& weak : port.channels) {
        if (auto channel = weak.lock()) {
            std::lock_guard channelLock(channel->lock);
            // Each live connection gets its own copy of the report.
            channel->reports.push_back(report);
            channel->changed.notify_all();
        }
    }
}

} // namespace hid
