// Test support: a YAML alias bomb, the few hundred bytes that expand to billions of nodes.
#ifndef QOV_TESTS_TESTING_ALIAS_BOMB_H_
#define QOV_TESTS_TESTING_ALIAS_BOMB_H_

#include <string>

namespace qov::testing {

// The deepest anchor of AliasBomb(), for a document that puts the whole expansion under a key.
inline constexpr char kAliasBombTop[] = "*a10";

// Eleven levels of anchors, a0 to a10, each aliasing the one above nine times: 434 bytes for
// 9^11 nodes.
inline std::string AliasBomb() {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 10; ++level) {
    std::string up = "*a" + std::to_string(level - 1);
    std::string name = "a" + std::to_string(level);
    text += name + ": &" + name + " [" + up;
    for (int i = 1; i < 9; ++i) text += ", " + up;
    text += "]\n";
  }
  return text;
}

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_ALIAS_BOMB_H_
