// The simulator's output files: what each kind of path is left as by a run
// that fails and by one that succeeds, the paths refused before the first
// hour, and two roles that name one file.
#include "marsbase_sim/output_files/output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "marsbase_sim/cli/file_rows.h"
#include "tests/support/faulty_calls.h"

namespace {

namespace fs = std::filesystem;
using test_support::FaultyCalls;
using test_support::faultyCalls;

// Gives a test its own new folder under /tmp, and removes it with whatever the test left there.
// Most tests take a snapshot() before the act and compare it after, so a stray or hidden name left
// by the code under test shows up as an extra line.
class OutputFileTest : public testing::Test {
  public:
    OutputFileTest() {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/marsbase-output-test-XXXXXX";
        folder = mkdtemp(name);
    }
    ~OutputFileTest() override {
        // Some tests lock a folder with mode 0555. Unless run as root, remove_all cannot delete
        // what such a folder holds, so the owner's rights are added back first.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // symlink_status looks at the entry itself, so a link to a folder is not taken for a
            // folder and no permissions are changed through it.
            if (fs::is_directory(entry.symlink_status())) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(folder);
    }

    // Joins the text as it stands: "new/" or "sub/../table.csv" reaches the code under test
    // unnormalised, which several cases depend on.
    std::string at(const std::string& name) const { return folder + "/" + name; }

    // Makes the file or truncates the one that is there. An existing file stays the same file, so
    // writing through one hard link changes what its other names show.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(at(name)) << text;
    }

    // Returns all the bytes. A file that cannot be opened gives an empty string, just as an empty
    // file does.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What the folder holds, one line each, sorted: "name: 'bytes'" for a
    // file, "name -> target" for a link, "name/" for a folder (and its own).
    std::vector<std::string> snapshot() const {
        std::vector<std::string> lines;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // The extra 1 drops the slash after the folder: "sub/hop" is left of
            // "<folder>/sub/hop".
            const std::string name = entry.path().string().substr(folder.size() + 1);
            // Links are tested first because is_directory() and read() follow them: a link to a
            // folder would otherwise be listed as a folder, and a dangling one as an empty file.
            if (entry.is_symlink()) {
                lines.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
            } else if (entry.is_directory()) {
                lines.push_back(name + "/");
            } else {
                lines.push_back(name + ": '" + read(entry.path()) + "'");
            }
        }
        // The iterator promises no order, so the lines are sorted to let two snapshots be compared
        // with ==. The lists the tests expect have to be written in this same byte order.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Follows links and keeps the nine rwx bits alone, so the file type and the set-id and sticky
    // bits play no part in a comparison.
    static mode_t permissions(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777;
    }

    // Holds the path without a slash at its end. It is public because the setup functions in the
    // case tables are not members of the fixture.
    std::string folder;
};

// ---- kind 3: a run leaves what it found, or puts its whole file in place ----

struct PathCase {
    // Becomes the last part of the test's name, so it has to be made of letters and digits and be
    // unique in its table.
    const char* what;
    std::function<void(OutputFileTest&)> setUp;  // makes what "out" names
    OutputFile::Kind kind;
    std::vector<std::string> afterSuccess;  // the folder's snapshot
};

class OutputPathTest : public OutputFileTest, public testing::WithParamInterface<PathCase> {};

// Opens "out", writes into it, and commits or discards.
bool runInto(const std::string& path, bool succeed, OutputFile::Kind& kind, std::string& error,
             const SystemCalls& calls = SYSTEM_CALLS) {
    // The file lives no longer than this call, so its destructor has run by the time the caller
    // looks at the folder.
    OutputFile file(calls);
    // The second argument is the label that error messages open with, here the path in quotes. If
    // either step fails, `kind` is left as the caller had it.
    if (!file.resolve(path, "'" + path + "'", error) || !file.open(error)) return false;
    kind = file.kind();
    std::fputs("new bytes", file.stream());
    // True here means that the file was opened and written into, so callers assert true for a run
    // that is meant to fail as well.
    if (!succeed) return true;  // the run failed: its destructor discards
    return file.finish(error) && file.commit(error);
}

// Both runs use one path, the failing one first. The second therefore starts from what the first
// left, and would also trip over anything the first forgot.
TEST_P(OutputPathTest, AFailedRunLeavesThePathAsItFoundItAndASuccessfulOnePutsTheWholeFile) {
    const PathCase& c = GetParam();
    c.setUp(*this);
    // Taken after setUp, so it holds the links, folders and files the case made; for a new file it
    // is empty.
    const std::vector<std::string> before = snapshot();
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("out"), false, kind, error)) << error;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(snapshot(), before) << "after a failed run";

    ASSERT_TRUE(runInto(at("out"), true, kind, error)) << error;
    EXPECT_EQ(snapshot(), c.afterSuccess) << "after a successful run";
}

// The mode is set after the file is made, so it comes out exactly as asked, whatever the umask.
void makeFile(OutputFileTest& t, const char* name, mode_t mode) {
    t.write(name, "the user's");
    fs::permissions(t.at(name), static_cast<fs::perms>(mode));
}

// A lone file, or one reached through links, is replaced while the links stay as they are. A file
// with a second hard link is filled in place, as the last case shows.
const PathCase PATH_CASES[] = {
    {"NewFile", [](OutputFileTest&) {}, OutputFile::Kind::REPLACED, {"out: 'new bytes'"}},
    {"ExistingFile",
     [](OutputFileTest& t) { makeFile(t, "out", 0640); },
     OutputFile::Kind::REPLACED,
     {"out: 'new bytes'"}},
    {"LinkToAFile",
     [](OutputFileTest& t) {
         makeFile(t, "target", 0644);
         fs::create_symlink("target", t.at("out"));
     },
     OutputFile::Kind::REPLACED,
     {"out -> target", "target: 'new bytes'"}},
    {"ChainOfLinksIntoAnotherFolder",
     [](OutputFileTest& t) {
         fs::create_directory(t.at("sub"));
         makeFile(t, "sub/target", 0644);
         // A link's target is read from the folder that holds the link. "out" leads to sub/hop,
         // and the "target" in hop means sub/target, not a file beside "out"; the new bytes must
         // land there.
         fs::create_symlink("sub/hop", t.at("out"));
         fs::create_symlink("target", t.at("sub/hop"));
     },
     OutputFile::Kind::REPLACED,
     {"out -> sub/hop", "sub/", "sub/hop -> target", "sub/target: 'new bytes'"}},
    {"DanglingLink",
     [](OutputFileTest& t) { fs::create_symlink("target", t.at("out")); },
     OutputFile::Kind::REPLACED,
     {"out -> target", "target: 'new bytes'"}},
    {"FileWithASecondName",
     [](OutputFileTest& t) {
         makeFile(t, "out", 0644);
         // A rename would give "out" a new file and leave "other" with the old bytes. Both names
         // are expected to show the new ones, which filling the shared file achieves.
         fs::create_hard_link(t.at("out"), t.at("other"));
     },
     OutputFile::Kind::COPIED_IN,
     {"other: 'new bytes'", "out: 'new bytes'"}},
};

INSTANTIATE_TEST_SUITE_P(EachKindOfPath, OutputPathTest, testing::ValuesIn(PATH_CASES),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmasks) {
    // 0604 is a mode that the common umasks do not give by chance: 022 makes 0644 of a new file
    // and 077 makes 0600.
    makeFile(*this, "kept", 0604);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("kept"), true, kind, error)) << error;
    ASSERT_TRUE(runInto(at("new"), true, kind, error)) << error;
    EXPECT_EQ(permissions(at("kept")), 0604u);
    // umask() tells the old mask only by setting another, so it is set to 0 and put back at once.
    // With a mask of 022 the new file should have 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissions(at("new")), 0666u & ~mask);
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root makes a file of another user's";
    makeFile(*this, "theirs", 0644);
    // Both ids differ from root's, so a file that was simply made anew by this process would show
    // up in the checks below.
    ASSERT_EQ(chown(at("theirs").c_str(), 65534, 65534), 0);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("theirs"), true, kind, error)) << error;
    struct stat status {};
    ASSERT_EQ(stat(at("theirs").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(read(at("theirs")), "new bytes");
}

TEST_F(OutputFileTest, AFifoIsWrittenAsTheRunGoesAndStaysAFifo) {
    ASSERT_EQ(mkfifo(at("out").c_str(), 0644), 0);
    // The reading end is opened first: a plain open for writing waits until a fifo has a reader.
    // O_NONBLOCK lets this open return though there is no writer yet, and holding the end open
    // keeps the bytes until they are read.
    const int reader = open(at("out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("out"), true, kind, error)) << error;
    EXPECT_EQ(kind, OutputFile::Kind::STREAMED);
    char bytes[32] = {};
    // The fixture's own read() hides the system call, hence the "::". The text is 9 bytes and
    // comes without a terminator; the zeroed array supplies the one that EXPECT_STREQ needs.
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), 9);
    EXPECT_STREQ(bytes, "new bytes");
    close(reader);
    struct stat status {};
    ASSERT_EQ(lstat(at("out").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(OutputFileTest, DevNullTakesTheBytesAndStaysADevice) {
    std::string error;
    OutputFile::Kind kind{};
    for (bool succeed : {false, true}) {
        ASSERT_TRUE(runInto("/dev/null", succeed, kind, error)) << error;
        EXPECT_EQ(kind, OutputFile::Kind::STREAMED);
    }
    // Run as root, a rename over /dev/null would succeed and leave an ordinary file in the
    // device's place, so its type is checked after both runs.
    struct stat status {};
    ASSERT_EQ(lstat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_TRUE(snapshot().empty()) << "nothing made beside it";
}

// Root writes into any folder: the permissions are checked as for a user.
TEST_F(OutputFileTest, AFileInAFolderThatTakesNoNewFileIsFilledInPlaceFromMemoryAtTheEnd) {
    fs::create_directory(at("locked"));
    makeFile(*this, "locked/out", 0644);
    // Locked after the file inside is made, since making it needs the right to write in the
    // folder. The file itself stays writable, which is why it can still be filled.
    fs::permissions(at("locked"), static_cast<fs::perms>(0555));
    FaultyCalls faulty;
    faulty.asUser = true;
    // Declared after `faulty`, so it is destroyed before it. The other tests keep the same order.
    const FaultyCalls::Scope scope(faulty);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("locked/out"), false, kind, error, faultyCalls())) << error;
    EXPECT_EQ(kind, OutputFile::Kind::COPIED_IN);
    EXPECT_EQ(read(at("locked/out")), "the user's");
    ASSERT_TRUE(runInto(at("locked/out"), true, kind, error, faultyCalls())) << error;
    EXPECT_EQ(read(at("locked/out")), "new bytes");
    // Three in two runs: a spool for each run, and one more that holds the file's old bytes while
    // it is being filled.
    EXPECT_EQ(faulty.made,
              (std::vector<std::string>{"memfd:marsbase-sim-spool", "memfd:marsbase-sim-spool",
                                        "memfd:marsbase-sim-spool"}))
        << "the spools and the old bytes in memory, not in TMPDIR";
}

// Every extended attribute of `path`, by name.
std::map<std::string, std::string> attributes(const std::string& path) {
    std::map<std::string, std::string> found;
    // 65536 bytes is the most that Linux returns for a list of names, and also for one value, so
    // neither buffer can be too small.
    std::vector<char> names(1 << 16);
    const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
    // The list is a row of names, each ended by a zero byte: for "user.a" and "user.b" the size is
    // 14 and `at` goes 0, 7, 14. A failed listxattr gives -1, so the loop does not run and the map
    // stays empty.
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        std::string value(1 << 16, '\0');
        const ssize_t length = getxattr(path.c_str(), &names[at], value.data(), value.size());
        // An attribute that is listed but cannot be read keeps its name with an empty value, so it
        // still counts in a comparison.
        value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        found[&names[at]] = value;
    }
    return found;
}

// An access ACL in the kernel's form: the owner reads and writes, user 65534
// and the group read, others nothing (the file's mode is then 0640).
std::string readerAcl() {
    // 2 + 2 + 4 bytes leave no padding, so the array below can be copied out as it lies in memory.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t NONE = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, NONE}, {0x02, 4, 65534}, {0x04, 4, NONE}, {0x10, 4, NONE}, {0x20, 0, NONE}};
    const std::uint32_t version = 2;
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    // The version's 4 bytes and five entries of 8 make 44 in all.
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsAclAndExtendedAttributes) {
    // Starts at 0600, so the 0640 checked at the end can have come only through the ACL: with one
    // set, the mode's group bits show the ACL's mask.
    makeFile(*this, "out", 0600);
    const std::string path = at("out");
    if (setxattr(path.c_str(), "user.origin", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "the filesystem of " << folder
                     << " takes no user attributes: " << std::strerror(errno);
    }
    const std::string acl = readerAcl();
    ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
        << std::strerror(errno);
    const std::map<std::string, std::string> before = attributes(path);
    // One user attribute and the ACL. Without this count the comparison at the end could hold
    // between two empty maps.
    ASSERT_EQ(before.size(), 2u);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(path, true, kind, error)) << error;
    EXPECT_EQ(kind, OutputFile::Kind::REPLACED);
    EXPECT_EQ(read(path), "new bytes");
    EXPECT_EQ(attributes(path), before);
    EXPECT_EQ(permissions(path), 0640u);
}

int inodeFlags(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = -1;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
    if (fd >= 0) close(fd);
    return flags;
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsInodeFlagsOrIsFilledInPlace) {
    // The owner of a file may set these three without being root, unlike the append-only and
    // immutable flags.
    constexpr int CHATTR_D_A_S = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    makeFile(*this, "out", 0644);
    const int fd = open(at("out").c_str(), O_RDONLY);
    int flags = 0;
    ASSERT_GE(fd, 0);
    // Setting flags replaces the whole set, so the present ones are read first and the three are
    // added to them. The comma does that between the two calls, and && skips both it and the write
    // if the read failed.
    const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= CHATTR_D_A_S, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    close(fd);
    if (!set) GTEST_SKIP() << "the filesystem of " << folder << " keeps no inode flags";
    // The second pass works on the file the first one left, so it needs the flags to have survived
    // the first.
    for (const bool setFails : {false, true}) {
        SCOPED_TRACE(setFails ? "a new file takes none" : "a new file takes them");
        FaultyCalls faulty;
        if (setFails) {
            // Refuses the setting of flags alone. Reading them still works, so the code can learn
            // that the old file has flags a new one would lack.
            faulty.faults.push_back({"ioctl", EPERM, [](const std::string&, unsigned long request) {
                                         return request == FS_IOC_SETFLAGS;
                                     }});
        }
        const FaultyCalls::Scope scope(faulty);
        std::string error;
        OutputFile::Kind kind{};
        ASSERT_TRUE(runInto(at("out"), true, kind, error, faultyCalls())) << error;
        EXPECT_EQ(kind, setFails ? OutputFile::Kind::COPIED_IN : OutputFile::Kind::REPLACED);
        // Compares the three flags and no others, as a filesystem may set some of its own on a new
        // file.
        EXPECT_EQ(inodeFlags(at("out")) & CHATTR_D_A_S, CHATTR_D_A_S);
        EXPECT_EQ(read(at("out")), "new bytes");
    }
}

TEST_F(OutputFileTest, AFileWhoseTrustedAttributesAUserCannotListIsFilledInPlace) {
    makeFile(*this, "out", 0644);
    if (setxattr(at("out").c_str(), "trusted.origin", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "only root sets a trusted attribute, on a filesystem that keeps them: "
                     << std::strerror(errno);
    }
    FaultyCalls faulty;
    faulty.capable = false;  // the attribute is then listed to no one here
    const FaultyCalls::Scope scope(faulty);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("out"), true, kind, error, faultyCalls())) << error;
    EXPECT_EQ(kind, OutputFile::Kind::COPIED_IN);
    // The test itself runs as root here and sees the attribute. A replacement would have lost it
    // without a word, because the code under test could not list it; filling the old file keeps
    // it.
    EXPECT_EQ(attributes(at("out")),
              (std::map<std::string, std::string>{{"trusted.origin", "kept"}}));
    EXPECT_EQ(read(at("out")), "new bytes");
}

// A chain of folders below the test's folder whose path is longer than
// PATH_MAX, made the working folder while it lives; step by step, as no
// single path reaches it.
class DeepFolder {
  public:
    // `back` is opened before the first chdir. A handle finds the old working folder again without
    // its path.
    explicit DeepFolder(const std::string& top) : back(open(".", O_PATH | O_DIRECTORY)) {
        made = chdir(top.c_str()) == 0;
        // Adds 201 per step, the name and its slash. A top of 32 characters with a PATH_MAX of
        // 4096 takes 21 steps: after 20 the length is 4052, after 21 it is 4253.
        for (std::size_t length = top.size(); made && length <= PATH_MAX;
             length += STEP.size() + 1) {
            made = mkdir(STEP.c_str(), 0755) == 0 && chdir(STEP.c_str()) == 0;
            // Counts the steps entered. When mkdir or chdir fails, `made` turns false, the loop
            // ends, and the destructor climbs just as far as the constructor got.
            depth += made ? 1 : 0;
        }
    }
    // Climbs from the lowest folder to the top and empties each on the way. It runs before the
    // fixture's destructor, which names folders by their whole path and could not reach the lowest
    // ones.
    ~DeepFolder() {
        for (; depth >= 0; --depth) {
            const int here = open(".", O_RDONLY | O_DIRECTORY);
            // These are the names the one test using this class may have made. Where one is
            // missing, unlinkat fails and that is ignored, so the same list serves at each level.
            for (const char* name : {"new", "kept", "a.csv", STEP.c_str()}) {
                // This compares pointers, not text: it holds just for the list's last element,
                // which is the same c_str(). That one is a folder and needs AT_REMOVEDIR.
                unlinkat(here, name, name == STEP.c_str() ? AT_REMOVEDIR : 0);
            }
            close(here);
            if (depth > 0 && chdir("..") != 0) break;
        }
        // The working folder belongs to the whole process, so tests that run later would otherwise
        // start in a folder that is gone.
        EXPECT_EQ(fchdir(back), 0) << "the test's working folder back";
        close(back);
    }
    // A copy would climb and remove a second time, and close `back` twice.
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made = false;

  private:
    inline static const std::string STEP = std::string(200, 'd');
    int back;
    // Steps below the top that were entered. At 0 the destructor removes the first step from the
    // top and goes no higher.
    int depth = 0;
};

TEST_F(OutputFileTest, RelativePathsInAFolderDeeperThanPathMaxAreWrittenAndToldApart) {
    DeepFolder deep(folder);
    ASSERT_TRUE(deep.made) << std::strerror(errno);
    std::ofstream("kept") << "the user's";
    std::string error;
    OutputFile::Kind kind{};
    for (const char* name : {"new", "kept"}) {
        ASSERT_TRUE(runInto(name, true, kind, error)) << error;
        EXPECT_EQ(kind, OutputFile::Kind::REPLACED) << name;
        EXPECT_EQ(read(name), "new bytes") << name;
    }
    SimOptions options;
    // Two spellings of one name in the working folder. They have to be recognised without an
    // absolute path, which would be longer than a system call takes.
    options.csvPath = "a.csv";
    options.ledgerPath = "./a.csv";
    OutputFiles files;
    EXPECT_FALSE(files.open(fileRows(options), error));
    EXPECT_EQ(error, "--ledger './a.csv' names the same file as --csv 'a.csv'");
}

TEST_F(OutputFileTest, FilesFinishedButNotCommittedLeaveTheFolderAsItWas) {
    write("table.csv", "the user's table");
    write("ledger.csv", "the user's ledger");
    // The second name makes the ledger a file to be filled in place. With a table to replace and a
    // chart to make, the three outputs cover three different ways to the end of a run.
    fs::create_hard_link(at("ledger.csv"), at("ledger-too.csv"));
    SimOptions options;
    options.csvPath = at("table.csv");
    options.ledgerPath = at("ledger.csv");
    options.plotPath = at("new.png");
    const std::vector<std::string> before = snapshot();
    std::string error;
    // The first pass stops after finish() and the second goes on to commit(), both over the same
    // files. The second can work as intended only if the first left them alone.
    for (bool commit : {false, true}) {
        {
            // The inner block ends the life of `files` before the folder is looked at; without a
            // commit, its destructor drops what was written.
            OutputFiles files;
            ASSERT_TRUE(files.open(fileRows(options), error)) << error;
            for (OutputRole role : {OutputRole::TABLE, OutputRole::LEDGER, OutputRole::CHART}) {
                std::fputs("new bytes", files.stream(role));
            }
            ASSERT_TRUE(files.finish(error)) << error;
            if (commit) {
                ASSERT_TRUE(files.commit(error)) << error;
            }
        }
        if (!commit) {
            EXPECT_EQ(snapshot(), before) << "finished, then dropped";
        }
    }
    EXPECT_EQ(snapshot(),
              (std::vector<std::string>{"ledger-too.csv: 'new bytes'", "ledger.csv: 'new bytes'",
                                        "new.png: 'new bytes'", "table.csv: 'new bytes'"}));
}

// ---- paths refused before the first hour -------------------------------------

struct BadPathCase {
    const char* what;
    std::function<std::string(OutputFileTest&)> path;  // sets up and returns the path
    const char* reason;                                // after "PATH: cannot write: "
};

class BadPathTest : public OutputFileTest, public testing::WithParamInterface<BadPathCase> {};

TEST_P(BadPathTest, IsRefusedWithItsReasonAndLeavesNothingBehind) {
    const BadPathCase& c = GetParam();
    // The case builds its surroundings and returns the path in one call, so the snapshot has to
    // come after it.
    const std::string path = c.path(*this);
    const std::vector<std::string> before = snapshot();
    FaultyCalls faulty;
    faulty.asUser = true;  // root passes permission checks
    const FaultyCalls::Scope scope(faulty);
    OutputFile file(faultyCalls());
    std::string error;
    // Some paths may be refused by resolve() and others by open(). && stops at the first refusal,
    // so `error` holds the reason of that step.
    EXPECT_FALSE(file.resolve(path, "'" + path + "'", error) && file.open(error));
    // The whole message is compared: the label as it was passed in, then the reason, which for a
    // failed system call is the system's own text.
    EXPECT_EQ(error, "'" + path + "': cannot write: " + c.reason);
    EXPECT_EQ(snapshot(), before);
}

const BadPathCase BAD_PATH_CASES[] = {
    {"AFolder", [](OutputFileTest& t) { return t.folder; }, "a folder, not a file"},
    {"ANameEndingInASlash", [](OutputFileTest& t) { return t.at("new/"); }, "a folder, not a file"},
    {"ALinkToAFolder",
     [](OutputFileTest& t) {
         fs::create_directory(t.at("sub"));
         fs::create_symlink("sub", t.at("link"));
         return t.at("link");
     },
     "a folder, not a file"},
    {"AMissingFolder", [](OutputFileTest& t) { return t.at("no/such/out"); },
     "No such file or directory"},
    {"AFileAsAFolder",
     [](OutputFileTest& t) {
         // An ordinary file stands where the path needs a folder, so the system answers ENOTDIR
         // and not that something is missing.
         t.write("file", "");
         return t.at("file/out");
     },
     "Not a directory"},
    {"ALoopOfLinks",
     [](OutputFileTest& t) {
         // A link can be made before its target exists, so the two can point at one another.
         // Following either of them does not end.
         fs::create_symlink("b", t.at("a"));
         fs::create_symlink("a", t.at("b"));
         return t.at("a");
     },
     "Too many levels of symbolic links"},
    {"AReadOnlyFile",
     [](OutputFileTest& t) {
         // A rename needs rights on the folder alone and would get past the file's mode. The
         // refusal shows that the file's own permissions count too.
         makeFile(t, "out", 0444);
         return t.at("out");
     },
     "Permission denied"},
    {"ANewFileInAReadOnlyFolder",
     [](OutputFileTest& t) {
         fs::create_directory(t.at("locked"));
         // The folder can still be read and entered, so snapshot() can look inside; just the
         // making of names is barred.
         fs::permissions(t.at("locked"), static_cast<fs::perms>(0555));
         return t.at("locked/out");
     },
     "Permission denied"},
};

INSTANTIATE_TEST_SUITE_P(EachBadPath, BadPathTest, testing::ValuesIn(BAD_PATH_CASES),
                         [](const auto& p) { return std::string(p.param.what); });

// ---- kind 2: two roles that name one file -------------------------------------

struct SharedFileCase {
    const char* what;
    std::function<void(OutputFileTest&, SimOptions&)> setUp;
    const char* refusal;  // the error's end, or null when the roles may share
};

class SharedFileTest : public OutputFileTest, public testing::WithParamInterface<SharedFileCase> {};

TEST_P(SharedFileTest, TwoRolesOnOneFileAreRefusedBeforeAnythingIsMade) {
    const SharedFileCase& c = GetParam();
    SimOptions options;
    // Set before the case's setUp, so that a case may change it, as the one with the action file
    // does.
    options.csvPath = at("table.csv");
    c.setUp(*this, options);
    const std::vector<std::string> before = snapshot();
    std::string error;
    {
        // The block ends `files` before the last snapshot, so a name made while the paths were
        // compared and cleared away by the destructor would not count as left behind.
        OutputFiles files;
        const bool opened = files.open(fileRows(options), error);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(opened) << error;
            // Pairs that may share, or do not clash, end here. Nothing was committed, so the
            // destructor drops the opened files.
            return;
        }
        EXPECT_FALSE(opened);
    }
    // Looks for the text anywhere in the message: some cases pin the option that is refused,
    // others the one it clashes with.
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(snapshot(), before);
}

const SharedFileCase SHARED_FILE_CASES[] = {
    {
        "TheSameNewPath",
        [](OutputFileTest& t, SimOptions& o) { o.ledgerPath = t.at("table.csv"); },
        "--ledger '",
    },
    {"TwoSpellingsOfOnePath",
     [](OutputFileTest& t, SimOptions& o) {
         // The path goes through "sub" and back, so the folder has to exist for it to lead
         // anywhere. As text, the two paths differ.
         fs::create_directory(t.at("sub"));
         o.ledgerPath = t.at("sub/../table.csv");
     },
     "names the same file as --csv '"},
    {"ALinkAndItsFile",
     [](OutputFileTest& t, SimOptions& o) {
         t.write("table.csv", "kept");
         fs::create_symlink("table.csv", t.at("link"));
         o.plotPath = t.at("link");
     },
     "--plot '"},
    {"ADanglingLinkAndTheFileItWouldMake",
     [](OutputFileTest& t, SimOptions& o) {
         // Neither name leads to a file yet, but writing through the link would make table.csv,
         // the very file that --csv makes.
         fs::create_symlink("table.csv", t.at("link"));
         o.plotLedgerPath = t.at("link");
     },
     "--plot-ledger '"},
    {"TwoNamesOfOneFile",
     [](OutputFileTest& t, SimOptions& o) {
         // Both paths are plain files with different names, and following links does not show that
         // they are one. What they share is the inode.
         t.write("table.csv", "kept");
         fs::create_hard_link(t.at("table.csv"), t.at("second"));
         o.ledgerPath = t.at("second");
     },
     "names the same file as --csv '"},
    {"TheActionFile",
     [](OutputFileTest& t, SimOptions& o) {
         // The action file is read, not written, but it takes part in the comparison: a table put
         // in its place would cost the user the plan.
         t.write("plan.txt", "0 react 6 sabatier\n");
         o.actionsPath = t.at("plan.txt");
         o.csvPath = t.at("plan.txt");
     },
     "names the same file as --actions '"},
    {"TwoCharts",
     [](OutputFileTest& t, SimOptions& o) {
         // The message ends with --plot-ledger, so of the two charts it is --plot that is refused.
         // The table keeps its own path and does not clash.
         o.plotPath = t.at("c.png");
         o.plotLedgerPath = t.at("c.png");
     },
     "names the same file as --plot-ledger '"},
    {"DevNullForEveryRole",
     [](OutputFileTest&, SimOptions& o) {
         // A device is written as a stream and nothing is put in its place, so all four roles may
         // name it at once.
         o.csvPath = o.ledgerPath = o.plotPath = o.plotLedgerPath = "/dev/null";
     },
     nullptr},
    {"DifferentFiles",
     [](OutputFileTest& t, SimOptions& o) {
         o.ledgerPath = t.at("ledger.csv");
         o.plotPath = t.at("chart.png");
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(EachPairOfRoles, SharedFileTest, testing::ValuesIn(SHARED_FILE_CASES),
                         [](const auto& p) { return std::string(p.param.what); });

// ---- the end of a run: every outcome known before the first file is in place ----

// A run of three outputs over the user's files: a table that is replaced, a
// ledger with a second name that is filled in place, and a new chart.
class EndOfRunTest : public OutputFileTest {
  public:
    // The fixture's constructor has run by now, so the folder is there. new.png is left unmade on
    // purpose: taking it back means removing it, not restoring old bytes.
    EndOfRunTest() {
        write("table.csv", "the user's table");
        write("ledger.csv", "the user's ledger");
        fs::create_hard_link(at("ledger.csv"), at("ledger-too.csv"));
        options.csvPath = at("table.csv");
        options.ledgerPath = at("ledger.csv");
        options.plotPath = at("new.png");
    }

    // Opens the three, writes into each and puts them in place.
    bool run(OutputFiles& files, std::string& error) {
        // The caller owns `files` and so decides when it is destroyed, which is the moment that
        // separates files put in place from files settled.
        if (!files.open(fileRows(options), error)) return false;
        for (OutputRole role : {OutputRole::TABLE, OutputRole::LEDGER, OutputRole::CHART}) {
            std::fputs("new bytes", files.stream(role));
        }
        // finish() is not called first: commit() alone has to get the buffered bytes into the
        // files.
        return files.commit(error);
    }

    // In the order of snapshot(): "ledger-too.csv" comes before "ledger.csv" because '-' sorts
    // before '.'.
    const std::vector<std::string> everyFileNew = {
        "ledger-too.csv: 'new bytes'", "ledger.csv: 'new bytes'", "new.png: 'new bytes'",
        "table.csv: 'new bytes'"};
    SimOptions options;
};

struct PlacingFault {
    const char* what;
    FaultyCalls::Fault fault;
    // The failing option has to open the error message, so it is written as on the command line,
    // with both dashes.
    const char* failing;  // the option whose file fails
};

class PlacingFaultTest : public EndOfRunTest, public testing::WithParamInterface<PlacingFault> {};

TEST_P(PlacingFaultTest, APutInPlaceStepThatFailsTakesBackTheFilesPutInPlaceBeforeIt) {
    const std::vector<std::string> before = snapshot();
    FaultyCalls faulty;
    faulty.faults.push_back(GetParam().fault);
    const FaultyCalls::Scope scope(faulty);
    std::string error;
    {
        OutputFiles files(faultyCalls());
        // The three files open and are written without trouble; the fault strikes inside commit(),
        // when some of them may already be in place.
        EXPECT_FALSE(run(files, error));
    }
    // rfind from position 0 finds a match at the very start or none, so this asks whether the
    // message begins with the option.
    EXPECT_EQ(error.rfind(std::string(GetParam().failing) + " '", 0), 0u) << error;
    EXPECT_NE(error.find(": cannot write: Input/output error"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(snapshot(), before);
}

// Compares the whole string, not its end: the faulty calls are given a name within its folder,
// "new.png" and not the path to it.
bool named(const std::string& name, const char* leaf) { return name == leaf; }

const PlacingFault PLACING_FAULTS[] = {
    // The order: renames, then the files filled in place.
    {"TheNewChartsRename",
     {"renameat2", EIO,
      [](const std::string& name, unsigned long) { return named(name, "new.png"); }},
     "--plot"},
    {"TheLedgersCopyIn", {"pwrite", EIO, nullptr}, "--ledger"},
    {"TheTablesSwap",
     {"renameat2", EIO,
      [](const std::string& name, unsigned long flags) {
          // The flag limits the fault to the swap of the new table with the old one; a rename of
          // that name with other flags goes through.
          return named(name, "table.csv") && flags == RENAME_EXCHANGE;
      }},
     "--csv"},
};

INSTANTIATE_TEST_SUITE_P(EachStep, PlacingFaultTest, testing::ValuesIn(PLACING_FAULTS),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(EndOfRunTest, FilesPutInPlaceCanBeTakenBackUntilTheyAreSettled) {
    const std::vector<std::string> before = snapshot();
    std::string error;
    {
        OutputFiles files;
        ASSERT_TRUE(run(files, error)) << error;
        // Four new files and one more name. The old table has to stay on the disk until then, or
        // takeBack() would have nothing to put back.
        EXPECT_EQ(snapshot().size(), everyFileNew.size() + 1) << "the old table kept aside";
        ASSERT_TRUE(files.takeBack(error)) << error;
    }
    EXPECT_EQ(snapshot(), before);
    {
        // The same run, but ended by the destructor with no takeBack() before it. That is what
        // settles the files and drops the old table.
        OutputFiles files;
        ASSERT_TRUE(run(files, error)) << error;
    }
    EXPECT_EQ(snapshot(), everyFileNew) << "settled: the old table's hidden name gone";
}

TEST_F(EndOfRunTest, AFilesystemThatCannotSwapTwoNamesStillTakesBackAndSettles) {
    FaultyCalls faulty;
    // EINVAL is what renameat2 answers where the filesystem does not support a flag. Renames
    // without RENAME_EXCHANGE still work.
    faulty.faults.push_back({"renameat2", EINVAL, [](const std::string&, unsigned long flags) {
                                 return flags == RENAME_EXCHANGE;
                             }});
    // The first pass can keep the old table under a second link. The second pass adds a fault to
    // the one already there, so both the swap and that link are refused.
    for (const bool links : {true, false}) {  // FAT has no hard links either
        SCOPED_TRACE(links ? "with links" : "without links");
        if (!links) {
            // The old table's second name; the new one's hidden name is a
            // link of its unnamed file (AT_SYMLINK_FOLLOW), never refused here.
            faulty.faults.push_back(
                {"linkat", EPERM, [](const std::string& name, unsigned long flags) {
                     return name.rfind(".table.csv.", 0) == 0 && flags == 0;
                 }});
        }
        const FaultyCalls::Scope scope(faulty);
        const std::vector<std::string> before = snapshot();
        std::string error;
        {
            OutputFiles files(faultyCalls());
            ASSERT_TRUE(run(files, error)) << error;
            ASSERT_TRUE(files.takeBack(error)) << error;
        }
        EXPECT_EQ(snapshot(), before);
        {
            OutputFiles files(faultyCalls());
            ASSERT_TRUE(run(files, error)) << error;
        }
        EXPECT_EQ(snapshot(), everyFileNew);
        // Puts the user's files back for the next pass. One write restores both names of the
        // ledger, since filling in place left them one file.
        write("table.csv", "the user's table");
        write("ledger.csv", "the user's ledger");
        fs::remove(at("new.png"));
    }
}

// What a filesystem or the file's flags make of "out", which exists.
struct ExistingFileCase {
    const char* what;
    // Changes what the system calls answer, not the folder: "out" is the same plain file of mode
    // 0640 in all the cases.
    std::function<void(FaultyCalls&)> setUp;
    OutputFile::Kind kind;
};

class ExistingFileTest : public OutputFileTest,
                         public testing::WithParamInterface<ExistingFileCase> {};

TEST_P(ExistingFileTest, IsReplacedOrFilledInPlaceAndAFailedRunLeavesIt) {
    makeFile(*this, "out", 0640);
    FaultyCalls faulty;
    GetParam().setUp(faulty);
    const FaultyCalls::Scope scope(faulty);
    // Remembers the inode number. The old file still exists while a replacement is being made, so
    // the two cannot have the same number.
    struct stat status {};
    ASSERT_EQ(stat(at("out").c_str(), &status), 0);
    const std::vector<std::string> before = snapshot();
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("out"), false, kind, error, faultyCalls())) << error;
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_EQ(snapshot(), before) << "after a failed run";
    ASSERT_TRUE(runInto(at("out"), true, kind, error, faultyCalls())) << error;
    EXPECT_EQ(snapshot(), std::vector<std::string>{"out: 'new bytes'"});
    EXPECT_EQ(permissions(at("out")), 0640u);
    struct stat after {};
    ASSERT_EQ(stat(at("out").c_str(), &after), 0);
    // The two sides must agree: the same inode after filling in place, a different one after a
    // replacement.
    EXPECT_EQ(after.st_ino == status.st_ino, kind == OutputFile::Kind::COPIED_IN)
        << "filled in place: the same file";
    if (kind == OutputFile::Kind::COPIED_IN) {
        // Finding out that the file must be filled in place may not cost even a short-lived hidden
        // name: in an append-only folder that name could not be removed again.
        for (const std::string& made : faulty.made) {
            EXPECT_EQ(made.rfind(".out.", 0), std::string::npos) << "no name made: " << made;
        }
    }
}

const ExistingFileCase EXISTING_FILE_CASES[] = {
    {"APlainFile", [](FaultyCalls&) {}, OutputFile::Kind::REPLACED},
    {"AMountPoint",  // mount --bind: a rename over it is refused as busy
     [](FaultyCalls& f) {
         f.attributes = [](const std::string& name) {
             return name.empty() ? STATX_ATTR_MOUNT_ROOT : 0ull;
         };
         // The rename is refused as well as the flag shown. Code that overlooked the flag would
         // then fail to commit, and the test with it.
         f.faults.push_back({"renameat2", EBUSY, nullptr});
     },
     OutputFile::Kind::COPIED_IN},
    {"InAnAppendOnlyFolder",  // chattr +a: a name can be made there, none taken away
     [](FaultyCalls& f) {
         f.attributes = [](const std::string& name) {
             return name.empty() ? STATX_ATTR_APPEND : 0ull;
         };
         // Both ways for a name to leave the folder are shut. Code that made a hidden name here
         // would leave it behind, and the snapshots would show it.
         f.faults.push_back({"unlinkat", EPERM, nullptr});
         f.faults.push_back({"renameat2", EPERM, nullptr});
     },
     OutputFile::Kind::COPIED_IN},
    {"OnAFilesystemWithoutChmod",  // a FUSE FAT: fchmod is not there
     [](FaultyCalls& f) {
         // A replacement could not be given the old file's 0640. Filled in place, the file keeps
         // it with no chmod at all.
         f.faults.push_back({"fchmod", ENOSYS, nullptr});
     },
     OutputFile::Kind::COPIED_IN},
    {"WithAttributesThatMayBeUnseen",  // trusted.*, listed to CAP_SYS_ADMIN alone
     [](FaultyCalls& f) {
         f.capable = false;
         // This case and the next differ in this number alone: with 1 there may be an attribute
         // that was not listed, so the file is not replaced; with 0 there is nothing to lose.
         f.attributeExtents = 1;
     },
     OutputFile::Kind::COPIED_IN},
    {"WithNoAttributesAtAll",
     [](FaultyCalls& f) {
         f.capable = false;
         f.attributeExtents = 0;
     },
     OutputFile::Kind::REPLACED},
};

INSTANTIATE_TEST_SUITE_P(EachFilesystem, ExistingFileTest, testing::ValuesIn(EXISTING_FILE_CASES),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(OutputFileTest, AnAppendOnlyOrImmutableFileIsRefusedBeforeTheFirstHour) {
    makeFile(*this, "out", 0644);
    for (const auto& [attribute, reason] :
         {std::pair{STATX_ATTR_APPEND, "append-only (chattr +a)"},
          std::pair{STATX_ATTR_IMMUTABLE, "immutable (chattr +i)"}}) {
        FaultyCalls faulty;
        // A copy, because a lambda in C++17 cannot capture the name of a structured binding.
        const unsigned long long flag = attribute;
        faulty.attributes = [flag](const std::string& name) { return name == "out" ? flag : 0; };
        // Behaves as the kernel does for such files: opening for writing fails, opening for
        // reading works. O_ACCMODE picks the access mode out of the other flags.
        faulty.faults.push_back({"openat", EPERM, [](const std::string& name, unsigned long flags) {
                                     return name == "out" && (flags & O_ACCMODE) != O_RDONLY;
                                 }});
        const FaultyCalls::Scope scope(faulty);
        OutputFile file(faultyCalls());
        std::string error;
        // resolve() alone has to refuse, without a call to open(), so the user is told while
        // nothing has been made yet.
        EXPECT_FALSE(file.resolve(at("out"), "--csv 'out'", error));
        EXPECT_EQ(error, std::string("--csv 'out': cannot write: the file is ") + reason +
                             ": it can be neither replaced nor filled");
        EXPECT_TRUE(faulty.made.empty());
    }
}

TEST_F(OutputFileTest, ANewFileInAnAppendOnlyFolderGetsNoNameButItsOwnAndOnlyAtTheEnd) {
    FaultyCalls faulty;
    faulty.attributes = [](const std::string& name) {
        return name.empty() ? STATX_ATTR_APPEND : 0ull;
    };
    faulty.faults.push_back({"unlinkat", EPERM, nullptr});  // no name goes once made
    const FaultyCalls::Scope scope(faulty);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("new.csv"), false, kind, error, faultyCalls())) << error;
    // As no name can be taken away here, a failed run leaves the folder empty only if it gave its
    // file no name at all.
    EXPECT_TRUE(snapshot().empty()) << "a failed run leaves no name";
    ASSERT_TRUE(runInto(at("new.csv"), true, kind, error, faultyCalls())) << error;
    EXPECT_EQ(snapshot(), std::vector<std::string>{"new.csv: 'new bytes'"});
    // Covers both runs: one name was made in all, the file's own, and no hidden name before it.
    EXPECT_EQ(faulty.made, std::vector<std::string>{"new.csv"});
}

TEST_F(OutputFileTest, ANewFileOnAFilesystemWithoutChmodIsWrittenAsARedirectionWouldBe) {
    FaultyCalls faulty;
    faulty.faults.push_back({"fchmod", ENOSYS, nullptr});
    const FaultyCalls::Scope scope(faulty);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("new.csv"), true, kind, error, faultyCalls())) << error;
    // A new file has no earlier mode to keep, so it does without fchmod. An existing file on the
    // same filesystem is filled in place instead.
    EXPECT_EQ(kind, OutputFile::Kind::REPLACED);
    EXPECT_EQ(snapshot(), std::vector<std::string>{"new.csv: 'new bytes'"});
}

TEST_F(OutputFileTest, AFileWithOtherNamesIsSpooledOnItsOwnDiskWhateverTmpdirSays) {
    makeFile(*this, "out", 0644);
    fs::create_hard_link(at("out"), at("other"));
    const char* tmpdir = std::getenv("TMPDIR");
    // Copied out, because the setenv below may overwrite or free the text that getenv points to.
    const std::string kept = tmpdir != nullptr ? tmpdir : "";
    // No such folder exists, so a spool that went by TMPDIR could not be made and the run would
    // fail.
    setenv("TMPDIR", at("no-such-folder").c_str(), 1);
    FaultyCalls faulty;
    const FaultyCalls::Scope scope(faulty);
    std::string error;
    OutputFile::Kind kind{};
    // The result is kept and asserted later: a failing ASSERT_TRUE here would leave the test with
    // TMPDIR still changed for the tests after it.
    const bool ran = runInto(at("out"), true, kind, error, faultyCalls());
    if (tmpdir != nullptr) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(kind, OutputFile::Kind::COPIED_IN);
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"other: 'new bytes'", "out: 'new bytes'"}));
    EXPECT_TRUE(faulty.made.empty()) << "spooled without a name, and not in memory";
}

TEST_F(OutputFileTest, TheFirstFailedWritesReasonIsTheOneTold) {
    FaultyCalls faulty;
    faulty.faults.push_back({"write", ENOSPC, nullptr});
    const FaultyCalls::Scope scope(faulty);
    OutputFile file(faultyCalls());
    std::string error;
    ASSERT_TRUE(file.resolve(at("new.csv"), "--ledger 'new.csv'", error) && file.open(error))
        << error;
    const std::string row(100000, 'x');  // past the buffer: written, and failed, now
    std::fputs(row.c_str(), file.stream());
    // From here on a failed write gives another reason. If the last one were told, the message
    // would end in the text of EIO and not in that of ENOSPC.
    faulty.faults.front().why = EIO;  // what a later write would say
    std::fputs(row.c_str(), file.stream());
    EXPECT_FALSE(file.finish(error));
    EXPECT_EQ(error, "--ledger 'new.csv': cannot write: No space left on device");
}

// ---- two names that a folder takes for one -----------------------------------

struct FoldedNameCase {
    const char* what;
    bool foldsCase;
    const char* second;   // the ledger's name beside the table's "Out.csv"
    // Only whether this is null counts; the text is not compared, and the test builds the full
    // message itself.
    const char* refusal;  // null: both are written
};

class FoldedNameTest : public OutputFileTest, public testing::WithParamInterface<FoldedNameCase> {};

TEST_P(FoldedNameTest, TwoNamesOfOneFileAreRefusedAndTwoFilesAreWritten) {
    const FoldedNameCase& c = GetParam();
    FaultyCalls faulty;
    // The real folder under /tmp need not fold case: the faulty calls pretend that it does, or
    // does not.
    faulty.foldsCase = c.foldsCase;
    const FaultyCalls::Scope scope(faulty);
    SimOptions options;
    options.csvPath = at("Out.csv");
    options.ledgerPath = at(c.second);
    std::string error;
    {
        OutputFiles files(faultyCalls());
        const bool opened = files.open(fileRows(options), error);
        EXPECT_EQ(opened, c.refusal == nullptr) << error;
        if (opened) {
            // Different bytes for the two roles, so a table and a ledger that changed places would
            // show in the snapshot.
            std::fputs("table", files.stream(OutputRole::TABLE));
            std::fputs("ledger", files.stream(OutputRole::LEDGER));
            ASSERT_TRUE(files.commit(error)) << error;
        }
    }
    if (c.refusal != nullptr) {
        EXPECT_EQ(error, "--ledger '" + at(c.second) + "' names the same file as --csv '" +
                             at("Out.csv") + "'");
        EXPECT_TRUE(snapshot().empty()) << "the probe's name taken away";
    } else {
        // "Out.csv" comes first in both lists, as capitals sort before small letters.
        EXPECT_EQ(snapshot(), (std::vector<std::string>{"Out.csv: 'table'",
                                                        std::string(c.second) + ": 'ledger'"}));
    }
}

// The last two cases are the counterparts: the same pair of names where case is told apart, and a
// truly different name where it is not. Neither may be refused.
const FoldedNameCase FOLDED_NAME_CASES[] = {
    {"OnAFolderThatFoldsCase", true, "out.csv", "same"},
    {"InCapitalsOnAFolderThatFoldsCase", true, "OUT.CSV", "same"},
    {"OnAFolderThatTellsCase", false, "out.csv", nullptr},
    {"OfOtherNamesOnAFolderThatFoldsCase", true, "ledger.csv", nullptr},
};

INSTANTIATE_TEST_SUITE_P(EachFolder, FoldedNameTest, testing::ValuesIn(FOLDED_NAME_CASES),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
