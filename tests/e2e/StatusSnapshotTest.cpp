// The status line of the real kestrel-demo in the frames its headless display writes
// (KESTREL_SNAPSHOT_DIR): for each run, every state it goes through shows its text, found by
// comparing only the status line's box of each frame with the state's reference picture (the
// same references the GUI test compares the X11 window with). The short states that a screenshot
// can hardly catch (verifying, restarting, unplugged, done, failed) are checked here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RunProcess.h"
#include "tests/x11/Screenshot.h"

namespace {

using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempDir;
using x11_testing::Picture;
namespace fs = std::filesystem;

// The status line's box (MAIN/RECT_STATUS of the shipped layout) and the references' size.
constexpr int kBoxX = 10;
constexpr int kBoxY = 300;
constexpr int kBoxW = 480;
constexpr int kBoxH = 28;

uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A snapshot as the headless display writes it: 8-bit RGB, no filtering, stored deflate blocks.
std::optional<Picture> ReadSnapshot(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture picture;
    std::vector<uint8_t> z;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian32(file, at);
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (at + 12 + length > file.size()) {
            return std::nullopt;
        }
        if (type == "IHDR") {
            picture.width = static_cast<int>(BigEndian32(file, at + 8));
            picture.height = static_cast<int>(BigEndian32(file, at + 12));
        } else if (type == "IDAT") {
            z.insert(z.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        at += 12 + length;
    }
    std::vector<uint8_t> rows;
    for (size_t at = 2; at + 5 <= z.size();) {
        const bool last = (z[at] & 1) != 0;
        const size_t length = z[at + 1] | size_t{z[at + 2]} << 8;
        at += 5;
        if ((z[at - 5] & 6) != 0 || at + length > z.size()) {
            return std::nullopt;  // not a stored block
        }
        rows.insert(rows.end(), z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        if (last) {
            break;
        }
    }
    const size_t stride = 1 + 3 * static_cast<size_t>(picture.width);
    if (picture.width <= 0 || rows.size() != stride * static_cast<size_t>(picture.height)) {
        return std::nullopt;
    }
    for (int y = 0; y < picture.height; ++y) {
        const auto row = rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y) + 1);
        picture.rgb.insert(picture.rgb.end(), row, row + static_cast<std::ptrdiff_t>(stride - 1));
    }
    return picture;
}

// The status line's box of a frame (a run writes a frame per progress step: only the box is kept).
Picture StatusBox(const Picture& frame) {
    Picture box;
    box.width = kBoxW;
    box.height = kBoxH;
    for (int y = 0; y < kBoxH; ++y) {
        const auto row = frame.rgb.begin() + 3 * ((kBoxY + y) * frame.width + kBoxX);
        box.rgb.insert(box.rgb.end(), row, row + 3 * kBoxW);
    }
    return box;
}

// Pixels of a status box that differ from the reference by more than 10 % in a channel,
// as the GUI test's ImageMagick comparison counts them.
int Differing(const Picture& box, const Picture& reference) {
    int count = 0;
    for (int y = 0; y < kBoxH; ++y) {
        for (int x = 0; x < kBoxW; ++x) {
            const uint32_t a = box.At(x, y);
            const uint32_t b = reference.At(x, y);
            for (int shift : {0, 8, 16}) {
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 25) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

struct Expected {
    const char* state;  // the reference status-STATE.png
    int allowedPercent; // of the box's pixels; texts with a number differ in its digits
};

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    std::string sim;
    std::vector<Expected> states;
};

TEST(StatusSnapshots, EveryStateOfARunShowsItsText) {
    const RunCase cases[] = {
        {"a whole update",
         {"true"},
         "time-scale=5",
         {{"reading", 1}, {"switching", 1}, {"waiting", 2}, {"writing", 2}, {"verifying", 1}, {"restarting", 1},
          {"done", 1}}},
        // The run goes on trying while the boot loader is away, then fails: each frame is a file, so
        // the runs are few.
        {"unplugged while writing", {"true"}, "time-scale=25;fault=unplug-during-write",
         {{"writing", 2}, {"disconnected", 1}, {"failed", 1}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir frames;
        TempDir runtime;
        ProcessOptions options;
        options.env["KESTREL_DISPLAY"] = "headless";
        options.env["KESTREL_SNAPSHOT_DIR"] = frames.Path();
        options.env["KESTREL_HID"] = "sim";
        options.env["KESTREL_SIM"] = c.sim;
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "KESTREL_DEBUG"};
        options.timeout = std::chrono::seconds(60);
        std::vector<std::string> argv = {KESTREL_DEMO_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult run = RunProcess(argv, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(frames.Path())) {
            if (entry.path().extension() == ".png" && entry.path().filename().string().rfind("Kestrel_K75-", 0) == 0) {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        ASSERT_FALSE(paths.empty());
        std::vector<Picture> shown;
        for (const fs::path& path : paths) {
            const std::optional<Picture> frame = ReadSnapshot(path);
            ASSERT_TRUE(frame) << path;
            ASSERT_EQ(frame->width, 500);
            ASSERT_EQ(frame->height, 384);
            shown.push_back(StatusBox(*frame));
        }
        for (const Expected& e : c.states) {
            SCOPED_TRACE(e.state);
            const std::string refPath = std::string(KESTREL_STATUS_REFS) + "/status-" + e.state + ".png";
            const std::string copy = runtime.Path() + "/status-" + e.state + ".png";
            fs::copy_file(refPath, copy);
            const std::optional<Picture> reference = x11_testing::ReadPicture(copy);
            ASSERT_TRUE(reference) << refPath;
            ASSERT_EQ(reference->width, kBoxW);
            ASSERT_EQ(reference->height, kBoxH);
            int best = kBoxW * kBoxH;
            for (const Picture& box : shown) {
                best = std::min(best, Differing(box, *reference));
            }
            EXPECT_LE(best, kBoxW * kBoxH * e.allowedPercent / 100) << "no frame shows the state's text";
        }
    }
}

} // namespace
