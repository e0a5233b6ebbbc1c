// libFuzzer target for the gamelist walker: every input is a gamelist file, walked in pieces of a
// size its first byte picks, and compared with a parse of the whole file: the same nodes, or the
// same error, unless the walk refused the file for its depth or for a node's size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <rapidxml.hpp>
#include <string>
#include <vector>

#include "library/gamelist_xml.h"
#include "tests/xml_node_text.h"

namespace {

int depthOf(const rapidxml::xml_node<>* n) {
    int deepest = 0;
    for (auto* c = n->first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) deepest = std::max(deepest, depthOf(c));
    return deepest + 1;
}

[[noreturn]] void differ(const char* what, const std::string& whole, const std::string& pieces) {
    fprintf(stderr, "walk and whole-file parse differ in %s:\n  whole:  %s\n  pieces: %s\n", what,
            whole.c_str(), pieces.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // "\x01" and two bytes c, k stand for c repeated to about the most one walked node may take
    // (a few times at most), so that the bound's edges are reached from a small input.
    std::string xml;
    int expanded = 0;
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 1 && i + 2 < size && expanded < 3) {
            xml.append(kMaxGamelistEntryBytes - 128 + data[i + 2], char(data[i + 1]));
            expanded++;
            i += 2;
        } else {
            xml += char(data[i]);
        }
    }

    // Mostly pieces of a few bytes, so that every construct of a small input crosses boundaries;
    // a long node is gathered a piece at a time, so that the long inputs take larger pieces.
    size_t pieceBytes = data[0] < 240 ? 1 + data[0] % 24 : kGamelistPieceBytes >> (data[0] % 8);
    if (expanded) pieceBytes = kGamelistPieceBytes - data[0] * 61;

    std::vector<std::string> walked;
    std::string walkError;
    FILE* f = fmemopen(const_cast<char*>(xml.data()), xml.size(), "rb");
    if (!f) return 0;  // fmemopen refuses a size of 0 on some C libraries
    const bool walkOk = walkGameList(
        f, [&](rapidxml::xml_node<>* n) { walked.push_back(describe(n)); }, &walkError, pieceBytes);
    fclose(f);
    if (walkOk && !walkError.empty()) differ("the error of a walk that passed", "", walkError);
    if (lastGamelistWalkPeakBytes() > kMaxGamelistEntryBytes * 9 / 4)
        differ("the walk's peak", "", std::to_string(lastGamelistWalkPeakBytes()));

    // The whole-file parse recurses once an element: a nesting the walk refuses is not parsed.
    if (std::count(xml.begin(), xml.end(), '<') > 3000) return 0;

    std::vector<std::string> whole;
    std::string wholeError;
    bool wholeOk = true;
    int depth = 0;
    std::string text = xml;
    try {
        rapidxml::xml_document<> doc;
        doc.parse<0>(&text[0]);
        depth = depthOf(&doc) - 1;
        rapidxml::xml_node<>* list = doc.first_node("gameList");
        for (auto* g = list ? list->first_node("game") : nullptr; g; g = g->next_sibling())
            whole.push_back(describe(g));
    } catch (const rapidxml::parse_error& e) {
        wholeOk = false;
        wholeError = e.what();
    }

    if (!walkOk && walkError == "nested too deep") {
        // Refused for its depth alone, or for a fault past the depth the walk stopped at.
        if (wholeOk && depth <= kMaxGamelistDepth)
            differ("the depth", std::to_string(depth), walkError);
        return 0;
    }
    if (!walkOk &&
        (walkError == "entry over " + std::to_string(kMaxGamelistEntryBytes) + " bytes" ||
         walkError == "entry nodes over " + std::to_string(kMaxGamelistEntryBytes) + " bytes")) {
        // Refused for a node's size, which only a long input can have.
        if (xml.size() <= kMaxGamelistEntryBytes) differ("a node's size", wholeError, walkError);
        return 0;
    }
    if (walkOk != wholeOk) differ("being well-formed", wholeError, walkError);
    if (wholeError != walkError) differ("the error", wholeError, walkError);
    if (walkOk) {
        if (whole.size() != walked.size())
            differ("the number of nodes", std::to_string(whole.size()),
                   std::to_string(walked.size()));
        for (size_t i = 0; i < whole.size(); i++)
            if (whole[i] != walked[i]) differ("a node", whole[i], walked[i]);
    }
    return 0;
}
