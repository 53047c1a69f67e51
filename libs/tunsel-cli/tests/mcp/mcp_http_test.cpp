/*
 * Checks the header rules of the local MCP endpoint without opening a socket. A table of cases
 * starts from a request that passes, alters fields with one helper, builds a header with another
 * and hands it to check_mcp_header together with one shared server state. The result is either
 * nothing, meaning the request may go on, or a complete refusal whose status, body and headers are
 * compared. The last two tests cover the text functions for comparing tokens, judging header bytes
 * and reading a head in its raw form.
 */
#include "mcp/mcp_http.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel::cli::mcp {
namespace {

// The first member is the full value of the Authorization field, scheme included, not the bare
// token. The port must agree with the one spelled out in the Host and Origin values of the cases
// below.
const McpServerState kState{
    "Bearer 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 38489};

using Fields = std::vector<std::pair<std::string, std::string>>;

// A request that passes every check; each case changes or removes fields of it.
Fields good_fields() {
  // There is no Origin and no protocol version here: both are optional, and the "good" case proves
  // that a request without them passes.
  return {{"Host", "127.0.0.1:38489"},
          {"Authorization", kState.authorization},
          {"Content-Type", "application/json"},
          {"Accept", "application/json, text/event-stream"}};
}

// Fields are added with insert, which keeps repeated names as separate fields; set would replace
// the earlier one and the cases with two hosts or two authorizations would test nothing. Version
// 11 stands for HTTP/1.1.
McpRequestHeader header_of(http::verb method, const Fields& fields) {
  McpRequestHeader header;
  header.method(method);
  header.target("/mcp");
  header.version(11);
  for (const auto& [name, value] : fields) header.insert(name, value);
  return header;
}

// Replaces a field, removes it when the value is std::nullopt, or with add keeps the present ones
// and appends another of the same name. The list is taken by value, so calls can be nested and the
// caller's fields stay unchanged.
Fields with(Fields fields, const std::string& name, std::optional<std::string> value,
            bool add = false) {
  if (!add) {
    // Names are matched without regard to case, as HTTP does, so a field is replaced however the
    // case spells it.
    std::erase_if(fields,
                  [&](const auto& field) { return boost::beast::iequals(field.first, name); });
  }
  if (value) fields.emplace_back(name, *value);
  return fields;
}

// Builds the expected body as text, which pins the key order too. The id is null and the code
// -32000 in each refusal; only the message and the inner code differ. Both are inserted without
// escaping, so they must not contain quotes or backslashes.
std::string error_body(std::string_view message, std::string_view code) {
  return std::string(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":")") +
         std::string(message) + R"(","data":{"code":")" + std::string(code) + R"("}}})";
}

// Two cases fix the order of the checks: a wrong host with no token gives 403 rather than 401, and
// a GET without a token gives 401 rather than 405.
TEST(McpHttpTest, RefusalsComeInTheirOrderWithTheirBodies) {
  const std::string host = error_body("Use the local MCP address.", "invalid-host");
  const std::string origin = error_body("This origin is not allowed.", "forbidden-origin");
  const std::string auth = error_body("A valid MCP access token is required.", "unauthorized");
  const std::string version =
      error_body("Unsupported MCP protocol version.", "unsupported-protocol");
  const std::string type = error_body("Use application/json.", "invalid-content-type");
  const std::string accept =
      error_body("Accept application/json and text/event-stream.", "invalid-accept");
  struct Case {
    const char* name;
    http::verb method;
    Fields fields;
    unsigned status;  // 0: passes
    std::string body;
  };
  const auto good = good_fields();
  const auto post = http::verb::post;
  // Host must match exactly, so capitals are refused, and a repeated Host or Authorization is
  // refused even when both copies are right. The media type of Content-Type ignores case, but that
  // of Accept does not. The wrong token keeps the right length and differs only in its last
  // character: 70 characters are kept and a 0 replaces the final f.
  const std::vector<Case> cases = {
      {"good", post, good, 0, ""},
      {"localhost host", post, with(good, "Host", "localhost:38489"), 0, ""},
      {"capital host", post, with(good, "Host", "LOCALHOST:38489"), 403, host},
      {"host without port", post, with(good, "Host", "127.0.0.1"), 403, host},
      {"IPv6 host", post, with(good, "Host", "[::1]:38489"), 403, host},
      {"other port", post, with(good, "Host", "127.0.0.1:38490"), 403, host},
      {"evil host", post, with(good, "Host", "evil:1"), 403, host},
      {"two hosts", post, with(good, "Host", "127.0.0.1:38489", true), 403, host},
      {"no host", post, with(good, "Host", std::nullopt), 403, host},
      {"host not text", post, with(good, "Host", "127.0.0.1:38489\x80"), 403, host},
      {"wrong host before missing token", post,
       with(with(good, "Host", "evil:1"), "Authorization", std::nullopt), 403, host},
      {"origin 127.0.0.1", post, with(good, "Origin", "http://127.0.0.1:38489"), 0, ""},
      {"origin localhost", post, with(good, "Origin", "http://localhost:38489"), 0, ""},
      {"origin null", post, with(good, "Origin", "null"), 403, origin},
      {"origin https", post, with(good, "Origin", "https://127.0.0.1:38489"), 403, origin},
      {"origin other port", post, with(good, "Origin", "http://localhost:1"), 403, origin},
      {"second origin wrong", post,
       with(with(good, "Origin", "http://localhost:38489"), "Origin", "http://evil", true), 403,
       origin},
      {"no token", post, with(good, "Authorization", std::nullopt), 401, auth},
      {"wrong token", post, with(good, "Authorization", kState.authorization.substr(0, 70) + "0"),
       401, auth},
      {"lower-case bearer", post,
       with(good, "Authorization", "bearer " + kState.authorization.substr(7)), 401, auth},
      {"token alone", post, with(good, "Authorization", kState.authorization.substr(7)), 401, auth},
      {"two authorizations", post, with(good, "Authorization", kState.authorization, true), 401,
       auth},
      {"version 2024-11-05", post, with(good, "mcp-protocol-version", "2024-11-05"), 0, ""},
      {"version 2025-06-18", post, with(good, "MCP-Protocol-Version", "2025-06-18"), 0, ""},
      {"version 2025-01-01", post, with(good, "mcp-protocol-version", "2025-01-01"), 400, version},
      {"version 2025-11-25", post, with(good, "mcp-protocol-version", "2025-11-25"), 400, version},
      {"GET", http::verb::get, good, 405, ""},
      {"PUT", http::verb::put, good, 405, ""},
      {"GET without token", http::verb::get, with(good, "Authorization", std::nullopt), 401, auth},
      {"json mixed case with charset", post,
       with(good, "Content-Type", "Application/JSON ; charset=utf-8"), 0, ""},
      {"text/plain", post, with(good, "Content-Type", "text/plain"), 415, type},
      {"no content type", post, with(good, "Content-Type", std::nullopt), 415, type},
      {"json+ld", post, with(good, "Content-Type", "application/json+ld"), 415, type},
      {"accept */*", post, with(good, "Accept", "*/*"), 0, ""},
      {"accept application/*", post, with(good, "Accept", "application/*"), 0, ""},
      {"accept json with q", post, with(good, "Accept", "application/json;q=0.9"), 0, ""},
      {"accept in a second field", post,
       with(with(good, "Accept", "text/html"), "Accept", "application/json", true), 0, ""},
      {"accept event stream alone", post, with(good, "Accept", "text/event-stream"), 406, accept},
      {"accept capitals", post, with(good, "Accept", "APPLICATION/JSON"), 406, accept},
      {"no accept", post, with(good, "Accept", std::nullopt), 406, accept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = check_mcp_header(header_of(c.method, c.fields), kState);
    // A case that passes has no response to look at, so the loop must go on before the pointer is
    // used.
    if (c.status == 0) {
      EXPECT_FALSE(refused) << refused->body();
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result_int(), c.status);
    EXPECT_EQ(refused->body(), c.body);
    // The 405 refusals have an empty body, and no content type is expected of them.
    if (!c.body.empty()) {
      EXPECT_EQ((*refused)[http::field::content_type], "application/json");
    }
    // Beast gives an empty string for a field that is not there, so these two lines also check
    // that WWW-Authenticate comes only with 401 and Allow only with 405.
    EXPECT_EQ((*refused)[http::field::www_authenticate], c.status == 401 ? "Bearer" : "");
    EXPECT_EQ((*refused)[http::field::allow], c.status == 405 ? "POST" : "");
  }
}

// Token comparison respects case and length, so one trailing space makes a difference. Header text
// may hold tabs and the characters from space to ~; DEL, line feeds and bytes outside ASCII are
// refused.
TEST(McpHttpTest, TokenComparisonAndTextValues) {
  EXPECT_TRUE(equal_in_constant_time("Bearer ab", "Bearer ab"));
  EXPECT_FALSE(equal_in_constant_time("Bearer ab", "Bearer aB"));
  EXPECT_FALSE(equal_in_constant_time("Bearer ab", "Bearer ab "));
  EXPECT_TRUE(equal_in_constant_time("", ""));
  EXPECT_TRUE(is_header_text("a\tb ~"));
  EXPECT_FALSE(is_header_text("a\x7f"));
  EXPECT_FALSE(is_header_text("\xc3\xa9"));
  EXPECT_FALSE(is_header_text("a\nb"));
}

// The head as received: where it ends, and field values with the white space the HTTP parser
// would trim from their ends.
TEST(McpHttpTest, RawHeadsAndTheirFieldValues) {
  // The result is the offset just after the blank line, where the body starts: 18 + 2 for the
  // request line, 7 + 2 for Host and 2 for the blank line make 31. With bare line feeds it is 19 +
  // 8 + 1 = 28.
  EXPECT_EQ(head_end("POST /mcp HTTP/1.1\r\nHost: a\r\n\r\n{}"), 31u);
  EXPECT_EQ(head_end("POST /mcp HTTP/1.1\nHost: a\n\n{}"), 28u);
  // The last line has ended but the blank line has not come, so the head is not complete.
  EXPECT_EQ(head_end("POST /mcp HTTP/1.1\r\nHost: a\r\n"), std::nullopt);
  const std::string head =
      "POST /mcp HTTP/1.1\r\nHost: a\r\nauthorization:  Bearer x \r\n"
      "X-Other: Authorization: no\r\nAUTHORIZATION:\tBearer y\t\r\n\r\n";
  // White space before a value is skipped, but that after it is kept. Names match in any case and
  // only at the start of a line, so the "Authorization: no" inside X-Other is not taken for a
  // field.
  EXPECT_EQ(raw_field_values(head, "Authorization"),
            (std::vector<std::string_view>{"Bearer x ", "Bearer y\t"}));
  EXPECT_EQ(raw_field_values(head, "Origin"), std::vector<std::string_view>{});
  // Lines ending in a bare line feed and a colon with no space after it are read as well.
  EXPECT_EQ(raw_field_values("GET / HTTP/1.1\nHost:x\n\n", "host"),
            std::vector<std::string_view>{"x"});
}

}  // namespace
}  // namespace tunsel::cli::mcp
