/*
 * Has Python read files, as a second opinion on JSON and TOML. The parsing functions differ only
 * in the expression they put into one shared program, which prints its results as JSON for this
 * side to parse. The comparison of two files has a program of its own, and both go through
 * runPython().
 */
#include "support/PythonReaders.h"

#include <stdexcept>
#include <string>

namespace quorvello::testing {

namespace {

// `load` is a Python expression that reads the open file `f`. The answers keep the order of
// `files`, and a file that fails gives its error object without stopping the rest.
std::vector<Json> parsedBy(const std::string& load, const std::vector<std::filesystem::path>& files)
{
    // default=str writes values JSON has no form for, such as TOML dates, as text.
    const std::string program = "import json, sys, tomllib\n"
                                "def refused(constant): raise ValueError(constant + ' is no JSON')\n"
                                "def load(path):\n"
                                "    try:\n"
                                "        with open(path, 'rb') as f: return " + load + "\n"
                                "    except Exception as e: return {'error': str(e)}\n"
                                "print(json.dumps([load(p) for p in sys.argv[1:]], default=str))\n";
    const auto python = runPython(program, {files.begin(), files.end()});
    if (python.status != 0)
        throw std::runtime_error(python.err);
    return Json::parse(python.out).get<std::vector<Json>>();
}

} // namespace

ProgramResult runPython(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv);
}

std::vector<Json> parsedByTomllib(const std::vector<std::filesystem::path>& files)
{
    return parsedBy("tomllib.load(f)", files);
}

std::vector<Json> parsedByPythonJson(const std::vector<std::filesystem::path>& files)
{
    return parsedBy("json.load(f)", files);
}

std::vector<Json> parsedByStrictPythonJson(const std::vector<std::filesystem::path>& files)
{
    // Python calls parse_constant for NaN, Infinity and -Infinity, and `refused` raises there, so
    // the file gives an error.
    return parsedBy("json.load(f, parse_constant=refused)", files);
}

std::string pairsKeptBut(const std::filesystem::path& original, const std::filesystem::path& edited,
                         const std::vector<std::string>& keys)
{
    // Objects become lists of pairs, so {"a":1,"a":2,"b":3} with "b" among the keys leaves both
    // pairs of "a". Only top-level names are filtered; the same name deeper down still counts.
    const std::string program = "import json, sys\n"
                                "def load(path):\n"
                                "    with open(path, 'rb') as f: return json.load(f, object_pairs_hook=list)\n"
                                "ours = set(sys.argv[3:])\n"
                                "before, after = ([p for p in load(f) if p[0] not in ours] for f in sys.argv[1:3])\n"
                                "print('' if before == after else repr(before) + '\\n' + repr(after), end='')\n";
    std::vector<std::string> arguments = {original.string(), edited.string()};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const auto python = runPython(program, arguments);
    // A file Python cannot read gives its error text, which a test expecting an empty string
    // shows.
    if (python.status != 0)
        return python.err;
    return python.out;
}

} // namespace quorvello::testing
