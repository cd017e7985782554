// The program's version and the date of its sources, as the build wrote them.
#ifndef QOV_CMD_VERSION_H_
#define QOV_CMD_VERSION_H_

namespace qov::cmd {

// "0.1.0", or "0.1.0+git64b7cd5" when built from a git checkout.
const char* Version();
// "2026-12-15": the last commit's date in a checkout.
const char* VersionDate();

}  // namespace qov::cmd

#endif  // QOV_CMD_VERSION_H_
