// The bytes the server holds for requests being read or waiting in the
// request order, bounded as a whole, so that a flood of large or slow
// requests cannot take the machine's memory. Each request holds a share;
// the share grows while the request is read and is given back when the
// request has been answered (or dropped).
//
// Thread-safe: shares of one budget may be taken, grown and released from
// any thread, and may outlive the budget.
#ifndef VARLO_SERVER_BYTE_BUDGET_H_
#define VARLO_SERVER_BYTE_BUDGET_H_

#include <atomic>
#include <cstddef>
#include <memory>

namespace varlo::server {

class ByteBudget {
  struct State {
    explicit State(std::size_t l) : limit(l) {}
    const std::size_t limit;
    std::atomic<std::size_t> used{0};
  };

 public:
  // A budget of at most `limit` bytes.
  explicit ByteBudget(std::size_t limit)
      : state_(std::make_shared<State>(limit)) {}

  // Bytes held by one request. Move-only; gives its bytes back when it
  // dies. A default-constructed share belongs to no budget and holds
  // nothing.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept
        : state_(std::move(other.state_)), held_(other.held_) {
      other.held_ = 0;
    }
    Share& operator=(Share&& other) noexcept {
      if (this != &other) {
        Resize(0);
        state_ = std::move(other.state_);
        held_ = other.held_;
        other.held_ = 0;
      }
      return *this;
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() { Resize(0); }

    // Makes the share hold `bytes` in all. Returns false, still holding
    // what it held before, when the budget cannot give the difference.
    // Shrinking always succeeds; a share of no budget holds only 0.
    bool Resize(std::size_t bytes) {
      if (!state_) return bytes == 0;
      if (bytes <= held_) {
        state_->used.fetch_sub(held_ - bytes, std::memory_order_relaxed);
        held_ = bytes;
        return true;
      }
      const std::size_t more = bytes - held_;
      std::size_t used = state_->used.load(std::memory_order_relaxed);
      do {
        if (more > state_->limit - used) return false;
      } while (!state_->used.compare_exchange_weak(used, used + more,
                                                   std::memory_order_relaxed));
      held_ = bytes;
      return true;
    }
    std::size_t held() const { return held_; }

   private:
    friend class ByteBudget;
    std::shared_ptr<State> state_;
    std::size_t held_ = 0;
  };

  // A new, empty share of this budget.
  Share NewShare() const {
    Share share;
    share.state_ = state_;
    return share;
  }

  std::size_t limit() const { return state_->limit; }
  // Bytes held now by all shares together.
  std::size_t used() const {
    return state_->used.load(std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace varlo::server

#endif  // VARLO_SERVER_BYTE_BUDGET_H_
