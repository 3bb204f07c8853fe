#include "marsbase_sim/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "marsbase_sim/quote.h"

namespace {

constexpr std::size_t STREAM_BUFFER = 1 << 16;   // bytes buffered per output file
constexpr std::size_t COPY_CHUNK = 1 << 16;      // bytes per read of a spool
constexpr int MAX_LINK_HOPS = 40;                // as the kernel follows them
constexpr std::size_t MAX_TEMPORARY_STEM = 200;  // bytes of the name kept in a temporary's
constexpr mode_t PERMISSION_BITS = 0777;
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;  // before the umask, as fopen creates them

// ---- temporary files removed on a signal ------------------------------------

// The signals whose default action ends the process and that a user or the
// system sends to stop a run: each removes the temporary files first.
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGTERM, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2};
constexpr int ENDING_SIGNAL_COUNT = static_cast<int>(std::size(ENDING_SIGNALS));
constexpr int MAX_TEMPORARIES = 16;  // a run has one output per role

std::atomic<const char*> temporaries[MAX_TEMPORARIES];
int temporaryCount = 0;  // changed on the main thread only
struct sigaction previousActions[ENDING_SIGNAL_COUNT];
bool replaced[ENDING_SIGNAL_COUNT];

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : ENDING_SIGNALS) {
        sigaddset(&set, signal);
    }
    return set;
}

extern "C" void removeTemporariesAndEnd(int signal) {
    for (auto& slot : temporaries) {
        if (const char* path = slot.load()) {
            unlink(path);
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // ends the process once the handler returns
}

// A signal that was ignored (nohup, a background job) stays ignored, and one
// that has a handler of its own keeps it.
void installHandlers() {
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        replaced[i] = false;
        if (sigaction(ENDING_SIGNALS[i], nullptr, &previousActions[i]) != 0 ||
            (previousActions[i].sa_flags & SA_SIGINFO) != 0 ||
            previousActions[i].sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        action.sa_mask = endingSignals();
        replaced[i] = sigaction(ENDING_SIGNALS[i], &action, nullptr) == 0;
    }
}

void restoreHandlers() {
    for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
        if (replaced[i]) {
            sigaction(ENDING_SIGNALS[i], &previousActions[i], nullptr);
        }
    }
}

void registerTemporary(const char* path) {
    if (temporaryCount++ == 0) {
        installHandlers();
    }
    for (auto& slot : temporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) {
            return;
        }
    }
}

void unregisterTemporary(const char* path) {
    for (auto& slot : temporaries) {
        const char* expected = path;
        if (slot.compare_exchange_strong(expected, nullptr)) {
            break;
        }
    }
    if (--temporaryCount == 0) {
        restoreHandlers();
    }
}

// Holds the ending signals back while it lives; one that comes meanwhile is
// delivered when it ends.
class HeldSignals {
  public:
    HeldSignals() {
        const sigset_t set = endingSignals();
        pthread_sigmask(SIG_BLOCK, &set, &before);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t before;
};

// ---- paths -------------------------------------------------------------------

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The absolute path with every link resolved, or "" with `why`.
std::string realPathOf(const std::string& path, int& why) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        why = errno;
        return "";
    }
    std::string text(real);
    std::free(real);
    return text;
}

// Where a path that names nothing yet would be created: itself, or the end of
// the dangling links it starts (as opening it with O_CREAT would follow them).
bool followDanglingLinks(const std::string& path, std::string& end, int& why) {
    std::string current = path;
    for (int hops = 0; hops <= MAX_LINK_HOPS; ++hops) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0) {
            if (errno != ENOENT) {
                why = errno;
                return false;
            }
            end = current;
            return true;
        }
        if (!S_ISLNK(link.st_mode)) {
            why = EEXIST;  // it appeared meanwhile
            return false;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            why = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        current = !target.empty() && target[0] == '/' ? target : joined(folderOf(current), target);
    }
    why = ELOOP;
    return false;
}

// What a path names: an existing object (links followed), or the place where a
// new file would be made.
struct ResolvedPath {
    bool exists = false;
    struct stat status {};  // when it exists
    std::string canonical;  // absolute, links resolved; may be empty for an existing object
};

bool resolvePath(const std::string& path, ResolvedPath& resolved, int& why) {
    if (!path.empty() && path.back() == '/') {
        why = EISDIR;  // names a folder
        return false;
    }
    if (stat(path.c_str(), &resolved.status) == 0) {
        resolved.exists = true;
        int ignored = 0;
        resolved.canonical = realPathOf(path, ignored);
        return true;
    }
    if (errno != ENOENT) {
        why = errno;
        return false;
    }
    std::string end;
    if (!followDanglingLinks(path, end, why)) {
        return false;
    }
    const std::string name = nameOf(end);
    if (name.empty() || name == "." || name == "..") {
        why = EISDIR;
        return false;
    }
    const std::string folder = realPathOf(folderOf(end), why);
    if (folder.empty()) {
        return false;
    }
    resolved.canonical = joined(folder, name);
    return true;
}

// An existing object's identity; its canonical path is the caller's to add.
FileIdentity identityOf(const struct stat& status) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.passThrough = S_ISCHR(status.st_mode);
    return identity;
}

FileIdentity identityOf(const ResolvedPath& resolved) {
    FileIdentity identity = resolved.exists ? identityOf(resolved.status) : FileIdentity{};
    identity.canonical = resolved.canonical;
    return identity;
}

bool identifyDescriptor(int fd, FileIdentity& identity) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return false;
    }
    identity = identityOf(status);
    return true;
}

mode_t newFilePermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return NEW_FILE_PERMISSIONS & ~mask;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);  // the rename on disk; a folder that cannot be synced is no error
        close(fd);
    }
}

// A spool of its own for a file filled at the end, in TMPDIR (or /tmp), with no name.
int openSpool(std::string& where) {
    const char* folder = std::getenv("TMPDIR");
    where = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        std::string name = joined(where, "marsbase-sim.XXXXXX");
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            unlink(name.c_str());
        }
    }
    return fd;
}

// Writes all of `size` bytes at `offset`.
bool writeAllAt(int fd, const char* bytes, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

}  // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.passThrough || b.passThrough) {
        return false;  // /dev/null or a terminal takes any number of writers
    }
    if (a.exists && b.exists) {
        return a.device == b.device && a.inode == b.inode;
    }
    return !a.canonical.empty() && a.canonical == b.canonical;
}

bool identifyFile(const std::string& path, FileIdentity& identity, std::string& reason) {
    ResolvedPath resolved;
    int why = 0;
    if (!resolvePath(path, resolved, why)) {
        reason = std::strerror(why);
        return false;
    }
    identity = identityOf(resolved);
    return true;
}

// ---- OutputFile ----------------------------------------------------------------

OutputFile::~OutputFile() {
    if (!committed) {
        discard();
    }
}

bool OutputFile::fail(int why, std::string& error) const {
    error = label + ": cannot write: " + std::strerror(why);
    return false;
}

bool OutputFile::resolve(const std::string& path, std::string& error, const char* option) {
    given = path;
    label = (option != nullptr ? std::string(option) + " " : std::string()) + quote(path);
    ResolvedPath resolved;
    int why = 0;
    if (!resolvePath(path, resolved, why)) {
        return fail(why, error);
    }
    id = identityOf(resolved);
    if (!resolved.exists) {
        how = Kind::REPLACED;
        destination = resolved.canonical;
        existed = false;
        mode = newFilePermissions();
        return true;
    }
    const struct stat& status = resolved.status;
    if (S_ISDIR(status.st_mode)) {
        return fail(EISDIR, error);
    }
    if (S_ISBLK(status.st_mode)) {
        error = label + ": cannot write: a disk device, not a file";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        how = Kind::STREAMED;  // a terminal, /dev/null, a FIFO: written as it goes
        return true;
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return fail(errno, error);  // a file made read-only stays so
    }
    struct stat named {};
    if (resolved.canonical.empty() || stat(resolved.canonical.c_str(), &named) != 0 ||
        named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
        how = Kind::STREAMED;  // an open file that no name leads to any more
        return true;
    }
    destination = resolved.canonical;
    existed = true;
    mode = status.st_mode & PERMISSION_BITS;
    owner = status.st_uid;
    group = status.st_gid;
    // Renaming over a file with other names would leave them the old bytes.
    how = status.st_nlink > 1 ? Kind::COPIED_IN : Kind::REPLACED;
    return true;
}

bool OutputFile::open(std::string& error) {
    bool opened = false;
    switch (how) {
        case Kind::REPLACED:
            opened = openReplacement(error);
            break;
        case Kind::COPIED_IN:
            opened = openCopyIn(error);
            break;
        case Kind::STREAMED: {
            // A FIFO waits here for its reader, as any writer does.
            const int fd = ::open(given.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                return fail(errno, error);
            }
            file = fdopen(fd, "w");
            if (file == nullptr) {
                const int why = errno;
                close(fd);
                return fail(why, error);
            }
            opened = true;
            break;
        }
    }
    if (opened) {
        std::setvbuf(file, nullptr, _IOFBF, STREAM_BUFFER);
    }
    return opened;
}

bool OutputFile::openReplacement(std::string& error) {
    const std::string name = nameOf(destination);
    temporary = joined(folderOf(destination), "." + name.substr(0, MAX_TEMPORARY_STEM) + ".XXXXXX");
    int fd = -1;
    int why = 0;
    {
        // Made and registered at once, so that no signal leaves it behind.
        HeldSignals held;
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        why = errno;
        if (fd >= 0) {
            registerTemporary(temporary.c_str());
        }
    }
    if (fd < 0) {
        temporary.clear();
        if (existed && (why == EACCES || why == EPERM || why == EROFS)) {
            how = Kind::COPIED_IN;  // the folder takes no new file; the file itself may be written
            return openCopyIn(error);
        }
        return fail(why, error);
    }
    auto dropTemporary = [&]() {
        close(fd);
        unlink(temporary.c_str());
        unregisterTemporary(temporary.c_str());
        temporary.clear();
    };
    if (existed) {
        struct stat made {};
        if (fstat(fd, &made) == 0 && (made.st_uid != owner || made.st_gid != group) &&
            fchown(fd, owner, group) != 0) {
            // A replacement would change the file's owner: fill the file itself.
            dropTemporary();
            how = Kind::COPIED_IN;
            return openCopyIn(error);
        }
    }
    if (fchmod(fd, mode) != 0) {
        why = errno;
        dropTemporary();
        return fail(why, error);
    }
    file = fdopen(fd, "w");
    if (file == nullptr) {
        why = errno;
        dropTemporary();
        return fail(why, error);
    }
    return true;
}

bool OutputFile::openCopyIn(std::string& error) {
    destinationFd = ::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (destinationFd < 0) {
        return fail(errno, error);
    }
    std::string where;
    const int fd = openSpool(where);
    if (fd < 0) {
        error = label + ": cannot write: no room for its bytes in " + quote(where) + ": " +
                std::strerror(errno);
        return false;
    }
    file = fdopen(fd, "w+");
    if (file == nullptr) {
        const int why = errno;
        close(fd);
        return fail(why, error);
    }
    return true;
}

bool OutputFile::finish(std::string& error) {
    if (file == nullptr) {
        return true;
    }
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        return fail(errno != 0 ? errno : EIO, error);
    }
    if (how == Kind::REPLACED && fsync(fileno(file)) != 0) {
        return fail(errno, error);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    switch (how) {
        case Kind::REPLACED: {
            const bool closed = std::fclose(file) == 0;
            file = nullptr;
            if (!closed || rename(temporary.c_str(), destination.c_str()) != 0) {
                const int why = errno;
                discard();
                return fail(why, error);
            }
            unregisterTemporary(temporary.c_str());
            temporary.clear();
            syncFolder(folderOf(destination));
            break;
        }
        case Kind::COPIED_IN: {
            const int spool = fileno(file);
            const off_t size = lseek(spool, 0, SEEK_END);
            // Room first, so that a full disk leaves the old bytes whole.
            const int room = size > 0 ? posix_fallocate(destinationFd, 0, size) : 0;
            if (size < 0 || room == ENOSPC || room == EFBIG) {
                const int why = size < 0 ? errno : room;
                discard();
                return fail(why, error);
            }
            std::vector<char> chunk(COPY_CHUNK);
            off_t at = 0;
            bool copied = true;
            while (copied && at < size) {
                const ssize_t got = pread(spool, chunk.data(), chunk.size(), at);
                copied = got > 0 &&
                         writeAllAt(destinationFd, chunk.data(), static_cast<std::size_t>(got), at);
                at += got > 0 ? got : 0;
            }
            copied = copied && ftruncate(destinationFd, size) == 0 && fsync(destinationFd) == 0;
            const int why = errno;
            copied = close(destinationFd) == 0 && copied;
            destinationFd = -1;
            if (!copied) {
                discard();
                error = label + ": cannot write: " + std::strerror(why) + " (left incomplete)";
                return false;
            }
            std::fclose(file);
            file = nullptr;
            break;
        }
        case Kind::STREAMED: {
            const bool closed = std::fclose(file) == 0;
            file = nullptr;
            if (!closed) {
                return fail(errno, error);
            }
            break;
        }
    }
    committed = true;
    return true;
}

void OutputFile::discard() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        unregisterTemporary(temporary.c_str());
        temporary.clear();
    }
    if (destinationFd >= 0) {
        close(destinationFd);
        destinationFd = -1;
    }
}

// ---- OutputFiles -----------------------------------------------------------------

OutputFiles::~OutputFiles() = default;

bool OutputFiles::open(const SimOptions& options, std::string& error) {
    for (const OptionInfo& option : OPTIONS) {
        if (option.file.kind != FileRole::OUTPUT) continue;
        const int i = static_cast<int>(option.file.output);
        const std::string& path = options.*option.field.path;
        if (path.empty()) {
            continue;
        }
        if (option.file.dashIsStandardOutput && path == "-") {
            onStandardOutput[i] = true;
            continue;
        }
        files[i] = std::make_unique<OutputFile>();
        if (!files[i]->resolve(path, error, option.name)) {
            return false;
        }
    }

    // Every file the run reads or writes, by what names it; each output is
    // checked against all before it. The standard streams are not checked
    // against each other: "> log 2>&1" is common and sound.
    struct Named {
        std::string name;
        FileIdentity identity;
    };
    std::vector<Named> named;
    for (const OptionInfo& input : OPTIONS) {
        if (input.file.kind != FileRole::INPUT) continue;
        const std::string& path = options.*input.field.path;
        FileIdentity identity;
        std::string reason;
        if (!path.empty() && identifyFile(path, identity, reason)) {
            named.push_back({std::string(input.name) + " " + quote(path), identity});
        }
    }
    const struct {
        int fd;
        const char* name;
    } standardStreams[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
    for (const auto& standard : standardStreams) {
        FileIdentity identity;
        if (identifyDescriptor(standard.fd, identity)) {
            named.push_back({standard.name, identity});
        }
    }
    for (int i = 0; i < OUTPUT_ROLE_COUNT; ++i) {
        if (!files[i]) {
            continue;
        }
        for (const Named& earlier : named) {
            if (sameFile(earlier.identity, files[i]->identity())) {
                error = files[i]->name() + " names the same file as " + earlier.name;
                return false;
            }
        }
        named.push_back({files[i]->name(), files[i]->identity()});
    }

    for (auto& file : files) {
        if (file && !file->open(error)) {
            return false;
        }
    }
    return true;
}

std::FILE* OutputFiles::stream(OutputRole role) const {
    const int i = static_cast<int>(role);
    if (onStandardOutput[i]) {
        return stdout;
    }
    return files[i] ? files[i]->stream() : nullptr;
}

bool OutputFiles::commit(std::string& error) {
    for (auto& file : files) {
        if (file && !file->finish(error)) {
            return false;
        }
    }
    HeldSignals held;
    for (auto& file : files) {
        if (file && !file->commit(error)) {
            return false;
        }
    }
    return true;
}
