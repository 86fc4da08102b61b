// A save killed at any moment never leaves a truncated, empty or half-changed position file: the
// file always holds the whole old text or the whole new one, byte for byte.

#include "files.h"
#include "positionfile.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using testfiles::readFile;

const std::string comment = "; the user's own note, which every save must keep\r\n";

std::string fileWith(int top, int left)
{
    return comment + "[mainform]\r\ntop=" + std::to_string(top) + "\r\nleft=" + std::to_string(left)
        + "\r\n";
}

} // namespace

int main()
{
    char name[] = "/tmp/perikam-kill-XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::string path = folder + "/perikam.ini";
    std::ofstream(path, std::ios::binary) << fileWith(1, 2);

    // The old text or the new one, byte for byte: a new top beside the old left is a broken file.
    const std::set<std::string> whole = {fileWith(1, 2), fileWith(3, 4)};
    std::mt19937 random(12345);
    int failures = 0;
    constexpr int kills = 300;
    for (int i = 0; i < kills; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int n = 0;; ++n)
                inifile::savePosition(
                    path, n % 2 ? inifile::Position{2, 1} : inifile::Position{4, 3});
        }
        const timespec pause{0, long(random() % 3000000)};
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string text = readFile(path);
        if (!whole.count(text)) {
            std::fprintf(stderr, "FAIL: after kill %d the file is: %s\n", i, text.c_str());
            ++failures;
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    std::printf("killed saves: %d of %d left a broken file\n", failures, kills);
    return failures == 0 ? 0 : 1;
}
