#ifndef MARSBASE_MARSBASE_SIM_OUTPUT_FILES_OUTPUT_FILES_H
#define MARSBASE_MARSBASE_SIM_OUTPUT_FILES_OUTPUT_FILES_H

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "system_calls/system_calls.h"

// The files a run writes, all of them or none. A regular file (or a new one)
// is written to a file without a name in its folder (O_TMPFILE), which takes
// the destination's place once every file of the run is complete and on disk;
// a run that fails, is refused or is killed, by any signal, leaves every file,
// link and device as it found them (on a filesystem without such files, the
// new file has a hidden name from the start, which only a signal that ends the
// process may leave behind). A device or a FIFO keeps nothing to replace: its
// bytes go straight to it, as to standard output. Every call to the system
// goes through a SystemCalls table (the kernel's unless a test gives its own).

// What a path names, to tell whether two roles share one file.
struct FileIdentity {
    bool exists = false;  // device and inode are the object's; else its folder's, with `name`
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;          // a new file's name in its folder
    bool passThrough = false;  // a character device (a terminal, /dev/null): it keeps nothing
};

// One file that a run names, as its command line hands it over.
struct FileRow {
    enum Use {
        WRITE,            // an output, kept by `role`
        STANDARD_OUTPUT,  // an output that goes to standard output: `path` is no file
        READ,             // a file the run reads, which no output may name
    };
    Use use = WRITE;
    int role = 0;       // WRITE, STANDARD_OUTPUT: the caller's number for it, from 0
    std::string path;   // as the user gave it
    std::string label;  // how messages name it: "--csv 'out.csv'"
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

    explicit OutputFile(const SystemCalls& calls = SYSTEM_CALLS) : calls(calls) {}
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // What `path` names and where its bytes will go, touching nothing. On
    // failure `error` reads "LABEL: cannot write: why".
    bool resolve(const std::string& path, const std::string& label, std::string& error);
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

    const SystemCalls& calls;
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
    explicit OutputFiles(const SystemCalls& calls = SYSTEM_CALLS) : calls(calls) {}
    ~OutputFiles();  // discards every file not committed
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Before the first hour: resolves every output of `rows`, refuses two
    // rows that name one file (the files read, standard output and standard
    // error included), then opens them all. On failure returns false with one
    // line.
    bool open(const std::vector<FileRow>& rows, std::string& error);

    // Where the role's bytes go: its file, standard output, or null when no
    // row names it.
    template <typename Role>
    std::FILE* stream(Role role) const {
        return streamOf(static_cast<int>(role));
    }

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
    struct Output {
        int role;
        bool onStandardOutput;
        std::unique_ptr<OutputFile> file;  // null on standard output
    };
    std::FILE* streamOf(int role) const;
    void releaseSignals();

    const SystemCalls& calls;
    std::vector<Output> outputs;
    bool finished = false;
    bool holding = false;  // the signals are held, `before` the mask to go back to
    sigset_t before{};
};

#endif
