/*
 * Reads and edits the JSON settings files of the agents for the code that registers the server. An
 * edit runs from one read of the file: the bytes read are backed up, parsed, changed through the
 * callback and compared with the file again when it is replaced.
 */
#include "agents/AIConnectFiles.h"

#include "agents/ForeignFile.h"
#include "agents/JsonInPlace.h"

#include <cerrno>
#include <exception>
#include <system_error>

namespace quorvello::AIConnect {

namespace {

using State = ForeignFile::Content::State;

std::optional<Json> objectIn(const ForeignFile::Content& content)
{
    // A missing file and an unreadable one look the same from here, so editJSON looks at the state
    // itself.
    if (content.state != State::read)
        return std::nullopt;
    auto parsed = JsonText::parse(content.bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

std::optional<Json> readJSON(const std::filesystem::path& file)
{
    return objectIn(ForeignFile::read(file));
}

std::string editJSON(const std::filesystem::path& file, std::string_view done, const std::function<void(Json&)>& edit)
{
    const std::string name = file.filename().string();
    const ForeignFile::Content read = ForeignFile::read(file);
    Json object = Json::object();
    if (read.state == State::unreadable)
        return "Couldn't read " + name + ", so I left it alone.";
    if (read.state == State::read) {
        auto parsed = objectIn(read);
        if (!parsed)
            return name + " isn't valid JSON, so I left it alone.";
        // Saved before the edit; without a backup the file is not touched.
        if (!ForeignFile::keepBackup(file, read.bytes))
            return "Couldn't save a backup of " + name + ", so I left it alone.";
        object = std::move(*parsed);
    }
    edit(object);
    const auto edited = JsonInPlace::edit(read.state == State::read ? read.bytes : "", object);
    if (!edited)
        return "Couldn't edit " + name + " safely, so I left it alone.";
    try {
        // State and bytes are compared, so a file that was missing at the read and has appeared
        // since also stops the write.
        if (!ForeignFile::replaceIf(file, edited->text, [&](const ForeignFile::Content& now) { return now == read; }))
            return "Couldn't write " + name + ": it changed while I was editing it; try again.";
    } catch (const std::system_error& error) {
        return "Couldn't write " + name + ": " + error.code().message();
    }
    return std::string(done);
}

} // namespace quorvello::AIConnect
