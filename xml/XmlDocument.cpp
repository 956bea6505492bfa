// CXmlDocument: the record store, the tree builder with its diagnostics, and ParseText.
// Navigation and value reading live in XmlNavigation.cpp.
#include "xml/XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace xml {

namespace {

// Widens each char to one UTF-16 unit, which keeps its meaning for the ASCII message pieces passed
// here.
void AppendAscii(std::u16string& out, const char* text) {
    for (; *text; ++text) {
        out.push_back(static_cast<char16_t>(*text));
    }
}

void AppendNumber(std::u16string& out, int32_t value) {
    AppendAscii(out, std::to_string(value).c_str());
}

// Lengths beyond what the packed word holds are stored as the largest value it can hold.
uint32_t PackTagLengths(int32_t startLength, int32_t endLength) {
    // Negative lengths become 0. For example, start 5 and end 6 pack as 5 | 6 << 22 = 25165829. An
    // end length of 2000 is stored as 1023.
    const uint32_t start = std::min(static_cast<uint32_t>(std::max(startLength, 0)), kMaxStartTagLength);
    const uint32_t end = std::min(static_cast<uint32_t>(std::max(endLength, 0)), kMaxEndTagLength);
    return start | (end << kEndTagLengthShift);
}

} // namespace

// Parses the empty text, so a new document already has a store of 8 records (0 / 64 + 8), a zeroed
// record 0 and the diagnostic "Empty document".
CXmlDocument::CXmlDocument() {
    ParseDocument();
}

CXmlDocument::CXmlDocument(CXmlDocument&& other) noexcept
    : m_strText(std::move(other.m_strText)),
      m_strDiagnostics(std::move(other.m_strDiagnostics)),
      m_iParent(std::exchange(other.m_iParent, 0)),
      m_iMain(std::exchange(other.m_iMain, 0)),
      m_iChild(std::exchange(other.m_iChild, 0)),
      m_iFree(std::exchange(other.m_iFree, 0)),
      m_nNodeKind(std::exchange(other.m_nNodeKind, 0)),
      m_ppSegments(std::move(other.m_ppSegments)),
      m_nRecordCapacity(std::exchange(other.m_nRecordCapacity, 0)),
      m_nSegmentSlots(std::exchange(other.m_nSegmentSlots, 0)) {
    // A moved-from string is only "valid but unspecified".
    other.m_strText.clear();
    other.m_strDiagnostics.clear();
}

CXmlDocument& CXmlDocument::operator=(CXmlDocument&& other) noexcept {
    // Without this test a self-move would end with clear() wiping the document's own text and
    // diagnostics.
    if (this != &other) {
        // The counts go with the segments they describe; the other document is left without any.
        m_strText = std::move(other.m_strText);
        m_strDiagnostics = std::move(other.m_strDiagnostics);
        m_iParent = std::exchange(other.m_iParent, 0);
        m_iMain = std::exchange(other.m_iMain, 0);
        m_iChild = std::exchange(other.m_iChild, 0);
        m_iFree = std::exchange(other.m_iFree, 0);
        m_nNodeKind = std::exchange(other.m_nNodeKind, 0);
        m_ppSegments = std::move(other.m_ppSegments);
        m_nRecordCapacity = std::exchange(other.m_nRecordCapacity, 0);
        m_nSegmentSlots = std::exchange(other.m_nSegmentSlots, 0);
        other.m_strText.clear();
        other.m_strDiagnostics.clear();
    }
    return *this;
}

bool CXmlDocument::ParseText(std::u16string_view text) {
    // An oversized text leaves the text empty, so ParseDocument reports "Empty document" and the
    // call returns false.
    if (text.size() > kMaxTextUnits) {
        m_strText.clear();
    } else {
        m_strText.assign(text);
    }
    // ParseDocument carries over whatever diagnostics it finds on entry, so the previous text's
    // message must be gone first.
    m_strDiagnostics.clear();
    ParseDocument();
    return IsWellFormed();
}

bool CXmlDocument::IsWellFormed() const {
    if (m_nRecordCapacity == 0) {
        return false;
    }
    const XmlElementRecord& root = Rec(0);
    // Four conditions must hold: the store exists, record 0 carries no DOC_ILL_FORMED, there is an
    // element, and that first element has no sibling after it.
    return (root.flags & DOC_ILL_FORMED) == 0 && root.firstChild != 0 && Rec(root.firstChild).next == 0;
}

const XmlElementRecord* CXmlDocument::Segment(int32_t s) const {
    // A slot inside the table that has no segment yet still yields null, from its empty
    // unique_ptr.
    if (s < 0 || s >= m_nSegmentSlots) {
        return nullptr;
    }
    return m_ppSegments[s].get();
}

void CXmlDocument::ParseDocument() {
    // BuildTree clears m_strDiagnostics, so this copy is the only way messages present on entry
    // survive; they are put in front of the new ones.
    const std::u16string kept = m_strDiagnostics;
    // The positions may still name records of the previous tree, which are about to be
    // overwritten.
    ResetPosition();
    const auto textLength = static_cast<int32_t>(m_strText.size());
    // Record 0 stands for the document itself, so elements are numbered from 1.
    m_iFree = 1;
    // Records only grow, so capacity from an earlier, larger parse is kept. A 6400-unit text asks
    // for 108 records.
    GrowRecords(textLength / 64 + 8);
    Rec(0) = XmlElementRecord{};
    if (m_strText.empty()) {
        m_strDiagnostics = u"Empty document";
    } else {
        const int32_t first = BuildTree();
        Rec(0).length = textLength;
        if (first == 0) {
            m_strDiagnostics = u"No root element";
        } else {
            Rec(0).firstChild = first;
            // A root still open at the end of the text has its children moved up beside it; those
            // are no siblings of the text's own, and its "not ended" sentence is the real problem.
            const XmlElementRecord& root = Rec(first);
            if (root.next != 0 && (root.flags & ELEM_NOT_ENDED) == 0) {
                m_strDiagnostics = u"Root element has sibling";
            }
        }
    }
    ResetPosition();
    if (!kept.empty()) {
        // Kept "A" and new "B" give "A B".
        m_strDiagnostics = m_strDiagnostics.empty() ? kept : kept + u" " + m_strDiagnostics;
    }
}

void CXmlDocument::SetFirstDiagnostic(std::u16string message) {
    // Only the first problem found is kept; later calls are dropped.
    if (m_strDiagnostics.empty()) {
        m_strDiagnostics = std::move(message);
    }
}

// Builds the records from m_strText; returns the first element created, 0 when there is none.
// Each scan writes into the first free stack entry, so an element that is pushed keeps its scanned
// node, tag name included, for matching its end tag.
int32_t CXmlDocument::BuildTree() {
    m_strDiagnostics.clear();
    // One entry per open nesting depth. The free entry at index depth receives each scan.
    std::vector<XmlNode> stack(6);
    XmlTokenCursor cursor(m_strText.c_str());
    int32_t current = 0;
    int32_t depth = 0;
    int32_t firstElement = 0;

    for (;;) {
        if (static_cast<size_t>(depth) >= stack.size()) {
            // The table grows from 6 to 18 to 42 entries. The reference below is taken after the
            // resize, so it is never left dangling.
            stack.resize(2 * stack.size() + 6);
        }
        XmlNode& node = stack[static_cast<size_t>(depth)];
        const int32_t type = ScanNode(cursor, node);

        if (type == NODE_ELEMENT) {
            if (m_iFree == m_nRecordCapacity) {
                // Passing 0 grows by half of the records in use, for example 108 to 162. Record
                // references are taken only after this call, since it may replace the last
                // segment.
                GrowRecords(0);
            }
            const int32_t index = m_iFree++;
            if (firstElement == 0) {
                firstElement = index;
            }
            XmlElementRecord& parent = Rec(current);
            XmlElementRecord& record = Rec(index);
            record.parent = current;
            record.next = 0;
            // Siblings form a ring through prev: the first child's prev names the last. Appending
            // C to A, B sets B.next = C, C.prev = B and A.prev = C.
            if (parent.firstChild != 0) {
                XmlElementRecord& first = Rec(parent.firstChild);
                const int32_t oldLast = first.prev;
                Rec(oldLast).next = index;
                record.prev = oldLast;
                first.prev = index;
                record.flags = 0;
            } else {
                parent.firstChild = index;
                // A lone first child is its own last sibling.
                record.prev = index;
                record.flags = ELEM_FIRST_CHILD;
            }
            // Record 0's flags are zero, so the level equals depth, capped at 0xFFFF.
            const auto level = static_cast<uint32_t>(depth) + Rec(0).Level();
            record.flags |= std::min(level, kMaxLevel);
            record.firstChild = 0;
            record.start = node.start;
            // The end tag length stays 0 until a matching end tag is found.
            record.tagLengths = PackTagLengths(node.length, 0);
            // An empty element is complete now. Any other element is pushed, and its node stays in
            // stack[depth] for name matching.
            if ((node.flags & NODE_EMPTY_ELEMENT) != 0) {
                record.length = node.length;
            } else {
                ++depth;
                current = index;
            }
        } else if (type == NODE_END_TAG) {
            int32_t element = current;
            int32_t k = depth - 1;
            // The search runs from the innermost open element outward, with element following the
            // parent links in step with k.
            for (; k >= 0; --k, element = Rec(element).parent) {
                if (MatchName(cursor, stack[static_cast<size_t>(k)].name.c_str())) {
                    break;
                }
            }
            // An end tag with no open match closes nothing, and depth is unchanged. The message
            // reads like "No start tag for end tag 'b' at offset 17".
            if (k < 0) {
                Rec(0).flags |= DOC_ILL_FORMED;
                if (current != 0) {
                    Rec(current).flags |= ELEM_ILL_DATA;
                }
                std::u16string message = u"No start tag for end tag '";
                message += TokenText(cursor);
                AppendAscii(message, "' at offset ");
                AppendNumber(message, node.start);
                SetFirstDiagnostic(std::move(message));
                continue;
            }
            XmlElementRecord& matched = Rec(element);
            // A start tag at 10 and a 4-unit end tag at 30 give a length of 24.
            matched.length = node.start - matched.start + node.length;
            matched.tagLengths = PackTagLengths(static_cast<int32_t>(matched.StartTagLength()), node.length);
            // Closes the elements opened inside the matched one that never got an end tag. For
            // <a><b></a>, k = 0 closes b, leaving depth 1 with a current, and the two lines below
            // then return to record 0 at depth 0.
            CloseNotEnded(stack, depth, current, k + 1, &cursor);
            current = Rec(element).parent;
            --depth;
        } else if (type == NODE_ERROR) {
            Rec(0).flags |= DOC_ILL_FORMED;
            if (current != 0) {
                Rec(current).flags |= ELEM_ILL_DATA;
            }
            // For an error node the scanner leaves its message sentence in node.name.
            SetFirstDiagnostic(node.name);
        } else if (type == NODE_END) {
            if (depth > 0) {
                // Elements still open at the end of the text are all closed, down to level 0.
                CloseNotEnded(stack, depth, current, 0, nullptr);
            }
            return firstElement;
        }
    }
}

// Closes the open elements above level as elements without an end tag, innermost first. Their
// children become the siblings that follow them. endTag is the end tag that closes an outer
// element, or null at the end of the text.
void CXmlDocument::CloseNotEnded(std::vector<XmlNode>& stack, int32_t& depth, int32_t& current, int32_t level,
                                 const XmlTokenCursor* endTag) {
    // With nothing to close, the document is not marked ill-formed.
    if (depth <= level) {
        return;
    }
    Rec(0).flags |= DOC_ILL_FORMED;
    bool first = true;
    while (depth > level) {
        const XmlNode& opened = stack[static_cast<size_t>(depth - 1)];
        const int32_t index = current;
        XmlElementRecord& e = Rec(index);
        // There is no end tag, so the end length is cleared and length becomes the start tag's
        // length alone.
        e.tagLengths &= kStartTagLengthMask;
        e.flags |= ELEM_NOT_ENDED;
        e.length = opened.length;
        int32_t child = e.firstChild;
        e.firstChild = 0;
        // The ill-data mark moves up to the parent, because the markup now counts as lying outside
        // this element.
        if ((e.flags & ELEM_ILL_DATA) != 0) {
            e.flags &= ~ELEM_ILL_DATA;
            if (e.parent != 0) {
                Rec(e.parent).flags |= ELEM_ILL_DATA;
            }
        }
        int32_t previous = index;
        // The children are chained after e with e's parent as their own. The last child keeps next
        // 0, so the chain still ends there.
        while (child != 0) {
            XmlElementRecord& c = Rec(child);
            const int32_t following = c.next;
            c.parent = e.parent;
            c.prev = previous;
            Rec(previous).next = child;
            previous = child;
            child = following;
        }

        // Only the innermost closed element produces a sentence, and it is kept only if no earlier
        // problem was recorded.
        if (first) {
            first = false;
            std::u16string message;
            if (endTag == nullptr) {
                AppendAscii(message, "Element '");
                message += opened.name;
                AppendAscii(message, "' at offset ");
                AppendNumber(message, e.start);
                AppendAscii(message, " not ended");
            } else {
                AppendAscii(message, "End tag '");
                message += TokenText(*endTag);
                AppendAscii(message, "' at offset ");
                // The offset reported is one before the end tag name's first unit.
                AppendNumber(message, endTag->nameStart - 1);
                AppendAscii(message, " does not match start tag '");
                message += opened.name;
                AppendAscii(message, "' at offset ");
                AppendNumber(message, e.start);
            }
            SetFirstDiagnostic(std::move(message));
        }
        current = e.parent;
        --depth;
    }
}

// Makes room for n records (0: half as many again as are in use). One call adds at most one
// segment, and only the last segment is ever copied, so no record changes its index.
void CXmlDocument::GrowRecords(int32_t n) {
    // The arithmetic is 64-bit so that m_iFree * 1.5 cannot overflow. For example, 100 in use
    // gives want 150.
    int64_t want = n;
    if (want == 0) {
        want = static_cast<int64_t>(m_iFree) + m_iFree / 2;
    }
    if (m_nRecordCapacity >= want) {
        return;
    }
    const int32_t last = m_nRecordCapacity == 0 ? 0 : (m_nRecordCapacity - 1) >> kSegmentShift;
    int64_t newLast = (want - 1) >> kSegmentShift;
    // A jump across several segments is cut to one. For example, capacity 65536 with want 200000
    // becomes want 131072, which fills segment 1.
    if (newLast > last + 1) {
        newLast = last + 1;
        want = static_cast<int64_t>(last + 2) << kSegmentShift;
    }
    want = std::min<int64_t>(want, INT32_MAX);

    // The table of segment pointers grows to 2 * newLast + 4 slots. Only the pointers move; the
    // records stay where they are.
    if (m_nSegmentSlots <= newLast) {
        const auto slots = static_cast<int32_t>(2 * newLast + 4);
        auto table = std::make_unique<std::unique_ptr<XmlElementRecord[]>[]>(static_cast<size_t>(slots));
        for (int32_t s = 0; s < m_nSegmentSlots; ++s) {
            table[s] = std::move(m_ppSegments[s]);
        }
        m_ppSegments = std::move(table);
        m_nSegmentSlots = slots;
    }

    const int32_t lastCount = m_nRecordCapacity - (last << kSegmentShift);
    auto copyInto = [&](XmlElementRecord* target) {
        if (lastCount > 0) {
            std::memcpy(target, m_ppSegments[last].get(),
                        static_cast<size_t>(lastCount) * sizeof(XmlElementRecord));
        }
    };
    // Leaving a partial segment replaces it with a full 65,536-record copy, so every segment
    // except the last is full, as Rec's shift-and-mask indexing assumes.
    if (newLast != last && lastCount < kSegmentRecords) {
        auto full = std::make_unique_for_overwrite<XmlElementRecord[]>(kSegmentRecords);
        copyInto(full.get());
        m_ppSegments[last] = std::move(full);
    }
    // The new segment holds want minus its base. For example, want 150 in segment 0 gives 150
    // records, and the 100 old ones are copied in; memcpy is valid because records are trivial.
    const auto newCount = static_cast<size_t>(want - (newLast << kSegmentShift));
    auto segment = std::make_unique_for_overwrite<XmlElementRecord[]>(newCount);
    if (newLast == last) {
        copyInto(segment.get());
    }
    m_ppSegments[newLast] = std::move(segment);
    m_nRecordCapacity = static_cast<int32_t>(want);
}

} // namespace xml
