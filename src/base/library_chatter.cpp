/*
 * Points descriptor 2 at a temporary file for the object's lifetime and reads back what landed
 * there. The constructor keeps a duplicate of the old descriptor in saved_. Both text() and the
 * destructor go through restore(), which acts once, as it sets saved_ back to -1. If any step of
 * the setup fails, standard error stays as it was.
 */
#include "base/library_chatter.hpp"

#include <unistd.h>

namespace orvalen {

LibraryChatter::LibraryChatter() {
    // Anything still buffered belongs to the real standard error, not to the file.
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = file_ != nullptr ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
        ::close(saved_);
        saved_ = -1;
    }
}

LibraryChatter::~LibraryChatter() {
    restore();
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string LibraryChatter::text() {
    restore();
    std::string said;
    if (file_ != nullptr) {
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            said += c == '\n' ? ' ' : static_cast<char>(c);
        }
    }
    while (!said.empty() && said.back() == ' ') {
        said.pop_back();
    }
    return said;
}

void LibraryChatter::restore() {
    if (saved_ >= 0) {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
}

}  // namespace orvalen
