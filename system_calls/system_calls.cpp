/*
 * Builds the table that sends calls on to the C library, and answers capability questions from the
 * effective set the kernel reports for the caller.
 */
#include "system_calls/system_calls.h"

#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool capable(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0) return false;
    // The set comes as 32-bit words: capability 38 is bit 6 of word 1. A negative number becomes a
    // huge word index, which the bound below refuses.
    const unsigned word = static_cast<unsigned>(capability) / 32;
    return word < _LINUX_CAPABILITY_U32S_3 &&
           (sets[word].effective & (1u << (static_cast<unsigned>(capability) % 32))) != 0;
}

}  // namespace

// Entries are matched by position, so they must keep the struct's order: close and fsync share a
// type, and swapping them would still compile.
const SystemCalls SYSTEM_CALLS = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int folder, const char* path, int flags, mode_t mode) {
        return ::openat(folder, path, flags, mode);
    },
    ::close,
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    ::fstat,
    ::fstatat,
    ::statx,
    ::readlinkat,
    ::faccessat,
    [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
    ::fchown,
    ::fchmod,
    ::listxattr,
    ::getxattr,
    ::fsetxattr,
    ::linkat,
    ::renameat2,
    ::unlinkat,
    ::fsync,
    ::fallocate,
    ::write,
    ::pwrite,
    ::pread,
    ::ftruncate,
    ::memfd_create,
    ::getrandom,
    capable,
};
