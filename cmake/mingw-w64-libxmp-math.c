/* libxmp works out its pitches with pow() and log(). MinGW-w64's double
 * versions round differently from glibc's, which give the correctly rounded
 * result in all but very rare cases, so the same module would mix to slightly
 * different samples on Windows. The Windows libxmp is built with these in
 * their place (scripts/build-windows.sh): each computed in the x87's extended
 * precision and rounded to double once. */
#include <math.h>

double rounded_pow(double x, double y) { return (double)powl(x, y); }

double rounded_log(double x) { return (double)logl(x); }
