// XMP metadata: the XML packet read into nested maps.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "imaging/info.h"

namespace imaging::xmp {

// Nesting deeper than this is refused: real packets stay below a dozen levels.
inline constexpr int MAX_DEPTH = 100;

// Reads an XMP packet into nested maps. Keys are the local names of elements and attributes
// (namespace prefixes dropped; namespace declarations left out). An element becomes:
//   - a map when it has child elements or attributes: attributes and children by local name,
//     children that share a name gathered into a list in document order, and the element's
//     text, when it has attributes but no children and some text, under "text";
//   - its text otherwise (empty for an empty element).
// The result holds the root element under its local name, e.g. {"xmpmeta": {"RDF":
// {"Description": {...}}}}; an rdf:Bag, rdf:Seq or rdf:Alt is a map {"li": [...]} (or
// {"li": "..."} with one item).
//
// Trailing NULs and white space of a padded packet are ignored. Malformed XML, a document type
// declaration (entities are not expanded) and nesting beyond MAX_DEPTH throw
// Error("malformed XMP: <reason> at line N").
InfoMap parse_xmp(std::span<const uint8_t> packet);
InfoMap parse_xmp(std::string_view packet);

}  // namespace imaging::xmp
