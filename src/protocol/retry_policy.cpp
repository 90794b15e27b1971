#include "protocol/retry_policy.h"

#include "core/settings.h"

RetryPolicy sessionRetryPolicy() {
    return sessionRetryPolicy(timeout);
}

RetryPolicy sessionRetryPolicy(uint32_t timeoutMs) {
    RetryPolicy policy;
    policy.timeoutMs = timeoutMs;
    policy.attempts = retries;
    return policy;
}
