// The skin layout: value parsers, defaults, and the shipped layout resource read through the
// windows' lookups.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skin/SkinLayout.h"

namespace skin {
namespace {

// Each UTF-16 unit is converted to char by value, which keeps ASCII text readable in trace
// messages.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::vector<uint8_t> ReadShippedLayout() {
    // The file at the path given by KESTREL_LAYOUT_XML is read whole as raw bytes. A file that
    // cannot be opened gives an empty vector, which the size check in the first layout test
    // catches.
    std::ifstream file(KESTREL_LAYOUT_XML, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct ElementCase {
    const char16_t* value;
    // The expected box is {left, top, left + width, top + height}. For example, "117,35,266,37"
    // gives right 117 + 266 = 383 and bottom 35 + 37 = 72.
    ui::Rect rect;
};

// Whitespace, including tabs and line breaks, may precede a number, and a sign is accepted. Text
// after the fourth number is ignored. Values beyond the int32 range clamp, and so does the sum for
// right and bottom: 2147483647 + 10 stays INT_MAX, and INT_MIN + -1 stays INT_MIN.
TEST(ParseSkinElement, ReadsFourNumbersAfterTheName) {
    const ElementCase cases[] = {
        {u"RECT_FAIL,117,35,266,37,Fail,FALSE", {117, 35, 383, 72}},
        {u",279,99,97,16,,FALSE", {279, 99, 376, 115}},
        {u",348, 148,97, 16,,FALSE", {348, 148, 445, 164}},
        {u"RECT_UPDATE,0,368,500,16, FALSE,FALSE", {0, 368, 500, 384}},
        {u"x,-5,+6,10,20", {-5, 6, 5, 26}},
        {u"x,\t1,\r\n2,3,4", {1, 2, 4, 6}},
        {u"x,1,2,3,4junk", {1, 2, 4, 6}},
        {u"x,2147483647,0,10,0", {INT_MAX, 0, INT_MAX, 0}},
        {u"x,99999999999,-99999999999,1,-1", {INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
        // Fewer than four numbers: the zero rectangle.
        {u"", {}},
        {u"noComma", {}},
        {u"1,2,3,4", {}}, // the 1 is the name
        {u"x,1,2,3", {}},
        {u"x,1 ,2,3,4", {}}, // the comma must follow the number directly
        {u"x,1,2,,4", {}},
        {u"x,1,2,3,- 4", {}},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        // Only the rectangle is compared, not the name or the trailing fields.
        EXPECT_EQ(ParseSkinElement(c.value).rect, c.rect);
    }
}

// Parsing is decimal only: leading whitespace and one sign are allowed, reading stops at the first
// non-digit, and overflow clamps. So "0x1F" reads the 0 and stops at the x, and "- 1" fails
// because a digit must follow the sign.
TEST(ParseSkinInteger, ReadsLikeTheCLibrary) {
    const struct {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"15", 15},   {u"  -7x", -7}, {u"\t42", 42}, {u"+3", 3}, {u"", 0},
        {u"abc", 0},   {u"0x1F", 0},   {u"- 1", 0},   {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(ParseSkinInteger(c.text), c.value);
    }
    // The colour is the decimal number itself: 12555496 is 0xBF94E8. "0x00FF00" gives 0 for the
    // same reason "0x1F" does.
    EXPECT_EQ(ParseSkinColor(u"12555496"), 0xBF94E8u); // red 232, green 148, blue 191
    EXPECT_EQ(ParseSkinColor(u"11892106"), 0xB5758Au); // red 138, green 117, blue 181
    EXPECT_EQ(ParseSkinColor(u"0x00FF00"), 0u);
}

TEST(ShippedLayout, IsUtf16WithAByteOrderMarkAndNoTerminator) {
    const std::vector<uint8_t> bytes = ReadShippedLayout();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.size() % 2, 0u);
    // The first two bytes are FF FE, a little-endian byte order mark. The last unit is '>' with a
    // zero high byte, and no terminating NUL unit follows it.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes[bytes.size() - 2], '>');
    EXPECT_EQ(bytes[bytes.size() - 1], 0);

    xml::CXmlDocument doc;
    ASSERT_TRUE(LoadSkinLayoutFromBytes(doc, bytes));
    // The decoded text keeps one unit per byte pair, including the leading U+FEFF, with nothing
    // dropped or added.
    EXPECT_EQ(doc.Text().size(), bytes.size() / 2);
    // 40 units: the mark plus the 39-character XML declaration.
    EXPECT_EQ(doc.Text().substr(0, 40), u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>");
    EXPECT_EQ(doc.Diagnostics(), u"");

    // The top-level element and its sections, in order.
    ASSERT_TRUE(doc.FindNextElement());
    EXPECT_EQ(doc.Text().substr(static_cast<size_t>(doc.Record(doc.MainPosition()).start), 6), u"<root>");
    std::vector<std::string> sections;
    while (doc.FindNextChild()) {
        const auto& r = doc.Record(doc.ChildPosition());
        // The slice skips the '<' and drops two units in all ('<' and '>'). It yields the bare
        // name only because the section start tags carry no attributes.
        const std::u16string tag = doc.Text().substr(static_cast<size_t>(r.start) + 1, r.StartTagLength() - 2);
        sections.push_back(Narrow(tag));
    }
    // FAIL occurs twice. Lookups by section name stop at the first FAIL.
    EXPECT_EQ(sections, (std::vector<std::string>{"MAIN", "FAIL", "UPDATE", "SUCCESS", "FAIL", "CONFIRM"}));
}

struct EntryCase {
    const char16_t* section;
    const char16_t* entry;
    const char16_t* attribute; // null: the entry's text
    const char* value;
};

TEST(ShippedLayout, HoldsEveryEntryTheWindowsRead) {
    // The leading name field is not checked against the tag: RECT_TITLE holds "RECT_FAIL,...". An
    // absent entry reads as an empty string rather than failing.
    const EntryCase cases[] = {
        {u"MAIN", u"RECT_TITLE", nullptr, "RECT_FAIL,117,35,266,37,Fail,FALSE"},
        {u"MAIN", u"RECT_STATUS", nullptr, "RECT_STATUS,10,300,480,28,,FALSE"},
        {u"MAIN", u"RECT_STATUS", u"COLOR", "10127484"},
        {u"MAIN", u"RECT_STATUS", u"SIZE", "14"},
        {u"FAIL", u"RECT_FAIL", nullptr, "RECT_FAIL,70,38,58,20,Fail,FALSE"},
        {u"UPDATE", u"BAR_ICON", nullptr, "0"},
        {u"UPDATE", u"RECT_UPDATE", nullptr, "RECT_UPDATE,0,368,500,16, FALSE,FALSE"},
        {u"SUCCESS", u"BUTTON_OK", nullptr, "BUTTON_OK,190,222,65,26,,FALSE"},
        {u"SUCCESS", u"BUTTON_CLOSE", nullptr, "BUTTON_CLOSE,411,6,20,20,,FALSE"},
        {u"FAIL", u"BUTTON_OK", nullptr, ""}, // only in the second FAIL section, never reached
        {u"FAIL", u"BUTTON_CLOSE", nullptr, ""},
        {u"CONFIRM", u"BUTTON_OK", nullptr, "BUTTON_OK,210,329,94,34,,FALSE"},
        {u"CONFIRM", u"BUTTON_CANCEL", nullptr, "BUTTON_CANCEL,0,0,0,0,,FALSE"},
        {u"CONFIRM", u"BUTTON_CLOSE", nullptr, "BUTTON_CLOSE,474,7,22,22,,FALSE"},
        {u"CONFIRM", u"RECT_LAYOUT", nullptr, ",279,99,97,16,,FALSE"},
        {u"CONFIRM", u"RECT_LAYOUT", u"COLOR", "12555496"},
        {u"CONFIRM", u"RECT_VER", nullptr, ",270,124,97,16,,FALSE"},
        {u"CONFIRM", u"RECT_VER", u"FONT", "Verdana"},
        {u"CONFIRM", u"RECT_VER", u"SIZE", "15"},
        {u"CONFIRM", u"RECT_VER", u"COLOR", "11892106"},
        {u"CONFIRM", u"RECT_CUR_VER", nullptr, ",348, 148,97, 16,,FALSE"},
        {u"CONFIRM", u"RECT_CUR_VER", u"COLOR", "14131817"},
    };
    const std::vector<uint8_t> bytes = ReadShippedLayout();
    // Both ways in: the raw resource bytes, and the text handed to ParseText directly.
    xml::CXmlDocument fromBytes;
    ASSERT_TRUE(LoadSkinLayoutFromBytes(fromBytes, bytes));
    xml::CXmlDocument fromText;
    // The text handed to ParseText still starts with U+FEFF, so ParseText has to accept the mark
    // and yield the same lookups as the byte path.
    ASSERT_TRUE(fromText.ParseText(fromBytes.Text()));
    for (xml::CXmlDocument* doc : {&fromBytes, &fromText}) {
        for (const EntryCase& c : cases) {
            SCOPED_TRACE(Narrow(c.section) + "/" + Narrow(c.entry) + (c.attribute ? "/" + Narrow(c.attribute) : ""));
            // A null attribute means the entry's text is read.
            const std::u16string value = c.attribute ? doc->GetEntryAttribute(c.section, c.entry, c.attribute)
                                                      : doc->GetEntryText(c.section, c.entry);
            EXPECT_EQ(Narrow(value), c.value);
        }
    }
}

TEST(ShippedLayout, GivesTheWindowsTheirBoxesColoursAndFont) {
    xml::CXmlDocument doc;
    ASSERT_TRUE(LoadSkinLayoutFromBytes(doc, ReadShippedLayout()));

    const MainWindowLayout main = ReadMainWindowLayout(doc);
    // Boxes come from x, y, width, height. RECT_TITLE "117,35,266,37" becomes {117, 35, 383, 72},
    // and RECT_VER ",270,124,97,16" becomes {270, 124, 367, 140}.
    EXPECT_EQ(main.rcTitle, (ui::Rect{117, 35, 383, 72}));
    // The shipped status line is where the default puts it, so a layout without the entry looks the same.
    EXPECT_EQ(main.rcStatus, kDefaultStatusRect);
    EXPECT_EQ(main.clrStatus, kDefaultStatusColor);
    EXPECT_EQ(main.nStatusFontHeight, kDefaultStatusFontHeight);
    EXPECT_EQ(main.rcLayout, (ui::Rect{279, 99, 376, 115}));
    EXPECT_EQ(main.rcVer, (ui::Rect{270, 124, 367, 140}));
    EXPECT_EQ(main.rcCurVer, (ui::Rect{348, 148, 445, 164}));
    // The main window's buttons come from the CONFIRM section. For example, BUTTON_CLOSE
    // "474,7,22,22" becomes {474, 7, 496, 29}.
    EXPECT_EQ(main.rcClose, (ui::Rect{474, 7, 496, 29}));
    EXPECT_EQ(main.rcOk, (ui::Rect{210, 329, 304, 363}));
    EXPECT_EQ(main.rcCancel, (ui::Rect{0, 0, 0, 0}));
    // The strip point is the left and top of RECT_UPDATE; its width and height are not used.
    EXPECT_EQ(main.ptStrip, (ui::Point{0, 368}));
    EXPECT_FALSE(main.bBarIcon);
    EXPECT_EQ(main.clrLayout, 12555496u);
    EXPECT_EQ(main.clrVer, 11892106u);
    EXPECT_EQ(main.clrCurVer, 14131817u);
    EXPECT_EQ(main.strFontFace, u"Verdana");
    // The font face and height come from RECT_VER's FONT and SIZE attributes.
    EXPECT_EQ(main.nFontHeight, 15);

    const ResultDialogLayout dialog = ReadResultDialogLayout(doc);
    // The result dialog reads the SUCCESS section instead: "411,6,20,20" becomes {411, 6, 431,
    // 26}.
    EXPECT_EQ(dialog.rcClose, (ui::Rect{411, 6, 431, 26}));
    EXPECT_EQ(dialog.rcOk, (ui::Rect{190, 222, 255, 248}));
}

TEST(SkinLayoutDefaults, ApplyOnlyToAbsentOrEmptyValues) {
    xml::CXmlDocument doc;
    // Nothing at all: an empty resource.
    EXPECT_FALSE(LoadSkinLayoutFromBytes(doc, {}));
    MainWindowLayout none = ReadMainWindowLayout(doc);
    EXPECT_EQ(none.rcClose, ui::Rect{});
    EXPECT_EQ(none.rcTitle, ui::Rect{});
    EXPECT_EQ(none.rcStatus, kDefaultStatusRect);  // older layouts have no status entry
    EXPECT_EQ(none.clrStatus, kDefaultStatusColor);
    EXPECT_EQ(none.nStatusFontHeight, kDefaultStatusFontHeight);
    EXPECT_EQ(none.ptStrip, ui::Point{});
    EXPECT_EQ(none.rcVer, ui::Rect{});
    EXPECT_FALSE(none.bBarIcon);
    EXPECT_EQ(none.clrLayout, kDefaultTextColor);
    EXPECT_EQ(none.clrVer, kDefaultTextColor);
    EXPECT_EQ(none.clrCurVer, kDefaultTextColor);
    EXPECT_EQ(none.strFontFace, u"");
    EXPECT_EQ(none.nFontHeight, kDefaultFontHeight);
    EXPECT_EQ(ReadResultDialogLayout(doc).rcOk, ui::Rect{});

    // Present but not numeric: 0, not the default.
    ASSERT_TRUE(doc.ParseText(u"<root><UPDATE><BAR_ICON>7</BAR_ICON><RECT_UPDATE>S,5,6,1</RECT_UPDATE></UPDATE>"
                              u"<CONFIRM><RECT_LAYOUT COLOR=0x00FF00 /><RECT_VER COLOR=red SIZE=big FONT='Deja Vu'/>"
                              u"<RECT_CUR_VER COLOR=''>,1,2,3,4</RECT_CUR_VER></CONFIRM>"
                              u"<MAIN><RECT_STATUS COLOR=grey SIZE=''>S,1,2</RECT_STATUS></MAIN></root>"));
    const MainWindowLayout odd = ReadMainWindowLayout(doc);
    // BAR_ICON is parsed as an integer, and any nonzero value, such as 7, turns the icon on.
    EXPECT_TRUE(odd.bBarIcon);
    EXPECT_EQ(odd.ptStrip, ui::Point{}); // three numbers only
    EXPECT_EQ(odd.clrLayout, 0u);
    EXPECT_EQ(odd.clrVer, 0u);
    EXPECT_EQ(odd.nFontHeight, 0);
    EXPECT_EQ(odd.strFontFace, u"Deja Vu");
    EXPECT_EQ(odd.clrCurVer, kDefaultTextColor); // empty is absent
    // ",1,2,3,4" becomes {1, 2, 1 + 3, 2 + 4}.
    EXPECT_EQ(odd.rcCurVer, (ui::Rect{1, 2, 4, 6}));
    EXPECT_EQ(odd.rcStatus, ui::Rect{});  // present with too few numbers: the zero box, as every element
    EXPECT_EQ(odd.clrStatus, 0u);
    EXPECT_EQ(odd.nStatusFontHeight, kDefaultStatusFontHeight);

    const struct {
        const char16_t* text;
        bool icon;
    } icons[] = {{u"0", false}, {u"", false}, {u"x1", false}, {u" 2", true}, {u"-1", true}};
    for (const auto& c : icons) {
        SCOPED_TRACE(Narrow(c.text));
        ASSERT_TRUE(doc.ParseText(u"<r><UPDATE><BAR_ICON>" + std::u16string(c.text) + u"</BAR_ICON></UPDATE></r>"));
        EXPECT_EQ(ReadMainWindowLayout(doc).bBarIcon, c.icon);
    }
}

TEST(LoadSkinLayoutFromBytes, TakesWholeLittleEndianUnits) {
    xml::CXmlDocument doc;
    // A byte order mark and four units make 10 bytes. The odd eleventh byte 'x' cannot form a unit
    // and is dropped, while the load still succeeds.
    const uint8_t bytes[] = {0xFF, 0xFE, '<', 0, 'a', 0, '/', 0, '>', 0, 'x'};
    EXPECT_TRUE(LoadSkinLayoutFromBytes(doc, bytes));
    EXPECT_EQ(doc.Text(), u"\uFEFF<a/>");
}

} // namespace
} // namespace skin
