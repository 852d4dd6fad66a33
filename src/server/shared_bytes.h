// Bytes that several responses hold without copying them: the answer of
// identical requests answered from one run goes to each of them as the same
// buffer. Immutable once made; copies share the buffer.
//
// Thread-safe for reading: copies may live on different threads.
#ifndef VARLO_SERVER_SHARED_BYTES_H_
#define VARLO_SERVER_SHARED_BYTES_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace varlo::server {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes the bytes over (no copy when moved in).
  SharedBytes(std::string bytes)  // NOLINT: a plain text is a body
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  SharedBytes(const char* bytes) : SharedBytes(std::string(bytes)) {}  // NOLINT

  std::string_view view() const {
    return bytes_ ? std::string_view(*bytes_) : std::string_view();
  }
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }
  // True when both hold the very same buffer.
  bool SameBufferAs(const SharedBytes& other) const {
    return bytes_ != nullptr && bytes_ == other.bytes_;
  }

  friend bool operator==(const SharedBytes& a, std::string_view b) {
    return a.view() == b;
  }
  friend std::ostream& operator<<(std::ostream& out, const SharedBytes& b) {
    return out << b.view();
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_SHARED_BYTES_H_
