#include "library/gamelist_xml.h"

#include <cstring>
#include <memory>

namespace {

constexpr size_t kPieceBytes = 64 * 1024;

bool isSpace(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_whitespace[(unsigned char)c] != 0;
}

bool isNameChar(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_node_name[(unsigned char)c] != 0;
}

bool isDigit(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_digits[(unsigned char)c] != 0xFF;
}

bool isAttributeNameChar(char c) {
    return rapidxml::internal::lookup_tables<0>::lookup_attribute_name[(unsigned char)c] != 0;
}

struct NotWellFormed {
    const char* what;
};

// Finds the boundaries of the document's nodes by rapidxml's own rules, without recursion, and
// hands the text of each walked node to rapidxml. Text outside the walked nodes is checked by
// rapidxml a tag or a text at a time. Indices into the buffer stay valid within one node: the
// buffer drops what was read only between nodes.
class PieceScanner {
  public:
    PieceScanner(FILE* f, const std::function<void(rapidxml::xml_node<>*)>& visit)
        : mFile(f), mVisit(visit) {}

    void run() {
        if (at(0) == '\xEF' && at(1) == '\xBB' && at(2) == '\xBF') mPos = 3;
        for (;;) {
            dropRead();
            size_t contents = mPos;
            while (isSpace(at(mPos))) mPos++;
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

    char at(size_t i) {
        while (i >= mBuf.size())
            if (!readPiece()) return 0;
        return mBuf[i];
    }

    // A NUL byte ends the text, as it ends a parse of the whole file.
    bool readPiece() {
        if (mEnd) return false;
        size_t old = mBuf.size();
        mBuf.resize(old + kPieceBytes);
        size_t n = fread(&mBuf[old], 1, kPieceBytes, mFile);
        mBuf.resize(old + n);
        if (const void* nul = memchr(mBuf.data() + old, 0, n)) {
            mBuf.resize((const char*)nul - mBuf.data());
            mEnd = true;
        }
        if (n == 0) mEnd = true;
        return mBuf.size() > old;
    }

    // Forgets what lies before the current node, keeping the walked node being read.
    void dropRead() {
        size_t keep = mUnit != std::string::npos ? mUnit : mPos;
        if (keep < kPieceBytes || keep < mBuf.size() / 2) return;
        mBuf.erase(0, keep);
        mPos -= keep;
        if (mUnit != std::string::npos) mUnit -= keep;
    }

    bool capturing() const { return mUnit != std::string::npos; }
    bool walkingHere() const { return mPhase == Phase::Walking && mDepth == 1; }

    // Moves past the next occurrence of end at or after from. Unless its text is kept, what it
    // skips is dropped as it goes, so that a long comment costs no more than a piece.
    void skipPast(size_t from, const char* end, bool keepText = false) {
        const size_t len = strlen(end);
        size_t i = from;
        for (;;) {
            if (!keepText && !capturing() && i >= kPieceBytes) {
                mBuf.erase(0, i);
                i = mPos = 0;
            }
            if (i + len <= mBuf.size()) {
                const void* hit = memmem(mBuf.data() + i, mBuf.size() - i, end, len);
                if (hit) {
                    mPos = (const char*)hit - mBuf.data() + len;
                    return;
                }
                i = mBuf.size() - (len - 1);
            }
            if (!readPiece()) fail(mBuf.size(), "unexpected end of data");
        }
    }

    // rapidxml names the first fault of the file: one in text read but not yet parsed (the walked
    // element, or the tag or text from `from`) comes before the one found at `at`, and at the end
    // of the file its own message is the one a whole-file parse gives.
    [[noreturn]] void fail(size_t at, const char* what, size_t from = std::string::npos,
                           bool inElement = false) {
        if (capturing()) {
            from = mUnit;
            inElement = false;
        }
        if (from != std::string::npos && from <= at) {
            mScratch.assign(inElement ? "<x>" : "");
            const size_t faultAt = mScratch.size() + (at - from);
            mScratch.append(mBuf, from, at - from);
            mDoc->clear();
            try {
                mDoc->parse<0>(&mScratch[0]);
            } catch (const rapidxml::parse_error& e) {
                if ((mEnd && at >= mBuf.size()) ||
                    (size_t)(e.where<char>() - mScratch.data()) < faultAt)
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

    // Checks (and, in the walk, visits) a text or CDATA child of an element: it is parsed inside
    // a stand-in element, where it gives the node a whole-file parse gives.
    void childOfElement(size_t from, size_t to) {
        if (capturing()) return;
        mScratch.assign("<x>");
        mScratch.append(mBuf, from, to - from);
        mScratch.append("</x>");
        rapidxml::xml_node<>* holder = parse(&mScratch[0]);
        if (walkingHere() && holder && holder->first_node()) mVisit(holder->first_node());
    }

    void text(size_t contents) {
        for (;;) {
            const void* lt = memchr(mBuf.data() + mPos, '<', mBuf.size() - mPos);
            if (lt) {
                mPos = (const char*)lt - mBuf.data();
                break;
            }
            mPos = mBuf.size();
            // A text that is only checked is checked and dropped a part at a time.
            if (!capturing() && !walkingHere() && mPos - contents >= kPieceBytes)
                contents = checkTextPart(contents);
            if (!readPiece()) fail(mPos, "unexpected end of data", contents, true);
        }
        childOfElement(contents, mPos);
    }

    // Checks the text read from `from` up to a place that no character reference spans, drops
    // it, and gives where the rest of the text now begins.
    size_t checkTextPart(size_t from) {
        size_t cut = mPos;
        if (const void* amp = memrchr(mBuf.data() + from, '&', mPos - from)) {
            size_t a = (const char*)amp - mBuf.data();
            if (a > from) {
                cut = a;
            } else if (a + 1 < mPos && mBuf[a + 1] == '#') {
                // Only a numeric reference can be at fault; it runs over its digits and one more.
                size_t e = a + 2;
                if (e < mPos && mBuf[e] == 'x') e++;
                while (e < mPos && isDigit(mBuf[e])) e++;
                if (e >= mPos) return from;
                cut = e + 1;
            } else if (a + 1 < mPos) {
                cut = a + 1;
            } else {
                return from;
            }
        }
        childOfElement(from, cut);
        mBuf.erase(0, cut);
        mPos -= cut;
        return 0;
    }

    void bang() {
        size_t start = mPos;
        if (at(mPos + 2) == '-' && at(mPos + 3) == '-') {
            skipPast(mPos + 4, "-->");
            return;
        }
        if (at(mPos + 2) == '[' && at(mPos + 8) && memcmp(&mBuf[mPos + 3], "CDATA[", 6) == 0) {
            skipPast(mPos + 9, "]]>", true);
            childOfElement(start, mPos);
            return;
        }
        if (at(mPos + 2) == 'D' && at(mPos + 9) && memcmp(&mBuf[mPos + 3], "OCTYPE", 6) == 0 &&
            isSpace(mBuf[mPos + 9])) {
            doctype(mPos + 10);
            return;
        }
        skipPast(mPos + 2, ">");
    }

    void doctype(size_t i) {
        for (;;) {
            // Nothing of it is kept: what was passed over goes, so that a long one costs a piece.
            if (!capturing() && i >= kPieceBytes) {
                mBuf.erase(0, i);
                i = mPos = 0;
            }
            char c = at(i);
            if (c == 0) fail(i, "unexpected end of data");
            if (c == '>') break;
            if (c == '[') {
                int depth = 1;
                for (i++; depth > 0; i++) {
                    if (!capturing() && i >= kPieceBytes) {
                        mBuf.erase(0, i);
                        i = mPos = 0;
                    }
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
        while (isNameChar(at(mPos))) mPos++;
        while (isSpace(at(mPos))) mPos++;
        if (at(mPos) != '>') fail(mPos, "expected >");
        mPos++;
        mDepth--;
        if (capturing() && mDepth == 1) visitUnit();
        if (mDepth == 0 && (mPhase == Phase::InList || mPhase == Phase::Walking))
            mPhase = Phase::AfterList;
    }

    void startTag() {
        const size_t start = mPos;
        size_t i = mPos + 1;
        while (isNameChar(at(i))) i++;
        const size_t nameLen = i - start - 1;
        if (nameLen == 0) fail(i, "expected element name", start);
        // Attributes as rapidxml reads them: a quote opens a value only after "=".
        while (isSpace(at(i))) i++;
        while (isAttributeNameChar(at(i))) {
            while (isAttributeNameChar(at(i))) i++;
            while (isSpace(at(i))) i++;
            if (at(i) != '=') fail(i, "expected =", start);
            for (i++; isSpace(at(i)); i++) {
            }
            const char quote = at(i);
            if (quote != '"' && quote != '\'') fail(i, "expected ' or \"", start);
            for (i++; at(i) != quote; i++)
                if (mBuf.size() <= i) fail(i, "expected ' or \"", start);
            for (i++; isSpace(at(i)); i++) {
            }
        }
        if (at(i) == '/') i++;
        if (at(i) != '>') fail(i, "expected >", start);
        const bool empty = mBuf[i - 1] == '/';
        mPos = i + 1;
        auto named = [&](const char* name) {
            return nameLen == strlen(name) && memcmp(&mBuf[start + 1], name, nameLen) == 0;
        };
        if (mDepth == 0 && mPhase == Phase::BeforeList && named("gameList"))
            mPhase = empty ? Phase::AfterList : Phase::InList;
        if (mDepth == 1 && mPhase == Phase::InList && named("game")) mPhase = Phase::Walking;
        if (walkingHere()) mUnit = start;
        if (!capturing()) checkTag(start, i, empty);
        if (empty) {
            if (capturing() && mDepth == 1) visitUnit();
            return;
        }
        if (++mDepth > kMaxGamelistDepth) fail(mPos, "nested too deep");
    }

    // A tag outside the walk is checked alone, closed at once.
    void checkTag(size_t start, size_t close, bool empty) {
        mScratch.assign(mBuf, start, close - start);
        mScratch.append(empty ? ">" : "/>");
        parse(&mScratch[0]);
    }

    void visitUnit() {
        // Parsed in place: the byte after it is lent as the terminator.
        char after = mPos < mBuf.size() ? mBuf[mPos] : 0;
        if (mPos < mBuf.size()) mBuf[mPos] = 0;
        rapidxml::xml_node<>* node = parse(&mBuf[mUnit]);
        if (node) mVisit(node);
        if (mPos < mBuf.size()) mBuf[mPos] = after;
        mUnit = std::string::npos;
    }

    FILE* mFile;
    const std::function<void(rapidxml::xml_node<>*)>& mVisit;
    std::unique_ptr<rapidxml::xml_document<>> mDoc{new rapidxml::xml_document<>()};
    std::string mBuf, mScratch;
    size_t mPos = 0;
    size_t mUnit = std::string::npos;  // start of the walked element being read
    int mDepth = 0;
    Phase mPhase = Phase::BeforeList;
    bool mEnd = false;
};

}  // namespace

bool walkGameList(FILE* f, const std::function<void(rapidxml::xml_node<>*)>& visit,
                  std::string* error) {
    PieceScanner scanner(f, visit);
    try {
        scanner.run();
    } catch (const NotWellFormed& e) {
        if (error) *error = e.what;
        return false;
    }
    return true;
}
