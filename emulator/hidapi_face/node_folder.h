#pragma once
// The folder of the in-process face's device nodes: real files, one folder per process, so that the
// bridge lock works on them as on hidraw nodes. It goes when the process ends, also when a signal
// (Ctrl-C, a terminal that closes, kill) ends it.
#include <filesystem>

// The folder, made on first use.
const std::filesystem::path& EmulatedNodeFolder();

// The name of bridge `index`'s node in that folder.
std::string EmulatedNodeName(int index);
