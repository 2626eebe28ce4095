#pragma once

#include "core/Clock.h"
#include "core/Loop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello {

// One HTTP request.
struct UrlRequest {
    std::string method = "GET";
    std::string url;
    // Sent as they are, in this order, besides what HTTP itself needs.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The longest the whole transfer may take, redirects included. For a stream: the longest wait for the answer's
    // head and then between its bytes; a stream has no limit in all.
    Duration timeout = std::chrono::seconds(60);
};

// How a transfer ended: the answer, or why none came.
struct UrlOutcome {
    // The status of the last answer, after the redirects; nothing when none came.
    std::optional<int> status;
    std::string body;
    // Why no answer came; empty when one did.
    std::string error;
};

// What a streamed transfer tells its caller on the loop's thread, in this order: the head of the final answer once (its
// status and Content-Type, empty when it has none), its body's bytes as they arrive, and the end: empty when the
// server ended the answer, else why it broke off. A transfer that gets no answer tells only its end.
struct UrlStreamHandler {
    std::function<void(int status, const std::string& contentType)> head;
    std::function<void(std::string_view bytes)> data;
    std::function<void(const std::string& error)> end;
};

// A transfer under way, shared by the session that carries it and the task its caller holds. Its completion runs on
// the loop's thread, at most once, and never after the transfer was called off; so the caller's loop must outlive
// the task, not the transfer.
class UrlTransfer : public std::enable_shared_from_this<UrlTransfer> {
public:
    using Completion = std::function<void(UrlOutcome)>;

    UrlTransfer(Loop& loop, Completion completion) : loop_(&loop), completion_(std::move(completion)) {}
    // A streamed transfer: its end is the completion's error.
    UrlTransfer(Loop& loop, UrlStreamHandler handler);

    // What the session does when the transfer is called off; set before the transfer starts.
    void onCancel(std::function<void()> stop) { stop_ = std::move(stop); }
    // From any thread, for a stream: hands the answer's head, then each piece of its body, to the loop, where the
    // handler gets them unless the transfer is called off or completed before.
    void headArrived(int status, std::string contentType);
    void bytesArrived(std::string bytes);
    // From any thread, once: hands the outcome to the loop, where the completion runs unless the transfer is called
    // off before.
    void finish(UrlOutcome outcome);
    // Calls the transfer off: the completion never runs after this. On the loop's thread.
    void cancel();
    // From any thread.
    bool cancelled() const;
    // Neither called off nor completed. On the loop's thread.
    bool running() const;

private:
    void complete(UrlOutcome outcome);
    // Posts the call of one of the stream's handlers, which runs unless the transfer is over by then.
    void tell(std::function<void(UrlStreamHandler&)> call);

    mutable std::mutex mutex_;
    // Nothing once the transfer is called off.
    Loop* loop_;
    Completion completion_;
    // Shared with the calls on their way to the loop; nothing once the transfer is over.
    std::shared_ptr<UrlStreamHandler> stream_;
    std::function<void()> stop_;
    bool cancelled_ = false;
    bool completed_ = false;
};

// The caller's hold on a transfer: destroying it, or cancel(), calls the transfer off. An empty task holds none.
class UrlTask {
public:
    UrlTask() = default;
    explicit UrlTask(std::shared_ptr<UrlTransfer> transfer) : transfer_(std::move(transfer)) {}
    UrlTask(UrlTask&&) noexcept = default;
    UrlTask& operator=(UrlTask&& other) noexcept;
    UrlTask(const UrlTask&) = delete;
    UrlTask& operator=(const UrlTask&) = delete;
    ~UrlTask() { cancel(); }

    void cancel();
    // The transfer is neither called off nor completed.
    bool running() const { return transfer_ && transfer_->running(); }

private:
    std::shared_ptr<UrlTransfer> transfer_;
};

// The app's HTTP client.
class UrlSession {
public:
    virtual ~UrlSession() = default;

    // Starts the transfer and returns at once. `completion` runs once, on the loop's thread, when the transfer ends,
    // unless the task is called off first.
    [[nodiscard]] virtual UrlTask send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion) = 0;
    // Starts a transfer whose answer is handed over as it arrives, for as long as the server sends it; the request's
    // time-out is the longest wait for each next piece. Returns at once; the handler's calls run on the loop's
    // thread until the transfer ends or the task is called off.
    [[nodiscard]] virtual UrlTask stream(UrlRequest request, Loop& loop, UrlStreamHandler handler) = 0;
    // Why no transfer can be made at all (the HTTP client cannot be had); nothing when transfers can be made.
    virtual std::optional<std::string> unavailable() const { return std::nullopt; }
};

// A session that talks no HTTP: every transfer ends at once, without an answer.
class NoUrlSession final : public UrlSession {
public:
    UrlTask send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion) override;
    UrlTask stream(UrlRequest request, Loop& loop, UrlStreamHandler handler) override;
};

} // namespace quorvello
