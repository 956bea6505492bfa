// CXmlDocument's index: records, tree links, diagnostics, the well-formed flag, the segmented
// record store and the packing limits.
#include <gtest/gtest.h>

#include <string>

#include "xml/XmlDocument.h"

namespace xml {
namespace {

// Tests CXmlDocument's element index by parsing texts, from empty ones to hundreds of thousands of
// units, and reading back its records. Record 0 stands for the whole document and holds the
// document flags. Elements fill records from 1 in document order, and FreeRecord is the first
// unused index. The tests check spans, tag lengths, levels, flags, the parent/firstChild/next/prev
// links, and the first problem reported in Diagnostics. Later tests check that the store grows in
// steps and across fixed-size segments without moving records, that a moved-from document parses
// again, and that values too large for the packed fields are capped. Narrow turns each UTF-16 unit
// into one char, which is enough for the ASCII trace and diagnostic text.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Reserves the full size at once; with times 0 the result is empty.
std::u16string Repeat(const std::u16string& piece, size_t times) {
    std::u16string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Before any parse the store already holds 8 records and record 0 is taken, so the first element
// would go to record 1; the diagnostics already read as for an empty text.
TEST(CXmlDocument, NewDocumentIsAnEmptyParse) {
    CXmlDocument doc;
    EXPECT_EQ(doc.RecordCapacity(), 8);
    EXPECT_EQ(doc.FreeRecord(), 1);
    EXPECT_EQ(doc.Diagnostics(), u"Empty document");
    EXPECT_FALSE(doc.IsWellFormed());
    EXPECT_EQ(doc.Record(0).firstChild, 0);
}

struct DiagnosticCase {
    const char16_t* text;
    bool wellFormed;
    const char* diagnostics;
};

TEST(CXmlDocument, ReportsTheFirstProblem) {
    // All cases share one document, so each parse must replace everything the previous one left,
    // including the diagnostics and flags.
    const DiagnosticCase cases[] = {
        {u"", false, "Empty document"},
        {u"<!-- only a comment -->", false, "No root element"},
        {u"text", false, "No root element"},
        {u"<a/><b/>", false, "Root element has sibling"},
        {u"< b><a/><b/>", false, "Root element has sibling"}, // replaces the builder's sentence
        {u"<r><a>", false, "Element 'a' at offset 3 not ended"},
        // Children of a root left open move up beside it; that is no second root of the text.
        {u"<r><a/><b/>", false, "Element 'r' at offset 0 not ended"},
        {u"<a x=1/>", false, "Element 'a' at offset 0 not ended"},
        {u"<r></x></r>", false, "No start tag for end tag 'x' at offset 3"},
        {u"<r></x></y></r>", false, "No start tag for end tag 'x' at offset 3"},
        {u"<r><a><b><c/></a></r>", false, "End tag 'a' at offset 14 does not match start tag 'b' at offset 6"},
        {u"<r>< b></r>", false, "Incorrect tag name character at offset 3"},
        {u"<r/><", false, "tag at offset 4 unterminated"},
        {u"<r><ab></a></ab></r>", false, "No start tag for end tag 'a' at offset 7"},
        {u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<root>\r\n\t<A>x</A>\r\n</root>", true, ""},
        {u"<r><a>x</a><!-- c --><![CDATA[<z>]]></r>\r\n", true, ""},
        {u"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", true, ""},
    };
    CXmlDocument doc;
    for (const DiagnosticCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(doc.ParseText(c.text), c.wellFormed);
        EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
        EXPECT_EQ(Narrow(doc.Diagnostics()), c.diagnostics);
        // Parsing sets the main position back to none, whatever the previous case left.
        EXPECT_EQ(doc.MainPosition(), 0);
    }
}

// start and length span the whole element, tags included; startTag and endTag are the lengths of
// its two tags, with 0 when there is no end tag.
struct RecordCase {
    const char16_t* text;
    int32_t start;
    int32_t length;
    uint32_t startTag;
    uint32_t endTag;
};

TEST(CXmlDocument, RecordsTagLengths) {
    // Worked case: in <a x='1'>text</a > the start tag is 9 units, the end tag "</a >" is 5 and
    // the whole element is 9 + 4 + 5 = 18.
    const RecordCase cases[] = {
        {u"<a/>", 0, 4, 4, 0},
        {u"<a></a>", 0, 7, 3, 4},
        {u"<a x='1'>text</a >", 0, 18, 9, 5},
        {u"\uFEFF<a/>", 1, 4, 4, 0},
        {u"<a x=1/>", 0, 8, 8, 0}, // closed without an end tag
    };
    CXmlDocument doc;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        doc.ParseText(c.text);
        // A FreeRecord of 2 means exactly one element was recorded, in record 1.
        ASSERT_EQ(doc.FreeRecord(), 2);
        const XmlElementRecord& r = doc.Record(1);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.StartTagLength(), c.startTag);
        EXPECT_EQ(r.EndTagLength(), c.endTag);
        EXPECT_EQ(r.Level(), 0u);
        EXPECT_EQ(r.parent, 0);
        EXPECT_EQ(doc.Record(0).firstChild, 1);
        // The document record spans the whole text, a leading BOM included, so the BOM case gives
        // 5 here while the element starts at 1.
        EXPECT_EQ(doc.Record(0).length, static_cast<int32_t>(std::u16string(c.text).size()));
    }
}

TEST(CXmlDocument, LinksSiblingsWithTheLastInTheFirstChildsPrev) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.ParseText(u"<r><a/><b/><c/></r>"));
    const XmlElementRecord& r = doc.Record(1);
    const XmlElementRecord& a = doc.Record(2);
    const XmlElementRecord& b = doc.Record(3);
    const XmlElementRecord& c = doc.Record(4);
    // r spans all 19 units, and its first child is record 2.
    EXPECT_EQ(r.firstChild, 2);
    EXPECT_EQ(r.length, 19);
    EXPECT_EQ(a.next, 3);
    EXPECT_EQ(b.next, 4);
    EXPECT_EQ(c.next, 0);
    // Only the first sibling's prev is used to reach the last one (a.prev is 4), while the last
    // sibling's next is 0, so a forward walk still ends.
    EXPECT_EQ(a.prev, 4);
    EXPECT_EQ(b.prev, 2);
    EXPECT_EQ(c.prev, 3);
    // The low bits of flags hold the level (1 for r's children), and ELEM_FIRST_CHILD marks the
    // first sibling; r is level 0 and the first top-level element.
    EXPECT_EQ(a.flags, ELEM_FIRST_CHILD | 1u);
    EXPECT_EQ(b.flags, 1u);
    EXPECT_EQ(r.flags, ELEM_FIRST_CHILD);
    for (int32_t i = 2; i <= 4; ++i) {
        EXPECT_EQ(doc.Record(i).parent, 1);
    }
}

// <r><a><b><c/></a></r>: b has no end tag, so </a> closes it; its child c moves up beside it.
TEST(CXmlDocument, ClosesUnendedElementsAndRelinksTheirChildren) {
    // a runs from offset 3 to the end of </a> at 17, so its length is 14; b keeps only its start
    // tag "<b>" (3 units) because nothing ended it.
    CXmlDocument doc;
    EXPECT_FALSE(doc.ParseText(u"<r><a><b><c/></a></r>"));
    const XmlElementRecord& root = doc.Record(0);
    const XmlElementRecord& r = doc.Record(1);
    const XmlElementRecord& a = doc.Record(2);
    const XmlElementRecord& b = doc.Record(3);
    const XmlElementRecord& c = doc.Record(4);
    EXPECT_NE(root.flags & DOC_ILL_FORMED, 0u);
    EXPECT_EQ(root.length, 21);
    EXPECT_EQ(r.length, 21);
    EXPECT_EQ(a.length, 14);
    EXPECT_EQ(a.EndTagLength(), 4u);
    EXPECT_EQ(a.firstChild, 3);
    EXPECT_EQ(b.length, 3);
    EXPECT_EQ(b.EndTagLength(), 0u);
    EXPECT_NE(b.flags & ELEM_NOT_ENDED, 0u);
    EXPECT_EQ(b.firstChild, 0);
    EXPECT_EQ(b.next, 4);
    // c is moved up to a and chained after b in a's sibling list, with a keeping b as its first
    // child.
    EXPECT_EQ(c.parent, 2);
    EXPECT_EQ(c.prev, 3);
    EXPECT_EQ(c.next, 0);
    EXPECT_EQ(c.length, 4);
    EXPECT_EQ(a.flags & ELEM_NOT_ENDED, 0u);
}

TEST(CXmlDocument, LoneEndTagChangesNothingButTheFlags) {
    CXmlDocument doc;
    // The stray </x> leaves the tree as parsed; only the document is marked ill-formed and r,
    // which contains the stray tag, gets ELEM_ILL_DATA.
    EXPECT_FALSE(doc.ParseText(u"<r></x></r>"));
    EXPECT_NE(doc.Record(0).flags & DOC_ILL_FORMED, 0u);
    EXPECT_EQ(doc.Record(1).length, 11);
    EXPECT_EQ(doc.Record(1).EndTagLength(), 4u);
    EXPECT_NE(doc.Record(1).flags & ELEM_ILL_DATA, 0u);
}

TEST(CXmlDocument, IllDataMovesToTheParentOfAnUnendedElement) {
    CXmlDocument doc;
    // The bad "< b" at offset 6 lies inside a, but a is never ended, so the ill-data mark is put
    // on r instead.
    EXPECT_FALSE(doc.ParseText(u"<r><a>< b></r>"));
    EXPECT_EQ(doc.Record(2).flags & ELEM_ILL_DATA, 0u);
    EXPECT_NE(doc.Record(2).flags & ELEM_NOT_ENDED, 0u);
    EXPECT_NE(doc.Record(1).flags & ELEM_ILL_DATA, 0u);
    EXPECT_EQ(Narrow(doc.Diagnostics()), "Incorrect tag name character at offset 6");
}

TEST(CXmlDocument, UnendedElementsAtTheEndBecomeSiblings) {
    CXmlDocument doc;
    // Both r and b are left open, so the diagnostics name b, the last one that was opened.
    EXPECT_FALSE(doc.ParseText(u"<r><a/><b>"));
    EXPECT_EQ(Narrow(doc.Diagnostics()), "Element 'b' at offset 7 not ended");
    // r is not ended either: its children follow it at the top level.
    EXPECT_EQ(doc.Record(1).firstChild, 0);
    EXPECT_EQ(doc.Record(1).next, 2);
    EXPECT_EQ(doc.Record(2).next, 3);
    EXPECT_EQ(doc.Record(2).parent, 0);
    EXPECT_EQ(doc.Record(3).parent, 0);
}

TEST(CXmlDocument, GrowsByHalfOfTheUsedRecords) {
    // 87 units give 87 / 64 + 8 = 9 records; 22 are needed: 9 -> 13 -> 19 -> 28.
    CXmlDocument doc;
    ASSERT_TRUE(doc.ParseText(u"<r>" + Repeat(u"<a/>", 20) + u"</r>"));
    // 22 is record 0, r and the 20 children, plus one.
    EXPECT_EQ(doc.FreeRecord(), 22);
    EXPECT_EQ(doc.RecordCapacity(), 28);
    EXPECT_EQ(doc.SegmentSlots(), 4);

    // The store only grows; a new parse starts again at record 1.
    ASSERT_TRUE(doc.ParseText(u"<r/>"));
    // The second parse reuses the grown store and shrinks nothing.
    EXPECT_EQ(doc.FreeRecord(), 2);
    EXPECT_EQ(doc.RecordCapacity(), 28);
}

TEST(CXmlDocument, SpreadsRecordsOverSegmentsWithStableIndexes) {
    // The root plus 65,536 children: 65,537 elements in records 1 to 65,537.
    CXmlDocument doc;
    // The text has 3 + 65,536 * 4 + 4 = 262,151 units, so 262,151 / 64 + 8 = 4,104 records are
    // reserved at first.
    ASSERT_TRUE(doc.ParseText(u"<r>" + Repeat(u"<a/>", 65536) + u"</r>"));
    EXPECT_EQ(doc.FreeRecord(), 65538);
    // 262,151 units: 4,104 records at first, then half as many again each time.
    EXPECT_EQ(doc.RecordCapacity(), 70119);
    ASSERT_NE(doc.Segment(1), nullptr);
    // Segment 1 starts exactly at record 65,536 and segment 0 ends at 65,535, so the store splits
    // at that index without copying the first segment.
    EXPECT_EQ(&doc.Record(65536), doc.Segment(1));
    EXPECT_EQ(&doc.Record(65535), doc.Segment(0) + 65535);
    // 70,119 records fit in two segments, so no third one is made.
    EXPECT_EQ(doc.Segment(2), nullptr);

    int32_t count = 0;
    int32_t previous = 0;
    // Walks r's children through next; the count guard stops the loop if the chain ever turns into
    // a cycle.
    for (int32_t i = doc.Record(1).firstChild; i != 0; i = doc.Record(i).next) {
        ++count;
        EXPECT_EQ(i, count + 1);
        EXPECT_EQ(doc.Record(i).parent, 1);
        // Each <a/> is 4 units after r's 3-unit start tag, so child n starts at 3 + 4 * (n - 1).
        EXPECT_EQ(doc.Record(i).start, 3 + 4 * (count - 1));
        if (previous != 0) {
            EXPECT_EQ(doc.Record(i).prev, previous);
        }
        previous = i;
        if (count > 65536) {
            break;
        }
    }
    EXPECT_EQ(count, 65536);
    // The first child's prev leads straight to the last child, record 65,537.
    EXPECT_EQ(doc.Record(2).prev, 65537);
}

TEST(CXmlDocument, OneGrowthStepAddsAtMostOneSegment) {
    // 9,000,000 units would ask for 140,633 records at once; the first step stops at two segments.
    CXmlDocument doc;
    // The text has 9,000,007 units but only one element: the number of records reserved follows
    // the text length, not the element count.
    std::u16string text = u"<r>";
    text.append(9000000, u' ');
    text += u"</r>";
    ASSERT_TRUE(doc.ParseText(text));
    EXPECT_EQ(doc.RecordCapacity(), 2 * kSegmentRecords);
    EXPECT_NE(doc.Segment(1), nullptr);
    // The capped store still records r with its full length.
    EXPECT_EQ(doc.Record(1).length, static_cast<int32_t>(text.size()));
}

// A moved-from document has no record store; everything that reads it finds nothing, and a new
// parse builds a store again, large enough for two segments at once if the text asks for them.
TEST(CXmlDocument, MovedFromDocumentIsUsableAgain) {
    const std::u16string layout = u"<SKIN><MAIN><TITLE X='7'>Kestrel</TITLE></MAIN></SKIN>";
    CXmlDocument first;
    ASSERT_TRUE(first.ParseText(layout));
    ASSERT_TRUE(first.FindNextChild(u"MAIN"));

    // second takes over the text, the record store and the lookups; first is left with no store at
    // all.
    CXmlDocument second(std::move(first));
    EXPECT_EQ(second.GetEntryText(u"MAIN", u"TITLE"), u"Kestrel");
    EXPECT_EQ(second.Text(), layout);

    const auto expectEmpty = [](CXmlDocument& doc, const char* what) {
        EXPECT_EQ(doc.RecordCapacity(), 0) << what;
        EXPECT_EQ(doc.Text(), u"") << what;
        EXPECT_FALSE(doc.IsWellFormed()) << what;
        EXPECT_FALSE(doc.FindNextElement()) << what;
        EXPECT_FALSE(doc.FindNextChild(u"MAIN")) << what;
        EXPECT_EQ(doc.GetChildText(), u"") << what;
        EXPECT_EQ(doc.GetEntryText(u"MAIN", u"TITLE"), u"") << what;
        EXPECT_EQ(doc.GetEntryAttribute(u"MAIN", u"TITLE", u"X"), u"") << what;
        EXPECT_EQ(doc.ParentPosition() | doc.MainPosition() | doc.ChildPosition() | doc.NodeKind(), 0) << what;
    };
    expectEmpty(first, "after the move");
    // A parse on an empty store builds a new one; FreeRecord 3 is record 0, r and a.
    ASSERT_TRUE(first.ParseText(u"<r><a>x</a></r>"));
    EXPECT_EQ(first.GetEntryText(u"a", u"b"), u"");
    EXPECT_EQ(first.FreeRecord(), 3);
    // Puts the search back at the top-level element's children, whatever the earlier lookup left.
    first.ResetPosition();
    ASSERT_TRUE(first.FindNextChild(u"a"));
    EXPECT_EQ(first.GetChildText(), u"x");

    // Assignment over a filled document, then a large parse into the emptied one.
    first = std::move(second);
    EXPECT_EQ(first.GetEntryAttribute(u"MAIN", u"TITLE", u"X"), u"7");
    expectEmpty(second, "after the assignment");
    // 70,000 children plus r and record 0 need records 0 to 70,001, which is more than one segment
    // holds.
    ASSERT_TRUE(second.ParseText(u"<r>" + Repeat(u"<a/>", 70000) + u"</r>"));
    EXPECT_EQ(second.FreeRecord(), 70002);
    EXPECT_NE(second.Segment(1), nullptr);
    EXPECT_EQ(second.Record(70001).parent, 1);
    EXPECT_EQ(second.Record(2).prev, 70001);
}

TEST(CXmlDocument, CapsWhatTheRecordCannotHold) {
    CXmlDocument doc;

    // A start tag longer than the 22 bits hold: the length is capped, the text still found.
    std::u16string longStart = u"<r><a";
    // The start tag is "<a", the spaces and ">", i.e. kMaxStartTagLength + 13 units; only the
    // packed start-tag field is capped.
    longStart.append(kMaxStartTagLength + 10, u' ');
    longStart += u">x</a></r>";
    ASSERT_TRUE(doc.ParseText(longStart));
    EXPECT_EQ(doc.Record(2).StartTagLength(), kMaxStartTagLength);
    EXPECT_EQ(doc.Record(2).EndTagLength(), 4u);
    // The element's length is not capped: kMax + 10 spaces, "<a" 2, ">" 1, "x" 1 and "</a>" 4.
    EXPECT_EQ(doc.Record(2).length, static_cast<int32_t>(kMaxStartTagLength) + 10 + 2 + 1 + 1 + 4);
    ASSERT_TRUE(doc.FindNextChild(u"a"));
    EXPECT_EQ(doc.GetChildText(), u"x");

    // An end tag longer than the 10 bits hold.
    std::u16string longEnd = u"<r><a>y</a";
    // The end tag is "</a", 2,000 spaces and ">", i.e. 2,004 units, far beyond what the 10-bit
    // field can hold.
    longEnd.append(2000, u' ');
    longEnd += u"></r>";
    ASSERT_TRUE(doc.ParseText(longEnd));
    EXPECT_EQ(doc.Record(2).EndTagLength(), kMaxEndTagLength);
    EXPECT_EQ(doc.Record(2).StartTagLength(), 3u);
    // Start tag 3, text 1 and the full 2,004-unit end tag.
    EXPECT_EQ(doc.Record(2).length, 3 + 1 + 2004);
    ASSERT_TRUE(doc.FindNextChild(u"a"));
    EXPECT_EQ(doc.GetChildText(), u"y");

    // Nesting deeper than 16 bits: the level stays at its largest value and the bits above it
    // stay clear.
    const size_t depth = kMaxLevel + 10;
    // Records 1 to depth are the a elements from the outside in, so record depth is the innermost
    // one.
    ASSERT_TRUE(doc.ParseText(Repeat(u"<a>", depth) + Repeat(u"</a>", depth)));
    const XmlElementRecord& deepest = doc.Record(static_cast<int32_t>(depth));
    EXPECT_EQ(deepest.Level(), kMaxLevel);
    EXPECT_EQ(deepest.flags & ~(ELEM_LEVEL_MASK | ELEM_FIRST_CHILD), 0u);
    // Levels start at 0 for record 1, so record kMaxLevel holds kMaxLevel - 1, the last level
    // below the cap.
    EXPECT_EQ(doc.Record(static_cast<int32_t>(kMaxLevel)).Level(), kMaxLevel - 1);
    // The innermost element is a plain "<a></a>", 7 units.
    EXPECT_EQ(deepest.length, 7);
}

} // namespace
} // namespace xml
