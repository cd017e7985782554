/*
 * Checks the two functions that turn kubeconfig data and kubectl output into picker text. Contexts
 * and clusters are built in memory and compared as whole ordered lists, so a changed order or a
 * dropped duplicate fails too.
 */
#include "cmd/commands/kubectl/picker_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::cmd::kubectl {

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PickerItem, outside the unnamed one.
void PrintTo(const PickerItem& item, std::ostream* os) {
  *os << "{" << item.main_text << " | " << item.secondary_text << "}";
}

namespace {

types::KubeConfigContext Context(std::string name, std::string cluster, std::string ns) {
  return {std::move(name), {std::move(cluster), "u", std::move(ns)}};
}

TEST(PickerItemsTest, ContextItemsShowTheServerWhenTheClusterIsKnown) {
  types::KubeConfig config;
  config.Contexts = {Context("A", "C", "N"), Context("B", "missing", ""), Context("D", "C", ""),
                     Context("E", "", "only-ns"), Context("A", "C", "N2")};
  config.Clusters = {{"C", {"https://s:6443", "", false}}, {"", {"https://nameless", "", false}}};
  config.ClustersMap["C"] = 0;
  // A cluster entry without a name does not count as known.
  config.ClustersMap[""] = 1;

  EXPECT_EQ(ContextItems(config), (std::vector<PickerItem>{
                                      {"A", "https://s:6443 (ns: N)"},
                                      {"B", ""},
                                      {"D", "https://s:6443 (ns: )"},
                                      {"E", "only-ns"},
                                      {"A", "https://s:6443 (ns: N2)"},
                                  }));
}

// One leading "namespace/" is stripped per line; lines left empty are dropped.
TEST(PickerItemsTest, NamespaceNames) {
  struct Case {
    std::string output;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"namespace/default\nnamespace/kube-system\n", {"default", "kube-system"}},
      {"", {}},
      {"\n\nnamespace/\nnamespace/a", {"a"}},
      {"other/x\nplain\nnamespace/team a\n", {"other/x", "plain", "team a"}},
      {"namespace/namespace/x\n", {"namespace/x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamespaceNames(c.output), c.names) << c.output;
  }
}

}  // namespace
}  // namespace qov::cmd::kubectl
