// Standard output that cannot be written: a full device, a closed descriptor, a pipe whose reader
// has gone. Each is an error of its own, never a success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.hpp"

extern char** environ;

namespace orvalen {
namespace {

using testing::read_file;
using testing::TemporaryFolder;

const std::filesystem::path PROGRAM = ORVALEN_PROGRAM;

struct Ending {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

// Runs the program in `where` with standard output set up by `stdout_setup`, standard error to a
// file, and SIGPIPE as `sigpipe` (SIG_DFL or SIG_IGN) to start with.
Ending run_with_output(const std::vector<std::string>& words, const std::filesystem::path& where,
                       const std::function<void(posix_spawn_file_actions_t&)>& stdout_setup,
                       void (*sigpipe)(int)) {
    const std::string err = (where / ".err").string();
    const std::string program = PROGRAM.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    stdout_setup(actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
    // The child starts with the parent's disposition of SIGPIPE.
    void (*before)(int) = signal(SIGPIPE, sigpipe);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    signal(SIGPIPE, before);
    posix_spawn_file_actions_destroy(&actions);
    Ending ending;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return ending;
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ending.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    ending.err = read_file(err);
    return ending;
}

TEST(StandardOutput, AWriteThatFailsIsAnErrorWithAReason) {
    TemporaryFolder folder;
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);  // the reader is gone before anything is written
    const int writer = pipe_ends[1];

    struct Case {
        const char* name;
        std::function<void(posix_spawn_file_actions_t&)> setup;
        void (*sigpipe)(int);
        std::string reason;
    };
    const Case cases[] = {
        {"a full device",
         [](auto& actions) {
             posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
         },
         SIG_DFL, "No space left on device"},
        {"a closed descriptor",
         [](auto& actions) { posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO); }, SIG_DFL,
         "Bad file descriptor"},
        {"a pipe with no reader",
         [&](auto& actions) { posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO); },
         SIG_DFL, "Broken pipe"},
        {"a pipe with no reader, SIGPIPE ignored",
         [&](auto& actions) { posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO); },
         SIG_IGN, "Broken pipe"},
    };
    const std::vector<std::string> runs[] = {{"--version"}, {"--capture", "out", "33", "160x90"}};
    for (const Case& c : cases) {
        for (const std::vector<std::string>& words : runs) {
            const Ending ending = run_with_output(words, folder.path(), c.setup, c.sigpipe);
            const std::string where = std::string(c.name) + ", " + words[0];
            EXPECT_EQ(ending.status, 2) << where;
            EXPECT_EQ(ending.err, "cannot write to standard output: " + c.reason + "\n") << where;
        }
    }
    close(writer);
    // A "saved" line that cannot be written stops the capture there.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / "frame_2s.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "frame_32s.png"));
}

}  // namespace
}  // namespace orvalen
