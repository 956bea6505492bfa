// Manifest parsing and loading.
#include "tools/kestrel-pack/Manifest.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "tools/kestrel-pack/FileIo.h"
#include "tools/kestrel-pack/Utf.h"

namespace kpack {
namespace {

// Upper bound of 1 MiB for both 'record_size' and the size of a record file.
constexpr uint32_t kMaxRecordSize = 1u << 20;

// The transparent comparator lets `contains` take a string_view without building a std::string.
const std::set<std::string, std::less<>> kHeaderKeys = {
    "hardware_id", "multi_target", "fixed_target", "iap_vid", "iap_pid", "ap_vid", "ap_pid",
    "block_size",  "title",        "company",      "product", "version",      "any_image_size"};
const std::set<std::string, std::less<>> kImageKeys = {"name",  "layout_id", "major",  "minor",
                                                       "build", "image",     "record", "record_size"};

// The raw text of a key, with the line it came from, so later errors can point at that line.
struct Value {
    std::string text;
    int line = 0;
};

// The keys of one section, as written.
struct Section {
    int line = 0;
    size_t slot = 0;
    std::map<std::string, Value, std::less<>> values;
};

// "<name>:<line>: what", or "<name>: what" for the manifest as a whole (line 0).
std::string Located(const std::string& name, int line, const std::string& what) {
    return line == 0 ? name + ": " + what : name + ":" + std::to_string(line) + ": " + what;
}

// Carriage returns are trimmed too, so a manifest with CRLF line ends parses like one with LF.
std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A leading "0x" or "0X" followed by at least one character switches to base 16. Empty text,
// trailing characters, a sign or a value beyond 64 bits give nullopt. For example, "0x1F" gives
// 31, "12a" fails, and "0x" alone stays base 10 and fails on the 'x'.
std::optional<uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Returns -1 for any character that is not a hex digit, which ParseHardwareId treats as failure.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text is taken as UTF-8 through u8string. A relative path is joined to baseDir, which
// LoadManifest sets to the manifest's own directory.
std::filesystem::path PathFrom(std::string_view utf8, const std::filesystem::path& baseDir) {
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    return path.is_absolute() ? path : baseDir / path;
}

// Reads the typed values of one section, reporting the first problem at its line.
class Reader {
public:
    Reader(const Section& section, std::string prefix) : m_section(section), m_prefix(std::move(prefix)) {}

    const std::string& Error() const { return m_error; }
    bool Ok() const { return m_error.empty(); }
    bool Has(std::string_view key) const { return m_section.values.contains(key); }
    // A missing key falls back to the section's line, so its error still points somewhere useful.
    int LineOf(std::string_view key) const {
        const auto it = m_section.values.find(key);
        return it == m_section.values.end() ? m_section.line : it->second.line;
    }

    // Records a "missing" error and returns null. Callers must check the result or call Ok()
    // before dereferencing it.
    const Value* Required(std::string_view key) {
        const auto it = m_section.values.find(key);
        if (it == m_section.values.end()) {
            SetError(m_section.line, "'" + std::string(key) + "' is missing" + Where());
            return nullptr;
        }
        return &it->second;
    }

    template <class T>
    T Number(std::string_view key, uint64_t minimum, uint64_t maximum, std::optional<T> fallback = std::nullopt) {
        if (!Ok()) {
            return T{};
        }
        if (fallback && !Has(key)) {
            return *fallback;
        }
        const Value* value = Required(key);
        if (!value) {
            return T{};
        }
        const std::optional<uint64_t> number = ParseNumber(value->text);
        if (!number || *number < minimum || *number > maximum) {
            SetError(value->line, "'" + std::string(key) + "' must be a number from " + std::to_string(minimum) +
                                      " to " + std::to_string(maximum) + " (decimal or 0x hex), not '" +
                                      value->text + "'");
            return T{};
        }
        return static_cast<T>(*number);
    }

    // The length limit counts UTF-16 units after conversion, so a character outside the Basic
    // Multilingual Plane uses two of them.
    std::u16string Text(std::string_view key, size_t maxUnits, bool mayBeEmpty) {
        if (!Ok()) {
            return {};
        }
        const Value* value = Required(key);
        if (!value) {
            return {};
        }
        const std::optional<std::u16string> text = Utf8ToUtf16(value->text);
        if (!text) {
            SetError(value->line, "'" + std::string(key) + "' is not valid UTF-8");
            return {};
        }
        if (text->size() > maxUnits || (text->empty() && !mayBeEmpty)) {
            SetError(value->line, "'" + std::string(key) + "' must have " + (mayBeEmpty ? "0" : "1") + " to " +
                                      std::to_string(maxUnits) + " UTF-16 units, not " +
                                      std::to_string(text->size()));
            return {};
        }
        return *text;
    }

    // Keeps only the first error, prefixed with the manifest name and the line.
    void SetError(int line, std::string what) {
        if (m_error.empty()) {
            m_error = Located(m_prefix, line, what);
        }
    }

private:
    std::string Where() const { return m_section.line == 0 ? "" : " in [image " + std::to_string(m_section.slot) + "]"; }

    const Section& m_section;
    std::string m_prefix;
    std::string m_error;
};

// A text of kHardwareIdSize characters is taken byte for byte and must be printable ASCII. Twice
// that many characters are read as hex pairs, so "4B" gives 0x4B. Any other length fails, and `id`
// may be partly written when a check fails.
bool ParseHardwareId(std::string_view text, std::array<uint8_t, package::kHardwareIdSize>& id) {
    if (text.size() == package::kHardwareIdSize) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] < 0x20 || text[i] > 0x7E) {
                return false;
            }
            id[i] = static_cast<uint8_t>(text[i]);
        }
        return true;
    }
    if (text.size() == 2 * package::kHardwareIdSize) {
        for (size_t i = 0; i < id.size(); ++i) {
            const int high = HexDigit(text[2 * i]);
            const int low = HexDigit(text[2 * i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            id[i] = static_cast<uint8_t>(high * 16 + low);
        }
        return true;
    }
    return false;
}

Expected<std::vector<Section>> SplitSections(std::string_view text, const std::string& name) {
    auto fail = [&name](int line, const std::string& what) { return Fail(Located(name, line, what)); };
    // Skips a UTF-8 byte order mark so the first key is not read with it attached.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<Section> sections(1);   // the header section, line 0
    std::set<size_t> slots;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        // On the last line without a '\n', find returns npos and min clamps it to the text's end.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trim(text.substr(0, end));
        // Skips the newline as well. The min keeps the final line from removing past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // A '[' line without a closing ']' gives an empty inner text and so falls into the
            // error below.
            const std::string_view inner = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view();
            const std::string_view digit = inner.starts_with("image") ? Trim(inner.substr(5)) : std::string_view();
            // Only a single digit 0 to 8 is accepted, so "[image 10]" and "[image9]x" are refused.
            if (digit.size() != 1 || digit[0] < '0' || digit[0] > '8') {
                return fail(lineNumber, "expected a section line '[image N]' with N from 0 to 8");
            }
            const size_t slot = static_cast<size_t>(digit[0] - '0');
            if (!slots.insert(slot).second) {
                return fail(lineNumber, "[image " + std::to_string(slot) + "] appears twice");
            }
            sections.push_back(Section{lineNumber, slot, {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fail(lineNumber, "expected 'key = value'");
        }
        const std::string key(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(line.substr(equals + 1));
        Section& section = sections.back();
        const auto& allowed = section.line == 0 ? kHeaderKeys : kImageKeys;
        if (!allowed.contains(key)) {
            return fail(lineNumber, "unknown key '" + key + "'" +
                                        (section.line == 0 ? " before the first [image N]" : " in an [image N] section"));
        }
        // `emplace` keeps the first occurrence, whose line is quoted in the duplicate error.
        const auto [it, added] = section.values.emplace(key, Value{std::string(value), lineNumber});
        if (!added) {
            return fail(lineNumber, "'" + key + "' given twice (first on line " + std::to_string(it->second.line) + ")");
        }
    }
    if (sections.size() == 1) {
        return fail(0, "no [image N] section: a package needs at least one image");
    }
    return sections;
}

} // namespace

// The header is read first, then each image section in file order. Any error stops parsing with
// the first problem found in that section.
Expected<Manifest> ParseManifest(std::string_view text, const std::string& name, const std::filesystem::path& baseDir) {
    Expected<std::vector<Section>> sections = SplitSections(text, name);
    if (!sections) {
        return Fail(sections.error());
    }
    Manifest manifest;
    package::PackageContents& h = manifest.header;
    Reader header((*sections)[0], name);
    if (const Value* id = header.Required("hardware_id"); id && !ParseHardwareId(id->text, h.hardwareId)) {
        header.SetError(id->line, "'hardware_id' must be 16 printable ASCII characters or 32 hex digits");
    }
    // multi_target, fixed_target and any_image_size default to 0 when absent. Every other header
    // key is required.
    h.multiTarget = header.Number<uint8_t>("multi_target", 0, 1, uint8_t{0});
    h.fixedTarget = header.Number<uint8_t>("fixed_target", 0, 255, uint8_t{0});
    h.iapVendorId = header.Number<uint32_t>("iap_vid", 0, 0xFFFF);
    h.iapProductId = header.Number<uint32_t>("iap_pid", 0, 0xFFFF);
    h.apVendorId = header.Number<uint32_t>("ap_vid", 0, 0xFFFF);
    h.apProductId = header.Number<uint32_t>("ap_pid", 0, 0xFFFF);
    h.blockSize = header.Number<uint8_t>("block_size", 1, package::kMaxBlockSize);
    h.anyImageSize = header.Number<uint8_t>("any_image_size", 0, 1, uint8_t{0}) != 0;
    h.title = header.Text("title", package::kTextUnits - 1, true);
    h.company = header.Text("company", package::kTextUnits - 1, true);
    h.product = header.Text("product", package::kTextUnits - 1, true);
    h.versionText = header.Text("version", package::kTextUnits - 1, true);
    if (!header.Ok()) {
        return Fail(header.Error());
    }

    for (size_t s = 1; s < sections->size(); ++s) {
        const Section& section = (*sections)[s];
        Reader r(section, name);
        ManifestImage image;
        image.slot = section.slot;
        image.line = section.line;
        image.fields.name = r.Text("name", package::kEntryNameUnits - 1, false);
        image.fields.layoutId = r.Number<uint16_t>("layout_id", 0, 0xFFFF);
        image.fields.major = r.Number<uint8_t>("major", 0, 255);
        image.fields.minor = r.Number<uint8_t>("minor", 0, 255);
        image.fields.build = r.Number<uint32_t>("build", 0, 0xFFFFFFFFu);
        // The image path is required only while no earlier key in the section has failed.
        if (const Value* file = r.Ok() ? r.Required("image") : nullptr) {
            image.imageFile = PathFrom(file->text, baseDir);
            image.imageLine = file->line;
        }
        // Giving both 'record' and 'record_size', or neither, is an error.
        if (r.Ok() && r.Has("record") == r.Has("record_size")) {
            r.SetError(section.line, "[image " + std::to_string(section.slot) +
                                         "] needs exactly one of 'record' (a file) and 'record_size'");
        }
        if (r.Ok() && r.Has("record")) {
            image.recordFile = PathFrom(r.Required("record")->text, baseDir);
            image.recordLine = r.LineOf("record");
        } else if (r.Ok()) {
            // A generated record must be 32 to kMaxRecordSize bytes and a multiple of 4. For
            // example, 36 passes and 34 fails.
            image.recordSize = r.Number<uint32_t>("record_size", 32, kMaxRecordSize);
            image.recordLine = r.LineOf("record_size");
            if (r.Ok() && image.recordSize % 4 != 0) {
                r.SetError(image.recordLine, "'record_size' must be a multiple of 4");
            }
        }
        if (!r.Ok()) {
            return Fail(r.Error());
        }
        manifest.images.push_back(std::move(image));
    }
    return manifest;
}

// Image and record files are read only after the whole manifest has parsed. Each image is stored
// at its slot index, whatever order the sections had.
Expected<package::PackageContents> LoadContents(const Manifest& manifest, const std::string& name) {
    package::PackageContents contents = manifest.header;
    auto fail = [&name](int line, const std::string& what) { return Fail(Located(name, line, what)); };
    for (const ManifestImage& entry : manifest.images) {
        package::PackageImage image = entry.fields;
        Expected<std::vector<uint8_t>> bytes = ReadFileBytes(entry.imageFile);
        if (!bytes) {
            return fail(entry.imageLine, "image: " + bytes.error());
        }
        // An image is refused when it is empty, does not fit in 32 bits, or is not a multiple of 4
        // bytes unless any_image_size is set. For example, a 10-byte image is refused without the
        // flag.
        if (bytes->empty() || (!contents.anyImageSize && bytes->size() % 4 != 0) || bytes->size() > 0xFFFFFFFFu) {
            return fail(entry.imageLine, "image '" + PathText(entry.imageFile) + "' has " +
                                             std::to_string(bytes->size()) + " bytes; an image must be a non-zero " +
                                             (contents.anyImageSize ? "number of" : "multiple of 4") + " bytes");
        }
        image.image = std::move(*bytes);
        if (entry.recordFile) {
            Expected<std::vector<uint8_t>> record = ReadFileBytes(*entry.recordFile);
            if (!record) {
                return fail(entry.recordLine, "record: " + record.error());
            }
            if (record->size() < package::kMinVerRecordSize || record->size() % 4 != 0 ||
                record->size() > kMaxRecordSize) {
                return fail(entry.recordLine, "record '" + PathText(*entry.recordFile) + "' has " +
                                                  std::to_string(record->size()) +
                                                  " bytes; a version record must be a multiple of 4 from 32 to " +
                                                  std::to_string(kMaxRecordSize) + " bytes");
            }
            image.record = std::move(*record);
        } else {
            // Without a record file, the record is record_size zero bytes.
            image.record.assign(entry.recordSize, 0);
        }
        contents.images[entry.slot] = std::move(image);
    }
    // The package library's own checks run last, over the assembled contents.
    if (const std::string why = package::CheckContents(contents); !why.empty()) {
        return Fail(name + ": " + why);
    }
    return contents;
}

Expected<package::PackageContents> LoadManifest(const std::filesystem::path& path) {
    Expected<std::vector<uint8_t>> bytes = ReadFileBytes(path);
    if (!bytes) {
        return Fail("manifest: " + bytes.error());
    }
    const std::string text(bytes->begin(), bytes->end());
    const std::string name = PathText(path);
    // Relative image and record paths are resolved against the manifest's directory.
    Expected<Manifest> manifest = ParseManifest(text, name, path.parent_path());
    if (!manifest) {
        return Fail(manifest.error());
    }
    return LoadContents(*manifest, name);
}

} // namespace kpack
