// Just enough of std::expected for the fuzz targets, which libFuzzer needs built by clang: the
// clang of Debian 12 cannot compile libstdc++ 12's <expected>. Force-included with -include;
// does nothing where the library provides the real one.
#ifndef QOV_FUZZ_COMMON_EXPECTED_COMPAT_H_
#define QOV_FUZZ_COMMON_EXPECTED_COMPAT_H_

#include <version>

#ifndef __cpp_lib_expected
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Supplies value-or-error results when the library lacks them. A function returns either a plain
// value or an unexpected wrapping an error, and the converting constructors of expected turn
// either into the result. The general template keeps both alternatives in one variant, while the
// void specialization stores just an optional error. Callers test the result first, then read the
// side that is present.
template <class E>
class unexpected {
 public:
  template <class G = E>
  constexpr explicit unexpected(G&& e) : e_(std::forward<G>(e)) {}
  constexpr const E& error() const& { return e_; }
  constexpr E& error() & { return e_; }
  constexpr E&& error() && { return std::move(e_); }

 private:
  E e_;
};
// Lets unexpected(e) deduce its type, which the constructor's own parameter G cannot do for E.
// Taking E by value makes a string literal deduce const char*, which can still build a std::string
// error.
template <class E>
unexpected(E) -> unexpected<E>;

// Matches the bare type alone, so callers strip const and references first.
template <class T>
inline constexpr bool kIsUnexpected = false;
template <class E>
inline constexpr bool kIsUnexpected<unexpected<E>> = true;

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // Default construction means success with a value-initialized T, and is available just when T
  // has a default constructor.
  constexpr expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // The constraints keep this greedy constructor from taking another expected or an unexpected,
  // which a T constructible from nearly anything would otherwise swallow as a value.
  template <class U = T>
  requires(std::is_constructible_v<T, U> && !std::is_same_v<std::remove_cvref_t<U>, expected> &&
           !kIsUnexpected<std::remove_cvref_t<U>>) constexpr expected(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // Choosing the alternative by index, not by type, keeps errors distinct from values even when T
  // and E are both std::string.
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const { return v_.index() == 0; }
  constexpr explicit operator bool() const { return has_value(); }
  // std::get checks the index, so reading the value of a failed result throws
  // std::bad_variant_access; error() on a success does the same.
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  constexpr T& value() { return std::get<0>(v_); }
  constexpr const T& value() const { return std::get<0>(v_); }
  template <class U>
  constexpr T value_or(U&& other) const& {
    // Copies the stored value, since the object is const here; the fallback is converted to T just
    // when there is an error.
    return has_value() ? **this : static_cast<T>(std::forward<U>(other));
  }
  constexpr E& error() { return std::get<1>(v_); }
  constexpr const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // The empty optional is the success state.
  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(std::move(u).error()) {}

  constexpr bool has_value() const { return !e_.has_value(); }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr void operator*() const {}
  // Requires a failed result: dereferencing an empty optional is undefined, unlike the throwing
  // std::get above.
  constexpr E& error() { return *e_; }
  constexpr const E& error() const { return *e_; }

 private:
  std::optional<E> e_;
};

}  // namespace std
#endif  // __cpp_lib_expected

#endif  // QOV_FUZZ_COMMON_EXPECTED_COMPAT_H_
