// Scans arbitrary UTF-16 text node by node twice, with ScanNode (straight paths for the common
// nodes) and with the unit-by-unit scan, and requires the same nodes and cursors from both.
#include "xml/XmlTokenScanner.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    xml::XmlTokenCursor straight(text.c_str());
    xml::XmlTokenCursor units(text.c_str());
    xml::XmlNode a;
    xml::XmlNode b;
    for (size_t count = 0; count <= text.size(); ++count) {
        const int32_t type = xml::ScanNode(straight, a);
        const bool same = type == xml::ScanNodeByUnits(units, b) && a.type == b.type && a.start == b.start &&
                          a.length == b.length && a.flags == b.flags && a.name == b.name &&
                          straight.next == units.next && straight.nameStart == units.nameStart &&
                          straight.nameEnd == units.nameEnd;
        if (!same) {
            __builtin_trap();
        }
        if (type == xml::NODE_END) {
            break;
        }
    }
    return 0;
}
