#pragma once

#include "core/Clock.h"
#include "core/Json.h"
#include "core/Loop.h"
#include "host/UrlSession.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteGuard.h"
#include "remote/StreamLines.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvello {

// One run of the phone remote's listener: a long-lived stream of the ntfy relay on the command topics of the
// paired phones, reopened after every end with a back-off, whose command messages it opens, checks, runs through
// its owner and answers, one at a time, on the phone's reply topic. It ends only when cancelled (or destroyed), or
// at once when the relay's address cannot be sent. Lives on the loop's thread.
class RelayListener final : public std::enable_shared_from_this<RelayListener> {
public:
    // A phone it listens for.
    struct Entry {
        std::string phoneId;
        RemoteCrypto::Key key;
        RemoteCrypto::Topics topics;
    };

    // What a listener asks of the phone remote that runs it; never called once the listener is cancelled.
    class Owner {
    public:
        virtual ~Owner() = default;
        // The connection's state as the person reads it: "Connected" or "Can't reach …, retrying".
        virtual void showStatus(const std::string& status) = 0;
        // The one guard of every phone's commands.
        virtual RemoteGuard& guardian() = 0;
        // The phone sent an accepted command now, with this device name when it gave one.
        virtual void noteSeen(const std::string& phoneId, const std::optional<std::string>& name) = 0;
        // Runs an accepted command; `reply` gets the reply for the phone once, now or later.
        virtual void execute(const std::string& cmd, Json args, std::function<void(Json)> reply) = 0;
    };

    static constexpr Duration firstBackOff = std::chrono::seconds(5);
    static constexpr Duration longestBackOff = std::chrono::seconds(120);
    // After a stream that showed activity the next one opens at once, but never sooner than this after the last.
    static constexpr Duration quickestReconnect = std::chrono::seconds(1);
    static constexpr Duration streamIdle = std::chrono::seconds(120);
    static constexpr Duration publishTimeout = std::chrono::seconds(15);
    // A longer line of the stream is dropped.
    static constexpr std::size_t longestLine = 256 * 1024;
    // How old a command may be, by the relay's time and by the phone's: a wake may wait for a closed Mac.
    static constexpr double largestAge = 300;
    static constexpr double largestWakeAge = 10'800;

    // Starts listening for the phones (the first of two with one command topic wins) on the relay `server`, from
    // the cursor of remote-cursor. The owner outlives the listener.
    static std::shared_ptr<RelayListener> start(Owner& owner, Clock& clock, Loop& loop, const std::string& server,
                                                const std::vector<Entry>& phones);
    ~RelayListener() { cancel(); }
    RelayListener(const RelayListener&) = delete;
    RelayListener& operator=(const RelayListener&) = delete;

    // Stops at once: no line it holds is handled, no status shown, no reply sent after this.
    void cancel();

    // One line of the stream, handled as the listener does (the back-off, the cursor, the command), then `done`.
    // For tests and benchmarks.
    void handleLine(const std::string& line, std::function<void()> done);

private:
    struct Token {
        explicit Token() = default;
    };

public:
    RelayListener(Token, Owner& owner, Clock& clock, Loop& loop, const std::string& server,
                  const std::vector<Entry>& phones);

private:
    enum class Ending { none, clean, broken };

    void connect();
    void head(int status, const std::string& contentType);
    void data(std::string_view bytes);
    void ended(const std::string& error);
    // Handles the lines that wait, one at a time, then the stream's end once they are done.
    void pump();
    void reconnectAfter(Duration delay);
    void fail();
    double now() const;

    // The steps of a command message (RelayMessage.cpp).
    void handleMessage(const Json& event, std::function<void()> done);
    void answer(const Entry& entry, const std::string& id, Json reply, std::function<void()> done);
    void publish(const Entry& entry, const std::string& envelope, std::function<void()> done);

    Owner& owner_;
    Clock& clock_;
    Loop& loop_;
    const std::string server_;
    std::vector<Entry> phones_;
    // Index into phones_ by command topic.
    std::map<std::string, std::size_t, std::less<>> byTopic_;
    std::string topics_;
    std::optional<std::string> cursor_;
    Duration backOff_ = firstBackOff;
    bool cancelled_ = false;

    // The connection under way.
    UrlTask stream_;
    bool accepted_ = false;
    bool activity_ = false;
    Time openedAt_{};
    StreamLines splitter_{longestLine};
    std::deque<std::string> lines_;
    Ending ending_ = Ending::none;
    // A line is being handled (its command runs, or its reply is sent).
    bool busy_ = false;
    ScopedTask wait_;
    UrlTask publish_;
};

} // namespace quorvello
