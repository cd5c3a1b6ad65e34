#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"

namespace orvalen::testing {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// Runs a program to its end through the shell, in the folder `where`, with `environment` before
// it: variables such as "A=1 B=2", or a command that runs it (setpriv, ulimit ... &&).
inline Outcome run_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::filesystem::path& where,
                           const std::string& environment = "") {
    const std::filesystem::path out = where / ".program-out";
    const std::filesystem::path err = where / ".program-err";
    std::string line = "cd ";
    line += quoted(where) + " && " + environment + " " + quoted(program);
    for (const std::string& arg : args) {
        line += ' ';
        line += quoted(arg);
    }
    line += " >";
    line += quoted(out) + " 2>" + quoted(err);
    const int raw = std::system(line.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}

}  // namespace orvalen::testing
