// The spool's bound and its errors, on small sources.
#include "cmd/commands/uploads/spool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/byte_source.h"
#include "testing/sandbox.h"

namespace qov::cmd::uploads {
namespace {

using ::testing::IsEmpty;

// A source that fails after giving its data.
class FailingSource : public platform::ByteSource {
 public:
  std::expected<std::size_t, std::string> Read(std::span<char> out) override {
    if (given_) return std::unexpected(std::string("read f: input/output error"));
    given_ = true;
    out[0] = 'a';
    return 1;
  }

 private:
  bool given_ = false;
};

std::string Content(const Spool& spool) {
  std::string data(spool.size, '\0');
  EXPECT_EQ(::read(spool.file.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
  return data;
}

TEST(SpoolTest, HoldsUpToTheBoundFromTheFirstByte) {
  testing::TempDir dir;
  const std::string data(100000, 'd');
  platform::StringSource at_bound(data);
  auto spool = SpoolInput(at_bound, "standard input", dir.path(), data.size());
  ASSERT_TRUE(spool) << spool.error();
  EXPECT_EQ(spool->size, data.size());
  EXPECT_TRUE(Content(*spool) == data);
  EXPECT_THAT(testing::Listing(dir.path()), IsEmpty());

  platform::StringSource empty("");
  spool = SpoolInput(empty, "standard input", dir.path(), data.size());
  ASSERT_TRUE(spool) << spool.error();
  EXPECT_EQ(spool->size, 0u);
}

TEST(SpoolTest, RefusesWhatItCannotHold) {
  testing::TempDir dir;
  platform::StringSource past_bound(std::string((3 << 20) + 1, 'd'));
  auto spool = SpoolInput(past_bound, "standard input", dir.path(), 3 << 20);
  ASSERT_FALSE(spool);
  EXPECT_EQ(spool.error(),
            "standard input: more than the 3 MiB an upload over HTTP may hold; nothing was sent");

  FailingSource failing;
  spool = SpoolInput(failing, "f", dir.path());
  ASSERT_FALSE(spool);
  EXPECT_EQ(spool.error(), "read f: input/output error");

  platform::StringSource any("x");
  spool = SpoolInput(any, "f", dir / "missing");
  ASSERT_FALSE(spool);
  EXPECT_EQ(spool.error(), "f: cannot be held for the upload: open " + (dir / "missing") +
                               ": no such file or directory; nothing was sent");
  EXPECT_THAT(testing::Listing(dir.path()), IsEmpty());
}

}  // namespace
}  // namespace qov::cmd::uploads
