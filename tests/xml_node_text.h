// A rapidxml node written out whole, so that two parses can be compared as text.
#pragma once
#include <rapidxml.hpp>
#include <string>

// Everything of a node that an import could read: kind, name, value, attributes, children.
inline std::string describe(const rapidxml::xml_node<>* n) {
    std::string d = std::to_string((int)n->type()) + "<" + std::string(n->name(), n->name_size()) +
                    ">[" + std::string(n->value(), n->value_size()) + "]";
    for (auto* a = n->first_attribute(); a; a = a->next_attribute())
        d += " " + std::string(a->name(), a->name_size()) + "=" +
             std::string(a->value(), a->value_size());
    for (auto* c = n->first_node(); c; c = c->next_sibling()) d += "{" + describe(c) + "}";
    return d;
}
