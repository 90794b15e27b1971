#include "protocol/request_route.h"

#include "core/settings.h"

RequestRoute sessionRoute() {
    RequestRoute route;
    route.turbine = targetTurbine;
    route.policy = sessionRetryPolicy();
    return route;
}
