// Status: each kind of failure keeps its code and message through copies and moves, and OK
// stays OK.
#include "platform/Status.h"

#include <gtest/gtest.h>

#include <utility>

namespace quovara {
namespace {

struct StatusCase {
  Status status;
  Status::Code code;
  const char* message;
  const char* text;    // ToString()
  const char* detail;  // detail()
};

TEST(Status, EachKindKeepsItsCodeAndMessage) {
  const StatusCase cases[] = {
      {Status::OK(), Status::Code::kOk, "", "OK", ""},
      {Status(), Status::Code::kOk, "", "OK", ""},
      {Status::NotFound("no range holds 10.0.0.1"), Status::Code::kNotFound,
       "no range holds 10.0.0.1", "Not found: no range holds 10.0.0.1", ""},
      {Status::Corruption("the database \"a.bin\" is not a database file", "type 0"),
       Status::Code::kCorruption, "the database \"a.bin\" is not a database file: type 0",
       "Corruption: the database \"a.bin\" is not a database file: type 0", "type 0"},
      {Status::InvalidArgument("--type must be 1 to 24"), Status::Code::kInvalidArgument,
       "--type must be 1 to 24", "Invalid argument: --type must be 1 to 24", ""},
      {Status::IOError("cannot open \"x\"", "No such file or directory"), Status::Code::kIOError,
       "cannot open \"x\": No such file or directory",
       "IO error: cannot open \"x\": No such file or directory", "No such file or directory"},
      // An empty detail adds nothing.
      {Status::IOError("cannot write", ""), Status::Code::kIOError, "cannot write",
       "IO error: cannot write", ""},
      // The detail is what was given, even when it holds ": " itself.
      {Status::IOError("cannot read a", "b: c"), Status::Code::kIOError, "cannot read a: b: c",
       "IO error: cannot read a: b: c", "b: c"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.status.ok(), c.code == Status::Code::kOk);
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_EQ(c.status.IsNotFound(), c.code == Status::Code::kNotFound);
    EXPECT_EQ(c.status.IsCorruption(), c.code == Status::Code::kCorruption);
    EXPECT_EQ(c.status.IsInvalidArgument(), c.code == Status::Code::kInvalidArgument);
    EXPECT_EQ(c.status.IsIOError(), c.code == Status::Code::kIOError);
    EXPECT_EQ(c.status.message(), c.message);
    EXPECT_EQ(c.status.ToString(), c.text);
    EXPECT_EQ(c.status.detail(), c.detail);
  }
}

TEST(Status, CopiesOwnTheirMessageAndMovesLeaveOk) {
  Status failure = Status::IOError("cannot read \"in.csv\"", "Permission denied");
  Status copy = failure;
  Status assigned;
  assigned = failure;
  failure = Status::OK();  // the copies keep their own message
  EXPECT_TRUE(failure.ok());
  EXPECT_EQ(copy.ToString(), "IO error: cannot read \"in.csv\": Permission denied");
  EXPECT_EQ(assigned.code(), Status::Code::kIOError);
  EXPECT_EQ(assigned.message(), copy.message());
  EXPECT_EQ(assigned.detail(), "Permission denied");

  Status moved = std::move(copy);
  EXPECT_TRUE(moved.IsIOError());
  assigned = Status::OK();
  EXPECT_TRUE(assigned.ok());
  EXPECT_EQ(assigned.message(), "");
  // Self-assignment keeps the message.
  Status& self = moved;
  moved = self;
  EXPECT_EQ(moved.message(), "cannot read \"in.csv\": Permission denied");
}

}  // namespace
}  // namespace quovara
