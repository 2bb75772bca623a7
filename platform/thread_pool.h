// Threads inside one operation: a count sized by the cores (QRL_THREADS overrides it) and a
// loop whose numbered parts run on that many threads, the caller's among them.
#pragma once

#include <functional>

namespace platform {

// QRL_THREADS when it holds a whole number from 1, else the cores the system reports (at least 1).
int threadCount();

// Runs work(part) for every part from 0 to parts - 1 and returns when all have run. Parts are
// handed out in turn to at most threadCount() threads, so work must not depend on which thread
// runs a part nor on the order parts finish in. The first exception a part throws is thrown
// again here once every thread has stopped; the parts not yet started are then left undone.
void parallelFor(int parts, const std::function<void(int part)>& work);
// The same on at most threads threads (at least one): for work that runs beside other work of
// the same operation and must leave it its share of the cores.
void parallelFor(int parts, int threads, const std::function<void(int part)>& work);

} // namespace platform
