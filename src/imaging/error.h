// Errors of the image library: one exception type with a short text fit for a status bar.
#pragma once

#include <stdexcept>
#include <string>

namespace imaging {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An operation refused the image's mode ("blur: mode P not supported").
class ModeError : public Error {
  public:
    using Error::Error;
};

// The memory for an image (or its display) could not be had.
class OutOfMemory : public Error {
  public:
    using Error::Error;
};

}  // namespace imaging
