// The host's callbacks, driven directly as a filter would call them.
#include "host/RequestContext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace quovara {
namespace {

// Builds a RequestContext from a fixed sample request and calls its function pointers the way a
// filter does, then compares what comes back. Reads go through GetServerVariable and GetHeader,
// changes through SetHeader and AddHeader. A change has to show in three places: later reads, the
// header list in Request(), and the record in Outcome(). The size argument goes in as the buffer's
// size and comes back as the size used or needed, so a test that reads twice sets it again in
// between. A failure is told by FALSE together with errno.
FilterRequest SampleRequest() {
  FilterRequest request;
  request.url = "/shop/item.asp?id=7";
  request.headers = {{"Host", "www.example.com"}, {"User-Agent", "probe"}};
  request.remoteAddr = "1.2.3.4";
  // Present but empty: the SERVER_NAME case expects success with size 1, the terminator alone, and
  // not ENOENT.
  request.serverName = "";
  request.scriptName = "/shop/item.asp";
  return request;
}

// Reads a value through one of the two copying callbacks.
enum class Source { ServerVariable, Header };

struct ReadCase {
  Source source;
  const char* name;
  DWORD size;         // the caller's buffer size
  bool ok;            // expected result
  // Compared on success and on ERANGE only; in the ENOENT rows this number is not checked.
  DWORD sizeAfter;    // expected size afterwards
  const char* value;  // expected text when ok
  int error;          // expected errno when not ok
};

class RequestContextRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RequestContextRead, CopiesWithinTheCallersSize) {
  const ReadCase& c = GetParam();
  RequestContext request(SampleRequest());
  char buffer[64];
  // The fill makes a stray write visible: after a failed call every byte must still be '#'.
  std::memset(buffer, '#', sizeof buffer);
  DWORD size = c.size;
  // Cleared so that an error left by an earlier call cannot pass for this one's.
  errno = 0;
  // The callbacks take a non-const char pointer for the name, hence the cast here and in the other
  // tests.
  char* name = const_cast<char*>(c.name);
  BOOL ok = c.source == Source::ServerVariable
                ? request.Context()->GetServerVariable(request.Context(), name, buffer, &size)
                : request.PreprocHeaders()->GetHeader(request.Context(), name, buffer, &size);
  EXPECT_EQ(ok != FALSE, c.ok);
  if (c.ok) {
    EXPECT_STREQ(buffer, c.value);
    EXPECT_EQ(size, c.sizeAfter);
  } else {
    EXPECT_EQ(errno, c.error);
    if (c.error == ERANGE) {
      EXPECT_EQ(size, c.sizeAfter);
    }
    // Nothing at all is written on failure.
    for (char b : buffer) ASSERT_EQ(b, '#');
  }
}

// The sizes probe the edge where text and terminator just fit. "/shop/item.asp?id=7" has 19
// characters, so 19 fails with ERANGE and asks for 20. The header name "url" gives the URL with
// its query, while the variable "URL" gives the 14 characters of the path, hence 15. The sample
// sets neither method nor version, so the "GET" and "HTTP/1.1" rows check what a FilterRequest
// holds when they are left alone.
INSTANTIATE_TEST_SUITE_P(
    Buffers, RequestContextRead,
    ::testing::Values(ReadCase{Source::ServerVariable, "REMOTE_ADDR", 80, true, 8, "1.2.3.4", 0},
                      ReadCase{Source::ServerVariable, "REMOTE_ADDR", 8, true, 8, "1.2.3.4", 0},
                      ReadCase{Source::ServerVariable, "REMOTE_ADDR", 7, false, 8, "", ERANGE},
                      ReadCase{Source::ServerVariable, "REMOTE_ADDR", 0, false, 8, "", ERANGE},
                      ReadCase{Source::ServerVariable, "SERVER_NAME", 1, true, 1, "", 0},
                      ReadCase{Source::ServerVariable, "QUERY_STRING", 64, false, 64, "", ENOENT},
                      ReadCase{Source::ServerVariable, "HTTP_USER_AGENT", 64, true, 6, "probe", 0},
                      ReadCase{Source::ServerVariable, "URL", 64, true, 15, "/shop/item.asp", 0},
                      ReadCase{Source::Header, "url", 64, true, 20, "/shop/item.asp?id=7", 0},
                      ReadCase{Source::Header, "url", 19, false, 20, "", ERANGE},
                      ReadCase{Source::Header, "Host:", 64, true, 16, "www.example.com", 0},
                      ReadCase{Source::Header, "HOST:", 64, true, 16, "www.example.com", 0},
                      ReadCase{Source::Header, "Referer:", 64, false, 64, "", ENOENT},
                      ReadCase{Source::Header, "Host", 63, true, 16, "www.example.com", 0},
                      ReadCase{Source::Header, ":", 64, false, 64, "", ENOENT},
                      ReadCase{Source::Header, "METHOD", 64, true, 4, "GET", 0},
                      ReadCase{Source::Header, "version", 64, true, 9, "HTTP/1.1", 0},
                      ReadCase{Source::ServerVariable, "SERVER_PROTOCOL", 64, true, 9, "HTTP/1.1",
                               0},
                      ReadCase{Source::ServerVariable, "REMOTE_HOST", 64, true, 8, "1.2.3.4", 0},
                      ReadCase{Source::ServerVariable, "HTTPS", 64, true, 4, "off", 0},
                      ReadCase{Source::ServerVariable, "SERVER_PORT_SECURE", 64, true, 2, "0", 0},
                      ReadCase{Source::ServerVariable, "HTTP_user_agent", 64, true, 6, "probe", 0},
                      ReadCase{Source::ServerVariable, "HTTP_", 64, false, 64, "", ENOENT},
                      ReadCase{Source::ServerVariable, "REMOTE_PORT", 64, false, 64, "", ENOENT}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      // Test names must be unique within the suite. "Host:" and "Host" both shrink to "Host" here,
      // and only their sizes, 64 and 63, keep the two labels apart; a new row needs a differing
      // name or size too.
      std::string label = info.param.source == Source::Header ? "Header_" : "Variable_";
      for (const char* p = info.param.name; *p; ++p) {
        // GoogleTest does not accept colons in a test name, so they are dropped, and underscores
        // go with them. The cast is needed because isalnum is undefined for negative values.
        if (std::isalnum(static_cast<unsigned char>(*p))) label += *p;
      }
      return label + "_size" + std::to_string(info.param.size);
    });

TEST(RequestContext, SetHeaderIsRecordedAndSeenByLaterReads) {
  RequestContext request(SampleRequest());
  auto* headers = request.PreprocHeaders();
  headers->SetHeader(request.Context(), const_cast<char*>("X-Country-Short:"),
                     const_cast<char*>("US"));
  headers->SetHeader(request.Context(), const_cast<char*>("Host:"),
                     const_cast<char*>("other.example"));
  char buffer[64];
  DWORD size = sizeof buffer;
  ASSERT_TRUE(
      headers->GetHeader(request.Context(), const_cast<char*>("x-country-short:"), buffer, &size));
  EXPECT_STREQ(buffer, "US");
  // The first read left 3 in size, for "US" and its terminator; without the reset the 14 bytes of
  // "other.example" would not fit.
  size = sizeof buffer;
  ASSERT_TRUE(headers->GetHeader(request.Context(), const_cast<char*>("Host:"), buffer, &size));
  EXPECT_STREQ(buffer, "other.example");
  // The record holds the names as the filter passed them, colon included, whereas the request's
  // own list holds them without it.
  const HeaderList expected = {{"X-Country-Short:", "US"}, {"Host:", "other.example"}};
  EXPECT_EQ(request.Outcome().headersSet, expected);
  // The request as the application gets it: replaced in place, new ones behind.
  const HeaderList now = {
      {"Host", "other.example"}, {"User-Agent", "probe"}, {"X-Country-Short", "US"}};
  EXPECT_EQ(request.Request().headers, now);
}

TEST(RequestContext, EmptyValueRemovesAHeader) {
  const FilterRequest original = SampleRequest();
  RequestContext request(original);
  auto* headers = request.PreprocHeaders();
  headers->SetHeader(request.Context(), const_cast<char*>("User-Agent:"), const_cast<char*>(""));
  char buffer[64];
  DWORD size = sizeof buffer;
  EXPECT_FALSE(
      headers->GetHeader(request.Context(), const_cast<char*>("User-Agent:"), buffer, &size));
  size = sizeof buffer;
  // The variable is read from the same changed headers, so a removal has to hide it here as well.
  EXPECT_FALSE(request.Context()->GetServerVariable(
      request.Context(), const_cast<char*>("HTTP_USER_AGENT"), buffer, &size));
  // The parentheses around the HeaderList keep the preprocessor from splitting the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(request.Request().headers, (HeaderList{{"Host", "www.example.com"}}));
  EXPECT_EQ(original.headers.size(), 2u) << "the caller's request is never changed";
}

// The nginx host's rules: SetHeader replaces the first of a name and removes its
// repeats, AddHeader appends, reads join repeats with ", ".
class RepeatedHeaders : public ::testing::Test {
 protected:
  // Three repeats in two spellings, with Host between them, so that both the order and the
  // case-blind matching can be seen. It is built anew on each call, which lets a test compare
  // against the unchanged list afterwards.
  FilterRequest Original() const {
    FilterRequest request = SampleRequest();
    request.headers = {{"X-Dup", "a"}, {"Host", "www.example.com"}, {"x-dup", "b"}, {"X-Dup", "c"}};
    return request;
  }

  BOOL Set(const char* name, const char* value) {
    return headers_->SetHeader(context_.Context(), const_cast<char*>(name),
                               const_cast<char*>(value));
  }
  BOOL Add(const char* name, const char* value) {
    return headers_->AddHeader(context_.Context(), const_cast<char*>(name),
                               const_cast<char*>(value));
  }
  // GetHeader's answer, or "(ENOENT)" and the like when it fails.
  std::string Get(const char* name) {
    char buffer[64];
    DWORD size = sizeof buffer;
    errno = 0;
    if (headers_->GetHeader(context_.Context(), const_cast<char*>(name), buffer, &size)) {
      // The return type is std::string, so the text is copied before the local buffer goes away.
      return buffer;
    }
    return errno == ENOENT ? "(ENOENT)" : "(other)";
  }
  // Like Get, but for server variables, and without telling one failure from another.
  std::string Variable(const char* name) {
    char buffer[64];
    DWORD size = sizeof buffer;
    if (context_.Context()->GetServerVariable(context_.Context(), const_cast<char*>(name), buffer,
                                              &size)) {
      return buffer;
    }
    return "(failed)";
  }

  // Must stay declared before headers_, whose initializer calls it: members are initialized in the
  // order of declaration. Each test gets a fixture of its own, so changes do not carry over.
  RequestContext context_{Original()};
  HTTP_FILTER_PREPROC_HEADERS* headers_ = context_.PreprocHeaders();
};

TEST_F(RepeatedHeaders, AreJoinedOnRead) {
  EXPECT_EQ(Get("X-Dup:"), "a, b, c");
  // Case does not matter and neither does a missing colon when reading; SetHeader and AddHeader do
  // insist on the colon.
  EXPECT_EQ(Get("x-DUP"), "a, b, c");
  // Underscores in the variable's name stand for the hyphens of the header's.
  EXPECT_EQ(Variable("HTTP_X_DUP"), "a, b, c");
  ASSERT_TRUE(Add("X-Dup:", "d"));
  EXPECT_EQ(Get("X-Dup:"), "a, b, c, d");
  // A single one is read as it is, also after a joined read.
  EXPECT_EQ(Get("Host:"), "www.example.com");
}

TEST_F(RepeatedHeaders, SetReplacesTheFirstAndRemovesTheRepeats) {
  ASSERT_TRUE(Set("X-DUP:", "z"));
  EXPECT_EQ(Get("X-Dup:"), "z");
  // The first keeps its place and the name the client gave it.
  EXPECT_EQ(context_.Request().headers, (HeaderList{{"X-Dup", "z"}, {"Host", "www.example.com"}}));
  // The added repeat goes to the end of the list, and setting Host afterwards must leave both
  // X-Dup entries where they are.
  ASSERT_TRUE(Add("X-Dup:", "y"));
  ASSERT_TRUE(Set("Host:", "other"));
  EXPECT_EQ(context_.Request().headers,
            (HeaderList{{"X-Dup", "z"}, {"Host", "other"}, {"X-Dup", "y"}}));
  // The record keeps the filter's spelling "X-DUP:", although the request still says "X-Dup". Sets
  // and adds are recorded in separate lists.
  EXPECT_EQ(context_.Outcome().headersSet, (HeaderList{{"X-DUP:", "z"}, {"Host:", "other"}}));
  EXPECT_EQ(context_.Outcome().headersAdded, (HeaderList{{"X-Dup:", "y"}}));
}

TEST_F(RepeatedHeaders, AnEmptyValueRemovesThemAllAndAnAbsentOneIsAdded) {
  ASSERT_TRUE(Set("X-Dup:", ""));
  EXPECT_EQ(Get("X-Dup:"), "(ENOENT)");
  EXPECT_EQ(Variable("HTTP_X_DUP"), "(failed)");
  // Removing a header that is not there counts as success and leaves no entry behind.
  ASSERT_TRUE(Set("X-Absent:", ""));
  ASSERT_TRUE(Set("X-New:", "1"));
  // The first call added X-New, so this one finds it and replaces the value; a single entry with
  // "2" remains.
  ASSERT_TRUE(Set("X-New:", "2"));
  EXPECT_EQ(context_.Request().headers, (HeaderList{{"Host", "www.example.com"}, {"X-New", "2"}}));
}

TEST_F(RepeatedHeaders, AllRawListsTheHeadersAsTheFilterNowSeesThem) {
  // The lines take 10 + 23 + 10 + 10 = 53 bytes, 54 with the terminator, which fits Variable's
  // 64-byte buffer. A fixture with much longer headers would turn this into "(failed)".
  EXPECT_EQ(Variable("ALL_RAW"), "X-Dup: a\r\nHost: www.example.com\r\nx-dup: b\r\nX-Dup: c\r\n");
  ASSERT_TRUE(Set("X-Dup:", ""));
  ASSERT_TRUE(Add("X-New:", "1"));
  EXPECT_EQ(Variable("ALL_RAW"), "Host: www.example.com\r\nX-New: 1\r\n");
}

TEST_F(RepeatedHeaders, BadNamesAndLineBreaksAreRefusedAndChangeNothing) {
  // Each row breaks a rule for names or values: a blank or parentheses in the name, no closing
  // colon, nothing before the colon, or a line break in the name or the value.
  const struct {
    const char* name;
    const char* value;
    // clang-format off
  } refused[] = {
      {"Bad Name:", "1"}, {"X-Dup", "1"},          {"url", "/elsewhere"}, {":", "1"},
      {"", "1"},          {"X-(Dup):", "1"},       {"X-Dup:", "a\r\nX-Evil: 1"},
      {"X-Dup:", "a\n"}, {"X-Dup:\r\nX-Evil:", "1"},
  };
  // clang-format on
  for (const auto& r : refused) {
    errno = 0;
    EXPECT_FALSE(Set(r.name, r.value)) << r.name;
    EXPECT_EQ(errno, EINVAL) << r.name;
    // Reset again, or the EINVAL from Set would satisfy the check on Add.
    errno = 0;
    EXPECT_FALSE(Add(r.name, r.value)) << r.name;
    EXPECT_EQ(errno, EINVAL) << r.name;
  }
  EXPECT_EQ(context_.Request().headers, Original().headers);
  EXPECT_EQ(Get("url"), "/shop/item.asp?id=7");
  EXPECT_TRUE(context_.Outcome().headersSet.empty());
  EXPECT_TRUE(context_.Outcome().headersAdded.empty());
}

TEST(RequestContext, VersionIsTheRequestsOwn) {
  FilterRequest original = SampleRequest();
  // Differs from the "HTTP/1.1" that the read cases expect, so a fixed answer would fail here.
  original.version = "HTTP/1.0";
  RequestContext request(original);
  char buffer[64];
  DWORD size = sizeof buffer;
  ASSERT_TRUE(request.PreprocHeaders()->GetHeader(request.Context(), const_cast<char*>("version"),
                                                  buffer, &size));
  EXPECT_STREQ(buffer, "HTTP/1.0");
  size = sizeof buffer;
  ASSERT_TRUE(request.Context()->GetServerVariable(
      request.Context(), const_cast<char*>("SERVER_PROTOCOL"), buffer, &size));
  EXPECT_STREQ(buffer, "HTTP/1.0");
}

TEST(RequestContext, SendResponseHeaderRecordsStatusAndBlock) {
  RequestContext request(SampleRequest());
  // The block travels as an integer argument and is expected back byte for byte, with its closing
  // empty line.
  const char* block = "Location: http://a/\r\n\r\n";
  EXPECT_TRUE(request.Context()->ServerSupportFunction(
      request.Context(), SF_REQ_SEND_RESPONSE_HEADER, const_cast<char*>("302 Redirect"),
      reinterpret_cast<ULONG_PTR>(block), 0));
  // An ASSERT, since the lines below dereference the optional and must not run when it is empty.
  ASSERT_TRUE(request.Outcome().response.has_value());
  EXPECT_EQ(request.Outcome().response->status, "302 Redirect");
  EXPECT_EQ(request.Outcome().response->headers, block);
  EXPECT_FALSE(request.Context()->ServerSupportFunction(request.Context(), SF_REQ_GET_CONNID,
                                                        nullptr, 0, 0));
}

TEST(RequestContext, MissingArgumentsFailCleanly) {
  RequestContext request(SampleRequest());
  // More than the 8 bytes REMOTE_ADDR needs, so the last call below can fail only because of its
  // null buffer, and the change from 10 to 8 shows that the size was reported.
  DWORD size = 10;
  EXPECT_FALSE(request.Context()->GetServerVariable(nullptr, const_cast<char*>("REMOTE_ADDR"),
                                                    nullptr, &size));
  EXPECT_FALSE(request.Context()->GetServerVariable(request.Context(), nullptr, nullptr, &size));
  EXPECT_FALSE(request.PreprocHeaders()->SetHeader(request.Context(), nullptr, nullptr));
  // A null buffer with a large size reports the size needed instead of writing.
  EXPECT_FALSE(request.Context()->GetServerVariable(
      request.Context(), const_cast<char*>("REMOTE_ADDR"), nullptr, &size));
  EXPECT_EQ(size, 8u);
}

TEST(RequestContext, StatusNames) {
  EXPECT_EQ(FilterStatusName(SF_STATUS_REQ_NEXT_NOTIFICATION), "SF_STATUS_REQ_NEXT_NOTIFICATION");
  EXPECT_EQ(FilterStatusName(SF_STATUS_REQ_HANDLED_NOTIFICATION),
            "SF_STATUS_REQ_HANDLED_NOTIFICATION");
  EXPECT_EQ(FilterStatusName(SF_STATUS_REQ_FINISHED_KEEP_CONN), "SF_STATUS_REQ_FINISHED_KEEP_CONN");
  // A value without a name comes out as hexadecimal, padded to eight digits.
  EXPECT_EQ(FilterStatusName(7), "0x00000007");
}

}  // namespace
}  // namespace quovara
