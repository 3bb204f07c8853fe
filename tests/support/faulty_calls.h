#ifndef MARSBASE_TESTS_SUPPORT_FAULTY_CALLS_H
#define MARSBASE_TESTS_SUPPORT_FAULTY_CALLS_H

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "system_calls/system_calls.h"

// A SystemCalls table for tests: the kernel's calls, under faults and
// stand-ins that a test sets (FaultyCalls::Scope), so that every branch a
// fault or a filesystem takes runs on any machine and as any user.
namespace test_support {

struct FaultyCalls {
    // A call that fails with `why` whenever `when` (given the call's path or
    // name argument, "" for none, and its flags; an ioctl's request) says so,
    // or always when `when` is empty.
    struct Fault {
        std::string call;  // "renameat2", "fchmod", "write"...
        int why;
        std::function<bool(const std::string& name, unsigned long flags)> when;
    };
    std::vector<Fault> faults;
    // Stand-ins for what a filesystem or a user would be here:
    bool asUser = false;        // permissions checked as for a user other than root
    bool foldsCase = false;     // names in folders compared without case, as on FAT
    bool capable = true;        // CAP_SYS_ADMIN held, trusted.* attributes listed
    int attributeExtents = -1;  // FIEMAP_FLAG_XATTR's count; -1: the kernel's answer
    // statx attributes added to the file or folder a name ends in ("" for a
    // folder itself).
    std::function<unsigned long long(const std::string& name)> attributes;
    std::vector<std::string> made;  // every name created or linked, in order

    // The one table in force while a Scope lives.
    static FaultyCalls*& current() {
        static FaultyCalls* faulty = nullptr;
        return faulty;
    }
    struct Scope {
        explicit Scope(FaultyCalls& calls) { current() = &calls; }
        ~Scope() { current() = nullptr; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The errno that a fault of `call` gives now, or 0.
    static int fault(const char* call, const std::string& name = "", unsigned long flags = 0) {
        FaultyCalls* faulty = current();
        if (faulty == nullptr) return 0;
        for (const Fault& each : faulty->faults) {
            if (each.call == call && (!each.when || each.when(name, flags))) return each.why;
        }
        return 0;
    }

    static std::string folded(const char* name) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return lower;
    }

    // `name` in `folder` as a folder that folds case finds it: the entry whose
    // name differs at most in case, or `name` itself.
    static std::string lookUp(int folder, const char* name) {
        FaultyCalls* faulty = current();
        if (faulty == nullptr || !faulty->foldsCase || std::strchr(name, '/') != nullptr) {
            return name;
        }
        const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0) return name;
        std::string found = name;
        if (DIR* entries = fdopendir(listed)) {
            while (const dirent* entry = readdir(entries)) {
                if (strcasecmp(entry->d_name, name) == 0) found = entry->d_name;
            }
            closedir(entries);
        } else {
            ::close(listed);
        }
        return found;
    }

    // Whether a user other than root may do `flags` to `name` in `folder`:
    // write the file, or make a name in the folder.
    static bool permitted(int folder, const char* name, int flags) {
        FaultyCalls* faulty = current();
        if (faulty == nullptr || !faulty->asUser || (flags & O_ACCMODE) == O_RDONLY) return true;
        struct stat status {};
        const bool exists = ::fstatat(folder, name, &status, 0) == 0;
        if ((flags & O_TMPFILE) == O_TMPFILE || !exists) {
            struct stat parent {};
            return ::fstatat(folder, (flags & O_TMPFILE) == O_TMPFILE ? name : ".", &parent, 0) ==
                       0 &&
                   (parent.st_mode & S_IWUSR) != 0;
        }
        return (status.st_mode & S_IWUSR) != 0;
    }

    static int fail(int why) {
        errno = why;
        return -1;
    }

    static SystemCalls table() {
        SystemCalls calls = SYSTEM_CALLS;
        calls.open = [](const char* path, int flags, mode_t mode) {
            if (int why = fault("open", path, static_cast<unsigned long>(flags))) return fail(why);
            return SYSTEM_CALLS.open(path, flags, mode);
        };
        calls.openat = [](int folder, const char* path, int flags, mode_t mode) {
            const std::string name = lookUp(folder, path);
            if (int why = fault("openat", name, static_cast<unsigned long>(flags)))
                return fail(why);
            if (!permitted(folder, name.c_str(), flags)) return fail(EACCES);
            const int fd = SYSTEM_CALLS.openat(folder, name.c_str(), flags, mode);
            if (fd >= 0 && (flags & O_CREAT) && current() != nullptr)
                current()->made.push_back(name);
            return fd;
        };
        calls.fstatat = [](int folder, const char* path, struct stat* status, int flags) {
            const std::string name = lookUp(folder, path);
            if (int why = fault("fstatat", name, static_cast<unsigned long>(flags)))
                return fail(why);
            return SYSTEM_CALLS.fstatat(folder, name.c_str(), status, flags);
        };
        calls.statx = [](int folder, const char* path, int flags, unsigned mask,
                         struct statx* status) {
            const std::string name = lookUp(folder, path);
            const int result = SYSTEM_CALLS.statx(folder, name.c_str(), flags, mask, status);
            FaultyCalls* faulty = current();
            if (result == 0 && faulty != nullptr && faulty->attributes) {
                const unsigned long long added = faulty->attributes(name);
                status->stx_attributes |= added;
                status->stx_attributes_mask |= added;
            }
            return result;
        };
        calls.ioctl = [](int fd, unsigned long request, void* argument) {
            if (int why = fault("ioctl", "", request)) return fail(why);
            FaultyCalls* faulty = current();
            if (request == FS_IOC_FIEMAP && faulty != nullptr && faulty->attributeExtents >= 0) {
                static_cast<fiemap*>(argument)->fm_mapped_extents =
                    static_cast<unsigned>(faulty->attributeExtents);
                return 0;
            }
            return SYSTEM_CALLS.ioctl(fd, request, argument);
        };
        calls.fchown = [](int fd, uid_t owner, gid_t group) {
            if (int why = fault("fchown")) return fail(why);
            return SYSTEM_CALLS.fchown(fd, owner, group);
        };
        calls.fchmod = [](int fd, mode_t mode) {
            if (int why = fault("fchmod")) return fail(why);
            return SYSTEM_CALLS.fchmod(fd, mode);
        };
        calls.listxattr = [](const char* path, char* names, size_t size) -> ssize_t {
            if (int why = fault("listxattr", path)) return fail(why);
            const ssize_t listed = SYSTEM_CALLS.listxattr(path, names, size);
            FaultyCalls* faulty = current();
            if (listed <= 0 || faulty == nullptr || faulty->capable || names == nullptr) {
                return listed;
            }
            // As the kernel lists them to a process without CAP_SYS_ADMIN.
            std::string kept;
            for (ssize_t at = 0; at < listed;
                 at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
                if (std::strncmp(&names[at], "trusted.", 8) != 0) {
                    kept.append(&names[at], std::strlen(&names[at]) + 1);
                }
            }
            std::memcpy(names, kept.data(), kept.size());
            return static_cast<ssize_t>(kept.size());
        };
        calls.fsetxattr = [](int fd, const char* name, const void* value, size_t size, int flags) {
            if (int why = fault("fsetxattr", name)) return fail(why);
            return SYSTEM_CALLS.fsetxattr(fd, name, value, size, flags);
        };
        calls.linkat = [](int fromFolder, const char* from, int toFolder, const char* to,
                          int flags) {
            const std::string name = lookUp(toFolder, to);
            if (int why = fault("linkat", name, static_cast<unsigned long>(flags)))
                return fail(why);
            const int result = SYSTEM_CALLS.linkat(fromFolder, from, toFolder, name.c_str(), flags);
            if (result == 0 && current() != nullptr) current()->made.push_back(name);
            return result;
        };
        calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                             unsigned flags) {
            const std::string source = lookUp(fromFolder, from), name = lookUp(toFolder, to);
            if (int why = fault("renameat2", name, flags)) return fail(why);
            const int result =
                SYSTEM_CALLS.renameat2(fromFolder, source.c_str(), toFolder, name.c_str(), flags);
            if (result == 0 && current() != nullptr) current()->made.push_back(name);
            return result;
        };
        calls.unlinkat = [](int folder, const char* path, int flags) {
            const std::string name = lookUp(folder, path);
            if (int why = fault("unlinkat", name)) return fail(why);
            return SYSTEM_CALLS.unlinkat(folder, name.c_str(), flags);
        };
        calls.fsync = [](int fd) {
            if (int why = fault("fsync")) return fail(why);
            return SYSTEM_CALLS.fsync(fd);
        };
        calls.fallocate = [](int fd, int mode, off_t offset, off_t length) {
            if (int why = fault("fallocate")) return fail(why);
            return SYSTEM_CALLS.fallocate(fd, mode, offset, length);
        };
        calls.write = [](int fd, const void* bytes, size_t size) -> ssize_t {
            if (int why = fault("write")) return fail(why);
            return SYSTEM_CALLS.write(fd, bytes, size);
        };
        calls.pwrite = [](int fd, const void* bytes, size_t size, off_t offset) -> ssize_t {
            if (int why = fault("pwrite")) return fail(why);
            return SYSTEM_CALLS.pwrite(fd, bytes, size, offset);
        };
        calls.memfdCreate = [](const char* name, unsigned flags) {
            if (int why = fault("memfdCreate")) return fail(why);
            if (current() != nullptr) current()->made.push_back(std::string("memfd:") + name);
            return SYSTEM_CALLS.memfdCreate(name, flags);
        };
        calls.capable = [](int capability) {
            FaultyCalls* faulty = current();
            return faulty != nullptr ? faulty->capable : SYSTEM_CALLS.capable(capability);
        };
        return calls;
    }
};

// The table itself, the same for every test of a binary.
inline const SystemCalls& faultyCalls() {
    static const SystemCalls calls = FaultyCalls::table();
    return calls;
}

}  // namespace test_support

#endif
