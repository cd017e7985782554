#include "platform/yaml/yaml.h"

#include <gtest/gtest.h>

namespace qov::platform::yaml {
namespace {

TEST(YamlTest, EmptyStreamsAreEmptyDocuments) {
  for (const char* text : {"", "\n\n", "# only a comment\n", "---\n", "  \n# c\n---\n"}) {
    auto doc = Parse(text);
    ASSERT_TRUE(doc.has_value()) << text << doc.error();
    EXPECT_TRUE(doc->root().IsNull()) << text;
  }
}

TEST(YamlTest, ErrorsNameThePlace) {
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {"a: [\n", "f.yaml: line 2, column 1: flow sequence without a closing bracket"},
      {"a: 1\na: 2\n", "f.yaml: line 2, column 1: duplicate key"},
      {"a: \"x\n", "f.yaml: line 1, column 5: double-quoted scalar without closing quote"},
  };
  for (const auto& c : cases) {
    auto doc = Parse(c.text, "f.yaml");
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error(), c.error);
  }
}

TEST(YamlTest, TypedReads) {
  auto doc = Parse(
      "text: 01\nquoted: \"true\"\nnothing: ~\nempty:\nflag: True\nold: yes\nword: maybe\n"
      "list: [a]\nmap: {a: b}\n");
  ASSERT_TRUE(doc.has_value());
  Node root = doc->root();
  EXPECT_EQ(*ReadString(root.Get("text")), "01");  // kept as written
  EXPECT_EQ(*ReadString(root.Get("quoted")), "true");
  EXPECT_EQ(*ReadString(root.Get("nothing")), "");
  EXPECT_EQ(*ReadString(root.Get("empty")), "");
  EXPECT_EQ(*ReadString(root.Get("absent")), "");
  EXPECT_EQ(ReadString(root.Get("list")).error(), "at /list: cannot read sequence as text");
  EXPECT_EQ(ReadString(root.Get("map")).error(), "at /map: cannot read mapping as text");

  EXPECT_TRUE(*ReadBool(root.Get("flag")));
  EXPECT_TRUE(*ReadBool(root.Get("old")));
  EXPECT_FALSE(*ReadBool(root.Get("nothing")));
  EXPECT_EQ(ReadBool(root.Get("word")).error(),
            "line 7, column 7: cannot read \"maybe\" as a boolean");
  EXPECT_FALSE(ReadBool(root.Get("quoted")).has_value());  // a quoted text is not a boolean
}

TEST(YamlTest, AliasesAndMergeKeysAreResolved) {
  auto doc = Parse("base: &b {x: 1, y: 2}\ncopy: *b\nmerged:\n  <<: *b\n  y: 3\n");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(*ReadString(doc->root().Get("copy").Get("x")), "1");
  EXPECT_EQ(*ReadString(doc->root().Get("merged").Get("x")), "1");
  EXPECT_EQ(*ReadString(doc->root().Get("merged").Get("y")), "3");
  EXPECT_FALSE(Parse("a: *nowhere\n").has_value());
}

TEST(YamlTest, IterationKeepsDocumentOrder) {
  auto doc = Parse("z: 1\na: 2\nm: [x, y, z]\n");
  ASSERT_TRUE(doc.has_value());
  std::string keys;
  doc->root().ForEachPair([&](std::string_view key, Node) { keys += key; });
  EXPECT_EQ(keys, "zam");
  std::string items;
  doc->root().Get("m").ForEachItem([&](Node item) { items += item.Scalar(); });
  EXPECT_EQ(items, "xyz");
  EXPECT_EQ(doc->root().size(), 3u);
  EXPECT_EQ(doc->root().Get("m").size(), 3u);
}

TEST(YamlTest, QuotedScalarsReadBackUnchanged) {
  const std::string values[] = {
      "",     "plain", "true", "False", "null", "~",      "123",   "-1",     "0x1f", ".5",
      "a: b", "a #b",  "#c",   "a:",    "'q'",  "\"dq\"", "[x]",   "{x}",    "*r",   "&a",
      "!t",   "%p",    "@a",   "`b`",   "|",    ">",      " lead", "trail ", "x\ny", "t\tt",
      "\\",   "ünï",   "y",    "N",     "on",   "-",      "?",     ",",      "a,b",  "\x01\x7f"};
  for (const std::string& value : values) {
    std::string text = "k: " + QuoteScalar(value) + "\n" + QuoteScalar(value) + ": v\n";
    auto doc = Parse(text);
    ASSERT_TRUE(doc.has_value()) << text << doc.error();
    EXPECT_EQ(*ReadString(doc->root().Get("k")), value) << text;
    std::string key;
    doc->root().ForEachPair([&](std::string_view k, Node) {
      if (k != "k") key = k;
    });
    if (value != "k") {
      EXPECT_EQ(key, value) << text;
    }
  }
  EXPECT_EQ(QuoteScalar("plain/text-1"), "plain/text-1");
  EXPECT_EQ(QuoteScalar(""), "\"\"");
}

TEST(YamlTest, EmitterLayout) {
  Emitter out;
  EXPECT_EQ(out.Finish(), "{}\n");
  out.BeginMapping("group");
  out.String("key", "");
  out.Bool("flag", true);
  out.EndMapping();
  out.String("top", "x y");
  EXPECT_EQ(out.Finish(), "group:\n    key: \"\"\n    flag: true\ntop: x y\n");
}

}  // namespace
}  // namespace qov::platform::yaml
