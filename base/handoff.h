#pragma once

// Hand-overs between threads that go through Qt's event queue. Debian's Qt
// is not built for the thread checker, so the locks inside its queue are
// invisible to it: what a worker wrote before posting would look unordered
// with what the window thread reads when the event arrives. The poster
// releases on the object it hands over and the receiver acquires on it,
// which is exactly the order the queue gives. Outside thread-checker builds
// both are nothing.

#if defined(__SANITIZE_THREAD__)
#define CORVEL_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVEL_THREAD_CHECKER 1
#endif
#endif

#ifdef CORVEL_THREAD_CHECKER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// Before handing `object` to another thread through a queue.
inline void HandOverRelease(const void* object) {
#ifdef CORVEL_THREAD_CHECKER
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}

// On the receiving thread, when `object` arrives.
inline void HandOverAcquire(const void* object) {
#ifdef CORVEL_THREAD_CHECKER
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}
