// The "{{ .Field }}" command-line templates of the package managers.
#ifndef QOV_CMD_COMMANDS_PACKAGES_TEMPLATE_H_
#define QOV_CMD_COMMANDS_PACKAGES_TEMPLATE_H_

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qov::cmd::packages {

// The value of a named field, or nothing when there is no field of that name.
using FieldLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// Expands every "{{ .Name }}" (blanks inside the braces optional) to the field's value, copied
// as it is: no quoting, no trimming, so an empty field leaves the blanks around it. Everything
// else is literal. The error describes the first malformed action or unknown field.
std::expected<std::string, std::string> ExpandTemplate(std::string_view tmpl,
                                                       const FieldLookup& field);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_TEMPLATE_H_
