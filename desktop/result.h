/*
 * Holds either alternative in one variant, picked by the implicit constructors, so a function can
 * return a plain value or an Error and its caller tests before reading.
 */
#pragma once
// The desktop program's fallible results: a value or an English sentence.

#include <string>
#include <utility>
#include <variant>

namespace desktop {

struct Error {
  std::string text;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  // Index 0 is the value, 1 the Error.
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Throws std::bad_variant_access if an Error is held.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Throws likewise on success.
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

// Stands in as the value where success carries no data.
struct Done {};
using Status = Result<Done>;

}  // namespace desktop
