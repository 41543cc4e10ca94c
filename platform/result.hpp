#pragma once
// Errors cross module boundaries as values: a Result holds either a value or an error text.
#include <string>
#include <utility>
#include <variant>

namespace zirvanta {

struct Error {
  std::string text;
};

/// `E` is an error that says more than its text (it has a `text` member too).
template <typename T, typename E = Error>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(state_).text; }
  /// The error, to pass on from a function of another result type (ZIRVANTA_TRY).
  const E& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

struct Unit {};

}  // namespace zirvanta

/// Declares `name` as the result of the expression that follows; when that holds an error, the
/// enclosing function returns it unchanged: `ZIRVANTA_TRY(key, read_stored_key(store, id));`
#define ZIRVANTA_TRY(name, ...)   \
  auto name = (__VA_ARGS__);      \
  if (!name) return name.failure()
