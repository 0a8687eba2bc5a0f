// The suppression routes over Suricata's threshold file: the listing with the
// messages of the rules, additions tested by the suricata stand-in, removals
// by line, refusals that leave the file byte for byte, access and preflights.
#include <dirent.h>
#include <json/value.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/JsonBody.h"
#include "support/RulesFixture.h"

namespace {

using harness::get;
using harness::HttpReply;
using harness::post;
using harness::readFile;
using harness::StandIns;
using harness::writeFile;

// Two of the rules the shipped file's entries name; the message holds the
// parentheses, colons and escaped quotes of real rules.
const std::string kRules =
    "alert http $HOME_NET any -> $EXTERNAL_NET any (msg:\"ET POLICY curl User-Agent (Outbound): "
    "\\\"curl\\\"\"; flow:established,to_server; sid:2013028; rev:4;)\n"
    "# alert smtp any any -> any 25 (msg:\"ET POLICY Inbound Frequent Emails\"; sid:2002087; "
    "rev:10;)\n";

const std::string kAdded = "suppress gen_id 1, sig_id 2019401, track by_src, ip 192.0.2.0/24";
const std::string kAddBody =
    R"({"sig_id": 2019401, "gen_id": 1, "track": "by_src", "ip": "192.0.2.0/24"})";

std::string shippedFile() {
  return readFile(std::string(PAVORA_SOURCE_DIR) + "/tests/data/threshold_shipped.config");
}

class SuppressionsTest : public harness::RulesTest {
 protected:
  void SetUp() override {
    harness::RulesTest::SetUp();
    thresholdFile_ = harness::workDir() + "/files/thresholds/threshold.config";
    mkdir((harness::workDir() + "/files/thresholds").c_str(), 0755);
    writeFile(thresholdFile_, shippedFile());
    writeFile(rulesFile(), kRules);
    config_.setString("threshold_file", thresholdFile_).write();
  }

  // The names in the threshold file's folder: the file alone after any edit.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    DIR* dir = opendir((harness::workDir() + "/files/thresholds").c_str());
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }

  // An outcome reply: status, the styled object {"error", "success"}, no
  // content type, the Rules headers.
  static void expectOutcome(const HttpReply& reply, long status, const std::string& error) {
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.headerCount("Content-Type"), 0u);
    harness::expectRulesCorsHeaders(reply);
    const std::optional<Json::Value> body = json_body::read(reply.body);
    ASSERT_TRUE(body.has_value()) << reply.body;
    EXPECT_EQ((*body)["success"].asBool(), status == 200) << reply.body;
    EXPECT_EQ((*body)["error"].asString(), error);
    EXPECT_EQ(reply.body.substr(0, 3), "{\n\t") << reply.body;
  }

  void expectFileUntouched() const {
    EXPECT_EQ(readFile(thresholdFile_), shippedFile());
    EXPECT_EQ(folderNames(), std::vector<std::string>{"threshold.config"});
  }

  std::string thresholdFile_;
};

TEST_F(SuppressionsTest, ListsEveryEntryInFileOrderWithTheMessagesOfItsRules) {
  const HttpReply reply = get("/suppressions/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("X-Total-Count"), "5");
  EXPECT_EQ(reply.header("Access-Control-Expose-Headers"), "X-Total-Count");
  harness::expectRulesCorsHeaders(reply);
  const std::optional<Json::Value> listing = json_body::read(reply.body);
  ASSERT_TRUE(listing.has_value()) << reply.body;
  ASSERT_EQ(listing->size(), 5u);

  // The msg of a listed entry is the msg of the rule's own object.
  const auto ruleMsg = [](const char* sid) {
    const std::optional<Json::Value> rule = json_body::read(get(std::string("/rules/") + sid).body);
    return rule ? (*rule)["msg"].asString() : std::string("no rule");
  };
  const std::string curlMsg = ruleMsg("2013028");
  const std::string emailMsg = ruleMsg("2002087");
  EXPECT_EQ(emailMsg, "\"ET POLICY Inbound Frequent Emails\"");
  struct Expected {
    uint64_t line;
    bool enabled;
    const char* kind;
    uint32_t sid;
    const std::string* msg;  // nullptr: no rule carries the sid
  };
  const Expected expected[] = {
      {18, false, "threshold", 0, nullptr},      {21, false, "suppress", 2009557, nullptr},
      {23, true, "suppress", 2013028, &curlMsg}, {24, true, "threshold", 2002087, &emailMsg},
      {25, true, "suppress", 2210000, nullptr},
  };
  for (Json::ArrayIndex i = 0; i < listing->size(); ++i) {
    const Json::Value& entry = (*listing)[i];
    SCOPED_TRACE(entry["content"].asString());
    EXPECT_EQ(entry["line"].asUInt64(), expected[i].line);
    EXPECT_EQ(entry["enabled"].asBool(), expected[i].enabled);
    EXPECT_EQ(entry["kind"].asString(), expected[i].kind);
    EXPECT_EQ(entry["sig_id"].asUInt(), expected[i].sid);
    EXPECT_EQ(entry.isMember("msg"), expected[i].msg != nullptr);
    if (expected[i].msg != nullptr) {
      EXPECT_EQ(entry["msg"].asString(), *expected[i].msg);
    }
  }
  const Json::Value& suppression = (*listing)[2];
  EXPECT_EQ(suppression["content"].asString(),
            "suppress gen_id 1, sig_id 2013028, track by_src, ip 10.0.0.5");
  EXPECT_EQ(suppression["track"].asString(), "by_src");
  EXPECT_EQ(suppression["ip"].asString(), "10.0.0.5");
  const Json::Value& limit = (*listing)[3];
  EXPECT_EQ(limit["type"].asString(), "limit");
  EXPECT_EQ(limit["count"].asUInt(), 1u);
  EXPECT_EQ(limit["seconds"].asUInt(), 15u);
}

TEST_F(SuppressionsTest, AddWritesTheLineOnlyAfterSuricataTestedTheWholeFile) {
  const size_t mark = harness::serverLogSize();
  expectOutcome(post("/suppressions/add/", kAddBody), 200, "");
  EXPECT_TRUE(harness::waitForLog(mark, "POST /suppressions/add/ 200 entry=\"" + kAdded + "\""))
      << harness::serverLogSince(mark);
  const std::string expected = shippedFile() + kAdded + "\n";
  EXPECT_EQ(readFile(thresholdFile_), expected);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"threshold.config"});

  const std::vector<std::string> calls = StandIns::calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string prefix = "suricata -T -c " + config_.path("suricata_conf") +
                             " --set threshold-file=" + thresholdFile_ + ".candidate.";
  EXPECT_EQ(calls[0].substr(0, prefix.size()), prefix) << calls[0];
  EXPECT_EQ(readFile(StandIns::dir() + "/suricata.threshold-file"), expected);

  // The new entry is listed at once; adding it again is a conflict.
  EXPECT_EQ(get("/suppressions/").header("X-Total-Count"), "6");
  expectOutcome(post("/suppressions/add/", kAddBody), 409, "Line 26 holds that entry");
}

TEST_F(SuppressionsTest, AddRefusedByTheTestRunLeavesTheFileUntouched) {
  rejectRulesContaining("sig_id 2019401");
  expectOutcome(post("/suppressions/add/", kAddBody), 400,
                "E: detect: rule rejected by the test\n");
  expectFileUntouched();

  StandIns::setExit("suricata", 1);  // a failed run without an "E: " line fails too
  expectOutcome(post("/suppressions/add/", R"({"sig_id": 7})"), 400,
                "The test run failed without output");
  expectFileUntouched();
}

TEST_F(SuppressionsTest, AddOfAnEntryTheFileHoldsIsAConflictWithoutATestRun) {
  expectOutcome(
      post("/suppressions/add/", R"({"sig_id": 2013028, "track": "by_src", "ip": "10.0.0.5"})"),
      409, "Line 23 holds that entry");
  expectOutcome(post("/suppressions/add/",
                     R"({"kind": "threshold", "sig_id": "2002087", "type": "limit",
                         "track": "by_src", "count": 1, "seconds": 15})"),
                409, "Line 24 holds that entry");
  EXPECT_TRUE(StandIns::calls().empty()) << "a test run was started";
  expectFileUntouched();
}

TEST_F(SuppressionsTest, ValuesOutsideTheGrammarAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::string body;
    const char* reason;
  };
  const Case cases[] = {
      {"{\"sig_id\": 5", "Invalid JSON"},
      {R"({"gen_id": 1})", "sig_id is required"},
      {R"({"sig_id": -5})", "sig_id must be an unsigned 32-bit number"},
      {R"({"sig_id": 5, "track": "by_rule", "ip": "10.0.0.5"})",
       "track must be one of by_src, by_dst, by_either for suppress"},
      {R"({"sig_id": 5, "track": "by_src"})", "suppress takes track and ip together, or neither"},
      {R"({"sig_id": 5, "track": "by_src", "ip": "10.0.0.5\nsuppress gen_id 1, sig_id 6"})",
       "ip must be an IPv4 or IPv6 address, a CIDR block, or a bracketed list of them without "
       "blanks"},
      {R"({"sig_id": 5, "track": "by_src", "ip": "$HOME_NET"})",
       "ip must be an IPv4 or IPv6 address, a CIDR block, or a bracketed list of them without "
       "blanks"},
      {R"({"sig_id": 5, "content": "suppress gen_id 1, sig_id 6"})", "Unknown member \"content\""},
      {R"({"kind": "rate_filter", "sig_id": 5, "track": "by_src", "count": 1, "seconds": 1,
           "new_action": "drop\r", "timeout": 1})",
       "new_action must be one of alert, drop, pass, log, sdrop, reject for rate_filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    expectOutcome(post("/suppressions/add/", c.body), 400, c.reason);
  }
  EXPECT_TRUE(StandIns::calls().empty()) << "a test run was started";
  expectFileUntouched();
}

TEST_F(SuppressionsTest, DeleteRemovesTheLineWhileItHoldsTheListedContent) {
  const std::string line23 = "suppress gen_id 1, sig_id 2013028, track by_src, ip 10.0.0.5";
  const auto body = [](uint64_t line, const std::string& content) {
    Json::Value value;
    value["line"] = static_cast<Json::UInt64>(line);
    value["content"] = content;
    return value.toStyledString();
  };
  const std::string stale = "Line 23 no longer holds that entry: the file has changed";
  expectOutcome(post("/suppressions/delete/", body(22, line23)), 409,
                "Line 22 no longer holds that entry: the file has changed");
  expectOutcome(post("/suppressions/delete/", body(23, line23 + " ")), 409, stale);
  expectOutcome(post("/suppressions/delete/", R"({"line": 0, "content": "x"})"), 400,
                "line must be a line number from 1");
  expectOutcome(post("/suppressions/delete/", R"({"line": "23", "content": "x"})"), 400,
                "line must be a line number from 1");
  expectOutcome(post("/suppressions/delete/", R"({"line": 23})"), 400,
                "content must be the text of that line");
  expectFileUntouched();

  expectOutcome(post("/suppressions/delete/", body(23, line23)), 200, "");
  std::string expected = shippedFile();
  expected.erase(expected.find(line23), line23.size() + 1);
  EXPECT_EQ(readFile(thresholdFile_), expected);
  // The same request again finds line 23 holding the next entry.
  expectOutcome(post("/suppressions/delete/", body(23, line23)), 409, stale);
  EXPECT_TRUE(StandIns::calls().empty()) << "a delete ran suricata";
}

TEST_F(SuppressionsTest, EveryRouteAnswersNotConfiguredWithoutTheKey) {
  config_.remove("threshold_file").write();
  expectText(get("/suppressions/"), 500, "Threshold file not configured");
  expectOutcome(post("/suppressions/add/", kAddBody), 500, "Threshold file not configured");
  expectOutcome(post("/suppressions/delete/", R"({"line": 23, "content": "x"})"), 500,
                "Threshold file not configured");
  expectFileUntouched();
}

TEST_F(SuppressionsTest, AMissingThresholdFileIsReportedNotCreated) {
  unlink(thresholdFile_.c_str());
  expectText(get("/suppressions/"), 500, "Unable to open threshold file");
  expectOutcome(post("/suppressions/add/", kAddBody), 500, "Unable to open threshold file");
  EXPECT_TRUE(folderNames().empty());
}

TEST_F(SuppressionsTest, EditsNeedTheTokenAndAnswerTheirPreflights) {
  for (const char* path : {"/suppressions/add/", "/suppressions/delete/"}) {
    SCOPED_TRACE(path);
    const HttpReply preflight = harness::http("OPTIONS", path);
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.body, "");
    harness::expectRulesCorsHeaders(preflight);
  }

  const std::string tokenFile = harness::workDir() + "/files/suppressions.token";
  writeFile(tokenFile, "suppress-token-0123456789\n");
  ASSERT_EQ(chmod(tokenFile.c_str(), 0600), 0);
  config_.setString("api_token_file", tokenFile).write();
  EXPECT_EQ(get("/suppressions/").status, 401);
  EXPECT_EQ(post("/suppressions/add/", kAddBody).status, 401);
  EXPECT_EQ(post("/suppressions/delete/", R"({"line": 23, "content": "x"})").status, 401);
  expectFileUntouched();
  EXPECT_TRUE(StandIns::calls().empty());

  const std::vector<std::string> bearer = {"Authorization: Bearer suppress-token-0123456789"};
  EXPECT_EQ(harness::httpWith(bearer, "GET", "/suppressions/").status, 200);
  expectOutcome(harness::httpWith(bearer, "POST", "/suppressions/add/", kAddBody), 200, "");
  EXPECT_EQ(readFile(thresholdFile_), shippedFile() + kAdded + "\n");
}

}  // namespace
