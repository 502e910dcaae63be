#ifndef LANCEURMAJ_H
#define LANCEURMAJ_H

#include <QString>

// Path of the updater "tarnwick": the working directory first, then PATH.
// Empty when neither holds it.
QString cheminMiseAJour();

// Starts the updater without arguments, in the same working directory and
// environment, and blocks (no event loop) until it ends. A missing updater
// or a failed start is not reported.
void lancerMiseAJour();

#endif
