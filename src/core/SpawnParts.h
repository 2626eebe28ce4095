#pragma once

#include <spawn.h>

#include <string>
#include <vector>

// The pieces every posix_spawn call of the program is made of.
namespace quorvello::SpawnParts {

// posix_spawn's file actions, released at the end of their life.
class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// posix_spawn's attributes, released at the end of their life.
class Attributes {
public:
    Attributes() { ::posix_spawnattr_init(&attributes_); }
    ~Attributes() { ::posix_spawnattr_destroy(&attributes_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// A NULL-terminated argument vector pointing into `args`, which must outlive it.
inline std::vector<char*> argumentVector(const std::vector<std::string>& args)
{
    std::vector<char*> vector;
    vector.reserve(args.size() + 1);
    for (const auto& arg : args)
        vector.push_back(const_cast<char*>(arg.c_str()));
    vector.push_back(nullptr);
    return vector;
}

} // namespace quorvello::SpawnParts
