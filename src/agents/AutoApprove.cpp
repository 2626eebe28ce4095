// How long "Approve everything" lasts and how it shows: its line and problem, why its window ends now, the work it
// has seen, and ending it when nobody is left to end it on time. The record is read afresh at every call.
#include "agents/AutoApprove.h"

#include "core/TimeOfDay.h"

#include <exception>

namespace quorvello::AutoApprove {

namespace {

std::optional<std::string> lineOf(const std::optional<Journal>& journal)
{
    if (!journal)
        return std::nullopt;
    if (journal->problem)
        return "Couldn't put your settings back yet";
    switch (journal->ends.value_or(Ends::manual)) {
    case Ends::manual:
        return "Stays on until you turn it off";
    case Ends::work:
        return journal->sawWork == true ? "Turns off when the work finishes" : "Turns off when the next work finishes";
    case Ends::time:
        if (!journal->endsAt)
            return std::nullopt;
        return "Turns off at " + TimeOfDay::shortTime(*journal->endsAt);
    }
    return std::nullopt;
}

// The problem of a record that exists.
std::optional<std::string> problemOf(const std::optional<Journal>& journal)
{
    return journal ? journal->problem : std::optional<std::string>("Its record is damaged");
}

} // namespace

Status status()
{
    if (!isOn())
        return {};
    const auto journal = readJournal();
    return {true, lineOf(journal), problemOf(journal)};
}

std::optional<std::string> endsLine()
{
    return lineOf(readJournal());
}

std::optional<std::string> problem()
{
    return isOn() ? problemOf(readJournal()) : std::nullopt;
}

std::optional<std::string> expiry(bool holdingForWork, Time now)
{
    const auto journal = readJournal();
    if (!journal)
        return std::nullopt;
    if (journal->problem)
        return std::string(retry);
    const bool sawWork = journal->sawWork == true;
    if (journal->endsAt && now >= *journal->endsAt) {
        if (journal->ends == Ends::time || (journal->ends == Ends::work && sawWork))
            return "Its time was up";
        if (journal->ends == Ends::work)
            return "No work started for a day";
    }
    if (journal->ends == Ends::work && sawWork && !holdingForWork)
        return "The work finished";
    return std::nullopt;
}

void markWork()
{
    auto journal = readJournal();
    if (!journal || journal->ends != Ends::work || journal->problem || journal->sawWork == true)
        return;
    journal->sawWork = true;
    save(*journal);
}

Unwatched endUnwatched()
{
    const auto journal = readJournal();
    if (!journal || !journal->ends || *journal->ends == Ends::manual)
        return Unwatched::kept;
    try {
        turnOff();
        return Unwatched::ended;
    } catch (const std::exception&) {
        return Unwatched::failed;
    }
}

} // namespace quorvello::AutoApprove
