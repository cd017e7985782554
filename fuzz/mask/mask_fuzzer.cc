// Streams a fuzzed text through the replacer that hides several sequences (the values that
// `secenv exec --mask` hides), cut into fuzzed reads, and checks the output against hiding them
// in the whole text at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/commands/txt/stream.h"
#include "platform/literal_replace.h"
#include "txt/stream_testing.h"

namespace t = qov::cmd::txt::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  std::vector<std::string> olds(fdp.ConsumeIntegralInRange(1, 5));
  for (std::string& old : olds) old = fdp.ConsumeRandomLengthString(24);
  t::FuzzedStream stream = t::ConsumeFuzzedStream(fdp);
  const std::string& input = stream.input;

  const std::string want = t::ReferenceHide(input, olds);
  auto hider = qov::platform::LiteralReplacer::Hiding(olds, "***");
  std::size_t next = 0;
  auto cut = [&](std::size_t) { return stream.cuts[next++ % stream.cuts.size()]; };
  auto reader = qov::cmd::txt::Chain(std::make_unique<t::CutReader>(input, cut), hider);
  t::Drained got = t::Drain(*reader, t::Fixed(stream.ask));
  if (!got.error.empty() || got.out != want) {
    std::fprintf(stderr, "%s\n%zu sequences, input %zu bytes: want %zu bytes, got %zu\n",
                 got.error.empty() ? "output differs from the reference" : got.error.c_str(),
                 olds.size(), input.size(), want.size(), got.out.size());
    std::abort();
  }
  return 0;
}
