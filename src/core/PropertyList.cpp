/*
 * Converts XML property lists to JSON values and back. Reading uses libxml2, loaded at run time:
 * the text becomes a tree, the root is checked, and the single value under it is converted
 * recursively, any bad element rejecting the whole document. Writing appends text directly, also
 * recursively, and needs no library. One lazily loaded library object serves parse(),
 * unavailable() and the deleters that release libxml2's memory.
 */
#include "core/PropertyList.h"

#include "core/Numbers.h"
#include "core/SystemLibrary.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace quorvello::PropertyList {

namespace {

// The system's XML parser, which only the runs that read a property list open.
struct Xml {
    SystemLibrary library{QUORVELLO_LIBXML2};
    QUORVELLO_SYSTEM_SYMBOL(xmlReadMemory);
    QUORVELLO_SYSTEM_SYMBOL(xmlDocGetRootElement);
    QUORVELLO_SYSTEM_SYMBOL(xmlFreeDoc);
    QUORVELLO_SYSTEM_SYMBOL(xmlNodeGetContent);
    // A variable of the library: the function that frees what it allocates.
    QUORVELLO_SYSTEM_SYMBOL(xmlFree);

    // One missing function counts as no library at all, so after this single test parse() and its
    // helpers can call each of them.
    explicit operator bool() const { return xmlReadMemory && xmlDocGetRootElement && xmlFreeDoc && xmlNodeGetContent && xmlFree; }
};

const Xml& xmlLibrary()
{
    // Loaded on the first call and kept for the life of the process; a failed load is kept too,
    // not tried again.
    static const Xml loaded;
    return loaded;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlLibrary().xmlFreeDoc(doc); }
};

struct XmlFree {
    // The symbol is the address of a variable holding a function pointer, hence the extra
    // dereference.
    void operator()(xmlChar* text) const { (*xmlLibrary().xmlFree)(text); }
};

std::string_view nameOf(const xmlNode* node)
{
    // Points into the tree, so the view is valid only while the document lives.
    return reinterpret_cast<const char*>(node->name);
}

std::string textOf(const xmlNode* node)
{
    // libxml2 returns an allocated copy, which must go back through its own free function once the
    // string is made.
    std::unique_ptr<xmlChar, XmlFree> content(xmlLibrary().xmlNodeGetContent(node));
    return content ? reinterpret_cast<const char*>(content.get()) : "";
}

std::vector<const xmlNode*> elementChildren(const xmlNode* node)
{
    std::vector<const xmlNode*> children;
    // Line breaks and indentation between tags are text nodes; skipping them and comments leaves
    // only the elements to count and pair.
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children.push_back(child);
    return children;
}

// Chooses the conversion by element name and calls itself for nested values. An empty result
// passes up through each caller, so no partly converted list gets out.
std::optional<Json> valueOf(const xmlNode* node)
{
    const std::string_view name = nameOf(node);
    if (name == "dict") {
        Json object = Json::object();
        auto children = elementChildren(node);
        // Keys and values alternate, children 0 and 1 forming the first pair, 2 and 3 the next; an
        // odd count leaves one without a partner.
        if (children.size() % 2 != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < children.size(); i += 2) {
            if (nameOf(children[i]) != "key")
                return std::nullopt;
            auto value = valueOf(children[i + 1]);
            if (!value)
                return std::nullopt;
            // When a key is repeated, the later value replaces the earlier.
            object[textOf(children[i])] = std::move(*value);
        }
        return object;
    }
    if (name == "array") {
        Json array = Json::array();
        for (const xmlNode* child : elementChildren(node)) {
            auto value = valueOf(child);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        return array;
    }
    // The element type is lost here: a date read and then written again comes out as a string.
    if (name == "string" || name == "date")
        return Json(textOf(node));
    if (name == "data") {
        std::string text = textOf(node);
        // Base64 text may be wrapped and indented in the file: "AB", a line break and "CD" become
        // "ABCD".
        std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        return Json(text);
    }
    if (name == "integer") {
        // The text must be the number alone: " 5" or a value beyond 64 bits rejects the whole
        // list.
        auto value = Numbers::parseInteger(textOf(node));
        return value ? std::optional<Json>(Json(*value)) : std::nullopt;
    }
    if (name == "real") {
        const std::string text = textOf(node);
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Trailing characters are refused as well: "1.5 " converts to 1.5 but stops before the
        // space.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return Json(value);
    }
    if (name == "true")
        return Json(true);
    if (name == "false")
        return Json(false);
    return std::nullopt;
}

std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // Quotes stay as they are because the result only goes between tags, never into an
        // attribute. "a<b" becomes "a&lt;b".
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Appends the value at the given depth, one tab per level. On false, `out` holds an unfinished
// document that the caller must drop.
bool write(const Json& value, int depth, std::string& out)
{
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    if (value.is_object()) {
        out += indent + "<dict>\n";
        for (const auto& [key, item] : value.items()) {
            // The key gets one tab more than its dict, the depth at which its value follows.
            out += indent + "\t<key>" + escaped(key) + "</key>\n";
            if (!write(item, depth + 1, out))
                return false;
        }
        out += indent + "</dict>\n";
    } else if (value.is_array()) {
        out += indent + "<array>\n";
        for (const auto& item : value)
            if (!write(item, depth + 1, out))
                return false;
        out += indent + "</array>\n";
    } else if (value.is_string()) {
        out += indent + "<string>" + escaped(value.get_ref<const std::string&>()) + "</string>\n";
    } else if (value.is_boolean()) {
        out += indent + (value.get<bool>() ? "<true/>\n" : "<false/>\n");
    } else if (value.is_number_integer()) {
        out += indent + "<integer>" + Numbers::integer(value.get<long long>()) + "</integer>\n";
    } else if (value.is_number_unsigned()) {
        out += indent + "<integer>" + std::to_string(value.get<unsigned long long>()) + "</integer>\n";
    } else if (value.is_number_float()) {
        // A whole number stays a real: 85.0 is written as "85", and the element name keeps its
        // type on reading.
        out += indent + "<real>" + Numbers::shortest(value.get<double>()) + "</real>\n";
    } else {
        // A null ends up here and fails the whole document.
        return false;
    }
    return true;
}

} // namespace

std::optional<Json> parse(std::string_view xml)
{
    const Xml& parser = xmlLibrary();
    if (!parser)
        return std::nullopt;
    // No network access, and libxml2 prints no messages about malformed input.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // Owns the whole tree; valueOf() copies names and text into the JSON value before the tree is
    // freed on return.
    std::unique_ptr<xmlDoc, DocFree> doc(
        parser.xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", options));
    if (!doc)
        return std::nullopt;
    const xmlNode* root = parser.xmlDocGetRootElement(doc.get());
    if (!root || nameOf(root) != "plist")
        return std::nullopt;
    auto children = elementChildren(root);
    // An empty plist or one with two values is refused.
    if (children.size() != 1)
        return std::nullopt;
    return valueOf(children.front());
}

std::optional<std::string> unavailable()
{
    const Xml& parser = xmlLibrary();
    if (parser)
        return std::nullopt;
    // With no failure recorded, the library did open, so the failed test means a function was not
    // found.
    const std::string& why = parser.library.failure();
    return "libxml2 can't be loaded: " + (why.empty() ? "a function of libxml2 is missing" : why);
}

std::optional<std::string> xml(const Json& value)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    if (!write(value, 0, out))
        return std::nullopt;
    out += "</plist>\n";
    return out;
}

} // namespace quorvello::PropertyList
