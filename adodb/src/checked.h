// The one result of the client's functions that parse or check a text (a
// connection setting, a names-file line, a location): the value, or the
// reason it is refused, in words that never repeat the text (it may hold a
// password). What the public interface raises is adodb::Error; a Checked
// refusal becomes one where a caller of the interface asked.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace adodb::detail {

template <typename T>
class [[nodiscard]] Checked {
 public:
  Checked(T value) : value_(std::move(value)) {}  // NOLINT: a sound value converts
  static Checked Refused(std::string reason) {
    Checked refused;
    refused.reason_ = std::move(reason);
    return refused;
  }

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why the text is refused; empty when it is sound.
  const std::string& reason() const { return reason_; }

 private:
  Checked() = default;
  std::optional<T> value_;
  std::string reason_;
};

// A check that has no value to give: sound, or refused with its reason.
struct Sound {};
using Verdict = Checked<Sound>;
inline Verdict Accepted() { return Sound{}; }
inline Verdict Refused(std::string reason) { return Verdict::Refused(std::move(reason)); }

}  // namespace adodb::detail
