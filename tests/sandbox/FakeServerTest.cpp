#include "fakes/FakeServer.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeServer, RecordsEveryRequestBeforeAnswering)
{
    FakeServer fake;
    fake.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, "text/plain");
    });
    ASSERT_TRUE(fake.start());
    ASSERT_GT(fake.port(), 0);

    httplib::Client client("127.0.0.1", fake.port());
    const auto res = client.Post("/echo?x=1", {{"X-Test", "yes"}}, "body", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "body");
    ASSERT_EQ(fake.count("/echo"), 1u);
    const RecordedRequest rec = fake.requests().front();
    EXPECT_EQ(rec.method, "POST");
    EXPECT_EQ(rec.param("x"), "1");
    EXPECT_EQ(rec.body, "body");
    EXPECT_EQ(rec.header("x-test"), "yes");
    EXPECT_EQ(client.Get("/missing")->status, 404);
    EXPECT_EQ(fake.requests().size(), 2u);
}

} // namespace
