// Replays image files through the game's loader with the system's Allegro, for
// memcheck (tests/CMakeLists.txt):
//     bitmap_replay FOLDER K N
// loads every N-th file of FOLDER from the K-th on (in name order), each in a
// child process of its own, forked once Allegro is started as the game starts
// it. Memcheck follows the children; one with an error exits with memcheck's
// error code, and then this program fails.
#include <allegro.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/headless_allegro.h"
#include "ui/bitmap_file.h"

namespace {

// Loads `path` from a copy named image.bmp in `folder` (Allegro picks its reader
// by the extension) and says what happened.
int replay(const std::string& path, const std::string& folder) {
    const std::string copy = folder + "/image.bmp";
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    std::string error;
    BITMAP* bitmap = loadBitmapFile(copy.c_str(), error);
    if (bitmap != nullptr) {
        std::printf("%s: loaded, %dx%d\n", path.c_str(), bitmap->w, bitmap->h);
        destroy_bitmap(bitmap);
    } else {
        std::printf("%s: refused: %s\n", path.c_str(), error.c_str());
    }
    unlink(copy.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bitmap_replay FOLDER K N\n");
        return 2;
    }
    const std::string corpus = argv[1];
    const long first = std::atol(argv[2]);
    const long step = std::atol(argv[3]);
    DIR* dir = opendir(corpus.c_str());
    if (dir == nullptr || step < 1) {
        std::fprintf(stderr, "bitmap_replay: cannot read %s\n", corpus.c_str());
        return 2;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    if (!test_support::startHeadlessAllegro()) {
        std::fprintf(stderr, "bitmap_replay: cannot start Allegro\n");
        return 2;
    }
    char pattern[] = "/tmp/bitmap-replay-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    int failed = 0;
    int replayed = 0;
    for (std::size_t i = static_cast<std::size_t>(first); i < names.size();
         i += static_cast<std::size_t>(step)) {
        const std::string path = corpus + "/" + names[i];
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::exit(replay(path, pattern));
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s: the replay failed (status %d)\n", path.c_str(), status);
            ++failed;
        }
        ++replayed;
    }
    rmdir(pattern);
    std::printf("%d replayed, %d failed\n", replayed, failed);
    return failed == 0 && replayed > 0 ? 0 : 1;
}
