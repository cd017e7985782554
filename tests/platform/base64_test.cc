/*
 * Checks that Base64Encode and Base64Decode undo each other on known pairs, and that the decoder
 * gives no value at all for malformed input.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

namespace qov::platform {
namespace {

TEST(Base64Test, Rfc4648VectorsRoundTrip) {
  // The length 3 keeps the zero byte, at which a plain literal would end.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {":", "Og=="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), encoded) << encoded;
    EXPECT_EQ(Base64Decode(encoded), plain) << encoded;
  }
}

TEST(Base64Test, RejectsWhatIsNotPaddedStandardBase64) {
  // "-" belongs to the URL-safe alphabet, so it is refused here.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm-v", "Zg==Zg==", "=Zg="}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace qov::platform
