/*
 * Registers, reads and prints for --json; WantsJson dereferences its lookup unchecked, so it is
 * only for commands given the flag by AddJsonFlag.
 */
#include "cmd/utils/json_output.h"

#include <nlohmann/json.hpp>

#include "platform/output.h"

namespace qov::cmd {

void AddJsonFlag(cli::Command& command) {
  command.Flags().Bool("json", "", false, "Print the result as JSON, for scripts");
}

bool WantsJson(const cli::Command& command) { return command.LookupFlag("json")->GetBool(); }

void PrintJson(const Json& value) {
  platform::Out() << value.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

}  // namespace qov::cmd
