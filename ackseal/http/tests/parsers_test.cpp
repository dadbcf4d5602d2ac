// URL parts, the request head, the reply header collector and both body collectors, driven by
// tables of byte-exact cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ackseal/http/body_collector.h"
#include "ackseal/http/chunked_body.h"
#include "ackseal/http/http_request.h"
#include "ackseal/http/reply_header.h"
#include "foundation/stream.h"

#include "http_url.h"

namespace quillon::ackseal {
namespace {

// Copies the stream's whole contents into a string so it can be compared with expected bytes.
std::string Contents(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

TEST(HttpUrl, SplitsIntoParts) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  };
  // The scheme defaults to http, an absent port stays 0, an empty path becomes a slash and the
  // query stays in the path.
  const Case cases[] = {
      {"http://tsa.example.net/tsp", "http", "tsa.example.net", 0, "/tsp"},
      {"http://tsa.example.net:8080", "http", "tsa.example.net", 8080, "/"},
      {"tsa.example.net:81/a/b?x=1", "http", "tsa.example.net", 81, "/a/b?x=1"},
      {"https://h/", "https", "h", 0, "/"},
      // Digits that are no port number leave the port unset.
      {"http://h:80x/p", "http", "h", 0, "/p"},
      {"http://h:99999/p", "http", "h", 0, "/p"},
      {"http://h:/p", "http", "h", 0, "/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpUrl url = SplitUrl(c.url);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
  }
}

TEST(HttpRequest, HeadCarriesHostPortConnectionAndLength) {
  THttpRequest request;
  request.method = "POST";
  request.host = "tsa";
  request.port = 8080;
  request.path = "/";
  request.body = "abc";
  request.AddHeader("Content-Type: application/timestamp-query");
  // The head order is Host, Connection, extra fields, then Content-Length, which is sent only for
  // a non-empty body; the port joins Host only when it is not 0.
  EXPECT_EQ(FormatRequestHead(request, false, ""),
            "POST / HTTP/1.1\r\nHost: tsa:8080\r\nConnection: close\r\n"
            "Content-Type: application/timestamp-query\r\nContent-Length: 3\r\n\r\n");

  request.method.clear();
  request.port = 0;
  request.body.clear();
  request.extra_headers.clear();
  // An empty method is sent as GET, the true flag gives keep-alive, and a non-empty authorization
  // adds Proxy-Authorization.
  EXPECT_EQ(FormatRequestHead(request, true, "Basic eDp5"),
            "GET / HTTP/1.1\r\nHost: tsa\r\nConnection: keep-alive\r\n"
            "Proxy-Authorization: Basic eDp5\r\n\r\n");
}

TEST(HttpRequest, PathBecomesAbsoluteOnce) {
  THttpRequest request;
  request.host = "tsa";
  request.port = 81;
  request.path = "/x";
  MakePathAbsolute(request);
  EXPECT_EQ(request.path, "http://tsa:81/x");
  // The second call sees an already absolute path and leaves it unchanged.
  MakePathAbsolute(request);
  EXPECT_EQ(request.path, "http://tsa:81/x");
}

// Field names match in any case, Proxy-Authenticate values pile up in order, a repeated
// Content-Length keeps the last value, Chunked is recognised in any case and unknown fields are
// ignored.
TEST(ReplyHeader, CollectsStatusFieldsAndFirstBodyBytes) {
  const std::string reply =
      "HTTP/1.1 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: NTLM\r\n"
      "proxy-authenticate: Basic realm=\"r\"\r\n"
      "Content-Length: 1\r\n"
      "Content-Length: 12\r\n"
      "Proxy-Connection: keep-alive\r\n"
      "Transfer-Encoding: Chunked\r\n"
      "X: y\r\n"
      "\r\nbody";
  // Whole, and one byte at a time.
  for (const bool bytewise : {false, true}) {
    TCollector collector;
    TCollector::Result result = TCollector::Result::NeedMore;
    if (bytewise) {
      for (const char c : reply) result = collector.Feed(std::string_view(&c, 1));
    } else {
      result = collector.Feed(reply);
    }
    ASSERT_EQ(result, TCollector::Result::Complete);
    EXPECT_EQ(collector.Protocol(), "HTTP/1.1");
    EXPECT_EQ(collector.StatusCode(), "407");
    EXPECT_EQ(collector.Reason(), "Proxy Authentication Required");
    const TEntityHeader& header = collector.Header();
    EXPECT_EQ(header.proxy_authenticate, (std::vector<std::string>{"NTLM", "Basic realm=\"r\""}));
    EXPECT_EQ(header.content_length, "12");
    EXPECT_TRUE(header.KeepAlive());
    EXPECT_TRUE(header.Chunked());
    // Fed byte by byte, the collector is complete at the empty line and takes nothing after it, so
    // the body bytes it keeps are empty.
    EXPECT_EQ(collector.BodyBytes(), bytewise ? "" : "body");
  }
}

TEST(ReplyHeader, AcceptsOrRejects) {
  struct Case {
    const char* name;
    std::string bytes;
    TCollector::Result result;
  };
  const Case cases[] = {
      {"four-character field line", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n",
       TCollector::Result::Complete},
      {"three-character line", "HTTP/1.1 200 OK\r\nA:b\r\n\r\n", TCollector::Result::Rejected},
      {"status line without code", "HTTP/1.1\r\n\r\n", TCollector::Result::Rejected},
      {"empty header", "\r\n", TCollector::Result::Rejected},
      {"no empty line yet", "HTTP/1.1 200 OK\r\nA: b\r\n", TCollector::Result::NeedMore},
      {"bare LF does not end a line", "HTTP/1.1 200 OK\n\n", TCollector::Result::NeedMore},
      {"header beyond the limit", "HTTP/1.1 200 OK\r\n" + std::string(300, 'x'),
       TCollector::Result::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 256-byte limit lets the 300-byte case exceed it before any empty line arrives.
    TCollector collector(256);
    EXPECT_EQ(collector.Feed(c.bytes), c.result);
  }
}

TEST(ContentLengthBody, SizesAndLimits) {
  struct Case {
    const char* name;
    const char* content_length;  // null: no field
    std::vector<std::string> pieces;
    bool set_header;
    std::string body;
    bool finished;
  };
  // The limit is 100: an invalid, negative or over-limit length is refused by SetHeader, while
  // with no field the body runs until the connection closes.
  const Case cases[] = {
      {"exact", "5", {"ab", "cde"}, true, "abcde", true},
      {"blanks around the number", " 3 ", {"abc"}, true, "abc", true},
      {"bytes past the end are dropped", "3", {"abcdef"}, true, "abc", true},
      {"zero is finished at once", "0", {""}, true, "", true},
      {"short", "5", {"ab"}, true, "ab", false},
      {"no field: until the connection closes", nullptr, {"ab", "cd"}, true, "abcd", false},
      {"not a number", "5x", {}, false, "", false},
      {"negative", "-1", {}, false, "", false},
      {"largest 32-bit integer", "2147483647", {}, false, "", false},
      {"beyond the body limit", "101", {}, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEntityHeader header;
    if (c.content_length != nullptr) {
      header.content_length = c.content_length;
      header.has_content_length = true;
    }
    TBodyCollectorContentLength collector(100);
    ASSERT_EQ(collector.SetHeader(header), c.set_header);
    if (!c.set_header) continue;
    EXPECT_EQ(collector.EndsWithConnection(), c.content_length == nullptr);
    TMemoryStream out;
    bool finished = false;
    for (const std::string& piece : c.pieces) {
      int error = 0;
      // Each piece is given in turn, and finished keeps the value from the last piece.
      ASSERT_TRUE(collector.TransferBody(piece, error, finished, &out));
    }
    EXPECT_EQ(Contents(out), c.body);
    EXPECT_EQ(finished, c.finished);
  }
}

TEST(ContentLengthBody, RefusesBodyBeyondLimitWithoutLength) {
  TBodyCollectorContentLength collector(4);
  ASSERT_TRUE(collector.SetHeader({}));
  TMemoryStream out;
  int error = 0;
  bool finished = false;
  // Without a length the limit is checked as bytes arrive: four bytes fit, the fifth fails with
  // kBodyNotStored.
  EXPECT_TRUE(collector.TransferBody("abcd", error, finished, &out));
  EXPECT_FALSE(collector.TransferBody("e", error, finished, &out));
  EXPECT_EQ(error, kBodyNotStored);
}

TEST(ChunkedBody, DecodesOrFails) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    int error;
    std::string body;
    bool finished;
  };
  // Hex 65 is 101, beyond the limit of 100; bytes decoded before an error stay in the stream, as
  // the ab of the CR and LF cases shows.
  const Case cases[] = {
      {"one chunk and the last", "5\r\nhello\r\n0\r\n\r\n", true, 0, "hello", true},
      {"extension, blanks, upper-case hex", "A ; ext=1\r\n0123456789\r\n0\r\n\r\n", true, 0,
       "0123456789", true},
      {"trailer lines", "2\r\nab\r\n0\r\nX-T: 1\r\n\r\n", true, 0, "ab", true},
      {"last chunk without its trailer end", "2\r\nab\r\n0\r\n", true, 0, "ab", false},
      {"no last chunk", "2\r\nab\r\n", true, 0, "ab", false},
      {"size not hexadecimal", "g\r\n", false, kBodyMalformed, "", false},
      {"empty size", "\r\n", false, kBodyMalformed, "", false},
      {"negative size", "-5\r\n", false, kBodyMalformed, "", false},
      {"missing CR after data", "2\r\nabX\n", false, kBodyMalformed, "ab", false},
      {"missing LF after data", "2\r\nab\rX", false, kBodyMalformed, "ab", false},
      {"chunk beyond the body limit", "65\r\n", false, kBodyNotStored, "", false},
      {"overflowing size", "fffffffffffffffffff\r\n", false, kBodyMalformed, "", false},
      {"over-long size line", std::string(1100, '0'), false, kBodyMalformed, "", false},
  };
  for (const Case& c : cases) {
    // Whole and byte by byte: the state machine must not depend on how bytes arrive.
    for (const bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bytewise ? " bytewise" : ""));
      TBodyCollectorChunked collector(100);
      TMemoryStream out;
      int error = 0;
      bool finished = false;
      bool ok = true;
      if (bytewise) {
        // Feeding stops at the first failure, so error and output show the state at the first bad
        // byte.
        for (size_t i = 0; i < c.bytes.size() && ok; ++i) {
          ok = collector.TransferBody(c.bytes.substr(i, 1), error, finished, &out);
        }
      } else {
        ok = collector.TransferBody(c.bytes, error, finished, &out);
      }
      EXPECT_EQ(ok, c.ok);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(Contents(out), c.body);
      EXPECT_EQ(finished, c.finished);
    }
  }
}

TEST(ChunkedBody, CloseCompletesOnlyAfterLastChunk) {
  TBodyCollectorChunked collector;
  int error = 0;
  bool finished = false;
  // A null output stream is accepted.
  ASSERT_TRUE(collector.TransferBody("2\r\nab\r\n", error, finished, nullptr));
  EXPECT_FALSE(collector.EndsWithConnection());
  ASSERT_TRUE(collector.TransferBody("0\r\n", error, finished, nullptr));
  // EndsWithConnection turns true once the last chunk is seen, even before the trailer's empty
  // line.
  EXPECT_TRUE(collector.EndsWithConnection());
}

}  // namespace
}  // namespace quillon::ackseal
