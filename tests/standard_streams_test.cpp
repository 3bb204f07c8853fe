// The standard streams: descriptors 0-2 held at the start, through the table
// of system calls so that a failure to hold one runs on any machine, and the
// first write failure's reason kept for the end.
#include "standard_streams/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tests/support/faulty_calls.h"

namespace {

using test_support::FaultyCalls;
using test_support::faultyCalls;

// What openStandardDescriptors returns in a child whose standard output is
// closed, under `faulty`, and whether descriptor 1 is then open.
struct Held {
    bool returned;
    bool open;
};

Held holdInAChild(FaultyCalls& faulty) {
    const pid_t child = fork();
    if (child == 0) {
        const FaultyCalls::Scope scope(faulty);
        close(STDOUT_FILENO);
        const bool returned = openStandardDescriptors(faultyCalls());
        const bool open = fcntl(STDOUT_FILENO, F_GETFD) != -1;
        _exit((returned ? 1 : 0) | (open ? 2 : 0));
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return {(WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

TEST(StandardStreamsTest, AClosedDescriptorIsHeldOnDevNull) {
    FaultyCalls faulty;
    const Held held = holdInAChild(faulty);
    EXPECT_TRUE(held.returned);
    EXPECT_TRUE(held.open);
}

TEST(StandardStreamsTest, ADescriptorThatCannotBeHeldFailsTheStart) {
    FaultyCalls faulty;
    faulty.faults.push_back({"open", EMFILE, nullptr});
    const Held held = holdInAChild(faulty);
    EXPECT_FALSE(held.returned);
    EXPECT_FALSE(held.open);
}

TEST(StandardStreamsTest, TheFirstWriteFailuresReasonIsKeptUntilTheStreamIsForgotten) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(writeFailure(stream), 0);
    errno = 0;
    EXPECT_EQ(writeFailureReason(stream), EIO) << "nothing known: an I/O error";
    keepWriteFailure(stream, ENOSPC);
    keepWriteFailure(stream, EIO);
    errno = EPIPE;
    EXPECT_EQ(writeFailureReason(stream), ENOSPC);
    forgetWriteFailure(stream);
    EXPECT_EQ(writeFailureReason(stream), EPIPE) << "then what errno says";
    std::fclose(stream);
}

}  // namespace
