#include "emulator/hidapi_face/node_folder.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <csignal>
#include <cstdio>
#include <unistd.h>
#endif

namespace {

// Nodes the signal handler removes; a process that lists more bridges leaves the rest.
constexpr int kNodesRemovedOnSignal = 64;

struct NodeFolder {
    std::filesystem::path path;
    NodeFolder();
    ~NodeFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

#ifndef _WIN32
// The paths, spelled out before any signal comes: a handler may only unlink and rmdir.
char g_folder[4096];
char g_nodes[kNodesRemovedOnSignal][4096 + 16];

void RemoveAndDie(int signal)
{
    for (const char* node : g_nodes)
        unlink(node);
    rmdir(g_folder);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOnSignals(const std::filesystem::path& folder)
{
    std::snprintf(g_folder, sizeof g_folder, "%s", folder.c_str());
    for (int index = 0; index < kNodesRemovedOnSignal; ++index)
        std::snprintf(g_nodes[index], sizeof g_nodes[index], "%s/%s", g_folder, EmulatedNodeName(index).c_str());
    // A program or test framework that handles these signals itself keeps its own handler.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(signal, RemoveAndDie);
    }
}
#endif

NodeFolder::NodeFolder()
{
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = getpid();
#endif
    path = std::filesystem::temp_directory_path() / ("vornic-emulated-" + std::to_string(pid));
#ifndef _WIN32
    RemoveOnSignals(path);
#endif
}

}  // namespace

std::string EmulatedNodeName(int index, int attachment)
{
    const std::string name = "cp2112-" + std::to_string(index);
    return attachment <= 1 ? name : name + "-" + std::to_string(attachment);
}

const std::filesystem::path& EmulatedNodeFolder()
{
    static NodeFolder folder;
    std::error_code ignored;
    std::filesystem::create_directories(folder.path, ignored);
    return folder.path;
}
