#include "commands/MCPInput.h"

#include <array>
#include <istream>

namespace quorvello::MCPServer {

namespace {

// A line is taken in pieces of this size, so that a long one is never held whole.
constexpr std::size_t pieceSize = 64 * 1024;

// Finds the text of a number given as the top-level member "id"; the last one when the member repeats, as the
// parsed object keeps the last.
class IdNumber final : public nlohmann::json_sax<Json> {
public:
    std::string text;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t& written) override
    {
        if (idNext_)
            text = written;
        return value();
    }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t& key) override
    {
        idNext_ = depth_ == 1 && key == "id";
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return false; }

private:
    bool value()
    {
        idNext_ = false;
        return true;
    }
    bool enter()
    {
        ++depth_;
        return value();
    }
    bool leave()
    {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool idNext_ = false;
};

} // namespace

LineRead readLine(std::istream& in, std::string& line)
{
    line.clear();
    std::array<char, pieceSize + 1> piece;
    bool started = false;
    bool tooLong = false;
    const auto keep = [&](std::streamsize count) {
        tooLong = tooLong || line.size() + static_cast<std::size_t>(count) > longestLine;
        if (tooLong)
            line.clear();
        else
            line.append(piece.data(), static_cast<std::size_t>(count));
    };
    for (;;) {
        in.getline(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::streamsize count = in.gcount();
        if (in.bad())
            return LineRead::end;
        if (in.eof()) {
            if (!started && count == 0)
                return LineRead::end;
            keep(count);
            break;
        }
        if (in.fail()) {
            // The piece filled up before the line ended.
            in.clear();
            keep(count);
            started = true;
            continue;
        }
        keep(count - 1);   // the line feed was taken too
        break;
    }
    return tooLong ? LineRead::tooLong : LineRead::line;
}

std::optional<std::string> idText(std::string_view line, const Json& id)
{
    // Whole numbers within 64 bits are read exactly; any other number is read as a double and may have lost digits.
    if (id.is_number_float()) {
        IdNumber found;
        if (Json::sax_parse(line, &found) && !found.text.empty())
            return found.text;
    }
    if (JsonText::hasNonFinite(id))
        return std::nullopt;
    return JsonText::compact(id);
}

} // namespace quorvello::MCPServer
