// The simulator's output files: what each kind of path is left as by a run
// that fails and by one that succeeds, the paths refused before the first
// hour, and two roles that name one file.
#include "marsbase_sim/output_files/output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
  public:
    OutputFileTest() {
        char name[] = "/tmp/marsbase-output-test-XXXXXX";
        folder = mkdtemp(name);
    }
    ~OutputFileTest() override {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (fs::is_directory(entry.symlink_status())) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(folder);
    }

    std::string at(const std::string& name) const { return folder + "/" + name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(at(name)) << text;
    }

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
            const std::string name = entry.path().string().substr(folder.size() + 1);
            if (entry.is_symlink()) {
                lines.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
            } else if (entry.is_directory()) {
                lines.push_back(name + "/");
            } else {
                lines.push_back(name + ": '" + read(entry.path()) + "'");
            }
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    static mode_t permissions(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777;
    }

    std::string folder;
};

// ---- kind 3: a run leaves what it found, or puts its whole file in place ----

struct PathCase {
    const char* what;
    std::function<void(OutputFileTest&)> setUp;  // makes what "out" names
    OutputFile::Kind kind;
    std::vector<std::string> afterSuccess;  // the folder's snapshot
};

class OutputPathTest : public OutputFileTest, public testing::WithParamInterface<PathCase> {};

// Opens "out", writes into it, and commits or discards.
bool runInto(const std::string& path, bool succeed, OutputFile::Kind& kind, std::string& error) {
    OutputFile file;
    if (!file.resolve(path, "'" + path + "'", error) || !file.open(error)) return false;
    kind = file.kind();
    std::fputs("new bytes", file.stream());
    if (!succeed) return true;  // the run failed: its destructor discards
    return file.finish(error) && file.commit(error);
}

TEST_P(OutputPathTest, AFailedRunLeavesThePathAsItFoundItAndASuccessfulOnePutsTheWholeFile) {
    const PathCase& c = GetParam();
    c.setUp(*this);
    const std::vector<std::string> before = snapshot();
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("out"), false, kind, error)) << error;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(snapshot(), before) << "after a failed run";

    ASSERT_TRUE(runInto(at("out"), true, kind, error)) << error;
    EXPECT_EQ(snapshot(), c.afterSuccess) << "after a successful run";
}

void makeFile(OutputFileTest& t, const char* name, mode_t mode) {
    t.write(name, "the user's");
    fs::permissions(t.at(name), static_cast<fs::perms>(mode));
}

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
         fs::create_hard_link(t.at("out"), t.at("other"));
     },
     OutputFile::Kind::COPIED_IN,
     {"other: 'new bytes'", "out: 'new bytes'"}},
};

INSTANTIATE_TEST_SUITE_P(EachKindOfPath, OutputPathTest, testing::ValuesIn(PATH_CASES),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmasks) {
    makeFile(*this, "kept", 0604);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("kept"), true, kind, error)) << error;
    ASSERT_TRUE(runInto(at("new"), true, kind, error)) << error;
    EXPECT_EQ(permissions(at("kept")), 0604u);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissions(at("new")), 0666u & ~mask);
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root makes a file of another user's";
    makeFile(*this, "theirs", 0644);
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
    const int reader = open(at("out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("out"), true, kind, error)) << error;
    EXPECT_EQ(kind, OutputFile::Kind::STREAMED);
    char bytes[32] = {};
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
    struct stat status {};
    ASSERT_EQ(lstat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_TRUE(snapshot().empty()) << "nothing made beside it";
}

TEST_F(OutputFileTest, AFileInAFolderThatTakesNoNewFileIsFilledInPlaceAtTheEnd) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    fs::create_directory(at("locked"));
    makeFile(*this, "locked/out", 0644);
    fs::permissions(at("locked"), static_cast<fs::perms>(0555));
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(at("locked/out"), false, kind, error)) << error;
    EXPECT_EQ(kind, OutputFile::Kind::COPIED_IN);
    EXPECT_EQ(read(at("locked/out")), "the user's");
    ASSERT_TRUE(runInto(at("locked/out"), true, kind, error)) << error;
    EXPECT_EQ(read(at("locked/out")), "new bytes");
}

// Every extended attribute of `path`, by name.
std::map<std::string, std::string> attributes(const std::string& path) {
    std::map<std::string, std::string> found;
    std::vector<char> names(1 << 16);
    const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        std::string value(1 << 16, '\0');
        const ssize_t length = getxattr(path.c_str(), &names[at], value.data(), value.size());
        value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        found[&names[at]] = value;
    }
    return found;
}

// An access ACL in the kernel's form: the owner reads and writes, user 65534
// and the group read, others nothing (the file's mode is then 0640).
std::string readerAcl() {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t NONE = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, NONE}, {0x02, 4, 65534}, {0x04, 4, NONE}, {0x10, 4, NONE}, {0x20, 0, NONE}};
    const std::uint32_t version = 2;
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsAclAndExtendedAttributes) {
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
    ASSERT_EQ(before.size(), 2u);
    std::string error;
    OutputFile::Kind kind{};
    ASSERT_TRUE(runInto(path, true, kind, error)) << error;
    EXPECT_EQ(kind, OutputFile::Kind::REPLACED);
    EXPECT_EQ(read(path), "new bytes");
    EXPECT_EQ(attributes(path), before);
    EXPECT_EQ(permissions(path), 0640u);
}

// A chain of folders below the test's folder whose path is longer than
// PATH_MAX, made the working folder while it lives; step by step, as no
// single path reaches it.
class DeepFolder {
  public:
    explicit DeepFolder(const std::string& top) : back(open(".", O_PATH | O_DIRECTORY)) {
        made = chdir(top.c_str()) == 0;
        for (std::size_t length = top.size(); made && length <= PATH_MAX;
             length += STEP.size() + 1) {
            made = mkdir(STEP.c_str(), 0755) == 0 && chdir(STEP.c_str()) == 0;
            depth += made ? 1 : 0;
        }
    }
    ~DeepFolder() {
        for (; depth >= 0; --depth) {
            const int here = open(".", O_RDONLY | O_DIRECTORY);
            for (const char* name : {"new", "kept", "a.csv", STEP.c_str()}) {
                unlinkat(here, name, name == STEP.c_str() ? AT_REMOVEDIR : 0);
            }
            close(here);
            if (depth > 0 && chdir("..") != 0) break;
        }
        EXPECT_EQ(fchdir(back), 0) << "the test's working folder back";
        close(back);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made = false;

  private:
    inline static const std::string STEP = std::string(200, 'd');
    int back;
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
    options.csvPath = "a.csv";
    options.ledgerPath = "./a.csv";
    OutputFiles files;
    EXPECT_FALSE(files.open(fileRows(options), error));
    EXPECT_EQ(error, "--ledger './a.csv' names the same file as --csv 'a.csv'");
}

TEST_F(OutputFileTest, FilesFinishedButNotCommittedLeaveTheFolderAsItWas) {
    write("table.csv", "the user's table");
    write("ledger.csv", "the user's ledger");
    fs::create_hard_link(at("ledger.csv"), at("ledger-too.csv"));
    SimOptions options;
    options.csvPath = at("table.csv");
    options.ledgerPath = at("ledger.csv");
    options.plotPath = at("new.png");
    const std::vector<std::string> before = snapshot();
    std::string error;
    for (bool commit : {false, true}) {
        {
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
    bool asRootToo;                                    // root passes permission checks
};

class BadPathTest : public OutputFileTest, public testing::WithParamInterface<BadPathCase> {};

TEST_P(BadPathTest, IsRefusedWithItsReasonAndLeavesNothingBehind) {
    const BadPathCase& c = GetParam();
    if (!c.asRootToo && geteuid() == 0) GTEST_SKIP() << "root passes permission checks";
    const std::string path = c.path(*this);
    const std::vector<std::string> before = snapshot();
    OutputFile file;
    std::string error;
    EXPECT_FALSE(file.resolve(path, "'" + path + "'", error) && file.open(error));
    EXPECT_EQ(error, "'" + path + "': cannot write: " + c.reason);
    EXPECT_EQ(snapshot(), before);
}

const BadPathCase BAD_PATH_CASES[] = {
    {"AFolder", [](OutputFileTest& t) { return t.folder; }, "a folder, not a file", true},
    {"ANameEndingInASlash", [](OutputFileTest& t) { return t.at("new/"); }, "a folder, not a file",
     true},
    {"ALinkToAFolder",
     [](OutputFileTest& t) {
         fs::create_directory(t.at("sub"));
         fs::create_symlink("sub", t.at("link"));
         return t.at("link");
     },
     "a folder, not a file", true},
    {"AMissingFolder", [](OutputFileTest& t) { return t.at("no/such/out"); },
     "No such file or directory", true},
    {"AFileAsAFolder",
     [](OutputFileTest& t) {
         t.write("file", "");
         return t.at("file/out");
     },
     "Not a directory", true},
    {"ALoopOfLinks",
     [](OutputFileTest& t) {
         fs::create_symlink("b", t.at("a"));
         fs::create_symlink("a", t.at("b"));
         return t.at("a");
     },
     "Too many levels of symbolic links", true},
    {"AReadOnlyFile",
     [](OutputFileTest& t) {
         makeFile(t, "out", 0444);
         return t.at("out");
     },
     "Permission denied", false},
    {"ANewFileInAReadOnlyFolder",
     [](OutputFileTest& t) {
         fs::create_directory(t.at("locked"));
         fs::permissions(t.at("locked"), static_cast<fs::perms>(0555));
         return t.at("locked/out");
     },
     "Permission denied", false},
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
    options.csvPath = at("table.csv");
    c.setUp(*this, options);
    const std::vector<std::string> before = snapshot();
    std::string error;
    {
        OutputFiles files;
        const bool opened = files.open(fileRows(options), error);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(opened) << error;
            return;
        }
        EXPECT_FALSE(opened);
    }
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
         fs::create_symlink("table.csv", t.at("link"));
         o.plotLedgerPath = t.at("link");
     },
     "--plot-ledger '"},
    {"TwoNamesOfOneFile",
     [](OutputFileTest& t, SimOptions& o) {
         t.write("table.csv", "kept");
         fs::create_hard_link(t.at("table.csv"), t.at("second"));
         o.ledgerPath = t.at("second");
     },
     "names the same file as --csv '"},
    {"TheActionFile",
     [](OutputFileTest& t, SimOptions& o) {
         t.write("plan.txt", "0 react 6 sabatier\n");
         o.actionsPath = t.at("plan.txt");
         o.csvPath = t.at("plan.txt");
     },
     "names the same file as --actions '"},
    {"TwoCharts",
     [](OutputFileTest& t, SimOptions& o) {
         o.plotPath = t.at("c.png");
         o.plotLedgerPath = t.at("c.png");
     },
     "names the same file as --plot-ledger '"},
    {"DevNullForEveryRole",
     [](OutputFileTest&, SimOptions& o) {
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

}  // namespace
