#pragma once
// The folder of the in-process face's device nodes: real files, one folder per process, so that the
// bridge lock works on them as on hidraw nodes. It goes when the process ends, also when a signal
// (Ctrl-C, a terminal that closes, kill) ends it.
#include <filesystem>

// The folder, made on first use.
const std::filesystem::path& EmulatedNodeFolder();

// The name of bridge `index`'s node in that folder. A device plugged in again gets a node of its own,
// as a replugged hidraw device does (`attachment` counts from 1): a lock taken on the node of the
// device that went does not hold the new one.
std::string EmulatedNodeName(int index, int attachment = 1);
