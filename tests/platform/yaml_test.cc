/*
 * Exercises reading YAML into a tree, typed reads from its nodes, flattening to two levels, and
 * writing it back. Most tests parse a short text, stop if that failed, and then look nodes up from
 * the root by key. Errors come back as values whose exact wording is compared, so a change of a
 * message or of a counted position shows here. The quoting test closes the circle by parsing what
 * the quoting function wrote.
 */
#include "platform/yaml/yaml.h"

#include <gtest/gtest.h>

#include "testing/alias_bomb.h"

namespace qov::platform::yaml {
namespace {

TEST(YamlTest, EmptyStreamsAreEmptyDocuments) {
  // A "---" marker with nothing after it also gives a null root, so callers need not treat an
  // empty file apart.
  for (const char* text : {"", "\n\n", "# only a comment\n", "---\n", "  \n# c\n---\n"}) {
    auto doc = Parse(text);
    ASSERT_TRUE(doc.has_value()) << text << doc.error();
    EXPECT_TRUE(doc->root().IsNull()) << text;
  }
}

TEST(YamlTest, ErrorsNameThePlace) {
  // Syntax errors count lines and columns from 1, UTF-8 errors count bytes from 0. In the third
  // case "ok: 1\n" and "bad: \"" take 6 bytes each, so the bad byte is at 12. An open bracket is
  // reported where the input ends, an open quote just past the quote.
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {"a: [\n", "f.yaml: line 2, column 1: flow sequence without a closing bracket"},
      {"%\xfa\n", "f.yaml: invalid UTF-8 at byte offset 1"},
      {"ok: 1\nbad: \"\xed\xa0\x80\"\n", "f.yaml: invalid UTF-8 at byte offset 12"},
      {"a: \"x\n", "f.yaml: line 1, column 5: double-quoted scalar without closing quote"},
  };
  for (const auto& c : cases) {
    auto doc = Parse(c.text, "f.yaml");
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error(), c.error);
  }
}

TEST(YamlTest, AliasExpansionIsBounded) {
  auto bomb = Parse(testing::AliasBomb(), "f.yaml");
  ASSERT_FALSE(bomb.has_value());
  EXPECT_EQ(bomb.error(), "f.yaml: its aliases expand to more than 1000000 nodes");

  // Shared anchors are counted once per use, not once per path to them.
  auto fits = Parse("a: &a [x, x, x]\nb: &b [*a, *a, *a]\nc: [*b, *b, *b]\n");
  // The list under c stands for 3 * 3 * 3 = 27 scalars once expanded, far below the limit.
  ASSERT_TRUE(fits.has_value()) << fits.error();
  EXPECT_EQ(fits->root().Get("c").size(), 3u);

  // The alias stands inside the very node it names, so expanding it would never end.
  auto self = Parse("a: &a [x, *a]\n", "f.yaml");
  EXPECT_FALSE(self.has_value());
}

TEST(YamlTest, ParserWarningsDoNotFailAndNoMessageShowsAnAddress) {
  auto doc = Parse("%FOO bar\n---\na: b\n");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(*ReadString(doc->root().Get("a")), "b");

  // These texts lead the parser into different kinds of complaint. Whether each one is refused is
  // left open; what counts is that a refusal carries neither a pointer ("0x") nor wording about
  // allocation.
  for (const char* text : {"a: [\n", "a: b: c\n", "- a\nb: c\n", "%YAML 1.2\n%YAML 1.2\n---\na\n",
                           "&a &b x\n", "a: !<> x\n", "{a: 1\n", "--- |\n  a\n b\n"}) {
    auto bad = Parse(text, "f.yaml");
    if (bad) continue;
    EXPECT_EQ(bad.error().find("0x"), std::string::npos) << bad.error();
    EXPECT_EQ(bad.error().find("alloc"), std::string::npos) << bad.error();
  }
}

TEST(YamlTest, DuplicateKeysAreKeptAndTheLastWins) {
  auto doc = Parse("a: 1\nb: x\na: 2\n", "f.yaml", DuplicateKeys::kLastWins);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(*ReadString(doc->root().Get("a")), "2");
  // Both pairs named a stay in the tree and are counted; only the lookup by key prefers the later
  // one.
  EXPECT_EQ(doc->root().size(), 3u);
  // Without the third argument a repeated key is an error, placed at its second appearance.
  EXPECT_EQ(Parse("a: 1\na: 2\n", "f.yaml").error(), "f.yaml: line 2, column 1: duplicate key");
}

TEST(YamlTest, EscapesThatMakeNoUtf8AreNotText) {
  // A lone surrogate escape either fails to parse or fails to read as text.
  auto doc = Parse("k: \"\\ud800\"\n");
  if (doc) {
    EXPECT_FALSE(ReadString(doc->root().Get("k")).has_value());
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
  // Null, empty and absent all read as empty text, so a caller that must tell them apart cannot do
  // it through this read.
  EXPECT_EQ(*ReadString(root.Get("nothing")), "");
  EXPECT_EQ(*ReadString(root.Get("empty")), "");
  EXPECT_EQ(*ReadString(root.Get("absent")), "");
  EXPECT_EQ(ReadString(root.Get("list")).error(), "at /list: cannot read sequence as text");
  EXPECT_EQ(ReadString(root.Get("map")).error(), "at /map: cannot read mapping as text");

  EXPECT_TRUE(*ReadBool(root.Get("flag")));
  // Words such as yes count as true and a null counts as false; other text is an error, not false.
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
  // The own y replaces the merged 2, while x above comes through the merge key.
  EXPECT_EQ(*ReadString(doc->root().Get("merged").Get("y")), "3");
  EXPECT_FALSE(Parse("a: *nowhere\n").has_value());

  // Own keys win wherever the merge key stands; of merged mappings the first listed wins; an
  // anchor defined again applies from there on.
  doc = Parse(
      "a: &a {k: a, only_a: 1}\nb: &b {k: b, only_b: 2}\n"
      "m:\n  k: own\n  <<: [*a, *b]\nn: {<<: [*a, *b]}\nx: &a again\ny: *a\n");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  Node m = doc->root().Get("m");
  EXPECT_EQ(*ReadString(m.Get("k")), "own");
  EXPECT_EQ(*ReadString(m.Get("only_a")), "1");
  EXPECT_EQ(*ReadString(m.Get("only_b")), "2");
  // Here n has no k of its own, so the order of the list decides and a comes before b.
  EXPECT_EQ(*ReadString(doc->root().Get("n").Get("k")), "a");
  EXPECT_EQ(*ReadString(doc->root().Get("y")), "again");
}

TEST(YamlTest, IterationKeepsDocumentOrder) {
  auto doc = Parse("z: 1\na: 2\nm: [x, y, z]\n");
  ASSERT_TRUE(doc.has_value());
  std::string keys;
  // The keys are deliberately out of alphabetical order, so a sorted container would give "amz"
  // and fail.
  doc->root().ForEachPair([&](std::string_view key, Node) { keys += key; });
  EXPECT_EQ(keys, "zam");
  std::string items;
  doc->root().Get("m").ForEachItem([&](Node item) { items += item.Scalar(); });
  EXPECT_EQ(items, "xyz");
  EXPECT_EQ(doc->root().size(), 3u);
  EXPECT_EQ(doc->root().Get("m").size(), 3u);
}

// Two levels become one list: a mapping value's pairs follow it under its key; merges and aliases
// are followed; anything deeper stays one value of its kind.
TEST(YamlTest, FlattenListsTwoLevelsInDocumentOrder) {
  auto doc = Parse(
      "base: &b {x: \"1\"}\ng:\n  <<: *b\n  y: ~\n  deep: {z: 2}\n  seq: [a]\ncopy: *b\nk: v\n"
      "empty: {}\n",
      "", DuplicateKeys::kLastWins);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  FlatDocument flat = Flatten(doc->root());
  EXPECT_EQ(flat.root.kind, Node::Kind::kMapping);
  std::string listed;
  // Each pair is written as group/key=kind:text, which puts order, grouping and quoting into one
  // comparison. A top-level pair has an empty group, and a collection has empty text.
  for (const FlatPair& p : flat.pairs) {
    listed += std::string(p.group) + "/" + std::string(p.key) + "=" +
              std::string(KindName(p.value.kind)) + ":" + std::string(p.value.text) +
              (p.value.plain ? "" : "(quoted)") + " ";
  }
  EXPECT_EQ(listed,
            "/base=mapping: base/x=scalar:1(quoted) /g=mapping: g/x=scalar:1(quoted) g/y=null:~ "
            "g/deep=mapping: g/seq=sequence: /copy=mapping: copy/x=scalar:1(quoted) /k=scalar:v "
            "/empty=mapping: ");
  // An error about a flattened value names the place of its node.
  const FlatPair& deep = flat.pairs[5];
  // The index follows from the list above: base, base/x, g, g/x, g/y, then g/deep. This check
  // stops the test if the order changes, before the error text is compared for the wrong pair.
  ASSERT_EQ(deep.key, "deep");
  EXPECT_EQ(ReadString(deep.value).error(), "at /g/deep: cannot read mapping as text");

  // A root that is not a mapping has no pairs to list; its kind is still kept in the flat root.
  for (const char* text : {"- a\n", "just text\n", ""}) {
    auto other = Parse(text);
    ASSERT_TRUE(other.has_value()) << text;
    FlatDocument none = Flatten(other->root());
    EXPECT_EQ(none.root.kind, other->root().kind()) << text;
    EXPECT_TRUE(none.pairs.empty()) << text;
  }
}

TEST(YamlTest, QuotedScalarsReadBackUnchanged) {
  // Left bare, many of these would read as something else: a null, a boolean, a number, an
  // indicator, a comment, or a line break such as U+0085 and U+2028. Two literals are split
  // because the b that follows would be taken as another hex digit of the escape.
  const std::string values[] = {"",
                                "plain",
                                "true",
                                "False",
                                "null",
                                "~",
                                "123",
                                "-1",
                                "0x1f",
                                ".5",
                                "a: b",
                                "a #b",
                                "#c",
                                "a:",
                                "'q'",
                                "\"dq\"",
                                "[x]",
                                "{x}",
                                "*r",
                                "&a",
                                "!t",
                                "%p",
                                "@a",
                                "`b`",
                                "|",
                                ">",
                                " lead",
                                "trail ",
                                "x\ny",
                                "t\tt",
                                "\\",
                                "ünï",
                                "y",
                                "N",
                                "on",
                                "-",
                                "?",
                                ",",
                                "a,b",
                                "\x01\x7f",
                                "<<",
                                "\xC2\x85",
                                "a\xE2\x80\xA8"
                                "b",
                                "\xE2\x80\xA9",
                                "\xEF\xBB\xBF"
                                "bom",
                                "x\xC2\x85"};
  for (const std::string& value : values) {
    // The same text goes out as a value and as a key, since a colon or a leading "?" can matter
    // differently in the two places.
    std::string text = "k: " + QuoteScalar(value) + "\n" + QuoteScalar(value) + ": v\n";
    auto doc = Parse(text);
    ASSERT_TRUE(doc.has_value()) << text << doc.error();
    EXPECT_EQ(*ReadString(doc->root().Get("k")), value) << text;
    std::string key;
    // Picks out the key that is not the fixed k; a value of "k" could not be told apart, hence the
    // condition below.
    doc->root().ForEachPair([&](std::string_view k, Node) {
      if (k != "k") key = k;
    });
    if (value != "k") {
      EXPECT_EQ(key, value) << text;
    }
  }
  EXPECT_EQ(QuoteScalar("plain/text-1"), "plain/text-1");
  // Written bare, an empty string would read back as a null.
  EXPECT_EQ(QuoteScalar(""), "\"\"");
}

TEST(YamlTest, EmitterLayout) {
  Emitter out;
  // An emitter with nothing written gives an empty mapping, not an empty file. It can still be
  // written to after Finish, and the "{}" does not appear in the later result.
  EXPECT_EQ(out.Finish(), "{}\n");
  out.BeginMapping("group");
  out.String("key", "");
  out.Bool("flag", true);
  out.EndMapping();
  // Quotes are used where needed: a space inside does not call for them, an empty value does.
  // Nested keys are indented by four spaces.
  out.String("top", "x y");
  EXPECT_EQ(out.Finish(), "group:\n    key: \"\"\n    flag: true\ntop: x y\n");
}

}  // namespace
}  // namespace qov::platform::yaml
