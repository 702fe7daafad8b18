// Runs a fuzz target over saved inputs, without libFuzzer: the seed corpus and the inputs that once
// broke something are replayed by the ordinary test suite, sanitizers included. Every folder named
// must hold at least one input: a missing or empty folder (a wrong path, a corpus lost in a move)
// would otherwise pass having tested nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path folder = fs::absolute(argv[i]);
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            std::fprintf(stderr, "no such folder: %s\n", argv[i]);
            return 1;
        }
        const size_t before = inputs.size();
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            // Dot files (.gitkeep) keep a folder in git; they are not inputs.
            if (entry.is_regular_file() && entry.path().filename().string().rfind('.', 0) != 0)
                inputs.push_back(entry.path());
        }
        if (error || inputs.size() == before) {
            std::fprintf(stderr, "no inputs in: %s\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no folder of inputs named\n");
        return 1;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
