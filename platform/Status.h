// Status: the result of an operation that can fail, as a library hands it to its caller:
// OK, or a code saying what kind of failure and a message saying what failed and why.
//
// Every library reports its failures this way at its boundary, and the caller decides
// where the message goes (standard error, the log, a message box). A Status is one
// pointer, null when OK, so an OK result costs nothing to make, copy or test; only a
// failure allocates its message. No exceptions. The message is a whole phrase that can
// stand after the program's name ("cannot open the database "x.bin": No such file or
// directory"); ToString() puts the code's name before it, for logs and tests.
//
// A Status is a value: the caller owns its copy. Any thread may use its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace quovara {

class [[nodiscard]] Status {
 public:
  enum class Code : uint8_t {
    kOk,
    kNotFound,         // what was asked for is not there
    kCorruption,       // data read is not what it should be (a file that is no database)
    kInvalidArgument,  // what the caller gave cannot be used
    kIOError,          // the system refused a file operation
  };

  // OK.
  Status() noexcept = default;
  static Status OK() noexcept { return Status(); }

  // A failure with `message`, or with "message: detail" when a detail is given (the
  // reason of the system's error, the value that does not fit).
  static Status NotFound(std::string_view message, std::string_view detail = {}) {
    return Status(Code::kNotFound, message, detail);
  }
  static Status Corruption(std::string_view message, std::string_view detail = {}) {
    return Status(Code::kCorruption, message, detail);
  }
  static Status InvalidArgument(std::string_view message, std::string_view detail = {}) {
    return Status(Code::kInvalidArgument, message, detail);
  }
  static Status IOError(std::string_view message, std::string_view detail = {}) {
    return Status(Code::kIOError, message, detail);
  }

  // The system refused: an IOError whose detail is the system's text for `error` (an
  // errno value), as strerror gives it.
  static Status SystemError(std::string_view message, int error) {
    return IOError(message, std::strerror(error));
  }

  Status(const Status& other) : state_(other.state_ ? new State(*other.state_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) state_.reset(other.state_ ? new State(*other.state_) : nullptr);
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  ~Status() = default;

  bool ok() const noexcept { return state_ == nullptr; }
  Code code() const noexcept { return state_ ? state_->code : Code::kOk; }
  bool IsNotFound() const noexcept { return code() == Code::kNotFound; }
  bool IsCorruption() const noexcept { return code() == Code::kCorruption; }
  bool IsInvalidArgument() const noexcept { return code() == Code::kInvalidArgument; }
  bool IsIOError() const noexcept { return code() == Code::kIOError; }

  // The message; empty when OK.
  const std::string& message() const noexcept {
    static const std::string kNone;
    return state_ ? state_->message : kNone;
  }

  // The detail the failure was made with (the system's reason, "Permission denied"), the
  // end of message(); empty when OK or when none was given. A caller that names the file
  // itself shows this alone.
  std::string_view detail() const noexcept {
    if (!state_) return {};
    return std::string_view(state_->message).substr(state_->detailAt);
  }

  // "OK", or the code's name and the message: "IO error: cannot open ...".
  std::string ToString() const {
    if (!state_) return "OK";
    return std::string(CodeName(state_->code)) + ": " + state_->message;
  }

  // The name ToString gives a code.
  static const char* CodeName(Code code) noexcept {
    switch (code) {
      case Code::kOk:
        return "OK";
      case Code::kNotFound:
        return "Not found";
      case Code::kCorruption:
        return "Corruption";
      case Code::kInvalidArgument:
        return "Invalid argument";
      case Code::kIOError:
        return "IO error";
    }
    return "Unknown code";
  }

 private:
  struct State {
    Code code;
    std::string message;
    size_t detailAt;  // where the detail starts in message; its size when there is none
  };

  Status(Code code, std::string_view message, std::string_view detail)
      : state_(new State{code, std::string(message), message.size()}) {
    if (!detail.empty()) {
      state_->message += ": ";
      state_->detailAt = state_->message.size();
      state_->message += detail;
    }
  }

  std::unique_ptr<State> state_;  // null when OK
};

static_assert(sizeof(Status) == sizeof(void*), "an OK Status is one null pointer");

}  // namespace quovara
