#include "torq/url.h"

#include <gtest/gtest.h>

#include "torq/request.h"

namespace torq {
namespace {

TEST(JoinPathTest, JoinsOneSegment) {
  struct Case {
    std::string base, element, joined;
  };
  const Case cases[] = {
      {"https://h", "f.txt", "https://h/f.txt"},
      {"https://h/", "f.txt", "https://h/f.txt"},
      {"https://h/up/", "f.txt", "https://h/up/f.txt"},
      {"https://h/up", "f.txt", "https://h/up/f.txt"},
      {"https://h:8443/a/b?token=1", "f.txt", "https://h:8443/a/b/f.txt?token=1"},
      {"https://h/a/./b/../c", "f", "https://h/a/c/f"},
      {"https://h/a", "../../../etc", "https://h/etc"},
      {"https://h", "my file #1?.txt", "https://h/my%20file%20%231%3F.txt"},
      {"https://h", "50%.txt", "https://h/50%25.txt"},
      {"https://h", "ünï", "https://h/%C3%BCn%C3%AF"},
      {"https://h/my%20dir", "f", "https://h/my%20dir/f"},
      {"https://h/my dir", "f", "https://h/my%20dir/f"},
      {"https://h", "dir/", "https://h/dir/"},
      {"https://user:pw@h", "f", "https://user:pw@h/f"},
      {"httpbin.local", "f", "httpbin.local/f"},
      {"https://[::1]:8080", "f", "https://[::1]:8080/f"},
  };
  for (const Case& c : cases) {
    auto joined = JoinPath(c.base, c.element);
    ASSERT_TRUE(joined) << c.base << " + " << c.element << ": " << joined.error().Text();
    EXPECT_EQ(*joined, c.joined) << c.base << " + " << c.element;
  }
}

TEST(JoinPathTest, RefusesWhatDoesNotParse) {
  struct Case {
    std::string base, error;
  };
  const Case cases[] = {
      {"https://exa mple.com",
       "parse \"https://exa mple.com\": invalid character \" \" in host name"},
      {"https://h:port", "parse \"https://h:port\": invalid port \":port\" after host"},
      {"https://[::1", "parse \"https://[::1\": missing ']' in host"},
      {"https://h/%zz", "parse \"https://h/%zz\": invalid URL escape \"%zz\""},
      {"https://h/\n", "parse \"https://h/\n\": invalid control character in URL"},
      {"://h", "parse \"://h\": missing protocol scheme"},
  };
  for (const Case& c : cases) {
    auto joined = JoinPath(c.base, "f");
    ASSERT_FALSE(joined) << c.base;
    EXPECT_EQ(joined.error().Text(), c.error);
  }
}

TEST(UrlTest, RedactsThePassword) {
  auto url = ParseUrl("https://me:secret@h/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->Redacted(), "https://me:xxxxx@h/x");
  EXPECT_EQ(url->String(), "https://me:secret@h/x");
}

TEST(UrlTest, AddressesThatDoNotParseHideTheirPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://me:secret@h:port/x",
       "parse \"https://me:xxxxx@h:port/x\": invalid port \":port\" after host"},
      {"https://me:secret@exa mple.com",
       "parse \"https://me:xxxxx@exa mple.com\": invalid character \" \" in host name"},
      // The password holds what breaks the address: the parts it was cut into are hidden too.
      {"https://me:se/cr:et@h/x", "parse \"https://me:xxxxx@h/x\": invalid userinfo"},
      {"https://me:se#cret@h", "parse \"https://me:xxxxx@h\": invalid userinfo"},
      {"https://me:secret@h/%zz", "parse \"https://me:xxxxx@h/%zz\": invalid URL escape \"%zz\""},
      // Nothing to hide.
      {"https://me@h:port", "parse \"https://me@h:port\": invalid port \":port\" after host"},
  };
  for (const auto& [text, error] : cases) {
    auto url = ParseUrl(text);
    ASSERT_FALSE(url) << text;
    EXPECT_EQ(url.error().Text(), error);
    EXPECT_FALSE(url.error().Text().find("secret") != std::string::npos ||
                 url.error().Text().find("cr:et") != std::string::npos);
  }
}

TEST(UrlTest, FormEncoding) {
  EXPECT_EQ(QueryEscape("a b&c=d/é~"), "a+b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(EncodeQuery({{"b", {"2"}}, {"a", {"x y", "1"}}, {"B", {"3"}}}), "B=3&a=x+y&a=1&b=2");
}

TEST(UrlTest, CanonicalHeaderKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"content-type", "Content-Type"},
      {"USER-AGENT", "User-Agent"},
      {"x-a-b", "X-A-B"},
      {"etag", "Etag"},
      {"bad name", "bad name"},
      {"-x", "-X"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CanonicalHeaderKey(in), out) << in;
}

}  // namespace
}  // namespace torq
