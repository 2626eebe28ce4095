#include "agents/JsonInPlace.h"

#include "agents/JsonLayout.h"
#include "core/Utf8.h"

#include <algorithm>
#include <map>
#include <vector>

namespace quorvello::JsonInPlace {

namespace {

using JsonLayout::Item;
using JsonLayout::Value;

constexpr std::string_view lineBreaks = "\r\n";

// How the text writes what is added to it.
struct Style {
    std::string lineEnd = "\n";
    // One level of indentation: blanks or tabs.
    std::string unit = "  ";
    // What stands between a key and its value.
    std::string colon = ": ";
    // What stands after a comma between two items on one line.
    std::string inlineLead = " ";
    // The whole value, which holds something, is written on one line.
    bool oneLine = false;
};

// The first container, depth first, whose item `pick` gives something.
template <typename Pick>
std::optional<std::string> firstIn(const Value& value, const Pick& pick)
{
    for (const Item& item : value.items) {
        if (auto found = pick(value, item))
            return found;
        if (auto found = firstIn(item.value, pick))
            return found;
    }
    return std::nullopt;
}

// The blanks and tabs that begin the line on which `at` lies.
std::string lineIndent(std::string_view text, std::size_t at)
{
    const std::size_t start = text.find_last_of(lineBreaks, at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string_view::npos || start >= at ? 0 : start + 1;
    const std::size_t to = text.find_first_not_of(" \t", from);
    return std::string(text.substr(from, std::min(to, at) - from));
}

// What follows the last line break of a lead: the indentation of the item after it; nothing when the lead has no
// line break, and the item stands on the line before.
std::optional<std::string> indentAfter(std::string_view lead)
{
    const std::size_t end = lead.find_last_of(lineBreaks);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(lead.substr(end + 1));
}

Style styleOf(std::string_view text, const Value& top)
{
    Style style;
    if (text.find("\r\n") != std::string_view::npos)
        style.lineEnd = "\r\n";
    style.oneLine = !top.items.empty()
        && text.substr(top.begin, top.end - top.begin).find_first_of(lineBreaks) == std::string_view::npos;
    if (style.oneLine)
        style.colon = ":";
    const auto unit = firstIn(top, [&](const Value& container, const Item& item) -> std::optional<std::string> {
        const auto indent = indentAfter(text.substr(item.lead, item.begin - item.lead));
        const std::string outer = lineIndent(text, container.begin);
        if (!indent || indent->size() <= outer.size() || !indent->starts_with(outer))
            return std::nullopt;
        std::string step = indent->substr(outer.size());
        const bool even = step.find_first_not_of(step.front()) == std::string::npos;
        return even ? std::optional(std::move(step)) : std::nullopt;
    });
    style.unit = unit.value_or(style.unit);
    const auto colon = firstIn(top, [&](const Value& container, const Item& item) -> std::optional<std::string> {
        if (container.kind != Value::Kind::object)
            return std::nullopt;
        return std::string(text.substr(item.keyEnd, item.value.begin - item.keyEnd));
    });
    style.colon = colon.value_or(style.colon);
    const auto inlineLead = firstIn(top, [&](const Value& container, const Item& item) -> std::optional<std::string> {
        const std::string_view lead = text.substr(item.lead, item.begin - item.lead);
        if (&item == &container.items.front() || lead.find_first_of(lineBreaks) != std::string_view::npos)
            return std::nullopt;
        return std::string(lead);
    });
    // A file without a blank after its colons is written without blanks between items too.
    style.inlineLead = inlineLead.value_or(style.colon.find(' ') == std::string::npos ? "" : style.inlineLead);
    return style;
}

// One item of a rewritten container: an original one (its text, kept or edited), or one added.
struct Piece {
    std::optional<std::size_t> original;
    std::string text;
    const std::string* addedKey = nullptr;
    const Json* added = nullptr;
};

using Pointer = Json::json_pointer;

// Where a value stands: in the text as it is, and in the value wanted (an array's element may move).
struct Place {
    Pointer before;
    Pointer after;

    Place operator/(const std::string& key) const { return {before / key, after / key}; }
    Place element(std::size_t oldAt, std::size_t wantedAt) const { return {before / oldAt, after / wantedAt}; }
};

class Editor {
public:
    Editor(std::string_view text, Style style, const Texts& spelled)
        : text_(text), style_(std::move(style)), spelled_(spelled)
    {
    }

    // The value's text changed from `old` (what it holds) to hold `wanted`; a spelling given for the place of a
    // value that changes to exactly what it reads as takes the place of the text made.
    std::string rewrite(const Value& node, const Json& old, const Json& wanted, const Place& at)
    {
        if (old == wanted)
            return slice(node.begin, node.end);
        std::string text;
        if (node.kind == Value::Kind::object && wanted.is_object()) {
            text = object(node, old, wanted, at);
        } else if (node.kind == Value::Kind::array && wanted.is_array()) {
            text = array(node, old, wanted, at);
        } else {
            keep(node, at);
            text = written(wanted, lineIndent(text_, node.begin), style_.oneLine);
        }
        const auto spelling = spelled_.find(at.after.to_string());
        if (spelling == spelled_.end() || JsonText::parse(spelling->second) != wanted)
            return text;
        return spelling->second;
    }

    Texts replaced() && { return std::move(replaced_); }

private:
    // Keeps the value's text as the text before held it, for an edit back.
    void keep(const Value& node, const Place& at) { replaced_[at.before.to_string()] = slice(node.begin, node.end); }

    std::string slice(std::size_t from, std::size_t to) const { return std::string(text_.substr(from, to - from)); }

    std::string lead(const Item& item) const { return slice(item.lead, item.begin); }

    // The value written for a place indented by `indent`: on one line, or over lines with the text's indentation
    // and line ends.
    std::string written(const Json& value, const std::string& indent, bool onOneLine) const
    {
        if (onOneLine || !value.is_structured())
            return value.dump(-1, ' ', false, Json::error_handler_t::replace);
        const auto width = static_cast<int>(style_.unit.size());
        std::string lines = value.dump(width, style_.unit.front(), false, Json::error_handler_t::replace);
        std::string result;
        for (const char c : lines) {
            if (c == '\n')
                result += style_.lineEnd + indent;
            else
                result += c;
        }
        return result;
    }

    // Members whose key the wanted object lacks go, every time the key is written; the last of a key's members is
    // the one that holds its value, and is edited; the keys new to the object are added after its last member.
    std::string object(const Value& node, const Json& old, const Json& wanted, const Place& at)
    {
        std::map<std::string_view, std::size_t> last;
        for (std::size_t i = 0; i < node.items.size(); ++i)
            last[node.items[i].key] = i;
        std::vector<Piece> pieces;
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            const Item& item = node.items[i];
            const auto kept = wanted.find(item.key);
            if (kept == wanted.end())
                continue;
            std::string text = slice(item.begin, item.value.begin);
            text += last[item.key] == i ? rewrite(item.value, old.at(item.key), *kept, at / item.key)
                                        : slice(item.value.begin, item.value.end);
            pieces.push_back({i, std::move(text)});
        }
        for (auto added = wanted.begin(); added != wanted.end(); ++added)
            if (!old.contains(added.key()))
                pieces.push_back({std::nullopt, {}, &added.key(), &added.value()});
        return assembled(node, pieces, at);
    }

    // The elements that both arrays hold in the same order stay; between two of them, the old ones are paired with
    // the wanted ones in turn while both are objects or both arrays, and edited; the rest go, or are added.
    std::string array(const Value& node, const Json& old, const Json& wanted, const Place& at)
    {
        const std::size_t n = old.size();
        const std::size_t m = wanted.size();
        std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                common[i][j] = old[i] == wanted[j] ? common[i + 1][j + 1] + 1
                                                   : std::max(common[i + 1][j], common[i][j + 1]);
        std::vector<std::pair<std::size_t, std::size_t>> matches;
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (old[i] == wanted[j] && common[i][j] == common[i + 1][j + 1] + 1)
                matches.emplace_back(i++, j++);
            else if (common[i + 1][j] >= common[i][j + 1])
                ++i;
            else
                ++j;
        }
        std::vector<Piece> pieces;
        std::size_t i = 0;
        std::size_t j = 0;
        const auto gap = [&](std::size_t oldEnd, std::size_t wantedEnd) {
            for (; i < oldEnd && j < wantedEnd && sameKind(node.items[i].value, wanted[j]); ++i, ++j)
                pieces.push_back({i, rewrite(node.items[i].value, old[i], wanted[j], at.element(i, j))});
            for (; j < wantedEnd; ++j)
                pieces.push_back({std::nullopt, {}, nullptr, &wanted[j]});
        };
        for (const auto& [oldAt, wantedAt] : matches) {
            gap(oldAt, wantedAt);
            pieces.push_back({oldAt, slice(node.items[oldAt].value.begin, node.items[oldAt].value.end)});
            i = oldAt + 1;
            j = wantedAt + 1;
        }
        gap(n, m);
        return assembled(node, pieces, at);
    }

    static bool sameKind(const Value& node, const Json& wanted)
    {
        return (node.kind == Value::Kind::object && wanted.is_object())
            || (node.kind == Value::Kind::array && wanted.is_array());
    }

    // The container with its pieces, each after the white space that stood before it (the first one's, the
    // others' or what the text uses elsewhere, for one that is new or moved to the front) and, when a comma follows
    // it, the white space that stood between it and its comma; then the white space that stood before the closing
    // bracket. Emptied, it keeps that white space only when it holds no line break (a "{ }" of blanks stays).
    // Its text before is kept when it was empty or loses an item, which an edit back could not write as it was.
    std::string assembled(const Value& node, const std::vector<Piece>& pieces, const Place& at)
    {
        const auto stays = [](const Piece& piece) { return piece.original.has_value(); };
        if (node.items.empty() || std::ranges::count_if(pieces, stays) < std::ssize(node.items))
            keep(node, at);
        const std::string open = slice(node.begin, node.begin + 1);
        const std::string close = slice(node.end - 1, node.end);
        const auto& items = node.items;
        // The blanks inside an empty container, or those after its last item.
        const std::string inner = slice(items.empty() ? node.begin + 1 : items.back().value.end, node.end - 1);
        const bool innerOnOneLine = inner.find_first_of(lineBreaks) == std::string::npos;
        if (pieces.empty())
            return open + (innerOnOneLine ? inner : "") + close;
        // What stands between the original item and the comma after it; nothing for the last item, which had none.
        const auto beforeComma = [&](const Piece& piece) {
            const std::size_t i = piece.original.value_or(items.size());
            return i + 1 < items.size() ? slice(items[i].value.end, items[i + 1].lead - 1) : std::string();
        };
        std::string firstLead;
        std::string otherLead;
        std::string trailing;
        if (items.empty()) {
            const std::string indent = lineIndent(text_, node.begin);
            if (!inner.empty() && innerOnOneLine) {
                firstLead = inner;
                trailing = inner;
                otherLead = style_.inlineLead;
            } else {
                if (!style_.oneLine) {
                    firstLead = style_.lineEnd + indent + style_.unit;
                    trailing = style_.lineEnd + indent;
                }
                otherLead = firstLead;
            }
        } else {
            firstLead = lead(items.front());
            otherLead = items.size() > 1 ? lead(items[1])
                : indentAfter(firstLead)   ? firstLead
                                           : style_.inlineLead;
            trailing = inner;
        }
        const std::string colon = node.kind == Value::Kind::object && !items.empty()
            ? slice(items.front().keyEnd, items.front().value.begin)
            : style_.colon;

        std::string result = open;
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const Piece& piece = pieces[j];
            const std::string before = j == 0 ? firstLead
                : piece.original && *piece.original > 0 ? lead(items[*piece.original])
                                                        : otherLead;
            if (j > 0)
                result += beforeComma(pieces[j - 1]) + ',';
            result += before;
            if (!piece.added) {
                result += piece.text;
                continue;
            }
            const auto indent = indentAfter(before);
            if (piece.addedKey)
                result += Json(*piece.addedKey).dump(-1, ' ', false, Json::error_handler_t::replace) + colon;
            result += written(*piece.added, indent.value_or(lineIndent(text_, node.begin)), !indent);
        }
        return result + trailing + close;
    }

    std::string_view text_;
    Style style_;
    const Texts& spelled_;
    Texts replaced_;
};

// The edit, when its text reads back as exactly `wanted`.
std::optional<Edited> checked(Edited edited, const Json& wanted)
{
    const auto back = JsonText::parse(edited.text);
    if (!back || *back != wanted)
        return std::nullopt;
    return edited;
}

} // namespace

std::optional<Edited> edit(std::string_view text, const Json& wanted, const Texts& spelled)
{
    const std::string whole(text);
    if (Utf8::onlyBlanksAndLineBreaks(text)) {
        if (wanted == Json::object())
            return Edited{whole, {}};
        return checked({JsonText::pretty(wanted), {{"", whole}}}, wanted);
    }
    const auto layout = JsonLayout::of(text);
    if (!layout)
        return std::nullopt;
    const Json old = *JsonText::parse(text);
    if (old == wanted)
        return Edited{whole, {}};
    // A text that was blank before it got members.
    if (const auto blank = spelled.find(""); blank != spelled.end() && Utf8::onlyBlanksAndLineBreaks(blank->second)
        && wanted == Json::object())
        return Edited{blank->second, {{"", std::string(text.substr(layout->begin, layout->end - layout->begin))}}};
    Editor editor(text, styleOf(text, *layout), spelled);
    std::string edited = std::string(text.substr(0, layout->begin)) + editor.rewrite(*layout, old, wanted, Place())
        + std::string(text.substr(layout->end));
    return checked({std::move(edited), std::move(editor).replaced()}, wanted);
}

} // namespace quorvello::JsonInPlace
