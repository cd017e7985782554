// Error values: small types with a fixed text form, and one handle that holds any of them.
#ifndef QOV_FENK_ERRTOOLS_ERRTOOLS_H_
#define QOV_FENK_ERRTOOLS_ERRTOOLS_H_

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fenk::errtools {

// Any type with `std::string Text() const` is an error kind.
template <typename E>
concept ErrorKind = requires(const E& e) {
  { e.Text() } -> std::convertible_to<std::string>;
};

// An error of any kind. Copyable and cheap to pass around; callers that care about the kind
// ask for it with As<Kind>().
class Error {
 public:
  template <ErrorKind E>
  requires(!std::same_as<std::remove_cvref_t<E>, Error>)
      Error(E error)  // NOLINT(google-explicit-constructor): every kind converts, as in a return
      : impl_(std::make_shared<const Model<E>>(std::move(error))) {}

  // An error that is nothing but its text.
  static Error New(std::string text);

  std::string Text() const { return impl_->Text(); }

  // The held error when it is of kind E, otherwise nullptr.
  template <ErrorKind E>
  const E* As() const {
    auto* model = dynamic_cast<const Model<E>*>(impl_.get());
    return model != nullptr ? &model->error : nullptr;
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual std::string Text() const = 0;
  };
  template <typename E>
  struct Model final : Concept {
    explicit Model(E e) : error(std::move(e)) {}
    std::string Text() const override { return error.Text(); }
    E error;
  };

  std::shared_ptr<const Concept> impl_;
};

struct TextError {
  std::string text;
  std::string Text() const { return text; }
};

// A field of a record holds a value it may not hold.
struct InvalidFieldError {
  std::string reason;
  std::string Text() const { return "invalid field: " + reason; }
};

// Several problems found together, reported in the order they were met.
struct MultipleErrors {
  std::vector<Error> errors;
  std::string Text() const;
};

// A body was given where none may stand.
struct BodyNotAcceptedError {
  std::string reason;
  std::string Text() const { return "body not accepted: " + reason; }
};

// A body that can be read once was asked for again.
struct BodyConsumedError {
  std::string reason;
  std::string Text() const { return "body already consumed: " + reason; }
};

}  // namespace fenk::errtools

#endif  // QOV_FENK_ERRTOOLS_ERRTOOLS_H_
