/*
 * Returns the QOV_VERSION and QOV_DATE macros of qov_version.h as C strings.
 */
#include "cmd/version.h"

#include "qov_version.h"

namespace qov::cmd {

const char* Version() { return QOV_VERSION; }
const char* VersionDate() { return QOV_DATE; }

}  // namespace qov::cmd
