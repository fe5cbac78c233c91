#include "threading_if.h"

static pthread_mutex_t threading_mutex = PTHREAD_MUTEX_INITIALIZER;

void threading_init() {}

void threading_lock() {
    pthread_mutex_lock(&threading_mutex);
}

void threading_unlock() {
    pthread_mutex_unlock(&threading_mutex);
}

boolean_t threading_is_locked(pthread_mutex_t* mutex) {
    if (pthread_mutex_trylock(mutex) == 0) {
        pthread_mutex_unlock(mutex);
        return FALSE;
    }
    return TRUE;
}

boolean_t threading_locked() {
    return threading_is_locked(&threading_mutex);
}
