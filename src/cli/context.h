// An immutable key-value store handed from the root command to the command that runs.
#ifndef QOV_CLI_CONTEXT_H_
#define QOV_CLI_CONTEXT_H_

#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

namespace qov::cli {

// Keys are values of a caller-defined key type with a `name` member: two keys are the same
// only when both the type and the name are, so no other entry can collide with them.
class Context : public std::enable_shared_from_this<Context> {
 public:
  static std::shared_ptr<const Context> Background() {
    return std::shared_ptr<const Context>(new Context(nullptr, typeid(void), "", {}));
  }

  // A new context holding everything this one holds, plus key -> value.
  template <typename Key, typename Value>
  std::shared_ptr<const Context> WithValue(const Key& key, Value value) const {
    return std::shared_ptr<const Context>(new Context(
        shared_from_this(), typeid(Key), std::string(key.name), std::any(std::move(value))));
  }

  // The value stored under the key, or nullptr when absent or of another type.
  template <typename Value, typename Key>
  const Value* Get(const Key& key) const {
    for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
      if (c->key_type_ == typeid(Key) && c->key_name_ == key.name) {
        return std::any_cast<Value>(&c->value_);
      }
    }
    return nullptr;
  }

 private:
  Context(std::shared_ptr<const Context> parent, std::type_index key_type, std::string key_name,
          std::any value)
      : parent_(std::move(parent)),
        key_type_(key_type),
        key_name_(std::move(key_name)),
        value_(std::move(value)) {}

  std::shared_ptr<const Context> parent_;
  std::type_index key_type_;
  std::string key_name_;
  std::any value_;
};

}  // namespace qov::cli

#endif  // QOV_CLI_CONTEXT_H_
