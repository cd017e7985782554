/*
 * Checks byte sources over descriptors and over memory: reading in pieces, going back to the
 * start, and ReadAll, which appends the rest of a source to a string. ReadAll has to deliver the
 * same bytes whatever size the source reports, and has to keep what the string already held when a
 * read fails. The last test interrupts a waiting read with signals from a second thread.
 */
#include "platform/byte_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/fs.h"
#include "platform/unique_fd.h"
#include "testing/sandbox.h"

namespace qov::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Reads what is left in pieces of at most `piece` bytes.
std::string ReadInPieces(ByteSource& source, std::size_t piece) {
  // The buffer's size is what limits each read to `piece` bytes; a read of 0 bytes marks the end.
  std::string out, buffer(piece, '\0');
  for (;;) {
    auto n = source.Read(buffer);
    EXPECT_TRUE(n.has_value()) << n.error();
    if (!n || *n == 0) return out;
    EXPECT_LE(*n, piece);
    out.append(buffer.data(), *n);
  }
}

TEST(ByteSourceTest, SourcesReadInPiecesAndGoBackToWhereTheyStarted) {
  TempDir dir;
  WriteFile(dir / "file", "skipped|the rest of the file");
  UniqueFd file(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.valid());
  // "skipped|" is 8 bytes long. Rewind has to come back to this offset and not to the start of the
  // file.
  ASSERT_EQ(::lseek(file.get(), 8, SEEK_SET), 8);
  FdSource from_file(file.get(), "file");
  EXPECT_EQ(ReadInPieces(from_file, 5), "the rest of the file");
  ASSERT_TRUE(from_file.Rewind());
  EXPECT_EQ(ReadInPieces(from_file, 64), "the rest of the file");

  StringSource from_memory("held in memory");
  EXPECT_EQ(ReadInPieces(from_memory, 3), "held in memory");
  ASSERT_TRUE(from_memory.Rewind());
  EXPECT_EQ(ReadInPieces(from_memory, 100), "held in memory");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  FdSource from_pipe(read_end.get(), "pipe");
  // A pipe cannot seek, so going back has to be reported as a failure.
  EXPECT_FALSE(from_pipe.Rewind());
}

TEST(ByteSourceTest, ReadAllKeepsWhatCameBeforeAnError) {
  TempDir dir;
  // A directory can be opened read-only, but reading it fails with EISDIR, which gives a
  // dependable read error.
  UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory.valid());
  FdSource source(directory.get(), "the directory");
  std::string out = "before ";
  auto read = ReadAll(source, out);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), PathError("read", "the directory", EISDIR));
  EXPECT_EQ(out, "before ");

  StringSource text("and after");
  ASSERT_TRUE(ReadAll(text, out).has_value());
  EXPECT_EQ(out, "before and after");
}

// Memory whose size it reports wrongly, as a file that grows or shrinks while it is read does.
class MisreportedSource : public StringSource {
 public:
  MisreportedSource(std::string data, std::size_t reported)
      : StringSource(std::move(data)), reported_(reported) {}
  // Does not go down as bytes are read, so it can be wrong at the end even where it was right at
  // the start.
  std::optional<std::size_t> Remaining() const override { return reported_; }

 private:
  std::size_t reported_;
};

TEST(ByteSourceTest, ReadAllReadsEverythingWhateverTheSizeSaid) {
  const std::string big(200'000, 'x');
  struct Case {
    std::string data;
    std::size_t reported;
  };
  // The sizes are right, too small, too large and 0, for short data and for 200,000 bytes.
  for (const Case& c :
       {Case{"", 0}, Case{"short", 5}, Case{"grew after the size was taken", 3},
        Case{"shrank", 1000}, Case{big, 0}, Case{big, big.size()}, Case{big, 70'000}}) {
    MisreportedSource source(c.data, c.reported);
    std::string out = "kept|";
    ASSERT_TRUE(ReadAll(source, out).has_value());
    EXPECT_EQ(out, "kept|" + c.data) << "reported " << c.reported;
  }

  // Regular files, read from an offset; and a file of the kernel's, whose size reads as 0.
  TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65'536}, big.size()}) {
    WriteFile(dir / "file", "skipped|" + big.substr(0, size));
    UniqueFd file(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::lseek(file.get(), 8, SEEK_SET), 8);
    FdSource source(file.get(), "file");
    std::string out;
    ASSERT_TRUE(ReadAll(source, out).has_value());
    EXPECT_EQ(out, big.substr(0, size));
  }
  // Opened twice because each open has its own offset: both reads start at the beginning and can
  // be compared.
  UniqueFd first(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
  UniqueFd second(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(first.valid() && second.valid());
  FdSource whole(first.get(), "cmdline"), pieces(second.get(), "cmdline");
  std::string out;
  ASSERT_TRUE(ReadAll(whole, out).has_value());
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out, ReadInPieces(pieces, 7));
}

// A handler that does nothing is still needed: by default SIGUSR1 would end the process, and an
// ignored signal would not interrupt the read.
void Ignore(int) {}

TEST(ByteSourceTest, ASignalDoesNotEndARead) {
  // Without SA_RESTART, a signal makes a waiting read fail with EINTR.
  struct sigaction action {
  }, old{};
  action.sa_handler = Ignore;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]);
  // Taken here, on the thread that reads; inside the lambda it would name the writer.
  pthread_t reader = ::pthread_self();
  // The thread owns the write end, so it is closed when the thread is done. Held out here, it
  // would stay open while ReadAll waits for the end of the pipe, and the test would hang.
  std::thread writer([&, write_end = UniqueFd(fds[1])] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::pthread_kill(reader, SIGUSR1);
    }
    ASSERT_EQ(::write(write_end.get(), "late", 4), 4);
  });
  FdSource source(read_end.get(), "pipe");
  std::string out;
  auto read = ReadAll(source, out);
  // Joined before the assertions, because an ASSERT that returns early would destroy a running
  // std::thread and end the program.
  writer.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(out, "late");
}

}  // namespace
}  // namespace qov::platform
