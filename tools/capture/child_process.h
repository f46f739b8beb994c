// Running another program (ffmpeg, ffprobe) from an argument list, never
// through a shell, with pipes to and from it. One implementation for POSIX
// systems and one for Windows; strings are UTF-8 on both.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The full path of an executable found on the PATH, or "" when there is none.
// On Windows the name is looked up with ".exe" added.
std::string find_on_path(const std::string& program);

// Which of the child's streams are pipes of ours. The others: an empty
// standard input, and our own standard output and error.
struct ChildStreams {
    bool input = false;         // its standard input, which we write
    bool second_input = false;  // a second input we write; the child opens it by second_input_name()
    bool output = false;        // its standard output, which we read
    bool errors = false;        // its standard error, which we read
};

// The child gets a process group of its own, so that Ctrl-C on a terminal or
// console reaches only us: we stop after the current frame and still need
// the child to finish its file.
//
// Each pipe may be written or read by a thread of its own while another
// thread waits for the child.
class ChildProcess {
public:
    enum Pipe { kInput, kSecondInput, kOutput, kErrors, kPipeCount };

    ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is ended, so nothing waits on it for ever.
    ~ChildProcess();

    // What the child opens to read its second input: "pipe:3" (its file
    // descriptor 3) on POSIX systems, a named pipe on Windows.
    const std::string& second_input_name() const { return second_input_name_; }

    // Starts arguments[0], a full path, with the arguments that follow.
    // False with the reason in error.
    bool start(const std::vector<std::string>& arguments, const ChildStreams& streams, std::string& error);
    // Writes all of data to an input; false with the system's reason (the
    // child ended, say) in error.
    bool write(Pipe pipe, const void* data, std::size_t size, std::string& error);
    // Reads what the child wrote to its output or errors: the number of
    // bytes, 0 at their end (or when they cannot be read).
    std::size_t read(Pipe pipe, void* buffer, std::size_t size);
    // Closes our end of a pipe: an input then reaches its end.
    void close(Pipe pipe);

    // Whether the child has ended, waiting up to limit for it.
    bool wait_for(std::chrono::milliseconds limit);
    // How it ended: "" for exit status 0, otherwise "exit status 3",
    // "signal 9" or the like. Only once wait_for() said it has.
    const std::string& failure() const { return failure_; }
    bool running() const;

    // Asks the child to stop (SIGINT to its process group, or Ctrl+Break on
    // Windows), which ffmpeg answers by finishing its file at once.
    void ask_to_stop();
    // Ends it without asking (its process group on POSIX systems).
    void end();

private:
    std::string second_input_name_;
    std::string failure_;
#ifdef _WIN32
    void* process_ = nullptr;  // kept until the object goes: the feeding threads wait on it
    unsigned long process_id_ = 0;
    bool ended_ = false;
    void* pipes_[kPipeCount] = {};
    bool second_input_connected_ = false;
#else
    int process_ = -1;
    int pipes_[kPipeCount] = {-1, -1, -1, -1};
#endif
};
