// Replays fuzz inputs through a fuzz target without libFuzzer, so that the
// normal and sanitizer builds run the seed corpus and every input that once
// failed as an ordinary test.
//
// Usage: <target>_replay <file or directory>...
// Each file is given once to LLVMFuzzerTestOneInput (directories are read in
// name order). A crash, an abort or a sanitizer report ends the process with
// a failure; an input still running after the watchdog delay (10 s, or
// KORVANE_REPLAY_WATCHDOG seconds) is reported as a hang and fails too.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

const char* currentInput = "";

void onAlarm(int)
{
    // Only async-signal-safe calls here.
    const char prefix[] = "\nreplay: input still running after the watchdog delay (a hang): ";
    ssize_t ignored = write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    ignored = write(STDERR_FILENO, currentInput, std::strlen(currentInput));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(70);
}

void collect(const std::string& path, std::vector<std::string>& files)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "replay: %s does not exist\n", path.c_str());
        std::exit(2);
    }
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    std::vector<std::string> entries;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                entries.push_back(path + "/" + entry->d_name);
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries)
        collect(entry, files);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        collect(argv[i], files);

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    unsigned watchdog = 10;
    if (const char* value = std::getenv("KORVANE_REPLAY_WATCHDOG"))
        watchdog = unsigned(std::max(1, std::atoi(value)));
    std::signal(SIGALRM, onAlarm);

    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        currentInput = file.c_str();
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
        alarm(watchdog);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        alarm(0);
    }
    std::fprintf(stderr, "replay: %zu inputs, no failure\n", files.size());
    return 0;
}
