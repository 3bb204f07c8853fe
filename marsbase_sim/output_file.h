#ifndef MARSBASE_MARSBASE_SIM_OUTPUT_FILE_H
#define MARSBASE_MARSBASE_SIM_OUTPUT_FILE_H

#include <sys/types.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "marsbase_sim/sim_options.h"

// The files a run writes, each one whole or not at all. A regular file (or a
// new one) is written to a temporary file beside it and renamed over it once
// complete and on disk; a run that fails, is refused or is interrupted by a
// signal leaves every file, link and device as it found it. A device or a FIFO
// keeps nothing to replace: its bytes go straight to it, as to standard output.

// What a path names, to tell whether two roles share one file.
struct FileIdentity {
    bool exists = false;  // device and inode are known
    dev_t device = 0;
    ino_t inode = 0;
    bool passThrough = false;  // a character device (a terminal, /dev/null): it keeps nothing
    std::string canonical;     // absolute, every link resolved; empty when unknown
};

// Whether `a` and `b` are one file that two roles would both fill.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// What `path` names, following its links, or why that cannot be told (the
// reason alone, e.g. "No such file or directory").
bool identifyFile(const std::string& path, FileIdentity& identity, std::string& reason);

// One output file, from its path to its place.
class OutputFile {
  public:
    enum class Kind {
        REPLACED,   // a new file beside the destination, renamed over it at the end
        COPIED_IN,  // a spool copied into the destination at the end: its folder takes
                    // no new file, or other names (hard links) share it
        STREAMED,   // a device or a FIFO, written as the run goes
    };

    OutputFile() = default;
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // What `path` names and where its bytes will go, touching nothing. On
    // failure `error` reads "OPTION 'PATH': cannot write: why", with the
    // option that names the file when given.
    bool resolve(const std::string& path, std::string& error, const char* option = nullptr);
    // Opens where the bytes go (a FIFO waits here for its reader).
    bool open(std::string& error);

    const FileIdentity& identity() const { return id; }
    Kind kind() const { return how; }
    const std::string& path() const { return given; }
    // How messages name it: "--csv 'out.csv'".
    const std::string& name() const { return label; }
    std::FILE* stream() const { return file; }

    // Flushes what was written and puts it on disk; reports an error of writing.
    bool finish(std::string& error);
    // Puts the finished file in place of the destination.
    bool commit(std::string& error);
    // Leaves the destination as it was found.
    void discard();

  private:
    bool openReplacement(std::string& error);
    bool openCopyIn(std::string& error);
    bool fail(int why, std::string& error) const;

    std::string given;        // the path as the user gave it
    std::string label;        // the option and the path, quoted
    std::string destination;  // REPLACED, COPIED_IN: the regular file to fill, links resolved
    bool existed = false;     // the destination was there before the run
    mode_t mode = 0;          // the destination's permissions, or those of a new file
    uid_t owner = 0;
    gid_t group = 0;
    bool sharedByLinks = false;  // the destination has other names
    FileIdentity id;
    Kind how = Kind::REPLACED;
    std::string temporary;   // REPLACED: the new file beside the destination
    int destinationFd = -1;  // COPIED_IN: the destination, opened at the start
    std::FILE* file = nullptr;
    bool committed = false;
};

// Every output file of one run. While any temporary file exists, the signals
// that end a process (SIGINT, SIGTERM, SIGHUP, SIGPIPE...) remove it first.
class OutputFiles {
  public:
    OutputFiles() = default;
    ~OutputFiles();  // discards every file not committed
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Before the first hour: resolves every output `options` asks for, refuses
    // two roles that name one file (inputs, standard output and standard error
    // included), then opens them all. On failure returns false with one line.
    bool open(const SimOptions& options, std::string& error);

    // Where the role's bytes go: its file, standard output for "-", or null
    // when the options do not ask for it.
    std::FILE* stream(OutputRole role) const;

    // After a run that succeeded: finishes every file, then puts them all in
    // place, with the signals held so that none is left half done. On failure
    // returns false with one line; the files not yet in place stay as they were.
    bool commit(std::string& error);

  private:
    std::array<std::unique_ptr<OutputFile>, OUTPUT_ROLE_COUNT> files;
    std::array<bool, OUTPUT_ROLE_COUNT> onStandardOutput{};
};

#endif
