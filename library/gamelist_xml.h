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

// Visits, in file order, the nodes that a whole-file rapidxml parse (flags 0) of f would give as
// the first child element "game" of the document's first element "gameList" and its following
// siblings; each is parsed on its own and lives only during its call. Only one such node and one
// piece of the file are held at a time. Returns false, with *error set, when the file is not
// well-formed as rapidxml judges it or nests deeper than kMaxGamelistDepth; the nodes visited
// before are then to be dropped.
bool walkGameList(FILE* f, const std::function<void(rapidxml::xml_node<>*)>& visit,
                  std::string* error);
