// The donors download against a local server: only a complete 200 answer
// that decodes is a list; everything else fails within its limits.
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "misc/DonorsDownload.h"
#include "misc/HttpGet.h"
#include "support/LocalHttpServer.h"

using testenv::HttpAnswer;
using testenv::LocalHttpServer;
using testenv::Utf16le;

namespace
{
// Short limits, so the cases that must time out do so quickly.
HttpLimits QuickLimits()
{
    HttpLimits limits;
    limits.step = std::chrono::milliseconds(300);
    limits.overall = std::chrono::milliseconds(600);
    return limits;
}

DonorsDownload::Stage RunToEnd(DonorsDownload& download)
{
    for (;;)
    {
        const DonorsDownload::Stage stage = download.Poll();
        if (stage == DonorsDownload::Stage::Succeeded || stage == DonorsDownload::Stage::Failed)
            return stage;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(DonorsDownload, OnlyAComplete200ListIsTaken)
{
    const std::string list = Utf16le(u"Ana\r\nBo\r\n");
    const std::string huge = Utf16le(std::u16string(40000, u'x'));
    const struct
    {
        const char* name;
        std::string answer;
        bool silent;
        bool succeeds;
        const char* error;
    } cases[] = {
        {"valid list", HttpAnswer("200 OK", list), false, true, ""},
        {"valid list without a length", HttpAnswer("200 OK", list, "", false), false, true, ""},
        {"odd length: the last byte is cut", HttpAnswer("200 OK", list + "!"), false, true, ""},
        {"not found", HttpAnswer("404 Not Found", "<html>gone</html>"), false, false, "status 404"},
        {"redirect to a page", HttpAnswer("302 Found", "<html><body>moved</body></html>",
                                          "Location: http://elsewhere/\r\n"),
         false, false, "status 302"},
        {"silence", "", true, false, "timed out"},
        {"huge body announced", HttpAnswer("200 OK", huge), false, false, "too large"},
        {"huge body unannounced", HttpAnswer("200 OK", huge, "", false), false, false, "too large"},
        {"shorter than announced",
         "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + list, false, false, "ended early"},
        {"not a list", HttpAnswer("200 OK", "plain ASCII text\n"), false, false, "not a list"},
        {"chunked", HttpAnswer("200 OK", "9\r\n" + list + "\r\n0\r\n\r\n",
                               "Transfer-Encoding: chunked\r\n", false),
         false, false, "transfer encoding"},
        {"no header at all", "garbage", false, false, "header"},
        // What is not a list is refused however it looks.
        {"a page without line ends", HttpAnswer("200 OK", "<!DOCTYPE html><html><body>Moved</body></html>"),
         false, false, "not a list"},
        {"a length with letters", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n" + list, false, false,
         "content length"},
        {"a signed length", "HTTP/1.1 200 OK\r\nContent-Length: +18\r\n\r\n" + list, false, false,
         "content length"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 18\r\n\r\n" + list, false,
         false, "more than one content length"},
        {"status 2000", "HTTP/1.0 2000 OK\r\n\r\n" + list, false, false, "header"},
        {"status 200 of another protocol", "HTTP/2 200\r\n\r\n" + list, false, false, "status line"},
        {"status 200 without a reason", "HTTP/1.0 200\r\n\r\n" + list, false, true, ""},
        {"right-to-left override", HttpAnswer("200 OK", Utf16le(u"Ana\u202E\r\n")), false, false,
         "not a list"},
    };
    for (const auto& c : cases)
    {
        LocalHttpServer server(c.answer, c.silent);
        DonorsDownload download("127.0.0.1", server.Port(), QuickLimits());
        const DonorsDownload::Stage stage = RunToEnd(download);
        EXPECT_EQ(stage == DonorsDownload::Stage::Succeeded, c.succeeds) << c.name << ": " << download.Error();
        if (c.succeeds)
            EXPECT_EQ(download.List(), "Ana\nBo\n") << c.name;
        else
            EXPECT_NE(download.Error().find(c.error), std::string::npos) << c.name << ": " << download.Error();
        EXPECT_EQ(server.LastRequestLine(), "GET /donors.txt HTTP/1.0") << c.name;
    }
}

TEST(DonorsDownload, RefusedConnectionAndCancelEndAtOnce)
{
    // A port that was free a moment ago: nobody listens there.
    int port;
    {
        LocalHttpServer probe("");
        port = probe.Port();
    }
    HttpLimits slow;
    slow.step = std::chrono::seconds(30);
    slow.overall = std::chrono::seconds(60);
    DonorsDownload refused("127.0.0.1", port, slow);
    EXPECT_EQ(RunToEnd(refused), DonorsDownload::Stage::Failed);
    EXPECT_NE(refused.Error().find("connect"), std::string::npos) << refused.Error();

    // Cancelled while the server says nothing: the thread notices on its own.
    LocalHttpServer silent("", true);
    std::atomic<bool> cancelled{false};
    HttpResult result;
    std::thread fetch([&] { result = HttpGet("127.0.0.1", silent.Port(), "/donors.txt", slow, cancelled); });
    while (silent.LastRequestLine().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancelled = true;
    fetch.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "cancelled");

    DonorsDownload dropped("127.0.0.1", silent.Port(), slow);
    dropped.Cancel();
    EXPECT_EQ(dropped.Poll(), DonorsDownload::Stage::Failed);
}

TEST(DonorsDownload, StagesAreReportedInOrder)
{
    LocalHttpServer server(HttpAnswer("200 OK", Utf16le(u"Ana")));
    std::atomic<bool> cancelled{false};
    std::vector<HttpStage> stages;
    const HttpResult result = HttpGet("127.0.0.1", server.Port(), "/donors.txt", QuickLimits(),
                                      cancelled, [&](HttpStage s) { stages.push_back(s); });
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(stages, (std::vector<HttpStage>{HttpStage::Connecting, HttpStage::Connected,
                                               HttpStage::Receiving}));
}
}
