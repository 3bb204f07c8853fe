#ifndef MARSBASE_MARSBASE_SIM_CLI_OUTPUT_FILE_H
#define MARSBASE_MARSBASE_SIM_CLI_OUTPUT_FILE_H

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "marsbase_sim/cli/sim_options.h"

// The files a run writes, each one whole or not at all. A regular file (or a
// new one) is written to a file without a name in its folder (O_TMPFILE),
// which takes the destination's place once every file of the run is complete
// and on disk; a run that fails, is refused or is killed, by any signal,
// leaves every file, link and device as it found them (on a filesystem without
// such files, the new file has a hidden name from the start, which only a
// signal that ends the process may leave behind). A device or a FIFO
// keeps nothing to replace: its bytes go straight to it, as to standard output.

// What a path names, to tell whether two roles share one file.
struct FileIdentity {
    bool exists = false;  // device and inode are the object's; else its folder's, with `name`
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;          // a new file's name in its folder
    bool passThrough = false;  // a character device (a terminal, /dev/null): it keeps nothing
};

// One output file, from its path to its place.
class OutputFile {
  public:
    enum class Kind {
        REPLACED,   // a new file beside the destination, renamed over it at the end
        COPIED_IN,  // a spool copied into the destination at the end: its folder takes
                    // no new file, a new one would lose its owner or attributes, or
                    // other names (hard links) share it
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
    // How messages name it: "--csv 'out.csv'".
    const std::string& name() const { return label; }
    std::FILE* stream() const { return file; }

    // Every step that may fail: flushes what was written, puts it on disk and
    // gives it a hidden name beside the destination, or reserves the room of a
    // file filled in place. Reports an error of writing.
    bool finish(std::string& error);
    // Puts the finished file in place of the destination: a rename, or the
    // copy into the reserved room.
    bool commit(std::string& error);
    // Leaves the destination as it was found.
    void discard();

  private:
    bool openReplacement(std::string& error);
    bool openCopyIn(std::string& error);
    bool fail(int why, std::string& error) const;

    std::string label;     // the option and the path, quoted
    std::string given;     // STREAMED: the path as the user gave it
    int folder = -1;       // REPLACED, COPIED_IN: the destination's folder, links resolved
    std::string leaf;      // the destination's name in it
    bool existed = false;  // the destination was there before the run
    mode_t mode = 0;       // the destination's permissions, or those of a new file
    uid_t owner = 0;
    gid_t group = 0;
    FileIdentity id;
    Kind how = Kind::REPLACED;
    std::string hidden;  // REPLACED: the new file's name beside the destination, once it has one
    int destinationFd = -1;  // COPIED_IN: the destination, opened at the start
    off_t spoolSize = 0;     // COPIED_IN: the bytes to copy in
    std::FILE* file = nullptr;
    bool finished = false;  // on disk, with its hidden name or its room
    bool committed = false;
};

// Every output file of one run.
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

    // After a run that succeeded: finishes every file (OutputFile::finish).
    // On failure returns false with one line, and every file is discarded.
    // The signals that can be held wait from here until the files are in
    // place or discarded.
    bool finish(std::string& error);
    // Then, once the final lines on the standard streams got through: puts
    // them all in place (finishing them first if need be). On failure returns
    // false with one line naming the file that failed.
    bool commit(std::string& error);

  private:
    std::array<std::unique_ptr<OutputFile>, OUTPUT_ROLE_COUNT> files;
    void releaseSignals();

    std::array<bool, OUTPUT_ROLE_COUNT> onStandardOutput{};
    bool finished = false;
    bool holding = false;  // the signals are held, `before` the mask to go back to
    sigset_t before{};
};

#endif
