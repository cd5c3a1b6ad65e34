/*
 * Runs the built program as a child process with --capture and judges it by what a user would see:
 * exit status, standard output, standard error and the files left in the output folder. Each test
 * works in a TemporaryFolder of its own, so no test needs another to have run first. Failures that
 * are hard to bring about come from a library preloaded through with_seams, from a small tmpfs
 * filled on purpose, or from signals sent to the running process. The picture itself is checked
 * twice, against a Scene drawn in the test's own process and against a stored frame.
 */
#include "shell/capture.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "fixtures.hpp"
#include "png_writer.hpp"
#include "program.hpp"
#include "shell/png_file.hpp"
#include "shell/scene.hpp"

namespace orvalen {
namespace {

using testing::files_in;
using testing::read_file;
using testing::run_program;
using testing::TemporaryFolder;

const std::filesystem::path PROGRAM = ORVALEN_PROGRAM;
#if defined(__SANITIZE_ADDRESS__)
// A constant instead of a bare macro, so that the code which depends on it is an ordinary if and
// is compiled in both kinds of build.
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Relative output folders in `words` land inside `folder`, because the program is started with it
// as its working folder. `words` is taken by value, so putting the option in front leaves the
// caller's list as it was, and a table of cases can hand over the same list again.
testing::Outcome capture(const TemporaryFolder& folder, std::vector<std::string> words,
                         const testing::Launch& launch = {}) {
    words.insert(words.begin(), "--capture");
    return run_program(PROGRAM, words, folder.path(), launch);
}

// Width, height, bit depth and colour type from a PNG's header.
struct PngHeader {
    // Colour starts at -1 because 0 is a real PNG colour type (greyscale). A file that could not
    // be read as a PNG therefore cannot pass for one, and its size stays 0 x 0.
    int width = 0, height = 0, depth = 0, colour = -1;
};
PngHeader png_header(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    PngHeader header;
    // The eight signature bytes, then the length and the name of the IHDR chunk (four bytes each),
    // put the width at 16, the height at 20, the depth at 24 and the colour type at 25. So 26
    // bytes are the least that can be read here, and a shorter file gives the empty header.
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0) {
        return header;
    }
    // PNG numbers have their highest byte first. The casts matter where char is signed: a width of
    // 160 ends in the byte 0xA0, which would widen to -96 and fill the upper bits with ones, while
    // as unsigned char it gives 0 | 0 | 0 | 160 = 160.
    auto be32 = [&](int at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    header.width = be32(16);
    header.height = be32(20);
    header.depth = static_cast<unsigned char>(bytes[24]);
    header.colour = static_cast<unsigned char>(bytes[25]);
    return header;
}

TEST(Capture, WritesTheShotsItReaches) {
    struct Case {
        std::string seconds;
        std::vector<std::string> files;
    };
    // A frame is written only when the capture runs past its time: 2 seconds give nothing and 2.04
    // give frame_2s.png, 62 stop short of frame_62s.png and 64 reach it. A length that reaches no
    // frame, even a negative one, is still a success with nothing said.
    const Case cases[] = {
        {"64", {"frame_2s.png", "frame_32s.png", "frame_62s.png"}},
        {"2.04", {"frame_2s.png"}},
        {"2", {}},
        {"62", {"frame_2s.png", "frame_32s.png"}},
        {"-5", {}},
        {"0.02", {}},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const testing::Outcome outcome = capture(folder, {"out/nested", c.seconds, "160x90"});
        EXPECT_EQ(outcome.status, 0) << c.seconds << ": " << outcome.err;
        // Built up in the order of the files, so the comparison below also fixes the order of the
        // lines, and a line too many fails as a missing one does.
        std::string said;
        for (const std::string& file : c.files) {
            said += "saved " + file + "\n";
            const PngHeader header = png_header(folder.path() / "out/nested" / file);
            EXPECT_EQ(header.width, 160);
            EXPECT_EQ(header.height, 90);
            EXPECT_EQ(header.depth, 8);
            EXPECT_EQ(header.colour, 2) << "8-bit RGB, no alpha";
        }
        EXPECT_EQ(outcome.out, said) << c.seconds;
        EXPECT_EQ(files_in(folder.path() / "out/nested"), c.files) << c.seconds;
    }
}

TEST(Capture, DefaultsToTheCaptureFolder) {
    TemporaryFolder folder;
    // Calls run_program itself, since capture() would add the option in lower case: this one
    // checks that capitals are taken too. With no words after it the folder is "capture", the size
    // 1280x720, and the length enough to pass 62 seconds.
    const testing::Outcome outcome = run_program(PROGRAM, {"--CAPTURE"}, folder.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(png_header(folder.path() / "capture" / "frame_62s.png").width, 1280);
    EXPECT_EQ(png_header(folder.path() / "capture" / "frame_62s.png").height, 720);
}

TEST(Capture, AFrameIsTheScenesPictureAtThatTime) {
    TemporaryFolder folder;
    ASSERT_EQ(capture(folder, {"out", "2.1", "160x90"}).status, 0);
    SurfacePtr written(IMG_Load((folder.path() / "out" / "frame_2s.png").c_str()));
    ASSERT_TRUE(written) << IMG_GetError();
    // The file holds 24-bit RGB, so it is brought to the screen's format before the pixels are
    // compared.
    SurfacePtr frame(SDL_ConvertSurfaceFormat(written.get(), testing::SCREEN_FORMAT, 0));

    // The saver's road: the scene, built from the shipped plate, drawn at t = 2 s.
    Scene scene(share_plate(load_plate(ORVALEN_SHIPPED_PLATE, testing::SCREEN_FORMAT), {{160, 90}}),
                160, 90);
    SurfacePtr screen = testing::make_surface(160, 90);
    // One step straight to 2.0 on a fresh scene must give the frame's exact pixels. The capture
    // above is asked for 2.1 seconds, because with 2 it would write no frame.
    scene.step(screen.get(), 2.0);
    EXPECT_EQ(testing::count_differences(frame.get(), screen.get(), "capture_vs_scene"), 0);
}

TEST(Capture, AFrameIsTheStoredReference) {
    // docs/frame_32s.png is the README's picture; when the picture changes on purpose, make it
    // again with: build/orvalen --capture /tmp/frames 33 && cp /tmp/frames/frame_32s.png docs/
    TemporaryFolder folder;
    // No size is given, so the frame has the default one, and the stored picture has to be made at
    // that size too. 33 seconds pass the frame at 32 and stop before the one at 62.
    ASSERT_EQ(capture(folder, {"out", "33"}).status, 0);
    SurfacePtr written(IMG_Load((folder.path() / "out" / "frame_32s.png").c_str()));
    SurfacePtr stored(IMG_Load(ORVALEN_REFERENCE_FRAME));
    ASSERT_TRUE(written && stored) << IMG_GetError();
    SurfacePtr actual(SDL_ConvertSurfaceFormat(written.get(), testing::SCREEN_FORMAT, 0));
    SurfacePtr expected(SDL_ConvertSurfaceFormat(stored.get(), testing::SCREEN_FORMAT, 0));
    EXPECT_EQ(testing::count_differences(actual.get(), expected.get(), "capture_vs_reference"), 0);
}

TEST(Capture, TwoRunsWriteTheSameBytesAndReplaceOldFiles) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "b");
    // Folder b starts with a file under the frame's name, so the two folders can only hold equal
    // bytes if the second run replaced it.
    std::ofstream(folder.path() / "b" / "frame_2s.png") << "an old file";
    ASSERT_EQ(capture(folder, {"a", "3", "160x90"}).status, 0);
    ASSERT_EQ(capture(folder, {"b", "3", "160x90"}).status, 0);
    const std::string first = read_file(folder.path() / "a" / "frame_2s.png");
    // Two empty strings would be equal as well, so the first file must be shown to hold something
    // before the comparison means anything.
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(first, read_file(folder.path() / "b" / "frame_2s.png"));
    EXPECT_EQ(files_in(folder.path() / "b"), std::vector<std::string>{"frame_2s.png"});
}

TEST(Capture, BadPlatesEndWithOneLineAndNoFolder) {
    // `make` gets the path where the plate belongs and puts there whatever the case needs. A plate
    // that is not there, a dangling link included, ends with status 1, and one that is there but
    // cannot be used ends with 2.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;  // makes plate.png, or not
        int status;
        std::string message;
        testing::Launch launch = {};
    };
    const Case cases[] = {
        {"missing", [](const auto&) {}, 1, "plate.png not found beside the program"},
        {"dangling link",
         [](const auto& plate) {
             std::filesystem::create_symlink(plate.parent_path() / "gone", plate);
         },
         1, "plate.png not found beside the program"},
        {"empty", [](const auto& plate) { std::ofstream(plate).flush(); }, 2, "cannot decode"},
        {"truncated",
         [](const auto& plate) {
             std::ofstream(plate, std::ios::binary)
                 << read_file(ORVALEN_SHIPPED_PLATE).substr(0, 30000);
         },
         2, "cannot decode"},
        {"a folder", [](const auto& plate) { std::filesystem::create_directory(plate); }, 2,
         "cannot decode"},
        {"a FIFO", [](const auto& plate) { mkfifo(plate.c_str(), 0644); }, 2,
         "is a FIFO, not a file"},
        {"a socket",
         [](const auto& plate) {
             // Binding is what makes the socket's file. The file stays when the descriptor is
             // closed, so the program later finds a socket that nobody listens on.
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, plate.c_str(), sizeof address.sun_path - 1);
             bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             close(fd);
         },
         2, "is a socket, not a file"},
        {"one pixel",
         [](const auto& plate) {
             SurfacePtr one = testing::make_plate(1, 1);
             IMG_SavePNG(one.get(), plate.c_str());
         },
         2, "at least 2x2"},
        // A few bytes whose header claims 60000 x 60000 pixels would cost minutes and gigabytes
        // before the decoder found the data missing; under an address-space limit, so are
        // 30000 x 30000.
        {"a header claiming more than its data holds",
         [](const auto& plate) {
             // 60000 x 60000 are 3.6 billion pixels against 180000 bytes of data, or 20000 pixels
             // to a byte. The message has to come from comparing the claim with the size of the
             // data, before any decoding.
             testing::PngWriter(60000, 60000, 2).write(plate, {std::string(180000, '\x40')});
         },
         2, "its 60000x60000 pixels need more data than its"},
        {"a header claiming more than memory holds",
         [](const auto& plate) {
             // Enough bytes for the pixels' data, in a chunk the decoder skips.
             testing::PngWriter bulky(30000, 30000, 2);
             // 900 million pixels are claimed here, against the 268435456 that the message allows
             // under the wrapper's limit of 2147483648 bytes. Without this filler the file could
             // be refused for too little data, as in the case above, and the memory check would
             // not be reached.
             bulky.add_chunk("prVt", std::string(3'000'000, '\0'));
             bulky.write(plate, {std::string(90000, '\x40')});
         },
         2,
         "is 30000x30000 pixels, more than fit in memory here (at most 268435456 pixels)",
         {.wrapper = {"prlimit", "--as=2147483648", "--"}}},
    };
    for (const Case& c : cases) {
        if (SANITIZED && !c.launch.wrapper.empty()) {
            continue;  // AddressSanitizer reserves more address space than the limit allows
        }
        TemporaryFolder folder;
        // The plate is looked for beside the program, so each case runs a copy of the program in
        // its own folder, where `make` decides what lies next to it.
        std::filesystem::copy_file(PROGRAM, folder.path() / "orvalen");
        c.make(folder.path() / "plate.png");
        const testing::Outcome outcome =
            run_program(folder.path() / "orvalen", {"--capture", "out", "3", "160x90"},
                        folder.path(), c.launch);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.name << ": " << outcome.err;
        // Counting line ends catches a second message, such as a library's own words, which the
        // search for the expected text above would let through.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1)
            << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << c.name;
        // The output folder may be made only after the plate has loaded, or a run that fails on
        // the plate would leave an empty folder behind.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "out")) << c.name;
    }
}

// The largest side is the program's own, the same under any SDL, and a larger one is refused
// before anything is read or allocated: before SDL starts (even one told to use a driver it does
// not have), and before the plate is looked for (none lies beside the program here).
TEST(Capture, RefusesSidesOverTheLargest) {
    // Both sides too large, each side in turn by a single pixel, and the largest 32-bit int, which
    // would overflow in any sum done on it before the check.
    for (const std::string size : {"20000x20000", "16385x2", "2x16385", "2147483647x1"}) {
        // The empty string means no variable is set. With the unknown driver, a program that
        // started SDL first would complain about initialising the display, so the same exact
        // message in both rounds proves the order.
        for (const std::string driver : {"", "SDL_VIDEODRIVER=no-such-driver"}) {
            TemporaryFolder folder;
            std::filesystem::copy_file(PROGRAM, folder.path() / "orvalen");
            testing::Launch launch;
            if (!driver.empty()) {
                launch.environment = {driver};
            }
            const testing::Outcome outcome = run_program(
                folder.path() / "orvalen", {"--capture", "out", "3", size}, folder.path(), launch);
            EXPECT_EQ(outcome.status, 2) << size << " " << driver;
            EXPECT_EQ(outcome.err, "cannot open a " + size +
                                       " display: Window is too large. (at most 16384 pixels "
                                       "on a side)\n")
                << driver;
            EXPECT_EQ(outcome.out, "") << size;
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "out")) << size;
        }
    }
}

TEST(Capture, TheWidestDisplayOpens) {
    TemporaryFolder folder;
    // The other side of the limit: 16384 is allowed where 16385 is refused. A height of 2 keeps
    // the picture small.
    const testing::Outcome outcome = capture(folder, {"wide", "2.1", "16384x2"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(png_header(folder.path() / "wide" / "frame_2s.png").width, 16384);
}

TEST(Capture, AnUnreadablePlateSaysWhy) {
    // Root reads any file, so the program runs as nobody there.
    TemporaryFolder folder;
    // Another user has to be able to enter the folder and start the program in it, and must not be
    // stopped by the folder itself, or the error would not be about the plate.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(PROGRAM, folder.path() / "orvalen");
    std::filesystem::copy_file(ORVALEN_SHIPPED_PLATE, folder.path() / "plate.png");
    std::filesystem::permissions(folder.path() / "plate.png", std::filesystem::perms::none);
    testing::Launch as_user;
    if (getuid() == 0) {
        // Root passes over permission bits, so the plate without any would open all the same.
        // Dropping the groups as well leaves the process nothing of root's to read it by.
        as_user.wrapper = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    const testing::Outcome outcome = run_program(
        folder.path() / "orvalen", {"--capture", "out", "3", "160x90"}, folder.path(), as_user);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "cannot open the plate " + (folder.path() / "plate.png").string() +
                               ": Permission denied\n");
}

TEST(Capture, FailuresAreClearAndLeaveNoHalfFiles) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "plain") << "a file, not a folder";
    // A frame's name already taken by a folder that cannot be replaced.
    std::filesystem::create_directories(folder.path() / "taken" / "frame_32s.png" / "inside");

    struct Case {
        std::vector<std::string> words;
        std::string said;
        std::string message;
    };
    // A folder cannot be made under a plain file, and a file cannot take the place of a folder
    // that has something in it. 1e999 is beyond the largest double, about 1.8e308, and must be
    // refused, not taken as infinity. In the second case the frame at 2 seconds is finished and
    // announced before the one at 32 fails.
    const Case cases[] = {
        {{"plain/out", "3", "160x90"}, "", "cannot create the capture folder plain/out"},
        {{"taken", "33", "160x90"}, "saved frame_2s.png\n", "cannot replace taken/frame_32s.png"},
        {{"bad", "0x90"}, "", "\"0x90\""},
        {{"bad", "1e999"}, "", "\"1e999\""},
        // Nothing wider or taller than 16384 pixels; the message names both sizes.
        {{"big", "3", "20000x20000"}, "", "cannot open a 20000x20000 display"},
        {{"big", "3", "16385x2"}, "", "at most 16384 pixels on a side"},
    };
    for (const Case& c : cases) {
        const testing::Outcome outcome = capture(folder, c.words);
        EXPECT_NE(outcome.status, 0) << c.message;
        EXPECT_EQ(outcome.out, c.said) << c.message;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    // Words that are refused must be refused before the output folder is made. In the listing of
    // "taken" below, frame_32s.png is the folder put there at the start, still in its place.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "bad"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "big"));
    // Only the finished frame, no temporary file left beside it.
    EXPECT_EQ(files_in(folder.path() / "taken"),
              (std::vector<std::string>{"frame_2s.png", "frame_32s.png"}));
}

// A small tmpfs, unmounted at the end of the test.
class SmallDisk {
  public:
    // Mounting needs rights that the test may not have. Then mounted_ stays false, the folder is
    // an ordinary one, and the test has to ask mounted() before it relies on the size limit.
    explicit SmallDisk(const std::filesystem::path& where) : where_(where) {
        std::filesystem::create_directory(where_);
        const std::string mount =
            "mount -t tmpfs -o size=1m tmpfs " + testing::quoted(where_) + " 2>/dev/null";
        mounted_ = std::system(mount.c_str()) == 0;
    }
    // Only what was mounted is unmounted. A failure is reported as a test failure, since a
    // destructor has no result to give back.
    ~SmallDisk() {
        if (mounted_ && std::system(("umount " + testing::quoted(where_)).c_str()) != 0) {
            ADD_FAILURE() << "cannot unmount " << where_;
        }
    }
    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

TEST(Capture, AFullDiskKeepsTheEarlierFrameWhole) {
    TemporaryFolder folder;
    const std::filesystem::path disk = folder.path() / "disk";
    // Declared after `folder`, so it is destroyed first: the disk is unmounted before the
    // temporary folder around it goes.
    SmallDisk small(disk);
    if (!small.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    }
    // This frame has to fit before the disk is filled: 320 x 180 pixels of 3 bytes are 172800
    // bytes even uncompressed, well under the 1 MiB of the tmpfs.
    ASSERT_EQ(capture(folder, {"disk/out", "3", "320x180"}).status, 0);
    const std::string before = read_file(disk / "out" / "frame_2s.png");
    const std::string fill =
        "dd if=/dev/zero of=" + testing::quoted(disk / "filler") + " bs=4k 2>/dev/null";
    EXPECT_NE(std::system(fill.c_str()), 0) << "dd stops only when the disk is full";

    const testing::Outcome outcome = capture(folder, {"disk/out", "3", "320x180"});
    EXPECT_NE(outcome.status, 0);
    // No "saved" line may appear for a frame that did not reach the disk whole.
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("cannot write"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
    EXPECT_EQ(files_in(disk / "out"), std::vector<std::string>{"frame_2s.png"});
    EXPECT_EQ(read_file(disk / "out" / "frame_2s.png"), before)
        << "the earlier frame must stay whole";
}

// The library tests/io_seams.cpp, preloaded, with the sanitizer's runtime told to allow it.
testing::Launch with_seams(std::vector<std::string> variables) {
    // The child's ASAN_OPTIONS takes the place of the one it would inherit, so the options already
    // set are carried over in front. Options are parted by colons, and with none set the value
    // simply begins with one.
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables.push_back(std::string("LD_PRELOAD=") + ORVALEN_IO_SEAMS);
    variables.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                        ":verify_asan_link_order=0");  // last, for more options
    // The caller may add to the last variable, as the test of interrupted writes does, so
    // ASAN_OPTIONS has to stay at the end.
    return {.environment = variables};
}

TEST(Capture, AFailingEncoderKeepsTheEarlierFrame) {
    // The encoder runs out of memory (and says so), or reports success having written nothing.
    const std::pair<const char*, const char*> encoders[] = {
        {"fails", "Out of memory"},
        {"writes nothing", "the encoder wrote no whole PNG"},
    };
    // The first capture runs without the preloaded library and leaves a good frame. The second
    // must fail and leave exactly those bytes. The encoder that claims success shows that its
    // result is checked and not just its return value.
    for (const auto& [encoder, reason] : encoders) {
        TemporaryFolder folder;
        ASSERT_EQ(capture(folder, {"k", "2.1", "160x90"}).status, 0);
        const std::string before = read_file(folder.path() / "k" / "frame_2s.png");
        const testing::Outcome outcome =
            capture(folder, {"k", "2.1", "160x90"},
                    with_seams({std::string("ORVALEN_ENCODER=") + encoder}));
        EXPECT_EQ(outcome.status, 2) << encoder;
        EXPECT_EQ(outcome.out, "") << encoder;
        EXPECT_EQ(outcome.err, std::string("cannot encode k/frame_2s.png as PNG: ") + reason + "\n")
            << encoder;
        EXPECT_EQ(read_file(folder.path() / "k" / "frame_2s.png"), before) << encoder;
        EXPECT_EQ(files_in(folder.path() / "k"), std::vector<std::string>{"frame_2s.png"})
            << encoder;
    }
}

TEST(Capture, KeepsTheVideoDriverTheUserChose) {
    TemporaryFolder folder;
    // The capture must not quietly put a driver of its own in place of the user's: it would then
    // succeed, and this test would fail.
    const testing::Outcome outcome = capture(folder, {"out", "3", "160x90"},
                                             {.environment = {"SDL_VIDEODRIVER=no-such-driver"}});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("cannot initialise the display"), std::string::npos) << outcome.err;
}

// Reads from the descriptor until a whole line has come, or the stream ends.
std::string first_line(int fd) {
    std::string line;
    char c = 0;
    // One byte at a time, so nothing after the line end is taken from the pipe. If the program
    // ends without a word, read gives 0 and the line comes back empty, which fails the caller's
    // comparison.
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

TEST(Capture, InterruptStopsALongCaptureAtOnce) {
    TemporaryFolder folder;
    const std::string out = (folder.path() / "out").string();
    for (int signal : InterruptCleanup::SIGNALS) {
        int pipe_ends[2];
        // Close-on-exec keeps these two descriptors out of the started program, which gets its
        // output through out_fd. A stray copy of the writing end would keep the stream from
        // ending.
        ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
        testing::Process capture(PROGRAM, {"--capture", out, "100000", "160x90"},
                                 {.out_fd = pipe_ends[1]});
        ::close(pipe_ends[1]);
        // The capture is under way once its first frame is written.
        EXPECT_EQ(first_line(pipe_ends[0]), "saved frame_2s.png") << "signal " << signal;
        ::close(pipe_ends[0]);
        kill(capture.pid(), signal);
        const auto sent = std::chrono::steady_clock::now();
        // Waits longer than the second allowed below, so that a slow end still gives a status to
        // report. If the process has not ended after three seconds there is no status, and the
        // comparison with 128 + signal fails: SIGTERM, 15, must give 143.
        const std::optional<int> status = capture.wait_for(std::chrono::seconds(3));
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
        EXPECT_EQ(status, 128 + signal) << "signal " << signal;
    }
}

// The first child of a process, once it has one.
pid_t child_of(pid_t parent) {
    const std::string children =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    // The child appears only once the parent has forked, so the list is asked for again every 10
    // ms, 500 times or about 5 seconds, before 0 says that there is none.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(children);
        pid_t child = 0;
        if (in >> child) {
            return child;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

TEST(Capture, AnInterruptedWriteLeavesNoTemporaryFile) {
    // Each write to a frame's temporary file waits (tests/io_seams.cpp), so the signal, sent the
    // moment the file appears, lands while the frame is written: neither the frame nor its
    // temporary file may be left. As the first process of a container (under unshare) a signal's
    // default action is to be ignored, so the handler must end the process itself.
    struct Case {
        int signal;
        bool first_process;
    };
    std::vector<Case> cases;
    for (int signal : InterruptCleanup::SIGNALS) {
        cases.push_back({signal, false});
    }
    // One signal is enough for the first process of a namespace, as that case is about how the
    // program ends itself and not about which signal came.
    cases.push_back({SIGTERM, true});
    for (const Case& c : cases) {
        const std::string name =
            std::string(strsignal(c.signal)) + (c.first_process ? " as PID 1" : "");
        TemporaryFolder folder;
        const std::filesystem::path out = folder.path() / "out";
        // Made here and not left to the program, because the watch needs the folder, and it must
        // be set before the program starts or the file's creation could be missed.
        std::filesystem::create_directory(out);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
        testing::Launch launch = with_seams({"ORVALEN_SLOW_WRITE_MS=300"});
        if (c.first_process) {
            // LeakSanitizer cannot look at a process that is the first of its namespace.
            launch.environment.back() += ":detect_leaks=0";
            // A new process namespace holds only processes forked after it is made, hence --fork:
            // the program is then unshare's child and number 1 inside.
            launch.wrapper = {"unshare",      "--user", "--map-root-user", "--pid", "--fork",
                              "--kill-child", "--"};
        }
        testing::Process capture(PROGRAM, {"--capture", out.string(), "2.1", "160x90"}, launch);
        // The kernel writes inotify_event records into this buffer and they are read in place, so
        // it needs their alignment, which a plain char array does not promise.
        alignas(inotify_event) char events[4096];
        bool seen = false;
        while (!seen && read(watch, events, sizeof events) > 0) {
            const auto* event = reinterpret_cast<const inotify_event*>(events);
            // The name is there only when len is above 0. The mark .tmp- tells the temporary file
            // from the finished frame.
            seen = event->len > 0 && std::string(event->name).find(".tmp-") != std::string::npos;
        }
        close(watch);
        ASSERT_TRUE(seen) << name;
        // Under the wrapper capture.pid() is unshare, not the program, so the signal has to go to
        // its child.
        const pid_t program = c.first_process ? child_of(capture.pid()) : capture.pid();
        // Must stop the test here: kill with process 0 would send the signal to the test's own
        // process group.
        ASSERT_GT(program, 0) << name;
        kill(program, c.signal);
        EXPECT_EQ(capture.wait(), 128 + c.signal) << name;
        EXPECT_EQ(files_in(out), std::vector<std::string>{}) << name;
    }
}

}  // namespace
}  // namespace orvalen
