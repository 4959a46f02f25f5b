// Clang's thread-safety annotations, so that "only with the mutex held" is checked by the
// compiler (-Wthread-safety) instead of said in a comment. Other compilers see nothing.
#ifndef KAVRO_BASE_THREAD_ANNOTATIONS_H_
#define KAVRO_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define KAVRO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KAVRO_THREAD_ANNOTATION(x)
#endif

// On a class: it is a lock (base::Mutex), or an object that holds one for its lifetime.
#define CAPABILITY(x) KAVRO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY KAVRO_THREAD_ANNOTATION(scoped_lockable)
// On a member: read or written only with the lock held.
#define GUARDED_BY(x) KAVRO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) KAVRO_THREAD_ANNOTATION(pt_guarded_by(x))
// On a function: the caller holds the lock / must not hold it / it takes or lets go of it.
#define REQUIRES(...) KAVRO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KAVRO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KAVRO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KAVRO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) KAVRO_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS KAVRO_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // KAVRO_BASE_THREAD_ANNOTATIONS_H_
