// Reading a gamelist XML a piece at a time, so that its size and its depth never decide the
// memory or the stack that an import takes.
#pragma once
#include <cstdio>
#include <functional>
#include <rapidxml.hpp>
#include <string>

// The deepest element nesting a gamelist is read with: the list, its entries and their fields,
// with room to spare. A deeper file counts as not well-formed.
constexpr int kMaxGamelistDepth = 32;

// The most bytes one walked node may take, and the most its parsed nodes may take beside it: it is
// parsed whole, within what a 64 MB console leaves beside a launcher kept under 40 MB.
constexpr size_t kMaxGamelistEntryBytes = 1024 * 1024;

// How much of the file one read takes.
constexpr size_t kGamelistPieceBytes = 64 * 1024;

// Visits, in file order, the nodes that a whole-file rapidxml parse (flags 0) of f would give as
// the first child element "game" of the document's first element "gameList" and its following
// siblings; each is parsed on its own and lives only during its call. Only one such node and a
// few pieces of the file are held at a time: everything else is checked as it passes. Returns
// false, with *error set, when the file is not well-formed as rapidxml judges it, nests deeper
// than kMaxGamelistDepth or has a walked node whose text or nodes take over
// kMaxGamelistEntryBytes; the nodes visited before are then to be dropped. A walk in pieces of
// another size (at least a byte) gives the same, the tests and the fuzzer putting the pieces'
// boundaries where they like; small ones gather a long walked node slowly, a piece at a time.
bool walkGameList(FILE* f, const std::function<void(rapidxml::xml_node<>*)>& visit,
                  std::string* error, size_t pieceBytes = kGamelistPieceBytes);

// The most bytes the last walk held at once: its buffers and its parser's nodes.
size_t lastGamelistWalkPeakBytes();
