#include "misc/DonorsDownload.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "misc/DonorsList.h"

struct DonorsDownload::Shared
{
    std::atomic<bool> cancelled{false};
    std::atomic<int> stage{static_cast<int>(Stage::Connecting)};
    std::mutex mutex;
    bool finished = false;
    HttpResult result;
};

namespace
{
// Time for the thread to notice its own limits before the window stops
// waiting for it.
constexpr auto kGrace = std::chrono::milliseconds(500);

int StageOf(HttpStage stage)
{
    switch (stage)
    {
    case HttpStage::Connecting:
        return static_cast<int>(DonorsDownload::Stage::Connecting);
    case HttpStage::Connected:
        return static_cast<int>(DonorsDownload::Stage::Connected);
    case HttpStage::Receiving:
        break;
    }
    return static_cast<int>(DonorsDownload::Stage::Receiving);
}
}

DonorsDownload::DonorsDownload(std::string host, int port, HttpLimits limits)
    : m_shared(std::make_shared<Shared>()),
      m_giveUpAt(std::chrono::steady_clock::now() + limits.overall + kGrace)
{
    std::thread([shared = m_shared, host = std::move(host), port, limits] {
        HttpResult result =
            HttpGet(host, port, kDonorsPath, limits, shared->cancelled,
                    [&shared](HttpStage stage) { shared->stage = StageOf(stage); });
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(result);
        shared->finished = true;
    }).detach();
}

DonorsDownload::~DonorsDownload() { Cancel(); }

void DonorsDownload::Cancel() { m_shared->cancelled = true; }

DonorsDownload::Stage DonorsDownload::Poll()
{
    if (m_final)
        return *m_final;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->finished)
        {
            const HttpResult& result = m_shared->result;
            std::optional<wxString> list;
            if (result.ok)
                list = DecodeDonorsList(result.body);
            if (list)
            {
                m_list = *list;
                m_final = Stage::Succeeded;
            }
            else
            {
                m_error = result.ok ? "the answer is not a list of donors" : result.error;
                m_final = Stage::Failed;
            }
            return *m_final;
        }
    }
    const bool timedOut = std::chrono::steady_clock::now() >= m_giveUpAt;
    if (m_shared->cancelled || timedOut)
    {
        m_error = timedOut ? "timed out" : "cancelled";
        Cancel();
        m_final = Stage::Failed;
        return *m_final;
    }
    return static_cast<Stage>(m_shared->stage.load());
}

DonorsDownload::Stage DonorsDownload::Reached() const
{
    return static_cast<Stage>(m_shared->stage.load());
}
