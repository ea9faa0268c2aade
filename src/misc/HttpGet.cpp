#include "misc/HttpGet.h"

#include <curl/curl.h>

#include "misc/HttpHead.h"

namespace
{
using Clock = std::chrono::steady_clock;

// How often the wait looks at the cancel flag and the clocks.
constexpr int kCancelCheckMs = 100;

struct Transfer
{
    Transfer(const HttpLimits& l, const std::function<void(HttpStage)>& p) : limits(l), progress(p) {}

    const HttpLimits& limits;
    const std::function<void(HttpStage)>& progress;
    HttpHead head;
    std::string body;
    bool tooLarge = false;
    bool connected = false;
    Clock::time_point lastActivity = Clock::now();

    void Report(HttpStage stage)
    {
        if (progress)
            progress(stage);
    }
};

// The connection stands and the request is about to go out.
int OnConnected(void* data, char*, char*, int, int)
{
    Transfer& t = *static_cast<Transfer*>(data);
    t.connected = true;
    t.lastActivity = Clock::now();
    t.Report(HttpStage::Connected);
    return CURL_PREREQFUNC_OK;
}

// Each line of the answer's head, the status line first; returning less
// than given ends the transfer.
size_t OnHeaderLine(char* text, size_t, size_t length, void* data)
{
    Transfer& t = *static_cast<Transfer*>(data);
    t.lastActivity = Clock::now();
    if (!t.head.Take(std::string(text, length)))
        return 0;
    if (t.head.Complete())
    {
        if (t.head.ContentLength() > static_cast<long long>(t.limits.maxBody))
        {
            t.tooLarge = true;
            return 0;
        }
        t.Report(HttpStage::Receiving);
    }
    return length;
}

size_t OnBody(char* bytes, size_t, size_t length, void* data)
{
    Transfer& t = *static_cast<Transfer*>(data);
    t.lastActivity = Clock::now();
    if (t.body.size() + length > t.limits.maxBody)
    {
        t.tooLarge = true;
        return 0;
    }
    t.body.append(bytes, length);
    return length;
}

class Easy
{
public:
    Easy() : m_handle(curl_easy_init()) {}
    ~Easy()
    {
        if (m_handle)
            curl_easy_cleanup(m_handle);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
    CURL* get() const { return m_handle; }

private:
    CURL* m_handle;
};

class Multi
{
public:
    explicit Multi(CURL* easy) : m_handle(curl_multi_init()), m_easy(easy)
    {
        if (m_handle)
            curl_multi_add_handle(m_handle, m_easy);
    }
    ~Multi()
    {
        if (m_handle)
        {
            curl_multi_remove_handle(m_handle, m_easy);
            curl_multi_cleanup(m_handle);
        }
    }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;
    CURLM* get() const { return m_handle; }

private:
    CURLM* m_handle;
    CURL* m_easy;
};

// What went wrong, in the words the log has always used; the checks of our
// own come before the library's reasons.
std::string Failure(CURLcode code, const Transfer& t, const char* detail)
{
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return "the answer is too large";
    if (!t.head.Error().empty())
        return t.head.Error();
    const std::string reason = *detail ? detail : curl_easy_strerror(code);
    switch (code)
    {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "cannot look up the server: " + reason;
    case CURLE_COULDNT_CONNECT:
        return "cannot connect: " + reason;
    case CURLE_PARTIAL_FILE:
        return "the answer ended early";
    default:
        break;
    }
    if (!t.head.Complete())
        return "no complete answer header (" + reason + ")";
    return "cannot read the answer: " + reason;
}
}

HttpResult HttpGet(const std::string& host, int port, const std::string& path,
                   const HttpLimits& limits, const std::atomic<bool>& cancelled,
                   const std::function<void(HttpStage)>& progress)
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    HttpResult result;
    Transfer t(limits, progress);
    t.Report(HttpStage::Connecting);
    Easy easy;
    if (!initialised || !easy.get())
    {
        result.error = "cannot set up the HTTP client";
        return result;
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + limits.overall;
    char detail[CURL_ERROR_SIZE] = "";
    const std::string url = "http://" + host + ":" + std::to_string(port) + path;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // HTTP/1.0 keeps the answer plain: no chunks, the body ends with the
    // connection.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Straight to the server, as the program always went.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.step.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.overall.count()));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

    Multi multi(e);
    if (!multi.get())
    {
        result.error = "cannot set up the HTTP client";
        return result;
    }
    // The library's own time-outs, plus ours for each step: no wait for the
    // server, whatever it is waited for, lasts longer than one step.
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
        {
            result.error = "the HTTP client failed";
            return result;
        }
        if (running == 0)
            break;
        if (cancelled)
        {
            result.error = "cancelled";
            return result;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline || now - t.lastActivity >= limits.step)
        {
            result.error = std::string("timed out ") +
                           (!t.connected ? "connecting" : t.head.Complete() ? "reading the answer" : "waiting for the answer");
            return result;
        }
        curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMs, nullptr);
    }
    CURLcode code = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE)
            code = message->data.result;
    result.status = t.head.Status();
    if (code != CURLE_OK)
    {
        result.error = code == CURLE_OPERATION_TIMEDOUT ? std::string("timed out: ") + detail : Failure(code, t, detail);
        return result;
    }
    if (!t.head.Complete())
    {
        result.error = "no complete answer header";
        return result;
    }
    // An announced length that the connection's end cut short.
    if (t.head.ContentLength() >= 0 && static_cast<long long>(t.body.size()) != t.head.ContentLength())
    {
        result.error = "the answer ended early";
        return result;
    }
    result.ok = true;
    result.body = std::move(t.body);
    return result;
}
