// Streams a fuzzed kubeconfig to the decoder in pieces, the fuzzed bytes placed across the edge
// of the first 64 KiB piece, and holds the result to the decoding of the whole text: what the
// stream decodes, the whole text decodes the same, and what the stream refuses the whole text
// refuses too (unless its retry with empty block entries filled in takes it). The same text read
// in short pieces from just before the fuzzed bytes on, which splits UTF-8 sequences between
// reads, must stream the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <tuple>

#include "internal/types/kubeconfig_decode.h"
#include "platform/byte_source.h"
#include "platform/yaml/events.h"

namespace {

using qov::types::KubeConfig;

[[noreturn]] void Fail(const char* what, std::size_t start) {
  std::fprintf(stderr, "%s (fuzzed bytes from offset %zu)\n", what, start);
  std::abort();
}

// A text read whole up to `from`, then at most `piece` bytes at a time.
class ShortReads : public qov::platform::ByteSource {
 public:
  ShortReads(const std::string& text, std::size_t from, std::size_t piece)
      : text_(text), from_(from), piece_(piece) {}
  std::expected<std::size_t, std::string> Read(std::span<char> out) override {
    std::size_t n = std::min(out.size(), text_.size() - at_);
    if (at_ + n > from_) n = std::max(from_ - std::min(at_, from_), std::min(n, piece_));
    std::memcpy(out.data(), text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::string& text_;
  std::size_t from_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

bool Same(const KubeConfig& a, const KubeConfig& b) {
  auto context = [](const auto& e) {
    return std::tie(e.Name, e.Context.Cluster, e.Context.User, e.Context.Namespace);
  };
  auto cluster = [](const auto& e) {
    return std::tie(e.Name, e.Cluster.Server, e.Cluster.Cert, e.Cluster.Insecure);
  };
  auto user = [](const auto& e) { return std::tie(e.Name, e.Auth.Token, e.Auth.Cert, e.Auth.Key); };
  auto same_list = [](const auto& x, const auto& y, auto fields) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [&](const auto& p, const auto& q) { return fields(p) == fields(q); });
  };
  return a.CurrentContext == b.CurrentContext && a.Kind == b.Kind &&
         a.Preferences == b.Preferences && same_list(a.Contexts, b.Contexts, context) &&
         same_list(a.Clusters, b.Clusters, cluster) && same_list(a.Users, b.Users, user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte places the rest: from 32 bytes before the first piece's end to 31 after it,
  // behind a comment that fills the piece.
  const std::size_t start = 65536 - 32 + data[0] % 64;
  const std::size_t piece = 1 + data[0] % 13;
  std::string text = "# " + std::string(start - 3, 'p') + "\n";
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  qov::platform::StringSource source(text);
  KubeConfig streamed;
  const bool streamed_ok = qov::types::DecodeKubeConfigStream(source, streamed);

  KubeConfig whole;
  std::string error;
  const bool whole_ok = qov::types::DecodeKubeConfig(text, "config", whole, error);
  if (streamed_ok && !whole_ok) Fail("the stream decodes what the whole text refuses", start);
  if (streamed_ok && !Same(streamed, whole)) Fail("the stream decodes differently", start);
  if (!streamed_ok && whole_ok && !qov::platform::yaml::FillEmptyBlockEntries(text)) {
    Fail("the stream refuses what the whole text decodes", start);
  }

  ShortReads short_reads(text, start - 16, piece);
  KubeConfig chopped;
  const bool chopped_ok = qov::types::DecodeKubeConfigStream(short_reads, chopped);
  if (chopped_ok != streamed_ok || (chopped_ok && !Same(chopped, streamed))) {
    Fail("short reads stream differently", start);
  }
  return 0;
}
