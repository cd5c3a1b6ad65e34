#pragma once

#include <cstdio>
#include <string>

namespace orvalen {

// Libraries print their own reasons to standard error (libpng while a plate decodes, libwayland
// while SDL looks for a display). While this lives, what they print is kept aside, so that a
// failure is reported as one line with the reason in it, and a success says nothing.
class LibraryChatter {
  public:
    LibraryChatter();
    ~LibraryChatter();
    LibraryChatter(const LibraryChatter&) = delete;
    LibraryChatter& operator=(const LibraryChatter&) = delete;

    // What was printed, on one line; standard error is itself again from here on.
    std::string text();

  private:
    void restore();

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace orvalen
