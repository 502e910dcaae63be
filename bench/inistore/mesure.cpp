#include "mesure.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A field of /proc/self/status, in bytes.
double champStatus(const std::string &nom)
{
    std::ifstream status("/proc/self/status");
    std::string mot;
    while (status >> mot) {
        if (mot == nom + ":") {
            double ko = 0;
            status >> ko;
            return ko * 1024;
        }
    }
    return 0;
}

// One load in a fresh child: every run starts from the same clean heap, and
// the peak is that of the load alone.
Mesure unEssai(const std::function<std::shared_ptr<void>()> &charger)
{
    int tube[2];
    if (pipe(tube) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t enfant = fork();
    if (enfant < 0)
        throw std::runtime_error("fork failed");
    if (enfant == 0) {
        close(tube[0]);
        // The peak starts from now, not from what the parent once used.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double depart = champStatus("VmRSS");
        const auto debut = std::chrono::steady_clock::now();
        std::shared_ptr<void> resultat = charger();
        const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
        Mesure m;
        m.secondes = duree.count();
        m.octetsPic = champStatus("VmHWM") - depart;
        const bool ok = write(tube[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
        _exit(ok ? 0 : 1);
    }
    close(tube[1]);
    Mesure m;
    const bool lu = read(tube[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    close(tube[0]);
    int etat = 0;
    waitpid(enfant, &etat, 0);
    if (!lu || !WIFEXITED(etat) || WEXITSTATUS(etat) != 0)
        throw std::runtime_error("measuring child failed");
    return m;
}

}

Mesure mesurer(const std::function<std::shared_ptr<void>()> &charger, int essais)
{
    Mesure meilleure = unEssai(charger);
    for (int i = 1; i < essais; ++i) {
        const Mesure m = unEssai(charger);
        meilleure.secondes = std::min(meilleure.secondes, m.secondes);
        meilleure.octetsPic = std::max(meilleure.octetsPic, m.octetsPic);
    }
    return meilleure;
}
