#include "marsbase_sim/output_files/output_files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "standard_streams/standard_streams.h"

namespace {

constexpr std::size_t STREAM_BUFFER = 1 << 16;    // bytes buffered per output file
constexpr std::size_t COPY_CHUNK = 1 << 16;       // bytes per read of a spool
constexpr int MAX_LINK_HOPS = 40;                 // as the kernel follows them
constexpr std::size_t MAX_TEMPORARY_STEM = 200;   // bytes of the name kept in a hidden name
constexpr int HIDDEN_NAME_TRIES = 100;            // names taken already before giving up
constexpr std::size_t ATTRIBUTE_BYTES = 1 << 16;  // the most a list or a value of xattrs holds
constexpr mode_t PERMISSION_BITS = 0777;
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;  // before the umask, as a shell's redirection
constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;
constexpr const char* FOLDER_NOT_FILE = "a folder, not a file";
// The inode flags (chattr) a file keeps: those its owner sets, and the few
// that only root sets but a replacement can carry over. Append-only and
// immutable files are never replaced.
constexpr int KEPT_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                           FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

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

// The statx attributes (STATX_ATTR_*) of `path` in `folder` ("" and
// AT_EMPTY_PATH: of `folder` itself) that the filesystem tells, or 0.
unsigned long long attributesOf(const SystemCalls& calls, int folder, const char* path, int flags) {
    struct statx status {};
    if (calls.statx(folder, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0) {
        return 0;
    }
    return status.stx_attributes & status.stx_attributes_mask;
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

// Gives the new file `fd` the extended attributes of the file at `from` (a
// /proc/self/fd path), its ACL (system.posix_acl_access) among them. False
// when one cannot be kept, or when the file may hold attributes that this
// process cannot list: trusted.* is listed only to CAP_SYS_ADMIN, and the
// filesystem says the file keeps attributes.
bool copyAttributes(const SystemCalls& calls, const std::string& from, int oldFd, int fd) {
    std::vector<char> names(ATTRIBUTE_BYTES), value(ATTRIBUTE_BYTES);
    const ssize_t listed = calls.listxattr(from.c_str(), names.data(), names.size());
    if (listed < 0) return errno == ENOTSUP;
    if (!calls.capable(CAP_SYS_ADMIN)) {
        struct fiemap map {};
        map.fm_length = FIEMAP_MAX_OFFSET;
        map.fm_flags = FIEMAP_FLAG_XATTR;
        if (calls.ioctl(oldFd, FS_IOC_FIEMAP, &map) == 0 && map.fm_mapped_extents > 0) {
            return false;  // attributes are kept, and some may be unseen
        }
    }
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        const ssize_t size = calls.getxattr(from.c_str(), &names[at], value.data(), value.size());
        if (size < 0 ||
            calls.fsetxattr(fd, &names[at], value.data(), static_cast<std::size_t>(size), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Gives the new file `fd` the inode flags of `oldFd` (KEPT_FLAGS); false when
// the filesystem will not set them.
bool copyFlags(const SystemCalls& calls, int oldFd, int fd) {
    int old = 0, made = 0;
    if (calls.ioctl(oldFd, FS_IOC_GETFLAGS, &old) != 0) {
        return true;  // a filesystem without inode flags
    }
    if (calls.ioctl(fd, FS_IOC_GETFLAGS, &made) != 0) {
        return (old & KEPT_FLAGS) == 0;
    }
    int wanted = (made & ~KEPT_FLAGS) | (old & KEPT_FLAGS);
    if (wanted == made) return true;
    return calls.ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0 &&
           calls.ioctl(fd, FS_IOC_GETFLAGS, &made) == 0 &&
           (made & KEPT_FLAGS) == (old & KEPT_FLAGS);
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

// Copies `size` bytes of `from` into `to` from its start, and makes that its size.
bool copyBytes(const SystemCalls& calls, int from, int to, off_t size) {
    std::vector<char> chunk(COPY_CHUNK);
    for (off_t at = 0; at < size;) {
        const ssize_t got = calls.pread(from, chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the spool is shorter than what was written
            return false;
        }
        if (!writeAllAt(calls, to, chunk.data(), static_cast<std::size_t>(got), at)) return false;
        at += got;
    }
    return calls.ftruncate(to, size) == 0;
}

void syncFolder(const SystemCalls& calls, int folder) {
    const int synced = calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (synced >= 0) {
        calls.fsync(synced);  // the names on disk; a folder that cannot be synced is no error
        calls.close(synced);
    }
}

bool unsupported(int why) {
    return why == EINVAL || why == ENOSYS || why == EOPNOTSUPP || why == ENOTSUP;
}

}  // namespace

// What each output file's stream writes through: the table's write, every
// byte, and the first failure's reason kept for the end of the run.
struct OutputCookie {
    static ssize_t write(void* cookie, const char* bytes, std::size_t size) {
        OutputFile& output = *static_cast<OutputFile*>(cookie);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = output.calls.write(output.fd, bytes + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                const int why = wrote < 0 ? errno : EIO;
                if (output.firstError == 0) {
                    output.firstError = why;
                    keepWriteFailure(output.file, why);
                }
                errno = why;
                break;  // stdio marks the stream failed: fewer bytes than asked
            }
            done += static_cast<std::size_t>(wrote);
            output.written += wrote;
        }
        return static_cast<ssize_t>(done);
    }
};

// ---- OutputFile ----------------------------------------------------------------

OutputFile::~OutputFile() {
    if (committed) {
        settle();
    } else {
        discard();
    }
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
    struct stat folderStatus {};
    const bool found = calls.fstatat(folder, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    if (calls.fstat(folder, &folderStatus) != 0) return fail(errno, error);
    const unsigned long long folderAttributes = attributesOf(calls, folder, "", AT_EMPTY_PATH);
    appendOnlyFolder = (folderAttributes & STATX_ATTR_APPEND) != 0;
    where = {folder, folderStatus.st_dev, folderStatus.st_ino, leaf, appendOnlyFolder};
    if (!exists) {
        if (found) return fail(EEXIST, error);
        id.device = folderStatus.st_dev;  // a new file: its folder and its name there
        id.inode = folderStatus.st_ino;
        id.name = leaf;
        how = Kind::REPLACED;
        return true;
    }
    if (!found || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
        return true;  // an open file that no name leads to any more: STREAMED
    }
    // Opened for writing now, so that a file that cannot be filled is refused
    // before the first hour; a file made read-only stays so.
    destinationFd =
        calls.openat(folder, leaf.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (destinationFd < 0) {
        const int opening = errno;
        const unsigned long long attributes = attributesOf(calls, folder, leaf.c_str(), 0);
        if (attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) {
            error = label + ": cannot write: the file is " +
                    (attributes & STATX_ATTR_IMMUTABLE ? "immutable (chattr +i)"
                                                       : "append-only (chattr +a)") +
                    ": it can be neither replaced nor filled";
            return false;
        }
        return fail(opening, error);
    }
    existed = true;
    mode = status.st_mode & PERMISSION_BITS;
    owner = status.st_uid;
    group = status.st_gid;
    const bool mountPoint =
        (attributesOf(calls, destinationFd, "", AT_EMPTY_PATH) & STATX_ATTR_MOUNT_ROOT) != 0;
    // A sticky folder lets only the file's or the folder's owner rename over it.
    const uid_t self = geteuid();
    const bool stickyNotOurs = (folderStatus.st_mode & S_ISVTX) != 0 && status.st_uid != self &&
                               folderStatus.st_uid != self;
    // Renaming over a file with other names would leave them the old bytes;
    // over a mount point, or in a folder that keeps its names, it fails.
    const bool cannotRename = status.st_nlink > 1 || mountPoint || stickyNotOurs ||
                              (folderAttributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE));
    how = cannotRename ? Kind::COPIED_IN : Kind::REPLACED;
    return true;
}

bool OutputFile::open(std::string& error) {
    switch (how) {
        case Kind::REPLACED:
            return openReplacement(error);
        case Kind::COPIED_IN:
            return openCopyIn(error);
        case Kind::STREAMED: {
            // A FIFO waits here for its reader, as any writer does.
            const int device = calls.open(given.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
            if (device < 0) return fail(errno, error);
            return openStream(device, error);
        }
    }
    return false;
}

bool OutputFile::openStream(int target, std::string& error) {
    fd = target;
    static const cookie_io_functions_t FUNCTIONS = {nullptr, OutputCookie::write, nullptr, nullptr};
    file = fopencookie(this, "w", FUNCTIONS);
    if (file == nullptr) {
        const int why = errno;
        closeFd(calls, fd);
        return fail(why, error);
    }
    std::setvbuf(file, nullptr, _IOFBF, STREAM_BUFFER);
    return true;
}

bool OutputFile::openReplacement(std::string& error) {
    // A new file takes its permissions as a shell's redirection gives them (the
    // umask, a default ACL); a replacement the old file's, set below.
    const mode_t made = existed ? OWNER_ONLY : NEW_FILE_PERMISSIONS;
    // A file with no name until the end: nothing is left behind by a kill.
    int newFd = calls.openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, made);
    if (newFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        if (appendOnlyFolder) {
            // A hidden name could never be taken away again.
            return fail(EOPNOTSUPP, error);
        }
        // A filesystem without such files: a hidden name from the start.
        makeHidden(calls, leaf, hidden, [&](const char* name) {
            newFd = calls.openat(folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, made);
            return newFd >= 0;
        });
    }
    if (newFd < 0) {
        if (existed && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            how = Kind::COPIED_IN;  // the folder takes no new file; the file itself may be written
            return openCopyIn(error);
        }
        return fail(errno, error);
    }
    if (!existed || keepsTheOldFile(newFd)) {
        return openStream(newFd, error);
    }
    calls.close(newFd);  // the old file kept open: it is filled instead
    if (!hidden.empty()) calls.unlinkat(folder, hidden.c_str(), 0);
    hidden.clear();
    how = Kind::COPIED_IN;
    return openCopyIn(error);
}

// Whether the new file `newFd` now has what the old one has: its owner, its
// permissions, its extended attributes (its ACL among them) and its flags.
bool OutputFile::keepsTheOldFile(int newFd) {
    struct stat made {};
    if (calls.fstat(newFd, &made) != 0) return false;
    const bool owned =
        (made.st_uid == owner && made.st_gid == group) || calls.fchown(newFd, owner, group) == 0;
    // A filesystem that gives every file one mode (FAT) needs no fchmod, nor has one.
    const bool permitted =
        owned && ((made.st_mode & PERMISSION_BITS) == mode || calls.fchmod(newFd, mode) == 0);
    return permitted && copyAttributes(calls, procPath(destinationFd), destinationFd, newFd) &&
           copyFlags(calls, destinationFd, newFd);
}

// A spool for the bytes of a file filled in place: without a name, on the
// file's own disk when its folder takes one, else in memory. Never in TMPDIR,
// whose disk may be another's, read-only or small.
int OutputFile::openSpool(bool& inMemory) {
    struct stat folderStatus {};
    struct stat destination {};
    if (calls.fstat(folder, &folderStatus) == 0 && calls.fstat(destinationFd, &destination) == 0 &&
        folderStatus.st_dev == destination.st_dev) {
        const int spool = calls.openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, OWNER_ONLY);
        if (spool >= 0) {
            inMemory = false;
            return spool;
        }
    }
    inMemory = true;
    return calls.memfdCreate("marsbase-sim-spool", MFD_CLOEXEC);
}

bool OutputFile::openCopyIn(std::string& error) {
    const int spool = openSpool(spoolInMemory);
    if (spool < 0) {
        error = label + ": cannot write: no room for its bytes: " + std::strerror(errno);
        return false;
    }
    return openStream(spool, error);
}

bool OutputFile::finish(std::string& error) {
    if (file == nullptr || committed || finished) {
        return true;
    }
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (!flushed) {
        const int why = firstError != 0 ? firstError : errno != 0 ? errno : EIO;
        if (spoolInMemory && (why == ENOSPC || why == ENOMEM)) {
            error = label + ": cannot write: no room in memory for its bytes";
            return false;
        }
        return fail(why, error);
    }
    switch (how) {
        case Kind::REPLACED:
            if (calls.fsync(fd) != 0) return fail(errno, error);
            // In a folder that keeps every name, the file gets its own name
            // only when it is put in place.
            if (hidden.empty() && !appendOnlyFolder &&
                !makeHidden(calls, leaf, hidden, [&](const char* name) {
                    return calls.linkat(AT_FDCWD, procPath(fd).c_str(), folder, name,
                                        AT_SYMLINK_FOLLOW) == 0 ||
                           (errno == ENOENT &&
                            calls.linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0);
                })) {
                return fail(errno, error);
            }
            break;
        case Kind::COPIED_IN: {
            // The old bytes, kept until every file is in place, so that this
            // one can go back; then room for the new ones, so that a full
            // disk leaves the old bytes whole (the file's size stays as it is
            // until the copy).
            struct stat status {};
            if (calls.fstat(destinationFd, &status) != 0) return fail(errno, error);
            oldSize = status.st_size;
            const int reading =
                calls.open(procPath(destinationFd).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
            if (reading >= 0) {
                bool inMemory = false;
                oldBytes = openSpool(inMemory);
                const bool kept = oldBytes >= 0 && copyBytes(calls, reading, oldBytes, oldSize);
                const int why = errno;
                calls.close(reading);
                if (!kept) return fail(why, error);
            }
            if (written > 0 &&
                calls.fallocate(destinationFd, FALLOC_FL_KEEP_SIZE, 0, written) != 0 &&
                !unsupported(errno)) {
                return fail(errno, error);
            }
            break;
        }
        case Kind::STREAMED: {
            std::fclose(file);
            forgetWriteFailure(file);
            file = nullptr;
            const bool closed = calls.close(fd) == 0;
            fd = -1;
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
    std::fclose(file);  // its bytes are on disk already
    forgetWriteFailure(file);
    file = nullptr;
    if (how == Kind::COPIED_IN) {
        if (!copyBytes(calls, fd, destinationFd, written) || calls.fsync(destinationFd) != 0) {
            const int why = errno;
            const bool back = oldBytes >= 0 && copyBytes(calls, oldBytes, destinationFd, oldSize);
            error = label + ": cannot write: " + std::strerror(why) +
                    (back ? "" : " (left incomplete)");
            return false;
        }
    } else if (!existed && appendOnlyFolder) {
        if (calls.linkat(AT_FDCWD, procPath(fd).c_str(), folder, leaf.c_str(), AT_SYMLINK_FOLLOW) !=
                0 &&
            (errno != ENOENT || calls.linkat(fd, "", folder, leaf.c_str(), AT_EMPTY_PATH) != 0)) {
            return fail(errno, error);
        }
    } else if (!existed) {
        if (calls.renameat2(folder, hidden.c_str(), folder, leaf.c_str(), 0) != 0) {
            return fail(errno, error);
        }
        hidden.clear();
    } else if (calls.renameat2(folder, hidden.c_str(), folder, leaf.c_str(), RENAME_EXCHANGE) !=
               0) {
        // A filesystem that cannot swap two names: the old file gets a second
        // name first (a link, or a rename where there are no links), then the
        // new one takes its place.
        if (!unsupported(errno)) return fail(errno, error);
        const bool linked = makeHidden(calls, leaf, aside, [&](const char* name) {
            return calls.linkat(folder, leaf.c_str(), folder, name, 0) == 0;
        });
        struct stat taken {};
        const bool movedAside = !linked && makeHidden(calls, leaf, aside, [&](const char* name) {
            if (calls.fstatat(folder, name, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return false;
            }
            return calls.renameat2(folder, leaf.c_str(), folder, name, 0) == 0;
        });
        if (!linked && !movedAside) return fail(errno, error);
        if (calls.renameat2(folder, hidden.c_str(), folder, leaf.c_str(), 0) != 0) {
            const int why = errno;
            if (movedAside) {
                calls.renameat2(folder, aside.c_str(), folder, leaf.c_str(), 0);
            } else {
                calls.unlinkat(folder, aside.c_str(), 0);
            }
            aside.clear();
            return fail(why, error);
        }
        hidden.clear();  // the new file has the destination's name; the old one `aside`
    }
    committed = true;
    return true;
}

bool OutputFile::takeBack(std::string& error) {
    if (!committed) return true;
    bool back = false;
    int why = 0;
    if (how == Kind::COPIED_IN) {
        back = oldBytes >= 0 && copyBytes(calls, oldBytes, destinationFd, oldSize) &&
               calls.fsync(destinationFd) == 0;
        why = oldBytes >= 0 ? errno : EACCES;  // the old bytes could not be read
    } else if (!existed) {
        back = calls.unlinkat(folder, leaf.c_str(), 0) == 0;
        why = errno;
    } else if (!hidden.empty()) {
        // Swapped: swapped back, and the new file's hidden name removed.
        back = calls.renameat2(folder, hidden.c_str(), folder, leaf.c_str(), RENAME_EXCHANGE) == 0;
        why = errno;
        if (back) calls.unlinkat(folder, hidden.c_str(), 0);
        hidden.clear();
    } else {
        back = calls.renameat2(folder, aside.c_str(), folder, leaf.c_str(), 0) == 0;
        why = errno;
        aside.clear();
    }
    committed = false;
    discard();
    if (!back) {
        error = label + ": cannot be put back as it was: " + std::strerror(why);
    }
    return back;
}

void OutputFile::settle() {
    closeFd(calls, fd);
    closeFd(calls, oldBytes);
    closeFd(calls, destinationFd);  // closed first: NFS keeps a removed file open as .nfsXXXX
    // The old file, kept under a hidden name until every file was in place.
    if (!hidden.empty()) calls.unlinkat(folder, hidden.c_str(), 0);
    if (!aside.empty()) calls.unlinkat(folder, aside.c_str(), 0);
    hidden.clear();
    aside.clear();
    if (how == Kind::REPLACED) syncFolder(calls, folder);
}

void OutputFile::discard() {
    finished = false;
    if (file != nullptr) {
        std::fclose(file);
        forgetWriteFailure(file);
        file = nullptr;
    }
    closeFd(calls, fd);
    if (!hidden.empty()) {
        calls.unlinkat(folder, hidden.c_str(), 0);
        hidden.clear();
    }
    closeFd(calls, oldBytes);
    closeFd(calls, destinationFd);
}

// ---- OutputFiles -----------------------------------------------------------------

OutputFiles::~OutputFiles() {
    for (Output& output : outputs) {
        output.file.reset();  // the hidden names go before a signal held meanwhile ends the run
    }
    releaseSignals();
}

void OutputFiles::holdSignals() {
    sigset_t all;
    sigfillset(&all);
    holding = holding || pthread_sigmask(SIG_BLOCK, &all, &before) == 0;
}

void OutputFiles::releaseSignals() {
    if (holding) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        holding = false;
    }
}

namespace {

// Whether a folder may take names `a` and `b` for one: they differ only in
// case, or either holds a byte that is not ASCII (a folder that folds case
// may also fold accents and normal forms).
bool mayFold(const std::string& a, const std::string& b) {
    if (strcasecmp(a.c_str(), b.c_str()) == 0) return true;
    for (const std::string* name : {&a, &b}) {
        for (unsigned char c : *name) {
            if (c >= 0x80) return true;
        }
    }
    return false;
}

// Whether `folder` takes names `a` and `b` for one file, as a FAT or exFAT
// stick does, or an ext4 folder with casefold (whose inode numbers, through
// FUSE, may differ name by name): a file named after `a` is made for a
// moment, and looked for by the name made the same way from `b`. Where none
// can be made and taken away again, names that differ only in case are one.
bool foldsTogether(const SystemCalls& calls, const FilePlace& place, const std::string& a,
                   const std::string& b) {
    const bool caseOnly = strcasecmp(a.c_str(), b.c_str()) == 0;
    if (place.appendOnly || a.size() > MAX_TEMPORARY_STEM || b.size() > MAX_TEMPORARY_STEM) {
        return caseOnly;
    }
    std::string probe;
    int fd = -1;
    struct stat status {};
    auto named = [&](const char* madeFromA) { return "." + b + (madeFromA + a.size() + 1); };
    const bool made = makeHidden(calls, a, probe, [&](const char* name) {
        if (calls.fstatat(place.folder, named(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;  // a name of the user's: another try
            return false;
        }
        fd = calls.openat(place.folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, OWNER_ONLY);
        return fd >= 0;
    });
    if (!made) return caseOnly;
    const bool folds = calls.fstatat(place.folder, named(probe.c_str()).c_str(), &status,
                                     AT_SYMLINK_NOFOLLOW) == 0;
    calls.unlinkat(place.folder, probe.c_str(), 0);
    calls.close(fd);
    return folds;
}

// Whether the names of `a` and `b` are two names of one folder that it takes
// for one file.
bool oneNameInFolder(const SystemCalls& calls, const FilePlace* a, const FilePlace* b) {
    return a != nullptr && b != nullptr && a->device == b->device && a->inode == b->inode &&
           a->leaf != b->leaf && mayFold(a->leaf, b->leaf) &&
           foldsTogether(calls, *b, a->leaf, b->leaf);
}

}  // namespace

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
        const FilePlace* place;  // null for a standard stream
    };
    std::vector<Named> named;
    std::vector<FilePlace> readPlaces;  // their folders closed at the end
    readPlaces.reserve(rows.size());
    struct stat status {};
    for (const FileRow& row : rows) {
        if (row.use != FileRow::READ ||
            calls.fstatat(AT_FDCWD, row.path.c_str(), &status, 0) != 0) {
            continue;
        }
        FilePlace read;
        int why = 0;
        struct stat folderStatus {};
        const bool located = locate(calls, row.path, read.folder, read.leaf, why) &&
                             calls.fstat(read.folder, &folderStatus) == 0;
        if (located) {
            read.device = folderStatus.st_dev;
            read.inode = folderStatus.st_ino;
            read.appendOnly =
                attributesOf(calls, read.folder, "", AT_EMPTY_PATH) & STATX_ATTR_APPEND;
        }
        readPlaces.push_back(read);
        named.push_back({row.label, identityOf(status), located ? &readPlaces.back() : nullptr});
    }
    const struct {
        int fd;
        const char* name;
    } standardStreams[] = {{STDOUT_FILENO, "standard output"}, {STDERR_FILENO, "standard error"}};
    for (const auto& standard : standardStreams) {
        if (calls.fstat(standard.fd, &status) == 0) {
            named.push_back({standard.name, identityOf(status), nullptr});
        }
    }
    holdSignals();  // a probe's name never outlives the probe
    bool shared = false;
    for (const Output& output : outputs) {
        if (!output.file || shared) {
            continue;
        }
        for (const Named& earlier : named) {
            if (sameFile(earlier.identity, output.file->identity()) ||
                oneNameInFolder(calls, earlier.place, output.file->place())) {
                error = output.file->name() + " names the same file as " + earlier.name;
                shared = true;
                break;
            }
        }
        named.push_back({output.file->name(), output.file->identity(), output.file->place()});
    }
    releaseSignals();
    for (FilePlace& read : readPlaces) closeFd(calls, read.folder);
    if (shared) return false;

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

void OutputFiles::discardAll() {
    for (Output& output : outputs) {
        if (output.file) output.file->discard();  // the hidden names made so far, too
    }
}

bool OutputFiles::finish(std::string& error) {
    // From the first hidden name to the last file settled, every signal that
    // can be held waits, so that none ends the run with a hidden name left
    // behind or with some files in place and others not.
    holdSignals();
    for (Output& output : outputs) {
        if (output.file && !output.file->finish(error)) {
            discardAll();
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
    // The renames first, then the files filled in place, then the new files
    // in folders that keep every name (which cannot be taken back): each step
    // that fails takes back the ones before it.
    enum Step { RENAMED, FILLED, FOR_GOOD };
    auto stepOf = [](const OutputFile& file) {
        if (file.placedForGood()) return FOR_GOOD;
        return file.kind() == OutputFile::Kind::COPIED_IN ? FILLED : RENAMED;
    };
    for (const Step step : {RENAMED, FILLED, FOR_GOOD}) {
        for (Output& output : outputs) {
            OutputFile* file = output.file.get();
            if (file == nullptr || file->kind() == OutputFile::Kind::STREAMED ||
                stepOf(*file) != step) {
                continue;
            }
            if (!file->commit(error)) {
                std::string notBack;
                if (!takeBack(notBack)) error += "; " + notBack;
                discardAll();
                releaseSignals();
                return false;
            }
            placed.push_back(file);
        }
    }
    return true;
}

bool OutputFiles::takeBack(std::string& error) {
    bool all = true;
    for (auto file = placed.rbegin(); file != placed.rend(); ++file) {
        std::string notBack;
        if (!(*file)->takeBack(notBack) && all) {
            error = notBack;
            all = false;
        }
    }
    placed.clear();
    discardAll();
    return all;
}
