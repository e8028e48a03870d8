/*
 * Counts watched requests that were cancelled or destroyed before finishing, using a child object
 * per reply and one atomic counter that only grows.
 */
#include "global/network_requests.h"

#include <QNetworkReply>

#include <atomic>

namespace network_requests {

namespace {

std::atomic<unsigned> unanswered{0};

// Lives as the reply's child: its end tells whether the reply ended first.
class reply_watch : public QObject
{
public:
    explicit reply_watch(QNetworkReply* reply) : QObject(reply)
    {
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // Set for every outcome, so that a cancelled reply, counted here, is not counted again
            // by the destructor.
            ended_ = true;
            if (reply->error() == QNetworkReply::OperationCanceledError)
                ++unanswered;
        });
    }
    ~reply_watch() override
    {
        if (!ended_)
            ++unanswered;
    }
    reply_watch(const reply_watch&) = delete;
    reply_watch& operator=(const reply_watch&) = delete;

private:
    bool ended_ = false;
};

} // namespace

void watch(QNetworkReply* reply)
{
    // The reply owns the watcher and deletes it; a null reply is ignored.
    if (reply != nullptr)
        new reply_watch(reply);
}

unsigned unansweredRequests()
{
    return unanswered.load();
}

bool lookupMayStillRun()
{
    return unansweredRequests() > 0;
}

} // namespace network_requests
