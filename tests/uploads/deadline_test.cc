// The upload deadline's test seam may only shorten the deadline.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "cmd/commands/uploads/common.h"

namespace qov::cmd::uploads {
namespace {

using std::chrono::milliseconds;

TEST(UploadDeadlineTest, TheTestVariableOnlyShortensTheDeadline) {
  const milliseconds real = std::chrono::minutes(5) + std::chrono::seconds(64);
  constexpr std::uint64_t kSize = 64 * 16 * 1024;  // 64 s at the slowest pace counted
  struct Case {
    const char* fault;
    const char* value;  // null: unset
    milliseconds want;
  } cases[] = {
      {"unset", nullptr, real},
      {"shorter_shortens", "1500", milliseconds(1500)},
      {"zero_removed_the_deadline", "0", real},
      {"negative", "-1", real},
      {"longer_than_the_real_deadline", "86400000", real},
      {"past_the_integer_range", "99999999999999999999999", real},
      {"not_a_number", "soon", real},
      {"number_and_text", "1500ms", real},
      {"leading_blank", " 1500", real},
  };
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("qov_TEST_UPLOAD_DEADLINE_MS");
    } else {
      setenv("qov_TEST_UPLOAD_DEADLINE_MS", c.value, 1);
    }
    EXPECT_EQ(UploadDeadline(kSize).count(), c.want.count()) << c.fault;
  }
  unsetenv("qov_TEST_UPLOAD_DEADLINE_MS");
}

}  // namespace
}  // namespace qov::cmd::uploads
