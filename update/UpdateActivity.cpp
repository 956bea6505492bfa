// "An update is running" and what a request to stop the process comes to meanwhile.
#include "update/UpdateActivity.h"

namespace kestrel {

// UI thread.
bool CUpdateActivity::Begin() {
    std::lock_guard guard(m_lock);
    if (m_bStopping) {
        return false;
    }
    if (!m_bRunning) {
        // Asked for before the keyboard is told to switch, so that it covers the whole boot mode.
        m_inhibitor = std::make_unique<sys::CSleepInhibitor>(
            "Kestrel", "A keyboard's firmware is being written; it is unusable until the update ends");
    }
    m_bRunning = true;
    return true;
}

// The thread that ends the run.
bool CUpdateActivity::End(int exitCode) {
    std::lock_guard guard(m_lock);
    const bool wasRunning = m_bRunning;
    m_bRunning = false;
    m_inhibitor.reset();
    m_nLastExitCode = exitCode;
    if (!wasRunning || !m_bStopDeferred) {
        return false;
    }
    m_bStopping = true;
    return true;
}

bool CUpdateActivity::IsRunning() const {
    std::lock_guard guard(m_lock);
    return m_bRunning;
}

// The thread that receives the request.
CUpdateActivity::StopAction CUpdateActivity::RequestStop() {
    std::lock_guard guard(m_lock);
    if (!m_bRunning) {
        m_bStopping = true;
        return StopAction::EndNow;
    }
    if (m_bStopDeferred) {
        return StopAction::Repeated;
    }
    m_bStopDeferred = true;
    return StopAction::Deferred;
}

int CUpdateActivity::StopExitCode() const {
    std::lock_guard guard(m_lock);
    return m_nLastExitCode < 0 ? 1 : m_nLastExitCode;
}

} // namespace kestrel
