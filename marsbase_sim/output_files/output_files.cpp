#include "marsbase_sim/output_files/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "marsbase_sim/text/quote.h"
#include "standard_streams/standard_streams.h"

namespace {

constexpr std::size_t STREAM_BUFFER = 1 << 16;    // bytes buffered per output file
constexpr std::size_t COPY_CHUNK = 1 << 16;       // bytes per read of a spool
constexpr int MAX_LINK_HOPS = 40;                 // as the kernel follows them
constexpr std::size_t MAX_TEMPORARY_STEM = 200;   // bytes of the name kept in a hidden name
constexpr int HIDDEN_NAME_TRIES = 100;            // names taken already before giving up
constexpr std::size_t ATTRIBUTE_BYTES = 1 << 16;  // the most a list or a value of xattrs holds
constexpr mode_t PERMISSION_BITS = 0777;
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;  // before the umask, as fopen creates them
constexpr const char* FOLDER_NOT_FILE = "a folder, not a file";

void closeFd(const SystemCalls& calls, int& fd) {
    if (fd >= 0) calls.close(fd);
    fd = -1;
}

// Where `path` leads as opening it with O_CREAT would follow its links: the
// folder of the last name (opened, the caller's to close) and that name. Each
// hop is resolved from the folder of the one before, so that no absolute path
// is built and a folder of any depth serves.
bool locate(const SystemCalls& calls, const std::string& path, int& folder, std::string& leaf,
            int& why) {
    std::string rest = path;
    int base = AT_FDCWD;
    for (int hops = 0; hops <= MAX_LINK_HOPS; ++hops) {
        const std::size_t slash = rest.rfind('/');
        const std::string up = slash == std::string::npos ? "." : rest.substr(0, slash + 1);
        leaf = slash == std::string::npos ? rest : rest.substr(slash + 1);
        const int next = calls.openat(base, up.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        why = errno;
        closeFd(calls, base);
        if (next < 0) return false;
        base = next;
        struct stat status {};
        if (leaf.empty() || leaf == "." || leaf == "..") {
            why = EISDIR;
            break;
        }
        const bool there = calls.fstatat(base, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there || !S_ISLNK(status.st_mode)) {
            why = there || errno == ENOENT ? 0 : errno;  // the end: an object, or a new file
            break;
        }
        rest.assign(PATH_MAX, '\0');
        const ssize_t length = calls.readlinkat(base, leaf.c_str(), rest.data(), rest.size());
        if (length < 0 || static_cast<std::size_t>(length) >= rest.size()) {
            why = length < 0 ? errno : ENAMETOOLONG;
            break;
        }
        rest.resize(static_cast<std::size_t>(length));  // relative to `base`, or absolute
        why = ELOOP;                                    // unless a hop ends the chain
    }
    if (why != 0) {
        closeFd(calls, base);
        return false;
    }
    folder = base;
    return true;
}

FileIdentity identityOf(const struct stat& status) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.passThrough = S_ISCHR(status.st_mode);
    return identity;
}

// Whether `a` and `b` are one file that two roles would both fill.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.passThrough || b.passThrough) {
        return false;  // /dev/null or a terminal takes any number of writers
    }
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

mode_t newFilePermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return NEW_FILE_PERMISSIONS & ~mask;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives `made` a fresh hidden name beside the destination, ".NAME.XXXXXX",
// trying names until one is free; errno tells why it could not.
template <typename Make>
bool makeHidden(const SystemCalls& calls, const std::string& leaf, std::string& hidden, Make made) {
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < HIDDEN_NAME_TRIES; ++attempt) {
        unsigned char bits[6] = {};
        if (calls.getrandom(bits, sizeof bits, 0) != sizeof bits) break;
        hidden = "." + leaf.substr(0, MAX_TEMPORARY_STEM) + ".";
        for (unsigned char bit : bits) hidden += LETTERS[bit % (sizeof LETTERS - 1)];
        if (made(hidden.c_str())) return true;
        if (errno != EEXIST) break;
    }
    hidden.clear();
    return false;
}

// Gives the new file `fd` the extended attributes of `leaf` in `folder`, its
// ACL (system.posix_acl_access) among them. False when one cannot be kept.
bool copyAttributes(const SystemCalls& calls, int folder, const std::string& leaf, int fd) {
    int old = calls.openat(folder, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    const std::string from = procPath(old);
    std::vector<char> names(ATTRIBUTE_BYTES), value(ATTRIBUTE_BYTES);
    const ssize_t listed = old < 0 ? -1 : calls.listxattr(from.c_str(), names.data(), names.size());
    bool kept = listed >= 0 || errno == ENOTSUP;
    for (ssize_t at = 0; kept && at < listed;
         at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        const ssize_t size = calls.getxattr(from.c_str(), &names[at], value.data(), value.size());
        kept = size >= 0 && calls.fsetxattr(fd, &names[at], value.data(),
                                            static_cast<std::size_t>(size), 0) == 0;
    }
    closeFd(calls, old);
    return kept;
}

// Writes all of `size` bytes at `offset`.
bool writeAllAt(const SystemCalls& calls, int fd, const char* bytes, std::size_t size,
                off_t offset) {
    while (size > 0) {
        const ssize_t written = calls.pwrite(fd, bytes, size, offset);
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

// A spool of its own for a file filled at the end, in TMPDIR (or /tmp), with no name.
int openSpool(const SystemCalls& calls, std::string& where) {
    const char* folder = std::getenv("TMPDIR");
    where = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    int fd = calls.open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        std::string name = where + "/marsbase-sim.XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) calls.unlinkat(AT_FDCWD, name.c_str(), 0);
    }
    return fd;
}

}  // namespace

// ---- OutputFile ----------------------------------------------------------------

OutputFile::~OutputFile() {
    if (!committed) discard();
    closeFd(calls, folder);
}

bool OutputFile::fail(int why, std::string& error) const {
    // A folder's path where a file's is needed says so, rather than "Is a directory".
    error = label + ": cannot write: " + (why == EISDIR ? FOLDER_NOT_FILE : std::strerror(why));
    return false;
}

bool OutputFile::resolve(const std::string& path, const std::string& name, std::string& error) {
    label = name;
    given = path;
    struct stat status {};
    const bool exists = calls.fstatat(AT_FDCWD, path.c_str(), &status, 0) == 0;
    if (!exists && errno != ENOENT) return fail(errno, error);
    if ((exists && S_ISDIR(status.st_mode)) || (!path.empty() && path.back() == '/')) {
        return fail(EISDIR, error);
    }
    if (exists && S_ISBLK(status.st_mode)) {
        error = label + ": cannot write: a disk device, not a file";
        return false;
    }
    how = Kind::STREAMED;  // a terminal, /dev/null, a FIFO: written as it goes
    if (exists) id = identityOf(status);
    if (exists && !S_ISREG(status.st_mode)) return true;
    int why = 0;
    if (!locate(calls, path, folder, leaf, why)) return fail(why, error);
    struct stat named {};
    const bool found = calls.fstatat(folder, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) {
        if (found || calls.fstat(folder, &named) != 0) return fail(found ? EEXIST : errno, error);
        id.device = named.st_dev;  // a new file: its folder and its name there
        id.inode = named.st_ino;
        id.name = leaf;
        mode = newFilePermissions();
        how = Kind::REPLACED;
        return true;
    }
    if (!found || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
        return true;  // an open file that no name leads to any more: STREAMED
    }
    if (calls.faccessat(folder, leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        return fail(errno, error);  // a file made read-only stays so
    }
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
            const int fd = calls.open(given.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
            file = fd < 0 ? nullptr : fdopen(fd, "w");
            if (file == nullptr) {
                const int why = errno;
                if (fd >= 0) calls.close(fd);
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
    // A file with no name until the end: nothing is left behind by a kill.
    int fd = calls.openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // A filesystem without such files: a hidden name from the start.
        makeHidden(calls, leaf, hidden, [&](const char* name) {
            fd = calls.openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
            return fd >= 0;
        });
    }
    if (fd < 0) {
        if (existed && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            how = Kind::COPIED_IN;  // the folder takes no new file; the file itself may be written
            return openCopyIn(error);
        }
        return fail(errno, error);
    }
    struct stat made {};
    // A replacement must keep the file's owner and attributes; where it cannot,
    // the file itself is filled.
    const bool kept =
        !existed ||
        ((calls.fstat(fd, &made) == 0 && made.st_uid == owner && made.st_gid == group) ||
         calls.fchown(fd, owner, group) == 0);
    if (kept && calls.fchmod(fd, mode) == 0 &&
        (!existed || copyAttributes(calls, folder, leaf, fd)) &&
        (file = fdopen(fd, "w")) != nullptr) {
        return true;
    }
    const int why = errno;
    calls.close(fd);
    discard();
    if (!existed) return fail(why, error);
    how = Kind::COPIED_IN;
    return openCopyIn(error);
}

bool OutputFile::openCopyIn(std::string& error) {
    destinationFd = calls.openat(folder, leaf.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (destinationFd < 0) {
        return fail(errno, error);
    }
    std::string where;
    const int fd = openSpool(calls, where);
    if (fd < 0) {
        error = label + ": cannot write: no room for its bytes in " + quote(where) + ": " +
                std::strerror(errno);
        return false;
    }
    file = fdopen(fd, "w+");
    if (file == nullptr) {
        const int why = errno;
        calls.close(fd);
        return fail(why, error);
    }
    return true;
}

bool OutputFile::finish(std::string& error) {
    if (file == nullptr || committed || finished) {
        return true;
    }
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        // An earlier flush of the run (before a note) may have been the one to fail.
        const int kept = flushFailure(file);
        return fail(errno != 0 ? errno : kept != 0 ? kept : EIO, error);
    }
    const int fd = fileno(file);
    switch (how) {
        case Kind::REPLACED:
            if (calls.fsync(fd) != 0) return fail(errno, error);
            if (hidden.empty() && !makeHidden(calls, leaf, hidden, [&](const char* name) {
                    return calls.linkat(AT_FDCWD, procPath(fd).c_str(), folder, name,
                                        AT_SYMLINK_FOLLOW) == 0 ||
                           (errno == ENOENT &&
                            calls.linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0);
                })) {
                return fail(errno, error);
            }
            break;
        case Kind::COPIED_IN: {
            spoolSize = lseek(fd, 0, SEEK_END);
            // Room first, so that a full disk leaves the old bytes whole; the
            // file's size stays as it is until the copy.
            if (spoolSize < 0 ||
                (spoolSize > 0 &&
                 calls.fallocate(destinationFd, FALLOC_FL_KEEP_SIZE, 0, spoolSize) != 0 &&
                 errno != EOPNOTSUPP && errno != ENOSYS)) {
                return fail(errno, error);
            }
            break;
        }
        case Kind::STREAMED: {
            const bool closed = std::fclose(file) == 0;
            file = nullptr;
            committed = true;  // its bytes are where they go
            if (!closed) return fail(errno, error);
            break;
        }
    }
    finished = true;
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (committed) return true;
    if (!finish(error)) return false;
    if (how == Kind::REPLACED) {
        std::fclose(file);  // its bytes are on disk already
        file = nullptr;
        if (calls.renameat2(folder, hidden.c_str(), folder, leaf.c_str(), 0) != 0) {
            const int why = errno;
            discard();
            return fail(why, error);
        }
        hidden.clear();
        const int synced = calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (synced >= 0) {
            calls.fsync(synced);  // the rename on disk; a folder that cannot be synced is no error
            calls.close(synced);
        }
    } else {
        const int spool = fileno(file);
        std::vector<char> chunk(COPY_CHUNK);
        bool copied = true;
        for (off_t at = 0; copied && at < spoolSize;) {
            const ssize_t got = calls.pread(spool, chunk.data(), chunk.size(), at);
            copied = got > 0 && writeAllAt(calls, destinationFd, chunk.data(),
                                           static_cast<std::size_t>(got), at);
            at += got > 0 ? got : 0;
        }
        copied = copied && calls.ftruncate(destinationFd, spoolSize) == 0 &&
                 calls.fsync(destinationFd) == 0;
        const int why = errno;
        copied = calls.close(destinationFd) == 0 && copied;
        destinationFd = -1;
        discard();
        if (!copied) {
            error = label + ": cannot write: " + std::strerror(why) + " (left incomplete)";
            return false;
        }
    }
    committed = true;
    return true;
}

void OutputFile::discard() {
    finished = false;
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!hidden.empty()) {
        calls.unlinkat(folder, hidden.c_str(), 0);
        hidden.clear();
    }
    closeFd(calls, destinationFd);
}

// ---- OutputFiles -----------------------------------------------------------------

OutputFiles::~OutputFiles() {
    for (Output& output : outputs) {
        output.file.reset();  // the hidden names go before a signal held meanwhile ends the run
    }
    releaseSignals();
}

void OutputFiles::releaseSignals() {
    if (holding) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        holding = false;
    }
}

bool OutputFiles::open(const std::vector<FileRow>& rows, std::string& error) {
    for (const FileRow& row : rows) {
        if (row.use == FileRow::READ) continue;
        outputs.push_back({row.role, row.use == FileRow::STANDARD_OUTPUT, nullptr});
        if (row.use == FileRow::STANDARD_OUTPUT) continue;
        outputs.back().file = std::make_unique<OutputFile>(calls);
        if (!outputs.back().file->resolve(row.path, row.label, error)) {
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
    struct stat status {};
    for (const FileRow& row : rows) {
        if (row.use == FileRow::READ &&
            calls.fstatat(AT_FDCWD, row.path.c_str(), &status, 0) == 0) {
            named.push_back({row.label, identityOf(status)});
        }
    }
    const struct {
        int fd;
        const char* name;
    } standardStreams[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
    for (const auto& standard : standardStreams) {
        if (calls.fstat(standard.fd, &status) == 0) {
            named.push_back({standard.name, identityOf(status)});
        }
    }
    for (const Output& output : outputs) {
        if (!output.file) {
            continue;
        }
        for (const Named& earlier : named) {
            if (sameFile(earlier.identity, output.file->identity())) {
                error = output.file->name() + " names the same file as " + earlier.name;
                return false;
            }
        }
        named.push_back({output.file->name(), output.file->identity()});
    }

    for (Output& output : outputs) {
        if (output.file && !output.file->open(error)) {
            return false;
        }
    }
    return true;
}

std::FILE* OutputFiles::streamOf(int role) const {
    for (const Output& output : outputs) {
        if (output.role == role) {
            return output.onStandardOutput ? stdout : output.file->stream();
        }
    }
    return nullptr;
}

bool OutputFiles::finish(std::string& error) {
    // From the first hidden name to the last rename, every signal that can be
    // held waits, so that none ends the run with a hidden name left behind.
    sigset_t all;
    sigfillset(&all);
    holding = holding || pthread_sigmask(SIG_BLOCK, &all, &before) == 0;
    for (Output& output : outputs) {
        if (output.file && !output.file->finish(error)) {
            for (Output& each : outputs) {
                if (each.file) each.file->discard();  // the hidden names made so far, too
            }
            releaseSignals();
            return false;
        }
    }
    finished = true;
    return true;
}

bool OutputFiles::commit(std::string& error) {
    if (!finished && !finish(error)) {
        return false;
    }
    // The renames first, the copies into files with other names last: only a
    // copy may fail now (an error of the disk), and every other file is then
    // in place.
    bool all = true;
    std::string later;  // a second failure's message, dropped: the first is told
    for (const bool copies : {false, true}) {
        for (Output& output : outputs) {
            if (output.file && (output.file->kind() == OutputFile::Kind::COPIED_IN) == copies &&
                !output.file->commit(all ? error : later)) {
                all = false;
            }
        }
    }
    releaseSignals();
    return all;
}
