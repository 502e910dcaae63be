#ifndef MESURE_H
#define MESURE_H

#include <functional>
#include <memory>

struct Mesure
{
    double secondes = 0;    // best of the runs
    double octetsPic = 0;   // resident memory a load added at its peak
};

// Times the load over several runs, each in its own child process. The loader
// answers what it built, so that freeing it stays out of the time.
Mesure mesurer(const std::function<std::shared_ptr<void>()> &charger, int essais);

#endif
