// jq on a command's JSON output: what a script reading it gets.
#ifndef QOV_TESTS_TESTING_JQ_H_
#define QOV_TESTS_TESTING_JQ_H_

#include <gtest/gtest.h>

#include <string>

#include "testing/sandbox.h"

namespace qov::testing {

// What `jq -j FILTER` prints for `json` (raw texts, no newlines added). A document jq cannot
// read fails the test.
inline std::string Jq(const Sandbox& sandbox, const std::string& filter, const std::string& json) {
  RunResult r = sandbox.RunProgram({"jq", "-j", filter}, json);
  EXPECT_EQ(r.status, 0) << "jq " << filter << ": " << r.err << "on:\n" << json;
  return r.out;
}

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_JQ_H_
