// XMP packet reader over expat: elements and attributes by local name into nested maps.
#include "imaging/metadata/xmp.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/error.h"

namespace imaging::xmp {
namespace {

// "x:xmpmeta" -> "xmpmeta". The parser runs without namespace processing, so a packet that
// uses a prefix it never declares (common in hand-edited files) still reads.
std::string_view local_name(const char* name) {
    std::string_view n(name);
    const size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool is_namespace_declaration(std::string_view name) {
    return name == "xmlns" || name.starts_with("xmlns:");
}

struct Node {
    std::string name;
    InfoMap map;
    std::string text;
    bool has_children = false;
};

// Adds a child's value; a second child of the same name turns the entry into a list.
void add_child(InfoMap& map, std::string name, InfoValue value) {
    auto it = map.find(name);
    if (it == map.end()) {
        map.emplace(std::move(name), std::move(value));
    } else if (it->second.is_list()) {
        std::get<InfoList>(it->second.value).push_back(std::move(value));
    } else {
        InfoList list;
        list.push_back(std::move(it->second));
        list.push_back(std::move(value));
        it->second = InfoValue(std::move(list));
    }
}

struct Builder {
    XML_Parser parser = nullptr;
    std::vector<Node> stack;
    InfoMap root;
    std::string failure;  // our own reason for stopping the parser

    void stop(std::string reason) {
        failure = std::move(reason);
        XML_StopParser(parser, XML_FALSE);
    }

    static void on_start(void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* b = static_cast<Builder*>(user);
        if (b->stack.size() >= static_cast<size_t>(MAX_DEPTH)) {
            b->stop("nesting too deep");
            return;
        }
        if (!b->stack.empty()) b->stack.back().has_children = true;
        Node node;
        node.name = local_name(name);
        for (const XML_Char** a = attrs; a[0] != nullptr; a += 2) {
            if (is_namespace_declaration(a[0])) continue;
            node.map.insert_or_assign(std::string(local_name(a[0])), InfoValue(a[1]));
        }
        b->stack.push_back(std::move(node));
    }

    static void on_end(void* user, const XML_Char*) {
        auto* b = static_cast<Builder*>(user);
        Node node = std::move(b->stack.back());
        b->stack.pop_back();
        InfoValue value;
        if (node.has_children) {
            value = InfoValue(std::move(node.map));
        } else if (!node.map.empty()) {
            if (node.text.find_first_not_of(" \t\r\n") != std::string::npos)
                node.map.insert_or_assign("text", InfoValue(std::move(node.text)));
            value = InfoValue(std::move(node.map));
        } else {
            value = InfoValue(std::move(node.text));
        }
        add_child(b->stack.empty() ? b->root : b->stack.back().map, std::move(node.name),
                  std::move(value));
    }

    static void on_text(void* user, const XML_Char* s, int len) {
        auto* b = static_cast<Builder*>(user);
        if (!b->stack.empty()) b->stack.back().text.append(s, static_cast<size_t>(len));
    }

    // A packet has no use for a document type; refusing it keeps entity expansion out.
    static void on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Builder*>(user)->stop("document type declarations are not allowed");
    }
};

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

bool is_padding(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

InfoMap parse_xmp(std::string_view packet) {
    while (!packet.empty() && is_padding(packet.back()))
        packet.remove_suffix(1);
    while (!packet.empty() && is_padding(packet.front()))
        packet.remove_prefix(1);
    if (packet.size() > static_cast<size_t>(INT_MAX)) throw Error("malformed XMP: too large");

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) throw Error("out of memory");
    Builder builder;
    builder.parser = parser.get();
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), &Builder::on_start, &Builder::on_end);
    XML_SetCharacterDataHandler(parser.get(), &Builder::on_text);
    XML_SetStartDoctypeDeclHandler(parser.get(), &Builder::on_doctype);

    if (XML_Parse(parser.get(), packet.data(), static_cast<int>(packet.size()), XML_TRUE) !=
        XML_STATUS_OK) {
        std::string reason = builder.failure.empty()
                                 ? std::string(XML_ErrorString(XML_GetErrorCode(parser.get())))
                                 : builder.failure;
        throw Error("malformed XMP: " + reason + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
    return std::move(builder.root);
}

InfoMap parse_xmp(std::span<const uint8_t> packet) {
    return parse_xmp(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()));
}

}  // namespace imaging::xmp
