// Access control: the API token, the front end's origin, and the lines that
// refused requests leave in the log.
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "support/RulesFixture.h"

namespace {

using harness::HttpReply;
using harness::httpWith;
using harness::readFile;
using harness::StandIns;
using harness::writeFile;

const std::string kToken = "s3cret-Token-0123456789abcdef";
const std::string kBearer = "Authorization: Bearer " + kToken;
const std::string kFrontEnd = "https://sensor-ui.example:8443";
const std::string kTextPlain = "Content-Type: text/plain";
const std::string kRule =
    R"j({"content":"alert tcp any any -> any any (msg:\"x\"; sid:7; rev:1;)"})j";

// A request of a test's table: method, path and body.
struct Call {
  const char* method;
  const char* path;
  std::string body;
};

// Routes with side effects, one of each kind, and a read: a refused request
// must leave all of them untouched.
const Call kGuarded[] = {
    {"GET", "/suricata/stop/", ""},
    {"POST", "/rules/add/", kRule},
    {"POST", "/rules/delete/", R"j({"content":"alert tcp any any (sid:1; rev:1;)"})j"},
    {"DELETE", "/events/delete/alert", ""},
    {"POST", "/ioc/toggle/", R"({"content":"1"})"},
    {"GET", "/events/alert", ""},
};

class AccessTest : public harness::RulesTest {
 protected:
  void SetUp() override {
    harness::RulesTest::SetUp();
    writeFile(rulesFile(), "alert tcp any any (sid:1; rev:1;)\n");
    writeFile(
        config_.path("ioc_local_file_name"),
        R"([{"id":"1","ioc_type":"domain","ioc_value":"a.example","status":true,"uid":1,"uniq_id":"1"}])");
    harness::TestRedis::rpush("alert", {R"({"flow_id":1})"});
  }

  // A token file of this test named `name`, holding `content`.
  std::string tokenFile(const std::string& content, mode_t mode = 0600,
                        const std::string& name = "") {
    const std::string path = harness::workDir() + "/files/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             name + ".token";
    writeFile(path, content);
    chmod(path.c_str(), mode);
    return path;
  }

  void requireToken(const std::string& path) { config_.setString("api_token_file", path).write(); }

  // What a refused request must leave as it was.
  std::vector<std::string> state() const {
    std::vector<std::string> parts = {readFile(rulesFile()),
                                      readFile(config_.path("ioc_local_file_name")),
                                      readFile(scratchFile())};
    const auto alerts = harness::TestRedis::command({"LLEN", "alert"});
    parts.push_back("alerts " + std::to_string(alerts->integer));
    for (const std::string& call : StandIns::calls()) parts.push_back(call);
    return parts;
  }
};

// Every credential that is not the token, against every kind of route.
TEST_F(AccessTest, RequestWithoutTheRightTokenIsRefusedAndRunsNothing) {
  requireToken(tokenFile("  " + kToken + "\n"));
  std::string lastByteChanged = kToken;
  lastByteChanged.back() = 'g';
  const std::vector<std::string> credentials[] = {
      {},
      {"Authorization: Bearer wrong"},
      {"Authorization: Bearer " + lastByteChanged},
      {"Authorization: Bearer " + kToken + "x"},
      {"Authorization: Bearer"},
      {"Authorization: Basic dXNlcjpzM2NyZXQtVG9rZW4tMDEyMzQ1Njc4OWFiY2RlZg=="},
      {"Authorization: " + kToken},
      {"X-Api-Token: " + kToken},
  };
  const std::vector<std::string> before = state();
  const size_t mark = harness::serverLogSize();
  for (const auto& headers : credentials) {
    for (const Call& call : kGuarded) {
      SCOPED_TRACE(std::string(call.method) + " " + call.path + " with " +
                   (headers.empty() ? "no credentials" : headers[0]));
      const HttpReply reply = httpWith(headers, call.method, call.path, call.body);
      EXPECT_EQ(reply.status, 401);
      EXPECT_EQ(reply.body, "A valid bearer token is required");
      EXPECT_EQ(reply.header("WWW-Authenticate").value_or(""), "Bearer");
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin").value_or(""), "*");
    }
  }
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(harness::waitForLog(mark, "Refused request from 127.0.0.1: GET /suricata/stop/ 401"));
  EXPECT_EQ(harness::serverLogSince(mark).find(kToken.substr(0, 12)), std::string::npos)
      << "the log holds the token";
}

TEST_F(AccessTest, RefusalCarriesTheHeadersOfTheRoutesClass) {
  requireToken(tokenFile(kToken));
  harness::expectRulesCorsHeaders(harness::get("/rules"));
  harness::expectRulesCorsHeaders(harness::get("/ioc/"));
  const HttpReply stats = harness::get("/stats/");
  EXPECT_EQ(stats.header("Access-Control-Allow-Methods").value_or(""), "GET, POST, OPTIONS");
  const HttpReply net = harness::get("/net/map/");
  EXPECT_EQ(net.header("Access-Control-Allow-Origin").value_or(""), "*");
  EXPECT_EQ(net.headerCount("Access-Control-Allow-Methods"), 0u);
}

TEST_F(AccessTest, RightTokenServesARouteOfEachClass) {
  requireToken(tokenFile(kToken + "\n"));
  for (const char* path : {"/events/count/alert", "/rules", "/ioc/", "/stats/histogramm/",
                           "/net/historicalmap/", "/suricata/stop/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(httpWith({kBearer}, "GET", path).status, 200);
  }
  EXPECT_EQ(httpWith({"Authorization: bearer   " + kToken}, "GET", "/rules").status, 200);
  EXPECT_EQ(StandIns::calls(), std::vector<std::string>{"systemctl stop suricata"});
}

TEST_F(AccessTest, PreflightOfEveryPathAnswersWithoutAToken) {
  requireToken(tokenFile(kToken));
  for (const char* path : {"/rules/add/", "/rules/toggle/", "/stats/", "/events/alert/1",
                           "/suricata/stop/", "/rules/2001"}) {
    SCOPED_TRACE(path);
    const HttpReply reply =
        httpWith({"Access-Control-Request-Headers: authorization"}, "OPTIONS", path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    harness::expectRulesCorsHeaders(reply);
  }
}

// Without a token a browser never preflights a read, and the router's reply
// to an OPTIONS on a read's path stays as it was.
TEST_F(AccessTest, WithoutATokenOptionsOnAReadsPathKeepsTheRoutersReply) {
  for (const char* path : {"/stats/", "/events/alert/1"}) {
    SCOPED_TRACE(path);
    const HttpReply reply = harness::http("OPTIONS", path);
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.body, "Method Not Allowed");
    EXPECT_EQ(reply.header("Allow").value_or(""), "GET");
    EXPECT_EQ(reply.headerCount("Access-Control-Allow-Origin"), 0u);
  }
}

TEST_F(AccessTest, ChangedTokenFileTakesEffectAtTheNextRequest) {
  const std::string path = tokenFile("first-token");
  requireToken(path);
  EXPECT_EQ(httpWith({"Authorization: Bearer first-token"}, "GET", "/rules").status, 200);
  writeFile(path, "second-token\n");
  EXPECT_EQ(httpWith({"Authorization: Bearer first-token"}, "GET", "/rules").status, 401);
  EXPECT_EQ(httpWith({"Authorization: Bearer second-token"}, "GET", "/rules").status, 200);
}

TEST_F(AccessTest, TokenFileThatCannotServeFailsClosed) {
  struct Case {
    const char* name;
    std::string path;
  };
  const std::string directory = harness::workDir() + "/files";
  const Case cases[] = {
      {"missing", directory + "/no-such.token"},
      {"empty", tokenFile("", 0600, "empty")},
      {"white space only", tokenFile(" \n\t\n", 0600, "blank")},
      {"a folder", directory},
      {"too long", tokenFile(std::string(5000, 'k'), 0600, "long")},
  };
  const std::vector<std::string> before = state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = harness::serverLogSize();
    requireToken(c.path);
    for (const Call& call : kGuarded) {
      const HttpReply reply = httpWith({kBearer}, call.method, call.path, call.body);
      EXPECT_EQ(reply.status, 503) << call.path;
      EXPECT_EQ(reply.body, "Access token unavailable");
    }
    EXPECT_EQ(harness::http("OPTIONS", "/rules/add/").status, 200);
    EXPECT_TRUE(harness::waitForLog(mark, "Access token unavailable, every request is refused"));
  }
  EXPECT_EQ(state(), before);
}

TEST_F(AccessTest, TokenFileOthersCanReadIsUsedWithOneWarning) {
  const std::string path = tokenFile(kToken, 0644);
  requireToken(path);
  const size_t mark = harness::serverLogSize();
  EXPECT_EQ(httpWith({kBearer}, "GET", "/rules").status, 200);
  EXPECT_EQ(httpWith({kBearer}, "GET", "/rules").status, 200);
  const std::string warning = "Token file " + path + " can be read by others than its owner";
  ASSERT_TRUE(harness::waitForLog(mark, warning));
  const std::string log = harness::serverLogSince(mark);
  EXPECT_EQ(log.find(warning), log.rfind(warning)) << "warned more than once";
  // At each start, before any request.
  const size_t restartMark = harness::serverLogSize();
  harness::TestServer::restart();
  EXPECT_TRUE(harness::waitForLog(restartMark, warning));
}

TEST_F(AccessTest, RequestFromAnotherOriginIsRefusedAndRunsNothing) {
  config_.setString("allowed_origin", kFrontEnd).write();
  const std::vector<std::string> before = state();
  const size_t mark = harness::serverLogSize();
  for (const char* origin : {"http://evil.example", "https://sensor-ui.example:8444",
                             "https://sensor-ui.example:8443/", "null"}) {
    SCOPED_TRACE(origin);
    const std::string header = std::string("Origin: ") + origin;
    const HttpReply stop = httpWith({header}, "GET", "/suricata/stop/");
    EXPECT_EQ(stop.status, 403);
    EXPECT_EQ(stop.body, "Origin not allowed");
    EXPECT_EQ(stop.header("Access-Control-Allow-Origin").value_or(""), kFrontEnd);
    EXPECT_EQ(httpWith({header, kTextPlain}, "POST", "/rules/add/", kRule).status, 403);
    EXPECT_EQ(httpWith({header}, "OPTIONS", "/rules/add/").status, 403);
  }
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(harness::waitForLog(mark, "Refused request from 127.0.0.1: POST /rules/add/ 403"));
}

TEST_F(AccessTest, ConfiguredOriginOrNoOriginIsServedWithThatOrigin) {
  config_.setString("allowed_origin", kFrontEnd).write();
  for (const std::vector<std::string>& headers :
       {std::vector<std::string>{"Origin: " + kFrontEnd}, std::vector<std::string>{}}) {
    SCOPED_TRACE(headers.empty() ? "no origin" : headers[0]);
    for (const char* path : {"/rules", "/events/count/alert"}) {
      const HttpReply reply = httpWith(headers, "GET", path);
      EXPECT_EQ(reply.status, 200) << path;
      EXPECT_EQ(reply.headerCount("Access-Control-Allow-Origin"), 1u);
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin").value_or(""), kFrontEnd);
      EXPECT_EQ(reply.header("Vary").value_or(""), "Origin");
    }
  }
  EXPECT_EQ(httpWith({"Origin: " + kFrontEnd}, "GET", "/suricata/stop/").status, 200);
  EXPECT_EQ(StandIns::calls(), std::vector<std::string>{"systemctl stop suricata"});
  // The refusal of a hostile target, before routing, names the origin too.
  const HttpReply hostile = harness::get("/events/////////alert");
  EXPECT_EQ(hostile.status, 400);
  EXPECT_EQ(hostile.header("Access-Control-Allow-Origin").value_or(""), kFrontEnd);
}

// With both keys, the origin is judged first, then the token.
TEST_F(AccessTest, BothKeysNeedTheOriginAndTheToken) {
  config_.setString("allowed_origin", kFrontEnd)
      .setString("api_token_file", tokenFile(kToken))
      .write();
  const std::string ours = "Origin: " + kFrontEnd;
  EXPECT_EQ(httpWith({"Origin: http://evil.example", kBearer}, "GET", "/rules").status, 403);
  EXPECT_EQ(httpWith({ours}, "GET", "/rules").status, 401);
  EXPECT_EQ(httpWith({ours, kBearer}, "GET", "/rules").status, 200);
  EXPECT_EQ(httpWith({ours}, "OPTIONS", "/rules").status, 200);
}

// The fail2ban filter shipped in config/ must match the refusal lines, with
// the client's address where fail2ban looks for the host.
TEST_F(AccessTest, ShippedFail2banFilterFindsTheRefusedClient) {
  const std::string filter =
      readFile(std::string(PAVORA_SOURCE_DIR) + "/config/fail2ban/pavora_server.conf");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(filter, found, std::regex("\nfailregex = (.*)\n")));
  std::string pattern = found[1];
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"%(__prefix_line)s", R"(.*pavora_server\[\d+\]: )"},
        {"<HOST>", R"((\S+))"}}) {
    pattern.replace(pattern.find(from), from.size(), to);
  }
  const std::regex failure(pattern);

  config_.setString("allowed_origin", kFrontEnd)
      .setString("api_token_file", tokenFile(kToken))
      .write();
  const size_t mark = harness::serverLogSize();
  EXPECT_EQ(httpWith({"Authorization: Bearer nope"}, "GET", "/suricata/stop/").status, 401);
  EXPECT_EQ(httpWith({"Origin: http://evil.example"}, "POST", "/rules/add/", kRule).status, 403);
  EXPECT_EQ(httpWith({kBearer}, "GET", "/rules").status, 200);
  ASSERT_TRUE(harness::waitForLog(mark, "POST /rules/add/ 403"));
  std::istringstream log(harness::serverLogSince(mark));
  int matched = 0;
  for (std::string line; std::getline(log, line);) {
    std::smatch host;
    if (!std::regex_search(line, host, failure)) continue;
    EXPECT_EQ(host[1], "127.0.0.1") << line;
    ++matched;
  }
  EXPECT_EQ(matched, 2) << harness::serverLogSince(mark);
}

TEST_F(AccessTest, SettingOfAnotherTypeFailsClosed) {
  config_.setRaw("api_token_file", "42").write();
  EXPECT_EQ(httpWith({kBearer}, "GET", "/rules").status, 503);
  config_.remove("api_token_file").setRaw("allowed_origin", "true").write();
  EXPECT_EQ(harness::get("/rules").status, 503);
}

}  // namespace
