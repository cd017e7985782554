// The context picker's filter on one keystroke: the items of the kubeconfig named by KUBECONFIG
// are folded once, as the list does when the filter opens; then each prefix of a context's name
// is filtered as if typed, key by key, and the time of each keystroke is reported. The peer, in
// the same run, is the cheapest filter there is: a plain substring search of each item's texts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cmd/commands/kubectl/picker_items.h"
#include "internal/types/kubeconfig.h"
#include "platform/tui/filter.h"

int main(int argc, char** argv) {
  const std::string typed = argc > 1 ? argv[1] : "context-9876";
  auto config = qov::types::TryGetKubeConfig();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().message.c_str());
    return 1;
  }
  namespace tui = qov::platform::tui;
  std::vector<tui::FilterTexts> folded;
  for (const auto& item : qov::cmd::kubectl::ContextItems(*config)) {
    folded.push_back({tui::FoldText(item.main_text), tui::FoldText(item.secondary_text)});
  }
  auto substring = [&](const std::u32string& pattern) {
    std::vector<int> shown;
    for (size_t i = 0; i < folded.size(); ++i) {
      if (folded[i].main.find(pattern) != std::u32string::npos ||
          folded[i].secondary.find(pattern) != std::u32string::npos) {
        shown.push_back(static_cast<int>(i));
      }
    }
    return shown;
  };
  std::vector<double> ms;
  double peer_slowest = 0;
  size_t last_count = 0;
  for (size_t n = 1; n <= typed.size(); ++n) {
    const std::u32string pattern = tui::FoldText(typed.substr(0, n));
    // Each keystroke several times, keeping the fastest, to see the function and not the noise
    // of a shared machine; the slowest keystroke is the figure that counts.
    auto fastest = [&](auto filter) {
      double best = 1e9;
      for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        std::vector<int> shown = filter(pattern);
        auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
        last_count = shown.size();
      }
      return best;
    };
    peer_slowest = std::max(peer_slowest, fastest(substring));
    ms.push_back(fastest([&](const std::u32string& p) { return tui::FilterItems(p, folded); }));
  }
  std::printf(
      "filter over %zu items, typing \"%s\": slowest keystroke %.3f ms, median %.3f ms; "
      "%zu items left; a substring search of the same items: slowest keystroke %.3f ms\n",
      folded.size(), typed.c_str(), *std::max_element(ms.begin(), ms.end()),
      [&] {
        auto sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
      }(),
      last_count, peer_slowest);
  return *std::max_element(ms.begin(), ms.end()) < 10.0 ? 0 : 2;
}
