/*
 * Wraps bare text as an error, and joins several errors into one text that opens with their count.
 */
#include "fenk/errtools/errtools.h"

namespace fenk::errtools {

Error Error::New(std::string text) { return Error(TextError{std::move(text)}); }

std::string MultipleErrors::Text() const {
  std::string text = "error(s) occured (" + std::to_string(errors.size()) + "): \r\n";
  for (const Error& error : errors) {
    text += error.Text();
    text += "\r\n";
  }
  return text;
}

}  // namespace fenk::errtools
