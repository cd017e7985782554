// Decoding a kubeconfig's text into the model, apart from finding and reading the file.
#ifndef QOV_INTERNAL_TYPES_KUBECONFIG_DECODE_H_
#define QOV_INTERNAL_TYPES_KUBECONFIG_DECODE_H_

#include <expected>
#include <string>
#include <string_view>

#include "internal/types/kubeconfig_model.h"
#include "platform/byte_source.h"

namespace qov::types {

// Fills the lists, CurrentContext, Kind and Preferences of `config` (not the maps) from the
// text, streaming the parser's events. Keys the model does not name are skipped at every level
// and scalars read as text are kept as written; a value of the wrong shape, text that is not
// YAML or not UTF-8 (named `name` in the message) fails with the reason in `error`.
bool DecodeKubeConfig(std::string_view text, std::string_view name, KubeConfig& config,
                      std::string& error);

// The same decoding for a text read from `source` piece by piece as the parser needs it; a
// read error, a malformed byte or more than platform::kMaxReadBytes fail the whole decoding.
bool DecodeKubeConfigStream(platform::ByteSource& source, KubeConfig& config);

// Why a file could not be decoded, worded as DecodeKubeConfig and platform::ReadFile word it.
struct FileDecodeError {
  bool unreadable;  // the file could not be read, rather than not decoded
  std::string cause;
};

// The same decoding for the file at `path`, with errors named by the path. A regular file is
// streamed: read in pieces as the parser needs them and never held whole, next to the model;
// only when the parser refuses it is it read whole, once, for the retry with empty block
// entries filled in. On a failure `config` is left empty.
std::expected<void, FileDecodeError> DecodeKubeConfigFile(const std::string& path,
                                                          KubeConfig& config);

}  // namespace qov::types

#endif  // QOV_INTERNAL_TYPES_KUBECONFIG_DECODE_H_
