#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

// The command that runs a program built for another processor (empty: it runs as it is).
#ifndef ORVALEN_EMULATOR
#define ORVALEN_EMULATOR ""
#endif

namespace orvalen::testing {

// How a process started by a test is set up. Standard output and standard error go to the
// given files, or to the given descriptors, or are the test's own.
struct Launch {
    std::filesystem::path where = ".";
    std::vector<std::string> environment = {};  // NAME=value, over the test's own
    std::vector<std::string> wrapper = {};      // a command that execs the program (setpriv ...)
    std::optional<std::filesystem::path> out_file = {};
    std::optional<std::filesystem::path> err_file = {};
    std::optional<int> out_fd = {};  // dup'ed onto standard output; -1 closes it
    void (*sigpipe)(int) = SIG_DFL;  // the disposition of SIGPIPE the program starts with
};

// A program started as a process of the test's, by its real PID. It is ended (SIGKILL) and
// collected when the object goes, so a failing test leaves nothing behind.
class Process {
  public:
    Process(const std::filesystem::path& program, const std::vector<std::string>& args,
            const Launch& launch = {}) {
        std::vector<std::string> words = launch.wrapper;
        // A program built for another processor runs through its emulator.
        std::istringstream emulator(ORVALEN_EMULATOR);
        for (std::string word; emulator >> word;) {
            words.push_back(word);
        }
        words.push_back(program.string());
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables = launch.environment;
        std::vector<char*> envp;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            // A variable given replaces the test's own: the first of a name is the one read.
            const std::string_view inherited(*entry);
            bool replaced = false;
            for (const std::string& variable : variables) {
                const std::size_t name = variable.find('=') + 1;
                replaced = replaced || inherited.substr(0, name) == variable.substr(0, name);
            }
            if (!replaced) {
                envp.push_back(*entry);
            }
        }
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, launch.where.c_str());
        if (launch.out_file) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, launch.out_file->c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (launch.out_fd) {
            if (*launch.out_fd < 0) {
                posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
            } else {
                posix_spawn_file_actions_adddup2(&actions, *launch.out_fd, STDOUT_FILENO);
            }
        }
        if (launch.err_file) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, launch.err_file->c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        // The child starts with the parent's disposition of SIGPIPE.
        void (*before)(int) = ::signal(SIGPIPE, launch.sigpipe);
        const int spawned =
            posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::signal(SIGPIPE, before);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            throw std::runtime_error("cannot start " + words.front());
        }
    }
    ~Process() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait() {
        if (!status_) {
            int raw = 0;
            while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
            }
            status_ = decode(raw);
        }
        return *status_;
    }
    // The status, when the process ends within `limit`.
    std::optional<int> wait_for(std::chrono::duration<double> limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = decode(raw);
            } else if (std::chrono::steady_clock::now() >= until) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return status_;
    }

  private:
    static int decode(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

    pid_t pid_ = 0;
    std::optional<int> status_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A word as the shell reads it, for commands the tests hand to a shell.
inline std::string quoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program to its end in the folder `where`, and keeps what it wrote.
inline Outcome run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::filesystem::path& where,
                           Launch launch = {}) {
    launch.where = where;
    launch.out_file = where / ".program-out";
    launch.err_file = where / ".program-err";
    Outcome outcome;
    outcome.status = Process(program, args, launch).wait();
    outcome.out = read_file(*launch.out_file);
    outcome.err = read_file(*launch.err_file);
    std::filesystem::remove(*launch.out_file);
    std::filesystem::remove(*launch.err_file);
    return outcome;
}

}  // namespace orvalen::testing
