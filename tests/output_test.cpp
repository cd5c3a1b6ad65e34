// Standard output that cannot be written: a full device, a closed descriptor, a pipe whose reader
// has gone. Each is an error of its own, never a success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace orvalen {
namespace {

using testing::read_file;
using testing::TemporaryFolder;

const std::filesystem::path PROGRAM = ORVALEN_PROGRAM;

TEST(StandardOutput, AWriteThatFailsIsAnErrorWithAReason) {
    TemporaryFolder folder;
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);  // the reader is gone before anything is written
    const int writer = pipe_ends[1];

    struct Case {
        const char* name;
        testing::Launch launch;
        std::string reason;
    };
    const Case cases[] = {
        {"a full device", {.out_file = "/dev/full"}, "No space left on device"},
        {"a closed descriptor", {.out_fd = -1}, "Bad file descriptor"},
        {"a pipe with no reader", {.out_fd = writer}, "Broken pipe"},
        {"a pipe with no reader, SIGPIPE ignored",
         {.out_fd = writer, .sigpipe = SIG_IGN},
         "Broken pipe"},
    };
    const std::vector<std::string> runs[] = {{"--version"}, {"--capture", "out", "33", "160x90"}};
    for (const Case& c : cases) {
        for (const std::vector<std::string>& words : runs) {
            testing::Launch launch = c.launch;
            launch.where = folder.path();
            launch.err_file = folder.path() / ".err";
            const int status = testing::Process(PROGRAM, words, launch).wait();
            const std::string where = std::string(c.name) + ", " + words[0];
            EXPECT_EQ(status, 2) << where;
            EXPECT_EQ(read_file(*launch.err_file),
                      "cannot write to standard output: " + c.reason + "\n")
                << where;
        }
    }
    close(writer);
    // A "saved" line that cannot be written stops the capture there.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / "frame_2s.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out" / "frame_32s.png"));
}

}  // namespace
}  // namespace orvalen
