#include "cmd/commands/uploads/netcat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "testing/http_test_server.h"
#include "testing/netcat_test_server.h"

namespace qov::cmd::uploads {
namespace {

using ::qov::testing::NetcatTestServer;
using ::testing::StartsWith;
using namespace std::chrono_literals;

NetcatLimits Quick() {
  NetcatLimits limits;
  limits.connect = 1s;
  limits.stall = 1s;
  limits.reply_deadline = 5s;
  return limits;
}

TEST(NetcatTest, SendsTheDataAndReadsTheAnswerUntilClosed) {
  NetcatTestServer server(NetcatTestServer::Script::Answering("https://paste.example/abc\n"));
  std::string data(3 << 20, '\0');
  std::mt19937 generator(7);
  for (char& c : data) c = static_cast<char>(generator());

  auto connection = NetcatConnection::Dial(server.Address(), Quick());
  ASSERT_TRUE(connection) << connection.error();
  uint64_t reported = 0;
  EXPECT_FALSE(connection->WriteAll(data, [&](uint64_t sent) { reported = sent; }));
  NetcatReply reply = connection->ReadUntilClosed();
  EXPECT_FALSE(reply.error) << *reply.error;
  EXPECT_EQ(reply.data, "https://paste.example/abc\n");
  EXPECT_EQ(reported, data.size());
  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_TRUE(server.Received()[0] == data);
}

TEST(NetcatTest, AnswersAreBoundedInTimeAndSize) {
  struct Case {
    std::string name;
    NetcatTestServer::Script script;
    NetcatLimits limits;
    std::string data;
    std::string error_end;
  };
  NetcatLimits small = Quick();
  small.max_reply = 1024;
  NetcatLimits short_deadline = Quick();
  short_deadline.reply_deadline = 500ms;
  NetcatTestServer::Script trickle =
      NetcatTestServer::Script::Answering(std::string(100, 't'), false);
  trickle.trickle = 50ms;
  const Case cases[] = {
      {"never closes", NetcatTestServer::Script::Answering("partial", false), Quick(), "partial",
       ": connection timed out"},
      {"too long", NetcatTestServer::Script::Answering(std::string(4096, 'x')), small,
       std::string(1024, 'x'), ": answer longer than 1024 bytes"},
      {"trickles forever", trickle, short_deadline, "",
       ": no complete answer within the 0.5 s allowed"},
  };
  for (const Case& c : cases) {
    NetcatTestServer server(c.script);
    auto connection = NetcatConnection::Dial(server.Address(), c.limits);
    ASSERT_TRUE(connection) << c.name;
    connection->WriteAll("data");
    NetcatReply reply = connection->ReadUntilClosed();
    ASSERT_TRUE(reply.error) << c.name;
    EXPECT_THAT(*reply.error, StartsWith("read tcp " + server.Address())) << c.name;
    EXPECT_THAT(*reply.error, ::testing::EndsWith(c.error_end)) << c.name;
    if (c.name == "trickles forever") {
      // Some bytes came before the deadline, not all of them.
      EXPECT_GT(reply.data.size(), 0u);
      EXPECT_LT(reply.data.size(), 100u);
    } else {
      EXPECT_EQ(reply.data, c.data) << c.name;
    }
  }
}

TEST(NetcatTest, DialErrors) {
  const std::string closed = "127.0.0.1:" + std::to_string(qov::testing::ClosedPort());
  const std::pair<std::string, std::string> cases[] = {
      {"HTTPS://127.0.0.1:9999",
       "dial tcp: address HTTPS://127.0.0.1:9999: too many colons in address"},
      {"localhost", "dial tcp: address localhost: missing port in address"},
      {"[::1", "dial tcp: address [::1: missing ']' in address"},
      {closed, "dial tcp " + closed + ": connect: connection refused"},
  };
  for (const auto& [address, error] : cases) {
    auto connection = NetcatConnection::Dial(address, Quick());
    ASSERT_FALSE(connection) << address;
    EXPECT_EQ(connection.error(), error);
  }
}

}  // namespace
}  // namespace qov::cmd::uploads
