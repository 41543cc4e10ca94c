// The fake provider itself, spoken to with httplib's own client so that a fault in the fake does
// not hide behind one in the transport under test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/fake_provider.hpp"

namespace {

using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

httplib::Client client_of(const FakeProvider& fake) {
  httplib::Client client("127.0.0.1", fake.port());
  client.set_keep_alive(false);
  return client;
}

TEST(FakeProvider, RecordsEachRequestAndAnswersAsScripted) {
  FakeProvider fake;
  fake.on("POST", "/v1/chat", FakeAnswer::json(201, R"({"ok":true})").header("x-request-id", "r1"));
  auto client = client_of(fake);
  auto answer = client.Post("/v1/chat?key=a%20b&x", {{"Authorization", "Bearer k"}}, "{\"a\":1}", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->body, R"({"ok":true})");
  EXPECT_EQ(answer->get_header_value("x-request-id"), "r1");
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");

  auto missing = client.Get("/elsewhere");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/chat");
  EXPECT_EQ(seen[0].query, "key=a%20b&x");
  EXPECT_EQ(seen[0].param("key"), "a b");
  EXPECT_EQ(seen[0].param("x"), "");
  EXPECT_EQ(seen[0].param("y"), std::nullopt);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer k");
  EXPECT_FALSE(seen[0].has_header("REMOTE_ADDR"));
  EXPECT_EQ(seen[0].body, "{\"a\":1}");
  EXPECT_EQ(seen[1].target, "/elsewhere");
  EXPECT_EQ(fake.requests_to("/elsewhere").size(), 1u);
}

TEST(FakeProvider, SequenceAnswersInTurnThenRepeatsTheLast) {
  FakeProvider fake;
  fake.on_sequence("GET", "/op", {FakeAnswer::json(200, "1"), FakeAnswer::json(200, "2")});
  auto client = client_of(fake);
  std::string bodies;
  for (int i = 0; i < 3; ++i) bodies += client.Get("/op")->body;
  EXPECT_EQ(bodies, "122");
}

TEST(FakeProvider, PiecesArriveAsChunksAndAGateHoldsTheRest) {
  FakeProvider fake;
  auto gate = fake.gate();
  FakeAnswer answer = FakeAnswer::pieces(200, {"data: a\n\n", "data: b\n\n"});
  answer.body[1].gate_before = gate;
  fake.on("GET", "/stream", answer);

  auto client = client_of(fake);
  std::vector<std::string> received;
  std::string encoding;
  auto result = client.Get(
      "/stream",
      [&](const httplib::Response& head) {
        encoding = head.get_header_value("Transfer-Encoding");
        return true;
      },
      [&](const char* data, std::size_t size) {
        received.emplace_back(data, size);
        if (received.size() == 1) gate.open();  // the second piece leaves only now
        return true;
      });
  ASSERT_TRUE(result);
  EXPECT_EQ(encoding, "chunked");
  EXPECT_EQ(received, (std::vector<std::string>{"data: a\n\n", "data: b\n\n"}));
}

TEST(FakeProvider, ACutBodyEndsTheConnectionEarly) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    FakeProvider fake;
    fake.on("GET", "/cut", FakeAnswer::cut_off(200, "0123456789", 4, chunked));
    auto client = client_of(fake);
    std::string received;
    auto result = client.Get("/cut", [&](const char* data, std::size_t size) {
      received.append(data, size);
      return true;
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(received, "0123");
  }
}

TEST(FakeProvider, AnUnopenedGateLetsTheServerStop) {
  std::thread request;
  {
    FakeProvider fake;
    FakeAnswer answer = FakeAnswer::pieces(200, {"never"});
    answer.body[0].gate_before = fake.gate();
    fake.on("GET", "/held", answer);
    request = std::thread([port = fake.port()] {
      httplib::Client client("127.0.0.1", port);
      client.Get("/held");
    });
    while (fake.request_count() == 0) std::this_thread::yield();
  }
  request.join();
}

TEST(FakeProvider, RedirectNamesAnotherFake) {
  FakeProvider first;
  FakeProvider second;
  ASSERT_NE(first.port(), second.port());
  first.on("GET", "/from", FakeAnswer::redirect(307, second.url("/to")));
  auto answer = client_of(first).Get("/from");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 307);
  EXPECT_EQ(answer->get_header_value("Location"), second.origin() + "/to");
  EXPECT_EQ(second.origin().rfind("http://127.0.0.1:", 0), 0u);
}

}  // namespace
