#include "commands/MCPInput.h"

#include <array>
#include <cstddef>
#include <istream>
#include <iterator>

namespace quorvello::MCPServer {

namespace {

// A line is taken in pieces of this size, so that a long one is never held whole.
constexpr std::size_t pieceSize = 64 * 1024;

// The characters of a line, handed to the parser one at a time and counted.
class Counted {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Counted(const char* at, std::size_t& read) : at_(at), read_(&read) {}
    reference operator*() const { return *at_; }
    Counted& operator++()
    {
        ++at_;
        ++*read_;
        return *this;
    }
    Counted operator++(int)
    {
        Counted before = *this;
        ++*this;
        return before;
    }
    bool operator==(const Counted& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* read_;
};

// Finds the text of a number given as the top-level member "id"; the last one when the member repeats, as the
// parsed object keeps the last. The parser hands a number over once it has read the character after it (a number
// ends only at a character that cannot belong to it), so the number's text is the run of number characters that
// ends just before the count of characters read.
class IdNumber final : public nlohmann::json_sax<Json> {
public:
    explicit IdNumber(std::string_view line) : line_(line) {}

    // The characters the parser has read.
    std::size_t read = 0;
    std::string text;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return number(); }
    bool number_unsigned(number_unsigned_t) override { return number(); }
    bool number_float(number_float_t, const string_t&) override { return number(); }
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
    bool number()
    {
        if (idNext_ && read >= 1 && read <= line_.size()) {
            const std::string_view before = line_.substr(0, read - 1);
            const std::size_t start = before.find_last_not_of("+-.0123456789Ee");
            text = before.substr(start == std::string_view::npos ? 0 : start + 1);
        }
        return value();
    }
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

    std::string_view line_;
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
    // Whole numbers within 64 bits are read exactly, but for -0, which is read as 0; any other number is read as a
    // double and may have lost digits.
    if (id.is_number_float() || (id.is_number_integer() && id == 0)) {
        IdNumber found(line);
        if (Json::sax_parse(Counted(line.data(), found.read), Counted(line.data() + line.size(), found.read), &found)
            && !found.text.empty())
            return found.text;
    }
    if (JsonText::hasNonFinite(id))
        return std::nullopt;
    return JsonText::compact(id);
}

} // namespace quorvello::MCPServer
