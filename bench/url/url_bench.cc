// torq's URL joining beside libcurl's URL API (curl_url_set / curl_url_get, curl_easy_escape),
// the library the HTTP requests load anyway: for each case of the unit tests,
// whether libcurl gives the same address or names the same fault, then the time of one join.
//
//   url_bench      (libcurl linked directly: the benchmark does not go through the dlopen table)
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "torq/url.h"

namespace {

// `base` with `element` as a last path segment through libcurl's URL API: the base parsed (spaces
// escaped), the element's segments escaped with curl_easy_escape and added to the path, and the
// whole parsed again so that libcurl resolves the dot segments.
std::string CurlJoin(const std::string& base, const std::string& element) {
  CURLU* url = curl_url();
  CURLUcode rc = curl_url_set(url, CURLUPART_URL, base.c_str(),
                              CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  char* text = nullptr;
  if (rc == CURLUE_OK) {
    char* path = nullptr;
    curl_url_get(url, CURLUPART_PATH, &path, 0);
    std::string joined = path;
    curl_free(path);
    if (!joined.ends_with('/')) joined += '/';
    std::size_t start = 0;
    for (std::size_t slash; (slash = element.find('/', start)) != std::string::npos;
         start = slash + 1) {
      char* segment = curl_easy_escape(nullptr, element.data() + start, slash - start);
      joined += std::string(segment) + "/";
      curl_free(segment);
    }
    char* last = curl_easy_escape(nullptr, element.data() + start, element.size() - start);
    joined += last;
    curl_free(last);
    rc = curl_url_set(url, CURLUPART_PATH, joined.c_str(), 0);
  }
  if (rc == CURLUE_OK) rc = curl_url_get(url, CURLUPART_URL, &text, 0);
  if (rc == CURLUE_OK) {
    rc = curl_url_set(url, CURLUPART_URL, text, CURLU_NON_SUPPORT_SCHEME);
    curl_free(text);
  }
  if (rc == CURLUE_OK) rc = curl_url_get(url, CURLUPART_URL, &text, 0);
  std::string out;
  if (rc == CURLUE_OK) {
    out = text;
    curl_free(text);
  } else {
    out = std::string("error: ") + curl_url_strerror(rc);
  }
  curl_url_cleanup(url);
  return out;
}

std::string OurJoin(const std::string& base, const std::string& element) {
  auto joined = torq::JoinPath(base, element);
  return joined ? *joined : "error: " + joined.error().Text();
}

struct Case {
  const char* base;
  const char* element;
};

// The joins and the refusals of tests/torq/url_test.cc, then reserved characters in a name.
constexpr Case kCases[] = {
    {"https://h", "f.txt"},
    {"https://h/", "f.txt"},
    {"https://h/up/", "f.txt"},
    {"https://h/up", "f.txt"},
    {"https://h:8443/a/b?token=1", "f.txt"},
    {"https://h/a/./b/../c", "f"},
    {"https://h/a", "../../../etc"},
    {"https://h", "my file #1?.txt"},
    {"https://h", "50%.txt"},
    {"https://h", "\xc3\xbcn\xc3\xaf"},
    {"https://h/my%20dir", "f"},
    {"https://h/my dir", "f"},
    {"https://h", "dir/"},
    {"https://user:pw@h", "f"},
    {"httpbin.local", "f"},
    {"https://[::1]:8080", "f"},
    {"https://exa mple.com", "f"},
    {"https://h:port", "f"},
    {"https://[::1", "f"},
    {"https://h/%zz", "f"},
    {"https://h/\n", "f"},
    {"://h", "f"},
    {"https://h", "a+b=c@d.txt"},
};

template <typename Join>
double NanosecondsPerJoin(Join join) {
  constexpr int kJoins = 200000;
  std::size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kJoins; ++i)
    total += join("https://h:8443/a/b?token=1", "my file.txt").size();
  std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  if (total == 0) std::printf("(nothing joined)\n");
  return took.count() / kJoins;
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::printf("libcurl %s\n\n| base | element | torq | libcurl | same |\n|---|---|---|---|---|\n",
              curl_version_info(CURLVERSION_NOW)->version);
  int same = 0;
  for (const Case& c : kCases) {
    std::string ours = OurJoin(c.base, c.element);
    std::string theirs = CurlJoin(c.base, c.element);
    same += ours == theirs;
    auto cell = [](std::string text) {
      for (char& ch : text) ch = ch == '\n' ? ' ' : ch == '|' ? '/' : ch;
      return "`" + text + "`";
    };
    std::printf("| %s | %s | %s | %s | %s |\n", cell(c.base).c_str(), cell(c.element).c_str(),
                cell(ours).c_str(), cell(theirs).c_str(), ours == theirs ? "yes" : "no");
  }
  std::printf("\nlibcurl gives torq's result in %d of %zu cases\n", same, std::size(kCases));
  std::printf("one join: torq %.0f ns, libcurl %.0f ns\n", NanosecondsPerJoin(OurJoin),
              NanosecondsPerJoin(CurlJoin));
  curl_global_cleanup();
  return 0;
}
