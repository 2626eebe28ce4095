// The listener's connection: the stream, its lines, its end and the back-off.
#include "remote/RelayListener.h"

#include "core/Text.h"
#include "host/Host.h"
#include "remote/RelayAddress.h"
#include "remote/RemoteCursor.h"

#include <algorithm>

namespace quorvello {

// Connecting waits until the shared pointer exists, because connect() takes weak_from_this(),
// which is empty inside the constructor. If the address cannot be sent, the listener returned is
// already cancelled.
std::shared_ptr<RelayListener> RelayListener::start(Owner& owner, Clock& clock, Loop& loop, const std::string& server,
                                                    const std::vector<Entry>& phones)
{
    auto listener = std::make_shared<RelayListener>(Token{}, owner, clock, loop, server, phones);
    listener->connect();
    return listener;
}

RelayListener::RelayListener(Token, Owner& owner, Clock& clock, Loop& loop, const std::string& server,
                             const std::vector<Entry>& phones)
    : owner_(owner), clock_(clock), loop_(loop), server_(server), phones_(phones), cursor_(RemoteCursor::read())
{
    std::vector<std::string> topics;
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        // try_emplace keeps the first phone's index when two share a command topic.
        byTopic_.try_emplace(phones_[i].topics.cmd, i);
        topics.push_back(phones_[i].topics.cmd);
    }
    topics_ = Text::joined(topics, ",");
}

void RelayListener::cancel()
{
    // Set first, so that a callback still arriving finds the listener cancelled and returns.
    // Calling cancel() again, as the destructor may, does no harm.
    cancelled_ = true;
    stream_.cancel();
    publish_.cancel();
    wait_.reset();
    lines_.clear();
}

double RelayListener::now() const
{
    return unixSeconds(clock_.now());
}

void RelayListener::connect()
{
    if (cancelled_)
        return;
    // handleMessage() moves cursor_ along, so a reopened stream resumes from the last message time
    // seen rather than from the one read at construction.
    const std::string url = RelayAddress::subscribe(server_, topics_, cursor_);
    if (!RelayAddress::isUrl(url)) {
        cancel();
        return;
    }
    // Resets what belongs to one connection. lines_ needs no reset: a stream that was not accepted
    // adds none, and pump() reconnects only once they are handled.
    accepted_ = false;
    activity_ = false;
    ending_ = Ending::none;
    splitter_ = StreamLines(longestLine);
    openedAt_ = clock_.now();
    const std::weak_ptr<RelayListener> weak = weak_from_this();
    UrlRequest request{.method = "GET", .url = url, .headers = {}, .body = {}, .timeout = streamIdle};
    stream_ = Host::current().urlSession->stream(
        std::move(request), loop_,
        {.head = [weak](int status,
                        const std::string& type) { if (auto self = weak.lock()) self->head(status, type); },
         .data = [weak](std::string_view bytes) { if (auto self = weak.lock()) self->data(bytes); },
         .end = [weak](const std::string& error) { if (auto self = weak.lock()) self->ended(error); }});
}

void RelayListener::head(int status, const std::string& contentType)
{
    if (cancelled_)
        return;
    // Any content type containing "json" passes, such as "application/x-ndjson". The refused
    // stream is cancelled before fail() plans the next one.
    if (status != 200 || contentType.find("json") == std::string::npos) {
        stream_.cancel();
        fail();
        return;
    }
    accepted_ = true;
    owner_.showStatus("Connected");
}

void RelayListener::data(std::string_view bytes)
{
    if (cancelled_ || !accepted_)
        return;
    splitter_.add(bytes, lines_);
    pump();
}

// The end is only recorded here; pump() acts on it after the waiting lines, so a command already
// received is still answered before the reconnect.
void RelayListener::ended(const std::string& error)
{
    if (cancelled_)
        return;
    if (!accepted_) {
        fail();
        return;
    }
    // After an error, whatever the splitter still holds is not taken as a line.
    if (error.empty())
        splitter_.end(lines_);
    ending_ = error.empty() ? Ending::clean : Ending::broken;
    pump();
}

// Nothing a cancelled listener holds is handled: cancellation is looked at before every line.
void RelayListener::pump()
{
    while (!busy_ && !cancelled_ && !lines_.empty()) {
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        // Set before the call because handleLine() may call `done` before it returns. Every line
        // must reach `done` unless the listener is cancelled, or busy_ stays set and the queue
        // stops.
        busy_ = true;
        handleLine(line, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->busy_ = false;
                // On the next turn, so that a run of lines answered at once does not deepen the stack.
                self->loop_.post([weak] {
                    if (auto listener = weak.lock())
                        listener->pump();
                });
            }
        });
    }
    if (busy_ || cancelled_ || !lines_.empty() || ending_ == Ending::none)
        return;
    // Taken out of ending_ so that a later pump() already posted finds none and cannot plan a
    // second reconnect.
    const Ending ending = std::exchange(ending_, Ending::none);
    if (ending == Ending::broken) {
        fail();
    } else if (activity_) {
        // A stream opened 0.3 seconds ago waits another 0.7; one opened 40 seconds ago reopens
        // without delay.
        const Duration since = clock_.now() - openedAt_;
        reconnectAfter(std::max(Duration::zero(), quickestReconnect - since));
    } else {
        // Uses the current delay and stores the doubled one: 5, 10, 20, 40, 80, then 120 seconds
        // each time, until handleLine() sets it back to 5. A quiet but clean end backs off without
        // showing a failure.
        reconnectAfter(std::exchange(backOff_, std::min(2 * backOff_, longestBackOff)));
    }
}

void RelayListener::reconnectAfter(Duration delay)
{
    // Kept in wait_, so that cancel() can drop the pending reconnect.
    wait_ = ScopedTask(loop_.after(delay, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->connect();
    }));
}

void RelayListener::fail()
{
    if (cancelled_)
        return;
    owner_.showStatus("Can't reach " + RelayAddress::host(server_) + ", retrying");
    reconnectAfter(std::exchange(backOff_, std::min(2 * backOff_, longestBackOff)));
}

} // namespace quorvello
