#pragma once
#include <stdexcept>
#include <string>

namespace corvanta {

// Base of every exception the suite throws inside a deliverable: a message text.
// Library exports turn it into an integer code at the boundary.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace corvanta
