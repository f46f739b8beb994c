// Running another program (ffmpeg) from an argument list, never through a
// shell: its standard input is a pipe we write or an empty input, and its
// standard error goes to a file or to ours. One implementation for POSIX
// systems and one for Windows; strings are UTF-8 on both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The full path of an executable found on the PATH, or "" when there is none.
// On Windows the name is looked up with ".exe" added.
std::string find_on_path(const std::string& program);

// A fresh folder of our own under the system's temporary folder; "" with
// the reason in error when it cannot be made.
std::string make_work_folder(std::string& error);

// The child gets a process group of its own, so that Ctrl-C on a terminal or
// console reaches only us: we stop after the current frame and still need
// the child to finish its file.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends the child's input and waits for it.
    ~ChildProcess() {
        std::string ignored;
        wait("", ignored);
    }

    // Starts arguments[0], a full path, with the arguments that follow. With
    // piped_input its standard input is a pipe that write() fills, otherwise
    // it reads an empty input. Its standard error goes to stderr_path when one
    // is given, otherwise to ours. False with the reason in error.
    bool start(const std::vector<std::string>& arguments, bool piped_input, const std::string& stderr_path,
               std::string& error);
    // Writes all of data to the child's input; false with the system's
    // reason (the child ended, say) in error.
    bool write(const void* data, std::size_t size, std::string& error);
    // Ends the child's input: the child reads the end of the file.
    void close_input();
    // Ends the child's input and waits for the child to end. True when it
    // exited with status 0; otherwise error says "<what> failed (...)", or
    // why the child was lost, or that none was running.
    bool wait(const std::string& what, std::string& error);

private:
#ifdef _WIN32
    void* process_ = nullptr;
    void* input_ = nullptr;
#else
    int process_ = -1;
    int input_ = -1;
#endif
};
