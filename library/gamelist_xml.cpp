#include "library/gamelist_xml.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Bytes kept before the first one still needed: a walked text borrows them for its stand-in tag.
constexpr size_t kLookBehind = 8;
// How far past its end a walked node may be looked at before the end is known, so that a node of
// the bound's size is not refused for that look.
constexpr size_t kLookAhead = 16;
// Room past the bytes held, where a terminator or a stand-in end tag is lent in place.
constexpr size_t kSlack = 16;
// The longest name the walk looks for, "gameList", with its "<": a longer one is not kept.
constexpr size_t kNameKept = sizeof("<gameList") - 1;
// A numeric reference whose digits run on past this is shortened to its value so far.
constexpr size_t kLongReference = 32;

// What the walk on this thread holds in its buffers and its parser's pools, and the most it held.
thread_local size_t tBufferBytes = 0;
thread_local size_t tPoolBytes = 0;
thread_local size_t tPeakBytes = 0;
std::atomic<size_t> gLastPeakBytes{0};

void notePeak() {
    tPeakBytes = std::max(tPeakBytes, tBufferBytes + tPoolBytes);
}

struct NotWellFormed {
    std::string what;
};

// The parser's pools come from here, so that the peak counts the nodes of a walked entry, and
// that an entry dense with nodes, which cost many times its bytes, is refused as a long one is.
void* poolAlloc(size_t n) {
    if (tPoolBytes + n > kMaxGamelistEntryBytes)
        throw NotWellFormed{"entry nodes over " + std::to_string(kMaxGamelistEntryBytes) +
                            " bytes"};
    char* p = static_cast<char*>(::operator new(n + alignof(std::max_align_t)));
    *reinterpret_cast<size_t*>(p) = n;
    tPoolBytes += n;
    notePeak();
    return p + alignof(std::max_align_t);
}

void poolFree(void* memory) {
    char* p = static_cast<char*>(memory) - alignof(std::max_align_t);
    tPoolBytes -= *reinterpret_cast<size_t*>(p);
    ::operator delete(p);
}

bool isSpace(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_whitespace[(unsigned char)c] != 0;
}

bool isNameChar(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_node_name[(unsigned char)c] != 0;
}

unsigned char digitValue(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_digits[(unsigned char)c];
}

bool isDigit(char c) {
    return digitValue(c) != 0xFF;
}

bool isAttributeNameChar(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_attribute_name[(unsigned char)c] != 0;
}

// Finds the boundaries of the document's nodes by rapidxml's own rules, without recursion, and
// hands the text of each walked node to rapidxml whole. Outside the walked nodes nothing is held
// longer than it takes to check it: tags, texts and attribute values are checked by rapidxml a
// part at a time, in file order, and dropped. Places are offsets in the file; the buffer holds
// the bytes from mBase on, and forgets those before mKeep (or the walked node) when it reads.
class PieceScanner {
  public:
    PieceScanner(FILE* f, const std::function<void(rapidxml::xml_node<>*)>& visit,
                 size_t pieceBytes)
        : mFile(f), mVisit(visit), mPieceBytes(std::max<size_t>(pieceBytes, 1)) {
        mDoc->set_allocator(poolAlloc, poolFree);
        noteBuffers();
    }

    void run() {
        if (at(0) == '\xEF' && at(1) == '\xBB' && at(2) == '\xBF') mPos = 3;
        for (;;) {
            mKeep = mPos;
            const size_t contents = mPos;
            while (isSpace(at(mPos))) {
                mPos++;
                // White space is kept only while it may begin a walked text within the bound.
                if (!walkingHere() || mPos - contents > kMaxGamelistEntryBytes) mKeep = mPos;
            }
            char c = at(mPos);
            if (c == 0) {
                if (mDepth == 0) return;
                fail(mPos, "unexpected end of data");
            }
            if (c != '<') {
                if (mDepth == 0) throw NotWellFormed{"expected <"};
                text(contents);
            } else if (at(mPos + 1) == '/') {
                endTag();
            } else if (at(mPos + 1) == '!') {
                bang();
            } else if (at(mPos + 1) == '?') {
                skipPast(mPos + 2, "?>");
            } else {
                startTag();
            }
        }
    }

  private:
    enum class Phase { BeforeList, InList, Walking, AfterList };

    char* ptr(size_t i) { return &mBuf[i - mBase]; }
    size_t end() const { return mBase + mLen; }
    size_t placeOf(const void* p) const { return (const char*)p - mBuf.data() + mBase; }

    char at(size_t i) {
        while (i >= end())
            if (!readPiece()) return 0;
        return mBuf[i - mBase];
    }

    void noteBuffers() {
        tBufferBytes = mBuf.size() + mScratch.capacity() + sizeof(*mDoc);
        notePeak();
    }

    [[noreturn]] void tooLong() {
        throw NotWellFormed{"entry over " + std::to_string(kMaxGamelistEntryBytes) + " bytes"};
    }

    // A NUL byte ends the text, as it ends a parse of the whole file.
    bool readPiece() {
        if (mEnd) return false;
        if (capturing() && end() >= mUnit + kMaxGamelistEntryBytes + kLookAhead) tooLong();
        size_t keep = std::min(capturing() ? mUnit : mKeep, end());
        keep = keep > mBase + kLookBehind ? keep - kLookBehind : mBase;
        if (keep > mBase) {
            memmove(mBuf.data(), ptr(keep), end() - keep);
            mLen = end() - keep;
            mBase = keep;
        }
        if (mBuf.size() < mLen + mPieceBytes + kSlack) {
            // Past a piece only a walked node, or white space that may begin one, is kept: the
            // buffer then grows once to the most such a node needs, so that the one it grows
            // from, held beside it while the bytes move, is a piece or two, never near the bound.
            size_t size = mLen + mPieceBytes + kSlack;
            if (mLen > mPieceBytes) size = std::max(size, mMostHeld);
            std::vector<char> bigger(size);
            tBufferBytes += size;
            notePeak();
            if (mLen) memcpy(bigger.data(), mBuf.data(), mLen);
            mBuf.swap(bigger);
        }
        noteBuffers();
        size_t n = fread(&mBuf[mLen], 1, mPieceBytes, mFile);
        if (const void* nul = memchr(&mBuf[mLen], 0, n)) {
            n = (const char*)nul - &mBuf[mLen];
            mEnd = true;
        }
        if (n == 0) mEnd = true;
        mLen += n;
        mBuf[mLen] = 0;
        return n > 0;
    }

    bool capturing() const { return mUnit != std::string::npos; }
    bool walkingHere() const { return mPhase == Phase::Walking && mDepth == 1; }

    // What lies before i is no longer needed, unless a walked node is being read.
    void pass(size_t i) {
        if (!capturing()) mKeep = i;
    }

    size_t skipSpace(size_t i) {
        while (isSpace(at(i))) pass(++i);
        return i;
    }

    // Moves past the next occurrence of endText at or after i, dropping what it passes over.
    void skipPast(size_t i, const char* endText) {
        const size_t len = strlen(endText);
        for (;;) {
            if (i + len <= end()) {
                if (const void* hit = memmem(ptr(i), end() - i, endText, len)) {
                    mPos = placeOf(hit) + len;
                    return;
                }
                i = end() - (len - 1);
            }
            pass(i);
            if (!readPiece()) fail(end(), "unexpected end of data");
        }
    }

    // rapidxml names the first fault of the file. Outside a walked node everything before `at` is
    // checked already; inside one, a fault in the part read comes before the one found at `at`,
    // and at the end of the file rapidxml's own message is the one a whole-file parse gives.
    [[noreturn]] void fail(size_t at, const char* what) {
        at = std::min(at, end());
        if (capturing() && mUnit <= at) {
            // The buffer is given up: the node is parsed in place, cut at the fault.
            char* from = ptr(mUnit);
            if (mUnitIsText) {
                from -= 3;
                memcpy(from, "<x>", 3);
            }
            *ptr(at) = 0;
            const size_t faultAt = ptr(at) - from;
            mDoc->clear();
            try {
                mDoc->parse<0>(from);
            } catch (const rapidxml::parse_error& e) {
                if ((mEnd && at >= end()) || (size_t)(e.where<char>() - from) < faultAt)
                    throw NotWellFormed{e.what()};
            }
        }
        throw NotWellFormed{what};
    }

    // Parses text with rapidxml in place; the document holds the result until the next parse.
    rapidxml::xml_node<>* parse(char* text) {
        mDoc->clear();
        try {
            mDoc->parse<0>(text);
        } catch (const rapidxml::parse_error& e) {
            throw NotWellFormed{e.what()};
        }
        return mDoc->first_node();
    }

    // Checks from..to of a text (quote 0) or of an attribute value in a stand-in element, where
    // rapidxml judges it as in place: only a numeric character reference can be at fault there.
    void checkPart(size_t from, size_t to, char quote) {
        if (from == to) return;
        // Sized once for a piece and the rest of a reference, not doubled past it.
        const size_t need = to - from + sizeof("<x a=''/>");
        if (mScratch.capacity() < need) {
            std::string().swap(mScratch);  // what it held is not needed: not held beside the new
            mScratch.reserve(std::max(need, mPieceBytes + kLongReference + sizeof("<x a=''/>")));
        }
        mScratch.assign(quote ? "<x a=" : "<x>");
        if (quote) mScratch += quote;
        mScratch.append(ptr(from), to - from);
        if (quote) {
            mScratch += quote;
            mScratch += "/>";
        } else {
            mScratch += "</x>";
        }
        noteBuffers();
        parse(&mScratch[0]);
    }

    // Checks what of from..to, a text or value that goes on past `to`, no numeric reference runs
    // out of, and gives where the rest begins. A reference whose digits run on is shortened in
    // place to its value so far, so that its digits are neither held nor read again.
    size_t checkSoFar(size_t from, size_t to, char quote) {
        const void* amp = memrchr(ptr(from), '&', to - from);
        if (!amp) {
            checkPart(from, to, quote);
            return to;
        }
        const size_t a = placeOf(amp);
        const bool numeric = a + 1 < to && *ptr(a + 1) == '#';
        const bool hex = numeric && a + 2 < to && *ptr(a + 2) == 'x';
        const size_t digits = a + (hex ? 3 : 2);
        size_t e = digits;
        while (e < to && isDigit(*ptr(e))) e++;
        if (a + 1 < to && (!numeric || e < to)) {
            // The last reference ends inside: all of it can be judged.
            checkPart(from, to, quote);
            return to;
        }
        checkPart(from, a, quote);
        if (!numeric || to - digits <= kLongReference) return a;
        unsigned long code = 0;  // rapidxml's own type, wrapping as it does
        for (size_t k = digits; k < to; k++) code = code * (hex ? 16 : 10) + digitValue(*ptr(k));
        char shortened[32];
        const int n = snprintf(shortened, sizeof shortened, hex ? "&#x%lx" : "&#%lu", code);
        memcpy(ptr(to - n), shortened, n);
        return to - n;
    }

    void text(size_t contents) {
        const bool walked = walkingHere();
        if (walked) {
            if (mKeep > contents) tooLong();  // its white space alone passed the bound
            mUnit = contents;
            mUnitIsText = true;
        }
        size_t from = mPos;  // the first byte not checked yet
        for (;;) {
            if (const void* lt = memchr(ptr(mPos), '<', end() - mPos)) {
                mPos = placeOf(lt);
                break;
            }
            mPos = end();
            if (!capturing()) {
                from = checkSoFar(from, mPos, 0);
                mKeep = from;
            }
            if (!readPiece()) {
                if (!capturing()) checkPart(from, mPos, 0);
                fail(mPos, "unexpected end of data");
            }
        }
        if (walked) {
            visitUnit();
        } else if (!capturing()) {
            checkPart(from, mPos, 0);
        }
    }

    void bang() {
        const size_t start = mPos;
        if (at(mPos + 2) == '-' && at(mPos + 3) == '-') {
            skipPast(mPos + 4, "-->");
            return;
        }
        if (at(mPos + 2) == '[' && at(mPos + 8) && memcmp(ptr(mPos + 3), "CDATA[", 6) == 0) {
            // Its text cannot be at fault: only a walked one is kept, to be handed over whole.
            const bool walked = walkingHere();
            if (walked) mUnit = start;
            skipPast(mPos + 9, "]]>");
            if (walked) visitUnit();
            return;
        }
        if (at(mPos + 2) == 'D' && at(mPos + 9) && memcmp(ptr(mPos + 3), "OCTYPE", 6) == 0 &&
            isSpace(*ptr(mPos + 9))) {
            doctype(mPos + 10);
            return;
        }
        skipPast(mPos + 2, ">");
    }

    void doctype(size_t i) {
        for (;;) {
            pass(i);
            char c = at(i);
            if (c == 0) fail(i, "unexpected end of data");
            if (c == '>') break;
            if (c == '[') {
                int depth = 1;
                for (i++; depth > 0; i++) {
                    pass(i);
                    char d = at(i);
                    if (d == '[') depth++;
                    if (d == ']') depth--;
                    if (d == 0) fail(i, "unexpected end of data");
                }
                continue;
            }
            i++;
        }
        mPos = i + 1;
    }

    void endTag() {
        if (mDepth == 0) throw NotWellFormed{"expected element name"};
        mPos += 2;
        while (isNameChar(at(mPos))) pass(++mPos);
        mPos = skipSpace(mPos);
        if (at(mPos) != '>') fail(mPos, "expected >");
        mPos++;
        mDepth--;
        if (capturing() && mDepth == 1) visitUnit();
        if (mDepth == 0 && (mPhase == Phase::InList || mPhase == Phase::Walking))
            mPhase = Phase::AfterList;
    }

    void startTag() {
        const size_t start = mPos;
        // Every sibling of the first entry after it is walked, whatever its name.
        if (walkingHere()) mUnit = start;
        size_t i = start + 1;
        while (isNameChar(at(i)))
            if (++i - start > kNameKept) pass(i);
        const size_t nameLen = i - start - 1;
        if (nameLen == 0) fail(i, "expected element name");
        auto named = [&](const char* name) {
            return nameLen == strlen(name) && memcmp(ptr(start + 1), name, nameLen) == 0;
        };
        const bool list = mDepth == 0 && mPhase == Phase::BeforeList && named("gameList");
        if (mDepth == 1 && mPhase == Phase::InList && named("game")) {
            mPhase = Phase::Walking;
            mUnit = start;
        }
        i = attributes(i);
        const bool empty = at(i) == '/';
        if (empty) i++;
        if (at(i) != '>') fail(i, "expected >");
        mPos = i + 1;
        if (list) mPhase = empty ? Phase::AfterList : Phase::InList;
        if (empty) {
            if (capturing() && mDepth == 1) visitUnit();
            return;
        }
        if (++mDepth > kMaxGamelistDepth) fail(mPos, "nested too deep");
    }

    // Attributes as rapidxml reads them: a quote opens a value only after "=". Gives the place
    // after them.
    size_t attributes(size_t i) {
        i = skipSpace(i);
        while (isAttributeNameChar(at(i))) {
            while (isAttributeNameChar(at(i))) pass(++i);
            i = skipSpace(i);
            if (at(i) != '=') fail(i, "expected =");
            i = skipSpace(i + 1);
            const char quote = at(i);
            if (quote != '"' && quote != '\'') fail(i, "expected ' or \"");
            i = skipSpace(valueEnd(i + 1, quote) + 1);
        }
        return i;
    }

    // Gives the place of the quote that ends the value from i, checking the value on the way.
    size_t valueEnd(size_t i, char quote) {
        size_t from = i;  // the first byte not checked yet
        for (;;) {
            if (const void* q = memchr(ptr(i), quote, end() - i)) {
                i = placeOf(q);
                break;
            }
            i = end();
            if (!capturing()) {
                from = checkSoFar(from, i, quote);
                mKeep = from;
            }
            if (!readPiece()) {
                if (!capturing()) checkPart(from, i, quote);
                fail(i, "expected ' or \"");
            }
        }
        if (!capturing()) checkPart(from, i, quote);
        return i;
    }

    // Hands the walked node that ends at mPos to rapidxml whole, parsed in place, and visits it.
    void visitUnit() {
        if (mPos - mUnit > kMaxGamelistEntryBytes) tooLong();
        char* from = ptr(mUnit);
        char* to = ptr(mPos);
        char lent[5];
        memcpy(lent, to, sizeof lent);
        if (mUnitIsText) {
            // A text is parsed inside a stand-in element, where it gives the node a whole-file
            // parse gives; the bytes before it were read already.
            from -= 3;
            memcpy(from, "<x>", 3);
            memcpy(to, "</x>", 5);
        } else {
            *to = 0;
        }
        rapidxml::xml_node<>* node = parse(from);
        if (node && mUnitIsText) node = node->first_node();
        if (node) mVisit(node);
        memcpy(to, lent, sizeof lent);
        mUnit = std::string::npos;
        mUnitIsText = false;
    }

    FILE* mFile;
    const std::function<void(rapidxml::xml_node<>*)>& mVisit;
    const size_t mPieceBytes;
    // The most the buffer holds: a walked node of the bound's size with the bytes around it, and
    // the piece being read.
    const size_t mMostHeld =
        kLookBehind + kMaxGamelistEntryBytes + kLookAhead + mPieceBytes + kSlack;
    std::unique_ptr<rapidxml::xml_document<>> mDoc{new rapidxml::xml_document<>()};
    std::vector<char> mBuf;  // the file from mBase on, then a NUL and the slack
    std::string mScratch;
    size_t mBase = 0;
    size_t mLen = 0;
    size_t mPos = 0;
    size_t mKeep = 0;                  // the first byte still needed outside a walked node
    size_t mUnit = std::string::npos;  // start of the walked node being read
    bool mUnitIsText = false;
    int mDepth = 0;
    Phase mPhase = Phase::BeforeList;
    bool mEnd = false;
};

}  // namespace

bool walkGameList(FILE* f, const std::function<void(rapidxml::xml_node<>*)>& visit,
                  std::string* error, size_t pieceBytes) {
    tBufferBytes = tPoolBytes = tPeakBytes = 0;
    bool ok = true;
    {
        PieceScanner scanner(f, visit, pieceBytes);
        try {
            scanner.run();
        } catch (const NotWellFormed& e) {
            if (error) *error = e.what;
            ok = false;
        }
    }
    gLastPeakBytes = tPeakBytes;
    return ok;
}

size_t lastGamelistWalkPeakBytes() {
    return gLastPeakBytes;
}
