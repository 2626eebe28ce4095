// HTTP through libcurl's multi interface, on one thread of its own for the whole process.
#include "hostlinux/LinuxUrlSession.h"

#include "host/SystemLog.h"
#include "hostlinux/Curl.h"

#include <algorithm>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace quorvello {

namespace {

// libcurl, which the carrier opened: it carries no transfer without it.
const Curl& curl()
{
    return *Curl::get();
}

// The most bytes of an answer that are kept; a longer answer fails the transfer.
constexpr std::size_t longestAnswer = 1 << 20;
constexpr long mostRedirects = 10;

struct EasyCleanup {
    void operator()(CURL* easy) const { curl().curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl().curl_slist_free_all(list); }
};

// A transfer in libcurl's hands.
struct Carried {
    std::shared_ptr<UrlTransfer> transfer;
    // Its answer is handed over as it arrives rather than kept.
    bool streamed = false;
    bool headTold = false;
    std::unique_ptr<CURL, EasyCleanup> easy;
    std::unique_ptr<curl_slist, ListFree> headers;
    std::string answer;
    bool answerTooLong = false;
    char error[CURL_ERROR_SIZE] = {};
};

// Hands a stream's head over once the final answer's head is complete: not an interim one, nor a redirect that is
// followed.
void tellHead(Carried& carried)
{
    CURL* easy = carried.easy.get();
    long status = 0;
    curl().curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl().curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (carried.headTold || status < 200 || (status >= 300 && status < 400 && location))
        return;
    char* type = nullptr;
    curl().curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    carried.headTold = true;
    carried.transfer->headArrived(static_cast<int>(status), type ? type : "");
}

// A stream's header line: the blank line ends a head.
std::size_t headerLine(char* data, std::size_t size, std::size_t count, void* carried)
{
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n")
        tellHead(*static_cast<Carried*>(carried));
    return line.size();
}

std::size_t handOver(char* data, std::size_t size, std::size_t count, void* carried)
{
    auto& into = *static_cast<Carried*>(carried);
    const std::size_t bytes = size * count;
    tellHead(into);
    into.transfer->bytesArrived(std::string(data, bytes));
    return bytes;
}

std::size_t keep(char* data, std::size_t size, std::size_t count, void* carried)
{
    auto& into = *static_cast<Carried*>(carried);
    const std::size_t bytes = size * count;
    if (into.answer.size() + bytes > longestAnswer) {
        into.answerTooLong = true;
        return 0;   // fails the transfer
    }
    into.answer.append(data, bytes);
    return bytes;
}

long milliseconds(Duration duration)
{
    const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<long>(std::clamp<decltype(count)>(count, 1, 24L * 60 * 60 * 1000));
}

// Sets the transfer up; false when libcurl refuses a setting.
bool setUp(Carried& carried, const UrlRequest& request)
{
    CURL* easy = carried.easy.get();
    for (const auto& [name, value] : request.headers) {
        // The list's head stays the same once there is one; a failed append leaves the list as it was.
        curl_slist* longer = curl().curl_slist_append(carried.headers.get(), (name + ": " + value).c_str());
        if (!longer)
            return false;
        if (longer != carried.headers.get())
            carried.headers.reset(longer);
    }
    const long limit = milliseconds(request.timeout);
    // A stream may last for ever, as long as bytes keep coming: at least one a second over the time-out.
    const bool limited = carried.streamed
                             ? curl().curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK
                                   && curl().curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(limit / 1000, 1L))
                                          == CURLE_OK
                                   && curl().curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerLine) == CURLE_OK
                                   && curl().curl_easy_setopt(easy, CURLOPT_HEADERDATA, &carried) == CURLE_OK
                             : curl().curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limit) == CURLE_OK;
    bool set = limited && curl().curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_MAXREDIRS, mostRedirects) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limit) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_HTTPHEADER, carried.headers.get()) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, carried.streamed ? handOver : keep) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_WRITEDATA, &carried) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, carried.error) == CURLE_OK
               && curl().curl_easy_setopt(easy, CURLOPT_PRIVATE, &carried) == CURLE_OK;
    // A POST stays one only until a redirect says otherwise, as browsers do; another method is kept throughout.
    if (request.method == "GET")
        return set && curl().curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    const auto size = static_cast<curl_off_t>(request.body.size());
    set = set && curl().curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size) == CURLE_OK
          && curl().curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str()) == CURLE_OK;
    return set && (request.method == "POST"
                   || curl().curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK);
}

UrlOutcome outcomeOf(Carried& carried, CURLcode result)
{
    if (result == CURLE_OK && carried.streamed)
        tellHead(carried);
    if (result == CURLE_OK) {
        long status = 0;
        curl().curl_easy_getinfo(carried.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return {static_cast<int>(status), std::move(carried.answer), ""};
    }
    if (carried.answerTooLong)
        return {std::nullopt, "", "the answer is longer than " + std::to_string(longestAnswer) + " bytes"};
    return {std::nullopt, "", *carried.error ? carried.error : curl().curl_easy_strerror(result)};
}

// libcurl's multi interface on a thread of its own, for every transfer of the process. Made on first use, after
// libcurl is opened (and with it the TLS library set up), so that it is ended before them when the process exits.
class Carrier {
public:
    static Carrier& shared()
    {
        static Carrier carrier;
        return carrier;
    }

    void add(UrlRequest request, std::shared_ptr<UrlTransfer> transfer, bool streamed)
    {
        if (!multi_) {
            transfer->finish({std::nullopt, "", failure_});
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back({std::move(request), std::move(transfer), streamed});
        }
        wake();
    }
    // Why it carries no transfer; nothing when it carries them.
    std::optional<std::string> unavailable() const
    {
        if (multi_)
            return std::nullopt;
        return failure_;
    }
    // From any thread: the thread looks at its transfers again now.
    void wake()
    {
        if (multi_)
            curl().curl_multi_wakeup(multi_);
    }

private:
    struct Waiting {
        UrlRequest request;
        std::shared_ptr<UrlTransfer> transfer;
        bool streamed;
    };

    // Without libcurl every transfer fails at once, its error naming the library, which the system log is told of.
    Carrier()
    {
        if (!Curl::get()) {
            failure_ = "libcurl can't be loaded: " + Curl::failure();
            SystemLog::write("Quorvello: nothing goes over HTTP: " + failure_);
            return;
        }
        if (curl().curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return;
        multi_ = curl().curl_multi_init();
        if (multi_)
            thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~Carrier()
    {
        if (!multi_)
            return;
        thread_.request_stop();
        curl().curl_multi_wakeup(multi_);
        thread_.join();
        for (auto& carried : carried_)
            curl().curl_multi_remove_handle(multi_, carried.easy.get());
        carried_.clear();
        curl().curl_multi_cleanup(multi_);
    }

    void run(const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            start();
            dropCancelled();
            int running = 0;
            curl().curl_multi_perform(multi_, &running);
            collect();
            curl().curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void start()
    {
        std::deque<Waiting> waiting;
        {
            const std::lock_guard lock(mutex_);
            waiting.swap(waiting_);
        }
        for (auto& [request, transfer, streamed] : waiting) {
            if (transfer->cancelled())
                continue;
            Carried& carried = carried_.emplace_back();
            carried.transfer = std::move(transfer);
            carried.streamed = streamed;
            carried.easy.reset(curl().curl_easy_init());
            if (!carried.easy || !setUp(carried, request)
                || curl().curl_multi_add_handle(multi_, carried.easy.get()) != CURLM_OK) {
                carried.transfer->finish({std::nullopt, "", "the request could not be made"});
                carried_.pop_back();
            }
        }
    }

    void dropCancelled()
    {
        std::erase_if(carried_, [this](Carried& carried) {
            if (!carried.transfer->cancelled())
                return false;
            curl().curl_multi_remove_handle(multi_, carried.easy.get());
            return true;
        });
    }

    void collect()
    {
        int left = 0;
        while (CURLMsg* message = curl().curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            void* data = nullptr;
            curl().curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
            auto* done = static_cast<Carried*>(data);
            const CURLcode result = message->data.result;
            curl().curl_multi_remove_handle(multi_, done->easy.get());
            done->transfer->finish(outcomeOf(*done, result));
            carried_.remove_if([done](const Carried& carried) { return &carried == done; });
        }
    }

    CURLM* multi_ = nullptr;
    // The error of every transfer while there is no multi handle.
    std::string failure_ = "no HTTP client";
    std::mutex mutex_;
    std::deque<Waiting> waiting_;
    // Only on the thread; a list, so that each stays where libcurl was told it is.
    std::list<Carried> carried_;
    std::jthread thread_;
};

} // namespace

LinuxUrlSession::LinuxUrlSession(Duration longest) : longest_(longest) {}

UrlTask LinuxUrlSession::send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion)
{
    return carry(std::move(request), std::make_shared<UrlTransfer>(loop, std::move(completion)), false);
}

UrlTask LinuxUrlSession::stream(UrlRequest request, Loop& loop, UrlStreamHandler handler)
{
    return carry(std::move(request), std::make_shared<UrlTransfer>(loop, std::move(handler)), true);
}

std::optional<std::string> LinuxUrlSession::unavailable() const
{
    return Carrier::shared().unavailable();
}

UrlTask LinuxUrlSession::carry(UrlRequest request, std::shared_ptr<UrlTransfer> transfer, bool streamed) const
{
    transfer->onCancel([] { Carrier::shared().wake(); });
    request.timeout = std::min(request.timeout, longest_);
    Carrier::shared().add(std::move(request), transfer, streamed);
    return UrlTask(transfer);
}

} // namespace quorvello
