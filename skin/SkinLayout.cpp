// Skin layout reading: value parsers, lookups with defaults and the two windows' entry tables.
#include "skin/SkinLayout.h"

#include "sys/ByteOrder.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace skin {

namespace {

// The blanks that the C library's number conversions skip.
constexpr bool IsCBlank(char16_t c) {
    // Space plus the five control units from tab through carriage return: tab, line feed, vertical
    // tab, form feed and carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Clamps to the 32-bit range; for example 3000000000 gives 2147483647 and -3000000000 gives
// -2147483648.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Reads one decimal integer at text[at]: blanks, optional sign, at least one digit. Moves at past
// it. Values beyond 32 bits saturate (the digits are still consumed).
std::optional<int32_t> ScanInteger(std::u16string_view text, size_t& at) {
    size_t i = at;
    while (i < text.size() && IsCBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Capping at 2^40 keeps value * 10 inside 64 bits however many digits follow. Any value
        // past the cap already lies outside 32 bits, so Saturate gives the same result;
        // "99999999999999" ends as 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{1} << 40);
    }
    // With no digits, `at` is left where it was, so a lone sign or blanks are not consumed.
    if (i == digits) {
        return std::nullopt;
    }
    at = i;
    return Saturate(negative ? -value : value);
}

} // namespace

bool LoadSkinLayoutFromBytes(xml::CXmlDocument& doc, std::span<const uint8_t> bytes) {
    // An odd last byte is no whole unit and is left out.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // Unit i is bytes 2i and 2i+1, low byte first; for example, bytes 3C 00 give '<'.
        text[i] = static_cast<char16_t>(sys::ReadLe16(bytes, 2 * i));
    }
    return doc.ParseText(text);
}

SkinElement ParseSkinElement(std::u16string_view value) {
    // Only the four numbers right after the first comma are read; anything after the fourth
    // (",text,flag") is ignored. For example, "btn,10,20,100,30" gives {10,20,110,50}. A value
    // with no comma is scanned whole, and "10,20,30,40" loses 10 as the name, so it gives the zero
    // rectangle.
    const size_t comma = value.find(u',');
    const std::u16string_view rest = comma == std::u16string_view::npos ? value : value.substr(comma + 1);
    // "%d,%d,%d,%d": blanks may precede a number, the comma must follow it directly.
    int32_t numbers[4] = {};
    size_t at = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            // The comma must follow the previous number directly, so "1 ,2,3,4" gives the zero
            // rectangle.
            if (at >= rest.size() || rest[at] != u',') {
                return {};
            }
            ++at;
        }
        const std::optional<int32_t> n = ScanInteger(rest, at);
        if (!n) {
            return {};
        }
        numbers[k] = *n;
    }
    SkinElement element;
    element.rect.left = numbers[0];
    element.rect.top = numbers[1];
    // The sum is made in 64 bits and then clamped. A negative width is kept, which leaves right
    // below left.
    element.rect.right = Saturate(int64_t{numbers[0]} + numbers[2]);
    element.rect.bottom = Saturate(int64_t{numbers[1]} + numbers[3]);
    return element;
}

int32_t ParseSkinInteger(std::u16string_view value) {
    size_t at = 0;
    // Text with no leading number, such as "abc", reads as 0.
    return ScanInteger(value, at).value_or(0);
}

SkinColor ParseSkinColor(std::u16string_view value) {
    // A negative number wraps: "-1" gives 0xFFFFFFFF.
    return static_cast<SkinColor>(ParseSkinInteger(value));
}

ui::Rect ReadSkinRect(xml::CXmlDocument& doc, const char16_t* section, const char16_t* entry) {
    // An absent entry reads as "", which has no numbers, so the rectangle is zero rather than a
    // default.
    return ParseSkinElement(doc.GetEntryText(section, entry)).rect;
}

int32_t ReadSkinInteger(xml::CXmlDocument& doc, const char16_t* section, const char16_t* entry,
                        int32_t fallback) {
    const std::u16string text = doc.GetEntryText(section, entry);
    // Only empty text takes the fallback; text that holds no number reads as 0.
    return text.empty() ? fallback : ParseSkinInteger(text);
}

int32_t ReadSkinIntegerAttribute(xml::CXmlDocument& doc, const char16_t* section, const char16_t* entry,
                                 const char16_t* attribute, int32_t fallback) {
    const std::u16string text = doc.GetEntryAttribute(section, entry, attribute);
    return text.empty() ? fallback : ParseSkinInteger(text);
}

SkinColor ReadSkinColor(xml::CXmlDocument& doc, const char16_t* section, const char16_t* entry,
                        const char16_t* attribute, SkinColor fallback) {
    const std::u16string text = doc.GetEntryAttribute(section, entry, attribute);
    return text.empty() ? fallback : ParseSkinColor(text);
}

MainWindowLayout ReadMainWindowLayout(xml::CXmlDocument& doc) {
    MainWindowLayout layout;
    layout.rcClose = ReadSkinRect(doc, u"CONFIRM", u"BUTTON_CLOSE");
    layout.rcOk = ReadSkinRect(doc, u"CONFIRM", u"BUTTON_OK");
    layout.rcCancel = ReadSkinRect(doc, u"CONFIRM", u"BUTTON_CANCEL");
    layout.rcTitle = ReadSkinRect(doc, u"MAIN", u"RECT_TITLE");
    // A layout made before the status line had its own entry keeps it at its old place.
    if (!doc.GetEntryText(u"MAIN", u"RECT_STATUS").empty()) {
        layout.rcStatus = ReadSkinRect(doc, u"MAIN", u"RECT_STATUS");
    }
    // The colour and size are attributes of the same entry and fall back one by one, even when the
    // entry's text is empty.
    layout.clrStatus = ReadSkinColor(doc, u"MAIN", u"RECT_STATUS", u"COLOR", kDefaultStatusColor);
    layout.nStatusFontHeight =
        ReadSkinIntegerAttribute(doc, u"MAIN", u"RECT_STATUS", u"SIZE", kDefaultStatusFontHeight);
    // Any nonzero number turns the icon on; text that is not a number reads as 0 and leaves it
    // off.
    layout.bBarIcon = ReadSkinInteger(doc, u"UPDATE", u"BAR_ICON", 0) != 0;
    const ui::Rect strip = ReadSkinRect(doc, u"UPDATE", u"RECT_UPDATE");
    // The entry's width and height are dropped, because the strip takes its size from its picture.
    layout.ptStrip = {strip.left, strip.top};
    layout.rcLayout = ReadSkinRect(doc, u"CONFIRM", u"RECT_LAYOUT");
    layout.clrLayout = ReadSkinColor(doc, u"CONFIRM", u"RECT_LAYOUT", u"COLOR", kDefaultTextColor);
    layout.rcVer = ReadSkinRect(doc, u"CONFIRM", u"RECT_VER");
    layout.clrVer = ReadSkinColor(doc, u"CONFIRM", u"RECT_VER", u"COLOR", kDefaultTextColor);
    layout.rcCurVer = ReadSkinRect(doc, u"CONFIRM", u"RECT_CUR_VER");
    layout.clrCurVer = ReadSkinColor(doc, u"CONFIRM", u"RECT_CUR_VER", u"COLOR", kDefaultTextColor);
    // An absent attribute leaves the face empty; no default is put in here.
    layout.strFontFace = doc.GetEntryAttribute(u"CONFIRM", u"RECT_VER", u"FONT");
    layout.nFontHeight = ReadSkinIntegerAttribute(doc, u"CONFIRM", u"RECT_VER", u"SIZE", kDefaultFontHeight);
    return layout;
}

ResultDialogLayout ReadResultDialogLayout(xml::CXmlDocument& doc) {
    ResultDialogLayout layout;
    // Only the buttons are read; the result dialog's texts take nothing from the layout.
    layout.rcClose = ReadSkinRect(doc, u"SUCCESS", u"BUTTON_CLOSE");
    layout.rcOk = ReadSkinRect(doc, u"SUCCESS", u"BUTTON_OK");
    return layout;
}

} // namespace skin
