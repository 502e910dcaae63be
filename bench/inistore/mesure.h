#ifndef MESURE_H
#define MESURE_H

#include <functional>
#include <memory>

struct Mesure
{
    double secondes = 0;    // best of the runs
    double octetsPic = 0;   // resident memory the loads added at their peak
};

// The loader answers what it built, so that freeing it stays out of the time.
// Runs the load in a child process, so that each loader starts from the same
// clean heap and its peak memory is its own.
Mesure mesurer(const std::function<std::shared_ptr<void>()> &charger, int essais);

#endif
