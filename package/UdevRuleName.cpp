// The udev rule file's name from the product name (see UdevRuleName.h).
#include "package/UdevRuleName.h"

namespace package {
namespace {

constexpr size_t kMaxNameLength = 64;

} // namespace

std::string UdevRuleName(std::u16string_view product) {
    std::string name;
    // Records that a character was skipped since the last kept one; the dash is added only when
    // the next letter or digit arrives, so no dash leads and a run of skipped characters gives a
    // single dash.
    bool separated = false;
    for (const char16_t c : product) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool lower = c >= u'a' && c <= u'z';
        const bool upper = c >= u'A' && c <= u'Z';
        if (!digit && !lower && !upper) {
            separated = true;
            continue;
        }
        if (separated && !name.empty()) {
            name.push_back('-');
        }
        separated = false;
        // Upper-case letters are folded by offset. For example, "Pro 65%" gives "pro", then
        // "pro-65", and the final '%' adds nothing.
        name.push_back(static_cast<char>(upper ? c - u'A' + u'a' : c));
    }
    if (name.size() > kMaxNameLength) {
        // Cutting at 64 characters can leave a dash at the end, and the loop below removes it.
        name.resize(kMaxNameLength);
    }
    while (!name.empty() && name.back() == '-') {
        name.pop_back();
    }
    return name.empty() ? "keyboard" : name;
}

std::string UdevRulePath(std::u16string_view product) {
    return "/etc/udev/rules.d/70-kestrel-" + UdevRuleName(product) + ".rules";
}

} // namespace package
