/*
 * Checks how several kinds of Error render as text, and that the kind survives conversion to
 * Error, so that As can hand the original value back or give null for another kind.
 */
#include "fenk/errtools/errtools.h"

#include <gtest/gtest.h>

namespace fenk::errtools {
namespace {

TEST(ErrtoolsTest, TextForms) {
  struct Case {
    Error error;
    std::string text;
  };
  // An empty MultipleErrors still prints its header with a count of 0, and each collected error
  // ends in its own line break.
  const Case cases[] = {
      {InvalidFieldError{"url cannot be empty"}, "invalid field: url cannot be empty"},
      {BodyNotAcceptedError{"no"}, "body not accepted: no"},
      {BodyConsumedError{"again"}, "body already consumed: again"},
      {MultipleErrors{}, "error(s) occured (0): \r\n"},
      {MultipleErrors{{Error::New("first"), InvalidFieldError{"x"}}},
       "error(s) occured (2): \r\nfirst\r\ninvalid field: x\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.Text(), c.text);
}

TEST(ErrtoolsTest, KindIsKept) {
  Error error = BodyConsumedError{"body has already been read"};
  ASSERT_NE(error.As<BodyConsumedError>(), nullptr);
  EXPECT_EQ(error.As<BodyConsumedError>()->reason, "body has already been read");
  EXPECT_EQ(error.As<InvalidFieldError>(), nullptr);
}

}  // namespace
}  // namespace fenk::errtools
