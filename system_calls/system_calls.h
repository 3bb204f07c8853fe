#ifndef MARSBASE_SYSTEM_CALLS_SYSTEM_CALLS_H
#define MARSBASE_SYSTEM_CALLS_SYSTEM_CALLS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// The system calls under the output files and the standard streams, as one
// table: the layers call through it, and a test hands them a copy with some
// calls replaced, so that every branch a fault takes runs on any machine and
// as any user (as SQLite's test VFS does). SYSTEM_CALLS is the kernel's.
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int folder, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*fcntl)(int fd, int command, int argument);
    int (*fstat)(int fd, struct stat* status);
    int (*fstatat)(int folder, const char* path, struct stat* status, int flags);
    int (*statx)(int folder, const char* path, int flags, unsigned mask, struct statx* status);
    ssize_t (*readlinkat)(int folder, const char* path, char* bytes, size_t size);
    int (*faccessat)(int folder, const char* path, int mode, int flags);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*listxattr)(const char* path, char* names, size_t size);
    ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags);
    int (*unlinkat)(int folder, const char* path, int flags);
    int (*fsync)(int fd);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    ssize_t (*write)(int fd, const void* bytes, size_t size);
    ssize_t (*pwrite)(int fd, const void* bytes, size_t size, off_t offset);
    ssize_t (*pread)(int fd, void* bytes, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*memfdCreate)(const char* name, unsigned flags);
    ssize_t (*getrandom)(void* bytes, size_t size, unsigned flags);
    // Whether the process holds `capability` (CAP_SYS_ADMIN...) in its effective set.
    bool (*capable)(int capability);
};

extern const SystemCalls SYSTEM_CALLS;

#endif
