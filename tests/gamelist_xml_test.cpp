/*
 * Checks walkGameList, which reads an XML game list from a FILE a piece at a time, against a
 * rapidxml parse of the same text held whole. Most tests build a text, run it through
 * wholeFileWalk and pieceWalk, and compare three results: whether it was accepted, the described
 * nodes in order, and the error message. The rest cover what the piecewise walk adds, which a
 * whole parse cannot judge: limits on nesting, on an entry's bytes and on its parsed nodes, and
 * the memory a walk holds. That memory is read from lastGamelistWalkPeakBytes, which speaks of the
 * last walk only, so it has to be read before another walk starts.
 */
#include "library/gamelist_xml.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/xml_node_text.h"

namespace {

// The outcome of one walk in a form that two walks can be compared by. Both helpers leave nodes
// empty when ok is false, so a refused text compares equal however far each walk got before it met
// the fault.
struct Walk {
    bool ok = false;
    // One description per walked node, in file order. The nodes are the first game of the list and
    // whatever siblings follow it, so folders, texts and CDATA after that game count too, while
    // anything before it does not.
    std::vector<std::string> nodes;
    std::string error;  // the parser's message, which the import logs
};

// The walk over a parse of the whole text, as the import did it before reading in pieces.
Walk wholeFileWalk(std::string text) {
    // The text is taken by value because rapidxml parses in place: it writes terminators and
    // expanded entities into the buffer, and its nodes point there. The caller's string stays as
    // it was for the second walk, and the descriptions are made while the buffer and the document
    // are still alive.
    Walk w;
    try {
        rapidxml::xml_document<> doc;
        // The parser reads up to the first NUL and is given no length. A NUL in the middle of the
        // string therefore ends the document, and the piecewise walk has to agree with that.
        doc.parse<0>(&text[0]);
        // Takes only the first gameList among the top-level elements. One nested in another
        // element, or a second list after the first, is never walked.
        rapidxml::xml_node<>* list = doc.first_node("gameList");
        // Only the first step asks for a game by name; next_sibling without a name then takes
        // nodes of any kind. A text with no list, or a list with no game, gives no nodes and still
        // counts as ok.
        for (auto* g = list ? list->first_node("game") : nullptr; g; g = g->next_sibling())
            w.nodes.push_back(describe(g));
        w.ok = true;
    } catch (const rapidxml::parse_error& e) {
        // Leaves the same empty list that pieceWalk leaves on failure, so that the comparison of
        // nodes holds for malformed texts.
        w.nodes.clear();
        w.error = e.what();
    }
    return w;
}

// Runs walkGameList over the text through a temporary file. When the caller passes its own error
// string the message goes there and the error of the returned Walk stays empty, so tests that
// compare error between two walks must leave the argument null.
Walk pieceWalk(const std::string& text, std::string* error = nullptr,
               size_t pieceBytes = kGamelistPieceBytes) {
    Walk w;
    if (!error) error = &w.error;
    FILE* f = tmpfile();
    // Writes by length and not up to a terminator, so a NUL inside the text reaches the file
    // together with the bytes behind it.
    fwrite(text.data(), 1, text.size(), f);
    // The position stands at the end after the write, and C also asks for a repositioning between
    // writing and reading one stream. Without it the walk would not start at the first byte.
    rewind(f);
    // Each node is turned into a string during the visit, because the walk lets go of an entry
    // before it takes the next one. A pointer kept from the callback would not outlive that.
    w.ok = walkGameList(
        f, [&](rapidxml::xml_node<>* n) { w.nodes.push_back(describe(n)); }, error, pieceBytes);
    fclose(f);
    // Entries ahead of a fault have already been visited by the time the fault is met, whereas a
    // whole-file parse fails before it visits any. Dropping them makes the two outcomes
    // comparable.
    if (!w.ok) w.nodes.clear();
    return w;
}

// Decimal digits that begin with lead and whose value, wrapped as the parser's unsigned long wraps
// it, is `wrapped`: a reference of them is well-formed only when its every digit is read with
// that wrap.
std::string digitsWrappingTo(const std::string& lead, unsigned long wrapped) {
    // Follows the value modulo 2^64 where unsigned long has 64 bits, as the parser would: first
    // the digits of lead, then twenty more places for the tail.
    unsigned long v = 0;
    for (char c : lead) v = v * 10 + (c - '0');
    for (int i = 0; i < 20; i++) v *= 10;
    char tail[32];
    // The tail is the distance from v to wrapped, again modulo 2^64, padded to the twenty places
    // already counted. For lead "1" and wrapped 65, v is 10^20 mod 2^64 = 7766279631452241920 and
    // the tail is 10680464442257309761. The digits then read 110680464442257309761, which is 6 *
    // 2^64 + 65. The largest 64-bit value has exactly twenty digits, so the tail never outgrows
    // its field.
    snprintf(tail, sizeof tail, "%020lu", wrapped - v);
    return lead + tail;
}

// An ordinary entry of 71 bytes, put before and after the odd constructs. It shows whether the
// walk finds its place again behind them, and its length enters the padding sums further down.
const std::string kGame = "<game><path>./a.nes</path><name>A</name><image>./i/a.png</image></game>";

// A table of shapes, each walked both ways at the normal piece size. The long ones use runs of
// 70000 or 200000 bytes, more than the 65536 of a piece, so at least one boundary falls inside the
// construct itself.
TEST(GamelistPieces, EveryShapeWalksAsAWholeFileParse) {
    const std::string big(200000, 'd');  // an entry larger than a piece
    // Three thousand short entries come to 165801 bytes, so two piece boundaries fall somewhere
    // among them and entries have to be carried over from one piece to the next.
    std::string many = "<gameList>";
    for (int i = 0; i < 3000; i++)
        many += "<game><path>./g" + std::to_string(i) + ".nes</path><name>G" + std::to_string(i) +
                "</name></game>\n";
    many += "</gameList>";
    const struct {
        const char* what;
        // A std::string and not a pointer to a literal, since some cases hold a NUL with more text
        // behind it. Those NULs are added as std::string(1, '\0'), because one written inside a
        // literal would end the conversion there.
        std::string xml;
        // What rapidxml makes of the text, which is not always what the XML standard says. Closing
        // tags with another name and letters in a decimal reference are accepted here, for
        // example.
        bool wellFormed;
    } cases[] = {
        {"plain", "<?xml version=\"1.0\"?>\n<gameList>" + kGame + kGame + "</gameList>", true},
        {"ids and source attributes",
         "<gameList><game id=\"123\" source='ScreenScraper.fr'><path>./a.nes</path>"
         "<name>A</name></game><game id=\"\" source=\"x>y\"><path>./b.nes</path></game>"
         "</gameList>",
         true},
        {"folder entries",
         "<gameList>" + kGame + "<folder><path>./sub</path><name>Sub</name></folder>" + kGame +
             "</gameList>",
         true},
        {"elements before the first game",
         "<gameList><provider><System>NES</System><software a=\"1\"/></provider><folder>"
         "<path>./x</path></folder>" +
             kGame + "</gameList>",
         true},
        {"CDATA",
         "<gameList>" + kGame +
             "<![CDATA[<game>]]><game><path><![CDATA[./c.nes]]></path>"
             "<name>C<![CDATA[ & <D> ]]></name><desc><![CDATA[x]]>y</desc></game>"
             "<![CDATA[ ]> ] ]]>"
             "</gameList>",
         true},
        {"comments",
         "<!-- <gameList><game> -->\n<gameList><!-- --><game><!-- <path>x</path> -->"
         "<path>./a.nes</path><name>A<!-- n --></name></game><!-- <game> --><!-- a -> b -->"
         "<!--->--></gameList>"
         "<!-- end -->",
         true},
        {"byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><gameList>" + kGame + "</gameList>",
         true},
        {"CRLF",
         "<?xml version=\"1.0\"?>\r\n<gameList>\r\n\t<game>\r\n\t\t<path>./a.nes</path>"
         "\r\n\t\t<name>A\r\nB</name>\r\n\t</game>\r\n</gameList>\r\n",
         true},
        {"entities",
         "<gameList><game><path>./&amp;.nes</path><name>&lt;A&gt; &quot;&apos; &#233; "
         "&#x4E2D; &unknown;</name><image>&#x2F;i.png</image></game></gameList>",
         true},
        {"doctype with a subset",
         "<!DOCTYPE gameList [ <!ENTITY x \"y\"> [nested] <!ENTITY z '[w]'> ]>\n<gameList>" +
             kGame + "</gameList>",
         true},
        {"text between games", "<gameList>" + kGame + " loose &amp; text " + kGame + "</gameList>",
         true},
        {"processing instructions and odd <! nodes",
         "<?pi data?><gameList><?xml-stylesheet x?><!ELEMENT game ANY>" + kGame +
             "<?pi?><?pi a>b?></gameList>",
         true},
        {"an entry inside an element before the first entry",
         "<gameList><provider><game>./p</game></provider><folder><path>./f</path></folder>" +
             kGame + "</gameList>",
         true},
        {"elements and lists around the first list",
         "<meta><gameList><game><path>./no.nes</path></game></gameList></meta><gameList>" + kGame +
             "</gameList><gameList><game><path>./second.nes</path></game></gameList>",
         true},
        {"empty elements", "<gameList><game/><game />" + kGame + "<game path='x'/></gameList>",
         true},
        {"empty list", "<gameList/>", true},
        {"no list", "<other>" + kGame + "</other>", true},
        {"list without games", "<gameList><folder><path>./a</path></folder></gameList>", true},
        {"closing tags are not matched by name",
         "<gameList><game><path>./a.nes</path><name>A</nam></game ></gameList >", true},
        {"names with odd characters",
         "<gameList><game a\"b='1' c:d=\"2\"><pa-th>x</pa-th></game>"
         "<g\"ame>y</g\"ame></gameList>",
         true},
        {"a NUL ends the text",
         "<gameList>" + kGame + "</gameList>" + std::string(1, '\0') + "<<< not read", true},
        {"a large entry",
         "<gameList>" + kGame + "<game><path>./b.nes</path><desc>" + big +
             "</desc><name>B</name></game>" + kGame + "</gameList>",
         true},
        {"many entries", many, true},
        {"long texts and a long doctype outside the games",
         "<!DOCTYPE gameList [" + big + "[" + big + "]]><gameList><provider>" + big + "&#233;" +
             big + "&amp;&#" + std::string(70000, '0') + "65;" + big + "</provider>" + kGame +
             "<x>" + big + "</x>" + kGame + "</gameList>",
         true},
        {"a text between games longer than a piece",
         "<gameList>" + kGame + big + kGame + "</gameList>", true},
        {"a bad reference far into a long text",
         "<gameList><provider>" + big + "&#12 " + big + "</provider>" + kGame + "</gameList>",
         false},
        {"a bad reference after a long run of digits",
         "<gameList><provider>" + big + "&#" + std::string(70000, '1') + ";" + big + "</provider>" +
             kGame + "</gameList>",
         false},
        {"long comments and instructions",
         "<!--" + big + "--><gameList><?pi " + big + "?>" + kGame + "<!--" + big + "-->" + kGame +
             "</gameList>",
         true},
        {"unterminated", "<gameList>" + kGame + "<game><path>./b.nes", false},
        {"unterminated comment", "<gameList>" + kGame + "<!-- ", false},
        {"cut after an entry", "<gameList>" + kGame + kGame + "\n", false},
        {"cut inside an attribute", "<gameList>" + kGame + "<game id='12", false},
        {"a NUL inside a comment",
         "<gameList>" + kGame + "<!-- " + std::string(1, '\0') + " --></gameList>", false},
        {"bad character entity before the games",
         "<gameList><provider>&#99999999;</provider>" + kGame + "</gameList>", false},
        {"bad character entity in a game",
         "<gameList>" + kGame + "<game><name>&#12</name></game></gameList>", false},
        {"bad attribute after the list", "<gameList>" + kGame + "</gameList><x a=1/>", false},
        {"bad attribute entity before the list",
         "<x a='&#x110000;'/><gameList>" + kGame + "</gameList>", false},
        {"text at the top", "<gameList>" + kGame + "</gameList> tail", false},
        {"text at the top before a tag", "<gameList>" + kGame + "</gameList> tail <x/>", false},
        {"closing tag at the top", "</x><gameList>" + kGame + "</gameList>", false},
        {"closing tag at the top before the list", "</x><y><gameList>" + kGame + "</gameList>",
         false},
        {"empty tag name", "<gameList><>" + kGame + "</gameList>", false},
        {"slash inside a tag", "<gameList><game/ ><path>x</path></game></gameList>", false},
        // The first fault in the file is the one named, though a later one is found first.
        {"bad entity in text cut off by the end", "<gameList>" + kGame + "<game><name>&#12", false},
        {"bad entity in text after the list cut off by the end",
         "<gameList>" + kGame + "</gameList><a>&#12", false},
        {"bad entity in an entry before a bad attribute",
         "<gameList>" + kGame + "<game><name>&#x110000;</name><path a=1></path></game></gameList>",
         false},
        {"bad attribute entity in an entry before a bad tag",
         "<gameList>" + kGame + "<game a='&#12'><b c=d/></game></gameList>", false},
        {"bad attribute entity in a tag cut off by the end", "<gameList><x a='&#12' b", false},
        {"tag without a name", "<gameList>" + kGame + "< x/></gameList>", false},
        {"tag without a name in an entry",
         "<gameList>" + kGame + "<game>< a='1'/></game></gameList>", false},
        {"end tag with an attribute outside the entries",
         "<gameList><folder><path>./f</path></folder x>" + kGame + "</gameList>", false},
        {"end tag with an attribute after the entries",
         "<gameList>" + kGame + "<folder></folder x='1'></gameList>", false},
        {"end tag of the list with an attribute, cut off", "<gameList>" + kGame + "</gameList x",
         false},
        {"end tag of the list with an attribute", "<gameList>" + kGame + "</gameList x>", false},
        {"end tag before the list with a slash", "<meta></meta/><gameList>" + kGame + "</gameList>",
         false},
        {"a text of a long character reference",
         "<gameList><provider>&#" + std::string(70000, '0') + "65;</provider>" + kGame +
             "</gameList>",
         true},
        {"a text of a long hexadecimal reference",
         "<gameList><provider>&#x" + std::string(70000, '0') + "4E2D;</provider>" + kGame +
             "</gameList>",
         true},
        {"a text of a long reference whose value wraps",
         "<gameList><provider>&#" + std::string(70000, '1') + ";</provider>" + kGame +
             "</gameList>",
         false},
        // Out of range read as hexadecimal, in range were its digits read as decimal.
        {"a text of a long hexadecimal reference out of range",
         "<gameList><provider>&#x" + std::string(70000, '0') + "110000;</provider>" + kGame +
             "</gameList>",
         false},
        {"a text of a long reference of letters and digits",
         "<gameList><provider>&#" + std::string(70000, '0') + "1a;</provider>" + kGame +
             "</gameList>",
         true},
        {"a text of a long reference without its semicolon",
         "<gameList><provider>&#" + std::string(70000, '0') + "65</provider>" + kGame +
             "</gameList>",
         false},
        {"a text of a long reference cut off by the end",
         "<gameList>" + kGame + "</gameList><a>&#" + std::string(200000, '0'), false},
        {"a text of a long invalid reference cut off by the end",
         "<gameList><a>&#x" + std::string(200000, 'f'), false},
        {"long references one after another",
         "<gameList><provider>&#" + std::string(70000, '0') + "65;&#" + std::string(70000, '0') +
             "66;&#x" + std::string(140000, '0') + "67;&" + big + "</provider>" + kGame +
             "</gameList>",
         true},
        {"a bad reference far into a long text at the end",
         "<gameList>" + kGame + "</gameList><a>" + big + "&#12 " + big, false},
        {"a long tag name and a long end tag name",
         "<gameList><" + big + " a='1'>x</" + big + " >" + kGame + "</gameList>", true},
        {"a long name at the top", "<" + big + "/><gameList>" + kGame + "</gameList>", true},
        {"a list whose name goes on", "<gameList" + big + ">" + kGame + "</gameList>", true},
        {"an entry whose name goes on",
         "<gameList><game" + big + "><path>./n.nes</path></game" + big + ">" + kGame +
             "</gameList>",
         true},
        {"a long attribute name and value on the list",
         "<gameList " + big + "='" + big + "&amp;&#233;" + big + "' b=\"'" + big + "\">" + kGame +
             "</gameList>",
         true},
        {"a long character reference in an attribute",
         "<gameList a='&#" + std::string(70000, '0') + "65;'><x b=\"&#x" + std::string(70000, '0') +
             "41;\"/>" + kGame + "</gameList>",
         true},
        {"a long invalid character reference in an attribute",
         "<gameList><x b=\"&#" + std::string(70000, '9') + ";\"/>" + kGame + "</gameList>", false},
        {"a long attribute whose reference lacks its semicolon",
         "<gameList a='" + big + "&#" + std::string(70000, '0') + "65'>" + kGame + "</gameList>",
         false},
        {"a bad reference far into a long attribute before a bad tag",
         "<gameList><x a='" + big + "&#12' b></x>" + kGame + "</gameList>", false},
        {"a long attribute cut off by the end", "<gameList a='" + big + "&amp;" + big, false},
        {"a long attribute with a bad reference cut off by the end",
         "<gameList><x a='" + big + "&#12" + big, false},
        {"a long attribute after the entries with a bad reference",
         "<gameList>" + kGame + "</gameList><x a='" + big + "&#x110000;'/>", false},
        {"long CDATA outside the entries",
         "<![CDATA[" + big + "]]><gameList><provider><![CDATA[" + big + "]]]]></provider>" + kGame +
             "</gameList><![CDATA[" + big + "]]>",
         true},
        {"long CDATA cut off by the end", "<gameList><x><![CDATA[" + big, false},
        {"a long CDATA between the entries",
         "<gameList>" + kGame + "<![CDATA[" + big + "]]>" + kGame + "</gameList>", true},
        {"long white space between the entries",
         "<gameList>" + kGame + std::string(200000, ' ') + kGame + "\n\t " + big + "</gameList>",
         true},
        // A card that lost power leaves zeros where the rest of the file was.
        {"a NUL ends the text, however much follows it",
         "<gameList>" + kGame + "</gameList>" + std::string(1, '\0') + std::string(200000, 'x') +
             "<<<",
         true},
        {"an instruction is not closed by the ?> of its opening",
         "<?><gameList>" + kGame + "</gameList>?>", true},
        {"an empty instruction that ends the file", "<gameList>" + kGame + "</gameList><?\?>",
         true},
        {"a comment that ends the file one byte into a piece",
         [] {
             // The head is 92 bytes and the tail 7, so 65537 - 92 - 7 = 65438 line feeds go
             // between them. The last ">" is then byte 65537, alone in the second piece, and the
             // comment can be closed only by joining both pieces.
             const std::string head = "<gameList>" + kGame + "</gameList>", tail = "<!---->";
             return head + std::string(64 * 1024 + 1 - head.size() - tail.size(), '\n') + tail;
         }(),
         true},
        {"cut inside a text between the entries", "<gameList>" + kGame + " loose", false},
        {"cut after a bad reference in a text between the entries",
         "<gameList>" + kGame + " loose &#12", false},
        {"a doctype keyword run on into a name",
         "<!DOCTYPEx [>]><gameList>" + kGame + "</gameList>", false},
        {"a doctype's subset cut off by the end", "<!DOCTYPE gameList [ <!ENTITY x", false},
        {"an empty list before other elements",
         "<gameList/><meta><game><path>./no.nes</path></game></meta>", true},
        {"a list without entries before other elements",
         "<gameList><folder/></gameList><meta><game><path>./no.nes</path></game></meta>", true},
        {"an attribute without a value outside the entries",
         "<gameList><folder hidden/>" + kGame + "</gameList>", false},
        {"an attribute without its = outside the entries",
         "<gameList><folder a '1'/>" + kGame + "</gameList>", false},
        {"a tag without a name whose attribute has no value, outside the entries",
         "<gameList>< a/>" + kGame + "</gameList>", false},
        {"white space around the = of attributes",
         "<gameList a = '1'><folder b=\n\t\"2\"/>" + kGame + "</gameList>", true},
        {"an attribute without a value in an entry",
         "<gameList>" + kGame + "<game hidden><path>./b.nes</path></game></gameList>", false},
    };
    for (const auto& c : cases) {
        Walk whole = wholeFileWalk(c.xml);
        // Stops the test if the table is wrong about a shape. Without this, a mistyped case that
        // both walks refuse would pass while testing something other than its name says.
        ASSERT_EQ(c.wellFormed, whole.ok) << c.what;  // the table's own claim about the shape
        Walk pieces = pieceWalk(c.xml);
        EXPECT_EQ(whole.ok, pieces.ok) << c.what;
        EXPECT_EQ(whole.nodes, pieces.nodes) << c.what;
        // The messages are compared as well, which makes the walk name the same fault as the
        // parser. With two faults in one text, agreeing that it is malformed is not enough.
        EXPECT_EQ(whole.error, pieces.error) << c.what;
    }
}

// The file is read in pieces of 64 KiB: every construct is put across the first and the second
// boundary at each of its bytes, at the top, in the list and inside an entry, and must walk as the
// whole file parses.
TEST(GamelistPieces, ConstructsAcrossAPieceBoundaryWalkAsAWholeFileParse) {
    // With its 70000 bytes the text before the construct in the last place is 70049 bytes long.
    // That is past the first boundary, so this place is tried at the second boundary only.
    const std::string longText(70000, 't');  // puts what follows past a piece inside one entry
    const struct {
        const char* where;
        // The construct and its padding go between these two halves. A combination may be
        // malformed, such as loose text at the top, and that is a valid case: the walks then have
        // to fail with the same message.
        std::string before, after;
    } places[] = {
        {"top", "", "<gameList>" + kGame + "</gameList>"},
        {"list", "<gameList>" + kGame, kGame + "</gameList>"},
        {"entry", "<gameList><game><path>./p.nes</path>", "<name>P</name></game></gameList>"},
        {"entry past a piece", "<gameList><game><path>./p.nes</path><desc>" + longText + "</desc>",
         "<name>P</name></game>" + kGame + "</gameList>"},
    };
    // Accepted and refused constructs are mixed on purpose. References carry forty leading zeros
    // so that a boundary can fall among many digits of one number, where the value reached so far
    // has to survive the change of piece. Letters count as digits even in a decimal reference:
    // &#1a; is read as 1 * 10 + 10 = 20, which is in range.
    const std::string constructs[] = {
        "<!-- a -> b -- c -->",
        "<![CDATA[ x ]> y ]]>",
        "<?pi a > b?>",
        "<!DOCTYPE gameList [ <!ENTITY e 'v'> ]>",
        "<game id=\"1\" source='s'><path>./x.nes</path><name>X &amp; Y</name></game >",
        "<folder a='1' />",
        "loose &amp; text",
        "<x a='&#65;&amp;&#x4E2D;'>&#66;&lt;&#x43;</x>",
        // The highest code there is: a value read wrong at the boundary is out of range.
        "<x b=\"&#" + std::string(40, '0') + "1114111;\">&#x" + std::string(40, '0') +
            "10FFFF;</x>",
        "<x>&#" + std::string(40, '0') + "1114112;</x>",
        // 2^64 + 65: back to "A" only where the value wraps as the parser's does.
        "<x>&#" + std::string(40, '0') + "18446744073709551681;</x>",
        "<x>&#x" + std::string(40, '0') + "110000;</x>",
        "<x d='&#" + digitsWrappingTo("1" + std::string(40, '0'), 'A') + ";'>&#" +
            digitsWrappingTo("9" + std::string(40, '9'), 'B') + ";</x>",
        "<x c='&#1a;'>&#65</x>",
        // At the top, the list itself: its name is read across the boundary.
        "<gameList id='l'><game><path>./l.nes</path></game></gameList>",
    };
    const size_t piece = kGamelistPieceBytes;
    for (const auto& p : places)
        for (const std::string& c : constructs)
            for (size_t boundary : {piece, 2 * piece}) {
                // Guards the unsigned subtraction below. At the largest k, pad is boundary -
                // c.size() - before.size(), which would wrap to a huge count if the two together
                // were longer than the boundary.
                if (p.before.size() + c.size() > boundary) continue;
                // Both ends are included: at k = 0 the construct starts a piece, at k = c.size()
                // it ends one, and between them each split of its bytes is tried.
                for (size_t k = 0; k <= c.size(); k++) {
                    // Indentation brings the construct to k bytes before the boundary.
                    const size_t pad = boundary - k - p.before.size();
                    // For the 20-byte comment in the list, before is 81 bytes, so at the first
                    // boundary and k = 4 the padding is 65536 - 4 - 81 = 65451 spaces. The first
                    // piece then ends with "<!--" and the second begins with the comment's
                    // content.
                    const std::string xml = p.before + std::string(pad, ' ') + c + p.after;
                    Walk whole = wholeFileWalk(xml);
                    Walk pieces = pieceWalk(xml);
                    const std::string what = std::string(p.where) + " " + c + " at " +
                                             std::to_string(k) + " of " + std::to_string(boundary);
                    // These stop at the first difference, unlike the checks of the table test: a
                    // fault at a boundary tends to show at many neighbouring values of k, and the
                    // first one already names the place, the construct and the split.
                    ASSERT_EQ(whole.ok, pieces.ok) << what;
                    ASSERT_EQ(whole.nodes, pieces.nodes) << what;
                    ASSERT_EQ(whole.error, pieces.error) << what;
                }
            }
}

// A file may end at any byte, or hold a NUL there, and a read may end anywhere: each such gamelist,
// read a byte, a few bytes or a piece at a time, walks as a whole-file parse of it does.
TEST(GamelistPieces, AGamelistCutOrEndedByANulAtEveryByteWalksAsAWholeFileParse) {
    // Holds an attribute in each kind of quote, named and numeric references, CDATA, a comment and
    // an instruction in few bytes, so that cutting at each byte passes through all those states
    // without a large number of walks.
    const std::string entry =
        "<game id=\"1\" s='x'><path>./a.nes</path><name>A &amp; B&#65;&#x42;</name>"
        "<![CDATA[c]]><!--k--><?p q?></game>";
    // The first text puts constructs before, between and behind the entries; the second has names
    // that only begin with gameList or game, an empty entry first, and a long hexadecimal
    // reference between the nodes.
    const std::string gamelists[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE gameList [ <!ENTITY x 'y'> [z] ]>\n"
        "<!-- top --><?pi a?>\n<gameList a='&#65;' b=\"&lt;\">\n<provider><![CDATA[p]]>&#" +
            std::string(40, '0') + "65;</provider>\n" + entry +
            "\n text &#x4E2D; \n<![CDATA[ between ]]>" + entry +
            "<folder/>\n</gameList >\n<!-- end --><x a='1'/>",
        "<gameList><gameListx>t</gameListx><game/>" + entry + "<!ELEMENT x>&#x" +
            std::string(40, '0') + "66;</gameList>",
    };
    for (const std::string& gamelist : gamelists)
        for (size_t at = 0; at <= gamelist.size(); at++) {
            std::string nul = gamelist;
            if (at < nul.size()) nul[at] = '\0';
            // The cut text and the one with a NUL end at the same place for the parser, but the
            // second has further bytes in the file. The walk must not read those as markup.
            for (const std::string& xml : {gamelist.substr(0, at), nul}) {
                const Walk whole = wholeFileWalk(xml);
                // One byte at a time puts a boundary between any two bytes. The sizes 2, 5 and 13
                // leave tokens split at varying offsets, and the full piece holds these short
                // texts in one read.
                for (size_t piece :
                     {size_t(1), size_t(2), size_t(5), size_t(13), kGamelistPieceBytes}) {
                    const Walk pieces = pieceWalk(xml, nullptr, piece);
                    // The cut variant is exactly at bytes long, while the other keeps its full
                    // length, which tells the two apart. Only at the very end do they coincide,
                    // and there both are labelled as cut.
                    const std::string what = std::string(xml.size() == at ? "cut" : "NUL") +
                                             " at " + std::to_string(at) + " read " +
                                             std::to_string(piece) + " at a time";
                    ASSERT_EQ(whole.ok, pieces.ok) << what;
                    ASSERT_EQ(whole.nodes, pieces.nodes) << what;
                    ASSERT_EQ(whole.error, pieces.error) << what;
                }
            }
        }
}

// There is no whole-file parse to compare with here. The limit belongs to the walk, and rapidxml
// recurses once per nested element, so 100000 levels would put a hundred thousand levels of calls
// on the stack.
TEST(GamelistPieces, NestingDeeperThanAnEntryIsNotWellFormed) {
    const struct {
        // The number of <d> elements inside the entry. The list and the entry take two levels
        // more, so kMaxGamelistDepth - 2 reaches the limit exactly and one more passes it.
        int depth;
        bool read;
    } cases[] = {
        {kMaxGamelistDepth - 2, true},  // list, entry and fields down to the limit
        {kMaxGamelistDepth - 1, false},
        {100000, false},
    };
    for (const auto& c : cases) {
        std::string xml = "<gameList><game><path>./a.nes</path><name>A</name></game><game>";
        for (int i = 0; i < c.depth; i++) xml += "<d>";
        for (int i = 0; i < c.depth; i++) xml += "</d>";
        xml += "</game></gameList>";
        std::string error;
        // The message arrives in error because a string is passed; w.error stays empty in this
        // test.
        Walk w = pieceWalk(xml, &error);
        EXPECT_EQ(c.read, w.ok) << c.depth;
        if (!c.read) {
            EXPECT_EQ("nested too deep", error) << c.depth;
        }
    }
}

// Outside the walked nodes nothing is held whole: a construct of several times what one walked
// node may take walks as a whole-file parse does, holding less than that node may.
TEST(GamelistPieces, ConstructsOutsideTheEntriesAreCheckedAsTheyPass) {
    // Three times the bound, so a walk that gathered one of these constructs in a buffer would go
    // over the limit checked at the end of the loop, even if it dropped the buffer afterwards.
    const size_t n = 3 * kMaxGamelistEntryBytes;
    const std::string big(n, 'b'), digits(n, '0');
    // The unit is 24 bytes long and a piece leaves 16 over when divided by it, so successive
    // boundaries fall at three different offsets in the unit. The last part, "&lt x", has no
    // semicolon: rapidxml leaves it as plain text, and the walk must not refuse it.
    std::string references;
    while (references.size() < n) references += "&amp;&#233;&#x4E2D;&lt x";
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"tag name", "<gameList><" + big + "/>" + kGame + "</gameList>"},
        {"end tag name", "<gameList><x></" + big + ">" + kGame + "</gameList>"},
        {"attribute name", "<gameList " + big + "='1'>" + kGame + "</gameList>"},
        {"attribute of the list", "<gameList a='" + big + "'>" + kGame + "</gameList>"},
        {"attribute of an element before the entries",
         "<gameList><folder a=\"" + big + "\"/>" + kGame + "</gameList>"},
        {"attribute after the list", "<gameList>" + kGame + "</gameList><x a='" + big + "'/>"},
        {"attribute of references", "<gameList a='" + references + "'>" + kGame + "</gameList>"},
        {"bad reference far into an attribute",
         "<gameList a='" + big + "&#12'>" + kGame + "</gameList>"},
        {"CDATA", "<gameList><provider><![CDATA[" + big + "]]></provider>" + kGame + "</gameList>"},
        {"text", "<gameList><provider>" + big + "</provider>" + kGame + "</gameList>"},
        {"text of references",
         "<gameList><provider>" + references + "</provider>" + kGame + "</gameList>"},
        {"character reference in a text",
         "<gameList><provider>&#" + digits + "65;</provider>" + kGame + "</gameList>"},
        {"character reference in an attribute",
         "<gameList a=\"&#x" + digits + "41;\">" + kGame + "</gameList>"},
        {"unfinished character reference", "<gameList>" + kGame + "</gameList><a>&#" + digits},
        {"comment", "<gameList><!--" + big + "-->" + kGame + "</gameList>"},
        {"instruction", "<?pi " + big + "?><gameList>" + kGame + "</gameList>"},
        {"doctype", "<!DOCTYPE gameList [" + big + "]><gameList>" + kGame + "</gameList>"},
        {"white space before the entries and after the list",
         std::string(n, '\n') + "<gameList>" + std::string(n, ' ') + kGame + "</gameList>" +
             std::string(n, '\t')},
        {"white space in tags", "<gameList" + std::string(n, ' ') + "a='1'" + std::string(n, '\n') +
                                    ">" + kGame + "</gameList" + std::string(n, '\t') + ">"},
        {"text after a reference",
         "<gameList><provider>&amp;" + big + "</provider>" + kGame + "</gameList>"},
        {"attribute after a reference", "<gameList a='&lt;" + big + "'>" + kGame + "</gameList>"},
        {"doctype without a subset",
         "<!DOCTYPE gameList " + big + "><gameList>" + kGame + "</gameList>"},
    };
    for (const auto& c : cases) {
        Walk whole = wholeFileWalk(c.xml);
        Walk pieces = pieceWalk(c.xml);
        EXPECT_EQ(whole.ok, pieces.ok) << c.what;
        EXPECT_EQ(whole.nodes, pieces.nodes) << c.what;
        EXPECT_EQ(whole.error, pieces.error) << c.what;
        // Has to follow pieceWalk for the same case, as the peak is that of the last walk. The
        // small entries around the construct are included in it.
        EXPECT_LT(lastGamelistWalkPeakBytes(), kMaxGamelistEntryBytes) << c.what;
    }
}

// A walked node is handed to rapidxml whole, so it is held whole: one of exactly the bound's size
// walks as a whole-file parse does, and one byte more refuses the file, for each kind of node. One
// many times the bound is refused as it is read (white space dropped), never held whole first.
TEST(GamelistPieces, AWalkedNodeIsReadUpToTheBoundAndRefusedPastIt) {
    // Builds a string of exactly n bytes, markup included, by filling the middle. n must be at
    // least the length of head and tail together, since the subtraction is unsigned.
    auto pad = [](size_t n, const std::string& head, const std::string& tail) {
        return head + std::string(n - head.size() - tail.size(), 'd') + tail;
    };
    // Each gives the gamelist around a walked node of n bytes.
    const struct {
        const char* what;
        // A function of the size and not a finished text, because each shape is built just at the
        // bound, one byte past it and at three times it.
        std::function<std::string(size_t)> gamelist;
        // False only for plain white space, which makes no node and so has no size to refuse. The
        // other shapes take the default.
        bool refusedPast = true;
    } shapes[] = {
        {"entry with a long description",
         [&](size_t n) {
             return "<gameList>" + kGame +
                    pad(n, "<game><path>./b.nes</path><name>B</name><desc>", "</desc></game>") +
                    kGame + "</gameList>";
         }},
        {"first entry",
         [&](size_t n) {
             return "<gameList>" + pad(n, "<game><path>./b.nes</path><desc>", "</desc></game>") +
                    kGame + "</gameList>";
         }},
        {"entry with a long attribute",
         [&](size_t n) {
             return "<gameList>" + kGame + pad(n, "<game id='", "'><path>./b.nes</path></game>") +
                    "</gameList>";
         }},
        {"empty entry with a long attribute",
         [&](size_t n) {
             return "<gameList>" + kGame + pad(n, "<game a=\"", "\"/>") + "</gameList>";
         }},
        {"element after the first entry",
         [&](size_t n) {
             return "<gameList>" + kGame +
                    pad(n, "<folder><path>./f</path><desc>", "</desc></folder>") + kGame +
                    "</gameList>";
         }},
        {"text between the entries",
         [&](size_t n) { return "<gameList>" + kGame + pad(n, "", "") + kGame + "</gameList>"; }},
        // Its end is known only from the next piece, which is read past the bound.
        {"text between the entries that ends a piece",
         [&](size_t n) {
             // 65536 - 10 - 71 = 65455 spaces bring the last byte of kGame to the end of the first
             // piece, so the text starts with the second. When the bound is a whole number of
             // pieces, a text of that size also ends on a boundary, and only the next byte shows
             // that it is over.
             const std::string head = "<gameList>";
             return head + std::string(64 * 1024 - head.size() - kGame.size(), ' ') + kGame +
                    pad(n, "", "") + kGame + "</gameList>";
         }},
        {"text after white space",
         [&](size_t n) {
             // The leading white space belongs to the text node, so n - 1 spaces and one letter
             // make a node of n bytes. Spaces dropped too early would show as a shorter node
             // within the bound, and as an accepted file past it.
             return "<gameList>" + kGame + std::string(n - 1, ' ') + "t" + kGame + "</gameList>";
         }},
        {"CDATA between the entries",
         [&](size_t n) {
             return "<gameList>" + kGame + pad(n, "<![CDATA[", "]]>") + kGame + "</gameList>";
         }},
        // Kept as long as it may begin a text, but no node when none follows.
        {"white space between the entries",
         [&](size_t n) {
             return "<gameList>" + kGame + std::string(n, ' ') + kGame + "</gameList>";
         },
         false},
    };
    const std::string refused = "entry over " + std::to_string(kMaxGamelistEntryBytes) + " bytes";
    const size_t piece = 64 * 1024;
    for (const auto& shape : shapes)
        for (size_t n :
             {kMaxGamelistEntryBytes, kMaxGamelistEntryBytes + 1, 3 * kMaxGamelistEntryBytes}) {
            const std::string xml = shape.gamelist(n);
            Walk whole = wholeFileWalk(xml);
            ASSERT_TRUE(whole.ok) << shape.what;  // only its size can refuse it
            Walk pieces = pieceWalk(xml);
            // Whether the file must be accepted: either the node fits, with the bound itself still
            // allowed, or the shape makes no node at all.
            const bool within = n <= kMaxGamelistEntryBytes || !shape.refusedPast;
            EXPECT_EQ(within, pieces.ok) << shape.what << " of " << n;
            // A refusal is expected to give no nodes even though kGame may have been visited
            // first, because pieceWalk clears them.
            EXPECT_EQ(within ? whole.nodes : std::vector<std::string>(), pieces.nodes)
                << shape.what << " of " << n;
            EXPECT_EQ(within ? "" : refused, pieces.error) << shape.what << " of " << n;
            // The node with the piece read past it, the pieces its buffer grew from and the
            // parser's own pool: never two copies of the node.
            EXPECT_LT(lastGamelistWalkPeakBytes(), kMaxGamelistEntryBytes + 5 * piece)
                << shape.what << " of " << n;
        }
}

// A walked node that the end of the file cuts off past the bound is refused for its size, as a
// whole one is, without being held past the bound.
TEST(GamelistPieces, AWalkedNodeCutOffPastTheBoundIsRefusedForItsSize) {
    // Spaces make the hardest filler for a text: they can be dropped only if nothing but markup
    // follows, so the "t" behind them decides that they were part of a node past the bound. In the
    // entry and the CDATA they are plain content.
    const std::string far(3 * kMaxGamelistEntryBytes, ' ');
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"entry", "<gameList>" + kGame + "<game><desc>" + far},
        {"text after white space", "<gameList>" + kGame + far + "t"},
        {"text after white space, ended by a NUL",
         "<gameList>" + kGame + far + "t" + std::string(1, '\0') + "</gameList>"},
        {"CDATA", "<gameList>" + kGame + "<![CDATA[" + far},
    };
    const std::string refused = "entry over " + std::to_string(kMaxGamelistEntryBytes) + " bytes";
    for (const auto& c : cases) {
        // No whole-file parse is made here, because it would report the missing end of the text.
        // The walk has to report the size instead, as the node passed the bound before the end was
        // reached.
        Walk pieces = pieceWalk(c.xml);
        EXPECT_FALSE(pieces.ok) << c.what;
        EXPECT_EQ(refused, pieces.error) << c.what;
        // The node's bytes up to the bound, the piece read past it and the pieces it grew from.
        EXPECT_LT(lastGamelistWalkPeakBytes(), kMaxGamelistEntryBytes + 5 * 64 * 1024) << c.what;
    }
}

// Parsed, an entry dense with nodes takes many times its bytes: one whose nodes pass the bound
// refuses the file as a long entry does, while a large entry of ordinary fields is walked, and so
// are many, each let go before the next.
TEST(GamelistPieces, AnEntryWhoseNodesPassTheBoundIsRefused) {
    auto repeat = [](const std::string& s, size_t count) {
        std::string r;
        for (size_t i = 0; i < count; i++) r += s;
        return r;
    };
    // Places the dense entry between two ordinary ones, so that an accepted case also shows the
    // walk going on correctly behind it.
    auto entry = [&](const std::string& field, size_t count) {
        return "<gameList>" + kGame + "<game><path>./b.nes</path>" + repeat(field, count) +
               "</game>" + kGame + "</gameList>";
    };
    // One field is 36 bytes, so the thousand take 36000 bytes of text. Twenty such entries in a
    // file show that the nodes of one entry are not added to those of the next.
    const std::string thousandFields = repeat("<field>a value of some words</field>", 1000);
    const struct {
        const char* what;
        std::string xml;
        // Whether the nodes stay within the bound. The refused cases keep their text within the
        // limit on length, so only the nodes can be at fault: kMaxGamelistEntryBytes / 5 elements
        // of four bytes take four fifths of the bound as text, but each becomes a node many times
        // that size.
        bool walked;
    } cases[] = {
        {"a thousand fields", entry("<field>a value of some words</field>", 1000), true},
        {"entries of a thousand fields each",
         "<gameList>" + repeat("<game><path>./b.nes</path>" + thousandFields + "</game>", 20) +
             "</gameList>",
         true},
        {"empty elements", entry("<a/>", kMaxGamelistEntryBytes / 5), false},
        {"attributes",
         "<gameList><game" +
             [] {
                 // Each attribute adds five bytes and the loop ends at most 96 bytes short of the
                 // bound. The rest of the entry takes 33 bytes, so it stays at least 63 bytes
                 // under the limit on length.
                 std::string a;
                 while (a.size() < kMaxGamelistEntryBytes - 100) a += " a=''";
                 return a;
             }() +
             "><path>./b.nes</path></game></gameList>",
         false},
    };
    const std::string refused =
        "entry nodes over " + std::to_string(kMaxGamelistEntryBytes) + " bytes";
    for (const auto& c : cases) {
        Walk whole = wholeFileWalk(c.xml);
        ASSERT_TRUE(whole.ok) << c.what;
        // Checks the premise of the table: no text is longer than the bound by more than its
        // surroundings, so a refusal cannot be put down to a large file.
        ASSERT_LE(c.xml.size(), kMaxGamelistEntryBytes + 1000) << c.what;
        Walk pieces = pieceWalk(c.xml);
        EXPECT_EQ(c.walked, pieces.ok) << c.what;
        EXPECT_EQ(c.walked ? whole.nodes : std::vector<std::string>(), pieces.nodes) << c.what;
        EXPECT_EQ(c.walked ? "" : refused, pieces.error) << c.what;
        // Two and a quarter times the bound: the entry's text may take it once and its nodes once
        // more, and the last quarter covers the pieces and buffers around them.
        EXPECT_LT(lastGamelistWalkPeakBytes(), kMaxGamelistEntryBytes * 9 / 4) << c.what;
    }
}

// Bytes the heap has handed out and not taken back, where the C library tells it.
size_t heapInUse() {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    // mallinfo2 reports its counts as size_t, whereas the fields of the older mallinfo are int and
    // wrap on large heaps.
    const struct mallinfo2 m = mallinfo2();
    // Both fields are needed: glibc serves large blocks by mmap and counts them in hblkhd, apart
    // from the ordinary heap in uordblks. A large buffer could be missed if only the first were
    // read.
    return m.uordblks + m.hblkhd;
#else
    // With a constant 0 the measured growth is 0 as well, so the comparison with the heap passes
    // trivially on such platforms, and only the checks against least say anything there.
    return 0;
#endif
}

// The memory tests and the benchmark rely on the peak a walk reports: it is never below what the
// file makes the walk hold (a walked node whole, the nodes rapidxml makes of it), nor below what
// the walk held on the heap when it visited an entry, and it is the peak of the last walk, refused
// or not.
TEST(GamelistPieces, TheReportedPeakIsNeverBelowWhatTheWalkHeld) {
    // Enough elements for their nodes to take half the bound. The entry is therefore accepted, and
    // the memory of its nodes far outweighs its text of four bytes per element.
    const size_t elements = kMaxGamelistEntryBytes / 2 / sizeof(rapidxml::xml_node<>);
    std::string dense;
    for (size_t i = 0; i < elements; i++) dense += "<a/>";
    const std::string piece(64 * 1024, 'v');
    const struct {
        const char* what;
        std::string xml;
        bool ok;
        // A lower limit for the reported peak that follows from the file alone, or 0 where only
        // the heap comparison counts. For the first case, sizeof counts the terminator, 27 for 26
        // characters, and the + 1 takes it back: 26 bytes of markup and the filler add up to the
        // bound exactly.
        size_t least;
    } cases[] = {
        {"an entry of the bound's size",
         "<gameList><game><desc>" +
             std::string(kMaxGamelistEntryBytes - sizeof("<game><desc></desc></game>") + 1, 'd') +
             "</desc></game></gameList>",
         true, kMaxGamelistEntryBytes},
        {"an entry dense with nodes",
         "<gameList><game>" + dense + "</game>" + kGame + "</gameList>", true,
         elements * sizeof(rapidxml::xml_node<>)},
        {"an entry past the bound",
         "<gameList><game><desc>" + std::string(kMaxGamelistEntryBytes, 'd') +
             "</desc></game></gameList>",
         false, kMaxGamelistEntryBytes},
        {"long attributes before the entries",
         "<gameList a='" + piece + piece + piece + "'><x b=\"" + piece + piece + "\"/>" + kGame +
             "</gameList>",
         true, 0},
        {"a long text after a long comment",
         "<gameList><!--" + piece + piece + "--><provider>" + piece + piece + "</provider>" +
             kGame + "</gameList>",
         true, 0},
    };
    for (const auto& c : cases) {
        // Calls walkGameList directly and not through pieceWalk, since the heap has to be sampled
        // during the visit and the description strings that pieceWalk gathers would be counted as
        // the walk's memory.
        FILE* f = tmpfile();
        ASSERT_TRUE(f);
        fwrite(c.xml.data(), 1, c.xml.size(), f);
        rewind(f);
        // Stays 0 if the walk refuses the file before it visits anything, as with the single entry
        // past the bound. There the least value is the check that matters.
        size_t held = 0;
        // Taken once the file is open and written, so that what opening it allocated does not
        // count as held by the walk.
        const size_t before = heapInUse();
        std::string error;
        const bool ok = walkGameList(
            f,
            [&](rapidxml::xml_node<>*) {
                const size_t now = heapInUse();
                // Guards the unsigned difference: the heap may have shrunk below its starting
                // level, and a wrapped result would stay as the maximum.
                held = std::max(held, now > before ? now - before : 0);
            },
            &error);
        fclose(f);
        EXPECT_EQ(c.ok, ok) << c.what << ": " << error;
        // Holds for the refused case too, where the walk had to read up to the bound before it
        // could refuse.
        EXPECT_GE(lastGamelistWalkPeakBytes(), c.least) << c.what;
        // Room for the heap's own headers of the few blocks a walk holds.
        EXPECT_LE(held, lastGamelistWalkPeakBytes() + 4096) << c.what;
    }
}

// A walk holds a few pieces of the file, never what it has read: a generated gamelist of 50 MB is
// walked entry by entry in a fraction of what one entry may take.
TEST(GamelistPieces, AWalkOfALargeGamelistHoldsAFewPieces) {
    TempRoot root;
    const std::string path = root.path() + "/gamelist.xml";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("<?xml version=\"1.0\"?>\n<gameList>\n", f);
    int games = 0;
    // Ends with the entry that brings the total to 50 * 2^20 = 52428800 bytes. The count goes up
    // after each entry, so games is both the next id and, at the end, the number of entries
    // written.
    for (size_t written = 0; written < 50u << 20; games++) {
        char e[512];
        // The return value is the length the text needs, and it serves as the count for fwrite.
        // That is right only while an entry fits in e; with six-digit ids it is 193 bytes, so a
        // longer description must keep the 512 in view.
        const int n = snprintf(e, sizeof e,
                               "\t<game id=\"%d\">\n\t\t<path>./g%d.nes</path>\n\t\t<name>Game "
                               "%d</name>\n\t\t<desc>A game of some length, told in a line as "
                               "scrapers write it.</desc>\n\t\t<image>./i/g%d.png</image>\n"
                               "\t</game>\n",
                               games, games, games, games);
        fwrite(e, 1, n, f);
        written += n;
    }
    fputs("</gameList>\n", f);
    fclose(f);
    f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    int visited = 0;
    std::string lastName, error;
    const bool ok = walkGameList(
        f,
        [&](rapidxml::xml_node<>* game) {
            // The name is copied into a string because the value lies in the entry's own memory,
            // which is let go after the visit. The test on first_node keeps a node without a name
            // from being followed through a null pointer.
            if (game->first_node("name")) lastName = game->first_node("name")->value();
            visited++;
        },
        &error);
    fclose(f);
    // Comes before the checks, so the large file is gone whatever they find.
    remove(path.c_str());
    EXPECT_TRUE(ok) << error;
    // The line feeds between the entries are white space only and make no node, so the number of
    // visits equals the number of entries.
    EXPECT_EQ(games, visited);
    // Ids start at 0, so the last entry carries games - 1. This shows that the walk reached the
    // end of the file with its contents intact, and did not just count correctly.
    EXPECT_EQ("Game " + std::to_string(games - 1), lastName);
    EXPECT_LT(lastGamelistWalkPeakBytes(), kMaxGamelistEntryBytes / 4);
}

}  // namespace
