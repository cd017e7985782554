/*
 * Checks the expansion of templates such as "{{ .Prefix }} install", first with a small map as the
 * source of fields and then through a vendor record's TemplateString. ExpandTemplate asks a lookup
 * function for each field and gives either the expanded text or an error message. Text outside the
 * double braces passes through unchanged.
 */
#include "cmd/commands/packages/template.h"

#include <gtest/gtest.h>

#include <map>

#include "cmd/commands/packages/vendor.h"

namespace qov::cmd::packages {
namespace {

// std::less<> lets find take a string_view without building a string. Packages holds shell
// characters and a "%s" to show that values go in exactly as they are.
const std::map<std::string, std::string, std::less<>> kFields = {
    {"Prefix", "apt"}, {"ConfirmOption", ""}, {"Packages", "a<b && 'c' \"d\" $e %s"}};

std::optional<std::string_view> Lookup(std::string_view name) {
  auto it = kFields.find(name);
  // No value means an unknown field, which is an error; an empty value such as ConfirmOption is a
  // known field that expands to nothing.
  if (it == kFields.end()) return std::nullopt;
  return it->second;
}

TEST(ExpandTemplateTest, Expands) {
  struct Case {
    std::string tmpl;
    std::string want;
  };
  // An empty field keeps the spaces on both sides of it, hence the two spaces in "apt  install".
  const Case cases[] = {
      {"apt update", "apt update"},
      {"", ""},
      {"{{ .Prefix }} {{ .ConfirmOption }} install", "apt  install"},
      {"{{.Prefix}}-query", "apt-query"},
      {"{{ .Prefix }}{{ .Prefix }}", "aptapt"},
      {"x {{ .Packages }}", "x a<b && 'c' \"d\" $e %s"},
      {"}} {  .Prefix }", "}} {  .Prefix }"},
      {"echo 'Not available'", "echo 'Not available'"},
  };
  for (const Case& c : cases) {
    auto got = ExpandTemplate(c.tmpl, Lookup);
    ASSERT_TRUE(got) << c.tmpl << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.tmpl;
  }
}

TEST(ExpandTemplateTest, RejectsMalformedTemplates) {
  struct Case {
    std::string tmpl;
    std::string error;
  };
  // The offset is where the opening braces stand: "apt " takes up 0 to 3, so they are at 4.
  const Case cases[] = {
      {"apt {{ .Prefix", "unclosed action at offset 4"},
      {"{{ Prefix }}", "bad action \"{{ Prefix }}\": only fields such as .Prefix are allowed"},
      {"{{ }}", "bad action \"{{ }}\": only fields such as .Prefix are allowed"},
      {"{{ . }}", "bad action \"{{ . }}\": only fields such as .Prefix are allowed"},
      {"{{ .Pre fix }}", "bad action \"{{ .Pre fix }}\": only fields such as .Prefix are allowed"},
      {"{{ .Version }}", "can't evaluate field Version"},
  };
  for (const Case& c : cases) {
    auto got = ExpandTemplate(c.tmpl, Lookup);
    ASSERT_FALSE(got) << c.tmpl << " gave " << *got;
    EXPECT_EQ(got.error(), c.error) << c.tmpl;
  }
}

TEST(TemplateStringTest, ReachesEveryFieldOfTheRecord) {
  // Install is left unset, so its action expands to nothing between the last two bars.
  Vendor v{.Name = "n", .Prefix = "p", .ConfirmOption = "-y", .Packages = "a b", .Info = "i"};
  EXPECT_EQ(v.TemplateString("{{ .Name }}|{{ .Prefix }}|{{ .ConfirmOption }}|{{ .Packages }}|"
                             "{{ .Info }}|{{ .Install }}|"),
            "n|p|-y|a b|i||");
}

TEST(TemplateStringTest, MalformedTemplateIsAnError) {
  Vendor v{.Name = "apt", .Prefix = "apt"};
  auto line = v.TemplateString("{{ .Prefix } install");
  ASSERT_FALSE(line) << *line;
  EXPECT_EQ(line.error(), "unclosed action at offset 0");
}

}  // namespace
}  // namespace qov::cmd::packages
