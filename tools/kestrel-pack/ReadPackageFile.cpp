// The package tool's reads.
#include "tools/kestrel-pack/ReadPackageFile.h"

#include <string>

#include "tools/kestrel-pack/Utf.h"

namespace kpack {

bool ReadPackageFile(package::FwPackage& pkg, const std::filesystem::path& file, std::ostream& err,
                     bool verifyChecksums) {
    std::string why;
    // `why` receives the reader's reason for a refusal. The callback strips trailing newlines so
    // each message ends in exactly one.
    const package::ReadOptions options{.verifyChecksums = verifyChecksums, .why = &why};
    const bool read = package::ReadPackage(
        pkg, file,
        [&err](std::u16string_view text, std::u16string_view, uint32_t) {
            std::string message = Utf16ToUtf8(text);
            while (!message.empty() && message.back() == '\n') {
                message.pop_back();
            }
            err << message << "\n";
        },
        options);
    // The "kestrel-pack:" line is written only when the reader gave a reason.
    if (!read && !why.empty()) {
        err << "kestrel-pack: " << why << "\n";
    }
    return read;
}

} // namespace kpack
