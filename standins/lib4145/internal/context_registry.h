#pragma once
// The live contexts of the curve and hash library, of every kind (hash, curve, generator).
//
// Exports hand out handles that are numbers drawn from a counter, never addresses, and a number is
// never given out twice: a stale, forged or deleted handle finds nothing, so the export answers
// L4145_ERROR_CONTEXT instead of touching freed memory. A call holds its context through a
// ContextLock, which keeps the context alive even when another thread deletes the handle meanwhile
// and serialises calls on the same context.
//
// A context kind derives from CryptoContext and wipes its secrets in its destructor:
//   auto hash = std::make_shared<Hash34311Context>();
//   L4145Context handle = RegisterContext(hash);
//   if (ContextLock<Hash34311Context> ctx = LockContext<Hash34311Context>(handle)) ctx->...

#include <memory>
#include <mutex>

#include "crypto/gost/lib4145.h"

namespace quillon::lib4145 {

class CryptoContext {
 public:
  CryptoContext() = default;
  CryptoContext(const CryptoContext&) = delete;
  CryptoContext& operator=(const CryptoContext&) = delete;
  virtual ~CryptoContext() = default;

 private:
  template <class T>
  friend class ContextLock;
  std::mutex mutex_;
};

// Registers a context and returns its new handle; 0 (context dropped) when context is null or
// the registry cannot grow.
L4145Context RegisterContext(std::shared_ptr<CryptoContext> context) noexcept;

// The context of a handle; null when the handle is unknown.
std::shared_ptr<CryptoContext> FindContext(L4145Context handle) noexcept;

// Removes a handle; its context is destroyed once no call holds it any more. False when unknown.
bool DeleteContext(L4145Context handle) noexcept;

// A context of kind T held and locked for the length of one call; false when the handle is
// unknown or names a context of another kind.
template <class T>
class ContextLock {
 public:
  explicit ContextLock(std::shared_ptr<T> context) : context_(std::move(context)) {
    if (context_) lock_ = std::unique_lock<std::mutex>(context_->mutex_);
  }
  explicit operator bool() const { return context_ != nullptr; }
  T* operator->() const { return context_.get(); }
  T& operator*() const { return *context_; }

 private:
  std::shared_ptr<T> context_;
  std::unique_lock<std::mutex> lock_;
};

template <class T>
ContextLock<T> LockContext(L4145Context handle) noexcept {
  return ContextLock<T>(std::dynamic_pointer_cast<T>(FindContext(handle)));
}

}  // namespace quillon::lib4145
