#ifndef MARSBASE_SIM_CONSOLE_H
#define MARSBASE_SIM_CONSOLE_H

#include <cstdio>

// Takes a console's messages one at a time, whole, in place of its stream:
// the simulator counts them for a reader at a terminal.
class MessageSink {
  public:
    virtual void message(const char* text) = 0;

  protected:
    ~MessageSink() = default;
};

// Where the simulation's messages to the player go ("Out of food/water!",
// "DEAD!", the farm's warnings): the terminal the game was started from, its
// standard output. The simulator points it elsewhere (or nowhere: a console
// without a stream drops every message), or at a sink, tests at a buffer.
class Console {
  public:
    Console() : out(stdout) {}
    explicit Console(std::FILE* out) : out(out) {}

    // Writes `message` as it stands; a message need not end its line.
    // Without a stream the message is dropped and no line is left open; with
    // a sink, the sink takes it instead.
    void write(const char* message);
    // Passes on what the stream holds buffered.
    void flush() {
        if (out != nullptr) std::fflush(out);
    }
    // Whether the last message left its line open (did not end with a line break).
    bool lineOpen() const { return open; }

    std::FILE* stream() const { return out; }
    void setStream(std::FILE* stream) { out = stream; }
    // Hands every message to `taker` instead of the stream; null: the stream again.
    void setSink(MessageSink* taker) { sink = taker; }

  private:
    std::FILE* out;               // not owned; null: messages are dropped
    MessageSink* sink = nullptr;  // not owned
    bool open = false;
};

#endif
