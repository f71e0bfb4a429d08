#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace qel {

// The outcome of a helper whose shape the system leaves open: success, or the error
// number (errno, a Windows-numbered code, or 0 when there is none) and a text for the log
// that says why. A plain value: copy it, keep it, hand it on. Nobody may ignore one.
class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string text, int error_number = 0) {
    return Status(std::move(text), error_number, false);
  }

  bool IsOk() const { return ok_; }
  int ErrorNumber() const { return error_number_; }
  const std::string& ErrorText() const { return error_text_; }

 private:
  Status() = default;
  Status(std::string text, int error_number, bool ok)
      : ok_(ok), error_number_(error_number), error_text_(std::move(text)) {}

  bool ok_ = true;
  int error_number_ = 0;
  std::string error_text_;
};

// A value, or the Status that says why there is none (never an Ok one).
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), status_(Status::Ok()) {}  // NOLINT: implicit on purpose
  Result(Status error) : status_(std::move(error)) { assert(!status_.IsOk()); }  // NOLINT

  bool IsOk() const { return value_.has_value(); }
  const T& Value() const& { return *value_; }
  T& Value() & { return *value_; }
  T TakeValue() { return std::move(*value_); }
  const Status& GetStatus() const { return status_; }
  int ErrorNumber() const { return status_.ErrorNumber(); }
  const std::string& ErrorText() const { return status_.ErrorText(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace qel
