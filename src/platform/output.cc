#include "platform/output.h"

namespace qov::platform {

Output& Out() {
  static Output out(stdout);
  return out;
}

Output& Err() {
  static Output err(stderr);
  return err;
}

Output& endl(Output& output) {
  output << '\n';
  output.Flush();
  return output;
}

Output& flush(Output& output) {
  output.Flush();
  return output;
}

}  // namespace qov::platform
