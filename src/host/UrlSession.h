#pragma once

#include "core/Clock.h"
#include "core/Loop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    // The longest the whole transfer may take, redirects included.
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

// A transfer under way, shared by the session that carries it and the task its caller holds. Its completion runs on
// the loop's thread, at most once, and never after the transfer was called off; so the caller's loop must outlive
// the task, not the transfer.
class UrlTransfer : public std::enable_shared_from_this<UrlTransfer> {
public:
    using Completion = std::function<void(UrlOutcome)>;

    UrlTransfer(Loop& loop, Completion completion) : loop_(&loop), completion_(std::move(completion)) {}

    // What the session does when the transfer is called off; set before the transfer starts.
    void onCancel(std::function<void()> stop) { stop_ = std::move(stop); }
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

    mutable std::mutex mutex_;
    // Nothing once the transfer is called off.
    Loop* loop_;
    Completion completion_;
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
};

// A session that talks no HTTP: every transfer ends at once, without an answer.
class NoUrlSession final : public UrlSession {
public:
    UrlTask send(UrlRequest request, Loop& loop, UrlTransfer::Completion completion) override;
};

} // namespace quorvello
