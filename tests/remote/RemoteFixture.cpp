/*
 * Plays the relay, the phone and the command runner around a RemoteControl, all on a virtual
 * clock. Settings are written first, then the remote is made, and after that the test answers the
 * stream it asked for with a head and with lines. Commands travel as envelopes sealed with the
 * phone's key, and the replies are read back from the requests recorded by the fake session. The
 * steps that move the remote on run the loop's ready work before they return, so a test can check
 * the result straight away.
 */
#include "RemoteFixture.h"

#include "remote/RelayAddress.h"

namespace quorvello::testing {

PairedPhone RemoteFixture::phone(const std::string& id, const std::string& name)
{
    return {id, name, *RemoteCrypto::newKey(), 1'699'000'000, std::nullopt};
}

void RemoteFixture::pair(const std::vector<PairedPhone>& phones, bool enabled, const std::string& relay)
{
    RemoteSettings record;
    record.enabled = enabled;
    record.phones = phones;
    record.server = relay;
    // Has to come before makeRemote, which starts from the saved record. A failed save marks the
    // test as failed but does not stop the caller.
    ASSERT_TRUE(record.save(fromUnixSeconds(1'700'000'000)));
}

void RemoteFixture::makeRemote()
{
    remote = RemoteControl::create(services, loop, loop, [this](const std::string& cmd, const Json& args,
                                                                RemoteControl::Reply reply) {
        // Recorded before the reply is given or held, so a test can see a command that is still
        // unanswered. The reply is read at this moment, so a test may change it between two
        // commands.
        ran.emplace_back(cmd, args);
        if (holdReplies)
            heldReplies.push_back(std::move(reply));
        else
            reply(commandReply);
    });
    loop.runReady();
}

void RemoteFixture::accept(int status, const std::string& type)
{
    // Needs a stream to have been asked for already, since the last one is taken without a check.
    lastStream().transfer->headArrived(status, type);
    loop.runReady();
}

void RemoteFixture::feed(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    lastStream().transfer->bytesArrived(bytes);
    loop.runReady();
    // Comes after the loop has run, because it is there that the commands are handled and their
    // replies published.
    answerPublishes();
}

void RemoteFixture::answerPublishes()
{
    // Goes by index and reads the size anew each round, as running the loop may add requests;
    // those are answered in the same pass. Requests no longer running are left alone.
    for (std::size_t answered = 0; answered < http.sent.size(); ++answered) {
        if (http.sent[answered].transfer->running())
            http.answer(answered, {200, "{}", ""});
        loop.runReady();
    }
}

void RemoteFixture::endStream(const std::string& error)
{
    // A clean end carries status 200, a broken one no status but its error text.
    lastStream().transfer->finish({error.empty() ? std::optional(200) : std::nullopt, "", error});
    loop.runReady();
}

double RemoteFixture::secondsUntilNextStream()
{
    const std::size_t before = http.streams.size();
    const Time start = loop.now();
    // Without this step of no length, a stream due at once would count as 0.1 s. Later ones are
    // rounded up to a tenth: 1.25 s reads as 1.3. If none comes, the result is 300.
    loop.advance(Duration::zero());
    for (int tenths = 0; tenths < 3000 && http.streams.size() == before; ++tenths)
        loop.advance(std::chrono::milliseconds(100));
    return secondsBetween(start, loop.now());
}

std::string RemoteFixture::message(const PairedPhone& phone, const Json& command, std::optional<double> time,
                                   const std::optional<std::string>& topic,
                                   const std::optional<std::string>& sealTopic)
{
    const RemoteCrypto::Key key = *phone.keyData();
    const auto topics = RemoteCrypto::topics(key);
    // The topic named in the event and the one the envelope is sealed for can be set apart, to
    // make an envelope that turns up on the wrong topic.
    Json event = {{"id", "m1"}, {"event", "message"}, {"topic", topic.value_or(topics.cmd)},
                  {"message", *RemoteCrypto::seal(key, sealTopic.value_or(topics.cmd), command.dump())}};
    if (time)
        event["time"] = *time;
    return event.dump();
}

Json RemoteFixture::command(const std::string& id, const std::string& cmd, Json args, double skew) const
{
    return {{"n", id}, {"cmd", cmd}, {"args", std::move(args)}, {"t", now() + skew}};
}

std::vector<Json> RemoteFixture::replies(const PairedPhone& phone) const
{
    const RemoteCrypto::Key key = *phone.keyData();
    const std::string topic = RemoteCrypto::topics(key).reply;
    std::vector<Json> opened;
    for (const auto& sent : http.sent) {
        // Compares with the fixture's own relay, so replies sent to another relay given to pair
        // are not found here.
        if (sent.request.url != RelayAddress::publish(server, topic))
            continue;
        EXPECT_EQ(sent.request.method, "POST");
        EXPECT_EQ(sent.request.headers, (std::vector<std::pair<std::string, std::string>>{{"Cache", "yes"}}));
        const auto text = RemoteCrypto::open(key, topic, sent.request.body);
        // A reply that does not open keeps its place as a plain string, so the count and the order
        // still hold.
        opened.push_back(text ? Json::parse(*text) : Json("(does not open)"));
    }
    return opened;
}

} // namespace quorvello::testing
