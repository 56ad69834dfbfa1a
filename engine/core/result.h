#pragma once
// Fallible operations return their value or an English sentence that travels
// unchanged to the user. Exceptions never cross a module boundary.

#include <optional>
#include <string>
#include <utility>

#include "core/fatal.h"

namespace plo {

struct Unit {};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design

  static Result failure(std::string message) {
    Result r;
    r.error_ = std::move(message);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & {
    PLO_CHECK(ok());
    return *value_;
  }
  const T& value() const& {
    PLO_CHECK(ok());
    return *value_;
  }
  T&& value() && {
    PLO_CHECK(ok());
    return std::move(*value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    PLO_CHECK(!ok());
    return error_;
  }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

using Status = Result<Unit>;

// Builds a failed result of any type: `return fail("The pot must be ...");`
struct Failure {
  std::string message;
  template <class T>
  operator Result<T>() && {  // NOLINT: implicit by design
    return Result<T>::failure(std::move(message));
  }
};
inline Failure fail(std::string message) { return Failure{std::move(message)}; }
inline Status ok() { return Status(Unit{}); }

}  // namespace plo
