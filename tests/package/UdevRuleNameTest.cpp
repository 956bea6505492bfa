// The udev rule file's name from the product name: the one name kestrel-pack writes the file under
// and the updater's permission hint proposes.
#include <gtest/gtest.h>

#include <string>

#include "package/UdevRuleName.h"

namespace package {
namespace {

TEST(UdevRuleName, IsALowerCaseFileNameSafeForm) {
    const struct {
        std::u16string product;
        std::string name;
    } cases[] = {
        {u"Kestrel K75", "kestrel-k75"},
        {u"  Fancy/Board  Pro!! ", "fancy-board-pro"},
        {u"../../etc/passwd", "etc-passwd"},
        {u"Fran\u00E7ais", "fran-ais"},
        {u"Key\U0001F600board", "key-board"},  // a surrogate pair is one separator
        {u"", "keyboard"},
        {u"---", "keyboard"},
        {std::u16string(100, u'A'), std::string(64, 'a')},
        {std::u16string(63, u'a') + u" b", std::string(63, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UdevRuleName(c.product), c.name) << "product '" << c.name << "'";
    }
    EXPECT_EQ(UdevRulePath(u"Kestrel K75"), "/etc/udev/rules.d/70-kestrel-kestrel-k75.rules");
}

} // namespace
} // namespace package
