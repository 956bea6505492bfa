// Entry point of the updater.
#include "app/KestrelApp.h"
#include "sys/Process.h"
#include "sys/StopRequests.h"

namespace {
// Exactly one application object, created during static initialisation.
kestrel::CKestrelApp theApp;
} // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the stop signals are then taken by the watch alone.
    sys::WatchStopRequests();
    if (!theApp.InitInstance(sys::CommandLineArguments(argc, argv))) {
        sys::ExitProcess(0);
    }
    return 0;
}
