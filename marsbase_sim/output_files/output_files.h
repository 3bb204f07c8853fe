#ifndef MARSBASE_MARSBASE_SIM_OUTPUT_FILES_OUTPUT_FILES_H
#define MARSBASE_MARSBASE_SIM_OUTPUT_FILES_OUTPUT_FILES_H

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "system_calls/system_calls.h"

// The files a run writes, all of them or none. Every check that can refuse a
// file is made before the first hour; every step that can fail (a full disk,
// a hidden name, the room of a file filled in place) is taken before the first
// file is put in place; and if putting one in place still fails, those put in
// place before it go back to what they were.
//
// A regular file (or a new one) is written to a file without a name in its
// folder (O_TMPFILE), which takes the destination's place at the end (the old
// file kept aside until every file is in place); a file that cannot be
// replaced so, or that a new file would not match in owner, permissions,
// inode flags or extended attributes, is filled in place at the end from a
// spool on its own disk (or in memory), its old bytes kept until then. A run
// that fails, is refused or is killed, by any signal, leaves every file, link
// and device as it found them (on a filesystem without unnamed files, the new
// file has a hidden name from the start, which only a signal that ends the
// process may leave behind). A device or a FIFO keeps nothing to replace: its
// bytes go straight to it, as to standard output.
//
// Every call to the system goes through a SystemCalls table: the kernel's,
// unless a test hands its own.

// What a path names, to tell whether two roles share one file.
struct FileIdentity {
    bool exists = false;  // device and inode are the object's; else its folder's, with `name`
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;          // a new file's name in its folder
    bool passThrough = false;  // a character device (a terminal, /dev/null): it keeps nothing
};

// The folder that holds a file's name, and the name: two names in one
// folder may be one file where the folder folds case (FAT, exFAT, casefold).
struct FilePlace {
    int folder = -1;  // open (O_PATH); not owned
    dev_t device = 0;
    ino_t inode = 0;
    std::string leaf;
    bool appendOnly = false;  // the folder keeps every name made in it
};

// One file that a run names, as its command line hands it over.
struct FileRow {
    enum Use {
        WRITE,            // an output, kept by `role`
        STANDARD_OUTPUT,  // an output that goes to standard output: `path` is no file
        READ,             // a file the run reads, which no output may name
    };
    Use use = WRITE;
    int role = 0;       // WRITE, STANDARD_OUTPUT: the caller's number for it
    std::string path;   // as the user gave it
    std::string label;  // how messages name it: "--csv 'out.csv'"
};

// One output file, from its path to its place.
class OutputFile {
  public:
    enum class Kind {
        REPLACED,   // a new file beside the destination, put in its place at the end
        COPIED_IN,  // a spool copied into the destination at the end: the file cannot be
                    // replaced (other names share it, it is a mount point, its folder takes
                    // no new file or lets none be renamed over it), or a new one would not
                    // keep its owner, permissions, flags or attributes
        STREAMED,   // a device or a FIFO, written as the run goes
    };

    explicit OutputFile(const SystemCalls& calls = SYSTEM_CALLS) : calls(calls) {}
    ~OutputFile();  // discards what was not put in place, or settles what was
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // What `path` names and how its bytes will get there, changing nothing.
    // On failure `error` reads "LABEL: cannot write: why".
    bool resolve(const std::string& path, const std::string& label, std::string& error);
    // Opens where the bytes go (a FIFO waits here for its reader).
    bool open(std::string& error);

    const FileIdentity& identity() const { return id; }
    // Where its name is, for telling whether two names in one folder are one
    // file; null for a device or a FIFO.
    const FilePlace* place() const { return how == Kind::STREAMED ? nullptr : &where; }
    Kind kind() const { return how; }
    // How messages name it: "--csv 'out.csv'".
    const std::string& name() const { return label; }
    std::FILE* stream() const { return file; }

    // Every step that may fail before the file is put in place: flushes what
    // was written, puts it on disk and gives it a hidden name beside the
    // destination, or keeps the old bytes of a file filled in place and
    // reserves its room. Reports an error of writing.
    bool finish(std::string& error);
    // Puts the finished file in place of the destination: a rename, or the
    // copy into the reserved room (which, failing, puts the old bytes back).
    bool commit(std::string& error);
    // After commit: puts back what was there before. False when it cannot.
    bool takeBack(std::string& error);
    // Whether commit puts it in place for good, with nothing to take back.
    bool placedForGood() const { return how == Kind::REPLACED && !existed && appendOnlyFolder; }
    // Leaves the destination as it was found.
    void discard();

  private:
    friend struct OutputCookie;
    bool openReplacement(std::string& error);
    bool keepsTheOldFile(int fd);
    bool openCopyIn(std::string& error);
    bool openStream(int fd, std::string& error);
    int openSpool(bool& inMemory);
    bool copyInto(int from, off_t size, std::string& error);
    bool fail(int why, std::string& error) const;
    void settle();

    const SystemCalls& calls;
    std::string label;              // the option and the path, quoted
    std::string given;              // STREAMED: the path as the user gave it
    int folder = -1;                // REPLACED, COPIED_IN: the destination's folder, links resolved
    std::string leaf;               // the destination's name in it
    FilePlace where;                // the two, and what the folder is
    bool existed = false;           // the destination was there before the run
    bool appendOnlyFolder = false;  // its folder keeps every name made in it
    mode_t mode = 0;                // an existing destination's permissions
    uid_t owner = 0;
    gid_t group = 0;
    FileIdentity id;
    Kind how = Kind::REPLACED;
    int destinationFd = -1;  // an existing destination, opened for writing before the first hour
    int fd = -1;             // what the stream writes to: the new file, the spool or the device
    std::FILE* file = nullptr;
    off_t written = 0;   // the bytes the stream has written
    int firstError = 0;  // why the stream's first write that failed failed
    bool spoolInMemory = false;
    std::string hidden;  // REPLACED: the new file's hidden name; once in place, the old file's
    std::string aside;   // REPLACED: the old file's second name when it could not be swapped
    int oldBytes = -1;   // COPIED_IN: the destination's bytes before the run, once finished
    off_t oldSize = 0;
    bool finished = false;  // on disk, with its hidden name or its room
    bool committed = false;
};

// Every output file of one run.
class OutputFiles {
  public:
    explicit OutputFiles(const SystemCalls& calls = SYSTEM_CALLS) : calls(calls) {}
    ~OutputFiles();  // discards every file not put in place
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Before the first hour: resolves every output of `rows`, refuses two
    // rows that name one file (the files read, standard output and standard
    // error included; two names that the folder takes for one are one), then
    // opens them all. On failure returns false with one line.
    bool open(const std::vector<FileRow>& rows, std::string& error);

    // Where the role's bytes go: its file, standard output, or null when no
    // row names it.
    template <typename Role>
    std::FILE* stream(Role role) const {
        return streamOf(static_cast<int>(role));
    }

    // After a run that succeeded: finishes every file (OutputFile::finish).
    // On failure returns false with one line, and every file is discarded.
    // The signals that can be held wait from here until the files are
    // settled: in place for good, or discarded.
    bool finish(std::string& error);
    // Then, once the final lines on the standard streams got through: puts
    // them all in place (finishing them first if need be). On failure the
    // files put in place before go back to what they were, and it returns
    // false with one line naming the file that failed.
    bool commit(std::string& error);
    // After commit, when a line that had to follow did not get through: puts
    // back every file as it was. On failure returns false with one line.
    bool takeBack(std::string& error);

  private:
    struct Output {
        int role;
        bool onStandardOutput;
        std::unique_ptr<OutputFile> file;  // null on standard output
    };
    std::FILE* streamOf(int role) const;
    void discardAll();
    void holdSignals();
    void releaseSignals();

    const SystemCalls& calls;
    std::vector<Output> outputs;
    std::vector<OutputFile*> placed;  // in the order they were put in place
    bool finished = false;
    bool holding = false;  // the signals are held, `before` the mask to go back to
    sigset_t before{};
};

#endif
