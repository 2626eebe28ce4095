#include "support/PythonReaders.h"

#include "support/RunProgram.h"

#include <stdexcept>
#include <string>

namespace quorvello::testing {

namespace {

std::vector<Json> parsedBy(const std::string& load, const std::vector<std::filesystem::path>& files)
{
    const std::string program = "import json, sys, tomllib\n"
                                "def refused(constant): raise ValueError(constant + ' is no JSON')\n"
                                "def load(path):\n"
                                "    try:\n"
                                "        with open(path, 'rb') as f: return " + load + "\n"
                                "    except Exception as e: return {'error': str(e)}\n"
                                "print(json.dumps([load(p) for p in sys.argv[1:]], default=str))\n";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", program};
    for (const auto& file : files)
        argv.push_back(file.string());
    const auto python = runProgram(argv);
    if (python.status != 0)
        throw std::runtime_error(python.err);
    return Json::parse(python.out).get<std::vector<Json>>();
}

} // namespace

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
    return parsedBy("json.load(f, parse_constant=refused)", files);
}

} // namespace quorvello::testing
