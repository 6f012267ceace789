// XMP reading: the nested-map shape of real packets and clear errors for broken ones.
#include "imaging/metadata/xmp.h"

#include <gtest/gtest.h>

#include "imaging/error.h"

namespace imaging::xmp {
namespace {

// What a photo editor writes: padding, the xpacket wrapper, two descriptions, a Bag, an Alt.
constexpr std::string_view PACKET = R"(<?xpacket begin="﻿" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 5.5.0">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmp:CreatorTool="Velumo 1.0" xmp:Rating="4"/>
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:format>image/jpeg</dc:format>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>holiday</rdf:li>
     <rdf:li>sea</rdf:li>
    </rdf:Bag>
   </dc:subject>
   <dc:title>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Harbour at dusk</rdf:li>
    </rdf:Alt>
   </dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

TEST(Xmp, ReadsPacketIntoNestedMapsByLocalName) {
    std::string padded(PACKET);
    padded += std::string(200, ' ') + '\n' + std::string(4, '\0');
    const InfoMap root = parse_xmp(padded);

    ASSERT_EQ(root.size(), 1u);
    const InfoMap& meta = root.at("xmpmeta").as_map();
    EXPECT_EQ(meta.at("xmptk").as_text(), "XMP Core 5.5.0");
    EXPECT_FALSE(meta.contains("x"));  // namespace declarations are not attributes
    const InfoList& descriptions = meta.at("RDF").as_map().at("Description").as_list();
    ASSERT_EQ(descriptions.size(), 2u);

    const InfoMap& first = descriptions[0].as_map();
    EXPECT_EQ(first, (InfoMap{{"about", ""}, {"CreatorTool", "Velumo 1.0"}, {"Rating", "4"}}));

    const InfoMap& second = descriptions[1].as_map();
    EXPECT_EQ(second.at("format").as_text(), "image/jpeg");
    const InfoValue& bag = second.at("subject").as_map().at("Bag").as_map().at("li");
    EXPECT_EQ(bag, InfoValue(InfoList{"holiday", "sea"}));
    // An item with an attribute keeps its text under "text".
    const InfoMap& alt_item = second.at("title").as_map().at("Alt").as_map().at("li").as_map();
    EXPECT_EQ(alt_item, (InfoMap{{"lang", "x-default"}, {"text", "Harbour at dusk"}}));
}

TEST(Xmp, ElementShapes) {
    struct Case {
        std::string_view xml;
        InfoValue expected;  // the value under the root's name
    };
    const Case cases[] = {
        {"<a>text</a>", "text"},
        {"<a/>", ""},
        {"<a k='v'/>", InfoMap{{"k", "v"}}},
        {"<a k='v'>  </a>", InfoMap{{"k", "v"}}},
        {"<p:a xmlns:p='u' p:k='v'><p:b>1</p:b><c>2</c>ignored</p:a>",
         InfoMap{{"k", "v"}, {"b", "1"}, {"c", "2"}}},
        {"<a><b>1</b><b><c/></b><b>3</b></a>",
         InfoMap{{"b", InfoList{"1", InfoMap{{"c", ""}}, "3"}}}},
        {"<a>x &amp; &#233;</a>", "x & \xC3\xA9"},
        // A prefix that is never declared still reads.
        {"<u:a u:k='v'/>", InfoMap{{"k", "v"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const InfoMap root = parse_xmp(c.xml);
        ASSERT_EQ(root.size(), 1u);
        EXPECT_EQ(root.begin()->second, c.expected);
    }
}

TEST(Xmp, MalformedPacketsAreErrors) {
    std::string deep;
    for (int i = 0; i < MAX_DEPTH + 1; ++i)
        deep += "<a>";
    const std::string_view cases[] = {
        "",   "<a>", "<a></b>", "<a/><b/>", "not xml", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
        deep,
    };
    for (std::string_view xml : cases) {
        SCOPED_TRACE(xml.substr(0, 40));
        try {
            parse_xmp(xml);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(std::string_view(e.what()).starts_with("malformed XMP: ")) << e.what();
            EXPECT_NE(std::string_view(e.what()).find(" at line "), std::string_view::npos);
        }
    }
}

}  // namespace
}  // namespace imaging::xmp
